#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

// Where the histogram draws each bucket, for a widget of a given size: two rows
// of buckets (the first half of them on top), a pass bar ending at the bucket's
// position and an NG bar starting there, the counts above the bars and the
// bucket's time span under its row's baseline.
struct HistogramLayout {
    struct Axis {
        QLine baseline;
        QLine yAxis;
    };
    struct Bucket {
        int x = 0;
        QRect passBar; // empty for a count of 0
        QRect ngBar;
        QRect passCount; // where a non-zero count is written
        QRect ngCount;
        QRect labelBox;
        QString label; // "<start>\n-\n<end>"
        int pass = 0;
        int ng = 0;
    };
    Axis top;
    Axis bottom;
    QVector<Bucket> buckets;

    static HistogramLayout compute(const QSize& size, const QVector<int>& pass, const QVector<int>& ng,
        const QStringList& starts, const QStringList& ends);
};

// The bar chart of the production statistics: passed and NG cycles per time
// bucket, with a legend at the top right. GUI thread only.
class Histogram : public QWidget {
    Q_OBJECT
public:
    explicit Histogram(QWidget* parent = nullptr);

    // New bars; finishDraw() follows once they are drawn.
    void setData(const QVector<int>& pass, const QVector<int>& ng);
    void setLabels(const QStringList& starts, const QStringList& ends);
    HistogramLayout layoutNow() const;

signals:
    void finishDraw();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<int> pass_;
    QVector<int> ng_;
    QStringList starts_;
    QStringList ends_;
};

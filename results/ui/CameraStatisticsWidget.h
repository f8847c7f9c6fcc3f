#pragma once

#include <QWidget>

class Histogram;
class QLabel;
struct StatisticsBuckets;
struct StatisticsFigures;

// The statistics page: the three figures (cycles, NG cycles, NG rate) in a
// column at the left and the bar chart of the buckets beside it. GUI thread only.
class CameraStatisticsWidget : public QWidget {
    Q_OBJECT
public:
    explicit CameraStatisticsWidget(QWidget* parent = nullptr);

    void showFigures(const StatisticsFigures& figures);
    void showBuckets(const StatisticsBuckets& buckets, const StatisticsFigures& figures);

    Histogram* histogram() const { return histogram_; }
    QLabel* totalCount() const { return totalCount_; }
    QLabel* totalNgCount() const { return totalNgCount_; }
    QLabel* totalNgRate() const { return totalNgRate_; }

private:
    Histogram* histogram_;
    QLabel* totalCount_;
    QLabel* totalNgCount_;
    QLabel* totalNgRate_;
};

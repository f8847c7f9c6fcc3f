#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

// One IO bit: a filled circle, green for 1 and red for 0, over its name.
class IOWidget_Item : public QWidget {
    Q_OBJECT
public:
    explicit IOWidget_Item(const QString& name, QWidget* parent = nullptr);
    void setName(const QString& name);
    QString name() const { return name_; }
    bool bit() const { return bit_; }
    // Repaints only when the bit changes.
    void setBit(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    bool bit_ = false;
};

// The IO status strip: inputs in the upper row, outputs in the lower, ten each.
// A 20 ms timer copies the sampled input bits and the relay bits into the items.
class IOStatusWidget_2 : public QWidget {
    Q_OBJECT
public:
    struct Bits {
        uint32_t inputs = 0;
        uint32_t relays = 0;
    };
    static constexpr int kItems = 10;

    IOStatusWidget_2(std::function<Bits()> source, QWidget* parent = nullptr);

    // Names of items 1..10; a file name.txt in the working directory keeps its own.
    void setNames(const QStringList& inputs, const QStringList& outputs);
    // Outputs 6..10 are shown only for the NG ejector pulse.
    void showExtraOutputs(bool shown);
    IOWidget_Item* input(int k) const { return inputs_[static_cast<size_t>(k)]; }
    IOWidget_Item* output(int k) const { return outputs_[static_cast<size_t>(k)]; }

public slots:
    void refresh();

private:
    std::function<Bits()> source_;
    std::vector<IOWidget_Item*> inputs_;
    std::vector<IOWidget_Item*> outputs_;
    QTimer timer_;
};

// The bottom bar: the IO strip, the date and cycle time, "重新取样" and the
// start/stop button.
class DottomDockWidget : public QWidget {
    Q_OBJECT
public:
    DottomDockWidget(std::function<IOStatusWidget_2::Bits()> ioSource, std::function<QString()> dateTime,
        std::function<QString()> cycleTime, QWidget* parent = nullptr);

    IOStatusWidget_2* ioStatus() const { return io_; }
    QWidget* describe() const { return describe_; }
    QPushButton* repickButton() const { return repick_; }
    QPushButton* startStopButton() const { return startStop_; }
    // "停止检测" (red) while detecting, "开始检测" (blue) when stopped.
    void showRunning(bool running);

signals:
    void repickClicked();
    void startStopClicked();

private:
    IOStatusWidget_2* io_;
    QWidget* describe_;
    QPushButton* repick_;
    QPushButton* startStop_;
};

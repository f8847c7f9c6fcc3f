#pragma once

#include <QWidget>

class AlarmNotice;
class QLabel;

// The frame that flashes around the whole screen during an alarm. It covers
// its parent and lets every touch through to what lies under it.
class AlarmFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth_px = 14;

    explicit AlarmFrame(QWidget* parent);
    void setLit(bool lit);
    bool lit() const { return lit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

// The alarm's words across the screen, large enough to be read from across
// the room: what happened on which camera and regions, and what to do. It
// shows what an AlarmNotice composed and is hidden without an alarm.
// GUI thread only.
class AlarmBanner : public QWidget {
    Q_OBJECT
public:
    // frameParent: the widget the flashing frame goes around (the main window).
    AlarmBanner(QWidget* frameParent, QWidget* parent);

    void showNotice(const AlarmNotice& notice, qint64 now_ms);
    QLabel* whatLabel() const { return what_; }
    QLabel* todoLabel() const { return todo_; }
    AlarmFrame* frame() const { return frame_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kWhat_px = 44; // read from across the room
    static constexpr int kWhatMinimum_px = 26;
    static constexpr int kWhatHeight_px = 110; // two lines at full size
    static constexpr int kTodo_px = 36;
    static constexpr int kTodoMinimum_px = 24;
    static constexpr int kTodoHeight_px = 90;
    void fitLabels();

    QLabel* what_;
    QLabel* todo_;
    AlarmFrame* frame_;
};

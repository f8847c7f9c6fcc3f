#pragma once

#include <QWidget>

class AlarmNotice;
class QLabel;

class AlarmBanner;

// The pictures' surround: the alarm banner over the content (the camera
// grid) and, during an alarm, a border that flashes in a margin round both,
// so it covers nothing the operator needs to see or touch.
class AlarmFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth_px = 14;

    // content: reparented into the frame, under the banner.
    AlarmFrame(QWidget* content, QWidget* parent);

    AlarmBanner* banner() const { return banner_; }
    // The margin for the border is there only during an alarm.
    void setAlarm(bool alarm);
    bool alarm() const { return alarm_; }
    void setLit(bool lit);
    // The border is red now.
    bool lit() const { return alarm_ && lit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AlarmBanner* banner_;
    bool alarm_ = false;
    bool lit_ = false;
};

// The alarm's words across the screen, large enough to be read from across
// the room: what happened on which camera and regions, and what to do. It
// shows what an AlarmNotice composed and is hidden without an alarm.
// GUI thread only.
class AlarmBanner : public QWidget {
    Q_OBJECT
public:
    // Made by its frame, whose border it lights.
    explicit AlarmBanner(AlarmFrame* frame);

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

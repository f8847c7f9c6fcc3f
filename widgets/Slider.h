#pragma once

#include <QAbstractSlider>

class Edit;
class QPushButton;

// A horizontal slider for fingers: its name, the value in a field that opens a
// numeric pad, "- 1", the groove with its handle, "+ 1". A drag that starts on
// the handle moves the value along the groove. GUI thread only.
class Slider : public QAbstractSlider {
    Q_OBJECT
public:
    Slider(int minimum, int maximum, int pageStep, int value, QWidget* parent, const QString& name);

    Edit* valueField() const { return field_; }
    QString name() const { return name_; }
    // The groove's span in widget pixels.
    int grooveLeft() const { return 295; }
    int grooveWidth() const { return qMax(1, width() - 370); }
    // Where the handle's centre is drawn for the current value.
    int handleX() const;

public slots:
    void Add();
    void Sub();
    void SetText(QString text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    QString name_;
    Edit* field_;
    QPushButton* plus_;
    QPushButton* minus_;
    bool dragging_ = false;
    int dragStartX_ = 0;
    int dragStartValue_ = 0;
};

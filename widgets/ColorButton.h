#pragma once

#include <QPixmap>
#include <QPushButton>

// The panel's flat push button: white 18 px text on blue ("#2687F2"), or on
// red ("#F24C3F") for the warning variant, half-transparent blue while pressed.
// The image form paints a pixmap over the whole button instead. GUI thread only.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    ColorButton(const QString& text, QWidget* parent = nullptr, bool warning = false);
    ColorButton(const QPixmap& picture, QWidget* parent = nullptr);

    static QString styleSheetFor(bool warning);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// Two-state button: blue when on, red when off. GUI thread only.
class customButton : public QPushButton {
    Q_OBJECT
public:
    explicit customButton(const QString& text, QWidget* parent = nullptr, bool on = true);

    bool isOn() const { return on_; }
    void setOn(bool on);

private:
    bool on_ = true;
};

#pragma once

#include <QDialog>

class QPushButton;

// The version library's message box: red text on the background picture in a
// white frame. Kind 0 has no buttons (shown while a download runs), kind 1
// one button ("Confirm"), kind 2 two ("YES", "NO"); the first button accepts
// (exec() gives 1), the second rejects. (x, y) is the box's place in the
// parent's coordinates. GUI thread only.
class v_SelectBox : public QDialog {
    Q_OBJECT
public:
    v_SelectBox(int x, int y, QWidget* parent, int kind);

    void setText(const QString& text);
    QString text() const { return text_; }
    int kind() const { return kind_; }
    QPushButton* firstButton() const { return first_; }
    QPushButton* secondButton() const { return second_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int kind_;
    bool large_;
    QPushButton* first_ = nullptr;
    QPushButton* second_ = nullptr;
};

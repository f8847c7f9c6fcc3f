#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QPushButton;

// The shared modal message: 750 x 370 centred on the screen over the panel's
// background picture, the message in white in the upper two thirds, a 5 px
// frame and one "Confirm" button that closes it. GUI thread only.
class WarnBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 370;

    explicit WarnBox(const QString& message, QWidget* parent = nullptr);

    QString message() const { return message_; }
    QPushButton* confirmButton() const { return confirm_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString message_;
    QPushButton* confirm_;
};

// The shared yes/no question of a given size, centred on the screen: "YES"
// accepts, "NO" rejects. Subclasses put their content above the buttons.
class ChooseBox : public QDialog {
    Q_OBJECT
public:
    ChooseBox(QSize size, QWidget* parent = nullptr);

    QPushButton* yesButton() const { return yes_; }
    QPushButton* noButton() const { return no_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* yes_;
    QPushButton* no_;
};

// A 750 x 370 question with a date and time editor; "YES" delivers the value.
class ModifyTimeWidget : public ChooseBox {
    Q_OBJECT
public:
    explicit ModifyTimeWidget(const QDateTime& initial, QWidget* parent = nullptr);

    QDateTime dateTime() const;
    QDateTimeEdit* editor() const { return editor_; }

private:
    QDateTimeEdit* editor_;
};

// The number of touch-calibration points: 4, 9 or 25; 0 until one is chosen.
class ChooseCaliNumWidget : public QDialog {
    Q_OBJECT
public:
    explicit ChooseCaliNumWidget(QWidget* parent = nullptr);

    int points() const { return points_; }
    QPushButton* button(int points) const;

private:
    int points_ = 0;
};

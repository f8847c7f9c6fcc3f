#pragma once

#include <QComboBox>

// A combo box that reports every press, so an owner can open its own touch
// list or hide a keypad before the popup shows. GUI thread only.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

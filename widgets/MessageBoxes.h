#pragma once

#include <QDialog>
#include <QPushButton>

// The modal boxes of the panel: dark, frameless, centred on the screen, a
// 60-pixel header with the title and large buttons. GUI thread only.

// The blue "确定" button of the boxes.
class okbtn : public QPushButton {
    Q_OBJECT
public:
    explicit okbtn(QWidget* parent = nullptr);
};

// The grey "取消" button of the boxes.
class cancelbtn : public QPushButton {
    Q_OBJECT
public:
    explicit cancelbtn(QWidget* parent = nullptr);
};

// What the boxes share: the painted header and body, the title, the message.
class PanelBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 60;

    PanelBox(const QString& title, int width, int height, QWidget* parent);

    void setText(const QString& text);
    QString text() const { return text_; }
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Where the message is written; empty for none.
    virtual QRect messageBox() const { return QRect(); }

private:
    QString title_;
    QString text_;
};

// The warning box: an icon, the message and a close button in the corner. The
// main window also shows it without waiting (start-up, lost cameras).
class Warnbox : public PanelBox {
    Q_OBJECT
public:
    explicit Warnbox(QWidget* parent = nullptr);

    QPushButton* closeButton() const { return close_; }

public slots:
    void acceptDialog();

protected:
    void paintEvent(QPaintEvent* event) override;
    QRect messageBox() const override;

private:
    QPushButton* close_;
};

// The question box: kind 1 has OK alone, kind 2 Cancel and OK. exec() gives 1
// for OK and 0 for Cancel.
class tipbox : public PanelBox {
    Q_OBJECT
public:
    explicit tipbox(int kind, QWidget* parent = nullptr, int width = 600, int height = 420);

    int kind() const { return kind_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void acceptDialog();
    void rejectDialog();

protected:
    QRect messageBox() const override;

private:
    int kind_;
    okbtn* ok_;
    cancelbtn* cancel_ = nullptr;
};

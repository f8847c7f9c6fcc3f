#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The frame of the large settings dialogs: a 60-pixel title bar with the title
// and OK, and a content widget the derived dialog fills. OK calls acceptDialog(),
// where a derived dialog puts its confirmation. GUI thread only.
class CComp_DialogFrame : public QDialog {
    Q_OBJECT
public:
    explicit CComp_DialogFrame(const QString& title, QWidget* parent = nullptr);

    QWidget* contentWidget() const { return content_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* okButton() const { return ok_; }

    // The dark style every derived dialog starts from; a derived dialog sets
    // commonStyleSheet() + its own rules.
    static QString commonStyleSheet();

public slots:
    virtual void acceptDialog();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QPushButton* ok_;
    QWidget* content_;
};

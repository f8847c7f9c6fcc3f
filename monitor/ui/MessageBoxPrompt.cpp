/*
 * Asks and informs the operator in two manners. confirm, notify and askPassword hold the caller in
 * a nested event loop until the box is closed, while the two Later methods show a box and return
 * at once, and that box deletes itself on closing.
 */
#include "monitor/ui/MessageBoxPrompt.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

bool MessageBoxPrompt::confirm(const QString& text)
{
    // Closing the box without choosing counts as No.
    return QMessageBox::question(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void MessageBoxPrompt::notify(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent_);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
}

void MessageBoxPrompt::confirmLater(const QString& text, std::function<void(bool yes)> onAnswer)
{
    auto* box = new QMessageBox(
        QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    // Anything but Yes gives false. The answer comes after this method has returned, so whatever
    // the callback captures must live until then.
    QObject::connect(box, &QMessageBox::finished, box,
        [onAnswer = std::move(onAnswer)](int result) { onAnswer(result == QMessageBox::Yes); });
    box->show();
}

void MessageBoxPrompt::notifyLater(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->show();
}

bool MessageBoxPrompt::askPassword(QString& entered)
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent_, QString(), QStringLiteral("请输入密码"), QLineEdit::Password, QString(), &ok);
    // On cancel the caller's string stays as it was. An empty entry confirmed with OK still
    // returns true.
    if (ok)
        entered = text;
    return ok;
}

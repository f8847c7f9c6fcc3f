#include "monitor/ui/MessageBoxPrompt.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

bool MessageBoxPrompt::confirm(const QString& text)
{
    return QMessageBox::question(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void MessageBoxPrompt::notify(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent_);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.exec();
}

bool MessageBoxPrompt::askPassword(QString& entered)
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent_, QString(), QStringLiteral("请输入密码"), QLineEdit::Password, QString(), &ok);
    if (ok)
        entered = text;
    return ok;
}

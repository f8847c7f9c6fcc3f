#include "widgets/TouchPrompt.h"

#include "widgets/LoginBox.h"
#include "widgets/MessageBoxes.h"

TouchPrompt::TouchPrompt(AppState& state, Clock& clock, QWidget* parent)
    : state_(state)
    , clock_(clock)
    , parent_(parent)
{ }

bool TouchPrompt::confirm(const QString& text)
{
    tipbox box(2, parent_, 600, 420);
    box.setText(text);
    return box.exec() == QDialog::Accepted;
}

void TouchPrompt::notify(const QString& text)
{
    tipbox box(1, parent_, 600, 420);
    box.setText(text);
    box.exec();
}

void TouchPrompt::warn(const QString& text)
{
    Warnbox box(parent_);
    box.setText(text);
    box.exec();
}

bool TouchPrompt::askPassword(QString& entered)
{
    inputbox box(1, state_, clock_, parent_);
    // On a cancel `entered` keeps its old content.
    if (box.exec() != QDialog::Accepted)
        return false;
    entered = box.acceptedEntry();
    return true;
}

void TouchPrompt::confirmLater(const QString& text, std::function<void(bool yes)> onAnswer)
{
    auto* box = new tipbox(2, parent_, 600, 420);
    box->setText(text);
    QObject::connect(box, &QDialog::finished, box, [box, onAnswer = std::move(onAnswer)](int result) {
        box->deleteLater();
        if (onAnswer)
            onAnswer(result == QDialog::Accepted);
    });
    box->show();
    box->raise();
}

namespace {

void showLater(PanelBox* box, const QString& text)
{
    box->setText(text);
    QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
    box->show();
    box->raise();
}

} // namespace

void TouchPrompt::notifyLater(const QString& text)
{
    showLater(new tipbox(1, parent_, 600, 420), text);
}

void TouchPrompt::warnLater(const QString& text)
{
    showLater(new Warnbox(parent_), text);
}

/*
 * Applies touch-sized styling and records mouse presses before Qt handles them.
 */
#include "widgets/CheckBox.h"

#include "widgets/TouchStyle.h"

CheckBox::CheckBox(QWidget* parent, const QString& text)
    : QCheckBox(text, parent)
{
    setFont(touchstyle::font(28));
    setStyleSheet(QStringLiteral("QCheckBox{spacing: 12px;%1}").arg(touchstyle::fontRule(font()))
        + QStringLiteral("QCheckBox::indicator{width: 40px;height: 40px;}"
                         "QCheckBox::indicator:unchecked{border-image: url(:/Unchecked.png);}"
                         "QCheckBox::indicator:checked{border-image: url(:/Checked.png);}"));
}

void CheckBox::mousePressEvent(QMouseEvent* event)
{
    // Set first, so slots run by the base handler already see it; it stays set until
    // clearPressed().
    pressed_ = true;
    QCheckBox::mousePressEvent(event);
}

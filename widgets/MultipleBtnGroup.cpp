/*
 * Builds a row of equal buttons, one per camera and one more for all cameras when there are
 * several, and offers their clicks through a button group in which a camera's id is one less than
 * the number on its label.
 */
#include "widgets/MultipleBtnGroup.h"

#include "widgets/TouchStyle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

MultipleBtnGroup::MultipleBtnGroup(int count, QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    group_->setObjectName(QStringLiteral("btnGroup"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto add = [&](const QString& text, const QString& name, int id) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setFixedSize(80, 40);
        const QFont font
            = touchstyle::fittingFont(touchstyle::pixelFont(18), QRect(0, 0, 72, 36), Qt::AlignCenter, text);
        button->setStyleSheet(QStringLiteral("QPushButton{%1}").arg(touchstyle::fontRule(font)));
        group_->addButton(button, id);
        layout->addWidget(button);
    };
    for (int i = 0; i < count; ++i)
        add(tr("相机%1").arg(i + 1), QStringLiteral("button%1").arg(i), i);
    if (count > 1)
        add(tr("所有相机"), QStringLiteral("buttonAll"), -1);
    // Needs the finished row: three cameras give four buttons, 4 * 80 + 3 * 2 = 326 pixels wide.
    setFixedSize(layout->sizeHint());
}

QPushButton* MultipleBtnGroup::button(int id) const
{
    return qobject_cast<QPushButton*>(group_->button(id));
}

void MultipleBtnGroup::setButtonEnabled(int index, bool enabled)
{
    // An id without a button gives null, and the call then does nothing.
    if (QPushButton* b = button(index))
        b->setEnabled(enabled);
}

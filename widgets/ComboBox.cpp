/*
 * Emits clicked() before Qt handles the press and opens the popup.
 */
#include "widgets/ComboBox.h"

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{ }

void ComboBox::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    QComboBox::mousePressEvent(event);
}

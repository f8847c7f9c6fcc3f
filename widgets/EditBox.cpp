/*
 * Joins a number field, a label and four step buttons around one stored value. Step buttons, pad
 * keys and physical keys change that value first; the field is then refreshed from it and
 * valueChanged is emitted, so the text is a view and not the source. While a number is being typed
 * the field may show something below the minimum, although value() is already in range. Setting
 * the value with setInputValue() skips both the range check and the signal.
 */
#include "widgets/EditBox.h"

#include "widgets/Edit.h"
#include "widgets/Keypads.h"
#include "widgets/TouchStyle.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QPushButton>

#include <cmath>

namespace {

QString stepButtonStyle()
{
    return QStringLiteral(
        "QPushButton{background-color: #3498DB;color: #FFFFFF;font-family: SimHei;font-size: 26px;"
        "font-weight: bold;border: none;border-radius: 4px;}"
        "QPushButton:pressed{background-color: #FFC107;color: #3498DB;}");
}

} // namespace

// The value object has to exist before the buttons, whose captions it formats. The pad is placed
// in the box's parent, since the box is just one row high.
EditBox::EditBox(int minimum, int maximum, QWidget* parent, const QString& label, const QString& unit,
    int format, int divisor)
    : QWidget(parent)
    , value_(minimum, maximum, format, divisor)
    , label_(new FitLabel(label, this))
    , field_(new EditParam(Edit::IntegerValidator | Edit::PlaceInParent, unit, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(40, 0, 0, 0);
    layout->setSpacing(10);

    label_->setFixedSize(120, 50);
    label_->setAlignment(Qt::AlignCenter);
    label_->setBaseFont(touchstyle::pixelFont(27));
    setLabelColor(Qt::white);
    layout->addWidget(label_);

    // Button order from left to right; the field goes in before the third. With divisor 10 the
    // captions read - 0.5, - 0.1, + 0.1 and + 0.5.
    static const int units[] = {-5, -1, 1, 5};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(value_.stepCaption(units[i]), this);
        button->setFixedSize(130, 50);
        button->setStyleSheet(stepButtonStyle());
        steps_[i] = button;
        const int delta = units[i];
        connect(button, &QPushButton::clicked, this, [this, delta] { step(delta); });
        if (i == 2) {
            field_->setFixedSize(150, 50);
            layout->addWidget(field_);
        }
        layout->addWidget(button);
    }
    // This connection also switches the field's key handling: with a listener present, physical
    // digits are signalled and not inserted as text.
    connect(field_, &Edit::sig_keyPress, this, &EditBox::keyBoardValue);
    setRange(minimum, maximum);
    // 40 margin + 120 label + 4 x 130 buttons + 150 field + 5 x 10 gaps = 880 pixels wide.
    setFixedSize(layout->sizeHint());
    value_.setValueUnchecked(minimum);
    refresh();
}

QPushButton* EditBox::stepButton(int units) const
{
    switch (units) {
    case -5:
        return steps_[0];
    case -1:
        return steps_[1];
    case 1:
        return steps_[2];
    case 5:
        return steps_[3];
    default:
        return nullptr;
    }
}

// The present value is not clamped here; CheckRange(), setValue() or the next step or key does
// that.
void EditBox::setRange(int minimum, int maximum)
{
    value_.setRange(minimum, maximum);
    if (QIntValidator* validator = field_->integerValidator()) {
        // The validator sees the field's text, which is in display units.
        const int divisor = value_.format() == EditBoxValue::Divided ? value_.divisor() : 1;
        // Rounded outwards so that fractional limits stay inside: 5..95 with divisor 10 is
        // 0.5..9.5 and gives 0..10.
        validator->setRange(static_cast<int>(std::floor(static_cast<double>(minimum) / divisor)),
            static_cast<int>(std::ceil(static_cast<double>(maximum) / divisor)));
    }
}

// A null text means the format leaves the field alone. Equal text is skipped, which saves a cursor
// jump.
void EditBox::refresh()
{
    const QString text = value_.displayText();
    if (!text.isNull() && field_->text() != text)
        field_->setText(text);
}

// Emits after every action, even if the value stayed the same, as with a step at the maximum.
void EditBox::changed()
{
    refresh();
    emit valueChanged(value_.value());
}

void EditBox::step(int units)
{
    value_.step(units);
    changed();
}

void EditBox::typeDigit(int digit, bool fresh)
{
    value_.typeDigit(digit, fresh);
    changed();
}

void EditBox::eraseDigit()
{
    value_.eraseDigit(false);
    changed();
}

// In a 30..9999 box a lone 5 shows as 5 while the value is already 30; here the field turns to 30.
// No signal is needed, because the value itself does not change.
void EditBox::finishTyping()
{
    value_.endTyping();
    refresh();
}

void EditBox::setInputValue(int value)
{
    value_.setValueUnchecked(value);
    refresh();
}

void EditBox::setValue(int value)
{
    value_.setValueUnchecked(value);
    CheckRange();
}

// Physical keys share the fresh state of this field's open pad: the first digit replaces the
// number and later ones append. A pad belonging to another field is ignored, and without a pad
// digits append.
void EditBox::keyBoardValue(int key)
{
    NumberKeyPad* pad = touchKeypads().currentPad();
    if (pad && pad->edit() != field_)
        pad = nullptr;
    const bool fresh = pad && pad->isFresh();
    if (key < 0)
        value_.eraseDigit(fresh);
    else
        value_.typeDigit(key, fresh);
    changed();
    if (pad)
        pad->setFresh(false);
}

void EditBox::CheckRange()
{
    value_.checkRange();
    changed();
}

void EditBox::setText(QString text)
{
    label_->setText(text);
}

// Hidden buttons drop out of the layout with their gaps, leaving 40 + 120 + 10 + 150 = 320 pixels.
// The fixed size has to be set again, as it does not follow the layout.
void EditBox::setSampleShow()
{
    for (QPushButton* button : steps_)
        button->hide();
    layout()->invalidate();
    setFixedSize(layout()->sizeHint());
}

void EditBox::setLabelColor(QColor color)
{
    label_->setTextColor(color);
}

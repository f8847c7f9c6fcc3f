/*
 * Line edits that are filled from an on-screen pad as well as from physical keys. Gaining focus
 * registers the field as the focused input of the shared TouchKeypads object, and the mouse
 * release that follows opens the pad. Pad keys come back through the virtual insertKey and
 * eraseKey, and losing focus unregisters the field, closes the pad and applies the range a last
 * time. EditParam keeps this path but hands the keys to its EditBox, which owns the number.
 */
#include "widgets/Edit.h"

#include "app/TextTable.h"
#include "widgets/EditBox.h"
#include "widgets/InputRules.h"
#include "widgets/Keypads.h"
#include "widgets/TouchStyle.h"
#include "widgets/WidgetTexts.h"

#include <QApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QScreen>

Edit::Edit(int type, QWidget* parent)
    : QLineEdit(parent)
    , type_(type)
{
    setTouchFont(touchstyle::pixelFont(24));
    if (type_ & IntegerValidator) {
        validator_ = new QIntValidator(this);
        setValidator(validator_);
    }
    // Changes made with setText also arrive here. That matters because setText is not checked by
    // the validator, so pad keys are held in range by SlotRange alone.
    connect(this, &QLineEdit::textChanged, this, &Edit::SlotRange);
}

Edit::~Edit()
{
    // The keypads object outlives the field, and an opened pad is a child of some container rather
    // than of the field. Every reference to this field has to be dropped here, or a later key
    // would reach a deleted object.
    TouchKeypads& keypads = touchKeypads();
    keypads.releaseFocusHold(this);
    if (keypads.currentPad() && keypads.currentPad()->edit() == this)
        keypads.closeCurrentPad();
    if (keypads.focusedInput() == this)
        keypads.setFocusedInput(nullptr);
}

void Edit::setTouchFont(const QFont& font)
{
    setFont(font);
    setStyleSheet(QStringLiteral("QLineEdit{background-color: white;color: black;}QLineEdit{%1}")
                      .arg(touchstyle::fontRule(font)));
}

void Edit::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    // A -1 at either end leaves the validator as it was. qMin and qMax let it accept the ends in
    // either order.
    if (validator_ && minimum != -1 && maximum != -1)
        validator_->setRange(qMin(minimum, maximum), qMax(minimum, maximum));
    // The text already in the field is checked against the new range at once, without waiting for
    // the next change.
    SlotRange(text());
}

void Edit::insertKey(const QString& text, bool fresh)
{
    setText(LineInput::insertKey(QLineEdit::text(), text, fresh));
    end(false);
}

void Edit::eraseKey(bool& fresh)
{
    setText(LineInput::eraseKey(text(), fresh));
    end(false);
}

void Edit::SlotRange(QString text)
{
    // While the operator types, a number below the minimum may still grow into range.
    const bool typing = hasFocus() || touchKeypads().focusedInput() == this;
    // setText emits textChanged and so enters this slot again; the round ends when clampToRange
    // finds nothing to change.
    if (LineInput::clampToRange(text, minimum_, maximum_, typing))
        setText(text);
}

void Edit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (echoMode() == QLineEdit::Password) {
        // A password is always typed anew, on the pad.
        clear();
        // clearFocus runs focusOutEvent before it returns, and that unregisters the field. The
        // registration below must therefore come last: the field stays the focused input without
        // having keyboard focus, and the mouse release can still open the pad.
        clearFocus();
        setPlaceholderText(textEntry(WidgetText::Password));
    }
    touchKeypads().setFocusedInput(this);
}

void Edit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    TouchKeypads& keypads = touchKeypads();
    // Must happen before the SlotRange call below, which counts the focused input as still typing
    // and would leave a low number alone.
    if (keypads.focusedInput() == this)
        keypads.setFocusedInput(nullptr);
    keypads.releaseFocusHold(this);
    keypads.hideShared();
    keypads.closeCurrentPad();
    padAttached_ = false;
    SlotRange(text()); // typing ended: a number below the minimum is raised now
    emit focusOut();
}

void Edit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    // The press has already moved the focus here, so a field that takes focus on click is
    // registered by now.
    if (touchKeypads().focusedInput() == this)
        openPad();
}

QWidget* Edit::padContainer(QPoint& fieldOffset) const
{
    // The container is the parent of the reference widget: no place bit gives the field's parent,
    // 8 the grandparent, 16 one level higher. Bit 16 wins if both are set.
    const QWidget* reference = this;
    if (type_ & PlaceInGrandparent)
        reference = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    else if (type_ & PlaceInParent)
        reference = parentWidget();
    QWidget* container = reference ? reference->parentWidget() : nullptr;
    // With too few ancestors the window serves instead. For a field without a parent that is the
    // field itself, which openPad recognises and gives up on.
    if (!container)
        container = window();
    fieldOffset = container == this ? QPoint() : mapTo(container, QPoint(0, 0));
    return container;
}

void Edit::openPad()
{
    TouchKeypads& keypads = touchKeypads();
    QWidget* pad = nullptr;
    if (type_ & Keyboard) {
        pad = keypads.keyboard();
    } else {
        NumberKeyPad* current = keypads.currentPad();
        // A pad that already belongs to this field is reused. Another field's pad is closed before
        // the new one is registered, so one numeric pad is current at a time.
        if (current && current->edit() == this) {
            current->eraseAll();
        } else {
            keypads.closeCurrentPad();
            current = new NumberKeyPad(this);
            keypads.setCurrentPad(current);
            padAttached_ = true;
        }
        pad = current;
    }

    QPoint offset;
    QWidget* container = padContainer(offset);
    if (container == this)
        return;
    int bottomLimit = container->height();
    if (const QScreen* screen = this->screen(); screen && container->isVisible()) {
        constexpr int kScreenMargin = 50;
        const int screenBottom = screen->geometry().bottom() + 1 - kScreenMargin;
        bottomLimit = qMin(bottomLimit, container->mapFromGlobal(QPoint(0, screenBottom)).y());
    }
    const QPoint at = placeKeypad(QRect(offset, size()), pad->size(), container->size(), bottomLimit);
    // setParent hides a widget, so the pad is reparented just when the container differs, and
    // show() has to follow.
    if (pad->parentWidget() != container)
        pad->setParent(container);
    TouchKeypads::holdFocusOnTap(pad, this);
    pad->move(at);
    pad->show();
    pad->raise();
}

void Edit::keyPressEvent(QKeyEvent* event)
{
    TouchKeypads& keypads = touchKeypads();
    const int key = event->key();
    // The dot is announced but not consumed; it continues through the checks below.
    if (event->text() == QLatin1String("."))
        emit sig_Dot();
    if (key == Qt::Key_Return) {
        if (keypads.keyboardIfMade() && keypads.keyboardIfMade()->isVisible()) {
            keypads.keyboardIfMade()->hide();
        } else if (!(keypads.numberInputIfMade() && keypads.numberInputIfMade()->isVisible())) {
            // Return opens the pad through the same handler as a touch, so the focused-input check
            // applies here too.
            QMouseEvent release(
                QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(this, &release);
        }
        event->accept();
        return;
    }
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (digit && directTyping_) {
        // The digit goes to the end of the text wherever the cursor stands. Clearing the pad's
        // fresh flag makes its next key append instead of replacing what was typed.
        setText(text() + QChar('0' + (key - Qt::Key_0)));
        end(false);
        if (keypads.currentPad())
            keypads.currentPad()->setFresh(false);
        event->accept();
        return;
    }
    // Someone listening (a number box) takes digits and backspace; without a
    // listener they type into the field as in a plain line edit.
    static const QMetaMethod keyPressSignal = QMetaMethod::fromSignal(&Edit::sig_keyPress);
    if (!directTyping_ && isSignalConnected(keyPressSignal)) {
        if (digit) {
            emit sig_keyPress(key - Qt::Key_0);
            event->accept();
            return;
        }
        if (key == Qt::Key_Backspace) {
            // -1 stands for backspace; digits are sent as 0 to 9.
            emit sig_keyPress(-1);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// --- EditParam ----------------------------------------------------------------

EditParam::EditParam(int type, const QString& label, EditBox* box)
    : Edit(type, box)
    , box_(box)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    setTouchFont(touchstyle::pixelFont(26, QFont::Bold));
    ChangeLabelP(label);
}

void EditParam::ChangeLabelP(QString text)
{
    if (text.isEmpty()) {
        // Without a unit the right margin is given back to the number as well.
        delete label_;
        label_ = nullptr;
        setTextMargins(0, 0, 0, 0);
        return;
    }
    if (!label_) {
        label_ = new QLabel(this);
        // Touches on the unit must reach the field beneath, or tapping there would not open the
        // pad.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setStyleSheet(QStringLiteral("QLabel{color: #2687F2;background: transparent;%1}")
                                  .arg(touchstyle::fontRule(touchstyle::pixelFont(18))));
        label_->setAlignment(Qt::AlignCenter);
    }
    label_->setText(text);
    // The width is an estimate of 16 pixels per character plus 10, so "mm" gets 42. The text
    // margin takes the same width and keeps the digits clear of the unit.
    label_->resize(text.size() * 16 + 10, 35);
    setTextMargins(0, 0, label_->width(), 0);
    placeLabel();
}

void EditParam::placeLabel()
{
    if (label_)
        label_->move(width() - label_->width(), (height() - label_->height()) / 2);
}

void EditParam::resizeEvent(QResizeEvent* event)
{
    Edit::resizeEvent(event);
    placeLabel();
}

void EditParam::focusOutEvent(QFocusEvent* event)
{
    // The base class closes the pad and applies the range first; then the box writes its committed
    // value over whatever is left in the field.
    Edit::focusOutEvent(event);
    if (box_)
        box_->finishTyping();
}

void EditParam::insertKey(const QString& text, bool fresh)
{
    bool isDigit = false;
    // The first character decides, and a key that is no digit is dropped. The text is not touched
    // here because the box holds the value.
    const int digit = text.left(1).toInt(&isDigit);
    if (box_ && isDigit)
        box_->typeDigit(digit, fresh);
}

void EditParam::eraseKey(bool& fresh)
{
    Q_UNUSED(fresh)
    if (box_)
        box_->eraseDigit();
}

/*
 * Builds the three on-screen pads out of push buttons and turns each click into an edit of an Edit
 * field. A click leaves the button group as a key id, and the pad's slot passes it on as insertKey
 * or eraseKey: NumberKeyPad to the field it was made for, the two shared pads to whichever input
 * TouchKeypads names as focused at that moment. TouchKeypads also makes the shared pads on demand,
 * closes the per-field one and lends pads the field's focus. It keeps them all in guarded
 * pointers, so a pad deleted with its parent reads as null.
 */
#include "widgets/Keypads.h"

#include "app/TextTable.h"
#include "widgets/Edit.h"
#include "widgets/InputRules.h"
#include "widgets/TouchStyle.h"
#include "widgets/WidgetTexts.h"

#include <QButtonGroup>
#include <QPushButton>

namespace {

QPushButton* makeKey(
    QWidget* pad, QButtonGroup* group, int id, const QString& text, const QRect& box, bool function = false)
{
    auto* key = new QPushButton(text, pad);
    key->setFocusPolicy(Qt::NoFocus);
    key->setGeometry(box);
    if (function)
        key->setProperty("role", QStringLiteral("function"));
    // Long words of some languages shrink to fit the key.
    const QFont base = touchstyle::pixelFont(function ? 22 : 30, QFont::Bold);
    // Only the size of the box matters here, less a margin: a 100 x 70 digit key fits its text
    // into 92 x 64.
    const QFont font = touchstyle::fittingFont(
        base, QRect(0, 0, box.width() - 8, box.height() - 6), Qt::AlignCenter, text);
    // The font is set as the key's own style rule, which takes precedence over the sheet inherited
    // from the pad.
    key->setStyleSheet(QStringLiteral("QPushButton{%1}").arg(touchstyle::fontRule(font)));
    group->addButton(key, id);
    return key;
}

void setUpPad(QWidget* pad, int width, int height)
{
    pad->setObjectName(QStringLiteral("keypad"));
    // A QWidget subclass paints no style sheet background without this attribute.
    pad->setAttribute(Qt::WA_StyledBackground);
    pad->setFocusPolicy(Qt::NoFocus);
    pad->setFixedSize(width, height);
    pad->setStyleSheet(touchstyle::keypadStyleSheet());
    pad->hide();
}

// The twelve keys of a numeric pad in a 4 x 3 grid: 1 to 9, 0, backspace, confirm.
template <typename Pad>
void addNumericKeys(Pad* pad, QButtonGroup* group, const QString& backspace, const QString& confirm,
    const int* columns, const int* rows)
{
    const char* digits = "1234567890";
    for (int slot = 0; slot < 12; ++slot) {
        // Slots run left to right, four to a row: slot 9 is the 0 key at column 1, row 2, slot 10
        // the backspace at column 2 of the same row. A digit's id is the digit itself, so the
        // function ids have to stay above 9.
        const QRect box(columns[slot % 4], rows[slot / 4], 100, 70);
        if (slot < 10) {
            const int digit = digits[slot] - '0';
            makeKey(pad, group, digit, QString::number(digit), box);
        } else if (slot == 10) {
            // Auto-repeat sends further clicks while the key is held, so holding it goes on
            // erasing.
            makeKey(pad, group, Pad::kBackspace, backspace, box)->setAutoRepeat(true);
        } else {
            makeKey(pad, group, Pad::kConfirm, confirm, box);
        }
    }
}

} // namespace

// --- NumberKeyPad -------------------------------------------------------------

NumberKeyPad::NumberKeyPad(Edit* edit, QWidget* parent)
    : QWidget(parent)
    , edit_(edit)
    , group_(new QButtonGroup(this))
{
    setUpPad(this, kWidth, kHeight);
    static const int columns[] = {5, 111, 217, 323};
    static const int rows[] = {5, 81, 157};
    addNumericKeys(this, group_, tr("退格"), tr("确定"), columns, rows);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == kBackspace)
            eraseContent();
        else if (id == kConfirm)
            HideUpdate();
        else
            setContent(id);
    });
}

// A pad that still stood in for its field's focus would take the field's
// focus with it as it goes.
NumberKeyPad::~NumberKeyPad()
{
    setFocusProxy(nullptr);
}

// Null for an id without a key.
QPushButton* NumberKeyPad::key(int id) const
{
    return qobject_cast<QPushButton*>(group_->button(id));
}

// The field is held by a guarded pointer: once it is destroyed, keys do nothing. With 12 in the
// field and a fresh pad, 5 then 0 gives 5, then 50.
void NumberKeyPad::setContent(int id)
{
    if (!edit_)
        return;
    edit_->insertKey(QString::number(id), fresh_);
    fresh_ = false;
}

void NumberKeyPad::eraseContent()
{
    if (edit_)
        edit_->eraseKey(fresh_);
}

void NumberKeyPad::HideUpdate()
{
    // Taking the focus away closes this pad through the field's focus-out.
    if (Edit* focused = touchKeypads().focusedInput())
        focused->clearFocus();
    // Reached with the pad still showing when no focus-out closed it. The object is still valid
    // here even if one did, because closeCurrentPad defers the deletion. A pad that is not the
    // registered one is only hidden, so the registered one is left alone.
    if (isVisible() && touchKeypads().currentPad() == this)
        touchKeypads().closeCurrentPad();
    else if (isVisible())
        hide();
}

void NumberKeyPad::eraseAll()
{
    if (edit_) {
        edit_->clear();
        edit_->setCursorPosition(0);
    }
    fresh_ = true;
}

// --- NumberInput --------------------------------------------------------------

NumberInput::NumberInput(QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    setUpPad(this, kWidth, kHeight);
    static const int columns[] = {5, 110, 215, 320};
    static const int rows[] = {5, 80, 155};
    // Captions are read once, at construction; a pad already made keeps its words until it is
    // destroyed and made again.
    addNumericKeys(
        this, group_, textEntry(WidgetText::Backspace), textEntry(WidgetText::Confirm), columns, rows);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == kBackspace)
            eraseContent();
        else if (id == kConfirm)
            HideUpdate();
        else
            setContent(id);
    });
}

NumberInput::~NumberInput()
{
    setFocusProxy(nullptr);
}

QPushButton* NumberInput::key(int id) const
{
    return qobject_cast<QPushButton*>(group_->button(id));
}

// The shared pad outlives one entry, so every showing has to start afresh; otherwise the first
// digit would be appended to what the next field holds.
void NumberInput::showEvent(QShowEvent* event)
{
    fresh_ = true;
    QWidget::showEvent(event);
}

// Without a focused input the digit is dropped and the pad stays fresh for the next one.
void NumberInput::setContent(int id)
{
    if (Edit* edit = touchKeypads().focusedInput()) {
        edit->insertKey(QString::number(id), fresh_);
        fresh_ = false;
    }
}

void NumberInput::eraseContent()
{
    if (Edit* edit = touchKeypads().focusedInput())
        edit->eraseKey(fresh_);
}

// The field keeps its focus here, unlike with NumberKeyPad. The pad is hidden first, so receivers
// of the signal run with it already off the screen.
void NumberInput::HideUpdate()
{
    hide();
    emit chkpassword();
}

void NumberInput::eraseAll()
{
    if (Edit* edit = touchKeypads().focusedInput()) {
        edit->clear();
        edit->setCursorPosition(0);
    }
    fresh_ = true;
}

// --- NumCharInput -------------------------------------------------------------

NumCharInput::NumCharInput(QWidget* parent)
    : QWidget(parent)
    , group_(new QButtonGroup(this))
{
    setUpPad(this, kWidth, kHeight);
    static const int rowX[] = {10, 42, 62, 106};
    static const int rowY[] = {10, 80, 150, 220};
    const QStringList rows = keyboardRows(false, false);
    // Ids count on through the rows without restarting; relabel() walks the rows in the same order
    // and relies on this numbering.
    int id = 0;
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < rows[row].size(); ++column, ++id)
            makeKey(this, group_, id, rows[row].mid(column, 1),
                QRect(rowX[row] + 70 * column, rowY[row], 65, 65));
    }
    makeKey(this, group_, kSymbols, textEntry(WidgetText::Symbols), QRect(kWidth - 90, 150, 80, 65), true);
    // A click toggles a checkable key before the slot runs; relabel() then sets the check mark
    // from the stored state, so both agree even when the slot is called directly.
    makeKey(this, group_, kCapitals, textEntry(WidgetText::Capitals), QRect(10, 220, 80, 65), true)
        ->setCheckable(true);
    makeKey(
        this, group_, kBackspace, textEntry(WidgetText::Backspace), QRect(kWidth - 180, 220, 80, 65), true)
        ->setAutoRepeat(true);
    makeKey(this, group_, kConfirm, textEntry(WidgetText::Confirm), QRect(kWidth - 90, 220, 80, 65), true);
    key(kSymbols)->setCheckable(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        switch (id) {
        case kSymbols:
            SlotChgChar_Punc();
            break;
        case kCapitals:
            SlotCap();
            break;
        case kBackspace:
            eraseContent();
            break;
        case kConfirm:
            HideUpdate();
            break;
        default:
            setContent(id);
        }
    });
}

NumCharInput::~NumCharInput()
{
    setFocusProxy(nullptr);
}

QPushButton* NumCharInput::key(int id) const
{
    return qobject_cast<QPushButton*>(group_->button(id));
}

// The character comes from the key's present caption, so switching case or punctuation needs no
// table here besides the captions.
void NumCharInput::setContent(int id)
{
    QPushButton* pressed = key(id);
    Edit* edit = touchKeypads().focusedInput();
    if (!pressed || !edit)
        return;
    edit->insertKey(pressed->text(), false);
    edit->end(false);
}

void NumCharInput::eraseContent()
{
    if (Edit* edit = touchKeypads().focusedInput()) {
        // This keyboard appends even after the text was emptied, so the flag is local and dropped.
        bool fresh = false;
        edit->eraseKey(fresh);
    }
}

// Only hides: the case and punctuation state stay as they are for the next showing.
void NumCharInput::HideUpdate()
{
    hide();
}

void NumCharInput::SlotChgChar_Punc()
{
    symbols_ = !symbols_;
    relabel();
}

void NumCharInput::SlotCap()
{
    capitals_ = !capitals_;
    relabel();
}

// Renames the existing keys in place. keyboardRows() must give as many characters in each state as
// at construction, since every id counted here needs a key.
void NumCharInput::relabel()
{
    key(kSymbols)->setChecked(symbols_);
    key(kCapitals)->setChecked(capitals_);
    const QStringList rows = keyboardRows(symbols_, capitals_);
    int id = 0;
    for (const QString& row : rows) {
        for (const QChar c : row)
            key(id++)->setText(c);
    }
}

// --- TouchKeypads -------------------------------------------------------------

NumberInput* TouchKeypads::numberInput()
{
    // While no home is set, or after it was destroyed, the pad is made without a parent; setHome()
    // adopts it later if it is not showing.
    if (!numberInput_)
        numberInput_ = new NumberInput(home_);
    return numberInput_;
}

NumCharInput* TouchKeypads::keyboard()
{
    if (!keyboard_)
        keyboard_ = new NumCharInput(home_);
    return keyboard_;
}

void TouchKeypads::closeCurrentPad()
{
    NumberKeyPad* pad = currentPad_;
    // Cleared before hiding, so a nested call finds no pad and returns.
    currentPad_ = nullptr;
    if (!pad)
        return;
    pad->hide();
    pad->deleteLater();
}

void TouchKeypads::holdFocusOnTap(QWidget* pad, Edit* edit)
{
    const bool hold = edit && edit->hasFocus();
    // The keys refuse focus, so Qt looks further up to the pad; click focus stops the search there
    // and the proxy hands the focus to the field.
    pad->setFocusProxy(hold ? edit : nullptr);
    pad->setFocusPolicy(hold ? Qt::ClickFocus : Qt::NoFocus);
}

// Pads that hold the focus for another field are left as they are. The field is only compared by
// address.
void TouchKeypads::releaseFocusHold(const Edit* edit)
{
    for (QWidget* pad : {static_cast<QWidget*>(numberInput_.data()), static_cast<QWidget*>(keyboard_.data()),
             static_cast<QWidget*>(currentPad_.data())}) {
        if (pad && pad->focusProxy() == edit)
            holdFocusOnTap(pad, nullptr);
    }
}

void TouchKeypads::hideShared()
{
    if (numberInput_)
        numberInput_->hide();
    if (keyboard_)
        keyboard_->hide();
}

void TouchKeypads::setHome(QWidget* home)
{
    home_ = home;
    for (QWidget* pad :
        {static_cast<QWidget*>(numberInput_.data()), static_cast<QWidget*>(keyboard_.data())}) {
        // setParent() hides a widget, which would take a visible pad away in the middle of an
        // entry.
        if (pad && !pad->isVisible())
            pad->setParent(home);
    }
}

// Deletes at once, unlike closeCurrentPad(), so it must not run from inside a pad's own key click.
// The guarded pointers become null by themselves.
void TouchKeypads::destroyAll()
{
    delete currentPad_.data();
    delete numberInput_.data();
    delete keyboard_.data();
    focused_ = nullptr;
}

TouchKeypads& touchKeypads()
{
    // Made on the first call. It holds only guarded pointers, so its destruction at exit deletes
    // no widget.
    static TouchKeypads keypads;
    return keypads;
}

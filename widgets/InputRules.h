#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// What a key of the on-screen pads does to a value or a text, without widgets.
// GUI thread only, like the widgets that own these objects.

// The value of a labelled number box (`EditBox`): a stored integer shown either
// as it is (format 0) or divided by the divisor (format 2).
//
// Digits typed on a pad build a number that the field shows while the operator
// types; the box's value is that number brought into range. A number below the
// minimum is kept while typing (55 in a 30..9999 box starts with a 5) and only
// the committed value is raised to the minimum; digits can only make a number
// larger, so one above the maximum is cut to the maximum at once.
class EditBoxValue {
public:
    enum Format { Plain = 0, Divided = 2 };

    EditBoxValue(int minimum, int maximum, int format = Plain, int divisor = 1);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int value() const { return value_; }
    int format() const { return format_; }
    int divisor() const { return divisor_; }
    bool zeroAllowed() const { return zeroAllowed_; }
    bool typing() const { return typing_; }

    void setRange(int minimum, int maximum);
    void setZeroAllowed(bool allowed) { zeroAllowed_ = allowed; }
    // Sets the value without a range check and ends typing.
    void setValueUnchecked(int value);
    // Raises a value below the minimum to it (0 stays when zero is allowed) and
    // cuts one above the maximum.
    void checkRange();

    // The step buttons: add `units` stored units, then check the range.
    void step(int units);
    // A digit key: with `fresh` the digit replaces the number, else it is appended.
    void typeDigit(int digit, bool fresh);
    // The backspace key: drops the last digit.
    void eraseDigit(bool fresh = false);
    // Typing ends (the field lost focus): the field shows the committed value.
    void endTyping() { typing_ = false; }

    // The field text: the typed number while typing, else the value. A null
    // string for a format that leaves the field as it is.
    QString displayText() const;
    // The caption of a step button: "+ 0.5", "- 1".
    QString stepCaption(int units) const;

    // `value` ÷ `divisor` in shortest form with up to 6 significant digits.
    static QString shortest(double value);

private:
    int clamped(qint64 number) const;
    QString format(qint64 number) const;

    int minimum_;
    int maximum_;
    int value_ = 0;
    int format_;
    int divisor_;
    bool zeroAllowed_ = false;
    bool typing_ = false;
    qint64 typed_ = 0;
};

// Text keys of a line edit (`Edit`).
namespace LineInput {

// The first character of `key` (Latin-1) replaces the text when fresh, else it
// is appended. An empty key leaves the text alone.
QString insertKey(const QString& text, const QString& key, bool fresh);
// Drops the last character; an emptied text sets `fresh`, so the next key
// starts the text anew.
QString eraseKey(const QString& text, bool& fresh);
// The text of a field with the range minimum..maximum (either end -1: no range;
// reversed ends are swapped). An integer above the maximum is cut to it. One
// below the minimum is raised to it unless the operator is still typing, since
// more digits may bring it into range. Anything else stays. True when changed.
bool clampToRange(QString& text, int minimum, int maximum, bool typing);

} // namespace LineInput

// Where a pad opens for a field, in the coordinates of the container it is shown
// in: below the field when it fits above `bottomLimit` (the lower of the
// container's bottom and the usable screen bottom), else above the field, and
// never over the field it edits unless neither fits; moved left to stay inside
// the container.
QPoint placeKeypad(const QRect& field, const QSize& pad, const QSize& container, int bottomLimit);

// The rows of the alphanumeric keyboard: the digit row never changes; rows 2 to
// 4 hold letters (lower or upper case) or punctuation.
QStringList keyboardRows(bool symbols, bool capitals);

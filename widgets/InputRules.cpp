/*
 * Holds the arithmetic and text rules behind the number boxes, line edits and pads. A number box
 * keeps two numbers: the one being typed, which is displayed, and the committed value, which is
 * recomputed from it through clamped() on every key. Stepping or setting a value ends typing, so
 * the display returns to the committed value. The free functions keep no state and return their
 * results to the widgets.
 */
#include "widgets/InputRules.h"

#include <QtGlobal>

#include <algorithm>

// A divisor of 0 becomes 1, so the divisions below cannot divide by zero.
EditBoxValue::EditBoxValue(int minimum, int maximum, int format, int divisor)
    : minimum_(minimum)
    , maximum_(maximum)
    , format_(format)
    , divisor_(divisor == 0 ? 1 : divisor)
{ }

void EditBoxValue::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

void EditBoxValue::setValueUnchecked(int value)
{
    value_ = value;
    typing_ = false;
}

// Takes 64 bits so that sums and appended digits are limited before narrowing to int. An allowed 0
// skips the minimum but not the maximum, which is checked last and wins if the ends are reversed.
int EditBoxValue::clamped(qint64 number) const
{
    if (number < minimum_ && !(number == 0 && zeroAllowed_))
        number = minimum_;
    if (number > maximum_)
        number = maximum_;
    return static_cast<int>(number);
}

void EditBoxValue::checkRange()
{
    value_ = clamped(value_);
}

// Steps from the committed value, not the typed one: with 5 typed in a 30..9999 box, + 1 gives 31.
void EditBoxValue::step(int units)
{
    typing_ = false;
    value_ = clamped(static_cast<qint64>(value_) + units);
}

// In a 30..9999 box a fresh 5 gives typed 5 and value 30; a second 5 gives 55 for both. Appending
// 1 to 9999 makes 99991, cut to 9999.
void EditBoxValue::typeDigit(int digit, bool fresh)
{
    const qint64 base = fresh ? 0 : (typing_ ? typed_ : value_);
    typed_ = std::min<qint64>(base * 10 + digit, maximum_);
    typing_ = true;
    value_ = clamped(typed_);
}

// Integer division drops the last digit: 55 leaves typed 5, while the value goes to the minimum of
// 30. A single digit leaves 0.
void EditBoxValue::eraseDigit(bool fresh)
{
    const qint64 base = fresh ? 0 : (typing_ ? typed_ : value_);
    typed_ = base / 10;
    typing_ = true;
    value_ = clamped(typed_);
}

QString EditBoxValue::shortest(double value)
{
    return QString::number(value, 'g', 6);
}

QString EditBoxValue::format(qint64 number) const
{
    switch (format_) {
    case Plain:
        return QString::number(number);
    case Divided:
        return shortest(static_cast<double>(number) / divisor_);
    default:
        // The null string is distinct from an empty one and tells the box not to touch its field.
        return QString();
    }
}

QString EditBoxValue::displayText() const
{
    return format(typing_ ? typed_ : value_);
}

QString EditBoxValue::stepCaption(int units) const
{
    // The sign is written apart from the number, so the absolute value is formatted: -5 with
    // divisor 10 gives "- 0.5".
    const QString sign = units < 0 ? QStringLiteral("- ") : QStringLiteral("+ ");
    return sign + shortest(static_cast<double>(qAbs(units)) / divisor_);
}

namespace LineInput {

QString insertKey(const QString& text, const QString& key, bool fresh)
{
    const QByteArray latin = key.toLatin1();
    if (latin.isEmpty())
        return text;
    const QString character = QString::fromLatin1(latin.left(1));
    return fresh ? character : text + character;
}

// Sets fresh when nothing is left but does not reset it otherwise.
QString eraseKey(const QString& text, bool& fresh)
{
    const QString shorter = text.left(qMax(0, text.size() - 1));
    if (shorter.isEmpty())
        fresh = true;
    return shorter;
}

bool clampToRange(QString& text, int minimum, int maximum, bool typing)
{
    if (minimum == -1 || maximum == -1)
        return false;
    if (minimum > maximum)
        std::swap(minimum, maximum);
    bool isInteger = false;
    const qlonglong number = text.toLongLong(&isInteger);
    // An empty text or a lone minus sign is no integer and stays as typed.
    if (!isInteger)
        return false;
    qlonglong clamped = number;
    if (clamped > maximum)
        clamped = maximum;
    if (clamped < minimum && !typing)
        clamped = minimum;
    const QString result = QString::number(clamped);
    // Compares text, not numbers, so "007" is rewritten as "7" even when in range. False for an
    // unchanged text is what ends the caller's setText loop.
    if (result == text)
        return false;
    text = result;
    return true;
}

} // namespace LineInput

// A 50-high field at y 400 with a 320-high pad and a limit of 600: below would end at 455 + 320 =
// 775, so the pad goes to 400 - 5 - 320 = 75. If that were negative, it would sit on the bottom
// limit. A pad wider than the container starts at x 0.
QPoint placeKeypad(const QRect& field, const QSize& pad, const QSize& container, int bottomLimit)
{
    constexpr int kGap = 5;
    const int bottom = std::min(bottomLimit, container.height());
    int y = field.y() + field.height() + kGap;
    if (y + pad.height() > bottom) {
        const int above = field.y() - kGap - pad.height();
        y = above >= 0 ? above : std::max(0, bottom - pad.height());
    }
    int x = field.x();
    if (x + pad.width() > container.width())
        x = container.width() - pad.width();
    return QPoint(std::max(0, x), y);
}

// Symbols take precedence over capitals. Every mode has rows of 11, 10, 9 and 7 keys, so a changed
// set must keep these lengths to preserve the shape.
QStringList keyboardRows(bool symbols, bool capitals)
{
    QStringList rows{QStringLiteral("1234567890_")};
    if (symbols) {
        rows << QStringLiteral("-=[]\\;',./") << QStringLiteral("@#$%^?*()") << QStringLiteral("`~!{}:\"");
    } else if (capitals) {
        rows << QStringLiteral("QWERTYUIOP") << QStringLiteral("ASDFGHJKL") << QStringLiteral("ZXCVBNM");
    } else {
        rows << QStringLiteral("qwertyuiop") << QStringLiteral("asdfghjkl") << QStringLiteral("zxcvbnm");
    }
    return rows;
}

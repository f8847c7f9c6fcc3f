#pragma once

#include <QChar>

// Scanning the short keys of the result files ("C:1_D:2_F:3" and the like)
// without building strings: these run for every region of every row a search
// reads.
namespace keyscan {

// The whole number at `at` (at most nine digits, so it cannot overflow).
inline bool number(const QChar*& at, const QChar* end, int& value)
{
    int count = 0;
    value = 0;
    while (at < end && at->unicode() >= '0' && at->unicode() <= '9') {
        if (++count > 9)
            return false;
        value = value * 10 + (at->unicode() - '0');
        ++at;
    }
    return count > 0;
}

// `text` (ASCII) at `at`, stepping over it.
inline bool expect(const QChar*& at, const QChar* end, const char* text)
{
    for (; *text; ++text, ++at)
        if (at >= end || *at != QLatin1Char(*text))
            return false;
    return true;
}

} // namespace keyscan

/*
 * Sets the built-in defaults on a block that starts as zeros, and reads and writes the password as
 * raw bytes inside the same integer array.
 */
#include "app/SystemParams.h"

#include <cstring>

SystemParams::SystemParams()
{
    for (int n = 108; n <= 117; ++n)
        values_[n] = 1; // every output rests "close"
    values_[120] = 1;
    values_[228] = 2;
    values_[307] = 30;
}

QByteArray SystemParams::password() const
{
    const char* buffer = bytes() + kPasswordFirst * sizeof(int32_t);
    return QByteArray(buffer, static_cast<int>(strnlen(buffer, kPasswordBytes)));
}

bool SystemParams::setPassword(const QByteArray& stored)
{
    // A 99-byte password is the longest accepted, because the last byte must stay zero as
    // terminator.
    if (stored.size() >= kPasswordBytes)
        return false;
    char* buffer = reinterpret_cast<char*>(values_.data() + kPasswordFirst);
    std::memset(buffer, 0, kPasswordBytes);
    std::memcpy(buffer, stored.constData(), static_cast<size_t>(stored.size()));
    return true;
}

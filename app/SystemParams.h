#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// The machine-wide parameter block: 350 signed 32-bit integers, parameter N is
// element N. Elements 202..226 are not integers but a 100-byte zero-terminated
// Latin-1 buffer holding the stored operator password.
//
// Two instances live for the whole run (live and edit copy, see AppState); both
// are touched only from the GUI thread.
class SystemParams {
public:
    static constexpr int kCount = 350;
    static constexpr int kPasswordFirst = 202;
    static constexpr int kPasswordBytes = 100;

    SystemParams(); // built-in defaults

    int32_t& operator[](int n) { return values_[static_cast<size_t>(n)]; }
    int32_t operator[](int n) const { return values_[static_cast<size_t>(n)]; }

    // The stored password text (up to the first zero byte of the buffer).
    QByteArray password() const;
    // Fails and keeps the buffer when the text does not fit (100 bytes or more).
    bool setPassword(const QByteArray& stored);

    const char* bytes() const { return reinterpret_cast<const char*>(values_.data()); }
    bool operator==(const SystemParams& other) const { return values_ == other.values_; }
    bool operator!=(const SystemParams& other) const { return !(*this == other); }

private:
    std::array<int32_t, kCount> values_{};
};

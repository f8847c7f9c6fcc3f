#pragma once

#include <QtGlobal>

// Limits the "touch once" log line to one per second however fast the operator taps.
class TouchLogThrottle {
public:
    bool shouldLog(qint64 now_ms)
    {
        if (logged_ && now_ms - last_ms_ <= 1000)
            return false;
        logged_ = true;
        last_ms_ = now_ms;
        return true;
    }

private:
    bool logged_ = false;
    qint64 last_ms_ = 0;
};

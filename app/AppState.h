#pragma once

#include "app/ImageCounters.h"
#include "app/StartupValues.h"
#include "app/SystemParams.h"

#include <QMutex>
#include <QString>

// The state the whole process shares, created once by main() and handed by
// reference to whoever needs it (no globals behind anyone's back).
//
// params, editParams, cameraCount, detectCount, loginLevel and advancedLoginCode
// belong to the GUI thread. ioLock guards the IO words between the GUI thread and
// the IO polling thread; imageSlotLock guards the alarm image slots between the
// GUI thread and the image saving thread. Neither lock is ever held together
// with the other.
struct AppState {
    SystemParams params;     // the live block every running part reads
    SystemParams editParams; // the copy the settings dialogs change
    int cameraCount = 0;     // 1..8, fixed after start-up
    int detectCount = 2;     // 2 standard, 4 two-colour and turntable
    int loginLevel = 0;      // 0 none, 1 operator, 2 advanced
    QString advancedLoginCode; // stored form, from loadAdvancedLoginCode(); never shown
    StartupValues startup;   // copied from params once at start-up
    ImageCounters counters;  // count.txt; the image saving thread increments (atomics)

    QMutex ioLock;
    QMutex imageSlotLock;
};

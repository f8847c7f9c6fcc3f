#pragma once

#include <QString>

// What the interlocks hold that must outlive the program: a mould NG that its
// re-detections have not resolved, a product NG not yet judged OK, and an
// alarm the operator has not cleared.
// After a crash or a power cut in the middle of an alarm, the restarted
// monitor holds the same interlocks and shows the same alarm.
//
// Kept in a small text file of the working directory, replaced atomically on
// every change and read once at start. GUI thread only.
struct InterlockMemory {
    bool mouldNgHeld = false;
    int heldDetect = 1; // the mould detection whose NG holds the clamp
    bool productNgHeld = false; // a product NG holds the ejector
    bool alarmOpen = false;
    int alarmDetect = 0; // the detection whose alarm is open

    bool operator==(const InterlockMemory& other) const;
    bool operator!=(const InterlockMemory& other) const { return !(*this == other); }

    // A missing file holds nothing; a damaged one holds nothing and says so in
    // the log (the start-up hold still keeps the clamp until a mould is seen).
    static InterlockMemory load(const QString& path);
    // False (and a log line) when the file could not be written.
    bool save(const QString& path) const;
};

#pragma once

#include <QImage>

#include <array>

class QMutex;

// The alarm image slots: per camera and detection an NG image and an OK image
// (32-bit, one camera frame each), a due flag per image and the tag (number of
// the first NG region, from 1; 0 none).
//
// Threads: the GUI thread fills slots and marks them due (camera views,
// controller); the image saving thread takes due images and resets tags.
// Everything here is guarded by the image-slot lock handed in (AppState::
// imageSlotLock), held for one word or one image copy, never while encoding.
// A slot's buffer is allocated on its first use: eight cameras by eight
// detections by two colour frames would otherwise hold about a gigabyte.
class AlarmImageStore {
public:
    static constexpr int kCameras = 8;
    static constexpr int kDetections = 8;
    enum Slot { kNgSlot = 0, kOkSlot = 1 };

    struct DueState {
        bool ngDue = false;
        bool okDue = false;
        int tag = 0;
    };

    explicit AlarmImageStore(QMutex& slotLock);

    // GUI thread. Copies `image` (converted to 32-bit outside the lock) into the slot.
    void putImage(int camera, int detect, Slot slot, const QImage& image);
    // Records the first NG region unless one is recorded already.
    void setTagIfUnset(int camera, int detect, int tag);
    // A deep copy of the slot's image; false while the slot was never filled.
    bool copyImage(int camera, int detect, Slot slot, QImage& out) const;
    // Sets the due flags asked for (never clears one).
    void markDue(int camera, int detect, bool ngDue, bool okDue);

    // Saving thread.
    DueState dueState(int camera, int detect) const;
    // When the slot is due: copies its image into `out`, clears the flag, true.
    bool takeDue(int camera, int detect, Slot slot, QImage& out);
    void resetTag(int camera, int detect);

    // Bytes held by slot buffers (grows only as slots are first used).
    qint64 allocatedBytes() const;

private:
    struct Entry {
        std::array<QImage, 2> images; // never shared: copies out are deep
        std::array<bool, 2> due{};
        int tag = 0;
    };
    static bool valid(int camera, int detect);
    Entry& entry(int camera, int detect)
    {
        return entries_[static_cast<size_t>(camera * kDetections + detect)];
    }
    const Entry& entry(int camera, int detect) const
    {
        return entries_[static_cast<size_t>(camera * kDetections + detect)];
    }
    // Under the lock: `to` gets the pixels of `from`, allocated when its size differs.
    static void copyPixels(const QImage& from, QImage& to);

    QMutex& lock_;
    std::array<Entry, kCameras * kDetections> entries_;
};

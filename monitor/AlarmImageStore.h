#pragma once

#include <QImage>
#include <QSize>
#include <QWaitCondition>

#include <array>
#include <deque>
#include <functional>
#include <memory>

class QMutex;

// A slot's picture: an image as it is, or one drawn only when it is needed (by
// the saving thread before it writes it, or for a copy), so that whoever puts
// it into the store pays for a copy of what it is drawn from, not for the
// drawing. A drawn picture holds its own copies of all it is drawn from and
// may be drawn on any thread, on two at once: each drawing makes its own
// image. Copies of a picture share what it holds; nothing changes a picture
// once made: a stamp makes a new one over it.
class AlarmPicture {
public:
    AlarmPicture() = default;
    // The image as it is, in 32 bits.
    explicit AlarmPicture(const QImage& image);
    // Made by `draw` when needed; `size` is the size of the image it makes.
    AlarmPicture(const QSize& size, std::function<QImage()> draw);
    // This picture with `stamp` painted over it when it is drawn.
    AlarmPicture stamped(std::function<void(QImage&)> stamp) const;

    bool isNull() const { return !source_; }
    QSize size() const;
    // Of the 32-bit image it makes.
    qint64 bytes() const;
    // The 32-bit image (a ready one is shared, not copied: nobody writes into it).
    QImage image() const;

private:
    struct Source;
    static QImage draw(const Source& source);
    std::shared_ptr<const Source> source_;
};

// The alarm image slots: per camera and detection an NG image and an OK image
// (32-bit, one camera frame each) and the tag (number of the first NG region,
// from 1; 0 none); and the queue of pictures due to be written.
//
// Marking a slot due copies its image, with the tag it has at that moment, into
// the queue, so a slot refilled before the saving thread came, or a tag set for
// the next NG meanwhile, never changes or replaces a picture already due.
//
// An NG picture whose alarm waits for the operator is queued at once as held
// (beginNg): a power cut during the alarm then loses nothing that was judged.
// The stamped picture marked due when the alarm is cleared replaces that file. The
// queue is bounded (pictures and bytes); a picture that does not fit is dropped,
// counted and logged.
//
// Threads: the GUI thread fills slots and marks them due (camera views,
// controller); the image saving thread takes due pictures, and draws those
// that are drawn when needed (AlarmPicture) after it took them. Everything
// here is guarded by the image-slot lock handed in (AppState::imageSlotLock),
// held for one word or one picture handed over, never while drawing or
// encoding. Pictures are shared between a slot and the queue, not copied
// (eight cameras' pictures would cost the GUI thread tens of milliseconds a
// detection): nobody writes into a picture once it is in the store; a slot
// gets a new one instead, a stamp too.
// A slot's buffer is allocated on its first use: eight cameras by eight
// detections by two colour frames would otherwise hold about a gigabyte.
class AlarmImageStore {
public:
    static constexpr int kCameras = 8;
    static constexpr int kDetections = 8;
    enum Slot { kNgSlot = 0, kOkSlot = 1 };

    struct Limits {
        int pictures = 64; // a full cycle of 8 cameras, 4 detections and NG/OK pairs
        qint64 bytes = 512ll * 1024 * 1024;
    };

    // What the saving thread writes: a slot's picture as it was when marked due.
    struct DuePicture {
        int camera = 0;
        int detect = 0;
        bool ng = false; // goes to the NG directory (an NG image, or the OK image of an NG pair)
        bool fromNgSlot = false;
        int tag = 0; // 0: the name is the time alone
        bool held = false; // the NG picture of an alarm not cleared yet
        quint64 ngEvent = 0; // a due NG picture replaces the held picture of this NG (0: none)
        QImage image; // drawn by takeDue
        AlarmPicture picture; // what it is drawn from
    };

    // What is waiting for the saving thread, per camera and detection.
    struct DueState {
        bool ngDue = false; // an NG slot picture is queued
        bool okDue = false; // an OK slot picture is queued
        bool heldQueued = false; // the NG picture of an alarm not cleared yet is queued
        int tag = 0; // the slot's tag now (for the next NG)
    };

    explicit AlarmImageStore(QMutex& slotLock);
    AlarmImageStore(QMutex& slotLock, const Limits& limits);

    // GUI thread. `image` (converted to 32-bit outside the lock) becomes the slot's picture.
    void putImage(int camera, int detect, Slot slot, const QImage& image);
    // The same for a picture drawn when needed.
    void putPicture(int camera, int detect, Slot slot, const AlarmPicture& picture);
    // The slot's picture becomes itself with `stamp` painted over it (when it
    // is drawn); pictures already queued keep what they were. False while the
    // slot was never filled.
    bool stampImage(int camera, int detect, Slot slot, std::function<void(QImage&)> stamp);
    // Records the first NG region unless one is recorded already.
    void setTagIfUnset(int camera, int detect, int tag);
    // A deep copy of the slot's image (drawn here when it is drawn when
    // needed); false while the slot was never filled.
    bool copyImage(int camera, int detect, Slot slot, QImage& out) const;
    // A new NG verdict of the slot. `held`: its alarm waits for the operator, and
    // the NG slot's picture is queued now as held; false when the queue is full.
    bool beginNg(int camera, int detect, bool held);
    // Queues the picture of each slot asked for, NG first. The NG picture takes the
    // tag, which starts over for the next NG; the OK picture of a pair goes to
    // the NG directory under the same tag. False when a picture was dropped
    // because the queue is full (counted, logged).
    bool markDue(int camera, int detect, bool ngDue, bool okDue);

    // Saving thread. The oldest queued picture, drawn (outside the lock);
    // waits up to wait_ms for one. False when none came (or wakeAll was called).
    bool takeDue(DuePicture& out, int wait_ms);
    void wakeAll();

    DueState dueState(int camera, int detect) const;
    int queuedCount() const;
    // Pictures dropped because the queue was full, since construction.
    qint64 droppedCount() const;

    // Bytes of the slots' pictures, as 32-bit images (grows only as slots are first used).
    qint64 allocatedBytes() const;

private:
    struct Entry {
        std::array<AlarmPicture, 2> pictures; // shared with the queue, never changed; copies out are deep
        std::array<int, 2> queued{}; // pictures of each slot in the queue, held ones aside
        int heldQueued = 0;
        int tag = 0;
        quint64 ngEvent = 0; // counts the NG verdicts
        bool held = false; // the last NG verdict's picture was queued as held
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
    // Under the lock: false when the queue has no room for the picture.
    bool enqueue(int camera, int detect, Slot slot, bool ng, int tag, bool held = false, quint64 ngEvent = 0);
    // Runs `queue` on the entry under the lock, wakes the saving thread for what
    // it queued and logs drops; `queue` returns false when a picture was dropped.
    bool underLock(int camera, int detect, const std::function<bool(Entry&)>& queue);

    QMutex& lock_;
    Limits limits_;
    std::array<Entry, kCameras * kDetections> entries_;
    std::deque<DuePicture> queue_;
    qint64 queuedBytes_ = 0;
    qint64 dropped_ = 0;
    QWaitCondition pictureQueued_;
};

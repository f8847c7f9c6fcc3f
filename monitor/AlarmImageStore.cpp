/*
 * Keeps the latest NG and OK picture of each camera and detection and hands those due for writing
 * to another thread through a bounded queue. A picture is a shared, unchanging recipe: a ready
 * image, a drawing function, or a stamp over another picture. Filling a slot swaps the recipe, and
 * queueing shares it, so a later refill leaves the queued one alone. beginNg() and markDue() queue
 * through underLock() and enqueue(); takeDue() removes the oldest under the lock and draws it
 * after releasing it. The counters in each entry follow what the queue holds.
 */
#include "monitor/AlarmImageStore.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <cstring>

// --- pictures ---------------------------------------------------------------------

struct AlarmPicture::Source {
    // Known without drawing, so the queue can charge a picture's bytes before its pixels exist.
    QSize size;
    QImage ready; // a ready image, or
    std::function<QImage()> make; // one drawn when needed, or
    std::shared_ptr<const Source> base; // a stamp over another picture
    std::function<void(QImage&)> stamp;
};

AlarmPicture::AlarmPicture(const QImage& image)
{
    // A null image leaves source_ empty, which is what isNull() tests; the store refuses such a
    // picture.
    if (image.isNull())
        return;
    auto source = std::make_shared<Source>();
    source->ready
        = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    source->size = source->ready.size();
    source_ = std::move(source);
}

AlarmPicture::AlarmPicture(const QSize& size, std::function<QImage()> draw)
{
    if (!draw || size.isEmpty())
        return;
    auto source = std::make_shared<Source>();
    // Has to match what the function draws: the byte limit of the queue is reckoned from it, and
    // draw() does not compare the two.
    source->size = size;
    source->make = std::move(draw);
    source_ = std::move(source);
}

AlarmPicture AlarmPicture::stamped(std::function<void(QImage&)> stamp) const
{
    if (!source_ || !stamp)
        return *this;
    auto source = std::make_shared<Source>();
    source->size = source_->size;
    // The base stays alive through this pointer, even when its slot has moved on. Stamping twice
    // makes a chain of two stamps over the first picture.
    source->base = source_;
    source->stamp = std::move(stamp);
    AlarmPicture picture;
    picture.source_ = std::move(source);
    return picture;
}

QSize AlarmPicture::size() const
{
    return source_ ? source_->size : QSize();
}

qint64 AlarmPicture::bytes() const
{
    // Widened before multiplying, so the product is formed in 64 bits. A 1920 x 1080 picture
    // counts 8,294,400 bytes, drawn or not.
    return source_ ? qint64(source_->size.width()) * source_->size.height() * 4 : 0;
}

QImage AlarmPicture::image() const
{
    return source_ ? draw(*source_) : QImage();
}

// Follows the chain down to the picture at its bottom and stamps on the way back, the earliest
// stamp first. Nothing is cached: each call runs the drawing function and the stamps again.
QImage AlarmPicture::draw(const Source& source)
{
    if (source.base) {
        QImage image = draw(*source.base);
        // A ready picture underneath is shared: the stamp goes on a copy.
        if (!image.isDetached())
            image = image.copy();
        // A drawing that failed stays null through the whole chain, and no stamp is given a null
        // image to paint on.
        if (!image.isNull())
            source.stamp(image);
        return image;
    }
    if (source.make) {
        const QImage image = source.make();
        return image.format() == QImage::Format_RGB32 || image.isNull()
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    }
    return source.ready;
}

// --- store --------------------------------------------------------------------------

AlarmImageStore::AlarmImageStore(QMutex& slotLock)
    : AlarmImageStore(slotLock, Limits())
{ }

AlarmImageStore::AlarmImageStore(QMutex& slotLock, const Limits& limits)
    : lock_(slotLock)
    , limits_(limits)
{ }

bool AlarmImageStore::valid(int camera, int detect)
{
    // Both bounds are needed because entry() folds the pair into one index: camera 1 with
    // detection 9 would give 17, the entry of camera 2, detection 1.
    return camera >= 0 && camera < kCameras && detect >= 0 && detect < kDetections;
}

void AlarmImageStore::copyPixels(const QImage& from, QImage& to)
{
    // A buffer of the right size and format is used again, which spares a caller that copies
    // repeatedly the allocation.
    if (to.size() != from.size() || to.format() != from.format())
        to = QImage(from.size(), from.format());
    if (to.isNull())
        return;
    // Copied row by row, as the two images may pad their rows differently. scanLine() detaches
    // `to` first if it is shared, so other holders of that image keep their pixels.
    const int rowBytes = qMin(from.bytesPerLine(), to.bytesPerLine());
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(to.scanLine(y), from.constScanLine(y), static_cast<size_t>(rowBytes));
}

void AlarmImageStore::putImage(int camera, int detect, Slot slot, const QImage& image)
{
    if (!valid(camera, detect) || image.isNull())
        return;
    putPicture(camera, detect, slot, AlarmPicture(image));
}

void AlarmImageStore::putPicture(int camera, int detect, Slot slot, const AlarmPicture& picture)
{
    if (!valid(camera, detect) || picture.isNull())
        return;
    QMutexLocker lock(&lock_);
    entry(camera, detect).pictures[slot] = picture;
}

bool AlarmImageStore::stampImage(int camera, int detect, Slot slot, std::function<void(QImage&)> stamp)
{
    if (!valid(camera, detect))
        return false;
    QMutexLocker lock(&lock_);
    AlarmPicture& picture = entry(camera, detect).pictures[slot];
    if (picture.isNull())
        return false;
    // The slot gets a new picture, while the queue keeps the unstamped one. An empty `stamp`
    // leaves the picture as it was and still returns true.
    picture = picture.stamped(std::move(stamp));
    return true;
}

void AlarmImageStore::setTagIfUnset(int camera, int detect, int tag)
{
    if (!valid(camera, detect))
        return;
    QMutexLocker lock(&lock_);
    Entry& e = entry(camera, detect);
    // The first tag wins until markDue() queues the NG picture and sets it back to 0.
    if (e.tag == 0)
        e.tag = tag;
}

bool AlarmImageStore::copyImage(int camera, int detect, Slot slot, QImage& out) const
{
    if (!valid(camera, detect))
        return false;
    AlarmPicture picture;
    {
        QMutexLocker lock(&lock_);
        picture = entry(camera, detect).pictures[slot];
    }
    if (picture.isNull())
        return false;
    // Drawn and copied after the lock is released; the local `picture` keeps the source alive if
    // the slot is refilled meanwhile.
    copyPixels(picture.image(), out);
    return true;
}

bool AlarmImageStore::enqueue(int camera, int detect, Slot slot, bool ng, int tag, bool held, quint64 ngEvent)
{
    // The caller holds the lock and has checked the indices.
    Entry& e = entry(camera, detect);
    const AlarmPicture& image = e.pictures[slot];
    if (image.isNull())
        return true; // marked due before anything was put: nothing to write
    // With the default limits 64 pictures of 1920 x 1080 fit, and the count stops the next. At
    // 2448 x 2048, 20,054,016 bytes each, the byte limit comes first: 26 fit and the 27th is
    // dropped.
    const qint64 bytes = image.bytes();
    // One picture always fits, however large, so a big camera still saves.
    if (!queue_.empty()
        && (static_cast<int>(queue_.size()) >= limits_.pictures || queuedBytes_ + bytes > limits_.bytes)) {
        ++dropped_;
        return false;
    }
    DuePicture picture;
    picture.camera = camera;
    picture.detect = detect;
    picture.ng = ng;
    // Not the same as `ng`: the OK picture of an NG pair has ng set but came from the OK slot, and
    // takeDue() needs the slot to lower the right counter.
    picture.fromNgSlot = slot == kNgSlot;
    picture.tag = tag;
    picture.held = held;
    picture.ngEvent = ngEvent;
    picture.picture = image;
    queue_.push_back(std::move(picture));
    queuedBytes_ += bytes;
    ++(held ? e.heldQueued : e.queued[slot]);
    return true;
}

bool AlarmImageStore::beginNg(int camera, int detect, bool held)
{
    return underLock(camera, detect, [&](Entry& e) {
        // Counted for unheld verdicts too. The first is 1, which leaves 0 free to mean no held
        // picture. The slot's picture and tag have to be in place before this call, since they are
        // queued as they stand.
        ++e.ngEvent;
        e.held = held;
        return !held || enqueue(camera, detect, kNgSlot, true, e.tag, true, e.ngEvent);
    });
}

bool AlarmImageStore::markDue(int camera, int detect, bool ngDue, bool okDue)
{
    return underLock(camera, detect, [&](Entry& e) {
        // Saved before the NG branch clears it, so both pictures of a pair carry it. With tag 3
        // and a held NG numbered 5, the NG picture goes out with tag 3 and ngEvent 5, the OK
        // picture with tag 3 and ngEvent 0. An OK picture alone gets tag 0 and leaves the slot's
        // tag standing. The OK picture is tried even when the NG one was dropped.
        const int tag = e.tag;
        bool kept = true;
        if (ngDue) {
            kept = enqueue(camera, detect, kNgSlot, true, tag, false, e.held ? e.ngEvent : 0);
            e.tag = 0; // the next NG names its own first region
            e.held = false;
        }
        // The OK image of a re-detected alarm goes with its NG image.
        if (okDue)
            kept = enqueue(camera, detect, kOkSlot, ngDue, ngDue ? tag : 0) && kept;
        return kept;
    });
}

bool AlarmImageStore::underLock(int camera, int detect, const std::function<bool(Entry&)>& queue)
{
    if (!valid(camera, detect))
        return true;
    // The log compares the drop count before and after the call, since one markDue() can drop two:
    // going from 98 to 100 still crosses a hundred and is logged, 100 to 101 is not.
    qint64 before = 0;
    qint64 dropped = 0;
    bool kept = true;
    {
        QMutexLocker lock(&lock_);
        before = dropped_;
        const int queuedBefore = static_cast<int>(queue_.size());
        kept = queue(entry(camera, detect));
        dropped = dropped_;
        if (static_cast<int>(queue_.size()) != queuedBefore)
            pictureQueued_.wakeAll();
    }
    // Every drop is counted; the log names the first and then every hundredth,
    // so that a stalled disk does not fill it.
    if (!kept && (before == 0 || before / 100 != dropped / 100))
        qWarning() << "alarm picture of camera" << camera + 1 << "detection" << detect + 1
                   << "dropped: the saving queue is full;" << dropped << "dropped so far";
    return kept;
}

bool AlarmImageStore::takeDue(DuePicture& out, int wait_ms)
{
    {
        QMutexLocker lock(&lock_);
        // Waits once, without a loop: wakeAll() or a stray wake-up ends the wait early, and the
        // empty queue then gives false. The lock is free during the wait, so pictures can be
        // queued.
        if (queue_.empty() && wait_ms > 0)
            pictureQueued_.wait(&lock_, static_cast<unsigned long>(wait_ms));
        if (queue_.empty())
            return false;
        out = std::move(queue_.front());
        queue_.pop_front();
        // Mirrors enqueue(): the same bytes and the same counter are taken back, otherwise the
        // queue would slowly seem full or dueState() would report pictures long gone.
        queuedBytes_ -= out.picture.bytes();
        Entry& taken = entry(out.camera, out.detect);
        --(out.held ? taken.heldQueued : taken.queued[out.fromNgSlot ? kNgSlot : kOkSlot]);
    }
    // dueState() no longer counts the picture while it is drawn here. True means one was taken,
    // even if drawing it gave a null image.
    out.image = out.picture.image();
    return true;
}

void AlarmImageStore::wakeAll()
{
    // Under the lock the wake-up cannot fall between takeDue()'s test for an empty queue and its
    // wait. It is not remembered: with no thread waiting it has no effect.
    QMutexLocker lock(&lock_);
    pictureQueued_.wakeAll();
}

AlarmImageStore::DueState AlarmImageStore::dueState(int camera, int detect) const
{
    if (!valid(camera, detect))
        return {};
    QMutexLocker lock(&lock_);
    const Entry& e = entry(camera, detect);
    return {e.queued[kNgSlot] > 0, e.queued[kOkSlot] > 0, e.heldQueued > 0, e.tag};
}

int AlarmImageStore::queuedCount() const
{
    QMutexLocker lock(&lock_);
    return static_cast<int>(queue_.size());
}

qint64 AlarmImageStore::droppedCount() const
{
    QMutexLocker lock(&lock_);
    return dropped_;
}

qint64 AlarmImageStore::allocatedBytes() const
{
    QMutexLocker lock(&lock_);
    // A reckoned size: pictures not drawn yet count in full, and the queue is left out.
    qint64 bytes = 0;
    for (const Entry& e : entries_)
        for (const AlarmPicture& picture : e.pictures)
            bytes += picture.bytes();
    return bytes;
}

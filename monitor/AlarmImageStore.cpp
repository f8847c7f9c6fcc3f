#include "monitor/AlarmImageStore.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>

AlarmImageStore::AlarmImageStore(QMutex& slotLock)
    : lock_(slotLock)
{ }

bool AlarmImageStore::valid(int camera, int detect)
{
    return camera >= 0 && camera < kCameras && detect >= 0 && detect < kDetections;
}

void AlarmImageStore::copyPixels(const QImage& from, QImage& to)
{
    if (to.size() != from.size() || to.format() != from.format())
        to = QImage(from.size(), from.format());
    if (to.isNull())
        return;
    const int rowBytes = qMin(from.bytesPerLine(), to.bytesPerLine());
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(to.scanLine(y), from.constScanLine(y), static_cast<size_t>(rowBytes));
}

void AlarmImageStore::putImage(int camera, int detect, Slot slot, const QImage& image)
{
    if (!valid(camera, detect) || image.isNull())
        return;
    const QImage frame
        = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    QMutexLocker lock(&lock_);
    copyPixels(frame, entry(camera, detect).images[slot]);
}

void AlarmImageStore::setTagIfUnset(int camera, int detect, int tag)
{
    if (!valid(camera, detect))
        return;
    QMutexLocker lock(&lock_);
    Entry& e = entry(camera, detect);
    if (e.tag == 0)
        e.tag = tag;
}

bool AlarmImageStore::copyImage(int camera, int detect, Slot slot, QImage& out) const
{
    if (!valid(camera, detect))
        return false;
    QMutexLocker lock(&lock_);
    const QImage& image = entry(camera, detect).images[slot];
    if (image.isNull())
        return false;
    copyPixels(image, out);
    return true;
}

void AlarmImageStore::markDue(int camera, int detect, bool ngDue, bool okDue)
{
    if (!valid(camera, detect))
        return;
    QMutexLocker lock(&lock_);
    Entry& e = entry(camera, detect);
    if (ngDue)
        e.due[kNgSlot] = true;
    if (okDue)
        e.due[kOkSlot] = true;
}

AlarmImageStore::DueState AlarmImageStore::dueState(int camera, int detect) const
{
    if (!valid(camera, detect))
        return {};
    QMutexLocker lock(&lock_);
    const Entry& e = entry(camera, detect);
    return {e.due[kNgSlot], e.due[kOkSlot], e.tag};
}

bool AlarmImageStore::takeDue(int camera, int detect, Slot slot, QImage& out)
{
    if (!valid(camera, detect))
        return false;
    QMutexLocker lock(&lock_);
    Entry& e = entry(camera, detect);
    if (!e.due[slot])
        return false;
    e.due[slot] = false;
    if (e.images[slot].isNull())
        return false; // marked due before anything was put: nothing to write
    copyPixels(e.images[slot], out);
    return true;
}

void AlarmImageStore::resetTag(int camera, int detect)
{
    if (!valid(camera, detect))
        return;
    QMutexLocker lock(&lock_);
    entry(camera, detect).tag = 0;
}

qint64 AlarmImageStore::allocatedBytes() const
{
    QMutexLocker lock(&lock_);
    qint64 bytes = 0;
    for (const Entry& e : entries_)
        for (const QImage& image : e.images)
            bytes += image.sizeInBytes();
    return bytes;
}

/*
 * Counts images per camera in two arrays of atomics and converts them to and from a line of text
 * in which total and NG count alternate. Changes to a camera index outside 0..7 are ignored, and
 * reading one gives 0. read() clears all counters before it opens the file, so counts not yet
 * written are lost by calling it.
 */
#include "app/ImageCounters.h"

#include "app/TextFile.h"

#include <QDebug>
#include <QList>

void ImageCounters::addImage(int camera, bool ng)
{
    if (!valid(camera))
        return;
    // The two counters change separately, so a reader in between can see the new total with the
    // old NG count.
    total_[camera].fetch_add(1, std::memory_order_relaxed);
    if (ng)
        ng_[camera].fetch_add(1, std::memory_order_relaxed);
}

int32_t ImageCounters::total(int camera) const
{
    return valid(camera) ? total_[camera].load(std::memory_order_relaxed) : 0;
}

int32_t ImageCounters::ng(int camera) const
{
    return valid(camera) ? ng_[camera].load(std::memory_order_relaxed) : 0;
}

void ImageCounters::set(int camera, int32_t total, int32_t ng)
{
    if (!valid(camera))
        return;
    total_[camera].store(total, std::memory_order_relaxed);
    ng_[camera].store(ng, std::memory_order_relaxed);
}

void ImageCounters::reset()
{
    for (int camera = 0; camera < kCameras; ++camera)
        set(camera, 0, 0);
}

bool ImageCounters::read(const QString& fileName)
{
    reset();
    QByteArray content;
    if (!textfile::read(fileName, content)) {
        qInfo() << fileName << "cannot be read; image counters start at 0";
        return false;
    }
    const QList<QByteArray> words = content.simplified().split(' ');
    // Fewer than sixteen words count as damage; words after the sixteenth are ignored.
    bool clean = words.size() >= 2 * kCameras;
    for (int i = 0; i < 2 * kCameras; ++i) {
        bool ok = false;
        const int32_t value = i < words.size() ? words[i].toInt(&ok) : 0;
        int32_t stored = ok ? value : 0;
        // The cast turns a negative value into a huge one, -1 into 4294967295, so one comparison
        // catches both ends.
        if (static_cast<uint32_t>(stored) > kMaxStored)
            stored = 0;
        clean = clean && ok;
        // Even words are totals, odd ones NG counts: word 5 goes to ng_[2].
        auto& counter = (i % 2 == 0) ? total_[i / 2] : ng_[i / 2];
        counter.store(stored, std::memory_order_relaxed);
    }
    if (!clean)
        qWarning() << fileName << "is damaged:" << content.left(200) << "- unreadable counters start at 0";
    return clean;
}

bool ImageCounters::write(const QString& fileName) const
{
    QByteArray content;
    for (int camera = 0; camera < kCameras; ++camera) {
        content += QByteArray::number(total(camera)) + ' ';
        content += QByteArray::number(ng(camera)) + ' ';
    }
    return textfile::writeAtomically(fileName, content);
}

/*
 * Takes due pictures from the store one at a time and writes them as JPEG files, on its own thread
 * or through a direct savePass(). For each picture saveOne() picks the directory, makes room in
 * it, chooses a free name, writes the file and counts it. The exception is an NG picture already
 * on disk from its open alarm: the cleared version overwrites that file, found through heldFiles_,
 * and is not counted again. Housekeeping runs between pictures, and a stop request still lets the
 * queue drain.
 */
#include "monitor/SaveFialImageThread.h"

#include "app/Clock.h"
#include "app/ImageCounters.h"
#include "app/TextFile.h"
#include "monitor/AlarmImageStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QtDebug>

namespace {
// How long the loop waits for a picture before it looks at the stop request
// and the housekeeping again; a picture wakes it at once.
constexpr int kIdleWait_ms = 500;
} // namespace

SaveFialImageThread::SaveFialImageThread(
    AlarmImageStore& store, ImageCounters& counters, Clock& clock, const Config& config, QObject* parent)
    : QThread(parent)
    , store_(store)
    , counters_(counters)
    , clock_(clock)
    , config_(config)
{ }

SaveFialImageThread::~SaveFialImageThread()
{
    // The stop request comes before the wake-up; otherwise the woken loop could see no request and
    // go back to waiting. The wait() keeps the members alive until run() has returned.
    requestInterruption();
    store_.wakeAll();
    wait();
}

void SaveFialImageThread::setHousekeeping(std::function<void()> work, qint64 interval_ms)
{
    // Set this before start(): the saving thread reads both fields without a lock.
    housekeeping_ = std::move(work);
    housekeepingInterval_ms_ = interval_ms;
}

void SaveFialImageThread::housekeep(bool force)
{
    if (!housekeeping_)
        return;
    const qint64 now_ms = clock_.monotonic_ms();
    // A negative last time means it has not run yet. With an interval of 60000 and a last run at
    // 100000, a call at 159999 returns and one at 160000 runs the work.
    if (!force && lastHousekeeping_ms_ >= 0 && now_ms - lastHousekeeping_ms_ < housekeepingInterval_ms_)
        return;
    // Stamped before the work, so the interval counts from start to start, however long the work
    // takes.
    lastHousekeeping_ms_ = now_ms;
    housekeeping_();
}

void SaveFialImageThread::run()
{
    housekeep(true);
    while (!isInterruptionRequested()) {
        // The queue empty, what was counted goes to count.txt before the next wait.
        if (!saveOne(counted_ ? 0 : kIdleWait_ms))
            writeCountsIfCounted();
        housekeep(false);
    }
    // Pictures judged before the stop are still written.
    savePass();
}

void SaveFialImageThread::writeCountsIfCounted()
{
    if (!counted_ || config_.countFile.isEmpty())
        return;
    counted_ = false;
    counters_.write(config_.countFile); // a failure is logged; the next picture tries again
}

QString SaveFialImageThread::directory(int camera, int detect, bool ng) const
{
    return QStringLiteral("%1//camera%2//detect%3//%4")
        .arg(config_.rootDir)
        .arg(camera + 1)
        .arg(detect + 1)
        .arg(ng ? QStringLiteral("NG") : QStringLiteral("OK"));
}

QString SaveFialImageThread::fileName(const QString& absoluteDir, int tag, const QDateTime& now)
{
    const QString time = now.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    const QString base = tag > 0 ? QStringLiteral("%1_%2").arg(tag).arg(time) : time;
    return QStringLiteral("%1/%2.jpg").arg(absoluteDir, base);
}

QString SaveFialImageThread::freeName(const QString& dir, int tag) const
{
    // Two pictures of one camera and detection in the same second (an NG/OK pair,
    // a quick re-detection) must not overwrite each other.
    const QString name = fileName(dir, tag, clock_.now());
    if (!QFileInfo::exists(name))
        return name;
    // Cuts off the four characters of ".jpg" so the number lands before the extension.
    const QString stem = name.left(name.size() - 4);
    for (int n = 2;; ++n) {
        const QString other = QStringLiteral("%1-%2.jpg").arg(stem).arg(n);
        if (!QFileInfo::exists(other))
            return other;
    }
}

void SaveFialImageThread::trimDirectory(const QString& dir, int limit)
{
    const QFileInfoList files
        = QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time); // newest first
    if (files.size() < limit)
        return;
    // The new file needs a place too: with a limit of 5 and 5 files present, index 4, the oldest,
    // goes and 4 stay. A limit of 0 empties the directory of its JPEG files.
    for (int i = qMax(limit - 1, 0); i < files.size(); ++i)
        if (!QFile::remove(files[i].absoluteFilePath()))
            qWarning() << "cannot delete" << files[i].absoluteFilePath();
}

bool SaveFialImageThread::writeJpeg(const QImage& image, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "cannot write" << path << file.errorString();
        return false;
    }
    if (!image.save(&file, "JPG")) {
        qWarning() << "cannot write" << path << file.errorString();
        // The temporary file is dropped, so a picture already under this path stays as it was.
        file.cancelWriting();
        return false;
    }
    if (!textfile::commit(file)) {
        qWarning() << "cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

bool SaveFialImageThread::saveOne(int wait_ms)
{
    AlarmImageStore::DuePicture picture;
    if (!store_.takeDue(picture, wait_ms))
        return false;
    // absolutePath() also collapses the doubled slashes that directory() puts between the parts.
    const QString dir = QDir(directory(picture.camera, picture.detect, picture.ng)).absolutePath();
    HeldFile& held
        = heldFiles_[static_cast<size_t>(picture.camera * AlarmImageStore::kDetections + picture.detect)];
    // Event number 0 never matches. When the held file has been deleted meanwhile, the picture is
    // handled as a new one with its own name.
    const bool replacesHeld = !picture.held && picture.ngEvent != 0 && picture.ngEvent == held.ngEvent
        && QFileInfo::exists(held.path);
    QString path = held.path;
    if (!replacesHeld) {
        // A directory deleted while running comes back rather than losing every picture.
        if (!QDir().mkpath(dir))
            qWarning() << "cannot make" << dir;
        // Trimming is skipped for a replacement, which adds no file and could otherwise lose the
        // very file it is about to overwrite.
        trimDirectory(dir, picture.ng ? config_.maxNgImages : config_.maxOkImages);
        path = freeName(dir, picture.tag);
    }
    if (writeJpeg(picture.image, path)) {
        // A held picture of event 12 is counted once here; its cleared version rewrites the same
        // file and leaves the count alone.
        if (!replacesHeld) {
            counters_.addImage(picture.camera, picture.ng);
            counted_ = true;
        }
        if (picture.held)
            held = HeldFile{picture.ngEvent, path};
        else if (replacesHeld)
            held = HeldFile{};
    } else {
        // Atomic because failedCount() may be read from another thread while this one counts.
        const qint64 failed = ++failed_;
        qWarning() << "alarm picture of camera" << picture.camera + 1 << "detection" << picture.detect + 1
                   << "not saved;" << failed << "not saved so far";
    }
    // True means a picture was taken from the store, written or not, so one failed write does not
    // end savePass() early.
    return true;
}

void SaveFialImageThread::savePass()
{
    while (saveOne(0)) { }
    writeCountsIfCounted();
}

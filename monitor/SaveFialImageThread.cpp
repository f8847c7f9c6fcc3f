#include "monitor/SaveFialImageThread.h"

#include "app/Clock.h"
#include "app/ImageCounters.h"
#include "monitor/AlarmImageStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>

namespace {
constexpr int kPassPause_ms = 100;
constexpr int kFilePause_ms = 200;
constexpr int kPairPause_ms = 1000; // after the NG image of a re-detected pair
} // namespace

SaveFialImageThread::SaveFialImageThread(
    AlarmImageStore& store, ImageCounters& counters, Clock& clock, const Config& config, QObject* parent)
    : QThread(parent)
    , store_(store)
    , counters_(counters)
    , clock_(clock)
    , config_(config)
{
    sleep_ = [this](int ms) { pause(ms); };
}

SaveFialImageThread::~SaveFialImageThread()
{
    requestInterruption();
    {
        QMutexLocker lock(&stopLock_);
        stopCondition_.wakeAll();
    }
    wait();
}

void SaveFialImageThread::run()
{
    while (!isInterruptionRequested()) {
        savePass();
        sleep_(kPassPause_ms);
    }
}

void SaveFialImageThread::pause(int ms)
{
    QMutexLocker lock(&stopLock_);
    if (!isInterruptionRequested())
        stopCondition_.wait(&stopLock_, static_cast<unsigned long>(ms));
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

void SaveFialImageThread::trimDirectory(const QString& dir, int limit)
{
    const QFileInfoList files
        = QDir(dir).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time); // newest first
    if (files.size() < limit)
        return;
    for (int i = qMax(limit - 1, 0); i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}

void SaveFialImageThread::savePass()
{
    QImage image;
    for (int camera = 0; camera < config_.cameraCount; ++camera) {
        for (int detect = 0; detect < config_.detectCount; ++detect) {
            const AlarmImageStore::DueState due = store_.dueState(camera, detect);
            for (AlarmImageStore::Slot slot : {AlarmImageStore::kNgSlot, AlarmImageStore::kOkSlot}) {
                if (!store_.takeDue(camera, detect, slot, image))
                    continue;
                // The OK image of a re-detected alarm goes with its NG image.
                const bool ng = slot == AlarmImageStore::kNgSlot || due.ngDue;
                counters_.addImage(camera, ng);
                const QString dir = QDir(directory(camera, detect, ng)).absolutePath();
                trimDirectory(dir, ng ? config_.maxNgImages : config_.maxOkImages);
                // A failed write drops the image: the flag is already clear.
                image.save(fileName(dir, due.tag, clock_.now()), "JPG");
                const bool pair = slot == AlarmImageStore::kNgSlot && due.ngDue && due.okDue;
                sleep_(pair ? kPairPause_ms : kFilePause_ms);
            }
            if (due.ngDue)
                store_.resetTag(camera, detect);
        }
    }
}

#pragma once

#include <QString>
#include <QThread>

#include "monitor/AlarmImageStore.h"

#include <array>
#include <atomic>
#include <functional>

class Clock;
class ImageCounters;
class QDateTime;
class QImage;

// The image saving thread: writes the pictures queued in the store as JPEG files
// under ./alarmimage/camera<c>/detect<d>/{NG,OK} and keeps each directory within
// its limit. It waits for the next picture rather than pausing between files;
// each file is written beside its final name and renamed into place, so a kill
// or a power cut never leaves a cut-off picture to be counted and listed. A name
// already taken within the same second gets "-2", "-3", ... before ".jpg".
//
// Threads: constructed, started and destroyed in the GUI thread; run() and the
// passes it makes belong to the saving thread, which touches the slots only
// through the store (image-slot lock) and the counters only through their
// atomics (it writes count.txt with them). Between pictures, at most every housekeeping interval, it runs the
// housekeeping given (disk retention), which must not touch the GUI thread's
// objects. Tests call savePass() directly with their own clock.
class SaveFialImageThread : public QThread {
    Q_OBJECT
public:
    struct Config {
        int cameraCount = 1;
        int detectCount = 2;
        int maxNgImages = 0; // "NG-Rec" as read at start-up
        int maxOkImages = 0; // "OK-Rec"
        QString rootDir = QStringLiteral("./alarmimage");
        // Rewritten once the pictures queued are written, when any was counted
        // (empty: nowhere). The counters change only here, so the file is
        // written where they change, off the GUI thread.
        QString countFile;
    };

    // `clock` is read from the saving thread (now() and monotonic_ms() only).
    SaveFialImageThread(AlarmImageStore& store, ImageCounters& counters, Clock& clock, const Config& config,
        QObject* parent = nullptr);
    // Stops the loop and waits for it; pictures still queued are written first.
    ~SaveFialImageThread() override;

    // Runs on the saving thread every `interval_ms` (and once at the start).
    void setHousekeeping(std::function<void()> work, qint64 interval_ms);

    // Writes every picture queued now: what run() does as pictures arrive.
    void savePass();
    // Pictures that could not be written (full disk, unwritable directory).
    qint64 failedCount() const { return failed_; }

    // "<dir>/<tag>_<time>.jpg", or "<dir>/<time>.jpg" without a tag; time "yyyy-MM-dd_hh.mm.ss".
    static QString fileName(const QString& absoluteDir, int tag, const QDateTime& now);
    // Leaves limit - 1 of the newest "*.jpg" files, room for one more.
    static void trimDirectory(const QString& dir, int limit);
    // Writes `image` as a JPEG under `path` through a temporary file; false (and
    // nothing under `path`) when that fails.
    static bool writeJpeg(const QImage& image, const QString& path);

protected:
    void run() override;

private:
    QString directory(int camera, int detect, bool ng) const;
    QString freeName(const QString& dir, int tag) const;
    bool saveOne(int wait_ms);
    void housekeep(bool force);
    void writeCountsIfCounted();

    AlarmImageStore& store_;
    ImageCounters& counters_;
    Clock& clock_;
    Config config_;
    std::function<void()> housekeeping_;
    qint64 housekeepingInterval_ms_ = 0;
    qint64 lastHousekeeping_ms_ = -1;
    std::atomic<qint64> failed_{0};
    bool counted_ = false; // saving thread: a picture counted since count.txt was written
    // Saving thread only: per camera and detection, the held NG picture on disk.
    struct HeldFile {
        quint64 ngEvent = 0;
        QString path;
    };
    std::array<HeldFile, AlarmImageStore::kCameras * AlarmImageStore::kDetections> heldFiles_;
};

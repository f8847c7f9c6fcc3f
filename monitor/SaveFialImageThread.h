#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>

class AlarmImageStore;
class Clock;
class ImageCounters;
class QDateTime;
class QImage;

// The image saving thread: writes the due alarm and OK images of the store as
// JPEG files under ./alarmimage/camera<c>/detect<d>/{NG,OK} and keeps each
// directory within its limit.
//
// Threads: constructed, started and destroyed in the GUI thread; run() and the
// passes it makes belong to the saving thread, which touches the slots only
// through the store (image-slot lock) and the counters only through their
// atomics. Tests call savePass() directly with their own clock and sleep.
class SaveFialImageThread : public QThread {
    Q_OBJECT
public:
    struct Config {
        int cameraCount = 1;
        int detectCount = 2;
        int maxNgImages = 0; // "NG-Rec" as read at start-up
        int maxOkImages = 0; // "OK-Rec"
        QString rootDir = QStringLiteral("./alarmimage");
    };
    using Sleep = std::function<void(int ms)>;

    // `clock` is read from the saving thread (now() only).
    SaveFialImageThread(AlarmImageStore& store, ImageCounters& counters, Clock& clock, const Config& config,
        QObject* parent = nullptr);
    // Stops the loop and waits for it.
    ~SaveFialImageThread() override;

    // Replaces the pauses between files (tests record them instead of waiting).
    void setSleep(Sleep sleep) { sleep_ = std::move(sleep); }

    // One pass over every camera and detection: what run() repeats every 100 ms.
    void savePass();

    // "<dir>/<tag>_<time>.jpg", or "<dir>/<time>.jpg" without a tag; time "yyyy-MM-dd_hh.mm.ss".
    static QString fileName(const QString& absoluteDir, int tag, const QDateTime& now);
    // Leaves limit - 1 of the newest "*.jpg" files, room for one more.
    static void trimDirectory(const QString& dir, int limit);

protected:
    void run() override;

private:
    QString directory(int camera, int detect, bool ng) const;
    void pause(int ms);

    AlarmImageStore& store_;
    ImageCounters& counters_;
    Clock& clock_;
    Config config_;
    Sleep sleep_;

    QMutex stopLock_;
    QWaitCondition stopCondition_;
};

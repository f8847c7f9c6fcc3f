#include "app/Clock.h"
#include "app/ImageCounters.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/SaveFialImageThread.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QMutex>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

// Stands in for the system clock where the saving thread reads the time while
// the test moves it on: a wall time in milliseconds, stepped by the test.
class SteppedClock : public Clock {
public:
    explicit SteppedClock(const QDateTime& start)
        : ms_(start.toMSecsSinceEpoch())
    { }
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms_); }
    qint64 monotonic_ms() const override { return ms_; }
    std::unique_ptr<ClockTimer> createTimer() override { return nullptr; }
    void advance(qint64 ms) { ms_ += ms; }

private:
    std::atomic<qint64> ms_;
};

QImage frame(int seed)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(qRgb(seed * 37 % 256, seed * 11 % 256, seed * 5 % 256));
    return image;
}

// The tags of the "<tag>_<time>[-n].jpg" files of a directory (0 for a name without one), sorted.
QList<int> tagsIn(const QString& dir, int* unreadable)
{
    QList<int> tags;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        const QStringList parts = name.split(QLatin1Char('_'));
        tags << (parts.size() == 3 ? parts.first().toInt() : 0);
        if (QImage(dir + QLatin1Char('/') + name).isNull())
            ++*unreadable;
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Eight cameras with two detections through a minute of three-second cycles,
// the GUI thread refilling every slot and setting the next tags while the
// saving thread is still writing the earlier pictures: every picture marked
// due is written, readable, in its directory and under its own tag.
TEST(ImageSaverUnderLoad, EightCamerasForAMinuteLoseNoPictureAndKeepEveryTag)
{
    constexpr int kCameras = 8;
    constexpr int kDetects = 2;
    constexpr int kCycles = 20;
    QMutex lock;
    AlarmImageStore store(lock, AlarmImageStore::Limits{kCycles * kCameras * kDetects * 2, 1ll << 30});
    ImageCounters counters;
    SteppedClock clock(QDateTime(QDate(2026, 3, 9), QTime(14, 0)));
    SaveFialImageThread::Config config;
    config.cameraCount = kCameras;
    config.detectCount = kDetects;
    config.maxNgImages = 500;
    config.maxOkImages = 500;

    QMap<QString, QList<int>> expected; // directory -> tags
    std::array<int, kCameras> total{};
    std::array<int, kCameras> ng{};
    {
        SaveFialImageThread saver(store, counters, clock, config);
        saver.start();
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            for (int c = 0; c < kCameras; ++c) {
                for (int d = 0; d < kDetects; ++d) {
                    const bool isNg = (c + d + cycle) % 3 == 0;
                    const bool pair = isNg && cycle % 2 == 0; // re-detected OK after the alarm
                    const int tag = (c * 3 + d + cycle) % 9 + 1;
                    const QString dir = QStringLiteral("alarmimage/camera%1/detect%2/").arg(c + 1).arg(d + 1);
                    if (isNg) {
                        store.putImage(c, d, AlarmImageStore::kNgSlot, frame(cycle + c));
                        store.setTagIfUnset(c, d, tag);
                        expected[dir + "NG"] << tag;
                        ++total[c];
                        ++ng[c];
                    }
                    if (!isNg || pair) {
                        store.putImage(c, d, AlarmImageStore::kOkSlot, frame(cycle + c + 1));
                        expected[dir + (pair ? "NG" : "OK")] << (pair ? tag : 0);
                        ++total[c];
                        ng[c] += pair ? 1 : 0;
                    }
                    ASSERT_TRUE(store.markDue(c, d, isNg, !isNg || pair));
                }
            }
            clock.advance(3000);
        }
    } // the saver writes what is still queued before it stops

    int unreadable = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        std::sort(it.value().begin(), it.value().end());
        EXPECT_EQ(tagsIn(it.key(), &unreadable), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(unreadable, 0);
    for (int c = 0; c < kCameras; ++c) {
        EXPECT_EQ(counters.total(c), total[c]) << "camera " << c + 1;
        EXPECT_EQ(counters.ng(c), ng[c]) << "camera " << c + 1;
    }
    EXPECT_EQ(store.droppedCount(), 0);
    EXPECT_EQ(store.queuedCount(), 0);
}

} // namespace

/*
 * Follows an alarm picture from its slot in the store, one set per camera and detection, through
 * the queue that markDue fills, to the JPEG and counters produced by the saving pass. Most tests
 * call savePass directly on a manual clock, which makes file names predictable and keeps
 * everything on one thread; the last one starts the real thread. The order of calls matters: put
 * the image, set its tag, then mark it due, since marking fixes both picture and tag. Paths are
 * relative and whole directory listings are compared, so each test needs a working directory
 * without pictures from another.
 */
#include "monitor/AlarmImageStore.h"
#include "app/ImageCounters.h"
#include "monitor/SaveFialImageThread.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ManualClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <utime.h>

namespace {

// One solid colour lets a single pixel tell which picture reached a slot or a file. RGB32 takes
// four bytes a pixel, which the byte counts below rely on.
QImage frame(int width = 64, int height = 48, QRgb colour = qRgb(200, 30, 30))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Sorted by name, so expected lists must be in character order: digits come before letters, and
// "-" before ".".
QStringList jpgFiles(const QString& dir)
{
    return QDir(dir).entryList({"*.jpg"}, QDir::Files, QDir::Name);
}

// An existing file with a modification time `age_s` seconds in the past.
void oldFile(const QString& path, int age_s)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // Set after the file is closed, because writing would move the modification time again. The
    // age counts back from the system's time, not from the bench's manual clock.
    const time_t when = time(nullptr) - age_s;
    utimbuf times{when, when};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// The saving thread's pass on a manual clock.
struct SavingBench {
    // Members are built in this order and destroyed in reverse: the lock must exist before the
    // store that is given it, and the saver goes before the store, counters and clock it works on.
    QMutex lock;
    AlarmImageStore store;
    ImageCounters counters;
    // This time appears in file names as 2026-03-09_14.05.07 until a test advances the clock.
    ManualClock clock{QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7))};
    std::unique_ptr<SaveFialImageThread> saver;

    // The default of 10 pictures is more than these tests put into one directory, so trimming
    // happens only where a test passes a smaller number.
    explicit SavingBench(int maxNg = 10, int maxOk = 10, AlarmImageStore::Limits limits = {})
        : store(lock, limits)
    {
        SaveFialImageThread::Config config;
        config.cameraCount = 2;
        config.detectCount = 2;
        config.maxNgImages = maxNg;
        config.maxOkImages = maxOk;
        // Held by pointer so that the configuration can be filled in first, and so that a test can
        // replace the saver with one configured differently.
        saver = std::make_unique<SaveFialImageThread>(store, counters, clock, config);
        // Directories count from 1 while the store's indexes count from 0: camera 0, detection 1
        // is saved under camera1/detect2.
        for (int c = 1; c <= 2; ++c)
            for (int d = 1; d <= 2; ++d)
                for (const char* kind : {"NG", "OK"})
                    QDir().mkpath(QStringLiteral("alarmimage/camera%1/detect%2/%3").arg(c).arg(d).arg(kind));
    }
};

TEST(AlarmImageStore, SlotsHoldNoBufferUntilFirstUsed)
{
    QMutex lock;
    AlarmImageStore store(lock);
    EXPECT_EQ(store.allocatedBytes(), 0);
    store.putImage(3, 5, AlarmImageStore::kNgSlot, frame(640, 480));
    // 640 x 480 pixels at four bytes each make 1,228,800 bytes.
    EXPECT_EQ(store.allocatedBytes(), 640 * 480 * 4);
    store.putImage(3, 5, AlarmImageStore::kNgSlot, frame(640, 480));
    EXPECT_EQ(store.allocatedBytes(), 640 * 480 * 4) << "a refill reuses the buffer";
    store.putImage(0, 0, AlarmImageStore::kOkSlot, frame(32, 32));
    // Each slot is sized by its own picture: the small one adds 4,096 bytes, for 1,232,896 in all.
    EXPECT_EQ(store.allocatedBytes(), 640 * 480 * 4 + 32 * 32 * 4);
}

TEST(AlarmImageStore, CopiesAreDeepAndGreyFramesBecome32Bit)
{
    QMutex lock;
    AlarmImageStore store(lock);
    // One byte a pixel going in; the value 77 has to come out as equal red, green and blue.
    QImage grey(8, 4, QImage::Format_Grayscale8);
    grey.fill(77);
    store.putImage(0, 1, AlarmImageStore::kOkSlot, grey);
    QImage out;
    ASSERT_TRUE(store.copyImage(0, 1, AlarmImageStore::kOkSlot, out));
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
    EXPECT_EQ(out.pixel(3, 2), qRgb(77, 77, 77));
    out.setPixel(3, 2, qRgb(1, 2, 3));
    QImage again;
    store.copyImage(0, 1, AlarmImageStore::kOkSlot, again);
    EXPECT_EQ(again.pixel(3, 2), qRgb(77, 77, 77)) << "changing a copy leaves the slot alone";
    EXPECT_FALSE(store.copyImage(0, 0, AlarmImageStore::kOkSlot, out)) << "never filled";
}

TEST(AlarmImageStore, TagKeepsTheFirstNgRegionUntilTheNgImageIsMarkedDue)
{
    QMutex lock;
    AlarmImageStore store(lock);
    store.putImage(1, 1, AlarmImageStore::kNgSlot, frame());
    // The slot has no tag yet, so 4 is taken; the 7 that follows finds one set and is ignored.
    store.setTagIfUnset(1, 1, 4);
    store.setTagIfUnset(1, 1, 7);
    EXPECT_EQ(store.dueState(1, 1).tag, 4);
    // The last two arguments say whether the NG and the OK image are due, in that order.
    store.markDue(1, 1, false, true);
    EXPECT_EQ(store.dueState(1, 1).tag, 4) << "an OK image alone leaves it";
    // Marking the NG image due uses up the tag, so the slot is free to take 7.
    store.markDue(1, 1, true, false);
    store.setTagIfUnset(1, 1, 7);
    EXPECT_EQ(store.dueState(1, 1).tag, 7);
}

// A picture drawn when needed is drawn by whoever takes it out (the saving
// thread, a copy), never when it is put in; stamps go over it in their order,
// and a picture already queued keeps what it was when it was marked due.
TEST(AlarmImageStore, PictureDrawnWhenNeededIsDrawnWhereItIsTakenWithItsStampsInOrder)
{
    QMutex lock;
    AlarmImageStore store(lock);
    // Atomic because the drawing function runs on the saving thread while the test reads these
    // from its own.
    std::atomic<int> drawings{0};
    std::atomic<Qt::HANDLE> drawnOn{nullptr};
    // The size is given along with the function, so the store can account for the picture's bytes
    // before anything has been drawn.
    store.putPicture(0, 1, AlarmImageStore::kNgSlot, AlarmPicture(QSize(64, 48), [&] {
        ++drawings;
        drawnOn = QThread::currentThreadId();
        return frame(64, 48, qRgb(200, 0, 0));
    }));
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops. The area is captured by value, so the painter can run long after this call.
    const auto paint = [](QRect area, QRgb colour) {
        return [area, colour](QImage& image) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    image.setPixel(x, y, colour);
        };
    };
    // Blue covers x 0 to 19 and the green stamp after it x 10 to 29, both on rows 0 to 9. The
    // shared strip, x 10 to 19, shows which was applied last.
    ASSERT_TRUE(
        store.stampImage(0, 1, AlarmImageStore::kNgSlot, paint(QRect(0, 0, 20, 10), qRgb(0, 0, 255))));
    ASSERT_TRUE(
        store.stampImage(0, 1, AlarmImageStore::kNgSlot, paint(QRect(10, 0, 20, 10), qRgb(0, 255, 0))));
    EXPECT_FALSE(store.stampImage(0, 0, AlarmImageStore::kNgSlot, paint(QRect(0, 0, 1, 1), 0)))
        << "never filled";
    EXPECT_EQ(store.allocatedBytes(), 64 * 48 * 4);
    // From here the queued picture and the slot part ways: the next stamp, on rows 30 to 39,
    // reaches the slot alone.
    ASSERT_TRUE(store.markDue(0, 1, true, false));
    ASSERT_TRUE(store.stampImage(0, 1, AlarmImageStore::kNgSlot, paint(QRect(0, 30, 64, 10), qRgb(9, 9, 9))));
    EXPECT_EQ(drawings, 0) << "drawn when put, stamped or queued";

    AlarmImageStore::DuePicture due;
    Qt::HANDLE saver = nullptr;
    // Taken on a thread of its own, so that the recorded thread id can tell drawing here from
    // drawing on the test's thread.
    std::thread saving([&] {
        saver = QThread::currentThreadId();
        ASSERT_TRUE(store.takeDue(due, 0));
    });
    // The join also makes the plain variables due and saver readable here without a lock.
    saving.join();
    EXPECT_EQ(drawnOn.load(), saver);
    ASSERT_EQ(due.image.size(), QSize(64, 48));
    EXPECT_EQ(due.image.format(), QImage::Format_RGB32);
    // The four pixels lie in blue alone, in the overlap, outside every stamp, and in the area
    // stamped too late.
    EXPECT_EQ(due.image.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(due.image.pixel(15, 5), qRgb(0, 255, 0)) << "the later stamp on top";
    EXPECT_EQ(due.image.pixel(40, 20), qRgb(200, 0, 0));
    EXPECT_EQ(due.image.pixel(5, 35), qRgb(200, 0, 0)) << "stamped after it was due";

    QImage now;
    ASSERT_TRUE(store.copyImage(0, 1, AlarmImageStore::kNgSlot, now));
    EXPECT_EQ(now.pixel(5, 35), qRgb(9, 9, 9));
    EXPECT_EQ(now.pixel(15, 5), qRgb(0, 255, 0));
    // One drawing for the queued picture and one for the copy: the image drawn by the saving
    // thread is not handed back to the slot.
    EXPECT_EQ(drawings, 2);
}

// A tag of 0 stands for no tag set; dir and name are the one file expected.
struct NameCase {
    int tag;
    bool ok;
    QString dir;
    QString name;
};

class SavedFileName : public testing::TestWithParam<NameCase> { };

TEST_P(SavedFileName, NgImageCarriesItsFirstNgRegionAndOkImageTheTimeAlone)
{
    const NameCase c = GetParam();
    SavingBench bench;
    const auto slot = c.ok ? AlarmImageStore::kOkSlot : AlarmImageStore::kNgSlot;
    // Camera 1, detection 0 is camera2/detect1 on disk.
    bench.store.putImage(1, 0, slot, frame());
    if (c.tag > 0)
        bench.store.setTagIfUnset(1, 0, c.tag);
    // Exactly one of the two flags is true, so an OK image is never sent along with an NG one
    // here.
    bench.store.markDue(1, 0, !c.ok, c.ok);
    bench.saver->savePass();
    EXPECT_EQ(jpgFiles(c.dir), QStringList{c.name});
    EXPECT_EQ(bench.store.dueState(1, 0).tag, 0) << "the tag is used once";
    EXPECT_FALSE(bench.store.dueState(1, 0).ngDue || bench.store.dueState(1, 0).okDue);
}

INSTANTIATE_TEST_SUITE_P(Table, SavedFileName,
    testing::Values(NameCase{4, false, "alarmimage/camera2/detect1/NG", "4_2026-03-09_14.05.07.jpg"},
        NameCase{0, false, "alarmimage/camera2/detect1/NG", "2026-03-09_14.05.07.jpg"},
        NameCase{0, true, "alarmimage/camera2/detect1/OK", "2026-03-09_14.05.07.jpg"}));

// count.txt is written where its counters change: once the queued pictures
// are written, with them counted; a pass that counted nothing leaves it alone.
TEST(SaveFialImageThread, RewritesTheCountFileOnceThePicturesQueuedAreCounted)
{
    SavingBench bench;
    SaveFialImageThread::Config config;
    config.cameraCount = 2;
    config.maxNgImages = 10;
    config.maxOkImages = 10;
    config.countFile = QStringLiteral("count.txt");
    // Replaces the bench's saver, which was given no count file; the new one works on the same
    // store, counters and clock.
    bench.saver = std::make_unique<SaveFialImageThread>(bench.store, bench.counters, bench.clock, config);
    bench.store.putImage(0, 1, AlarmImageStore::kNgSlot, frame());
    bench.store.putImage(1, 1, AlarmImageStore::kOkSlot, frame());
    bench.store.markDue(0, 1, true, false);
    bench.store.markDue(1, 1, false, true);
    bench.saver->savePass();
    // Read into a fresh object, so the values come from the file and not from the bench's
    // counters.
    ImageCounters read;
    ASSERT_TRUE(read.read(QStringLiteral("count.txt")));
    // The total counts NG and OK pictures alike: camera 0 has one NG, giving 1 and 1, and camera 1
    // has one OK, giving 1 and 0.
    EXPECT_EQ(read.total(0), 1);
    EXPECT_EQ(read.ng(0), 1);
    EXPECT_EQ(read.total(1), 1);
    EXPECT_EQ(read.ng(1), 0);

    // With the file gone, a second pass that wrote it needlessly would make it reappear.
    ASSERT_TRUE(QFile::remove(QStringLiteral("count.txt")));
    bench.saver->savePass();
    EXPECT_FALSE(QFile::exists(QStringLiteral("count.txt"))) << "nothing counted, nothing written";
}

TEST(SaveFialImageThread, WritesAReadableJpegOfTheSlot)
{
    SavingBench bench;
    bench.store.putImage(0, 1, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(10, 200, 10)));
    bench.store.markDue(0, 1, true, false);
    bench.saver->savePass();
    const QStringList files = jpgFiles("alarmimage/camera1/detect2/NG");
    ASSERT_EQ(files.size(), 1);
    QImage written("alarmimage/camera1/detect2/NG/" + files.first());
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(64, 48));
    // JPEG is lossy, so green is compared with a threshold below the 200 that was put in.
    EXPECT_GT(qGreen(written.pixel(32, 24)), 150);
    EXPECT_EQ(bench.counters.ng(0), 1);
    EXPECT_EQ(bench.counters.total(0), 1);
}

TEST(SaveFialImageThread, NgRecOfThreeWithFiveFilesKeepsTheTwoNewestAndTheNewOne)
{
    SavingBench bench(3, 10);
    const QString dir = "alarmimage/camera1/detect1/NG";
    // Ages run from 1000 seconds for old0 down to 600 for old4. With a limit of 3, two places are
    // left beside the new picture, so old0, old1 and old2 go.
    for (int i = 0; i < 5; ++i)
        oldFile(QStringLiteral("%1/old%2.jpg").arg(dir).arg(i), 1000 - i * 100); // old4 newest
    bench.store.putImage(0, 0, AlarmImageStore::kNgSlot, frame());
    bench.store.markDue(0, 0, true, false);
    bench.saver->savePass();
    EXPECT_EQ(jpgFiles(dir), (QStringList{"2026-03-09_14.05.07.jpg", "old3.jpg", "old4.jpg"}));
}

TEST(SaveFialImageThread, TrimmingOnlyTouchesTheTargetDirectory)
{
    SavingBench bench(10, 2);
    for (int i = 0; i < 4; ++i) {
        oldFile(QStringLiteral("alarmimage/camera1/detect1/OK/ok%1.jpg").arg(i), 500 - i);
        oldFile(QStringLiteral("alarmimage/camera1/detect1/NG/ng%1.jpg").arg(i), 500 - i);
    }
    bench.store.putImage(0, 0, AlarmImageStore::kOkSlot, frame());
    bench.store.markDue(0, 0, false, true);
    bench.saver->savePass();
    // The OK limit is 2: of the four old files one stays, and the new picture makes two.
    EXPECT_EQ(jpgFiles("alarmimage/camera1/detect1/OK").size(), 2);
    EXPECT_EQ(jpgFiles("alarmimage/camera1/detect1/NG").size(), 4);
    EXPECT_EQ(bench.counters.total(0), 1);
    EXPECT_EQ(bench.counters.ng(0), 0);
}

TEST(SaveFialImageThread, BothFlagsSendBothImagesToTheNgDirectoryAndCountTwoNg)
{
    SavingBench bench;
    bench.store.putImage(1, 1, AlarmImageStore::kNgSlot, frame());
    bench.store.putImage(1, 1, AlarmImageStore::kOkSlot, frame());
    bench.store.setTagIfUnset(1, 1, 2);
    // The OK image follows the NG one into its directory and carries the same tag 2. Tag and
    // second being equal, the names would collide, so one of them gets "-2" before the extension.
    bench.store.markDue(1, 1, true, true);
    bench.saver->savePass();
    // Written in the same second, the pair keeps both files.
    EXPECT_EQ(jpgFiles("alarmimage/camera2/detect2/NG"),
        (QStringList{"2_2026-03-09_14.05.07-2.jpg", "2_2026-03-09_14.05.07.jpg"}));
    EXPECT_TRUE(jpgFiles("alarmimage/camera2/detect2/OK").isEmpty());
    EXPECT_EQ(bench.counters.ng(1), 2);
    EXPECT_EQ(bench.counters.total(1), 2);
}

// A slot refilled before the thread came, and a tag set for the next NG
// meanwhile, change nothing of the picture already due.
TEST(SaveFialImageThread, ASlotRefilledBeforeTheThreadCameKeepsBothPicturesWithTheirTags)
{
    SavingBench bench;
    bench.store.putImage(0, 0, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(255, 0, 0)));
    bench.store.setTagIfUnset(0, 0, 5);
    // The red picture is now queued with tag 5. The blue one and tag 3 that follow belong to the
    // next NG.
    bench.store.markDue(0, 0, true, false);
    bench.store.putImage(0, 0, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(0, 0, 255)));
    bench.store.setTagIfUnset(0, 0, 3);
    bench.store.putImage(0, 0, AlarmImageStore::kOkSlot, frame(64, 48, qRgb(0, 255, 0)));
    // Marking an OK image leaves the tag in the slot, and its file is named by the time alone.
    bench.store.markDue(0, 0, false, true);
    EXPECT_EQ(bench.store.dueState(0, 0).tag, 3) << "held for the NG image still to come";
    bench.store.markDue(0, 0, true, false);

    // A single pass empties the queue of all three pictures: two NG and one OK, hence the total of
    // 3 below.
    bench.saver->savePass();

    const QString dir = QStringLiteral("alarmimage/camera1/detect1/");
    EXPECT_EQ(jpgFiles(dir + "NG"), (QStringList{"3_2026-03-09_14.05.07.jpg", "5_2026-03-09_14.05.07.jpg"}));
    EXPECT_GT(qRed(QImage(dir + "NG/5_2026-03-09_14.05.07.jpg").pixel(5, 5)), 200);
    EXPECT_GT(qBlue(QImage(dir + "NG/3_2026-03-09_14.05.07.jpg").pixel(5, 5)), 200);
    EXPECT_EQ(jpgFiles(dir + "OK"), QStringList{"2026-03-09_14.05.07.jpg"});
    EXPECT_EQ(bench.counters.total(0), 3);
    EXPECT_EQ(bench.store.dueState(0, 0).tag, 0);
}

// A power cut while the alarm waits for the operator loses nothing judged.
TEST(SaveFialImageThread, AHeldNgPictureIsWrittenAtOnceAndItsStampedPictureReplacesIt)
{
    SavingBench bench;
    const QString dir = QStringLiteral("alarmimage/camera1/detect2/NG/");
    bench.store.putImage(0, 1, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(255, 0, 0)));
    bench.store.setTagIfUnset(0, 1, 4);
    // With true as the last argument the NG picture is queued at once, without markDue, so the
    // pass below already writes it.
    ASSERT_TRUE(bench.store.beginNg(0, 1, true));
    bench.saver->savePass();
    EXPECT_EQ(jpgFiles(dir), QStringList{"4_2026-03-09_14.05.07.jpg"});
    EXPECT_EQ(bench.counters.ng(0), 1);

    // Cleared half a minute later: the stamped picture takes the held one's place.
    bench.clock.advance(30000);
    // No new beginNg, so this is still the same alarm: the file keeps tag 4 and the time 14.05.07
    // although the clock now stands at 14.05.37.
    bench.store.putImage(0, 1, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(0, 0, 255)));
    bench.store.markDue(0, 1, true, false);
    bench.saver->savePass();
    EXPECT_EQ(jpgFiles(dir), QStringList{"4_2026-03-09_14.05.07.jpg"});
    EXPECT_GT(qBlue(QImage(dir + "4_2026-03-09_14.05.07.jpg").pixel(5, 5)), 200);
    EXPECT_EQ(bench.counters.ng(0), 1) << "one NG picture, counted once";
    EXPECT_EQ(bench.counters.total(0), 1);

    // The next NG is a picture of its own.
    bench.store.putImage(0, 1, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(0, 255, 0)));
    bench.store.setTagIfUnset(0, 1, 2);
    // Starts a new NG, which cuts the tie to the file written before. With false nothing is held,
    // and the picture waits for markDue.
    ASSERT_TRUE(bench.store.beginNg(0, 1, false));
    bench.store.markDue(0, 1, true, false);
    bench.saver->savePass();
    // The new name carries its own tag and the advanced time: 7 seconds plus 30 gives 37.
    EXPECT_EQ(jpgFiles(dir), (QStringList{"2_2026-03-09_14.05.37.jpg", "4_2026-03-09_14.05.07.jpg"}));
    EXPECT_EQ(bench.counters.ng(0), 2);
}

// An alarm abandoned without its clearing keeps its held picture: a later NG
// never writes over it.
TEST(SaveFialImageThread, AHeldPictureWhoseAlarmWasNeverClearedIsKept)
{
    SavingBench bench;
    const QString dir = QStringLiteral("alarmimage/camera2/detect2/NG/");
    bench.store.putImage(1, 1, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(255, 0, 0)));
    bench.store.setTagIfUnset(1, 1, 1);
    // Held and written, but markDue never follows for this alarm.
    ASSERT_TRUE(bench.store.beginNg(1, 1, true));
    bench.saver->savePass();
    bench.clock.advance(5000);
    bench.store.putImage(1, 1, AlarmImageStore::kNgSlot, frame(64, 48, qRgb(0, 0, 255)));
    // A second beginNg makes the next markDue refer to the blue picture and not to the held red
    // one.
    ASSERT_TRUE(bench.store.beginNg(1, 1, false));
    bench.store.markDue(1, 1, true, false);
    bench.saver->savePass();
    // Both names start with 1, as nothing used up the tag in between; only the time differs, by
    // the 5 seconds advanced.
    EXPECT_EQ(jpgFiles(dir), (QStringList{"1_2026-03-09_14.05.07.jpg", "1_2026-03-09_14.05.12.jpg"}));
    EXPECT_GT(qRed(QImage(dir + "1_2026-03-09_14.05.07.jpg").pixel(5, 5)), 200);
    EXPECT_EQ(bench.counters.ng(1), 2);
}

TEST(SaveFialImageThread, AFullQueueDropsTheNewPictureAndCountsIt)
{
    // The queue takes two pictures; the second limit is set high enough not to be reached here.
    SavingBench bench(10, 10, AlarmImageStore::Limits{2, 1 << 30});
    for (int camera : {0, 1})
        bench.store.putImage(camera, 0, AlarmImageStore::kNgSlot, frame());
    EXPECT_TRUE(bench.store.markDue(0, 0, true, false));
    EXPECT_TRUE(bench.store.markDue(1, 0, true, false));
    // The third picture finds the queue full. The two already waiting stay, and the refusal shows
    // both in the return value and in the dropped count.
    EXPECT_FALSE(bench.store.markDue(0, 0, true, false));
    EXPECT_EQ(bench.store.droppedCount(), 1);
    EXPECT_EQ(bench.store.queuedCount(), 2);

    bench.saver->savePass();
    EXPECT_EQ(bench.counters.total(0) + bench.counters.total(1), 2);
    EXPECT_TRUE(bench.store.markDue(0, 0, true, false)) << "room again once written";
}

// A write that stops part way (full disk) leaves nothing under a picture's name
// to be counted and listed as a picture; the failure is counted instead.
TEST(SaveFialImageThread, AWriteThatFailsLeavesNoPictureAndIsCounted)
{
    SavingBench bench;
    // Larger than the default frame, because as a JPEG it must exceed the 2048 bytes allowed below
    // for the write to fail.
    bench.store.putImage(0, 1, AlarmImageStore::kNgSlot, frame(640, 480, qRgb(1, 2, 3)));
    bench.store.markDue(0, 1, true, false);
    {
        // The block confines the limit to this one pass.
        testsupport::FileSizeLimit disk(2048);
        bench.saver->savePass();
    }
    // Lists files of every name, not just *.jpg, so a partial file left under another name would
    // show as well.
    EXPECT_TRUE(QDir("alarmimage/camera1/detect2/NG").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(bench.saver->failedCount(), 1);
    EXPECT_EQ(bench.counters.total(0), 0);
}

TEST(SaveFialImageThread, ADirectoryDeletedWhileRunningComesBack)
{
    SavingBench bench;
    // The bench has just created this directory; the pass has to make it again before it can
    // write.
    QDir("alarmimage/camera1/detect1/NG").removeRecursively();
    bench.store.putImage(0, 0, AlarmImageStore::kNgSlot, frame());
    bench.store.markDue(0, 0, true, false);
    bench.saver->savePass();
    // No longer due: the picture was taken from the queue rather than left for a later pass.
    EXPECT_FALSE(bench.store.dueState(0, 0).ngDue);
    EXPECT_EQ(jpgFiles("alarmimage/camera1/detect1/NG").size(), 1);
}

TEST(SaveFialImageThread, RunningThreadWritesWhatTheGuiThreadMarksDue)
{
    QMutex lock;
    AlarmImageStore store(lock);
    ImageCounters counters;
    SystemClock clock;
    QDir().mkpath("alarmimage/camera1/detect2/OK");
    SaveFialImageThread::Config config;
    config.cameraCount = 1;
    config.detectCount = 2;
    config.maxOkImages = 5;
    SaveFialImageThread saver(store, counters, clock, config);
    // Started before anything is put in, so the picture reaches a thread that is already under
    // way.
    saver.start();
    store.putImage(0, 1, AlarmImageStore::kOkSlot, frame());
    store.markDue(0, 1, false, true);
    QElapsedTimer waited;
    waited.start();
    // Looks every 10 milliseconds for up to 10 seconds. Running out of time only ends the loop;
    // the size check after it is what fails the test.
    while (jpgFiles("alarmimage/camera1/detect2/OK").isEmpty() && waited.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_EQ(jpgFiles("alarmimage/camera1/detect2/OK").size(), 1);
    EXPECT_EQ(counters.total(0), 1);
}

} // namespace

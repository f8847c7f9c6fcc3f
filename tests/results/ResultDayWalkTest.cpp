/*
 * Checks how a time range is split into days and how the stored rows of those days are read back.
 * dayRanges() is tested alone with fixed dates. The fixture then writes a good, a missing, a
 * damaged and a current day file into the working directory and runs walk() over all four days,
 * with different options for stopping, camera and unreadable files. The remaining tests hold the
 * fast parsers for stored arrays and times against the slower readers they have to agree with.
 */
#include "results/ResultDayWalk.h"

#include "tests/results/DayFiles.h"
#include "tests/support/PropertySeeds.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

// Today is passed into the calls rather than read from the system clock, so which day uses the
// current file and which use archives stays fixed.
const QDate kToday(2026, 3, 5);

QDateTime at(const QDate& day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

TEST(ResultDayWalk, EachDayReadsItsOwnFileOverItsPartOfTheRange)
{
    const struct {
        const char* name;
        QDateTime from;
        QDateTime to;
        // Compared from the first day on. An empty list leaves the names unchecked except for the
        // last day, which must use the current file in each non-empty case.
        QStringList files; // relative to the root
        // An invalid time here marks a case that must give no days at all.
        QDateTime firstTo;
        QDateTime lastFrom;
    } cases[] = {
        {"within today", at(kToday, 8, 0), at(kToday, 9, 0), {"ResStatistics.db"}, at(kToday, 9, 0),
            at(kToday, 8, 0)},
        {"yesterday into today", at(kToday.addDays(-1), 22, 0), at(kToday, 1, 0),
            {"ResStatistics/2026-03-04.db", "ResStatistics.db"}, at(kToday.addDays(-1), 23, 59, 59, 999),
            at(kToday, 0, 0)},
        // The end's day of the month (5) comes round on 02-05 too: that day must
        // still end at its own midnight, not at the range's end.
        {"over a month", at(QDate(2026, 2, 5), 12, 0), at(kToday, 6, 0), {},
            at(QDate(2026, 2, 5), 23, 59, 59, 999), at(kToday, 0, 0)},
        {"reversed", at(kToday, 9, 0), at(kToday, 8, 0), {}, QDateTime(), QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<resultwalk::DayRange> days
            = resultwalk::dayRanges(c.from, c.to, kToday, QStringLiteral("/w"));
        if (!c.firstTo.isValid()) {
            EXPECT_TRUE(days.isEmpty());
            continue;
        }
        ASSERT_FALSE(days.isEmpty());
        EXPECT_EQ(days.first().from, c.from);
        EXPECT_EQ(days.first().to, c.firstTo);
        EXPECT_EQ(days.last().from, c.lastFrom);
        EXPECT_EQ(days.last().to, c.to);
        EXPECT_EQ(days.last().file, QStringLiteral("/w/ResStatistics.db"));
        // Days must follow each other without a gap or a repeat, also across the end of February.
        for (int i = 1; i < days.size(); ++i)
            EXPECT_EQ(days[i].day, days[i - 1].day.addDays(1));
        for (int i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(days[i].file, QStringLiteral("/w/") + c.files[i]);
    }
    // Both end days count: 5 to 28 February gives 24 days and 1 to 5 March gives 5, so 29 in all.
    EXPECT_EQ(resultwalk::dayRanges(at(QDate(2026, 2, 5), 12, 0), at(kToday, 6, 0), kToday, "/w").size(), 29);
}

class DayWalk : public testing::Test {
protected:
    void SetUp() override
    {
        // Day 1 has a file, day 2 none, day 3 a damaged file, day 4 (today) the current file.
        ASSERT_TRUE(writeDay(kToday.addDays(-3), dayfiles::archive(kToday.addDays(-3))));
        QFile damaged(dayfiles::archive(kToday.addDays(-1)));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The file exists and has a plausible size but lacks the SQLite header, so it must count
        // as unreadable and not as missing.
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        ASSERT_TRUE(writeDay(kToday, resreport::kFileName));
    }
    static bool writeDay(const QDate& day, const QString& file)
    {
        // Both rows start their cycle at 10:00:00.000 and differ in camera, 0 and 1, so a test can
        // name a row by start and camera alone.
        return dayfiles::write(file,
            {{at(day, 10, 0), at(day, 10, 0, 1), 0, 0, {{9, 81, 60, 120, 90}}, {1}, 1, QString()},
                {at(day, 10, 0), at(day, 10, 0, 2), 1, 1, {{}}, {0}, 0, QString()}});
    }
    // Walks the four days and collects one text per row in the order the walk delivers them. A
    // camera of -1 takes the rows of both cameras.
    resultwalk::WalkReport walkAll(bool stopAtUnreadable, QStringList& cycles, int camera = -1)
    {
        resultwalk::WalkOptions options;
        options.stopAtUnreadable = stopAtUnreadable;
        options.camera = camera;
        QVector<int> progress;
        options.progress = [&progress](int done, int total) {
            progress.append(done);
            // The total is the number of days in the range, 2 to 5 March, and counts missing and
            // damaged days too.
            EXPECT_EQ(total, 4);
        };
        const resultwalk::WalkReport report
            = resultwalk::walk(at(kToday.addDays(-3), 0, 0), at(kToday, 23, 0), kToday, QDir::currentPath(),
                options, [&cycles](const resultwalk::StoredRow& row) {
                    cycles << row.roundStart + QStringLiteral(" C%1").arg(row.camera);
                });
        // Progress must rise by one from 1, with no day reported twice or left out. How far it
        // gets is not checked here, because a walk may end early.
        for (int i = 0; i < progress.size(); ++i)
            EXPECT_EQ(progress[i], i + 1);
        return report;
    }
};

TEST_F(DayWalk, MissingDaysAreSkippedAndAnUnreadableDayEndsASearch)
{
    QStringList cycles;
    const resultwalk::WalkReport report = walkAll(true, cycles);
    // All four days belong to the range, yet only 2 March is read: the 3rd is missing, and the
    // damaged 4th ends the walk before today's file, so no row of 5 March appears.
    EXPECT_EQ(report.days, 4);
    EXPECT_EQ(report.daysRead, 1);
    EXPECT_EQ(report.daysMissing, 1);
    // The walk was given an absolute root, so only the end of the path is compared.
    EXPECT_TRUE(report.unreadableFile.endsWith(dayfiles::archive(kToday.addDays(-1))));
    EXPECT_EQ(cycles, QStringList({"2026-03-02 10:00:00.000 C0", "2026-03-02 10:00:00.000 C1"}));
}

TEST_F(DayWalk, ExporterGoesOnPastAnUnreadableDay)
{
    QStringList cycles;
    const resultwalk::WalkReport report = walkAll(false, cycles, 1);
    // 2 and 5 March are read, one row each after the camera filter. The damaged day between them
    // no longer ends the walk, but it still keeps the report from being complete.
    EXPECT_EQ(report.daysRead, 2);
    EXPECT_FALSE(report.complete());
    EXPECT_EQ(cycles, QStringList({"2026-03-02 10:00:00.000 C1", "2026-03-05 10:00:00.000 C1"}));
    // The walk only reads: no file appeared for the missing day.
    EXPECT_FALSE(QFile::exists(dayfiles::archive(kToday.addDays(-2))));
}

TEST_F(DayWalk, StopsWhenAsked)
{
    // The flag is up before the walk begins, so not even the first day may deliver a row. The
    // options hold only a pointer, so the flag must outlive the walk.
    std::atomic<bool> stop{true};
    resultwalk::WalkOptions options;
    options.stop = &stop;
    int rows = 0;
    const resultwalk::WalkReport report = resultwalk::walk(at(kToday.addDays(-3), 0, 0), at(kToday, 23, 0),
        kToday, QDir::currentPath(), options, [&rows](const resultwalk::StoredRow&) { ++rows; });
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(rows, 0);
}

TEST(StoredArrays, FastReaderAgreesWithTheJsonReader)
{
    const struct {
        // The fast parser may refuse a text that the full reader still takes, as with 81.0, but
        // never the other way round. Where both refuse, the expected details are empty.
        const char* text;
        bool fastOk;
        bool ok;
        QVector<QVector<int>> details;
    } details[] = {
        {"[[1,40,10,500,0,50],[],[9,-5,80,120,90]]", true, true,
            {{1, 40, 10, 500, 0, 50}, {}, {9, -5, 80, 120, 90}}},
        {"[]", true, true, {}},
        {" [ [ 9 , 81 ] ] ", true, true, {{9, 81}}},
        {"[[9,81.0]]", false, true, {{9, 81}}}, // another writer's form: the JSON reader takes it
        {"[[9,81],", false, false, {}},
        {"[9,81]", false, false, {}},
        {"[[9,\"81\"]]", false, false, {}},
        {"", false, false, {}},
    };
    for (const auto& c : details) {
        SCOPED_TRACE(c.text);
        // Starting with a 7 in the output shows that a call replaces old content and also clears
        // it on failure. Otherwise a caller could take the values of an earlier row for this one.
        QVector<QVector<int>> fast{{7}};
        EXPECT_EQ(resultwalk::parseIntArrays(QString::fromLatin1(c.text), fast), c.fastOk);
        QVector<QVector<int>> read{{7}};
        EXPECT_EQ(resultwalk::readDetails(QString::fromLatin1(c.text), read), c.ok);
        EXPECT_EQ(read, c.details);
        if (!c.fastOk) {
            EXPECT_TRUE(fast.isEmpty());
        }
    }
    // A malformed list is refused as a whole: "[1 0]" must not leave the 1 behind. The ten-digit
    // value still fits an int, whose maximum is 2147483647.
    const struct {
        const char* text;
        bool ok;
        QVector<int> results;
    } results[] = {{"[1,0,1]", true, {1, 0, 1}}, {"[]", true, {}}, {"[1,]", false, {}}, {"[1 0]", false, {}},
        {"[1234567890]", true, {1234567890}}, {"[1],", false, {}}};
    for (const auto& c : results) {
        SCOPED_TRACE(c.text);
        QVector<int> read{7};
        EXPECT_EQ(resultwalk::readResults(QString::fromLatin1(c.text), read), c.ok);
        EXPECT_EQ(read, c.results);
    }
}

TEST(StoredTimes, FastReaderGivesTheSameInstantAsQDateTime)
{
    // The seed is printed and repeated in each failure message, so a failing run can be replayed
    // with the same times.
    const uint32_t seed = testsupport::seedBatch(1).seed(0);
    std::printf("stored times seed %u (replay: MM_PROPERTY_SEED=%u)\n", seed, seed);
    std::mt19937 random(seed);
    // The LL matters: the product is about 630 billion milliseconds, far beyond a 32-bit int.
    // Counted from 2015, the span ends late in 2034.
    std::uniform_int_distribution<qint64> span(0, 20LL * 365 * 24 * 3600 * 1000);
    const qint64 base = QDateTime(QDate(2015, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    // One reader serves all the times, so anything it keeps from one call to the next meets dates
    // in random order.
    resultwalk::StoredTimes times;
    for (int i = 0; i < 2000; ++i) {
        const QString text
            = QDateTime::fromMSecsSinceEpoch(base + span(random)).toString(resreport::kTimeFormat);
        qint64 ms = 0;
        ASSERT_TRUE(times.toMs(text, ms)) << text.toStdString() << " seed " << seed;
        // The reference is parseTime() on the same text and not the random instant itself. Where
        // local clocks are set back, one text can stand for two instants, and what counts is that
        // both readers choose the same one.
        EXPECT_EQ(ms, resreport::parseTime(text).toMSecsSinceEpoch())
            << text.toStdString() << " seed " << seed;
    }
    // Each text breaks one rule: a day that February lacks, hour 24, no milliseconds, a T for the
    // space, a letter among the digits.
    for (const char* bad : {"2026-02-30 10:00:00.000", "2026-01-05 24:00:00.000", "2026-01-05 10:00:00",
             "2026-01-05T10:00:00.000", "2026-01-05 10:0a:00.000"}) {
        qint64 ms = 0;
        EXPECT_FALSE(times.toMs(QString::fromLatin1(bad), ms)) << bad;
    }
}

} // namespace

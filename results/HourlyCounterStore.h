#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class Clock;
class QSqlDatabase;
class ClockTimer;
class QSqlQuery;

// Passes and NGs per hour of the day (index 0..23).
struct HourlyCounts {
    std::array<int, 24> pass{};
    std::array<int, 24> ng{};
};

// The hourly production counters of table resstatistics in ResStatistics.db, one
// row per camera and detection ("C<camera>_D<detect>"; 8 stands for all cameras
// or all detections), and the daily rotation of ResStatistics.db into
// ./ResStatistics/<yyyy-MM-dd>.db. restime.txt holds the start of the current
// statistics day (seconds since 1970, UTC): 08:00 of the day it began. The day
// is the calendar day, as for the rotation at midnight.
//
// GUI thread only. Owns the connection "dbResStatistics", kept open between
// counts and closed for the rotation; it waits at most 50 ms for a lock, and a
// write that fails is tried again with the next count or after 2 s.
class HourlyCounterStore {
public:
    static constexpr int kAll = 8;
    static const QString kDayFile; // "restime.txt"

    // onDayChange runs after the day's file has moved away (the result store's
    // day maps start over).
    HourlyCounterStore(
        Clock& clock, int cameraCount, int detectCount, std::function<void()> onDayChange = {});
    ~HourlyCounterStore();
    HourlyCounterStore(const HourlyCounterStore&) = delete;
    HourlyCounterStore& operator=(const HourlyCounterStore&) = delete;

    // Makes ResStatistics.db when missing, loads the counters and the day start.
    // False when the file cannot be opened: the caller warns and restarts.
    bool open();
    // Adds one detection's verdict to the hour's counters and writes them; runs the
    // day check first. False when they could not be written now (kept in memory
    // and written with the next count or the retry).
    bool count(int hour, bool passed, int camera, int detect);
    // While held, counts stay in memory; the hold's end writes them in one
    // transaction (a verdict's eight cameras cost one write, not eight).
    void holdWrites(bool hold);
    // Counts in memory that are not in the file yet.
    bool unwritten() const { return dirty_; }

    // Joined: counts go to the file inside the result rows' next transaction
    // (writeWithin, from the row writer), one commit after a verdict instead of
    // two; counts no row takes along within kJoinWait_ms are written alone, and
    // always before the day's file moves and at the end.
    static constexpr int kJoinWait_ms = 1000;
    void setJoined(bool joined) { joined_ = joined; }
    bool joined() const { return joined_; }
    // Writes the counts through `db`, inside the caller's open transaction; the
    // caller commits and then calls joinedWriteCommitted(). False on a failure
    // (logged): the caller rolls back, the counts stay unwritten.
    bool writeWithin(QSqlDatabase& db);
    void joinedWriteCommitted();
    // At a new calendar date the day's file moves under the date of the day that
    // ended and an empty one starts.
    void dayCheck();

    QDateTime dayStart() const { return dayStart_; }
    // camera 0..7 or kAll, detect 0..7 or kAll.
    const HourlyCounts& counts(int camera, int detect) const { return blocks_[index(camera, detect)]; }

    static QString rowName(int camera, int detect);

private:
    static int index(int camera, int detect) { return camera * 9 + detect; }
    bool openConnection();
    void closeConnection();
    void load();
    bool write();
    bool writeRows(QSqlDatabase& db); // the statements of a write, in the caller's transaction
    void countsChanged(); // write now, or leave them for the rows' transaction
    void readDayStart();
    void storeDayStart(const QDateTime& start);
    bool archiveCurrentFile(const QString& archive);
    static bool mergeCounters(QSqlQuery& query);
    static QDateTime dayStartFor(const QDate& day);
    QDate dayOfCurrentFile();
    // The rows in the order they are loaded and written.
    template <class Visit> void forEachRow(Visit visit) const;

    Clock& clock_;
    int cameraCount_;
    int detectCount_;
    std::function<void()> onDayChange_;
    std::array<HourlyCounts, 81> blocks_{};
    QDateTime dayStart_;
    bool dirty_ = false; // counts not yet in the file
    bool held_ = false; // holdWrites
    bool joined_ = false; // setJoined
    std::unique_ptr<ClockTimer> joinTimer_; // counts no row took along are written alone
    std::unique_ptr<ClockTimer> retryTimer_;
};

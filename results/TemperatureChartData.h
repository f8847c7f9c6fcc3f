#pragma once

#include "app/ResultRecord.h"
#include "results/ResReport.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <future>
#include <memory>

class Clock;
class ClockTimer;
class HourlyCounterStore;

// One region verdict of a stored row, as the production statistics read them.
struct ResultEntry {
    int verdict = 1; // 1 pass, 0 NG
    QDateTime detectStart;
    QDateTime cycleStart;
};
// Ordered by "T:<detect start>_C:<camera>_D:<detect>_F:<region>": time order, and
// within one detection region order.
using ResultMap = QMap<QString, ResultEntry>;
QString resultKey(const QDateTime& detectStart, int camera, int detect, int region);

// One temperature reading of a stored row: key "C:<camera>_D:<detect>_F:<region>",
// the detection's start in seconds since 1970 (UTC) and the temperature in °C.
struct TemperaturePoint {
    QString key;
    double time_s = 0;
    double temperature = 0;
};
QString temperatureKey(int camera, int detect, int region);

// Where the temperature entries of stored rows go (the temperature store).
// Called on the GUI thread.
class TemperatureFeed {
public:
    virtual ~TemperatureFeed() = default;
    // live: false for today's rows read at start-up, true for a row just recorded.
    virtual void addPoints(const QVector<TemperaturePoint>& points, bool live) = 0;
    // The production day changed: today's points start over.
    virtual void clearDay() = 0;
};

// The process-wide result store: the held result record, the writer of the
// res_report rows of ResStatistics.db, today's region verdicts for the live
// statistics, and the start-up load of today's rows.
//
// Threads: everything here runs on the GUI thread except the start-up load, which
// reads on a worker of the global thread pool through its own connection
// ("ResLoadDB") and hands its rows back as a queued call; nothing is shared
// while it runs. Until that hand-back the writer only queues rows (it does not
// touch the file). The writer's connection "ResInsertDB" belongs to the GUI
// thread and is closed between flushes, so the daily rotation can move the file;
// it waits at most 50 ms for a lock.
class TemperatureChartData : public QObject, public ResultRecordSink {
    Q_OBJECT
public:
    explicit TemperatureChartData(Clock& clock, QObject* parent = nullptr);
    ~TemperatureChartData() override;
    TemperatureChartData(const TemperatureChartData&) = delete;
    TemperatureChartData& operator=(const TemperatureChartData&) = delete;

    // The held record: the controller sets cycle start and camera, the detection
    // engine the rest before it calls recordRow.
    const ResultRecord& record() const override { return record_; }
    void setRecord(const ResultRecord& record) override { record_ = record; }
    // Adds the held record's verdicts to today's map and its temperatures to the
    // temperature feed, queues its row and, once the start-up load is over, writes
    // every queued row in one transaction. Rows that cannot be written (the file
    // locked by another program, a full disk) all stay queued and are tried again
    // with the next row or after 2 s.
    void recordRow() override;
    // The rows of one detection's cameras go in one transaction.
    void holdRows(bool hold) override;
    // The hourly counters' unwritten counts go in the rows' transaction (the
    // store is set joined); nullptr: each writes its own.
    void joinCounters(HourlyCounterStore* counters);

    // Start-up: reads today's rows on a worker; loaded() becomes true when they
    // are in (loadFinished is emitted then, also when the file could not be read:
    // ok false, loaded() stays false for the statistics, and the writer writes).
    void startupInit();
    // Rows built from now until the next successful write are marked
    // "Regular recording", again every `minutes` (at least one) minutes.
    void setPeriodicInterval(int minutes);

    static resreport::Query buildQuery(const QDateTime& from, const QDateTime& to, int camera, int detect)
    {
        return resreport::buildQuery(from, to, camera, detect);
    }

    bool loaded() const { return loaded_; }
    int pendingRowCount() const { return static_cast<int>(pending_.size()); }
    // Rows given up: refused by the table, or the oldest beyond the queue's bound.
    qint64 droppedRowCount() const { return droppedRows_; }
    bool regularRecordingDue() const { return regularRecording_; }
    const ResultMap& liveResults() const { return live_; }

    // The day changed (the counter store moved the file away): today's verdicts
    // and temperatures start over.
    void clearDayMaps();
    void setTemperatureFeed(TemperatureFeed* feed) { temperatureFeed_ = feed; }

signals:
    void loadFinished(bool ok);

private:
    struct Loaded {
        bool ok = false;
        ResultMap results;
        QVector<TemperaturePoint> temperatures;
    };
    static Loaded loadRows(const QString& fileName, const QDateTime& from, const QDateTime& to);
    static void addRow(const QDateTime& cycleStart, const QDateTime& detectStart, int camera, int detect,
        const QVector<QVector<int>>& details, const QVector<int>& results, ResultMap& map,
        QVector<TemperaturePoint>& temperatures);
    void takeLoaded(const Loaded& loaded);
    void flush();
    void retryLater();

    Clock& clock_;
    ResultRecord record_;
    QVector<QVariantList> pending_; // bound values of the rows not yet written, in order
    bool loaded_ = false;
    bool writable_ = false; // the start-up load is over (whatever it found)
    bool rowsHeld_ = false; // a detection's rows are still coming
    qint64 droppedRows_ = 0;
    bool regularRecording_ = true;
    std::unique_ptr<ClockTimer> regularTimer_;
    std::unique_ptr<ClockTimer> retryTimer_; // a failed write is tried again
    ResultMap live_;
    TemperatureFeed* temperatureFeed_ = nullptr;
    HourlyCounterStore* joinedCounters_ = nullptr;
    std::future<void> loadDone_;
};

#include "results/TemperatureChartData.h"

#include "results/HourlyCounterStore.h"

#include "app/Clock.h"
#include "app/SqliteErrors.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>

namespace {

const QString kInsertConnection = QStringLiteral("ResInsertDB");
const QString kLoadConnection = QStringLiteral("ResLoadDB");
// The writer runs on the GUI thread, which also runs the interlock loop: it waits
// only briefly for a lock (the counter store's commit takes a few ms) and tries
// again later instead of holding the loop while another program holds the file.
const QString kWriteOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=50");
const QString kLoadOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=500");
constexpr int kRetry_ms = 2000;
// A file that stays unwritable for days must not take the memory: past this the
// oldest waiting rows are given up, each counted and logged.
constexpr int kMaxPendingRows = 200000;

constexpr int kTemperatureFunction = 9;

} // namespace

QString resultKey(const QDateTime& detectStart, int camera, int detect, int region)
{
    return QStringLiteral("T:%1_C:%2_D:%3_F:%4")
        .arg(resreport::timeText(detectStart))
        .arg(camera)
        .arg(detect)
        .arg(region);
}

QString temperatureKey(int camera, int detect, int region)
{
    return QStringLiteral("C:%1_D:%2_F:%3").arg(camera).arg(detect).arg(region);
}

TemperatureChartData::TemperatureChartData(Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , regularTimer_(clock.createTimer())
    , retryTimer_(clock.createTimer())
{
    regularTimer_->setSingleShot(false);
    regularTimer_->setCallback([this] { regularRecording_ = true; });
    retryTimer_->setSingleShot(true);
    retryTimer_->setCallback([this] { flush(); });
}

TemperatureChartData::~TemperatureChartData()
{
    // The worker posts its rows to this object; it must be done before we go.
    if (loadDone_.valid())
        loadDone_.wait();
    // A last try for rows that waited for a locked file.
    if (writable_ && !pending_.isEmpty())
        flush();
    if (!pending_.isEmpty())
        qWarning() << pending_.size() << "result rows could not be written before the end";
    if (QSqlDatabase::contains(kInsertConnection)) {
        QSqlDatabase::database(kInsertConnection, false).close();
        QSqlDatabase::removeDatabase(kInsertConnection);
    }
}

void TemperatureChartData::addRow(const QDateTime& cycleStart, const QDateTime& detectStart, int camera,
    int detect, const QVector<QVector<int>>& details, const QVector<int>& results, ResultMap& map,
    QVector<TemperaturePoint>& temperatures)
{
    for (int i = 0; i < results.size(); ++i)
        map.insert(
            resultKey(detectStart, camera, detect, i), ResultEntry{results[i], detectStart, cycleStart});
    const double time_s = detectStart.toMSecsSinceEpoch() / 1000.0;
    for (int i = 0; i < details.size(); ++i) {
        const QVector<int>& entry = details[i];
        if (entry.size() >= 2 && entry[0] == kTemperatureFunction)
            temperatures.append(
                TemperaturePoint{temperatureKey(camera, detect, i), time_s, double(entry[1])});
    }
}

void TemperatureChartData::recordRow()
{
    const ResultRecord& r = record_;
    QVector<TemperaturePoint> temperatures;
    addRow(r.cycleStart, r.detectStart, r.camera, r.detect, r.regionDetails, r.regionResults, live_,
        temperatures);
    if (temperatureFeed_ && !temperatures.isEmpty())
        temperatureFeed_->addPoints(temperatures, true);

    // A row that was not judged says why (the reason outweighs the periodic mark).
    const QString description = !r.description.isEmpty() ? r.description
        : regularRecording_                              ? resreport::kRegularRecording
                                                         : QString(QLatin1String(""));
    QVector<QVector<int>> details = r.regionDetails;
    if (r.wordOut != 0 && r.latency_ms >= 0)
        details.append(resreport::latencyEntry(r.latency_ms, r.wordOut));
    pending_.append(resreport::rowValues(
        r.cycleStart, r.detectStart, r.camera, r.detect, details, r.regionResults, r.result, description));
    if (pending_.size() > kMaxPendingRows) {
        pending_.removeFirst();
        ++droppedRows_;
        if (droppedRows_ == 1 || droppedRows_ % 1000 == 0)
            qWarning() << "result rows given up after waiting too long for" << resreport::kFileName << ":"
                       << droppedRows_ << "so far";
    }
    if (writable_ && !rowsHeld_)
        flush();
}

void TemperatureChartData::joinCounters(HourlyCounterStore* counters)
{
    if (joinedCounters_)
        joinedCounters_->setJoined(false);
    joinedCounters_ = counters;
    if (joinedCounters_)
        joinedCounters_->setJoined(true);
}

void TemperatureChartData::holdRows(bool hold)
{
    rowsHeld_ = hold;
    if (!hold && writable_)
        flush();
}

void TemperatureChartData::retryLater()
{
    if (!retryTimer_->isActive())
        retryTimer_->start(kRetry_ms);
}

void TemperatureChartData::flush()
{
    if (pending_.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::contains(kInsertConnection)
        ? QSqlDatabase::database(kInsertConnection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kInsertConnection);
    if (!db.isOpen()) {
        db.setDatabaseName(resreport::kFileName);
        db.setConnectOptions(kWriteOptions);
        if (!db.open()) {
            qWarning() << "cannot open" << resreport::kFileName << db.lastError().text() << "-"
                       << pending_.size() << "rows wait";
            retryLater();
            return;
        }
        QSqlQuery(db).exec(resreport::kWriterJournalPragma);
    }
    // Every waiting row goes in one transaction, or none does and all wait for
    // the next try: a lock or a full disk must never cost a row.
    int refused = 0; // rows the table itself refuses; no retry would take them
    bool written = true;
    {
        QSqlQuery query(db);
        // A file that lost its table (made by hand, or the create failed at the
        // day change) gets it back instead of losing every row.
        query.exec(resreport::createStatement());
        written = db.transaction();
        if (!written)
            qWarning() << "cannot write" << resreport::kFileName << db.lastError().text();
        // One statement for every row: preparing it again for each cost as much as the insert.
        QSqlQuery insert(db);
        if (written && !insert.prepare(resreport::kInsertStatement)) {
            qWarning() << "cannot write" << resreport::kFileName << insert.lastError().text();
            written = false;
        }
        for (int i = 0; written && i < pending_.size(); ++i) {
            for (int column = 0; column < pending_[i].size(); ++column)
                insert.bindValue(column, pending_[i][column]);
            if (insert.exec())
                continue;
            if (sqliteerrors::isTransient(insert.lastError())) {
                qWarning() << "cannot write" << resreport::kFileName << insert.lastError().text();
                written = false;
            } else {
                qWarning() << "result row refused by the table:" << pending_[i] << insert.lastError().text();
                ++refused;
            }
        }
        // The counts of the same verdict, in the same commit.
        if (written && joinedCounters_ && !joinedCounters_->writeWithin(db))
            written = false;
        if (written && !db.commit()) {
            qWarning() << "cannot commit" << resreport::kFileName << db.lastError().text();
            written = false;
        }
        if (!written)
            db.rollback();
    }
    db.close();
    if (!written) {
        qWarning() << pending_.size() << "result rows wait for the next try";
        retryLater();
        return;
    }
    if (joinedCounters_)
        joinedCounters_->joinedWriteCommitted();
    droppedRows_ += refused;
    pending_.clear();
    regularRecording_ = false;
}

TemperatureChartData::Loaded TemperatureChartData::loadRows(
    const QString& fileName, const QDateTime& from, const QDateTime& to)
{
    Loaded loaded;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kLoadConnection);
        db.setDatabaseName(fileName);
        db.setConnectOptions(kLoadOptions);
        if (db.open()) {
            loaded.ok = true;
            QSqlQuery query(db);
            query.setForwardOnly(true);
            const resreport::Query select = resreport::buildQuery(from, to, -1, -1);
            if (select.prepare(query) && query.exec()) {
                QVector<QVector<int>> details;
                QVector<int> results;
                while (query.next()) {
                    resreport::parseDetails(query.value(resreport::kDetail).toString(), details);
                    resreport::parseResults(query.value(resreport::kResult).toString(), results);
                    addRow(resreport::parseTime(query.value(resreport::kRoundStart).toString()),
                        resreport::parseTime(query.value(resreport::kDetectStart).toString()),
                        query.value(resreport::kCamera).toInt(), query.value(resreport::kDetect).toInt(),
                        details, results, loaded.results, loaded.temperatures);
                }
            } else {
                // A new file without the table yet: nothing to load.
                qInfo() << "no result rows loaded from" << fileName << query.lastError().text();
            }
        } else {
            qWarning() << "cannot open" << fileName << db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kLoadConnection);
    return loaded;
}

void TemperatureChartData::startupInit()
{
    if (loadDone_.valid())
        return;
    const QDate today = clock_.now().date();
    const QDateTime from(today, QTime(0, 0));
    const QDateTime to(today, QTime(23, 59, 59, 999));
    const QString fileName = QFileInfo(resreport::kFileName).absoluteFilePath();
    auto done = std::make_shared<std::promise<void>>();
    loadDone_ = done->get_future();
    QThreadPool::globalInstance()->start([this, done, fileName, from, to] {
        Loaded loaded = loadRows(fileName, from, to);
        QMetaObject::invokeMethod(
            this, [this, loaded = std::move(loaded)] { takeLoaded(loaded); }, Qt::QueuedConnection);
        done->set_value();
    });
}

void TemperatureChartData::takeLoaded(const Loaded& loaded)
{
    // The load is over either way, so the writer may touch the file: rows must
    // reach it even when today's earlier rows could not be read.
    writable_ = true;
    if (!loaded.ok) {
        // The statistics stay "not loaded": their view of today would be short.
        flush();
        emit loadFinished(false);
        return;
    }
    // Rows recorded meanwhile are newer than anything in the file.
    for (auto it = loaded.results.cbegin(); it != loaded.results.cend(); ++it)
        if (!live_.contains(it.key()))
            live_.insert(it.key(), it.value());
    if (temperatureFeed_ && !loaded.temperatures.isEmpty())
        temperatureFeed_->addPoints(loaded.temperatures, false);
    loaded_ = true;
    // Rows recorded while loading go to the file now rather than with the next row.
    flush();
    emit loadFinished(true);
}

void TemperatureChartData::setPeriodicInterval(int minutes)
{
    regularTimer_->start(qMax(1, minutes) * 60 * 1000);
}

void TemperatureChartData::clearDayMaps()
{
    live_.clear();
    if (temperatureFeed_)
        temperatureFeed_->clearDay();
}

#include "results/HourlyCounterStore.h"

#include "app/Clock.h"
#include "app/TextFile.h"
#include "results/ResReport.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

const QString kConnection = QStringLiteral("dbResStatistics");
const QString kMergeConnection = QStringLiteral("dbResStatisticsMerge");
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=500");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
constexpr int kHours = 24;
constexpr int kDayStartHour = 8;

QString countsText(const std::array<int, kHours>& counts)
{
    QString text;
    for (int value : counts)
        text += QStringLiteral("%1 ").arg(value);
    return text;
}

// Whitespace-separated integers from hour 0 on; a damaged value ends the list.
void readCounts(const QString& text, std::array<int, kHours>& counts)
{
    const QStringList values = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int hour = 0; hour < kHours && hour < values.size(); ++hour) {
        bool ok = false;
        const int value = values[hour].toInt(&ok);
        if (!ok)
            return;
        counts[static_cast<size_t>(hour)] = value;
    }
}

} // namespace

const QString HourlyCounterStore::kDayFile = QStringLiteral("restime.txt");

HourlyCounterStore::HourlyCounterStore(
    Clock& clock, int cameraCount, int detectCount, std::function<void()> onDayChange)
    : clock_(clock)
    , cameraCount_(qBound(0, cameraCount, kAll))
    , detectCount_(qBound(0, detectCount, kAll))
    , onDayChange_(std::move(onDayChange))
{ }

HourlyCounterStore::~HourlyCounterStore()
{
    closeConnection();
    QSqlDatabase::removeDatabase(kConnection);
}

QString HourlyCounterStore::rowName(int camera, int detect)
{
    return QStringLiteral("C%1_D%2").arg(camera).arg(detect);
}

template <class Visit> void HourlyCounterStore::forEachRow(Visit visit) const
{
    for (int c = 0; c < cameraCount_; ++c) {
        for (int d = 0; d < detectCount_; ++d)
            visit(c, d);
        visit(c, kAll);
    }
    for (int d = 0; d < detectCount_; ++d)
        visit(kAll, d);
    visit(kAll, kAll);
}

bool HourlyCounterStore::openConnection()
{
    QSqlDatabase db = QSqlDatabase::contains(kConnection)
        ? QSqlDatabase::database(kConnection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    if (db.isOpen())
        return true;
    db.setDatabaseName(resreport::kFileName);
    db.setConnectOptions(kConnectOptions);
    if (!db.open()) {
        qWarning() << "cannot open" << resreport::kFileName << db.lastError().text();
        return false;
    }
    return true;
}

void HourlyCounterStore::closeConnection()
{
    if (QSqlDatabase::contains(kConnection))
        QSqlDatabase::database(kConnection, false).close();
}

bool HourlyCounterStore::open()
{
    if (!QFileInfo::exists(resreport::kFileName))
        resreport::createResultFile(resreport::kFileName);
    if (!openConnection())
        return false;
    blocks_ = {};
    load();
    closeConnection();
    readDayStart();
    return true;
}

void HourlyCounterStore::load()
{
    QSqlQuery query(QSqlDatabase::database(kConnection, false));
    forEachRow([&](int camera, int detect) {
        query.prepare(QStringLiteral("select value1 ,value2 from resstatistics where name=?"));
        query.addBindValue(rowName(camera, detect));
        if (!query.exec() || !query.next())
            return; // a missing row (or table) counts from zero
        HourlyCounts& block = blocks_[index(camera, detect)];
        readCounts(query.value(0).toString(), block.pass);
        readCounts(query.value(1).toString(), block.ng);
    });
}

bool HourlyCounterStore::write()
{
    if (!openConnection())
        return false;
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    QSqlQuery query(db);
    // A new day's file has only res_report: the counters get their table and rows back.
    query.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS resstatistics(name TEXT, value1 TEXT, value2 TEXT)"));
    // All rows or none, so the file never holds a half-written set of counters.
    if (!db.transaction()) {
        qWarning() << "cannot write the counters" << db.lastError().text();
        return false;
    }
    forEachRow([&](int camera, int detect) {
        const HourlyCounts& block = blocks_[index(camera, detect)];
        const QString name = rowName(camera, detect);
        query.prepare(QStringLiteral("update resstatistics set value1 = ?, value2 = ? where name = ?"));
        query.addBindValue(countsText(block.pass));
        query.addBindValue(countsText(block.ng));
        query.addBindValue(name);
        if (!query.exec()) {
            qWarning() << "cannot update" << name << query.lastError().text();
            return;
        }
        if (query.numRowsAffected() > 0)
            return;
        query.prepare(QStringLiteral("insert into resstatistics(name, value1, value2) values(?, ?, ?)"));
        query.addBindValue(name);
        query.addBindValue(countsText(block.pass));
        query.addBindValue(countsText(block.ng));
        if (!query.exec())
            qWarning() << "cannot insert" << name << query.lastError().text();
    });
    if (!db.commit()) {
        qWarning() << "cannot commit the counters" << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

void HourlyCounterStore::count(int hour, bool passed, int camera, int detect)
{
    dayCheck();
    if (hour < 0 || hour >= kHours || camera < 0 || camera >= cameraCount_ || detect < 0
        || detect >= detectCount_) {
        qWarning() << "count ignored: hour" << hour << "camera" << camera << "detect" << detect;
        return;
    }
    // The rows for all detections and all cameras add up what their names say.
    for (int block : {index(camera, detect), index(camera, kAll), index(kAll, detect), index(kAll, kAll)}) {
        HourlyCounts& counts = blocks_[static_cast<size_t>(block)];
        ++(passed ? counts.pass : counts.ng)[static_cast<size_t>(hour)];
    }
    write();
}

QDateTime HourlyCounterStore::dayStartFor(const QDateTime& now) const
{
    const QDate day = now.time().hour() < kDayStartHour ? now.date().addDays(-1) : now.date();
    return QDateTime(day, QTime(kDayStartHour, 0));
}

void HourlyCounterStore::readDayStart()
{
    QByteArray content;
    if (textfile::read(kDayFile, content)) {
        bool ok = false;
        const qint64 seconds = content.trimmed().toLongLong(&ok);
        if (ok && seconds > 0) {
            dayStart_ = QDateTime::fromSecsSinceEpoch(seconds);
            return;
        }
        // A damaged value would name the archive file after a wrong day.
        qWarning() << kDayFile << "is damaged:" << content.left(100) << "- the statistics day restarts";
    }
    storeDayStart(dayStartFor(clock_.now()));
}

void HourlyCounterStore::storeDayStart(const QDateTime& start)
{
    dayStart_ = start;
    if (!textfile::writeAtomically(kDayFile, QByteArray::number(start.toSecsSinceEpoch())))
        qWarning() << "cannot write" << kDayFile;
}

void HourlyCounterStore::dayCheck()
{
    if (!dayStart_.isValid())
        readDayStart();
    const QDate today = clock_.now().date();
    if (dayStart_.date() == today)
        return;

    closeConnection();
    const QString dir = QFileInfo(resreport::kArchiveDir).absoluteFilePath();
    const QString archive = QStringLiteral("%1/%2.db").arg(dir, dayStart_.date().toString(kDayFormat));
    qInfo() << "statistics day ends, moving" << resreport::kFileName << "to" << archive;
    if (archiveCurrentFile(archive)) {
        qInfo() << QStringLiteral("rename %1.db success").arg(dayStart_.date().toString(kDayFormat));
        resreport::createResultFile(resreport::kFileName);
        // The new file starts the day with empty counters.
        blocks_ = {};
        if (onDayChange_)
            onDayChange_();
    } else {
        qWarning() << "fail rename";
    }
    storeDayStart(QDateTime(today, QTime(kDayStartHour, 0)));
}

bool HourlyCounterStore::archiveCurrentFile(const QString& archive)
{
    if (!QFileInfo::exists(resreport::kFileName))
        return true;
    if (!QDir().mkpath(QFileInfo(archive).absolutePath()))
        return false;
    if (!QFileInfo::exists(archive))
        return QFile::rename(resreport::kFileName, archive);

    // The same day again (clock set back, restime.txt lost): the rows join that
    // day's file, where a search for the day looks for them.
    const QString current = QFileInfo(resreport::kFileName).absoluteFilePath();
    bool merged = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kMergeConnection);
        db.setDatabaseName(archive);
        db.setConnectOptions(kConnectOptions);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("ATTACH DATABASE ? AS current"));
            query.addBindValue(current);
            if (query.exec()) {
                merged = db.transaction() && query.exec(resreport::createStatement())
                    && query.exec(QStringLiteral(
                        "INSERT INTO main.res_report(roundstart, detectstart, idx_camera, idx_detect, "
                        "roi_detail, "
                        "roi_result, result, description) SELECT roundstart, detectstart, idx_camera, "
                        "idx_detect, "
                        "roi_detail, roi_result, result, description FROM current.res_report ORDER BY idx"))
                    && db.commit();
                if (!merged) {
                    qWarning() << "cannot merge into" << archive << query.lastError().text();
                    db.rollback();
                }
                query.exec(QStringLiteral("DETACH DATABASE current"));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kMergeConnection);
    return merged && QFile::remove(resreport::kFileName);
}

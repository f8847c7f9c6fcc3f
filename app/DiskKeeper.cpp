/*
 * Deletes files in two passes and reports the outcome. run() lists candidates by directory, each
 * with the time its age is measured by, and first removes what is past its limit in days or count.
 * If the free space measured at the start was under the low mark, it lists the remaining files
 * again and deletes in a fixed order until enough bytes are gone. The helpers tally successful
 * deletions in one shared Report. DiskSpaceWarning::take() compares such a report with its own
 * flag, so that only a change between low and recovered reaches the operator.
 */
#include "app/DiskKeeper.h"

#include "app/LogManager.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <QtDebug>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kMB = 1024 * 1024;
constexpr int kTextLowSpaceWarning = 1074; // %1 MB free
constexpr int kTextLowSpaceRecord = 1075;
constexpr int kTextSpaceRecovered = 1076;
// A log written to within this time may be one glog still has open.
constexpr qint64 kLogInUse_s = 3600;

struct Candidate {
    QString path;
    QDateTime time; // what its age is measured by
    qint64 bytes = 0;
};

// An empty pattern list matches every file, which logs() relies on. Time and size are a snapshot
// from the listing; later decisions use them without looking at the file again.
std::vector<Candidate> filesUnder(const QString& dir, const QStringList& patterns, bool recursive)
{
    std::vector<Candidate> files;
    QDirIterator it(
        dir, patterns, QDir::Files, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files.push_back({info.filePath(), info.lastModified(), info.size()});
    }
    return files;
}

// Daily archives are named after their day ("2026-01-05.db", "2026-01-05-1.db");
// the name, not the file time, tells how old the day is.
std::vector<Candidate> archives()
{
    std::vector<Candidate> files;
    for (const QString& dir : {QStringLiteral("RECORD"), QStringLiteral("ResStatistics")}) {
        for (Candidate& file : filesUnder(dir, {QStringLiteral("*.db")}, false)) {
            // The first ten characters are the day, so "2026-01-05-1.db" also gives 2026-01-05,
            // and its age counts from the end of that day. A name without a valid date keeps its
            // modification time.
            const QDate day = QDate::fromString(QFileInfo(file.path).fileName().left(10), Qt::ISODate);
            if (day.isValid())
                file.time = QDateTime(day, QTime(23, 59, 59));
            files.push_back(file);
        }
    }
    return files;
}

std::vector<Candidate> pictures()
{
    std::vector<Candidate> files = filesUnder(QStringLiteral("alarmimage"), {QStringLiteral("*.jpg")}, true);
    for (const Candidate& file : filesUnder(QStringLiteral("originalimage"), {QStringLiteral("*.bmp")}, true))
        files.push_back(file);
    return files;
}

std::vector<Candidate> logs()
{
    std::vector<Candidate> files = filesUnder(LogManager::logDirectory(), {}, false);
    for (const Candidate& file : filesUnder(LogManager::stdoutDirectory(), {}, false))
        files.push_back(file);
    return files;
}

void oldestFirst(std::vector<Candidate>& files)
{
    std::sort(
        files.begin(), files.end(), [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
}

// Counts a file only once it is really gone; a failed deletion is logged and returns false, so the
// space pass goes on to further files instead of counting bytes still in use.
bool remove(const Candidate& file, DiskKeeper::Report& report)
{
    if (!QFile::remove(file.path)) {
        qWarning() << "cannot delete" << file.path;
        return false;
    }
    ++report.deletedFiles;
    report.freedBytes += file.bytes;
    return true;
}

void removeOlderThan(std::vector<Candidate> files, const QDateTime& limit, DiskKeeper::Report& report)
{
    for (const Candidate& file : files)
        if (file.time < limit)
            remove(file, report);
}

// A missing key falls back silently, since toInt() fails on an absent value; a key that is present
// but unusable, such as "0" or "abc", is also logged.
int positive(QSettings& settings, const char* key, int fallback)
{
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    if (settings.contains(QLatin1String(key)) && (!ok || value <= 0))
        qWarning() << "moldmonitor.ini: retention" << key << "is not a positive number; the default"
                   << fallback << "is used";
    return ok && value > 0 ? value : fallback;
}

} // namespace

DiskKeeper::Policy DiskKeeper::readPolicy(const QString& settingsFile)
{
    Policy policy;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("retention"));
    policy.archiveDays = positive(settings, "archiveDays", policy.archiveDays);
    policy.pictureDays = positive(settings, "pictureDays", policy.pictureDays);
    policy.logDays = positive(settings, "logDays", policy.logDays);
    policy.logFiles = positive(settings, "logFiles", policy.logFiles);
    policy.keepArchiveDays = positive(settings, "keepArchiveDays", policy.keepArchiveDays);
    policy.lowSpace_MB = positive(settings, "lowSpaceMB", static_cast<int>(policy.lowSpace_MB));
    policy.checkMinutes = positive(settings, "checkMinutes", policy.checkMinutes);
    return policy;
}

DiskKeeper::DiskKeeper(const Policy& policy, FreeSpace freeSpace)
    : policy_(policy)
    , freeSpace_(std::move(freeSpace))
{
    // The QStorageInfo is built anew on each call because it keeps the values it read when
    // constructed; -1 tells run() that the free space is unknown.
    if (!freeSpace_)
        freeSpace_ = [] {
            QStorageInfo disk(QDir::currentPath());
            return disk.isValid() ? disk.bytesAvailable() : qint64(-1);
        };
}

DiskKeeper::Report DiskKeeper::run(const QDateTime& now)
{
    Report report;
    report.freeBefore = freeSpace_();

    // By age.
    removeOlderThan(archives(), now.addDays(-policy_.archiveDays), report);
    removeOlderThan(pictures(), now.addDays(-policy_.pictureDays), report);
    removeOlderThan(logs(), now.addDays(-policy_.logDays), report);
    // A kill between a picture's or template's write and its rename leaves the
    // written file under a temporary name ("<name>.jpg.Ab12Cd"); it is no picture.
    std::vector<Candidate> leftovers
        = filesUnder(QStringLiteral("alarmimage"), {QStringLiteral("*.jpg.*")}, true);
    for (const QString& dir : QDir(QStringLiteral(".")).entryList({QStringLiteral("cammer*")}, QDir::Dirs))
        for (const Candidate& file : filesUnder(dir, {QStringLiteral("*.bmp.*")}, false))
            leftovers.push_back(file);
    // The hour's grace spares a temporary file whose write may still be going on.
    removeOlderThan(leftovers, now.addSecs(-kLogInUse_s), report);
    // The log directory by count, as at start-up, but while running: glog starts
    // a new file every 100 MB and nothing else would limit them.
    std::vector<Candidate> logFiles = filesUnder(LogManager::logDirectory(), {}, false);
    oldestFirst(logFiles);
    // Only the excess at the old end goes: 53 files with a limit of 50 lose indexes 0 to 2. Adding
    // to i instead of subtracting from size() keeps the unsigned comparison right when there are
    // fewer files than the limit.
    for (size_t i = 0; i + static_cast<size_t>(policy_.logFiles) < logFiles.size(); ++i)
        remove(logFiles[i], report);

    // By free space: room to spare above the mark, so that one check does not
    // follow the next.
    const qint64 low = policy_.lowSpace_MB * kMB;
    // An unknown free space (-1) must not pass for a full disk and set off deletions.
    if (report.freeBefore >= 0 && report.freeBefore < low) {
        report.lowSpace = true;
        // Aims at one and a half times the mark: with a mark of 1024 MB and 900 MB free, 1536 -
        // 900 = 636 MB are to be deleted.
        const qint64 needed = low + low / 2 - report.freeBefore;
        qWarning() << "free disk space is low:" << report.freeBefore / kMB
                   << "MB; deleting the oldest pictures,"
                   << "logs and archives to make" << needed / kMB << "MB";
        // Each group is sorted by itself and then appended, so pictures go before logs and
        // archives even when those are older. One sort over the whole list would lose that
        // priority.
        std::vector<Candidate> order = pictures();
        oldestFirst(order);
        std::vector<Candidate> oldLogs = logs();
        oldestFirst(oldLogs);
        for (const Candidate& file : oldLogs)
            if (file.time.secsTo(now) > kLogInUse_s)
                order.push_back(file);
        std::vector<Candidate> oldArchives = archives();
        oldestFirst(oldArchives);
        for (const Candidate& file : oldArchives)
            if (file.time < now.addDays(-policy_.keepArchiveDays))
                order.push_back(file);
        qint64 freed = 0;
        for (const Candidate& file : order) {
            if (freed >= needed)
                break;
            if (QFileInfo::exists(file.path) && remove(file, report))
                freed += file.bytes;
        }
    }
    report.freeAfter = report.deletedFiles > 0 ? freeSpace_() : report.freeBefore;
    if (report.deletedFiles > 0)
        qInfo() << "disk retention:" << report.deletedFiles << "files deleted," << report.freedBytes / kMB
                << "MB freed," << report.freeAfter / kMB << "MB free";
    return report;
}

DiskSpaceWarning::DiskSpaceWarning(OperatorPrompt& prompt, OperationRecord& record, TextLookup text)
    : prompt_(prompt)
    , record_(record)
    , text_(std::move(text))
{ }

// warned_ holds the episode open: reports of 900, 850 and 1100 MB free against a mark of 1024 give
// one warning, then silence, then one recovery entry. A report with unknown free space has
// lowSpace false too, so freeBefore is checked before it may count as a recovery.
void DiskSpaceWarning::take(const DiskKeeper::Report& report)
{
    if (report.lowSpace && !warned_) {
        warned_ = true;
        record_.insertRecord(text_(kTextLowSpaceRecord).arg(report.freeBefore / kMB));
        prompt_.warnLater(text_(kTextLowSpaceWarning).arg(report.freeAfter / kMB));
    } else if (!report.lowSpace && warned_ && report.freeBefore >= 0) {
        warned_ = false;
        record_.insertRecord(text_(kTextSpaceRecovered).arg(report.freeBefore / kMB));
    }
}

/*
 * Reads a web server's directory pages into columns of program archives, then stages one chosen
 * archive for the next start. load() empties the columns and walks down from the base URL: get()
 * fetches a page, a worker parses it, and loadListing() files the names and URLs or goes one level
 * deeper. download() looks its URL up in those columns, so load() has to run first. It fetches
 * package and signature into temporary files, checks them, backs up the installation and renames
 * last, so a refusal leaves no new package staged. Network waits run a local event loop, so other
 * events are handled in the middle of these calls.
 */
#include "settings/VersionLibrary.h"

#include "app/PackageSignature.h"
#include "app/UpdatePackage.h"
#include "settings/FileTree.h"
#include "settings/OffThread.h"
#include "settings/UpdateStaging.h"

#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cstdio>

namespace {

// download() writes under this name and backUpInstallation() excludes the same name from the
// archive; both use this constant, so the half-staged package does not end up in the backup.
const QString kDownload = QStringLiteral(".newupdate.download");
// No colons: FAT, NTFS and SMB shares refuse them in names.
const QString kBackupTime = QStringLiteral("yyyy-MM-dd-hh.mm.ss");
// Backups of earlier versions, named with colons; still recognised, so they go.
const QString kOldBackupTime = QStringLiteral("yyyy-MM-dd-hh:mm:ss");
const QString kDefaultBackupDir = QStringLiteral("version-backup");
// Base, category, V17: nothing deeper is ever read.
constexpr int kMaxDepth = 3;

bool isArchivePrefix(const QString& name)
{
    return name.startsWith(QLatin1String("V17")) || name.startsWith(QLatin1String("v17"));
}

// Runs the local event loop until `done` fires or the time is up; true when it fired.
template <typename Sender, typename Signal> bool waitFor(Sender* sender, Signal signal, int timeout_ms)
{
    // The signal must still be to come: one that fired before the call is missed and the full
    // timeout passes. With the loop as the connection's context, the connection ends with this
    // function, so a late signal cannot write to `fired` after it is gone.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    loop.exec();
    return fired;
}

} // namespace

// The path is given a closing slash because callers append names to the URL as plain text:
// "/monitor" becomes "/monitor/", and a category "A" is then read from "/monitor/A/".
QUrl VersionLibrary::Settings::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(basePath.endsWith(QLatin1Char('/')) ? basePath : basePath + QLatin1Char('/'));
    return url;
}

// A key the file lacks keeps the default already in `settings`, because that value is passed as
// the fallback. A missing file therefore yields the plain defaults.
VersionLibrary::Settings VersionLibrary::Settings::read(const QString& settingsFile)
{
    Settings settings;
    QSettings ini(settingsFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("version-library"));
    settings.host = ini.value(QStringLiteral("host"), settings.host).toString();
    settings.port = ini.value(QStringLiteral("port"), settings.port).toInt();
    settings.basePath = ini.value(QStringLiteral("path"), settings.basePath).toString();
    settings.backupDir = ini.value(QStringLiteral("backupDir"), settings.backupDir).toString();
    settings.listingTimeout_ms
        = ini.value(QStringLiteral("listingTimeout_ms"), settings.listingTimeout_ms).toInt();
    settings.downloadTimeout_ms
        = ini.value(QStringLiteral("downloadTimeout_ms"), settings.downloadTimeout_ms).toInt();
    ini.endGroup();
    // Read after endGroup(), since inside the group the key would be looked up as
    // version-library/retention/lowSpaceMB. A negative value counts as 0, which switches the
    // reserve off; the default 1024 gives 1073741824 bytes.
    const qint64 lowSpace_MB = ini.value(QStringLiteral("retention/lowSpaceMB"), 1024).toLongLong();
    settings.lowSpace_bytes = std::max<qint64>(0, lowSpace_MB) * 1024 * 1024;
    return settings;
}

namespace {

// The archive a file name stands for, or empty: it begins with V17 or v17 and
// ends in one of the package endings; a signature beside it is no archive.
QString archiveName(const QString& name)
{
    // The endings are compared with case, so "V17.4.TAR" is no archive. "V17.4.tar.gz" is accepted
    // by its ".gz", and the whole name is returned, not the part up to the ending.
    if (!isArchivePrefix(name) || name.endsWith(QLatin1String(".sig")))
        return QString();
    for (const char* ending : {".gz", ".tar", ".rar", ".xz"})
        if (name.endsWith(QLatin1String(ending)))
            return name;
    return QString();
}

// The links of an index page, as Apache, nginx and Python's http.server write
// them (none of them well-formed XML): relative names of this directory only,
// directories with their "/".
QStringList linkedNames(const QString& page)
{
    // Three alternatives for the href value: double-quoted, single-quoted and bare. The other
    // attributes of the tag may stand before it.
    static const QRegularExpression link(
        QStringLiteral("<a\\s[^>]*?href\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (auto it = link.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Only one of the three groups takes part in a match and the others are empty strings, so
        // joining them gives the value whichever quoting the page uses.
        QString href = match.captured(1) + match.captured(2) + match.captured(3);
        // Query and fragment are cut first, so a column-sorting link such as "?C=N;O=D" becomes
        // empty and is dropped by the next test.
        href = href.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
        if (href.isEmpty() || href.contains(QLatin1String("://")) || href.startsWith(QLatin1Char('/')))
            continue; // sort links, absolute links, other servers
        // Decoding comes before the tests on the name: "%2E%2E/" turns into "../" and "a%2Fb" into
        // "a/b", and both are then refused. Tested in their encoded form they would pass as plain
        // names.
        const QString name = QUrl::fromPercentEncoding(href.toUtf8());
        const QString bare = name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name;
        if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String("..")
            || bare.contains(QLatin1Char('/')))
            continue;
        // A page may link one entry twice, for instance by its icon and by its text; it is kept
        // once, at its first place.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

} // namespace

bool VersionLibrary::parseListing(const QByteArray& body, Listing& listing)
{
    // A page with at least one usable link is read by its links alone and counts as parsed, even
    // when none of them is an archive or a wanted directory. The stricter text form is tried only
    // when no such link is found.
    const QStringList linked = linkedNames(QString::fromUtf8(body));
    if (!linked.isEmpty()) {
        for (const QString& name : linked) {
            if (name.endsWith(QLatin1Char('/'))) {
                const QString directory = name.chopped(1);
                // A directory with a capital V is never a category: "V17" sets the flag, while a
                // name such as "V16" is passed over altogether.
                if (!directory.contains(QLatin1Char('V')))
                    listing.categories << directory;
                else if (directory == QLatin1String("V17"))
                    listing.v17 = true;
            } else if (const QString archive = archiveName(name); !archive.isEmpty()) {
                listing.archives << archive;
            }
        }
        // Archives win over directories, as in the text form below.
        if (!listing.archives.isEmpty()) {
            listing.categories.clear();
            listing.v17 = false;
        }
        limitListing(listing);
        return true;
    }
    // From here on the page must be well-formed XML. One unclosed tag other than the ruler, or an
    // empty body, makes setContent() fail and the listing is refused.
    QString text = QString::fromUtf8(body);
    // The index pages' rulers are the one tag they never close.
    text.remove(QStringLiteral("<hr>"));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &message, &line, &column)) {
        qWarning().noquote() << "Error: Parse error at line " << line << ", "
                             << "column " << column << ": " << message;
        return false;
    }
    // The body's text: a directory's name ends a piece at its "/", and the
    // date columns after it start the next piece with blanks; a file's name
    // and its columns stay in one piece.
    QStringList pieces;
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement() || node.toElement().tagName() != QLatin1String("body"))
            continue;
        for (const QString& piece : node.toElement().text().split(QLatin1Char('/')))
            for (QString line : piece.split(QLatin1Char('\n'))) {
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
                pieces << line;
            }
    }
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        // "x.tar.gz" also ends in ".tar": only the whole name is listed. "xz"
        // too, or a ".tar.xz" package would be listed by a name the server lacks.
        QString longest;
        for (const QString& ending :
            {QStringLiteral("gz"), QStringLiteral("tar"), QStringLiteral("rar"), QStringLiteral("xz")}) {
            // The archive name has to start the piece, and whatever follows the ending is cut off.
            // For "V17.4.tar.gz   12M" the ending gz gives "V17.4.tar.gz" and tar gives
            // "V17.4.tar"; the longer one wins.
            const int at = pieces.at(i).lastIndexOf(QLatin1Char('.') + ending);
            const QString candidate = at < 0 ? QString() : pieces.at(i).left(at + 1 + ending.size());
            if (isArchivePrefix(candidate) && candidate.size() > longest.size())
                longest = candidate;
        }
        // An archive's signature ("<archive>.sig") is fetched with it, never listed.
        if (!longest.isEmpty() && !pieces.at(i).midRef(longest.size()).startsWith(QLatin1String(".sig")))
            listing.archives << longest;
    }
    // Archives end the search here, so the directories of such a page are not collected; the link
    // form above gets the same result by clearing them.
    if (!listing.archives.isEmpty()) {
        limitListing(listing);
        return true;
    }
    // A piece starting with a blank holds the columns that follow a directory's "/", so the piece
    // before it is the directory's name. The loop starts at 1 because it looks back by one.
    for (int k = 1; k + 1 < pieces.size(); ++k) {
        if (!pieces.at(k).startsWith(QLatin1Char(' ')))
            continue;
        const QString directory = pieces.at(k - 1);
        if (directory.isEmpty() || directory == QLatin1String("..") || directory == QLatin1String("."))
            continue;
        if (!directory.contains(QLatin1Char('V')))
            listing.categories << directory;
        else if (directory == QLatin1String("V17"))
            listing.v17 = true;
    }
    limitListing(listing);
    return true;
}

void VersionLibrary::limitListing(Listing& listing)
{
    // The archives are sorted only when there are too many of them; a shorter list keeps the
    // page's order. With 2003 archives, leftOut becomes 3 and the three oldest go.
    if (!listing.archives.isEmpty()) {
        if (listing.archives.size() > kMaxEntries) {
            std::stable_sort(listing.archives.begin(), listing.archives.end(),
                [](const QString& a, const QString& b) { return compareVersions(a, b) > 0; });
            // Taken before the erase, while the list still has its full size. The log line adds
            // leftOut to kMaxEntries to get the original count back.
            listing.leftOut = listing.archives.size() - kMaxEntries;
            listing.archives.erase(listing.archives.begin() + kMaxEntries, listing.archives.end());
            qWarning().noquote() << "version library: a listing names" << kMaxEntries + listing.leftOut
                                 << "archives; the newest" << kMaxEntries << "are listed, the oldest"
                                 << listing.leftOut << "left out";
        }
        return;
    }
    // Categories carry no version to rank them by, so the cut follows the page's order.
    if (listing.categories.size() > kMaxEntries) {
        listing.leftOut = listing.categories.size() - kMaxEntries;
        listing.categories.erase(listing.categories.begin() + kMaxEntries, listing.categories.end());
        qWarning().noquote() << "version library: a listing names" << kMaxEntries + listing.leftOut
                             << "categories; the first" << kMaxEntries << "are read," << listing.leftOut
                             << "left out";
    }
}

int VersionLibrary::compareVersions(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Numbers of any length: leading zeros skipped, then the longer is larger.
            while (i < a.size() && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b.at(j) == QLatin1Char('0'))
                ++j;
            int endA = i;
            int endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            if (endA - i != endB - j)
                return (endA - i) - (endB - j);
            // With equally many digits left, the first differing digit decides. Runs of zeros
            // only, such as "0" and "00", have nothing left here and count as equal.
            for (; i < endA; ++i, ++j)
                if (a.at(i) != b.at(j))
                    return a.at(i).unicode() - b.at(j).unicode();
            continue;
        }
        // One more number where the other name goes on: the one with it is newer (V17.4.1 after V17.4).
        if (a.at(i).isDigit() != b.at(j).isDigit())
            return a.at(i).isDigit() ? 1 : -1;
        const QChar x = a.at(i).toLower();
        const QChar y = b.at(j).toLower();
        if (x != y)
            return x.unicode() - y.unicode();
        ++i;
        ++j;
    }
    // One name is used up and the other, if longer, is the newer: "V17.4" against "V17.4.1" gives
    // -2. Names differing only in case or leading zeros can end at 0 without being the same text.
    return (a.size() - i) - (b.size() - j);
}

VersionLibrary::VersionLibrary(
    const Settings& settings, const QString& installDir, std::function<QDateTime()> now)
    : settings_(settings)
    , installDir_(installDir)
    , now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
    , network_(std::make_unique<QNetworkAccessManager>())
{
    // The version server stands on the plant network, never behind a proxy.
    network_->setProxy(QNetworkProxy::NoProxy);
}

VersionLibrary::~VersionLibrary() = default;

// Only a timeout lowers reachable_; an answer with an error, such as a missing directory, returns
// false but leaves the server counted as reachable. `body` is written on success alone.
bool VersionLibrary::get(const QUrl& url, QByteArray& body)
{
    QNetworkReply* reply = network_->get(QNetworkRequest(url));
    const bool finished = waitFor(reply, &QNetworkReply::finished, settings_.listingTimeout_ms);
    // Deletion is deferred to the event loop, so the reply can still be used in the rest of this
    // function on each way out.
    reply->deleteLater();
    if (!finished) {
        reachable_ = false;
        qWarning().noquote() << "error: the version server did not answer in time:" << url.toString();
        reply->abort();
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "version library:" << url.toString() << reply->errorString();
        return false;
    }
    body = reply->readAll();
    return true;
}

// Both members are reset first, so a second call starts afresh. A listing that times out does not
// stop its sibling categories from being tried, so columns may be filled although the result is
// false.
bool VersionLibrary::load()
{
    columns_.clear();
    reachable_ = true;
    loadListing(settings_.baseUrl(), -1, 0);
    return reachable_;
}

// A `column` of -1 means that no column has been chosen yet; otherwise it is the index in columns_
// that archives found here are added to.
void VersionLibrary::loadListing(const QUrl& url, int column, int depth)
{
    QByteArray body;
    // Depth 0 is the base directory, 1 a category or the base's own V17, 2 the V17 inside a
    // category. At depth 3 the function returns before any request is sent, which bounds the
    // recursion.
    if (depth >= kMaxDepth || !get(url, body))
        return;
    struct Parsed {
        bool ok = false;
        Listing listing;
    };
    // A listing of years of builds takes seconds to parse.
    const Parsed parsed = offthread::run<Parsed>([body] {
        Parsed result;
        result.ok = parseListing(body, result.listing);
        return result;
    });
    if (!parsed.ok)
        return;
    const Listing& listing = parsed.listing;
    if (listing.archives.isEmpty() && listing.categories.isEmpty() && !listing.v17)
        qWarning().noquote() << "version library:" << url.toString()
                             << "names no archive (V17…) and no category directory";
    if (!listing.archives.isEmpty()) {
        // Archives lying directly in the base directory, or in its V17, belong to no category and
        // get a column with an empty category name.
        if (column < 0) {
            columns_.append(Column{});
            column = columns_.size() - 1;
        }
        for (const QString& name : listing.archives) {
            // Both lists grow together: urlOf() finds a name's position in `names` and reads the
            // same position in `urls`.
            columns_[column].names << name;
            columns_[column].urls << url.toString() + name;
        }
        return;
    }
    // Categories are read from the base directory only; each is a column, even one without archives.
    if (column < 0) {
        for (const QString& category : listing.categories) {
            Column next;
            next.category = category;
            columns_.append(next);
            loadListing(QUrl(settings_.baseUrl().toString() + category + QLatin1Char('/')),
                columns_.size() - 1, depth + 1);
        }
    }
    // The column is handed on, so a category's V17 archives land in that category's column.
    if (listing.v17)
        loadListing(QUrl(url.toString() + QStringLiteral("V17/")), column, depth + 1);
}

// When two columns hold the same archive name, the first column's URL is returned, whichever
// column the caller had in mind.
QString VersionLibrary::urlOf(const QString& name) const
{
    for (const Column& column : columns_) {
        const int at = column.names.indexOf(name);
        if (at >= 0)
            return column.urls.at(at);
    }
    return QString();
}

QString VersionLibrary::backupDir() const
{
    if (!settings_.backupDir.isEmpty())
        return settings_.backupDir;
    return QFileInfo(installDir_).absoluteFilePath() + QLatin1Char('/') + kDefaultBackupDir;
}

bool VersionLibrary::empty() const
{
    for (const Column& column : columns_)
        if (!column.names.isEmpty())
            return false;
    return true;
}

// A result of -1 means the free space is unknown. fetch() then takes it that there is room, so the
// download is not refused for that reason.
qint64 VersionLibrary::freeBytes() const
{
    if (settings_.freeBytes)
        return settings_.freeBytes();
    QStorageInfo disk(QFileInfo(installDir_).absoluteFilePath());
    disk.refresh();
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

QStringList VersionLibrary::backups() const
{
    // The path is made absolute before its last part is taken: for the default folder "." the name
    // would otherwise be "." and not the folder's real name.
    const QString name = QFileInfo(QFileInfo(installDir_).absoluteFilePath()).fileName();
    QStringList found;
    for (const QString& file :
        QDir(backupDir()).entryList({name + QStringLiteral("-*.tar.gz")}, QDir::Files)) {
        // What remains between "<name>-" and ".tar.gz" has to be a time in one of the two formats.
        // This matters because backUpInstallation() deletes whatever is returned here; another
        // archive that merely matches the pattern is left alone.
        const QString stamp = file.mid(name.size() + 1).chopped(int(qstrlen(".tar.gz")));
        if (QDateTime::fromString(stamp, kBackupTime).isValid()
            || QDateTime::fromString(stamp, kOldBackupTime).isValid())
            found << file;
    }
    // The time stamps run from year to second with fixed widths, so names of one format sort by
    // age.
    found.sort();
    return found;
}

bool VersionLibrary::backUpInstallation(QString* error)
{
    const QFileInfo install(QFileInfo(installDir_).absoluteFilePath());
    const QString name = install.fileName();
    const QString target = backupDir() + QLatin1Char('/') + name + QLatin1Char('-')
        + now_().toString(kBackupTime) + QStringLiteral(".tar.gz");
    // The ".part" ending keeps the unfinished archive out of the pattern in backups(), so it is
    // neither listed as a backup nor removed with the earlier ones.
    const QString partial = target + QStringLiteral(".part");
    if (!QDir().mkpath(backupDir()) || !QFileInfo(backupDir()).isWritable()) {
        *error = backupDir() + QStringLiteral(": the backup folder cannot be made or written");
        return false;
    }
    // For the default folder this is "version-backup", which is then excluded. A result beginning
    // with ".." means the backup folder lies outside, and the exclude pattern is given a harmless
    // ".." in its place.
    const QString inside
        = QDir(install.absoluteFilePath()).relativeFilePath(QFileInfo(backupDir()).absoluteFilePath());
    QProcess tar;
    tar.setProcessChannelMode(QProcess::MergedChannels);
    // --force-local makes tar take a colon in the archive's path as part of a file name and not as
    // a remote host. -C with the parent folder stores the members under the installation's own
    // name, which is why the exclude patterns begin with that name.
    tar.start(QStringLiteral("tar"),
        {QStringLiteral("--force-local"), QStringLiteral("-czf"), partial,
            QStringLiteral("--exclude=") + name + QLatin1Char('/') + kDownload,
            QStringLiteral("--exclude=") + name + QLatin1Char('/')
                + packagesignature::signatureFile(kDownload),
            // A backup folder inside the installation is not backed up into itself.
            QStringLiteral("--exclude=") + name + QLatin1Char('/')
                + (inside.startsWith(QLatin1String("..")) ? QStringLiteral("..") : inside),
            QStringLiteral("-C"), install.path(), name});
    const bool started = tar.waitForStarted(5000);
    // A short run may have ended while the start was awaited. Its finished signal is then past,
    // and waiting for it would last the whole backup timeout, so the state is looked at first.
    const bool finished = started
        && (tar.state() == QProcess::NotRunning
            || waitFor(&tar, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                settings_.backupTimeout_ms));
    // Exit code 1: a file changed while it was read (a log); the backup still holds it.
    if (!finished || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() > 1) {
        // After a timeout tar is still running; it is stopped before the partial file is removed,
        // so that it does not go on writing to it.
        if (tar.state() != QProcess::NotRunning) {
            tar.kill();
            tar.waitForFinished(1000);
        }
        QFile::remove(partial);
        *error = QStringLiteral("the backup %1 could not be made: %2")
                     .arg(target, QString::fromLocal8Bit(tar.readAll()).trimmed().left(300));
        return false;
    }
    // Exactly one backup: the earlier ones go once the new one is complete.
    for (const QString& earlier : backups())
        if (!QFile::remove(backupDir() + QLatin1Char('/') + earlier))
            qWarning().noquote() << "version library: the earlier backup" << earlier << "cannot be removed";
    // Both names are in the same folder, so this is a plain rename without copying, and the final
    // name only ever stands for an archive tar has finished.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        *error = target + QStringLiteral(": cannot be written");
        return false;
    }
    qInfo().noquote() << "version library: the installation is backed up as" << target;
    return true;
}

bool VersionLibrary::fetch(const QString& url, const QString& path,
    const std::function<void(qint64, qint64)>& progress, QString* why, Download* outcome)
{
    *outcome = Download::Failed;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = QStringLiteral("path error: ") + path + QLatin1Char(' ') + file.errorString();
        return false;
    }
    // Closes and deletes the file in one go. The outcome is left as it is: Failed from the start,
    // unless the stall or disk check has set another.
    auto fail = [&](const QString& what) {
        file.remove();
        *why = what;
        return false;
    };

    QNetworkReply* reply = network_->get(QNetworkRequest(QUrl(url)));
    // Disconnecting comes first, so the caller's progress function is not called again once this
    // function has returned; the reply itself is deleted later by the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    bool stalled = false;
    bool noRoom = false;
    bool written = true;
    const qint64 mb = 1024 * 1024;
    // Tells whether `more` further bytes leave at least the low mark free, and notes the figures
    // for the operator when they do not. The need is rounded up and the free space down: 2500000
    // announced bytes are shown as 3 MB. With `more` at 0 the bytes are already on the disk, so
    // the file's size is reported instead.
    auto roomFor = [&](qint64 more) {
        const qint64 free = freeBytes();
        if (free < 0 || free - more >= settings_.lowSpace_bytes)
            return true;
        roomNeeded_MB_ = ((more > 0 ? more : file.size()) + mb - 1) / mb;
        roomFree_MB_ = std::max<qint64>(0, free - settings_.lowSpace_bytes) / mb;
        return false;
    };
    QObject::connect(&silence, &QTimer::timeout, &loop, [&] {
        stalled = true;
        loop.quit();
    });
    // The announced size first: a package the disk cannot take is not begun.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        // Without the header this is 0 and the check is skipped; the check during receiving then
        // has to catch a package that is too large.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > 0 && !roomFor(announced)) {
            noRoom = true;
            loop.quit();
        }
    });
    qint64 checkedAt = 0;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Each arrival restarts the timer, so the limit applies to the pause between two pieces of
        // data and not to the whole download.
        silence.start(settings_.downloadTimeout_ms);
        // The data is read even after a failed write, but no longer stored; the failure is
        // reported once the transfer has ended.
        const QByteArray chunk = reply->readAll();
        if (written && file.write(chunk) != chunk.size())
            written = false;
        // Whatever was announced, the disk's low mark stops it (every megabyte).
        if (file.size() - checkedAt >= mb) {
            checkedAt = file.size();
            // The flush hands buffered bytes to the file system first, so the free space asked for
            // next takes them into account.
            if (!file.flush() || !roomFor(0)) {
                noRoom = true;
                loop.quit();
            }
        }
    });
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    silence.start(settings_.downloadTimeout_ms);
    if (!reply->isFinished())
        loop.exec();
    // Tested before the reply's own error: abort() puts an error on the reply too, and the true
    // reason would be lost behind it.
    if (noRoom || stalled) {
        reply->abort();
        *outcome = noRoom ? Download::NoRoom : Download::Stalled;
        if (noRoom)
            return fail(QStringLiteral("the disk would go below its low mark (%1 MB more needed)")
                            .arg(roomNeeded_MB_));
        qWarning() << "error";
        return fail(QStringLiteral("nothing received for %1 ms").arg(settings_.downloadTimeout_ms));
    }
    if (reply->error() != QNetworkReply::NoError)
        return fail(reply->errorString());
    // Any answer but 200 is refused even when the reply reports no error, or its body would be
    // kept as the package or as its signature.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return fail(QStringLiteral("HTTP status %1").arg(status));
    // Takes the bytes that were not yet read when the finished signal ended the loop.
    const QByteArray rest = reply->readAll();
    if (!written || file.write(rest) != rest.size() || !file.flush())
        return fail(QStringLiteral("path error: ") + file.errorString());
    file.close();
    return true;
}

VersionLibrary::Download VersionLibrary::download(
    const QString& name, const std::function<void(qint64, qint64)>& progress)
{
    const QString url = urlOf(name);
    const updatepackage::Kind kind = updatepackage::kindOfName(name);
    if (url.isEmpty() || kind == updatepackage::Kind::None) {
        qWarning().noquote() << "version library:" << name
                             << "is no program package of a kind the start installs";
        return Download::Failed;
    }
    // The temporary files lie in the installation folder itself, so the closing renames stay on
    // one file system; std::rename() does not move files between two.
    const QString temporary = installDir_ + QLatin1Char('/') + kDownload;
    const QString temporarySignature = packagesignature::signatureFile(temporary);
    auto removeTemporaries = [&] {
        QFile::remove(temporary);
        QFile::remove(temporarySignature);
    };
    auto fail = [&](Download outcome, const QString& why) {
        removeTemporaries();
        qWarning().noquote() << "version library: the download of" << name << "failed:" << why;
        return outcome;
    };

    QString why;
    // fetch() leaves this at Failed unless the transfer stalled or ran out of room. For the
    // signature a plain Failed is therefore turned into Unsigned, while Stalled and NoRoom are
    // passed on as they are.
    Download outcome = Download::Failed;
    if (!fetch(url, temporary, progress, &why, &outcome))
        return fail(outcome, why);
    // A package the server holds no signature for is refused as unsigned.
    if (!fetch(url + QStringLiteral(".sig"), temporarySignature, {}, &why, &outcome))
        return fail(outcome == Download::Failed ? Download::Unsigned : outcome,
            name + QStringLiteral(".sig: ") + why);
    // Runs on the temporary file, before the backup is made and before anything gets the staged
    // name, so a refused package costs neither the earlier backup nor a staged one.
    const updatepackage::Check checked
        = updatepackage::check(temporary, kind, packagesignature::trustedKeysDir(installDir_));
    if (!checked.ok)
        return fail(checked.signatureRefused ? Download::Unsigned : Download::Failed, checked.error);
    // A downgrade goes only by the stick, where the advanced login can allow it.
    if (updatepackage::isOlder(checked, installedVersion_)) {
        // A package that states no version is shown as "?", so the operator's message does not
        // have a gap.
        refusedVersion_ = checked.version.isEmpty() ? QStringLiteral("?") : checked.version;
        return fail(Download::Older,
            QStringLiteral("its program (version %1) is older than the installed %2")
                .arg(refusedVersion_, installedVersion_));
    }
    QString error;
    if (!backUpInstallation(&error))
        return fail(Download::BackupFailed, error);
    // Placed after the checks and the backup, so a download that fails earlier does not get as far
    // as clearing what is staged.
    UpdateStaging(installDir_).removeStaged();
    const QString staged = installDir_ + QLatin1Char('/') + updatepackage::stagedName(kind);
    // The signature first: a package never waits without it.
    if (std::rename(QFile::encodeName(temporarySignature).constData(),
            QFile::encodeName(packagesignature::signatureFile(staged)).constData())
            != 0
        || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(staged).constData())
            != 0) {
        // If only the second rename failed, the signature already bears its staged name and
        // removeTemporaries() would miss it; the next line removes it there.
        removeTemporaries();
        QFile::remove(packagesignature::signatureFile(staged));
        qWarning().noquote() << "path error:" << staged << "cannot be written";
        return Download::NotWritten;
    }
    qInfo().noquote() << "version library:" << name << "downloaded as" << staged << "for the next start";
    return Download::Done;
}

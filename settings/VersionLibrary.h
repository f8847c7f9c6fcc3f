#pragma once

#include "app/ProgramVersion.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The version library: the version server's directory listings (index pages
// as the common HTTP servers write them) read over HTTP, one column of
// program archives per category, and the download of one archive as the
// package the start-up step installs.
//
// Server layout: the base directory holds one directory per category (names
// without a capital V); each category holds the archives directly or in a
// directory "V17"; archive names begin with "V17" or "v17" and end in "gz",
// "tar", "rar" or "xz".
//
// The server, its port and base path, the backup folder and the time limits
// are the [version-library] group of moldmonitor.ini. Requests wait in a local
// event loop and each listing is parsed on a worker, so the GUI thread (which
// also runs the cycle) goes on serving its events meanwhile. GUI thread only;
// parseListing() on any thread.
class VersionLibrary {
public:
    struct Settings {
        QString host = QStringLiteral("127.0.0.1");
        int port = 80;
        QString basePath = QStringLiteral("/monitor/");
        // Empty: version-backup/ in the installation, which the monitor's user
        // owns (the folder above it, /opt, is root's).
        QString backupDir;
        int listingTimeout_ms = 1000;
        // A download that receives nothing for this long stops; one that goes
        // on receiving may take as long as it needs.
        int downloadTimeout_ms = 30000;
        int backupTimeout_ms = 30 * 60 * 1000;
        // The disk's low mark ([retention] lowSpaceMB): a download never takes
        // the installation's disk below it.
        qint64 lowSpace_bytes = 1024LL * 1024 * 1024;
        // Free bytes on the installation's disk; empty: asked of the file system.
        std::function<qint64()> freeBytes;

        QUrl baseUrl() const;
        static Settings read(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));
    };

    struct Column {
        QString category;
        QStringList names; // archive names
        QStringList urls; // full URLs, one per name
        static constexpr int kPerPage = 7;
        int pages() const { return (names.size() + kPerPage - 1) / kPerPage; }
    };

    // What one listing names: archives, or else category and V17 directories.
    struct Listing {
        QStringList archives;
        QStringList categories;
        bool v17 = false;
        int leftOut = 0; // archives or categories beyond kMaxEntries
    };
    // What one listing may hold: a server folder of years of builds must not
    // make a dialog of a hundred thousand buttons.
    static constexpr int kMaxEntries = 2000;
    // Parses the body of one index page; false when it is not well-formed (logged).
    // Of more than kMaxEntries archives the newest kMaxEntries are kept, newest
    // first (compareVersions); of more categories the first ones. A log line
    // says how many were left out.
    static bool parseListing(const QByteArray& body, Listing& listing);
    // Version order of archive names: runs of digits compare as numbers, the
    // rest by character ignoring case, and a number where the other name has
    // none yet is newer ("V17.4.0.18" is newer than "v17.4.0.9", "V17.4.1.tar"
    // than "V17.4.tar").
    // Negative, 0 or positive as `a` is older than, as old as or newer than `b`.
    static int compareVersions(const QString& a, const QString& b);
    // True when the library found nothing to download (told to the operator).
    bool empty() const;

    enum class Download {
        Done,
        Failed,
        Unsigned, // no signature on the server, a wrong one or one by a key not trusted here
        NotWritten,
        Older, // its program is older than this one (see refusedVersion())
        NoRoom, // announced or received past the disk's low mark (see roomNeeded_MB())
        Stalled, // nothing received for downloadTimeout_ms
        BackupFailed, // the installation could not be backed up in backupDir()
    };
    qint64 roomNeeded_MB() const { return roomNeeded_MB_; }
    qint64 roomFree_MB() const { return roomFree_MB_; }
    int stallTimeout_s() const { return settings_.downloadTimeout_ms / 1000; }
    // The version of the package the last download refused as older.
    QString refusedVersion() const { return refusedVersion_; }
    QString installedVersion() const { return installedVersion_; }

    VersionLibrary(const Settings& settings, const QString& installDir = QStringLiteral("."),
        std::function<QDateTime()> now = {});
    ~VersionLibrary();

    // Reads the listings from the base URL down. False when a listing did not
    // answer in time: the network flag is down.
    bool load();
    bool reachable() const { return reachable_; }
    const QList<Column>& columns() const { return columns_; }
    // The URL of an archive by its name; empty when none has it.
    QString urlOf(const QString& name) const;

    // Downloads the archive and its signature ("<archive>.sig" beside it on the
    // server) into temporary files (progress: bytes of the archive received
    // and expected, -1 when unknown), checks it as a program package, keeps
    // one compressed backup of the installation, and only then renames it to
    // newupdate.<kind>. Failed: nothing in the installation or the backup
    // folder changed.
    Download download(const QString& name, const std::function<void(qint64, qint64)>& progress = {});

    // The installation's backups in the backup folder, oldest first.
    QStringList backups() const;
    QString backupDir() const;

private:
    static void limitListing(Listing& listing);
    // GET in a local event loop; false when not finished in time (flag down) or failed.
    bool get(const QUrl& url, QByteArray& body);
    void loadListing(const QUrl& url, int column, int depth);
    bool backUpInstallation(QString* error);
    // GET into a file, stopping when nothing comes for the download time or the
    // disk would go below its low mark; false with `why` (the file removed) and
    // the outcome to tell.
    bool fetch(const QString& url, const QString& path, const std::function<void(qint64, qint64)>& progress,
        QString* why, Download* outcome);
    qint64 freeBytes() const;

    Settings settings_;
    QString installDir_;
    QString installedVersion_ = programVersion();
    QString refusedVersion_;
    qint64 roomNeeded_MB_ = 0;
    qint64 roomFree_MB_ = 0;
    std::function<QDateTime()> now_;
    std::unique_ptr<QNetworkAccessManager> network_;
    bool reachable_ = true;
    QList<Column> columns_;
};

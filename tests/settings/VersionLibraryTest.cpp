/*
 * Checks VersionLibrary from the listing of a version server to a signed package staged in the
 * installation. The fixture fills an IndexServer with pages and lays out `install` and `backups`
 * under the current directory; a test then builds a library on the server's port, calls load() for
 * the columns and, where it goes that far, download() with an archive name. What the server holds
 * is set before the request, and afterwards result code, staged files and backups are checked
 * together. The listing tests call parseListing() and compareVersions() directly, without a
 * server. Paths such as install/newupdate.tar.gz are relative, so the current directory matters.
 */
#include "settings/VersionLibrary.h"

#include "settings/UpdateStaging.h"

#include "tests/settings/IndexServer.h"
#include "tests/settings/MaintenanceFixture.h"
#include "tests/settings/PackageFiles.h"
#include "tests/support/ThreadProbes.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The version server on loopback: two categories and one that names no
// archive; "product" holds its archives directly (and files that are no
// archives of ours), "mould" in a V17 directory, eight of them.
class VersionServer : public testing::Test {
protected:
    void SetUp() override
    {
        // "Vold" gets no page of its own below: a folder whose name begins with V is not taken as
        // a category, so two columns come out of three folders.
        server.bodies.insert(QStringLiteral("/monitor/"),
            IndexServer::indexPage(QStringLiteral("/monitor/"),
                {QStringLiteral("product"), QStringLiteral("mould"), QStringLiteral("Vold")}, {}));
        // Two of these four names count: other-1.tar.gz has the right ending but not the V17
        // beginning, readme.txt has neither.
        server.bodies.insert(QStringLiteral("/monitor/product/"),
            IndexServer::indexPage(QStringLiteral("/monitor/product/"), {},
                {QStringLiteral("V17.4.0.18.tar.gz"), QStringLiteral("V17.4.0.19.rar"),
                    QStringLiteral("other-1.tar.gz"), QStringLiteral("readme.txt")}));
        // This page has no archive, so the V17 folder sends the library one level down for them.
        // "old" is listed but has no page here.
        server.bodies.insert(QStringLiteral("/monitor/mould/"),
            IndexServer::indexPage(
                QStringLiteral("/monitor/mould/"), {QStringLiteral("V17"), QStringLiteral("old")}, {}));
        QStringList eight;
        for (int i = 0; i < 8; ++i)
            eight << QStringLiteral("v17.5.0.%1.tar.gz").arg(i);
        server.bodies.insert(QStringLiteral("/monitor/mould/V17/"),
            IndexServer::indexPage(QStringLiteral("/monitor/mould/V17/"), {}, eight));

        QDir().mkpath(QStringLiteral("backups"));
        testsupport::writeFile(QStringLiteral("install/moldmonitor"), "old program");
        testsupport::writeFile(QStringLiteral("install/PARAM.db"), "parameters");
        // The colons in this time are the older way of naming; backups() must still recognise such
        // a file beside the newer names with dots.
        testsupport::writeFile(
            QStringLiteral("backups/install-2020-01-01-08:00:00.tar.gz"), "the earlier backup");
        // Ends like a backup but is not named like one, so it must be neither listed by backups()
        // nor removed when a new backup replaces the earlier one.
        testsupport::writeFile(QStringLiteral("backups/notes.tar.gz"), "someone else's");
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on with
        // half a setup.
        ASSERT_TRUE(packages::trust(QStringLiteral("install")));
    }

    VersionLibrary::Settings settings() const
    {
        // A new object for each call, so a test can change the limits or the folder in its own
        // copy before it builds a library.
        VersionLibrary::Settings s;
        s.port = server.port();
        s.backupDir = QDir::current().absoluteFilePath(QStringLiteral("backups"));
        return s;
    }
    std::unique_ptr<VersionLibrary> library()
    {
        // The clock is fixed because the backup's name is made from it: 2025-03-14 09:26:53 gives
        // install-2025-03-14-09.26.53.tar.gz, which tests compare literally.
        return std::make_unique<VersionLibrary>(settings(), QStringLiteral("install"),
            [] { return QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)); });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/monitor/").arg(server.port()); }

    // As a member of the fixture it outlives the libraries, which are locals of the test bodies,
    // and each test starts with a new one: flags such as `silent` do not carry over.
    IndexServer server;
};

TEST_F(VersionServer, ListsTheArchivesOfEachCategoryWithTheirUrls)
{
    auto versions = library();
    ASSERT_TRUE(versions->load());
    const QList<VersionLibrary::Column>& columns = versions->columns();
    // Fatal, because the lines below index columns[0] and columns[1].
    ASSERT_EQ(2, columns.size());
    EXPECT_EQ(QStringLiteral("product"), columns[0].category);
    EXPECT_EQ((QStringList{"V17.4.0.18.tar.gz", "V17.4.0.19.rar"}), columns[0].names);
    // A URL is the base, the category and the name; names and urls run in parallel, so the same
    // index belongs to the same archive.
    EXPECT_EQ((QStringList{base() + "product/V17.4.0.18.tar.gz", base() + "product/V17.4.0.19.rar"}),
        columns[0].urls);
    EXPECT_EQ(1, columns[0].pages());
    EXPECT_EQ(QStringLiteral("mould"), columns[1].category);
    ASSERT_EQ(8, columns[1].names.size());
    // The V17 level must appear in the URL although the column is called just "mould"; without it
    // the download would ask for a path the server does not have.
    EXPECT_EQ(base() + "mould/V17/v17.5.0.7.tar.gz", columns[1].urls.at(7));
    // Two archives fit on one page and eight need a second.
    EXPECT_EQ(2, columns[1].pages());
}

// Each listing is parsed on a worker of the pool (opened by a GUI-thread timer
// here): the result is the same, and the GUI thread went on meanwhile.
TEST_F(VersionServer, ListingsAreParsedOnAWorkerWhileTheGuiThreadGoesOn)
{
    PoolGate gate;
    // The parse can't finish before the gate opens at 100 ms, which leaves room for about 20 ticks
    // of the 5 ms timer. Asking for more than 5 allows for a busy machine.
    gate.openAfter(100);
    int ticks = 0;
    QTimer guiThread;
    QObject::connect(&guiThread, &QTimer::timeout, [&ticks] { ++ticks; });
    guiThread.start(5);
    auto versions = library();
    ASSERT_TRUE(versions->load());
    // The ticks come only if load() lets events run on this thread while it waits; a load() that
    // blocked would leave the count at 0.
    EXPECT_GT(ticks, 5);
    ASSERT_EQ(2, versions->columns().size());
    EXPECT_EQ((QStringList{"V17.4.0.18.tar.gz", "V17.4.0.19.rar"}), versions->columns()[0].names);
    EXPECT_EQ(8, versions->columns()[1].names.size());
}

// A folder of years of builds: the newest kMaxEntries are listed, newest
// first, and the log says how many were left out.
TEST(VersionListing, AListingHoldsAtMostTheNewestEntries)
{
    const int extra = 25;
    QStringList served;
    // Server order is by name, so 17.4.0.10 comes before 17.4.0.9.
    for (int i = 0; i < VersionLibrary::kMaxEntries + extra; ++i)
        served << QStringLiteral("V17.4.%1.%2.tar.gz").arg(i / 100).arg(i % 100);
    served.sort();
    QStringList categories;
    for (int i = 0; i < VersionLibrary::kMaxEntries + extra; ++i)
        categories << QStringLiteral("cat%1").arg(i);
    {
        // The capture lives in this block only, so the second block can't pass on a line logged by
        // the first.
        LogCapture log;
        VersionLibrary::Listing listing;
        ASSERT_TRUE(VersionLibrary::parseListing(IndexServer::indexPage("/monitor/a/", {}, served), listing));
        ASSERT_EQ(VersionLibrary::kMaxEntries, listing.archives.size());
        EXPECT_EQ(extra, listing.leftOut);
        // The indexes run from 0 to kMaxEntries + 24. The last one, 2024, is named 20.24 (2024 /
        // 100 and 2024 % 100) and must come first; indexes 0 to 24 drop out, so 0.25 is the oldest
        // one kept.
        EXPECT_EQ(QStringLiteral("V17.4.20.24.tar.gz"), listing.archives.first());
        EXPECT_EQ(QStringLiteral("V17.4.0.25.tar.gz"), listing.archives.last());
        EXPECT_FALSE(listing.archives.contains(QStringLiteral("V17.4.0.24.tar.gz")));
        EXPECT_TRUE(log.contains(QStringLiteral("oldest 25 left out")))
            << log.lines().join('\n').toStdString();
    }
    {
        LogCapture log;
        VersionLibrary::Listing listing;
        ASSERT_TRUE(
            VersionLibrary::parseListing(IndexServer::indexPage("/monitor/", categories, {}), listing));
        ASSERT_EQ(VersionLibrary::kMaxEntries, listing.categories.size());
        // Categories carry no version to order by, so the first kMaxEntries stay in the page's
        // order and the last 25 are dropped.
        EXPECT_EQ(categories.mid(0, VersionLibrary::kMaxEntries), listing.categories);
        EXPECT_EQ(extra, listing.leftOut);
        EXPECT_TRUE(log.contains(QStringLiteral("25 left out")));
    }
    // At the limit nothing moves: the server's order stays.
    VersionLibrary::Listing full;
    // Sorting newest first belongs to the cut alone. A page of exactly kMaxEntries must come back
    // in the text order it was served in, with nothing left out.
    ASSERT_TRUE(VersionLibrary::parseListing(
        IndexServer::indexPage("/monitor/a/", {}, served.mid(0, VersionLibrary::kMaxEntries)), full));
    EXPECT_EQ(served.mid(0, VersionLibrary::kMaxEntries), full.archives);
    EXPECT_EQ(0, full.leftOut);
}

TEST(VersionListing, VersionsCompareByTheirNumbers)
{
    // In the first pair 9 is below 18, though as text "18" would come first. The second is decided
    // by 4 against 5 whatever the case of the V. In the third the numbers are equal and the ending
    // still gives an order. In the fourth the version with fewer numbers is older.
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"V17.4.0.9.tar.gz", "V17.4.0.18.tar.gz"},
        {"v17.4.0.18.tar.gz", "V17.5.0.1.rar"},
        {"V17.4.0.18.rar", "V17.4.0.18.tar.gz"},
        {"V17.4.tar", "V17.4.1.tar"},
        {"V17.004.tar", "V17.5.tar"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(VersionLibrary::compareVersions(c.older, c.newer), 0) << c.older << " < " << c.newer;
        // The swapped call must give the opposite sign; a comparison that fails this is no valid
        // order for a sort.
        EXPECT_GT(VersionLibrary::compareVersions(c.newer, c.older), 0) << c.newer << " > " << c.older;
    }
    // Leading zeros and the case of the V don't count, so different spellings of one version
    // compare equal.
    EXPECT_EQ(0, VersionLibrary::compareVersions("V17.04.tar", "v17.4.tar"));
}

TEST(VersionListing, ParsesIndexPages)
{
    struct Case {
        const char* what;
        QByteArray page;
        // The expected return value of parseListing(). It is true in each row, also for the broken
        // page and the one without links of ours: finding nothing is an empty listing, not an
        // error.
        bool wellFormed;
        QStringList archives;
        QStringList categories;
        // Set when the page has a V17 folder and no archives. That folder is reported here and not
        // among the categories, since it is a step on the way to archives.
        bool v17;
    };
    // Some rows hold more than their title says: in the Apache page %20 in a link becomes a space
    // in the name, and the link to the parent folder is no category. In the nginx page the archive
    // beside the V17 folder leaves `v17` false.
    const Case cases[] = {
        {"one rar", IndexServer::indexPage("/monitor/a/", {}, {"V17.4.0.18.rar"}), true, {"V17.4.0.18.rar"},
            {}, false},
        {"whole names of tar.gz and tar.xz",
            IndexServer::indexPage("/monitor/a/", {}, {"V17.1.tar.gz", "v17.2.tar.xz"}), true,
            {"V17.1.tar.gz", "v17.2.tar.xz"}, {}, false},
        {"names not beginning with V17",
            IndexServer::indexPage("/monitor/a/", {}, {"X17.1.tar.gz", "17.rar"}), true, {}, {}, false},
        {"directories", IndexServer::indexPage("/monitor/", {"cat", "V17", "Vx"}, {}), true, {}, {"cat"},
            true},
        {"archives win over directories", IndexServer::indexPage("/monitor/", {"cat"}, {"v17.tar"}), true,
            {"v17.tar"}, {}, false},
        {"signatures beside the archives",
            IndexServer::indexPage("/monitor/a/", {}, {"V17.1.tar.gz", "V17.1.tar.gz.sig", "V17.2.rar.sig"}),
            true, {"V17.1.tar.gz"}, {}, false},
        // Read by its links, as the common servers write them (not XML): the
        // link names no archive, whatever the text says.
        {"not well-formed", "<html><body><pre><a href=\"x\">V17.rar</a></body>", true, {}, {}, false},
        {"Apache",
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n <head>\n  <title>Index of "
            "/monitor/a</title>\n </head>\n <body>\n<h1>Index of /monitor/a</h1>\n  <table>\n   <tr><th "
            "valign=\"top\"><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th><th><a "
            "href=\"?C=N;O=D\">Name</a></th>"
            "</tr>\n   <tr><th colspan=\"5\"><hr></th></tr>\n<tr><td valign=\"top\"><img "
            "src=\"/icons/back.gif\" "
            "alt=\"[PARENTDIR]\"></td><td><a href=\"/monitor/\">Parent Directory</a></td></tr>\n<tr><td><img "
            "src=\"/icons/compressed.gif\" alt=\"[   ]\"></td><td><a "
            "href=\"V17.4.0.18.tar.gz\">V17.4.0.18.tar.gz</a>"
            "</td><td align=\"right\">2026-03-02 10:15  </td><td align=\"right\"> 58M</td></tr>\n<tr><td><a "
            "href=\"V17.4.0.18.tar.gz.sig\">V17.4.0.18.tar.gz.sig</a></td></tr>\n<tr><td><a "
            "href=\"V17.4.0.19%20beta.rar\">V17.4.0.19 beta.rar</a></td></tr>\n   <tr><th "
            "colspan=\"5\"><hr></th>"
            "</tr>\n</table>\n<address>Apache/2.4.57 (Debian) Server at 127.0.0.1 Port "
            "80</address>\n</body></html>\n",
            true, {"V17.4.0.18.tar.gz", "V17.4.0.19 beta.rar"}, {}, false},
        {"Python http.server",
            "<!DOCTYPE HTML>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Directory listing "
            "for "
            "/monitor/</title>\n</head>\n<body>\n<h1>Directory listing for "
            "/monitor/</h1>\n<hr>\n<ul>\n<li><a "
            "href=\"mould/\">mould/</a></li>\n<li><a href=\"product/\">product/</a></li>\n<li><a "
            "href=\"V17/\">V17/</a></li>\n<li><a href=\"Vold/\">Vold/</a></li>\n<li><a "
            "href=\"notes.txt\">notes.txt</a>"
            "</li>\n</ul>\n<hr>\n</body>\n</html>\n",
            true, {}, {"mould", "product"}, true},
        {"nginx", IndexServer::indexPage("/monitor/a/", {"V17"}, {"v17.5.0.1.tar.xz"}), true,
            {"v17.5.0.1.tar.xz"}, {}, false},
        {"nothing of ours", "<html><body><p>maintenance</p></body></html>", true, {}, {}, false},
    };
    for (const Case& c : cases) {
        // A new listing for each row, so nothing found on one page can show up in the result of
        // the next.
        VersionLibrary::Listing listing;
        EXPECT_EQ(c.wellFormed, VersionLibrary::parseListing(c.page, listing)) << c.what;
        EXPECT_EQ(c.archives, listing.archives) << c.what;
        EXPECT_EQ(c.categories, listing.categories) << c.what;
        EXPECT_EQ(c.v17, listing.v17) << c.what;
    }
}

TEST_F(VersionServer, AServerThatDoesNotAnswerInOneSecondLowersTheNetworkFlag)
{
    // Set before load(), which must then return by its own time limit, with no columns.
    server.silent = true;
    auto versions = library();
    EXPECT_FALSE(versions->load());
    EXPECT_FALSE(versions->reachable());
    EXPECT_TRUE(versions->columns().isEmpty());
}

TEST_F(VersionServer, AGoodDownloadIsStagedAfterExactlyOneBackup)
{
    ASSERT_TRUE(packages::make(QStringLiteral("served.tar.gz"),
        {{QStringLiteral("moldmonitor"), "new program"}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    ASSERT_TRUE(packages::sign(QStringLiteral("served.tar.gz")));
    const QByteArray package = testsupport::readFile(QStringLiteral("served.tar.gz"));
    server.bodies.insert(QStringLiteral("/monitor/product/V17.4.0.18.tar.gz"), package);
    server.bodies.insert(QStringLiteral("/monitor/product/V17.4.0.18.tar.gz.sig"),
        testsupport::readFile(QStringLiteral("served.tar.gz.sig")));
    // A staged package of another kind from an earlier choice. It has to go when the new one is
    // staged, or two packages would wait side by side.
    testsupport::writeFile(QStringLiteral("install/newupdate.rar"), "an older choice");
    auto versions = library();
    ASSERT_TRUE(versions->load());

    qint64 received = 0;
    // The callback keeps just the last amount reported, which must be the size of the whole
    // package.
    EXPECT_EQ(VersionLibrary::Download::Done,
        versions->download(
            QStringLiteral("V17.4.0.18.tar.gz"), [&](qint64 done, qint64) { received = done; }));
    EXPECT_EQ(package.size(), received);
    EXPECT_EQ(package, testsupport::readFile(QStringLiteral("install/newupdate.tar.gz")));
    EXPECT_EQ(testsupport::readFile(QStringLiteral("served.tar.gz.sig")),
        testsupport::readFile(QStringLiteral("install/newupdate.tar.gz.sig")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("install/newupdate.rar")));
    // One entry means two things: the new backup was made once, and the one from 2020 was removed.
    EXPECT_EQ(QStringList{"install-2025-03-14-09.26.53.tar.gz"}, versions->backups());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("backups/notes.tar.gz")));
    QProcess tar;
    // With --force-local, GNU tar reads a name with a colon as a local file; otherwise it would
    // take the part before the colon for a host.
    tar.start(QStringLiteral("tar"),
        {QStringLiteral("--force-local"), QStringLiteral("-tzf"),
            QStringLiteral("backups/install-2025-03-14-09.26.53.tar.gz")});
    ASSERT_TRUE(tar.waitForFinished(10000));
    const QString members = QString::fromUtf8(tar.readAllStandardOutput());
    EXPECT_TRUE(members.contains(QStringLiteral("install/PARAM.db"))) << members.toStdString();
    // The arriving package is kept under this name inside `install`, the very folder being packed,
    // so the backup has to leave it out.
    EXPECT_FALSE(members.contains(QStringLiteral(".newupdate.download"))) << members.toStdString();
}

// Incompressible bytes of a package body, so sizes on the wire are the file's.
QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    // A fixed start gives the same bytes in each run. The unsigned product wraps at 32 bits, which
    // is well defined.
    quint32 x = 2027;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after a short
        // period and would compress well.
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// The disk's room: an announced size past the low mark is not begun, and a
// disk that fills while the package arrives stops it there. Neither leaves a
// file, a backup or a staged package behind.
TEST_F(VersionServer, ADownloadNeverTakesTheDiskBelowItsLowMark)
{
    // 3 << 20 bytes of noise stay about 3 MB in the archive, more than the free space the first
    // case reports.
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("big.tar.gz"),
        {{QStringLiteral("moldmonitor"), noise(3 << 20)}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    server.bodies.insert(
        QStringLiteral("/monitor/product/V17.4.0.18.tar.gz"), testsupport::readFile("big.tar.gz"));
    server.bodies.insert(
        QStringLiteral("/monitor/product/V17.4.0.18.tar.gz.sig"), testsupport::readFile("big.tar.gz.sig"));
    const qint64 mb = 1 << 20;
    struct Case {
        const char* what;
        // Answers how many bytes are free; `call` counts the questions from 0, so a case can
        // change its answer during the transfer.
        std::function<qint64(int call)> free;
    };
    // With the low mark at 1 MB, the first case has 2 MB free for a package of 3 MB and must
    // refuse at once. The second has 100 MB at the first question, so the transfer begins, and
    // then half a megabyte, which is below the mark.
    const Case cases[] = {
        {"announced past the low mark", [mb](int) { return 2 * mb; }},
        {"the disk fills while it arrives", [mb](int call) { return call == 0 ? 100 * mb : mb / 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = settings();
        s.lowSpace_bytes = mb;
        // The settings are copied, and freeBytes with them; the shared counter makes the copies
        // count together.
        auto calls = std::make_shared<int>(0);
        s.freeBytes = [calls, c] { return c.free((*calls)++); };
        VersionLibrary versions(
            s, QStringLiteral("install"), [] { return QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)); });
        ASSERT_TRUE(versions.load());
        EXPECT_EQ(VersionLibrary::Download::NoRoom, versions.download(QStringLiteral("V17.4.0.18.tar.gz")));
        EXPECT_GT(versions.roomNeeded_MB(), 0);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("install/.newupdate.download")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("install/newupdate.tar.gz")));
        // The backup from 2020 must still be there as well: a refused download may not replace it.
        EXPECT_EQ(QStringList{"install-2020-01-01-08:00:00.tar.gz"}, versions.backups()) << "no backup made";
    }
}

// The time limit is for silence, not for the whole transfer: a package that
// keeps coming slowly arrives however long it takes; one that stops is given up.
TEST_F(VersionServer, ASlowDownloadArrivesAndAStalledOneIsGivenUp)
{
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("slow.tar.gz"),
        {{QStringLiteral("moldmonitor"), noise(60000)}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    const QString path = QStringLiteral("/monitor/product/V17.4.0.18.tar.gz");
    server.bodies.insert(path, testsupport::readFile("slow.tar.gz"));
    server.bodies.insert(path + QStringLiteral(".sig"), testsupport::readFile("slow.tar.gz.sig"));
    server.trickle.insert(path);
    server.chunk_bytes = 4096; // about 15 chunks, 50 ms apart: 750 ms in all
    auto s = settings();
    // Longer than the 50 ms between chunks and shorter than the 750 ms of the whole transfer, so a
    // limit on the total time would fail this test.
    s.downloadTimeout_ms = 300;
    s.lowSpace_bytes = 0;
    {
        VersionLibrary versions(
            s, QStringLiteral("install"), [] { return QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)); });
        ASSERT_TRUE(versions.load());
        EXPECT_EQ(VersionLibrary::Download::Done, versions.download(QStringLiteral("V17.4.0.18.tar.gz")));
        EXPECT_EQ(testsupport::readFile("slow.tar.gz"), testsupport::readFile("install/newupdate.tar.gz"));
        EXPECT_EQ(QStringList{"install-2025-03-14-09.26.53.tar.gz"}, versions.backups())
            << "no colon in the name";
    }
    // Clears away the package staged by the first download. Otherwise the last check would find
    // that file and say nothing about the stalled one.
    UpdateStaging(QStringLiteral("install")).removeStaged();
    server.stallAfterHalf = true;
    // A later time than in the first part, so a backup made here could not take the name of the
    // earlier one.
    VersionLibrary versions(
        s, QStringLiteral("install"), [] { return QDateTime(QDate(2025, 3, 14), QTime(9, 30, 0)); });
    ASSERT_TRUE(versions.load());
    EXPECT_EQ(VersionLibrary::Download::Stalled, versions.download(QStringLiteral("V17.4.0.18.tar.gz")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("install/.newupdate.download")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("install/newupdate.tar.gz")));
}

// Without a backup folder set, the backup goes where the monitor's user may
// write in the package's layout: inside the installation, never into itself.
TEST_F(VersionServer, TheDefaultBackupFolderIsInsideTheInstallation)
{
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("served.tar.gz"),
        {{QStringLiteral("moldmonitor"), "new program"}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    server.bodies.insert(
        QStringLiteral("/monitor/product/V17.4.0.18.tar.gz"), testsupport::readFile("served.tar.gz"));
    server.bodies.insert(
        QStringLiteral("/monitor/product/V17.4.0.18.tar.gz.sig"), testsupport::readFile("served.tar.gz.sig"));
    auto s = settings();
    s.backupDir.clear();
    s.lowSpace_bytes = 0;
    // The second round is the one that matters: version-backup then already holds a backup, which
    // must be kept out of the new archive and replaced by it.
    for (int round = 0; round < 2; ++round) {
        VersionLibrary versions(s, QStringLiteral("install"),
            [round] { return QDateTime(QDate(2025, 3, 14), QTime(9, 26 + round, 53)); });
        ASSERT_TRUE(versions.load());
        EXPECT_EQ(VersionLibrary::Download::Done, versions.download(QStringLiteral("V17.4.0.18.tar.gz")));
        EXPECT_EQ(
            QFileInfo(QStringLiteral("install/version-backup")).absoluteFilePath(), versions.backupDir());
        // Fatal, because first() below needs an entry.
        ASSERT_EQ(1, versions.backups().size());
        QProcess tar;
        // No --force-local here: the name has no colon, so plain tar opens it too.
        tar.start(QStringLiteral("tar"),
            {QStringLiteral("-tzf"), QStringLiteral("install/version-backup/") + versions.backups().first()});
        ASSERT_TRUE(tar.waitForFinished(10000));
        const QString members = QString::fromUtf8(tar.readAllStandardOutput());
        EXPECT_TRUE(members.contains(QStringLiteral("install/PARAM.db"))) << members.toStdString();
        EXPECT_FALSE(members.contains(QStringLiteral("version-backup"))) << "the backup holds no backup";
    }
}

TEST_F(VersionServer, AFailedOrUnsignedDownloadChangesNothing)
{
    using Download = VersionLibrary::Download;
    struct Case {
        const char* what;
        QString name;
        Download expected;
        std::function<void(IndexServer&, const QString& path)> serve;
    };
    // A body served with its signature beside it, as the maker publishes one.
    auto serveSigned = [](IndexServer& s, const QString& path, const QByteArray& body) {
        testsupport::writeFile(QStringLiteral("body"), body);
        // A fatal failure here leaves only this lambda; the test is marked failed, but its loop
        // goes on. ASSERT also needs the lambda to return nothing.
        ASSERT_TRUE(packages::sign(QStringLiteral("body")));
        s.bodies.insert(path, body);
        s.bodies.insert(path + QStringLiteral(".sig"), testsupport::readFile(QStringLiteral("body.sig")));
    };
    ASSERT_TRUE(packages::make(QStringLiteral("served.tar.gz"),
        {{QStringLiteral("moldmonitor"), "new program"}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    QByteArray big(300000, '\0');
    // The product is unsigned because 299999 * 7919 = 2375692081 is past the largest int,
    // 2147483647, but still fits in 32 unsigned bits.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((unsigned(i) * 7919u) >> 3);
    ASSERT_TRUE(packages::make(QStringLiteral("big.tar.gz"),
        {{QStringLiteral("moldmonitor"), big}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    const QByteArray served = testsupport::readFile(QStringLiteral("served.tar.gz"));
    // Unsigned is expected where the signature is absent or does not fit the package. The Failed
    // rows that serve a body give it a good signature, so the refusal must come from the transfer,
    // the content or the kind of archive.
    const Case cases[] = {
        {"cut midway", QStringLiteral("V17.4.0.18.tar.gz"), Download::Failed,
            [&](IndexServer& s, const QString& path) {
                serveSigned(s, path, testsupport::readFile(QStringLiteral("big.tar.gz")));
                s.cut.insert(path);
            }},
        {"not on the server", QStringLiteral("V17.4.0.18.tar.gz"), Download::Failed,
            [](IndexServer&, const QString&) {}},
        {"not a package", QStringLiteral("V17.4.0.18.tar.gz"), Download::Failed,
            [&](IndexServer& s, const QString& path) { serveSigned(s, path, "<html>maintenance</html>"); }},
        {"a kind the start cannot install", QStringLiteral("V17.4.0.19.rar"), Download::Failed,
            [&](IndexServer& s, const QString& path) { serveSigned(s, path, served); }},
        {"no signature on the server", QStringLiteral("V17.4.0.18.tar.gz"), Download::Unsigned,
            [&](IndexServer& s, const QString& path) { s.bodies.insert(path, served); }},
        {"the signature of another package", QStringLiteral("V17.4.0.18.tar.gz"), Download::Unsigned,
            [&](IndexServer& s, const QString& path) {
                serveSigned(s, path, testsupport::readFile(QStringLiteral("big.tar.gz")));
                // Replaces the body alone; the signature of the big package stays beside it and no
                // longer fits.
                s.bodies.insert(path, served);
            }},
        {"signed by an unknown key", QStringLiteral("V17.4.0.18.tar.gz"), Download::Unsigned,
            [&](IndexServer& s, const QString& path) {
                testsupport::writeFile(QStringLiteral("body"), served);
                // A correct signature of the right bytes, made with a key the installation was not
                // told to accept.
                ASSERT_TRUE(packages::sign(QStringLiteral("body"), packages::keys().stranger));
                s.bodies.insert(path, served);
                s.bodies.insert(
                    path + QStringLiteral(".sig"), testsupport::readFile(QStringLiteral("body.sig")));
            }},
    };
    // A package already waiting must survive a failed download; it is part of the state compared
    // below.
    testsupport::writeFile(QStringLiteral("install/newupdate.tar.gz"), "waiting");
    // Left out of the comparison because the cases write `body` and `body.sig` anew while they set
    // up the server.
    const QStringList scratch{
        QStringLiteral("served.tar.gz"), QStringLiteral("body"), QStringLiteral("body.sig")};
    // Taken after the last change to the setup, and covering the whole current directory, so a
    // leftover partial file, a new backup or a lost one would show.
    const auto before = MaintenanceFixture::files(QStringLiteral("."), scratch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the archive and, through the common beginning, its .sig, so that "not on the
        // server" and "no signature" don't find what an earlier case served. keys() returns a list
        // of its own, so removing inside the loop is allowed. The index page stays, as its path is
        // shorter.
        for (const QString& path : server.bodies.keys())
            if (path.startsWith(QStringLiteral("/monitor/product/") + c.name))
                server.bodies.remove(path);
        server.cut.clear();
        c.serve(server, QStringLiteral("/monitor/product/") + c.name);
        auto versions = library();
        ASSERT_TRUE(versions->load());
        EXPECT_EQ(c.expected, versions->download(c.name));
        EXPECT_EQ(before, MaintenanceFixture::files(QStringLiteral("."), scratch));
    }
}

} // namespace

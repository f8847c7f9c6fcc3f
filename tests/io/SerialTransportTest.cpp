#include "io/SerialTransport.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The working directory and a stand-in for /dev, with the names that exist.
TEST(SerialTransport, ResolvesComNameFromWorkingDirectoryLinkThenDevAliasThenTtyS)
{
    struct Case {
        std::string name;
        std::vector<QString> present; // relative to the test's working directory
        int comNumber;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"link in the working directory first", {"work/COM3", "dev/COM3", "dev/ttyS2"}, 3, "work/COM3"},
        {"then the udev alias", {"dev/COM3", "dev/ttyS2"}, 3, "dev/COM3"},
        {"then ttyS numbered from 0", {"dev/ttyS2"}, 3, "dev/ttyS2"},
        {"another port's link does not count", {"work/COM1", "dev/ttyS0"}, 2, "dev/ttyS1"},
        {"nothing there: the ttyS name, so the failure names it", {}, 1, "dev/ttyS0"},
    };
    // Both directories are made and removed for each case, so a file left by one case cannot
    // satisfy the next. The files are ordinary ones, because resolving only depends on which names
    // exist.
    for (const Case& c : cases) {
        QDir().mkpath("work");
        QDir().mkpath("dev");
        for (const QString& file : c.present)
            ASSERT_TRUE(testsupport::writeFile(file, {}));
        EXPECT_EQ(SerialTransport::resolvePortPath(
                      c.comNumber, QDir("work").absolutePath(), QDir("dev").absolutePath()),
            QDir::current().absoluteFilePath(c.expected))
            << c.name;
        QDir("work").removeRecursively();
        QDir("dev").removeRecursively();
    }
}

// The installation named the board's device: with its adapter unplugged the
// open fails, rather than sending the board's traffic to another port.
TEST(SerialTransport, DanglingLinkInWorkingDirectoryIsKeptNotPassedOver)
{
    QDir().mkpath("dev");
    ASSERT_TRUE(testsupport::writeFile("dev/COM2", {}));
    ASSERT_TRUE(testsupport::writeFile("dev/ttyS1", {}));
    ASSERT_TRUE(QFile::link(QDir::current().absoluteFilePath("gone"), "COM2"));
    EXPECT_EQ(SerialTransport::resolvePortPath(2, QDir::currentPath(), QDir("dev").absolutePath()),
        QDir::current().absoluteFilePath("COM2"));
}

// A udev alias vanishes with its adapter: once seen in a run, ttyS is not taken
// for it; a name that appears later is taken at the next lookup.
TEST(SerialTransport, LookupNeverFallsBelowTheMostPreferredNameSeen)
{
    QDir().mkpath("dev");
    ASSERT_TRUE(testsupport::writeFile("dev/ttyS0", {}));
    SerialTransport transport;
    const QString dev = QDir("dev").absolutePath();
    EXPECT_FALSE(transport.openCom(1, QDir::currentPath(), dev, false)); // a plain file: not a terminal
    EXPECT_EQ(transport.nextPath(), QDir(dev).absoluteFilePath("ttyS0"));
    ASSERT_TRUE(testsupport::writeFile("dev/COM1", {}));
    EXPECT_EQ(transport.nextPath(), QDir(dev).absoluteFilePath("COM1")) << "the alias appeared";
    EXPECT_FALSE(transport.reopen(false));
    ASSERT_TRUE(QFile::remove("dev/COM1"));
    EXPECT_EQ(transport.nextPath(), QDir(dev).absoluteFilePath("COM1")) << "the alias went away";
    EXPECT_EQ(transport.path(), QDir(dev).absoluteFilePath("COM1"));
}

TEST(SerialTransport, PortThatCannotBeOpenedStaysClosedAndWarns)
{
    QStringList warnings;
    // A handler lambda may not capture anything, so it reaches the local list through this static
    // pointer.
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
              if (type == QtWarningMsg)
                  *sink << message;
          });
    ASSERT_TRUE(testsupport::writeFile("COM4", "not a terminal"));

    // Two ways to fail: a path that does not exist, and a file that opens but is no terminal.
    const std::vector<QString> paths
        = {QDir::current().absoluteFilePath("missing/COM4"), QDir::current().absoluteFilePath("COM4")};
    for (const QString& path : paths) {
        SerialTransport transport;
        EXPECT_FALSE(transport.open(path)) << path.toStdString();
        EXPECT_FALSE(transport.isOpen());
        // A closed transport refuses writes and reads back nothing.
        EXPECT_FALSE(transport.write("x", 1));
        EXPECT_TRUE(transport.read(16, 1).isEmpty());
        ASSERT_FALSE(warnings.isEmpty());
        EXPECT_TRUE(warnings.last().contains(path)) << warnings.last().toStdString();
    }
    // The handler writes into a local list, so it must not stay installed after this function
    // returns.
    qInstallMessageHandler(previous);
}

} // namespace

// The panel's backlight switch over a fake /sys/class/backlight in the working
// directory: the file written directly, the device named or found, and a log
// line (once) when it cannot be switched.
#include "monitor/Backlight.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// A global, because the message handler is a plain function and can carry no state of its own.
QStringList logged;

// Keeps the text only and passes nothing on, so the tests can count the lines and search them.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

// The message handler belongs to the whole process: SetUp empties the log and puts keepLog in, and
// TearDown must give the former handler back, or later tests would go on writing into this log.
class BacklightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logged.clear();
        previous_ = qInstallMessageHandler(keepLog);
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

    // A device directory as the kernel shows it: its switch and its type.
    static void device(const QString& name, const QByteArray& type)
    {
        // A device starts switched on: in bl_power "0" is on and "1" is off, the reverse of the
        // bool that setPower() takes.
        ASSERT_TRUE(
            testsupport::writeFile(QStringLiteral("sys/") + name + QStringLiteral("/bl_power"), "0\n"));
        // An empty type leaves the type file out, which is how the late device below is made.
        if (!type.isEmpty()) {
            ASSERT_TRUE(
                testsupport::writeFile(QStringLiteral("sys/") + name + QStringLiteral("/type"), type + "\n"));
        }
    }
    // The bytes come back with their line end, so the tests compare with "1\n" and "0\n".
    static QByteArray power(const QString& name)
    {
        return testsupport::readFile(QStringLiteral("sys/") + name + QStringLiteral("/bl_power"));
    }
    // An empty name lets the backlight look for a device itself. The fake sys directory takes the
    // place of the kernel's.
    static SysfsBacklight light(const QString& named = {})
    {
        return SysfsBacklight(
            SysfsBacklight::Settings{named}, QDir::current().filePath(QStringLiteral("sys")));
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(BacklightTest, WritesTheSwitchOfTheDeviceFoundOrNamed)
{
    device(QStringLiteral("acpi_video0"), "firmware");
    device(QStringLiteral("amdgpu_bl0"), "raw");
    device(QStringLiteral("pwm-backlight"), "platform");
    const struct {
        const char* named;
        const char* written;
    } cases[] = {
        {"", "acpi_video0"}, // firmware before platform before raw
        {"amdgpu_bl0", "amdgpu_bl0"},
        {"pwm-backlight", "pwm-backlight"},
    };
    // The light is switched off and on again, so a case leaves its device at "0" for the next one
    // and for the check of "none" below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        SysfsBacklight backlight = light(QString::fromLatin1(c.named));
        backlight.setPower(false);
        EXPECT_EQ("1\n", power(QString::fromLatin1(c.written)));
        backlight.setPower(true);
        EXPECT_EQ("0\n", power(QString::fromLatin1(c.written)));
    }
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();

    // "none" leaves every device alone, without a word.
    SysfsBacklight none = light(QStringLiteral("none"));
    // Were "none" taken for an empty name, acpi_video0 would now read "1".
    none.setPower(false);
    for (const char* device : {"acpi_video0", "amdgpu_bl0", "pwm-backlight"})
        EXPECT_EQ("0\n", power(QString::fromLatin1(device)));
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(BacklightTest, ReadsTheDeviceFromTheInstallationSettings)
{
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("moldmonitor.ini"), "[display]\nbacklight=panel1\n"));
    EXPECT_EQ(QStringLiteral("panel1"), SysfsBacklight::Settings::read().device);
    // The file is written anew without a [display] section. The empty device that read() then
    // returns is the setting that makes the backlight search for itself.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("moldmonitor.ini"), "[fleet]\nenabled=false\n"));
    EXPECT_TRUE(SysfsBacklight::Settings::read().device.isEmpty());
}

TEST_F(BacklightTest, SaysOnceWhyItCannotAndAgainWhenItWorks)
{
    // This switch lies beside sys, where the name "../outside" would lead if it were simply joined
    // to the path. It must still read "0" after the cases.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("outside/bl_power"), "0\n"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("sys")));
    const struct {
        const char* named;
        const char* why;
    } cases[] = {
        {"", "no backlight device under"},
        {"intel_backlight", "intel_backlight named in [display] is not under"},
        {"../outside", "is not a device name"},
        {"..", "is not a device name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        logged.clear();
        // Three failed switches give one line. What has been said is remembered per backlight: a
        // new one speaks up again, as the search after the cases shows by logging a reason the
        // first case already gave.
        SysfsBacklight backlight = light(QString::fromLatin1(c.named));
        backlight.setPower(false);
        backlight.setPower(true);
        backlight.setPower(false);
        ASSERT_EQ(1, logged.size()) << logged.join('\n').toStdString();
        EXPECT_TRUE(logged.first().contains(QString::fromLatin1(c.why))) << logged.first().toStdString();
    }
    EXPECT_EQ("0\n", testsupport::readFile(QStringLiteral("outside/bl_power")));

    // A driver that comes late is found on the next switch, and the log says so.
    logged.clear();
    SysfsBacklight backlight = light();
    backlight.setPower(false);
    // The device appears after the backlight was made and after its first failed switch, so the
    // search has to run again at the next one. It has no type file and is taken all the same.
    device(QStringLiteral("late"), "");
    backlight.setPower(false);
    EXPECT_EQ("1\n", power(QStringLiteral("late")));
    // One line for the failed first switch and one for the recovery.
    ASSERT_EQ(2, logged.size()) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.at(1).contains(QStringLiteral("again")));
}

TEST_F(BacklightTest, ASwitchThatCannotBeWrittenIsLogged)
{
    // A switch that will not open, even for root: a directory in its place.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("sys/panel/bl_power")));
    // The device is found, since its directory is there, so the failure comes from opening the
    // switch and not from the search.
    SysfsBacklight backlight = light();
    backlight.setPower(false);
    ASSERT_EQ(1, logged.size());
    EXPECT_TRUE(logged.first().contains(QStringLiteral("bl_power cannot be opened")))
        << logged.first().toStdString();
}

} // namespace

/*
 * Checks which level a login entry gives, 2 for the advanced code, 1 for the operator password and
 * 0 otherwise, and how the advanced code gets from its settings file to a digest. Both parts are
 * tables of cases that end in loginLevelForEntry() with a fixed time, because under protection the
 * code must be followed by month, day and hour. The case names become test names, so they must be
 * unique and hold only letters, digits and underscores.
 */
#include "app/OperatorLogin.h"
#include "app/OperatorPassword.h"
#include "app/SystemParams.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct LoginCase {
    const char* name;
    bool protection; // parameter 131
    const char* stored; // operator password
    const char* entered;
    const char* advanced; // the installation's advanced code
    int level;
};

class LoginLevel : public testing::TestWithParam<LoginCase> { };

// Every case runs twice: with the advanced code as the digest the settings file
// keeps and as a clear value of a hand-edited file.
TEST_P(LoginLevel, AdvancedCodeThenOperatorPasswordElseNothing)
{
    const LoginCase c = GetParam();
    SystemParams params;
    params[131] = c.protection ? 1 : 0;
    setOperatorPassword(params, QString::fromLatin1(c.stored));
    // The stamp for this moment is 070409. Half a minute before ten still counts as hour 09, so
    // 9461070409 is accepted and 9461070408 is not.
    const QDateTime now(QDate(2026, 7, 4), QTime(9, 59, 30));
    const QByteArray clear(c.advanced);
    // An empty code stays empty instead of being hashed: empty means that no advanced login
    // exists, while a digest would stand for a code.
    const QString digest = clear.isEmpty() ? QString() : QString::fromLatin1(hashOperatorPassword(clear));
    for (const QString& advanced : {QString::fromLatin1(clear), digest}) {
        EXPECT_EQ(loginLevelForEntry(QString::fromLatin1(c.entered), params, advanced, now), c.level)
            << (advanced == digest ? "digest" : "clear");
    }
}

// Protection changes what has to be typed in both directions: with it on, 9461 alone gives 0, and
// with it off, 9461070409 gives 0. The operator password needs no stamp even under protection. An
// empty entry matches an empty operator password but never an empty advanced code.
INSTANTIATE_TEST_SUITE_P(Table, LoginLevel,
    testing::Values(LoginCase{"ProtectedCodeWithMonthDayHour", true, "2468", "9461070409", "9461", 2},
        LoginCase{"ProtectedCodeFromTheHourBefore", true, "2468", "9461070408", "9461", 0},
        LoginCase{"ProtectedCodeAloneIsNotEnough", true, "2468", "9461", "9461", 0},
        LoginCase{"ProtectedHourStampAloneIsNotEnough", true, "2468", "070409", "9461", 0},
        LoginCase{"UnprotectedCodeAlone", false, "2468", "9461", "9461", 2},
        LoginCase{"UnprotectedCodeWithHourIsWrong", false, "2468", "9461070409", "9461", 0},
        LoginCase{"OperatorPassword", true, "2468", "2468", "9461", 1},
        LoginCase{"WrongEntry", true, "2468", "2469", "9461", 0},
        LoginCase{"EmptyStoredPasswordAndEmptyEntry", false, "", "", "9461", 1},
        LoginCase{"NoAdvancedCodeSetGrantsNoAdvancedLogin", false, "2468", "", "", 0}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

struct CodeFileCase {
    const char* name;
    const char* file; // nullptr: no file
    const char* accepted; // typed with protection off; nullptr: advanced login off
    const char* refused;
};

class AdvancedCodeFile : public testing::TestWithParam<CodeFileCase> { };

// The file ends up holding a digest that accepts the right code, never the code itself.
TEST_P(AdvancedCodeFile, LoadsTheCodeAndKeepsOnlyItsDigest)
{
    const CodeFileCase c = GetParam();
    if (c.file) {
        ASSERT_TRUE(testsupport::writeFile(QStringLiteral("login.ini"), c.file));
    }
    const QString code = loadAdvancedLoginCode(QStringLiteral("login.ini"));
    SystemParams params;
    params[131] = 0;
    setOperatorPassword(params, QStringLiteral("2468"));
    const QDateTime now(QDate(2026, 7, 4), QTime(9, 0));
    // An empty string from the loader means that advanced login is off, so there is no digest to
    // check, only that the refused code gives nothing.
    if (!c.accepted) {
        EXPECT_TRUE(code.isEmpty());
    } else {
        EXPECT_TRUE(isHashedOperatorPassword(code.toLatin1()));
        EXPECT_EQ(loginLevelForEntry(QString::fromLatin1(c.accepted), params, code, now), 2);
        const QByteArray written = testsupport::readFile(QStringLiteral("login.ini"));
        EXPECT_TRUE(written.contains(code.toLatin1())) << written.constData();
        EXPECT_FALSE(written.contains("advancedCode=" + QByteArray(c.accepted))) << written.constData();
        // Hashing again on the second load would use a new salt and would accept the digest's text
        // instead of the code.
        EXPECT_EQ(loadAdvancedLoginCode(QStringLiteral("login.ini")), code) << "a digest is kept as it is";
    }
    EXPECT_EQ(loginLevelForEntry(QString::fromLatin1(c.refused), params, code, now), 0);
}

// A missing line and an empty value are different: the first falls back to the factory code, the
// second switches the login off. Spaces around '=' are not part of the code.
INSTANTIATE_TEST_SUITE_P(Table, AdvancedCodeFile,
    testing::Values(CodeFileCase{"MissingFileGivesTheFactoryCode", nullptr, "5728", "9461"},
        CodeFileCase{"ClearCodeIsTurnedIntoItsDigest", "# machine 7\nadvancedCode = 9461\n", "9461", "5728"},
        CodeFileCase{"FileWithoutTheLineGivesTheFactoryCode", "# nothing here\n", "5728", "9461"},
        CodeFileCase{"EmptyValueSwitchesAdvancedLoginOff", "advancedCode=\n", nullptr, "5728"}),
    [](const testing::TestParamInfo<CodeFileCase>& info) { return std::string(info.param.name); });

} // namespace

#include "app/OperatorLogin.h"
#include "app/OperatorPassword.h"
#include "app/SystemParams.h"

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

TEST_P(LoginLevel, AdvancedCodeThenOperatorPasswordElseNothing)
{
    const LoginCase c = GetParam();
    SystemParams params;
    params[131] = c.protection ? 1 : 0;
    setOperatorPassword(params, QString::fromLatin1(c.stored));
    const QDateTime now(QDate(2026, 7, 4), QTime(9, 59, 30));
    EXPECT_EQ(
        loginLevelForEntry(QString::fromLatin1(c.entered), params, QString::fromLatin1(c.advanced), now),
        c.level);
}

INSTANTIATE_TEST_SUITE_P(Table, LoginLevel,
    testing::Values(LoginCase{"ProtectedCodeWithMonthDayHour", true, "2468", "9461070409", "9461", 2},
        LoginCase{"ProtectedCodeFromTheHourBefore", true, "2468", "9461070408", "9461", 0},
        LoginCase{"ProtectedCodeAloneIsNotEnough", true, "2468", "9461", "9461", 0},
        LoginCase{"UnprotectedCodeAlone", false, "2468", "9461", "9461", 2},
        LoginCase{"UnprotectedCodeWithHourIsWrong", false, "2468", "9461070409", "9461", 0},
        LoginCase{"OperatorPassword", true, "2468", "2468", "9461", 1},
        LoginCase{"WrongEntry", true, "2468", "2469", "9461", 0},
        LoginCase{"EmptyStoredPasswordAndEmptyEntry", false, "", "", "9461", 1},
        LoginCase{"NoAdvancedCodeSetGrantsNoAdvancedLogin", false, "2468", "", "", 0}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

} // namespace

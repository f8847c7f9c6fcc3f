/*
 * Round-trips the interlock state through a text file of key=value lines, and checks that a
 * missing or damaged file loads as a default-constructed state.
 */
#include "monitor/InterlockMemory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kFile = QStringLiteral("interlocks.txt");

TEST(InterlockMemory, SavedStateLoadsBackAndAMissingFileHoldsNothing)
{
    // Needs the file to be absent at this point, so this check has to come before the save below.
    EXPECT_EQ(InterlockMemory::load(kFile), InterlockMemory{});
    InterlockMemory held;
    held.mouldNgHeld = true;
    // Odd on purpose: an even held detection such as 2 is rejected as damage in the next test,
    // while the alarm detection may be even.
    held.heldDetect = 3;
    held.alarmOpen = true;
    held.alarmDetect = 2;
    ASSERT_TRUE(held.save(kFile));
    EXPECT_EQ(InterlockMemory::load(kFile), held);
}

TEST(InterlockMemory, DamagedFilesHoldNothing)
{
    // In the last three cases the first line is valid on its own, so one bad detection number must
    // discard the whole state, flag included.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not a number", "mould_ng_held=yes\n"},
        {"no equals sign", "mould_ng_held\n"},
        {"held detection is a product detection", "mould_ng_held=1\nheld_detect=2\n"},
        {"alarm detection out of range", "alarm_open=1\nalarm_detect=8\n"},
        {"negative detection", "alarm_open=1\nalarm_detect=-1\n"},
    };
    for (const auto& [name, content] : cases) {
        ASSERT_TRUE(testsupport::writeFile(kFile, content));
        EXPECT_EQ(InterlockMemory::load(kFile), InterlockMemory{}) << name;
    }
}

TEST(InterlockMemory, SaveIntoAFolderThatIsNotThereFails)
{
    // The folder is not created on demand; the failure shows only in the returned false.
    EXPECT_FALSE(InterlockMemory{}.save(QStringLiteral("missing/interlocks.txt")));
}

} // namespace

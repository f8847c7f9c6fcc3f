#include "app/TextFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

// count.txt, time.txt and restime.txt are a few bytes: a full disk fails only
// the last flush of their write, which must still leave the old content.
TEST(TextFile, AWriteThatFindsTheDiskFullLeavesTheOldContent)
{
    ASSERT_TRUE(textfile::writeAtomically(QStringLiteral("count.txt"), "1 2 "));
    const QByteArray next("10 20 30 40 50 60 70 80 90 100 110 120 130 140 150 160 ");
    bool written = true;
    {
        testsupport::FileSizeLimit disk(8);
        written = textfile::writeAtomically(QStringLiteral("count.txt"), next);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(testsupport::readFile(QStringLiteral("count.txt")), QByteArray("1 2 "));
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{QStringLiteral("count.txt")}) << "no remnant";

    EXPECT_TRUE(textfile::writeAtomically(QStringLiteral("count.txt"), next));
    EXPECT_EQ(testsupport::readFile(QStringLiteral("count.txt")), next);
}

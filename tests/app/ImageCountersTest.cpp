/*
 * Writes per-camera totals and NG counts to count.txt, reads them back, and checks what a read
 * leaves when the file is damaged or absent. One object writes and a second one reads, so only the
 * file can carry the values between them. Damaged contents go to disk directly and are read into
 * an object that already holds numbers.
 */
#include "app/ImageCounters.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(ImageCounters, WriteThenReadGivesTheSameSixteenValues)
{
    ImageCounters counters;
    for (int camera = 0; camera < ImageCounters::kCameras; ++camera)
        counters.set(camera, 1000 * (camera + 1), camera);
    // Two images for camera 2, one of them NG: its total goes from 3000 to 3002 and its NG count
    // from 2 to 3, the third pair in the text below.
    counters.addImage(2, true);
    counters.addImage(2, false);
    ASSERT_TRUE(counters.write());
    EXPECT_EQ(QByteArray("1000 0 2000 1 3002 3 4000 3 5000 4 6000 5 7000 6 8000 7 "),
        testsupport::readFile(QStringLiteral("count.txt")));

    ImageCounters read;
    ASSERT_TRUE(read.read());
    for (int camera = 0; camera < ImageCounters::kCameras; ++camera) {
        EXPECT_EQ(counters.total(camera), read.total(camera));
        EXPECT_EQ(counters.ng(camera), read.ng(camera));
    }
}

struct DamagedCase {
    const char* content;
    int32_t total1, ng1, total2, ng8;
    bool clean;
};

class DamagedCountFile : public testing::TestWithParam<DamagedCase> { };

TEST_P(DamagedCountFile, KeepsTheGoodValuesAndZeroesTheRest)
{
    const DamagedCase c = GetParam();
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("count.txt"), c.content));
    ImageCounters counters;
    counters.set(0, 77, 77); // nothing survives from before the read
    EXPECT_EQ(c.clean, counters.read());
    EXPECT_EQ(c.total1, counters.total(0));
    EXPECT_EQ(c.ng1, counters.ng(0));
    EXPECT_EQ(c.total2, counters.total(1));
    EXPECT_EQ(c.ng8, counters.ng(7));
}

// The position decides the field: the x in the fifth case zeroes only camera 0's NG count, and 6
// still lands as camera 1's total. The numbers 100000001 and -3 are out of range and become 0, yet
// read() returns true; 100000000 is kept.
INSTANTIATE_TEST_SUITE_P(ImageCounters, DamagedCountFile,
    testing::Values(DamagedCase{"5 1 6 0 0 0 0 0 0 0 0 0 0 0 0 2 ", 5, 1, 6, 2, true},
        DamagedCase{"5 1 6 0 0 0 0 0 0 0 0 0 0 0 0 2\n", 5, 1, 6, 2, true},
        DamagedCase{"100000001 100000000 6 0 0 0 0 0 0 0 0 0 0 0 0 -3 ", 0, 100000000, 6, 0, true},
        DamagedCase{"5 1 6", 5, 1, 6, 0, false},
        DamagedCase{"5 x 6 0 0 0 0 0 0 0 0 0 0 0 0 2 ", 5, 0, 6, 2, false},
        DamagedCase{"\xff\xfe\x00garbage", 0, 0, 0, 0, false}, DamagedCase{"", 0, 0, 0, 0, false}));

TEST(ImageCounters, MissingFileStartsAtZero)
{
    ImageCounters counters;
    counters.set(3, 9, 9);
    EXPECT_FALSE(counters.read());
    EXPECT_EQ(0, counters.total(3));
    EXPECT_FALSE(QFile::exists(QStringLiteral("count.txt")));
}

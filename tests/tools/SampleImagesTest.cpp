#include "tests/support/TestSupport.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// The simulated cameras copy these files' pixel bytes into a monochrome frame
// without conversion, so the bytes themselves must be the grey levels.
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QString samplePath(const char* folder, int index)
{
    return testsupport::binaryDir() + QStringLiteral("/samples/%1/template%2.bmp").arg(folder).arg(index);
}

// Grey levels as the simulated camera would copy them (row after row, no padding).
std::vector<unsigned char> rawFrame(const QImage& image)
{
    std::vector<unsigned char> frame;
    frame.reserve(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        frame.insert(frame.end(), row, row + image.width());
    }
    return frame;
}

class SampleImages : public testing::TestWithParam<const char*> { };

TEST_P(SampleImages, AreFullFramesWhoseBytesAreGreyLevels)
{
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const QImage image(samplePath(GetParam(), index));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(kWidth, kHeight));
        ASSERT_TRUE(image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Grayscale8)
            << image.format();
        EXPECT_EQ(image.bytesPerLine(), kWidth);
        if (image.format() == QImage::Format_Indexed8) {
            const QVector<QRgb> table = image.colorTable();
            ASSERT_EQ(table.size(), 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(table[i], qRgb(i, i, i)) << "palette entry " << i;
        }
        // A real scene: dark holes, bright steel, plenty in between.
        const std::vector<unsigned char> frame = rawFrame(image);
        const auto [lo, hi] = std::minmax_element(frame.begin(), frame.end());
        EXPECT_LT(*lo, 40);
        EXPECT_GT(*hi, 180);
    }
}

// The stuck part must stand out for the defect detector, in one place, while
// everything else only differs by sensor noise.
TEST_P(SampleImages, StuckPartChangesOneCompactAreaAndNothingElse)
{
    const QImage clean(samplePath(GetParam(), 0));
    const QImage stuck(samplePath(GetParam(), 1));
    ASSERT_FALSE(clean.isNull());
    ASSERT_FALSE(stuck.isNull());
    ASSERT_EQ(clean.size(), stuck.size());
    const std::vector<unsigned char> a = rawFrame(clean);
    const std::vector<unsigned char> b = rawFrame(stuck);

    constexpr int kChanged = 30; // grey levels; sensor noise stays far below
    QRect changedBox;
    long changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            if (std::abs(int(a[i]) - int(b[i])) > kChanged) {
                ++changed;
                changedBox |= QRect(x, y, 1, 1);
            }
        }
    EXPECT_GE(changed, 3000);
    EXPECT_LE(changedBox.width(), kWidth / 4);
    EXPECT_LE(changedBox.height(), kHeight * 2 / 5);
    // Compact: the changed pixels fill a good part of their box, not a scatter.
    EXPECT_GE(double(changed) / (double(changedBox.width()) * changedBox.height()), 0.3);

    // Outside the part and its shadow the two frames differ only by noise.
    const QRect around = changedBox.adjusted(-20, -20, 20, 20);
    long outside = 0;
    double absoluteSum = 0;
    int largest = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (around.contains(x, y))
                continue;
            const size_t i = size_t(y) * kWidth + x;
            const int d = std::abs(int(a[i]) - int(b[i]));
            absoluteSum += d;
            largest = std::max(largest, d);
            ++outside;
        }
    EXPECT_LT(absoluteSum / outside, 5.0);
    EXPECT_LE(largest, kChanged);
}

INSTANTIATE_TEST_SUITE_P(Cameras, SampleImages, testing::Values("cammer15", "cammer25"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(SampleImagesOfBothCameras, ShowDifferentMoulds)
{
    const std::vector<unsigned char> first = rawFrame(QImage(samplePath("cammer15", 0)));
    const std::vector<unsigned char> second = rawFrame(QImage(samplePath("cammer25", 0)));
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    double sum = 0;
    for (size_t i = 0; i < first.size(); ++i)
        sum += std::abs(int(first[i]) - int(second[i]));
    EXPECT_GT(sum / first.size(), 10.0);
}

} // namespace

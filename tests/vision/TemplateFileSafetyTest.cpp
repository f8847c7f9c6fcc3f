#include "tests/support/FileSizeLimit.h"
#include "vision/CameraDetectionState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

// Big enough that a 64 KiB remnant of a cut write is only part of the file.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kDetect = 1;

cv::Mat Picture(int seed)
{
    cv::Mat image(kHeight, kWidth, CV_8UC1);
    cv::randu(image, seed, 255);
    return image;
}

bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A camera whose detection 1 has template 0 and template 1 on disk.
struct TaughtCamera {
    TaughtCamera()
    {
        CameraDetectionState writer(0, kWidth, kHeight, false, 4);
        EXPECT_TRUE(writer.SetTemplate(kDetect, 0, first));
        EXPECT_TRUE(writer.SetTemplate(kDetect, 1, second));
    }
    CameraDetectionState Reload() const
    {
        CameraDetectionState state(0, kWidth, kHeight, false, 4);
        state.LoadTemplates(2);
        return state;
    }
    cv::Mat first = Picture(1);
    cv::Mat second = Picture(2);
};

struct DamageCase {
    const char* name;
    int keptBytes; // the file's first bytes that survive; < 0: all but that many
};

class DamagedTemplateFile : public testing::TestWithParam<DamageCase> { };

// What an in-place write cut by a power cut or a full disk leaves behind must not
// pass for a template: the missing rows would read as black mould.
TEST_P(DamagedTemplateFile, IsNeitherUsedNorPassedOverSilently)
{
    const DamageCase& c = GetParam();
    TaughtCamera taught;
    CameraDetectionState reference = taught.Reload();
    for (int index : {0, 1}) {
        const QString path = reference.TemplatePath(kDetect, index);
        const QByteArray whole = ReadAll(path);
        ASSERT_GT(whole.size(), 64 * 1024);
        const int kept = c.keptBytes >= 0 ? c.keptBytes : whole.size() + c.keptBytes;
        ASSERT_TRUE(WriteAll(path, whole.left(kept)));
    }

    CameraDetectionState state(0, kWidth, kHeight, false, 4);
    const QStringList unusable = state.LoadTemplates(2);

    EXPECT_EQ(unusable, QStringList({state.TemplatePath(kDetect, 0), state.TemplatePath(kDetect, 1)}));
    EXPECT_FALSE(state.TemplateValid(kDetect, 1));
    ASSERT_TRUE(state.TemplateValid(kDetect, 0)) << "the synthetic template stands in";
    EXPECT_FALSE(Same(state.Template(kDetect, 0), taught.first));
}

INSTANTIATE_TEST_SUITE_P(Cuts, DamagedTemplateFile,
    testing::Values(DamageCase{"HalfTheRows", kWidth* kHeight / 2}, DamageCase{"SixtyFourKiB", 64 * 1024},
        DamageCase{"LastByteMissing", -1}, DamageCase{"InsideTheHeader", 30}, DamageCase{"Empty", 0}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(TemplateFileSafety, CompleteFilesLoadAndAreNotReported)
{
    TaughtCamera taught;
    CameraDetectionState state(0, kWidth, kHeight, false, 4);
    EXPECT_TRUE(state.LoadTemplates(2).isEmpty());
    EXPECT_TRUE(Same(state.Template(kDetect, 0), taught.first));
    EXPECT_TRUE(Same(state.Template(kDetect, 1), taught.second));
}

struct WriteCase {
    const char* name;
    bool add; // AddTemplate into a free slot, else SetTemplate over template 0
};

class CutTemplateWrite : public testing::TestWithParam<WriteCase> { };

// A write that stops half way (the disk fills up) changes nothing: the old file
// and the old template in memory stay, and the caller hears of the failure.
TEST_P(CutTemplateWrite, LeavesTheOldTemplateInMemoryAndOnDisk)
{
    TaughtCamera taught;
    CameraDetectionState state = taught.Reload();
    const QString first = state.TemplatePath(kDetect, 0);
    const QByteArray before = ReadAll(first);
    const QStringList filesBefore = QDir(state.DetectionDir(kDetect)).entryList(QDir::Files);

    bool written = true;
    {
        testsupport::FileSizeLimit disk(static_cast<rlim_t>(before.size() / 2));
        written = GetParam().add ? state.AddTemplate(kDetect, Picture(3)) >= 0
                                 : state.SetTemplate(kDetect, 0, Picture(3));
    }

    EXPECT_FALSE(written);
    if (GetParam().add) {
        EXPECT_EQ(state.AddTemplate(kDetect, cv::Mat()), -1) << "a misfit is told apart from a failed write";
    }
    EXPECT_EQ(ReadAll(first), before);
    EXPECT_EQ(QDir(state.DetectionDir(kDetect)).entryList(QDir::Files), filesBefore) << "no remnant left";
    EXPECT_TRUE(Same(state.Template(kDetect, 0), taught.first));
    EXPECT_EQ(state.ValidTemplateCount(kDetect), 2);
    CameraDetectionState restarted = taught.Reload();
    EXPECT_TRUE(Same(restarted.Template(kDetect, 0), taught.first));
}

INSTANTIATE_TEST_SUITE_P(Writes, CutTemplateWrite,
    testing::Values(WriteCase{"OverTemplateZero", false}, WriteCase{"AddedTemplate", true}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(TemplateFileSafety, AddTemplateReportsAFailedWriteApartFromAMisfit)
{
    TaughtCamera taught;
    CameraDetectionState state = taught.Reload();
    int slot = 0;
    {
        testsupport::FileSizeLimit disk(1024);
        slot = state.AddTemplate(kDetect, Picture(3));
    }
    EXPECT_EQ(slot, CameraDetectionState::kWriteFailed);
    EXPECT_FALSE(state.TemplateValid(kDetect, 2));
}

// A power cut between the resample's delete and the new template 0 must not
// start the next run on the synthetic template.
TEST(TemplateFileSafety, ResampleKeepsTemplateZeroUntilItsSuccessorIsWritten)
{
    TaughtCamera taught;
    CameraDetectionState state = taught.Reload();
    state.DeleteAllTemplates();

    EXPECT_EQ(state.ValidTemplateCount(kDetect), 1);
    EXPECT_FALSE(QFileInfo::exists(state.TemplatePath(kDetect, 1)));
    CameraDetectionState afterPowerCut = taught.Reload();
    EXPECT_TRUE(Same(afterPowerCut.Template(kDetect, 0), taught.first));
    EXPECT_EQ(afterPowerCut.ValidTemplateCount(kDetect), 1);

    const cv::Mat fresh = Picture(4);
    ASSERT_TRUE(state.SetTemplate(kDetect, 0, fresh));
    EXPECT_TRUE(Same(taught.Reload().Template(kDetect, 0), fresh));
}

} // namespace

/*
 * Exercises the template operations on a camera's detection state: stepping, status text, adding,
 * deleting, showing, stepping NG frames and listing record pictures. Each test builds its starting
 * state through the fixture, sets file times by hand, queues the operator's answers in the
 * scripted prompt and then calls the library. The checks compare the outcome with what is left in
 * memory, on disk, in the record and in the retrain marks, so a refused or failed operation must
 * leave them consistent. Template files and pictures are real files under relative paths, so the
 * tests need a writable working directory.
 */
#include "teach/TemplateLibrary.h"

#include "app/SystemParams.h"
#include "teach/EditorState.h"
#include "teach/RetrainMarks.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/teach/EditorFakes.h"
#include "vision/CameraDetectionState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kMaxTemplates = 4;
constexpr int kDetect = 1;
// Base for the file times set by hand. Whole-hour offsets from it fix the age order, which would
// otherwise depend on how quickly a test writes its files.
const QDateTime kMorning(QDate(2026, 1, 5), QTime(8, 0));

cv::Mat frame(int grey)
{
    return cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(grey));
}

// ReadWrite matters here: the file must be open for its time to be set, and opening it WriteOnly
// would truncate the image.
bool setFileTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Size and type are compared first because cv::norm raises an error on mismatched arrays. A
// largest absolute difference of 0 means that every pixel is equal.
bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Holds camera 0 as a grey camera with four template slots for each of two detections. After
// LoadTemplates, template 0 already counts as valid even though the test has stored nothing, so
// counts start at 1 and not at 0.
class TemplateLibraryTest : public testing::Test {
protected:
    TemplateLibraryTest()
        : state(0, kWidth, kHeight, false, kMaxTemplates)
    {
        // AddTemplate reads this parameter too, so it has to agree with the capacity given to the
        // state unless a test changes it on purpose.
        params[135] = kMaxTemplates;
        state.LoadTemplates(2);
    }

    // Makes a new library over the fixture's own members on every call, so answers, notes, rows
    // and marks outlive the temporary and can be checked afterwards.
    TemplateLibrary library() { return TemplateLibrary({&params, &prompt, &record, &marks, texts.lookup()}); }

    // Templates in `slotList`, template n written n hours after the morning unless `hours` says otherwise.
    void storeTemplates(const std::vector<int>& slotList, const std::vector<int>& hours = {})
    {
        // Entries in `hours` go with positions in `slotList`, not with slot numbers, so a
        // non-empty list needs at least as many entries. A failed ASSERT leaves only this helper,
        // not the calling test.
        for (size_t i = 0; i < slotList.size(); ++i) {
            const int n = slotList[i];
            // The grey value differs per slot (template 2 is 12), so templates can be told apart
            // by content.
            ASSERT_TRUE(state.SetTemplate(kDetect, n, frame(10 + n)));
            const int hour = hours.empty() ? n : hours[i];
            // Has to follow SetTemplate, since writing the file gives it the current time.
            ASSERT_TRUE(setFileTime(state.TemplatePath(kDetect, n), kMorning.addSecs(3600 * hour)));
        }
    }

    SystemParams params;
    editortest::ScriptedPrompt prompt;
    editortest::RecordingRecord record;
    editortest::Texts texts;
    RetrainMarks marks;
    CameraDetectionState state;
};

TEST_F(TemplateLibraryTest, StepsCyclicallyOverValidTemplates)
{
    storeTemplates({0, 2});
    struct Case {
        int shown;
        int next;
        int previous;
    };
    // Slots 1 and 3 are empty. From 2, the next step passes 3 and wraps to 0. Starting on the
    // empty slot 1 also works: the search goes on to 2 or back to 0.
    for (const Case& c : {Case{0, 2, 2}, Case{2, 0, 0}, Case{1, 2, 0}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(TemplateLibrary::NextTemplate(state, kDetect, c.shown), c.next);
        EXPECT_EQ(TemplateLibrary::PreviousTemplate(state, kDetect, c.shown), c.previous);
    }
    EXPECT_EQ(TemplateLibrary::JumpToTemplate(state, kDetect, 2, 0), 2);
    EXPECT_EQ(TemplateLibrary::JumpToTemplate(state, kDetect, 3, 0), 0) << "an empty slot is not shown";
    // The templates were stored for detection 1 only, so detection 0 has just its template 0.
    EXPECT_EQ(TemplateLibrary::NextTemplate(state, 0, 0), 0) << "the only template stays shown";
}

TEST_F(TemplateLibraryTest, StatusNamesShownTemplateCountAndFileTime)
{
    storeTemplates({0, 2});

    // Template 2 is written two hours after 08:00, hence 10:00.
    EXPECT_EQ(TemplateLibrary::GetTempTIme(0, kDetect, 2), "2026-01-05 10.00.00");
    // The first number is the shown slot counted from 1, the second the number of valid templates.
    // With slots 0 and 2 filled, showing slot 2 reads 3 / 2, so the first may exceed the second.
    EXPECT_EQ(TemplateLibrary::TemplateStatus(state, kDetect, 2), "模板数 3 / 2   2026-01-05 10.00.00");
    EXPECT_EQ(TemplateLibrary::GetTempTIme(0, kDetect, 3), "") << "no file, no time";
}

TEST_F(TemplateLibraryTest, DeletingTemplateZeroOnlyWarns)
{
    storeTemplates({0, 1});
    int shown = 0;

    // No answer is queued, because the refusal has to come before any question is asked.
    EXPECT_EQ(library().DeleteCurrent(state, kDetect, shown), TemplateLibrary::Outcome::Refused);

    EXPECT_EQ(prompt.notes, QStringList{texts(68)});
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(state.TemplatePath(kDetect, 0)));
    EXPECT_EQ(state.ValidTemplateCount(kDetect), 2);
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_FALSE(marks.Marked(0));
}

TEST_F(TemplateLibraryTest, DeletingAfterConfirmationRemovesFileRecordsAndMarks)
{
    storeTemplates({0, 1, 2});
    int shown = 2;
    prompt.answers = {true};

    EXPECT_EQ(library().DeleteCurrent(state, kDetect, shown), TemplateLibrary::Outcome::Done);

    EXPECT_EQ(prompt.questions, QStringList{"Be sure to delete the current template?"});
    EXPECT_FALSE(state.TemplateValid(kDetect, 2));
    EXPECT_FALSE(QFileInfo::exists(state.TemplatePath(kDetect, 2)));
    // Camera and template are written counting from 1: camera 0 and slot 2 become 1 and 3.
    EXPECT_EQ(record.rows, QStringList{"Camera 1 has deleted the 3 template "});
    // Marks are kept per camera index, not per detection or template.
    EXPECT_TRUE(marks.Marked(0));
    // The shown index is updated through the argument. From the deleted slot 2 the search goes
    // forward past the empty 3 to 0, and not back to the valid slot 1.
    EXPECT_EQ(shown, 0) << "the next valid template, wrapping around";
}

TEST_F(TemplateLibraryTest, DecliningDeletionKeepsTheTemplate)
{
    storeTemplates({0, 1});
    int shown = 1;
    prompt.answers = {false};

    EXPECT_EQ(library().DeleteCurrent(state, kDetect, shown), TemplateLibrary::Outcome::Declined);

    EXPECT_TRUE(state.TemplateValid(kDetect, 1));
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(shown, 1);
}

TEST_F(TemplateLibraryTest, AddingFillsFirstFreeSlotThenOverwritesOldestExceptTemplateZero)
{
    struct Case {
        const char* name;
        std::vector<int> slotList;
        std::vector<int> hours; // file times; template 0 is always the oldest
        int expected;
    };
    // In the second case the slots other than 0 date from 13:00, 10:00 and 15:00, so slot 2 is
    // replaced. In the third they date from 13:00, 14:00 and 09:00, so slot 3 is.
    const Case cases[] = {
        {"a free slot is used first", {0, 1, 3}, {}, 2},
        {"full: the oldest file other than template 0", {0, 1, 2, 3}, {0, 5, 2, 7}, 2},
        {"full: the oldest is the last slot", {0, 1, 2, 3}, {0, 5, 6, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the files and the templates in memory are cleared, so that slots filled by the
        // previous case do not count as occupied in this one.
        QDir(state.DetectionDir(kDetect)).removeRecursively();
        state.DeleteAllTemplates();
        storeTemplates(c.slotList, c.hours);
        // Copying a cv::Mat shares its pixels. Without clone() an overwrite in place would change
        // the reference as well and go unnoticed.
        const cv::Mat first = state.Template(kDetect, 0).clone();
        record.rows.clear();
        prompt.answers = {true};
        // Starts at -1, which no case expects, so the check fails if the slot is not reported.
        int slot = -1;

        EXPECT_EQ(library().AddTemplate(state, kDetect, frame(200), &slot), TemplateLibrary::Outcome::Done);

        EXPECT_EQ(slot, c.expected);
        EXPECT_TRUE(sameImage(state.Template(kDetect, slot), frame(200)));
        EXPECT_TRUE(sameImage(state.Template(kDetect, 0), first)) << "template 0 is never overwritten";
        EXPECT_TRUE(QFileInfo::exists(state.TemplatePath(kDetect, slot)));
        // Three templates plus one give 4; four plus one stay at 4, because a full library
        // replaces instead of growing.
        EXPECT_EQ(state.ValidTemplateCount(kDetect), std::min<int>(c.slotList.size() + 1, kMaxTemplates));
        EXPECT_EQ(record.rows, QStringList{"Camerar 1 added a template"});
    }
}

TEST_F(TemplateLibraryTest, AddingIsRefusedOrDeclinedWithoutChange)
{
    struct Case {
        const char* name;
        int templateNumber;
        bool answer;
        TemplateLibrary::Outcome outcome;
        QStringList notes;
        QStringList questions;
    };
    const Case cases[] = {
        {"Temp number 1", 1, true, TemplateLibrary::Outcome::Refused, {texts(258)}, {}},
        {"operator says no", kMaxTemplates, false, TemplateLibrary::Outcome::Declined, {},
            {"Be sure to add to the template \r\n library?"}},
    };
    // Stored once for both cases, since neither may change anything; the count of 1 holds
    // throughout.
    storeTemplates({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params[135] = c.templateNumber;
        // Assigning replaces the whole list, so an answer left over from the refused case, which
        // asks nothing, cannot reach the next one.
        prompt.answers = {c.answer};
        prompt.notes.clear();
        prompt.questions.clear();

        EXPECT_EQ(library().AddTemplate(state, kDetect, frame(200)), c.outcome);

        EXPECT_EQ(prompt.notes, c.notes);
        EXPECT_EQ(prompt.questions, c.questions);
        EXPECT_EQ(state.ValidTemplateCount(kDetect), 1);
        EXPECT_TRUE(record.rows.isEmpty());
    }
}

TEST_F(TemplateLibraryTest, AddingAFrameOfAnotherSizeFailsWithoutRecord)
{
    // The yes takes the call past the confirmation, so the failure comes from the 10 x 10 frame
    // not fitting a 64 x 48 camera.
    prompt.answers = {true};

    EXPECT_EQ(library().AddTemplate(state, kDetect, cv::Mat(10, 10, CV_8UC1, cv::Scalar(1))),
        TemplateLibrary::Outcome::Failed);

    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(state.ValidTemplateCount(kDetect), 1);
}

// A template that did not reach the disk would be gone at the next start: the
// operator and the record are told it was not added, and nothing changes.
TEST_F(TemplateLibraryTest, AddingWhenTheFileCannotBeWrittenFailsTruthfully)
{
    storeTemplates({0, 1});
    prompt.answers = {true};
    // Declared outside the block so it survives it, and preset to Done so that the later check
    // cannot pass by default.
    TemplateLibrary::Outcome outcome = TemplateLibrary::Outcome::Done;
    {
        // A frame has 64 * 48 = 3072 bytes of pixels, more than the 1024 allowed, so the file
        // cannot be completed. The block confines the limit to this one call.
        testsupport::FileSizeLimit disk(1024);
        outcome = library().AddTemplate(state, kDetect, frame(200));
    }

    EXPECT_EQ(outcome, TemplateLibrary::Outcome::Failed);
    EXPECT_EQ(prompt.notes, QStringList{texts(1070)});
    EXPECT_EQ(record.rows, QStringList{texts(1071).arg(1).arg(kDetect + 1)});
    EXPECT_EQ(state.ValidTemplateCount(kDetect), 2);
    // Slot 2 was the first free one; no partly written file may stay there.
    EXPECT_FALSE(QFileInfo::exists(state.TemplatePath(kDetect, 2)));
}

TEST_F(TemplateLibraryTest, DeletingAFileThatCannotBeRemovedKeepsTheTemplate)
{
    storeTemplates({0, 2});
    // A directory in the file's place cannot be removed as a file.
    const QString path = state.TemplatePath(kDetect, 2);
    ASSERT_TRUE(QFile::remove(path));
    // The subdirectory keeps the directory from being empty, so it could not be removed as an
    // empty directory either.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    prompt.answers = {true};
    int shown = 2;

    EXPECT_EQ(library().DeleteCurrent(state, kDetect, shown), TemplateLibrary::Outcome::Failed);

    EXPECT_TRUE(state.TemplateValid(kDetect, 2));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(record.rows, QStringList{texts(1073).arg(1).arg(3)});
    EXPECT_EQ(prompt.notes, record.rows);
    EXPECT_FALSE(marks.Marked(0)) << "nothing changed, nothing to retrain";
}

TEST_F(TemplateLibraryTest, DeleteAllAsksKeepsTemplateZeroInMemoryAndRecordsOnce)
{
    CameraDetectionState second(1, kWidth, kHeight, false, kMaxTemplates);
    second.LoadTemplates(2);
    storeTemplates({0, 1, 2});
    // Uses the other camera and the other detection, so the deletion must reach beyond camera 0
    // and detection 1.
    ASSERT_TRUE(second.SetTemplate(0, 1, frame(5)));

    prompt.answers = {false};
    EXPECT_EQ(library().DeleteAll({&state, &second}), TemplateLibrary::Outcome::Declined);
    EXPECT_EQ(prompt.questions, QStringList{texts(1213)});
    EXPECT_EQ(state.ValidTemplateCount(kDetect), 3) << "nothing goes without a yes";
    EXPECT_TRUE(record.rows.isEmpty());

    prompt.answers = {true};
    EXPECT_EQ(library().DeleteAll({&state, &second}), TemplateLibrary::Outcome::Done);

    EXPECT_EQ(state.ValidTemplateCount(kDetect), 1);
    EXPECT_TRUE(state.TemplateValid(kDetect, 0));
    EXPECT_EQ(second.ValidTemplateCount(0), 1);
    EXPECT_EQ(
        QDir(state.DetectionDir(kDetect)).entryList({"template*"}, QDir::Files), QStringList{"template0.bmp"})
        << "template 0 goes only when its successor is written";
    // One row covers the whole action, although two cameras were cleared.
    EXPECT_EQ(record.rows, QStringList{"Delete all templates"});
    EXPECT_TRUE(marks.Marked(0) && marks.Marked(1));
}

TEST_F(TemplateLibraryTest, ShowTemplateFillsDisplayAndSingleChannelOnColourCameras)
{
    CameraDetectionState colour(0, kWidth, kHeight, true, kMaxTemplates);
    ASSERT_TRUE(colour.SetTemplate(0, 1, cv::Mat(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 100, 0, 0))));

    TemplateLibrary::ShowTemplate(colour, 0, 1, true);

    EXPECT_TRUE(sameImage(colour.Display(), colour.Template(0, 1)));
    ASSERT_EQ(colour.SingleChannel().type(), CV_8UC1);
    // Only channel 1 is non-zero, so the result shows that channel's weight alone: 60100 / 1024
    // gives 58 in integer division.
    EXPECT_EQ(colour.SingleChannel().at<uint8_t>(0, 0), 100 * 601 / 1024);
}

TEST_F(TemplateLibraryTest, NgFramesStepThroughUsedRingSlotsOnly)
{
    struct Case {
        int kept;
        int shown;
        int step;
        int expected;
    };
    // With nothing kept the index stays 0. With two kept, stepping wraps between 0 and 1. With
    // five kept, the step from 2 returns to 0, because the ring has only three slots and older
    // frames have been overwritten.
    const Case cases[] = {{0, 0, 1, 0}, {2, 1, 1, 0}, {2, 0, -1, 1}, {5, 2, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        CameraDetectionState ring(0, kWidth, kHeight, false, kMaxTemplates);
        for (int i = 0; i < c.kept; ++i)
            ring.KeepNgFrame(kDetect);
        EXPECT_EQ(TemplateLibrary::StepNgFrame(ring, kDetect, c.shown, c.step), c.expected);
    }
}

TEST_F(TemplateLibraryTest, LoadPicListsNewestFirstAndClampsTheIndex)
{
    const QString dir = TemplateLibrary::RecordDirectory(0, kDetect, true);
    ASSERT_EQ(dir, "./alarmimage/camera1/detect2/NG");
    ASSERT_TRUE(QDir().mkpath(dir));
    // The name prefixes make sorting by name, in either direction, differ from sorting by time, so
    // only the file time can give the expected order 11:00, 10:00, 09:00.
    const QStringList names = {"3_2026-01-05_09.00.00", "2026-01-05_11.00.00", "1_2026-01-05_10.00.00"};
    const int hours[] = {9, 11, 10};
    for (int i = 0; i < names.size(); ++i) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QString path = dir + "/" + names[i] + ".jpg";
        ASSERT_TRUE(picture.save(path, "JPG"));
        // The base is 08:00, so 8 is subtracted: hour 11 becomes an offset of three hours.
        ASSERT_TRUE(setFileTime(path, kMorning.addSecs(3600 * (hours[i] - 8))));
    }
    EditorState editor;
    editor.imageSource = EditorState::kNgRecords;
    editor.editCamera = 0;
    editor.editDetect = kDetect;

    struct Case {
        int index;
        int clamped;
        QString name;
    };
    // With three pictures, index 9 is clamped to 2, the oldest, and -4 to 0, the newest. The
    // corrected index is written back to the editor, while the text counts from 1.
    for (const Case& c :
        {Case{0, 0, names[1]}, Case{1, 1, names[2]}, Case{9, 2, names[0]}, Case{-4, 0, names[1]}}) {
        SCOPED_TRACE(c.index);
        editor.recordIndex = c.index;
        EXPECT_EQ(TemplateLibrary::LoadPic(editor),
            QString("NG记录共3张图片 当前为第%1张 %2").arg(c.clamped + 1).arg(c.name));
        EXPECT_EQ(editor.recordIndex, c.clamped);
        EXPECT_EQ(editor.recordName, c.name);
        EXPECT_FALSE(editor.recordPicture.isNull());
        EXPECT_EQ(editor.recordCamera, 0) << "the picture is camera 1's";
    }

    // The editor still holds the last NG picture here, so the checks show that an empty list
    // clears picture, name and camera instead of leaving old ones on display.
    editor.imageSource = EditorState::kOkRecords;
    EXPECT_EQ(TemplateLibrary::LoadPic(editor), "OK记录共0张图片");
    EXPECT_TRUE(editor.recordPicture.isNull());
    EXPECT_EQ(editor.recordCamera, -1);
    EXPECT_TRUE(editor.recordName.isEmpty());
}

} // namespace

/*
 * Serves the region editor's template and picture browsing without keeping a position of its own:
 * the caller passes the shown index in and keeps the one that comes back. Template and NG frame
 * calls work on the CameraDetectionState they are given, while recorded pictures are listed from
 * disk again on each call. Adding and deleting ask the operator before touching the state and
 * write the operation record afterwards, so a declined question changes nothing. A successful
 * delete also sets a retrain mark, which saving the regions later acts on.
 */
#include "teach/TemplateLibrary.h"

#include <QCoreApplication>

#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/SystemParams.h"
#include "teach/EditorState.h"
#include "teach/RetrainMarks.h"
#include "vision/CameraDetectionState.h"
#include "vision/FrameChannel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QtDebug>

#include <algorithm>

namespace {

constexpr int kTemplateNumber = 135;

// Text table rows.
constexpr int kTextDeleteFirstTemplate = 68;
constexpr int kTextConfirmDeleteTemplate = 69;
constexpr int kTextTemplateDeleted = 70; // %1 camera, %2 template, both from 1
constexpr int kTextAllTemplatesDeleted = 71;
constexpr int kTextConfirmDeleteAllTemplates = 1213;
constexpr int kTextConfirmAddTemplate = 108;
constexpr int kTextTemplateAdded = 109; // %1 camera from 1
constexpr int kTextTemplateLimitOne = 258;
constexpr int kTextTemplateNotSaved = 1070;
constexpr int kTextTemplateNotSavedRecord = 1071; // %1 camera, %2 detection, both from 1
constexpr int kTextTemplateNotDeleted = 1073; // %1 camera, %2 template, both from 1

// Steps from `shown` in direction `step` to the next valid slot, wrapping around.
int StepTemplate(const CameraDetectionState& state, int detect, int shown, int step)
{
    // Must be at least 1, since the clamp and the remainder below have no meaning for zero slots.
    const int slotCount = state.MaxTemplates();
    int index = std::clamp(shown, 0, slotCount - 1);
    // The last try lands on the starting slot again, so a lone valid template is found and
    // returned.
    for (int tried = 0; tried < slotCount; ++tried) {
        // Adding slotCount keeps the dividend from going negative: with 5 slots, stepping -1 from
        // 0 gives (0 - 1 + 5) % 5 = 4.
        index = (index + step + slotCount) % slotCount;
        if (state.TemplateValid(detect, index))
            return index;
    }
    // Reached when no slot is valid; the caller's index goes back unclamped.
    return shown;
}

} // namespace

TemplateLibrary::TemplateLibrary(const Services& services)
    : services_(services)
{
    // Checked in debug builds only. The pointers are borrowed, so what they point to must outlive
    // this object; the static methods need none of them.
    Q_ASSERT(services_.params && services_.prompt && services_.record && services_.marks && services_.text);
}

QString TemplateLibrary::text(int row) const
{
    return services_.text(row);
}

int TemplateLibrary::PreviousTemplate(const CameraDetectionState& state, int detect, int shown)
{
    return StepTemplate(state, detect, shown, -1);
}

int TemplateLibrary::NextTemplate(const CameraDetectionState& state, int detect, int shown)
{
    return StepTemplate(state, detect, shown, +1);
}

int TemplateLibrary::JumpToTemplate(const CameraDetectionState& state, int detect, int index, int shown)
{
    return state.TemplateValid(detect, index) ? index : shown;
}

void TemplateLibrary::ShowTemplate(CameraDetectionState& state, int detect, int index, bool greyChannel)
{
    // copyTo duplicates the pixels; a plain cv::Mat assignment would share them, and drawing on
    // the display buffer would then alter the template.
    const cv::Mat image = state.TemplateImage(detect, index);
    image.copyTo(state.Display());
    if (state.Colour())
        framechannel::ToSingleChannel(image, state.SingleChannel(), greyChannel);
}

QString TemplateLibrary::GetTempTIme(int c, int d, int n)
{
    // Camera and detection count from 1 in the directory name but the template number stays from
    // 0: c = 0, d = 1, n = 2 reads ./cammer12/template2.bmp, relative to the working directory.
    const QFileInfo file(QStringLiteral("./cammer%1%2/template%3.bmp").arg(c + 1).arg(d + 1).arg(n));
    if (!file.exists())
        return QString();
    return file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
}

QString TemplateLibrary::TemplateStatus(const CameraDetectionState& state, int detect, int shown)
{
    // The first figure is the slot number from 1, not a rank among the valid templates: with slots
    // 0 and 3 valid, slot 3 shows 4 / 2.
    return QCoreApplication::translate("TemplateLibrary", "模板数 %1 / %2   %3")
        .arg(shown + 1)
        .arg(state.ValidTemplateCount(detect))
        .arg(GetTempTIme(state.Camera(), detect, shown));
}

TemplateLibrary::Outcome TemplateLibrary::DeleteCurrent(CameraDetectionState& state, int detect, int& shown)
{
    if (shown == 0) {
        services_.prompt->notify(text(kTextDeleteFirstTemplate));
        return Outcome::Refused;
    }
    // Tested before the question, so the operator is not asked about an empty slot.
    if (!state.TemplateValid(detect, shown)) {
        qWarning() << "camera" << state.Camera() + 1 << "detection" << detect + 1 << "has no template"
                   << shown;
        return Outcome::Failed;
    }
    if (!services_.prompt->confirm(text(kTextConfirmDeleteTemplate)))
        return Outcome::Declined;
    // On failure the method leaves before the mark and the step, so the camera is not retrained
    // for it and `shown` stays where it was.
    if (!state.DeleteTemplate(detect, shown)) {
        const QString failed = text(kTextTemplateNotDeleted).arg(state.Camera() + 1).arg(shown + 1);
        services_.prompt->warn(failed);
        services_.record->insertRecord(failed);
        return Outcome::Failed;
    }
    services_.marks->Mark(state.Camera());
    // Written before `shown` moves on, so that the record names the deleted slot.
    services_.record->insertRecord(text(kTextTemplateDeleted).arg(state.Camera() + 1).arg(shown + 1));
    // The deleted slot no longer counts as valid, so the step passes it: with 0, 1 and 3 in use,
    // deleting 3 wraps round to 0.
    shown = NextTemplate(state, detect, shown);
    return Outcome::Done;
}

// The shown indices are not passed in, so moving them to a remaining template is left to the
// caller.
TemplateLibrary::Outcome TemplateLibrary::DeleteAll(const std::vector<CameraDetectionState*>& states)
{
    if (!services_.prompt->confirm(text(kTextConfirmDeleteAllTemplates)))
        return Outcome::Declined;
    for (CameraDetectionState* state : states) {
        state->DeleteAllTemplates();
        services_.marks->Mark(state->Camera());
    }
    services_.record->insertRecord(text(kTextAllTemplatesDeleted));
    return Outcome::Done;
}

TemplateLibrary::Outcome TemplateLibrary::AddTemplate(
    CameraDetectionState& state, int detect, const cv::Mat& frame, int* slot)
{
    if ((*services_.params)[kTemplateNumber] <= 1) {
        services_.prompt->notify(text(kTextTemplateLimitOne));
        return Outcome::Refused;
    }
    if (!services_.prompt->confirm(text(kTextConfirmAddTemplate)))
        return Outcome::Declined;
    const int written = state.AddTemplate(detect, frame);
    // Stored before the result is judged, so a failed add hands back its error code; a refusal or
    // a no leaves `slot` untouched.
    if (slot)
        *slot = written;
    // Tested ahead of the general negative check, because only this failure is told to the
    // operator and recorded; the other is just logged.
    if (written == CameraDetectionState::kWriteFailed) {
        // Nothing was added: the record and the operator hear the truth.
        services_.prompt->warn(text(kTextTemplateNotSaved));
        services_.record->insertRecord(
            text(kTextTemplateNotSavedRecord).arg(state.Camera() + 1).arg(detect + 1));
        return Outcome::Failed;
    }
    if (written < 0) {
        qWarning() << "camera" << state.Camera() + 1 << "detection" << detect + 1
                   << "template not added: the frame does not fit the camera";
        return Outcome::Failed;
    }
    services_.record->insertRecord(text(kTextTemplateAdded).arg(state.Camera() + 1));
    return Outcome::Done;
}

int TemplateLibrary::NgFrameCount(const CameraDetectionState& state, int detect)
{
    // The counter is capped at the ring size: 2 frames give 2 slots, 7 frames give 3.
    return std::min(state.NgFrameCounter(detect), CameraDetectionState::kNgRing);
}

int TemplateLibrary::StepNgFrame(const CameraDetectionState& state, int detect, int shown, int step)
{
    return StepRecordPicture(NgFrameCount(state, detect), shown, step);
}

QString TemplateLibrary::RecordDirectory(int camera, int detect, bool ng)
{
    return QStringLiteral("./alarmimage/camera%1/detect%2/%3")
        .arg(camera + 1)
        .arg(detect + 1)
        .arg(ng ? QStringLiteral("NG") : QStringLiteral("OK"));
}

QFileInfoList TemplateLibrary::RecordPictures(int camera, int detect, bool ng)
{
    // A missing directory gives an empty list, just like an empty one. Index 0 is the newest file,
    // so a picture recorded between two calls shifts the older ones up by one.
    return QDir(RecordDirectory(camera, detect, ng))
        .entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
}

int TemplateLibrary::StepRecordPicture(int count, int shown, int step)
{
    if (count <= 0)
        return 0;
    // The clamp catches an index left over from a longer list. The second remainder is needed
    // because C++ keeps the sign: with 3 pictures, -1 from 0 gives (-1 + 3) % 3 = 2.
    return ((std::clamp(shown, 0, count - 1) + step) % count + count) % count;
}

QString TemplateLibrary::LoadPic(EditorState& editor)
{
    const bool ng = editor.imageSource == EditorState::kNgRecords;
    const QFileInfoList pictures = RecordPictures(editor.editCamera, editor.editDetect, ng);
    if (pictures.isEmpty()) {
        // Everything about the previous picture is reset together, so no old image or name stays
        // behind under the "0 pictures" status.
        editor.recordIndex = 0;
        editor.recordName.clear();
        editor.recordPicture = QImage();
        editor.recordCamera = -1;
        return ng ? QCoreApplication::translate("TemplateLibrary", "NG记录共0张图片")
                  : QCoreApplication::translate("TemplateLibrary", "OK记录共0张图片");
    }
    // The list is not empty here, so the upper bound is at least 0.
    editor.recordIndex = std::clamp(editor.recordIndex, 0, pictures.size() - 1);
    const QFileInfo& picture = pictures.at(editor.recordIndex);
    editor.recordName = picture.completeBaseName();
    editor.recordCamera = editor.editCamera;
    // A failed load leaves a null image, but the name, index and status still describe the file,
    // so stepping past it keeps working.
    if (!editor.recordPicture.load(picture.filePath()))
        qWarning() << "record picture" << picture.filePath() << "cannot be read";
    const QString status = ng
        ? QCoreApplication::translate("TemplateLibrary", "NG记录共%1张图片 当前为第%2张 %3")
        : QCoreApplication::translate("TemplateLibrary", "OK记录共%1张图片 当前为第%2张 %3");
    return status.arg(
        QString::number(pictures.size()), QString::number(editor.recordIndex + 1), editor.recordName);
}

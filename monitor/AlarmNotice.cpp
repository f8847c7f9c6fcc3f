/*
 * Turns the controller's alarm state into the banner's words, a flashing phase and a limit on the
 * grid layout. refresh reads the verdicts and hands the failing cameras to show, which stores
 * them, composes the words through the text lookup and reports whether they changed. The frame
 * phase and the layout rule answer from what show stored, so they are as current as its latest
 * call.
 */
#include "monitor/AlarmNotice.h"

#include "monitor/CycleController.h"
#include "monitor/CycleParameters.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// Text table rows.
constexpr int kTextListSeparator = 1140;
constexpr int kTextProduct = 263;
constexpr int kTextMould = 264;
constexpr int kTextLeftProduct = 372; // then left mould, right product, right mould
constexpr int kTextAlarmRegions = 1190; // %1 camera number, %2 detection, %3 region numbers
constexpr int kTextAlarmWhy = 1191; // %1 camera number, %2 detection, %3 why it was not judged
constexpr int kTextAlarmTodo = 1192; // %1 the re-detect button's text
constexpr int kTextReDetect = 61; // the editor's "重新检测"

// cameraLine asks only for evidence other than kJudged, so the last row stands for kNotRun there.
int whyRow(CameraStation::Evidence evidence)
{
    switch (evidence) {
    case CameraStation::Evidence::kNoNewPicture:
        return cycle::kTextNoNewPicture;
    case CameraStation::Evidence::kTemplatesDoNotFit:
        return cycle::kTextTemplatesDoNotFit;
    case CameraStation::Evidence::kDetectionOff:
        return cycle::kTextDetectionOff;
    case CameraStation::Evidence::kNoTemperature:
        return cycle::kTextNoTemperature;
    case CameraStation::Evidence::kNotRun:
    case CameraStation::Evidence::kJudged:
        break;
    }
    return cycle::kTextNotRun;
}

} // namespace

AlarmNotice::AlarmNotice(TextLookup text)
    : text_(std::move(text))
{ }

bool AlarmNotice::refresh(const CycleController& controller, const std::vector<CameraStation*>& stations,
    int machineType, qint64 now_ms, Regions regions)
{
    const bool alarmShown = controller.displayState() == CycleController::kAlarmShown;
    const int detect = controller.currentDetect();
    std::vector<Camera> alarmed;
    if (alarmShown) {
        for (size_t c = 0; c < stations.size(); ++c) {
            const CycleController::CameraVerdict& verdict = controller.verdict(static_cast<int>(c));
            if (verdict.passes())
                continue;
            Camera camera;
            camera.camera = static_cast<int>(c);
            camera.evidence = verdict.evidence;
            if (verdict.evidence == CameraStation::Evidence::kJudged) {
                if (regions == Regions::kRead) {
                    camera.ngRegions = stations[c]->ngRegions(detect);
                } else {
                    // alarmed_ still holds the previous list, as show replaces it only after this
                    // loop. A camera that was not in it gets no regions, and its line then reads
                    // "--".
                    for (const Camera& known : alarmed_)
                        if (known.camera == camera.camera)
                            camera.ngRegions = known.ngRegions;
                }
            }
            alarmed.push_back(std::move(camera));
        }
    }
    return show(alarmShown, detect, machineType, alarmed, now_ms);
}

bool AlarmNotice::show(
    bool alarmShown, int detect, int machineType, const std::vector<Camera>& alarmed, qint64 now_ms)
{
    // Only the change from no alarm to alarm sets the start, so repeated refreshes do not restart
    // the flashing.
    if (alarmShown && !shown_)
        since_ms_ = now_ms;
    shown_ = alarmShown;
    alarmed_ = alarmShown ? alarmed : std::vector<Camera>();
    QStringList lines;
    for (const Camera& camera : alarmed_)
        lines << cameraLine(camera, detect, machineType);
    // A line per camera for one or two; more share the lines, so the banner
    // leaves the screen to the pictures.
    const QString what = lines.join(lines.size() <= 2 ? QStringLiteral("\n") : QStringLiteral("   "));
    const QString todo = alarmShown ? text_(kTextAlarmTodo).arg(text_(kTextReDetect).trimmed()) : QString();
    // Compared before the members are overwritten; another camera list that composes to the same
    // words gives false.
    const bool changed = what != what_ || todo != todo_;
    what_ = what;
    todo_ = todo;
    return changed;
}

QString AlarmNotice::detectionName(int detect, int machineType) const
{
    if (machineType == 0)
        return text_(detect % 2 == 0 ? kTextProduct : kTextMould);
    // The double remainder keeps the offset in 0..3 even for a negative detect: 6 gives 2, row
    // 374, and -1 gives 3, row 375.
    return text_(kTextLeftProduct + ((detect % 4) + 4) % 4);
}

QString AlarmNotice::cameraLine(const Camera& camera, int detect, int machineType) const
{
    const QString name = detectionName(detect, machineType);
    // The camera number fills the lowest marker first; the two-argument arg then fills the other
    // two in one pass, so a marker inside the name is not replaced.
    if (camera.evidence != CameraStation::Evidence::kJudged)
        return text_(kTextAlarmWhy).arg(camera.camera + 1).arg(name, text_(whyRow(camera.evidence)));
    QStringList regions;
    for (int region : camera.ngRegions)
        regions << QString::number(region);
    // An NG with no region named (a temperature alarm, say) still names the camera.
    const QString numbers
        = regions.isEmpty() ? QStringLiteral("--") : regions.join(text_(kTextListSeparator));
    return text_(kTextAlarmRegions).arg(camera.camera + 1).arg(name, numbers);
}

bool AlarmNotice::frameLit(qint64 now_ms) const
{
    if (!shown_)
        return false;
    // Counts whole flash steps since the start: 700 ms gives 1, dark, and 1100 ms gives 2, lit. A
    // now_ms before the start counts as 0, so lit.
    return ((std::max<qint64>(0, now_ms - since_ms_) / kFlash_ms) % 2) == 0;
}

int AlarmNotice::allowedLayout(int requested) const
{
    if (!shown_ || requested < 0)
        return requested;
    // With cameras 0 and 2 alarmed, a request for 0 gives -1; with only 0 alarmed it stays 0.
    const bool othersAlarmed = std::any_of(
        alarmed_.begin(), alarmed_.end(), [requested](const Camera& c) { return c.camera != requested; });
    return othersAlarmed ? -1 : requested;
}

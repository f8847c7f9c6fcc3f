/*
 * Trains the models of a camera's detections and judges frames against them. Training fills one
 * Detection with location, alignment, valid area and a model slot per region. Judging finds the
 * frame's pose, chooses the source pixels and a brightness scale, then cuts each region's
 * rectangle through that pose and hands it to the judge. pose_, regionSource_ and the brightness
 * members belong to the frame in hand, so these steps must run in that order. Results gather in
 * verdict_ and reach state_ through the commit methods, verdict first and picture second; a region
 * judged before TrainRegions has run yields an error code instead of a result.
 */
#include "vision/DetectionEngine.h"

#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "app/ResultRecord.h"
#include "app/SystemParams.h"
#include "vision/FrameChannel.h"
#include "vision/RegionParamSet.h"

#include <QtDebug>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

// System parameters read here.
constexpr int kEnabledFirst = 119;
constexpr int kMotionCorrection = 129; // -1 off
constexpr int kAmplify = 140;
constexpr int kFilterSize = 149;
constexpr int kAlarmArea = 150;
constexpr int kTemperatureNoStop = 160;
constexpr int kAllParameters = 169;
constexpr int kNgImage = 175;
constexpr int kMatchBrightness = 179;
constexpr int kAngleCorrection = 180;
constexpr int kGreyChannel = 183;
constexpr int kMinSpot = 185;

// "REG RUN ERROR" codes.
constexpr int kErrorRegionMask = 255;
// TrainRegions has not run for the detection, so its valid area means nothing yet.
constexpr int kErrorValidArea = 254;
// The region has no shape, lies wholly outside the frame, or gave no mask of its own size.
constexpr int kErrorRectangle = 253;

// Not the exact opposite of HasVerdict: a code in neither list still reaches JudgeRegion and gets
// a detail entry, but on its own does not make JudgesAnything true.
bool HasNoVerdict(int function)
{
    return function == kFunctionIgnoreArea || function == kFunctionPosition
        || function == kFunctionAngleCorrection;
}

// Functions whose regions have a verdict.
bool HasVerdict(int function)
{
    return function == kFunctionDefect || function == kFunctionSpot || function == kFunctionBlackArea
        || function == kFunctionWhiteArea || function == kFunctionSimilarity
        || function == kFunctionWhiteNumber || function == kFunctionTemperature;
}

// A perspective map from rectangle pixels to the frame's: the map that
// takes corrected-frame pixels to raw ones, started at the rectangle's corner.
cv::Matx33d StartingAt(const cv::Matx33d& toRaw, cv::Point corner)
{
    // The shift stands on the right, so it is applied first: with corner (100, 50), rectangle
    // pixel (3, 2) becomes frame pixel (103, 52) and only then goes through toRaw.
    return toRaw * cv::Matx33d(1, 0, corner.x, 0, 1, corner.y, 0, 0, 1);
}

// These functions share BandModel, which is prepared from the region's parameters and mask; they
// do not learn from templates.
bool IsBand(int function)
{
    return function == kFunctionSpot || function == kFunctionBlackArea || function == kFunctionWhiteArea
        || function == kFunctionWhiteNumber;
}

int LowHalf(int value)
{
    // The low 16 bits are read as a signed number, so 0xFFFB gives -5 and a temperature limit can
    // lie below zero; the upper half is ignored.
    return static_cast<int16_t>(value & 0xFFFF);
}

// A reading that cannot be a mould's temperature is a fault of the reading.
bool Plausible(double celsius)
{
    // Both ends of the range count as plausible. JudgeRegion rounds a reading with lround only
    // after this test, because rounding a NaN or an infinity gives no defined number.
    return std::isfinite(celsius) && celsius >= DetectionEngine::kLowestReading_C
        && celsius <= DetectionEngine::kHighestReading_C;
}

} // namespace

// What one detection has learnt, created by the first call of At. The vectors are indexed by
// region and sized by TrainRegions; a region whose function does not use a given model holds an
// untrained one in its slot.
struct DetectionEngine::Detection {
    bool trained = false; // TrainRegions ran: the valid area below is meaningful
    cv::Mat validArea; // 255 where judged; empty when every pixel is
    AlignModel align;
    LocateModel locate;
    // L2 norm of the last single-channel template. It stays 0 when no defect or similarity region
    // asked for the templates, and 0 switches brightness matching off.
    double referenceNorm = 0;
    std::vector<DefectModel> defect;
    std::vector<StructureModel> structure; // "Defect" regions with the structure check
    std::vector<SimilarityModel> similarity;
    // Grey-band regions, prepared for the parameters and area they were trained with.
    struct Band {
        BandModel model;
        // Function, p1, p2, p3 and the smallest-spot parameter of the last preparation. Together
        // with rect it decides whether the model can be used again.
        std::array<int, 5> key{};
        cv::Rect rect;
    };
    std::vector<Band> band;
};

DetectionEngine::DetectionEngine(CameraDetectionState& state, const RegionParamSet& regions,
    const SystemParams& params, Clock& clock, Services services)
    : state_(state)
    , regions_(regions)
    , params_(params)
    , clock_(clock)
    , services_(std::move(services))
{
    // JudgeRegions reports an empty active mask as an error, so the masks are built before a first
    // frame can come.
    state_.RebuildActiveMasks(regions_);
}

DetectionEngine::DetectionEngine(
    CameraDetectionState& state, const RegionParamSet& regions, const SystemParams& params, Clock& clock)
    : DetectionEngine(state, regions, params, clock, Services())
{ }

// Defined here because the owning pointers in detections_ need the full Detection type to delete
// it.
DetectionEngine::~DetectionEngine() = default;

bool DetectionEngine::Grey() const
{
    // Location and alignment run for grey cameras only; a colour frame is judged unmoved, on one
    // channel made from it.
    return !state_.Colour();
}

// Creates the slot on first use and does not test the range, so callers must have made sure that
// detect lies in 0..kDetections - 1.
DetectionEngine::Detection& DetectionEngine::At(int detect)
{
    auto& slot = detections_[static_cast<size_t>(detect)];
    if (!slot)
        slot = std::make_unique<Detection>();
    return *slot;
}

// The read-only counterpart of At: it creates nothing and gives null for an index out of range and
// for a detection that was never touched.
const DetectionEngine::Detection* DetectionEngine::Find(int detect) const
{
    if (detect < 0 || detect >= CameraDetectionState::kDetections)
        return nullptr;
    return detections_[static_cast<size_t>(detect)].get();
}

void DetectionEngine::ActiveSetChanged()
{
    // state_ keeps one mask per region. A shape altered without a change of size would go on being
    // judged with its old mask until this has run.
    state_.RebuildActiveMasks(regions_);
}

// Gives a region's rectangle clipped to the frame and the matching part of its mask. An empty
// rectangle or mask means that the region cannot be used, and callers test for both.
DetectionEngine::Area DetectionEngine::RegionArea(int detect, int region) const
{
    Area area;
    const ROIInterface* shape = regions_.Shape(detect, region);
    if (!shape)
        return area;
    const cv::Rect rect = ToCvRect(*shape);
    // A region row drawn on a larger camera must not reach outside this one's frames.
    area.rect = rect & cv::Rect(0, 0, state_.Width(), state_.Height());
    if (area.rect.empty())
        return area;
    cv::Mat mask = state_.ActiveMask(detect, region);
    // The kept mask covers the whole shape, so it is compared with the unclipped rectangle. When
    // it is empty or of another size, the shape draws its own.
    if (mask.size() != rect.size())
        mask = shape->ToMask();
    // The mask is cropped like the rectangle: a shape 50 wide at x = -10 becomes a rectangle 40
    // wide at x = 0, and its mask starts at column 10. If the sizes still differ, the mask stays
    // empty.
    if (mask.size() == rect.size())
        area.mask = mask(cv::Rect(area.rect.tl() - rect.tl(), area.rect.size()));
    return area;
}

// Detection d is switched on by parameter 119 + d, so detection 2 is trained when parameter 121 is
// not zero. The clamp keeps a count from outside within the existing slots.
void DetectionEngine::TrainEnabled(int detectCount)
{
    detectCount = std::clamp(detectCount, 0, CameraDetectionState::kDetections);
    for (int d = 0; d < detectCount; ++d)
        if (params_[kEnabledFirst + d])
            TrainDetection(d);
}

// Each of the three training steps resets its own part before learning, so a detection can be
// trained again at will and nothing of the former templates remains.
void DetectionEngine::TrainDetection(int detect)
{
    if (detect < 0 || detect >= CameraDetectionState::kDetections)
        return;
    TrainLocate(detect);
    SetReference(detect);
    TrainRegions(detect);
    // Only a taught picture says what the camera should see. Colour cameras are
    // checked on the grey picture their regions judge.
    cv::Mat reference;
    // The colour branch uses the same channel setting as PrepareSource, so the reference and the
    // picture that CheckHealth compares with it are made alike.
    if (!state_.TemplateSynthetic(detect) && !state_.Template(detect, 0).empty()) {
        if (Grey())
            reference = state_.Template(detect, 0);
        else
            framechannel::ToSingleChannel(state_.Template(detect, 0), reference, params_[kGreyChannel] != 0);
    }
    // Called with an empty picture too, which tells the health check that this detection has no
    // taught reference.
    health_.SetReference(detect, reference);
}

void DetectionEngine::SetHealthCheck(bool on, const HealthLimits& limits, bool judgeFrozen)
{
    healthOn_ = on;
    healthLimits_ = limits;
    judgeFrozen_ = judgeFrozen;
    // The last reading was taken under the former limits and must not be read as one under the new
    // ones.
    lastHealth_ = HealthReading();
}

void DetectionEngine::TrainLocate(int detect)
{
    Detection& detection = At(detect);
    // Reset comes before the early return: with correction switched off or no template, the model
    // is left untrained and frames stay where they are.
    detection.locate.Reset();
    const cv::Mat& first = state_.Template(detect, 0);
    if (!Grey() || first.empty() || params_[kMotionCorrection] == -1)
        return;
    cv::Rect position;
    cv::Mat positionMask;
    // Used when the detection has no position region; the rectangle and mask then go to the model
    // empty.
    int leastMatch = 5;
    for (int i = 0; i < regions_.RegionCount(detect); ++i) {
        if (regions_.function[static_cast<size_t>(detect)][static_cast<size_t>(i)] != kFunctionPosition)
            continue;
        const Area area = RegionArea(detect, i);
        position = area.rect;
        positionMask = area.mask;
        leastMatch = regions_.p1[static_cast<size_t>(detect)][static_cast<size_t>(i)];
        // The first position region wins and later ones are ignored. SetReference, by contrast,
        // collects all of its angle regions.
        break;
    }
    detection.locate.TrainLocate(params_, first, position, positionMask, leastMatch);
}

void DetectionEngine::SetReference(int detect)
{
    Detection& detection = At(detect);
    // As in TrainLocate, the old reference goes first, so switching angle correction off and
    // training again leaves none behind.
    detection.align.Reset();
    const cv::Mat& first = state_.Template(detect, 0);
    if (!Grey() || first.empty() || !params_[kAngleCorrection])
        return;
    std::vector<AlignArea> areas;
    for (int i = 0; i < regions_.RegionCount(detect); ++i) {
        if (regions_.function[static_cast<size_t>(detect)][static_cast<size_t>(i)]
            != kFunctionAngleCorrection)
            continue;
        const Area area = RegionArea(detect, i);
        areas.push_back(AlignArea{area.rect, area.mask});
    }
    detection.align.SetReference(params_, first, areas);
}

// Rebuilds all region models and the valid area of one detection. Region vectors are sized to the
// present region count, the valid area comes before the models because they learn through it, and
// templates are converted only once a region needs them.
void DetectionEngine::TrainRegions(int detect)
{
    if (detect < 0 || detect >= CameraDetectionState::kDetections)
        return;
    Detection& detection = At(detect);
    const int count = regions_.RegionCount(detect);
    const auto& function = regions_.function[static_cast<size_t>(detect)];

    // 1. Forget what was learnt.
    detection.defect.assign(static_cast<size_t>(count), DefectModel());
    detection.structure.assign(static_cast<size_t>(count), StructureModel());
    detection.similarity.assign(static_cast<size_t>(count), SimilarityModel());
    detection.band.assign(static_cast<size_t>(count), Detection::Band());
    detection.referenceNorm = 0;

    // 2. Valid area: ignore points and ignore areas are left out. It stays empty
    // (every pixel judged) when there is neither, which saves a frame-sized mask.
    detection.validArea.release();
    const cv::Mat& ignorePoints = state_.IgnorePoints(detect);
    // Comparing with 0 turns the marks round: an unmarked pixel becomes 255 and is judged, a
    // marked one becomes 0.
    if (!ignorePoints.empty())
        cv::compare(ignorePoints, 0, detection.validArea, cv::CMP_EQ);
    for (int i = 0; i < count; ++i) {
        if (function[static_cast<size_t>(i)] != kFunctionIgnoreArea)
            continue;
        const Area area = RegionArea(detect, i);
        // The empty mask must be caught here, since setTo with an empty mask would clear the whole
        // rectangle instead of nothing.
        if (area.rect.empty() || area.mask.empty())
            continue;
        // With no ignore points to start from, everything is judged until an ignore area cuts its
        // part out.
        if (detection.validArea.empty())
            detection.validArea = cv::Mat(state_.Size(), CV_8UC1, cv::Scalar(255));
        detection.validArea(area.rect).setTo(0, area.mask);
    }
    // Set even when there is no template at all. It says that the valid area is meaningful, not
    // that a model has learnt anything.
    detection.trained = true;

    // 3. Models of the defect and similarity regions, from the valid templates in order.
    const int templateCount = state_.ValidTemplateCount(detect);
    std::vector<cv::Mat> templates; // single-channel, made once for all regions
    auto singleChannelTemplates = [&]() -> const std::vector<cv::Mat>& {
        // The first defect or similarity region pays for the conversion and later ones share it.
        // Without any template the list stays empty and the models get no samples.
        if (!templates.empty())
            return templates;
        // Empty slots are skipped without being counted: with slots 0 and 2 filled and a count of
        // 2, the list holds templates 0 and 2 in that order.
        for (int t = 0; t < state_.MaxTemplates() && static_cast<int>(templates.size()) < templateCount;
             ++t) {
            const cv::Mat& stored = state_.Template(detect, t);
            if (stored.empty())
                continue;
            // For a grey camera this becomes a second header on the stored template's pixels, not
            // a copy, so the list must not be written to.
            cv::Mat single;
            if (Grey())
                single = stored;
            else
                framechannel::ToSingleChannel(stored, single, params_[kGreyChannel] != 0);
            templates.push_back(single);
        }
        // The last template in the list sets the brightness that frames are scaled to. As this
        // runs on demand, a detection with band regions alone gets no brightness matching.
        if (!templates.empty())
            detection.referenceNorm = cv::norm(templates.back(), cv::NORM_L2);
        return templates;
    };
    for (int i = 0; i < count; ++i) {
        const int f = function[static_cast<size_t>(i)];
        const Area area = RegionArea(detect, i);
        // Preparing bands here spares the first frame the work. JudgeRegion asks again for each
        // frame and normally finds the model ready.
        if (IsBand(f)) {
            PrepareBand(detection, detect, i, area);
            continue;
        }
        if ((f != kFunctionDefect && f != kFunctionSimilarity) || area.rect.empty() || area.mask.empty())
            continue;
        // Pixels in an ignore area are left out of learning as well as of judging. An empty second
        // mask stands for a valid area without gaps.
        cv::Mat learningMask;
        BandModel::CombineMasks(area.mask,
            detection.validArea.empty() ? cv::Mat() : detection.validArea(area.rect), learningMask);
        const auto& samples = singleChannelTemplates();
        if (f == kFunctionDefect) {
            DefectModel& model = detection.defect[static_cast<size_t>(i)];
            // p2 carries two settings: DefectSensitivity reads the sensitivity from it and
            // DefectChecksStructure the switch for the structure check.
            const int p2 = regions_.p2[static_cast<size_t>(detect)][static_cast<size_t>(i)];
            // The slot was freshly assigned above, so Init can follow without a Reset. The
            // rectangle was clipped to the frame and can therefore be cut from a template of the
            // frame's size.
            model.Init(area.rect.width, area.rect.height, learningMask);
            for (const cv::Mat& sample : samples)
                model.AddSample(sample(area.rect));
            model.Finish(DefectSensitivity(p2), params_[kAmplify], 100, 150);
            if (DefectChecksStructure(p2)) {
                // Learns from the same cuts and the same mask as the defect model, so both judge
                // the same pixels.
                StructureModel& structure = detection.structure[static_cast<size_t>(i)];
                structure.Init(area.rect.width, area.rect.height, learningMask);
                for (const cv::Mat& sample : samples)
                    structure.AddSample(sample(area.rect));
                structure.Finish(structureLimits_);
            }
        } else {
            SimilarityModel& model = detection.similarity[static_cast<size_t>(i)];
            model.Init(area.rect.width, area.rect.height, learningMask);
            for (const cv::Mat& sample : samples)
                model.AddSample(sample(area.rect));
            model.Finish();
        }
    }
}

// Makes the region's band model ready and returns false when that cannot be done. It is called in
// training and again for each judged frame, so the common path is the comparison with the stored
// key.
bool DetectionEngine::PrepareBand(Detection& detection, int detect, int region, const Area& area)
{
    // A region added since the last training has no slot yet.
    if (region >= static_cast<int>(detection.band.size()))
        detection.band.resize(static_cast<size_t>(region) + 1);
    Detection::Band& band = detection.band[static_cast<size_t>(region)];
    const size_t d = static_cast<size_t>(detect);
    const size_t i = static_cast<size_t>(region);
    const std::array<int, 5> key{
        regions_.function[d][i], regions_.p1[d][i], regions_.p2[d][i], regions_.p3[d][i], params_[kMinSpot]};
    // The key holds parameters and the rectangle but no mask, so a new mask or ignore area inside
    // the same rectangle takes effect through TrainRegions, which empties the slots.
    if (band.model.IsPrepared() && band.key == key && band.rect == area.rect)
        return true;
    // JudgeRegion turns this false into a failed region.
    if (area.rect.empty() || area.mask.empty())
        return false;
    cv::Mat mask;
    BandModel::CombineMasks(
        area.mask, detection.validArea.empty() ? cv::Mat() : detection.validArea(area.rect), mask);
    band.key = key;
    band.rect = area.rect;
    return band.model.Prepare(key[0], key[1], key[2], key[3], key[4], mask);
}

void DetectionEngine::Align(int detect, const cv::Mat& source, cv::Mat& destination)
{
    Detection* detection = detect >= 0 && detect < CameraDetectionState::kDetections ? &At(detect) : nullptr;
    if (!detection || !Grey() || !params_[kAngleCorrection]) {
        // Shares the pixels of source instead of copying them, so writing to destination would
        // change source too. CorrectFrame makes a real copy in the same situation.
        destination = source;
        return;
    }
    detection->align.Align(params_, source, destination);
}

void DetectionEngine::CorrectFrame(int detect, const cv::Mat& source, cv::Mat& destination)
{
    const Detection* detection = Find(detect);
    if (!detection || !Grey() || params_[kMotionCorrection] == -1 || !detection->locate.IsTrained()) {
        source.copyTo(destination);
        return;
    }
    detection->locate.CorrectFrame(params_, source, destination);
}

// The steps depend on this order: the commit needs a finished verdict, the row needs the details
// that judging gathered, and the picture needs the pose. Warping the whole frame for the screen
// comes after the verdict is published, so it does not hold the result up.
void DetectionEngine::RunDetection(int detect, bool displayLocated, Finding frame)
{
    JudgeFrame(detect, clock_.now(), frame);
    CommitVerdict();
    RecordResultRow();
    ComposePicture(displayLocated);
    CommitPicture();
}

bool DetectionEngine::FitsFrame(int detect) const
{
    if (detect < 0 || detect >= CameraDetectionState::kDetections || state_.TemplatesMisfit(detect))
        return false;
    const cv::Size size = state_.Size();
    const int type = state_.FrameType();
    // Every stored template is tested, not just the first, because training cuts region rectangles
    // out of all of them.
    for (int t = 0; t < state_.MaxTemplates(); ++t) {
        const cv::Mat& stored = state_.Template(detect, t);
        if (!stored.empty() && (stored.size() != size || stored.type() != type))
            return false;
    }
    // Regions are clamped into the frame when they are loaded, so one that
    // reaches outside was drawn for another frame. An empty one is the
    // region's own fault ("REG RUN ERROR").
    const cv::Rect frame(0, 0, size.width, size.height);
    for (int i = 0; i < regions_.RegionCount(detect); ++i) {
        const ROIInterface* shape = regions_.Shape(detect, i);
        if (!shape)
            continue;
        const cv::Rect rect = ToCvRect(*shape);
        // A region is accepted only if clipping leaves it unchanged: in a frame 640 wide, one 60
        // wide at x = 600 is cut to 40 and so does not fit.
        if (!rect.empty() && (rect & frame) != rect)
            return false;
    }
    return true;
}

void DetectionEngine::JudgeFrame(int detect, const QDateTime& started, Finding frame)
{
    // A negative detect marks an empty verdict. CommitVerdict returns on it, so a call with a bad
    // index publishes nothing.
    verdict_.detect = -1;
    verdict_.rowDue = false;
    verdict_.errors.clear();
    if (detect < 0 || detect >= CameraDetectionState::kDetections)
        return;
    // A reason given by the caller is kept. The fit is tested only for a frame that would be
    // judged, and before JudgesAnything, so a misfit is reported even where no region has a
    // verdict.
    if (frame == Finding::kJudged && !FitsFrame(detect))
        frame = Finding::kTemplatesDoNotFit;
    // Whatever follows, the picture of this frame is made after the verdict.
    pose_ = Pose();
    pictureDue_ = true;
    pictureReady_ = false;
    if (frame != Finding::kJudged) {
        NotJudged(detect, started, frame);
        return;
    }
    if (!JudgesAnything(detect)) {
        NothingToJudge(detect, started);
        return;
    }
    // The pose decides where pixels come from, PrepareSource turns that into a source and a
    // brightness scale, and JudgeRegions reads both through RegionImage.
    Detection& detection = At(detect);
    FindFramePose(detect, detection);
    PrepareSource(detection);
    JudgeRegions(detect, started);
}

bool DetectionEngine::JudgesAnything(int detect) const
{
    for (int i = 0; i < regions_.RegionCount(detect); ++i)
        if (HasVerdict(regions_.function[static_cast<size_t>(detect)][static_cast<size_t>(i)]))
            return true;
    return false;
}

void DetectionEngine::NothingToJudge(int detect, const QDateTime& started)
{
    // Nothing was taught to compare with: no location or alignment against a
    // stand-in template, and the frame is shown as it came.
    ResetVerdict(detect, started);
    // cameraOk stays true and no result row is due; this flag tells such a frame from one that was
    // judged and passed.
    verdict_.nothingTaught = true;
    if (verdict_.overlay.size() != state_.Size() || verdict_.overlay.type() != CV_8UC1)
        verdict_.overlay.create(state_.Size(), CV_8UC1);
    // The buffer came back from state_ in an earlier swap and may still show older marks.
    verdict_.overlay.setTo(0);
}

cv::Rect DetectionEngine::AlignedArea(int detect, const Detection& detection) const
{
    // The homography must hold where regions are judged and where the
    // feature is searched for; features elsewhere only cost time.
    std::vector<cv::Rect> used;
    for (int i = 0; i < regions_.RegionCount(detect); ++i)
        if (HasVerdict(regions_.function[static_cast<size_t>(detect)][static_cast<size_t>(i)]))
            used.push_back(RegionArea(detect, i).rect);
    // FindFramePose looks for the location feature in the aligned frame, so the alignment has to
    // be good there too, even if no region lies near it.
    if (params_[kMotionCorrection] != -1 && detection.locate.IsTrained())
        used.push_back(detection.locate.SearchWindowIn(state_.Size()));
    return AlignModel::LiveAreaFor(used, state_.Size());
}

// Finds how the frame is turned and moved without making a corrected frame. Alignment comes first
// and location second, because the feature is searched for in aligned pixels.
void DetectionEngine::FindFramePose(int detect, Detection& detection)
{
    pose_ = Pose();
    if (!Grey())
        return;
    const cv::Mat& raw = state_.Raw();
    const cv::Size size = raw.size();
    cv::Matx33d rawFromAligned = cv::Matx33d::eye();
    if (params_[kAngleCorrection]) {
        // Only the homography: the frame is warped rectangle by rectangle.
        const bool found
            = detection.align.Estimate(raw, AlignModel::kMatchConfidence, AlignedArea(detect, detection));
        const cv::Mat& homography = detection.align.LastHomography();
        if (found && homography.rows == 3 && homography.cols == 3) {
            // Inverted as warpPerspective inverts it.
            cv::Mat inverse;
            homography.convertTo(inverse, CV_64F);
            // The warps use WARP_INVERSE_MAP and so need the map from target pixel to raw pixel.
            // In this direction StartingAt can also shift it to a rectangle's corner.
            rawFromAligned = cv::Matx33d(cv::Mat(inverse.inv()));
            pose_.aligned = true;
        }
    }
    const LocateModel& locate = detection.locate;
    const cv::Rect window = locate.SearchWindowIn(size);
    if (params_[kMotionCorrection] != -1 && locate.IsTrained() && !window.empty()) {
        // On an aligned frame only the search window of it is made.
        cv::Mat inside = raw(window);
        // Without an alignment, inside stays a view of the raw frame and the search costs no warp.
        if (pose_.aligned) {
            cv::warpPerspective(raw, window_, StartingAt(rawFromAligned, window.tl()), window.size(),
                cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar(0));
            inside = window_;
        }
        locate.FindPoseInWindow(params_, size, inside, &pose_.locate);
    }
    // Read from right to left: a corrected pixel first goes back through the location, then
    // through the alignment. It is set only for an aligned pose, so other code must test aligned
    // before using it.
    if (pose_.aligned)
        pose_.toRaw = rawFromAligned * LocateModel::InverseMap(pose_.locate);
    pose_.unmoved = !pose_.aligned && !pose_.locate.moved;
}

void DetectionEngine::PrepareSource(const Detection& detection)
{
    // An empty source is a signal to RegionImage to make each rectangle from the raw frame; a
    // filled one is simply cut.
    regionSource_.release();
    brightnessOn_ = false;
    brightnessScale_ = 0;
    const cv::Mat& raw = state_.Raw();
    if (!Grey()) {
        // Colour frames are never moved: the single channel of the raw frame.
        framechannel::ToSingleChannel(raw, state_.SingleChannel(), params_[kGreyChannel] != 0);
        regionSource_ = state_.SingleChannel();
    } else if (pose_.locatedMade) {
        // Reached when Judge has declared the located frame ready. After FindFramePose the flag is
        // still unset and rectangles come from the raw frame.
        regionSource_ = state_.Located();
    }
    if (!params_[kMatchBrightness] || detection.referenceNorm <= 0)
        return;
    // The scale normalize would give the whole corrected frame. Moved by whole
    // pixels, that frame's norm is the norm of the raw pixels that stay in it
    // (the rest is 0; the sums are exact integers, so the scale is the same
    // double). A turned or aligned frame's interpolated pixels have no such
    // shortcut: that frame is made whole here, as before.
    double norm = 0;
    if (!regionSource_.empty()) {
        norm = cv::norm(regionSource_, cv::NORM_L2);
    } else if (pose_.unmoved) {
        norm = cv::norm(raw, cv::NORM_L2);
    } else if (!pose_.aligned && pose_.locate.PureShift()) {
        const cv::Rect whole(0, 0, raw.cols, raw.rows);
        // Keeps the raw pixels that are still inside after the move: with dx = 5 and dy = 0 in a
        // frame 640 wide, whole starts at -5 and the overlap is columns 0 to 634.
        const cv::Rect kept = whole & (whole - cv::Point(pose_.locate.dx, pose_.locate.dy));
        norm = kept.empty() ? 0 : cv::norm(raw(kept), cv::NORM_L2);
    } else {
        MakeLocated(state_.Located());
        // Tells ComposePicture that the whole frame exists, so it is not warped a second time.
        pose_.locatedMade = true;
        regionSource_ = state_.Located();
        norm = cv::norm(regionSource_, cv::NORM_L2);
    }
    brightnessOn_ = true;
    // With a reference norm of 12000 and a frame norm of 10000 the scale is 1.2, and grey 100
    // becomes 120. A black frame gets 0 instead of a division by zero.
    brightnessScale_ = norm > DBL_EPSILON ? detection.referenceNorm / norm : 0.;
}

// Returns one region's pixels, moved and brightness-matched. The result can be a view of the raw
// or located frame, or of a buffer that the next call overwrites, so it must be used before that
// call and not written to.
cv::Mat DetectionEngine::RegionImage(const cv::Rect& rect)
{
    const cv::Mat& raw = state_.Raw();
    cv::Mat image;
    if (!regionSource_.empty()) {
        image = regionSource_(rect);
    } else if (pose_.unmoved) {
        image = raw(rect);
    } else if (pose_.aligned) {
        // Alignment and location in one warp of the rectangle.
        cv::warpPerspective(raw, regionImage_, StartingAt(pose_.toRaw, rect.tl()), rect.size(),
            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar(0));
        image = regionImage_;
    } else {
        LocateModel::CorrectRect(pose_.locate, raw, rect, regionImage_);
        image = regionImage_;
    }
    if (!brightnessOn_)
        return image;
    // What normalize does to each pixel of the whole frame.
    image.convertTo(matched_, -1, brightnessScale_, 0);
    // The scaled copy has its own buffer, so the raw and located frames keep their grey values for
    // display. Values saturate: grey 200 at scale 1.5 gives 255, not 300.
    return matched_;
}

void DetectionEngine::MakeLocated(cv::Mat& out) const
{
    const cv::Mat& raw = state_.Raw();
    // The branches must follow those of RegionImage, so that the picture shown agrees with the
    // pixels that were judged. Brightness is left as it was.
    if (pose_.unmoved || !Grey())
        raw.copyTo(out);
    else if (pose_.aligned)
        cv::warpPerspective(raw, out, pose_.toRaw, raw.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
            cv::BORDER_CONSTANT, cv::Scalar(0));
    else
        LocateModel::ApplyCorrection(pose_.locate, raw, out);
}

void DetectionEngine::CommitVerdict()
{
    const int detect = verdict_.detect;
    if (detect < 0)
        return;
    CommitFindings();
    // The former reading belongs to an older frame. CheckHealth for this frame therefore has to
    // run after the commit.
    lastHealth_ = HealthReading();
}

void DetectionEngine::ComposePicture(bool displayLocated)
{
    if (!pictureDue_)
        return;
    pictureDue_ = false;
    // The located frame is made even when the raw one is to be shown, because a later call of
    // Judge reads it from state_.
    if (!pose_.locatedMade) {
        MakeLocated(state_.Located());
        pose_.locatedMade = true;
    }
    // A buffer of its own: the display it replaces may still be read on the GUI thread.
    picture_ = (displayLocated ? state_.Located() : state_.Raw()).clone();
    pictureReady_ = true;
}

void DetectionEngine::CommitPicture()
{
    if (!pictureReady_)
        return;
    pictureReady_ = false;
    state_.Display() = picture_;
    // Drops only this reference; the pixels live on in the display.
    picture_.release();
}

void DetectionEngine::CommitFindings()
{
    const int detect = verdict_.detect;
    state_.cameraOk = verdict_.cameraOk;
    state_.temperatureOk = verdict_.temperatureOk;
    state_.finding = verdict_.finding;
    state_.nothingTaught = verdict_.nothingTaught;
    // Swapping avoids copies and hands the old buffers back for reuse. Afterwards verdict_ holds
    // the previous results, so read them from state_, and commit a verdict only once, as a second
    // swap would bring the old ones back.
    std::swap(state_.Outcomes(detect), verdict_.outcomes);
    std::swap(state_.Judged(detect), verdict_.judged);
    std::swap(state_.Overlay(), verdict_.overlay);
    // Error codes are collected while judging and written out here, once the findings are in
    // place.
    for (const int code : verdict_.errors)
        RecordError(detect, code);
    verdict_.errors.clear();
}

void DetectionEngine::RecordResultRow()
{
    if (!verdict_.rowDue || !services_.results)
        return;
    // Cleared so that a verdict gives at most one row; the details are moved out below and would
    // be empty the second time.
    verdict_.rowDue = false;
    // Starts from the current record, so fields not set here keep their values.
    ResultRecord record = services_.results->record();
    record.detect = verdict_.detect;
    record.detectStart = verdict_.started;
    // A row never says OK for a judging that does not count.
    record.result = verdict_.cameraOk && verdict_.finding == Finding::kJudged ? 1 : 0;
    record.description = NotJudgedDescription(verdict_.finding);
    record.regionDetails = std::move(verdict_.details);
    record.regionResults = std::move(verdict_.results);
    services_.results->setRecord(record);
    services_.results->recordRow();
}

// For a colour camera the grey picture is filled in by PrepareSource, so the check belongs after
// the frame has been judged. When it is off, or the index is out of range, an empty reading
// replaces the last one.
const HealthReading& DetectionEngine::CheckHealth(int detect)
{
    if (!healthOn_ || detect < 0 || detect >= CameraDetectionState::kDetections)
        return lastHealth_ = HealthReading();
    // The raw frame: alignment and location would hide a knocked camera. A
    // colour camera's is neither aligned nor located, so the grey picture the
    // judge made of it serves.
    const cv::Mat& picture = Grey() ? state_.Raw() : state_.SingleChannel();
    lastHealth_ = health_.Check(detect, picture, healthLimits_, judgeFrozen_, clock_.monotonic_ms());
    return lastHealth_;
}

// Stores the raw frame as template 0 and shows it. The models are not trained here, so they keep
// their old state until a training runs.
bool DetectionEngine::SaveReTrainImage(int detect)
{
    // The raw frame is what is shown now.
    pictureDue_ = false;
    // A picture composed but not yet committed is dropped, or a later CommitPicture would replace
    // the one shown here.
    pictureReady_ = false;
    pose_ = Pose();
    cv::Mat& raw = state_.Raw();
    raw.copyTo(state_.Located());
    raw.copyTo(state_.Display());
    return state_.SetTemplate(detect, 0, raw);
}

void DetectionEngine::RecordError(int detect, int code) const
{
    // The camera and detection numbers go in as stored, while the temperature warning in
    // JudgeRegion adds 1 to them.
    const QString text
        = QStringLiteral("REG RUN ERROR = %1, %2, %3").arg(state_.Camera()).arg(detect).arg(code);
    qWarning() << text;
    if (services_.record)
        services_.record->insertRecord(text);
}

// Fills outcome and the region's detail list. Where the list is not empty it starts with the
// function code, and JudgeRegions relies on its length to recognise a missing temperature.
void DetectionEngine::JudgeRegion(Detection& detection, int detect, int region, const Area& area,
    const cv::Mat& image, RegionResult& outcome, QVector<int>& detail)
{
    const size_t d = static_cast<size_t>(detect);
    const size_t i = static_cast<size_t>(region);
    const int f = regions_.function[d][i];
    const int p1 = regions_.p1[d][i];
    const int p2 = regions_.p2[d][i];
    const int p3 = regions_.p3[d][i];
    // A view into the frame-sized overlay: marks drawn in rectangle coordinates land in the right
    // place without copying.
    cv::Mat overlay = verdict_.overlay(area.rect);

    if (f == kFunctionDefect) {
        // When set, a defect region uses its own p1 as filter size and p3 as area limit; otherwise
        // the two system parameters apply to all defect regions.
        const bool own = params_[kAllParameters] != 0;
        DefectLimits limits;
        limits.filterSize = own ? p1 : params_[kFilterSize];
        limits.areaLimit = own ? p3 : params_[kAlarmArea];
        limits.ngImage = params_[kNgImage] != 0;
        const StructureModel* structure = i < detection.structure.size() ? &detection.structure[i] : nullptr;
        // A region added since the last training has no model, and an untrained one is judged in
        // its place.
        if (i < detection.defect.size())
            judge_.JudgeDefect(
                detection.defect[i], image, limits, area.rect.tl(), overlay, outcome, structure);
        else
            judge_.JudgeDefect(DefectModel(), image, limits, area.rect.tl(), overlay, outcome);
        // The area limit recorded is the one applied, but p1 is the region's own value even when
        // the system filter size was used.
        detail = {f, outcome.value, DefectSensitivity(p2), limits.areaLimit, p1};
    } else if (f == kFunctionSimilarity) {
        if (i < detection.similarity.size())
            judge_.JudgeSimilarity(detection.similarity[i], image, p2, overlay, outcome);
        else
            judge_.JudgeSimilarity(SimilarityModel(), image, p2, overlay, outcome);
        detail = {};
    } else if (IsBand(f)) {
        if (PrepareBand(detection, detect, region, area))
            judge_.JudgeBand(detection.band[i].model, image, area.rect.tl(), overlay, outcome);
        else
            outcome.ok = false;
        // p1 holds two bytes, recorded separately: 0x0C05 gives 5 and then 12.
        if (f == kFunctionSpot)
            detail = {f, outcome.value, p2, p3, p1 & 0xFF, (p1 >> 8) & 0xFF};
        else
            detail = {};
    } else if (f == kFunctionTemperature) {
        const std::optional<double> reading
            = services_.readTemperature ? services_.readTemperature(detect, region) : std::nullopt;
        if (!reading || !Plausible(*reading)) {
            // No reading is no verdict: the region is unjudged, and its detail
            // carries no number that a reader could take for a temperature.
            if (reading)
                qWarning() << "camera" << state_.Camera() + 1 << "detection" << detect + 1 << "region"
                           << region + 1 << "read an implausible temperature" << *reading;
            outcome.ok = false;
            outcome.value = 0;
            detail = {f};
            return;
        }
        // Rounding comes before the comparison: with an upper limit of 80, a reading of 80.4
        // passes as 80 and 80.5 fails as 81.
        const int temperature = static_cast<int>(std::lround(*reading));
        // The two limits may be stored in either order: 80 and -5 still give the band from -5 to
        // 80, ends included.
        const int lo = std::min(LowHalf(p2), LowHalf(p3));
        const int hi = std::max(LowHalf(p2), LowHalf(p3));
        outcome.value = temperature;
        outcome.ok = temperature >= lo && temperature <= hi;
        detail = {f, temperature, LowHalf(p2), LowHalf(p3), LowHalf(p1)};
    } else {
        // A code no function uses (8, or a damaged row): nothing to judge.
        detail = {f, 0, p2, p3, p1};
    }
}

void DetectionEngine::Judge(int detect)
{
    // The located frame as it is (made now when a judged frame's picture was due).
    if (pictureDue_)
        MakeLocated(state_.Located());
    // Must follow MakeLocated, which reads the old pose. These values make PrepareSource take a
    // grey camera's located frame as it stands, so no correction is applied twice.
    pose_ = Pose();
    pose_.unmoved = false;
    pose_.locatedMade = true;
    if (detect >= 0 && detect < CameraDetectionState::kDetections && FitsFrame(detect))
        PrepareSource(At(detect));
    // A bad index also goes to JudgeRegions, which leaves the verdict empty and so ends this call
    // below.
    if (detect >= 0 && detect < CameraDetectionState::kDetections && !FitsFrame(detect))
        NotJudged(detect, clock_.now(), Finding::kTemplatesDoNotFit);
    else
        JudgeRegions(detect, clock_.now());
    if (verdict_.detect < 0)
        return;
    // The display keeps what it shows: only the findings go to the state.
    CommitFindings();
    RecordResultRow();
}

void DetectionEngine::ResetVerdict(int detect, const QDateTime& started)
{
    Verdict& v = verdict_;
    v.detect = detect;
    v.started = started;
    v.rowDue = false;
    v.errors.clear();
    v.details.clear();
    v.results.clear();
    v.cameraOk = true;
    v.temperatureOk = true;
    v.nothingTaught = false;
    v.finding = Finding::kJudged;
    const size_t count = static_cast<size_t>(regions_.RegionCount(detect));
    // The vector came back in a swap, possibly from another detection, so it is resized and each
    // entry is cleared before use.
    v.outcomes.resize(count);
    for (RegionResult& outcome : v.outcomes)
        outcome.Clear();
    v.judged.assign(count, 1);
}

void DetectionEngine::NotJudged(int detect, const QDateTime& started, Finding finding)
{
    ResetVerdict(detect, started);
    Verdict& v = verdict_;
    v.finding = finding;
    v.cameraOk = false;
    // The screen and the NG ring show the picture that was there, unmoved
    // (ComposePicture makes it).
    pose_ = Pose();
    if (v.overlay.size() != state_.Size() || v.overlay.type() != CV_8UC1)
        v.overlay.create(state_.Size(), CV_8UC1);
    v.overlay.setTo(0);
    for (int i = 0; i < regions_.RegionCount(detect); ++i) {
        const int f = regions_.function[static_cast<size_t>(detect)][static_cast<size_t>(i)];
        if (HasNoVerdict(f))
            continue;
        // Failed but also marked as not judged, so NgRegions leaves the region out: the camera
        // stops without blaming a region that was not looked at.
        v.outcomes[static_cast<size_t>(i)].ok = false;
        v.judged[static_cast<size_t>(i)] = 0;
        // A temperature not read is no temperature known to be in its band.
        if (f == kFunctionTemperature)
            v.temperatureOk = false;
    }
    // The row says that the camera did not judge, and why.
    v.rowDue = true;
}

QString DetectionEngine::NotJudgedDescription(Finding finding)
{
    switch (finding) {
    case Finding::kJudged:
        break;
    case Finding::kNoNewFrame:
        return QStringLiteral("Not judged: no new picture");
    case Finding::kTemplatesDoNotFit:
        return QStringLiteral("Not judged: templates do not fit the frame");
    case Finding::kNoTemperature:
        return QStringLiteral("Not judged: no temperature reading");
    }
    // A judged frame gets an empty description.
    return QString();
}

void DetectionEngine::JudgeRegions(int detect, const QDateTime& started)
{
    Verdict& v = verdict_;
    // Set before the range test, so a bad index cannot leave the previous verdict ready to be
    // committed again.
    v.detect = -1;
    v.rowDue = false;
    v.errors.clear();
    if (detect < 0 || detect >= CameraDetectionState::kDetections)
        return;
    // 1. Everything passes until a region fails.
    ResetVerdict(detect, started);
    Detection& detection = At(detect);
    const int count = regions_.RegionCount(detect);

    // 2. The frame the regions read is made rectangle by rectangle (PrepareSource ran).
    if (v.overlay.size() != state_.Size() || v.overlay.type() != CV_8UC1)
        v.overlay.create(state_.Size(), CV_8UC1);
    v.overlay.setTo(0);

    // 3. Every region in order.
    for (int i = 0; i < count; ++i) {
        const int f = regions_.function[static_cast<size_t>(detect)][static_cast<size_t>(i)];
        if (HasNoVerdict(f))
            continue;
        const Area area = RegionArea(detect, i);
        const ROIInterface* shape = regions_.Shape(detect, i);
        // The first cause that applies is reported. The active mask is tested by itself because
        // RegionArea can fall back on the shape's own mask and would hide that it is missing.
        const int code = state_.ActiveMask(detect, i).empty()    ? kErrorRegionMask
            : !detection.trained                                 ? kErrorValidArea
            : (area.rect.empty() || area.mask.empty() || !shape) ? kErrorRectangle
                                                                 : 0;
        // The camera fails, but the region's outcome stays as it was cleared and nothing is added
        // to the row. If no region gets past this point, no row is due.
        if (code) {
            v.cameraOk = false;
            v.errors.push_back(code);
            continue;
        }
        RegionResult& outcome = v.outcomes[static_cast<size_t>(i)];
        QVector<int> detail;
        JudgeRegion(detection, detect, i, area, RegionImage(area.rect), outcome, detail);
        v.rowDue = true;
        v.details.append(detail);
        v.results.append(outcome.ok ? 1 : 0);
        // JudgeRegion leaves just the function code, one entry, when there was no usable reading;
        // a measured temperature gives five.
        if (f == kFunctionTemperature && detail.size() < 2) {
            // No reading: the camera has no evidence about this region.
            v.judged[static_cast<size_t>(i)] = 0;
            // Later regions are still judged but do not take this back, so the row gives the
            // missing reading as its reason.
            v.finding = Finding::kNoTemperature;
            v.temperatureOk = false;
            v.cameraOk = false;
            continue;
        }
        if (outcome.ok)
            continue;
        // A measured temperature outside its band is always noted in temperatureOk, but fails the
        // camera only while parameter 160 is zero. A missing reading, handled above, fails it in
        // either case.
        if (f == kFunctionTemperature) {
            v.temperatureOk = false;
            if (!params_[kTemperatureNoStop])
                v.cameraOk = false;
        } else {
            v.cameraOk = false;
        }
    }
}

std::vector<int> DetectionEngine::NgRegionOutputs(int detect) const
{
    std::vector<int> outputs;
    // NgRegions counts from 1, so region 3 uses entry 2. The choice depends on the region number
    // alone, not on the detection.
    for (const int region : NgRegions(detect))
        outputs.push_back(regions_.outputChoice[static_cast<size_t>(region - 1)]);
    return outputs;
}

std::vector<int> DetectionEngine::NgRegions(int detect) const
{
    std::vector<int> regions;
    if (detect < 0 || detect >= CameraDetectionState::kDetections)
        return regions;
    const auto& outcomes = state_.Outcomes(detect);
    // Both bounds are needed, since the outcomes may date from a judging with a different number
    // of regions.
    for (int i = 0; i < static_cast<int>(outcomes.size()) && i < regions_.RegionCount(detect); ++i)
        if (!outcomes[static_cast<size_t>(i)].ok && state_.RegionJudged(detect, i))
            regions.push_back(i + 1);
    return regions;
}

bool DetectionEngine::IsTrained(int detect) const
{
    const Detection* detection = Find(detect);
    return detection && detection->trained;
}

const cv::Mat& DetectionEngine::ValidArea(int detect) const
{
    // Gives the returned reference something lasting to refer to when the detection has no slot.
    static const cv::Mat none;
    const Detection* detection = Find(detect);
    return detection ? detection->validArea : none;
}

double DetectionEngine::ReferenceNorm(int detect) const
{
    const Detection* detection = Find(detect);
    return detection ? detection->referenceNorm : 0;
}

const LocateModel* DetectionEngine::Locate(int detect) const
{
    const Detection* detection = Find(detect);
    return detection ? &detection->locate : nullptr;
}

const AlignModel* DetectionEngine::Alignment(int detect) const
{
    const Detection* detection = Find(detect);
    return detection ? &detection->align : nullptr;
}

// Not null for a region of another function as well, whose slot holds an untrained model, so ask
// IsTrained. The pointer holds until TrainRegions next replaces the models.
const DefectModel* DetectionEngine::Defect(int detect, int region) const
{
    const Detection* detection = Find(detect);
    if (!detection || region < 0 || region >= static_cast<int>(detection->defect.size()))
        return nullptr;
    return &detection->defect[static_cast<size_t>(region)];
}

// Same rules as Defect; the model stays unlearnt for a defect region whose p2 does not ask for the
// structure check.
const StructureModel* DetectionEngine::Structure(int detect, int region) const
{
    const Detection* detection = Find(detect);
    if (!detection || region < 0 || region >= static_cast<int>(detection->structure.size()))
        return nullptr;
    return &detection->structure[static_cast<size_t>(region)];
}

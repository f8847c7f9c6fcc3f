/*
 * Decides whether one region of a frame passes. For defect and band regions the model marks pixels
 * in marked_ and gives the rows they span, Measure filters them through Morph and measures the
 * blobs, and the calling method turns that into value and verdict. The span limits the later steps
 * to those rows; outside it the work_ buffers may hold older pixels. Similarity regions skip this
 * path and compare a score with a minimum.
 */
#include "vision/RegionJudge.h"

#include "vision/RegionParamSet.h"

#include <QtDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

constexpr int kMaxKernelSize = 100;

void ZeroRows(cv::Mat& image, int first, int last)
{
    // Callers may pass rows outside the image or a reversed range: for a span starting at row 0,
    // the rows above it are 0..-1 and nothing is cleared.
    first = std::max(first, 0);
    last = std::min(last, image.rows - 1);
    if (first <= last)
        image.rowRange(first, last + 1).setTo(0);
}

bool FitsModel(const cv::Mat& image, cv::Size size, const char* what)
{
    if (image.type() == CV_8UC1 && image.size() == size)
        return true;
    qWarning() << what << "region: frame region of" << image.cols << "x" << image.rows << "type"
               << image.type() << "for a model of" << size.width << "x" << size.height;
    return false;
}

void MarkUnjudgeable(RegionResult& result, cv::Mat& overlay)
{
    result.Clear();
    result.ok = false;
    if (!overlay.empty())
        overlay.setTo(0);
}

} // namespace

const cv::Mat& RegionJudge::Ellipse(int size)
{
    // Sized once and never grown, so returned references stay valid. The size is the index, so
    // Measure clamps it before any lookup.
    if (ellipses_.empty())
        ellipses_.resize(kMaxKernelSize + 1);
    cv::Mat& kernel = ellipses_[static_cast<size_t>(size)];
    if (kernel.empty())
        kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
    return kernel;
}

bool RegionJudge::Morph(int op, cv::Mat& src, cv::Mat& dst, int kernelSize, pixelops::RowSpan& span)
{
    // Only rows near marked pixels can change. The filter reads the rows around its
    // window from the whole image, so those must hold zeros, not an earlier frame's pixels.
    const int reach = kernelSize;
    // Twice the reach covers a dilation's widened output and what the kernel reads beyond it: with
    // size 5 and rows 40..42, the output is 35..47, the kernel reads 33..49, and 30..39 and 43..52
    // are zeroed.
    ZeroRows(src, span.first - 2 * reach, span.first - 1);
    ZeroRows(src, span.last + 1, span.last + 2 * reach);
    pixelops::RowSpan out = span;
    if (op == cv::MORPH_DILATE) {
        out.first = std::max(span.first - reach, 0);
        out.last = std::min(span.last + reach, src.rows - 1);
    }
    const cv::Mat from = src.rowRange(out.first, out.last + 1);
    cv::Mat to = dst.rowRange(out.first, out.last + 1);
    if (op == cv::MORPH_DILATE) {
        cv::dilate(from, to, Ellipse(kernelSize));
        span = out;
        return true;
    }
    cv::erode(from, to, Ellipse(kernelSize));
    // Erosion removes specks: when nothing is left the rest of the work is skipped.
    const pixelops::RowSpan left = pixelops::NonZeroRows(to);
    if (left.Empty())
        return false;
    // left counts from the first row of the cut, so out.first turns it back into image rows.
    span.first = out.first + left.first;
    span.last = out.first + left.last;
    return true;
}

void RegionJudge::Measure(pixelops::RowSpan span, int kernelSize, bool closeFirst, cv::Point origin,
    cv::Mat overlay, RegionResult* result, Blobs& blobs)
{
    blobs = Blobs();
    kernelSize = std::clamp(kernelSize, 1, kMaxKernelSize);
    const cv::Mat* opened = &marked_;
    if (!span.Empty() && kernelSize > 1) {
        for (cv::Mat& buffer : work_)
            buffer.create(marked_.size(), CV_8UC1);
        // Closing (dilate, erode) for blob counting, then opening (erode, dilate).
        static const int closeOpen[] = {cv::MORPH_DILATE, cv::MORPH_ERODE, cv::MORPH_ERODE, cv::MORPH_DILATE};
        const int* ops = closeFirst ? closeOpen : closeOpen + 2;
        const int opCount = closeFirst ? 4 : 2;
        cv::Mat* src = &marked_;
        for (int i = 0; i < opCount && !span.Empty(); ++i) {
            // The two buffers alternate, so no step reads and writes the same image.
            cv::Mat& dst = work_[static_cast<size_t>(i % 2)];
            if (!Morph(ops[i], *src, dst, kernelSize, span))
                span = pixelops::RowSpan();
            src = &dst;
        }
        opened = src;
    }

    if (!overlay.empty()) {
        if (span.Empty()) {
            overlay.setTo(0);
        } else {
            ZeroRows(overlay, 0, span.first - 1);
            opened->rowRange(span.first, span.last + 1).copyTo(overlay.rowRange(span.first, span.last + 1));
            ZeroRows(overlay, span.last + 1, overlay.rows - 1);
        }
    }
    if (span.Empty())
        return;

    // The cut starts at span.first, so the offset adds that to reach frame coordinates. Only outer
    // outlines are taken: a hole does not reduce the area.
    cv::findContours(opened->rowRange(span.first, span.last + 1), contours_, cv::RETR_EXTERNAL,
        cv::CHAIN_APPROX_NONE, cv::Point(origin.x, origin.y + span.first));
    blobs.count = static_cast<int>(contours_.size());
    // contourArea follows pixel centres, so a filled 10 x 10 square adds 81, and a lone pixel adds
    // 0 yet counts as a blob. The cast drops halves at each contour: two of 4.5 give 4, then 8.
    for (const auto& contour : contours_)
        blobs.area = static_cast<int>(blobs.area + cv::contourArea(contour));
    if (result) {
        result->alarmCount = std::min(blobs.count, RegionResult::kMaxAlarms);
        for (int i = 0; i < result->alarmCount; ++i)
            result->alarms[static_cast<size_t>(i)] = cv::boundingRect(contours_[static_cast<size_t>(i)]);
    }
}

bool RegionJudge::JudgeDefect(const DefectModel& model, const cv::Mat& regionImage,
    const DefectLimits& limits, cv::Point origin, cv::Mat overlay, RegionResult& result,
    const StructureModel* structure)
{
    result.Clear();
    if (model.IsTrained() && !FitsModel(regionImage, model.Size(), "defect")) {
        MarkUnjudgeable(result, overlay);
        return false;
    }
    pixelops::RowSpan span;
    if (structure && structure->IsTrained()) {
        if (!structure->Describe(regionImage, structureScratch_)) {
            // Describe fails on a trained model only when the image does not fit; this call just
            // writes the log line.
            FitsModel(regionImage, structure->Size(), "defect");
            MarkUnjudgeable(result, overlay);
            return false;
        }
        // The grey band is judged in the light it was taught in.
        const cv::Mat* image = &regionImage;
        // At a gain of 1.25, grey 125 becomes 100 again. Mark needs no relit image, as its
        // gradients are already divided by local brightness.
        if (structureScratch_.gain != 1.0f) {
            regionImage.convertTo(relit_, CV_8U, 1.0 / structureScratch_.gain);
            image = &relit_;
        }
        model.Detect(*image, marked_, &span);
        // Adds to the marks Detect left and widens span, so it must follow both Detect and
        // Describe.
        structure->Mark(structureScratch_, marked_, span);
    } else {
        model.Detect(regionImage, marked_, &span);
    }
    Blobs blobs;
    Measure(span, limits.filterSize, false, origin, overlay, &result, blobs);
    result.value = blobs.area;
    // The limit itself passes either way: at 100, an area of 101 fails normally, 99 with ngImage.
    result.ok = limits.ngImage ? !(result.value < limits.areaLimit) : !(result.value > limits.areaLimit);
    return true;
}

bool RegionJudge::JudgeSimilarity(const SimilarityModel& model, const cv::Mat& regionImage, int minimumScore,
    cv::Mat overlay, RegionResult& result)
{
    result.Clear();
    if (!overlay.empty())
        overlay.setTo(0);
    if (model.SampleCount() > 0 && !FitsModel(regionImage, model.Size(), "similarity")) {
        MarkUnjudgeable(result, overlay);
        return false;
    }
    // The fraction is dropped before the comparison, so 79.9 fails a minimum of 80.
    result.value = static_cast<int>(model.Score(regionImage));
    result.ok = !(result.value < minimumScore);
    return true;
}

bool RegionJudge::JudgeBand(const BandModel& model, const cv::Mat& regionImage, cv::Point origin,
    cv::Mat overlay, RegionResult& result)
{
    result.Clear();
    if (!model.IsPrepared() || !FitsModel(regionImage, model.Size(), "band")) {
        MarkUnjudgeable(result, overlay);
        return false;
    }
    const pixelops::RowSpan span
        = pixelops::MarkInsideBand(regionImage, model.Low(), model.High(), model.Mask(), marked_);
    Blobs blobs;
    Measure(span, model.KernelSize(), model.ClosesFirst(), origin, overlay, &result, blobs);
    // alarmCount stops at kMaxAlarms: 150 blobs are judged as 99, while PreviewBand returns 150.
    result.value = model.Function() == kFunctionWhiteNumber ? result.alarmCount : blobs.area;
    result.ok = !model.IsNg(result.value);
    return true;
}

int RegionJudge::PreviewBand(const BandModel& model, const cv::Mat& regionImage, cv::Mat overlay)
{
    if (!model.IsPrepared() || !FitsModel(regionImage, model.Size(), "band")) {
        if (!overlay.empty())
            overlay.setTo(0);
        return -1;
    }
    const pixelops::RowSpan span
        = pixelops::MarkInsideBand(regionImage, model.Low(), model.High(), model.Mask(), marked_);
    Blobs blobs;
    // Without a result no rectangles are stored, so the blobs' place in the frame does not matter.
    Measure(span, model.KernelSize(), model.ClosesFirst(), cv::Point(), overlay, nullptr, blobs);
    return model.Function() == kFunctionWhiteNumber ? blobs.count : blobs.area;
}

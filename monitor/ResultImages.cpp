/*
 * Moves each camera's picture of a detection through a small state machine held in state_.
 * markFresh() starts a picture, and judge() uses the camera's verdict to make it due, hold it or
 * drop it while the station saves it. flagDue() then hands the due ones to the store and frees
 * their state, so it has to follow judge() for the same detection. A held NG picture waits until
 * setState() says how its alarm was cleared, and the next judge() stamps it with that.
 */
#include "monitor/ResultImages.h"

#include "app/Clock.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CameraRound.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleRecorder.h"
#include "monitor/VerdictLatency.h"

#include <QDateTime>

ResultImages::ResultImages(Services services)
    : services_(std::move(services))
{ }

int ResultImages::state(int camera, int detect) const
{
    if (camera < 0 || camera >= kMaxCameras || detect < 0 || detect >= kMaxDetections)
        return kImageNone;
    return state_[static_cast<size_t>(camera)][static_cast<size_t>(detect)];
}

void ResultImages::setState(int camera, int detect, int state)
{
    if (camera < 0 || camera >= kMaxCameras || detect < 0 || detect >= kMaxDetections)
        return;
    state_[static_cast<size_t>(camera)][static_cast<size_t>(detect)] = state;
}

void ResultImages::markFresh(int detect)
{
    for (int c = 0; c < cameraCount(); ++c)
        setState(c, detect, kImageFresh);
}

void ResultImages::clearFresh()
{
    // Held and due pictures keep their state, so an open alarm does not lose its picture.
    for (auto& perCamera : state_)
        for (int& s : perCamera)
            if (s == kImageFresh)
                s = kImageNone;
}

void ResultImages::judge(
    int detect, const CameraRound& round, bool finalTry, bool ngImageDue, bool doorTriggered)
{
    // Read once, so pictures of one verdict fall into the same hour even when the loop crosses a
    // full hour.
    const int hour = services_.clock->now().time().hour();
    auto count = [&](int camera, bool passed) {
        if (services_.recorder && services_.countImages && services_.countImages())
            services_.recorder->imageCounted(camera, detect, passed, hour);
    };
    if (services_.recorder)
        services_.recorder->holdCounts(true);
    for (int c = 0; c < cameraCount() && detect >= 0 && detect < kMaxDetections; ++c) {
        CameraStation& station = *services_.cameras[static_cast<size_t>(c)];
        int& s = state_[static_cast<size_t>(c)][static_cast<size_t>(detect)];
        const bool ok = round.verdict(c).passes();
        switch (s) {
        case kImageFresh:
            // With NG pictures kept, a failed try that is not the final one matches no branch: the
            // picture stays fresh and the next judge() decides on it.
            if (ok) {
                if (services_.maxOkImages > 0) {
                    s = kImageOkDue;
                    station.saveFailImage(detect, true, doorTriggered);
                    count(c, true);
                } else {
                    s = kImageNone;
                }
            } else if (services_.maxNgImages <= 0) {
                s = kImageNone;
            } else if (finalTry) {
                s = ngImageDue ? kImageNgDue : kImageNgHeld;
                station.saveFailImage(detect, false, doorTriggered);
                // A held picture is written now; its clearing stamps it later.
                if (services_.store)
                    services_.store->beginNg(c, detect, s == kImageNgHeld);
                count(c, false);
            }
            break;
        case kImageDontDetect:
        case kImageAddedAsTemplate:
        case kImageSwitchedToMould:
            // The state itself is the stamp, so it must be passed on before the next line
            // overwrites it.
            station.updateFailImage(detect, false, s);
            s = kImageNgDue;
            break;
        case kImageRedetected:
            if (ok) {
                // The NG picture gets its stamp first, then the passing picture is saved to the OK
                // side; both become due together.
                station.updateFailImage(detect, false, kImageRedetected);
                s = kImageOkRedetect;
                station.saveFailImage(detect, true, doorTriggered);
                station.updateFailImage(detect, true, kImageOkRedetect);
                s = kImageBothDue;
                count(c, true);
            } else {
                // Failed again: back to held, so the alarm can still be cleared in another way.
                s = kImageNgHeld;
            }
            break;
        default:
            break;
        }
    }
    // Only the release of the held counts is timed. The result is assigned here and added to in
    // flagDue(), which gives one sum per verdict.
    CostWatch counts;
    if (services_.recorder)
        services_.recorder->holdCounts(false);
    counts_ms_ = counts.lap_ms();
}

void ResultImages::flagDue(int detect)
{
    for (int c = 0; c < cameraCount() && detect >= 0 && detect < kMaxDetections; ++c) {
        int& s = state_[static_cast<size_t>(c)][static_cast<size_t>(detect)];
        const bool ngDue = s == kImageNgDue || s == kImageBothDue;
        const bool okDue = s == kImageOkDue || s == kImageBothDue;
        if (!ngDue && !okDue)
            continue;
        if (services_.store)
            services_.store->markDue(c, detect, ngDue, okDue);
        // Cleared even without a store, so a picture is not flagged twice.
        s = kImageNone;
    }
    CostWatch counts;
    // Detections 1 and 3 give 1 and write the counters; 0 and 2 do not, and neither does -1, whose
    // remainder is -1.
    if (detect % 2 == 1 && services_.writeCounters)
        services_.writeCounters(); // the last detection of the cycle
    counts_ms_ += counts.lap_ms();
}

/*
 * Judges one detection on several cameras and collects their verdicts, on the GUI thread or
 * through a pool. A round first composes the pictures left from the last one and forgets the old
 * verdicts, then takes each camera through the before hook, the judging and the after hook. Work
 * given out by start comes back through arrived, or through finish, which waits for the rest and
 * alone runs the caller's continuation. Pictures and result rows are only queued on the way.
 */
#include "monitor/CameraRound.h"

#include "io/ControlPort.h"
#include "monitor/CycleRecorder.h"
#include "monitor/DetectionPool.h"
#include "monitor/VerdictLatency.h"

#include <algorithm>

CameraRound::CameraRound(std::vector<CameraStation*> cameras, DetectionPool* pool, ControlPort& port,
    QObject& receiver, CycleRecorder* recorder, Hooks hooks)
    : cameras_(std::move(cameras))
    , pool_(pool)
    , port_(port)
    , receiver_(receiver)
    , recorder_(recorder)
    , hooks_(std::move(hooks))
{ }

CameraRound::~CameraRound()
{
    // Waits only; verdicts still out are not taken.
    for (const std::shared_future<void>& work : work_)
        work.wait();
}

const CameraRound::Verdict& CameraRound::verdict(int camera) const
{
    static const Verdict none;
    return camera >= 0 && camera < kMaxCameras ? verdicts_[static_cast<size_t>(camera)] : none;
}

bool CameraRound::allPass() const
{
    for (int c = 0; c < cameraCount(); ++c)
        if (!verdicts_[static_cast<size_t>(c)].passes())
            return false;
    return true;
}

bool CameraRound::allJudgedOk() const
{
    // A camera that was let through does not count here, unlike in allPass.
    for (int c = 0; c < cameraCount(); ++c)
        if (!verdicts_[static_cast<size_t>(c)].ok)
            return false;
    return true;
}

bool CameraRound::linkSteady() const
{
    return linkUpAtStart_ && port_.linkUp() && port_.linkEpoch() == linkEpoch_;
}

void CameraRound::forget()
{
    // The link is sampled together with the reset, so linkSteady covers the time from which the
    // new verdicts come.
    verdicts_.fill(Verdict{});
    linkEpoch_ = port_.linkEpoch();
    linkUpAtStart_ = port_.linkUp();
}

std::function<void()> CameraRound::workFor(int camera, int detect)
{
    if (!hooks_.before(camera, detect))
        return {};
    CameraStation& station = *cameras_[static_cast<size_t>(camera)];
    std::function<void()> work = pool_ ? station.judgingWork(detect) : std::function<void()>();
    // Without work for the pool the station judges right here, and the empty result tells the
    // caller there is nothing to wait for.
    if (!work) {
        station.runDetection(detect);
        hooks_.after(camera, detect);
        picturesDue_.push_back({camera, detect});
    }
    return work;
}

void CameraRound::take(int camera, int detect)
{
    CostWatch commit;
    CameraStation& station = *cameras_[static_cast<size_t>(camera)];
    // Comes before the after hook, which can then find the worker's verdict in the station.
    station.finishJudging(detect);
    rowsDue_.push_back({camera, detect});
    hooks_.after(camera, detect);
    picturesDue_.push_back({camera, detect});
    lastCommit_ms_ = commit.lap_ms();
}

void CameraRound::judgeAll(int detect, const std::vector<int>& cameras)
{
    composePictures();
    forget();
    std::vector<int> onPool;
    std::vector<std::function<void()>> works;
    for (const int c : cameras) {
        std::function<void()> work = workFor(c, detect);
        if (!work)
            continue;
        onPool.push_back(c);
        works.push_back(std::move(work));
    }
    if (onPool.empty())
        return;
    pool_->runAll(works);
    for (const int c : onPool)
        take(c, detect);
}

void CameraRound::start(int detect, const std::vector<int>& cameras, std::function<void()> then)
{
    composePictures();
    forget();
    ++number_;
    detect_ = detect;
    waiting_.clear();
    work_.clear();
    const unsigned number = number_;
    for (const int c : cameras) {
        std::function<void()> work = workFor(c, detect);
        if (!work)
            continue;
        waiting_.push_back(c);
        // The round number travels with the callback, so one that arrives after finish has moved
        // number_ on is dropped.
        work_.push_back(pool_->start(std::move(work), &receiver_, [this, number, c] { arrived(number, c); }));
    }
    then_ = std::move(then);
    active_ = true;
    // With no work out, no arrival will report the end, so it is reported here.
    if (waiting_.empty())
        hooks_.finishedByItself();
}

void CameraRound::arrived(unsigned round, int camera)
{
    if (!active_ || round != number_)
        return;
    const auto waiting = std::find(waiting_.begin(), waiting_.end(), camera);
    if (waiting == waiting_.end())
        return;
    // Removed before take, so a finish called from the after hook does not take this verdict
    // twice; for the same reason active_ is asked again afterwards.
    waiting_.erase(waiting);
    // An NG holds the machine now, not when the slowest camera is done.
    take(camera, detect_);
    if (active_ && waiting_.empty())
        hooks_.finishedByItself();
}

bool CameraRound::finish()
{
    if (!active_)
        return false;
    for (const std::shared_future<void>& work : work_)
        work.wait();
    active_ = false;
    ++number_; // verdicts still queued for this round are taken here
    // With cameras 0, 1 and 2 started and 1 already arrived, this holds 0 and 2.
    const std::vector<int> waiting = std::move(waiting_);
    waiting_.clear();
    work_.clear();
    for (const int c : waiting)
        take(c, detect_);
    // Moved out and cleared before it runs, because the continuation may start another round,
    // which sets then_ anew.
    const std::function<void()> then = std::move(then_);
    then_ = nullptr;
    if (then)
        then();
    return true;
}

void CameraRound::composePictures()
{
    const std::vector<std::pair<int, int>> due = std::move(picturesDue_);
    picturesDue_.clear();
    for (const auto& [camera, detect] : due)
        cameras_[static_cast<size_t>(camera)]->composePicture(detect);
}

void CameraRound::recordDueRows()
{
    if (rowsDue_.empty())
        return;
    if (recorder_)
        recorder_->holdRows(true);
    for (const auto& [camera, detect] : rowsDue_) {
        // Selected before its row is recorded, since the recorder is shared by the cameras.
        if (recorder_)
            recorder_->selectCamera(camera);
        cameras_[static_cast<size_t>(camera)]->recordResults(detect);
    }
    rowsDue_.clear();
    if (recorder_)
        recorder_->holdRows(false);
}

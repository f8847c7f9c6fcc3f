/*
 * Times a verdict from the start of judging to the port's report on its output word, and holds
 * back a callback until then. judgingStarted takes the start time, verdictPublished stores the
 * callback in then_ and asks the port, and wordOut or flush ends the wait. A filled then_ is what
 * marks a verdict as waiting, so at most one waits at a time.
 */
#include "monitor/VerdictLatency.h"

#include "app/Clock.h"
#include "io/ControlPort.h"

#include <QDebug>

#include <algorithm>

namespace {

CycleLatency::WordOut fromPort(ControlPort::WordOut out)
{
    switch (out) {
    case ControlPort::WordOut::kWritten:
        return CycleLatency::WordOut::kWritten;
    case ControlPort::WordOut::kUnchanged:
        return CycleLatency::WordOut::kUnchanged;
    case ControlPort::WordOut::kHeld:
        return CycleLatency::WordOut::kHeld;
    case ControlPort::WordOut::kNone:
        break;
    }
    return CycleLatency::WordOut::kNone;
}

} // namespace

VerdictLatency::VerdictLatency(ControlPort& port, Clock& clock)
    : port_(port)
    , clock_(clock)
{
    // The port stamps its reports with the same clock, so that wordOut can subtract the start time
    // from them.
    port_.setClock(&clock_);
    answerTimer_ = clock_.createTimer();
    answerTimer_->setSingleShot(true);
    answerTimer_->setCallback([this] {
        if (!then_)
            return;
        qWarning("the verdict's output word was not reported within %d ms; its latency is not measured",
            kAnswerWait_ms);
        flush();
    });
}

VerdictLatency::~VerdictLatency()
{
    flush();
}

void VerdictLatency::judgingStarted(int detect)
{
    // Must come before pending_.detect is overwritten, since flush reports the waiting verdict
    // under that number.
    flush();
    if (started_ms_ < 0)
        started_ms_ = clock_.monotonic_ms();
    pending_.detect = detect;
}

void VerdictLatency::verdictPublished(int detect, quint64 firstSeq, Then then)
{
    flush();
    CycleLatency latency;
    latency.detect = detect;
    const bool judged = started_ms_ >= 0;
    pending_ = latency;
    if (judged && port_.wordsReported()) {
        pendingStarted_ms_ = started_ms_;
        started_ms_ = -1;
        // Not beyond what is already published: wordOut drops reports with a lower number.
        seq_ = std::min(firstSeq, port_.publishedSeq());
        then_ = std::move(then);
        port_.reportWordOut(seq_);
        answerTimer_->start(kAnswerWait_ms);
        wordOut(); // a polling thread that answered in between
        return;
    }
    started_ms_ = -1;
    complete(latency);
    if (then)
        then(latency);
}

void VerdictLatency::wordOut()
{
    if (!then_)
        return;
    const ControlPort::WordReport report = port_.wordReport();
    if (report.seq < seq_ || report.out == ControlPort::WordOut::kNone)
        return; // an answer to an earlier request
    CycleLatency latency = pending_;
    latency.out = fromPort(report.out);
    // Started at 1000 and reported at 1012 gives 12 ms; a negative difference counts as 0.
    latency.latency_ms = std::max<qint64>(0, report.at_ms - pendingStarted_ms_);
    answerTimer_->stop();
    complete(latency);
    // then_ is emptied before the call, so the callback may start a new judging or wait without
    // being run twice.
    const Then then = std::move(then_);
    then_ = nullptr;
    then(latency);
}

void VerdictLatency::flush()
{
    if (!then_)
        return;
    answerTimer_->stop();
    CycleLatency latency;
    latency.detect = pending_.detect;
    complete(latency);
    const Then then = std::move(then_);
    then_ = nullptr;
    then(latency);
}

void VerdictLatency::complete(CycleLatency latency)
{
    last_ = latency;
}

/*
 * Polls a camera in rounds on one thread: the driver's round work, one request per confirmed
 * object, the driver's check, then the storing of the answers. confirm() stamps each object with a
 * rising number, and store() takes an answer only if the object still has the number it was asked
 * under. The lock is released around requests and callbacks, so reading() never waits for the
 * network and the callbacks may call confirm() or forgetAll() themselves.
 */
#include "cameras/fotric/TemperaturePoller.h"

#include <QDebug>

#include <vector>

TemperaturePoller::TemperaturePoller(QByteArray host, TemperatureRange range)
    : link_(std::move(host))
    , range_(range)
{ }

TemperaturePoller::~TemperaturePoller()
{
    stop();
}

void TemperaturePoller::start()
{
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Cleared again here so that a poller that was stopped can be started once more.
        stop_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void TemperaturePoller::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TemperaturePoller::wake()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        woken_ = true;
    }
    wake_.notify_all();
}

bool TemperaturePoller::stopping() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return stop_;
}

void TemperaturePoller::confirm(const Key& key, const Source& source)
{
    std::lock_guard<std::mutex> guard(lock_);
    Object& object = objects_[key];
    // A fresh object drops the old reading and the failure flag, so a failure after this
    // confirmation is logged anew.
    object = Object();
    object.source = source;
    // Numbers start at 1; a new object's readFor of 0 therefore matches no confirmation, and
    // reading() refuses it until an answer is stored.
    object.confirmation = ++confirmations_;
}

void TemperaturePoller::forgetAll()
{
    std::lock_guard<std::mutex> guard(lock_);
    objects_.clear();
}

bool TemperaturePoller::confirmed(const Key& key) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return objects_.count(key) != 0;
}

bool TemperaturePoller::reading(const Key& key, double& value) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = objects_.find(key);
    if (found == objects_.end())
        return false;
    const Object& o = found->second;
    if (o.readFor != o.confirmation || !o.valid || Clock::now() - o.at > std::chrono::milliseconds(kStale_ms))
        return false;
    value = o.value;
    return true;
}

bool TemperaturePoller::readOnce(const FotricLink& link, const Source& source, int timeout_ms,
    const TemperatureRange& range, double& value, QByteArray& why)
{
    Json::Value answer;
    const int status = link.get(source.path.constData(), &answer, timeout_ms);
    if (status != 200) {
        why = status < 0 ? QByteArrayLiteral("no answer") : "status " + QByteArray::number(status);
        return false;
    }
    // A missing key yields a null value here, which the isObject() test below turns into a
    // malformed answer.
    const Json::Value& holder
        = !answer.isObject() || source.key.isEmpty() ? answer : answer[source.key.constData()];
    if (!holder.isObject() || !holder.isMember("t") || !holder["t"].isDouble()) {
        why = QByteArrayLiteral("an answer without a temperature");
        return false;
    }
    const double t = holder["t"].asDouble();
    if (!range.contains(t)) {
        why = "an impossible temperature " + QByteArray::number(t, 'g', 12);
        return false;
    }
    value = t;
    return true;
}

void TemperaturePoller::store(const Key& key, uint64_t askedFor, bool ok, double value, const QByteArray& why)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = objects_.find(key);
    // Confirmed again or forgotten meanwhile: the answer is of an object that is gone.
    if (found == objects_.end() || found->second.confirmation != askedFor)
        return;
    Object& o = found->second;
    // Failures are recorded too: they replace an earlier good value at once instead of letting it
    // age until kStale_ms.
    o.readFor = askedFor;
    o.valid = ok;
    o.value = ok ? value : 0;
    o.at = Clock::now();
    // The flag limits the log to changes: one line when readings begin to fail, one when they
    // return.
    if (ok && o.reportedFailing) {
        qInfo().noquote() << "thermal camera" << link_.host() << "reads" << o.source.path << "again";
        o.reportedFailing = false;
    } else if (!ok && !o.reportedFailing) {
        qWarning().noquote() << "thermal camera" << link_.host() << "gives no reading for" << o.source.path
                             << ":" << why;
        o.reportedFailing = true;
    }
}

void TemperaturePoller::run()
{
    struct Answer {
        Key key;
        uint64_t askedFor;
        bool ok;
        double value;
        QByteArray why;
    };
    Clock::time_point nextIdleCheck = Clock::now();
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
        // Cleared before the round's work, so a wake() that arrives during the round ends the wait
        // below immediately and is not lost.
        woken_ = false;
        if (roundWork_) {
            guard.unlock();
            roundWork_();
            guard.lock();
            if (stop_)
                return;
        }
        // The work list is copied under the lock with its confirmation numbers, because objects_
        // may change while the requests run.
        std::vector<std::tuple<Key, Source, uint64_t>> due;
        for (const auto& [key, object] : objects_)
            due.emplace_back(key, object.source, object.confirmation);
        guard.unlock();
        std::vector<Answer> answers;
        for (const auto& [key, source, confirmation] : due) {
            if (stopping())
                return;
            Answer a{key, confirmation, false, 0, QByteArray()};
            a.ok = readOnce(link_, source, kRequestTimeout_ms, range_, a.value, a.why);
            answers.push_back(std::move(a));
        }
        bool sameCamera = true;
        // With nothing to read, the check would otherwise run every 100 ms; the idle timer spaces
        // it to about once a second.
        if (roundCheck_ && (!due.empty() || Clock::now() >= nextIdleCheck)) {
            sameCamera = roundCheck_();
            nextIdleCheck = Clock::now() + std::chrono::milliseconds(kIdleCheck_ms);
        }
        // A failure counts whatever the check says; a temperature only from the same camera.
        for (const Answer& a : answers) {
            if (a.ok && !sameCamera)
                continue;
            store(a.key, a.askedFor, a.ok, a.value, a.why);
        }
        guard.lock();
        if (stop_)
            return;
        wake_.wait_for(guard, std::chrono::milliseconds(kInterval_ms), [this] { return stop_ || woken_; });
    }
}

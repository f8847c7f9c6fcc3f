/*
 * Polls the wanted values of one camera in a loop on its own thread and hands out the latest ones
 * from a map shared under lock_. want() registers a source, run() refreshes its entry, and
 * reading() answers from the map, going to the network itself only for a source not yet
 * registered. The lock is released during each request, so entries can change meanwhile and are
 * checked again afterwards.
 */
#include "cameras/fotric/TemperaturePoller.h"

#include <QDebug>

#include <vector>

TemperaturePoller::TemperaturePoller(QByteArray host)
    : link_(std::move(host))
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
        stop_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void TemperaturePoller::stop()
{
    if (!thread_.joinable())
        return;
    {
        // Set under the lock so the loop cannot miss it between testing stop_ and going to sleep.
        // A request already under way is waited out by the join.
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TemperaturePoller::want(int detect, int region, const Source& source)
{
    std::lock_guard<std::mutex> guard(lock_);
    Reading& reading = readings_[{detect, region}];
    if (reading.source == source)
        return;
    // Another source for the same region: the old value and its failure flag must not pass for the
    // new one's.
    reading = Reading();
    reading.source = source;
}

bool TemperaturePoller::reading(int detect, int region, const Source& source, double& value, int firstRead_ms)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = readings_.find({detect, region});
        if (found != readings_.end() && found->second.source == source) {
            const Reading& r = found->second;
            // A registered source that has no value yet also fails here at once, without a
            // request, until the loop gets one.
            if (!r.valid || Clock::now() - r.at > std::chrono::milliseconds(kStale_ms))
                return false;
            value = r.value;
            return true;
        }
    }
    // Nobody asked for it before: read it now, and from now on in the loop.
    want(detect, region, source);
    double first = 0;
    if (!readOnce(link_, source, firstRead_ms, first))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    Reading& r = readings_[{detect, region}];
    // While the request ran, the loop may have stored a value or the region may have got another
    // source; neither is overwritten.
    if (r.source == source && !r.valid) {
        r.valid = true;
        r.value = first;
        r.at = Clock::now();
    }
    value = first;
    return true;
}

bool TemperaturePoller::readOnce(const FotricLink& link, const Source& source, int timeout_ms, double& value)
{
    Json::Value answer;
    if (link.get(source.path.constData(), &answer, timeout_ms) != 200 || !answer.isObject())
        return false;
    // With an empty key "t" is looked up in the answer itself, otherwise in the member named by
    // the key.
    const Json::Value& holder = source.key.isEmpty() ? answer : answer[source.key.constData()];
    if (!holder.isObject() || !holder["t"].isNumeric())
        return false;
    value = holder["t"].asDouble();
    return true;
}

void TemperaturePoller::run()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
        // A copy of the list, since want() may alter the map while the lock is released for a
        // request.
        std::vector<std::pair<Key, Source>> due;
        for (const auto& [key, reading] : readings_)
            due.emplace_back(key, reading.source);
        for (const auto& [key, source] : due) {
            guard.unlock();
            double value = 0;
            const bool ok = readOnce(link_, source, kRequestTimeout_ms, value);
            guard.lock();
            if (stop_)
                return;
            const auto found = readings_.find(key);
            // The source was replaced during the request, so this answer belongs to the old one
            // and is dropped.
            if (found == readings_.end() || !(found->second.source == source))
                continue;
            Reading& r = found->second;
            if (ok) {
                if (r.reportedFailing)
                    qInfo().noquote()
                        << "thermal camera" << link_.host() << "reads" << source.path << "again";
                r.valid = true;
                r.value = value;
                r.at = Clock::now();
                r.reportedFailing = false;
            } else if (!r.reportedFailing) {
                qWarning().noquote() << "thermal camera" << link_.host() << "does not answer" << source.path;
                // The flag limits the log to one line per outage; the old value stays and ages
                // until it is stale.
                r.reportedFailing = true;
            }
        }
        // The pause follows a full round, so the time between two reads is this interval plus all
        // the requests. A stop ends it early.
        wake_.wait_for(guard, std::chrono::milliseconds(kInterval_ms), [this] { return stop_; });
    }
}

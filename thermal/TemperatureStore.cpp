/*
 * Holds the day's curves, the readings the chart has not yet taken and the outcome of a range
 * search. Detections enter through addPoints, and the chart drains the new ones with takeFresh. A
 * search is handed to the worker together with a Pending that both sides share; takeSearch moves
 * its result into the store and then emits searchFinished.
 */
#include "thermal/TemperatureStore.h"

#include "results/DataThread.h"
#include "thermal/TemperatureSearch.h"

#include <QDebug>
#include <QDir>

// Shared by the worker's job and the store, so it stays alive for the job even after the store
// lets go of it. The worker sets done last; until then the GUI thread must not touch result.
struct TemperatureStore::Pending {
    TemperatureSearchResult result;
    std::atomic<bool> done{false};
};

TemperatureStore::TemperatureStore(QObject* parent)
    : QObject(parent)
{ }

TemperatureStore& TemperatureStore::attachTo(TemperatureChartData& results)
{
    // The store is a direct child of the result store, which owns it, so a second call finds the
    // same one instead of attaching another feed.
    if (auto* store = results.findChild<TemperatureStore*>(QString(), Qt::FindDirectChildrenOnly))
        return *store;
    auto* store = new TemperatureStore(&results);
    results.setTemperatureFeed(store);
    return *store;
}

void TemperatureStore::addPoints(const QVector<TemperaturePoint>& points, bool live)
{
    for (const TemperaturePoint& point : points) {
        const QPointF p(point.time_s, point.temperature);
        day_[point.key].append(p);
        if (live && following_)
            fresh_[point.key].append(p);
    }
}

void TemperatureStore::clearDay()
{
    day_.clear();
    fresh_.clear();
}

void TemperatureStore::setMode(Mode mode)
{
    // Dropping pending_ does not stop the worker. It finishes into its own Pending, and takeSearch
    // then finds nothing to take.
    mode_ = mode;
    if (mode != Search)
        pending_.reset();
}

void TemperatureStore::setFollowing(bool following)
{
    following_ = following;
    if (!following)
        fresh_.clear();
}

TemperatureCurves TemperatureStore::takeFresh()
{
    // The swap hands over the readings and leaves fresh_ empty, so no reading is delivered twice.
    TemperatureCurves fresh;
    fresh.swap(fresh_);
    return fresh;
}

bool TemperatureStore::startSearch(dataThread& worker, const TemperatureFilter& filter, const QDate& today)
{
    // This runs at each search; without UniqueConnection, takeSearch would be called once more per
    // signal after each one.
    connect(
        &worker, &dataThread::readTempFinished, this, &TemperatureStore::takeSearch, Qt::UniqueConnection);
    auto pending = std::make_shared<Pending>();
    // Read once here, so the whole search uses one folder even if the current directory changes
    // meanwhile.
    const QString root = QDir::currentPath();
    const bool started = worker.startSearch(
        dataThread::Temperatures, [pending, filter, today, root](const std::atomic<bool>& stop) {
            pending->result = searchTemperatures(filter, today, root, &stop);
            pending->done = true;
        });
    // The store's state is touched only below this point, so a refused search leaves the mode,
    // filter and earlier curves as they were.
    if (!started)
        return false;
    qInfo() << "temperature search" << filter.from << filter.to << "camera" << filter.camera << "detect"
            << filter.detect << "region" << filter.region;
    mode_ = Search;
    searchFilter_ = filter;
    search_.clear();
    report_ = resultwalk::WalkReport();
    thinnedCurves_ = 0;
    pending_ = pending;
    return true;
}

void TemperatureStore::takeSearch()
{
    // The finish signal of a dropped search can arrive while a newer one is running; done is still
    // false then, and the newer search goes on waiting.
    if (!pending_ || !pending_->done)
        return;
    search_ = std::move(pending_->result.curves);
    report_ = pending_->result.report;
    thinnedCurves_ = pending_->result.thinnedCurves;
    // Reset before the signal, so listeners already see searching() as false.
    pending_.reset();
    if (!report_.complete())
        qWarning() << "temperature search ended early at" << report_.unreadableFile;
    qInfo() << "temperature search done:" << report_.daysRead << "days," << report_.rows << "rows,"
            << search_.size() << "curves," << thinnedCurves_ << "thinned";
    emit searchFinished();
}

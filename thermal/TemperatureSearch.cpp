/*
 * Reads stored result rows for a time range and builds one bounded temperature curve per camera,
 * detection and region. searchTemperatures feeds each matching reading to a CurveThinner, which
 * cuts a curve down whenever it outgrows its limit, then finishes the curves and files them under
 * their text keys. The thinner holds only the time grid; the points belong to the caller, so one
 * thinner serves all curves of a search.
 */
#include "thermal/TemperatureSearch.h"

#include "results/TemperatureChartData.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

constexpr int kTemperatureFunction = 9;

bool earlier(const QPointF& a, const QPointF& b)
{
    return a.x() < b.x();
}

} // namespace

// Two points may survive per slice, hence half the budget: 20000 points give 10000 slices, about
// 259 s each over 30 days. The lower bounds keep at least one slice and a width above zero, so an
// empty or reversed range cannot cause a division by zero.
CurveThinner::CurveThinner(double from_s, double to_s, int maxPoints)
    : from_s_(from_s)
    , slices_(std::max(1, maxPoints / 2))
{
    width_s_ = std::max(1e-3, (to_s - from_s) / slices_);
}

void CurveThinner::add(QVector<QPointF>& curve, const QPointF& point) const
{
    curve.append(point);
    // Thinning a curve twice its budget halves it or better, so each point is
    // looked at a few times at most.
    if (curve.size() > 4 * slices_)
        thin(curve);
}

// The sort is needed even for a short curve, since add() appends in arrival order.
void CurveThinner::finish(QVector<QPointF>& curve) const
{
    std::stable_sort(curve.begin(), curve.end(), earlier);
    if (curve.size() > 2 * slices_)
        thin(curve);
}

// Sorting first puts the points of a slice next to each other, so one pass is enough. The slice
// borders never change, so a slice's extremes survive repeated thinning.
void CurveThinner::thin(QVector<QPointF>& curve) const
{
    std::stable_sort(curve.begin(), curve.end(), earlier);
    QVector<QPointF> kept;
    kept.reserve(2 * slices_);
    int i = 0;
    while (i < curve.size()) {
        const auto slice = [this](double x) {
            // The clamp puts a reading exactly at the range's end, which would give index slices_,
            // into the last slice.
            return std::clamp(static_cast<int>(std::floor((x - from_s_) / width_s_)), 0, slices_ - 1);
        };
        const int current = slice(curve[i].x());
        int low = i;
        int high = i;
        int j = i + 1;
        for (; j < curve.size() && slice(curve[j].x()) == current; ++j) {
            if (curve[j].y() < curve[low].y())
                low = j;
            if (curve[j].y() > curve[high].y())
                high = j;
        }
        // The two extremes are stored in time order, whichever came first: values 5, 9, 2 in one
        // slice leave 9, then 2. A slice with one reading, or with equal ones, leaves a single
        // point.
        kept.append(curve[std::min(low, high)]);
        if (low != high)
            kept.append(curve[std::max(low, high)]);
        i = j;
    }
    curve = std::move(kept);
}

TemperatureSearchResult searchTemperatures(const TemperatureFilter& filter, const QDate& today,
    const QString& root, const std::atomic<bool>* stop, int maxPoints)
{
    TemperatureSearchResult result;
    const CurveThinner thinner(
        filter.from.toMSecsSinceEpoch() / 1000.0, filter.to.toMSecsSinceEpoch() / 1000.0, maxPoints);
    // Curves by (camera, detection, position) while reading: building a key text
    // per reading would cost more than the rest.
    struct Curve {
        QVector<QPointF> points;
        int readings = 0;
    };
    std::map<std::tuple<int, int, int>, Curve> curves;

    resultwalk::WalkOptions options;
    options.camera = filter.camera;
    options.detect = filter.detect;
    options.fields = resultwalk::RowFields::Details;
    options.stop = stop;
    resultwalk::StoredTimes times;
    QVector<QVector<int>> details;
    int damaged = 0;
    // Camera and detection are filtered by the walk through its options, the region here in the
    // callback. A walk that ends early still leaves the curves read so far, with the report beside
    // them.
    result.report = resultwalk::walk(
        filter.from, filter.to, today, root, options, [&](const resultwalk::StoredRow& row) {
            qint64 time_ms = 0;
            if (!resultwalk::readDetails(row.detail, details) || !times.toMs(row.detectStart, time_ms)) {
                ++damaged;
                return;
            }
            // j counts skipped entries too, so a region keeps its number when an entry before it
            // is no temperature.
            for (int j = 0; j < details.size(); ++j) {
                const QVector<int>& entry = details[j];
                if ((filter.region != -1 && filter.region != j) || entry.size() < 2
                    || entry[0] != kTemperatureFunction)
                    continue;
                Curve& curve = curves[{row.camera, row.detect, j}];
                ++curve.readings;
                thinner.add(curve.points, QPointF(time_ms / 1000.0, entry[1]));
            }
        });
    for (auto& [key, curve] : curves) {
        thinner.finish(curve.points);
        // Comparing with the count of readings also catches curves that were cut only inside
        // add().
        if (curve.points.size() < curve.readings)
            ++result.thinnedCurves;
        result.curves.insert(
            temperatureKey(std::get<0>(key), std::get<1>(key), std::get<2>(key)), curve.points);
    }
    if (damaged)
        qWarning() << "temperature search:" << damaged << "rows without readable details left out";
    return result;
}

#pragma once

#include "results/ResultDayWalk.h"
#include "thermal/TemperatureCurves.h"

#include <atomic>

// The most points a searched curve keeps. A month of 10-second cycles would
// give a curve 260,000 points, far more than the chart's width can show; beyond
// this bound each of half as many time slices keeps its lowest and its highest
// reading, so no alarm-worthy peak disappears and memory stays bounded.
constexpr int kMaxSearchedPoints = 20000;

// Keeps a curve within a point budget over a known time range (seconds).
class CurveThinner {
public:
    CurveThinner(double from_s, double to_s, int maxPoints = kMaxSearchedPoints);
    // Appends; thins the curve when it has grown well past the budget.
    void add(QVector<QPointF>& curve, const QPointF& point) const;
    // Sorts by time and thins to the budget.
    void finish(QVector<QPointF>& curve) const;

private:
    void thin(QVector<QPointF>& curve) const;

    double from_s_;
    double width_s_;
    int slices_;
};

struct TemperatureSearchResult {
    TemperatureCurves curves;
    resultwalk::WalkReport report;
    int thinnedCurves = 0;
};

// The temperature readings (entries beginning with 9) of the stored rows of the
// filter's range, day by day below `root`, one curve per key.
TemperatureSearchResult searchTemperatures(const TemperatureFilter& filter, const QDate& today,
    const QString& root, const std::atomic<bool>* stop = nullptr, int maxPoints = kMaxSearchedPoints);

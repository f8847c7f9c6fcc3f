#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

// One region's label as the camera view would like to show it.
struct RegionLabel {
    QRectF region; // the region's box on screen
    QString full; // number, limit and value
    QString number; // the region number alone
    bool selected = false;
    bool failed = false; // shown as NG: placed before the good ones
};

// Where a label goes, in view pixels; an empty text leaves it out.
struct PlacedLabel {
    QString text;
    QRectF box;
};

// The size of a text as the view will paint it.
using TextMeasure = std::function<QSizeF(const QString&)>;

// Places the labels of neighbouring regions so that no two overlap: each tries
// a few places beside its region's box (above first), inside the view, with its
// full text, then with its number alone, first clear of the other regions and
// then only clear of the other labels; a label with no free place, or whose
// region is off the view, is left out. The selected region goes first and
// always keeps its full text; failed regions go next and prefer their full
// text to keeping clear of other regions. One result per label, in the same
// order.
std::vector<PlacedLabel> PlaceRegionLabels(
    const std::vector<RegionLabel>& labels, const QRectF& view, const TextMeasure& measure);

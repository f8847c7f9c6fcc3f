#pragma once

#include <QColor>
#include <QDateTime>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QVector>

// The temperature curves: one per measured region, under the key
// "C:<camera>_D:<detect>_F:<position>" (position among the evaluated regions of
// the detection's row), each point x = detection start in seconds since 1970
// (UTC), y = °C. Ordered by key, the order the chart numbers and colours them.
using TemperatureCurves = QMap<QString, QVector<QPointF>>;

struct TemperatureKeyParts {
    int camera = -1;
    int detect = -1;
    int region = -1;
};
// Reads whole numbers, so positions of 10 and more keep their own curve name
// and filter; false for any other text.
bool parseTemperatureKey(const QString& key, TemperatureKeyParts& parts);

// "相机:<camera + 1>_<成品检测 | 模腔检测>_区域:<position + 1>"; the key itself when it
// cannot be read.
QString curveName(const QString& key);
// The placeholder graph of a chart without curves.
QString emptyCurveName();

// Ten fixed colours, then random ones.
QColor curveColour(int graphNumber);

// Camera, detection and region (-1 for all) and, for a search, the range.
struct TemperatureFilter {
    int camera = -1;
    int detect = -1;
    int region = -1;
    QDateTime from;
    QDateTime to;

    bool shows(const TemperatureKeyParts& parts) const
    {
        return (camera == -1 || camera == parts.camera) && (detect == -1 || detect == parts.detect)
            && (region == -1 || region == parts.region);
    }
    bool shows(const QString& key) const
    {
        TemperatureKeyParts parts;
        return parseTemperatureKey(key, parts) && shows(parts);
    }
};

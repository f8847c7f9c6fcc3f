#pragma once

#include <QMetaType>
#include <QRect>
#include <QVector>

// The temperature regions of one camera as a thermal driver programs them: what
// SetTemperatureRegions receives in its QVariant. The camera view builds it from its
// region set, so the drivers need nothing of the vision library.
struct ThermalRegion {
    int detect = 0;
    int region = 0; // index within the detection
    bool rectangle = false; // drivers program rectangles only
    QRect rect; // bounding rectangle in image pixels
    int emissivity = 90; // hundredths
    int compensation = 0; // added to every reading, signed
    int type = 1; // 1 average, 2 maximum, 3 minimum
    int reflection = 20; // reflection temperature, signed
};

struct ThermalRegions {
    QVector<ThermalRegion> regions;
    // The camera's distance setting for measurement rules that carry one (the
    // camera's element of the distance parameters).
    int ruleDistance = 0;
};
Q_DECLARE_METATYPE(ThermalRegions)

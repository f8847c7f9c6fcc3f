/*
 * Turns the text keys of the temperature curves into numbers, display names and colours. curveName
 * relies on parseTemperatureKey and falls back to the raw key, so an unexpected key still gets a
 * label.
 */
#include "thermal/TemperatureCurves.h"

#include <QCoreApplication>

#include "results/KeyScan.h"

#include <QRandomGenerator>

// Walks one cursor through the text, each step starting where the last one stopped, so
// "C:0_D:1_F:12" gives 0, 1 and 12. The final at != end test refuses trailing text. The numbers go
// to a local first, so a failed read leaves the caller's parts untouched.
bool parseTemperatureKey(const QString& key, TemperatureKeyParts& parts)
{
    const QChar* at = key.constData();
    const QChar* end = at + key.size();
    TemperatureKeyParts read;
    if (!keyscan::expect(at, end, "C:") || !keyscan::number(at, end, read.camera)
        || !keyscan::expect(at, end, "_D:") || !keyscan::number(at, end, read.detect)
        || !keyscan::expect(at, end, "_F:") || !keyscan::number(at, end, read.region) || at != end)
        return false;
    parts = read;
    return true;
}

QString curveName(const QString& key)
{
    TemperatureKeyParts parts;
    if (!parseTemperatureKey(key, parts))
        return key;
    // Camera and region count from 0 in the key and from 1 on screen: "C:0_D:1_F:11" becomes
    // "相机:1_模腔检测_区域:12". Detection 0 has its own name; any other number gets the second one.
    return QCoreApplication::translate("TemperatureCurves", "相机:%1_%2_区域:%3")
        .arg(parts.camera + 1)
        .arg(parts.detect == 0 ? QCoreApplication::translate("TemperatureCurves", "成品检测")
                               : QCoreApplication::translate("TemperatureCurves", "模腔检测"))
        .arg(parts.region + 1);
}

QString emptyCurveName()
{
    return QCoreApplication::translate("TemperatureCurves", "相机:0_没有检测_区域:0");
}

QColor curveColour(int graphNumber)
{
    static const QColor fixed[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
        QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 69, 0),
        QColor(128, 0, 128), QColor(165, 42, 42), QColor(255, 128, 193)};
    if (graphNumber >= 0 && graphNumber < 10)
        return fixed[graphNumber];
    // Reached for negative numbers as well as from 10 up. bounded(255) yields 0 to 254, and a
    // second call for the same number gives another colour, so a caller that needs a steady colour
    // must keep the result.
    QRandomGenerator* random = QRandomGenerator::global();
    return QColor(random->bounded(255), random->bounded(255), random->bounded(255));
}

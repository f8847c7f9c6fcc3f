/*
 * Checks the helpers that turn camera, detection and region positions into curve keys, keys back
 * into positions and display names, and curve numbers into colours. Keys come from temperatureKey
 * and go to the parser, the naming and the filter, so the key format must stay the same for all of
 * them.
 */
#include "thermal/TemperatureCurves.h"

#include "results/TemperatureChartData.h"

#include <gtest/gtest.h>

namespace {

TEST(TemperatureCurves, KeysAndNamesKeepWholeNumbers)
{
    // Keys count positions from 0, names count cameras and regions from 1: temperatureKey(2, 1, 3)
    // shows camera 3 and region 4. The last three keys are refused, and their name is then the key
    // itself.
    const struct {
        QString key;
        bool ok;
        int camera, detect, region;
        QString name;
    } cases[] = {
        {temperatureKey(0, 0, 0), true, 0, 0, 0, QStringLiteral("相机:1_成品检测_区域:1")},
        {temperatureKey(2, 1, 3), true, 2, 1, 3, QStringLiteral("相机:3_模腔检测_区域:4")},
        // Detections 2 and 3 of a two-colour machine are not product detections.
        {temperatureKey(7, 3, 9), true, 7, 3, 9, QStringLiteral("相机:8_模腔检测_区域:10")},
        // Positions of 10 and more keep their own curve.
        {temperatureKey(1, 0, 10), true, 1, 0, 10, QStringLiteral("相机:2_成品检测_区域:11")},
        {temperatureKey(1, 0, 23), true, 1, 0, 23, QStringLiteral("相机:2_成品检测_区域:24")},
        {QStringLiteral("C:1_D:0"), false, 0, 0, 0, QStringLiteral("C:1_D:0")},
        {QStringLiteral("C:1_D:0_F:2x"), false, 0, 0, 0, QStringLiteral("C:1_D:0_F:2x")},
        {QStringLiteral("T:1_C:1_D:0_F:2"), false, 0, 0, 0, QStringLiteral("T:1_C:1_D:0_F:2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        TemperatureKeyParts parts;
        EXPECT_EQ(parseTemperatureKey(c.key, parts), c.ok);
        if (c.ok) {
            EXPECT_EQ(parts.camera, c.camera);
            EXPECT_EQ(parts.detect, c.detect);
            EXPECT_EQ(parts.region, c.region);
        }
        EXPECT_EQ(curveName(c.key), c.name);
    }
}

TEST(TemperatureCurves, FilterMatchesEachPartOrAll)
{
    const QString key = temperatureKey(1, 0, 12);
    // -1 accepts any position. Region 1 must not match region 12, which comparing the start of the
    // text would allow.
    const struct {
        int camera, detect, region;
        bool shows;
    } cases[] = {{-1, -1, -1, true}, {1, -1, -1, true}, {0, -1, -1, false}, {-1, 1, -1, false},
        {-1, -1, 12, true}, {-1, -1, 1, false}, {1, 0, 12, true}};
    for (const auto& c : cases) {
        TemperatureFilter filter;
        filter.camera = c.camera;
        filter.detect = c.detect;
        filter.region = c.region;
        EXPECT_EQ(filter.shows(key), c.shows) << c.camera << " " << c.detect << " " << c.region;
    }
    // Even a filter that accepts everything rejects text that is not a key.
    EXPECT_FALSE(TemperatureFilter().shows(QStringLiteral("not a key")));
}

TEST(TemperatureCurves, TenFixedColoursThenRandomOnes)
{
    const QColor fixed[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0),
        QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 69, 0), QColor(128, 0, 128),
        QColor(165, 42, 42), QColor(255, 128, 193)};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(curveColour(n), fixed[n]) << n;
    for (int n = 10; n < 50; ++n) {
        const QColor colour = curveColour(n);
        EXPECT_TRUE(colour.isValid());
        // Eight of the ten fixed colours have a component of 255, so a later curve cannot repeat
        // those.
        EXPECT_LT(colour.red(), 255);
        EXPECT_LT(colour.green(), 255);
        EXPECT_LT(colour.blue(), 255);
    }
}

} // namespace

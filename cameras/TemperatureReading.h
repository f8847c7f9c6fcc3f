#pragma once

#include <QVariant>

#include <cmath>

// What a thermal driver hands over from ReadTemperature: a QVariant holding the
// temperature in degrees Celsius as a double, or an invalid QVariant when the camera
// gave no temperature that can be believed. A value outside what the camera can
// measure is a fault of the camera or the link, never a temperature: an answer of
// 4294967396 or -41 must not reach the band check as a number.
struct TemperatureRange {
    // What the thermal cameras we drive can measure when they do not say otherwise.
    double low_C = -40;
    double high_C = 2000;

    bool contains(double value_C) const
    {
        return std::isfinite(value_C) && value_C >= low_C && value_C <= high_C;
    }
};

inline QVariant temperatureReading(double value_C, const TemperatureRange& range = TemperatureRange())
{
    return range.contains(value_C) ? QVariant(value_C) : QVariant();
}

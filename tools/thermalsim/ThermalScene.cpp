/*
 * Models a rectangular thermal picture as a base temperature overlaid with named rectangles, each
 * held at a fixed value or following a script of time and temperature points. Every reading takes
 * the time as an argument, so the scene keeps no clock. The point, statistics and picture queries
 * share one per-pixel lookup, which picks the area and then works out its temperature. One mutex
 * guards the scene, so a query sees a single state throughout.
 */
#include "tools/thermalsim/ThermalScene.h"

#include <algorithm>
#include <cmath>

ThermalScene::ThermalScene(int width, int height, double base_C)
    : width_(width)
    , height_(height)
    , base_C_(base_C)
{ }

bool ThermalScene::load(const Json::Value& d, std::string& error)
{
    if (!d.isObject()) {
        error = "the scene is not a JSON object";
        return false;
    }
    const int width = d.get("width", width_).asInt();
    const int height = d.get("height", height_).asInt();
    if (width < 1 || height < 1 || width > 4096 || height > 4096) {
        error = "width and height must be 1..4096";
        return false;
    }
    // Areas are collected locally, so each error return in this loop leaves the current scene
    // untouched.
    std::vector<Area> areas;
    for (const Json::Value& a : d["areas"]) {
        const Json::Value& rect = a["rect"];
        if (!a["name"].isString() || !rect.isArray() || rect.size() != 4) {
            error = "an area needs a name and a rect [x, y, w, h]";
            return false;
        }
        Area area;
        area.name = a["name"].asString();
        area.x = rect[0].asInt();
        area.y = rect[1].asInt();
        area.width = rect[2].asInt();
        area.height = rect[3].asInt();
        for (const Json::Value& point : a["script"]) {
            if (!point.isArray() || point.size() != 2 || !point[0].isNumeric() || !point[1].isNumeric()) {
                error = "a script point is [seconds, degrees]";
                return false;
            }
            area.script.emplace_back(point[0].asDouble(), point[1].asDouble());
        }
        // Pairs sort by seconds, then degrees; areaTemperature needs ascending times.
        std::sort(area.script.begin(), area.script.end());
        areas.push_back(area);
    }
    std::lock_guard<std::mutex> guard(lock_);
    width_ = width;
    height_ = height;
    base_C_ = d.get("base", base_C_).asDouble();
    // Replaces the whole list, so areas from addArea and temperatures set by setTemperature are
    // dropped.
    areas_ = std::move(areas);
    return true;
}

void ThermalScene::addArea(Area area)
{
    std::lock_guard<std::mutex> guard(lock_);
    areas_.push_back(std::move(area));
}

// Overrides the script of the first area with this name; a later duplicate keeps its own
// temperature.
bool ThermalScene::setTemperature(const std::string& name, double temperature_C)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (Area& area : areas_) {
        if (area.name == name) {
            area.fixed = true;
            area.fixed_C = temperature_C;
            return true;
        }
    }
    return false;
}

// A fixed value wins over the script, and times outside the script hold its first or last value.
// Between points it interpolates: with (0, 20) and (10, 40), t_s = 5 gives 20 + 20 * 5 / 10 = 30.
double ThermalScene::areaTemperature(const Area& area, double t_s) const
{
    if (area.fixed || area.script.empty())
        return area.fixed ? area.fixed_C : base_C_;
    if (t_s <= area.script.front().first)
        return area.script.front().second;
    for (size_t i = 1; i < area.script.size(); ++i) {
        const auto& [t1, v1] = area.script[i];
        if (t_s <= t1) {
            const auto& [t0, v0] = area.script[i - 1];
            return t1 > t0 ? v0 + (v1 - v0) * (t_s - t0) / (t1 - t0) : v1;
        }
    }
    return area.script.back().second;
}

// The caller must already hold lock_, as std::mutex can't be locked twice by one thread.
double ThermalScene::temperatureAtLocked(int x, int y, double t_s) const
{
    // Later areas lie on top of earlier ones.
    for (auto area = areas_.rbegin(); area != areas_.rend(); ++area) {
        // Right and bottom edges are exclusive: x = 10 with width 5 covers 10 to 14.
        if (x >= area->x && x < area->x + area->width && y >= area->y && y < area->y + area->height)
            return areaTemperature(*area, t_s);
    }
    return base_C_;
}

double ThermalScene::temperatureAt(int x, int y, double t_s) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return temperatureAtLocked(x, y, t_s);
}

ThermalScene::Stats ThermalScene::statsIn(int left, int top, int right, int bottom, double t_s) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The corners are inclusive, hence the clipping to width_ - 1 and height_ - 1.
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::min(width_ - 1, right);
    bottom = std::min(height_ - 1, bottom);
    Stats stats;
    if (left > right || top > bottom)
        return stats;
    double sum = 0;
    int count = 0;
    stats.maximum = -1e9;
    stats.minimum = 1e9;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const double t = temperatureAtLocked(x, y, t_s);
            sum += t;
            ++count;
            stats.maximum = std::max(stats.maximum, t);
            stats.minimum = std::min(stats.minimum, t);
        }
    }
    stats.average = sum / count;
    return stats;
}

uint16_t ThermalScene::raw(double temperature_C)
{
    // Tenths of a degree counted from -100: 25.0 becomes 1250. Clamping stops values outside -100
    // to 6453.5 from wrapping around in 16 bits.
    return static_cast<uint16_t>(std::clamp(std::lround((temperature_C + 100) * 10), 0L, 65535L));
}

void ThermalScene::render(double t_s, std::vector<uint16_t>& out) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // Rows are stored top to bottom without padding.
    out.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out[static_cast<size_t>(y) * width_ + x] = raw(temperatureAtLocked(x, y, t_s));
}

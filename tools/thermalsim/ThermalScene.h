#pragma once

#include <json/value.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What the simulated thermal camera looks at: a mould at a base temperature with
// rectangular areas whose temperatures follow a script of (seconds, degrees) points,
// straight lines between them, the last one held. An area can also be set to a fixed
// temperature, which overrides its script. Times count from the scene's start.
//
// Threads: any; one mutex guards everything.
class ThermalScene {
public:
    struct Area {
        std::string name;
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<std::pair<double, double>> script; // (t_s, temperature_C)
        bool fixed = false;
        double fixed_C = 0;
    };

    ThermalScene(int width = 160, int height = 120, double base_C = 30);

    // {"width", "height", "base", "areas": [{"name", "rect": [x, y, w, h], "script": [[t, T], ...]}]}
    // False (scene unchanged) when the description is malformed; `error` says why.
    bool load(const Json::Value& description, std::string& error);
    void addArea(Area area);
    // False when no area has that name.
    bool setTemperature(const std::string& area, double temperature_C);

    int width() const { return width_; }
    int height() const { return height_; }
    double temperatureAt(int x, int y, double t_s) const;
    // Statistics over the pixels of a rectangle (cut to the picture).
    struct Stats {
        double average = 0, maximum = 0, minimum = 0;
    };
    Stats statsIn(int left, int top, int right, int bottom, double t_s) const;
    // The raw frame: (temperature + 100) * 10 per pixel, rows top to bottom.
    void render(double t_s, std::vector<uint16_t>& out) const;

    static uint16_t raw(double temperature_C);

private:
    double areaTemperature(const Area& area, double t_s) const;
    double temperatureAtLocked(int x, int y, double t_s) const;

    int width_;
    int height_;
    double base_C_;
    mutable std::mutex lock_;
    std::vector<Area> areas_;
};

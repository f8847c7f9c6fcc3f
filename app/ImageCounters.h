#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

// The per-camera image counters kept in count.txt: for cameras 1..8 the total
// number of images saved and the number of NG images among them.
//
// The image saving thread increments; the GUI thread reads, writes count.txt and
// resets. No lock: each counter is a relaxed atomic, so an increment that meets
// a write-out may be missing from that file, never torn.
class ImageCounters {
public:
    static constexpr int kCameras = 8;
    static constexpr uint32_t kMaxStored = 100000000; // larger stored values read as 0

    // Image saving thread.
    void addImage(int camera, bool ng);

    int32_t total(int camera) const;
    int32_t ng(int camera) const;
    void set(int camera, int32_t total, int32_t ng);
    void reset();

    // CountRead: false when the file is missing or damaged; missing or damaged
    // values read as 0, the good ones are kept.
    bool read(const QString& fileName = QStringLiteral("count.txt"));
    // CountWrite: all sixteen values, each followed by a blank; replaces the file in one step.
    bool write(const QString& fileName = QStringLiteral("count.txt")) const;

private:
    static bool valid(int camera) { return camera >= 0 && camera < kCameras; }

    std::array<std::atomic<int32_t>, kCameras> total_{};
    std::array<std::atomic<int32_t>, kCameras> ng_{};
};

/*
 * Turns the raw values of a frame into false-colour pixels by way of a 256-entry lookup table. The
 * table is built once by straight-line interpolation between the fixed anchors, and falseColour
 * scales each value onto it using that frame's own lowest and highest value. The same raw value
 * can therefore get another colour in the next frame.
 */
#include "cameras/fotric/FotricPalette.h"

#include <algorithm>

namespace {

struct Anchor {
    int index;
    PaletteColour colour;
};

constexpr Anchor kAnchors[] = {
    {0, {0, 15, 20}},
    {16, {18, 0, 102}},
    {32, {74, 0, 145}},
    {64, {161, 8, 154}},
    {96, {215, 54, 93}},
    {128, {220, 114, 22}},
    {160, {220, 178, 0}},
    {192, {220, 230, 65}},
    {224, {220, 230, 189}},
    {255, {220, 230, 220}},
};

// Half the divisor is added with the sign of the slope, because integer division cuts toward zero.
// From 0 to 18, step 1 of 16 gives 52 / 32 = 1; from 15 to 0 it gives 15 - 46 / 32 = 14.
uint8_t between(int from, int to, int step, int steps)
{
    // Rounded to the nearest, so the ramp is symmetric between its anchors.
    return static_cast<uint8_t>(
        from + ((to - from) * step * 2 + (to >= from ? steps : -steps)) / (2 * steps));
}

std::array<PaletteColour, 256> buildPalette()
{
    std::array<PaletteColour, 256> palette{};
    for (size_t a = 0; a + 1 < std::size(kAnchors); ++a) {
        const Anchor& low = kAnchors[a];
        const Anchor& high = kAnchors[a + 1];
        const int steps = high.index - low.index;
        // The end is included so that the last anchor, 255, is written; an inner anchor is written
        // twice with the same colour.
        for (int s = 0; s <= steps; ++s) {
            palette[static_cast<size_t>(low.index + s)] = {between(low.colour.red, high.colour.red, s, steps),
                between(low.colour.green, high.colour.green, s, steps),
                between(low.colour.blue, high.colour.blue, s, steps)};
        }
    }
    return palette;
}

} // namespace

const std::array<PaletteColour, 256>& thermalPalette()
{
    static const std::array<PaletteColour, 256> palette = buildPalette();
    return palette;
}

void falseColour(const uint16_t* raw, int count, uint8_t* out)
{
    if (count <= 0)
        return;
    const auto [lowest, highest] = std::minmax_element(raw, raw + count);
    const int minimum = *lowest;
    // At least 1, so a frame of equal values does not divide by zero.
    const int span = std::max(1, *highest - minimum);
    const auto& palette = thermalPalette();
    for (int i = 0; i < count; ++i) {
        // With values from 1000 to 1200, 1100 gives 100 * 255 / 200 = entry 127.
        const PaletteColour& c = palette[static_cast<size_t>((raw[i] - minimum) * 255 / span)];
        uint8_t* pixel = out + 4 * i;
        pixel[0] = c.blue;
        pixel[1] = c.green;
        pixel[2] = c.red;
        pixel[3] = 0;
    }
}

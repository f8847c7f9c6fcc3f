#pragma once

#include <array>
#include <cstdint>

// The REST thermal camera's false-colour palette: 256 entries from dark blue through
// violet, red, orange and yellow to near white, index 0 the coldest. The fixed
// entries (0, 16, 32, 64, ... 255) are exact; the others lie on straight lines between.
struct PaletteColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
const std::array<PaletteColour, 256>& thermalPalette();

// Spreads the raw values of one frame over the palette (minimum -> 0, maximum -> 255,
// integer arithmetic; a frame of equal values is all entry 0) and writes each pixel
// as blue, green, red, 0. `out` holds count * 4 bytes.
void falseColour(const uint16_t* raw, int count, uint8_t* out);

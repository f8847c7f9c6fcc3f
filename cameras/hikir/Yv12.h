#pragma once

#include <cstdint>

// One YV12 picture (Y plane of width x height, then the V and the U plane of a
// quarter of that, one chroma sample per 2 x 2 pixels) as a frame: with colour,
// blue, green, red, 0 per pixel; else one grey byte, 0.299 R + 0.587 G + 0.114 B
// of the clamped colour, truncated. Rows keep their order. Width and height even.
void convertYv12(const uint8_t* yv12, int width, int height, bool colour, uint8_t* out);

#pragma once

#include <cstdint>

// Pixel layouts drivers receive, turned into the frame format every consumer reads
// (grey bytes, or blue, green, red, 0). Pure functions over buffers the caller sized.
namespace framepixels {

// 24-bit RGB (red first) to blue, green, red, 0.
void rgbToBgr0(const uint8_t* rgb, int pixels, uint8_t* out);
// 24-bit BGR (blue first) to blue, green, red, 0.
void bgrToBgr0(const uint8_t* bgr, int pixels, uint8_t* out);
// Grey to blue = green = red = grey, 0: a grey camera in a colour installation.
void greyToBgr0(const uint8_t* grey, int pixels, uint8_t* out);

// Frame-rate level to the share of the camera's highest rate the industrial
// drivers ask for; levels outside 0..5 are clamped.
double frameRateFactor(int level);

// The level (0..levels) a device value stands for on its range, truncated; a
// tiny tolerance keeps a value the driver itself set from reading back one level
// low through floating-point rounding. A range too small to step through every
// level reads back as level 0 instead of dividing by zero.
int levelOf(double value, double min, double max, int levels);
// The same for devices that step by whole units, (max - min) div levels per level:
// a range smaller than the level count has step 0 and reads back as level 0.
int wholeStepLevelOf(int value, int min, int max, int levels);

} // namespace framepixels

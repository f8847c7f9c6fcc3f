/*
 * Converts pixel rows to the four-byte colour frame format and maps device values to setting
 * levels. The converters need an output of four bytes per pixel that does not overlap the input.
 */
#include "cameras/FramePixels.h"

#include <algorithm>
#include <cmath>

namespace framepixels {

void rgbToBgr0(const uint8_t* rgb, int pixels, uint8_t* out)
{
    for (int i = 0; i < pixels; ++i, rgb += 3, out += 4) {
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
        out[3] = 0;
    }
}

void bgrToBgr0(const uint8_t* bgr, int pixels, uint8_t* out)
{
    for (int i = 0; i < pixels; ++i, bgr += 3, out += 4) {
        out[0] = bgr[0];
        out[1] = bgr[1];
        out[2] = bgr[2];
        out[3] = 0;
    }
}

void greyToBgr0(const uint8_t* grey, int pixels, uint8_t* out)
{
    for (int i = 0; i < pixels; ++i, out += 4) {
        out[0] = out[1] = out[2] = grey[i];
        out[3] = 0;
    }
}

double frameRateFactor(int level)
{
    static constexpr double kFactors[] = {1.0, 0.66, 0.5, 0.33, 0.25, 0.125};
    return kFactors[std::clamp(level, 0, 5)];
}

int levelOf(double value, double min, double max, int levels)
{
    const double step = (max - min) / levels;
    if (!(step > 0))
        return 0;
    // The small addition offsets rounding: 0.3 in 0..1 with 10 levels divides to just under 3.
    // Values outside the range are not clamped.
    return static_cast<int>(std::floor((value - min) / step + 1e-6));
}

int wholeStepLevelOf(int value, int min, int max, int levels)
{
    // The step is cut to a whole number: 0..100 in 64 levels gives step 1, so 50 becomes level 50,
    // where levelOf() gives 32.
    const int step = levels > 0 ? (max - min) / levels : 0;
    return step > 0 ? (value - min) / step : 0;
}

} // namespace framepixels

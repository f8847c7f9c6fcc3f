/*
 * Converts a YV12 picture to four-byte colour or one-byte grey pixels. Both go through clamped
 * red, green and blue, and grey is then a weighted sum of the three.
 */
#include "cameras/hikir/Yv12.h"

#include <algorithm>

namespace {

double clamp255(double v)
{
    return std::clamp(v, 0.0, 255.0);
}

} // namespace

void convertYv12(const uint8_t* yv12, int width, int height, bool colour, uint8_t* out)
{
    const uint8_t* yPlane = yv12;
    // V comes before U. At 4 x 4, Y fills bytes 0 to 15, V 16 to 19 and U 20 to 23.
    const uint8_t* vPlane = yv12 + width * height;
    const uint8_t* uPlane = vPlane + (width / 2) * (height / 2);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            // Each 2 x 2 block shares one sample: row 3, column 2 at width 4 uses 1 * 2 + 1 = 3.
            const int chroma = (row / 2) * (width / 2) + col / 2;
            const double y = yPlane[row * width + col];
            const double u = uPlane[chroma] - 128.0;
            const double v = vPlane[chroma] - 128.0;
            const double red = clamp255(y + 1.370705 * v);
            const double green = clamp255(y - 0.698001 * u - 0.703125 * v);
            const double blue = clamp255(y + 1.732446 * u);
            const int pixel = row * width + col;
            if (colour) {
                out[4 * pixel] = static_cast<uint8_t>(blue);
                out[4 * pixel + 1] = static_cast<uint8_t>(green);
                out[4 * pixel + 2] = static_cast<uint8_t>(red);
                out[4 * pixel + 3] = 0;
            } else {
                out[pixel] = static_cast<uint8_t>(0.299 * red + 0.587 * green + 0.114 * blue);
            }
        }
    }
}

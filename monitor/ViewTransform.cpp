/*
 * Keeps zoom and pan as plain numbers: a point p appears at offset + p · scale, separately for x
 * and y.
 */
#include "monitor/ViewTransform.h"

#include <algorithm>

namespace {

double scaled(double scale, int delta)
{
    if (delta > 0)
        return std::min(scale * ViewTransform::kStep, ViewTransform::kMaxScale);
    const double smaller = scale / ViewTransform::kStep;
    // Snapping to exactly 1.0 is what lets scale() compare with == before it clears the offsets.
    return smaller < 1.1 ? 1.0 : smaller;
}

} // namespace

void ViewTransform::scale(int delta)
{
    if (delta == 0)
        return;
    const double newX = scaled(scaleX_, delta);
    const double newY = scaled(scaleY_, delta);
    // The origin's view position is offset + origin · scale; keep it where it is.
    offsetX_ += originX_ * (scaleX_ - newX);
    offsetY_ += originY_ * (scaleY_ - newY);
    // Replaced only now because the offsets need the old scales: for origin 100, going from 1.0 to
    // 1.2 shifts the offset by -20, and -20 + 120 is 100 again.
    scaleX_ = newX;
    scaleY_ = newY;
    if (scaleX_ == 1.0 && scaleY_ == 1.0) {
        offsetX_ = 0;
        offsetY_ = 0;
    }
}

void ViewTransform::reset()
{
    offsetX_ = offsetY_ = 0;
    scaleX_ = scaleY_ = 1.0;
}

void ViewTransform::move(int dx, int dy)
{
    offsetX_ += dx * kMoveStep_px * scaleX_;
    offsetY_ += dy * kMoveStep_px * scaleY_;
}

void ViewTransform::pan(double dx, double dy)
{
    offsetX_ += dx;
    offsetY_ += dy;
}

void ViewTransform::setScaleOrigin(double x, double y)
{
    originX_ = x;
    originY_ = y;
}

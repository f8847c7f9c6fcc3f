#pragma once

// The main window's zoom and pan over the camera pictures: one transform for
// every camera view, changed by the zoom and move buttons and by dragging.
// Offsets are in view pixels; scales run from 1 to 32.
//
// The zoom keeps one point put: the scale origin, in view pixels before zoom
// (the camera view stores it on every press and move of the current camera).
//
// GUI thread only.
class ViewTransform {
public:
    static constexpr double kMaxScale = 32.0;
    static constexpr double kStep = 1.2;
    static constexpr int kMoveStep_px = 20;

    double offsetX() const { return offsetX_; }
    double offsetY() const { return offsetY_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    bool zoomed() const { return scaleX_ > 1.1 || scaleY_ > 1.1; }

    // delta > 0 zooms in by 1.2 (at most 32), delta < 0 out (a result below
    // 1.1 becomes 1); back at exactly 1 the offsets return to 0.
    void scale(int delta);
    void reset();
    // Adds the step times the scale to the offsets.
    void move(int dx, int dy);
    // A drag pans by whole view pixels.
    void pan(double dx, double dy);
    void setScaleOrigin(double x, double y);

    // Zoom and move buttons: 0 hidden, 1 collapsed (enlarge only), 2 expanded.
    int buttonState() const { return buttonState_; }
    void setButtonState(int state) { buttonState_ = state; }

private:
    double offsetX_ = 0;
    double offsetY_ = 0;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    double originX_ = 0;
    double originY_ = 0;
    int buttonState_ = 1;
};

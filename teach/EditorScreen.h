#pragma once

// What the region editor asks of the main window. The main window implements
// it; tests record the calls. GUI thread only; none of these may call back
// into the editor session.
class EditorScreen {
public:
    virtual ~EditorScreen() = default;

    // Shows one camera (its index) or all of them (the camera count) in the
    // grid; the image picker's camera choice follows.
    virtual void showCamera(int camera) = 0;
    // Applies a display state (0 normal, 1 result, 2 alarm, 3 region settings)
    // to the window: tiles, bottom bar, and the menu column's page (the editor
    // panel in states 2 and 3, the main menu otherwise).
    virtual void applyDisplayState(int state) = 0;
    // Every camera view paints again.
    virtual void repaintViews() = 0;
    // The on-screen keypads and keyboard go away.
    virtual void hideKeypads() = 0;
    // The main window's detection buttons show this detection.
    virtual void showDetection(int detect) = 0;
};

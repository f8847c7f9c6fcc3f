#pragma once

#include <QPixmap>

// The nineteen pictures every screen shares, loaded once at start-up in this
// order. A missing file gives an empty picture and no message. GUI thread only.
struct SharedImages {
    QPixmap logo, background, title, line, edit;
    QPixmap sliderUp, sliderDown, sliderTrack;
    QPixmap buttonUp, buttonDown;
    QPixmap outputOn, outputOff;
    QPixmap origin, moveUp, moveDown, moveLeft, moveRight, enlarge, reduce;

    void load();
};

// The process-wide set, filled by main() before the main window is built.
SharedImages& sharedImages();

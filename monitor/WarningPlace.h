#pragma once

#include <QRect>

#include <vector>

// Where the main window's own warning (the IO board does not answer, the
// system starts) stands when an operator box is open: centred in the window as
// long as it covers no open box, else above the boxes, else below them, else
// at the window's top. A box under the warning would show its buttons live
// while its question cannot be read. All rectangles in screen coordinates.
QRect warningPlace(const QRect& window, const QSize& warning, const std::vector<QRect>& openBoxes);

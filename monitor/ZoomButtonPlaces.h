#pragma once

#include <QRect>

#include <vector>

// Where the zoom and move buttons float over the camera grid: in one row from
// x = 300 at y = 80, 70 pixels square and 75 apart, moved left as far as needed
// to end inside the camera view they act on; a view narrower than the row gets
// them from its left edge, wrapped onto further rows, so that none covers what
// stands beside the view (the tile's report form, the next tile). A view lower
// than 60 px from the top (the alarm banner above the grid) takes the row down
// with it, 20 px into the view. `view` is in the window's coordinates.
std::vector<QRect> zoomButtonPlaces(const QRect& view, int count);

#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where a dialog stands: the panel under its parent, that is the parent's
// window (the main window fills the screen), or the primary screen's free area
// without a parent. Dialogs size themselves to it, so they fit a 1280 x 800
// panel as well as a 1920 x 1080 one. GUI thread only.
QRect panelArea(const QWidget* parent);

// `wanted`, shrunk to the panel under `parent`.
QSize fitToPanel(QSize wanted, const QWidget* parent);

// Moves `dialog` so that it is centred on the panel under its parent, its top
// left corner kept on it.
void centreOnPanel(QWidget* dialog);

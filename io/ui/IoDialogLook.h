#pragma once

#include <QSize>
#include <QString>

class QWidget;

// What the IO dialogs share: their dark look and a size that fits the panel.
// GUI thread only.

// The frame dialogs' dark style plus combos readable on it and the yellow (open)
// and grey (closed) labels of the output boxes.
QString ioDialogStyleSheet();

// `wanted`, shrunk to the space the screen under `parent` (or the primary
// screen) leaves; the dialogs scroll what no longer fits.
QSize ioDialogSize(QSize wanted, const QWidget* parent);

// Moves `dialog` so that it is centred on its parent (on its screen without one),
// kept on that screen.
void centreOnParent(QWidget* dialog);

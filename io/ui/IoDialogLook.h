#pragma once

#include <QString>

// The IO dialogs' dark look (their size comes from widgets/PanelArea.h).
// GUI thread only.

// The frame dialogs' dark style plus combos readable on it and the yellow (open)
// and grey (closed) labels of the output boxes.
QString ioDialogStyleSheet();

#pragma once

#include <QSize>
#include <QString>

#include <array>

class ComboBox;
class FromTimeToTime;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the result dialogs (production statistics, temperature chart)
// share, so both look and filter alike. GUI thread only.
namespace resultdialog {

// The blue action button of these dialogs.
QPushButton* blueButton(const QString& text, QSize size, QWidget* parent);

// Sets a result dialog up: frameless, `wanted` fitted to the panel, the dark
// style plus `style` (the dialog's own rules), and a column that starts with
// the 48-pixel title bar (icon, title, the red close button a finger wide).
struct Frame {
    QSize size; // as fitted
    QVBoxLayout* column = nullptr;
    QPushButton* close = nullptr;
};
Frame frame(QDialog& dialog, const QString& objectName, QSize wanted, QWidget* parent,
    const QString& iconPath, const QString& title, const QString& style);

// Camera, detection and region combos (index 0 is "全部", then 1..count), the
// date range and the search button; on a narrow panel the range goes on a second
// row. `lastRow` ends with a stretch after the search button, for the caller's
// own buttons.
struct FilterBar {
    QWidget* widget = nullptr;
    std::array<ComboBox*, 3> combos{};
    FromTimeToTime* picker = nullptr;
    QPushButton* search = nullptr;
    QHBoxLayout* lastRow = nullptr;
};
// counts: cameras, detections, regions.
FilterBar filterBar(
    QWidget* parent, bool narrow, int height, const std::array<int, 3>& counts, const QString& searchText);

} // namespace resultdialog

#pragma once

#include <QSize>
#include <QString>

#include <array>

class ComboBox;
class FromTimeToTime;
class QHBoxLayout;
class QPushButton;
class QWidget;

// The pieces the result dialogs (production statistics, temperature chart)
// share, so both look and filter alike. GUI thread only.
namespace resultdialog {

// The blue action button of these dialogs.
QPushButton* blueButton(const QString& text, QSize size, QWidget* parent);

// The 40-pixel dark title bar: icon, title and the red close button.
struct TitleBar {
    QWidget* widget = nullptr;
    QPushButton* close = nullptr;
};
TitleBar titleBar(QWidget* parent, const QString& iconPath, const QString& title);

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

/*
 * Builds the parts that result dialogs have in common: frame() turns a given dialog into a
 * frameless, fixed-size window with a title bar on top of a column layout, and filterBar() makes
 * the row or rows of combos, time range and search button. Both return the pieces in a struct, so
 * the caller connects the buttons and adds its own widgets below or beside them; no signal is
 * connected here. The Qt parents own the widgets, and the structs only point to them.
 */
#include "widgets/ResultDialogParts.h"

#include <QCoreApplication>

#include "app/TextTable.h"
#include "widgets/ComboBox.h"
#include "widgets/DateTimePickers.h"
#include "widgets/PanelArea.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace resultdialog {

namespace {

constexpr int kTextCamera = 586; // %1 camera number
constexpr int kTextDetect = 591; // %1 detection number
constexpr int kTextRegion = 592; // %1 region number
constexpr int kCloseButton = 48;

// The object name lets a dialog's extra style rules address these labels apart from the other
// QLabels.
QLabel* filterLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("filterLabel"));
    return label;
}

// Hands the close button back through `close`; it does nothing until the caller connects it.
QWidget* titleBar(QWidget* parent, const QString& iconPath, const QString& title, QPushButton*& close)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(kCloseButton);
    // Selecting by object name keeps the colour off the labels and the button inside the bar.
    bar->setStyleSheet(QStringLiteral("QWidget#titleBar{background-color:#353D45;}"));
    auto* row = new QHBoxLayout(bar);
    // No right margin, and the bar is as high as the button, so the button fills the corner.
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(bar);
    icon->setFixedSize(20, 20);
    const QPixmap picture(iconPath);
    // Without a picture the label still takes its 20 x 20 pixels and the title keeps its place.
    if (!picture.isNull())
        icon->setPixmap(picture.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(icon);
    row->addWidget(new QLabel(title, bar));
    row->addStretch(1);
    close = new QPushButton(bar);
    close->setObjectName(QStringLiteral("closeBtn"));
    close->setFixedSize(kCloseButton, kCloseButton); // a gloved finger's width
    close->setStyleSheet(QStringLiteral("QPushButton{background-color:red; border-image:url(:/Close.png);}"));
    row->addWidget(close);
    return bar;
}

} // namespace

QPushButton* blueButton(const QString& text, QSize size, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(size);
    button->setStyleSheet(
        QStringLiteral("QPushButton{background-color:#2687F2; color:white; border-radius:4px; "
                       "font-size:20px;} QPushButton:pressed{background-color:#FFC107;"
                       " color:#262E34;}"));
    return button;
}

// The dialog must have no layout yet, as the column becomes its layout. `parent` serves only to
// measure the panel.
Frame frame(QDialog& dialog, const QString& objectName, QSize wanted, QWidget* parent,
    const QString& iconPath, const QString& title, const QString& style)
{
    Frame parts;
    dialog.setObjectName(objectName);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::FramelessWindowHint);
    dialog.setAttribute(Qt::WA_StyledBackground);
    // May be smaller than `wanted`, so callers should lay out by the returned size.
    parts.size = fitToPanel(wanted, parent);
    dialog.setFixedSize(parts.size);
    // The name is filled in before `style` is appended, so a percent sign in the caller's rules is
    // not replaced. Coming last, those rules win over equally specific ones here.
    dialog.setStyleSheet(QStringLiteral("QDialog#%1{background-color:#1E1E1E;}"
                                        "QLabel{color:white; font-size:20px;}"
                                        "QComboBox{font-size:18px; background:white; color:black;}")
                             .arg(objectName)
        + style);
    parts.column = new QVBoxLayout(&dialog);
    parts.column->setContentsMargins(0, 0, 0, 0);
    parts.column->setSpacing(0);
    parts.column->addWidget(titleBar(&dialog, iconPath, title, parts.close));
    return parts;
}

// `height` is fixed, so it must hold the rows: narrow needs at least 40 + 50 for combo and button,
// 5 between and 10 of margins, 105 in all; one row needs 60.
FilterBar filterBar(
    QWidget* parent, bool narrow, int height, const std::array<int, 3>& counts, const QString& searchText)
{
    FilterBar parts;
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(height);
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(20, 5, 20, 5);
    rows->setSpacing(5);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    rows->addLayout(first);
    // In the wide form both names mean the same row, so the code below fills one row or two
    // without further cases.
    QHBoxLayout* second = first;
    if (narrow) {
        second = new QHBoxLayout;
        second->setSpacing(10);
        rows->addLayout(second);
    }

    const QString names[] = {QCoreApplication::translate("ResultDialogParts", "相机号"),
        QCoreApplication::translate("ResultDialogParts", "检测号"),
        QCoreApplication::translate("ResultDialogParts", "区域号")};
    const int texts[] = {kTextCamera, kTextDetect, kTextRegion};
    // Names, texts, counts and combos share one order: camera, detection, region. Entry 0 stands
    // for all, so entry n is number n: a count of 2 gives three entries, a count of 0 just the
    // first.
    for (size_t i = 0; i < parts.combos.size(); ++i) {
        auto* combo = new ComboBox(bar);
        combo->setFixedSize(narrow ? QSize(160, 40) : QSize(180, 40));
        combo->addItem(QCoreApplication::translate("ResultDialogParts", "全部"));
        for (int n = 1; n <= counts[i]; ++n)
            combo->addItem(textEntry(texts[i]).arg(n));
        first->addWidget(filterLabel(names[i], bar));
        first->addWidget(combo);
        parts.combos[i] = combo;
    }
    // In the wide form a stretch here would push the date part away from the combos.
    if (narrow)
        first->addStretch(1);
    second->addWidget(filterLabel(QCoreApplication::translate("ResultDialogParts", "日期时间"), bar));
    parts.picker = new FromTimeToTime(bar);
    second->addWidget(parts.picker);
    parts.search = blueButton(searchText, QSize(120, 50), bar);
    second->addWidget(parts.search);
    second->addStretch(1);
    // The stretch is already in the row, so widgets the caller adds land at its right end.
    parts.lastRow = second;
    parts.widget = bar;
    return parts;
}

} // namespace resultdialog

#include "settings/ui/TabParamWidget.h"
#include "widgets/FingerScrolling.h"

#include "app/AppState.h"
#include "settings/ui/ColumnsLayout.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/EditBox.h"
#include "widgets/TouchStyle.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kIconSize = 64; // the artwork's icons
constexpr int kButtonTextPixels = 24;

} // namespace

TabParamWidget::TabParamWidget(const SystemParamDialogContext& context, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , pageLayout_(new QVBoxLayout(this))
    , scroll_(new QScrollArea(this))
    , body_(new QWidget)
    , columns_(new ColumnsLayout(body_))
{
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    pageLayout_->setSpacing(0);
    scroll_->setObjectName(QStringLiteral("pageScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    body_->setObjectName(QStringLiteral("pageBody"));
    columns_->setContentsMargins(12, 12, 12, 12);
    columns_->setSpacing(30);
    scroll_->setWidget(body_);
    fingerscrolling::enable(scroll_);
    pageLayout_->addWidget(scroll_, 1);
}

// Needs context_.state to be set; there is no null check. The reference leads to the shared edit
// copy, so a write through it is at once seen by the other pages.
SystemParams& TabParamWidget::edit() const
{
    return context_.state->editParams;
}

QLabel* TabParamWidget::sectionLabel(const QString& text)
{
    auto* label = new QLabel(text, body_);
    label->setObjectName(QStringLiteral("sectionTitle"));
    return label;
}

// The returned layout is also the key under which addCombo() finds the combo grid of this section.
QVBoxLayout* TabParamWidget::addSection(const QString& title, int column)
{
    auto* section = new QVBoxLayout;
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    if (!title.isEmpty())
        section->addWidget(sectionLabel(title));
    columns_->addLayoutAt(section, column);
    return section;
}

EditBox* TabParamWidget::addBox(
    QVBoxLayout* section, const QString& label, int minimum, int maximum, const QString& unit, int divisor)
{
    // A divisor of 10 selects the divided format; the default of 1 leaves whole numbers.
    const int format = divisor > 1 ? EditBoxValue::Divided : EditBoxValue::Plain;
    auto* box = new EditBox(minimum, maximum, body_, label, unit, format, divisor);
    section->addWidget(box);
    return box;
}

ColumnsLayout* TabParamWidget::addCheckGrid(QVBoxLayout* section)
{
    // Made without a parent, because addLayout() below makes it part of the section.
    auto* grid = new ColumnsLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    section->addLayout(grid);
    return grid;
}

CheckBox* TabParamWidget::addCheck(ColumnsLayout* grid, const QString& text, int columns)
{
    auto* check = new CheckBox(body_, text);
    // Fills row by row from the number of boxes present: with two columns the third box sees a
    // count of 2 and goes to column 0, the fourth to column 1. The lower bound of 1 avoids a
    // division by zero.
    grid->addWidgetAt(check, grid->count() % std::max(1, columns));
    return check;
}

ComboBox* TabParamWidget::addCombo(QVBoxLayout* section, const QString& label, const QStringList& items)
{
    // The combo rows of a section share a grid, so their boxes line up.
    ComboGrid& rows = comboGrids_[section];
    // The lookup above creates an empty entry for a new section, so a null grid means this is its
    // first combo box.
    if (!rows.grid) {
        rows.grid = new QGridLayout;
        rows.grid->setHorizontalSpacing(12);
        rows.grid->setVerticalSpacing(8);
        // The empty third column takes the spare width, which keeps labels and boxes together at
        // the left.
        rows.grid->setColumnStretch(2, 1);
        section->addLayout(rows.grid);
    }
    auto* combo = new ComboBox(body_);
    combo->addItems(items);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumHeight(50);
    if (label.isEmpty()) {
        // Without a label the box spans the label and box columns, so it starts at the left edge.
        rows.grid->addWidget(combo, rows.count, 0, 1, 2, Qt::AlignLeft);
    } else {
        auto* name = new QLabel(label, body_);
        name->setBuddy(combo);
        rows.grid->addWidget(name, rows.count, 0);
        rows.grid->addWidget(combo, rows.count, 1);
    }
    // Counted by hand because QGridLayout::rowCount() is already 1 for an empty grid and would
    // leave the first row unused.
    ++rows.count;
    return combo;
}

QPushButton* TabParamWidget::addButton(QVBoxLayout* section, const QString& text, const QString& label)
{
    auto* button = new QPushButton(text, body_);
    button->setMinimumHeight(60);
    // Adds 40 pixels to the text's own width but never goes below 160: a hint of 100 gives 160, a
    // hint of 150 gives 190.
    button->setMinimumWidth(std::max(160, button->sizeHint().width() + 40));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (!label.isEmpty()) {
        auto* name = new QLabel(label, body_);
        name->setBuddy(button);
        row->addWidget(name);
    }
    row->addWidget(button);
    row->addStretch(1);
    section->addLayout(row);
    return button;
}

// Call it after the button has its text, since the minimum size is measured from it. A later
// change of text does not update that size.
void TabParamWidget::styleIconButton(
    QPushButton* button, const QString& objectName, const QString& icon, ButtonPadding padding)
{
    const bool camera = padding == ButtonPadding::Camera;
    const int left = camera ? 40 : 20;
    const int right = camera ? 20 : 5;
    button->setObjectName(objectName);
    // The first arg() fills %1 and %2 in one pass, and the two numbers then take %3 and %4 in
    // turn. The selector uses the object name set just above, so the rule fits this button.
    button->setStyleSheet(
        QStringLiteral("QPushButton#%1{background-image: url(%2);background-repeat: no-repeat;"
                       "background-origin: content;background-position: left;"
                       "background-color: #2687F2;font-size: 24px;text-align: bottom;"
                       "color: #FFFFFF;font-weight: 400;padding-left: %3px;padding-right: %4px}")
            .arg(objectName, icon)
            .arg(left)
            .arg(right));
    // The text is centred over the whole button: room for the icon on both
    // sides keeps it clear of the picture in every language.
    const QFontMetrics metrics(touchstyle::pixelFont(kButtonTextPixels));
    const QStringList lines = button->text().split(QLatin1Char('\n'));
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line.trimmed()));
    // For a widest line of 100 pixels this gives 20 + 5 + 144 + 100 = 269, or 304 with the camera
    // padding.
    const int width = left + right + 2 * (kIconSize + 8) + textWidth;
    // The icon sets the floor of 80. With a line spacing of 35, one line needs 55 and stays at 80,
    // while two lines need 90.
    const int height = std::max(kIconSize + 16, static_cast<int>(lines.size()) * metrics.lineSpacing() + 20);
    button->setMinimumSize(width, height);
}

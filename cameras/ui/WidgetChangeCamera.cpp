/*
 * Lets the user give the running cameras their display positions and hands the choice over to be
 * checked and saved. The constructor builds one row per camera, and a change in a row's combo box
 * is copied into a vector of positions, which is what confirming reads. The button passes that
 * vector with the serials and the table to confirmCameraOrder() and turns the outcome into a
 * warning or the power-off question. After a warning the rows keep their values, so the choice can
 * be corrected and confirmed again.
 */
#include "cameras/ui/WidgetChangeCamera.h"
#include "widgets/FingerScrolling.h"

#include "app/CameraOrderTable.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "cameras/CameraOrder.h"
#include "widgets/ComboBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"
#include "widgets/WidgetTexts.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kTitleHeight = 60;
constexpr int kRowHeight = 50;
constexpr int kRowSpacing = 10;
constexpr int kButtonHeight = 50;
constexpr int kMargin = 30;

} // namespace

// The serials are cut to the slots of the table first, and cameraCount() reads the cut list, so
// the rows, the positions on offer and the height follow one count.
WidgetChangeCamera::WidgetChangeCamera(const QStringList& cameraSerials, CameraOrderTable& table,
    OperationRecord& record, int language, std::function<void()> askPowerOff, QWidget* parent)
    : CComp_DialogFrame(tr("相机排序"), parent)
    , cameraSerials_(cameraSerials.mid(0, CameraOrderTable::kSlots))
    , table_(table)
    , record_(record)
    , language_(language)
    , askPowerOff_(std::move(askPowerOff))
    , confirm_(new QPushButton(textTable().cell(WidgetText::Confirm, language)))
{
    setObjectName(QStringLiteral("WidgetChangeCamera"));
    // On the content widget: a second sheet on the frame itself is not seen by
    // Qt's style-sheet cache until the frame has been polished.
    contentWidget()->setStyleSheet(
        QStringLiteral("QComboBox{color: white;background-color: #616161;border: 1px solid #959595;"
                       "font-family: SimHei;font-size: 32px;padding-left: 6px;}"
                       "QComboBox QAbstractItemView{color: white;background-color: #616161;"
                       "selection-background-color: #2687F2;font-size: 32px;}"
                       "QComboBox QAbstractItemView::item{height: 50px;}"
                       "QPushButton#confirmBtn{background-color: #2687F2;font-size: 26px;}"
                       "QScrollBar:vertical{width: 24px;background-color: #333333;}"
                       "QScrollBar::handle{background-color: #959595;min-height: 40px;}"));

    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(kRowSpacing);
    grid->setHorizontalSpacing(10);
    for (int camera = 0; camera < cameraCount(); ++camera) {
        auto* label = new QLabel(textTable().cell(Text::CameraSwitchesTo, language).arg(camera + 1));
        auto* combo = new ComboBox;
        combo->setView(new QListView(combo)); // lets the style sheet set the item height
        combo->setFixedSize(160, kRowHeight);
        for (int position = 0; position < cameraCount(); ++position)
            combo->addItem(
                textTable().cell(Text::CameraPositionNumber, language).arg(position + 1), position);
        // Preset and appended before the connect below: the screen opens with camera 0 on position
        // 0 and so on, and the lambda finds its entry in positions_ already there.
        combo->setCurrentIndex(camera);
        positions_.append(camera);
        // The items were added in order from 0, so the index is the position: the third item
        // stores 2. A position taken twice is accepted here and refused at confirming.
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, camera](int index) { positions_[camera] = index; });
        grid->addWidget(label, camera, 0);
        grid->addWidget(combo, camera, 1);
        labels_.append(label);
        combos_.append(combo);
    }
    grid->setColumnStretch(0, 1);
    // The empty row after the last camera takes the spare height, so a few rows stay together at
    // the top.
    grid->setRowStretch(cameraCount(), 1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    fingerscrolling::enable(scroll);

    confirm_->setObjectName(QStringLiteral("confirmBtn"));
    confirm_->setFixedHeight(kButtonHeight);
    auto* layout = new QVBoxLayout(contentWidget());
    layout->setContentsMargins(kMargin, kRowSpacing, kMargin, kRowSpacing);
    layout->setSpacing(kRowSpacing);
    layout->addWidget(scroll, 1);
    layout->addWidget(confirm_);
    connect(confirm_, &QPushButton::clicked, this, &WidgetChangeCamera::SlotConfirm);

    // 560 high holds up to six cameras; more grow the dialog as far as the
    // screen allows, and the rows scroll beyond that.
    const int width = language == TextTable::Japanese ? 750 : 550;
    // Six cameras need 60 + 20 + 6 * 60 + 50 + 10 + 5 = 505, under the floor of 560; seven need
    // 565, and the dialog grows.
    const int needed = kTitleHeight + 2 * kRowSpacing + cameraCount() * (kRowHeight + kRowSpacing)
        + kButtonHeight + kRowSpacing + 5;
    QSize size(width, std::max(560, needed));
    size = fitToPanel(size, parent);
    setMinimumSize(0, 0);
    setFixedSize(size);
}

void WidgetChangeCamera::showEvent(QShowEvent* event)
{
    // A show that comes from the window system, such as a restore, leaves the dialog where the
    // user has it.
    if (!event->spontaneous())
        centreOnPanel(this);
    CComp_DialogFrame::showEvent(event);
}

void WidgetChangeCamera::SlotConfirm()
{
    // Counted from 0, while the user reads from 1: a repeated 2 is shown as 3.
    int repeated = -1;
    switch (confirmCameraOrder(table_, cameraSerials_, positions_, record_, &repeated)) {
    case CameraOrderOutcome::RepeatedPosition:
        warn(textTable().cell(Text::PositionRepeated, language_).arg(repeated + 1));
        return;
    case CameraOrderOutcome::NotStored:
        qWarning() << "camera order screen: SN.db could not be written, the old order stays";
        warn(textTable().cell(Text::SystemParamFileError, language_));
        return;
    case CameraOrderOutcome::Saved:
        qInfo() << "camera order saved:" << positions_;
        // Calling an empty std::function would throw, so a caller may leave the question out.
        if (askPowerOff_)
            askPowerOff_();
        return;
    }
}

void WidgetChangeCamera::warn(const QString& text)
{
    Warnbox box(this);
    box.setText(text);
    box.exec();
}

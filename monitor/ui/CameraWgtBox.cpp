/*
 * Builds the camera tiles of the monitor and the grid that holds them. A tile stacks a title bar,
 * a health line and a body with the camera view and its report form. A tap on the title leaves the
 * tile as a signal, and the grid answers it by showing one tile or all of them, after asking the
 * layout rule if one is set. The grid then reports what it really shows, using the tile count as
 * the value for "all". Verdict badges are written to both titles of a tile, so they agree
 * whichever title is in front.
 */
#include "monitor/ui/CameraWgtBox.h"

#include <QCoreApplication>

#include "monitor/ScreenTexts.h"
#include "results/ui/CameraReportForm.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace {

// Upper and lower limit of the report form; resizeEvent picks a width between them from a third of
// the tile.
constexpr int kReportWidth_px = 320;
constexpr int kMinReportWidth_px = 300; // five columns of at least 60 px
const char* const kTitleStyle = "background:#353D45;";
// %1 takes the background colour. The selector names _lab_result, so makeResultLabel has to keep
// that object name or the style stops matching.
const char* const kResultStyle
    = "QLabel#_lab_result{color:white;background-color:%1;font-size:45px;text-align:center;}";

// Shared look of the title texts. Callers that need the text's full width replace the Ignored size
// policy with Fixed afterwards.
QLabel* titleLabel(const QString& objectName, const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(
        QStringLiteral("QLabel{color:white;font:%1px 'SimHei';background:transparent;}").arg(pixelSize));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // long titles never widen the tile
    // A rich-text label would take the tap the title answers.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A word instead of OK or NG: smaller type on grey, so it never reads as a verdict.
const char* const kStateStyle
    = "QLabel#_lab_result{color:white;background-color:#616161;font-size:22px;text-align:center;}";

QLabel* makeResultLabel(QWidget* parent)
{
    // Nothing is known before the first verdict: no OK.
    auto* label = new QLabel(QStringLiteral("--"), parent);
    label->setObjectName(QStringLiteral("_lab_result"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(100);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // isok and badge are dynamic properties that hold the shown state on the label itself;
    // setBadge compares against badge, so the start value must match the grey style set below.
    label->setProperty("isok", false);
    label->setProperty("badge", static_cast<int>(screentexts::TileBadge::kNotJudged));
    label->setStyleSheet(QString::fromLatin1(kStateStyle));
    return label;
}

// Writes state, word and style together. An OK gives isok true on green, an NG gives isok false on
// red, and any other badge gives isok false on grey with the smaller type.
void setBadge(QLabel* label, screentexts::TileBadge badge, const QString& text)
{
    const int shown = static_cast<int>(badge);
    // Titles are refreshed often and setting a style sheet is costly, so an unchanged badge ends
    // here. The text is compared too, because the same badge can come with a different word.
    if (label->property("badge").toInt() == shown && label->text() == text)
        return;
    const bool ok = badge == screentexts::TileBadge::kOk;
    const bool verdict = ok || badge == screentexts::TileBadge::kNg;
    label->setProperty("badge", shown);
    label->setProperty("isok", ok);
    label->setText(text);
    label->setStyleSheet(verdict ? QString::fromLatin1(kResultStyle)
                                       .arg(ok ? QStringLiteral("#4CAF50") : QStringLiteral("#F44336"))
                                 : QString::fromLatin1(kStateStyle));
    // The label is fixed at 100 px: a state's word may need a second line there, while OK and NG
    // stay on one.
    label->setWordWrap(!verdict);
}

// The dark title bar with the camera's name at its left; the caller adds the rest.
QHBoxLayout* titleRow(QWidget* title, int camera)
{
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(8);
    auto* name = titleLabel(QStringLiteral("cameraLabel"),
        QCoreApplication::translate("CameraWgtBox", "相机%1").arg(camera + 1), 22, title);
    // Overrides the Ignored policy of titleLabel, so the camera name keeps its full width and the
    // other texts give way. Camera index 0 is written as number 1.
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(name);
    return row;
}

} // namespace

CameraWgt_DataWidget_Title_Normal::CameraWgt_DataWidget_Title_Normal(int camera, QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = titleRow(this, camera);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    runStatus_ = titleLabel(QStringLiteral("_lab_runstatus"), QString(), 18, this);
    report_ = titleLabel(QStringLiteral("_lab_detectreport"), QString(), 16, this);
    texts->addWidget(runStatus_);
    texts->addWidget(report_);
    // The stretch of 1 gives the two texts the width left between the name and the badge; with
    // their Ignored policy they claim none of their own.
    row->addLayout(texts, 1);
    result_ = makeResultLabel(this);
    row->addWidget(result_);
}

// Both labels are set to rich text, so markup in the strings is rendered, not printed.
void CameraWgt_DataWidget_Title_Normal::setTexts(const QString& runStatus, const QString& counters)
{
    runStatus_->setText(runStatus);
    report_->setText(counters);
}

CameraWgt_DataWidget_Title_SetROI::CameraWgt_DataWidget_Title_SetROI(int camera, QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = titleRow(this, camera);
    auto* caption = titleLabel(QStringLiteral("_lab_pictureinfo"),
        QCoreApplication::translate("CameraWgtBox", "图片信息"), 18, this);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(caption);
    info_ = titleLabel(QStringLiteral("_lab_runstatus"), QString(), 18, this);
    // Same arrangement as in the monitoring title: only the information text stretches, the
    // captions and the badge keep their widths.
    row->addWidget(info_, 1);
    result_ = makeResultLabel(this);
    row->addWidget(result_);
}

void CameraWgt_DataWidget_Title_SetROI::setPictureInfo(const QString& info)
{
    info_->setText(info);
}

// The tile takes over the view by reparenting it. Both titles exist from the start and are only
// switched, so texts and badges can be set on the one that is not in front.
CameraWgt_DataWidget::CameraWgt_DataWidget(int camera, QWidget* view, QWidget* parent)
    : QWidget(parent)
    , camera_(camera)
    , view_(view)
{
    setObjectName(QStringLiteral("CameraWgt_DataWidget%1").arg(camera));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    titles_ = new QStackedWidget(this);
    titles_->setFixedHeight(kTitleHeight);
    normalTitle_ = new CameraWgt_DataWidget_Title_Normal(camera, titles_);
    setRoiTitle_ = new CameraWgt_DataWidget_Title_SetROI(camera, titles_);
    titles_->addWidget(normalTitle_);
    titles_->addWidget(setRoiTitle_);
    // The labels let mouse events through and the title pages do not handle them, so a release
    // travels up to the stack, where eventFilter sees it.
    titles_->installEventFilter(this);
    column->addWidget(titles_);

    health_ = new QLabel(this);
    health_->setObjectName(QStringLiteral("_lab_health"));
    health_->setStyleSheet(
        QStringLiteral("QLabel{color:black;background:#FFB300;font:18px 'SimHei';padding:4px 8px;}"));
    health_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // a long line never widens the tile
    // A hidden widget takes no room in the layout, so the camera view has the full height until a
    // warning appears.
    health_->hide();
    column->addWidget(health_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* views = new QStackedWidget(this);
    view_->setParent(views);
    views->addWidget(view_);
    body->addWidget(views, 1);

    hideButton_ = new QPushButton(this);
    hideButton_->setObjectName(QStringLiteral("btn_hide"));
    hideButton_->setFixedSize(44, 80); // a finger's width
    hideButton_->setIcon(QIcon(QStringLiteral(":/Arrow2LeftBold.png")));
    hideButton_->setIconSize(QSize(32, 32));
    hideButton_->setStyleSheet(QStringLiteral("QPushButton{background:#353D45;border:none;}"
                                              "QPushButton:pressed{background:#2687F2;}"));
    auto* side = new QVBoxLayout;
    side->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below keep the arrow button at half height.
    side->addStretch(1);
    side->addWidget(hideButton_);
    side->addStretch(1);
    body->addLayout(side);

    reportForm_ = new CameraReportForm(this);
    reportForm_->setFixedWidth(kReportWidth_px);
    body->addWidget(reportForm_);
    column->addLayout(body, 1);

    // The click changes only the operator's wish; whether the form is seen also depends on the
    // display state.
    connect(hideButton_, &QPushButton::clicked, this, [this] {
        reportWanted_ = !reportWanted_;
        reportForm_->setVisible(reportWanted_ && reportAllowed_);
    });
}

// The wish in reportWanted_ is left alone here. If the operator closed the form, going to state 2
// and back to 0 leaves it closed; if it was open, it returns.
void CameraWgt_DataWidget::applyDisplayState(int displayState)
{
    const bool monitoring = displayState == 0 || displayState == 1;
    // The cast gives both branches the common type QWidget*, which the conditional operator needs
    // for two unrelated title classes.
    titles_->setCurrentWidget(monitoring ? static_cast<QWidget*>(normalTitle_) : setRoiTitle_);
    reportAllowed_ = monitoring;
    reportForm_->setVisible(reportWanted_ && reportAllowed_);
    hideButton_->setVisible(monitoring);
}

// Sends -1 when this tile is already alone, otherwise its own camera index. The event is not
// consumed: the base class result is returned.
bool CameraWgt_DataWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == titles_ && event->type() == QEvent::MouseButtonRelease)
        emit sigChangeCameraLayout(alone_ ? -1 : camera_);
    return QWidget::eventFilter(watched, event);
}

void CameraWgt_DataWidget::resizeEvent(QResizeEvent* event)
{
    // A third of the tile within the limits: a 600 px tile gives 200 and is raised to 300, 930 px
    // gives 310, 1200 px gives 400 and is cut to 320.
    reportForm_->setFixedWidth(std::clamp(width() / 3, kMinReportWidth_px, kReportWidth_px));
    QWidget::resizeEvent(event);
}

// Decides what the next tap on the title asks for, so the grid has to call it on each layout
// change.
void CameraWgt_DataWidget::setAlone(bool alone)
{
    alone_ = alone;
    normalTitle_->setAlone(alone);
    setRoiTitle_->setAlone(alone);
}

void CameraWgt_DataWidget::showHealthWarning(const QString& text)
{
    if (health_->text() != text)
        health_->setText(text);
    health_->setVisible(!text.isEmpty());
}

void CameraWgt_DataWidget::showVerdict(bool ok)
{
    showBadge(ok ? screentexts::TileBadge::kOk : screentexts::TileBadge::kNg,
        ok ? QStringLiteral("OK") : QStringLiteral("NG"));
}

void CameraWgt_DataWidget::showBadge(screentexts::TileBadge badge, const QString& text)
{
    setBadge(normalTitle_->resultLabel(), badge, text);
    setBadge(setRoiTitle_->resultLabel(), badge, text);
}

CameraWgtBox::CameraWgtBox(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("CameraWgtBox"));
    // QMainWindow makes itself a top-level window by default; this flag lets it sit inside another
    // widget's layout.
    setWindowFlags(Qt::Widget);
    rows_ = new QSplitter(Qt::Vertical, this);
    rows_->setHandleWidth(0);
    rows_->setChildrenCollapsible(false);
    setCentralWidget(rows_);
}

// Fills the rows from left to right in the order of the list. With row sizes 2 and 1, tiles 0 and
// 1 form the first row and tile 2 the second. The sizes must add up to the tile count, since next
// runs through the list unchecked. Rows are appended, so call it once per grid.
void CameraWgtBox::setTiles(const std::vector<CameraWgt_DataWidget*>& tiles)
{
    tiles_ = tiles;
    size_t next = 0;
    for (int count : screentexts::gridRowSizes(static_cast<int>(tiles.size()))) {
        auto* row = new QSplitter(Qt::Horizontal, rows_);
        row->setHandleWidth(3);
        row->setChildrenCollapsible(false);
        rows_->addWidget(row);
        rowSplitters_.push_back(row);
        for (int i = 0; i < count; ++i) {
            CameraWgt_DataWidget* tile = tiles[next++];
            row->addWidget(tile);
            connect(tile, &CameraWgt_DataWidget::sigChangeCameraLayout, this,
                &CameraWgtBox::slotChangeCameraLayout);
        }
    }
}

// Counts hidden tiles as well, so the result describes the grid as built, not what is on the
// screen now.
std::vector<int> CameraWgtBox::rowSizes() const
{
    std::vector<int> sizes;
    for (QSplitter* row : rowSplitters_)
        sizes.push_back(row->count());
    return sizes;
}

// The rule runs first and its answer replaces the request. Then the index is normalised, the tiles
// are shown or hidden, the splitters are resized, and only at the end are listeners told.
void CameraWgtBox::slotChangeCameraLayout(int index)
{
    if (layoutRule_)
        index = layoutRule_(index);
    // Accepts the value that layoutChanged sends for "all": with four tiles, 4 becomes -1.
    if (index >= static_cast<int>(tiles_.size()))
        index = -1;
    shownAlone_ = index;
    for (CameraWgt_DataWidget* tile : tiles_) {
        const bool shown = index < 0 || tile->camera() == index;
        tile->setVisible(shown);
        tile->setAlone(index >= 0);
    }
    // Hidden tiles and rows give their room to the shown ones, in equal shares.
    QList<int> rowHeights;
    // isHidden is true only for an explicit hide, so this also works before the window is on the
    // screen. The 1000s are weights, not pixels. In a grid of two rows of two, index 2 gives the
    // widths 0,0 and 1000,0; the first row is hidden and the heights become 0,1000.
    for (QSplitter* row : rowSplitters_) {
        QList<int> widths;
        for (int i = 0; i < row->count(); ++i)
            widths << (row->widget(i)->isHidden() ? 0 : 1000);
        row->setSizes(widths);
        const bool any = widths.contains(1000);
        row->setVisible(any);
        rowHeights << (any ? 1000 : 0);
    }
    rows_->setSizes(rowHeights);
    // A listener can store this value and pass it back to the slot to get the same layout again.
    emit layoutChanged(index < 0 ? static_cast<int>(tiles_.size()) : index);
    update();
}

/*
 * Builds a column of buttons and combo boxes whose use is passed on to a RegionEditorSession, and
 * refreshes that column from the session's state. The constructor creates each control once, in
 * screen order, and only then registers the panel with the session. From there on
 * controlsChanged() pulls visibility, button texts and combo choices out of the session, so the
 * panel keeps no editing state of its own. addButton and addCombo file widgets under their Control
 * number, which is also the index of the session's visibility flags. The destructor unregisters
 * the panel, so the session has to outlive it.
 */
#include "teach/ui/DrawROIWidget.h"

#include "teach/EditorState.h"
#include "widgets/ComboBox.h"
#include "widgets/TouchStyle.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Text table rows of the panel.
constexpr int kTextCopyCurrent = 9;
constexpr int kTextEndPolygon = 33;
constexpr int kTextEndSet = 42;
constexpr int kTextCamera = 586; // %1 camera number
constexpr int kTextAllCameras = 585;
constexpr int kTextDontDetect = 47;
constexpr int kTextAddAsTemplate = 48;
constexpr int kTextDrawRectangle = 49;
constexpr int kTextChangeArea = 50;
constexpr int kTextDrawCircle = 51;
constexpr int kTextViewTemplate = 52;
constexpr int kTextDrawPolygon = 53;
constexpr int kTextDeleteRegion = 55;
constexpr int kTextDeleteAllRegions = 57;
constexpr int kTextPreviousPicture = 59;
constexpr int kTextRecentNg = 60;
constexpr int kTextRedetect = 61;
constexpr int kTextNextPicture = 62;
constexpr int kTextDeleteTemplate = 63;
constexpr int kTextDrawGesture = 104;
constexpr int kTextLiveToTemplate = 212;
constexpr int kTextOkRecords = 216;
constexpr int kTextNgRecords = 217;
constexpr int kTextTemplate = 223;
constexpr int kTextLiveImage = 224;
constexpr int kTextProduct = 263;
constexpr int kTextMould = 264;
// First of four consecutive rows: the constructor adds the detection index 0 to 3 to it, so these
// rows must stay together in the text table.
constexpr int kTextLeftProduct = 372; // .. 375 right mould
constexpr int kTextDetect = 517;
constexpr int kTextPreviousTemplate = 559;
constexpr int kTextNextTemplate = 560;

constexpr int kIcon_px = 32;

QString panelStyle()
{
    // The first selector matches the class name, so renaming the class loses the panel's
    // background. The other rules cascade to the child buttons and combo boxes.
    return QStringLiteral(
        "DrawROIWidget{background:#353D45;border:none;outline:none;}"
        "QPushButton{background:#4F5963;border:none;outline:none;}"
        "QPushButton:pressed{background:#2687F2;}"
        "QComboBox{background:#4F5963;color:white;font:16px 'SimHei';border:none;padding-left:4px;}");
}

// 16 px, or smaller (down to 11 px) until every line of `text` fits `width`.
QFont oneLineFont(const QString& text, int width)
{
    // The rectangle is far taller than the texts used here, so only the width can force a smaller
    // size.
    return touchstyle::fittingFont(
        touchstyle::pixelFont(16), QRect(0, 0, width, 1000), Qt::AlignLeft, text, 11);
}

} // namespace

// The text parameter is moved into text_, so the body must call text_; the parameter is no longer
// usable there.
DrawROIWidget::DrawROIWidget(
    RegionEditorSession& session, std::function<QString(int row)> text, int machineType, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , text_(std::move(text))
{
    setObjectName(QStringLiteral("_DrawROI_MenuBtn"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(panelStyle());
    setFixedWidth(kWidth);
    // Installs the layout on the panel. addButton and addCombo reach it through layout(), so it
    // has to exist before the first of them runs.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    using S = RegionEditorSession;
    addButton(S::kReturn, QStringLiteral("pCButtonReturn"), kTextEndSet, QStringLiteral(":/SetSystem.png"),
        &DrawROIWidget::SlotReturn);
    // An item's position is the source number: the slot hands it to the session and
    // controlsChanged() selects by editor.imageSource. Reordering the texts would therefore change
    // what a choice means.
    source_ = addCombo(S::kChangeSource, QStringLiteral("pComboChangeSource"),
        {text_(kTextTemplate), text_(kTextLiveImage), text_(kTextRecentNg), text_(kTextOkRecords).trimmed(),
            text_(kTextNgRecords).trimmed()});
    QStringList cameras;
    for (int c = 0; c < session_.cameraCount(); ++c)
        cameras << text_(kTextCamera).arg(c + 1);
    // Takes the index just past the last camera: with 4 cameras the entries 0 to 3 are single
    // cameras and 4 means all of them.
    cameras << text_(kTextAllCameras);
    camera_ = addCombo(S::kChangeCamera, QStringLiteral("pComboChangeCamera"), cameras);
    QStringList detections;
    const bool sided = machineType == 1 || machineType == 2;
    for (int d = 0; d < session_.detectCount(); ++d) {
        // On machine types 1 and 2 the first four detections have their own rows, so d = 2 reads
        // row 374. From d = 4 on, and on other machine types, even indices read row 263 and odd
        // ones row 264.
        const int nameRow = sided && d < 4 ? kTextLeftProduct + d : (d % 2 == 0 ? kTextProduct : kTextMould);
        // Words of alphabetic languages need their blank ("Mold Detect"); Chinese ones join.
        const QString name = text_(nameRow);
        // Only the first character is tested: "M" (0x4D) gets the blank, while Chinese ideographs
        // lie above 0x3000 and do not. The empty check comes first because at(0) needs a
        // character.
        const bool alphabetic = !name.isEmpty() && name.at(0).unicode() < 0x3000;
        detections << name + (alphabetic ? QStringLiteral(" ") : QString()) + text_(kTextDetect);
    }
    detect_ = addCombo(S::kChangeDetect, QStringLiteral("pComboChangeDetect"), detections);
    // activated fires for the operator's choice only, even when the current item is picked again,
    // and not for setCurrentIndex(). The overload selects the signal that carries the index.
    connect(source_, QOverload<int>::of(&QComboBox::activated), this, &DrawROIWidget::SlotChangeSource);
    connect(camera_, QOverload<int>::of(&QComboBox::activated), this, &DrawROIWidget::SlotChangeCamera);
    connect(detect_, QOverload<int>::of(&QComboBox::activated), this, &DrawROIWidget::SlotChangeDetect);

    addButton(S::kChangeOp, QStringLiteral("pCButtonChangeOp"), kTextViewTemplate,
        QStringLiteral(":/ViewTemp.png"), &DrawROIWidget::SlotChangeOp);
    // Shares its slot with the button before it. The slot takes no argument, so the session is not
    // told which of the two was pressed.
    addButton(S::kEditArea, QStringLiteral("pCButtonEditArea"), kTextChangeArea,
        QStringLiteral(":/EditArea.png"), &DrawROIWidget::SlotChangeOp);
    addButton(S::kNoCheckCur, QStringLiteral("pCButtonNoCheckCur"), kTextDontDetect,
        QStringLiteral(":/DoNotDetectTemp.png"), &DrawROIWidget::SlotNoCheckCur);
    addButton(S::kDrawRect, QStringLiteral("pCButtonDrawRect"), kTextDrawRectangle,
        QStringLiteral(":/Rectangle.png"), &DrawROIWidget::SlotDrawRect);
    addButton(S::kTempLast, QStringLiteral("pCButtonTempLast"), kTextPreviousPicture,
        QStringLiteral(":/LastPage.png"), &DrawROIWidget::SlotTempLast);
    addButton(S::kAddTemp, QStringLiteral("pCButtonAddTemp"), kTextAddAsTemplate,
        QStringLiteral(":/AddTemplate.png"), &DrawROIWidget::SlotAddTemp);
    addButton(S::kDrawCircle, QStringLiteral("pCButtonDrawCircle"), kTextDrawCircle,
        QStringLiteral(":/Circle.png"), &DrawROIWidget::SlotDrawCircle);
    addButton(S::kTempNext, QStringLiteral("pCButtonTempNext"), kTextNextPicture,
        QStringLiteral(":/NextPage.png"), &DrawROIWidget::SlotTempNext);
    addButton(S::kDrawPloygn, QStringLiteral("pCButtonDrawPloygn"), kTextDrawPolygon,
        QStringLiteral(":/Polygon.png"), &DrawROIWidget::SlotDrawPloygn);
    addButton(S::kTempDeleteCur, QStringLiteral("pCButtonTempDeleteCur"), kTextDeleteTemplate,
        QStringLiteral(":/DeleteTemp.png"), &DrawROIWidget::SlotTempDeleteCur);
    addButton(S::kDrawHand, QStringLiteral("pCButtonDrawHand"), kTextDrawGesture,
        QStringLiteral(":/DrawGestureArea.png"), &DrawROIWidget::SlotDrawHand);
    addButton(S::kCopyArea, QStringLiteral("pCButtonCopyArea"), kTextCopyCurrent,
        QStringLiteral(":/CopyArea.png"), &DrawROIWidget::SlotCopyArea);
    addButton(S::kDeleteROI, QStringLiteral("pCButtonDeleteROI"), kTextDeleteRegion,
        QStringLiteral(":/DeleteSelect.png"), &DrawROIWidget::SlotDeleteROI);
    addButton(S::kReCheck, QStringLiteral("pCButtonReCheck"), kTextRedetect, QStringLiteral(":/Retest.png"),
        &DrawROIWidget::SlotReCheck);
    addButton(S::kDeleteAllROI, QStringLiteral("pCButtonDeleteAllROI"), kTextDeleteAllRegions,
        QStringLiteral(":/DeleteAll.png"), &DrawROIWidget::SlotDeleteAllROI);
    addButton(S::kAutoChange, QStringLiteral("pCButtonAutoChange"), kTextLiveToTemplate,
        QStringLiteral(":/RealTime2Temp.png"), &DrawROIWidget::SlotAutoChange);
    // Takes up the height that hidden controls leave, which keeps the visible ones packed at the
    // top.
    column->addStretch(1);

    // Registration waits until all controls exist, because controlsChanged() uses the three combo
    // pointers unchecked. The call after it replaces the texts and visibility set during
    // construction with the session's current ones.
    session_.setPanel(this);
    controlsChanged();
}

DrawROIWidget::~DrawROIWidget()
{
    // Leaves the session without a pointer to a destroyed panel.
    session_.setPanel(nullptr);
}

// Puts an icon label above a text label inside an otherwise empty button, since a plain
// QPushButton sets its icon beside the text. Buttons appear on screen in the order of these calls.
QPushButton* DrawROIWidget::addButton(Control control, const QString& objectName, int textRow,
    const QString& icon, void (DrawROIWidget::*slot)())
{
    auto* button = new QPushButton(this);
    button->setObjectName(objectName);
    button->setFixedSize(kWidth, kButtonHeight);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(0, 8, 0, 4); // icon at the top, text at the bottom
    column->setSpacing(2);
    auto* picture = new QLabel(button);
    picture->setPixmap(QIcon(icon).pixmap(kIcon_px, kIcon_px));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Mouse events go through the label to the button, so a press on the icon or the text counts
    // as a press on the button.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* label = new QLabel(button);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // A text too long even at the smallest font size wraps instead of being cut off.
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        QStringLiteral("background:transparent;color:white;font:16px 'SimHei';font-weight:400;"));
    column->addWidget(picture, 1);
    column->addWidget(label);
    layout()->addWidget(button);
    // Both entries have to be stored before setButtonText(), which finds the label and the button
    // by their control number.
    controls_[static_cast<size_t>(control)] = button;
    labels_[static_cast<size_t>(control)] = label;
    setButtonText(control, text_(textRow).trimmed());
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

// Leaves the labels_ entry null. That null is how setButtonText() and buttonText() recognise a
// combo box.
ComboBox* DrawROIWidget::addCombo(Control control, const QString& objectName, const QStringList& items)
{
    auto* combo = new ComboBox(this);
    combo->setObjectName(objectName);
    combo->setFixedSize(kWidth, kComboHeight);
    combo->addItems(items);
    // The longest choice fits beside the arrow: 16 px, or smaller for long words.
    const QFont font = oneLineFont(items.join(QLatin1Char('\n')), kWidth - 28);
    // The widget's own sheet overrides just the font; colours and padding still come from the
    // panel's sheet.
    combo->setStyleSheet(QStringLiteral("QComboBox{") + touchstyle::fontRule(font) + QStringLiteral("}"));
    layout()->addWidget(combo);
    controls_[static_cast<size_t>(control)] = combo;
    return combo;
}

void DrawROIWidget::setButtonText(Control control, const QString& text)
{
    QLabel* label = labels_[static_cast<size_t>(control)];
    if (!label)
        return;
    label->setText(text);
    // 16 px when the text fits one line under the icon, else smaller: a second
    // line would run into the icon of a 74 px button.
    const QFont font = oneLineFont(text, kWidth - 6);
    label->setStyleSheet(QStringLiteral("background:transparent;color:white;") + touchstyle::fontRule(font));
    // The button itself has no text, only its child label does, so the name is passed on for
    // accessibility tools.
    controls_[static_cast<size_t>(control)]->setAccessibleName(text);
}

QString DrawROIWidget::buttonText(Control control) const
{
    const QLabel* label = labels_[static_cast<size_t>(control)];
    return label ? label->text() : QString();
}

void DrawROIWidget::statusChanged(const QString& imgInfo)
{
    emit recentNgImg(imgInfo);
}

// Safe to repeat at any time, since it sets everything from the session's present state instead of
// applying a difference.
void DrawROIWidget::controlsChanged()
{
    const RegionEditorSession::Controls shown = session_.visibleControls();
    for (size_t c = 0; c < controls_.size(); ++c)
        controls_[c]->setVisible(shown[c]);

    using S = RegionEditorSession;
    // Texts are set for hidden buttons too, so a button already reads correctly when it is next
    // shown.
    setButtonText(
        S::kDrawPloygn, text_(session_.polygonEnding() ? kTextEndPolygon : kTextDrawPolygon).trimmed());
    const bool templates = session_.templatePictureButtons();
    setButtonText(S::kTempLast, text_(templates ? kTextPreviousTemplate : kTextPreviousPicture).trimmed());
    setButtonText(S::kTempNext, text_(templates ? kTextNextTemplate : kTextNextPicture).trimmed());

    // The combo boxes follow the session without reporting back.
    const EditorState& editor = session_.editorState();
    // The blockers last until the end of the function and cover all three selections below.
    const QSignalBlocker blockSource(source_);
    const QSignalBlocker blockCamera(camera_);
    const QSignalBlocker blockDetect(detect_);
    // An index outside the list leaves the present choice standing. With 2 cameras the camera box
    // has 3 entries, so editCamera 2 selects all cameras and 3 is ignored.
    if (editor.imageSource >= 0 && editor.imageSource < source_->count())
        source_->setCurrentIndex(editor.imageSource);
    if (editor.editCamera >= 0 && editor.editCamera < camera_->count())
        camera_->setCurrentIndex(editor.editCamera);
    if (editor.editDetect >= 0 && editor.editDetect < detect_->count())
        detect_->setCurrentIndex(editor.editDetect);
    update();
}

#pragma once

#include "teach/EditorPanel.h"
#include "teach/RegionEditorSession.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class ComboBox;
class QLabel;
class QPushButton;

// The region editor's panel: the 100 px column of the main window's menu page
// 1 (object name "_DrawROI_MenuBtn"). Every control forwards to the session's
// slot of the same name; the session says which controls show and what the
// polygon and picture buttons read. The status text of the shown picture
// leaves as recentNgImg for the main window's status line.
//
// Not all controls fit one 800 px column at the full 100 px: only the visible
// subset is laid out, in table order, with buttons of kButtonHeight so that the
// largest subset (the areas page with three combo boxes) still fits.
//
// GUI thread only.
class DrawROIWidget : public QWidget, public EditorPanel {
    Q_OBJECT
public:
    using Control = RegionEditorSession::Control;
    static constexpr int kWidth = 100;
    static constexpr int kButtonHeight = 74;
    static constexpr int kComboHeight = 40;
    static constexpr int kSpacing = 1;

    // text: text entry in the display language. machineType: parameter 189 (detection names).
    DrawROIWidget(RegionEditorSession& session, std::function<QString(int row)> text, int machineType,
        QWidget* parent = nullptr);
    ~DrawROIWidget() override;

    // The control's widget (a button or a combo box).
    QWidget* control(Control control) const { return controls_[static_cast<size_t>(control)]; }
    // What a button reads now; empty for the combo boxes.
    QString buttonText(Control control) const;

    // EditorPanel
    void statusChanged(const QString& imgInfo) override;
    void controlsChanged() override;

signals:
    void recentNgImg(QString imgInfo);

public slots:
    void SlotReturn() { session_.SlotReturn(); }
    void SlotChangeSource(int source) { session_.SlotChangeSource(source); }
    void SlotChangeCamera(int camera) { session_.SlotChangeCamera(camera); }
    void SlotChangeDetect(int detect) { session_.SlotChangeDetect(detect); }
    void SlotChangeOp() { session_.SlotChangeOp(); }
    void SlotNoCheckCur() { session_.SlotNoCheckCur(); }
    void SlotDrawRect() { session_.SlotDrawRect(); }
    void SlotTempLast() { session_.SlotTempLast(); }
    void SlotAddTemp() { session_.SlotAddTemp(); }
    void SlotDrawCircle() { session_.SlotDrawCircle(); }
    void SlotTempNext() { session_.SlotTempNext(); }
    void SlotDrawPloygn() { session_.SlotDrawPloygn(); }
    void SlotTempDeleteCur() { session_.SlotTempDeleteCur(); }
    void SlotDrawHand() { session_.SlotDrawHand(); }
    void SlotCopyArea() { session_.SlotCopyArea(); }
    void SlotDeleteROI() { session_.SlotDeleteROI(); }
    void SlotReCheck() { session_.SlotReCheck(); }
    void SlotDeleteAllROI() { session_.SlotDeleteAllROI(); }
    void SlotAutoChange() { session_.SlotAutoChange(); }
    void SlotTempList(int index) { session_.SlotTempList(index); }
    void SlotShowHide() { session_.SlotShowHide(); }
    void SlotChangePage() { session_.SlotChangePage(); }
    void LoadPic() { session_.LoadPic(); }

private:
    QPushButton* addButton(Control control, const QString& objectName, int textRow, const QString& icon,
        void (DrawROIWidget::*slot)());
    ComboBox* addCombo(Control control, const QString& objectName, const QStringList& items);
    void setButtonText(Control control, const QString& text);

    RegionEditorSession& session_;
    std::function<QString(int row)> text_;
    std::array<QWidget*, RegionEditorSession::kControlCount> controls_{};
    std::array<QLabel*, RegionEditorSession::kControlCount> labels_{};
    ComboBox* source_ = nullptr;
    ComboBox* camera_ = nullptr;
    ComboBox* detect_ = nullptr;
};

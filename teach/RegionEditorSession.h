#pragma once

#include "teach/RegionSetSaver.h"
#include "teach/RetrainMarks.h"
#include "teach/TemplateLibrary.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct AppState;
struct EditorState;
class CameraRegionEditor;
class ControlPort;
class CycleController;
class EditorPanel;
class EditorScreen;
class LiveCameraStation;
class OperationRecord;
class OperatorPrompt;

// The region and template editor without its panel: what every button, combo
// box and picker choice of the editor does to the edit sets, the templates, the
// shown picture, the controller and the outputs. The panel (DrawROIWidget)
// forwards each control to the slot of the same name and shows the controls
// visibleControls() names.
//
// It works over the camera stations (active sets, templates, NG frames,
// engines), the camera views' region editors (edit sets, selection) and shown
// indices, the cycle controller (re-check, "Don't Detect", login check), the
// ControlPort (alarm output, door-opened flag) and the shared EditorState.
//
// GUI thread only, like everything it touches; it holds no lock. Calls into the
// controller may come back re-entrantly through the main window (an alarm that
// ends closes the editor inside a re-check): every slot reads its state again
// after such a call.
class RegionEditorSession {
public:
    using TextLookup = std::function<QString(int row)>;

    // One camera as the editor works on it; index in the list = camera index.
    struct Camera {
        LiveCameraStation* station = nullptr;
        CameraRegionEditor* regions = nullptr; // the camera view's edit set and selection
        int* shownTemplate = nullptr; // held by the camera view
        int* shownNg = nullptr;
        // Re-applies the tuning controls (hidden when nothing is selected) and repaints.
        std::function<void()> refreshView;
    };

    struct Services {
        AppState* app = nullptr; // live parameters, camera and detection counts
        CycleController* controller = nullptr;
        ControlPort* port = nullptr;
        EditorState* editor = nullptr;
        EditorScreen* screen = nullptr;
        OperatorPrompt* prompt = nullptr;
        OperationRecord* record = nullptr;
        TextLookup text; // text entry in the display language
        QSqlDatabase regionDb; // the GUI thread's "dbIn" connection to PARAM.db
    };

    // The panel's controls in the order of its column.
    enum Control {
        kReturn,
        kChangeSource,
        kChangeCamera,
        kChangeDetect,
        kChangeOp, // "View Template", on the areas page
        kEditArea, // "Change Area", on the templates page
        kNoCheckCur,
        kDrawRect,
        kTempLast,
        kAddTemp,
        kDrawCircle,
        kTempNext,
        kDrawPloygn,
        kTempDeleteCur,
        kDrawHand,
        kCopyArea,
        kDeleteROI,
        kReCheck,
        kDeleteAllROI,
        kAutoChange,
        kControlCount
    };
    using Controls = std::array<bool, kControlCount>;

    RegionEditorSession(const Services& services, std::vector<Camera> cameras);

    // The panel that shows this session (optional; tests run without).
    void setPanel(EditorPanel* panel) { panel_ = panel; }

    // --- opening and closing ---------------------------------------------------
    void OpenEditor(bool flipPage);
    void CloseEditor();

    // --- drawing ----------------------------------------------------------------
    void SlotDrawRect();
    void SlotDrawCircle();
    void SlotDrawHand();
    void SlotDrawPloygn();
    void SlotCopyArea();
    void SlotDeleteROI();
    void SlotDeleteAllROI();

    // --- templates and pictures -------------------------------------------------
    void SlotTempLast();
    void SlotTempNext();
    void SlotTempList(int index);
    void SlotTempDeleteCur();
    void SlotTempDeleteAll();
    void SlotAddTemp();
    void LoadPic();
    static QString GetTempTIme(int c, int d, int n);

    // --- clearing the alarm -------------------------------------------------------
    void SlotNoCheckCur();
    void SlotReCheck();
    void SlotReturn();

    // --- choices ------------------------------------------------------------------
    void SlotChangeSource(int source);
    void SlotChangeCamera(int camera);
    void SlotChangeDetect(int detect);
    void SlotAutoChange();
    void SlotShowHide();
    void SlotChangeOp();
    void SlotChangePage();
    RegionSetSaver::Outcome SlotSaveData();

    // --- what the panel shows -------------------------------------------------------
    Controls visibleControls() const;
    // Which controls the panel shows for a source (-1 none) on the templates or
    // areas page, during an alarm or not, with this many cameras.
    static Controls VisibleControls(int source, bool templatesPage, bool alarm, int cameraCount);
    // The polygon button reads "End Polygon" while a click polygon is drawn.
    bool polygonEnding() const { return polygonEnding_; }
    // The picture buttons read "Previous/Next Template" rather than "... Picture".
    bool templatePictureButtons() const { return templateButtons_; }
    const QString& status() const { return status_; }
    const EditorState& editorState() const { return *services_.editor; }
    int cameraCount() const { return static_cast<int>(cameras_.size()); }
    int detectCount() const;
    // Not judged in the re-checks of this alarm ("Don't Detect" or "Add As Temp" of one camera).
    bool notJudged(int camera, int detect) const;

private:
    int param(int n) const;
    QString text(int row) const;
    bool alarmShown() const;
    bool twoColourOrTurntable() const;
    bool singleCamera() const;
    Camera& editCamera();
    void deselect(int camera);
    void deselectAll();
    void setStatus(const QString& status);
    void panelChanged();
    void stepPicture(int step);
    void showTemplate(int shown);
    void startDrawing(int mode, bool hand);
    int adjustedEditDetect(int detect) const;
    // "Prod", "Mold", "Left prod" .. "Right mold".
    QString detectionName(int detect) const;
    void clearNotJudged();

    Services services_;
    std::vector<Camera> cameras_;
    EditorPanel* panel_ = nullptr;
    RetrainMarks marks_;
    TemplateLibrary library_;
    bool polygonEnding_ = false;
    bool templateButtons_ = true;
    bool paramNoteShown_ = false; // once per program run, for both notes
    QString status_;
    std::array<std::array<bool, 8>, 8> notJudged_{};
};

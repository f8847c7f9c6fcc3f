/*
 * Drives a CameraRegionEditor without a window: presses, moves, releases and slot calls go in, and
 * the checks read the edit set, the selection, the tuning controls and the notes to the operator.
 * The fixture builds the editor at the first call of editor() and hands it pointers to its own
 * parameters, editor state and scripted prompt, so a test can change those at any point. The
 * camera kind and the detection state are fixed when the editor is built, so they have to be set
 * before that or followed by editor_.reset(). Regions come in either by drawing, which runs the
 * editor's size checks, limits and defaults, or straight into the edit set through addRect().
 */
#include "teach/CameraRegionEditor.h"

#include "app/OperatorPrompt.h"
#include "app/SystemParams.h"
#include "teach/EditorState.h"
#include "vision/CameraDetectionState.h"
#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/RePolygon.h"

#include <QStringList>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pixel positions run from 0 to 639 and 0 to 479, but a region pushed past the left or top edge
// ends at 3, not at 0, as several expectations below show.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Answers every question with `answer` and keeps what was asked or told.
class ScriptedQuestions : public OperatorPrompt {
public:
    // The text is recorded before the answer goes back, so a refused question still shows up in
    // `asked`.
    bool confirm(const QString& text) override
    {
        asked.append(text);
        return answer;
    }
    void notify(const QString& text) override { told.append(text); }
    // Refuses without recording anything: a password question would leave no trace in `asked` or
    // `told`.
    bool askPassword(QString&) override { return false; }

    // Yes by default, so a copy goes through unless the test sets this to false before the call
    // that asks.
    bool answer = true;
    QStringList asked;
    QStringList told;
};

// Text rows come back as "[row]" so a test sees which sentence was used.
QString rowText(int row)
{
    return QStringLiteral("[%1]").arg(row);
}

// One 640 x 480 camera on the template source, every function but the
// temperature alarm offered, editing the product detection.
class RegionEditing : public testing::Test {
protected:
    RegionEditing()
    {
        // Each number is the parameter that offers one function, for example 165 for the defect
        // check, 166 for spots, 167 for the ignore area and 168 for the position. 198, the
        // temperature, stays out; its own test sets it.
        for (int enable : {165, 166, 167, 168, 195, 196, 197, 199, 180})
            params[enable] = 1;
        params[149] = 3;
        params[150] = 100;
        // With this at 0 ShowParameters() hides the P1 and P3 sliders, so the slider tests need it
        // on.
        params[169] = 1;
        params[152] = 1;
        // Editing works on this source; with kLive a press inside a region selects nothing.
        editorState.imageSource = EditorState::kTemplate;
        editorState.editDetect = 0;
    }

    // Built on first use so that a test can still choose `thermal` and `state`, which are copied
    // into the context here. After editor_.reset() the next call gives an editor with an empty
    // edit set and no selection, while params, editorState and the recorded questions carry over.
    CameraRegionEditor& editor()
    {
        if (!editor_) {
            CameraRegionEditor::Context context;
            context.width = kWidth;
            context.height = kHeight;
            context.thermalOrSimulated = thermal;
            context.params = &params;
            context.editor = &editorState;
            context.prompt = &questions;
            context.text = rowText;
            context.restartHint = [this] { ++hintRestarts; };
            context.state = state.get();
            editor_ = std::make_unique<CameraRegionEditor>(context);
        }
        return *editor_;
    }

    // The moves are what make this a drag: a press and release on the same spot count as a click,
    // or cancel the draw mode.
    void drag(QPoint from, QPoint to)
    {
        editor().Press(from);
        editor().Move((from + to) / 2);
        editor().Move(to);
        editor().Release(to);
    }

    // The mode is set for every drawing because a stored region switches it back to kNoDrawing.
    void drawRect(QPoint from, QPoint to)
    {
        editorState.drawMode = EditorState::kDrawRectangle;
        drag(from, to);
    }

    // Skips the mouse, and with it the minimum size, the region limit and the function defaults.
    // The new region is not selected, so tests press inside it before they use a slot that works
    // on the selection. 3, 25 and 100 are the same numbers a newly drawn defect region gets for P1
    // to P3, without the structure bit.
    void addRect(const QRect& rect, int function = kFunctionDefect, int detect = 0)
    {
        auto shape = std::make_unique<ClustomRect>();
        shape->setRect(rect.x(), rect.y(), rect.width(), rect.height());
        editor().EditSet().AppendRegion(detect, std::move(shape), 3, 25, 100, function);
    }

    // Returns a copy, so a value taken before an edit does not follow the shape. QRect counts both
    // border pixels: x 100 with width 100 ends at 199.
    QRect regionRect(int index, int detect = 0) { return QRect(*editor().EditSet().Shape(detect, index)); }

    SystemParams params;
    EditorState editorState;
    ScriptedQuestions questions;
    bool thermal = false;
    int hintRestarts = 0;
    std::unique_ptr<CameraDetectionState> state;
    // Declared last so that it is destroyed first: the editor holds pointers to the members above.
    std::unique_ptr<CameraRegionEditor> editor_;
};

TEST_F(RegionEditing, DraggedRectangleNarrowerThanElevenPixelsIsDropped)
{
    struct Case {
        QPoint from;
        QPoint to;
        int regions;
    };
    // Both end pixels count: 100 to 109 is 10 pixels and is dropped, 100 to 110 is 11 and is kept.
    const Case cases[] = {
        {{100, 100}, {109, 200}, 0}, // 10 wide
        {{100, 100}, {200, 109}, 0}, // 10 high
        {{100, 100}, {110, 110}, 1}, // 11 x 11
        {{200, 200}, {100, 150}, 1}, // dragged up and left
    };
    for (const Case& c : cases) {
        // A fresh editor for each case, so the region count starts at 0 again.
        editor_.reset();
        drawRect(c.from, c.to);
        EXPECT_EQ(editor().EditSet().RegionCount(0), c.regions)
            << c.from.x() << "," << c.from.y() << " to " << c.to.x();
        // A dropped drag leaves the draw mode on, so the next drag draws again; a stored region
        // ends it.
        EXPECT_EQ(editorState.drawMode, c.regions ? EditorState::kNoDrawing : EditorState::kDrawRectangle);
    }
    // The editor still holds the last case. Its drag ran from (200, 200) to (100, 150), and the
    // stored rectangle has its corners put in order.
    EXPECT_EQ(regionRect(0), QRect(QPoint(100, 150), QPoint(200, 200)));
}

TEST_F(RegionEditing, ShapesDrawnFromBesideThePictureStayOnIt)
{
    // Presses in the band around a picture that keeps its proportions.
    drawRect({-40, 100}, {200, 200});
    ASSERT_EQ(editor().EditSet().RegionCount(0), 1);
    // The pressed corner alone is pulled in, from x -40 to 3, and the right edge stays at 200.
    // Drawing therefore cuts the shape (198 wide here), whereas moving or copying a region shifts
    // it and keeps its size.
    EXPECT_EQ(regionRect(0), QRect(QPoint(3, 100), QPoint(200, 200)));

    editorState.drawMode = EditorState::kDrawPolygon;
    editorState.handDrawing = true;
    // Seven points, one more than a hand-drawn outline needs. The first two lie above the picture,
    // at y -20 and -30, and have to end at y 3.
    const QPoint strokes[]
        = {{300, -20}, {400, -30}, {500, 100}, {450, 300}, {350, 300}, {300, 200}, {300, 100}};
    editor().Press(strokes[0]);
    for (const QPoint& p : strokes)
        editor().Move(p);
    editor().Release(strokes[6]);
    ASSERT_EQ(editor().EditSet().RegionCount(0), 2);
    EXPECT_EQ(regionRect(1).top(), 3);
}

TEST_F(RegionEditing, PressWithoutMoveCancelsTheDrawMode)
{
    editorState.drawMode = EditorState::kDrawCircle;
    editor().Press({50, 50});
    editor().Release({50, 50});
    // Unlike a drag that is too small, which keeps the draw mode, a press with no move at all ends
    // it.
    EXPECT_EQ(editorState.drawMode, EditorState::kNoDrawing);
    EXPECT_EQ(editor().EditSet().RegionCount(0), 0);
}

TEST_F(RegionEditing, FirstRegionTakesTheFirstOfferedFunctionWithItsDefaults)
{
    struct Case {
        std::vector<int> offered;
        int function;
        int p1, p2, p3;
    };
    // P1 of a spot region packs two values: 50 << 8 is 0x3200, 50 in the upper half and 0 in the
    // lower. Where two functions are offered, the earlier one wins: 195 and 196 together give the
    // black area.
    const Case cases[] = {
        {{166, 195}, kFunctionSpot, 50 << 8, 80, 500}, {{195, 196}, kFunctionBlackArea, 0, 50, 100},
        {{197}, kFunctionWhiteNumber, 5, 128, 1}, // new regions count one blob
        {{165}, kFunctionDefect, 3, 25 | kDefectStructureBit, 100}, // a new region checks structure
    };
    for (const Case& c : cases) {
        // Clears the fixture's enables, so nothing but the functions of this case is offered. The
        // object is overwritten in place, which keeps the pointer in the context valid.
        params = SystemParams();
        params[149] = 3;
        params[150] = 100;
        for (int enable : c.offered)
            params[enable] = 1;
        // Without a fresh editor the second case would no longer draw a first region and would
        // copy the tuning of the one before it.
        editor_.reset();
        drawRect({100, 100}, {200, 200});
        const RegionParamSet& set = editor().EditSet();
        ASSERT_EQ(set.RegionCount(0), 1);
        EXPECT_EQ(set.function[0][0], c.function);
        EXPECT_EQ(set.p1[0][0], c.p1) << c.function;
        EXPECT_EQ(set.p2[0][0], c.p2) << c.function;
        EXPECT_EQ(set.p3[0][0], c.p3) << c.function;
        EXPECT_EQ(editor().SelectedIndex(), 0) << "the new region is selected";
    }
}

TEST_F(RegionEditing, LaterRegionCopiesTheLastRegionsTuning)
{
    addRect({50, 50, 60, 60}, kFunctionWhiteArea);
    // 210 differs from the 25 that addRect() passes, so finding it in the new region proves that
    // the current value was copied and not a default.
    editor().EditSet().p2[0][0] = 210;
    drawRect({300, 300}, {350, 360});
    const RegionParamSet& set = editor().EditSet();
    ASSERT_EQ(set.RegionCount(0), 2);
    EXPECT_EQ(set.function[0][1], kFunctionWhiteArea);
    EXPECT_EQ(set.p2[0][1], 210);
    EXPECT_EQ(set.kind[0][1], ROIInterface::kRectangle);
}

TEST_F(RegionEditing, FiftyRegionsRefuseAnotherDrawingOrCopy)
{
    // Filled through the edit set, since overlap does not matter there; the left edges run from 10
    // to 255.
    for (int i = 0; i < RegionParamSet::kMaxRegions; ++i)
        addRect({10 + i * 5, 10, 30, 30});
    drawRect({100, 200}, {200, 300});
    EXPECT_EQ(editor().EditSet().RegionCount(0), RegionParamSet::kMaxRegions);
    editorState.drawMode = EditorState::kDrawPolygon;
    // The corners are still accepted at the limit; the refusal comes when the polygon is saved.
    for (QPoint p : {QPoint(100, 100), QPoint(200, 100), QPoint(150, 200)})
        editor().Press(p);
    EXPECT_FALSE(editor().SavePolygon());
    EXPECT_FALSE(editor().SlotCopyArea({300, 300}));
    EXPECT_EQ(editor().EditSet().RegionCount(0), RegionParamSet::kMaxRegions);
    // One note for each refused attempt: the rectangle, the polygon and the copy.
    EXPECT_EQ(questions.told, QStringList({"[36]", "[36]", "[36]"}));
}

TEST_F(RegionEditing, ClickSelectsAndClickElsewhereDeselects)
{
    addRect({100, 100, 100, 100});
    addRect({300, 100, 100, 100});
    editor().Press({150, 150});
    editor().Release({150, 150});
    EXPECT_EQ(editor().SelectedIndex(), 0);
    EXPECT_EQ(editor().EditSet().Shape(0, 0)->IsSelected(), 1);

    editor().Press({500, 400});
    editor().Release({500, 400});
    EXPECT_EQ(editor().SelectedIndex(), -1);
    // The last selected index outlives the deselection, while SelectedIndex() falls back to -1.
    EXPECT_EQ(editor().LastSelectedIndex(), 0);
    EXPECT_EQ(editor().EditSet().Shape(0, 0)->IsSelected(), 0);

    editor().Press({350, 150});
    EXPECT_EQ(editor().SelectedIndex(), 1);
}

TEST_F(RegionEditing, RoiSwitchCyclesOnlyAmongRegionsUnderTheLastClick)
{
    addRect({100, 100, 100, 100}); // 0: under the click
    addRect({400, 300, 100, 100}); // 1: far away
    addRect({120, 120, 100, 100}); // 2: under the click
    addRect({140, 140, 100, 100}); // 3: under the click
    editor().Press({160, 160});
    editor().Release({160, 160});
    // Where regions overlap, the click takes the one with the lowest index.
    ASSERT_EQ(editor().SelectedIndex(), 0);
    std::vector<int> visited;
    // Three regions lie under the click, so the fourth step shows that the switch wraps round and
    // repeats.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(editor().SlotNextROI());
        visited.push_back(editor().SelectedIndex());
    }
    // From 0 the switch passes over 1, which is not under the click, then goes 2, 3 and back to 0.
    EXPECT_EQ(visited, (std::vector<int>{2, 3, 0, 2}));
    EXPECT_EQ(editor().EditSet().Shape(0, 0)->IsSelected(), 0) << "the old region is deselected";
}

TEST_F(RegionEditing, RoiSwitchWithOneRegionUnderTheClickChangesNothing)
{
    addRect({100, 100, 100, 100});
    addRect({400, 300, 100, 100});
    editor().Press({150, 150});
    editor().Release({150, 150});
    // Region 1 exists but does not lie under (150, 150), so there is nothing to switch to and the
    // selection stays.
    EXPECT_FALSE(editor().SlotNextROI());
    EXPECT_EQ(editor().SelectedIndex(), 0);
}

TEST_F(RegionEditing, DraggingTheBodyMovesAndKeepsTheRegionInsideTheImage)
{
    addRect({100, 100, 100, 80});
    drag({150, 150}, {180, 170});
    // One gesture selects and moves: the offset (30, 20) takes the corner from (100, 100) to (130,
    // 120), size unchanged.
    EXPECT_EQ(regionRect(0), QRect(130, 120, 100, 80));
    // Small jitter does not move it.
    editor().Press({180, 160});
    editor().Move({182, 161});
    editor().Release({182, 161});
    EXPECT_EQ(regionRect(0), QRect(130, 120, 100, 80));
    // Far past the corner: shifted back whole, size kept.
    drag({180, 160}, {-500, -500});
    EXPECT_EQ(regionRect(0), QRect(3, 3, 100, 80));
}

TEST_F(RegionEditing, DraggingACornerHandleResizes)
{
    addRect({100, 100, 100, 100});
    editor().Press({150, 150});
    editor().Release({150, 150});
    ASSERT_EQ(editor().SelectedIndex(), 0);
    // The handle sits on the last pixel of the region, 100 + 100 - 1 = 199; the opposite corner
    // stays at (100, 100).
    drag({199, 199}, {260, 230}); // bottom-right handle
    EXPECT_EQ(regionRect(0), QRect(QPoint(100, 100), QPoint(260, 230)));
}

TEST_F(RegionEditing, HoverCursorFollowsHandleAndBody)
{
    addRect({100, 100, 200, 200});
    editor().Press({200, 200});
    editor().Release({200, 200});
    struct Case {
        QPoint at;
        Qt::CursorShape cursor;
    };
    // The region covers 100 to 299 both ways. (102, 200) is two pixels inside the left edge and
    // still counts as that edge's handle, not as the body.
    const Case cases[] = {
        {{100, 100}, Qt::SizeFDiagCursor},
        {{299, 100}, Qt::SizeBDiagCursor},
        {{102, 200}, Qt::SizeHorCursor},
        {{200, 299}, Qt::SizeVerCursor},
        {{200, 200}, Qt::SizeAllCursor},
        {{600, 450}, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        const CameraRegionEditor::MouseResult result = editor().Move(c.at);
        EXPECT_TRUE(result.setCursor);
        EXPECT_EQ(result.cursor, c.cursor) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(RegionEditing, OtherImageSourcesOnlySetTheArrow)
{
    addRect({100, 100, 100, 100});
    // The editor reads the source through its pointer at each event, so the change takes effect
    // without a new editor.
    editorState.imageSource = EditorState::kLive;
    const CameraRegionEditor::MouseResult result = editor().Press({150, 150});
    EXPECT_EQ(result.cursor, Qt::ArrowCursor);
    EXPECT_EQ(editor().SelectedIndex(), -1);
}

TEST_F(RegionEditing, CircleStepButtonsReadRadiusStepsExceptForTheCentre)
{
    auto circle = std::make_unique<Circle>();
    // Centre (200, 200), outer radius 60, inner radius 20.
    circle->SetGeometry(200, 200, 60, 20);
    editor().EditSet().AppendRegion(0, std::move(circle), 3, 25, 100, kFunctionDefect);
    editor().Press({200, 200});
    const std::array<QString, 4> radius{"+10", "+1", "-1", "-10"};
    const std::array<QString, 4> centre{"Y -1", "X -1", "Y +1", "X +1"};
    const std::array<QString, 3> names{"[28]", "[26]", "[27]"};
    // Element 0 is the inner radius, 1 the outer radius and 2 the centre. The third
    // SlotChangeObject() wraps back to 0, which the check after the loop relies on.
    for (int element = 0; element < 3; ++element) {
        const TuningControls controls = editor().ShowParameters(PictureViewMapping{});
        EXPECT_EQ(controls.stepTexts, element < 2 ? radius : centre) << element;
        EXPECT_EQ(controls.elementName, names[static_cast<size_t>(element)]);
        editor().SlotChangeObject();
    }
    EXPECT_EQ(editor().ElementIndex(), 0) << "the element wraps at the shape's element count";
}

TEST_F(RegionEditing, NudgeMovesTheChosenElement)
{
    auto circle = std::make_unique<Circle>();
    circle->SetGeometry(200, 200, 60, 20);
    editor().EditSet().AppendRegion(0, std::move(circle), 3, 25, 100, kFunctionDefect);
    editor().Press({200, 200});
    // A reference into the edit set, so it shows every nudge below without being fetched again.
    // The cast holds because the circle is the sole region.
    const auto& shape = static_cast<const Circle&>(*editor().SelectedShape());
    // The button number is the position in the step texts: 0 is "+10" and 3 is "-10" for a radius,
    // while 3 is "X +1" for the centre. So 20 becomes 30, then 60 becomes 50, then x 200 becomes
    // 201.
    editor().SlotSize(0); // inner radius +10
    EXPECT_EQ(shape.InnerRadius(), 30);
    editor().SlotChangeObject();
    editor().SlotSize(3); // outer radius -10
    EXPECT_EQ(shape.OuterRadius(), 50);
    editor().SlotChangeObject();
    editor().SlotSize(3); // centre one pixel right
    EXPECT_EQ(shape.CenterX(), 201);
    EXPECT_EQ(shape.CenterY(), 200);
}

TEST_F(RegionEditing, MoveAllModeCyclesTextsAndMovesEveryRegionOnlyInModeTwo)
{
    addRect({100, 100, 50, 50});
    addRect({300, 100, 50, 50});
    editor().Press({120, 120});
    editor().Release({120, 120});
    // The button text for modes 0, 1 and 2, in that order; a further SlotMoveAll() returns to mode
    // 0.
    const QString texts[] = {"[12]", "[32]", "[34]"};
    EXPECT_EQ(editor().ShowParameters(PictureViewMapping{}).moveAllText, texts[0]);

    editor().SlotMove(5, 0);
    EXPECT_EQ(regionRect(0).x(), 105);
    EXPECT_EQ(regionRect(1).x(), 300) << "mode 0 moves the selected region only";

    editor().SlotMoveAll();
    TuningControls controls = editor().ShowParameters(PictureViewMapping{});
    EXPECT_EQ(controls.moveAllText, texts[1]);
    EXPECT_FALSE(controls.visible) << "tuning controls hide while moving all";
    EXPECT_TRUE(controls.moveButtonsVisible);

    editor().SlotMoveAll();
    EXPECT_EQ(editor().ShowParameters(PictureViewMapping{}).moveAllText, texts[2]);
    editor().SlotMove(0, 7);
    // The x of 105 is left from the move in mode 0; this move adds 7 to the y of both regions.
    EXPECT_EQ(regionRect(0).topLeft(), QPoint(105, 107));
    EXPECT_EQ(regionRect(1).topLeft(), QPoint(300, 107));

    editor().SlotMoveAll();
    EXPECT_EQ(editor().MoveAllMode(), 0);
}

TEST_F(RegionEditing, OutputChoiceIsStoredOnlyForTheProductDetection)
{
    // Both detections get a region with index 0. The output choice is kept by region index alone,
    // so storing the 7 chosen in detection 1 would overwrite the 4 of the product region.
    addRect({100, 100, 50, 50}, kFunctionDefect, 0);
    addRect({100, 100, 50, 50}, kFunctionDefect, 1);
    editor().Press({120, 120});
    editor().SlotOutN(4);
    EXPECT_EQ(editor().EditSet().outputChoice[0], 4);

    // The selection is an index, so it is dropped before editDetect changes the list it refers to.
    editor().Deselect();
    editorState.editDetect = 1;
    editor().Press({120, 120});
    ASSERT_EQ(editor().SelectedIndex(), 0);
    editor().SlotOutN(7);
    EXPECT_EQ(editor().EditSet().outputChoice[0], 4);
    EXPECT_FALSE(editor().ShowParameters(PictureViewMapping{}).outputVisible);
}

TEST_F(RegionEditing, FunctionCycleSkipsFunctionsNotOfferedAndSetsDefaults)
{
    params[167] = 0; // no ignore area
    params[168] = 0; // no position
    addRect({100, 100, 50, 50}, kFunctionDefect);
    editor().Press({120, 120});
    const RegionParamSet& set = editor().EditSet();
    ASSERT_TRUE(editor().SlotChangeFunc());
    EXPECT_EQ(set.function[0][0], kFunctionSpot);
    EXPECT_EQ(set.p1[0][0] & 0xFF, 0);
    EXPECT_EQ((set.p1[0][0] >> 8) & 0xFF, 50);
    EXPECT_EQ(set.p2[0][0], 80);
    EXPECT_EQ(set.p3[0][0], 500);

    std::vector<int> cycle;
    // Nine enables less the two switched off leave seven functions. The change above reached the
    // spot function, and six more bring the region round to 0, the defect function it began with.
    for (int i = 0; i < 6; ++i) {
        editor().SlotChangeFunc();
        cycle.push_back(set.function[0][0]);
    }
    // 8 is never offered, 9 only on thermal or simulated cameras.
    EXPECT_EQ(cycle, (std::vector<int>{4, 5, 6, 7, 10, 0}));
}

TEST_F(RegionEditing, TemperatureFunctionOnlyOnThermalOrSimulatedCameras)
{
    params[198] = 1;
    // The enable alone is not enough; the camera kind has to match as well.
    EXPECT_FALSE(editor().FunctionOffered(kFunctionTemperature));
    thermal = true;
    // The camera kind was copied when the editor was built, so the new value needs a new editor.
    editor_.reset();
    EXPECT_TRUE(editor().FunctionOffered(kFunctionTemperature));
}

TEST_F(RegionEditing, FunctionCycleWithEveryFunctionOffKeepsTheFunction)
{
    params = SystemParams();
    addRect({100, 100, 50, 50}, kFunctionSimilarity);
    editor().Press({120, 120});
    // The region's own function is not offered either, yet it is kept rather than replaced.
    EXPECT_FALSE(editor().SlotChangeFunc());
    EXPECT_EQ(editor().EditSet().function[0][0], kFunctionSimilarity);
}

TEST_F(RegionEditing, ParametersOfSpotAndTemperatureRegionsFillTheirHalves)
{
    struct Case {
        int function;
        int which;
        bool upperHalf;
        int value;
        int before;
        int after;
    };
    // A spot region splits P1 into bytes: 20 is 0x14 and 200 is 0xC8, so 0x3200 becomes 0x3214 and
    // then 0xC814. A temperature region splits into signed 16-bit halves: -40 is 0xFFD8, so
    // 0x10050 becomes 0x1FFD8 with the upper 1 untouched. -20 above 0x0078 gives 0xFFEC0078, which
    // is a negative int, hence the cast.
    const Case cases[] = {
        {kFunctionSpot, CameraRegionEditor::kP1, false, 20, 0x3200, 0x3214},
        {kFunctionSpot, CameraRegionEditor::kP1, true, 200, 0x3214, 0xC814},
        {kFunctionTemperature, CameraRegionEditor::kP2, false, -40, 0x10050, 0x1FFD8},
        {kFunctionTemperature, CameraRegionEditor::kP2, true, 3, 0x10050, 0x30050},
        {kFunctionTemperature, CameraRegionEditor::kP3, true, -20, 0x140078, static_cast<int>(0xFFEC0078u)},
        {kFunctionDefect, CameraRegionEditor::kP3, false, 321, 100, 321},
        // The sensitivity slider leaves the structure check as the region has it.
        {kFunctionDefect, CameraRegionEditor::kP2, false, 40, 25 | kDefectStructureBit,
            40 | kDefectStructureBit},
        {kFunctionDefect, CameraRegionEditor::kP2, false, 40, 25, 40},
        // Its switch turns the check off and on and leaves the sensitivity.
        {kFunctionDefect, CameraRegionEditor::kP2, true, 0, 25 | kDefectStructureBit, 25},
        {kFunctionDefect, CameraRegionEditor::kP2, true, 1, 40, 40 | kDefectStructureBit},
    };
    for (const Case& c : cases) {
        editor_.reset();
        addRect({100, 100, 50, 50}, c.function);
        RegionParamSet& set = editor().EditSet();
        // Picks the table the case writes to, so the check reads the raw stored value and not what
        // a slider would show.
        RegionParamSet::RegionValues& values = c.which == 0 ? set.p1 : c.which == 1 ? set.p2 : set.p3;
        values[0][0] = c.before;
        editor().Press({120, 120});
        // A new editor starts on the lower half; this switches to the upper half, or to the
        // structure switch of a defect region.
        if (c.upperHalf)
            editor().SlotChangeParaShow();
        editor().SetParameter(c.which, c.value);
        EXPECT_EQ(values[0][0], c.after) << c.function << " P" << c.which + 1 << " = " << c.value;
    }
    // The counter belongs to the fixture, so it survives the editor resets and sums up the ten
    // cases.
    EXPECT_EQ(hintRestarts, 5) << "only whole parameters restart the hint";
}

TEST_F(RegionEditing, DefectSensitivitySliderShowsTheSensitivityOnly)
{
    addRect({100, 100, 50, 50}, kFunctionDefect);
    // The structure bit shares P2 with the sensitivity; the slider has to show 30 without it.
    editor().EditSet().p2[0][0] = 30 | kDefectStructureBit;
    editor().Press({120, 120});
    TuningControls controls = editor().ShowParameters(PictureViewMapping{});
    EXPECT_EQ(controls.sliders[1].value, 30);
    EXPECT_EQ(controls.sliders[1].maximum, 255);
    EXPECT_TRUE(controls.paramSwitchVisible);
    // The switch shows whether the region checks structure.
    editor().SlotChangeParaShow();
    // The same slider now stands for the structure check, with a range of 0 to 1.
    controls = editor().ShowParameters(PictureViewMapping{});
    EXPECT_EQ(controls.sliders[1].maximum, 1);
    EXPECT_EQ(controls.sliders[1].value, 1);
    editor().EditSet().p2[0][0] = 30;
    // The value was changed behind the editor's back; ShowParameters() reads the region anew on
    // each call.
    EXPECT_EQ(editor().ShowParameters(PictureViewMapping{}).sliders[1].value, 0);
}

TEST_F(RegionEditing, SlidersShowTheFunctionsLabelsRangesAndVisibility)
{
    addRect({100, 100, 50, 50}, kFunctionSpot);
    // 0x3C0A: the slider shows the lower half, 10, until SlotChangeParaShow() turns it to the
    // upper half, 60.
    editor().EditSet().p1[0][0] = (60 << 8) | 10;
    editor().Press({120, 120});
    TuningControls controls = editor().ShowParameters(PictureViewMapping{});
    EXPECT_EQ(controls.sliders[0].label, "[10]");
    EXPECT_EQ(controls.sliders[0].value, 10);
    EXPECT_EQ(controls.sliders[1].maximum, 99999);
    EXPECT_TRUE(controls.paramSwitchVisible);
    editor().SlotChangeParaShow();
    controls = editor().ShowParameters(PictureViewMapping{});
    EXPECT_EQ(controls.sliders[0].label, "[11]");
    EXPECT_EQ(controls.sliders[0].value, 60);

    // Without "Display all the parameters" only P2 is offered.
    params[169] = 0;
    controls = editor().ShowParameters(PictureViewMapping{});
    EXPECT_FALSE(controls.sliders[0].visible);
    EXPECT_TRUE(controls.sliders[1].visible);
    EXPECT_FALSE(controls.sliders[2].visible);
}

TEST_F(RegionEditing, ControlsGoAboveARegionNearTheBottom)
{
    addRect({100, 100, 50, 50});
    addRect({100, 400, 50, 50});
    // View and picture have the same size, so screen and image positions agree and the row can be
    // compared with the region's top at 400.
    const PictureViewMapping view(QSize(kWidth, kHeight), QSize(kWidth, kHeight));
    editor().Press({120, 120});
    EXPECT_FALSE(editor().ShowParameters(view).placedAbove);
    // A click on empty ground drops the first region before the second is chosen.
    editor().Press({500, 10});
    editor().Press({120, 420});
    ASSERT_EQ(editor().SelectedIndex(), 1);
    const TuningControls low = editor().ShowParameters(view);
    // The second region ends at y 449, which leaves 30 pixels of the picture below it.
    EXPECT_TRUE(low.placedAbove);
    EXPECT_LT(low.rowTopLeft.y(), 400);
}

TEST_F(RegionEditing, PolygonFromClicksSkipsNearPointsAndStopsAtTwentyVertices)
{
    editorState.drawMode = EditorState::kDrawPolygon;
    editor().Press({100, 100});
    editor().Press({105, 104}); // within 10 px of the first point: the same click
    for (int i = 1; i < 25; ++i)
        editor().Press({100 + i * 15, 100 + (i % 2) * 40});
    EXPECT_EQ(editor().PolygonPoints().size(), CameraRegionEditor::kMaxClickedVertices);
    // The loop adds 24 clicks to the first point, 15 pixels apart and so none of them near. Of
    // these 25 points 20 are kept, and the other five bring a note each. The skipped near click
    // brings none.
    EXPECT_EQ(questions.told.size(), 5);
    ASSERT_TRUE(editor().SavePolygon());
    const RegionParamSet& set = editor().EditSet();
    ASSERT_EQ(set.RegionCount(0), 1);
    EXPECT_EQ(set.kind[0][0], ROIInterface::kPolygon);
    EXPECT_EQ(set.Shape(0, 0)->ElementCount(), 20);
    EXPECT_EQ(editorState.drawMode, EditorState::kNoDrawing);
    EXPECT_TRUE(editor().PolygonPoints().isEmpty());
}

TEST_F(RegionEditing, HandDrawnPolygonNeedsSixPoints)
{
    editorState.drawMode = EditorState::kDrawPolygon;
    editorState.handDrawing = true;
    editor().Press({100, 100});
    for (QPoint p : {QPoint(150, 100), QPoint(200, 150), QPoint(150, 200)})
        editor().Move(p);
    editor().Release({150, 200});
    EXPECT_EQ(editor().EditSet().RegionCount(0), 0) << "four points are not an outline";

    editorState.drawMode = EditorState::kDrawPolygon;
    editor().Press({100, 100});
    for (QPoint p :
        {QPoint(150, 100), QPoint(200, 120), QPoint(200, 150), QPoint(150, 200), QPoint(100, 180)})
        editor().Move(p);
    // The press and five moves make exactly six points; the release on the last of them adds no
    // seventh.
    editor().Release({100, 180});
    ASSERT_EQ(editor().EditSet().RegionCount(0), 1);
    EXPECT_EQ(editor().EditSet().Shape(0, 0)->ElementCount(), 6);
}

TEST_F(RegionEditing, CopyAreaClonesTheSelectedRegionCentredOnThePoint)
{
    addRect({100, 100, 60, 40}, kFunctionWhiteArea);
    editor().EditSet().outputChoice[0] = 3;
    editor().EditSet().p3[0][0] = 777;
    editor().Press({120, 120});
    // The flag turns the next press into a copy at that point instead of a selection, and the
    // press clears it.
    editorState.copyAreaRequested = true;
    editor().Press({400, 300});
    EXPECT_FALSE(editorState.copyAreaRequested);
    const RegionParamSet& set = editor().EditSet();
    ASSERT_EQ(set.RegionCount(0), 2);
    EXPECT_EQ(regionRect(1).center(), QPoint(400, 300));
    EXPECT_EQ(set.function[0][1], kFunctionWhiteArea);
    EXPECT_EQ(set.p3[0][1], 777);
    // Output choices are kept by region index, so the copy, region 1, needs its own entry.
    EXPECT_EQ(set.outputChoice[1], 3);
    EXPECT_EQ(editor().SelectedIndex(), 1);
    EXPECT_EQ(set.Shape(0, 0)->IsSelected(), 0);
    EXPECT_EQ(questions.asked, QStringList({"[38]"}));

    // Near the border it is shifted inside, size kept; "no" copies nothing.
    ASSERT_TRUE(editor().SlotCopyArea({5, 5}));
    // Centred on (5, 5), a 60 x 40 region would start at (-25, -15), so it is shifted to (3, 3).
    EXPECT_EQ(regionRect(2), QRect(3, 3, 60, 40));
    questions.answer = false;
    EXPECT_FALSE(editor().SlotCopyArea({300, 300}));
    EXPECT_EQ(set.RegionCount(0), 3);
}

TEST_F(RegionEditing, PreviewMarksTheSpotBandOfTheShownTemplate)
{
    // Has to exist before the first editor() call, which copies the plain pointer into the
    // context.
    state = std::make_unique<CameraDetectionState>(0, kWidth, kHeight, false, 5);
    state->Display() = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(200));
    cv::rectangle(state->Display(), cv::Rect(120, 120, 20, 20), cv::Scalar(30), cv::FILLED);
    params[185] = 3;
    addRect({100, 100, 60, 60}, kFunctionSpot);
    // 0 in the lower half and 50 in the upper: the square's grey of 30 falls in this band and the
    // ground's 200 does not.
    editor().EditSet().p1[0][0] = 50 << 8;
    editor().Press({130, 130});
    // The preview is worked out when a slider changes, so it is this call that fills it.
    editor().SlotSensitivity(80);
    ASSERT_TRUE(editor().PreviewValid());
    // The 20 x 20 dark square (contour area 19 x 19), its corners rounded by the opening.
    EXPECT_NEAR(editor().PreviewValue(), 361, 4);
    EXPECT_EQ(editor().PreviewOverlay().at<uchar>(130, 130), 255);
    // Inside the region but outside the dark square, so the overlay has to stay empty here.
    EXPECT_EQ(editor().PreviewOverlay().at<uchar>(105, 105), 0);

    // A defect region has no preview.
    editor().EditSet().function[0][0] = kFunctionDefect;
    editor().SlotSensitivity(30);
    EXPECT_FALSE(editor().PreviewValid());
}

TEST_F(RegionEditing, CopyFromActiveReplacesTheEditSetAndDropsTheSelection)
{
    addRect({100, 100, 50, 50});
    editor().Press({120, 120});
    RegionParamSet active(0);
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(10, 10, 30, 30);
    // Goes into detection 1 while the edit set has its region in detection 0, so equality proves
    // that the old region went as well as that the new one came.
    active.AppendRegion(1, std::move(shape), 1, 2, 3, kFunctionSimilarity);
    editor().CopyFromActive(active);
    EXPECT_TRUE(editor().EditSet().IsEqual(active));
    // Detection 0 is empty after the copy, so the old index 0 would refer to a region that is
    // gone.
    EXPECT_EQ(editor().SelectedIndex(), -1);
    EXPECT_EQ(editor().LastSelectedIndex(), -1);
}

} // namespace

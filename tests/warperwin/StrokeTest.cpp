/*
 * Tests strokes on the main window. A press, moves, timer repeats and a release apply the brush to
 * the picture and write a snapshot. Other tests cover how zoom maps mouse positions, what each
 * button and a lost grab do, and how the tool, rate, size and brush gauges reach the session, the
 * timer and the previews. Events go through the fixture's mouse() and stroke() helpers to the
 * view's viewport. State is read back from Session(), UndoIndex and the view's buffers.
 */
#include "WindowFixture.h"

#include "platform/widgets/PaintBox32.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

// Press at (200, 150) with size 100 puts the square at (150, 100). Moving to x 205 puts it at
// (155, 100). The union is x 150..255, y 100..200, and no pixel outside it may change.
TEST_F(WindowTest, StrokeChangesOnlyTheBrushSquaresItTouchedAndWritesASnapshot) {
    putDefaultPicture();
    TMainForm& f = start();
    chooseTool(wtZoom);
    const TBitmap32 before = view();
    // Size 100: the square's top-left is the pixel under the mouse minus 50.
    mouse(QEvent::MouseButtonPress, {200, 150}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.Session()->LastBrushPos, TPoint(150, 100));
    EXPECT_TRUE(SamePixels(before, view())); // a press alone applies nothing
    mouse(QEvent::MouseMove, {205, 150}, Qt::NoButton, Qt::LeftButton);
    // Runs the repeat at once instead of waiting for the next tick.
    f.UpdateTimerTimer(); // the repeat at the last position
    mouse(QEvent::MouseButtonRelease, {205, 150}, Qt::LeftButton, Qt::NoButton);

    const TBitmap32 after = view();
    const TRect touched{150, 100, 255, 200}; // squares at (150,100) ... (155,100)
    int changed = 0;
    for (int32_t y = 0; y < after.Height(); ++y)
        for (int32_t x = 0; x < after.Width(); ++x)
            if (after.Pixel(x, y) != before.Pixel(x, y)) {
                ++changed;
                ASSERT_TRUE(PtInRect(touched, {x, y})) << x << "," << y;
            }
    // More than 1000 changed pixels shows that the brush really acted.
    EXPECT_GT(changed, 1000);
    // The release writes snapshot 1, which turns undo on.
    EXPECT_TRUE(QFileInfo::exists(f.SnapshotFile(1)));
    EXPECT_EQ(f.UndoIndex, 1);
    EXPECT_TRUE(f.UndoBtn->isEnabled());
    EXPECT_TRUE(f.Annuler1->isEnabled());
    EXPECT_FALSE(f.Session()->MouseIsDown);
}

// At zoom 200, view point (201, 101) maps to picture pixel (201 / 2, 101 / 2) = (100, 50). With
// size 20 the square's corner is 10 less on each axis: (90, 40).
TEST_F(WindowTest, ZoomedViewMapsTheMouseToHalfThePixel) {
    putDefaultPicture();
    TMainForm& f = start();
    f.zoomgauge->SetPosition(200);
    f.SizeBar->SetPosition(20);
    mouse(QEvent::MouseButtonPress, {201, 101}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.Session()->LastBrushPos, TPoint(100 - 10, 50 - 10));
    mouse(QEvent::MouseButtonRelease, {201, 101}, Qt::LeftButton, Qt::NoButton);
    // The view paints each picture pixel as a 2 x 2 block.
    f.DstImg->viewport()->repaint();
    const TBitmap32& shown = f.DstImg->Buffer();
    const TBitmap32& bitmap = f.DstImg->Bitmap();
    // View pixels 200..201 × 100..101 all show picture pixel (100, 50).
    for (int y : {100, 101})
        for (int x : {200, 201})
            EXPECT_EQ(shown.Pixel(x, y), bitmap.Pixel(100, 50));
}

// A middle-button drag warps nothing, yet its release still writes snapshot 1.
TEST_F(WindowTest, MiddleButtonStartsNoStrokeButItsReleaseTakesASnapshot) {
    putDefaultPicture();
    TMainForm& f = start();
    const TBitmap32 before = view();
    stroke({200, 200}, {230, 200}, Qt::MiddleButton);
    EXPECT_TRUE(SamePixels(before, view()));
    EXPECT_FALSE(f.Session()->MouseIsDown);
    EXPECT_EQ(f.UndoIndex, 1);
}

// The right button selects mesh 1. Losing the grab, or a move with no button held, ends the stroke
// as a release would, each time writing a snapshot.
TEST_F(WindowTest, RightButtonUsesTheSecondMeshAndLosingTheMouseEndsTheStroke) {
    putDefaultPicture();
    TMainForm& f = start();
    chooseTool(wtTwirl);
    mouse(QEvent::MouseButtonPress, {250, 250}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(f.Session()->ActiveMesh, 1);
    mouse(QEvent::MouseMove, {252, 250}, Qt::NoButton, Qt::RightButton);
    ASSERT_TRUE(f.Session()->MouseIsDown);
    // Another window takes the mouse: no release will come.
    QEvent ungrab(QEvent::UngrabMouse);
    // An UngrabMouse event stands for another window taking the mouse.
    QApplication::sendEvent(viewport(), &ungrab);
    EXPECT_FALSE(f.Session()->MouseIsDown);
    EXPECT_EQ(f.UndoIndex, 1);
    EXPECT_TRUE(QFileInfo::exists(f.SnapshotFile(1)));
    // A move with the button gone up does the same.
    mouse(QEvent::MouseButtonPress, {250, 250}, Qt::LeftButton, Qt::LeftButton);
    // The button is up while MouseIsDown is still set: the stroke ends and UndoIndex goes to 2.
    mouse(QEvent::MouseMove, {255, 250}, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(f.Session()->MouseIsDown);
    EXPECT_EQ(f.UndoIndex, 2);
}

// MoveDelta is 16.16 fixed point, where 65536 = 1.0. The values fit delta = (previous delta −
// mouse step) / 2: (0 − 10) / 2 = −5, then (−5 − 10) / 2 = −7.5.
TEST_F(WindowTest, MoveToolPushesAgainstTheMouseWithAHalvingFactor) {
    putDefaultPicture();
    TMainForm& f = start();
    mouse(QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {210, 200}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.Session()->MoveDelta, (TFixedPoint{-5 * 65536, 0}));
    mouse(QEvent::MouseMove, {220, 200}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(f.Session()->MoveDelta, (TFixedPoint{-7 * 65536 - 32768, 0}));
    mouse(QEvent::MouseButtonRelease, {220, 200}, Qt::LeftButton, Qt::NoButton);
}

struct ToolCase {
    int tool;
    const char* paramCaption;
    bool controlsOn;
};
// Gives each parameterized case a readable name taken from the tool value.
std::string ToolName(int tool) {
    static const char* const names[] = {"Deplacer", "Zoom", "Deformer"};
    return names[tool];
}
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << "tool " << c.tool;
}

class ToolChoice : public WindowTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolChoice, SetsControlsCaptionAndTimer) {
    putDefaultPicture();
    TMainForm& f = start();
    // The start state has the timer running, so switching first makes choosing the move tool a
    // real change.
    chooseTool(wtTwirl); // leave the start state first
    chooseTool(GetParam().tool);
    // The zoom tool shows "Softness"; the others show "Strength". The rate and parameter controls
    // and the timer follow controlsOn.
    EXPECT_EQ(f.ParamLabel->text(), QString::fromUtf8(GetParam().paramCaption));
    EXPECT_EQ(f.ParamBar->isEnabled(), GetParam().controlsOn);
    EXPECT_EQ(f.RateBar->isEnabled(), GetParam().controlsOn);
    EXPECT_EQ(f.RateLabel->isEnabled(), GetParam().controlsOn);
    EXPECT_EQ(f.UpdateTimer->isActive(), GetParam().controlsOn);
    EXPECT_EQ(f.Session()->Tool, GetParam().tool);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolChoice,
                         ::testing::Values(ToolCase{wtMove, "Strength", false},
                                           ToolCase{wtZoom, "Softness", true},
                                           ToolCase{wtTwirl, "Strength", true}),
                         [](const auto& info) { return ToolName(info.param.tool); });

TEST_F(WindowTest, RateGaugeSetsTheIntervalAndZeroStopsTheRepeat) {
    putDefaultPicture();
    TMainForm& f = start();
    chooseTool(wtZoom);
    // Gauge 300 gives a 100 ms interval; 0 stops the timer. Choosing a timed tool later restarts
    // the timer at 100 ms.
    f.RateBar->SetPosition(300);
    EXPECT_TRUE(f.UpdateTimer->isActive());
    EXPECT_EQ(f.UpdateTimer->interval(), 100);
    f.RateBar->SetPosition(0);
    EXPECT_FALSE(f.UpdateTimer->isActive());
    chooseTool(wtTwirl);
    EXPECT_TRUE(f.UpdateTimer->isActive());
    EXPECT_EQ(f.UpdateTimer->interval(), 100);
}

TEST_F(WindowTest, SizeGaugeAppliesKeysAtOnceAndDragsOnRelease) {
    putDefaultPicture();
    TMainForm& f = start();
    f.SizeBar->setFocus();
    // A key step applies at once: size 101, brush mesh 101 wide, cursor radius 101 / 2 = 50.
    QTest::keyClick(f.SizeBar, Qt::Key_Right);
    EXPECT_EQ(f.SizeBar->Position(), 101);
    EXPECT_EQ(f.Session()->BrushMesh(0).Width(), 101);
    EXPECT_EQ(f.BrushCursor()->Radius(), 50);

    const int y = f.SizeBar->height() / 2;
    // Pressing near the right end jumps the gauge past 400, but the meshes change only on release.
    QTest::mousePress(f.SizeBar, Qt::LeftButton, {}, QPoint(f.SizeBar->width() - 2, y));
    const int dragged = f.SizeBar->Position();
    EXPECT_GT(dragged, 400);
    EXPECT_EQ(f.Session()->BrushMesh(0).Width(), 101); // not yet
    QTest::mouseRelease(f.SizeBar, Qt::LeftButton, {}, QPoint(f.SizeBar->width() - 2, y));
    EXPECT_EQ(f.Session()->BrushMesh(0).Width(), dragged);
    // The brush mesh and the scratch mesh both take the new size.
    EXPECT_EQ(f.Session()->ScratchMesh().Width(), dragged);
}

TEST_F(WindowTest, BrushGaugesReachTheBrushAndThePreview) {
    putDefaultPicture();
    TMainForm& f = start();
    EXPECT_FLOAT_EQ(f.Session()->Brush().Pressure(), 0.5f);
    EXPECT_FLOAT_EQ(f.Session()->Brush().Feather(), 0.12f);
    const TBitmap32& preview = f.BrushMeshPreview->Buffer();
    // Copies the preview's buffer, because the reference shows whatever was painted last.
    auto snapshot = [&] {
        TBitmap32 b;
        b.Assign(&preview);
        return b;
    };
    const TBitmap32 moveTool = snapshot();
    // Pixel (0, 60) lies on the white frame; (3, 3) lies between the black grid lines.
    EXPECT_EQ(moveTool.Pixel(0, 60), 0xFFFFFFFFu); // the white frame
    EXPECT_EQ(moveTool.Pixel(3, 3), 0xFF000000u);  // black between the lines
    f.PressureBarChange();
    // Gauge positions are divided by 100: 100 → pressure 1.0, −40 → pinch −0.4.
    f.PressureBar->SetPosition(100);
    EXPECT_FLOAT_EQ(f.Session()->Brush().Pressure(), 1.0f);
    f.PinchBar->SetPosition(-40);
    EXPECT_FLOAT_EQ(f.Session()->Brush().Pinch(), -0.4f);
    chooseTool(wtTwirl);
    // The twirl tool's preview differs from the move tool's.
    EXPECT_FALSE(SamePixels(moveTool, snapshot())); // the grid now turns
}

TEST_F(WindowTest, OutlineFollowsTheMouseOverThePicture) {
    putDefaultPicture();
    TMainForm& f = start();
    // The system cursor is hidden over the view; the brush outline takes its place.
    EXPECT_EQ(viewport()->cursor().shape(), Qt::BlankCursor);
    mouse(QEvent::MouseMove, {300, 260}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(f.BrushCursor()->Center(), TPoint(300, 260));
    EXPECT_EQ(f.BrushCursor()->Radius(), 50);
    const TBitmap32& shown = f.DstImg->Buffer();
    const TBitmap32& picture = f.DstImg->Bitmap();
    // On the circle the dashes blend over the picture; inside it the picture
    // shows untouched.
    int marked = 0;
    // x 350 = 300 + 50 lies on the circle. At least one of three rows there must differ from the
    // picture, while the centre pixel must not.
    for (int dy = -1; dy <= 1; ++dy)
        marked += shown.Pixel(350, 260 + dy) != picture.Pixel(350, 260 + dy);
    EXPECT_GT(marked, 0);
    EXPECT_EQ(shown.Pixel(300, 260), picture.Pixel(300, 260));
}

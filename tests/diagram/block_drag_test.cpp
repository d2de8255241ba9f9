// Block drag steps: move, insertion and handle drags, each as erase, draw
// and apply, with the inverting outline on the canvas.
#include <gtest/gtest.h>

#include <vector>

#include "diagram/Diagram.h"
#include "diagram/DragInfo.h"
#include "platform/Canvas.h"
#include "platform/RecordingCanvas.h"

namespace {
// Looks up a block's stretch handle by its data number. In these tests, 5 is dragged as a size
// handle, 9 as the rotate handle and 10 as the rotation-centre handle. The result can be null,
// which is why one test asserts it first.
TStretchHandle* handle(TCustomDiagramBlock& b, int data) {
    return b.Handles()->FindByData(data);
}

// The one outline a step drew, as its corner points: a plain rectangle at
// angle 0 (the canvas call leaves out its right and bottom edge), a closed
// polygon when turned.
std::vector<TPoint> outlineOf(const TRecordingCanvas& c) {
    // A drag step is expected to draw exactly one shape. When it drew none, an empty list comes
    // back, so the caller's comparison fails instead of reading past the end.
    EXPECT_EQ(c.Calls().size(), 1u);
    if (c.Calls().empty()) return {};
    const TCanvasCall& call = c.Calls()[0];
    // Feedback is drawn with an inverting, dotted pen and no fill. Drawing the same outline twice
    // therefore returns every pixel to its old colour, which is how erase works.
    EXPECT_EQ(call.PenMode, pmNot);
    EXPECT_EQ(call.PenStyle, psDot);
    EXPECT_EQ(call.BrushStyle, bsClear);
    if (call.Op == "Rectangle") {
        const auto& a = call.Args;
        // The right and bottom arguments are one past the last inked pixel, so 1 is taken off
        // them. For example, Args (30, 32, 131, 93) give the corners of box(30, 32, 130, 92).
        return {Point(a[0], a[1]), Point(a[2] - 1, a[1]), Point(a[2] - 1, a[3] - 1),
                Point(a[0], a[3] - 1)};
    }
    EXPECT_EQ(call.Op, "Polygon");
    std::vector<TPoint> pts(call.Points.begin(), call.Points.end());
    // A polygon may repeat its first point to close itself. Dropping that fifth point gives the
    // same four corners as the rectangle branch, so both kinds compare against box().
    if (pts.size() == 5) pts.pop_back();
    return pts;
}

// Corners run clockwise from the top-left, in the same order outlineOf returns them.
std::vector<TPoint> box(int l, int t, int r, int b) {
    return {Point(l, t), Point(r, t), Point(r, b), Point(l, b)};
}

// Reads the top-left w by h pixels row by row, so two snapshots of the same size compare pixel for
// pixel.
std::vector<TColor> snapshot(const TCanvas& c, int w, int h) {
    std::vector<TColor> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(c.Pixels(x, y));
    return px;
}

// Expects both vectors to have the same length and counts the positions whose colours differ.
int pixelsDifferent(const std::vector<TColor>& a, const std::vector<TColor>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}
} // namespace

// SetBounds takes a width and height, so the block covers (10, 20)-(60, 50). Moved by (5, -4) it
// covers (15, 16)-(65, 46), and at zoom 200 that is (30, 32)-(130, 92) in client pixels.
TEST(BlockDrag, MoveDrawsTheOffsetOutlineInClientPixelsAndAppliesTheMove) {
    TDiagram d;
    d.SetZoom(200);
    TDiagramBlock block;
    TDiagramBlock* b = &block;
    b->SetBounds(10, 20, 50, 30);
    b->SetDiagram(&d);
    TRecordingCanvas rc;
    TControlMoveInfo info;
    info.Canvas = &rc;
    info.Delta = Point(5, -4);
    // Draw and erase both draw the moved outline and leave the block where it was. Only the apply
    // step changes the rectangle.
    for (TDragStep mode : {dmDraw, dmErase}) {
        rc.ClearCalls();
        info.Mode = mode;
        b->UpdateMove(info);
        EXPECT_EQ(outlineOf(rc), box(30, 32, 130, 92)) << int(mode);
        EXPECT_EQ(b->GetBlockRect(), Rect(10, 20, 60, 50));
    }
    rc.ClearCalls();
    // Applying draws nothing and shifts the block rectangle by the delta.
    info.Mode = dmApply;
    b->UpdateMove(info);
    EXPECT_TRUE(rc.Calls().empty());
    EXPECT_EQ(b->GetBlockRect(), Rect(15, 16, 65, 46));
    b->SetDiagram(nullptr);
}

TEST(BlockDrag, TurnedMoveOutlineIsTheTurnedRectangle) {
    TDiagramBlock b;
    b.SetBounds(0, 0, 100, 40);
    b.SetAngle(90);
    TRecordingCanvas rc;
    // The info is listed as canvas, step, two null fields and the move delta.
    TControlMoveInfo info{&rc, dmDraw, nullptr, nullptr, Point(10, 10)};
    b.UpdateMove(info);
    // Turned a quarter about its centre (60, 30): the long side stands up.
    const std::vector<TPoint> pts = outlineOf(rc);
    ASSERT_EQ(pts.size(), 4u);
    // A 100 by 40 block moved by (10, 10) has its centre at (60, 30). Turned a quarter, it spans x
    // 40..80 and y -20..80, and a tolerance of 1 allows for rounding.
    int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
    for (TPoint p : pts) {
        minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    EXPECT_NEAR(minX, 40, 1);
    EXPECT_NEAR(maxX, 80, 1);
    EXPECT_NEAR(minY, -20, 1);
    EXPECT_NEAR(maxY, 80, 1);
}

// The test draws on the diagram's own canvas so that real pixels are inverted. The white and
// yellow fills make any inversion visible, and angle 20 forces the turned, polygon form of the
// outline.
TEST(BlockDrag, OutlineOnTheWindowCanvasIsErasedByTheNextStep) {
    TDiagram d;
    d.SetBounds(0, 0, 200, 150);
    TDiagramBlock block;
    TDiagramBlock* b = &block;
    b->SetBounds(30, 30, 80, 50);
    b->SetAngle(20);
    b->SetDiagram(&d);
    TCanvas* c = d.Canvas();
    ASSERT_NE(c, nullptr);
    c->Brush()->SetColor(clWhite);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(Rect(0, 0, 200, 150));
    c->Brush()->SetColor(clYellow);
    c->FillRect(Rect(60, 40, 120, 90));
    const std::vector<TColor> before = snapshot(*c, 200, 150);

    TControlMoveInfo info{c, dmDraw, nullptr, nullptr, Point(12, 7)};
    b->UpdateMove(info);
    // The dotted outline changes many pixels. Erasing it with the same inverting pen must restore
    // every one of them.
    EXPECT_GT(pixelsDifferent(before, snapshot(*c, 200, 150)), 40);
    info.Mode = dmErase;
    b->UpdateMove(info);
    EXPECT_EQ(pixelsDifferent(before, snapshot(*c, 200, 150)), 0);

    // A handle drag and an insertion erase themselves the same way.
    THandleDragInfo drag{c, handle(*b, 5), dmDraw, nullptr, nullptr, Point(15, 10)};
    b->UpdateHandleDrag(drag);
    drag.Mode = dmErase;
    b->UpdateHandleDrag(drag);
    // Insert info is listed as diagram, canvas, step, three null fields, drag start, drag end and
    // the small-drag flag.
    TInsertInfo ins{&d, c, dmDraw, nullptr, nullptr, nullptr, Point(5, 5), Point(90, 70), false};
    b->UpdateInsert(ins);
    ins.Mode = dmErase;
    b->UpdateInsert(ins);
    EXPECT_EQ(pixelsDifferent(before, snapshot(*c, 200, 150)), 0);
    b->SetDiagram(nullptr);
}

TEST(BlockDrag, InsertionRectangle) {
    struct Case {
        const char* what;
        bool noResize, small;
        TDragStep mode;
        TPoint start, end;
        TRect expected;
    };
    // The block starts 50 by 30.
    const Case cases[] = {
        {"dragged", false, false, dmApply, Point(10, 10), Point(90, 60), Rect(10, 10, 90, 60)},
        {"dragged up and left", false, false, dmApply, Point(90, 60), Point(10, 10),
         Rect(10, 10, 90, 60)},
        {"a click inserts the present size", false, true, dmApply, Point(10, 10), Point(14, 12),
         Rect(10, 10, 60, 40)},
        {"a small drag still shows what is dragged", false, true, dmDraw, Point(10, 10),
         Point(14, 12), Rect(10, 10, 14, 12)},
        {"fixed size grows toward the pointer", true, false, dmApply, Point(100, 100),
         Point(20, 180), Rect(50, 100, 100, 130)},
        {"fixed size shown the same way", true, false, dmDraw, Point(100, 100), Point(20, 20),
         Rect(50, 70, 100, 100)},
    };
    // Each case starts from a fresh 50 by 30 block at the origin, so the cases do not affect one
    // another.
    for (const Case& c : cases) {
        TDiagramBlock b;
        b.SetBounds(0, 0, 50, 30);
        if (c.noResize) b.SetRestrictions(TControlRestrictions{crNoResize});
        TRecordingCanvas rc;
        TInsertInfo info{nullptr, &rc, c.mode, nullptr, nullptr, nullptr, c.start, c.end, c.small};
        b.UpdateInsert(info);
        // Applying draws nothing and sets the rectangle. Drawing shows the outline and leaves the
        // block at (0, 0)-(50, 30).
        if (c.mode == dmApply) {
            EXPECT_EQ(b.GetBlockRect(), c.expected) << c.what;
            EXPECT_TRUE(rc.Calls().empty()) << c.what;
        } else {
            const TRect& e = c.expected;
            EXPECT_EQ(outlineOf(rc), box(e.Left, e.Top, e.Right, e.Bottom)) << c.what;
            EXPECT_EQ(b.GetBlockRect(), Rect(0, 0, 50, 30)) << c.what;
        }
    }
}

// SetBounds makes the block (100, 100)-(300, 200). The expected rectangle comes from
// ResizeByHandle before any drag, so the drag must agree with it. The first turned corner must
// stay within 1.5 units of where it was.
TEST(BlockDrag, SizeHandleOutlineThenApplyKeepsTheFixedCorner) {
    TDiagramBlock b;
    b.SetBounds(100, 100, 200, 100);
    b.SetAngle(30);
    const TPointX fixed = b.GetRotatedCorners(30)[0];
    const TRect expected = b.ResizeByHandle(5, 40, 25);
    TRecordingCanvas rc;
    THandleDragInfo info{&rc, handle(b, 5), dmDraw, nullptr, nullptr, Point(40, 25)};
    b.UpdateHandleDrag(info);
    ASSERT_EQ(rc.Calls().size(), 1u);
    // While the outline is drawn, PaintedClientRect already shows the new size, but the block
    // rectangle stays the same until the apply step.
    EXPECT_EQ(b.PaintedClientRect(), expected);
    EXPECT_EQ(b.GetBlockRect(), Rect(100, 100, 300, 200));
    info.Mode = dmApply;
    b.UpdateHandleDrag(info);
    EXPECT_EQ(b.GetBlockRect(), expected);
    const TPointX now = b.GetRotatedCorners(30)[0];
    EXPECT_NEAR(now.X, fixed.X, 1.5);
    EXPECT_NEAR(now.Y, fixed.Y, 1.5);
    EXPECT_EQ(b.Angle(), 30);
}

TEST(BlockDrag, RotateHandleTurnsAboutTheRotationCentreInFiveDegreeSteps) {
    TDiagramBlock b;
    b.SetBounds(0, 0, 100, 100);
    b.SetRotationCenter(FloatPoint(0, 0));
    // The rotate handle at (90, 50) turned a quarter about the top-left corner.
    const TPoint delta = Point(-50 - 90, 90 - 50);
    TRecordingCanvas rc;
    THandleDragInfo info{&rc, handle(b, 9), dmDraw, nullptr, nullptr, delta};
    b.UpdateHandleDrag(info);
    const std::vector<TPoint> pts = outlineOf(rc);
    // The outline already shows the turned block left of the corner.
    for (TPoint p : pts) {
        EXPECT_GE(p.X, -101);
        EXPECT_LE(p.X, 1);
    }
    EXPECT_EQ(b.Angle(), 0);
    info.Mode = dmApply;
    b.UpdateHandleDrag(info);
    EXPECT_EQ(b.GetBlockRect(), Rect(-100, 0, 0, 100));
    EXPECT_EQ(b.Angle(), 90);

    // The rotate handle of a default block sits 40 units right of the centre:
    // pulling it down by dy turns it by atan(dy / 40), snapped to 5 degrees.
    const std::pair<int, double> turns[] = {{1, 0}, {5, 5}, {7, 10}, {-5, 355}};
    for (auto [dy, angle] : turns) {
        TDiagramBlock c;
        c.SetBounds(0, 0, 100, 100);
        THandleDragInfo step{nullptr, handle(c, 9), dmApply, nullptr, nullptr, Point(0, dy)};
        c.UpdateHandleDrag(step);
        EXPECT_EQ(c.Angle(), angle) << dy;
        // Turning with the rotate handle changes only the angle, never the block rectangle.
        EXPECT_EQ(c.GetBlockRect(), Rect(0, 0, 100, 100)) << dy;
    }
}

TEST(BlockDrag, RotationCentreAndRefusedDrags) {
    TDiagram d;
    d.SetHandlesStyle(hsVisio);
    TDiagramBlock block;
    TDiagramBlock* b = &block;
    b->SetBounds(0, 0, 200, 100);
    b->SetDiagram(&d);
    ASSERT_NE(handle(*b, 10), nullptr);
    TRecordingCanvas rc;
    // Handle 10 only exists under the hsVisio handle style, as the assert above checks.
    THandleDragInfo info{&rc, handle(*b, 10), dmDraw, nullptr, nullptr, Point(20, -10)};
    b->UpdateHandleDrag(info);
    info.Mode = dmErase;
    b->UpdateHandleDrag(info);
    // Dragging the rotation-centre handle draws no outline in either step.
    EXPECT_TRUE(rc.Calls().empty());
    EXPECT_EQ(b->RotationCenter(), FloatPoint(50, 50));
    info.Mode = dmApply;
    b->UpdateHandleDrag(info);
    // (50, 50) is the middle of the 200 by 100 block, so the centre is kept as a percentage of its
    // size. The (20, -10) drag is 10% of the width and -10% of the height, which gives (60, 40).
    EXPECT_EQ(b->RotationCenter(), FloatPoint(60, 40));
    EXPECT_EQ(b->GetBlockRect(), Rect(0, 0, 200, 100));

    // A handle of a kind the block does not drag changes nothing.
    handle(*b, 10)->SetStyle(hsCustom);
    b->UpdateHandleDrag(info);
    EXPECT_EQ(b->RotationCenter(), FloatPoint(60, 40));
    b->SetDiagram(nullptr);

    // A text block keeps its angle; a fixed-size block its rectangle.
    TTextBlock t;
    t.SetBounds(0, 0, 100, 50);
    THandleDragInfo turn{nullptr, handle(t, 9), dmApply, nullptr, nullptr, Point(-60, 60)};
    // A text block refuses the rotate drag and keeps both its angle and its rectangle.
    t.UpdateHandleDrag(turn);
    EXPECT_EQ(t.Angle(), 0);
    EXPECT_EQ(t.GetBlockRect(), Rect(0, 0, 100, 50));
    // With crNoResize, a size-handle drag leaves the rectangle as it was.
    t.SetRestrictions(TControlRestrictions{crNoResize});
    THandleDragInfo grow{nullptr, handle(t, 5), dmApply, nullptr, nullptr, Point(60, 60)};
    t.UpdateHandleDrag(grow);
    EXPECT_EQ(t.GetBlockRect(), Rect(0, 0, 100, 50));
}

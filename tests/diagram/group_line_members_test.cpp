// Lines in a group or a group selection: every point of every member line
// follows the group's move, scale and turn, as the member blocks do; arcs and
// Bezier curves keep their shape; a group inside a group selection is taken
// once.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "CanvasMouse.h"
#include "ShownCanvas.h"

namespace {

using Pts = std::vector<TPoint>;

// Builds each case on a shown canvas; polyLine and handleAt add the shapes this file needs on top
// of the inherited helpers.
struct GroupLines : ShownCanvas {
    // The poly line (100,100) (200,100) (200,200).
    TDiagramPolyLine* polyLine() {
        return ShownCanvas::polyLine({Point(100, 100), Point(200, 100), Point(200, 200)});
    }
    QPoint handleAt(TDiagramControl* c, int data) const {
        // Picks the handle whose data equals data and returns its on-screen position; on the
        // selection frame, data 4 is the right edge handle (see the frame test below).
        return ShownCanvas::handleAt(c->Handles()->FindByData(data));
    }
};

// Applies m to each point in order, so the result has as many points as pts, in the same order.
Pts mapped(const Pts& pts, const std::function<TPoint(TPoint)>& m) {
    Pts out;
    for (TPoint p : pts)
        out.push_back(m(p));
    return out;
}

// Equal within a unit: curves are sampled from rounded handles.
void expectNear(const Pts& got, const Pts& want) {
    // ASSERT stops the function on a size mismatch, so the loop below never indexes past either
    // vector.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].X, want[i].X, 1) << "point " << i;
        EXPECT_NEAR(got[i].Y, want[i].Y, 1) << "point " << i;
    }
}

} // namespace

// The poly line and the block (100,100)-(120,120) make a group (100,100)-(200,200). SetBounds
// takes left, top, width, height, so width 200 doubles x from the left edge: 200 becomes 100+100*2
// = 300. A half turn about (150,150) sends (100,100) to (200,200).
TEST_F(GroupLines, APolyLineFollowsItsGroupWithEveryPoint) {
    struct Case {
        const char* name;
        std::function<void(TGroupBlock*)> apply;
        Pts want;
    } cases[] = {
        {"move", [](TGroupBlock* g) { g->MoveBy(30, 20); }, {{130, 120}, {230, 120}, {230, 220}}},
        {"twice the width",
         [](TGroupBlock* g) { g->SetBounds(100, 100, 200, 100); },
         {{100, 100}, {300, 100}, {300, 200}}},
        {"half a turn",
         [](TGroupBlock* g) { g->SetAngle(180); },
         {{200, 200}, {100, 200}, {100, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDiagramPolyLine* l = polyLine();
        TGroupBlock* g = group({l, block(Rect(100, 100, 120, 120))});
        // The wanted points are worked out from this rectangle, so the case stops if the group
        // does not frame both members.
        ASSERT_EQ(g->BlockRect(), Rect(100, 100, 200, 200));
        c.apply(g);
        EXPECT_EQ(handlePoints(l->Handles()), c.want);
        EXPECT_EQ(LinePath(l), c.want);
        // Empties the page, so each case starts with a fresh line and group.
        d.Clear();
    }
}

TEST_F(GroupLines, EveryKindOfLineKeepsItsShapeInAMovedOrTurnedGroup) {
    struct Kind {
        const char* name;
        std::function<TCustomDiagramLine*()> make;
    } kinds[] = {
        {"poly line", [&] { return polyLine(); }},
        {"side line",
         [&] { return AddLine<TDiagramSideLine>(f, Point(100, 100), Point(180, 200)); }},
        {"arc", [&] { return AddLine<TDiagramArc>(f, Point(100, 100), Point(200, 160)); }},
        {"Bezier", [&] { return AddLine<TDiagramBezier>(f, Point(100, 100), Point(200, 160)); }},
    };
    struct Op {
        const char* name;
        double angle;
        TPoint shift;
    } ops[] = {{"move", 0, {30, 20}}, {"quarter turn", 90, {0, 0}}, {"half turn", 180, {0, 0}}};
    for (const Kind& k : kinds) {
        for (const Op& op : ops) {
            SCOPED_TRACE(std::string(k.name) + ", " + op.name);
            TCustomDiagramLine* l = k.make();
            // The block at (280,280) widens the group past the line, so the turn centre is not the
            // line's own centre.
            TGroupBlock* g = group({l, block(Rect(280, 280, 300, 300))});
            const TRect r = g->BlockRect();
            // The centre uses integer division, matching the canvas's whole-number points.
            const TPoint c = Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            const Pts before = LinePath(l);
            if (op.angle != 0)
                g->SetAngle(op.angle);
            else
                g->MoveBy(op.shift.X, op.shift.Y);
            // The count is 0 for a move and 1 or 2 for the turns; shift is zero for the turns, so
            // each case either moves or turns.
            const int quarter = int(op.angle / 90);
            expectNear(LinePath(l), mapped(before, [&](TPoint p) {
                           // One step maps (x,y) to (c.X-(y-c.Y), c.Y+(x-c.X)). With c=(200,200),
                           // (300,200) goes to (200,300): right goes to down, a clockwise turn
                           // with y pointing down.
                           TPoint q = Point(p.X + op.shift.X, p.Y + op.shift.Y);
                           // Clockwise on the screen, about the group's centre.
                           for (int i = 0; i < quarter; ++i)
                               q = Point(c.X - (q.Y - c.Y), c.Y + (q.X - c.X));
                           return q;
                       }));
            d.Clear();
        }
    }
}

TEST_F(GroupLines, AGroupSelectionDraggedAndNudgedTakesEveryPoint) {
    d.SetSelectionMode(slmGroup);
    TDiagramPolyLine* l = polyLine();
    TDiagramBlock* b = block(Rect(300, 100, 360, 160));
    l->SetSelected(true);
    b->SetSelected(true);
    ASSERT_TRUE(d.IsGroupSelection());
    // The drag starts inside the block and moves by (30,20), so the block and every line point
    // shift by (30,20).
    MouseDrag(w, client(Point(330, 130)), client(Point(360, 150)));
    EXPECT_EQ(b->BlockRect(), Rect(330, 120, 390, 180));
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{130, 120}, {230, 120}, {230, 220}}));
    // Ctrl+Right nudges the group selection one unit to the right.
    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{131, 120}, {231, 120}, {231, 220}}));
}

TEST_F(GroupLines, AGroupInAGroupSelectionIsMovedScaledAndTurnedOnce) {
    d.SetSelectionMode(slmGroup);
    TDiagramBlock* a = block(Rect(100, 100, 150, 150));
    TDiagramBlock* b = block(Rect(200, 100, 250, 150));
    TGroupBlock* g = group({a, b});
    TDiagramBlock* c = block(Rect(100, 200, 250, 300));
    g->SetSelected(true);
    c->SetSelected(true);
    ASSERT_TRUE(d.IsGroupSelection());
    TSelectionBlock* frame = d.SelectionBlock();
    ASSERT_EQ(frame->BlockRect(), Rect(100, 100, 250, 300));

    // The drag starts on c and moves (20,10), so the frame (100,100)-(250,300) and everything in
    // it shift by that amount.
    MouseDrag(w, client(Point(175, 250)), client(Point(195, 260)));
    EXPECT_EQ(a->BlockRect(), Rect(120, 110, 170, 160));
    EXPECT_EQ(b->BlockRect(), Rect(220, 110, 270, 160));
    EXPECT_EQ(g->BlockRect(), Rect(120, 110, 270, 160));
    EXPECT_EQ(c->BlockRect(), Rect(120, 210, 270, 310));

    // The frame's right edge: twice the width.
    MouseDrag(w, handleAt(frame, 4), handleAt(frame, 4) + QPoint(150, 0));
    EXPECT_EQ(a->BlockRect(), Rect(120, 110, 220, 160));
    EXPECT_EQ(b->BlockRect(), Rect(320, 110, 420, 160));
    EXPECT_EQ(g->BlockRect(), Rect(120, 110, 420, 160));
    EXPECT_EQ(c->BlockRect(), Rect(120, 210, 420, 310));

    // A half turn about the frame's centre (270, 210).
    frame->SetAngle(180);
    EXPECT_EQ(a->BlockRect(), Rect(320, 260, 420, 310));
    EXPECT_EQ(b->BlockRect(), Rect(120, 260, 220, 310));
    EXPECT_EQ(c->BlockRect(), Rect(120, 110, 420, 210));
    // a turned by 180 shows the half turn reached it once, through g and not again on its own.
    EXPECT_EQ(a->Angle(), 180);
    EXPECT_EQ(g->Angle(), 180);
}

// Lines edited by hand: drawn between blocks, their ends dragged onto link
// points, moved until an end snaps, with real mouse events on a shown canvas.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "platform/QtControl.h"
#include "platform/Screen.h"

namespace {

// A shown form whose diagram is 500 by 400; the tests drive it with QTest mouse events, so SetUp
// waits until the window is exposed before any press is sent.
struct LineEditing : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);
    TCursor insertCursor = crDefault;

    void SetUp() override {
        d.SetBounds(0, 0, 500, 400);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    void TearDown() override {
        // The handler and the screen cursor outlive one test, so both are reset here and the next
        // test starts with the default cursor.
        d.OnMouseMove = nullptr;
        Screen()->SetCursor(crDefault);
    }
    TDiagramBlock* block(TRect r) { return AddLinkedBlock(f, r); }
    static QPoint at(TPoint p) { return QPoint(p.X, p.Y); }
    // Mouse events take client coordinates, so the link point's canvas position is converted with
    // CanvasToClient before it is used as a press or move target.
    QPoint at(TLinkPoint* lp) const {
        TPoint p;
        lp->GetPosition(p);
        return at(d.CanvasToClient(p));
    }
    void move(QPoint p) { MouseMoveTo(w, p); }
    void drag(QPoint from, QPoint to) { MouseDrag(w, from, to); }
    // The positions of both ends in canvas units, source first, read from the link points rather
    // than the handles.
    static std::vector<TPoint> ends(TCustomDiagramLine* l) {
        TPoint a, b;
        l->SourceLinkPoint()->GetPosition(a);
        l->TargetLinkPoint()->GetPosition(b);
        return {a, b};
    }
    // The caption of the undo item at the current index, which names the step the last edit
    // recorded.
    std::string lastUndo() const {
        const TDiagramUndoStack* s = d.UndoStack();
        return s->Item(s->CurrentIndex())->Caption;
    }
};

using Pts = std::vector<TPoint>;

} // namespace

TEST_F(LineEditing, ALineDrawnBetweenTwoBlocksFollowsThem) {
    TDiagramBlock* a = block(Rect(50, 50, 150, 110));
    TDiagramBlock* b = block(Rect(300, 200, 400, 260));
    ASSERT_EQ(d.BeginInsert("TDiagramLine"), esInsertPending);
    // Slightly off both points: the ends land exactly on them.
    const QPoint from = at(a->LinkPoints()->Items(1)) + QPoint(2, -3);
    // Block a is (50, 50)-(150, 110), so its right point is at (150, 80); b's left point is at
    // (300, 230). Both presses miss them by a few pixels.
    const QPoint to = at(b->LinkPoints()->Items(0)) + QPoint(-4, 4);
    // The move through the middle of the path comes before the move onto the target, so the press
    // becomes a drag and not a click.
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    move((from + to) / 2);
    move(to);
    EXPECT_EQ(Screen()->Cursor(), d.LinkCursor());
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);

    ASSERT_EQ(d.LinkCount(), 1);
    TCustomDiagramLine* l = d.GetLink(0);
    EXPECT_TRUE(dynamic_cast<TDiagramLine*>(l));
    EXPECT_TRUE(l->IsSelected());
    EXPECT_EQ(lastUndo(), "insert");
    EXPECT_EQ(l->SourceLinkPoint()->AnchorLink(), a->LinkPoints()->Items(1));
    EXPECT_EQ(l->TargetLinkPoint()->AnchorLink(), b->LinkPoints()->Items(0));
    // Both ends snapped exactly onto the link points despite the offsets of (2, -3) and (-4, 4) at
    // the press and the release.
    EXPECT_EQ(ends(l), (Pts{{150, 80}, {300, 230}}));

    // Moving the target block by hand drags the end along.
    drag(QPoint(350, 240), QPoint(370, 280));
    // Dragging from (350, 240) to (370, 280) moves b by (20, 40), so its left point goes from
    // (300, 230) to (320, 270).
    EXPECT_EQ(b->BlockRect(), Rect(320, 240, 420, 300));
    EXPECT_EQ(ends(l), (Pts{{150, 80}, {320, 270}}));
    // And the source block too.
    drag(QPoint(100, 100), QPoint(90, 60));
    // This drag moves a by (-10, -40) to (40, 10)-(140, 70), so its right point and the source end
    // go to (140, 40).
    EXPECT_EQ(ends(l), (Pts{{140, 40}, {320, 270}}));
}

TEST_F(LineEditing, AClickPlacesALineToTheRightAndBelow) {
    d.BeginInsert("TDiagramLine");
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(120, 90));
    ASSERT_EQ(d.LinkCount(), 1);
    TCustomDiagramLine* l = d.GetLink(0);
    // With no block under the click, the line runs from the click point to 100 right and 50 below
    // it.
    EXPECT_EQ(ends(l), (Pts{{120, 90}, {220, 140}}));
    EXPECT_EQ(l->SourceLinkPoint()->Anchor(), nullptr);
}

TEST_F(LineEditing, DraggingAnEndOntoALinkPointAnchorsItAndOffReleasesIt) {
    TDiagramBlock* b = block(Rect(300, 200, 400, 260));
    TDiagramLine* l = AddLine(f, Point(50, 50), Point(150, 100));
    l->SetSelected(true);

    // The line is selected, so a press on its target end grabs that end's handle rather than
    // moving the whole line.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_EQ(d.EditState(), esHandleDrag);
    const QPoint onPoint = at(b->LinkPoints()->Items(0)) + QPoint(3, -2);
    move(onPoint);
    EXPECT_EQ(Screen()->Cursor(), d.LinkCursor());
    QTest::mouseRelease(w, Qt::LeftButton, {}, onPoint);
    EXPECT_EQ(l->TargetLinkPoint()->AnchorLink(), b->LinkPoints()->Items(0));
    EXPECT_EQ(ends(l), (Pts{{50, 50}, {300, 230}}));
    // Dragging one end is recorded as a resize, not a move.
    EXPECT_EQ(lastUndo(), "resize");

    // Off again, onto nothing: released where the mouse let go.
    drag(QPoint(300, 230), QPoint(250, 150));
    // Released over empty canvas, the end loses its anchor and stays where the mouse let go.
    EXPECT_EQ(l->TargetLinkPoint()->Anchor(), nullptr);
    EXPECT_EQ(ends(l), (Pts{{50, 50}, {250, 150}}));
    b->SetBounds(300, 220, 100, 60);
    // Once the end is released, moving the block no longer moves the end.
    EXPECT_EQ(ends(l), (Pts{{50, 50}, {250, 150}}));
}

TEST_F(LineEditing, AMovedLineSnapsItsEndOntoANearLinkPoint) {
    TDiagramBlock* b = block(Rect(300, 200, 400, 260));
    TDiagramLine* l = AddLine(f, Point(100, 100), Point(200, 150));

    // Grab the line in its middle and carry its target end next to the
    // block's left point (296, 233): it snaps there.
    drag(QPoint(150, 125), QPoint(246, 208));
    EXPECT_EQ(l->TargetLinkPoint()->AnchorLink(), b->LinkPoints()->Items(0));
    // The drag by (96, 83) carries the target from (200, 150) to (296, 233); it snaps by (4, -3)
    // onto (300, 230), and the whole line moves by the snapped (100, 80), which takes the source
    // to (200, 180).
    EXPECT_EQ(ends(l), (Pts{{200, 180}, {300, 230}}));
    EXPECT_EQ(lastUndo(), "move");
    b->SetBounds(300, 240, 100, 60);
    // Only the target was anchored: the block's new left point at (300, 270) pulls it along, and
    // the source stays at (200, 180).
    EXPECT_EQ(ends(l), (Pts{{200, 180}, {300, 270}}));
}

// A line join hanging on another element's link point stays where it sits
// relative to that point, whatever moves it: a drag or nudge of both, a group
// that carries both, the page shifted into view, a document read back.
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "CanvasMouse.h"
#include "DiagramFixtures.h"
#include "diagram/Diagram.h"
#include "platform/QtControl.h"

namespace {

struct Joins : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);
    TDiagramBlock* anchor = nullptr;
    TDiagramLineJoin* join = nullptr;
    TDiagramLine* line = nullptr;

    void SetUp() override {
        d.SetBounds(0, 0, 700, 500);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        placeJoin();
    }
    // A block, a join on its right edge's middle and a line ending on the
    // join.
    void placeJoin() {
        anchor = block(Rect(100, 100, 200, 200));
        // The middle of its right edge.
        anchor->LinkPoints()->AddLinkPoint(100, 50);
        join =
            static_cast<TDiagramLineJoin*>(d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
        join->SetBounds(190, 140, 20, 20);
        join->SetDiagram(&d);
        join->SetAnchor(anchor);
        join->SetAnchorIndex(0);
        line = static_cast<TDiagramLine*>(d.CreateDControl(TDiagramLine::StaticClass(), ""));
        line->SetDiagram(&d);
        TLineEnds ends;
        ends.SourcePoint = Point(400, 300);
        ends.TargetPoint = Point(200, 150);
        line->BuildHandles(line->Handles(), ends);
        line->EnsureLinkPoints();
        line->LinkPoints()->Items(1)->AnchorTo(join->LinkPoints()->Items(0));
    }
    TDiagramBlock* block(TRect r) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(&d);
        return b;
    }
    static TPoint pointOf(TDiagramControl* c, int i) {
        TPoint p;
        c->LinkPoints()->Items(i)->GetPosition(p);
        return p;
    }
    // The join's link point, its anchor's, and the line's end on the join.
    void expectOnAnchor(TPoint offset = Point(0, 0)) {
        TDiagramLineJoin* j = join;
        const TPoint a = pointOf(j->Anchor(), j->AnchorIndex());
        EXPECT_EQ(pointOf(j, 0), Point(a.X + offset.X, a.Y + offset.Y));
        TPoint end;
        line->Handles()->Items(line->Handles()->Count() - 1)->GetPosition(end);
        EXPECT_EQ(end, pointOf(j, 0)) << "the line ends on the join";
    }
    QPoint client(TPoint p) const {
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
};

} // namespace

TEST_F(Joins, DraggedWithItsAnchorItEndsOnIt) {
    anchor->SetSelected(true);
    join->SetSelected(true);
    MouseDrag(w, client(Point(150, 150)), client(Point(180, 150)));
    EXPECT_EQ(anchor->Left(), 130);
    EXPECT_EQ(pointOf(join, 0), Point(230, 150));
    expectOnAnchor();
}

// Nudged with its anchor, the join keeps its place on it, whichever of the
// two the page moves first (the selection's order), also after nudges of its
// own before.
TEST_F(Joins, NudgedWithItsAnchorItKeepsItsPlaceOnIt) {
    struct Case {
        const char* name;
        int nudgedAlone; // Ctrl+Right presses with the join alone selected
        bool joinFirst;  // the join selected, so moved, before its anchor
    };
    const Case cases[] = {{"anchor first", 0, false},
                          {"join first", 0, true},
                          {"nudged alone, then with its anchor first", 2, false},
                          {"nudged alone, then with the join first", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.Clear();
        placeJoin();
        join->SetSelected(true);
        for (int i = 0; i < c.nudgedAlone; ++i)
            QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
        const TPoint offset = Point(c.nudgedAlone, 0);
        expectOnAnchor(offset);
        if (!c.joinFirst) join->SetSelected(false);
        anchor->SetSelected(true);
        join->SetSelected(true);
        ASSERT_EQ(d.GetSelected(0), c.joinFirst ? static_cast<TDiagramControl*>(join) : anchor);
        const TPoint before = pointOf(join, 0);
        QTest::keyClick(w, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(pointOf(join, 0), Point(before.X + 1, before.Y + 1));
        expectOnAnchor(offset);
    }
}

TEST_F(Joins, NudgedAloneItKeepsItsNewPlaceOnItsAnchor) {
    join->SetSelected(true);
    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(pointOf(join, 0), Point(202, 150));
    anchor->MoveBy(0, 10);
    EXPECT_EQ(pointOf(join, 0), Point(202, 160));
    expectOnAnchor(Point(2, 0));
}

TEST_F(Joins, CarriedByAGroupWithItsAnchorItEndsOnIt) {
    auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(&d);
    g->Members()->AddDControl(join);
    g->Members()->AddDControl(anchor);
    g->MoveBy(30, 20);
    EXPECT_EQ(anchor->Left(), 130);
    EXPECT_EQ(pointOf(join, 0), Point(230, 170));
    expectOnAnchor();
    g->SetAngle(90);
    expectOnAnchor();
}

TEST_F(Joins, ThePageShiftedIntoViewLeavesItOnItsAnchor) {
    TDiagramBlock* other = block(Rect(400, 20, 440, 60));
    other->SetSelected(true);
    // Dropped 10 units above the top: everything comes down by 10.
    MouseDrag(w, client(Point(420, 40)), client(Point(420, 10)));
    EXPECT_EQ(other->Top(), 0);
    EXPECT_EQ(anchor->Top(), 110);
    EXPECT_EQ(pointOf(join, 0), Point(200, 160));
    expectOnAnchor();
    // It went with its anchor: where it stands on it is unchanged, and it
    // follows the anchor's next move there.
    anchor->MoveBy(0, 10);
    EXPECT_EQ(pointOf(join, 0), Point(200, 170));
    expectOnAnchor();
}

TEST_F(Joins, ReadBackAboveTheTopItEndsOnItsAnchor) {
    block(Rect(400, -40, 440, 0));
    QTemporaryDir dir;
    const std::string file = dir.filePath("joins.dgr").toStdString();
    d.SaveToFile(file);
    d.Clear();
    join = nullptr;
    d.LoadFromFile(file);
    for (int i = 0; i < d.DControlCount(); ++i) {
        if (auto* j = dynamic_cast<TDiagramLineJoin*>(d.GetDControl(i))) join = j;
        if (auto* l = dynamic_cast<TDiagramLine*>(d.GetDControl(i))) line = l;
    }
    ASSERT_NE(join, nullptr);
    ASSERT_NE(join->Anchor(), nullptr);
    EXPECT_EQ(pointOf(join->Anchor(), 0), Point(200, 190)) << "the page came down by 40";
    EXPECT_EQ(pointOf(join, 0), Point(200, 190));
    expectOnAnchor();
}

TEST_F(Joins, PastedWithItsAnchorItEndsOnIt) {
    QGuiApplication::clipboard()->clear();
    // Read after the join, the anchor is placed after it.
    d.BringToFront(anchor);
    anchor->SetSelected(true);
    join->SetSelected(true);
    d.CopyToClipboard();
    d.PasteFromClipboard();
    TDiagramLineJoin* pasted = nullptr;
    for (int i = 0; i < d.DControlCount(); ++i)
        if (auto* j = dynamic_cast<TDiagramLineJoin*>(d.GetDControl(i)); j && j != join) pasted = j;
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->Anchor(), nullptr);
    EXPECT_NE(pasted->Anchor(), anchor);
    EXPECT_NE(pointOf(pasted, 0), pointOf(join, 0)) << "placed apart from the copied ones";
    EXPECT_EQ(pointOf(pasted, 0), pointOf(pasted->Anchor(), pasted->AnchorIndex()));
    // And it keeps there.
    pasted->Anchor()->MoveBy(5, 5);
    EXPECT_EQ(pointOf(pasted, 0), pointOf(pasted->Anchor(), pasted->AnchorIndex()));
}

TEST_F(Joins, TwoJoinsHangingOnEachOtherMoveAndStop) {
    auto* other =
        static_cast<TDiagramLineJoin*>(d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
    other->SetBounds(290, 290, 20, 20);
    other->SetDiagram(&d);
    other->SetAnchor(join);
    other->SetAnchorIndex(0);
    join->SetAnchor(other);
    join->SetAnchorIndex(0);
    other->MoveBy(10, 0);
    join->SetSelected(true);
    other->SetSelected(true);
    QTest::keyClick(w, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(pointOf(other, 0).Y - pointOf(join, 0).Y, 150) << "one above the other still";
}

// A join, or a polygon block, moved by code is told of its move after the
// canvas said it changed: a handler told of the change frees it, or
// everything, and the join's or polygon's own follow-up reads nothing more.
TEST_F(Joins, FreedByAHandlerAsItIsMovedByCodeItReadsNothingMore) {
    for (bool polygon : {false, true})
        for (bool clear : {false, true}) {
            SCOPED_TRACE(std::string(polygon ? "a polygon block" : "a join") +
                         (clear ? ", Clear" : ", freed"));
            if (d.DControlCount() == 0) placeJoin();
            TCustomDiagramBlock* moved = join;
            if (polygon) {
                moved = static_cast<TCustomDiagramBlock*>(
                    d.CreateDControl(TPolygonBlock::StaticClass(), ""));
                moved->SetBounds(300, 100, 60, 40);
                moved->SetDiagram(&d);
            }
            TFreeWatch watch{moved};
            bool acted = false;
            d.OnModified = [&](TObject*) {
                if (acted) return;
                acted = true;
                if (clear)
                    d.Clear();
                else
                    d.FreeDControl(moved);
            };
            moved->MoveBy(15, 10);
            d.OnModified = nullptr;
            EXPECT_TRUE(acted);
            EXPECT_TRUE(watch.Freed(moved));
            for (int i = 0; i < d.DControlCount(); ++i)
                EXPECT_EQ(d.GetDControl(i)->Diagram(), &d);
            d.Clear();
        }
}

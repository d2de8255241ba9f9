// Side lines, arcs and poly lines placed and edited with real mouse events
// on a shown canvas.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "platform/QtControl.h"
#include "platform/Screen.h"

namespace {

using Pts = std::vector<TPoint>;

struct CurveMouse : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);

    void SetUp() override {
        d.SetBounds(0, 0, 500, 400);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    void TearDown() override { Screen()->SetCursor(crDefault); }

    QPoint client(TPoint p) const {
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    void move(QPoint p) { MouseMoveTo(w, p); }
    void drag(QPoint from, QPoint to) { MouseDrag(w, from, to); }
    // A block whose left (0) and right (1) link points face out.
    TDiagramBlock* block(TRect r) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->LinkPoints()->AddLinkPoint(0, 50, aoLeft);
        b->LinkPoints()->AddLinkPoint(100, 50, aoRight);
        b->SetDiagram(&d);
        return b;
    }
};

} // namespace

TEST_F(CurveMouse, ASideLineDrawnFromLinkPointToLinkPointIsRoutedBetweenThem) {
    TDiagramBlock* a = block(Rect(40, 40, 140, 100));   // right link at (140, 70)
    TDiagramBlock* b = block(Rect(300, 200, 400, 260)); // left link at (300, 230)
    ASSERT_EQ(d.BeginInsert("TDiagramSideLine"), esInsertPending);
    drag(client(Point(140, 70)), client(Point(300, 230)));
    ASSERT_EQ(d.LinkCount(), 1);
    auto* l = dynamic_cast<TDiagramSideLine*>(d.GetLink(0));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->SourceLinkPoint()->AnchorLink(), a->LinkPoints()->Items(1));
    EXPECT_EQ(l->TargetLinkPoint()->AnchorLink(), b->LinkPoints()->Items(0));
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{140, 70}, {215, 150}, {300, 230}}));
    EXPECT_EQ(l->Orientation1(), aoHorz);

    // Dragging its middle handle 30 to the right shifts the vertical
    // segment; when the last block moves, the first end's stub still
    // reaches the shifted segment.
    const QPoint middle = client(Point(215, 150));
    drag(middle, middle + QPoint(30, 0));
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{140, 70}, {245, 150}, {300, 230}}));
    l->SetSelected(false);
    b->SetBounds(320, 220, 100, 60);
    l->UpdatePoints(l->Handles());
    EXPECT_EQ(l->PathPoints(), (TPointXArray{{140, 70}, {245, 70}, {245, 250}, {320, 250}}));
}

TEST_F(CurveMouse, APolyLineIsPlacedClickByClickAndFinishedWithADoubleClick) {
    ASSERT_EQ(d.BeginInsert("TDiagramPolyLine"), esPointInsertPending);
    for (TPoint p : {Point(50, 50), Point(150, 50)}) {
        move(client(p));
        QTest::mouseClick(w, Qt::LeftButton, {}, client(p));
    }
    const QPoint last = client(Point(150, 150));
    move(last);
    QTest::mouseClick(w, Qt::LeftButton, {}, last);
    QTest::mouseDClick(w, Qt::LeftButton, {}, last);
    QTest::mouseRelease(w, Qt::LeftButton, {}, last);
    EXPECT_EQ(d.EditState(), esIdle);
    ASSERT_EQ(d.LinkCount(), 1);
    auto* l = dynamic_cast<TDiagramPolyLine*>(d.GetLink(0));
    ASSERT_TRUE(l);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{50, 50}, {150, 50}, {150, 150}}));
    EXPECT_EQ(l->LinkPoints()->Count(), 2);
}

TEST_F(CurveMouse, AnArcDrawnOutGetsItsApexAQuarterChordBeside) {
    ASSERT_EQ(d.BeginInsert("TDiagramArc"), esInsertPending);
    drag(client(Point(100, 200)), client(Point(300, 200)));
    ASSERT_EQ(d.LinkCount(), 1);
    auto* l = dynamic_cast<TDiagramArc*>(d.GetLink(0));
    ASSERT_TRUE(l);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{100, 200}, {200, 150}, {300, 200}}));
    // A click on the curve selects it; its apex is high above the chord.
    l->SetSelected(false);
    QTest::mouseClick(w, Qt::LeftButton, {}, client(Point(200, 150)));
    EXPECT_TRUE(l->IsSelected());
}

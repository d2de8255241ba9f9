// The handles of a selected polygon under the mouse: a point drags, whatever
// size handle sits on it, and the rotate handle of the second handle style
// stands over the polygon's rotation centre.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "CanvasMouse.h"
#include "DiagramFixtures.h"
#include "diagram/Diagram.h"
#include "platform/QtControl.h"

namespace {

using Pts = std::vector<TPoint>;

struct PolygonHandles : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);

    void SetUp() override {
        d.SetBounds(0, 0, 500, 400);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    void click(QPoint p) {
        MouseMoveTo(w, p);
        QTest::mouseClick(w, Qt::LeftButton, {}, p);
    }
    // Placed point by point with the mouse, as a user does.
    TPolygonBlock* polygon(const Pts& points) {
        EXPECT_EQ(d.BeginInsert("TPolygonBlock"), esPointInsertPending);
        auto* p = static_cast<TPolygonBlock*>(d.InsertControl());
        for (TPoint q : points)
            click(QPoint(q.X, q.Y));
        const QPoint last(points.back().X, points.back().Y);
        QTest::mouseDClick(w, Qt::LeftButton, {}, last);
        QTest::mouseRelease(w, Qt::LeftButton, {}, last);
        return p;
    }
    static Pts pointsOf(const TCustomPolygonBlock& p) {
        Pts out;
        for (int i = 0; i < p.Polygon()->Count(); ++i)
            out.push_back(p.Polygon()->Items(i)->GetPoint());
        return out;
    }
    QPoint client(TStretchHandle* h) const {
        TPoint p;
        h->GetPosition(p);
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
};

} // namespace

TEST_F(PolygonHandles, EveryPointOfTheTriangleDragsWhereASizeHandleSitsOnIt) {
    const Pts triangle = {{10, 10}, {110, 10}, {60, 90}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TPolygonBlock* p = polygon(triangle);
        ASSERT_EQ(pointsOf(*p), triangle);
        p->SetSelected(true);
        // A size handle (1, 3 or 6) stands on each point.
        const QPoint at(triangle[size_t(i)].X, triangle[size_t(i)].Y);
        TStretchHandle* found = d.FindHandleAt(Point(at.x(), at.y()), true);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, p->Polygon()->Items(i)->Handle());

        MouseDrag(w, at, at + QPoint(7, 13));
        Pts want = triangle;
        want[size_t(i)] = Point(want[size_t(i)].X + 7, want[size_t(i)].Y + 13);
        EXPECT_EQ(pointsOf(*p), want);
        d.Clear();
    }
}

TEST_F(PolygonHandles, TheRotateHandleOfTheSecondStyleStandsOverTheCentre) {
    d.SetHandlesStyle(hsVisio);
    TPolygonBlock* p = polygon({{50, 100}, {250, 100}, {150, 180}});
    ASSERT_EQ(p->BlockRect(), Rect(50, 100, 250, 180));
    p->SetSelected(true);
    TStretchHandle* rotate = p->Handles()->RotateHandle();
    ASSERT_NE(rotate, nullptr);
    TPoint centre, handle;
    p->Handles()->FindByData(10)->GetPosition(centre);
    rotate->GetPosition(handle);
    EXPECT_EQ(centre, Point(150, 140));
    EXPECT_EQ(handle.X, 150);
    EXPECT_LT(handle.Y, 100) << "above the polygon";

    // Dragged round to the right of the centre: a quarter turn.
    const QPoint from = client(rotate);
    MouseDrag(w, from, QPoint(150 + (140 - from.y()), 140));
    EXPECT_EQ(p->Angle(), 90);
}

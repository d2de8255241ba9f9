// Polygon blocks (placed point by point, their points filling the block's
// rectangle through moves, resizes and point drags) and line joins (a link
// point of their own that follows what it hangs on).
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "CanvasMouse.h"
#include "DiagramFixtures.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/QtControl.h"
#include "platform/RecordingCanvas.h"

namespace {

// Collects the polygon's points in list order, so a whole polygon can be compared with an expected
// vector in one assertion.
std::vector<TPoint> pointsOf(const TCustomPolygonBlock& p) {
    std::vector<TPoint> out;
    for (int i = 0; i < p.Polygon()->Count(); ++i)
        out.push_back(p.Polygon()->Items(i)->GetPoint());
    return out;
}

// Counts the handles whose Data() is -1, which the tests take as the per-point handles, apart from
// the block's own handles such as the one FindByData(5) finds.
int pointHandles(const TCustomPolygonBlock& p) {
    int n = 0;
    for (int i = 0; i < p.Handles()->Count(); ++i)
        if (p.Handles()->Items(i)->Data() == -1) ++n;
    return n;
}

// The form owns the canvas, and the canvas's window is shown so that the mouse helpers reach a
// widget that can take input.
struct Polygons : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);

    void SetUp() override {
        d.SetBounds(0, 0, 500, 400);
        w->window()->show();
        // Mouse events sent before the window is exposed may not reach the canvas, so the fixture
        // waits for exposure before any test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    void move(QPoint p) { MouseMoveTo(w, p); }
    // Moves the pointer to the point before pressing, so the canvas gets a move event there before
    // the press and release.
    void click(QPoint p) {
        move(p);
        QTest::mouseClick(w, Qt::LeftButton, {}, p);
    }
    void drag(QPoint from, QPoint to) { MouseDrag(w, from, to); }
    // The triangle of the examples, placed by hand.
    TPolygonBlock* triangle() {
        // BeginInsert reports that a polygon is placed point by point: each click adds a point,
        // and the double click at the last point, followed by the release, ends the placing.
        EXPECT_EQ(d.BeginInsert("TPolygonBlock"), esPointInsertPending);
        auto* p = static_cast<TPolygonBlock*>(d.InsertControl());
        click(QPoint(10, 10));
        click(QPoint(110, 10));
        click(QPoint(60, 90));
        QTest::mouseDClick(w, Qt::LeftButton, {}, QPoint(60, 90));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(60, 90));
        return p;
    }
    // Handle positions are in canvas units, while QTest sends client coordinates, so each position
    // goes through CanvasToClient.
    QPoint at(TStretchHandle* h) {
        TPoint p;
        h->GetPosition(p);
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    TStretchHandle* pointHandle(TCustomPolygonBlock* p, int i) {
        return p->Polygon()->Items(i)->Handle();
    }
    // Applies a handle drag directly with dmApply, bypassing the mouse, so the delta reaches the
    // block exactly in canvas units.
    void handleDrag(TCustomPolygonBlock* p, TStretchHandle* h, TPoint delta) {
        THandleDragInfo info;
        info.Handle = h;
        info.Delta = delta;
        info.Mode = dmApply;
        p->UpdateHandleDrag(info);
    }
};

} // namespace

TEST_F(Polygons, InsertedByHandThenResizedAndDragged) {
    TPolygonBlock* p = triangle();
    ASSERT_EQ(p->Diagram(), &d);
    EXPECT_EQ(pointsOf(*p), (std::vector<TPoint>{Point(10, 10), Point(110, 10), Point(60, 90)}));
    // The block's rectangle is the bounding box of the clicked points: x runs from 10 to 110 and y
    // from 10 to 90.
    EXPECT_EQ(p->BlockRect(), Rect(10, 10, 110, 90));
    EXPECT_EQ(pointHandles(*p), 3);
    EXPECT_TRUE(p->Handles()->FindByData(5)) << "and the block's own handles";
    // The rotation centre is an offset from the block's top-left corner: half the 100 by 80
    // rectangle gives (50, 40), not the absolute point (60, 50).
    EXPECT_EQ(p->RotationCenter().X, 50);
    EXPECT_EQ(p->RotationCenter().Y, 40);

    // The bottom-right handle to (210, 90): the points scale with the block.
    drag(at(p->Handles()->FindByData(5)), QPoint(210, 90));
    EXPECT_EQ(p->BlockRect(), Rect(10, 10, 210, 90));
    EXPECT_EQ(pointsOf(*p), (std::vector<TPoint>{Point(10, 10), Point(210, 10), Point(110, 90)}));
    EXPECT_EQ(p->RotationCenter().X, 100);
    EXPECT_EQ(p->RotationCenter().Y, 40);
}

TEST_F(Polygons, APointDraggedByItsHandleResetsTheRectangle) {
    TPolygonBlock* p = triangle();
    // Moving point 2 down by 20 puts it at (60, 110). The rectangle's bottom grows to 110, and the
    // centre's y becomes half the new height of 100, which is 50.
    drag(at(pointHandle(p, 2)), at(pointHandle(p, 2)) + QPoint(0, 20));
    EXPECT_EQ(pointsOf(*p), (std::vector<TPoint>{Point(10, 10), Point(110, 10), Point(60, 110)}));
    EXPECT_EQ(p->BlockRect(), Rect(10, 10, 110, 110));
    EXPECT_EQ(p->RotationCenter().X, 50);
    EXPECT_EQ(p->RotationCenter().Y, 50);
    EXPECT_EQ(pointHandles(*p), 3);
}

TEST_F(Polygons, TheRotationCentreIsAnOffsetInDiagramUnits) {
    TPolygonBlock* p = triangle();
    d.SetHandlesStyle(hsVisio);
    TStretchHandle* centre = p->Handles()->RotCenterHandle();
    ASSERT_NE(centre, nullptr);
    TPoint c;
    centre->GetPosition(c);
    // The handle is drawn at the top-left corner plus the offset, (10+50, 10+40). After a drag of
    // 10 in x, the stored offset reads (60, 40).
    EXPECT_EQ(c, Point(60, 50));
    handleDrag(p, centre, Point(10, 0));
    EXPECT_EQ(p->RotationCenter().X, 60);
    EXPECT_EQ(p->RotationCenter().Y, 40);
}

TEST_F(Polygons, DraggingAPointOfATurnedPolygonLeavesTheOthersWhereTheyAreDrawn) {
    TPolygonBlock* p = triangle();
    p->SetAngle(30);
    // With GDI+ off, GetOutlinePoints returns the drawn, turned outline. The four points are the
    // three corners plus a point that closes the shape.
    p->SetGdiPlusEnabled(false);
    TPointArray before;
    p->GetOutlinePoints(before);
    // A drag on a turned block is given in drawn terms, so only point 2 moves, by (15, 25) on
    // screen. The other points stay within a pixel of where they were drawn.
    handleDrag(p, pointHandle(p, 2), Point(15, 25));
    TPointArray after;
    p->GetOutlinePoints(after);
    ASSERT_EQ(after.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_NEAR(after[size_t(i)].X, before[size_t(i)].X, 1) << i;
        EXPECT_NEAR(after[size_t(i)].Y, before[size_t(i)].Y, 1) << i;
    }
    EXPECT_NEAR(after[2].X, before[2].X + 15, 1);
    EXPECT_NEAR(after[2].Y, before[2].Y + 25, 1);
    TPoint h;
    pointHandle(p, 2)->GetPosition(h);
    EXPECT_NEAR(h.X, after[2].X, 1) << "the handle sits on the drawn point";
    EXPECT_NEAR(h.Y, after[2].Y, 1);
}

TEST_F(Polygons, MovingATurnedPolygonShowsATurnedOutline) {
    TPolygonBlock* p = triangle();
    p->SetAngle(30);
    TRecordingCanvas canvas(500, 400);
    TControlMoveInfo info;
    info.Canvas = &canvas;
    info.Mode = dmDraw;
    info.Delta = Point(40, 0);
    // In dmDraw mode UpdateMove draws a preview instead of moving the block: one closed polygon,
    // shifted by the delta and drawn with pmNot, so drawing it again erases it.
    p->UpdateMove(info);
    const auto polys = canvas.CallsOf("Polygon");
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].Points.size(), 4u) << "closed";
    TPointArray turned;
    p->SetGdiPlusEnabled(false);
    p->GetOutlinePoints(turned);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(polys[0].Points[i].X, turned[i].X + 40) << i;
        EXPECT_EQ(polys[0].Points[i].Y, turned[i].Y) << i;
    }
    EXPECT_EQ(polys[0].PenMode, pmNot);
    info.Mode = dmApply;
    // In dmApply mode the block itself moves 40 to the right: the rectangle goes from 10..110 to
    // 50..150, and the first point goes from (10, 10) to (50, 10).
    p->UpdateMove(info);
    EXPECT_EQ(p->BlockRect(), Rect(50, 10, 150, 90));
    EXPECT_EQ(pointsOf(*p)[0], Point(50, 10));
}

TEST_F(Polygons, PaintedAndHitAsTheTriangle) {
    TPolygonBlock* p = triangle();
    p->SetColor(clBlue);
    // Giving the selection the same colour keeps the pixel checks independent of whether the block
    // is selected.
    p->SetSelColor(clBlue);
    d.UnselectAll();
    const std::unique_ptr<TBitmap> bmp = d.RenderBitmap(0);
    EXPECT_EQ(bmp->Canvas()->Pixels(60, 40), clBlue) << "inside";
    // At y = 80 the left edge of the triangle, from (10, 10) to (60, 90), lies at x = 10 +
    // 50*70/80, about 53.75, so x = 20 falls outside the triangle.
    EXPECT_EQ(bmp->Canvas()->Pixels(20, 80), clWhite) << "inside the rectangle, outside the triangle";
    // Hit by its path, or by its outline points when drawn without GDI+.
    for (bool gdiPlus : {true, false}) {
        SCOPED_TRACE(gdiPlus ? "GDI+" : "GDI");
        p->SetGdiPlusEnabled(gdiPlus);
        EXPECT_TRUE(p->HitTest(Point(60, 40)));
        EXPECT_FALSE(p->HitTest(Point(20, 80)));
    }
}

TEST_F(Polygons, WithoutPointsNothingOverflows) {
    // A polygon with no points: resizing it must not index into its empty point list.
    auto* p = static_cast<TPolygonBlock*>(d.CreateDControl(TPolygonBlock::StaticClass(), ""));
    p->SetBounds(10, 10, 100, 100);
    p->SetDiagram(&d);
    p->SetBounds(20, 20, 50, 50);
    // The design rectangle keeps the first bounds, 100 by 100, but the handles follow the new
    // bounds: 20 + 50 puts the corner at (70, 70).
    EXPECT_EQ(p->Drawer().DesignRect, Rect(0, 0, 100, 100));
    p->SetSelected(true);
    TRecordingCanvas canvas(500, 400);
    d.PaintForTarget(canvas, ptScreen);
    TPoint corner;
    p->Handles()->FindByData(5)->GetPosition(corner);
    EXPECT_EQ(corner, Point(70, 70)) << "its handles stay on its rectangle";
}

TEST_F(Polygons, ReadBackWithItsPointsAndItsCentreInTheMiddle) {
    TPolygonBlock* p = triangle();
    d.SetHandlesStyle(hsVisio);
    handleDrag(p, p->Handles()->RotCenterHandle(), Point(10, 0));
    p->SetAngle(5);
    TMemoryStream s;
    d.SaveToStream(s, true);
    // The stream is read as text, so the checks below look for exact property lines and their
    // indentation.
    const std::string doc(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
    EXPECT_NE(doc.find("    Polygon = <\r\n      item\r\n        X = 10\r\n        Y = 10\r\n      end"),
              std::string::npos);
    EXPECT_EQ(doc.find("Shape ="), std::string::npos);

    TTestForm other;
    s.SetPosition(0);
    other.diagram->LoadFromStream(s, true);
    auto* q = dynamic_cast<TPolygonBlock*>(other.diagram->GetDControl(0));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(pointsOf(*q), pointsOf(*p));
    EXPECT_EQ(q->BlockRect(), p->BlockRect());
    // The rotation centre is not saved, so the loaded block has the default half-size offset
    // rather than the dragged (60, 40).
    EXPECT_EQ(q->RotationCenter().X, 50) << "the centre is not stored";
    EXPECT_EQ(q->RotationCenter().Y, 40);
    EXPECT_EQ(pointHandles(*q), 3);
}

// --- line joins ----------------------------------------------------------------

TEST_F(Polygons, ALineJoinFollowsItsAnchorAndCarriesItsLines) {
    auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    b->SetBounds(100, 100, 100, 100);
    // The link point's arguments are percentages of the block's size: 100% of the width and 50% of
    // the height give the canvas point (200, 150).
    TLinkPoint* right = b->LinkPoints()->AddLinkPoint(100, 50);
    b->SetDiagram(&d);
    auto* j = static_cast<TDiagramLineJoin*>(d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
    j->SetBounds(240, 140, 20, 20);
    j->SetDiagram(&d);
    EXPECT_EQ(j->Restrictions(), (TControlRestrictions{crNoResize, crNoRotation, crNoEdit}));
    ASSERT_EQ(j->LinkPoints()->Count(), 1);
    TPoint mid;
    j->LinkPoints()->Items(0)->GetPosition(mid);
    // A join has one link point, at its middle: 240 + 10 and 140 + 10.
    EXPECT_EQ(mid, Point(250, 150));

    std::vector<TDiagramLine*> lines;
    for (TPoint from : {Point(400, 50), Point(400, 150), Point(400, 250)}) {
        auto* l = static_cast<TDiagramLine*>(d.CreateDControl(TDiagramLine::StaticClass(), ""));
        l->SetDiagram(&d);
        TLineEnds ends;
        ends.SourcePoint = from;
        ends.TargetPoint = mid;
        l->BuildHandles(l->Handles(), ends);
        // EnsureLinkPoints must run before Items(1) is read, because the line's target link point
        // is what gets anchored to the join.
        l->EnsureLinkPoints();
        l->LinkPoints()->Items(1)->AnchorTo(j->LinkPoints()->Items(0));
        lines.push_back(l);
    }
    j->SetAnchor(b);
    j->SetAnchorIndex(right->Index());
    // Anchoring does not move the join. It only ties the join to the block's right link point at
    // (200, 150).
    EXPECT_EQ(j->AnchorPosition(), Point(200, 150));

    // Each move of the block shifts the join by the same step, and every line's last handle
    // follows the join's point. After both steps the join sits at 240+30 and 140+20.
    for (TPoint step : {Point(30, 0), Point(0, 20)}) {
        const TRect before = j->BlockRect();
        b->MoveBy(step.X, step.Y);
        EXPECT_EQ(j->Left(), before.Left + step.X);
        EXPECT_EQ(j->Top(), before.Top + step.Y);
        j->LinkPoints()->Items(0)->GetPosition(mid);
        for (TDiagramLine* l : lines) {
            TPoint e;
            l->Handles()->Items(l->Handles()->Count() - 1)->GetPosition(e);
            EXPECT_EQ(e, mid);
        }
    }
    EXPECT_EQ(j->BlockRect(), Rect(270, 160, 290, 180));

    // The block gone, the join is released where it stands.
    d.FreeDControl(b);
    // Freeing the anchor block clears the join's Anchor and leaves the join where it stood.
    EXPECT_EQ(j->Anchor(), nullptr);
    EXPECT_EQ(j->BlockRect(), Rect(270, 160, 290, 180));
}

TEST_F(Polygons, ALineJoinIsWrittenWithItsAnchorOnItself) {
    auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    b->SetName("Anchor1");
    b->SetBounds(100, 100, 100, 100);
    b->LinkPoints()->AddLinkPoint(100, 50);
    b->SetDiagram(&d);
    auto* j = static_cast<TDiagramLineJoin*>(d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
    j->SetBounds(240, 140, 20, 20);
    j->SetDiagram(&d);
    j->SetAnchorIndex(0);
    j->SetAnchor(b);
    j->SetOrientation(aoRight);
    TMemoryStream s;
    d.SaveToStream(s, true);
    const std::string doc(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
    // The check starts at the join's object header, so the Anchor, AnchorIndex and Orientation
    // lines must follow it in that order, and no LinkPoints property may appear after it.
    const size_t at = doc.find(": TDiagramLineJoin");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(doc.find("    Anchor = Anchor1\r\n    AnchorIndex = 0\r\n    Orientation = aoRight\r\n",
                       at),
              std::string::npos);
    EXPECT_EQ(doc.find("LinkPoints", at), std::string::npos);

    TTestForm other;
    s.SetPosition(0);
    other.diagram->LoadFromStream(s, true);
    auto* k = dynamic_cast<TDiagramLineJoin*>(other.diagram->GetDControl(1));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->Anchor(), other.diagram->GetDControl(0));
    EXPECT_EQ(k->Orientation(), aoRight);
    // After loading, Anchor resolves by name to control 0, so moving that block by 10 moves the
    // join's left edge from 240 to 250.
    other.diagram->GetDControl(0)->MoveBy(10, 0);
    EXPECT_EQ(k->Left(), 250);
}

TEST(DiagramRegistry, PolygonsAndJoinsAreStandardKinds) {
    const TRegDControl* join = RegDControls().FindByID("TDiagramLineJoin");
    const TRegDControl* polygon = RegDControls().FindByID("TPolygonBlock");
    ASSERT_NE(join, nullptr);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(join->DControlClass, &TDiagramLineJoin::StaticClass());
    EXPECT_EQ(polygon->Caption, "Polygon");
    EXPECT_EQ(polygon->Category, "");
    // Registration order puts the join at index 1 of the registry.
    EXPECT_EQ(RegDControls().Items(1), join) << "right after the plain block";
}

TEST_F(Polygons, ASideLineLeavesAJoinTheWayTheJoinFaces) {
    struct Case {
        TAnchorOrientation facing;
        TPoint leaving;
    } cases[] = {{aoRight, Point(1, 0)}, {aoDown, Point(0, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        TTestForm form;
        TDiagram& dd = *form.diagram;
        auto* j =
            static_cast<TDiagramLineJoin*>(dd.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
        j->SetBounds(190, 190, 20, 20);
        j->SetDiagram(&dd);
        auto* b = static_cast<TDiagramBlock*>(dd.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(290, 250, 20, 20);
        b->SetDiagram(&dd);
        TLinkPoint* top = b->LinkPoints()->AddLinkPoint(50, 0, aoUp);
        auto* l = form.CreateComponent<TDiagramSideLine>();
        l->SetDiagram(&dd);
        l->SourceLinkPoint()->AnchorTo(j->LinkPoints()->Items(0));
        l->TargetLinkPoint()->AnchorTo(top);
        // The direction counts from the next routing on.
        j->SetOrientation(c.facing);
        // The handles are cleared and rebuilt so that the line is routed again and picks up the
        // new orientation.
        l->Handles()->Clear();
        l->EnsureHandles();
        l->UpdateAnchoredEnds();
        l->UpdatePoints(l->Handles());
        ASSERT_GE(l->PathPoints().size(), 3u);
        EXPECT_EQ(RoundFloatPoint(l->PathPoints()[0]), Point(200, 200));
        const TPoint turn = RoundFloatPoint(l->PathPoints()[1]);
        // Each axis becomes -1, 0 or 1 by comparing with the start (200, 200). A first turn at
        // (260, 200), for example, gives (1, 0).
        const TPoint way = Point((turn.X > 200) - (turn.X < 200), (turn.Y > 200) - (turn.Y < 200));
        EXPECT_EQ(way, c.leaving);
    }
}

TEST_F(Polygons, EveryPointKeepsOneHandleOfItsOwnThroughReplacingAndDeleting) {
    TPolygonBlock* p = triangle();
    auto expectOwnHandles = [&](int points) {
        ASSERT_EQ(p->Polygon()->Count(), points);
        EXPECT_EQ(pointHandles(*p), points);
        for (int i = 0; i < points; ++i) {
            TStretchHandle* h = pointHandle(p, i);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(p->Polygon()->FindPointByHandle(h), p->Polygon()->Items(i));
        }
    };
    expectOwnHandles(3);

    // A new list of points: the old handles go, each new point gets one.
    TPolygonPoints square;
    for (TPoint q : {Point(0, 0), Point(100, 0), Point(100, 100), Point(0, 100)})
        square.AddPoint(q.X, q.Y);
    TStretchHandle* old = pointHandle(p, 0);
    // Assigning a new list of points drops the old handles from the look-up. UpdatePolygon then
    // gives each of the four new points a handle.
    p->Polygon()->Assign(&square);
    EXPECT_EQ(p->Polygon()->FindPointByHandle(old), nullptr);
    p->UpdatePolygon();
    expectOwnHandles(4);

    // A handle deleted from the block's list is no point's any more.
    TStretchHandle* second = pointHandle(p, 1);
    // Deleting a handle from the block's list clears the point's handle. UpdatePolygon gives the
    // point a new one.
    p->Handles()->Delete(second->Index());
    EXPECT_EQ(pointHandle(p, 1), nullptr);
    EXPECT_EQ(p->Polygon()->FindPointByHandle(second), nullptr);
    p->UpdatePolygon();
    expectOwnHandles(4);

    // A point deleted takes its handle off the look-up; the block then
    // drops the handle.
    TStretchHandle* third = pointHandle(p, 2);
    // Deleting point 2 removes its handle from the look-up. UpdatePolygon drops that handle, which
    // leaves three points, each with one handle.
    p->Polygon()->Delete(2);
    EXPECT_EQ(p->Polygon()->FindPointByHandle(third), nullptr);
    p->UpdatePolygon();
    expectOwnHandles(3);
    d.FreeDControl(p);
}

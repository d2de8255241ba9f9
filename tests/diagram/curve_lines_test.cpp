// Arcs, Bezier curves and poly lines: their handles as the ends change,
// their paths, curves whose ends meet, and the poly line placed point by
// point.
#include <gtest/gtest.h>

#include <cmath>

#include "LineFixtures.h"
#include "platform/RecordingCanvas.h"

namespace {

using Pts = std::vector<TPoint>;
using FPts = std::vector<TPointX>;

FPts handleFloats(TStretchHandles* h) {
    FPts out;
    for (int i = 0; i < h->Count(); ++i)
        out.push_back(h->Items(i)->GetOrPoint());
    return out;
}

void expectNear(TPointX a, TPointX b, double tol, const char* what = "") {
    EXPECT_NEAR(a.X, b.X, tol) << what;
    EXPECT_NEAR(a.Y, b.Y, tol) << what;
}

// Drags handle i of the line by delta through the line's drag steps.
void dragHandle(TCustomDiagramLine* l, int i, TPoint delta) {
    l->StartHandleDrag();
    THandleDragInfo drag;
    drag.Handle = l->Handles()->Items(i);
    drag.Delta = delta;
    drag.Mode = dmDraw;
    l->UpdateHandleDrag(drag);
    drag.Mode = dmApply;
    l->UpdateHandleDrag(drag);
}

// The apex's distance from the perpendicular bisector of the chord.
double offBisector(TCustomDiagramLine* l) {
    const FPts h = handleFloats(l->Handles());
    const double mx = (h[0].X + h[2].X) / 2, my = (h[0].Y + h[2].Y) / 2;
    const double cx = h[2].X - h[0].X, cy = h[2].Y - h[0].Y;
    return ((h[1].X - mx) * cx + (h[1].Y - my) * cy) / std::hypot(cx, cy);
}

// The canvas keeps its elements on the page: the lines put on it stay at
// positive coordinates.
struct CurveFixture : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    template <class T> T* add(TPoint a = Point(100, 100), TPoint b = Point(200, 150)) {
        T* l = f.CreateComponent<T>();
        TLineEnds ends;
        ends.SourcePoint = a;
        ends.TargetPoint = b;
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(&d);
        return l;
    }
};

} // namespace

TEST_F(CurveFixture, ANewArcIsAParabolaThroughItsThreeHandles) {
    TDiagramArc a;
    EXPECT_EQ(a.ArcType(), atParabolic);
    EXPECT_EQ(a.LineStyle(), lsParabolicArc);
    EXPECT_EQ(handleFloats(a.Handles()),
              (FPts{FloatPoint(50, 50), FloatPoint(87.5, 62.5), FloatPoint(100, 100)}));
    a.UpdatePoints(a.Handles());
    const TPointXArray& p = a.PathPoints();
    ASSERT_EQ(p.size(), 100u);
    expectNear(p.front(), FloatPoint(50, 50), 1e-3);
    expectNear(p.back(), FloatPoint(100, 100), 1e-3);
    // The apex lies on the curve: some sample comes within half a unit.
    double nearest = 1e9;
    for (TPointX q : p)
        nearest = std::min(nearest, Distance(q.X, q.Y, 87.5, 62.5));
    EXPECT_LT(nearest, 0.5);
    EXPECT_EQ(a.TextCells()->Count(), 1);
    EXPECT_EQ(a.CellLayout(), 1);
}

TEST_F(CurveFixture, TheApexMovesOnlyAlongTheChordsBisector) {
    auto* a = add<TDiagramArc>(Point(100, 100), Point(200, 100));
    ASSERT_EQ(handlePoints(a->Handles()), (Pts{{100, 100}, {150, 75}, {200, 100}}));
    // Along the chord: no move.
    dragHandle(a, 1, Point(20, 0));
    expectNear(a->Handles()->Items(1)->GetOrPoint(), FloatPoint(150, 75), 1e-3);
    // Across it: the apex slides along the bisector by the crossing part.
    dragHandle(a, 1, Point(7, 10));
    expectNear(a->Handles()->Items(1)->GetOrPoint(), FloatPoint(150, 85), 1e-3);
    // On a slanted chord too; the dragged point is rounded first.
    auto* s = add<TDiagramArc>(Point(100, 100), Point(200, 200));
    expectNear(s->Handles()->Items(1)->GetOrPoint(), FloatPoint(175, 125), 1e-3);
    dragHandle(s, 1, Point(30, 30));
    EXPECT_NEAR(offBisector(s), 0, 1e-3);
    expectNear(s->Handles()->Items(1)->GetOrPoint(), FloatPoint(175, 125), 0.75);
    dragHandle(s, 1, Point(-20, 20));
    EXPECT_NEAR(offBisector(s), 0, 1e-3);
    expectNear(s->Handles()->Items(1)->GetOrPoint(), FloatPoint(155, 145), 0.75);
}

TEST_F(CurveFixture, EndMovesKeepTheApexDistanceOrTheCircleShape) {
    // Parabola: the apex keeps its signed distance beside the new chord's
    // middle.
    auto* a = add<TDiagramArc>(Point(100, 100), Point(200, 100));
    dragHandle(a, 2, Point(0, 100)); // chord (100,100) -> (200,200)
    expectNear(a->Handles()->Items(1)->GetOrPoint(), FloatPoint(167.678f, 132.322f), 1e-2);

    auto* c = add<TDiagramArc>(Point(100, 100), Point(200, 100));
    c->SetArcType(atCircular);
    EXPECT_EQ(c->LineStyle(), lsCircularArc);
    dragHandle(c, 1, Point(0, 40)); // anywhere: the circle goes through it
    expectNear(c->Handles()->Items(1)->GetOrPoint(), FloatPoint(150, 115), 1e-3);
    // The end goes to (100, 200): the chord turns by 90 degrees and keeps its
    // length; the middle handle turns with it about the start.
    dragHandle(c, 2, Point(-100, 100));
    expectNear(c->Handles()->Items(1)->GetOrPoint(), FloatPoint(85, 150), 1e-2);
    c->UpdatePoints(c->Handles());
    expectNear(c->PathPoints().front(), FloatPoint(100, 100), 1e-2);
    expectNear(c->PathPoints().back(), FloatPoint(100, 200), 1e-2);
}

TEST_F(CurveFixture, SwitchingTheArcTypePutsTheMiddleHandleBack) {
    auto* a = add<TDiagramArc>(Point(100, 100), Point(200, 100));
    dragHandle(a, 1, Point(0, -10));
    ASSERT_EQ(handlePoints(a->Handles()), (Pts{{100, 100}, {150, 65}, {200, 100}}));
    a->SetArcType(atCircular);
    expectNear(a->Handles()->Items(1)->GetOrPoint(), FloatPoint(150, 75), 1e-3);
    a->SetLineStyle(lsLine);
    a->SetArcType(atParabolic); // not an arc style any more: nothing rebuilt
    EXPECT_EQ(a->LineStyle(), lsLine);
    EXPECT_EQ(a->Handles()->Count(), 2);
}

// Handles that give no proper curve still give a short, finite path
// through the handles.
TEST_F(CurveFixture, ArcPathsFallBackToTheHandlesWhereNoCurveFits) {
    struct Case {
        const char* what;
        TArcType type;
        TPointX h0, h1, h2;
    };
    const Case cases[] = {
        {"ends 5 apart", atParabolic, FloatPoint(0, 0), FloatPoint(30, -40), FloatPoint(4, -5)},
        {"ends 5 apart, circle", atCircular, FloatPoint(0, 0), FloatPoint(30, -40),
         FloatPoint(-5, 5)},
        {"middle almost on the chord's line, outside the chord", atCircular, FloatPoint(0, 0),
         FloatPoint(300, 0.01f), FloatPoint(100, 0)},
        {"apex straight above the start", atParabolic, FloatPoint(0, 0), FloatPoint(0, -30),
         FloatPoint(100, 0)},
        {"three in a row", atParabolic, FloatPoint(0, 0), FloatPoint(50, 0), FloatPoint(100, 0)},
    };
    for (const Case& c : cases) {
        TDiagramArc a;
        a.SetArcType(c.type);
        a.Handles()->Items(0)->SetOrPoint(c.h0);
        a.Handles()->Items(1)->SetOrPoint(c.h1);
        a.Handles()->Items(2)->SetOrPoint(c.h2);
        a.UpdatePoints(a.Handles());
        EXPECT_EQ(a.PathPoints(), (TPointXArray{c.h0, c.h1, c.h2})) << c.what;
        TRect r;
        a.GetBoundsRect(r);
        EXPECT_LE(r.Width(), 300) << c.what;
    }
    // A real circle through points near the line, inside the chord.
    TDiagramArc a;
    a.SetArcType(atCircular);
    a.Handles()->Items(0)->SetOrPoint(FloatPoint(0, 0));
    a.Handles()->Items(1)->SetOrPoint(FloatPoint(50, 10));
    a.Handles()->Items(2)->SetOrPoint(FloatPoint(100, 0));
    a.UpdatePoints(a.Handles());
    EXPECT_GT(a.PathPoints().size(), 3u);
    EXPECT_LE(a.PathPoints().size(), size_t(MaxArcPoints));
    TRect r;
    a.GetBoundsRect(r);
    EXPECT_EQ(r, Rect(0, 0, 100, 10));
}

TEST_F(CurveFixture, ANewBezierHasItsControlsAFifthOfTheChordFromTheEnds) {
    TDiagramBezier b;
    EXPECT_EQ(b.LineStyle(), lsBezier);
    EXPECT_EQ(handlePoints(b.Handles()), (Pts{{0, 0}, {10, -20}, {90, 70}, {100, 50}}));
    b.UpdatePoints(b.Handles());
    const TPointXArray& p = b.PathPoints();
    ASSERT_EQ(p.size(), 31u); // Round(22.4 + 114.0 + 22.4) div 5
    expectNear(p.front(), FloatPoint(0, 0), 1e-3);
    expectNear(p.back(), FloatPoint(100, 50), 1e-3);
    EXPECT_EQ(b.TextCells()->Count(), 1);
}

TEST_F(CurveFixture, BezierControlsFollowTheirDragsAndTheChord) {
    auto* b = add<TDiagramBezier>();
    ASSERT_EQ(handlePoints(b->Handles()), (Pts{{100, 100}, {110, 80}, {190, 170}, {200, 150}}));
    dragHandle(b, 2, Point(5, -5));
    EXPECT_EQ(handlePoints(b->Handles()), (Pts{{100, 100}, {110, 80}, {195, 165}, {200, 150}}));
    // The whole line moves: the controls move with it.
    b->SetSelected(true);
    b->StartMove();
    TControlMoveInfo move;
    move.Delta = Point(20, 30);
    move.Mode = dmApply;
    b->UpdateMove(move);
    EXPECT_EQ(handlePoints(b->Handles()), (Pts{{120, 130}, {130, 110}, {215, 195}, {220, 180}}));
    // The end doubles the chord about the start: the controls scale with it.
    dragHandle(b, 3, Point(100, 50));
    EXPECT_EQ(handlePoints(b->Handles()), (Pts{{120, 130}, {140, 90}, {310, 260}, {320, 230}}));
}

// Ends dragged onto one point scale the inner handles by zero: the curve
// keeps them off that point, so that parting the ends again gives back its
// shape, and a Bezier with all four handles on one point still has a path,
// bounds and a hit area there.
TEST_F(CurveFixture, CurvesKeepTheirShapeWhenTheirEndsMeetAndPartAgain) {
    struct Case {
        const char* what;
        TDiagramLineStyle style;
    };
    for (const Case& c : {Case{"parabola", lsParabolicArc}, Case{"circle", lsCircularArc},
                          Case{"bezier", lsBezier}}) {
        auto* l = add<TDiagramLine>();
        l->SetLineStyle(c.style);
        const FPts before = handleFloats(l->Handles());
        const int last = l->Handles()->Count() - 1;
        const TPoint toStart = Point(-100, -50);
        dragHandle(l, last, toStart);
        for (int i = 1; i < last; ++i)
            EXPECT_FALSE(
                SamePoint(RoundFloatPoint(l->Handles()->Items(i)->GetOrPoint()), Point(100, 100)))
                << c.what << " handle " << i;
        l->UpdatePoints(l->Handles());
        EXPECT_GE(l->PathPoints().size(), 2u) << c.what;
        dragHandle(l, last, SubtractPoints(Point(0, 0), toStart));
        const FPts after = handleFloats(l->Handles());
        ASSERT_EQ(after.size(), before.size()) << c.what;
        for (size_t i = 0; i < after.size(); ++i)
            expectNear(after[i], before[i], 1e-3, c.what);
    }

    // All four handles of a Bezier on one point: drawn, hit and bounded
    // there.
    auto* b = add<TDiagramLine>(Point(20, 20), Point(20, 20));
    b->SetLineStyle(lsBezier);
    ASSERT_EQ(handlePoints(b->Handles()), (Pts{{20, 20}, {20, 20}, {20, 20}, {20, 20}}));
    b->UpdatePoints(b->Handles());
    EXPECT_EQ(b->PathPoints().size(), 4u);
    TRect r;
    b->GetBoundsRect(r);
    EXPECT_EQ(r, Rect(20, 20, 20, 20));
    EXPECT_TRUE(b->HitTest(Point(23, 20)));
}

TEST_F(CurveFixture, APolyLineIsPlacedPointByPoint) {
    TDiagramPolyLine l;
    EXPECT_EQ(l.InsertMode(), 1);
    EXPECT_EQ(handlePoints(l.Handles()), (Pts{{0, 0}, {100, 50}}));
    TPointInsertInfo info;
    info.Mode = dmStartPoints;
    info.StartPoint = Point(10, 10);
    l.UpdatePointInsert(info);
    // The rubber band from the last point to the mouse, drawn and erased.
    TRecordingCanvas canvas(100, 100);
    info.Canvas = &canvas;
    info.Mode = dmDraw;
    info.EndPoint = Point(40, 12);
    l.UpdatePointInsert(info);
    EXPECT_EQ(handlePoints(l.PendingHandles()), (Pts{{10, 10}, {40, 12}}));
    info.Mode = dmErase;
    l.UpdatePointInsert(info);
    info.Canvas = nullptr;
    for (TPoint p : {Point(60, 10), Point(60, 60)}) {
        info.Mode = dmAddPoint;
        info.StartPoint = info.EndPoint;
        info.EndPoint = p;
        l.UpdatePointInsert(info);
    }
    info.Mode = dmFinishPoints;
    l.UpdatePointInsert(info);
    EXPECT_EQ(handlePoints(l.Handles()), (Pts{{10, 10}, {60, 10}, {60, 60}}));
    ASSERT_EQ(l.LinkPoints()->Count(), 2);
    EXPECT_EQ(l.SourceLinkPoint()->AnchorLink(), nullptr);
    EXPECT_EQ(l.TargetLinkPoint()->AnchorLink(), nullptr);
    l.UpdatePoints(l.Handles());
    EXPECT_EQ(l.PathPoints(), (TPointXArray{{10, 10}, {60, 10}, {60, 60}}));
}

TEST_F(CurveFixture, APolyLineMovesWholeButFollowsAnAnchorWithOneEnd) {
    auto* l = add<TDiagramPolyLine>(Point(0, 0), Point(100, 50));
    l->Handles()->AddHandle(50, 0, crSizeNWSE, 0, hsSize)->SetIndex(1);
    ASSERT_EQ(handlePoints(l->Handles()), (Pts{{0, 0}, {50, 0}, {100, 50}}));
    l->SetSelected(true);
    l->StartMove();
    TControlMoveInfo move;
    move.Delta = Point(10, 5);
    move.Mode = dmApply;
    l->UpdateMove(move);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{10, 5}, {60, 5}, {110, 55}}));

    dragHandle(l, 1, Point(0, 20));
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{10, 5}, {60, 25}, {110, 55}}));

    TDiagramBlock* block = AddLinkedBlock(f, Rect(110, 5, 210, 105)); // right link (210, 55)
    l->TargetLinkPoint()->AnchorTo(block->LinkPoints()->Items(0));
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{10, 5}, {60, 25}, {110, 55}}));
    block->SetBounds(130, 15, 100, 100);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{10, 5}, {60, 25}, {130, 65}}));
    // A rebuild keeps the inner handles too.
    l->SetLineStyle(lsSideLine);
    l->SetLineStyle(lsLine);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{10, 5}, {60, 25}, {130, 65}}));
}

TEST(LineRegistry, TheFourLineKindsAreRegisteredInOrderUnderLines) {
    InitializeDiagramUnit();
    struct Entry {
        const char* id;
        const char* caption;
        const TClass* cls;
    };
    const Entry entries[] = {
        {"TDiagramSideLine", "Side line", &TDiagramSideLine::StaticClass()},
        {"TDiagramPolyLine", "Poly line", &TDiagramPolyLine::StaticClass()},
        {"TDiagramArc", "Arc", &TDiagramArc::StaticClass()},
        {"TDiagramBezier", "Bezier", &TDiagramBezier::StaticClass()},
    };
    int previous = RegDControls().FindByID("TDiagramLine")->Index();
    for (const Entry& e : entries) {
        TRegDControl* item = RegDControls().FindByID(e.id);
        ASSERT_TRUE(item) << e.id;
        EXPECT_EQ(item->Caption, e.caption);
        EXPECT_EQ(item->Category, "Lines");
        EXPECT_EQ(item->DControlClass, e.cls);
        EXPECT_GT(item->Index(), previous) << e.id;
        previous = item->Index();
    }
}

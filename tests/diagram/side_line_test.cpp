// Side lines: the routes their ends' directions give, the path read back
// from the handles, straight lines given the side style read back, a
// dragged middle segment kept by later routings, the bounded router over
// random ends, and the hops over earlier side lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "LineFixtures.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/RecordingCanvas.h"
#include "platform/Streams.h"

namespace {

using Pts = std::vector<TPoint>;

Pts pathOf(TCustomDiagramLine* l) {
    l->UpdatePoints(l->Handles());
    Pts out;
    for (TPointX p : l->PathPoints())
        out.push_back(RoundFloatPoint(p));
    return out;
}

// A block whose only link point sits at p and faces o: a 20 x 20 block
// with the point in the middle of the side o names (or in its middle).
TLinkPoint* facingPoint(TTestForm& form, TPoint p, TAnchorOrientation o) {
    TDiagram& d = *form.diagram;
    auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    double x = 50, y = 50;
    if (o == aoRight) x = 100;
    if (o == aoLeft) x = 0;
    if (o == aoDown) y = 100;
    if (o == aoUp) y = 0;
    b->SetBounds(p.X - int(x / 5), p.Y - int(y / 5), 20, 20);
    b->SetDiagram(&d);
    return b->LinkPoints()->AddLinkPoint(x, y, o);
}

struct SideLineFixture : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;

    // A side line from a to b routed with both ends free and undirected.
    TDiagramSideLine* sideLine(TPoint a, TPoint b) {
        auto* l = f.CreateComponent<TDiagramSideLine>();
        for (int i = 0; i < l->Handles()->Count(); ++i)
            l->Handles()->Items(i)->SetData(0);
        TLineEnds ends;
        ends.SourcePoint = a;
        ends.TargetPoint = b;
        l->BuildHandles(l->Handles(), ends);
        l->TakeEndOrientations();
        l->SetDiagram(&d);
        return l;
    }
    // A side line anchored from a link point facing oa at a to one facing
    // ob at b, both shifted by origin: the canvas keeps blocks on the page.
    TDiagramSideLine* anchored(TPoint a, TAnchorOrientation oa, TPoint b, TAnchorOrientation ob) {
        auto* l = f.CreateComponent<TDiagramSideLine>();
        l->SetDiagram(&d);
        l->SourceLinkPoint()->AnchorTo(facingPoint(f, AddPoints(a, origin), oa));
        l->TargetLinkPoint()->AnchorTo(facingPoint(f, AddPoints(b, origin), ob));
        // Routed afresh from a line of two handles, as after a rebuild.
        l->Handles()->Clear();
        l->EnsureHandles();
        l->UpdateAnchoredEnds();
        return l;
    }
    // The line of that name on the canvas, as read back.
    TCustomDiagramLine* lineNamed(const std::string& name) {
        for (int i = 0; i < d.DControlCount(); ++i)
            if (d.GetDControl(i)->Name() == name)
                return dynamic_cast<TCustomDiagramLine*>(d.GetDControl(i));
        return nullptr;
    }
    static constexpr TPoint origin{200, 200};
    static Pts relative(Pts pts) {
        for (TPoint& p : pts)
            p = SubtractPoints(p, origin);
        return pts;
    }
};

} // namespace

TEST_F(SideLineFixture, ANewSideLineTurnsOnceWithOneCellPerSegment) {
    TDiagramSideLine l;
    EXPECT_EQ(l.LineStyle(), lsSideLine);
    EXPECT_EQ(handlePoints(l.Handles()), (Pts{{0, 0}, {100, 50}}));
    EXPECT_EQ(l.Handles()->Items(0)->Data(), aoHorz);
    EXPECT_EQ(l.Handles()->Items(1)->Data(), aoVert);
    EXPECT_EQ(pathOf(&l), (Pts{{0, 0}, {100, 0}, {100, 50}}));
    EXPECT_EQ(l.CellLayout(), 0);
    EXPECT_EQ(l.TextCells()->Count(), 2);
    EXPECT_TRUE(l.HopsOverCrossings());
    EXPECT_FALSE(TDiagramLine().HopsOverCrossings());
}

TEST_F(SideLineFixture, RoutesFromTheDirectionsTheAnchorsFace) {
    struct Case {
        const char* what;
        TPoint a;
        TAnchorOrientation oa;
        TPoint b;
        TAnchorOrientation ob;
        Pts path, handles;
    };
    const Case cases[] = {
        {"facing ends meet in a middle segment",
         {0, 0},
         aoRight,
         {100, 50},
         aoLeft,
         {{0, 0}, {45, 0}, {45, 50}, {100, 50}},
         {{0, 0}, {45, 25}, {100, 50}}},
        {"both leaving right pass 10 beyond the last end",
         {0, 0},
         aoRight,
         {100, 50},
         aoRight,
         {{0, 0}, {110, 0}, {110, 50}, {100, 50}},
         {{0, 0}, {110, 25}, {100, 50}}},
        {"facing ends 8 apart step back by 3",
         {0, 0},
         aoRight,
         {8, 20},
         aoLeft,
         {{0, 0}, {-3, 0}, {-3, 20}, {8, 20}},
         {{0, 0}, {-3, 10}, {8, 20}}},
        {"facing vertically",
         {0, 0},
         aoDown,
         {60, 100},
         aoUp,
         {{0, 0}, {0, 45}, {60, 45}, {60, 100}},
         {{0, 0}, {30, 45}, {60, 100}}},
        {"right, then down into an end facing up: one corner",
         {0, 0},
         aoRight,
         {100, 50},
         aoUp,
         {{0, 0}, {100, 0}, {100, 50}},
         {{0, 0}, {100, 50}}},
    };
    for (const Case& c : cases) {
        TDiagramSideLine* l = anchored(c.a, c.oa, c.b, c.ob);
        EXPECT_EQ(relative(pathOf(l)), c.path) << c.what;
        EXPECT_EQ(relative(handlePoints(l->Handles())), c.handles) << c.what;
        const bool firstVertical = c.path[0].X == c.path[1].X;
        EXPECT_EQ(l->Orientation1(), firstVertical ? aoVert : aoHorz) << c.what;
    }
}

TEST_F(SideLineFixture, EndsAtOnePointMakeATenUnitLoop) {
    TDiagramSideLine* l = sideLine(Point(30, 30), Point(30, 30));
    EXPECT_EQ(pathOf(l), (Pts{{30, 30}, {30, 40}, {40, 40}, {40, 30}, {30, 30}}));
}

TEST_F(SideLineFixture, ADraggedMiddleSegmentKeepsItsShiftWhenAnEndMoves) {
    TDiagramSideLine* l = anchored(Point(0, 0), aoRight, Point(100, 50), aoRight);
    ASSERT_EQ(relative(handlePoints(l->Handles())), (Pts{{0, 0}, {110, 25}, {100, 50}}));
    TStretchHandle* middle = l->Handles()->Items(1);
    l->StartHandleDrag();
    THandleDragInfo drag;
    drag.Handle = middle;
    drag.Delta = Point(30, 0);
    drag.Mode = dmDraw;
    l->UpdateHandleDrag(drag);
    drag.Mode = dmApply;
    l->UpdateHandleDrag(drag);
    EXPECT_EQ(relative(pathOf(l)), (Pts{{0, 0}, {140, 0}, {140, 50}, {100, 50}}));

    // The last end's block moves: the segment stays 40 right of that end.
    auto* block = dynamic_cast<TDiagramBlock*>(l->TargetLinkPoint()->AnchorLink()->DControl());
    ASSERT_TRUE(block);
    block->SetBounds(block->Left() + 25, block->Top() + 10, block->Width(), block->Height());
    EXPECT_EQ(relative(pathOf(l)), (Pts{{0, 0}, {165, 0}, {165, 60}, {125, 60}}));
    // Routing again with nothing changed gives the same path.
    l->UpdateAnchoredEnds();
    EXPECT_EQ(relative(pathOf(l)), (Pts{{0, 0}, {165, 0}, {165, 60}, {125, 60}}));
}

TEST_F(SideLineFixture, TheStreamedFirstDirectionDecidesThePathOfUnmarkedHandles) {
    TDiagramSideLine* l = sideLine(Point(0, 0), Point(100, 50));
    for (int i = 0; i < l->Handles()->Count(); ++i)
        l->Handles()->Items(i)->SetData(0);
    // As read from a document: the handles carry no direction.
    EXPECT_EQ(l->Orientation1(), aoHorz);
    EXPECT_EQ(pathOf(l), (Pts{{0, 0}, {100, 0}, {100, 50}}));
    TDiagramSideLine* v = sideLine(Point(0, 0), Point(100, 50));
    v->Handles()->Items(0)->SetData(0);
    v->TakeEndOrientations(); // both none now
    EXPECT_EQ(v->Orientation1(), aoNone);
    EXPECT_EQ(pathOf(v), (Pts{{0, 0}, {0, 50}, {100, 50}}));
}

// A new side line takes the directions of its first routing as its own:
// saved and read back, its corners turn the way they did on the screen.
TEST_F(SideLineFixture, ASavedSideLineComesBackWithThePathItShowed) {
    TDiagramSideLine* l = sideLine(Point(10, 10), Point(110, 60));
    TDiagramSideLine* z = anchored(Point(0, 0), aoRight, Point(100, 50), aoLeft);
    const Pts shown = pathOf(l), shownZ = pathOf(z);
    ASSERT_EQ(shown, (Pts{{10, 10}, {110, 10}, {110, 60}}));
    TMemoryStream s;
    d.SaveToStream(s, true);
    s.SetPosition(0);
    TTestForm g;
    g.diagram->LoadFromStream(s, true);
    std::vector<Pts> loaded;
    for (int i = 0; i < g.diagram->DControlCount(); ++i)
        if (auto* line = dynamic_cast<TDiagramSideLine*>(g.diagram->GetDControl(i)))
            loaded.push_back(pathOf(line));
    EXPECT_EQ(loaded, (std::vector<Pts>{shown, shownZ}));
}

// A straight line given the side style writes no directions: read back, it
// takes those of a route between its ends only when that route lays the
// handles it was saved with. Between points facing down and up the middle
// handle's y is where the first stub ends, which the router keeps at least
// 10 units long and 10 units short of the far end; a saved y outside those
// bounds is moved by the route, and the line keeps its saved handles drawn
// as a line with no route to go by draws them, leaving its first end
// sideways, as it does for a middle handle off in x.
TEST_F(SideLineFixture, AStraightSideLineTakesTheRoutesDirectionsOnlyWhereItLaysTheSavedHandles) {
    auto* l =
        AddLine<TDiagramLine>(f, AddPoints(Point(0, 0), origin), AddPoints(Point(60, 100), origin));
    l->SetName("Side");
    l->SourceLinkPoint()->AnchorTo(facingPoint(f, AddPoints(Point(0, 0), origin), aoDown));
    l->TargetLinkPoint()->AnchorTo(facingPoint(f, AddPoints(Point(60, 100), origin), aoUp));
    l->SetLineStyle(lsSideLine);
    ASSERT_EQ(relative(handlePoints(l->Handles())), (Pts{{0, 0}, {30, 45}, {60, 100}}));
    ASSERT_EQ(relative(pathOf(l)), (Pts{{0, 0}, {0, 45}, {60, 45}, {60, 100}}));
    const std::string saved = SaveText(d);

    struct Case {
        const char* what;
        const char* edit;
        Pts handles, path;
    };
    const Case cases[] = {
        {"y within the stub's bounds: the route's directions",
         "OrY = 260",
         {{0, 0}, {30, 60}, {60, 100}},
         {{0, 0}, {0, 60}, {60, 60}, {60, 100}}},
        {"y 3 below the first end, the route's 10",
         "OrY = 203",
         {{0, 0}, {30, 3}, {60, 100}},
         {{0, 0}, {30, 0}, {30, 100}, {60, 100}}},
        {"y 5 from the last end, the route's 11",
         "OrY = 295",
         {{0, 0}, {30, 95}, {60, 100}},
         {{0, 0}, {30, 0}, {30, 100}, {60, 100}}},
        {"x off the segment's middle",
         "OrX = 240",
         {{0, 0}, {40, 45}, {60, 100}},
         {{0, 0}, {40, 0}, {40, 100}, {60, 100}}},
    };
    for (const Case& c : cases) {
        std::string text = saved;
        const std::string was = c.edit[2] == 'X' ? "OrX = 230" : "OrY = 245";
        const size_t at = text.find(was);
        ASSERT_NE(at, std::string::npos) << c.what;
        ASSERT_EQ(text.find(was, at + 1), std::string::npos) << c.what;
        text.replace(at, was.size(), c.edit);
        LoadText(d, text);
        TCustomDiagramLine* back = lineNamed("Side");
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_EQ(relative(handlePoints(back->Handles())), c.handles) << c.what;
        EXPECT_EQ(relative(pathOf(back)), c.path) << c.what;
    }
}

// A straight line given the side style between two anchors is routed from
// its two ends alone. Where that route steps an end toward an end it faces
// with little room between them, the stub is half the room; routed again
// from the handles it laid, the stub is made 10 long and cut to the room
// less one. Read back, the route from the saved handles thus differs from
// them, in y or in x, and the line still shows the path it showed.
TEST_F(SideLineFixture, AStraightLineGivenTheSideStyleBetweenAnchorsReopensAsItShowed) {
    struct Case {
        const char* what;
        TPoint b;
        TAnchorOrientation oa, ob;
        Pts handles, shown;
    };
    const Case cases[] = {
        {"down, then right: a stub of 1 where the route has 2, in y",
         {104, 13},
         aoDown,
         aoRight,
         {{0, 0}, {57, 1}, {114, 7}, {104, 13}},
         {{0, 0}, {0, 1}, {114, 1}, {114, 13}, {104, 13}}},
        {"up, then sideways: the route moves a middle handle in x",
         {20, 18},
         aoUp,
         aoHorz,
         {{0, 0}, {2, -10}, {5, 4}, {20, 18}},
         {{0, 0}, {0, -10}, {5, -10}, {5, 18}, {20, 18}}},
    };
    for (const Case& c : cases) {
        d.Clear();
        auto* l = AddLine<TDiagramLine>(f, AddPoints(Point(0, 0), origin), AddPoints(c.b, origin));
        l->SetName("Side");
        l->SourceLinkPoint()->AnchorTo(facingPoint(f, AddPoints(Point(0, 0), origin), c.oa));
        l->TargetLinkPoint()->AnchorTo(facingPoint(f, AddPoints(c.b, origin), c.ob));
        l->SetLineStyle(lsSideLine);
        ASSERT_EQ(relative(handlePoints(l->Handles())), c.handles) << c.what;
        ASSERT_EQ(relative(pathOf(l)), c.shown) << c.what;
        LoadText(d, SaveText(d));
        TCustomDiagramLine* back = lineNamed("Side");
        ASSERT_NE(back, nullptr) << c.what;
        EXPECT_EQ(relative(handlePoints(back->Handles())), c.handles) << c.what;
        EXPECT_EQ(relative(pathOf(back)), c.shown) << c.what;
    }
}

// Straight lines between two anchors of random places and directions, given
// the side style, saved and read back: each shows the path it showed.
TEST_F(SideLineFixture, EveryStraightLineGivenTheSideStyleBetweenAnchorsReopensAsItShowed) {
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> coord(-150, 150), orient(aoNone, aoRight);
    for (int round = 0; round < 1000; ++round) {
        d.Clear();
        const TPoint b = Point(coord(rng), coord(rng));
        const auto oa = TAnchorOrientation(orient(rng)), ob = TAnchorOrientation(orient(rng));
        auto* l = AddLine<TDiagramLine>(f, origin, AddPoints(b, origin));
        l->SetName("Side");
        l->SourceLinkPoint()->AnchorTo(facingPoint(f, origin, oa));
        l->TargetLinkPoint()->AnchorTo(facingPoint(f, AddPoints(b, origin), ob));
        l->SetLineStyle(lsSideLine);
        const Pts shown = relative(pathOf(l));
        LoadText(d, SaveText(d));
        TCustomDiagramLine* back = lineNamed("Side");
        ASSERT_NE(back, nullptr);
        const Pts reopened = relative(pathOf(back));
        if (reopened == shown) continue;
        const char* const names[] = {"aoNone", "aoHorz", "aoVert", "aoUp",
                                     "aoDown", "aoLeft", "aoRight"};
        ::testing::Message m;
        m << "round " << round << ": from (0,0) facing " << names[oa] << " to (" << b.X << ","
          << b.Y << ") facing " << names[ob] << "; shown";
        for (TPoint p : shown)
            m << " (" << p.X << "," << p.Y << ")";
        m << "; reopened";
        for (TPoint p : reopened)
            m << " (" << p.X << "," << p.Y << ")";
        FAIL() << m;
    }
}

TEST_F(SideLineFixture, ChangingTheStyleToStraightKeepsTheEnds) {
    TDiagramSideLine* l = anchored(Point(0, 0), aoRight, Point(100, 50), aoLeft);
    ASSERT_EQ(l->Handles()->Count(), 3);
    l->SetLineStyle(lsLine);
    EXPECT_EQ(relative(handlePoints(l->Handles())), (Pts{{0, 0}, {100, 50}}));
}

// Random ends, directions and earlier shapes: every route ends, on the two
// ends, with axis-parallel segments only, within reach of its ends and of
// the shape it reused.
TEST_F(SideLineFixture, RandomRoutesStayAxisParallelBoundedAndOnTheirEnds) {
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> coord(-300, 300), orient(aoNone, aoRight), small(-12, 12),
        coin(0, 3);
    TDiagramSideLine* l = sideLine(Point(0, 0), Point(10, 10));
    for (int round = 0; round < 20000; ++round) {
        // Near ends, far ends, equal coordinates and the earlier shape
        // kept or dropped.
        TLineEnds ends;
        ends.SourcePoint = Point(coord(rng), coord(rng));
        ends.TargetPoint = coin(rng) == 0
                               ? AddPoints(ends.SourcePoint, Point(small(rng), small(rng)))
                               : Point(coord(rng), coord(rng));
        if (coin(rng) == 0) ends.TargetPoint.Y = ends.SourcePoint.Y;
        if (coin(rng) == 0) {
            l->Handles()->Clear();
            l->EnsureHandles();
        }
        const int first = orient(rng), last = orient(rng);
        l->Handles()->Items(0)->SetData(first);
        l->Handles()->Items(l->Handles()->Count() - 1)->SetData(last);
        TRect reach = PointsRect(ends.SourcePoint, ends.TargetPoint);
        for (TPoint p : handlePoints(l->Handles())) {
            reach.Left = std::min(reach.Left, p.X);
            reach.Top = std::min(reach.Top, p.Y);
            reach.Right = std::max(reach.Right, p.X);
            reach.Bottom = std::max(reach.Bottom, p.Y);
        }
        const int margin = 10 * MaxSideLineSteps + 2 * (reach.Width() + reach.Height());
        InflateRect(reach, margin, margin);

        l->BuildHandles(l->Handles(), ends);
        const Pts path = pathOf(l);
        const auto what = [&] {
            ::testing::Message m;
            for (TPoint p : path)
                m << "(" << p.X << "," << p.Y << ")";
            m << " handles ";
            for (TPoint p : handlePoints(l->Handles()))
                m << "(" << p.X << "," << p.Y << ")";
            return m << " round " << round << " from " << ends.SourcePoint.X << ","
                     << ends.SourcePoint.Y << " dir " << first << " to " << ends.TargetPoint.X
                     << "," << ends.TargetPoint.Y << " dir " << last;
        };
        ASSERT_GE(path.size(), 2u) << what();
        ASSERT_LE(path.size(), size_t(2 * MaxSideLineSteps + 4)) << what();
        ASSERT_EQ(path.front(), ends.SourcePoint) << what();
        ASSERT_EQ(path.back(), ends.TargetPoint) << what();
        for (size_t i = 1; i < path.size(); ++i) {
            ASSERT_TRUE(path[i - 1].X == path[i].X || path[i - 1].Y == path[i].Y) << what();
            ASSERT_TRUE(reach.Left <= path[i].X && path[i].X <= reach.Right &&
                        reach.Top <= path[i].Y && path[i].Y <= reach.Bottom)
                << what();
        }
        // Both ends record a direction, horizontal or vertical.
        for (int i : {0, l->Handles()->Count() - 1}) {
            const int data = l->Handles()->Items(i)->Data();
            ASSERT_TRUE(data == aoHorz || data == aoVert ||
                        SamePoint(ends.SourcePoint, ends.TargetPoint))
                << what();
        }
    }
}

// The router takes a bounded number of stubs: ends it has not brought
// together within them are joined with one corner.
TEST_F(SideLineFixture, ARouteOutOfStepsJoinsTheEndsWithOneCorner) {
    TDiagramSideLine l;
    TLineEnds ends;
    ends.SourcePoint = Point(0, 0);
    ends.TargetPoint = Point(100, 50);
    // Both leaving right takes two stubs.
    EXPECT_EQ(RouteSideLinePoints(l.Handles(), ends, aoRight, aoRight),
              (TPointArray{{0, 0}, {110, 0}, {110, 50}, {100, 50}}));
    EXPECT_EQ(RouteSideLinePoints(l.Handles(), ends, aoRight, aoRight, 1),
              (TPointArray{{0, 0}, {100, 0}, {100, 50}}));
    EXPECT_EQ(RouteSideLinePoints(l.Handles(), ends, aoDown, aoRight, 0),
              (TPointArray{{0, 0}, {0, 50}, {100, 50}}));
}

TEST_F(SideLineFixture, HopsOverEarlierSideLinesButNotAtAJunction) {
    d.SetShowCrossIndicators(true);
    d.SetBounds(0, 0, 200, 200);
    TDiagramSideLine* vertical = sideLine(Point(50, 0), Point(51, 100));
    TDiagramSideLine* horizontal = sideLine(Point(0, 50), Point(100, 51));
    TDiagramSideLine* tee = sideLine(Point(50, 70), Point(100, 71));
    ASSERT_EQ(pathOf(vertical), (Pts{{50, 0}, {50, 100}, {51, 100}}));
    auto drawn = [&](TCustomDiagramLine* l) {
        TRecordingCanvas canvas(200, 200);
        l->SetGdiPlusEnabled(false);
        l->DrawLine(canvas, l->Handles(), false);
        Pts out;
        for (const TCanvasCall& c : canvas.Calls())
            if (c.Op == "MoveTo" || c.Op == "LineTo")
                out.push_back(d.ClientToCanvas(Point(c.Args[0], c.Args[1])));
        return out;
    };
    EXPECT_EQ(drawn(horizontal),
              (Pts{{0, 50}, {46, 50}, {50, 46}, {54, 50}, {100, 50}, {100, 51}}));
    EXPECT_EQ(drawn(vertical), (Pts{{50, 0}, {50, 100}, {51, 100}}));
    EXPECT_EQ(drawn(tee), (Pts{{50, 70}, {100, 70}, {100, 71}}));
    // The earlier line moves: the hop moves with it.
    vertical->MoveBy(20, 0);
    EXPECT_EQ(drawn(horizontal),
              (Pts{{0, 50}, {66, 50}, {70, 46}, {74, 50}, {100, 50}, {100, 51}}));
    vertical->MoveBy(-20, 0);

    // On the page: the hop rises above the horizontal line.
    d.SetSmoothMode(smInactive);
    for (TDiagramSideLine* l : {vertical, horizontal, tee})
        l->Pen()->SetColor(clRed);
    TBitmap bmp(200, 200);
    d.PaintTo(*bmp.Canvas(), ptExport);
    const TPoint top = d.CanvasToClient(Point(50, 46));
    const TPoint beside = d.CanvasToClient(Point(40, 50));
    EXPECT_EQ(bmp.Canvas()->Pixels(beside.X, beside.Y), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(top.X, top.Y), clRed);
}

// A side line drawn straight has a path of two points only: a later side
// line across it hops over it on the page all the same.
TEST_F(SideLineFixture, HopsOverAStraightTwoPointSideLineOnThePage) {
    d.SetShowCrossIndicators(true);
    d.SetSmoothMode(smInactive);
    d.SetBounds(0, 0, 200, 200);
    TDiagramSideLine* straight = sideLine(Point(50, 0), Point(50, 100));
    straight->SetLineStyle(lsLine);
    TDiagramSideLine* across = sideLine(Point(0, 50), Point(100, 50));
    across->SetLineStyle(lsLine);
    ASSERT_EQ(pathOf(straight), (Pts{{50, 0}, {50, 100}}));
    ASSERT_EQ(pathOf(across), (Pts{{0, 50}, {100, 50}}));
    straight->Pen()->SetColor(clRed);
    across->Pen()->SetColor(clBlue);
    TBitmap bmp(200, 200);
    d.PaintTo(*bmp.Canvas(), ptExport);
    const auto at = [&](int x, int y) { return bmp.Canvas()->Pixels(x, y); };
    // The hop rises from (46, 50) to (50, 46) and falls back to (54, 50).
    EXPECT_EQ(at(40, 50), clBlue);
    EXPECT_EQ(at(48, 48), clBlue);
    EXPECT_EQ(at(52, 48), clBlue);
    EXPECT_NE(at(48, 50), clBlue);
    EXPECT_NE(at(52, 50), clBlue);
}

// Lines: their handles, path, ends and anchors, the drag steps the canvas
// drives, hit tests, bounds, text cells, painting and streaming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "LineFixtures.h"
#include "TestSupport.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/RecordingCanvas.h"
#include "platform/Streams.h"

namespace {

// A link point's position in canvas units, returned as a value.
TPoint positionOf(TLinkPoint* lp) {
    TPoint p;
    lp->GetPosition(p);
    return p;
}

// A line that says how often it asked for a redraw.
struct TCountingLine : TDiagramLine {
    // Counts every Changed call, including the ones made while the line is set up; tests reset it
    // to 0 before they measure.
    int changes = 0;
    // The base Changed still runs after the count, so the line behaves as a plain TDiagramLine
    // apart from the count.
    void Changed() override {
        ++changes;
        TDiagramLine::Changed();
    }
};

// A line that hops over the earlier lines of its kind, as routed side
// lines do.
struct THopLine : TDiagramLine {
    // Always true, so these lines draw hops where they cross earlier lines of the same kind.
    bool HopsOverCrossings() const override { return true; }
};

struct LineFixture : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;

    // The attach flag is passed on to AddLine; the painting tests pass false and then set the
    // diagram themselves after changing the pen.
    template <class T = TDiagramLine> T* line(TPoint a, TPoint b, bool attach = true) {
        return AddLine<T>(f, a, b, attach);
    }
    TDiagramBlock* block(TRect r) { return AddLinkedBlock(f, r); }
};

using Pts = std::vector<TPoint>;

} // namespace

TEST_F(LineFixture, ANewLineRunsFromTheOriginWithTwoEndsAndOneCentredCell) {
    TDiagramLine l;
    // A line that was never placed has its two ends at (0, 0) and (100, 50).
    EXPECT_EQ(handlePoints(l.Handles()), (Pts{{0, 0}, {100, 50}}));
    // PathPoints is built from the handles by UpdatePoints; for a straight line it holds just the
    // two ends.
    l.UpdatePoints(l.Handles());
    EXPECT_EQ(l.PathPoints(), (TPointXArray{{0, 0}, {100, 50}}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(l.Handles()->Items(i)->Cursor(), crSizeNWSE);
        EXPECT_EQ(l.Handles()->Items(i)->Style(), hsSize);
    }
    ASSERT_EQ(l.LinkPoints()->Count(), 2);
    EXPECT_EQ(l.SourceLinkPoint(), l.LinkPoints()->Items(0));
    EXPECT_EQ(l.TargetLinkPoint(), l.LinkPoints()->Items(1));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(l.LinkPoints()->Items(i)->IsLineEnd());
        EXPECT_TRUE(l.LinkPoints()->Items(i)->CanLink());
    }
    EXPECT_EQ(positionOf(l.TargetLinkPoint()), Point(100, 50));
    // The middle of the path is (50, 25); the cell is a 300 x 100 box
    // centred 10 units beside it, up and to the right of the slope.
    ASSERT_EQ(l.TextCells()->Count(), 1);
    TTextCell* c = l.TextCells()->Items(0);
    // The path's unit direction is (0.894, 0.447); 10 units along the perpendicular (0.447,
    // -0.894) from (50, 25) gives (54.47, 16.06), which rounds to (54, 16), and the 300 by 100 box
    // is centred there.
    EXPECT_EQ(c->BoundsRect(), Rect(54 - 150, 16 - 50, 54 + 150, 16 + 50));
    EXPECT_EQ(c->VertAlign(), vaCenter);
    EXPECT_FALSE(c->Clip());
    // Heads: none, 10 by 10, solid black.
    for (TLineArrow* a : {l.SourceArrow(), l.TargetArrow()}) {
        EXPECT_EQ(a->Shape(), asNone);
        EXPECT_EQ(a->Width(), 10);
        EXPECT_EQ(a->Height(), 10);
        EXPECT_EQ(a->Brush()->Style(), bsSolid);
        EXPECT_EQ(a->Brush()->Color(), TColor(0));
        EXPECT_EQ(a->Line(), &l);
    }
    EXPECT_EQ(l.LineStyle(), lsLine);
    EXPECT_EQ(l.CurrentPen(), l.Pen());
}

TEST_F(LineFixture, ALineIsListedWithTheCanvasLinesAndTheSelectedPenDrawsIt) {
    std::vector<std::string> inserted;
    // The handler records each line name the canvas reports as inserted; one line must give
    // exactly one call.
    d.OnInsertLink = [&](TObject*, TCustomDiagramLine* l) { inserted.push_back(l->Name()); };
    TDiagramLine* l = line(Point(0, 0), Point(10, 10));
    EXPECT_EQ(inserted, std::vector<std::string>{l->Name()});
    ASSERT_EQ(d.LinkCount(), 1);
    EXPECT_EQ(d.GetLink(0), l);
    l->SetSelected(true);
    EXPECT_EQ(l->CurrentPen(), l->SelPen());
    // Taking the line off the diagram also removes it from the canvas's list of links.
    l->SetDiagram(nullptr);
    EXPECT_EQ(d.LinkCount(), 0);
}

TEST_F(LineFixture, ChangingTheStyleKeepsOnlyTheEnds) {
    TDiagramLine* l = line(Point(10, 10), Point(90, 10));
    l->SetLineStyle(lsSideLine);
    // Five handles, as a routed line might have.
    l->Handles()->AddHandle(20, 40, crSizeNWSE, 0, hsSize)->SetIndex(1);
    l->Handles()->AddHandle(30, 40, crSizeNWSE, 0, hsSize)->SetIndex(2);
    l->Handles()->AddHandle(40, 40, crSizeNWSE, 0, hsSize)->SetIndex(3);
    ASSERT_EQ(l->Handles()->Count(), 5);
    l->SetLineStyle(lsLine);
    // Going back to a straight line drops every handle between the ends and keeps the end
    // positions unchanged.
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{10, 10}, {90, 10}}));
}

TEST_F(LineFixture, HitTestsWithAToleranceOfFiveUnits) {
    TDiagramLine* h = line(Point(0, 50), Point(100, 50));
    TDiagramLine* v = line(Point(200, 0), Point(200, 100));
    TDiagramLine* s = line(Point(300, 0), Point(400, 50));
    struct {
        TDiagramLine* line;
        TPoint p;
        bool hit;
    } cases[] = {{h, {50, 55}, true},   {h, {50, 56}, false},  {h, {50, 45}, true},
                 {h, {105, 50}, true},  {h, {106, 50}, false}, {v, {205, 50}, true},
                 {v, {206, 50}, false}, {v, {200, 105}, true}, {s, {350, 30}, true},
                 {s, {350, 31}, false}, {s, {350, 20}, true},  {s, {350, 19}, false}};
    // On the slanted line, x 350 lies at y 25 on the path; y 30 is 4.47 units away along the
    // perpendicular and hits, y 31 is 5.37 away and misses. On h and v, the tolerance also reaches
    // 5 units past the ends.
    for (const auto& c : cases)
        EXPECT_EQ(c.line->HitTest(c.p), c.hit) << c.p.X << "," << c.p.Y;
    // The canvas asks only inside the extent grown by 5, whose bottom edge
    // is open.
    EXPECT_EQ(d.FindDControlAt(Point(50, 45)), h);
    EXPECT_EQ(d.FindDControlAt(Point(50, 44)), nullptr);
    EXPECT_EQ(d.FindDControlAt(Point(50, 55)), nullptr);
}

TEST_F(LineFixture, BoundsHoldThePathAndNeverTurnInsideOut) {
    TDiagramLine* l = line(Point(110, 20), Point(10, 70));
    TRect r;
    l->GetBoundsRect(r);
    // The ends were given right to left, but the bounds come out ordered, with Left below Right
    // and Top below Bottom.
    EXPECT_EQ(r, Rect(10, 20, 110, 70));
    l->GetExtentRect(r);
    EXPECT_EQ(r, Rect(10, 20, 110, 70));
    // Without handles the line makes its two again before measuring.
    l->Handles()->Clear();
    l->GetBoundsRect(r);
    // With no handles left, measuring rebuilds the default ends at (0, 0) and (100, 50).
    EXPECT_EQ(r, Rect(0, 0, 100, 50));
    EXPECT_EQ(l->Handles()->Count(), 2);
}

TEST_F(LineFixture, MoveByShiftsEveryHandleAndTheCellFollows) {
    TDiagramLine* l = line(Point(0, 0), Point(100, 50));
    const TRect cell = l->TextCells()->Items(0)->BoundsRect();
    l->MoveBy(30, -10);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{30, -10}, {130, 40}}));
    // The text cell moves by the same offset as the handles.
    EXPECT_EQ(l->TextCells()->Items(0)->BoundsRect(), OffsetRectXY(cell, 30, -10));
}

TEST_F(LineFixture, CellsPerSegmentAreWideAndHighEnough) {
    TDiagramLine* l = line(Point(0, 0), Point(100, 0));
    l->Handles()->AddHandle(100, 300, crSizeNWSE, 0, hsSize);
    // Layout 0 gives each segment its own text cell, so the added handle at (100, 300) makes two
    // cells.
    l->SetCellLayout(0);
    l->ArrangeTextCells();
    ASSERT_EQ(l->TextCells()->Count(), 2);
    // (0,0)-(100,0): 100 wide grows by 50 each side, 0 high by 15.
    EXPECT_EQ(l->TextCells()->Items(0)->BoundsRect(), Rect(-50, -15, 150, 15));
    // (100,0)-(100,300): 0 wide grows by 100 each side.
    EXPECT_EQ(l->TextCells()->Items(1)->BoundsRect(), Rect(0, 0, 200, 300));
    // With the third handle deleted the path has a single segment again, and the cells shrink back
    // to one.
    l->Handles()->Delete(2);
    EXPECT_EQ(l->TextCells()->Count(), 1);
}

// --- anchoring ---------------------------------------------------------------

TEST_F(LineFixture, AnAnchoredEndLandsOnItsLinkPointAndFollowsTheBlock) {
    TDiagramBlock* a = block(Rect(0, 0, 100, 50));
    TDiagramBlock* b = block(Rect(300, 100, 400, 150));
    TDiagramLine* l = line(Point(10, 10), Point(20, 20));
    l->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(1));
    l->TargetLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
    // AnchorTo moves each end onto its link point: a's right point at (100, 25) and b's left point
    // at (300, 125).
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{100, 25}, {300, 125}}));
    EXPECT_EQ(a->LinkPoints()->Items(1)->AnchoredCount(), 1);

    b->SetBounds(300, 200, 100, 50);
    // Moving b down by 100 moves its left point, and the target end with it, to (300, 225).
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{100, 25}, {300, 225}}));
    // Turned half a turn, the block's left point is on its right.
    b->SetAngle(180);
    EXPECT_EQ(handlePoints(l->Handles()).back(), positionOf(b->LinkPoints()->Items(0)));
    // The anchor keeps following the same link point after the turn; at 180 degrees b's left point
    // at (300, 225) moves to (400, 225).
    EXPECT_EQ(positionOf(b->LinkPoints()->Items(0)), Point(400, 225));

    // Deleted: the end is released where it is.
    d.FreeDControl(b);
    EXPECT_EQ(l->TargetLinkPoint()->Anchor(), nullptr);
    EXPECT_EQ(l->TargetLinkPoint()->AnchorIndex(), -1);
    // Freeing the block leaves the end where the link point last was, at (400, 225), with no
    // anchor and index -1.
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{100, 25}, {400, 225}}));
}

TEST_F(LineFixture, LinesAnchoredToALineEndFollowIt) {
    TDiagramLine* first = line(Point(0, 0), Point(50, 50));
    TDiagramLine* second = line(Point(200, 200), Point(300, 300));
    second->SourceLinkPoint()->AnchorTo(first->TargetLinkPoint());
    EXPECT_EQ(handlePoints(second->Handles()).front(), Point(50, 50));
    first->MoveBy(10, 0);
    // The second line's source follows the first line's target end as it moves by (10, 0).
    EXPECT_EQ(handlePoints(second->Handles()).front(), Point(60, 50));
    // A cycle of anchors stops where it started.
    first->SourceLinkPoint()->AnchorTo(second->TargetLinkPoint());
    first->MoveBy(0, 5);
    // With each line now anchored to the other, the move must come to an end; the first line's
    // source is held on the second line's target at (300, 300).
    EXPECT_EQ(handlePoints(first->Handles()).front(), Point(300, 300));
}

TEST_F(LineFixture, StickyEndsSurviveTheDetachAfterAMove) {
    TDiagramBlock* a = block(Rect(0, 0, 100, 50));
    TDiagramLine* l = line(Point(0, 0), Point(0, 0));
    l->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(0));
    l->SetStickyEnds(true);
    // a is not selected, yet the sticky end keeps its anchor; once the flag is cleared the same
    // call drops it.
    l->DetachUnselectedAnchors();
    EXPECT_EQ(l->SourceLinkPoint()->Anchor(), a);
    l->SetStickyEnds(false);
    l->DetachUnselectedAnchors();
    EXPECT_EQ(l->SourceLinkPoint()->Anchor(), nullptr);
}

// --- drag steps ----------------------------------------------------------------

TEST_F(LineFixture, MovingALineCarriesAnEndAnchoredToAnUnselectedBlock) {
    TDiagramBlock* a = block(Rect(0, 0, 100, 50));
    TDiagramLine* l = line(Point(0, 0), Point(200, 100));
    l->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(1));
    l->SetSelected(true);
    TRecordingCanvas canvas(400, 400);
    // StartMove, then UpdateMove in Draw, Erase and Apply modes, is the order the canvas uses
    // during a move drag; only Apply writes the handles.
    l->StartMove();
    TControlMoveInfo info;
    info.Canvas = &canvas;
    info.Delta = Point(10, 20);
    info.Mode = dmDraw;
    l->UpdateMove(info);
    // The pending handles hold the preview moved by (10, 20), starting from the anchored source at
    // (100, 25).
    EXPECT_EQ(handlePoints(l->PendingHandles()), (Pts{{110, 45}, {210, 120}}));
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{100, 25}, {200, 100}})); // not yet
    info.Mode = dmErase;
    l->UpdateMove(info);
    info.Mode = dmApply;
    l->UpdateMove(info);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{110, 45}, {210, 120}}));
    l->DetachUnselectedAnchors();
    // After the move the source no longer sits on a's link point, and a is not selected, so the
    // anchor is dropped.
    EXPECT_EQ(l->SourceLinkPoint()->Anchor(), nullptr);
    // The outline was drawn twice, inverted: the window is as it was.
    const auto lines = canvas.CallsOf("LineTo");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].PenMode, pmNot);
    EXPECT_EQ(lines[0].PenStyle, psDot);
}

TEST_F(LineFixture, AMovedEndSnapsToTheLinkPointTheCanvasFound) {
    TDiagramBlock* a = block(Rect(0, 0, 100, 50));
    TDiagramLine* l = line(Point(200, 0), Point(300, 0));
    l->SetSelected(true);
    l->StartMove();
    TControlMoveInfo info;
    info.Mode = dmApply;
    info.Delta = Point(-5, 0);
    // The canvas names the moving end and the link point it found; the source snaps onto (100,
    // 25), while the target only takes the delta, going from (300, 0) to (295, 0).
    info.MovingLink = l->SourceLinkPoint();
    info.AnchorLink = a->LinkPoints()->Items(1);
    l->UpdateMove(info);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{100, 25}, {295, 0}}));
}

TEST_F(LineFixture, DraggingAnEndAnchorsOrReleasesIt) {
    TDiagramBlock* b = block(Rect(300, 100, 400, 150));
    TDiagramLine* l = line(Point(0, 0), Point(100, 50));
    l->StartHandleDrag();
    THandleDragInfo info;
    info.Handle = l->Handles()->Items(1);
    info.Mode = dmApply;
    // (100, 50) moved by (195, 70) gives (295, 120), which is 5 and 5 units short of b's left
    // point at (300, 125).
    info.Delta = Point(195, 70); // near, but the end lands exactly
    info.AnchorLink = b->LinkPoints()->Items(0);
    l->UpdateHandleDrag(info);
    EXPECT_EQ(l->TargetLinkPoint()->AnchorLink(), b->LinkPoints()->Items(0));
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{0, 0}, {300, 125}}));

    // Dropped on nothing: released, where the pointer left it. Anchoring
    // rebuilt the handles, so the next drag grabs the end afresh, as a press
    // on the canvas does.
    l->StartHandleDrag();
    // The handles were rebuilt by the anchoring, so the grabbed handle is fetched again after
    // StartHandleDrag.
    info.Handle = l->Handles()->Items(1);
    info.AnchorLink = nullptr;
    info.Delta = Point(0, 40);
    l->UpdateHandleDrag(info);
    EXPECT_EQ(l->TargetLinkPoint()->Anchor(), nullptr);
    // Released, the end keeps the delta from where it sat: (300, 125) moved by (0, 40) gives (300,
    // 165).
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{0, 0}, {300, 165}}));
}

TEST_F(LineFixture, InsertionDrawsInClientPixelsAndPlacesWithAnchors) {
    d.SetBounds(0, 0, 400, 400);
    d.SetZoom(200);
    TDiagramBlock* a = block(Rect(0, 0, 100, 50));
    auto* l = static_cast<TDiagramLine*>(d.CreateDControl(TDiagramLine::StaticClass(), ""));
    TRecordingCanvas canvas(400, 400);
    TInsertInfo info;
    info.Diagram = &d;
    info.Canvas = &canvas;
    info.Mode = dmDraw;
    info.StartLink = a->LinkPoints()->Items(1);
    info.StartPoint = Point(100, 25);
    info.EndPoint = Point(150, 75);
    l->UpdateInsert(info);
    // At zoom 200 the preview is drawn in client pixels, so the expected MoveTo and LineTo
    // arguments are converted with CanvasToClient.
    const TPoint s = d.CanvasToClient(Point(100, 25)), e = d.CanvasToClient(Point(150, 75));
    ASSERT_EQ(canvas.CallsOf("MoveTo").size(), 1u);
    EXPECT_EQ(canvas.CallsOf("MoveTo")[0].Args, (std::vector<int>{s.X, s.Y}));
    EXPECT_EQ(canvas.CallsOf("LineTo")[0].Args, (std::vector<int>{e.X, e.Y}));

    // A click without a drag: a line to 100 right and 50 below.
    info.Mode = dmApply;
    // SmallDrag makes Apply treat the insert as a click: the end point (150, 75) is not used, and
    // the line runs from the start point to 100 right and 50 below.
    info.SmallDrag = true;
    l->UpdateInsert(info);
    EXPECT_EQ(handlePoints(l->Handles()), (Pts{{100, 25}, {200, 75}}));
    EXPECT_EQ(l->SourceLinkPoint()->AnchorLink(), a->LinkPoints()->Items(1));
    EXPECT_EQ(l->TargetLinkPoint()->Anchor(), nullptr);
    l->SetDiagram(&d);
    a->SetBounds(0, 10, 100, 50);
    // Once the line is on the diagram, its anchored source follows a down by 10 to (100, 35).
    EXPECT_EQ(handlePoints(l->Handles()).front(), Point(100, 35));
}

// --- painting -----------------------------------------------------------------

TEST_F(LineFixture, PaintsItsPenOverGdiAndOverGdiPlus) {
    for (bool gdiPlus : {false, true}) {
        TTestForm form;
        TDiagramLine* l = AddLine(form, Point(10, 50), Point(90, 50), false);
        l->Pen()->SetColor(clRed);
        l->SetGdiPlusEnabled(gdiPlus);
        l->SetDiagram(form.diagram);
        // Smoothing is off so that the pixels checked beside the line stay white rather than
        // blended.
        form.diagram->SetSmoothMode(smInactive);
        TBitmap bmp(100, 100);
        form.diagram->PaintTo(*bmp.Canvas(), ptExport);
        EXPECT_EQ(bmp.Canvas()->Pixels(50, 50), clRed) << gdiPlus;
        // The pen is thin: three pixels below the line, and five pixels left of its start, the
        // background is still white.
        EXPECT_EQ(bmp.Canvas()->Pixels(50, 53), clWhite) << gdiPlus;
        EXPECT_EQ(bmp.Canvas()->Pixels(5, 50), clWhite) << gdiPlus;
    }
}

namespace {

// Distance from p to the segment a-b.
double segmentDistance(TPointX p, TPointX a, TPointX b) {
    // t is the projection of p onto the segment, clamped to [0, 1] so the nearest point stays on
    // the segment; a zero-length segment gives t 0 and the distance to a.
    const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Whether p lies inside the path closed by its chord, by the alternate rule
// a path is filled with.
bool insideClosed(const TPointXArray& path, TPointX p) {
    bool in = false;
    // j starts at the last point, so the first edge checked is the chord from the last point back
    // to the first, which closes the path. Each edge that crosses the ray to the right of p flips
    // the result.
    for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
        const TPointX a = path[i], b = path[j];
        // The division is reached only when exactly one of a.Y and b.Y is above p.Y, so b.Y - a.Y
        // is never zero there.
        if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X)
            in = !in;
    }
    return in;
}

} // namespace

// A line has no inside: what lies between its path and its chord (here a
// navy block standing for a picture) shows through unchanged.
TEST(LinePainting, AnOpenPathIsStrokedAndLeavesWhatItEnclosesAlone) {
    const TColor navy = TColor(0x800000);
    struct Case {
        const char* name;
        std::function<TCustomDiagramLine*(TTestForm&)> make;
    };
    // Places the line's handles from just two points, leaving the kind of line to shape the path
    // between them.
    auto ends = [](auto* l, TPoint a, TPoint b) {
        TLineEnds e;
        e.SourcePoint = a;
        e.TargetPoint = b;
        l->BuildHandles(l->Handles(), e);
        return l;
    };
    const Case cases[] = {
        {"side line",
         [&](TTestForm& f) {
             auto* l = f.CreateComponent<TDiagramSideLine>();
             l->SetOrientation1(aoHorz);
             l->SetOrientation2(aoVert);
             return ends(l, Point(40, 40), Point(240, 160));
         }},
        {"arc",
         [&](TTestForm& f) {
             return ends(f.CreateComponent<TDiagramArc>(), Point(40, 40), Point(240, 160));
         }},
        {"bezier",
         [&](TTestForm& f) {
             return ends(f.CreateComponent<TDiagramBezier>(), Point(40, 40), Point(240, 160));
         }},
        {"poly line bow-tie",
         [&](TTestForm& f) {
             // The two handles are inserted at indexes 1 and 2, so the path runs (40, 40), (240,
             // 160), (240, 40), (40, 160): the middle segments cross, which makes a bow-tie once
             // the chord closes it.
             auto* l = ends(f.CreateComponent<TDiagramPolyLine>(), Point(40, 40), Point(40, 160));
             l->Handles()->AddHandle(240, 160, crSizeNWSE, 0, hsSize)->SetIndex(1);
             l->Handles()->AddHandle(240, 40, crSizeNWSE, 0, hsSize)->SetIndex(2);
             return l;
         }},
    };
    for (const Case& c : cases) {
        TTestForm form;
        TDiagram& d = *form.diagram;
        // A block with a clear pen fills the whole 300 by 200 page in navy; any change inside the
        // path would show as a non-navy pixel.
        auto* picture =
            static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        picture->SetBounds(0, 0, 300, 200);
        picture->SetColor(navy);
        picture->Pen()->SetStyle(psClear);
        picture->SetDiagram(&d);
        TCustomDiagramLine* l = c.make(form);
        l->Pen()->SetColor(clYellow);
        l->SetDiagram(&d);
        TBitmap bmp(300, 200);
        d.PaintTo(*bmp.Canvas(), ptExport);

        // PathPoints is refreshed from the handles here, so the test measures the same path that
        // was painted.
        l->UpdatePoints(l->Handles());
        const TPointXArray& path = l->PathPoints();
        ASSERT_GE(path.size(), 3u) << c.name;
        int enclosed = 0, washed = 0;
        // Pixels are sampled on a 3-pixel grid and tested at their centres.
        for (int y = 2; y < 198; y += 3)
            for (int x = 2; x < 298; x += 3) {
                const TPointX p = FloatPoint(x + 0.5f, y + 0.5f);
                if (!insideClosed(path, p)) continue;
                double nearest = 1e9;
                for (size_t i = 1; i < path.size(); ++i)
                    nearest = std::min(nearest, segmentDistance(p, path[i - 1], path[i]));
                if (nearest < 4) continue; // the pen and its anti-aliasing
                ++enclosed;
                if (bmp.Canvas()->Pixels(x, y) != navy) ++washed;
            }
        // More than 50 samples must fall inside, so the check for washed-out pixels cannot pass
        // just because nothing was sampled.
        EXPECT_GT(enclosed, 50) << c.name;
        EXPECT_EQ(washed, 0) << c.name;
        // The path itself is drawn.
        const TPoint mid = RoundFloatPoint(path[path.size() / 2]);
        EXPECT_NE(bmp.Canvas()->Pixels(mid.X, mid.Y), navy) << c.name;
    }
}

TEST_F(LineFixture, HopsOverEarlierCrossingLinesOnly) {
    d.SetShowCrossIndicators(true);
    // The vertical line is added first, so it is the earlier one; the horizontal line hops over it
    // where the two cross at (50, 50).
    THopLine* vertical = line<THopLine>(Point(50, 0), Point(50, 100));
    THopLine* horizontal = line<THopLine>(Point(0, 50), Point(100, 50));
    // A T junction meets at a segment end: no hop.
    THopLine* tee = line<THopLine>(Point(50, 100), Point(100, 100));
    auto drawn = [](TCustomDiagramLine* l) {
        TRecordingCanvas canvas(200, 200);
        l->SetGdiPlusEnabled(false);
        l->DrawLine(canvas, l->Handles(), false);
        Pts out;
        for (const TCanvasCall& c : canvas.Calls())
            if (c.Op == "MoveTo" || c.Op == "LineTo") out.push_back(Point(c.Args[0], c.Args[1]));
        return out;
    };
    // The diagram is given a size before the expected points are converted, so CanvasToClient uses
    // these bounds.
    d.SetBounds(0, 0, 200, 200);
    auto client = [&](Pts pts) {
        for (TPoint& p : pts)
            p = d.CanvasToClient(p);
        return pts;
    };
    // The hop leaves the path 4 units before the crossing, rises to (50, 46) and comes back down 4
    // units after it.
    EXPECT_EQ(drawn(horizontal), client({{0, 50}, {46, 50}, {50, 46}, {54, 50}, {100, 50}}));
    EXPECT_EQ(drawn(vertical), client({{50, 0}, {50, 100}}));
    // The tee touches the vertical line only at that line's end (50, 100), so it draws no hop.
    EXPECT_EQ(drawn(tee), client({{50, 100}, {100, 100}}));

    // The vertical line's drag outline leaves its path elsewhere; the hop
    // still comes from where its handles are.
    TRecordingCanvas screen(200, 200);
    vertical->SetSelected(true);
    vertical->StartMove();
    TControlMoveInfo move;
    move.Canvas = &screen;
    move.Mode = dmDraw;
    move.Delta = Point(30, 0);
    vertical->UpdateMove(move);
    // The drag outline is drawn 30 to the right, but the vertical line's handles have not moved,
    // so the hop stays at x 50.
    EXPECT_EQ(drawn(horizontal), client({{0, 50}, {46, 50}, {50, 46}, {54, 50}, {100, 50}}));

    // Plain lines neither hop nor are hopped over.
    TDiagramLine* plain = line(Point(0, 60), Point(100, 60));
    EXPECT_EQ(drawn(plain), client({{0, 60}, {100, 60}}));
    d.SetShowCrossIndicators(false);
    // With cross indicators off, even a hopping line draws straight across.
    EXPECT_EQ(drawn(horizontal), client({{0, 50}, {100, 50}}));
}

TEST(HelperLine, SortsByDistanceKeepingTiesInOrder) {
    THelperLine h;
    h.AddPoint(10, 0);
    h.AddPoint(0, 3);
    h.AddPoint(3, 0);
    h.AddPoint(0, 10);
    h.SortByDistance(FloatPoint(0, 0));
    // Distances are 10, 3, 3 and 10; points at equal distance keep the order they were added in,
    // (0, 3) before (3, 0) and (10, 0) before (0, 10).
    EXPECT_EQ(h.Points, (Pts{{0, 3}, {3, 0}, {10, 0}, {0, 10}}));
}

TEST_F(LineFixture, TheDragOutlineRestoresPenBrushAndGdiPlus) {
    TDiagramLine* l = line(Point(0, 0), Point(10, 10));
    TRecordingCanvas canvas(100, 100);
    canvas.Pen()->SetColor(clRed);
    canvas.Brush()->SetColor(clLime);
    l->DrawDragOutline(canvas, l->Handles());
    // The outline is drawn with an inverting dotted pen, and afterwards the canvas gets back the
    // pen, brush and GDI+ settings it had before.
    EXPECT_EQ(canvas.Pen()->Mode(), pmCopy);
    EXPECT_EQ(canvas.Pen()->Style(), psSolid);
    EXPECT_EQ(canvas.Pen()->Color(), clRed);
    EXPECT_EQ(canvas.Brush()->Style(), bsSolid);
    EXPECT_TRUE(l->GdiPlusEnabled());
}

// --- arrow heads ---------------------------------------------------------------

namespace {
// Paints the line alone, ten times enlarged, heads in red and the line
// itself invisible, and returns the picture.
std::unique_ptr<TBitmap> paintHeads(TTestForm& form, TDiagramLine* l) {
    // With a clear pen only the heads paint. Zoom 1000 makes each unit 10 pixels, so the 1200 by
    // 1000 bitmap covers 120 by 100 units.
    l->Pen()->SetStyle(psClear);
    l->SetDiagram(form.diagram);
    form.diagram->SetSmoothMode(smInactive);
    form.diagram->SetZoom(1000);
    auto bmp = std::make_unique<TBitmap>(1200, 1000);
    form.diagram->PaintTo(*bmp->Canvas(), ptExport);
    return bmp;
}
// Only the target head gets a shape and the red brush; the line is created without a diagram, and
// paintHeads sets it.
TDiagramLine* headLine(TTestForm& form, TPoint a, TPoint b, TArrowShape shape, int w, int h) {
    auto* l = AddLine(form, a, b, false);
    TLineArrow* arrow = l->TargetArrow();
    arrow->SetShape(shape);
    arrow->SetWidth(w);
    arrow->SetHeight(h);
    arrow->Brush()->SetColor(clRed);
    return l;
}
bool red(TBitmap& bmp, double x, double y) {
    // Unit coordinates are scaled by 10 and truncated to choose a pixel.
    return bmp.Canvas()->Pixels(int(x * 10), int(y * 10)) == clRed;
}
} // namespace

TEST(LineArrow, ASolidHeadIsTheTriangleBackFromTheTip) {
    TTestForm form;
    auto bmp = paintHeads(form, headLine(form, Point(0, 50), Point(100, 50), asSolidArrow, 10, 10));
    // Triangle (100, 50), (90, 55), (90, 45).
    EXPECT_TRUE(red(*bmp, 95, 50));
    EXPECT_TRUE(red(*bmp, 90.5, 54.5));
    EXPECT_TRUE(red(*bmp, 90.5, 45.5));
    // Half a unit behind the base at x 90 and half a unit beyond the tip at x 100 are both left
    // unpainted.
    EXPECT_FALSE(red(*bmp, 89.5, 50));
    EXPECT_FALSE(red(*bmp, 95, 53.5));
    EXPECT_FALSE(red(*bmp, 100.5, 50));
}

TEST(LineArrow, BoxHeadsStayUprightAndRoundTheirHalvesToEven) {
    struct {
        int width;
        double left, right; // in units from the tip
    } cases[] = {{5, -2, 3}, {7, -4, 5}, {10, -5, 6}};
    for (const auto& c : cases) {
        TTestForm form;
        // A diagonal line: the head does not turn with it.
        auto bmp = paintHeads(
            form, headLine(form, Point(0, 0), Point(50, 50), asRectangle, c.width, c.width));
        EXPECT_TRUE(red(*bmp, 50 + c.left + 0.3, 50)) << c.width;
        EXPECT_FALSE(red(*bmp, 50 + c.left - 0.3, 50)) << c.width;
        EXPECT_TRUE(red(*bmp, 50 + c.right - 0.3, 50)) << c.width;
        EXPECT_FALSE(red(*bmp, 50 + c.right + 0.3, 50)) << c.width;
        // Its corner: an upright box.
        EXPECT_TRUE(red(*bmp, 50 + c.left + 0.3, 50 + c.left + 0.3)) << c.width;
    }
}

TEST(LineArrow, EachShapeDrawsWhereItShould) {
    struct {
        TArrowShape shape;
        double x, y;
        bool filled;
    } cases[] = {
        {asDiamond, 50, 47, true},        {asDiamond, 46, 46, false}, // corner is cut
        {asEllipse, 50, 50, true},        {asEllipse, 45.6, 45.6, false},
        {asAngledDiamond, 45, 50, true},  {asAngledDiamond, 39, 50, false},
        {asAngledDiamond, 48, 53, false}, {asNone, 50, 50, false},
    };
    // All four shapes are drawn on a horizontal line ending at (50, 50), with 10 by 10 heads.
    for (const auto& c : cases) {
        TTestForm form;
        auto bmp = paintHeads(form, headLine(form, Point(0, 50), Point(50, 50), c.shape, 10, 10));
        EXPECT_EQ(red(*bmp, c.x, c.y), c.filled) << int(c.shape) << " " << c.x << "," << c.y;
    }
}

TEST(LineArrow, OpenHeadsAreDrawnWithTheLinePen) {
    TTestForm form;
    TDiagramLine* l = headLine(form, Point(0, 50), Point(100, 50), asHalfLine, 10, 10);
    l->SourceArrow()->SetShape(asHalfLine);
    l->SetDiagram(form.diagram);
    l->Pen()->SetColor(clBlue);
    l->Pen()->SetWidth(2);
    form.diagram->SetSmoothMode(smInactive);
    form.diagram->SetZoom(1000);
    TBitmap bmp(1200, 1000);
    form.diagram->PaintTo(*bmp.Canvas(), ptExport);
    auto blue = [&](double x, double y) {
        return bmp.Canvas()->Pixels(int(x * 10), int(y * 10)) == clBlue;
    };
    // The target's barb is above the line, the source's below.
    EXPECT_TRUE(blue(95, 47.5));
    EXPECT_FALSE(blue(95, 52.5));
    EXPECT_TRUE(blue(5, 52.5));
    EXPECT_FALSE(blue(5, 47.5));
}

// An open head is two strokes: the wedge between its barbs keeps what lies
// under it; a closed head is still filled.
TEST(LineArrow, AnOpenHeadIsNotFilled) {
    // Both shapes get the same 20 by 20 head over a navy block; only the filled one may turn the
    // wedge red.
    for (TArrowShape shape : {asLineArrow, asSolidArrow}) {
        TTestForm form;
        TDiagram& d = *form.diagram;
        auto* under =
            static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        under->SetBounds(0, 0, 120, 100);
        under->SetColor(clNavy);
        under->Pen()->SetStyle(psClear);
        under->SetDiagram(&d);
        TDiagramLine* l = headLine(form, Point(0, 50), Point(100, 50), shape, 20, 20);
        l->Pen()->SetColor(clYellow);
        l->SetDiagram(&d);
        d.SetZoom(1000);
        TBitmap bmp(1200, 1000);
        d.PaintTo(*bmp.Canvas(), ptExport);
        // Inside the head (tip (100, 50), wings (80, 40) and (80, 60)),
        // clear of the barbs and of the line along its axis.
        const TColor inside = bmp.Canvas()->Pixels(880, 470);
        if (shape == asLineArrow)
            EXPECT_EQ(inside, clNavy);
        else
            EXPECT_EQ(inside, clRed);
        // Unit (50, 50) lies on the line itself, which the yellow pen still draws with either
        // head.
        EXPECT_EQ(bmp.Canvas()->Pixels(500, 500), clYellow) << int(shape); // the line
    }
}

TEST(LineArrow, APathWithoutLengthGetsNoHeadsAndRepeatedPointsAreSkipped) {
    TTestForm form;
    TDiagramLine* l = headLine(form, Point(50, 50), Point(50, 50), asSolidArrow, 10, 10);
    auto bmp = paintHeads(form, l);
    // Both ends sit at (50, 50), so there is no direction to draw a head in, and no pixel in the
    // whole 100 by 100 units turns red.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_FALSE(red(*bmp, x, y)) << x << "," << y;

    // A repeated first point: the source head comes from the first real segment.
    TTestForm other;
    TDiagramLine* m = headLine(other, Point(0, 50), Point(100, 50), asNone, 10, 10);
    // Inserted at index 0, this handle repeats (0, 50); the source head still points along the
    // segment to (100, 50), so it covers (5, 50).
    m->Handles()->AddHandle(0, 50, crSizeNWSE, 0, hsSize)->SetIndex(0);
    m->SourceArrow()->SetShape(asSolidArrow);
    m->SourceArrow()->Brush()->SetColor(clRed);
    auto bmp2 = paintHeads(other, m);
    EXPECT_TRUE(red(*bmp2, 5, 50));
}

TEST(LineArrow, SettersRedrawOnlyOnAChangeAndAssignCopiesTheHead) {
    TTestForm form;
    auto* l = form.CreateComponent<TCountingLine>();
    l->SetDiagram(form.diagram);
    l->changes = 0;
    l->TargetArrow()->SetShape(asNone);
    l->TargetArrow()->SetWidth(10);
    // Setting a shape or width the head already has does not count as a change.
    EXPECT_EQ(l->changes, 0);
    l->TargetArrow()->Brush()->SetColor(clRed);
    EXPECT_EQ(l->changes, 1);
    l->TargetArrow()->SetShape(asDiamond);
    EXPECT_EQ(l->changes, 2);

    TLineArrow copy;
    copy.Assign(l->TargetArrow());
    EXPECT_EQ(copy.Shape(), asDiamond);
    EXPECT_EQ(copy.Brush()->Color(), clRed);
    l->SetSourceArrow(&copy);
    EXPECT_EQ(l->SourceArrow()->Shape(), asDiamond);
    TPen pen;
    // Assign accepts only another TLineArrow; a TPen throws, and the message says the copy is not
    // possible.
    EXPECT_EQ(MessageOf([&] { copy.Assign(&pen); }), "Impossible d'affecter TPen à TLineArrow");
    // On a canvas, a reset head takes the colour of the line.
    l->Pen()->SetColor(clBlue);
    l->TargetArrow()->SetDefaults();
    // SetDefaults gives the head's brush the colour of the line's pen.
    EXPECT_EQ(l->TargetArrow()->Brush()->Color(), clBlue);
}

// --- streaming -----------------------------------------------------------------

namespace {
std::string saveText(TDiagram& d) {
    TMemoryStream s;
    d.SaveToStream(s, true);
    // The stream's bytes are turned into a string so the tests can search the saved text.
    return std::string(s.Bytes().begin(), s.Bytes().end());
}
void loadText(TDiagram& d, const std::string& text) {
    TMemoryStream s;
    s.Write(text.data(), int64_t(text.size()));
    // The stream is rewound after the write; otherwise loading would start reading at its end.
    s.SetPosition(0);
    d.LoadFromStream(s, true);
}
} // namespace

TEST_F(LineFixture, WritesItsPropertiesInOrderThenHandlesAndLinkPoints) {
    TDiagramLine* l = line(Point(0, 0), Point(100, 50));
    l->TargetArrow()->SetShape(asSolidArrow);
    const std::string text = saveText(d);
    // The arrow properties are written first, source before target, then the cursor, then the
    // opening of the text cells.
    const std::string expected = "  object DiagramLine1: TDiagramLine\r\n"
                                 "    SourceArrow.Shape = asNone\r\n"
                                 "    SourceArrow.Width = 10\r\n"
                                 "    SourceArrow.Height = 10\r\n"
                                 "    SourceArrow.Brush.Color = clBlack\r\n"
                                 "    TargetArrow.Shape = asSolidArrow\r\n"
                                 "    TargetArrow.Width = 10\r\n"
                                 "    TargetArrow.Height = 10\r\n"
                                 "    TargetArrow.Brush.Color = clBlack\r\n"
                                 "    Cursor = crDefault\r\n"
                                 "    TextCells = <\r\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // In the saved text the first handle, at (0, 0), lists only its Style, while the second lists
    // its OrX and OrY.
    const std::string tail = "    Visible = True\r\n"
                             "    Layer = 0\r\n"
                             "    Transparency = 0\r\n"
                             "    LineStyle = lsLine\r\n"
                             "    Collapsed = False\r\n"
                             "    Handles = <\r\n"
                             "      item\r\n"
                             "        Style = hsSize\r\n"
                             "      end\r\n"
                             "      item\r\n"
                             "        OrX = 100\r\n"
                             "        OrY = 50\r\n";
    EXPECT_NE(text.find(tail), std::string::npos) << text;
    EXPECT_NE(text.find("    LinkPoints = <\r\n"), std::string::npos) << text;
}

TEST_F(LineFixture, AReadLineKeepsItsStoredHandlesAndAnchors) {
    // Elements belong to the form; anchors name them through it.
    f.SetName("Form1");
    TDiagramBlock* a = block(Rect(0, 0, 100, 50));
    TDiagramBlock* b = block(Rect(300, 100, 400, 150));
    TDiagramLine* l = line(Point(0, 0), Point(0, 0));
    l->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(1));
    l->TargetLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
    std::string text = saveText(d);
    // Move the stored target handle off its anchor: reading must keep it.
    const std::string stored = "        OrX = 300\r\n";
    const size_t at = text.find(stored);
    ASSERT_NE(at, std::string::npos) << text;
    // Only the target handle's stored x is changed, from 300 to 310, leaving the anchor names in
    // the text as they were.
    text.replace(at, stored.size(), "        OrX = 310\r\n");

    TTestForm g;
    g.SetName(f.Name());
    loadText(*g.diagram, text);
    ASSERT_EQ(g.diagram->LinkCount(), 1);
    TCustomDiagramLine* read = g.diagram->GetLink(0);
    // Reading does not snap the handles onto their anchors: the edited target stays at (310, 125).
    EXPECT_EQ(handlePoints(read->Handles()), (Pts{{100, 25}, {310, 125}}));
    ASSERT_NE(read->TargetLinkPoint()->AnchorLink(), nullptr);
    EXPECT_EQ(read->SourceLinkPoint()->Anchor()->Name(), a->Name());
    EXPECT_EQ(read->TargetLinkPoint()->Anchor()->Name(), b->Name());
    EXPECT_EQ(read->TargetLinkPoint()->AnchorIndex(), 0);
    EXPECT_TRUE(read->SourceLinkPoint()->IsLineEnd());
    EXPECT_TRUE(read->TargetLinkPoint()->IsLineEnd());
    // Once read, it follows its blocks again.
    auto* rb = static_cast<TCustomDiagramBlock*>(read->TargetLinkPoint()->Anchor());
    rb->SetBounds(300, 110, 100, 50);
    // The first move of the block after reading snaps the target back onto the block's left point,
    // now (300, 135).
    EXPECT_EQ(handlePoints(read->Handles()), (Pts{{100, 25}, {300, 135}}));
}

TEST_F(LineFixture, RubberBandAndSelectionBoundsUseTheCurrentHandles) {
    TDiagramLine* l = line(Point(0, 0), Point(10, 10));
    l->MoveBy(200, 200);
    // The rectangle covers only the lower half of the line moved to (200, 200)-(210, 210), yet the
    // line is selected.
    d.SelectInRect(Rect(205, 205, 215, 215));
    EXPECT_TRUE(l->IsSelected());
    // The selection bounds come from the moved handles, not from the line's first position.
    EXPECT_EQ(d.GetSelectionRect(false, 0), Rect(200, 200, 210, 210));
}

/*
 * These tests cover the diagram canvas: zoom clamping, conversion between canvas and client
 * coordinates, how blocks and lines join and leave it, the events each change fires, selection
 * rules for layers and groups, z-order, hit testing, content extent, published settings and
 * Assign. Most tests build a TTestForm that owns a canvas and creates controls on it. f.watch()
 * then makes the fixture record each canvas event as a string in f.log, so an expected log fixes
 * both which events fire and their order. TViewDiagram sets scroll positions, ruler sizes and an
 * export offset directly, so conversions can be checked with exact numbers.
 */
#include "diagram/Diagram.h"

#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "diagram/GroupBlock.h"

using Log = std::vector<std::string>;

// Writes below 1 read back as 1 and writes above 1000 read back as 1000, so 0 and -40 read 1 and
// 5000 reads 1000. The factor is the read value over 100, so 0 gives 0.01 and 5000 gives 10.
// Writing back the read value must leave the factor unchanged.
TEST(DiagramZoom, ReadsBackWhatWasWrittenWithinTheClamp) {
    TDiagram d;
    struct {
        int written, read;
    } cases[] = {{0, 1},   {5000, 1000}, {3, 3},     {29, 29},     {30, 30}, {70, 70},
                 {10, 10}, {25, 25},     {150, 150}, {1000, 1000}, {-40, 1}, {100, 100}};
    for (auto c : cases) {
        d.SetZoom(c.written);
        EXPECT_EQ(d.Zoom(), c.read) << c.written;
        EXPECT_EQ(d.RulerZoom(), d.Zoom()) << c.written;
        // Writing what it reads changes nothing at all.
        double factor = d.GetZoomFactor();
        d.SetZoom(d.Zoom());
        EXPECT_EQ(d.GetZoomFactor(), factor) << c.written;
    }
    d.SetZoom(0);
    EXPECT_DOUBLE_EQ(d.GetZoomFactor(), 0.01);
    d.SetZoom(5000);
    EXPECT_DOUBLE_EQ(d.GetZoomFactor(), 10);
}

// Clear sets the factor back to 1 while RulerZoom keeps 150. Zoom then reads 100, so SetZoom(100)
// counts as no change and RulerZoom is not refreshed. Only a different value, 200, updates it.
TEST(DiagramZoom, ClearResetsTheFactorButNotTheRulers) {
    TDiagram d;
    d.SetZoom(150);
    d.Clear();
    EXPECT_EQ(d.GetZoomFactor(), 1);
    EXPECT_EQ(d.RulerZoom(), 150);
    d.SetZoom(100); // what it reads: nothing at all happens
    EXPECT_EQ(d.RulerZoom(), 150);
    d.SetZoom(200);
    EXPECT_EQ(d.RulerZoom(), 200);
}

// Conversion multiplies by zoom over 100 and rounds halves to even. At 50, canvas 3 gives 1.5,
// which rounds to 2. Likewise 5 gives 2.5 to 2, 7 gives 3.5 to 4, -7 gives -3.5 to -4, -3 gives
// -1.5 to -2, and 1 gives 0.5 to 0. The reverse divides, so client (3, 5) is canvas (6, 10).
TEST(DiagramCoordinates, ZoomScalesAndRoundsHalvesToEven) {
    TDiagram d;
    d.SetZoom(150);
    EXPECT_EQ(d.CanvasToClient(Point(10, 20)), Point(15, 30));
    EXPECT_EQ(d.ClientToCanvas(Point(15, 30)), Point(10, 20));
    EXPECT_EQ(d.CanvasToClientRect(Rect(2, 4, 10, 20)), Rect(3, 6, 15, 30));
    d.SetZoom(50);
    struct {
        TPoint canvas, client;
    } cases[] = {{{3, 3}, {2, 2}}, {{5, 5}, {2, 2}}, {{7, -7}, {4, -4}}, {{-3, 1}, {-2, 0}}};
    for (auto c : cases)
        EXPECT_EQ(d.CanvasToClient(c.canvas), c.client) << c.canvas.X << "," << c.canvas.Y;
    EXPECT_EQ(d.ClientToCanvas(Point(3, 5)), Point(6, 10));
    EXPECT_EQ(d.CanvasToClientPoints({Point(4, 8), Point(10, 0)}),
              (TPointArray{Point(2, 4), Point(5, 0)}));
    // In a fresh canvas with no scrolling, canvas (0, 0) is the client origin.
    EXPECT_EQ(d.GetCanvasOrigin(), Point(0, 0));
}

// Each attach fires the kind event, InsertBlock or InsertLink, before InsertDControl, and each
// event is followed by Modified. Detaching with SetDiagram(nullptr) fires only RemoveDControl and
// Modified.
TEST(DiagramMembership, AttachingFiresTheKindEventThenTheControlEvent) {
    TTestForm f;
    f.watch();
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    TTestLine* l = f.line({{0, 0}, {5, 5}});
    EXPECT_EQ(f.log,
              (Log{"InsertBlock TestBlock1", "Modified", "InsertDControl TestBlock1", "Modified",
                   "InsertLink TestLine1", "Modified", "InsertDControl TestLine1", "Modified"}));
    EXPECT_EQ(f.diagram->DControlCount(), 2);
    EXPECT_EQ(f.diagram->BlockCount(), 1);
    EXPECT_EQ(f.diagram->LinkCount(), 1);
    EXPECT_EQ(f.diagram->GetBlock(0), b);
    EXPECT_EQ(f.diagram->GetLink(0), l);

    f.log.clear();
    b->SetDiagram(nullptr);
    EXPECT_EQ(f.log, (Log{"RemoveDControl TestBlock1", "Modified"}));
    EXPECT_EQ(f.diagram->BlockCount(), 0);
    EXPECT_EQ(f.diagram->DControlCount(), 1);
}

// SetDiagram to a second canvas removes the control from the first canvas's lists, including its
// selection.
TEST(DiagramMembership, MovingToAnotherCanvasLeavesTheFirst) {
    TTestForm f;
    TDiagram* other = f.CreateComponent<TDiagram>();
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    b->SetSelected(true);
    b->SetDiagram(other);
    EXPECT_EQ(f.diagram->DControlCount(), 0);
    EXPECT_EQ(f.diagram->SelectedCount(), 0);
    EXPECT_EQ(other->DControlCount(), 1);
    // A selected control joining a canvas joins its selection.
    EXPECT_EQ(other->SelectedCount(), 1);
}

// Each index is checked against its own list. With one block, index 1 is out of range; with no
// link and no selection, index 0 already is.
TEST(DiagramMembership, IndexOutsideAListRaises) {
    TTestForm f;
    f.block(Rect(0, 0, 10, 10));
    EXPECT_THROW(f.diagram->GetDControl(1), EListError);
    EXPECT_THROW(f.diagram->GetDControl(-1), EListError);
    EXPECT_THROW(f.diagram->GetBlock(1), EListError);
    EXPECT_THROW(f.diagram->GetLink(0), EListError);
    EXPECT_THROW(f.diagram->GetSelected(0), EListError);
}

// Clear removes and frees the controls in list order, firing one RemoveDControl and one Modified
// each. The canvas is left as the form's only component, and the zoom goes from 200 back to 100.
TEST(DiagramMembership, ClearFreesEveryControlAndFiresTheRemoves) {
    TTestForm f;
    f.block(Rect(0, 0, 10, 10));
    f.block(Rect(20, 0, 30, 10));
    f.line({{0, 0}, {5, 5}});
    f.diagram->SetZoom(200);
    f.watch();
    f.diagram->Clear();
    EXPECT_EQ(f.log, (Log{"RemoveDControl TestBlock1", "Modified", "RemoveDControl TestBlock2",
                          "Modified", "RemoveDControl TestLine1", "Modified"}));
    EXPECT_EQ(f.diagram->DControlCount(), 0);
    EXPECT_EQ(f.ComponentCount(), 1); // the canvas alone
    EXPECT_EQ(f.diagram->Zoom(), 100);
}

// A throwing OnRemoveDControl handler still escapes Clear, but every control has been removed and
// freed by then. The second part frees a control through its owner while the same handler is set,
// and the control still leaves both lists.
TEST(DiagramMembership, AHandlerThatThrowsDuringClearStopsNothing) {
    TTestForm f;
    f.block(Rect(0, 0, 10, 10));
    f.block(Rect(0, 0, 10, 10));
    f.diagram->OnRemoveDControl = [](TObject*, TDiagramControl*) { throw Exception("non"); };
    EXPECT_THROW(f.diagram->Clear(), Exception);
    // Every control left the canvas and was freed all the same.
    EXPECT_EQ(f.diagram->DControlCount(), 0);
    EXPECT_EQ(f.diagram->BlockCount(), 0);
    EXPECT_EQ(f.ComponentCount(), 1);
    // Freed by its owner, a control whose handler throws still leaves.
    TTestBlock* c = f.block(Rect(0, 0, 10, 10));
    f.RemoveComponent(c).reset();
    EXPECT_EQ(f.diagram->DControlCount(), 0);
    EXPECT_EQ(f.diagram->BlockCount(), 0);
    f.diagram->OnRemoveDControl = nullptr;
}

// The block and line are owned by the form, yet the count ends at 0, so they were freed with the
// canvas and no event fired.
TEST(DiagramMembership, DestroyingTheCanvasFreesItsControlsSilently) {
    TTestForm f;
    f.block(Rect(0, 0, 10, 10));
    f.line({{0, 0}, {5, 5}});
    f.watch();
    std::unique_ptr<TComponent> canvas = f.RemoveComponent(f.diagram);
    canvas.reset();
    EXPECT_EQ(f.log, Log{});
    EXPECT_EQ(f.ComponentCount(), 0);
}

// Freeing a selected control through its owner empties the control, block and selection lists. The
// log shows no Changing or Unselect entries.
TEST(DiagramMembership, FreeingAControlLeavesTheCanvas) {
    TTestForm f;
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    b->SetSelected(true);
    f.watch();
    f.RemoveComponent(b).reset();
    EXPECT_EQ(f.log, (Log{"RemoveDControl TestBlock1", "Modified"}));
    EXPECT_EQ(f.diagram->DControlCount(), 0);
    EXPECT_EQ(f.diagram->BlockCount(), 0);
    EXPECT_EQ(f.diagram->SelectedCount(), 0);
}

// Between BeginStreaming and EndStreaming the insert events still fire, but Modified does not.
TEST(DiagramMembership, StreamingSilencesModified) {
    TTestForm f;
    f.watch();
    f.diagram->BeginStreaming();
    f.block(Rect(0, 0, 10, 10));
    f.diagram->EndStreaming();
    EXPECT_EQ(f.log, (Log{"InsertBlock TestBlock1", "InsertDControl TestBlock1"}));
}

// A generated name is the class name without its leading T plus the lowest number not used by the
// owner's components. The string passed to CreateDControl becomes DControlID, and the new control
// is not yet on any canvas. A control with no owner gets an empty name.
TEST(DiagramNaming, NextFreeNumberOfTheOwner) {
    TTestForm f;
    f.block(Rect(0, 0, 10, 10));
    f.block(Rect(0, 0, 10, 10));
    TDiagramControl* third = f.diagram->CreateDControl(TTestBlock::StaticClass(), "MYBLOCK");
    EXPECT_EQ(third->Name(), "TestBlock3");
    EXPECT_EQ(third->DControlID(), "MYBLOCK");
    EXPECT_EQ(third->Diagram(), nullptr);
    EXPECT_EQ(third->Owner(), &f);
    EXPECT_EQ(f.diagram->UniqueDControlName(third, "Panel"), "Panel1");
    // Freed names are found again.
    f.RemoveComponent(f.FindComponent("TestBlock1")).reset();
    EXPECT_EQ(f.diagram->UniqueDControlName(third), "TestBlock1");
    TTestBlock orphan;
    EXPECT_EQ(f.diagram->UniqueDControlName(&orphan), "");
}

// Each change is wrapped in Changing and Changed, and re-selecting a selected control fires
// nothing. UnselectAll and SelectAll each put one bracket around all their per-control events, in
// list order.
TEST(DiagramSelection, SelectingFiresChangingSelectChanged) {
    TTestForm f;
    TTestBlock* a = f.block(Rect(0, 0, 10, 10));
    TTestBlock* b = f.block(Rect(20, 0, 30, 10));
    TTestBlock* c = f.block(Rect(40, 0, 50, 10));
    f.watch();
    a->SetSelected(true);
    EXPECT_EQ(f.log, (Log{"Changing", "Select TestBlock1", "Changed"}));
    a->SetSelected(true); // no change, no event
    b->SetSelected(true);
    c->SetSelected(true);
    EXPECT_EQ(f.diagram->SelectedCount(), 3);
    EXPECT_EQ(f.diagram->GetSelected(2), c);
    f.log.clear();
    f.diagram->UnselectAll();
    EXPECT_EQ(f.log, (Log{"Changing", "Unselect TestBlock1", "Unselect TestBlock2",
                          "Unselect TestBlock3", "Changed"}));
    f.log.clear();
    f.diagram->SelectAll();
    EXPECT_EQ(f.log, (Log{"Changing", "Select TestBlock1", "Select TestBlock2", "Select TestBlock3",
                          "Changed"}));
}

// Each case makes the block unselectable in a different way. Layer 3 counts as inactive under the
// default ActiveLayers of 0. In every case SetSelected(true) must leave both IsSelected and the
// stored flag false and fire nothing.
TEST(DiagramSelection, RefusedWithoutAnEventWhenNotSelectable) {
    struct {
        const char* why;
        std::function<void(TTestForm&, TTestBlock*)> make;
    } cases[] = {
        {"no canvas", [](TTestForm&, TTestBlock* b) { b->SetDiagram(nullptr); }},
        {"hidden", [](TTestForm&, TTestBlock* b) { b->SetVisible(false); }},
        {"inactive layer", [](TTestForm&, TTestBlock* b) { b->SetLayer(3); }},
        {"collapsed", [](TTestForm&, TTestBlock* b) { b->SetCollapsed(true); }},
        {"crNoSelect", [](TTestForm&, TTestBlock* b) { b->SetRestrictions({crNoSelect}); }},
    };
    for (auto& c : cases) {
        TTestForm f;
        TTestBlock* b = f.block(Rect(0, 0, 10, 10));
        c.make(f, b);
        f.watch();
        b->SetSelected(true);
        EXPECT_FALSE(b->IsSelected()) << c.why;
        EXPECT_FALSE(b->SelectedFlag()) << c.why;
        EXPECT_EQ(f.log, Log{}) << c.why;
        EXPECT_EQ(f.diagram->SelectedCount(), 0) << c.why;
    }
}

// The mask 0b1010 sets bits 1 and 3. Layer 0 reads as active although bit 0 is clear. Layers 33,
// 34 and 35 read like 1, 2 and 3.
TEST(DiagramSelection, LayersFollowTheActiveMask) {
    TDiagram d;
    d.SetActiveLayers(0b1010);
    struct {
        int layer;
        bool active;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {33, true}, {35, true}, {34, false}};
    for (auto c : cases)
        EXPECT_EQ(d.IsLayerActive(c.layer), c.active) << c.layer;
}

// Hiding a selected control unselects it inside a full bracket. crNoSelect only masks the
// selection: IsSelected is false while SelectedFlag stays set, and an explicit SetSelected(false)
// still fires Unselect and empties the selection.
TEST(DiagramSelection, HidingOrRestrictingASelectedControl) {
    TTestForm f;
    TTestBlock* a = f.block(Rect(0, 0, 10, 10));
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    a->SetSelected(true);
    b->SetSelected(true);
    f.watch();
    a->SetVisible(false);
    EXPECT_EQ(f.log, (Log{"Changing", "Unselect TestBlock1", "Changed"}));
    // Restricting later hides the flag but does not clear it.
    b->SetRestrictions({crNoSelect});
    EXPECT_FALSE(b->IsSelected());
    EXPECT_TRUE(b->SelectedFlag());
    f.log.clear();
    b->SetSelected(false);
    EXPECT_EQ(f.log, (Log{"Changing", "Unselect TestBlock2", "Changed"}));
    EXPECT_EQ(f.diagram->SelectedCount(), 0);
}

// If the failed select left the nesting count raised, b's selection would log no Changing or
// Changed. No Select entry appears because the handler was replaced, then set to nullptr.
TEST(DiagramSelection, ExceptionFromAHandlerLeavesTheBracketClosed) {
    TTestForm f;
    TTestBlock* a = f.block(Rect(0, 0, 10, 10));
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    f.watch();
    f.diagram->OnSelectDControl = [](TObject*, TDiagramControl*) { throw Exception("non"); };
    EXPECT_THROW(a->SetSelected(true), Exception);
    f.diagram->OnSelectDControl = nullptr;
    f.log.clear();
    b->SetSelected(true);
    // A fresh outermost bracket: the failed one did not stay open.
    EXPECT_EQ(f.log, (Log{"Changing", "Changed"}));
}

// Blocks whose outline overlaps the rect become selected and blocks outside become unselected.
// Lines with a point inside become selected, but already selected lines outside stay selected. The
// rect's right edge at 50 is exclusive, while 49.4 rounds to 49. One bracket wraps the whole
// change.
TEST(DiagramSelection, SelectInRectUnselectsBlocksButNotLines) {
    TTestForm f;
    TTestBlock* inside = f.block(Rect(0, 0, 10, 10));
    inside->surround = {Point(0, 0), Point(10, 0), Point(10, 10), Point(0, 10)};
    TTestBlock* outside = f.block(Rect(100, 100, 110, 110));
    outside->surround = {Point(100, 100), Point(110, 100), Point(110, 110), Point(100, 110)};
    TTestLine* farLine = f.line({{200, 200}, {300, 300}});
    TTestLine* nearLine = f.line({{200, 200}, {49.4f, 5}});
    TTestLine* edgeLine = f.line({{50, 5}, {50, 6}});
    outside->SetSelected(true);
    farLine->SetSelected(true);
    f.watch();
    f.diagram->SelectInRect(Rect(5, 5, 50, 50));
    EXPECT_TRUE(inside->IsSelected());
    EXPECT_FALSE(outside->IsSelected());
    EXPECT_TRUE(farLine->IsSelected());
    EXPECT_TRUE(nearLine->IsSelected());  // 49.4 rounds to 49, inside
    EXPECT_FALSE(edgeLine->IsSelected()); // the right edge is outside
    EXPECT_EQ(f.log.front(), "Changing");
    EXPECT_EQ(f.log.back(), "Changed");
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "Changed"), 1);
}

// The gap must be above zero, and the sideways offset must be smaller than the gap. Upward,
// Bounds(60, 70, 30, 20) ends at x 90, which is 10 left of the selection, with a gap of 100 - 90 =
// 10, so it fails. Width 31 gives an offset of 9, so it passes. Rightward, Bounds(180, 170, 20,
// 20) has a gap of 60 and an offset of 50, so it passes.
TEST(DiagramSelection, SelectNearestLooksInsideTheConeAndKeepsTheFirstOfEqualOnes) {
    // Selection at (100, 100)-(120, 120).
    struct {
        const char* what;
        int direction;
        std::vector<TRect> others;
        int expected; // index into others, -1 none
    } cases[] = {
        {"up: largest bottom", 0, {Bounds(100, 40, 20, 20), Bounds(100, 70, 20, 20)}, 1},
        {"up: tie keeps first", 0, {Bounds(90, 70, 20, 20), Bounds(110, 70, 20, 20)}, 0},
        {"up: touching is no gap", 0, {Bounds(100, 80, 20, 20)}, -1},
        {"up: outside the cone", 0, {Bounds(60, 70, 30, 20)}, -1},
        {"up: just inside the cone", 0, {Bounds(60, 70, 31, 20)}, 0},
        {"left: largest right", 1, {Bounds(10, 100, 20, 20), Bounds(50, 100, 20, 20)}, 1},
        {"down: smallest top", 2, {Bounds(100, 200, 20, 20), Bounds(100, 150, 20, 20)}, 1},
        {"right: smallest left", 3, {Bounds(200, 100, 20, 20), Bounds(150, 130, 20, 20)}, 1},
        {"right: cone widens with distance", 3, {Bounds(180, 170, 20, 20)}, 0},
        {"right: nothing there", 3, {Bounds(0, 0, 20, 20)}, -1},
    };
    for (auto& c : cases) {
        TTestForm f;
        TTestBlock* sel = f.block(Bounds(100, 100, 20, 20));
        std::vector<TTestBlock*> others;
        for (TRect r : c.others)
            others.push_back(f.block(r));
        sel->SetSelected(true);
        // The direction codes follow the case names: 0 up, 1 left, 2 down, 3 right.
        f.diagram->SelectNearest(c.direction);
        for (size_t i = 0; i < others.size(); ++i)
            EXPECT_EQ(others[i]->IsSelected(), int(i) == c.expected) << c.what << " " << i;
        // A found neighbour takes over the selection, so the original block is unselected only
        // when something was found.
        EXPECT_EQ(sel->IsSelected(), c.expected < 0) << c.what;
    }
}

TEST(DiagramSelection, SelectNearestWithNothingSelectedDoesNothing) {
    TTestForm f;
    TTestBlock* b = f.block(Bounds(0, 0, 20, 20));
    f.watch();
    for (int dir = 0; dir < 4; ++dir)
        f.diagram->SelectNearest(dir);
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(f.log, Log{});
}

// The list starts as a, x, b, y with a then b selected. Bring to front moves each selected control
// to the end in turn, giving x, y, a, b. Send to back moves a first and then b, so b ends up
// first: b, a, x, y.
TEST(DiagramZOrder, SelectionGoesFrontOrBackInSelectionOrder) {
    TTestForm f;
    TTestBlock* a = f.block(Rect(0, 0, 10, 10));
    TTestBlock* x = f.block(Rect(0, 0, 10, 10));
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    TTestBlock* y = f.block(Rect(0, 0, 10, 10));
    a->SetSelected(true);
    b->SetSelected(true);
    auto order = [&] {
        std::vector<TDiagramControl*> v;
        for (int i = 0; i < f.diagram->DControlCount(); ++i)
            v.push_back(f.diagram->GetDControl(i));
        return v;
    };
    f.diagram->BringSelectedToFront();
    EXPECT_EQ(order(), (std::vector<TDiagramControl*>{x, y, a, b}));
    f.diagram->SendSelectedToBack();
    EXPECT_EQ(order(), (std::vector<TDiagramControl*>{b, a, x, y}));
    y->BringToFront();
    x->BringToFront();
    EXPECT_EQ(order(), (std::vector<TDiagramControl*>{b, a, y, x}));
    // Only the paint order moves.
    EXPECT_EQ(f.diagram->GetBlock(0), a);
    EXPECT_EQ(f.diagram->GetSelected(0), a);
    TTestBlock loose;
    f.diagram->SendToBack(&loose); // not listed: ignored
    EXPECT_EQ(order().size(), 4u);
}

// The block spans 10 to 20. Points up to 5 before the left or top edge hit, and so does x 24. x 25
// misses, 5 past the exclusive right edge at 20.
TEST(DiagramHitTest, ExtentToleranceIsFiveUnits) {
    TTestForm f;
    TTestBlock* b = f.block(Rect(10, 10, 20, 20));
    b->hit = [](TPoint) { return true; };
    struct {
        TPoint p;
        bool hits;
    } cases[] = {{{5, 15}, true},   {{4, 15}, false}, {{24, 15}, true},
                 {{25, 15}, false}, {{15, 5}, true},  {{15, 4}, false}};
    for (auto c : cases)
        EXPECT_EQ(f.diagram->FindDControlAt(c.p) == b, c.hits) << c.p.X << "," << c.p.Y;
    // The control's own test decides inside the extent.
    b->hit = [](TPoint p) { return p.X > 15; };
    EXPECT_EQ(f.diagram->FindDControlAt(Point(12, 12)), nullptr);
    EXPECT_EQ(f.diagram->FindDControlAt(Point(17, 12)), b);
}

// The default search runs front to back, so the later block wins, and FindBackmostDControlAt
// returns the earliest. With the front block hidden, the line is found. With the second argument
// true, the line is passed over and the back block is returned.
TEST(DiagramHitTest, FrontMostFirstAndFilters) {
    TTestForm f;
    TTestBlock* back = f.block(Rect(0, 0, 50, 50));
    TTestLine* line = f.line({{0, 0}, {40, 40}});
    TTestBlock* front = f.block(Rect(0, 0, 50, 50));
    EXPECT_EQ(f.diagram->FindDControlAt(Point(20, 20)), front);
    EXPECT_EQ(f.diagram->FindBackmostDControlAt(Point(20, 20)), back);
    front->SetVisible(false);
    EXPECT_EQ(f.diagram->FindDControlAt(Point(20, 20)), line);
    EXPECT_EQ(f.diagram->FindDControlAt(Point(20, 20), true), back);
}

// With rulers hidden, client row 0 and column 0 belong to the canvas, so a block at the corner is
// hit there.
TEST(DiagramHitTest, PixelRowAndColumnZeroAreNotRulerWithRulersHidden) {
    TTestForm f;
    TTestBlock* b = f.block(Rect(0, 0, 50, 50));
    EXPECT_FALSE(f.diagram->RulerAt(Point(0, 0)));
    EXPECT_EQ(f.diagram->FindDControlAt(Point(0, 0)), b);
    EXPECT_EQ(f.diagram->FindDControlAt(Point(0, 30)), b);
}

// An empty canvas reports left and top as INT_MAX and right as 0. Hidden controls still count:
// left -5 and bottom 30 come from the hidden block, and top 10 and right 40 from the visible one.
TEST(DiagramContent, ExtentOfEveryControl) {
    TTestForm f;
    EXPECT_EQ(f.diagram->ContentLeft(), INT_MAX);
    EXPECT_EQ(f.diagram->ContentTop(), INT_MAX);
    EXPECT_EQ(f.diagram->ContentRight(), 0);
    // Hidden before the scroll range is updated, which would move a drawable
    // control out of negative coordinates.
    f.diagram->LockRedraw();
    TTestBlock* hidden = f.block(Rect(-5, 20, 10, 30));
    hidden->SetVisible(false);
    f.diagram->UnlockRedraw();
    f.block(Rect(10, 10, 40, 25));
    EXPECT_EQ(f.diagram->ContentLeft(), -5);
    EXPECT_EQ(f.diagram->ContentTop(), 10);
    EXPECT_EQ(f.diagram->ContentRight(), 40);
    EXPECT_EQ(f.diagram->ContentBottom(), 30);
}

// BeginUpdate and EndUpdate nest by count. The remaining calls check only that an unbalanced
// unlock or End neither throws nor leaves a count stuck.
TEST(DiagramCounters, UpdateAndRedrawLocksNest) {
    TDiagram d;
    d.BeginUpdate();
    d.BeginUpdate();
    d.EndUpdate();
    EXPECT_EQ(d.UpdateCount(), 1);
    d.EndUpdate();
    EXPECT_EQ(d.UpdateCount(), 0);
    // Unlocking past zero clamps.
    d.UnlockRedraw();
    d.LockRedraw();
    d.UnlockRedraw();
    d.BeginSelectionChange();
    d.EndSelectionChange();
    d.EndSelectionChange(); // an End at 0 still counts as outermost
}

// Each property is read through its property info and rendered as text. ShouldWriteProp reports
// whether it is stored, so entries marked false are stored only once changed; ParentCtl3D becomes
// written after SetParentCtl3D(true).
TEST(DiagramSettings, PublishedPropertiesWithTheirDefaults) {
    TDiagram d;
    const TClass& cls = *d.ClassType();
    // Documents write most settings always; the few left out at their
    // default are marked.
    struct {
        const char* name;
        std::string text;
        bool writtenAtDefault = true;
    } cases[] = {{"PaintLinesFirst", "False", false},
                 {"NettoExportOffset", "3"},
                 {"AutomaticNodes", "False"},
                 {"AutoScroll", "True"},
                 {"AutoPage", "False"},
                 {"ShowLinkPoints", "True"},
                 {"Zoom", "100"},
                 {"BorderColor", "clGray"},
                 {"MouseWheelMode", "mwOff"},
                 {"ActiveLayers", "0"},
                 {"LinkCursor", "crHandPoint"},
                 {"PanCursor", "crHandPoint"},
                 {"ZoomCursor", "crDefault"},
                 {"IgnoreScreenDPI", "False"},
                 {"ShowCrossIndicators", "False"},
                 {"HandlesStyle", "hsClassic"},
                 {"SmoothMode", "smAntiAlias"},
                 {"TextRenderingMode", "tmAntiAlias"},
                 {"SelectionMode", "slmMultiple"},
                 {"CanMoveOutOfBounds", "True"},
                 {"BevelInner", "bvRaised", false},
                 {"BevelOuter", "bvLowered", false},
                 {"BorderStyle", "bsSingle"},
                 {"ParentColor", "True", false},
                 {"ParentCtl3D", "False", false},
                 {"ParentFont", "True", false},
                 {"KeyActions", "[kaEscape, kaMove, kaPage, kaResize, kaSelect]"}};
    for (auto& c : cases) {
        const TPropInfo* p = cls.FindProperty(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(OrdToText(*p, GetOrdProp(d, *p)), c.text) << c.name;
        EXPECT_EQ(ShouldWriteProp(d, *p), c.writtenAtDefault) << c.name;
    }
    // The canvas draws its own frame: the 3-D look is no setting of it.
    EXPECT_EQ(cls.FindProperty("Ctl3D"), nullptr);
    d.SetParentCtl3D(true);
    EXPECT_TRUE(ShouldWriteProp(d, GetPropInfo(d, "ParentCtl3D")));
    // Property lookup ignores case, and the text slmGroup converts to the enum value through
    // TextToOrd.
    const TPropInfo& mode = GetPropInfo(d, "selectionmode");
    SetOrdProp(d, mode, TextToOrd(mode, "slmGroup"));
    EXPECT_EQ(d.SelectionMode(), slmGroup);
    EXPECT_TRUE(ShouldWriteProp(d, mode));
}

// Assign copies src's settings, including ActiveLayers, which src holds at 0. It keeps
// PaintLinesFirst, the controls and Name. Assigning a TFont raises EConvertError with a message
// naming both classes.
TEST(DiagramSettings, AssignCopiesSettingsNotControls) {
    TTestForm f;
    TTestBlock* b = f.block(Rect(0, 0, 10, 10));
    TDiagram src;
    src.SetZoom(250);
    src.SetSelectionMode(slmGroup);
    src.SetKeyActions({kaMove});
    f.diagram->SetActiveLayers(6);
    f.diagram->SetPaintLinesFirst(true); // a document leaves it out at its default: kept here
    f.diagram->Assign(&src);
    EXPECT_EQ(f.diagram->Zoom(), 250);
    EXPECT_EQ(f.diagram->SelectionMode(), slmGroup);
    EXPECT_EQ(f.diagram->KeyActions(), TDiagramKeyActions{kaMove});
    EXPECT_EQ(f.diagram->ActiveLayers(), 0);
    EXPECT_TRUE(f.diagram->PaintLinesFirst());
    EXPECT_EQ(f.diagram->DControlCount(), 1);
    EXPECT_EQ(b->Diagram(), f.diagram);
    EXPECT_EQ(f.diagram->Name(), "");

    TFont font;
    try {
        f.diagram->Assign(&font);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Impossible d'affecter TFont à TDiagram");
    }
}

// A TStreamDiagram starts at size 0. A plain TDiagram starts at 200 by 200, without the 3-D look,
// double buffered, and names TStreamDiagram as its temporary class.
TEST(StreamDiagram, IsSizedZero) {
    TStreamDiagram d;
    EXPECT_EQ(d.Width(), 0);
    EXPECT_EQ(d.Height(), 0);
    TDiagram plain;
    EXPECT_EQ(&plain.TempDiagramClass(), &TStreamDiagram::StaticClass());
    EXPECT_EQ(plain.Width(), 200);
    EXPECT_EQ(plain.Height(), 200);
    EXPECT_FALSE(plain.Ctl3D());
    EXPECT_TRUE(plain.DoubleBuffered());
}

namespace {
// The group is owned by the form and attached to its canvas; members are added separately through
// Members().
TGroupBlock* addGroup(TTestForm& f) {
    auto* g = static_cast<TGroupBlock*>(f.diagram->CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(f.diagram);
    return g;
}
} // namespace

// Selecting a member runs two brackets: the first selects the member, the second selects its
// outermost group and the remaining members. Of the 3 selected, the no-members filter leaves only
// the group and the no-group-blocks filter leaves the 2 members.
TEST(DiagramGroups, SelectingAMemberSelectsTheWholeGroupInASecondBracket) {
    TTestForm f;
    TGroupBlock* g = addGroup(f);
    TTestBlock* a = f.block(Rect(0, 0, 10, 10));
    TTestBlock* b = f.block(Rect(20, 0, 30, 10));
    TTestBlock* loose = f.block(Rect(40, 0, 50, 10));
    g->Members()->AddDControl(a);
    g->Members()->AddDControl(b);
    EXPECT_EQ(a->OutermostGroup(), g);
    EXPECT_EQ(g->OutermostGroup(), g);
    EXPECT_EQ(loose->OutermostGroup(), nullptr);
    f.watch();
    a->SetSelected(true);
    EXPECT_EQ(f.log, (Log{"Changing", "Select TestBlock1", "Changed", "Changing",
                          "Select GroupBlock1", "Select TestBlock2", "Changed"}));
    EXPECT_EQ(f.diagram->SelectedCount(sfAll), 3);
    EXPECT_EQ(f.diagram->SelectedCount(sfNoGroupMembers), 1); // the group alone is no member
    EXPECT_EQ(f.diagram->SelectedCount(sfNoGroupBlocks), 2); // the members are no group
    EXPECT_EQ(f.diagram->SelectedBlockCount(sfNoGroupMembers), 1);
    EXPECT_FALSE(f.diagram->IsGroupSelection());
    loose->SetSelected(true);
    // IsGroupSelection stays false under slmMultiple whatever is selected. Under slmGroup, the
    // group plus the loose block makes it true, and the loose block reports IsGrouped.
    EXPECT_FALSE(f.diagram->IsGroupSelection()); // slmMultiple
    f.diagram->SetSelectionMode(slmGroup);
    EXPECT_TRUE(f.diagram->IsGroupSelection());
    EXPECT_TRUE(loose->IsGrouped());

    f.log.clear();
    f.diagram->UnselectAll();
    // Members are left to their group.
    EXPECT_EQ(f.log, (Log{"Changing", "Unselect GroupBlock1", "Unselect TestBlock1",
                          "Unselect TestBlock2", "Unselect TestBlock3", "Changed"}));
    EXPECT_EQ(f.diagram->SelectedCount(), 0);
}

// Under slmGroup, one selected control is not a group selection. A second ungrouped control, here
// a line, makes it one, while SelectedBlockCount still counts only the block.
TEST(DiagramGroups, GroupSelectionNeedsTwoUngroupedControls) {
    TTestForm f;
    f.diagram->SetSelectionMode(slmGroup);
    TTestBlock* a = f.block(Rect(0, 0, 10, 10));
    TTestLine* l = f.line({{0, 0}, {5, 5}});
    a->SetSelected(true);
    EXPECT_FALSE(f.diagram->IsGroupSelection());
    EXPECT_FALSE(a->IsGrouped());
    l->SetSelected(true);
    EXPECT_TRUE(f.diagram->IsGroupSelection());
    EXPECT_TRUE(a->IsGrouped());
    EXPECT_EQ(f.diagram->SelectedBlockCount(), 1);
    f.diagram->SetSelectionMode(slmMultiple);
    EXPECT_FALSE(f.diagram->IsGroupSelection());
}

// Selection follows the outermost group through nesting. Unselecting outer also clears inner and
// m, so the count drops to 0.
TEST(DiagramGroups, NestedGroupsFollowTheOutermost) {
    TTestForm f;
    TGroupBlock* outer = addGroup(f);
    TGroupBlock* inner = addGroup(f);
    TTestBlock* m = f.block(Rect(0, 0, 10, 10));
    outer->Members()->AddDControl(inner);
    inner->Members()->AddDControl(m);
    EXPECT_EQ(m->OutermostGroup(), outer);
    EXPECT_EQ(inner->OutermostGroup(), outer);
    m->SetSelected(true);
    EXPECT_TRUE(outer->IsSelected());
    EXPECT_TRUE(inner->IsSelected());
    outer->SetSelected(false);
    EXPECT_FALSE(m->IsSelected());
    EXPECT_EQ(f.diagram->SelectedCount(), 0);
    // Joining a selected group selects the newcomer.
    outer->SetSelected(true);
    TTestBlock* late = f.block(Rect(0, 0, 10, 10));
    outer->Members()->AddDControl(late);
    EXPECT_TRUE(late->IsSelected());
}

// The selection block carries the angle of a block selected alone (a group
// stands alone with its members) and keeps the one it had while more stand
// alone; a block turned outside the selection, or a member, lends nothing.
TEST(DiagramGroups, TheSelectionBlockTakesTheAngleOfTheBlockSelectedAlone) {
    TTestForm f;
    TTestBlock* a = f.block(Rect(0, 0, 10, 10));
    TTestBlock* b = f.block(Rect(20, 0, 30, 10));
    TTestBlock* m = f.block(Rect(40, 0, 50, 10));
    TTestBlock* n = f.block(Rect(60, 0, 70, 10));
    TGroupBlock* g = AddGroup(*f.diagram, {m, n});
    const TSelectionBlock& s = *f.diagram->SelectionBlock();
    b->SetAngle(20);
    b->SetSelected(true);
    EXPECT_EQ(s.Angle(), 20) << "lent as it is selected";
    b->SetAngle(40);
    EXPECT_EQ(s.Angle(), 40) << "followed as it turns";
    a->SetAngle(10);
    EXPECT_EQ(s.Angle(), 40) << "a block outside the selection";
    a->SetSelected(true);
    b->SetAngle(50);
    a->SetAngle(60);
    EXPECT_EQ(s.Angle(), 40) << "two selected alone";
    f.diagram->UnselectAll();
    EXPECT_EQ(s.Angle(), 0) << "nothing selected";

    g->SetAngle(30);
    g->SetSelected(true);
    ASSERT_EQ(f.diagram->SelectedCount(), 3);
    EXPECT_EQ(s.Angle(), 30) << "a group with its members";
    g->SetAngle(45);
    EXPECT_EQ(s.Angle(), 45) << "a group turned with its members";
    m->SetAngle(70);
    EXPECT_EQ(s.Angle(), 45) << "a member turned";
}

// While loading, inserts fire nothing, not even InsertBlock. After Loaded, a new block logs four
// entries: InsertBlock, Modified, InsertDControl, Modified.
TEST(DiagramMembership, SilencedWhileLoading) {
    TTestForm f;
    f.watch();
    f.diagram->BeginLoading();
    f.block(Rect(0, 0, 10, 10));
    f.line({{0, 0}, {1, 1}});
    EXPECT_EQ(f.log, Log{});
    f.diagram->Loaded();
    f.block(Rect(0, 0, 10, 10));
    EXPECT_EQ(f.log.size(), 4u);
}

namespace {
// A canvas whose scroll position, ruler sizes and paint target a test sets.
struct TViewDiagram : TDiagram {
    // Autoscroll is turned off and both rulers are shown at the given sizes. The scroll ranges of
    // 10000 are far above any position used here.
    void view(int hpos, int vpos, int left, int top) {
        SetAutoScroll(false);
        LeftRuler()->SetVisible(true);
        LeftRuler()->SetSize(left);
        TopRuler()->SetVisible(true);
        TopRuler()->SetSize(top);
        HorzScrollBar()->SetRange(10000);
        VertScrollBar()->SetRange(10000);
        HorzScrollBar()->SetPosition(hpos);
        VertScrollBar()->SetPosition(vpos);
    }
    // This switches the protected paint state to export with the given offset, as painting for an
    // export does.
    void exportTo(TPoint offset) {
        paintTarget_ = ptExport;
        paintOffset_ = offset;
    }
};
} // namespace

// The origin is the ruler size minus the scroll position: (15 - 10, 16 - 20) = (5, -4). Canvas
// (100, 100) goes to (105, 96). At zoom 200 the point is scaled first, then shifted: (200 + 5, 200
// - 4).
TEST(DiagramCoordinates, ScrollAndRulersShiftTheScreen) {
    TViewDiagram d;
    d.view(10, 20, 15, 16);
    EXPECT_EQ(d.GetRulerOffset(), Point(15, 16));
    EXPECT_EQ(d.GetCanvasOrigin(), Point(5, -4));
    EXPECT_EQ(d.CanvasToClient(Point(100, 100)), Point(105, 96));
    EXPECT_EQ(d.ClientToCanvas(Point(105, 96)), Point(100, 100));
    d.SetZoom(200);
    EXPECT_EQ(d.CanvasToClient(Point(100, 100)), Point(205, 196));
    EXPECT_EQ(d.ClientToCanvas(Point(205, 196)), Point(100, 100));
    struct {
        TPoint p;
        bool ruler;
    } cases[] = {{{50, 15}, true}, {{50, 16}, false}, {{14, 50}, true}, {{15, 50}, false}};
    for (auto c : cases)
        EXPECT_EQ(d.RulerAt(c.p), c.ruler) << c.p.X << "," << c.p.Y;
}

// Export ignores rulers and scroll and adds its offset before zooming. (110, 60) plus (-100, -50)
// gives (10, 10), which becomes (5, 5) at zoom 50. The reverse halves first, then subtracts the
// offset.
TEST(DiagramCoordinates, ExportAddsTheOffsetBeforeZooming) {
    TViewDiagram d;
    d.view(10, 20, 15, 16); // no part of an export
    d.exportTo(Point(-100, -50));
    EXPECT_EQ(d.CanvasToClient(Point(110, 60)), Point(10, 10));
    d.SetZoom(50);
    EXPECT_EQ(d.CanvasToClient(Point(110, 60)), Point(5, 5));
    EXPECT_EQ(d.ClientToCanvas(Point(5, 5)), Point(110, 60));
}

TEST(DiagramHitTest, NothingIsFoundUnderTheRulers) {
    TTestForm f;
    auto* d = f.CreateComponent<TViewDiagram>();
    auto* b = static_cast<TTestBlock*>(d->CreateDControl(TTestBlock::StaticClass(), ""));
    b->SetBounds(0, 0, 100, 100);
    b->SetDiagram(d);
    d->view(0, 0, 20, 20);
    // Canvas (10, 10) lies at client (30, 30), clear of the rulers.
    EXPECT_EQ(d->FindDControlAt(Point(10, 10)), b);
    d->view(25, 0, 20, 20);
    // Scrolled right: canvas (10, 10) is at client (5, 30), under the left ruler.
    EXPECT_EQ(d->FindDControlAt(Point(10, 10)), nullptr);
    EXPECT_EQ(d->FindBackmostDControlAt(Point(10, 10)), nullptr);
    // Canvas (30, 10) maps to client (25, 30), clear of the 20-wide left ruler, so the block is
    // hit again.
    EXPECT_EQ(d->FindDControlAt(Point(30, 10)), b);
}

// Editing the canvas by hand: real mouse and key events on a shown canvas.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "CanvasMouse.h"
#include "DiagramFixtures.h"
#include "LineFixtures.h"
#include "PageChecks.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramGestures.h"
#include "platform/CustomControl.h"
#include "platform/QtControl.h"
#include "platform/Screen.h"

namespace {
using Log = std::vector<std::string>;
// Grid step used by gridOn and the placement test; the roundings worked out below take it as about
// 7.56 units.
constexpr double kGrid = 7.55905511811024;

// An element inserted point by point that keeps what it was told.
class TPointsBlock : public TCustomDiagramBlock {
public:
    // The class description is built once, as a function-local static, with TCustomDiagramBlock's
    // class as its parent and no extra properties; RegisterDControl takes its address in the
    // point-insertion tests.
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<TPointsBlock>(
            "TPointsBlock", &TCustomDiagramBlock::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TPointsBlock"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    // Insert mode 1 is what makes BeginInsert on this block's registered id answer
    // esPointInsertPending, as InsertionPointByPoint checks.
    TPointsBlock() { SetInsertMode(1); }
    std::vector<TPoint> points;
    std::vector<int> modes;
    // Every mode it is called with is recorded, so tests can check the last one. dmStartPoints
    // resets the list to the start point, dmAddPoint appends the end point, and dmFinishPoints
    // sets the block rect to the union of one-unit squares on each point. For example, (50,50),
    // (150,52) and (150,150) give (50,50,151,151). With no points the rect is left alone.
    void UpdatePointInsert(TPointInsertInfo& info) override {
        modes.push_back(info.Mode);
        if (info.Mode == dmStartPoints) points = {info.StartPoint};
        if (info.Mode == dmAddPoint) points.push_back(info.EndPoint);
        if (info.Mode == dmFinishPoints && !points.empty()) {
            TRect r(points[0], points[0]);
            for (TPoint p : points)
                UnionRect(r, r, Rect(p.X, p.Y, p.X + 1, p.Y + 1));
            SetBlockRect(r);
        }
    }
};

// A line whose two ends are link points that may anchor; it moves by its
// own two points.
class TMagnetLine : public TCustomDiagramLine {
public:
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<TMagnetLine>(
            "TMagnetLine", &TCustomDiagramLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TMagnetLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    // Its two ends are the line's own two link points.
    TPoint a{0, 0}, b{0, 0};
    // Keeps pathPoints_ in step with a and b; MoveBy, and through it UpdateMove, go through here.
    void setEnds(TPoint p, TPoint q) {
        a = p;
        b = q;
        pathPoints_ = {FloatPoint(a.X, a.Y), FloatPoint(b.X, b.Y)};
    }
    // Link point index 0 reads a and every other index reads b, so the anchoring test checks item
    // 1 against b.
    void GetLinkPointPosition(TLinkPoint* lp, TPoint& p) override { p = lp->Index() == 0 ? a : b; }
    void HandlesChanged() override {}
    void AnchorChanged(TLinkPoint*) override {}
    void AnchorUpdated(TLinkPoint*, int) override {}
    void Paint(TCanvas&, const TRect&) override {}
    // The extent rect adds one to the right and bottom, so both end points count as inside. A
    // press anywhere in the box spanned by the ends hits the line, e.g. the midpoint (75,75) for
    // ends (50,50) and (100,100).
    bool HitTest(TPoint p) override {
        TRect r;
        GetExtentRect(r);
        return PtInRect(r, p);
    }
    void MoveBy(int dx, int dy) override {
        setEnds(Point(a.X + dx, a.Y + dy), Point(b.X + dx, b.Y + dy));
    }
    void GetBoundsRect(TRect& r) override { GetExtentRect(r); }
    void GetExtentRect(TRect& r) override {
        r = Rect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1,
                 std::max(a.Y, b.Y) + 1);
    }
    void StartMove() override {}
    void UpdateMove(TControlMoveInfo& info) override {
        // Only the dmApply step moves the ends, so the steps before it leave the line where it
        // was.
        if (info.Mode == dmApply) MoveBy(info.Delta.X, info.Delta.Y);
    }
    void UpdateInsert(TInsertInfo&) override {}
    void UpdatePointInsert(TPointInsertInfo&) override {}
    void StartHandleDrag() override {}
    void UpdateHandleDrag(THandleDragInfo&) override {}
};

// Tests hook the canvas's events to their own locals: the hooks go before
// the form frees its elements.
struct Unhook {
    TDiagram& d;
    // In MouseEditing, unhook is declared after f, so this destructor runs before f's. No handler
    // that captured a test's locals can fire while the form tears down.
    ~Unhook() {
        d.OnInsertDControl = d.OnRemoveDControl = d.OnSelectDControl = d.OnUnselectDControl =
            d.OnDControlClick = d.OnDControlDblClick = nullptr;
        d.OnSelectionChanging = d.OnSelectionChanged = d.OnModified = d.OnBeforeMove =
            d.OnAfterMove = d.OnBeforeResize = d.OnAfterResize = nullptr;
        d.OnDControlMouseDown = d.OnDControlMouseUp = nullptr;
        d.OnDControlMouseMove = nullptr;
        d.OnBlockMouseEnter = d.OnBlockMouseLeave = nullptr;
        d.OnMoving = d.OnDControlResizing = nullptr;
        d.OnMouseDown = d.OnMouseUp = nullptr;
        d.OnMouseMove = nullptr;
        d.OnGetSurroundPts = nullptr;
        d.OnAcceptAnchor = nullptr;
        d.OnAcceptLink = nullptr;
    }
};

// Each test gets a fresh form whose canvas is 500 by 400 and shown on screen. Exceptions passed to
// the control exception handler are collected in errors as their what() text.
struct MouseEditing : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    Unhook unhook{d};
    QWidget* w = TControlAccess::Widget(d);
    std::vector<std::string> errors;

    // Waiting until the window is exposed lets the synthesized mouse and key events reach a mapped
    // widget; the assertion aborts the test if it never is.
    void SetUp() override {
        d.SetBounds(0, 0, 500, 400);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        SetControlExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                errors.push_back(x.what());
            }
        });
    }
    // Dropping the handler stops it writing into a destroyed fixture, and resetting the screen
    // cursor keeps a hover cursor from carrying into the next test.
    void TearDown() override {
        SetControlExceptionHandler(nullptr);
        Screen()->SetCursor(crDefault);
    }

    // Creates a plain block with an empty name through the canvas, sets its bounds from the rect's
    // corner and size, and attaches it to the canvas.
    TDiagramBlock* block(TRect r) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(&d);
        return b;
    }
    void press(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(w, b, m, p);
    }
    void move(QPoint p) { MouseMoveTo(w, p); }
    void release(QPoint p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(w, b, m, p);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) { MouseDrag(w, from, to, m); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(w, k, m); }
    // A click, then the second press, which Qt reports as a double-click
    // event alone, then its release.
    void doubleClick(QPoint p) {
        QTest::mouseClick(w, Qt::LeftButton, {}, p);
        QTest::mouseDClick(w, Qt::LeftButton, {}, p);
        QTest::mouseRelease(w, Qt::LeftButton, {}, p);
    }
    // Caption of the undo step at the stack's current index, such as "move", "resize", "insert" or
    // "delete" below.
    std::string lastUndo() const {
        const TDiagramUndoStack* s = d.UndoStack();
        return s->Item(s->CurrentIndex())->Caption;
    }
    // Tests compare this index before and after a gesture: a recorded edit raises it by one, and
    // an edit that changes nothing leaves it.
    int undoCount() const { return d.UndoStack()->CurrentIndex(); }
    // Finds the handle whose data matches, reads its canvas position and converts it to client
    // coordinates, where the mouse events must land. In the tests, data 5 grows the right and
    // bottom edges and data 9 turns the block.
    QPoint handleAt(TDiagramControl* c, int data) {
        TPoint p;
        c->Handles()->FindByData(data)->GetPosition(p);
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    // Turns snapping on with the same step on both axes.
    void gridOn(double size = kGrid) {
        d.SnapGrid()->SetActive(true);
        d.SnapGrid()->SetSizeX(size);
        d.SnapGrid()->SetSizeY(size);
    }
};
} // namespace

// A press inside the block, one move of (20,15) and a release there must fire the canvas events in
// exactly this order. The block ends moved by (20,15), with one "move" undo step and the canvas
// idle.
TEST_F(MouseEditing, PressDragReleaseFiresEveryEventInOrder) {
    TDiagramBlock* b = block(Rect(100, 100, 200, 200));
    b->SetName("B");
    Log log;
    auto add = [&](std::string s) { log.push_back(std::move(s)); };
    d.OnDControlMouseDown = [&](TObject*, TDiagramControl*, TMouseButton, TShiftState, int, int) {
        add("DControlMouseDown");
    };
    d.OnSelectionChanging = [&](TObject*) { add("SelectionChanging"); };
    d.OnSelectDControl = [&](TObject*, TDiagramControl*) { add("SelectDControl"); };
    d.OnSelectionChanged = [&](TObject*) { add("SelectionChanged"); };
    d.OnBeforeMove = [&](TObject*) { add("BeforeMove"); };
    d.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { add("MouseDown"); };
    d.OnBlockMouseEnter = [&](TObject*, TCustomDiagramBlock*) { add("BlockMouseEnter"); };
    d.OnDControlMouseMove = [&](TObject*, TDiagramControl*, TShiftState, int, int) {
        add("DControlMouseMove");
    };
    d.OnMoving = [&](TObject*, int, int) { add("Moving"); };
    d.OnMouseMove = [&](TObject*, TShiftState, int, int) { add("MouseMove"); };
    d.OnAfterMove = [&](TObject*) { add("AfterMove"); };
    d.OnModified = [&](TObject*) { add("Modified"); };
    d.OnDControlClick = [&](TObject*, TDiagramControl*) { add("DControlClick"); };
    d.OnDControlMouseUp = [&](TObject*, TDiagramControl*, TMouseButton, TShiftState, int, int) {
        add("DControlMouseUp");
    };
    d.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { add("MouseUp"); };
    press(QPoint(150, 150));
    QTest::mouseMove(w, QPoint(170, 165));
    release(QPoint(170, 165));
    // Selection events fire inside the press, before BeforeMove and MouseDown. The move reports
    // Moving before MouseMove, Modified comes both before and after AfterMove, and the click and
    // up events follow only once the move is applied.
    EXPECT_EQ(log, (Log{"DControlMouseDown", "SelectionChanging", "SelectDControl",
                        "SelectionChanged", "BeforeMove", "MouseDown", "BlockMouseEnter",
                        "DControlMouseMove", "Moving", "MouseMove", "Modified", "AfterMove",
                        "Modified", "DControlClick", "DControlMouseUp", "MouseUp"}));
    EXPECT_EQ(b->BlockRect(), Rect(120, 115, 220, 215));
    EXPECT_EQ(lastUndo(), "move");
    EXPECT_EQ(d.EditState(), esIdle);
}

// The displacement is rounded to whole grid steps, then to whole units. 3/7.56 rounds to 0 steps,
// so nothing moves; 4 rounds to one step, 7.56, giving 8; 11 is still one step, 8; 12 is two
// steps, 15.12, giving 15; -4 mirrors 4. A zero move fires no AfterMove and records no undo step.
TEST_F(MouseEditing, GridQuantisesTheDisplacement) {
    gridOn();
    struct {
        int dx;
        int moved;
    } cases[] = {{3, 0}, {4, 8}, {-4, -8}, {11, 8}, {12, 15}};
    for (auto c : cases) {
        // Each case uses a fresh block at (100,100) and frees it afterwards, so every Left check
        // starts from the same place.
        TDiagramBlock* b = block(Rect(100, 100, 160, 160));
        int after = 0;
        d.OnAfterMove = [&](TObject*) { ++after; };
        const int undo = undoCount();
        drag(QPoint(130, 130), QPoint(130 + c.dx, 130));
        EXPECT_EQ(b->Left(), 100 + c.moved) << c.dx;
        EXPECT_EQ(after, c.moved ? 1 : 0) << c.dx;
        EXPECT_EQ(undoCount(), c.moved ? undo + 1 : undo) << c.dx;
        d.FreeDControl(b);
    }
}

// A step of zero, NaN or infinity leaves SnapToGrid's point unchanged. A drag of (3,5) then moves
// the block by exactly that, to (103,105), and Ctrl+Right nudges it by one unit, to 104, as with
// the grid off.
TEST_F(MouseEditing, AGridSizeOfZeroOrNotFiniteLeavesItsAxisAlone) {
    for (double size :
         {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        gridOn(size);
        EXPECT_EQ(d.SnapToGrid(Point(13, -7)), Point(13, -7)) << size;
        TDiagramBlock* b = block(Rect(100, 100, 160, 160));
        drag(QPoint(130, 130), QPoint(133, 135));
        EXPECT_EQ(b->BlockRect().TopLeft(), Point(103, 105)) << size;
        b->SetSelected(true);
        key(Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(b->Left(), 104) << size;
        d.FreeDControl(b);
    }
}

TEST_F(MouseEditing, AClickSelectsAndClicksButRecordsNothing) {
    TDiagramBlock* b = block(Rect(100, 100, 200, 200));
    int clicks = 0, after = 0;
    // The bool comparison adds one only when the clicked control is b.
    d.OnDControlClick = [&](TObject*, TDiagramControl* c) { clicks += c == b; };
    d.OnAfterMove = [&](TObject*) { ++after; };
    const int undo = undoCount();
    // A press and release at the same point selects b and fires its click. Nothing moves,
    // AfterMove stays silent and no undo step is recorded.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(undoCount(), undo);
    EXPECT_EQ(b->Left(), 100);
}

TEST_F(MouseEditing, ADoubleClickStartsNoMove) {
    TDiagramBlock* b = block(Rect(100, 100, 200, 200));
    Log log;
    d.OnDControlDblClick = [&](TObject*, TDiagramControl*) { log.push_back("DblClick"); };
    d.OnDControlMouseDown = [&](TObject*, TDiagramControl*, TMouseButton, TShiftState s, int, int) {
        log.push_back(s.Contains(ssDouble) ? "Down double" : "Down");
    };
    d.OnBeforeMove = [&](TObject*) { log.push_back("BeforeMove"); };
    doubleClick(QPoint(150, 150));
    // The first press starts a move, hence BeforeMove. The second press is reported with ssDouble
    // and fires the double-click handler without another BeforeMove, and the canvas ends idle with
    // the block selected.
    EXPECT_EQ(log, (Log{"Down", "BeforeMove", "Down double", "DblClick"}));
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(d.EditState(), esIdle);
}

TEST_F(MouseEditing, ShiftClickTogglesAndRightClickSelectsWithoutMoving) {
    TDiagramBlock* a = block(Rect(10, 10, 60, 60));
    TDiagramBlock* b = block(Rect(100, 10, 160, 60));
    a->SetSelected(true);
    // Shift on the press toggles b into the selection at once and starts no gesture, so the
    // following move leaves b at 100.
    press(QPoint(130, 30), Qt::ShiftModifier);
    EXPECT_EQ(d.EditState(), esIdle);
    move(QPoint(150, 50));
    release(QPoint(150, 50), Qt::ShiftModifier);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(b->Left(), 100);
    // A second Shift+click on b takes it out again and keeps a.
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(130, 30));
    EXPECT_FALSE(b->IsSelected());
    EXPECT_TRUE(a->IsSelected());
    // Right click: a selection holding the control stays as it is.
    b->SetSelected(true);
    QTest::mouseClick(w, Qt::RightButton, {}, QPoint(130, 30));
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    // A click on empty canvas clears the selection. The right press on a then selects a alone and,
    // like the Shift press, starts no gesture.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(300, 300));
    press(QPoint(30, 30), {}, Qt::RightButton);
    EXPECT_EQ(d.EditState(), esIdle);
    release(QPoint(30, 30), {}, Qt::RightButton);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
}

// For each way of changing the selection, the first SelectionChanging call throws. selectedBefore
// is chosen so that each run really changes a's selection.
TEST_F(MouseEditing, ASelectionChangeWhoseOpeningHandlerThrowsIsClosedAllTheSame) {
    TDiagramBlock* a = block(Rect(100, 100, 200, 200));
    block(Rect(300, 100, 400, 200));
    struct TCase {
        const char* change;
        bool selectedBefore;
        std::function<void()> run;
    };
    const TCase cases[] = {
        {"press on a block", false,
         [&] {
             press(QPoint(150, 150));
             release(QPoint(150, 150));
         }},
        {"Shift+click on a block", true,
         [&] { QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 150)); }},
        {"unselect all", true, [&] { d.UnselectAll(); }},
        {"select all", false, [&] { d.SelectAll(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.change);
        d.UnselectAll();
        a->SetSelected(c.selectedBefore);
        std::vector<std::string> told;
        bool thrown = false;
        d.OnSelectionChanging = [&](TObject*) {
            told.push_back("SelectionChanging");
            // std::exchange sets the flag and returns its old value, so only the first call
            // throws.
            if (!std::exchange(thrown, true)) throw Exception("refusé");
        };
        d.OnSelectionChanged = [&](TObject*) { told.push_back("SelectionChanged"); };
        errors.clear();
        // Whichever route the exception takes, through the fixture's handler or out of run into
        // this catch, its text must end up in errors exactly once.
        try {
            c.run();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
        EXPECT_EQ(errors, (std::vector<std::string>{"refusé"}));
        // The next change is told as well: the first did not stay open.
        d.SelectAll();
        // SelectionChanged still follows the refused SelectionChanging, and the later SelectAll is
        // reported as a fresh pair.
        EXPECT_EQ(told, (std::vector<std::string>{"SelectionChanging", "SelectionChanged",
                                                  "SelectionChanging", "SelectionChanged"}));
        // Cleared so that the next case's UnselectAll at the top of the loop reports to nobody.
        d.OnSelectionChanging = d.OnSelectionChanged = nullptr;
    }
}

// The block touches the canvas's top-left corner, yet presses on row 0 or column 0 select nothing
// while OnMouseDown still fires for each. One unit in, at (1,1), selects it.
TEST_F(MouseEditing, APressOnTheFirstRowOrColumnEditsNothing) {
    TDiagramBlock* b = block(Rect(0, 0, 50, 50));
    int downs = 0;
    d.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    for (QPoint p : {QPoint(0, 20), QPoint(20, 0)}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, p);
        EXPECT_FALSE(b->IsSelected());
    }
    EXPECT_EQ(downs, 2);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(b->IsSelected());
}

// fixed is selected before free and cannot move. Dragging free by (20,10) still moves free to
// (120,20) and records one "move" step, while fixed stays at 10.
TEST_F(MouseEditing, AFirstSelectedControlThatCannotMoveHoldsNoneBack) {
    TDiagramBlock* fixed = block(Rect(10, 10, 60, 60));
    TDiagramBlock* free = block(Rect(100, 10, 160, 60));
    fixed->SetRestrictions(TControlRestrictions{crNoMove});
    fixed->SetSelected(true);
    free->SetSelected(true);
    drag(QPoint(130, 30), QPoint(150, 40));
    EXPECT_EQ(fixed->Left(), 10);
    EXPECT_EQ(free->BlockRect().TopLeft(), Point(120, 20));
    EXPECT_EQ(lastUndo(), "move");
}

// Escape ends the move before the release, so the release applies nothing. The block stays at 100,
// AfterMove never fires, no undo step is added and the move snapshot is let go.
TEST_F(MouseEditing, EscapeDuringAMoveLeavesEverythingInPlace) {
    TDiagramBlock* b = block(Rect(100, 100, 200, 200));
    int after = 0;
    d.OnAfterMove = [&](TObject*) { ++after; };
    const int undo = undoCount();
    press(QPoint(150, 150));
    move(QPoint(190, 190));
    key(Qt::Key_Escape);
    EXPECT_EQ(d.EditState(), esIdle);
    release(QPoint(190, 190));
    EXPECT_EQ(b->Left(), 100);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(undoCount(), undo);
    EXPECT_FALSE(d.UsingSnapshot());
}

// The press that starts a move paints what it changed once, the pressed
// block alone (the other lies elsewhere): the move snapshot is the window as
// that paint left it, except under a group selection, whose frame the
// snapshot leaves out, when the page is painted for it (the press on a block
// already selected changes nothing the window shows, and paints nothing
// itself). Either way the snapshot shows what a fresh paint shows, and a
// press released where it was made leaves no undo step.
namespace {
// A block that counts its paints; no drawing handler is needed for that,
// and one would have the canvas paint the whole window.
struct TCountedBlock : TDiagramBlock {
    // Points at the test's counter when set; while null, nothing is counted.
    int* paints = nullptr;
    void DrawBlock(TCanvas& canvas, const TRect& rect) override {
        if (paints) ++*paints;
        TDiagramBlock::DrawBlock(canvas, rect);
    }
};
} // namespace

TEST_F(MouseEditing, ThePressThatStartsAMovePaintsThePageOnceForItsSnapshot) {
    struct Case {
        const char* name;
        bool group;
        int blockPaints;
    };
    // With a group selection both blocks are painted for the snapshot; with one selected block,
    // only the pressed one.
    for (const Case& c : {Case{"one block", false, 1}, Case{"group selection", true, 2}}) {
        SCOPED_TRACE(c.name);
        // A form per case keeps one case's selection mode and painted state out of the other.
        TTestForm form;
        TDiagram& page = *form.diagram;
        page.SetBounds(0, 0, 300, 200);
        QWidget* window = TControlAccess::Widget(page);
        window->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        int paints = 0;
        for (TRect r : {Rect(20, 20, 120, 100), Rect(150, 40, 260, 160)}) {
            auto* b = form.CreateComponent<TCountedBlock>();
            b->SetName(page.UniqueDControlName(b));
            b->paints = &paints;
            b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            b->SetColor(clYellow);
            b->SetDiagram(&page);
            b->SetSelected(c.group);
        }
        if (c.group) page.SetSelectionMode(slmGroup);
        ASSERT_EQ(page.IsGroupSelection(), c.group);
        // Flushing pending paints before zeroing the counter leaves only the paints the press
        // itself causes.
        page.Repaint();
        QApplication::processEvents();
        paints = 0;
        const int undo = page.UndoStack()->Count();
        // (60,60) lies inside the first block, so the press starts a move.
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(60, 60));
        ASSERT_EQ(page.EditState(), esMoving);
        ASSERT_TRUE(page.UsingSnapshot());
        EXPECT_EQ(paints, c.blockPaints);

        // The page is painted once while the snapshot is in use and once after it is released.
        // Every third pixel in each direction must match.
        TBitmap fromSnapshot(300, 200), fresh(300, 200);
        page.PaintTo(*fromSnapshot.Canvas(), ptScreen);
        page.ReleaseMoveSnapshot();
        page.PaintTo(*fresh.Canvas(), ptScreen);
        for (int y = 0; y < 200; y += 3)
            for (int x = 0; x < 300; x += 3)
                ASSERT_EQ(fromSnapshot.Canvas()->Pixels(x, y), fresh.Canvas()->Pixels(x, y))
                    << x << "," << y;
        // Released where it was pressed, the move records nothing, so the stack's count is
        // unchanged.
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(60, 60));
        EXPECT_EQ(page.UndoStack()->Count(), undo);
    }
}

// The reference image is taken after the press and its paints. Two moves draw the outline and
// Escape erases it. After the release and pending paints, the window must match the reference
// pixel for pixel.
TEST_F(MouseEditing, TheOutlineIsErasedExactly) {
    block(Rect(100, 100, 200, 200));
    d.Repaint();
    press(QPoint(150, 150));
    QApplication::processEvents();
    const QImage before = w->grab().toImage();
    move(QPoint(170, 180));
    move(QPoint(175, 185));
    EXPECT_NE(w->grab().toImage(), before);
    key(Qt::Key_Escape);
    release(QPoint(175, 185));
    // The gesture's end repaints; Escape's erase alone already restores.
    QApplication::processEvents();
    EXPECT_EQ(w->grab().toImage(), before);
}

// The handler replaces the selection on every Moving call. Yet the drag of (10,20) moves a and b,
// selected at the press, to (20,30) and (110,30), and leaves other at 300.
TEST_F(MouseEditing, AHandlerChangingTheSelectionMovesWhatTheOutlinesShowed) {
    TDiagramBlock* a = block(Rect(10, 10, 60, 60));
    TDiagramBlock* b = block(Rect(100, 10, 160, 60));
    TDiagramBlock* other = block(Rect(300, 300, 340, 340));
    a->SetSelected(true);
    b->SetSelected(true);
    d.OnMoving = [&](TObject*, int, int) {
        d.UnselectAll();
        other->SetSelected(true);
    };
    drag(QPoint(130, 30), QPoint(140, 50));
    EXPECT_EQ(a->BlockRect().TopLeft(), Point(20, 30));
    EXPECT_EQ(b->BlockRect().TopLeft(), Point(110, 30));
    EXPECT_EQ(other->Left(), 300);
}

TEST_F(MouseEditing, AControlFreedByAHandlerDuringAGestureIsForgotten) {
    // During a move: the other selected control goes on moving.
    {
        TDiagramBlock* a = block(Rect(10, 10, 60, 60));
        TDiagramBlock* b = block(Rect(100, 10, 160, 60));
        a->SetSelected(true);
        b->SetSelected(true);
        // exchange nulls a, so the handler frees it only on the first Moving call.
        d.OnMoving = [&](TObject*, int, int) {
            if (a) d.FreeDControl(std::exchange(a, nullptr));
        };
        drag(QPoint(130, 30), QPoint(140, 50));
        EXPECT_EQ(b->BlockRect().TopLeft(), Point(110, 30));
        EXPECT_EQ(d.EditState(), esIdle);
        d.OnMoving = nullptr;
        d.FreeDControl(b);
    }
    // During a handle drag: the drag ends.
    {
        TDiagramBlock* b = block(Rect(100, 100, 200, 200));
        b->SetSelected(true);
        // Handle 5 is the one that grows the right and bottom edges in HandlesResizeAndRotate.
        const QPoint h = handleAt(b, 5);
        // Frees b on the first resize report and nulls the local, so later calls do nothing.
        d.OnDControlResizing = [&](TObject*, int, int) {
            if (b) d.FreeDControl(std::exchange(b, nullptr));
        };
        press(h);
        EXPECT_EQ(d.EditState(), esHandleDrag);
        move(h + QPoint(20, 20));
        // The canvas leaves the handle drag on the move whose handler freed b; the further move
        // and release run on an idle canvas.
        EXPECT_EQ(d.EditState(), esIdle);
        move(h + QPoint(30, 30));
        release(h + QPoint(30, 30));
        // Both blocks named b are gone: the first was freed explicitly above, this one by the
        // handler.
        EXPECT_EQ(d.DControlCount(), 0);
        d.OnDControlResizing = nullptr;
    }
    // Under the mouse: no leave event for it afterwards.
    {
        TDiagramBlock* b = block(Rect(100, 100, 200, 200));
        int leaves = 0;
        d.OnBlockMouseLeave = [&](TObject*, TCustomDiagramBlock*) { ++leaves; };
        // Hovering b makes it the hover block. Freeing b must clear that, so the later move away
        // reports no leave for it.
        move(QPoint(150, 150));
        EXPECT_EQ(d.HoverBlock(), b);
        d.FreeDControl(b);
        EXPECT_EQ(d.HoverBlock(), nullptr);
        move(QPoint(300, 300));
        EXPECT_EQ(leaves, 0);
    }
    // None of the three frees may surface as a control exception.
    EXPECT_TRUE(errors.empty());
}

// The handlers a gesture asks as it looks under the mouse (a block's
// outline, whether an end may hang on a link point) free the block looked
// at, the line moved or everything: the gesture reads nothing freed, ends
// with the release, and the page goes on.
TEST_F(MouseEditing, AGestureWhoseHandlerFreesWhatItLooksAtEndsCleanly) {
    // TAsked picks which handler is hooked and TAct what that handler frees; each gesture is run
    // with each act.
    enum class TAsked { Outline, AcceptAnchor, AcceptLink };
    enum class TAct { FreeBlock, FreeLine, Clear };
    struct TCase {
        const char* gesture;
        TAsked asked;
        // The handler acts at this call after the gesture's press.
        int call;
    };
    const TCase cases[] = {
        {"press on the block", TAsked::Outline, 1},
        {"hover over the block", TAsked::Outline, 1},
        // The hover looks first, then the drag under the same point.
        {"drag a handle of the block into it", TAsked::Outline, 2},
        {"rubber band over the block", TAsked::Outline, 1},
        {"move the line's end onto the block", TAsked::AcceptAnchor, 1},
        {"move the line's end onto the block", TAsked::AcceptLink, 1},
        {"drag the line's end onto the block", TAsked::AcceptAnchor, 1},
        {"drag the line's end onto the block", TAsked::AcceptLink, 1},
    };
    for (const TCase& c : cases)
        for (TAct act : {TAct::FreeBlock, TAct::FreeLine, TAct::Clear}) {
            SCOPED_TRACE(std::string(c.gesture) + ", handler " + std::to_string(int(c.asked)) +
                         ", act " + std::to_string(int(act)));
            // A block with link points on its sides, a free line below it,
            // behind it: looked at after it.
            TDiagramLine* l = AddLine(f, Point(250, 300), Point(350, 350));
            TDiagramBlock* b = AddLinkedBlock(f, Rect(100, 100, 200, 200));
            const std::string gesture = c.gesture;
            int calls = 0;
            bool armed = false, acted = false;
            // Acts only while armed, only on the c.call-th call counted since arming, and only
            // once. In most gestures arming comes after the press, so the press's own lookups stay
            // out of the count.
            const auto ask = [&] {
                if (!armed || ++calls != c.call || acted) return;
                acted = true;
                if (act == TAct::Clear)
                    d.Clear();
                else
                    d.FreeDControl(act == TAct::FreeBlock ? static_cast<TDiagramControl*>(b) : l);
            };
            switch (c.asked) {
            case TAsked::Outline:
                d.OnGetSurroundPts = [&](TObject*, TCustomDiagramBlock*, TPointArray&) { ask(); };
                break;
            case TAsked::AcceptAnchor:
                d.OnAcceptAnchor = [&](TObject*, TLinkPoint*, TLinkPoint*, bool&) { ask(); };
                break;
            case TAsked::AcceptLink:
                d.OnAcceptLink = [&](TObject*, TCustomDiagramLine*, TLinkPoint*, TLinkPoint*,
                                     bool&) { ask(); };
                break;
            }
            // The line's source end (250,300) lands on the block's right
            // link point (200,150).
            const QPoint onto(200, 150);
            if (gesture == "press on the block") {
                armed = true;
                press(QPoint(150, 150));
                release(QPoint(150, 150));
            } else if (gesture == "hover over the block") {
                armed = true;
                move(QPoint(150, 150));
            } else if (gesture == "drag a handle of the block into it") {
                b->SetSelected(true);
                press(handleAt(b, 5));
                armed = true;
                move(QPoint(180, 180));
                release(QPoint(180, 180));
            } else if (gesture == "rubber band over the block") {
                // The band starts on empty canvas at (20,20). The lookup is armed only for the
                // release, which selects what the band meets.
                press(QPoint(20, 20));
                move(QPoint(250, 250));
                armed = true;
                release(QPoint(250, 250));
            } else if (gesture == "move the line's end onto the block") {
                l->SetSelected(true);
                // Pressing the line's midpoint (300,325) moves the whole line. The move to
                // (250,175) shifts it by (-50,-150), bringing its source end from (250,300) to
                // (200,150).
                press(QPoint(300, 325));
                armed = true;
                move(QPoint(250, 175));
                release(QPoint(250, 175));
            } else {
                l->SetSelected(true);
                // Pressing the end itself drags only that end, straight to onto.
                press(QPoint(250, 300));
                armed = true;
                move(onto);
                release(onto);
            }
            // Disarmed before the checks, so the cleanup calls below cannot act.
            armed = false;
            EXPECT_TRUE(acted) << "the gesture asked the handler";
            EXPECT_EQ(d.EditState(), esIdle);
            // After the frees, the canvas must still list only controls it owns, with no error
            // reported.
            EXPECT_TRUE(ListsOnlyItsOwn(d));
            EXPECT_TRUE(errors.empty());
            d.OnGetSurroundPts = nullptr;
            d.OnAcceptAnchor = nullptr;
            d.OnAcceptLink = nullptr;
            // A drag on empty canvas after the handlers are cleared shows that the page still
            // takes gestures; Clear then empties it for the next combination.
            drag(QPoint(400, 50), QPoint(420, 60));
            d.Clear();
            errors.clear();
        }
}

// a carries crHandPoint, so hovering it shows that cursor, and hovering b, which has none of its
// own, shows the default.
TEST_F(MouseEditing, HoverEntersThenLeavesAndPicksTheCursor) {
    TDiagramBlock* a = block(Rect(10, 10, 60, 60));
    TDiagramBlock* b = block(Rect(100, 10, 160, 60));
    a->SetCursor(crHandPoint);
    Log log;
    d.OnBlockMouseEnter = [&](TObject*, TCustomDiagramBlock* c) {
        log.push_back("enter " + std::string(c == a ? "a" : "b"));
    };
    d.OnBlockMouseLeave = [&](TObject*, TCustomDiagramBlock* c) {
        log.push_back("leave " + std::string(c == a ? "a" : "b"));
    };
    move(QPoint(30, 30));
    EXPECT_EQ(Screen()->Cursor(), crHandPoint);
    move(QPoint(130, 30));
    EXPECT_EQ(Screen()->Cursor(), crDefault);
    move(QPoint(300, 300));
    // The entry into b is reported before the leave of a, and the move to empty canvas at
    // (300,300) reports b's leave.
    EXPECT_EQ(log, (Log{"enter a", "enter b", "leave a", "leave b"}));
    // A handle of a selected control shows its own cursor.
    b->SetSelected(true);
    move(handleAt(b, 4));
    // Over the handle, the handle's cursor wins over the block's. A Leave event on the widget then
    // resets the screen cursor to the default.
    EXPECT_EQ(Screen()->Cursor(), crSizeWE);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(Screen()->Cursor(), crDefault);
}

TEST_F(MouseEditing, HandlesResizeAndRotate) {
    TDiagramBlock* b = block(Rect(100, 100, 200, 200));
    b->SetSelected(true);
    int before = 0, after = 0;
    d.OnBeforeResize = [&](TObject*) { ++before; };
    d.OnAfterResize = [&](TObject*) { ++after; };
    const QPoint h = handleAt(b, 5);
    // Moved by (30,20), handle 5 turns (100,100,200,200) into (100,100,230,220). It fires one
    // BeforeResize and one AfterResize and records a "resize" undo step.
    drag(h, h + QPoint(30, 20));
    EXPECT_EQ(b->BlockRect(), Rect(100, 100, 230, 220));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(lastUndo(), "resize");
    // A press on a handle released in place changes nothing.
    const int undo = undoCount();
    QTest::mouseClick(w, Qt::LeftButton, {}, handleAt(b, 5));
    EXPECT_EQ(b->BlockRect(), Rect(100, 100, 230, 220));
    EXPECT_EQ(undoCount(), undo);
    EXPECT_EQ(after, 1);
    // The rotation handle turns the block.
    const QPoint r = handleAt(b, 9);
    // Dragging the rotation handle straight down to y 300 turns the block, and the step is
    // recorded under "resize" as well.
    drag(r, QPoint(r.x(), 300));
    EXPECT_NE(b->Angle(), 0);
    EXPECT_EQ(lastUndo(), "resize");
    // Escape during a drag applies nothing.
    const double angle = b->Angle();
    const TRect rect = b->BlockRect();
    // Handle 1 is dragged to (20,20) and then Escape is pressed. The release applies nothing, so
    // rect and angle match the values saved before the press.
    press(handleAt(b, 1));
    move(QPoint(20, 20));
    key(Qt::Key_Escape);
    release(QPoint(20, 20));
    EXPECT_EQ(b->BlockRect(), rect);
    EXPECT_EQ(b->Angle(), angle);
}

TEST_F(MouseEditing, RubberBandSelectsTheBlocksItMeets) {
    TDiagramBlock* a = block(Rect(10, 10, 60, 60));
    TDiagramBlock* b = block(Rect(100, 10, 160, 60));
    TDiagramBlock* c = block(Rect(300, 300, 340, 340));
    TDiagramBlock* turned = block(Rect(200, 100, 260, 160));
    turned->SetAngle(45);
    c->SetSelected(true);
    // The band is drawn from bottom right to top left; its box (40,40)-(120,80) overlaps a and b
    // and misses turned. c lies outside it and loses its selection.
    drag(QPoint(120, 80), QPoint(40, 40));
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(c->IsSelected());
    EXPECT_FALSE(turned->IsSelected());
    // The band misses the turned block's bounding box corner.
    drag(QPoint(190, 95), QPoint(198, 103));
    EXPECT_FALSE(turned->IsSelected());
    // Nearer the middle of the top, the band meets the turned block and selects it.
    drag(QPoint(225, 95), QPoint(235, 105));
    EXPECT_TRUE(turned->IsSelected());
    // Escape during the band unselects everything.
    press(QPoint(400, 200));
    move(QPoint(450, 250));
    // Selecting a while the band is open shows that Escape clears the whole selection, not only
    // what the band chose.
    a->SetSelected(true);
    key(Qt::Key_Escape);
    EXPECT_EQ(d.EditState(), esIdle);
    EXPECT_EQ(d.SelectedCount(), 0);
    release(QPoint(450, 250));
}

TEST_F(MouseEditing, InsertionByRectangleOrClick) {
    // BeginInsert creates the waiting control at once: a TDiagramBlock with the given id, not yet
    // on any canvas.
    EXPECT_EQ(d.BeginInsert("MYBLOCK"), esInsertPending);
    TDiagramControl* waiting = d.InsertControl();
    ASSERT_NE(waiting, nullptr);
    EXPECT_STREQ(waiting->ClassName(), "TDiagramBlock");
    EXPECT_EQ(waiting->DControlID(), "MYBLOCK");
    EXPECT_EQ(waiting->Diagram(), nullptr);
    // Escape while waiting keeps the insertion armed.
    key(Qt::Key_Escape);
    EXPECT_EQ(d.EditState(), esInsertPending);
    // The drag's two corners give the block rect (50,60,150,120). The block lands on the canvas
    // selected, with an "insert" undo step.
    drag(QPoint(50, 60), QPoint(150, 120));
    auto* placed = dynamic_cast<TCustomDiagramBlock*>(waiting);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Diagram(), &d);
    EXPECT_EQ(placed->BlockRect(), Rect(50, 60, 150, 120));
    EXPECT_TRUE(placed->IsSelected());
    EXPECT_EQ(lastUndo(), "insert");
    EXPECT_EQ(d.EditState(), esIdle);

    // A click places a block of its own size at the snapped point, and the
    // next one is armed again.
    gridOn();
    // The second argument keeps insertion armed after each placement.
    d.BeginInsert("MYBLOCK", true);
    auto* second = static_cast<TCustomDiagramBlock*>(d.InsertControl());
    const TSize size{second->Width(), second->Height()};
    // With the grid on, (203,98) snaps to (204,98). 203/7.56 is about 26.9, rounded to 27 steps,
    // 204.1, giving 204; 98/7.56 is about 13.0 steps, 98.3, giving 98. The block keeps its own
    // size.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(203, 98));
    EXPECT_EQ(second->BlockRect().TopLeft(), Point(204, 98));
    EXPECT_EQ(TSize(second->Width(), second->Height()), size);
    EXPECT_EQ(d.EditState(), esInsertPending);
    // Right after the click, the canvas already waits with a new control.
    TDiagramControl* third = d.InsertControl();
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, second);
    // Escape while dragging frees the waiting control.
    const int owned = f.ComponentCount();
    press(QPoint(300, 300));
    move(QPoint(350, 350));
    key(Qt::Key_Escape);
    EXPECT_EQ(d.EditState(), esIdle);
    EXPECT_EQ(f.ComponentCount(), owned - 1);
    release(QPoint(350, 350));
    EXPECT_EQ(d.DControlCount(), 2);
}

// The handler throws when the block is inserted. The exception reaches errors and the canvas goes
// idle with no waiting control, while the block stays as the canvas's only control, still owned by
// the form.
TEST_F(MouseEditing, AnInsertHandlerThatThrowsLeavesTheBlockOnTheCanvas) {
    d.OnInsertDControl = [](TObject*, TDiagramControl*) { throw Exception("refusé"); };
    d.BeginInsert("MYBLOCK");
    TDiagramControl* waiting = d.InsertControl();
    drag(QPoint(50, 60), QPoint(150, 120));
    EXPECT_EQ(errors, (std::vector<std::string>{"refusé"}));
    EXPECT_EQ(d.EditState(), esIdle);
    EXPECT_EQ(d.InsertControl(), nullptr);
    ASSERT_EQ(d.DControlCount(), 1);
    EXPECT_EQ(d.GetDControl(0), waiting);
    EXPECT_EQ(waiting->Owner(), &f);
}

TEST_F(MouseEditing, AWaitingControlFreedByItsOwnerIsForgotten) {
    d.BeginInsert("MYBLOCK");
    TDiagramControl* waiting = d.InsertControl();
    // RemoveComponent hands back ownership and reset frees the control. The canvas must notice,
    // drop the insertion and go idle, so the later click places nothing.
    f.RemoveComponent(waiting).reset();
    EXPECT_EQ(d.EditState(), esIdle);
    EXPECT_EQ(d.InsertControl(), nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(d.DControlCount(), 0);
}

TEST_F(MouseEditing, InsertionPointByPoint) {
    // Registering maps the "TESTPOINTS" id to TPointsBlock for BeginInsert.
    RegisterDControl(&TPointsBlock::StaticClass(), "TESTPOINTS");
    EXPECT_EQ(d.BeginInsert("TESTPOINTS"), esPointInsertPending);
    auto* p = static_cast<TPointsBlock*>(d.InsertControl());
    // The first click gives the start point and enters esPointInserting.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(d.EditState(), esPointInserting);
    // Within 5 units of the last point on both axes: ignored, 5 included.
    move(QPoint(55, 55));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(55, 55));
    EXPECT_EQ(p->points, (std::vector<TPoint>{Point(50, 50)}));
    // (150,52) is 2 units from the last point on y but 100 on x, so it is added.
    move(QPoint(150, 52));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(150, 52));
    move(QPoint(150, 150));
    // The double-click's first click adds (150,150). Its double-click press lands on the same
    // point, so it adds nothing more and finishes the control, which is placed, selected and
    // recorded as "insert".
    doubleClick(QPoint(150, 150));
    EXPECT_EQ(p->points, (std::vector<TPoint>{Point(50, 50), Point(150, 52), Point(150, 150)}));
    EXPECT_EQ(p->modes.back(), dmFinishPoints);
    EXPECT_EQ(p->Diagram(), &d);
    EXPECT_TRUE(p->IsSelected());
    EXPECT_EQ(lastUndo(), "insert");
    EXPECT_EQ(d.EditState(), esIdle);
}

TEST_F(MouseEditing, PointInsertionNeedsTwoDistinctPoints) {
    RegisterDControl(&TPointsBlock::StaticClass(), "TESTPOINTS");
    const int owned = f.ComponentCount();
    d.BeginInsert("TESTPOINTS");
    // A double click at once: one point, nothing placed.
    doubleClick(QPoint(80, 80));
    EXPECT_EQ(d.EditState(), esIdle);
    EXPECT_EQ(d.DControlCount(), 0);
    // The component count is back to its start, so the unfinished control was freed.
    EXPECT_EQ(f.ComponentCount(), owned);
    // Escape frees the control being inserted.
    d.BeginInsert("TESTPOINTS");
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(50, 50));
    move(QPoint(100, 100));
    key(Qt::Key_Escape);
    EXPECT_EQ(d.EditState(), esIdle);
    EXPECT_EQ(f.ComponentCount(), owned);
}

TEST_F(MouseEditing, ALineEndSnapsToALinkPointAndAnchorsThere) {
    TDiagramBlock* b = block(Rect(200, 100, 300, 200));
    // tp is read back, so nothing here depends on how AddLinkPoint's arguments map onto the
    // canvas.
    TLinkPoint* target = b->LinkPoints()->AddLinkPoint(0, 50);
    TPoint tp;
    target->GetPosition(tp);
    auto* line = static_cast<TMagnetLine*>(d.CreateDControl(TMagnetLine::StaticClass(), ""));
    line->setEnds(Point(50, 50), Point(100, 100));
    line->SetDiagram(&d);
    line->SetSelected(true);
    // Dragging so that the target end comes within reach of the link point.
    const TPoint grab = d.CanvasToClient(Point(75, 75));
    // to is grab shifted by tp minus the b end (100,100), plus (3,-2). Dragging the whole line
    // there would leave b 3 right of and 2 above tp, and the snap pulls it exactly onto tp.
    const TPoint to = Point(grab.X + tp.X - 100 + 3, grab.Y + tp.Y - 100 - 2);
    press(QPoint(grab.X, grab.Y));
    move(QPoint(to.X, to.Y));
    // While the end is within reach, the screen shows the canvas's link cursor.
    EXPECT_EQ(Screen()->Cursor(), d.LinkCursor());
    release(QPoint(to.X, to.Y));
    EXPECT_EQ(line->b, tp);
    // The anchored end is item 1, which GetLinkPointPosition maps to b.
    EXPECT_EQ(line->LinkPoints()->Items(1)->Anchor(), b);
    EXPECT_EQ(line->LinkPoints()->Items(1)->AnchorIndex(), target->Index());

    // A link point that takes no link never attracts.
    line->LinkPoints()->Items(1)->SetAnchor(nullptr);
    // The anchor is cleared and the ends reset before the second drag, so only the link constraint
    // differs.
    line->setEnds(Point(50, 50), Point(100, 100));
    target->SetLinkConstraint(lcNone);
    press(QPoint(grab.X, grab.Y));
    move(QPoint(to.X, to.Y));
    release(QPoint(to.X, to.Y));
    // Without the snap, b moves by the raw mouse offset, ending at tp shifted by (3,-2), and stays
    // unanchored.
    EXPECT_EQ(line->b, Point(100 + to.X - grab.X, 100 + to.Y - grab.Y));
    EXPECT_EQ(line->LinkPoints()->Items(1)->Anchor(), nullptr);
}

TEST_F(MouseEditing, CtrlArrowsNudgeByOneGridStepWithoutUndo) {
    TDiagramBlock* b = block(Rect(100, 100, 160, 160));
    TDiagramBlock* fixed = block(Rect(300, 100, 360, 160));
    fixed->SetRestrictions(TControlRestrictions{crNoMove});
    b->SetSelected(true);
    fixed->SetSelected(true);
    const int undo = undoCount();
    gridOn();
    // Ctrl+Right moves the movable block one grid step, 100 plus 7.56, rounded to 108; fixed, with
    // crNoMove, stays put throughout.
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(b->Left(), 108);
    // Adding Shift changes nothing: Down also moves one step, to 108.
    key(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(b->Top(), 108);
    d.SnapGrid()->SetActive(false);
    // With the grid off, the step is one unit, which brings both axes back to 107.
    key(Qt::Key_Left, Qt::ControlModifier);
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(b->BlockRect().TopLeft(), Point(107, 107));
    EXPECT_EQ(fixed->BlockRect().TopLeft(), Point(300, 100));
    // Shift alone changes nothing.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(b->Left(), 107);
    // None of the nudges recorded an undo step.
    EXPECT_EQ(undoCount(), undo);
    // Without the action the key does nothing of its own.
    d.SetKeyActions(TDiagramKeyActions{kaEscape, kaPage, kaSelect});
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(b->Left(), 107);
}

TEST_F(MouseEditing, CtrlArrowsTakeTheGridStepOfTheirOwnAxis) {
    TDiagramBlock* b = block(Rect(100, 100, 160, 160));
    b->SetSelected(true);
    d.SnapGrid()->SetActive(true);
    d.SnapGrid()->SetSizeX(10);
    d.SnapGrid()->SetSizeY(25);
    // Vertical keys use the Y step of 25 and horizontal ones the X step of 10. Up takes the top
    // from 100 to 75, Left takes the left from 100 to 90, and Down and Right bring both back.
    const struct {
        Qt::Key key;
        TPoint at;
    } steps[] = {{Qt::Key_Up, {100, 75}},
                 {Qt::Key_Left, {90, 75}},
                 {Qt::Key_Down, {90, 100}},
                 {Qt::Key_Right, {100, 100}}};
    for (const auto& s : steps) {
        key(s.key, Qt::ControlModifier);
        EXPECT_EQ(b->BlockRect().TopLeft(), s.at) << s.key;
    }
}

TEST_F(MouseEditing, KeysAndTheWheelWaitWhileAGestureRuns) {
    TDiagramBlock* b = block(Rect(100, 100, 160, 160));
    block(Rect(0, 0, 2000, 2000)); // something to scroll
    // Brought to front so that the press at (130,130) hits b and not the large block under it.
    b->BringToFront();
    d.SetMouseWheelMode(mwVertical);
    press(QPoint(130, 130));
    move(QPoint(140, 135));
    // None of these keys acts while the move runs: no nudge, no change of selection, no scroll.
    key(Qt::Key_Right, Qt::ControlModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Left);
    key(Qt::Key_PageDown);
    // In vertical wheel mode a downward wheel turn would scroll, but during the move the scroll
    // position stays at 0.
    QWheelEvent wheel(QPointF(140, 135), w->mapToGlobal(QPointF(140, 135)), QPoint(),
                      QPoint(0, -120), Qt::LeftButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    EXPECT_EQ(d.VertScrollBar()->Position(), 0);
    move(QPoint(150, 140));
    release(QPoint(150, 140));
    // The block ends moved only by the drag's total of (20,10), and is still selected.
    EXPECT_EQ(b->BlockRect().TopLeft(), Point(120, 110));
    EXPECT_TRUE(b->IsSelected());
    // Idle again, the page keys scroll by the client height.
    key(Qt::Key_PageDown);
    EXPECT_EQ(d.VertScrollBar()->Position(), d.ClientHeight());
    key(Qt::Key_PageUp);
    EXPECT_EQ(d.VertScrollBar()->Position(), 0);
}

// From mid, Right picks the block to its right, Left returns to mid and Up picks the block above;
// each pick replaces the selection.
TEST_F(MouseEditing, PlainArrowsSelectTheNearestBlock) {
    TDiagramBlock* mid = block(Rect(200, 200, 240, 240));
    TDiagramBlock* right = block(Rect(300, 210, 340, 250));
    TDiagramBlock* up = block(Rect(190, 50, 230, 90));
    mid->SetSelected(true);
    key(Qt::Key_Right);
    EXPECT_TRUE(right->IsSelected());
    EXPECT_FALSE(mid->IsSelected());
    key(Qt::Key_Left);
    EXPECT_TRUE(mid->IsSelected());
    key(Qt::Key_Up);
    EXPECT_TRUE(up->IsSelected());
    EXPECT_EQ(d.SelectedCount(), 1);
}

TEST_F(MouseEditing, DeletionFreesWhatTheMaskAllowsAndAlwaysRecords) {
    TDiagramBlock* kept = block(Rect(10, 10, 50, 50));
    TDiagramBlock* gone = block(Rect(100, 10, 150, 50));
    TDiagramBlock* clip = block(Rect(200, 10, 250, 50));
    kept->SetRestrictions(TControlRestrictions{crNoDelete});
    clip->SetRestrictions(TControlRestrictions{crNoClipboard});
    kept->SetSelected(true);
    const int undo = undoCount();
    // Only kept is selected, and it carries crNoDelete, so nothing is freed; the deletion is
    // recorded as a "delete" step all the same.
    d.DeleteSelection();
    EXPECT_EQ(d.DControlCount(), 3);
    EXPECT_EQ(undoCount(), undo + 1);
    EXPECT_EQ(lastUndo(), "delete");
    gone->SetSelected(true);
    clip->SetSelected(true);
    const std::string goneName = gone->Name();
    // The mask lists the restrictions that spare a control. gone has none, so it is freed and
    // leaves the form; clip, with crNoClipboard, survives.
    d.DeleteSelected(TControlRestrictions{crNoDelete, crNoClipboard});
    EXPECT_EQ(d.DControlCount(), 2);
    EXPECT_EQ(f.FindComponent(goneName), nullptr);
    // The plain deletion does free clip, which stayed selected, and spares kept again.
    d.DeleteSelection();
    EXPECT_EQ(d.DControlCount(), 1);
    EXPECT_EQ(d.GetDControl(0), kept);
}

TEST_F(MouseEditing, CollapsibleLinkPointTogglesOnPress) {
    TDiagramBlock* b = block(Rect(100, 100, 200, 200));
    TLinkPoint* lp = b->LinkPoints()->AddLinkPoint(100, 50);
    lp->SetCollapsable(true);
    TPoint p;
    lp->GetPosition(p);
    // Only a point that holds a line can collapse.
    auto* line = static_cast<TMagnetLine*>(d.CreateDControl(TMagnetLine::StaticClass(), ""));
    line->setEnds(Point(300, 300), p);
    line->SetDiagram(&d);
    line->LinkPoints()->Items(1)->AnchorTo(lp);
    const TPoint c = d.CanvasToClient(p);
    int clicks = 0;
    d.OnDControlClick = [&](TObject*, TDiagramControl*) { ++clicks; };
    // The press on the collapsible point holding the line's end collapses it at once and enters
    // esLinkPointToggle. The release returns to idle without any click event.
    press(QPoint(c.X, c.Y));
    EXPECT_EQ(d.EditState(), esLinkPointToggle);
    EXPECT_TRUE(lp->Collapsed());
    release(QPoint(c.X, c.Y));
    EXPECT_EQ(d.EditState(), esIdle);
    EXPECT_EQ(clicks, 0);
}

TEST(CanvasPlacement, ForcedGridPutsNewBlocksOnItAndAWindowlessCanvasKeepsThemWhereTheyAre) {
    TTestForm f;
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 300, 300);
    d.SnapGrid()->SetActive(true);
    d.SnapGrid()->SetSizeX(kGrid);
    d.SnapGrid()->SetSizeY(10);
    // Before Force is set, snapping is active but a new block keeps (13,26).
    TTestBlock* loose = f.block(Rect(13, 26, 40, 40));
    EXPECT_EQ(loose->BlockRect().TopLeft(), Point(13, 26));
    d.SnapGrid()->SetForce(true);
    // With Force set, (13,26) snaps per axis. 13/7.56 is about 1.7, so two steps, 15.1, giving 15;
    // 26/10 is 2.6, so three steps, 30.
    TTestBlock* snapped = f.block(Rect(13, 26, 40, 40));
    EXPECT_EQ(snapped->BlockRect().TopLeft(), Point(15, 30));

    // A canvas created directly in a bare component has no shown window. KeepInBounds then leaves
    // the block at (-10,-5), even with moving out of bounds turned off.
    TComponent form;
    auto* bare = form.CreateComponent<TDiagram>();
    bare->SetCanMoveOutOfBounds(false);
    auto* b = static_cast<TTestBlock*>(bare->CreateDControl(TTestBlock::StaticClass(), ""));
    b->SetBounds(-10, -5, 30, 30);
    b->SetDiagram(bare);
    b->SetSelected(true);
    bare->KeepInBounds();
    EXPECT_EQ(b->BlockRect().TopLeft(), Point(-10, -5));
}

/*
 * Exercises how the diagram canvas paints, scrolls and shows hints, checked on rendered bitmaps
 * and recorded event lists. The CanvasPaint fixture clears the printer query for each test and
 * restores it afterwards. Its elements write their names into one shared order list when painted,
 * so the tests can check paint order. Other tests inspect pixels to compare the screen path with
 * the export path, check the XOR frame and the move snapshot, and follow scroll bar positions
 * recorded by TScrollDiagram, including the timed smooth steps driven by a stubbed tick source.
 */
#include "diagram/Diagram.h"

#include "DiagramFixtures.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/GdiObjects.h"
#include "platform/Printers.h"

#include <gtest/gtest.h>

namespace {
// Elements that fill their client rectangle and say when they paint.
struct TPaintBlock : TTestBlock {
    TColor color = clBlue;
    std::vector<std::string>* order = nullptr;
    // Fills the whole rectangle with a solid brush, so the pixel tests can find the block by its
    // colour.
    void Paint(TCanvas& c, const TRect& r) override {
        if (order) order->push_back(Name());
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(color);
        c.FillRect(r);
    }
};
struct TPaintLine : TTestLine {
    std::vector<std::string>* order = nullptr;
    // Only records itself and draws nothing, so lines never change pixels.
    void Paint(TCanvas&, const TRect&) override {
        if (order) order->push_back(Name());
    }
};

// A canvas that records where its scroll bars moved to.
struct TScrollDiagram : TDiagram {
    std::vector<int> positions;
    // Records the position of whichever bar moved, in call order.
    void ScrollPositionChanged(TScrollBarKind kind) override {
        positions.push_back(kind == sbVertical ? VertScrollBar()->Position()
                                               : HorzScrollBar()->Position());
    }
};

struct CanvasPaint : ::testing::Test {
    TTestForm f;
    std::vector<std::string> order;
    void SetUp() override {
        // Reports no printer page while the fixture runs. TearDown removes the override so later
        // tests see the normal query.
        SetPrinterQuery([] { return std::optional<TPrinterPage>(); });
    }
    void TearDown() override { SetPrinterQuery(nullptr); }

    // SetBounds takes width and height, so the rectangle is converted here. T must have an order
    // member.
    template <class T> T* add(TRect r, const char* name) {
        T* b = f.CreateComponent<T>();
        b->SetName(name);
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->order = &order;
        b->SetDiagram(f.diagram);
        return b;
    }
    TPaintLine* addLine(const char* name) {
        auto* l = f.CreateComponent<TPaintLine>();
        l->SetName(name);
        l->SetPath({{1, 1}, {30, 30}});
        l->order = &order;
        l->SetDiagram(f.diagram);
        return l;
    }
};
} // namespace

// By default, blocks and lines paint in creation order. With PaintLinesFirst, every line paints
// before any block.
TEST_F(CanvasPaint, LinesGoUnderEveryBlockWithPaintLinesFirst) {
    add<TPaintBlock>(Rect(0, 0, 20, 20), "B1");
    addLine("L1");
    add<TPaintBlock>(Rect(5, 5, 20, 20), "B2");
    addLine("L2");
    TBitmap bmp(100, 100);
    f.diagram->PaintTo(*bmp.Canvas(), ptScreen);
    EXPECT_EQ(order, (std::vector<std::string>{"B1", "L1", "B2", "L2"}));
    order.clear();
    f.diagram->SetPaintLinesFirst(true);
    f.diagram->PaintTo(*bmp.Canvas(), ptScreen);
    EXPECT_EQ(order, (std::vector<std::string>{"L1", "L2", "B1", "B2"}));
}

// The screen path shows the ruler corner, the red page and the lime grid dot, whose position is
// mapped through CanvasToClient for the ruler offset. The export path paints only the elements on
// white, at their canvas coordinates.
TEST_F(CanvasPaint, AnExportHasNoFurnitureAndAWhiteFill) {
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 120, 100);
    d.SetColor(clRed);
    d.TopRuler()->SetVisible(true);
    d.LeftRuler()->SetVisible(true);
    d.SnapGrid()->SetVisible(true);
    d.SnapGrid()->Pen()->SetColor(clLime);
    add<TPaintBlock>(Rect(40, 40, 60, 60), "B1");

    TBitmap screen(120, 100);
    d.PaintTo(*screen.Canvas(), ptScreen);
    EXPECT_EQ(screen.Canvas()->Pixels(1, 1), clWhite); // ruler corner
    EXPECT_EQ(screen.Canvas()->Pixels(99, 90), clRed); // page
    const TPoint dot = d.CanvasToClient(Point(16, 16));
    EXPECT_EQ(screen.Canvas()->Pixels(dot.X, dot.Y), clLime); // grid
    const TPoint inBlock = d.CanvasToClient(Point(50, 50));
    EXPECT_EQ(screen.Canvas()->Pixels(inBlock.X, inBlock.Y), clBlue);

    TBitmap out(120, 100);
    d.PaintTo(*out.Canvas(), ptExport);
    EXPECT_EQ(out.Canvas()->Pixels(1, 1), clWhite);
    EXPECT_EQ(out.Canvas()->Pixels(16, 16), clWhite);
    EXPECT_EQ(out.Canvas()->Pixels(99, 90), clWhite);
    EXPECT_EQ(out.Canvas()->Pixels(50, 50), clBlue); // no ruler offset in an export
    // After an export the canvas still reports screen painting, so the target applies only to that
    // one call.
    EXPECT_TRUE(d.PaintsToScreen());
}

TEST_F(CanvasPaint, BeforeAndAfterPaintBracketThePicture) {
    std::vector<std::string> events;
    f.diagram->OnBeforePaint = [&](TObject*, TCanvas*) { events.push_back("before"); };
    f.diagram->OnAfterPaint = [&](TObject*, TCanvas*) { events.push_back("after"); };
    add<TPaintBlock>(Rect(0, 0, 10, 10), "B1");
    // Clears the list so that only the one PaintTo below is recorded.
    order.clear();
    TBitmap bmp(50, 50);
    f.diagram->PaintTo(*bmp.Canvas(), ptExport);
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(order, std::vector<std::string>{"B1"});
}

// At every zoom, a block placed at a negative left edge ends up at Left 0 with its top unchanged.
TEST_F(CanvasPaint, NegativeControlsMoveRightByTheirDistanceInDiagramUnits) {
    struct {
        int zoom;
        int left;
    } cases[] = {{100, -10}, {200, -10}, {50, -10}, {200, -3}};
    for (auto c : cases) {
        TTestForm form;
        TDiagram& d = *form.diagram;
        d.SetBounds(0, 0, 200, 200);
        d.SetZoom(c.zoom);
        TTestBlock* b = form.block(Rect(c.left, 20, c.left + 30, 50));
        EXPECT_EQ(b->Left(), 0) << c.zoom << " " << c.left;
        EXPECT_EQ(b->Top(), 20);
    }
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 200, 200);
    f.block(Rect(0, 0, 100, 100));
    // With redraw locked, the block placed at -10 still ends at 0. After unlocking, the horizontal
    // bar sits at 10.
    d.LockRedraw();
    TTestBlock* b = f.block(Rect(-10, 0, 20, 20));
    d.UnlockRedraw();
    EXPECT_EQ(b->Left(), 0);
    EXPECT_EQ(d.HorzScrollBar()->Position(), 10);
}

TEST_F(CanvasPaint, RangesCoverTheClientAreaOrWholePages) {
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 300, 200);
    d.TopRuler()->SetVisible(true);
    d.LeftRuler()->SetVisible(true);
    // With nothing to scroll, the ranges equal the 300 by 200 client area and CalcRange is 0.
    d.UpdateScrollRange();
    EXPECT_EQ(d.HorzScrollBar()->Range(), 300);
    EXPECT_EQ(d.VertScrollBar()->Range(), 200);
    EXPECT_EQ(d.HorzScrollBar()->CalcRange(), 0);

    f.block(Rect(0, 0, 1023, 10)); // content ends at x = 1023
    d.SetAutoPage(true);
    const TPoint ro = d.GetRulerOffset();
    // With AutoPage, the ranges grow to whole pages plus the ruler offset once content reaches x =
    // 1023.
    EXPECT_EQ(d.HorzScrollBar()->Range(), ro.X + 2099);
    EXPECT_EQ(d.VertScrollBar()->Range(), ro.Y + 806); // Round(768 + 38.4)

    d.SetAutoPage(false);
    d.SetAutoScroll(false);
    EXPECT_EQ(d.HorzScrollBar()->Range(), 0);
}

// The background is a pattern of distinct colours, so a second XOR pass must restore every pixel
// exactly. Pen mode, pen colour and brush style must be back as they were after each pass.
TEST_F(CanvasPaint, TheInvertingDottedFrameErasesItself) {
    TBitmap bmp(40, 40);
    TCanvas& c = *bmp.Canvas();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            c.SetPixel(x, y, TColor((x * 7 + y * 13) & 0xFFFFFF));
    c.Pen()->SetColor(clRed);
    c.Brush()->SetStyle(bsSolid);
    f.diagram->DrawXorDottedRect(c, Rect(5, 5, 30, 25));
    EXPECT_NE(c.Pixels(5, 5), TColor((5 * 7 + 5 * 13) & 0xFFFFFF));
    EXPECT_EQ(c.Pen()->Mode(), pmCopy);
    EXPECT_EQ(c.Pen()->Color(), clRed);
    EXPECT_EQ(c.Brush()->Style(), bsSolid);
    f.diagram->DrawXorDottedRect(c, Rect(5, 5, 30, 25));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(c.Pixels(x, y), TColor((x * 7 + y * 13) & 0xFFFFFF)) << x << "," << y;
}

// Once a snapshot is taken, painting shows the red page from the snapshot even after the colour
// changed. After release the blue page shows.
TEST_F(CanvasPaint, TheMoveSnapshotStandsInForTheScene) {
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 60, 60);
    d.SetColor(clRed);
    d.TakeMoveSnapshot();
    d.SetColor(clBlue);
    TBitmap bmp(60, 60);
    d.PaintTo(*bmp.Canvas(), ptScreen);
    EXPECT_EQ(bmp.Canvas()->Pixels(30, 30), clRed);
    d.ReleaseMoveSnapshot();
    d.PaintTo(*bmp.Canvas(), ptScreen);
    EXPECT_EQ(bmp.Canvas()->Pixels(30, 30), clBlue);
}

// The range is 500 and the client area is 200 wide, so the position is clamped to 0..300. Hiding
// the bar drops both its range and its position to 0.
TEST(DiagramScrollBar, PositionStaysInsideTheRange) {
    TDiagram d;
    d.SetBounds(0, 0, 200, 200);
    d.SetAutoScroll(false);
    TDiagramScrollBar& h = *d.HorzScrollBar();
    h.SetRange(500);
    struct {
        int set, get;
    } cases[] = {{-5, 0}, {100, 100}, {300, 300}, {301, 300}, {10000, 300}};
    for (auto c : cases) {
        h.SetPosition(c.set);
        EXPECT_EQ(h.Position(), c.get) << c.set;
    }
    h.SetVisible(false);
    EXPECT_EQ(h.CalcRange(), 0);
    EXPECT_EQ(h.Position(), 0);
}

// The client area is 300 tall and the range is 2000. A line step moves 8 and a page step moves
// 300. The bottom is 2000 - 300 = 1700.
TEST(DiagramScrollBar, PlainStepsMoveAtOnce) {
    TScrollDiagram d;
    d.SetBounds(0, 0, 200, 300);
    d.SetAutoScroll(false);
    TDiagramScrollBar& v = *d.VertScrollBar();
    v.SetRange(2000);
    v.ScrollMessage(scLineDown, 0);
    v.ScrollMessage(scPageDown, 0);
    v.ScrollMessage(scLineUp, 0);
    v.ScrollMessage(scTrack, 900); // no tracking: ignored
    v.ScrollMessage(scPosition, 700);
    v.ScrollMessage(scBottom, 0);
    v.ScrollMessage(scTop, 0);
    EXPECT_EQ(d.positions, (std::vector<int>{8, 308, 300, 700, 1700, 0}));
}

TEST(DiagramScrollBar, SmoothStepsAreSlicedAndPaced) {
    // The clock reads the variable now, and each sleep advances it by the time slept, so pacing is
    // deterministic.
    uint32_t now = 5000;
    std::vector<uint32_t> slept;
    SetTickSource([&] { return now; },
                  [&](uint32_t ms) {
                      slept.push_back(ms);
                      now += ms;
                  });
    TScrollDiagram d;
    d.SetBounds(0, 0, 200, 500);
    d.SetAutoScroll(false);
    TDiagramScrollBar& v = *d.VertScrollBar();
    v.SetSmooth(true);
    v.SetRange(5000);
    // On a 500-tall client area, the page step is 450 and the line step is 45.
    EXPECT_EQ(v.PageIncrement(), 450);
    EXPECT_EQ(v.Increment(), 45);
    v.ScrollMessage(scLineDown, 0);
    // The 45 line step is cut into slices of 11, ending exactly at 45. Two 10 ms sleeps pace the
    // five moves.
    EXPECT_EQ(d.positions, (std::vector<int>{11, 22, 33, 44, 45}));
    // Steps after a wait follow at once: the reading is taken before sleeping.
    EXPECT_EQ(slept, (std::vector<uint32_t>{10, 10}));
    d.positions.clear();
    v.ScrollMessage(scPageDown, 0);
    ASSERT_EQ(d.positions.size(), 13u);
    // The 450 page step moves in slices of 37. Twelve slices reach 444, and a thirteenth lands on
    // 495.
    EXPECT_EQ(d.positions[0], 45 + 37);
    EXPECT_EQ(d.positions[11], 45 + 12 * 37);
    EXPECT_EQ(d.positions[12], 45 + 450);
    SetTickSource(nullptr, nullptr);
}

namespace {
// Reaches the protected hint hook of any canvas.
struct THintProbe : TDiagram {
    // Taking the member pointer through the derived class allows a call to the protected HintShow
    // on any TDiagram.
    static bool show(TDiagram& d, TPoint p, std::string& hint, TRect& cursor) {
        return (d.*&THintProbe::HintShow)(p, hint, cursor);
    }
};
} // namespace

// At zoom 200, the block's canvas rectangle (10,10,30,20) becomes the client rectangle
// (20,20,60,40). That rectangle is given back as the hint area.
TEST(DiagramHint, ShowsTheControlsHintOverItsClientRectangle) {
    TTestForm f;
    TDiagram* d = f.diagram;
    auto hintAt = [&](TPoint p, std::string& h, TRect& r) { return THintProbe::show(*d, p, h, r); };
    d->SetZoom(200);
    TTestBlock* b = f.block(Rect(10, 10, 30, 20));
    b->SetHint("Case");
    std::string hint;
    TRect cursor;
    b->SetShowHint(false);
    EXPECT_FALSE(hintAt(d->CanvasToClient(Point(15, 15)), hint, cursor));
    b->SetShowHint(true);
    EXPECT_FALSE(hintAt(d->CanvasToClient(Point(50, 50)), hint, cursor));
    ASSERT_TRUE(hintAt(d->CanvasToClient(Point(15, 15)), hint, cursor));
    EXPECT_EQ(hint, "Case");
    EXPECT_EQ(cursor, d->CanvasToClientRect(Rect(10, 10, 30, 20)));
    EXPECT_EQ(cursor, Rect(20, 20, 60, 40));
}

// Selecting the block must change some screen pixels but no export pixels. Each bitmap is kept
// alive so the two can be compared.
TEST_F(CanvasPaint, SelectionHandlesShowOnTheScreenOnly) {
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 120, 100);
    TPaintBlock* b = add<TPaintBlock>(Rect(30, 30, 80, 70), "B1");
    auto paint = [&](TPaintTarget target, bool selected) {
        b->SetSelected(selected);
        auto bmp = std::make_unique<TBitmap>(120, 100);
        d.PaintTo(*bmp->Canvas(), target);
        return bmp;
    };
    auto differing = [](TBitmap& x, TBitmap& y) {
        int n = 0;
        for (int py = 0; py < 100; ++py)
            for (int px = 0; px < 120; ++px)
                n += x.Canvas()->Pixels(px, py) != y.Canvas()->Pixels(px, py);
        return n;
    };
    auto screenPlain = paint(ptScreen, false), screenSelected = paint(ptScreen, true);
    EXPECT_GT(differing(*screenPlain, *screenSelected), 0);
    auto exportPlain = paint(ptExport, false), exportSelected = paint(ptExport, true);
    EXPECT_EQ(differing(*exportPlain, *exportSelected), 0);
}

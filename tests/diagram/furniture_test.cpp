/*
 * Tests the diagram view's furniture: the snap grid, the background image and the page-break
 * lines. Each piece is built over a FakeDiagramView, and the tests set its zoom, origin, ruler
 * offset or screen flag before painting. Painting goes to a TRecordingCanvas. The tests then
 * compare the recorded SetPixel, LineTo and StretchDraw calls with positions worked out by hand
 * from those settings. Tests that need page lines run in PrinterFixture, which installs a fake
 * printer query and removes it after each test. Other tests check which properties Assign copies,
 * and that it rejects a different furniture class.
 */
#include "diagram/DiagramFurniture.h"

#include "FakeDiagramView.h"
#include "diagram/DiagramGradient.h"
#include "platform/Bitmap.h"
#include "platform/GdiObjects.h"
#include "platform/Picture.h"
#include "platform/Printers.h"
#include "platform/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {
// Collects the x,y of each recorded SetPixel call in call order, so a test can compare the painted
// dots with a list worked out by hand.
std::vector<TPoint> pixelsSet(const TRecordingCanvas& c) {
    std::vector<TPoint> out;
    for (auto& call : c.CallsOf("SetPixel"))
        out.push_back(TPoint{call.Args[0], call.Args[1]});
    return out;
}
// TearDown clears the installed printer query so that a fake page size cannot leak into later
// tests.
struct PrinterFixture : ::testing::Test {
    void TearDown() override { SetPrinterQuery(nullptr); }
    void noPrinter() {
        // An empty optional stands for a machine with no printer.
        SetPrinterQuery([] { return std::optional<TPrinterPage>(); });
    }
    // 96 dpi, so one printer pixel is one screen pixel.
    void printer(int w, int h) {
        SetPrinterQuery([=] { return std::optional<TPrinterPage>(TPrinterPage{w, h, 96, 96}); });
    }
};
} // namespace

// SetActive changes nothing drawn, so it causes no redraw; the second SetVisible(true) repeats an
// unchanged value, so the count stays at one.
TEST(SnapGrid, ActiveStoresQuietlyVisibleRedrawsOnce) {
    FakeDiagramView v;
    TSnapGrid g(&v);
    g.SetActive(true);
    EXPECT_EQ(v.redraws, 0);
    g.SetVisible(true);
    g.SetVisible(true);
    EXPECT_EQ(v.redraws, 1);
    g.Pen()->SetColor(clRed); // the pen's change reaches the canvas too
    EXPECT_EQ(v.redraws, 2);
}

TEST(SnapGrid, DotsFollowTheZoomFromTheOrigin) {
    FakeDiagramView v;
    v.zoom = 2.0;
    v.origin = TPoint{3, 5};
    TSnapGrid g(&v);
    g.Pen()->SetColor(clBlue);
    TRecordingCanvas c(40, 30);
    g.Paint(c);
    // The dots start at the origin (3,5) and sit 16 pixels apart at zoom 2, a step of 8 units
    // scaled by the zoom; the next column (x=51) and row (y=37) fall outside the 40 x 30 canvas.
    EXPECT_EQ(pixelsSet(c),
              (std::vector<TPoint>{{3, 5}, {19, 5}, {35, 5}, {3, 21}, {19, 21}, {35, 21}}));
    // The third SetPixel argument is the colour, taken from the grid's pen.
    EXPECT_EQ(c.CallsOf("SetPixel")[0].Args[2], int(clBlue));
}

TEST(SnapGrid, LinesCrossThePaintArea) {
    FakeDiagramView v;
    TSnapGrid g(&v);
    g.SetStyle(gsLines);
    g.SetSizeX(10);
    g.SetSizeY(20);
    TRecordingCanvas c(25, 25);
    g.Paint(c);
    std::vector<std::string> lines;
    for (auto& call : c.CallsOf("LineTo"))
        lines.push_back(std::to_string(call.PenPos.X) + "," + std::to_string(call.PenPos.Y) + "-" +
                        std::to_string(call.Args[0]) + "," + std::to_string(call.Args[1]));
    // With a 10 x 20 step on a 25 x 25 canvas, verticals stand at x = 0, 10, 20 and horizontals at
    // y = 0, 20, each spanning the whole canvas; the next steps, 30 and 40, lie past the edge.
    EXPECT_EQ(lines, (std::vector<std::string>{"0,0-0,25", "10,0-10,25", "20,0-20,25", "0,0-25,0",
                                               "0,20-25,20"}));
    g.SetStyle(gsRuler);
    c.ClearCalls();
    g.Paint(c);
    // The ruler style draws no grid at all.
    EXPECT_TRUE(c.Calls().empty());
}

TEST(SnapGrid, StepsUnderAPixelDrawNothingAndFinish) {
    struct {
        double size, zoom;
    } cases[] = {{0, 1}, {-8, 1}, {8, 0}, {0.5, 1}, {8, 0.1}};
    for (auto k : cases) {
        FakeDiagramView v;
        v.zoom = k.zoom;
        TSnapGrid g(&v);
        g.SetSizeX(k.size);
        TRecordingCanvas c(50, 50);
        g.Paint(c);
        EXPECT_TRUE(c.Calls().empty()) << k.size << " " << k.zoom;
    }
}

TEST(SnapGrid, SnapToRulerTakesTheTickStepAndKeepsItWhenSwitchedOff) {
    FakeDiagramView v;
    TSnapGrid g(&v);
    g.SetSnapToRuler(true);
    // 96 pixels per inch over 2.54 cm per inch is about 37.8 pixels per centimetre, and a fifth of
    // that, about 7.559, becomes both steps.
    EXPECT_NEAR(g.SizeX(), 96 / 5.0 / 2.54, 1e-9);
    EXPECT_NEAR(g.SizeY(), 96 / 5.0 / 2.54, 1e-9);
    g.SetSnapToRuler(false);
    // Turning ruler snapping off leaves the tick step in place instead of restoring the earlier
    // size.
    EXPECT_NEAR(g.SizeX(), 7.559, 1e-3);
}

TEST(SnapGrid, AssignLeavesForceAndSnapToRuler) {
    TSnapGrid a, b;
    a.SetActive(true);
    a.SetForce(true);
    a.SetVisible(true);
    a.SetSizeX(3);
    a.SetSizeY(4);
    a.SetStyle(gsLines);
    a.Pen()->SetColor(clRed);
    // Assign copies active, visible, both sizes, style and pen, but Force stays at its default
    // false.
    b.Assign(&a);
    EXPECT_TRUE(b.Active());
    EXPECT_FALSE(b.Force());
    EXPECT_TRUE(b.Visible());
    EXPECT_EQ(b.SizeX(), 3);
    EXPECT_EQ(b.SizeY(), 4);
    EXPECT_EQ(b.Style(), gsLines);
    EXPECT_EQ(b.Pen()->Color(), clRed);
    TPageLines lines;
    // Assigning from a different furniture class raises EConvertError.
    EXPECT_THROW(b.Assign(&lines), EConvertError);
}

namespace {
// Gathers the destination rectangle of each recorded StretchDraw call.
std::vector<TRect> stretches(const TRecordingCanvas& c) {
    std::vector<TRect> out;
    for (auto& call : c.CallsOf("StretchDraw"))
        out.push_back(Rect(call.Args[0], call.Args[1], call.Args[2], call.Args[3]));
    return out;
}
} // namespace

TEST(DiagramBackground, TilesFromTheFirstVisibleTile) {
    FakeDiagramView v;
    v.origin = TPoint{-1000, -40}; // scrolled down the page
    TDiagramBackground b(&v);
    b.Bitmap()->SetSize(30, 20);
    TRecordingCanvas c(50, 30);
    b.Paint(c);
    const auto tiles = stretches(c);
    ASSERT_FALSE(tiles.empty());
    // With origin (-1000,-40) and 30 x 20 tiles, -1000 lies 20 past -1020, a multiple of 30, so
    // the first column starts at 20 - 30 = -10; -40 is a whole number of rows, so rows start at 0.
    // Columns at -10, 20 and 50 times rows at 0 and 20 give six tiles.
    EXPECT_EQ(tiles.front(), Rect(-10, 0, 20, 20));
    EXPECT_EQ(tiles.back(), Rect(50, 20, 80, 40));
    EXPECT_EQ(tiles.size(), 6u);
}

TEST(DiagramBackground, APictureWithASizeWinsOverTheBitmap) {
    FakeDiagramView v;
    TDiagramBackground b(&v);
    b.SetStyle(biFixed);
    b.Bitmap()->SetSize(30, 20);
    TRecordingCanvas c(100, 100);
    b.Paint(c);
    // In the fixed style one copy is drawn at its natural size from the corner.
    EXPECT_EQ(stretches(c), std::vector<TRect>{Rect(0, 0, 30, 20)});

    TBitmap big(60, 50);
    // A picture with a non-zero size is drawn instead of the bitmap; an empty picture falls back
    // to the bitmap again.
    b.Picture()->Assign(&big);
    c.ClearCalls();
    b.Paint(c);
    EXPECT_EQ(stretches(c), std::vector<TRect>{Rect(0, 0, 60, 50)});

    TBitmap empty;
    b.Picture()->Assign(&empty);
    c.ClearCalls();
    b.Paint(c);
    EXPECT_EQ(stretches(c), std::vector<TRect>{Rect(0, 0, 30, 20)});
}

TEST(DiagramBackground, PinnedImageStaysInsideTheRulersOnScreenOnly) {
    FakeDiagramView v;
    v.zoom = 2;
    v.origin = TPoint{-70, -30};
    v.rulerOffset = TPoint{20, 15};
    TDiagramBackground b(&v);
    b.SetStyle(biFixed);
    b.SetScroll(false);
    b.Bitmap()->SetSize(10, 10);
    TRecordingCanvas c(100, 100);
    b.Paint(c);
    // At zoom 2 the 10 x 10 bitmap covers 20 x 20; with scrolling off, it is pinned just inside
    // the rulers at their offset (20,15) on screen.
    EXPECT_EQ(stretches(c), std::vector<TRect>{Rect(20, 15, 40, 35)});
    v.screen = false;
    c.ClearCalls();
    b.Paint(c);
    // When not painting to the screen, the pinned image is placed at the view origin instead.
    EXPECT_EQ(stretches(c), std::vector<TRect>{Rect(-70, -30, -50, -10)});
}

TEST(DiagramBackground, GradientIsPaintedOnScreenAndInExports) {
    FakeDiagramView v;
    TDiagramBackground b(&v);
    b.Gradient()->SetVisible(true);
    b.Gradient()->SetStartColor(clRed);
    b.Gradient()->SetEndColor(clRed);
    for (bool screen : {true, false}) {
        v.screen = screen;
        TBitmap bmp(20, 20);
        b.Paint(*bmp.Canvas());
        // Start and end colours are both red, so any pixel the gradient paints must be red,
        // whatever the blend.
        EXPECT_EQ(bmp.Canvas()->Pixels(10, 19), clRed) << screen;
    }
}

TEST(DiagramBackground, AZeroSizedImageFinishes) {
    FakeDiagramView v;
    v.zoom = 0.01;
    TDiagramBackground b(&v);
    b.Bitmap()->SetSize(30, 20);
    TRecordingCanvas c(100, 100);
    b.Paint(c);
    // At zoom 0.01 the 30 x 20 bitmap shrinks below a pixel; painting must draw nothing and must
    // not loop on zero-sized tiles.
    EXPECT_TRUE(stretches(c).empty());
}

TEST(DiagramBackground, AssignCopiesImagesGradientAndStyleOnly) {
    FakeDiagramView v;
    TDiagramBackground a, b(&v);
    a.Bitmap()->SetSize(4, 5);
    a.Gradient()->SetDirection(grOutIn);
    a.SetStyle(biFixed);
    a.SetScroll(false);
    a.SetVisible(true);
    b.Assign(&a);
    EXPECT_EQ(b.Bitmap()->Width(), 4);
    EXPECT_EQ(b.Gradient()->Direction(), grOutIn);
    EXPECT_EQ(b.Style(), biFixed);
    // Scroll keeps its default true and Visible its default false, so Assign skipped both.
    EXPECT_TRUE(b.Scroll());
    EXPECT_FALSE(b.Visible());
}

TEST_F(PrinterFixture, PageLinesNeedAPrinter) {
    noPrinter();
    FakeDiagramView v;
    TPageLines p(&v);
    EXPECT_EQ(p.Pen()->Style(), psDot);
    p.SetVisible(true);
    // With no printer the page size is unknown, so the lines refuse to become visible and the view
    // falls back to a 1024 x 768 page at scale 1.
    EXPECT_FALSE(p.Visible());
    EXPECT_EQ(v.PageWidth(), 1024);
    EXPECT_EQ(v.PageHeight(), 768);
    EXPECT_EQ(v.CalcPrinterScale().X, 1.0);

    printer(1124, 868);
    p.SetVisible(true);
    EXPECT_TRUE(p.Visible());
    TPageLines copy(&v);
    p.Pen()->SetColor(clRed);
    // Assign copies the visible flag and the pen colour.
    copy.Assign(&p);
    EXPECT_TRUE(copy.Visible());
    EXPECT_EQ(copy.Pen()->Color(), clRed);
}

TEST_F(PrinterFixture, PageLinesAtEveryPageEdgeAndBackToTheCallersPen) {
    printer(1124, 868); // 1024 x 768 inside the margins
    FakeDiagramView v;
    v.rulerOffset = TPoint{12, 14};
    TPageLines p(&v);
    TRecordingCanvas c(2500, 1000);
    c.Pen()->SetColor(clLime);
    p.Paint(c);
    std::vector<std::string> lines;
    for (auto& call : c.CallsOf("LineTo")) {
        lines.push_back(std::to_string(call.PenPos.X) + "," + std::to_string(call.PenPos.Y) + "-" +
                        std::to_string(call.Args[0]) + "," + std::to_string(call.Args[1]));
        EXPECT_EQ(call.PenStyle, psDot);
    }
    // Page edges fall at multiples of 1024 across and 768 down; verticals run down from the top
    // ruler offset 14 and horizontals across from the left offset 12 to the canvas edge, and 3072
    // and 1536 lie beyond the 2500 x 1000 canvas.
    EXPECT_EQ(lines, (std::vector<std::string>{"1024,14-1024,1000", "2048,14-2048,1000",
                                               "12,768-2500,768"}));
    // Paint draws with its own dotted pen and then hands the canvas back its lime, solid pen.
    EXPECT_EQ(c.Pen()->Color(), clLime);
    EXPECT_EQ(c.Pen()->Style(), psSolid);
}

TEST_F(PrinterFixture, ZeroPageFinishes) {
    printer(100, 100); // nothing left inside the margins
    FakeDiagramView v;
    TPageLines p(&v);
    TRecordingCanvas c(500, 500);
    p.Paint(c);
    // A page of zero size inside the margins must give no lines and must not loop forever.
    EXPECT_TRUE(c.CallsOf("LineTo").empty());
}

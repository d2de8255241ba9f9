// Block painting: the layers on rendered pages, and the panel pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "diagram/Diagram.h"
#include "diagram/GdipClasses.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiPlus.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"

namespace {
constexpr TColor kPage = TColor(0xFF0000); // blue

// A 500 by 400 client area showing a canvas; blocks are painted onto it the
// way the canvas's paint pass lends them its graphics.
struct Page {
    TDiagram d;
    TBitmap bmp{500, 400};
    // Filling the whole bitmap first means any pixel the block does not reach reads back as the
    // background, which is how the tests tell painted from unpainted pixels.
    explicit Page(int zoom = 100, TColor background = kPage) {
        d.SetZoom(zoom);
        bmp.Canvas()->Brush()->SetColor(background);
        bmp.Canvas()->FillRect(Rect(0, 0, 500, 400));
    }
    // Sets the graphics up from the diagram's canvas origin and zoom factor, so block bounds in
    // canvas units land on client pixels; at zoom 200 a block at 10 with width 50 covers pixels
    // 20..119. The block then paints against the full client rectangle.
    void paint(TCustomDiagramBlock& b) {
        gp::Graphics g(*bmp.Canvas());
        const TPoint o = d.GetCanvasOrigin();
        const float z = float(d.GetZoomFactor());
        g.TranslateTransform(float(o.X), float(o.Y));
        g.ScaleTransform(z, z);
        b.PaintControl(*bmp.Canvas(), Rect(0, 0, 500, 400), &g);
    }
    TColor at(int x, int y) const { return bmp.Canvas()->Pixels(x, y); }
};

// A panel: 300 by 200 at (100, 100), green, without outline, on the page.
void makePanel(TDiagramBlock& b, Page& page) {
    // The outline is cleared so edge checks see only the fill, and the diagram is set last, after
    // the bounds.
    b.SetBounds(100, 100, 300, 200);
    b.SetColor(clLime);
    b.Pen()->SetStyle(psClear);
    b.SetDiagram(&page.d);
}

// A picture of w by h: blue up to column split, red from there.
void setSplitPicture(TDiagramBlock& b, int w, int h, int split) {
    // The blue rectangle is drawn over the red one, so columns 0..split-1 are blue; a split equal
    // to w gives a picture that is blue all over.
    TBitmap pic(w, h);
    pic.Canvas()->Brush()->SetColor(clRed);
    pic.Canvas()->FillRect(Rect(0, 0, w, h));
    pic.Canvas()->Brush()->SetColor(clBlue);
    pic.Canvas()->FillRect(Rect(0, 0, split, h));
    b.Picture()->SetGraphic(&pic);
}

int red(TColor c) {
    // The low byte of a TColor, read by the tests as the red channel to measure grey levels and
    // gradient progress.
    return int(c & 0xFF);
}
} // namespace

TEST(BlockPainting, FillOutlineAndTransparentBlock) {
    Page page;
    TDiagramBlock b;
    makePanel(b, page);
    // A 3-wide red pen makes the left edge at x = 100 read red, while the inside at (250, 200)
    // keeps the lime fill.
    b.Pen()->SetStyle(psSolid);
    b.Pen()->SetColor(clRed);
    b.Pen()->SetWidth(3);
    page.paint(b);
    EXPECT_EQ(page.at(250, 200), clLime);
    EXPECT_EQ(page.at(100, 200), clRed);

    Page clear;
    // Moving the same block to a second page repaints it with a transparent fill over an untouched
    // background.
    b.SetDiagram(&clear.d);
    b.SetTransparent(true);
    clear.paint(b);
    EXPECT_EQ(clear.at(250, 200), kPage); // only the outline shows
    EXPECT_EQ(clear.at(100, 200), clRed);
    // clear was declared after b and is destroyed before it, so b is detached from that diagram
    // first.
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, ShadowOffsetGrowsWithTheZoom) {
    Page page(200);
    TDiagramBlock b;
    b.SetBounds(10, 10, 50, 50);
    b.Pen()->SetStyle(psClear);
    b.Shadow()->SetVisible(true);
    b.SetDiagram(&page.d);
    page.paint(b);
    // The block covers client pixels 20..119, its shadow 24..123.
    EXPECT_EQ(page.at(70, 70), clWhite);
    // Points 122 and 126 straddle the shadow's right edge at 123; (22, 122) checks the shadow does
    // not reach left of 24.
    EXPECT_EQ(page.at(122, 70), TColor(0x808080));
    EXPECT_EQ(page.at(70, 122), TColor(0x808080));
    EXPECT_EQ(page.at(126, 70), kPage);
    EXPECT_EQ(page.at(22, 122), kPage);
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, ShadowTransparencyCombinesWithTheBlocks) {
    struct Case {
        int shadow, block, expectedGrey;
    };
    // Black shadow on white: the grey level is the light let through.
    for (const Case& c : {Case{50, 50, 191}, Case{0, 0, 0}, Case{0, 100, 255}}) {
        Page page(100, clWhite);
        TDiagramBlock b;
        b.SetBounds(10, 10, 50, 50);
        b.Pen()->SetStyle(psClear);
        b.Shadow()->SetVisible(true);
        b.Shadow()->SetColor(clBlack);
        b.Shadow()->SetHOffset(10);
        b.Shadow()->SetTransparency(c.shadow);
        b.SetTransparency(c.block);
        b.SetDiagram(&page.d);
        page.paint(b);
        EXPECT_NEAR(red(page.at(65, 40)), c.expectedGrey, 3) << c.shadow << " " << c.block;
        b.SetDiagram(nullptr);
    }
}

TEST(BlockPainting, TransparencyCombinationsAreClamped) {
    // Each row is shadow, block, expected. 50 and 50 give 75, one minus half of a half; results
    // above 100 stop at 100, and a negative input counts as 0, so -20 with 50 gives 50 and 40 with
    // -300 gives 40.
    const int cases[][3] = {{50, 50, 75},  {0, 0, 0},     {100, 0, 100},
                            {150, 0, 100}, {-20, 50, 50}, {40, -300, 40}};
    for (const auto& c : cases)
        EXPECT_EQ(CombineTransparency(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(BlockPainting, GradientLayerRunsFromTopToBottom) {
    Page page;
    TDiagramBlock b;
    makePanel(b, page);
    b.Gradient()->SetStartColor(clRed);
    b.Gradient()->SetEndColor(clBlue);
    b.Gradient()->SetVisible(true);
    page.paint(b);
    // Rows 103 and 297 sit just inside the panel's top and bottom, so the red share falls from
    // near full to near none.
    EXPECT_GT(red(page.at(250, 103)), 230);
    EXPECT_LT(red(page.at(250, 297)), 25);
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, ScaledPanelPictureIsPannedAndCropped) {
    Page page;
    TDiagramBlock b;
    makePanel(b, page);
    // 1200 by 800 at 25 %: exactly the panel; its blue strip is 30 units.
    setSplitPicture(b, 1200, 800, 120);
    b.SetPictureMode(pmScaled);
    b.SetScale(25);
    page.paint(b);
    EXPECT_EQ(page.at(103, 200), clBlue);
    EXPECT_EQ(page.at(127, 200), clBlue);
    EXPECT_EQ(page.at(133, 200), clRed);
    EXPECT_EQ(page.at(397, 298), clRed);
    EXPECT_EQ(page.at(402, 200), kPage); // cropped to the panel

    // An X offset of 30 slides the picture 30 pixels left: it now ends at x = 370, leaving
    // 370..399 in the panel's lime.
    b.SetOffsetX(30);
    page.paint(b);
    EXPECT_EQ(page.at(103, 200), clRed); // the blue strip left the panel
    EXPECT_EQ(page.at(365, 200), clRed);
    EXPECT_EQ(page.at(375, 200), clLime); // the uncovered right strip
    EXPECT_EQ(page.at(397, 200), clLime);
    b.SetDiagram(nullptr);
}

// The window keeps a panel's picture at the size it shows it; what it shows
// is still what a fresh drawing (an export) gives, after every change of
// the picture, its zoom, its pan, the panel or the canvas zoom.
TEST(BlockPainting, TheWindowShowsAPanelPictureAsAFreshDrawingDoes) {
    TDiagram d;
    d.SetColor(clWhite); // as an export's page, which a faded panel shows through
    TDiagramBlock b;
    b.SetBounds(100, 100, 300, 200);
    b.Pen()->SetStyle(psClear);
    b.SetPictureMode(pmScaled);
    b.SetDiagram(&d);
    // Odd stripes take the given colour and each even stripe a slightly different one, so any
    // shift, zoom or crop error changes pixels that the comparison sees.
    auto stripes = [&](TColor first) {
        TBitmap pic(1200, 800);
        for (int i = 0; i < 12; ++i) {
            pic.Canvas()->Brush()->SetColor(i % 2 ? first : TColor(0x30A0F0 + i * 5));
            pic.Canvas()->FillRect(Rect(i * 100, 0, i * 100 + 100, 800));
        }
        b.Picture()->SetGraphic(&pic);
    };
    stripes(clRed);
    // A screen paint and an export paint of the same diagram are compared after each change;
    // "again" repeats the first comparison so that a second screen paint is checked too.
    b.SetScale(30);
    TBitmap screen(600, 450), exported(600, 450);
    auto compare = [&](const char* what) {
        d.PaintTo(*screen.Canvas(), ptScreen);
        d.PaintTo(*exported.Canvas(), ptExport);
        TRect r;
        b.GetBoundsRect(r);
        // The panel's bounds are turned into client pixels, and the loops clamp them to the 600 by
        // 450 bitmaps.
        r = d.CanvasToClientRect(r);
        int largest = 0;
        for (int y = std::max(0, r.Top); y < std::min(450, r.Bottom); ++y)
            for (int x = std::max(0, r.Left); x < std::min(600, r.Right); ++x) {
                const TColor u = screen.Canvas()->Pixels(x, y), v = exported.Canvas()->Pixels(x, y);
                // Each of the three low bytes is compared separately, and the largest difference
                // per channel may be at most 1.
                for (int shift : {0, 8, 16})
                    largest = std::max(
                        largest, std::abs(int((u >> shift) & 0xFF) - int((v >> shift) & 0xFF)));
            }
        EXPECT_LE(largest, 1) << what;
    };
    compare("first");
    compare("again");
    b.SetScale(37);
    compare("picture zoom");
    b.SetOffsetX(45);
    b.SetOffsetY(-12);
    compare("pan");
    stripes(clLime);
    compare("new picture");
    b.SetBounds(60, 80, 250, 260);
    compare("panel");
    d.SetZoom(150);
    compare("canvas zoom");
    b.SetTransparency(40);
    compare("faded");
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, ZoomOfZeroOrLessDrawsNoPicture) {
    for (int scale : {0, -25, -100}) {
        Page page;
        TDiagramBlock b;
        makePanel(b, page);
        setSplitPicture(b, 1200, 800, 120);
        b.SetPictureMode(pmScaled);
        b.SetScale(scale);
        page.paint(b);
        // With a scale of 0 or less the panel is still filled lime and no picture pixels appear,
        // not even at its left edge; (80, 80) stays outside the panel.
        EXPECT_EQ(page.at(250, 200), clLime) << scale;
        EXPECT_EQ(page.at(103, 200), clLime) << scale;
        EXPECT_EQ(page.at(80, 80), kPage) << scale;
        b.SetDiagram(nullptr);
    }
}

TEST(BlockPainting, CentredPictureIsShiftedByTheOffsets) {
    Page page;
    TDiagramBlock b;
    makePanel(b, page);
    // A split equal to the width makes the whole 100 by 60 picture blue, so every covered pixel
    // reads blue.
    setSplitPicture(b, 100, 60, 100);
    b.SetPictureMode(pmCenter);
    b.SetOffsetX(10);
    b.SetOffsetY(-20);
    page.paint(b);
    // Centred on (260, 180): columns 210..309, rows 150..209.
    EXPECT_EQ(page.at(212, 152), clBlue);
    EXPECT_EQ(page.at(307, 207), clBlue);
    // Columns 207 and 312 and row 212 lie just outside the centred picture but inside the panel,
    // so they show the lime fill.
    EXPECT_EQ(page.at(207, 152), clLime);
    EXPECT_EQ(page.at(312, 207), clLime);
    EXPECT_EQ(page.at(260, 212), clLime);
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, TiledPictureRepeatsFromTheBlocksCorner) {
    Page page;
    TDiagramBlock b;
    makePanel(b, page);
    setSplitPicture(b, 2, 1, 1); // one blue pixel, one red
    b.SetPictureMode(pmTile);
    page.paint(b);
    // Tiling starts at the panel's corner (100, 100), so columns at an even distance from 100 are
    // blue and the next column red; 398 is the last blue column and 399 its red partner.
    for (int x : {100, 150, 250, 398})
        for (int y : {100, 201, 299}) {
            EXPECT_EQ(page.at(x, y), clBlue) << x << "," << y;
            EXPECT_EQ(page.at(x + 1, y), clRed) << x + 1 << "," << y;
        }
    EXPECT_EQ(page.at(99, 200), kPage);
    EXPECT_EQ(page.at(400, 200), kPage);
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, TurnedPanelTurnsItsPicture) {
    Page page;
    TDiagramBlock b;
    makePanel(b, page);
    setSplitPicture(b, 300, 200, 150);
    // A quarter turn about the centre (250, 200) makes the 300 by 200 panel 200 wide by 300 tall,
    // covering columns 150..349 and rows 50..349; (120, 200) and (250, 360) fall outside it.
    b.SetAngle(90);
    page.paint(b);
    // Turned clockwise about (250, 200): the left (blue) half is on top.
    EXPECT_EQ(page.at(250, 90), clBlue);
    EXPECT_EQ(page.at(250, 310), clRed);
    EXPECT_EQ(page.at(120, 200), kPage);
    EXPECT_EQ(page.at(250, 360), kPage);
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, BubbleClipArtIsStretchedOverAShapelessBlock) {
    Page page(100, clWhite);
    TDiagramBlock b;
    b.SetShape(bsNoShape);
    b.SetTransparent(true);
    b.SetBounds(50, 60, 300, 200);
    b.Metafile()->LoadFromFile(std::string(GRIMASKA_SOURCE_DIR) + "/resources/bactions/bulle1.emf");
    ASSERT_FALSE(b.Metafile()->Empty());
    b.SetDiagram(&page.d);
    page.paint(b);
    // Non-white pixels are counted inside the block's rectangle 50..349 by 60..259 and outside it;
    // none may fall outside, and the inside span shows the art reaching across the block.
    int inside = 0, outside = 0;
    int minX = 500, maxX = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x) {
            if (page.at(x, y) == clWhite) continue;
            if (x >= 50 && x < 350 && y >= 60 && y < 260) {
                ++inside;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            } else {
                ++outside;
            }
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    // Stretched over the block's width, whatever the clip art's own size.
    EXPECT_NE(b.MetafileGraphic()->Width(), 300);
    EXPECT_LT(minX, 80);
    EXPECT_GT(maxX, 300);

    // Half as wide: played again at the new size, not the kept playing.
    Page again(100, clWhite);
    b.SetDiagram(&again.d);
    // At a width of 150 the block ends at x = 199, so a rightmost pixel between 150 and 200 shows
    // the art was played again at the new size.
    b.SetBounds(50, 60, 150, 200);
    again.paint(b);
    int right = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x)
            if (again.at(x, y) != clWhite) right = std::max(right, x);
    EXPECT_GT(right, 150);
    EXPECT_LT(right, 200);
    b.SetDiagram(nullptr);
}

TEST(BlockPainting, DrawBlockHandlerReplacesTheLayersAndAFailingLayerRestoresPens) {
    Page page;
    TDiagramBlock b;
    makePanel(b, page);
    // Setting painted to true makes the block skip its own layers, so the page stays untouched,
    // yet the painted client rectangle is still recorded.
    page.d.OnDrawBlock = [](TObject*, TCustomDiagramBlock*, TCanvas*, TRect, bool& painted) {
        painted = true;
    };
    page.paint(b);
    EXPECT_EQ(page.at(250, 200), kPage);
    EXPECT_EQ(b.PaintedClientRect(), Rect(100, 100, 400, 300));

    page.d.OnDrawBlock = nullptr;
    page.d.OnDrawShape = [](TObject*, TCustomDiagramBlock*, TCanvas*, TRect, double, bool&) {
        throw Exception("échec");
    };
    TCanvas& c = *page.bmp.Canvas();
    // The canvas pen is set to fuchsia before painting, so any pen change left behind by the
    // throwing shape handler shows up after the exception, as does a change in the drawer pen's
    // transparency.
    c.Pen()->SetColor(clFuchsia);
    const int penTransparency = b.GPDrawer().Canvas()->Pen()->Transparency();
    EXPECT_THROW(page.paint(b), Exception);
    EXPECT_EQ(c.Pen()->Color(), clFuchsia);
    EXPECT_EQ(b.GPDrawer().Canvas()->Pen()->Transparency(), penTransparency);
    b.SetDiagram(nullptr);
}

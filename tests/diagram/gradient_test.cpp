/*
 * Tests for the block shadow and diagram gradient objects, checked through their public setters
 * and painting. Each setter notifies an owner view only on a real change: a block gradient raises
 * the view's change count, a background gradient its redraw count, and shadow setters the change
 * count. Gradient painting goes through Paint onto a recording canvas, where the Rectangle calls
 * are counted and inspected, or onto a lime-filled bitmap, where pixels show exactly which area
 * was covered. A separate case drives the GDI+ path through a block drawer bound to a Graphics
 * over a bitmap canvas.
 */
#include "diagram/DiagramGradient.h"

#include "FakeDiagramView.h"
#include "platform/Bitmap.h"
#include "platform/RecordingCanvas.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

TEST(BlockShadow, StartsInvisibleGreyOffsetTwoOpaque) {
    TBlockShadow s;
    EXPECT_FALSE(s.Visible());
    EXPECT_EQ(s.Color(), TColor(0x808080));
    EXPECT_EQ(s.HOffset(), 2);
    EXPECT_EQ(s.VOffset(), 2);
    EXPECT_EQ(s.Transparency(), 0);
    // The published properties must come back in this exact order, not just as this set.
    std::vector<std::string> names;
    for (auto* p : TBlockShadow::StaticClass().Properties())
        names.push_back(p->Name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Visible", "Color", "HOffset", "VOffset", "Transparency"}));
}

TEST(BlockShadow, OnlyAChangedValueRedrawsTheOwner) {
    FakeDiagramView owner;
    TBlockShadow s(&owner);
    struct {
        const char* what;
        std::function<void()> same, differ;
    } cases[] = {
        {"Visible", [&] { s.SetVisible(false); }, [&] { s.SetVisible(true); }},
        {"Color", [&] { s.SetColor(TColor(0x808080)); }, [&] { s.SetColor(clRed); }},
        {"HOffset", [&] { s.SetHOffset(2); }, [&] { s.SetHOffset(5); }},
        {"VOffset", [&] { s.SetVOffset(2); }, [&] { s.SetVOffset(-3); }},
        {"Transparency", [&] { s.SetTransparency(0); }, [&] { s.SetTransparency(40); }},
    };
    for (auto& c : cases) {
        // The counter is reset per case, and each "same" value equals the shadow's default, so
        // only the "differ" call may count. Cases run in sequence on one shadow but each touches a
        // different property.
        owner.changes = 0;
        c.same();
        EXPECT_EQ(owner.changes, 0) << c.what;
        c.differ();
        EXPECT_EQ(owner.changes, 1) << c.what;
    }
}

TEST(BlockShadow, AssignKeepsTheTargetsTransparencyAndRefusesStrangers) {
    FakeDiagramView owner;
    TBlockShadow source, target(&owner);
    source.SetVisible(true);
    source.SetColor(clBlue);
    source.SetHOffset(7);
    source.SetVOffset(9);
    source.SetTransparency(40);
    target.SetTransparency(10);
    owner.changes = 0;
    // Visible, colour and both offsets are copied, but the target keeps its own transparency of 10
    // rather than taking 40. The whole copy costs one owner notification, not one per property.
    target.Assign(&source);
    EXPECT_TRUE(target.Visible());
    EXPECT_EQ(target.Color(), clBlue);
    EXPECT_EQ(target.HOffset(), 7);
    EXPECT_EQ(target.VOffset(), 9);
    EXPECT_EQ(target.Transparency(), 10);
    EXPECT_EQ(owner.changes, 1);

    TDiagramGradient gradient;
    // Assign from a non-shadow throws EConvertError. FAIL catches the case where it returns
    // silently instead.
    try {
        target.Assign(&gradient);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Impossible d'affecter TDiagramGradient à TBlockShadow");
    }
}

TEST(DiagramGradient, StartsInvisibleTopBottomWhiteToYellow) {
    TDiagramGradient g;
    EXPECT_FALSE(g.Visible());
    EXPECT_EQ(g.Direction(), grTopBottom);
    EXPECT_EQ(g.StartColor(), clWhite);
    EXPECT_EQ(g.EndColor(), clYellow);
    ASSERT_NE(g.Drawer(), nullptr);
    EXPECT_EQ(g.GradientMode(), 0);
    // GradientMode is not set on its own: it changes when the direction does, from 0 for
    // grTopBottom to 13 here.
    g.SetDirection(grVertOutIn);
    EXPECT_EQ(g.GradientMode(), 13);
}

TEST(DiagramGradient, ABackgroundGradientRedrawsTheCanvasABlockGradientItsOwner) {
    FakeDiagramView canvas, block;
    // The second constructor argument makes this a background gradient whose changes go to the
    // canvas view's redraw count. The first argument makes it a block gradient that reports to its
    // owner's change count and never redraws it.
    TDiagramGradient background(nullptr, &canvas), own(&block);
    background.SetStartColor(clRed);
    background.SetStartColor(clRed);
    own.SetEndColor(clBlue);
    own.SetEndColor(clBlue);
    // Each colour is set twice with the same value, yet each view counts only one notification.
    EXPECT_EQ(canvas.redraws, 1);
    EXPECT_EQ(block.changes, 1);
    EXPECT_EQ(block.redraws, 0);

    // A gradient takes another's values; anything else leaves it as it was.
    own.Assign(&background);
    EXPECT_EQ(own.StartColor(), clRed);
    EXPECT_EQ(own.EndColor(), clYellow);
    TBlockShadow shadow;
    // Unlike the shadow, a gradient given a foreign source neither throws nor changes. Start stays
    // red.
    own.Assign(&shadow);
    EXPECT_EQ(own.StartColor(), clRed);
}

namespace {
// Returns only the Rectangle calls recorded by one Paint of g over r, with the canvas grown to
// cover r.
std::vector<TCanvasCall> bands(TDiagramGradient& g, TRect r) {
    // Big enough to hold every band: bands wholly outside the canvas are
    // left out.
    TRecordingCanvas c(std::max(400, r.Right), std::max(400, r.Bottom));
    g.Paint(c, r, 0);
    return c.CallsOf("Rectangle");
}
std::vector<int> args(int l, int t, int r, int b) {
    return {l, t, r, b};
}
} // namespace

TEST(GradientPainter, TopBottomBandsShareRowsAndTheLastRowTakesTheEndColour) {
    TDiagramGradient g;
    g.SetEndColor(clBlack);
    const auto calls = bands(g, Rect(10, 20, 110, 30));
    // Over the 10 rows of r, each band advances 0.2 of a row and is truncated, so five consecutive
    // bands fall on the same row. The right edge is drawn one past r.Right, at 111.
    ASSERT_EQ(calls.size(), 51u); // 50 bands and the closing rectangle
    EXPECT_EQ(calls[0].Args, args(10, 20, 111, 21));
    EXPECT_EQ(calls[0].BrushColor, clWhite);
    EXPECT_EQ(calls[0].PenStyle, psClear);
    EXPECT_EQ(calls[5].Args, args(10, 21, 111, 22)); // T(0.2 * 5) = 1
    // The last band runs from row 29 to 31, one row past r.Bottom, and already has the exact end
    // colour. The closing rectangle repeats it.
    EXPECT_EQ(calls[49].Args, args(10, 29, 111, 31));
    EXPECT_EQ(calls[49].BrushColor, clBlack);
    EXPECT_EQ(calls[50].Args, calls[49].Args);
    EXPECT_EQ(calls[50].BrushColor, clBlack);
}

TEST(GradientPainter, LeftRightStepsThroughAHundredOverlappingColumns) {
    TDiagramGradient g;
    g.SetDirection(grLeftRight);
    g.SetStartColor(clBlack);
    g.SetEndColor(TColor(0x0000FF));
    const auto calls = bands(g, Rect(0, 0, 200, 100));
    ASSERT_EQ(calls.size(), 101u);
    for (int i : {0, 1, 50, 99}) {
        // Each column starts at 2 * i and is 3 wide, so neighbours overlap by one. The height is
        // r.Bottom + 1. For example, band 50 is 100..103 and its red is MulDiv(50, 255, 99), about
        // 128.8.
        EXPECT_EQ(calls[i].Args, args(2 * i, 0, 2 * i + 3, 101)) << i;
        EXPECT_EQ(calls[i].BrushColor, TColor(MulDiv(i, 255, 99))) << i;
    }
}

TEST(GradientPainter, InOutEndsWithTheStartColourInTheMiddle) {
    TDiagramGradient g;
    g.SetDirection(grInOut);
    g.SetStartColor(clRed);
    g.SetEndColor(clBlue);
    // One band: the from-colour, then the closing block in the to-colour.
    const auto small = bands(g, Rect(0, 0, 3, 3));
    ASSERT_EQ(small.size(), 5u);
    EXPECT_EQ(small[0].BrushColor, clBlue);
    EXPECT_EQ(small.back().BrushColor, clRed);
    EXPECT_EQ(small.back().Args, args(0, 0, 3, 3));

    // The 20-pixel rectangle spans 5..24, so pixels 14 and 15 straddle its centre. Both must be
    // the start colour, while the corner must be the end colour.
    TBitmap bmp(40, 40);
    bmp.Canvas()->Brush()->SetColor(clLime);
    bmp.Canvas()->FillRect(Rect(0, 0, 40, 40));
    g.Paint(*bmp.Canvas(), Rect(5, 5, 25, 25), 0);
    EXPECT_EQ(bmp.Canvas()->Pixels(5, 5), clBlue);
    EXPECT_EQ(bmp.Canvas()->Pixels(15, 15), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(14, 14), clRed);
}

TEST(GradientPainter, PaintsNothingPastTheRectangle) {
    struct {
        TGradientDirection dir;
    } cases[] = {{grTopBottom}, {grLeftRight}, {grLeftTop},  {grRightBottom},
                 {grInOut},     {grHorzOutIn}, {grVertInOut}};
    for (auto c : cases) {
        TDiagramGradient g;
        g.SetDirection(c.dir);
        g.SetStartColor(clBlack);
        g.SetEndColor(clBlue);
        TBitmap bmp(30, 30);
        bmp.Canvas()->Brush()->SetColor(clLime);
        bmp.Canvas()->FillRect(Rect(0, 0, 30, 30));
        g.Paint(*bmp.Canvas(), Rect(5, 5, 25, 20), 0);
        // Bands are drawn past r's right and bottom (as above), so this exact pixel boundary shows
        // that the painter clips to r's half-open area.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside = x >= 5 && x < 25 && y >= 5 && y < 20;
                if (inside)
                    EXPECT_NE(bmp.Canvas()->Pixels(x, y), clLime) << c.dir << " " << x << "," << y;
                else
                    EXPECT_EQ(bmp.Canvas()->Pixels(x, y), clLime) << c.dir << " " << x << "," << y;
            }
        // The clip is the caller's again afterwards.
        EXPECT_FALSE(bmp.Canvas()->HasClipRegion());
    }
}

// The bands a clip meets are found along the gradient's own axis: a
// rectangle far from the page's diagonal is painted whole, as it is at the
// origin.
TEST(GradientPainter, ARectangleFarFromTheDiagonalIsPaintedWhole) {
    struct {
        TGradientDirection dir;
        TPoint at; // the rectangle's top-left corner
    } cases[] = {{grTopBottom, {420, 4}},
                 {grBottomTop, {420, 4}},
                 {grLeftRight, {4, 420}},
                 {grRightLeft, {4, 420}}};
    for (auto c : cases) {
        SCOPED_TRACE(int(c.dir));
        const bool rows = c.dir == grTopBottom || c.dir == grBottomTop;
        const int w = rows ? 40 : 300, h = rows ? 300 : 40;
        TDiagramGradient g;
        g.SetDirection(c.dir);
        g.SetStartColor(clBlack);
        g.SetEndColor(clBlue);
        const auto painted = [&](TPoint at) {
            // Each call builds a fresh lime bitmap just big enough for the rectangle plus a
            // margin, painting the same gradient at the given corner.
            auto bmp = std::make_unique<TBitmap>(at.X + w + 10, at.Y + h + 10);
            bmp->Canvas()->Brush()->SetColor(clLime);
            bmp->Canvas()->FillRect(Rect(0, 0, bmp->Width(), bmp->Height()));
            g.Paint(*bmp->Canvas(), Rect(at.X, at.Y, at.X + w, at.Y + h), 0);
            return bmp;
        };
        const auto far = painted(c.at), origin = painted(Point(0, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TColor expected = origin->Canvas()->Pixels(x, y);
                // Requiring every origin pixel to be painted keeps the comparison from passing on
                // two equally unpainted areas.
                ASSERT_NE(expected, clLime) << x << "," << y;
                ASSERT_EQ(far->Canvas()->Pixels(c.at.X + x, c.at.Y + y), expected) << x << "," << y;
            }
    }
}

// The window's background: a gradient of a few dozen colours over hundreds
// of bands is filled a colour at a time, rows and columns as the bands
// would leave them; a metafile gets every band.
TEST(GradientPainter, AWideGradientOfFewColoursFillsEachColourOnce) {
    struct {
        TGradientDirection dir;
        bool rows;  // the colour changes down the rows (else across the columns)
        bool first; // the start colour on the first row or column (else the last)
    } cases[] = {{grTopBottom, true, true},
                 {grBottomTop, true, false},
                 {grLeftRight, false, true},
                 {grRightLeft, false, false}};
    const TColor start = clWhite, end = TColor(16776176); // the editor's
    for (auto c : cases) {
        SCOPED_TRACE(c.dir);
        TDiagramGradient g;
        g.SetDirection(c.dir);
        g.SetStartColor(start);
        g.SetEndColor(end);
        const TRect r = Rect(0, 0, 1400, 832);
        // Without the fourth argument, the recording canvas gets all 700 bands plus the closing
        // one. This is the count that the window path below must reduce.
        EXPECT_EQ(bands(g, r).size(), 701u);
        TRecordingCanvas window(1400, 832);
        g.Paint(window, r, 0, true);
        const auto calls = window.CallsOf("Rectangle");
        // The last box closes the far edge in the end colour.
        for (size_t i = 1; i + 1 < calls.size(); ++i)
            EXPECT_NE(calls[i].BrushColor, calls[i - 1].BrushColor) << i;
        // 22 is the 21 colours plus the closing box.
        EXPECT_LE(calls.size(), 22u); // 700 bands, at most 21 colours

        TBitmap bmp(1400, 832);
        bmp.Canvas()->Brush()->SetColor(clLime);
        bmp.Canvas()->FillRect(r);
        g.Paint(*bmp.Canvas(), r, 0, true);
        const int length = c.rows ? 832 : 1400, across = c.rows ? 1400 : 832;
        const auto at = [&](int along, int side) {
            return c.rows ? bmp.Canvas()->Pixels(side, along) : bmp.Canvas()->Pixels(along, side);
        };
        EXPECT_EQ(at(c.first ? 0 : length - 1, 0), start);
        EXPECT_EQ(at(c.first ? length - 1 : 0, 0), end);
        int changes = 0;
        // Walking along the gradient's axis, three samples across each row or column must match
        // its first pixel. Colour changes are counted, and each change may move red and green by
        // at most one step.
        for (int a = 0; a < length; ++a) {
            for (int side : {0, across / 2, across - 1})
                ASSERT_EQ(at(a, side), at(a, 0)) << a << " " << side;
            if (a > 0 && at(a, 0) != at(a - 1, 0)) {
                ++changes;
                // Red falls from 255 to 240 and green from 255 to 250 the
                // whole way, a step at a time.
                const TColor before = at(c.first ? a - 1 : a, 0),
                             after = at(c.first ? a : a - 1, 0);
                const int red = GetRValue(before) - GetRValue(after),
                          green = GetGValue(before) - GetGValue(after);
                EXPECT_TRUE((red == 0 || red == 1) && (green == 0 || green == 1)) << a;
            }
        }
        EXPECT_GE(changes, 15);
        EXPECT_LE(changes, 20);
    }
}

TEST(GradientPainter, TooSmallOrUnknownDrawsNothing) {
    TDiagramGradient g;
    EXPECT_TRUE(bands(g, Rect(0, 0, 1, 1)).empty());
    // A direction value outside the named ones is ignored, like a one-pixel rectangle: neither
    // produces a Rectangle call.
    g.SetDirection(TGradientDirection(20));
    EXPECT_TRUE(bands(g, Rect(0, 0, 50, 50)).empty());
}

#include "diagram/GdipClasses.h"
#include "platform/GpGraphics.h"

TEST(GradientPainter, GdiPlusFillsTheDestinationWithoutOutline) {
    TBitmap bmp(60, 40);
    bmp.Canvas()->Brush()->SetColor(clLime);
    bmp.Canvas()->FillRect(Rect(0, 0, 60, 40));
    {
        // The Graphics and drawer live in this block, so both are gone before any pixel is read
        // below.
        gp::Graphics graphics(*bmp.Canvas());
        TGPBlockDrawer drawer;
        drawer.SetGraphics(&graphics);
        // Source and destination are the same rectangle, so the fill should land on 10..50 by
        // 10..30 with no scaling.
        drawer.SetSourceRect({10, 10, 50, 30});
        drawer.SetDestRect({10, 10, 50, 30});
        TDiagramGradient g;
        g.SetDirection(grLeftRight);
        g.SetStartColor(clRed);
        g.SetEndColor(clBlue);
        g.PaintGdiPlus(drawer);
        // A pen transparency of 100 means the fill is drawn without a visible outline.
        EXPECT_EQ(drawer.Canvas()->Pen()->Transparency(), 100);
    }
    auto px = [&](int x, int y) { return uint32_t(bmp.Canvas()->Pixels(x, y)); };
    // Columns 5 and 55 lie outside the destination and must keep the lime background.
    EXPECT_EQ(px(5, 20), uint32_t(clLime));
    EXPECT_EQ(px(55, 20), uint32_t(clLime));
    // Reddish at the left, bluish at the right.
    EXPECT_GT(px(11, 20) & 0xFF, (px(11, 20) >> 16) & 0xFF);
    // In a TColor the low byte is red and bits 16..23 are blue. So a redder pixel at x = 11 and a
    // bluer one at x = 48 confirm the left-to-right order.
    EXPECT_GT((px(48, 20) >> 16) & 0xFF, px(48, 20) & 0xFF);
}

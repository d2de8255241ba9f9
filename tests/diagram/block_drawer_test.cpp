/*
 * Checks how TBlockDrawer maps design coordinates onto a block rectangle, turns points clockwise
 * about the block centre or a given pivot, and saves and restores its frame on a stack. The
 * drawing tests use a recording canvas to see which canvas call each shape becomes. At angle 0 the
 * drawer keeps the canvas shape and grows it by one pixel; at any other angle it sends a turned
 * polygon. Real bitmaps then confirm which edge pixels are inked and that inverting feedback
 * erases itself.
 */
#include "diagram/DiagramUtils.h"

#include "platform/Graphics.h"
#include "platform/RecordingCanvas.h"

#include "platform/SysUtils.h"

#include <cmath>
#include <gtest/gtest.h>

// A new drawer maps design points one to one onto a 100 by 100 block, so MapPoint only rounds:
// 37.4 becomes 37 and 62.6 becomes 63.
TEST(BlockDrawer, StartsAsTheIdentityFrame) {
    TBlockDrawer d;
    EXPECT_EQ(d.BlockRect, Rect(0, 0, 100, 100));
    EXPECT_EQ(d.DesignRect, Rect(0, 0, 100, 100));
    EXPECT_EQ(d.Angle, 0);
    EXPECT_EQ(d.AngleRad, 0);
    EXPECT_EQ(d.SinAngle, 0);
    EXPECT_EQ(d.CosAngle, 1);
    EXPECT_EQ(d.PivotKind, 0);
    EXPECT_EQ(d.PivotPoint, Point(0, 0));
    EXPECT_EQ(d.Canvas, nullptr);
    EXPECT_TRUE(d.SavedStates.empty());
    EXPECT_EQ(d.MapPoint(37.4, 62.6), Point(37, 63));
}

// A 1000-pixel block over the default 100-unit design scales by 10. The horizontal map scales
// first and rounds last, so 10.4 gives 104. The vertical map rounds the design offset to a whole
// unit first, so 10.4 gives 10 and then 100.
TEST(BlockDrawer, VerticalMapRoundsTheDesignOffsetFirst) {
    TBlockDrawer d;
    d.BlockRect = Rect(0, 0, 1000, 1000);
    EXPECT_DOUBLE_EQ(d.MapXF(10.4), 104);
    EXPECT_DOUBLE_EQ(d.MapYF(10.4), 100);
    struct {
        double design;
        int x, y;
    } cases[] = {
        {10.5, 105, 100}, // 10.5 -> 10 before scaling on the vertical axis
        {11.5, 115, 120}, // 11.5 -> 12
        {10.45, 104, 100}, {-0.5, -5, 0}, {100, 1000, 1000},
    };
    for (auto c : cases) {
        EXPECT_EQ(d.MapX(c.design), c.x) << c.design;
        EXPECT_EQ(d.MapY(c.design), c.y) << c.design;
    }
    EXPECT_EQ(d.MapFloatPoint(FloatPoint(10.5, 11.5)), Point(105, 120));
}

TEST(BlockDrawer, MapsAnOffsetDesignOntoAnOffsetBlockAndBack) {
    TBlockDrawer d;
    // The horizontal scale is 400 / 200 = 2 and the vertical scale is 50 / 100 = 0.5. For example,
    // design y 70 is 50 units below 20 and maps to 30 + 25 = 55.
    d.DesignRect = Rect(-50, 20, 150, 120); // 200 x 100 design units
    d.BlockRect = Rect(10, 30, 410, 80);    // 400 x 50 pixels
    EXPECT_DOUBLE_EQ(d.MapXF(-50), 10);
    EXPECT_DOUBLE_EQ(d.MapXF(50), 210);
    EXPECT_DOUBLE_EQ(d.MapYF(70), 55);
    EXPECT_DOUBLE_EQ(d.UnmapXF(210), 50);
    EXPECT_DOUBLE_EQ(d.UnmapYF(55), 70);
    EXPECT_DOUBLE_EQ(d.UnmapYF(55.25), 70.5); // no rounding on the way back
    // UnmapX(211) gives -50 + 201 / 2 = 50.5, which rounds to the even 50. In the next line, x 213
    // gives 51.5, which rounds to 52, and y 56 gives 20 + 26 * 2 = 72.
    EXPECT_EQ(d.UnmapX(211), 50);             // 50.5, half to even
    EXPECT_EQ(d.UnmapXY(213, 56), Point(52, 72));
    EXPECT_EQ(d.UnmapPoint(FloatPoint(410, 80)), Point(150, 120));
    EXPECT_EQ(d.UnmapY(30), 20);
}

// When a rectangle has zero width or height, the scale is not computed. Every design value lands
// on the block's left or top edge, and unmapping onto a zero-size block gives 0 here.
TEST(BlockDrawer, EmptyRectanglesMapToTheirEdgeWithoutDividing) {
    TBlockDrawer d;
    d.DesignRect = Rect(5, 7, 5, 7);
    d.BlockRect = Rect(10, 20, 110, 220);
    EXPECT_EQ(d.MapXF(1e6), 10);
    EXPECT_EQ(d.MapYF(-3), 20);
    d.DesignRect = Rect(0, 0, 100, 100);
    d.BlockRect = Rect(10, 20, 10, 20);
    EXPECT_EQ(d.UnmapXF(500), 0);
    EXPECT_EQ(d.UnmapYF(-500), 0);
    EXPECT_EQ(d.MapPoint(50, 50), Point(10, 20));
}

// With y growing downward, +90 degrees is a clockwise turn about the block centre (50, 50). The
// top-left (0, 0) therefore goes to the top-right (100, 0).
TEST(BlockDrawer, PositiveAnglesTurnClockwiseOnScreen) {
    TBlockDrawer d;
    d.BlockRect = Rect(0, 0, 100, 100);
    d.SetAngle(90);
    EXPECT_DOUBLE_EQ(d.AngleRad, std::acos(-1.0) / 2);
    // Middle of the right edge to the middle of the bottom edge.
    EXPECT_EQ(d.RotatePoint(Point(100, 50)), Point(50, 100));
    EXPECT_EQ(d.RotatePointXY(0, 0), Point(100, 0));
    TPointX f = d.RotateFloatPoint(FloatPoint(75, 50));
    EXPECT_NEAR(f.X, 50, 1e-5);
    EXPECT_NEAR(f.Y, 75, 1e-5);

    // The pivot, when given, replaces the centre of the rectangle.
    d.PivotKind = 1;
    d.PivotPoint = Point(0, 0);
    EXPECT_EQ(d.RotatePoint(Point(100, 0)), Point(0, 100));

    // A non-square rectangle turns about its fractional centre.
    d.PivotKind = 0;
    // The centre of a 101 by 51 block is (50.5, 25.5) and is not rounded, so that point stays
    // fixed under the turn.
    d.BlockRect = Rect(0, 0, 101, 51);
    TPointX c = d.RotateXY(50.5, 25.5);
    EXPECT_FLOAT_EQ(c.X, 50.5f);
    EXPECT_FLOAT_EQ(c.Y, 25.5f);

    // Angle zero leaves points exactly where they were, pivot or not.
    d.SetAngle(0);
    d.PivotKind = 1;
    d.PivotPoint = Point(1000, -1000);
    EXPECT_EQ(d.RotateXY(12.25, -7.5), FloatPoint(12.25, -7.5));
}

TEST(BlockDrawer, UnrotateUndoesRotateAndKeepsTheAngle) {
    TBlockDrawer d;
    d.BlockRect = Rect(20, 30, 220, 130);
    // The angles cover negative, obtuse, almost-full and almost-zero turns. Integer points may
    // come back off by one pixel, while float points must come back within 1e-3.
    for (double angle : {33.0, -70.0, 135.0, 359.0, 1e-9}) {
        d.SetAngle(angle);
        double s = d.SinAngle, c = d.CosAngle, rad = d.AngleRad;
        for (TPoint p : {Point(20, 30), Point(219, 77), Point(-400, 900)}) {
            TPoint back = d.UnrotatePoint(d.RotatePoint(p));
            EXPECT_LE(std::abs(back.X - p.X), 1) << angle;
            EXPECT_LE(std::abs(back.Y - p.Y), 1) << angle;
        }
        TPointX f = d.UnrotateFloatPoint(d.RotateFloatPoint(FloatPoint(50.5, 60.25)));
        EXPECT_NEAR(f.X, 50.5, 1e-3);
        EXPECT_NEAR(f.Y, 60.25, 1e-3);
        EXPECT_EQ(d.UnrotatePointXY(d.RotateXY(70, 80).X, d.RotateXY(70, 80).Y), Point(70, 80));
        // Bit for bit, not merely close.
        EXPECT_EQ(d.Angle, angle);
        EXPECT_EQ(d.SinAngle, s);
        EXPECT_EQ(d.CosAngle, c);
        EXPECT_EQ(d.AngleRad, rad);
    }
}

TEST(BlockDrawer, RotatePointsAndRectanglePositions) {
    TBlockDrawer d;
    d.BlockRect = Rect(0, 0, 100, 100);
    d.SetAngle(90);
    // An empty list stays empty. Otherwise each point is turned about the centre, in the order
    // given.
    EXPECT_TRUE(d.RotatePoints({}).empty());
    EXPECT_EQ(d.RotatePoints({Point(100, 50), Point(50, 0)}),
              (TPointArray{Point(50, 100), Point(100, 50)}));
    // The rectangle moves with its centre but is not turned: (90..110, 40..60)
    // has its centre at the middle of the right edge, which goes to the bottom.
    EXPECT_EQ(d.RotateRectPosition(Rect(90, 40, 110, 60)), Rect(40, 90, 60, 110));
    // Integer halving of the centre truncates: (0 + 5) div 2 = 2.
    d.SetAngle(180);
    // At 180 degrees, the centre of (0, 0, 5, 5) is taken by integer halving as (2, 2), which goes
    // to (98, 98). The 5-wide rectangle is then laid back around it from 96 to 101.
    EXPECT_EQ(d.RotateRectPosition(Rect(0, 0, 5, 5)), Rect(96, 96, 101, 101));
}

// Push saves the whole frame: both rectangles, the angle with its trig values, and the pivot. Each
// Pop restores the most recently saved frame, so two pushes need two pops.
TEST(BlockDrawer, PushAndPopRestoreTheFrame) {
    TBlockDrawer d;
    d.BlockRect = Rect(1, 2, 3, 4);
    d.DesignRect = Rect(0, 0, 10, 10);
    d.SetAngle(30);
    d.PivotKind = 1;
    d.PivotPoint = Point(7, 8);
    d.Push();
    d.Push();
    ASSERT_EQ(d.SavedStates.size(), 2u);
    d.BlockRect = Rect(100, 100, 200, 200);
    d.SetAngle(-45);
    d.PivotKind = 0;
    d.DesignRect = Rect(0, 0, 1, 1);
    d.Pop();
    EXPECT_EQ(d.BlockRect, Rect(1, 2, 3, 4));
    EXPECT_EQ(d.DesignRect, Rect(0, 0, 10, 10));
    EXPECT_EQ(d.Angle, 30);
    EXPECT_DOUBLE_EQ(d.SinAngle, 0.5);
    EXPECT_EQ(d.PivotKind, 1);
    EXPECT_EQ(d.PivotPoint, Point(7, 8));
    d.Pop();
    EXPECT_TRUE(d.SavedStates.empty());
    // Popping an empty stack throws EListError and leaves the current frame untouched.
    try {
        d.Pop();
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message, "Indice de liste hors limites (-1)");
    }
    EXPECT_EQ(d.BlockRect, Rect(1, 2, 3, 4)); // a failed pop changes nothing
}

// Assign copies the frame and the canvas pointer. The saved-state stack of the source is not
// copied.
TEST(BlockDrawer, AssignCopiesTheFrameButNotTheSavedStates) {
    TBlockDrawer a, b;
    a.BlockRect = Rect(5, 6, 7, 8);
    a.DesignRect = Rect(-1, -1, 1, 1);
    a.SetAngle(60);
    a.PivotKind = 1;
    a.PivotPoint = Point(3, 3);
    TRecordingCanvas canvas;
    a.Canvas = &canvas;
    a.Push();
    b.Assign(a);
    EXPECT_EQ(b.BlockRect, a.BlockRect);
    EXPECT_EQ(b.DesignRect, a.DesignRect);
    EXPECT_EQ(b.Angle, 60);
    EXPECT_EQ(b.CosAngle, a.CosAngle);
    EXPECT_EQ(b.PivotKind, 1);
    EXPECT_EQ(b.PivotPoint, Point(3, 3));
    EXPECT_EQ(b.Canvas, a.Canvas);
    EXPECT_TRUE(b.SavedStates.empty());
}

namespace {
// A drawer over a recording canvas, so each test sees the calls it causes.
struct RecordedDrawer : ::testing::Test {
    TRecordingCanvas canvas;
    TBlockDrawer d;
    RecordedDrawer() { d.Canvas = &canvas; }
};

// Reads every pixel of the bitmap, row by row.
std::vector<TColor> pixelsOf(TBitmap& bmp) {
    std::vector<TColor> out;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            out.push_back(bmp.Canvas()->Pixels(x, y));
    return out;
}
} // namespace

// At angle 0, the right and bottom of Rectangle, Ellipse and RoundRect grow by one, so the given
// far corner is inked. The corner sizes and the polygon points pass through unchanged.
TEST_F(RecordedDrawer, AngleZeroUsesTheCanvasShapesGrownByOnePixel) {
    d.Rectangle(10, 20, 30, 40);
    d.Ellipse(1, 2, 3, 4);
    d.RoundRect(10, 20, 30, 40, 8, 6);
    TPointArray tri{Point(0, 0), Point(10, 0), Point(5, 9)};
    d.Polygon(tri);
    ASSERT_EQ(canvas.Calls().size(), 4u);
    EXPECT_EQ(canvas.Calls()[0].Op, "Rectangle");
    EXPECT_EQ(canvas.Calls()[0].Args, (std::vector<int>{10, 20, 31, 41}));
    EXPECT_EQ(canvas.Calls()[1].Op, "Ellipse");
    EXPECT_EQ(canvas.Calls()[1].Args, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(canvas.Calls()[2].Op, "RoundRect");
    EXPECT_EQ(canvas.Calls()[2].Args, (std::vector<int>{10, 20, 31, 41, 8, 6}));
    EXPECT_EQ(canvas.Calls()[3].Op, "Polygon");
    EXPECT_EQ(canvas.Calls()[3].Points, tri);
}

TEST_F(RecordedDrawer, AnyOtherAngleDrawsRotatedPolygonsWithoutGrowing) {
    d.BlockRect = Rect(0, 0, 100, 100);
    // SetAngle(360) is not folded to 0. The rectangle is drawn as a closed five-point polygon
    // instead of a canvas Rectangle.
    d.SetAngle(360); // a full turn is still a turn
    d.Rectangle(10, 20, 30, 40);
    ASSERT_EQ(canvas.Calls().size(), 1u);
    EXPECT_EQ(canvas.Calls()[0].Op, "Polygon");
    EXPECT_EQ(canvas.Calls()[0].Points,
              (std::vector<TPoint>{Point(10, 20), Point(30, 20), Point(30, 40), Point(10, 40),
                                   Point(10, 20)}));

    canvas.ClearCalls();
    d.SetAngle(90);
    d.Rectangle(60, 40, 100, 60);
    d.Ellipse(0, 0, 99, 99);
    d.RoundRect(0, 0, 99, 59, 20, 20);
    d.Polygon({Point(100, 50), Point(50, 0), Point(0, 50)});
    ASSERT_EQ(canvas.Calls().size(), 4u);
    for (const TCanvasCall& c : canvas.Calls())
        EXPECT_EQ(c.Op, "Polygon");
    // At 90 degrees about (50, 50), the corner (60, 40) goes to (60, 60). The rectangle is then
    // not grown by one pixel.
    EXPECT_EQ(canvas.Calls()[0].Points,
              (std::vector<TPoint>{Point(60, 60), Point(60, 100), Point(40, 100), Point(40, 60),
                                   Point(60, 60)}));
    // The ellipse and the rounded rectangle are first turned into point lists by the shared
    // helpers, then rotated. The 316 points pin down how finely the ellipse is stepped.
    EXPECT_EQ(canvas.Calls()[1].Points,
              d.RotatePoints(EllipseArcPoints(0, 0, 99, 99, 0, 360, true)));
    EXPECT_EQ(canvas.Calls()[1].Points.size(), 316u);
    EXPECT_EQ(canvas.Calls()[2].Points, d.RotatePoints(RoundRectPoints(0, 0, 99, 59, 20, 20)));
    // A polygon is rotated point for point, and no closing point is added to it.
    EXPECT_EQ(canvas.Calls()[3].Points,
              (std::vector<TPoint>{Point(50, 100), Point(100, 50), Point(50, 0)}));
}

TEST_F(RecordedDrawer, DesignShapesMapFirstAndCornersFollowTheVerticalScale) {
    // Over the default 100-unit design, this block scales x by 4 and y by 1. Design (0, 0)-(100,
    // 100) becomes (100, 0)-(500, 100), and the canvas call then grows it by one pixel.
    d.BlockRect = Rect(100, 0, 500, 100); // four times wider than tall
    d.DesignRectangle(0, 0, 100, 100);
    d.DesignEllipse(25, 50, 75, 100);
    d.DesignRoundRect(0, 0, 100, 100, 25, 25);
    // A zero-size design rectangle has no corner to scale.
    d.DesignRoundRect(50, 50, 50, 50, 25, 25);
    d.DesignRoundRect(0, 50, 100, 50, 25, 25);
    ASSERT_EQ(canvas.Calls().size(), 5u);
    EXPECT_EQ(canvas.Calls()[0].Args, (std::vector<int>{100, 0, 501, 101}));
    EXPECT_EQ(canvas.Calls()[1].Args, (std::vector<int>{200, 50, 401, 101}));
    // Round corners: 25 design units scaled by the 100-pixel height, not the width.
    EXPECT_EQ(canvas.Calls()[2].Args, (std::vector<int>{100, 0, 501, 101, 25, 25}));
    // For the zero-size rectangle, both corner sizes become 0. In the next call, only the height
    // is zero, so only the vertical corner size becomes 0.
    EXPECT_EQ(canvas.Calls()[3].Args, (std::vector<int>{300, 50, 301, 51, 0, 0}));
    EXPECT_EQ(canvas.Calls()[4].Args, (std::vector<int>{100, 50, 501, 51, 25, 0}));

    canvas.ClearCalls();
    // Here the vertical scale is 2, so a 25-unit corner becomes 50 in both directions.
    d.BlockRect = Rect(0, 0, 100, 200); // taller than wide: corners grow with the height
    d.DesignRoundRect(0, 0, 100, 100, 25, 25);
    ASSERT_EQ(canvas.Calls().size(), 1u);
    EXPECT_EQ(canvas.Calls()[0].Args, (std::vector<int>{0, 0, 101, 201, 50, 50}));
}

// Without a canvas, every drawing call returns without drawing and without failing, at angle 0 and
// at 45. The maps still work: at 45 degrees, (50, 0) turns to about (85.4, 14.6), which rounds to
// (85, 15).
TEST(BlockDrawerCanvas, WithoutACanvasNothingIsDrawnAndMapsStillWork) {
    TBlockDrawer d;
    for (double angle : {0.0, 45.0}) {
        d.SetAngle(angle);
        d.Rectangle(0, 0, 10, 10);
        d.Ellipse(0, 0, 10, 10);
        d.RoundRect(0, 0, 10, 10, 3, 3);
        d.Polygon({Point(0, 0), Point(5, 5), Point(0, 5)});
        d.DesignRectangle(0, 0, 10, 10);
        d.DesignEllipse(0, 0, 10, 10);
        d.DesignRoundRect(0, 0, 10, 10, 3, 3);
    }
    EXPECT_EQ(d.MapPoint(50, 50), Point(50, 50));
    EXPECT_EQ(d.RotatePoint(Point(50, 0)), Point(85, 15));
}

// On a real bitmap, the outline reaches pixel (10, 10), which is the given far corner. Pixel (11,
// 11) outside and (7, 7) inside, under the clear brush, stay white.
TEST(BlockDrawerCanvas, RightAndBottomEdgesAreInkedAtAngleZero) {
    TBitmap bmp(20, 20);
    TBlockDrawer d;
    d.Canvas = bmp.Canvas();
    d.Canvas->Brush()->SetStyle(bsClear);
    d.Rectangle(5, 5, 10, 10);
    EXPECT_EQ(bmp.Canvas()->Pixels(10, 10), clBlack);
    EXPECT_EQ(bmp.Canvas()->Pixels(10, 7), clBlack);
    EXPECT_EQ(bmp.Canvas()->Pixels(5, 5), clBlack);
    EXPECT_EQ(bmp.Canvas()->Pixels(11, 11), clWhite);
    EXPECT_EQ(bmp.Canvas()->Pixels(7, 7), clWhite);
}

// Every pixel of the background gets its own colour, so any inverted pixel shows up. At both
// angles, the second identical pass must restore the bitmap exactly.
TEST(BlockDrawerCanvas, InvertingDottedFeedbackErasesItself) {
    TBitmap bmp(60, 60);
    TCanvas* c = bmp.Canvas();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            c->SetPixel(x, y, RGB(uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * y) & 0xFF)));
    const std::vector<TColor> before = pixelsOf(bmp);
    c->Pen()->SetStyle(psDot);
    c->Pen()->SetMode(pmNot);
    c->Brush()->SetStyle(bsClear);
    TBlockDrawer d;
    d.Canvas = c;
    d.BlockRect = Rect(10, 10, 50, 50);
    for (double angle : {0.0, 30.0}) {
        d.SetAngle(angle);
        d.Rectangle(10, 10, 49, 49);
        d.Ellipse(15, 15, 44, 44);
        ASSERT_NE(pixelsOf(bmp), before) << angle;
        d.Rectangle(10, 10, 49, 49);
        d.Ellipse(15, 15, 44, 44);
        EXPECT_EQ(pixelsOf(bmp), before) << angle;
    }
}

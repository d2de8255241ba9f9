// The GDI+-like layer rendered into small canvas bitmaps and probed pixel by
// pixel.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "platform/Codecs.h"
#include "platform/GdiPlus.h"
#include "platform/GpPrivate.h"
#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/QtBridge.h"

using namespace gp;

namespace {

// MakeARGB takes alpha first, so each of these four colours is fully opaque. The probes below
// compare only red, green and blue, because at() drops alpha.
constexpr ARGB kRed = MakeARGB(255, 255, 0, 0);
constexpr ARGB kBlue = MakeARGB(255, 0, 0, 255);
constexpr ARGB kBlack = MakeARGB(255, 0, 0, 0);
constexpr ARGB kWhite = MakeARGB(255, 255, 255, 255);

// One probed pixel without its alpha. The defaulted == lets EXPECT_EQ compare two of them, and
// operator<< prints a failing value as (r,g,b).
struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.r << "," << c.g << "," << c.b << ")";
    }
};

// A white 100x100 canvas bitmap with a graphics over it.
class Surface : public ::testing::Test {
protected:
    TBitmap bmp{100, 100};
    // The graphics is declared after the bitmap, and members are built in declaration order, so
    // the canvas exists when g takes it. Swapping these two lines would hand g a canvas that is
    // not yet built.
    Graphics g{*bmp.Canvas()};

    // Reads one device pixel of the bitmap's image. std::as_const makes the read go through a
    // const reference, so probing never changes the image. Alpha is thrown away.
    Rgb at(int x, int y) {
        const QRgb c = std::as_const(TCanvasAccess::Image(bmp)).pixel(x, y);
        return {qRed(c), qGreen(c), qBlue(c)};
    }
    // An exact match with no tolerance, so an antialiased edge pixel counts as inked.
    bool white(int x, int y) { return at(x, y) == Rgb{255, 255, 255}; }
    // Each channel may differ by at most tol. For example (250,3,0) is near (255,0,0) under the
    // default 6, but (240,0,0) is not.
    static bool near(Rgb a, Rgb b, int tol = 6) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol &&
               std::abs(a.b - b.b) <= tol;
    }
};

// EXPECT_PRED3 prints all three arguments on failure, using Rgb's operator<<. The macro only
// expands at its uses, which come after nearRgb is declared.
#define EXPECT_NEAR_RGB(actual, expected, tol) EXPECT_PRED3(nearRgb, actual, expected, tol)
// The same per-channel test as Surface::near, written as a free function so that the predicate
// macro can name it.
bool nearRgb(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

} // namespace

// --- matrices and world transforms -----------------------------------------

TEST(GpMatrix, OrderOfStepsDecidesWhichRunsFirst) {
    // With Append the rotation runs after the translation: (10,0) moves to (15,0) and then turns
    // to (0,15). With Prepend the rotation runs first: (10,0) turns to (0,10) and then moves to
    // (5,10).
    struct Case {
        MatrixOrder order;
        PointF expected; // of (10, 0) after translate (5, 0) then rotate 90
    };
    for (const Case& c : {Case{MatrixOrderAppend, {0, 15}}, Case{MatrixOrderPrepend, {5, 10}}}) {
        Matrix m;
        m.Translate(5, 0);
        m.Rotate(90, c.order);
        const PointF p = m.TransformPoint({10, 0});
        EXPECT_NEAR(p.X, c.expected.X, 1e-4) << c.order;
        EXPECT_NEAR(p.Y, c.expected.Y, 1e-4) << c.order;
    }
    Matrix r;
    // With y pointing down, a 90-degree turn about (50,50) carries the point 50 to the right of
    // the centre to the point 50 below it, that is (100,50) to (50,100).
    r.RotateAt(90, {50, 50}); // clockwise on screen about the centre
    const PointF p = r.TransformPoint({100, 50});
    EXPECT_NEAR(p.X, 50, 1e-4);
    EXPECT_NEAR(p.Y, 100, 1e-4);
    // Invert works in place on a copy and reports whether it succeeded, so r keeps the forward
    // turn. The inverse must bring (50,100) back to (100,50).
    Matrix inv = r;
    ASSERT_TRUE(inv.Invert());
    const PointF back = inv.TransformPoint(p);
    EXPECT_NEAR(back.X, 100, 1e-4);
    EXPECT_NEAR(back.Y, 50, 1e-4);
    // Zero scale and shear entries give a zero determinant, so Invert fails. The check after it
    // shows that the failed call leaves the matrix exactly as it was, translation included.
    Matrix singular(0, 0, 0, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    EXPECT_EQ(singular, Matrix(0, 0, 0, 0, 1, 1));
}

TEST_F(Surface, WorldTransformStepsAppendAndPrepend) {
    // A 10x10 square at the origin, scaled by 2 and moved by 50: appended,
    // the move is not scaled; prepended, it is (and lands off the bitmap).
    SolidBrush black(kBlack);
    // Appended, the whole mapping is device = 2·p + (50,0). The square 0..10 covers x 50..70 and y
    // 0..20, so (55,15) is inked while (71,5) and (5,5) are not.
    g.ScaleTransform(2, 2);
    g.TranslateTransform(50, 0, MatrixOrderAppend);
    g.FillRectangle(black, 0, 0, 10, 10);
    EXPECT_FALSE(white(55, 15));
    EXPECT_TRUE(white(71, 5));
    EXPECT_TRUE(white(5, 5));
    g.ResetTransform();
    // Prepended, the move is applied before the scale: device = 2·(p + 30). The square lands on
    // 60..80, so (65,65) is inked and (59,65) lies just outside it.
    g.ScaleTransform(2, 2);
    g.TranslateTransform(30, 30); // prepended: moves by 60 device pixels
    g.FillRectangle(black, 0, 0, 10, 10);
    EXPECT_FALSE(white(65, 65));
    EXPECT_TRUE(white(59, 65));
}

TEST_F(Surface, GraphicsLeavesTheCanvasAsItFoundIt) {
    g.TranslateTransform(50, 50);
    g.SetClip(RectF{0, 0, 10, 10});
    // The clip set after the translate maps to device 50..60, and so does the fill. This red
    // square is therefore the only thing the graphics draws here.
    g.FillRectangle(SolidBrush(kRed), 0, 0, 10, 10);
    TCanvas& c = *bmp.Canvas();
    c.Brush()->SetColor(clBlue);
    c.Pen()->SetColor(clBlue);
    // Canvas drawing ignores the graphics' transform and clip. The blue rectangle lands at device
    // 0..10 even though the graphics still has its move and clip set.
    c.Rectangle(0, 0, 10, 10); // GDI-like drawing is neither moved nor clipped
    EXPECT_EQ(at(5, 5), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(55, 55), (Rgb{255, 0, 0}));
    // and the graphics keeps its own state across canvas calls
    g.FillRectangle(SolidBrush(kBlack), 0, 0, 40, 40);
    EXPECT_EQ(at(55, 55), (Rgb{0, 0, 0}));
    EXPECT_TRUE(white(65, 65));
}

// --- clipping and saved states ----------------------------------------------

TEST_F(Surface, ClipStaysOnTheDeviceAndSavedStatesComeBack) {
    SolidBrush black(kBlack);
    // Save records both this clip and the identity transform. Restore must bring back both.
    g.SetClip(RectF{0, 0, 50, 50});
    const GraphicsState s = g.Save();
    g.TranslateTransform(25, 25);           // moving the world does not move the clip
    // The world rectangle 0..100 becomes device 25..125 at the moment it is intersected. Meeting
    // the earlier device clip 0..50 leaves 25..50, which the three probes check.
    g.IntersectClip(RectF{0, 0, 100, 100}); // device 25..50
    g.FillRectangle(black, -100, -100, 300, 300);
    EXPECT_FALSE(white(30, 30));
    EXPECT_TRUE(white(20, 20));
    EXPECT_TRUE(white(60, 60));
    // After the restore the transform is identity and the clip is 0..50 again. The full-canvas
    // fill inks (10,10) but not (60,60).
    g.Restore(s);
    EXPECT_TRUE(g.GetTransform().IsIdentity());
    g.FillRectangle(black, 0, 0, 100, 100);
    EXPECT_FALSE(white(10, 10));
    EXPECT_TRUE(white(60, 60));
    // The state was already consumed by the first Restore. Restoring it again must change nothing,
    // so the circle clip that follows starts from a reset clip.
    g.Restore(s); // already dropped: ignored
    g.ResetClip();
    GraphicsPath circle;
    // The circle has centre (80,80) and radius 20. The point (62,62) sits inside its bounding box
    // but about 25 from the centre, so a clip by the box alone would wrongly ink it.
    circle.AddEllipse(60, 60, 40, 40);
    g.SetClip(circle);
    g.FillRectangle(black, 0, 0, 100, 100);
    EXPECT_FALSE(white(80, 80));
    EXPECT_TRUE(white(62, 62)); // corner of the circle's box
    // a GDI-like region clips in device pixels, whatever the transform
    g.ResetClip();
    g.TranslateTransform(500, 500);
    // The region is set while the world is moved by 500, yet it still clips at device 90..100 ×
    // 0..10. Of the blue fill over 80..100 × 0..20, only that square shows.
    g.SetClip(TRegion(TRect{90, 0, 100, 10}));
    g.ResetTransform();
    g.FillRectangle(SolidBrush(kBlue), 80, 0, 20, 20);
    EXPECT_EQ(at(95, 5), (Rgb{0, 0, 255}));
    EXPECT_TRUE(white(85, 5));
    EXPECT_TRUE(white(95, 15));
    // the canvas's own clip region confines the graphics too
    g.ResetClip();
    TRegion r(TRect{0, 90, 10, 100});
    // The clip region lives on the canvas itself, not in the graphics. The graphics, whose own
    // clip is reset, still honours it, so only the 0..10 × 90..100 corner of the red fill shows.
    bmp.Canvas()->SelectClipRegion(&r);
    g.FillRectangle(SolidBrush(kRed), 0, 60, 100, 40);
    EXPECT_EQ(at(5, 95), (Rgb{255, 0, 0}));
    EXPECT_TRUE(white(20, 95));
}

TEST_F(Surface, RegionFromPathGivesDevicePixelsThroughTheTransform) {
    GraphicsPath p;
    p.AddEllipse(0, 0, 40, 40);
    // The region is built from a circle of centre (20,20) and radius 20. (2,2) lies in its box
    // corner but outside the circle. IsVisible for a rectangle is true when any part overlaps, as
    // with {35,15,20,10}.
    Region region(p);
    EXPECT_TRUE(region.IsVisible(20, 20));
    EXPECT_FALSE(region.IsVisible(2, 2));
    EXPECT_TRUE(region.IsVisible(RectF{35, 15, 20, 10}));
    EXPECT_FALSE(region.IsVisible(RectF{41, 0, 5, 5}));
    g.TranslateTransform(50, 10);
    // GetHRGN passes the region through the graphics transform into device pixels. The circle
    // moves to centre (70,30), so its left edge is near 50 and its bottom near 10 + 40 = 50.
    const TRegion device = region.GetHRGN(g);
    EXPECT_TRUE(device.Contains({70, 30}));
    EXPECT_FALSE(device.Contains({20, 20}));
    EXPECT_FALSE(device.Contains({52, 12}));
    const TRect b = device.Bounds();
    EXPECT_NEAR(b.Left, 50, 1);
    EXPECT_NEAR(b.Bottom, 50, 1);
}

// --- paths ---------------------------------------------------------------

TEST(GpPath, ArcsTurnClockwiseWithTrueAngles) {
    struct Case {
        float x, y, w, h, start, sweep;
        PointF end;
    };
    // Angles are true ray directions, not parameters of the ellipse. The 45-degree ray meets the
    // 200x100 ellipse at (100+t, 50+t), where (t/100)² + (t/50)² = 1, which gives t = 100/√5 ≈
    // 44.72.
    const float s45 = 100 / std::sqrt(5.0f); // the ray at 45 degrees on a 200x100 ellipse
    const Case cases[] = {
        {0, 0, 100, 100, 0, 90, {50, 100}},    // clockwise: from 3 to 6 o'clock
        {0, 0, 100, 100, 0, -90, {50, 0}},     // negative sweep: to 12 o'clock
        {0, 0, 100, 100, 180, 270, {50, 100}}, // from 9 o'clock over the top round to 6
        {0, 0, 200, 100, 0, 45, {100 + s45, 50 + s45}},
        {0, 0, 200, 100, 90, 450, {100, 100}}, // at most one whole turn
    };
    for (const Case& c : cases) {
        GraphicsPath p;
        p.AddArc(c.x, c.y, c.w, c.h, c.start, c.sweep);
        PointF last;
        // GetLastPoint reports whether the path holds any point. ASSERT stops this case rather
        // than comparing an unset point.
        ASSERT_TRUE(p.GetLastPoint(last));
        EXPECT_NEAR(last.X, c.end.X, 0.05) << c.start << " " << c.sweep;
        EXPECT_NEAR(last.Y, c.end.Y, 0.05) << c.start << " " << c.sweep;
    }
}

TEST_F(Surface, ArcIsDrawnOnTheClockwiseSide) {
    Pen pen(kBlack, 3);
    g.DrawArc(pen, 10, 10, 80, 80, 0, 90);
    // The circle has radius 40 about (50,50), and d = round(40/√2) = 28. (78,78) is then the
    // 45-degree point of the lower-right quarter, and the 3-pixel pen covers it.
    const int d = int(std::lround(40 / std::sqrt(2.0)));
    EXPECT_FALSE(white(50 + d, 50 + d));      // lower right
    EXPECT_TRUE(white(50 + d, 50 - d));       // upper right stays clear
    // Start 180 with sweep -90 turns counter-clockwise from 9 o'clock. With y down that runs
    // through the lower-left, ending at 12 o'clock, never entering the upper left.
    g.DrawArc(pen, 10, 10, 80, 80, 180, -90); // from 9 o'clock down to 6
    EXPECT_FALSE(white(50 - d, 50 + d));
    EXPECT_TRUE(white(50 - d, 50 - d));
}

TEST(GpPath, PiecesOfAFigureAreJoinedAndFiguresClose) {
    // Two quarter arcs in one figure get a straight join between them; the
    // closed figure holds the join's side.
    GraphicsPath p;
    p.AddArc(0, 0, 100, 100, 270, 90); // 12 to 3 o'clock
    // The second arc starts at 6 o'clock (50,100), so the figure gets a straight chord from 3
    // o'clock (100,50). That chord lies on x+y = 150, and (90,90), with a sum of 180, falls
    // outside it.
    p.AddArc(0, 0, 100, 100, 90, 90);  // 6 to 9 o'clock, joined from 3 o'clock
    p.CloseFigure();
    EXPECT_TRUE(p.IsVisible(80, 30));
    EXPECT_TRUE(p.IsVisible(30, 80));
    EXPECT_TRUE(p.IsVisible(50, 50));
    EXPECT_FALSE(p.IsVisible(90, 90)); // beyond the straight join
    // StartFigure: the next line is not joined to the previous one
    GraphicsPath q;
    q.AddLine(0, 0, 10, 0);
    q.StartFigure();
    q.AddLine(0, 10, 10, 10);
    // StartFigure splits the path into two open two-point figures. They still total four points,
    // but they enclose no area, so (5,4) is not visible in q.
    EXPECT_EQ(q.GetPointCount(), 4);
    GraphicsPath r;
    r.AddLine(0, 0, 10, 0);
    r.AddLine(0, 10, 10, 10);
    // Joined, r runs (0,0), (10,0), (0,10), (10,10) and is closed back for filling. This forms two
    // triangles crossing at (5,5). (5,4) lies in the upper one.
    EXPECT_EQ(r.GetPointCount(), 4); // 10,0 joined to 0,10 by a line
    EXPECT_TRUE(r.IsVisible(5, 4));
    EXPECT_FALSE(q.IsVisible(5, 4));
}

TEST(GpPath, FillModesAndContainment) {
    GraphicsPath p;
    p.AddRectangle({0, 0, 100, 100});
    p.AddRectangle({25, 25, 50, 50});
    // The default alternate fill counts crossings, so the nested square's inside is crossed twice
    // and becomes a hole. Winding mode fills it, as long as both rectangles are added in the same
    // turning direction.
    EXPECT_FALSE(p.IsVisible(50, 50)); // alternate: the inner square is a hole
    EXPECT_TRUE(p.IsVisible(10, 10));
    p.SetFillMode(FillModeWinding);
    EXPECT_TRUE(p.IsVisible(50, 50));
    Matrix m;
    m.Translate(200, 0);
    // Transform moves the stored points themselves, so later tests and the bounds see the path at
    // x 200..300.
    p.Transform(m);
    EXPECT_TRUE(p.IsVisible(250, 50));
    EXPECT_FALSE(p.IsVisible(50, 50));
    const RectF b = p.GetBounds();
    EXPECT_EQ(b, (RectF{200, 0, 100, 100}));
}

TEST(GpPath, ClosedCardinalCurvePassesThroughItsPointsWithTension) {
    const PointF square[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    GraphicsPath round;
    round.AddClosedCurve(square);
    // The default tension makes the curve bulge outwards between corners. (50,7) is 3 pixels above
    // the top edge yet inside the curve, while (11,5) near a corner is not.
    EXPECT_TRUE(round.IsVisible(50, 7)); // bulges out past the edge
    EXPECT_TRUE(round.IsVisible(50, 50));
    EXPECT_FALSE(round.IsVisible(11, 5));
    const auto pts = round.GetPathPoints();
    // The curve passes exactly through every given point, so each corner must appear unchanged
    // among the path's points.
    for (const PointF& corner : square)
        EXPECT_NE(std::find(pts.begin(), pts.end(), corner), pts.end());
    GraphicsPath straight;
    straight.AddClosedCurve(square, 0); // no tension: the polygon itself
    EXPECT_FALSE(straight.IsVisible(50, 7));
    EXPECT_TRUE(straight.IsVisible(50, 12));
}

// --- pens ---------------------------------------------------------------

TEST_F(Surface, PenDashesFollowTheWidthAndCapsAreFlat) {
    struct Case {
        DashStyle style;
        std::vector<float> pattern;
    };
    const Case cases[] = {{DashStyleSolid, {}},
                          {DashStyleDash, {3, 1}},
                          {DashStyleDot, {1, 1}},
                          {DashStyleDashDot, {3, 1, 1, 1}},
                          {DashStyleDashDotDot, {3, 1, 1, 1, 1, 1}}};
    // Each dash style gets its own row, 10 pixels apart, starting at y = 5, so the lines never
    // overlap.
    int y = 5;
    for (const Case& c : cases) {
        Pen pen(kBlack, 2);
        pen.SetDashStyle(c.style);
        EXPECT_EQ(pen.GetDashPattern(), c.pattern);
        g.DrawLine(pen, 0, float(y), 100, float(y));
        // Walk the line: each piece lasts its length times the width.
        int x = 0;
        // Pattern entries are in multiples of the 2-pixel width. Dash {3,1} means 6 pixels of ink
        // and then 2 of gap, probed at their midpoints x = 3 and x = 7. Even-indexed pieces are
        // ink. Solid has an empty pattern, so the loop bound is 0 and the modulo never runs.
        for (size_t k = 0; k < c.pattern.size() * 2 && x < 90; ++k) {
            const int len = int(c.pattern[k % c.pattern.size()] * 2);
            const bool ink = k % 2 == 0;
            EXPECT_EQ(!white(x + len / 2, y), ink) << c.style << " piece " << k;
            x += len;
        }
        y += 10;
    }
    // Flat caps: nothing past the ends; miter limit 10 by default.
    Pen thick(kBlack, 6);
    // Flat caps stop at the end points. A square cap of the 6-pixel pen would reach x = 17 and 43,
    // so (18,80) and (42,80) must stay white while (21,80) is inked.
    EXPECT_EQ(thick.GetMiterLimit(), 10.0f);
    g.DrawLine(thick, 20, 80, 40, 80);
    EXPECT_FALSE(white(21, 80));
    EXPECT_TRUE(white(18, 80));
    EXPECT_TRUE(white(42, 80));
}

TEST_F(Surface, HairlinesStayOnePixelWide) {
    // At a scale of 0.1 the pen of width 1 would be a 0.1-pixel line at device y = 50. The count
    // over rows 45..55 at x = 50 must still find one or two inked pixels.
    g.ScaleTransform(0.1f, 0.1f);
    g.DrawLine(Pen(kBlack, 1), 0, 500, 1000, 500); // 0.1 device pixel wide
    int ink = 0;
    for (int y = 45; y < 56; ++y)
        ink += !white(50, y);
    EXPECT_GE(ink, 1);
    EXPECT_LE(ink, 2);
}

// --- brushes ---------------------------------------------------------------

TEST_F(Surface, SolidBrushBlendsItsAlpha) {
    // 128/255 red over white leaves green and blue at about 255·(1 − 0.502) ≈ 127. A fully
    // transparent brush leaves the right half white.
    g.FillRectangle(SolidBrush(MakeARGB(128, 255, 0, 0)), 0, 0, 50, 50);
    g.FillRectangle(SolidBrush(MakeARGB(0, 0, 0, 0)), 50, 0, 50, 50);
    EXPECT_NEAR_RGB(at(25, 25), (Rgb{255, 127, 127}), 2);
    EXPECT_TRUE(white(75, 25));
}

TEST_F(Surface, HatchPatternsAreFixedToTheDeviceGrid) {
    std::set<std::array<uint8_t, 8>> seen;
    // Each pattern is 8 rows of 8 bits. A total between 1 and 63 rules out blank and solid
    // patterns, and the set size checks that no two indices share rows.
    for (int s = 0; s < HatchStyleTotal; ++s) {
        const auto rows = HatchPattern(HatchStyle(s));
        int bits = 0;
        for (uint8_t r : rows)
            bits += std::popcount(r);
        EXPECT_GT(bits, 0) << s;
        EXPECT_LT(bits, 64) << s;
        seen.insert(rows);
    }
    EXPECT_EQ(seen.size(), size_t(HatchStyleTotal)); // every style its own
    // Both names give the same rows. This is compatible with the distinct count above only if they
    // do not name two separate indices below HatchStyleTotal.
    EXPECT_EQ(HatchPattern(HatchStyleLargeGrid), HatchPattern(HatchStyleCross));

    // The shape covers device 3..43 × 5..45, but grid lines stay on device multiples of 8. Hence
    // red at x = 8 or y = 16 or 24, and blue at (9,17) and (12,20).
    g.TranslateTransform(3, 5); // moves the shape, not the pattern
    g.FillRectangle(HatchBrush(HatchStyleCross, kRed, kBlue), 0, 0, 40, 40);
    for (auto [x, y] : {std::pair{8, 16}, {8, 20}, {13, 16}, {24, 24}})
        EXPECT_EQ(at(x, y), (Rgb{255, 0, 0})) << x << "," << y; // x or y multiple of 8
    for (auto [x, y] : {std::pair{9, 17}, {12, 20}, {30, 30}})
        EXPECT_EQ(at(x, y), (Rgb{0, 0, 255})) << x << "," << y;
    g.ResetTransform();
    // The background colour has alpha 0, so the gaps between the diagonal strokes leave the white
    // canvas showing. (59,58) stays white next to the inked (58,58).
    g.FillRectangle(HatchBrush(HatchStyleForwardDiagonal, kBlack, MakeARGB(0, 0, 0, 0)), 50, 50, 50,
                    50);
    EXPECT_EQ(at(58, 58), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(59, 58), (Rgb{255, 255, 255})); // transparent background
}

TEST_F(Surface, LinearGradientsRunInTheirDirections) {
    struct Case {
        LinearGradientMode mode;
        // first should be pure red and second pure blue. middleA and middleB sit on the same
        // half-way contour, so they must match each other and be near purple.
        std::pair<int, int> first, second, middleA, middleB; // probes
    };
    // Over a 100x50 rectangle; diagonals go corner to corner.
    const Case cases[] = {
        {LinearGradientModeHorizontal, {0, 25}, {99, 25}, {50, 0}, {50, 49}},
        {LinearGradientModeVertical, {50, 0}, {50, 49}, {0, 25}, {99, 25}},
        {LinearGradientModeForwardDiagonal, {0, 0}, {99, 49}, {99, 0}, {0, 49}},
        {LinearGradientModeBackwardDiagonal, {99, 0}, {0, 49}, {0, 0}, {99, 49}},
    };
    for (const Case& c : cases) {
        // Each mode is cleared to white first, so probes never see the previous gradient.
        g.Clear(kWhite);
        LinearGradientBrush b({0, 0, 100, 50}, kRed, kBlue, c.mode);
        g.FillRectangle(b, 0, 0, 100, 50);
        EXPECT_NEAR_RGB(at(c.first.first, c.first.second), (Rgb{255, 0, 0}), 8) << c.mode;
        EXPECT_NEAR_RGB(at(c.second.first, c.second.second), (Rgb{0, 0, 255}), 8) << c.mode;
        EXPECT_NEAR_RGB(at(c.middleA.first, c.middleA.second),
                        at(c.middleB.first, c.middleB.second), 8)
            << c.mode;
        EXPECT_NEAR_RGB(at(c.middleA.first, c.middleA.second), (Rgb{128, 0, 128}), 10) << c.mode;
    }
}

TEST_F(Surface, LinearGradientBlendAndTileWrap) {
    LinearGradientBrush b({0, 0, 100, 50}, kRed, kBlue, LinearGradientModeVertical);
    const float factors[] = {0, 1, 0}, positions[] = {0, 0.5f, 1};
    // Factors 0, 1, 0 at positions 0, ½ and 1 make the vertical blend go red to blue to red. The
    // top and bottom rows are red, and row 25 is blue.
    b.SetBlend(factors, positions, 3);
    g.FillRectangle(b, 0, 0, 50, 50);
    EXPECT_NEAR_RGB(at(10, 0), (Rgb{255, 0, 0}), 12);
    EXPECT_NEAR_RGB(at(10, 25), (Rgb{0, 0, 255}), 8);
    EXPECT_NEAR_RGB(at(10, 49), (Rgb{255, 0, 0}), 12);
    // Beyond its rectangle the gradient starts over.
    LinearGradientBrush h({50, 0, 20, 10}, kRed, kBlue, LinearGradientModeHorizontal);
    // The brush spans x 50..70 and the fill reaches 100, so each colour repeats every 20 pixels. x
    // and x+20 must match.
    g.FillRectangle(h, 50, 60, 50, 10);
    for (int x : {53, 57, 65})
        EXPECT_NEAR_RGB(at(x, 65), at(x + 20, 65), 4) << x;
    // Brush transform: a quarter turn about the centre makes a vertical
    // gradient horizontal.
    LinearGradientBrush v({0, 80, 100, 20}, kRed, kBlue, LinearGradientModeHorizontal);
    Matrix m;
    // A quarter turn about the brush's own centre (50,90) makes the colour change along y instead
    // of x. So points at one height match, and the top and bottom of column 50 differ.
    m.RotateAt(90, {50, 90});
    v.SetTransform(m);
    g.FillRectangle(v, 0, 80, 100, 20);
    EXPECT_NEAR_RGB(at(20, 81), at(80, 81), 4);
    EXPECT_FALSE(nearRgb(at(50, 81), at(50, 98), 20));
}

TEST_F(Surface, PathGradientHasRectangularContours) {
    GraphicsPath rect;
    rect.AddRectangle({10, 10, 80, 80});
    PathGradientBrush b(rect);
    b.SetCenterColor(kRed);
    b.SetSurroundColor(kBlue);
    // The default centre is the middle of the 10..90 rectangle. Colours follow square contours, so
    // (30,50) and (30,30) both lie 20 from the centre, half way to the edge, and blend to purple.
    EXPECT_EQ(b.GetCenterPoint(), (PointF{50, 50}));
    g.FillRectangle(b, 0, 0, 100, 100);
    EXPECT_NEAR_RGB(at(50, 50), (Rgb{255, 0, 0}), 6);
    for (auto [x, y] : {std::pair{10, 50}, {89, 50}, {50, 10}, {11, 11}, {88, 88}})
        EXPECT_NEAR_RGB(at(x, y), (Rgb{0, 0, 255}), 12) << x << "," << y;
    // Half-way contour is a square: edge middle and corner match.
    EXPECT_NEAR_RGB(at(30, 50), at(30, 30), 6);
    EXPECT_NEAR_RGB(at(30, 50), (Rgb{128, 0, 128}), 10);
    // Nothing outside its path.
    EXPECT_TRUE(white(5, 5));
    EXPECT_TRUE(white(95, 50));
}

TEST_F(Surface, TextureBrushTilesFromItsTransform) {
    Bitmap tex(2, 2);
    tex.SetPixel(0, 0, kRed);
    tex.SetPixel(1, 0, kBlue);
    tex.SetPixel(0, 1, kBlack);
    tex.SetPixel(1, 1, kWhite);
    TextureBrush b(tex);
    // The tile starts at device 0,0 and repeats every 2 pixels. (4,1) therefore takes texel (0,1),
    // which is black.
    g.FillRectangle(b, 0, 0, 20, 20);
    EXPECT_EQ(at(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(1, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(4, 1), (Rgb{0, 0, 0}));
    // Moving the brush moves the tile origin to (51,50). (50,50) lies one pixel left of it, taking
    // texel column 1, which is blue.
    b.TranslateTransform(51, 50);
    g.FillRectangle(b, 50, 50, 20, 20);
    EXPECT_EQ(at(51, 50), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(50, 50), (Rgb{0, 0, 255}));
    // A 0x0 texture has nothing to tile, and filling with it draws nothing.
    TextureBrush empty{Bitmap(0, 0)};
    g.FillRectangle(empty, 80, 80, 20, 20);
    EXPECT_TRUE(white(90, 90));
}

// --- images ---------------------------------------------------------------

TEST_F(Surface, ImagesDrawFromSourceIntoDestinationWithAlphaAndColourKey) {
    Bitmap img(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            img.SetPixel(x, y, x < 2 ? kBlack : kRed);
    img.SetPixel(0, 3, kWhite);
    img.SetPixel(3, 0, kWhite);
    // Right half of the source (red) stretched over 0..40.
    g.DrawImage(img, RectF{0, 0, 40, 40}, 2, 1, 2, 2);
    EXPECT_EQ(at(20, 20), (Rgb{255, 0, 0}));
    EXPECT_TRUE(white(45, 20));
    ImageAttributes half;
    ColorMatrix m = IdentityColorMatrix();
    // Multiplying alpha by 0.5 blends black over white to 128. (55,20) maps to source (0.5,2),
    // which is black.
    m[3][3] = 0.5f;
    half.SetColorMatrix(m);
    g.DrawImage(img, RectF{50, 0, 40, 40}, 0, 0, 4, 4, &half);
    EXPECT_NEAR_RGB(at(55, 20), (Rgb{128, 128, 128}), 2);
    ImageAttributes key;
    // Pixels equal to the white at (0,3) are remapped to 0, fully transparent. Both white corners,
    // at (0,3) and (3,0), disappear, while black and red pixels keep their colours.
    key.SetRemapTable({{img.GetPixel(0, 3), 0}});
    g.DrawImage(img, RectF{0, 50, 40, 40}, 0, 0, 4, 4, &key);
    // The keyed colour is gone wherever it occurs (smoothing blurs the edges).
    EXPECT_NEAR_RGB(at(5, 85), (Rgb{255, 255, 255}), 16);
    EXPECT_NEAR_RGB(at(35, 55), (Rgb{255, 255, 255}), 16);
    EXPECT_EQ(at(5, 55), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(25, 70), (Rgb{255, 0, 0}));
}

// A picture kept at its device size looks as the picture resampled afresh,
// and is made again when its pixels, place, size or clip change.
TEST(GpImage, AKeptScaledPictureMatchesAFreshDrawingAndFollowsChanges) {
    Bitmap img(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img.SetPixel(x, y, MakeARGB(255, x * 4, y * 5, (x * 7 + y * 3) % 256));
    TBitmap fresh(200, 150), kept(200, 150);
    Graphics gf(*fresh.Canvas()), gk(*kept.Canvas());
    // Only gk keeps scaled copies. gf draws afresh each time, which serves as the reference.
    gk.SetKeepScaledPictures(true);
    ImageAttributes half;
    ColorMatrix m = IdentityColorMatrix();
    m[3][3] = 0.5f;
    half.SetColorMatrix(m);
    // The largest channel difference between the two canvases.
    auto largestDifference = [&] {
        const QImage& a = TCanvasAccess::Image(fresh);
        const QImage& b = TCanvasAccess::Image(kept);
        int largest = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
                largest =
                    std::max({largest, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                              std::abs(qBlue(u) - qBlue(v))});
            }
        return largest;
    };
    // Both canvases are painted white before each draw, so a difference can only come from the
    // picture drawing itself.
    auto both = [&](auto&& draw) {
        for (TBitmap* b : {&fresh, &kept}) {
            b->Canvas()->Brush()->SetColor(clWhite);
            b->Canvas()->FillRect(Rect(0, 0, 200, 150));
        }
        draw(gf);
        draw(gk);
    };
    struct Step {
        const char* what;
        float zoom;
        RectF clip;
        const ImageAttributes* attributes;
    } steps[] = {
        {"first", 1.7f, {10, 10, 80, 60}, nullptr},
        {"again", 1.7f, {10, 10, 80, 60}, nullptr},
        {"faded", 1.7f, {10, 10, 80, 60}, &half},
        {"zoomed", 1.3f, {10, 10, 80, 60}, nullptr},
        {"clipped elsewhere", 1.3f, {30, 5, 60, 80}, nullptr},
        {"unclipped", 1.3f, {0, 0, 0, 0}, nullptr},
    };
    for (const Step& s : steps) {
        both([&](Graphics& g) {
            g.ResetTransform();
            g.ScaleTransform(s.zoom, s.zoom);
            g.TranslateTransform(2.3f, 1.6f, MatrixOrderAppend);
            if (s.clip.Width > 0)
                g.SetClip(s.clip);
            else
                g.ResetClip();
            g.DrawImage(img, RectF{5.25f, 4.5f, 90.3f, 70.1f}, 0, 0, 64, 48, s.attributes);
        });
        // A one-unit difference per channel is allowed. The same tolerance applies to every step.
        EXPECT_LE(largestDifference(), 1) << s.what;
    }
    // New pixels in the picture show at once.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            img.SetPixel(x, y, kBlue);
    // No transform is reset here, so the last step's zoom of 1.3 and offset of (2.3,1.6) still
    // apply. Device (30,40) maps to world (21.3,29.5), which is source x ≈ 11.4, inside the blue
    // left half.
    both([&](Graphics& g) { g.DrawImage(img, RectF{5.25f, 4.5f, 90.3f, 70.1f}, 0, 0, 64, 48); });
    EXPECT_LE(largestDifference(), 1) << "repainted picture";
    const QRgb c = std::as_const(TCanvasAccess::Image(kept)).pixel(30, 40);
    // The mask drops alpha, so only the colour must be pure blue.
    EXPECT_EQ(c & 0xFFFFFF, 0x0000FFu);
}

// While zooming, a picture kept at another scale is stretched from its copy
// at once (close to, not exactly, the fresh drawing) and the graphics says
// so; drawn exactly again, it matches a fresh drawing.
TEST(GpImage, WhileZoomingAKeptPictureIsStretchedUntilDrawnExactlyAgain) {
    // A new picture on each call, so fresh() draws something for which no copy has been kept.
    const auto picture = [] {
        auto img = std::make_unique<Bitmap>(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                img->SetPixel(x, y, MakeARGB(255, x * 4, y * 5, (x * 7 + y * 3) % 256));
        return img;
    };
    // A new Graphics is built on each call. The copy kept by an earlier call on the same picture
    // still serves a later one, as the second check shows.
    const auto draw = [](TBitmap& target, const Bitmap& img, float zoom, bool approximate) {
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(Rect(0, 0, 200, 150));
        Graphics g(*target.Canvas());
        g.SetKeepScaledPictures(true);
        g.SetApproximateScaledPictures(approximate);
        g.ScaleTransform(zoom, zoom);
        g.DrawImage(img, RectF{5.25f, 4.5f, 90.3f, 70.1f}, 0, 0, 64, 48);
        return g.DrewApproximately();
    };
    // The same picture drawn by a graphics that never kept a copy of it.
    const auto fresh = [&](float zoom) {
        TBitmap out(200, 150);
        draw(out, *picture(), zoom, false);
        return TCanvasAccess::Image(out).copy();
    };
    const auto shown = picture();
    TBitmap window(200, 150);
    // With nothing kept yet, approximation has nothing to stretch from, so it draws exactly and
    // matches pixel for pixel.
    EXPECT_FALSE(draw(window, *shown, 1.7f, true)) << "nothing kept yet: drawn exactly";
    EXPECT_EQ(TCanvasAccess::Image(window), fresh(1.7f));

    EXPECT_TRUE(draw(window, *shown, 1.3f, true)) << "stretched from the copy kept at 1.7";
    const QImage exact = fresh(1.3f);
    EXPECT_NE(TCanvasAccess::Image(window), exact);
    const QRgb near = TCanvasAccess::Image(window).pixel(60, 45), far = exact.pixel(60, 45);
    // The stretched result must differ from the exact one yet stay close. At (60,45) the red and
    // green differences together stay within 40.
    EXPECT_LE(std::abs(qRed(near) - qRed(far)) + std::abs(qGreen(near) - qGreen(far)), 40);

    // With approximation off, the same zoom is drawn exactly again and equals the fresh drawing.
    EXPECT_FALSE(draw(window, *shown, 1.3f, false)) << "at rest";
    EXPECT_EQ(TCanvasAccess::Image(window), exact);
}

TEST(GpImage, DecodesBytesAndKeepsAlpha) {
    QImage src(7, 5, QImage::Format_ARGB32);
    src.fill(QColor(10, 20, 30, 100));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(src.save(&buf, "PNG"));
    auto img =
        Image::FromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetType(), ImageTypeBitmap);
    EXPECT_EQ(img->GetWidth(), 7);
    EXPECT_EQ(img->GetHeight(), 5);
    const ARGB c = static_cast<Bitmap&>(*img).GetPixel(3, 2);
    EXPECT_EQ(AlphaOf(c), 100);
    // Red is allowed ±2 at alpha 100, since storage through premultiplied pixels can round
    // channels.
    EXPECT_NEAR(RedOf(c), 10, 2);
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    // Undecodable bytes and an empty null buffer both give a null result rather than an exception.
    EXPECT_EQ(Image::FromBytes(junk, sizeof junk), nullptr);
    EXPECT_EQ(Image::FromBytes(nullptr, 0), nullptr);
}

// A picture file read for drawing holds, pixel for pixel, the decoded
// pixels premultiplied: opaque or not, whatever the format.
TEST(GpImage, ReadPicturesHoldTheDecodedPixelsPremultiplied) {
    TRasterImage see(37, 23), opaque(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            // Alpha and colour vary independently across the grid. Premultiplying therefore
            // changes many pixels, which would expose a conversion that skips it.
            const uint32_t rgb = uint32_t(x * 7) << 16 | uint32_t(y * 11) << 8 | uint32_t(x ^ y);
            see.SetPixel(x, y, uint32_t((x * 13 + y * 5) % 256) << 24 | rgb);
            opaque.SetPixel(x, y, 0xFF000000u | rgb);
        }
    see.SetHasAlpha(true);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // Each encoder call below fills the case at its index, so this order and those calls must stay
    // in step.
    std::vector<Case> cases{{"PNG with alpha", {}},
                            {"PNG", {}},
                            {"JPEG", {}},
                            {"BMP 32 bits", {}},
                            {"BMP 24 bits", {}}};
    EncodePng(see, cases[0].file);
    EncodePng(opaque, cases[1].file);
    EncodeJpeg(opaque, 90, cases[2].file);
    EncodeBmp(see, 32, cases[3].file);
    EncodeBmp(opaque, 24, cases[4].file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterImage decoded;
        // DecodeImage of the same bytes is the reference. Comparing against it makes lossy JPEG
        // fair, since both sides decode the same file.
        DecodeImage(c.file.data(), c.file.size(), decoded);
        const auto img = Image::FromBytes(c.file.data(), c.file.size());
        ASSERT_TRUE(img);
        const QImage& held = static_cast<Bitmap&>(*img).data().image;
        ASSERT_EQ(held.format(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(held.size(), QSize(decoded.Width(), decoded.Height()));
        int wrong = 0;
        for (int y = 0; y < decoded.Height(); ++y)
            for (int x = 0; x < decoded.Width(); ++x)
                wrong += reinterpret_cast<const QRgb*>(held.constScanLine(y))[x] !=
                         qPremultiply(decoded.Pixel(x, y));
        EXPECT_EQ(wrong, 0);
    }
}

// A photograph read for drawing lies in memory asked for huge pages, where
// its megabytes cost a few page faults rather than one per 4 KiB (a page of
// photographs otherwise waits on tens of thousands as it opens).
TEST(GpImage, APhotographIsHeldInHugePageMemory) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this system has no huge pages";
    TRasterImage photo(1600, 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            photo.SetPixel(x, y, 0xFF000000u | uint32_t(x % 256) << 8 | uint32_t(y % 256));
    std::vector<uint8_t> file;
    EncodeJpeg(photo, 90, file);
    const auto img = Image::FromBytes(file.data(), file.size());
    ASSERT_TRUE(img);
    // The address of the first pixel. The mapping containing it is looked up below.
    const auto at =
        reinterpret_cast<uintptr_t>(static_cast<Bitmap&>(*img).data().image.constBits());
    // The flags of the mapping that holds the pixels.
    std::ifstream smaps("/proc/self/smaps");
    std::string line, flags;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        // Only mapping header lines parse as two hex numbers joined by '-'. A field such as
        // AnonHugePages begins with a hex digit, so checking the dash is what keeps it from
        // passing as a range.
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            // A trailing space lets " hg " match even when hg is the last flag. hg marks memory
            // advised for huge pages.
            flags = line + " ";
            break;
        }
    }
    ASSERT_FALSE(flags.empty()) << "the pixels lie in no mapping";
    EXPECT_NE(flags.find(" hg "), std::string::npos) << flags;
}

TEST(GpImage, GraphicsOnABitmapKeepsTranslucency) {
    Bitmap b(10, 10);
    {
        Graphics g(b);
        g.FillRectangle(SolidBrush(MakeARGB(128, 0, 0, 255)), 0, 0, 5, 10);
    }
    EXPECT_EQ(AlphaOf(b.GetPixel(2, 2)), 128);
    EXPECT_EQ(BlueOf(b.GetPixel(2, 2)), 255);
    // The untouched right half stays at 0, fully transparent, and an out-of-range read also
    // returns 0.
    EXPECT_EQ(b.GetPixel(7, 2), 0u);
    EXPECT_EQ(b.GetPixel(-1, 0), 0u);
}

// --- text ---------------------------------------------------------------

TEST_F(Surface, StringsWrapAlignAndClip) {
    const Font font("DejaVu Sans", 12);
    const std::string text = "un deux trois quatre";
    const RectF single = g.MeasureString(text, font, PointF{0, 0});
    StringFormat wrap;
    // A default format wraps at the 50-pixel width. The result is more than one and a half lines
    // tall and no wider than the box.
    const RectF narrow = g.MeasureString(text, font, RectF{0, 0, 50, 100}, &wrap);
    EXPECT_GT(narrow.Height, single.Height * 1.5f);
    EXPECT_LE(narrow.Width, 50.5f);
    StringFormat noWrap(StringFormatFlagsNoWrap);
    const RectF one = g.MeasureString(text, font, RectF{0, 0, 50, 100}, &noWrap);
    EXPECT_NEAR(one.Height, single.Height, 0.5);
    // Centred both ways in the box.
    StringFormat centre;
    centre.SetAlignment(StringAlignmentCenter);
    centre.SetLineAlignment(StringAlignmentCenter);
    const RectF c = g.MeasureString("ab", font, RectF{0, 0, 100, 100}, &centre);
    // Centring both ways puts the measured box's middle at (50,50). Far alignment puts its right
    // edge at 100.
    EXPECT_NEAR(c.X + c.Width / 2, 50, 1);
    EXPECT_NEAR(c.Y + c.Height / 2, 50, 1);
    StringFormat far;
    far.SetAlignment(StringAlignmentFar);
    const RectF f = g.MeasureString("ab", font, RectF{0, 0, 100, 100}, &far);
    EXPECT_NEAR(f.X + f.Width, 100, 1);

    // Clipped to the box unless no-clip is set.
    SolidBrush black(kBlack);
    StringFormat clip(StringFormatFlagsNoWrap);
    // Ten W's overflow the 20-pixel box. With clipping, no ink may fall at x ≥ 20 in the box's
    // rows.
    g.DrawString("WWWWWWWWWW", font, RectF{0, 0, 20, 30}, &clip, black);
    int inkOutside = 0, inkInside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            (x < 20 ? inkInside : inkOutside) += !white(x, y);
    EXPECT_GT(inkInside, 0);
    EXPECT_EQ(inkOutside, 0);
    StringFormat noClip(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
    // The same text with NoClip must put ink beyond x = 25 in rows 50..79.
    g.DrawString("WWWWWWWWWW", font, RectF{0, 50, 20, 30}, &noClip, black);
    int beyond = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 25; x < 100; ++x)
            beyond += !white(x, y);
    EXPECT_GT(beyond, 0);
}

TEST_F(Surface, MetafilesDrawSharpOverWhatIsBeneath) {
    TMetafile mf;
    {
        TMetafileCanvas rec(mf, 20, 20);
        rec.Brush()->SetColor(clRed);
        rec.Pen()->SetColor(clRed);
        rec.Rectangle(5, 5, 15, 15);
        // Finish completes the recording before mf.Bytes() is read below.
        rec.Finish();
    }
    const auto& bytes = mf.Bytes();
    auto img = Image::FromBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetType(), ImageTypeMetafile);
    EXPECT_EQ(img->GetWidth(), 20);
    EXPECT_EQ(img->GetHeight(), 20);
    g.FillRectangle(SolidBrush(kBlue), 0, 0, 100, 10);
    // The 20x20 metafile is scaled 5 times, so its 5..15 square becomes 25..75. (26,50) must be
    // pure red, and the blue band at y < 10 stays visible outside the square.
    g.DrawImage(*img, RectF{0, 0, 100, 100});
    EXPECT_EQ(at(50, 50), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(26, 50), (Rgb{255, 0, 0})); // the edge at 25 stays crisp
    EXPECT_EQ(at(50, 5), (Rgb{0, 0, 255}));  // the background is see-through
    EXPECT_TRUE(white(10, 50));
    // Faded by the attributes like any image.
    ImageAttributes half;
    ColorMatrix m = IdentityColorMatrix();
    m[3][3] = 0.5f;
    half.SetColorMatrix(m);
    g.Clear(kWhite);
    g.DrawImage(*img, RectF{0, 0, 100, 100}, 0, 0, 20, 20, &half);
    // Half alpha on red over white gives (255,127,127), the same as the solid-brush case.
    EXPECT_NEAR_RGB(at(50, 50), (Rgb{255, 127, 127}), 2);
    const uint8_t broken[] = {1, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0, 0, 0};
    // Bytes that do not form a readable picture give a null result.
    EXPECT_EQ(Image::FromBytes(broken, sizeof broken), nullptr);
}

TEST(GpGraphics, SmoothingModeDecidesAntialiasedEdges) {
    struct Case {
        SmoothingMode mode;
        bool smooth;
    };
    for (const Case& c : {Case{SmoothingModeNone, false}, Case{SmoothingModeHighSpeed, false},
                          Case{SmoothingModeDefault, false}, Case{SmoothingModeAntiAlias, true},
                          Case{SmoothingModeHighQuality, true}}) {
        TBitmap bmp(40, 40);
        Graphics g(*bmp.Canvas());
        g.SetSmoothingMode(c.mode);
        EXPECT_EQ(g.GetSmoothingMode(), c.mode);
        // Fractional coordinates guarantee partly covered edge pixels. Only antialiasing turns
        // them into shades, giving more than the two colours black and white.
        g.FillEllipse(SolidBrush(kBlack), 3.3f, 3.3f, 33, 33);
        std::set<QRgb> shades;
        const QImage& img = TCanvasAccess::Image(bmp);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                shades.insert(img.pixel(x, y));
        EXPECT_EQ(shades.size() > 2, c.smooth) << c.mode;
    }
    // A canvas with no device. Both calls must return without drawing or throwing.
    TCanvas detached; // no device: drawing does nothing and raises nothing
    Graphics none(detached);
    none.FillRectangle(SolidBrush(kBlack), 0, 0, 10, 10);
    none.DrawString("x", Font("DejaVu Sans", 10), PointF{0, 0}, SolidBrush(kBlack));
}

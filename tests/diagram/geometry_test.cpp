#include "diagram/DiagramUtils.h"

#include "platform/SysUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace {
constexpr double Pi = std::numbers::pi;

double Dist(TPointX a, double x, double y) {
    return std::hypot(a.X - x, a.Y - y);
}
} // namespace

TEST(PointArithmetic, RoundingAndTruncationFollowTheIntegerRules) {
    // Halving truncates toward zero, not toward minus infinity.
    EXPECT_EQ(MidPoint(Point(-1, -1), Point(0, 0)), Point(0, 0));
    EXPECT_EQ(MidPoint(Point(-3, 3), Point(0, 0)), Point(-1, 1));
    // Scaling and rounding send halves to the even neighbour.
    EXPECT_EQ(ScalePoint(Point(5, 3), 0.5), Point(2, 2));
    EXPECT_EQ(RoundFloatPoint(FloatPoint(-2.5, 3.5)), Point(-2, 4));
    EXPECT_EQ(FloatRectToRect(FloatRect(0.5f, 1.5f, 2.5f, -0.5f)), Rect(0, 2, 2, 0));
    EXPECT_EQ(AddPoints(Point(1, 2), Point(10, 20)), Point(11, 22));
    EXPECT_EQ(SubtractPoints(Point(1, 2), Point(10, 20)), Point(-9, -18));
    EXPECT_EQ(AddFloatPoints(FloatPoint(0.25, 1), FloatPoint(0.5, -2)), FloatPoint(0.75, -1));
    EXPECT_EQ(SubtractFloatPoints(FloatPoint(0.25, 1), FloatPoint(0.5, -2)), FloatPoint(-0.25, 3));
    EXPECT_EQ(ScaleFloatPoint(FloatPoint(2, -3), 1.5), FloatPoint(3, -4.5));
    // Stored as 32-bit floats.
    EXPECT_EQ(FloatPoint(0.1, 0).X, 0.1f);
    EXPECT_TRUE(IsUndefinedPoint(UndefinedPoint()));
    EXPECT_FALSE(IsUndefinedPoint(Point(100000, 0)));
    EXPECT_TRUE(IsZeroPoint(Point(0, 0)));
    EXPECT_FALSE(IsZeroPoint(Point(0, 1)));
    EXPECT_TRUE(SamePoint(Point(3, 4), Point(3, 4)));
}

TEST(RectArithmetic, NormaliseOffsetAndOverlap) {
    EXPECT_EQ(NormalRect(10, 0, 0, 20), Rect(0, 0, 10, 20));
    EXPECT_EQ(PointsRect(Point(5, 9), Point(1, 2)), Rect(1, 2, 5, 9));
    EXPECT_EQ(OffsetRectByPoint(Rect(0, 0, 10, 10), Point(3, -2)), Rect(3, -2, 13, 8));
    EXPECT_EQ(OffsetRectXY(Rect(0, 0, 10, 10), -1, 1), Rect(-1, 1, 9, 11));
    EXPECT_EQ(OffsetFloatRect(FloatRect(0.5f, 0, 1, 1), Point(1, 2)), FloatRect(1.5f, 2, 2, 3));
    EXPECT_EQ(RectToFloatRect(Rect(1, 2, 3, 4)), FloatRect(1, 2, 3, 4));
    EXPECT_TRUE(IsNullRect(Rect(0, 0, 0, 0)));
    EXPECT_FALSE(IsNullRect(Rect(0, 0, 0, 1)));
    EXPECT_TRUE(SameRect(Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)));

    struct {
        TRect b;
        bool overlap;
    } cases[] = {
        {Rect(10, 10, 20, 20), true}, // touching corner counts
        {Rect(11, 0, 20, 10), false}, {Rect(-5, -5, -1, -1), false}, {Rect(2, 2, 3, 3), true},
        {Rect(0, 11, 10, 20), false}, {Rect(-10, 10, 0, 20), true},
    };
    for (auto c : cases)
        EXPECT_EQ(RectsOverlap(Rect(0, 0, 10, 10), c.b), c.overlap) << c.b.Left << "," << c.b.Top;
}

TEST(FitRectToAspect, KeepsTheSharedEdgeAndSurvivesAnEmptyReference) {
    struct {
        TRect r, ref, out;
    } cases[] = {
        // Taller than wide: the height follows the width, top edge stays...
        {Rect(0, 0, 100, 300), Rect(0, 0, 400, 200), Rect(0, 0, 100, 50)},
        // ...unless the bottom is shared with the reference.
        {Rect(0, 100, 100, 400), Rect(0, 0, 400, 400), Rect(0, 300, 100, 400)},
        // Wider than tall: the width follows the height, left edge stays...
        {Rect(10, 0, 300, 100), Rect(0, 0, 200, 400), Rect(10, 0, 60, 100)},
        // ...unless the right edge is shared.
        {Rect(0, 0, 400, 100), Rect(0, 0, 400, 200), Rect(200, 0, 400, 100)},
        // The multiply-divide rounds: 100 * 1 / 3 = 33.3 -> 33.
        {Rect(0, 0, 100, 200), Rect(0, 0, 3, 1), Rect(0, 0, 100, 33)},
        // A reference with no width or height has no aspect: r stays as it is
        // instead of being flipped by a failed division.
        {Rect(0, 0, 100, 300), Rect(0, 0, 0, 200), Rect(0, 0, 100, 300)},
        {Rect(0, 0, 300, 100), Rect(5, 5, 200, 5), Rect(0, 0, 300, 100)},
        {Rect(0, 0, 300, 100), Rect(0, 0, 0, 0), Rect(0, 0, 300, 100)},
    };
    for (auto c : cases)
        EXPECT_EQ(FitRectToAspect(c.r, c.ref), c.out)
            << c.r.Right << "x" << c.r.Bottom << " to " << c.ref.Right << "x" << c.ref.Bottom;
}

TEST(SignedLineDistance, SignFollowsTheSideAndLargeCoordinatesDoNotOverflow) {
    EXPECT_DOUBLE_EQ(SignedLineDistance(Point(0, 0), Point(10, 0), Point(5, 3)), -3);
    EXPECT_DOUBLE_EQ(SignedLineDistance(Point(0, 0), Point(10, 0), Point(5, -3)), 3);
    EXPECT_DOUBLE_EQ(SignedLineDistance(Point(0, 0), Point(3, 4), Point(4, -3)), 5);
    EXPECT_EQ(SignedLineDistance(Point(7, 7), Point(7, 7), Point(100, 0)), 0);
    // Products beyond 32 bits: a line two billion units long.
    EXPECT_DOUBLE_EQ(
        SignedLineDistance(Point(-1000000000, 0), Point(1000000000, 0), Point(0, 1000000000)),
        -1e9);
    // The extreme corners of the coordinate range still give the exact distance.
    const int32_t lo = std::numeric_limits<int32_t>::min(),
                  hi = std::numeric_limits<int32_t>::max();
    long double dx = static_cast<long double>(lo) - hi; // a - b
    long double expected =
        (dx * (static_cast<long double>(lo) - hi) - dx * 0) / std::sqrt(2 * dx * dx);
    EXPECT_NEAR(SignedLineDistance(Point(lo, lo), Point(hi, hi), Point(hi, lo)),
                static_cast<double>(expected), 1e-3);
}

TEST(VectorAngle, MeasuresCounterClockwiseOnScreen) {
    struct {
        double x, y, angle;
    } cases[] = {
        {10, 0, 0},        {0, -10, Pi / 2},       {-10, 0, Pi},          {0, 10, 3 * Pi / 2},
        {10, -10, Pi / 4}, {-10, -10, 3 * Pi / 4}, {-10, 10, 5 * Pi / 4}, {10, 10, 7 * Pi / 4},
        {0, 0, Pi / 2},
    };
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(VectorAngle(c.x, c.y, 0, 0), c.angle) << c.x << "," << c.y;
    double x, y;
    PolarPoint(5, 5, 10, Pi / 2, x, y);
    EXPECT_NEAR(x, 5, 1e-12);
    EXPECT_DOUBLE_EQ(y, -5); // above the centre
    x = 10;
    y = 0;
    RotateAbout(x, y, 0, 0, Pi / 2);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, -10, 1e-12);
}

TEST(HitTests, BordersAreClosedExceptTheRectanglesRightAndBottom) {
    EXPECT_TRUE(PointNearPoint(Point(13, 7), Point(10, 10), 3));
    EXPECT_FALSE(PointNearPoint(Point(14, 10), Point(10, 10), 3));

    TRect r = Rect(0, 0, 10, 10);
    EXPECT_TRUE(PointInRectTolerance(r, Point(0, 0), 0));
    EXPECT_FALSE(PointInRectTolerance(r, Point(10, 5), 0));
    EXPECT_FALSE(PointInRectTolerance(r, Point(5, 10), 0));
    EXPECT_TRUE(PointInRectTolerance(r, Point(-2, 11), 2));
    EXPECT_FALSE(PointInRectTolerance(r, Point(12, 5), 2));

    EXPECT_TRUE(PointNearVertSegment(Point(12, -2), 2, 10, 20, 0));
    EXPECT_FALSE(PointNearVertSegment(Point(13, 5), 2, 10, 0, 20));
    EXPECT_FALSE(PointNearVertSegment(Point(10, 23), 2, 10, 0, 20));
    EXPECT_TRUE(PointNearHorzSegment(Point(-2, 12), 2, 10, 20, 0));
    EXPECT_FALSE(PointNearHorzSegment(Point(5, 7), 2, 10, 0, 20));
}

TEST(HitTests, SlopedLinesMeasureAlongTheMinorAxis) {
    double k, b;
    EXPECT_EQ(LineEquation(0, 10, 100, 60, k, b), 1);
    EXPECT_DOUBLE_EQ(k, 0.5);
    EXPECT_DOUBLE_EQ(b, 10);
    EXPECT_EQ(LineEquation(10, 0, 60, 100, k, b), 2);
    EXPECT_DOUBLE_EQ(k, 0.5);
    EXPECT_DOUBLE_EQ(b, 10);
    EXPECT_EQ(LineEquation(4, 4, 4, 4, k, b), 0);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(b, 0);

    struct {
        TPoint p;
        bool near;
    } cases[] = {
        {Point(50, 35), true},   {Point(50, 38), true},
        {Point(50, 39), false},  {Point(0, 10), true},
        {Point(100, 60), true},  {Point(-1, 10), false}, // no tolerance along the major axis
        {Point(101, 60), false},
    };
    for (auto c : cases)
        EXPECT_EQ(PointNearLine(c.p, 3, 0, 10, 100, 60), c.near) << c.p.X << "," << c.p.Y;
    EXPECT_TRUE(PointNearLine(Point(13, 6), 3, 10, 0, 60, 100));
    EXPECT_FALSE(PointNearLine(Point(10, -1), 3, 10, 0, 60, 100));
    EXPECT_FALSE(PointNearLine(Point(4, 4), 3, 4, 4, 4, 4));
}

TEST(Equations, BisectorsAndLinearSystems) {
    EXPECT_TRUE(Collinear(0, 0, 1, 1, 5, 5));
    EXPECT_FALSE(Collinear(0, 0, 1, 1, 5, 5.001));

    double A, B, C;
    PerpBisector(0, 0, 10, 4, A, B, C);
    // Every point of the bisector is as far from both ends.
    EXPECT_NEAR(A * 5 + B * 2 + C, 0, 1e-12);
    EXPECT_NEAR(A * 8 + B * -5.5 + C, 0, 1e-12);

    double X, Y;
    Solve2x2(1, 1, -3, 1, -1, -1, X, Y); // X + Y = 3, X - Y = 1
    EXPECT_DOUBLE_EQ(X, 2);
    EXPECT_DOUBLE_EQ(Y, 1);
    Solve2x2(1, 2, 3, 2, 4, 7, X, Y);
    EXPECT_EQ(X, 10000000);
    EXPECT_EQ(Y, 10000000);

    // A + B + C = 6, A - B + 2C = 5, 2A + B - C = 1
    ASSERT_TRUE(Solve3x3(1, 1, 1, 6, 1, -1, 2, 5, 2, 1, -1, 1, A, B, C));
    EXPECT_NEAR(A, 1, 1e-12);
    EXPECT_NEAR(B, 2, 1e-12);
    EXPECT_NEAR(C, 3, 1e-12);
    A = B = C = 42;
    EXPECT_FALSE(Solve3x3(1, 1, 1, 6, 2, 2, 2, 5, 0, 1, -1, 1, A, B, C));
    EXPECT_EQ(A, 42);
}

TEST(ArrowAndOffsets, WingsSitAtTheBackOfTheHead) {
    TPoint w1, w2;
    ArrowWingPoints(Point(0, 0), Point(100, 0), Point(10, 20), w1, w2);
    EXPECT_EQ(w1, Point(80, 5));
    EXPECT_EQ(w2, Point(80, -5));
    ArrowWingPoints(Point(0, 0), Point(0, -50), Point(20, 10), w1, w2);
    EXPECT_EQ(w1, Point(10, -40));
    EXPECT_EQ(w2, Point(-10, -40));
    ArrowWingPoints(Point(3, 4), Point(3, 4), Point(10, 20), w1, w2);
    EXPECT_EQ(w1, Point(3, 4));
    EXPECT_EQ(w2, Point(3, 4));

    EXPECT_EQ(PerpendicularOffsetPoint(Point(0, 0), Point(10, 0), Point(5, 0), 3),
              FloatPoint(5, -3));
    EXPECT_EQ(PerpendicularOffsetPoint(Point(0, 0), Point(0, 10), Point(0, 5), 2),
              FloatPoint(2, 5));
    EXPECT_EQ(PerpendicularOffsetPoint(Point(1, 2), Point(1, 2), Point(50, 50), 2),
              FloatPoint(1, 2));
}

TEST(MapPointBySegments, CarriesAPointAlongAMovedSegment) {
    // a1 left of a2 becomes b1 above b2: a clockwise quarter turn on screen
    // with double scale; a point below a2 lands left of b2.
    TPointX q = MapPointBySegments(FloatPoint(10, 5), FloatPoint(0, 0), FloatPoint(10, 0),
                                   FloatPoint(0, 0), FloatPoint(0, 20));
    EXPECT_NEAR(q.X, -10, 1e-4);
    EXPECT_NEAR(q.Y, 20, 1e-4);
    // A pure translation moves the point by the same offset.
    q = MapPointBySegments(FloatPoint(3, 4), FloatPoint(0, 0), FloatPoint(10, 10),
                           FloatPoint(100, 0), FloatPoint(110, 10));
    EXPECT_NEAR(q.X, 103, 1e-4);
    EXPECT_NEAR(q.Y, 4, 1e-4);
    // An empty source segment keeps the scale at 1.
    q = MapPointBySegments(FloatPoint(13, 0), FloatPoint(10, 0), FloatPoint(10, 0),
                           FloatPoint(20, 0), FloatPoint(20, 10));
    EXPECT_NEAR(Dist(q, 20, 10), 3, 1e-4);
}

TEST(PointArrays, MakeAndJoin) {
    TPointArray a = MakePointArray({Point(1, 2), Point(3, 4)});
    TPointArray j = JoinPointArrays(a, MakePointArray({Point(5, 6)}));
    EXPECT_EQ(j, (TPointArray{Point(1, 2), Point(3, 4), Point(5, 6)}));
    EXPECT_EQ(JoinPointArrays({}, {}), TPointArray{});
    TPointXArray f = JoinFloatPointArrays({FloatPoint(0.5, 1)}, {FloatPoint(2, 3)});
    EXPECT_EQ(f, (TPointXArray{FloatPoint(0.5, 1), FloatPoint(2, 3)}));
}

TEST(EllipseArcPoints, FullCircleRepeatsItsFirstPoint) {
    TPointArray pts = EllipseArcPoints(0, 0, 99, 99, 0, 360, true);
    ASSERT_EQ(pts.size(), 316u);
    EXPECT_EQ(pts[0], Point(100, 50));
    EXPECT_EQ(pts[1], Point(100, 50));
    EXPECT_EQ(pts.back(), Point(100, 50));
    // Clockwise on screen: a quarter of the way round is the bottom.
    EXPECT_EQ(pts[1 + 79], Point(49, 99));
    for (TPoint p : pts) {
        EXPECT_GE(p.X, 0);
        EXPECT_LE(p.X, 100);
        EXPECT_GE(p.Y, 0);
        EXPECT_LE(p.Y, 100);
    }
}

TEST(EllipseArcPoints, DescendingArcsAndDegenerateBoxes) {
    TPointArray up = EllipseArcPoints(0, 0, 99, 49, 0, 90, true);
    TPointArray down = EllipseArcPoints(0, 0, 99, 49, 0, 90, false);
    ASSERT_EQ(up.size(), down.size());
    EXPECT_EQ(down[0], up.back());
    for (size_t i = 1; i < up.size(); ++i)
        EXPECT_EQ(down[i], up[up.size() - i]);
    // The smaller radius still spans its own axis only.
    EXPECT_EQ(up[1], Point(100, 24));

    EXPECT_EQ(EllipseArcPoints(10, 0, 9, 50, 0, 360, true),
              (TPointArray{Point(10, 0), Point(9, 50)}));
    EXPECT_EQ(EllipseArcPoints(0, 5, 30, 4, 0, 360, true),
              (TPointArray{Point(0, 5), Point(30, 4)}));
}

TEST(RoundRectPoints, FourCornerArcsClosedOnTheFirstPoint) {
    TPointArray pts = RoundRectPoints(0, 0, 99, 59, 20, 20);
    ASSERT_GT(pts.size(), 8u);
    EXPECT_EQ(pts.front(), pts.back());
    size_t expected = EllipseArcPoints(0, 0, 19, 19, 181, 269, true).size() +
                      EllipseArcPoints(99, 0, 78, 19, 269, 359, true).size() +
                      EllipseArcPoints(99, 59, 78, 38, 1, 89, true).size() +
                      EllipseArcPoints(0, 59, 19, 38, 91, 179, true).size() + 1;
    EXPECT_EQ(pts.size(), expected);
    // Starts on the left edge near the top, ends the top-left arc near the top edge.
    EXPECT_EQ(pts[0].X, 0);
    EXPECT_LT(pts[0].Y, 11);
    for (TPoint p : pts) {
        EXPECT_GE(p.X, -1);
        EXPECT_LE(p.X, 100);
        EXPECT_GE(p.Y, -1);
        EXPECT_LE(p.Y, 60);
    }
}

TEST(ThreePointArcPoints, BulgesTowardTheThroughPoint) {
    TPointXArray down = ThreePointArcPoints(0, 0, 100, 0, 50, 50);
    ASSERT_GT(down.size(), 100u);
    EXPECT_LT(Dist(down.front(), 0, 0), 1e-3);
    EXPECT_LT(Dist(down.back(), 100, 0), 1e-3);
    float lowest = 0;
    for (TPointX p : down) {
        EXPECT_NEAR(Dist(p, 50, 0), 50, 1e-3); // on the circle
        lowest = std::max(lowest, p.Y);
    }
    EXPECT_NEAR(lowest, 50, 0.01);
    // Half a circle of radius 50: one point per unit of arc.
    EXPECT_EQ(down.size(), static_cast<size_t>(Round(Pi * 50)));

    TPointXArray up = ThreePointArcPoints(0, 0, 100, 0, 50, -50);
    for (TPointX p : up)
        EXPECT_LE(p.Y, 1e-3);

    // Through point on the far side of the start: the long way round.
    TPointXArray around = ThreePointArcPoints(0, 0, 100, 0, -10, 30);
    float top = 0, bottom = 0;
    for (TPointX p : around) {
        top = std::min(top, p.Y);
        bottom = std::max(bottom, p.Y);
    }
    EXPECT_GT(bottom, 90); // round the bottom of the circle...
    EXPECT_GT(top, -0.01); // ...never over its top

    EXPECT_EQ(ThreePointArcPoints(0, 0, 100, 0, 50, 0),
              (TPointXArray{FloatPoint(0, 0), FloatPoint(50, 0), FloatPoint(100, 0)}));
}

TEST(ThreePointArcPoints, AbsurdRadiiAndTinyArcsStayBounded) {
    const TPointXArray straight{FloatPoint(0, 0), FloatPoint(200, 0.001), FloatPoint(100, 0)};
    // The middle handle just off the chord's line, outside the chord: the
    // circle is millions of units wide and its arc went round nearly all of it.
    EXPECT_EQ(ThreePointArcPoints(0, 0, 100, 0, 200, 0.001), straight);
    // Inside the chord the huge circle is indistinguishable from the handles.
    EXPECT_EQ(ThreePointArcPoints(0, 0, 100, 0, 50, 0.001),
              (TPointXArray{FloatPoint(0, 0), FloatPoint(50, 0.001), FloatPoint(100, 0)}));

    // A large but sensible circle: the list is capped and still spans the arc.
    TPointXArray big = ThreePointArcPoints(-100000, 0, 100000, 0, 0, 100000);
    ASSERT_EQ(big.size(), static_cast<size_t>(MaxArcPoints));
    EXPECT_LT(Dist(big.front(), -100000, 0), 0.5);
    EXPECT_LT(Dist(big.back(), 100000, 0), 0.5);
    for (TPointX p : big)
        EXPECT_NEAR(Dist(p, 0, 0), 100000, 0.05);

    // An arc shorter than two points is its two ends, never a division by zero.
    for (double end : {0.5, 0.2}) {
        TPointXArray tiny = ThreePointArcPoints(0, 0, end, 0, end / 2, end / 5);
        ASSERT_EQ(tiny.size(), 2u) << end;
        EXPECT_EQ(tiny[0], FloatPoint(0, 0));
        EXPECT_EQ(tiny[1], FloatPoint(end, 0));
    }
}

TEST(ParabolaPoints, PassesTheThreeHandles) {
    TPointXArray pts = ParabolaPoints(0, 0, 100, 0, 50, -50);
    ASSERT_EQ(pts.size(), 100u);
    for (size_t i = 0; i < pts.size(); ++i) {
        double x = 100.0 * i / 99;
        EXPECT_NEAR(pts[i].X, x, 1e-3);
        EXPECT_NEAR(pts[i].Y, 0.02 * x * (x - 100), 1e-3);
    }
    // A turned chord: the curve still starts and ends on the handles and
    // comes close to the through point.
    TPointXArray turned = ParabolaPoints(10, 10, 10, 110, -40, 60);
    ASSERT_EQ(turned.size(), 100u);
    EXPECT_LT(Dist(turned.front(), 10, 10), 1e-3);
    EXPECT_LT(Dist(turned.back(), 10, 110), 1e-3);
    double nearest = 1e9;
    for (TPointX p : turned)
        nearest = std::min(nearest, Dist(p, -40, 60));
    EXPECT_LT(nearest, 1);

    EXPECT_EQ(ParabolaPoints(0, 0, 10, 10, 5, 5).size(), 3u);
}

TEST(ParabolaPoints, ThroughPointAboveAnEndFallsBackToTheHandles) {
    struct {
        double x1, y1, x2, y2, x3, y3;
    } cases[] = {
        {0, 0, 100, 100, -50, 50}, // straight out from the start across the chord
        {0, 0, 100, 100, 150, 50}, // straight out from the end
        {0, 0, 100, 0, 0, -30},    // unturned chord
        {20, 20, 20, 80, -10, 80}, // vertical chord
    };
    for (auto c : cases) {
        TPointXArray pts = ParabolaPoints(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        EXPECT_EQ(pts, (TPointXArray{FloatPoint(c.x1, c.y1), FloatPoint(c.x3, c.y3),
                                     FloatPoint(c.x2, c.y2)}))
            << c.x3 << "," << c.y3;
    }
}

TEST(CurvePoints, TensionThreeIsTheCubicBezier) {
    TPointXArray pts = CurvePoints(0, 0, 0, 100, 100, 100, 100, 0, 3);
    // Chord sum 100 + 141.4 + 100 = 341 -> 68 points.
    ASSERT_EQ(pts.size(), 68u);
    for (size_t i = 0; i < pts.size(); ++i) {
        double u = i / 67.0, v = 1 - u;
        double bx = 3 * v * u * u * 100 + u * u * u * 100;
        double by = 3 * v * v * u * 100 + 3 * v * u * u * 100;
        EXPECT_NEAR(pts[i].X, bx, 1e-3) << i;
        EXPECT_NEAR(pts[i].Y, by, 1e-3) << i;
    }
    // Tension ten leaves the start along ten times the handle direction.
    TPointXArray steep = CurvePoints(0, 0, 0, 10, 100, 10, 100, 0, 10);
    ASSERT_GT(steep.size(), 2u);
    EXPECT_NEAR(steep[1].X / steep[1].Y, 0, 0.2);
}

TEST(CurvePoints, ShortCurves) {
    // Chord sum under 5: nothing.
    EXPECT_TRUE(CurvePoints(0, 0, 1, 0, 2, 0, 2.4, 0, 3).empty());
    // One point's worth: the two ends, both on the curve.
    EXPECT_EQ(CurvePoints(0, 0, 2, 0, 4, 0, 6, 0, 3),
              (TPointXArray{FloatPoint(0, 0), FloatPoint(6, 0)}));
}

/*
 * Provides geometry helpers for the diagram: point and rectangle arithmetic in integer and float
 * form, distances and angles, hit tests with a tolerance, small linear solvers, and point lists
 * that approximate arcs, rounded rectangles, parabolas and cubic curves. Integer sums are taken in
 * 64 bits and then narrowed. VectorAngle, PolarPoint and RotateAbout share one convention:
 * radians, counter-clockwise on a y-down screen. The arc and parabola builders combine these with
 * Collinear and the solvers, and fall back to a straight end–through–end list when no curve fits.
 */
#include "diagram/DiagramUtils.h"

#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

// Intermediates are long double throughout: the stored results (doubles and
// 32-bit floats) must match what extended-precision arithmetic gives, down to
// the rounding of half pixels.
using Real = long double;

namespace {
constexpr Real Pi = std::numbers::pi_v<long double>;

// Narrowing to int32 keeps the low 32 bits, which is defined since C++20, so sums taken in 64 bits
// wrap like 32-bit arithmetic instead of overflowing partway.
int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(v);
}
// Round's result is narrowed to int32 through the same wrapping cast.
int32_t RoundTo32(Real v) {
    return static_cast<int32_t>(Round(v));
}
} // namespace

TPointX FloatPoint(double x, double y) {
    return {static_cast<float>(x), static_cast<float>(y)};
}

TPointX PointToFloatPoint(TPoint p) {
    return {static_cast<float>(p.X), static_cast<float>(p.Y)};
}

TPoint RoundFloatPoint(TPointX p) {
    return {RoundTo32(p.X), RoundTo32(p.Y)};
}

TPoint AddPoints(TPoint p, TPoint q) {
    return {Wrap32(int64_t{p.X} + q.X), Wrap32(int64_t{p.Y} + q.Y)};
}

TPoint SubtractPoints(TPoint p, TPoint q) {
    return {Wrap32(int64_t{p.X} - q.X), Wrap32(int64_t{p.Y} - q.Y)};
}

TPointX AddFloatPoints(TPointX p, TPointX q) {
    return {static_cast<float>(Real(p.X) + q.X), static_cast<float>(Real(p.Y) + q.Y)};
}

TPointX SubtractFloatPoints(TPointX p, TPointX q) {
    return {static_cast<float>(Real(p.X) - q.X), static_cast<float>(Real(p.Y) - q.Y)};
}

TPointX ScaleFloatPoint(TPointX p, double f) {
    return {static_cast<float>(Real(p.X) * f), static_cast<float>(Real(p.Y) * f)};
}

// Goes through float, so coordinates above 2^24 in magnitude lose precision before scaling.
TPoint ScalePoint(TPoint p, double f) {
    return RoundFloatPoint(ScaleFloatPoint(PointToFloatPoint(p), f));
}

TPoint MidPoint(TPoint p, TPoint q) {
    // Integer division truncates toward zero, so (-1 + 0) / 2 is 0.
    return {Wrap32((int64_t{p.X} + q.X) / 2), Wrap32((int64_t{p.Y} + q.Y) / 2)};
}

bool SamePoint(TPoint p, TPoint q) {
    return p.X == q.X && p.Y == q.Y;
}
bool IsZeroPoint(TPoint p) {
    return p.X == 0 && p.Y == 0;
}
// A sentinel for a point with no value; IsUndefinedPoint compares both coordinates exactly against
// it.
TPoint UndefinedPoint() {
    return {100000, 100000};
}
bool IsUndefinedPoint(TPoint p) {
    return p.X == 100000 && p.Y == 100000;
}

TRectX FloatRect(float left, float top, float right, float bottom) {
    return {left, top, right, bottom};
}

TRectX RectToFloatRect(const TRect& r) {
    return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
            static_cast<float>(r.Bottom)};
}

TRect FloatRectToRect(const TRectX& r) {
    return {RoundTo32(r.Left), RoundTo32(r.Top), RoundTo32(r.Right), RoundTo32(r.Bottom)};
}

TRectX OffsetFloatRect(const TRectX& r, TPoint p) {
    auto add = [](float v, int32_t d) { return static_cast<float>(Real(v) + d); };
    return {add(r.Left, p.X), add(r.Top, p.Y), add(r.Right, p.X), add(r.Bottom, p.Y)};
}

TRect OffsetRectByPoint(const TRect& r, TPoint p) {
    return OffsetRectXY(r, p.X, p.Y);
}

TRect OffsetRectXY(const TRect& r, int dx, int dy) {
    return {Wrap32(int64_t{r.Left} + dx), Wrap32(int64_t{r.Top} + dy),
            Wrap32(int64_t{r.Right} + dx), Wrap32(int64_t{r.Bottom} + dy)};
}

TRect PointsRect(TPoint p, TPoint q) {
    return NormalRect(p.X, p.Y, q.X, q.Y);
}

// Orders the corners so that Left <= Right and Top <= Bottom, whichever corner is given first.
TRect NormalRect(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

bool IsNullRect(const TRect& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

bool SameRect(const TRect& a, const TRect& b) {
    return a == b;
}

// Edges are inclusive: rectangles that only touch, such as one's Right equal to the other's Left,
// count as overlapping.
bool RectsOverlap(const TRect& a, const TRect& b) {
    return !(b.Bottom < a.Top || b.Right < a.Left || b.Left > a.Right || b.Top > a.Bottom);
}

// Keeps r's shorter side and recomputes the longer one from ref's aspect. If r's bottom or right
// edge lies on ref's, the opposite edge moves instead. Example: r (0,0,50,100) with ref
// (0,0,200,80): w < h, the new height is MulDiv(50,80,200) = 20, and since the bottoms differ,
// Bottom becomes 20.
TRect FitRectToAspect(const TRect& r, const TRect& ref) {
    TRect out = r;
    int32_t w = r.Width(), h = r.Height();
    int32_t W = ref.Width(), H = ref.Height();
    if (w < h) {
        if (W == 0) // no aspect to fit to; a -1 from MulDiv would flip the rectangle
            return out;
        int32_t nh = MulDiv(w, H, W);
        if (r.Bottom == ref.Bottom)
            out.Top = r.Bottom - nh;
        else
            out.Bottom = r.Top + nh;
    } else {
        if (H == 0) return out;
        int32_t nw = MulDiv(h, W, H);
        if (r.Right == ref.Right)
            out.Left = r.Right - nw;
        else
            out.Right = r.Left + nw;
    }
    return out;
}

double Distance(double x1, double y1, double x2, double y2) {
    Real dx = Real(x2) - x1, dy = Real(y2) - y1;
    return static_cast<double>(std::sqrt(dx * dx + dy * dy));
}

double PointDistance(TPoint p, TPoint q) {
    return Distance(p.X, p.Y, q.X, q.Y);
}

double SignedLineDistance(TPoint a, TPoint b, TPoint q) {
    // Wide integers: with 32-bit products a line across a large page
    // overflowed. Every product of two 33-bit differences fits 128 bits, and
    // the result is exact wherever the narrow products were.
    __int128 abx = int64_t{a.X} - b.X, aby = int64_t{a.Y} - b.Y;
    __int128 qbx = int64_t{q.X} - b.X, qby = int64_t{q.Y} - b.Y;
    __int128 len2 = abx * abx + aby * aby;
    // A line with coincident ends has no direction, so the distance is reported as 0.
    if (len2 == 0) return 0;
    // The cross product divided by the line's length is the distance; its sign tells which side of
    // the line through b and a q lies on.
    __int128 cross = abx * qby - aby * qbx;
    return static_cast<double>(static_cast<Real>(cross) / std::sqrt(static_cast<Real>(len2)));
}

// Vertical and horizontal cases are handled directly to avoid dividing by zero; a point equal to
// the centre gives Pi/2. Otherwise atan of the y-up slope is shifted by Pi on the left half and by
// 2Pi when negative, so the result lies in [0, 2Pi). Example: (1,-1) about the origin gives Pi/4.
double VectorAngle(double x, double y, double cx, double cy) {
    if (x == cx) return y > cy ? static_cast<double>(3 * Pi / 2) : static_cast<double>(Pi / 2);
    if (y == cy) return x > cx ? 0.0 : static_cast<double>(Pi);
    Real t = std::atan((Real(cy) - y) / (Real(x) - cx));
    if (x < cx) return static_cast<double>(t + Pi);
    if (t < 0) t += 2 * Pi;
    return static_cast<double>(t);
}

// The inverse of VectorAngle: y is subtracted, so angles run counter-clockwise on a y-down screen.
void PolarPoint(double cx, double cy, double r, double theta, double& x, double& y) {
    Real th = theta;
    x = static_cast<double>(cx + Real(r) * std::cos(th));
    y = static_cast<double>(cy - Real(r) * std::sin(th));
}

// Rotating by -VectorAngle lays a point onto the positive x axis. Example: (1,-1) about the origin
// by -Pi/4 gives about (1.414, 0).
void RotateAbout(double& x, double& y, double cx, double cy, double theta) {
    Real s = std::sin(Real(theta)), c = std::cos(Real(theta));
    Real dx = Real(x) - cx, dy = Real(y) - cy;
    // Counter-clockwise on screen is clockwise in y-down coordinates.
    x = static_cast<double>(cx + dx * c + dy * s);
    y = static_cast<double>(cy - dx * s + dy * c);
}

// An inclusive square box; the bounds are widened in 64 bits, so q ± tol cannot overflow.
bool PointNearPoint(TPoint p, TPoint q, int tol) {
    return int64_t{q.X} - tol <= p.X && p.X <= int64_t{q.X} + tol && int64_t{q.Y} - tol <= p.Y &&
           p.Y <= int64_t{q.Y} + tol;
}

// After widening by tol, Right and Bottom stay exclusive, unlike the inclusive bounds of
// PointNearPoint.
bool PointInRectTolerance(const TRect& r, TPoint p, int tol) {
    return int64_t{r.Left} - tol <= p.X && p.X < int64_t{r.Right} + tol &&
           int64_t{r.Top} - tol <= p.Y && p.Y < int64_t{r.Bottom} + tol;
}

// An inclusive box around the segment, widened by tol on every side; the ends may come in either
// order.
bool PointNearVertSegment(TPoint p, int tol, double x, double y1, double y2) {
    return Real(x) - tol <= p.X && p.X <= Real(x) + tol && Real(std::min(y1, y2)) - tol <= p.Y &&
           p.Y <= Real(std::max(y1, y2)) + tol;
}

bool PointNearHorzSegment(TPoint p, int tol, double y, double x1, double x2) {
    return Real(y) - tol <= p.Y && p.Y <= Real(y) + tol && Real(std::min(x1, x2)) - tol <= p.X &&
           p.X <= Real(std::max(x1, x2)) + tol;
}

// Returns 0 for coincident points. Otherwise it returns 1 for a line nearer horizontal, as y = k·x
// + b, or 2 for one nearer vertical, as x = k·y + b, so k stays within [-1, 1] and a vertical line
// never divides by zero. Example: (0,0) to (10,5) gives 1, k 0.5, b 0.
int LineEquation(double x1, double y1, double x2, double y2, double& k, double& b) {
    float dx = static_cast<float>(Real(x2) - x1);
    float dy = static_cast<float>(Real(y2) - y1);
    k = 0;
    b = 0;
    if (dx == 0 && dy == 0) return 0;
    if (std::fabs(dx) >= std::fabs(dy)) {
        Real kk = Real(dy) / dx;
        k = std::isfinite(kk) ? static_cast<double>(kk) : 0.0;
        b = static_cast<double>(y1 - x1 * Real(k));
        return 1;
    }
    Real kk = Real(dx) / dy;
    k = std::isfinite(kk) ? static_cast<double>(kk) : 0.0;
    b = static_cast<double>(x1 - y1 * Real(k));
    return 2;
}

// Tests along the dominant axis: the point must lie within the segment's span on that axis, and
// the rounded line value there must be within tol of the other coordinate. Example: segment
// (0,0)-(10,5), point (4,3), tol 1: Round(2) = 2 and |2 - 3| = 1, so it is near.
bool PointNearLine(TPoint p, int tol, double x1, double y1, double x2, double y2) {
    double k, b;
    switch (LineEquation(x1, y1, x2, y2, k, b)) {
    case 1:
        return std::min(x1, x2) <= p.X && p.X <= std::max(x1, x2) &&
               std::llabs(Round(p.X * Real(k) + b) - p.Y) <= tol;
    case 2:
        return std::min(y1, y2) <= p.Y && p.Y <= std::max(y1, y2) &&
               std::llabs(Round(p.Y * Real(k) + b) - p.X) <= tol;
    default:
        return false;
    }
}

// Twice the triangle area by the shoelace formula; half of it is compared against an absolute
// threshold of 1e-10.
bool Collinear(double x1, double y1, double x2, double y2, double x3, double y3) {
    Real area =
        Real(x1) * (Real(y2) - y3) + Real(x2) * (Real(y3) - y1) + Real(x3) * (Real(y1) - y2);
    return std::fabs(area) / 2 < 1e-10L;
}

// Writes the bisector as A·x + B·y + C = 0, the form Solve2x2 takes: C is minus A and B applied to
// the midpoint.
void PerpBisector(double x1, double y1, double x2, double y2, double& A, double& B, double& C) {
    A = static_cast<double>(Real(x1) - x2);
    B = static_cast<double>(Real(y1) - y2);
    C = static_cast<double>((Real(y1) + y2) / 2 * (Real(y2) - y1) -
                            (Real(x1) + x2) / 2 * (Real(x1) - x2));
}

// Solves a·x + b·y + c = 0 and d·x + e·y + f = 0 by Cramer's rule; a zero determinant sets both
// outputs to 10000000.0.
void Solve2x2(double a, double b, double c, double d, double e, double f, double& X, double& Y) {
    Real det = Real(a) * e - Real(b) * d;
    if (det == 0) {
        X = Y = 10000000.0;
        return;
    }
    X = static_cast<double>((Real(b) * f - Real(e) * c) / det);
    Y = static_cast<double>((Real(d) * c - Real(a) * f) / det);
}

// Cramer's rule on a·A + b·B + c·C = d for the three rows; when the determinant is exactly zero it
// returns false and leaves A, B and C untouched.
bool Solve3x3(double a1, double b1, double c1, double d1, double a2, double b2, double c2,
              double d2, double a3, double b3, double c3, double d3, double& A, double& B,
              double& C) {
    auto det3 = [](Real p1, Real q1, Real r1, Real p2, Real q2, Real r2, Real p3, Real q3,
                   Real r3) {
        return p1 * (q2 * r3 - q3 * r2) - q1 * (p2 * r3 - p3 * r2) + r1 * (p2 * q3 - p3 * q2);
    };
    Real det = det3(a1, b1, c1, a2, b2, c2, a3, b3, c3);
    if (det == 0) return false;
    A = static_cast<double>(det3(d1, b1, c1, d2, b2, c2, d3, b3, c3) / det);
    B = static_cast<double>(det3(a1, d1, c1, a2, d2, c2, a3, d3, c3) / det);
    C = static_cast<double>(det3(a1, b1, d1, a2, b2, d2, a3, b3, d3) / det);
    return true;
}

// Offsets base by d along the unit normal (dy, -dx) of p1→p2, which lies on the left of that
// direction on screen. Coincident p1 and p2 return p1, not base.
TPointX PerpendicularOffsetPoint(TPoint p1, TPoint p2, TPoint base, double d) {
    if (SamePoint(p1, p2)) return PointToFloatPoint(p1);
    Real dx = Real(p2.X) - p1.X, dy = Real(p2.Y) - p1.Y;
    Real L = std::sqrt(dx * dx + dy * dy);
    return {static_cast<float>(base.X + d * dy / L), static_cast<float>(base.Y - d * dx / L)};
}

// The wings sit size.Y back from the tip along the shaft and size.X/2 to either side. Example:
// (0,0) to (10,0) with size (4,3) gives (7,2) and (7,-2). A zero-length shaft returns the two
// ends.
void ArrowWingPoints(TPoint from, TPoint to, TPoint size, TPoint& wing1, TPoint& wing2) {
    Real dx = Real(to.X) - from.X, dy = Real(to.Y) - from.Y;
    Real L = std::sqrt(dx * dx + dy * dy);
    if (L == 0) {
        wing1 = to;
        wing2 = from;
        return;
    }
    Real bx = from.X + (L - size.Y) / L * dx;
    Real by = from.Y + (L - size.Y) / L * dy;
    Real hx = Real(size.X) / 2 / L * -dy;
    Real hy = Real(size.X) / 2 / L * dx;
    wing1 = {RoundTo32(bx + hx), RoundTo32(by + hy)};
    wing2 = {RoundTo32(bx - hx), RoundTo32(by - hy)};
}

// Maps q by the similarity that sends segment a1-a2 onto b1-b2: its distance from a2 is scaled by
// the length ratio, and its angle about a2 turns by the difference in direction, then it is placed
// about b2. A zero-length a keeps the scale at 1.
TPointX MapPointBySegments(TPointX q, TPointX a1, TPointX a2, TPointX b1, TPointX b2) {
    double la = Distance(a1.X, a1.Y, a2.X, a2.Y);
    double lb = Distance(b1.X, b1.Y, b2.X, b2.Y);
    Real s = la == 0 ? 1 : Real(lb) / la;
    Real angle = Real(VectorAngle(q.X, q.Y, a2.X, a2.Y)) + VectorAngle(b1.X, b1.Y, b2.X, b2.Y) -
                 VectorAngle(a1.X, a1.Y, a2.X, a2.Y);
    double x, y;
    PolarPoint(b2.X, b2.Y, static_cast<double>(Distance(q.X, q.Y, a2.X, a2.Y) * s),
               static_cast<double>(angle), x, y);
    return FloatPoint(x, y);
}

TPointArray MakePointArray(std::initializer_list<TPoint> points) {
    return TPointArray(points);
}

TPointArray JoinPointArrays(const TPointArray& a, const TPointArray& b) {
    TPointArray out;
    out.reserve(a.size() + b.size());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TPointXArray JoinFloatPointArrays(const TPointXArray& a, const TPointXArray& b) {
    TPointXArray out;
    out.reserve(a.size() + b.size());
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Takes a bounding box and start and end angles in degrees; since y is added, angles here grow
// clockwise on screen. The step count is the larger radius's circumference, about one point per
// pixel, and the degrees become step indices. Example: box 0,0 to 99,99 gives r 50 and N about
// 314, so 0 to 90 degrees spans indices 0 to 79. A zero radius returns the two corners.
TPointArray EllipseArcPoints(int X1, int Y1, int X2, int Y2, int start, int end, bool ascending) {
    Real rx = std::fabs(Real(X2) - X1 + 1) / 2;
    Real ry = std::fabs(Real(Y2) - Y1 + 1) / 2;
    if (rx == 0 || ry == 0) return {{X1, Y1}, {X2, Y2}};
    Real r = std::max(rx, ry);
    Real N = 2 * Pi * r;
    Real step = 2 * Pi / Round(N);
    int64_t i0 = Round(start * N / 360), i1 = Round(end * N / 360);
    Real cx = (Real(X1) + X2) / 2, cy = (Real(Y1) + Y2) / 2;
    auto at = [&](int64_t i) -> TPoint {
        return {RoundTo32(cx + rx * std::cos(i * step)), RoundTo32(cy + ry * std::sin(i * step))};
    };
    TPointArray out;
    out.reserve(static_cast<size_t>(std::max<int64_t>(i1 - i0, 0)) + 2);
    // The first point is repeated, as every caller's outline expects.
    out.push_back(at(ascending ? i0 : i1));
    // Descending walks the same indices from end back to start, so the points run the other way.
    if (ascending)
        for (int64_t i = i0; i <= i1; ++i)
            out.push_back(at(i));
    else
        for (int64_t i = i1; i >= i0; --i)
            out.push_back(at(i));
    return out;
}

// Four arcs, each in an X3 by Y3 box at one corner, run top-left, top-right, bottom-right,
// bottom-left, each stopping a degree short of the axes; the first point is appended again to
// close the outline.
TPointArray RoundRectPoints(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
    TPointArray out = EllipseArcPoints(X1, Y1, X1 + X3 - 1, Y1 + Y3 - 1, 181, 269, true);
    out = JoinPointArrays(out, EllipseArcPoints(X2, Y1, X2 - X3 - 1, Y1 + Y3 - 1, 269, 359, true));
    out = JoinPointArrays(out, EllipseArcPoints(X2, Y2, X2 - X3 - 1, Y2 - Y3 - 1, 1, 89, true));
    out = JoinPointArrays(out, EllipseArcPoints(X1, Y2, X1 + X3 - 1, Y2 - Y3 - 1, 91, 179, true));
    out.push_back(out.front());
    return out;
}

// x1,y1 and x2,y2 are the arc's ends and x3,y3 a point it passes; the centre is where the
// perpendicular bisectors of two chords meet.
TPointXArray ThreePointArcPoints(double x1, double y1, double x2, double y2, double x3, double y3) {
    const TPointXArray straight{FloatPoint(x1, y1), FloatPoint(x3, y3), FloatPoint(x2, y2)};
    if (Collinear(x1, y1, x2, y2, x3, y3)) return straight;
    double A1, B1, C1, A2, B2, C2, cx, cy;
    PerpBisector(x1, y1, x2, y2, A1, B1, C1);
    PerpBisector(x1, y1, x3, y3, A2, B2, C2);
    Solve2x2(A1, B1, C1, A2, B2, C2, cx, cy);
    double r = Distance(x1, y1, cx, cy);
    if (r == 0) return {};
    // A through point almost on the chord's line puts the centre near
    // infinity; beyond a thousand times the handles' extent the arc differs
    // from the straight handles by under an eighth of a unit per thousand, or
    // it is a giant circle nobody meant to draw.
    double extent =
        std::max({Distance(x1, y1, x2, y2), Distance(x1, y1, x3, y3), Distance(x2, y2, x3, y3)});
    if (!std::isfinite(r) || r > 1000 * extent) return straight;
    double t1 = VectorAngle(x1, y1, cx, cy);
    double t2 = VectorAngle(x2, y2, cx, cy);
    double t3 = VectorAngle(x3, y3, cx, cy);
    // The bits record the order of the three angles, and each case picks from and to so that the
    // sweep from t1 to t2 passes t3. Cases 2 and 5 are orders that cannot occur. Example: t1 < t3
    // < t2 gives k 1, a sweep from t1 up to t2.
    int k = 4 * (t1 > t2) + 2 * (t1 > t3) + (t2 > t3);
    Real from = 0, to = 2 * Pi;
    switch (k) {
    case 0:
    case 3:
        from = t1 + 2 * Pi;
        to = t2;
        break;
    case 1:
        from = t1;
        to = t2;
        break;
    case 4:
    case 7:
        from = t1;
        to = t2 + 2 * Pi;
        break;
    case 6:
        from = t1;
        to = t2;
        break;
    default:
        break;
    }
    // One point per unit of arc length, but never an unbounded list; an arc
    // too short for two points is its two ends.
    int64_t n = std::min<int64_t>(Round(std::fabs(to - from) * r), MaxArcPoints);
    if (n <= 1) return {FloatPoint(x1, y1), FloatPoint(x2, y2)};
    TPointXArray out;
    out.reserve(static_cast<size_t>(n));
    // n - 1 equal steps put the first and last samples on the two end angles.
    Real step = (to - from) / (n - 1);
    for (int64_t i = 0; i < n; ++i) {
        double px, py;
        PolarPoint(cx, cy, r, static_cast<double>(from + i * step), px, py);
        out.push_back(FloatPoint(px, py));
    }
    return out;
}

// Rotates about x1,y1 so the chord lies on the x axis, fits y = A·x² + B·x + C through the three
// points, samples along the chord and turns the samples back.
TPointXArray ParabolaPoints(double x1, double y1, double x2, double y2, double x3, double y3) {
    const TPointXArray straight{FloatPoint(x1, y1), FloatPoint(x3, y3), FloatPoint(x2, y2)};
    if (Collinear(x1, y1, x2, y2, x3, y3)) return straight;
    double alpha = VectorAngle(x2, y2, x1, y1);
    RotateAbout(x2, y2, x1, y1, -alpha);
    RotateAbout(x3, y3, x1, y1, -alpha);
    // With the through point straight above an end no parabola of this kind
    // passes all three; the turn leaves rounding noise where the difference
    // should be zero, so compare against the chord, not against 0.
    Real chord = std::fabs(Real(x2) - x1);
    if (std::min(std::fabs(Real(x3) - x1), std::fabs(Real(x3) - x2)) <= chord * 1e-9L)
        return straight;
    double A, B, C;
    if (!Solve3x3(x1 * x1, x1, 1, y1, x2 * x2, x2, 1, y2, x3 * x3, x3, 1, y3, A, B, C) ||
        !std::isfinite(A) || !std::isfinite(B) || !std::isfinite(C))
        return straight;
    TPointXArray out;
    out.reserve(100);
    // 99 intervals give 100 samples, the first and last at the chord's ends.
    Real step = (Real(x2) - x1) / 99;
    for (int i = 0; i < 100; ++i) {
        Real x = x1 + i * step;
        double px = static_cast<double>(x);
        double py = static_cast<double>(A * x * x + B * x + C);
        RotateAbout(px, py, x1, y1, alpha);
        out.push_back(FloatPoint(px, py));
    }
    return out;
}

// A cubic from (x0,y0) to (x3,y3) whose end tangents are tension·(p1 - p0) at the start and
// tension·(p3 - p2) at the end. The point count is the length of the path p0, p1, p3, p2 over 5.
// Example: lengths 20 + 60 + 20 give 20 points.
TPointXArray CurvePoints(double x0, double y0, double x1, double y1, double x2, double y2,
                         double x3, double y3, double tension) {
    int64_t n = Round(Real(Distance(x0, y0, x1, y1)) + Distance(x1, y1, x3, y3) +
                      Distance(x3, y3, x2, y2)) /
                5;
    if (n < 1) return {};
    // Too short for a curve of two points: the straight ends still connect.
    if (n == 1) return {FloatPoint(x0, y0), FloatPoint(x3, y3)};
    Real t = tension;
    auto coefficients = [t](Real p0, Real p1, Real p2, Real p3, Real(&c)[4]) {
        Real d1 = p1 - p0, d2 = p2 - p3;
        c[0] = t * d1 - t * d2 + 2 * (p0 - p3);
        c[1] = 3 * (p3 - p0) + t * d2 - 2 * t * d1;
        c[2] = t * d1;
        c[3] = p0;
    };
    Real cx[4], cy[4];
    coefficients(x0, x1, x2, x3, cx);
    coefficients(y0, y1, y2, y3, cy);
    TPointXArray out;
    out.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        // u runs from 0 to 1 inclusive, so the first and last points are the two ends.
        Real u = Real(i) / (n - 1);
        Real u2 = u * u, u3 = u2 * u;
        out.push_back({static_cast<float>(cx[0] * u3 + cx[1] * u2 + cx[2] * u + cx[3]),
                       static_cast<float>(cy[0] * u3 + cy[1] * u2 + cy[2] * u + cy[3])});
    }
    return out;
}

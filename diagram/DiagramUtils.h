#pragma once
// Geometry shared by the whole diagram engine: integer and float point and
// rectangle arithmetic, tolerance hit tests, point-array builders and the
// curve generators that turn a few handles into a polyline. All free
// functions without state.
//
// Two angle conventions live here and must not be mixed: EllipseArcPoints
// takes degrees that run clockwise on screen (y down); the radian helpers
// (VectorAngle, PolarPoint, RotateAbout, ThreePointArcPoints, ParabolaPoints,
// MapPointBySegments) use the upward y of mathematics, so their angles run
// counter-clockwise on screen.
#include "platform/Types.h"

#include <initializer_list>
#include <vector>

struct TPointX {
    float X = 0;
    float Y = 0;
    friend constexpr bool operator==(const TPointX&, const TPointX&) = default;
};

struct TRectX {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    friend constexpr bool operator==(const TRectX&, const TRectX&) = default;
};

using TPointArray = std::vector<TPoint>;
using TPointXArray = std::vector<TPointX>;

// Conversions and arithmetic.
TPointX FloatPoint(double x, double y);
TPointX PointToFloatPoint(TPoint p);
TPoint RoundFloatPoint(TPointX p);
TPoint AddPoints(TPoint p, TPoint q);
TPoint SubtractPoints(TPoint p, TPoint q);
TPointX AddFloatPoints(TPointX p, TPointX q);
TPointX SubtractFloatPoints(TPointX p, TPointX q);
TPointX ScaleFloatPoint(TPointX p, double f);
TPoint ScalePoint(TPoint p, double f);
// Halves of the coordinate sums, truncated toward zero.
TPoint MidPoint(TPoint p, TPoint q);
bool SamePoint(TPoint p, TPoint q);
bool IsZeroPoint(TPoint p);
// (100000, 100000) marks a point that has not been set yet.
TPoint UndefinedPoint();
bool IsUndefinedPoint(TPoint p);

TRectX FloatRect(float left, float top, float right, float bottom);
TRectX RectToFloatRect(const TRect& r);
TRect FloatRectToRect(const TRectX& r);
TRectX OffsetFloatRect(const TRectX& r, TPoint p);
TRect OffsetRectByPoint(const TRect& r, TPoint p);
TRect OffsetRectXY(const TRect& r, int dx, int dy);
TRect PointsRect(TPoint p, TPoint q);
TRect NormalRect(int x1, int y1, int x2, int y2);
bool IsNullRect(const TRect& r);
bool SameRect(const TRect& a, const TRect& b);
// Touching edges count as overlapping.
bool RectsOverlap(const TRect& a, const TRect& b);
// r reshaped to the aspect ratio of ref, keeping the edge it shares with ref.
// A reference with no extent along the dividing axis leaves r unchanged.
TRect FitRectToAspect(const TRect& r, const TRect& ref);

// Distances, angles and tests.
double Distance(double x1, double y1, double x2, double y2);
double PointDistance(TPoint p, TPoint q);
// Signed distance of q from the line through a and b; 0 when a = b.
double SignedLineDistance(TPoint a, TPoint b, TPoint q);
// Angle of (x, y) seen from (cx, cy), upward y, in [0, 2*pi).
double VectorAngle(double x, double y, double cx, double cy);
void PolarPoint(double cx, double cy, double r, double theta, double& x, double& y);
// Turns (x, y) by theta counter-clockwise on screen about (cx, cy).
void RotateAbout(double& x, double& y, double cx, double cy, double theta);
bool PointNearPoint(TPoint p, TPoint q, int tol);
// Right and bottom edges stay open, as for pixel membership.
bool PointInRectTolerance(const TRect& r, TPoint p, int tol);
bool PointNearVertSegment(TPoint p, int tol, double x, double y1, double y2);
bool PointNearHorzSegment(TPoint p, int tol, double y, double x1, double x2);
// Measured along the minor axis of the segment, with no tolerance along its
// major axis.
bool PointNearLine(TPoint p, int tol, double x1, double y1, double x2, double y2);
// Kind 0: both ends equal. Kind 1: y = k*x + b (mostly horizontal).
// Kind 2: x = k*y + b (mostly vertical).
int LineEquation(double x1, double y1, double x2, double y2, double& k, double& b);
bool Collinear(double x1, double y1, double x2, double y2, double x3, double y3);
// The line A*X + B*Y + C = 0 of the points equidistant from both.
void PerpBisector(double x1, double y1, double x2, double y2, double& A, double& B, double& C);
// a*X + b*Y + c = 0 and d*X + e*Y + f = 0; parallel lines give 10,000,000 for both.
void Solve2x2(double a, double b, double c, double d, double e, double f, double& X, double& Y);
// ai*A + bi*B + ci*C = di by Cramer's rule. A zero determinant returns false
// and leaves A, B, C untouched.
bool Solve3x3(double a1, double b1, double c1, double d1, double a2, double b2, double c2,
              double d2, double a3, double b3, double c3, double d3, double& A, double& B,
              double& C);
// base moved by d at right angles to p1->p2; p1 when p1 = p2.
TPointX PerpendicularOffsetPoint(TPoint p1, TPoint p2, TPoint base, double d);
// The two back corners of an arrow head of size.X wide and size.Y long
// pointing at to; to and from when the segment is empty.
void ArrowWingPoints(TPoint from, TPoint to, TPoint size, TPoint& wing1, TPoint& wing2);
// Carries q along the similarity that sends a2 to b2 and the direction a2->a1
// to b2->b1.
TPointX MapPointBySegments(TPointX q, TPointX a1, TPointX a2, TPointX b1, TPointX b2);

// Point arrays and curves.
TPointArray MakePointArray(std::initializer_list<TPoint> points);
TPointArray JoinPointArrays(const TPointArray& a, const TPointArray& b);
TPointXArray JoinFloatPointArrays(const TPointXArray& a, const TPointXArray& b);
// Points of the ellipse inscribed in the box from start to end degrees
// (clockwise on screen; start <= end). The first point appears twice.
TPointArray EllipseArcPoints(int X1, int Y1, int X2, int Y2, int start, int end, bool ascending);
// Closed outline of a rounded rectangle; X3, Y3 are the full corner ellipse size.
TPointArray RoundRectPoints(int X1, int Y1, int X2, int Y2, int X3, int Y3);
// The longest polyline ThreePointArcPoints produces.
constexpr int MaxArcPoints = 4096;
// Arc of the circle through start, through and end, from start to end on the
// side holding the through point. Nearly straight arcs (radius beyond a
// thousand times the handles' extent) come back as start, through, end.
TPointXArray ThreePointArcPoints(double x1, double y1, double x2, double y2, double x3, double y3);
// Parabola with its axis at right angles to the chord, through the three
// handles; 100 points. A system with no solution gives start, through, end.
TPointXArray ParabolaPoints(double x1, double y1, double x2, double y2, double x3, double y3);
// Cubic from P0 to P3 leaving P0 along tension*(P1 - P0) and arriving along
// tension*(P3 - P2); one point per five units of the chord sum.
TPointXArray CurvePoints(double x0, double y0, double x1, double y1, double x2, double y2,
                         double x3, double y3, double tension);

// The drawer sits in this unit too; it needs the types above first.
#include "diagram/BlockDrawer.h"

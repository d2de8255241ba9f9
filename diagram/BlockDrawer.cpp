/*
 * Maps points between a design rectangle and the block's pixel rectangle, rotates pixels about a
 * pivot with the sine and cosine that SetAngle caches, and draws shapes. Callers set DesignRect,
 * BlockRect, pivot and angle, then map, rotate and draw in that order. At angle zero shapes go
 * straight to the canvas primitives; otherwise they are turned into rotated polygons. Push and Pop
 * save and restore these settings around temporary changes.
 */
#include "diagram/BlockDrawer.h"

#include "platform/Graphics.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <numbers>

// Intermediates in extended precision; the maps store doubles and the
// rotations 32-bit floats, as every caller's pixel rounding expects.
using Real = long double;

TBlockDrawer::TBlockDrawer() {
    SetAngle(0);
}

TBlockDrawer::~TBlockDrawer() = default;

// Example: DesignRect 0..100 and BlockRect 10..210 send x = 50 to 50 / 100 * 200 + 10 = 110. A
// design of zero width would divide by zero, so every x lands on the block's left edge instead.
double TBlockDrawer::MapXF(double x) const {
    if (DesignRect.Left == DesignRect.Right) return BlockRect.Left;
    return static_cast<double>((Real(x) - DesignRect.Left) /
                                   (Real(DesignRect.Right) - DesignRect.Left) *
                                   (Real(BlockRect.Right) - BlockRect.Left) +
                               BlockRect.Left);
}

// Example: with DesignRect 0..100 and BlockRect 0..50, y = 10.6 rounds to 11 and maps to 5.5,
// where MapXF would give 5.3.
double TBlockDrawer::MapYF(double y) const {
    if (DesignRect.Top == DesignRect.Bottom) return BlockRect.Top;
    return static_cast<double>(Real(Round(Real(y) - DesignRect.Top)) /
                                   (Real(DesignRect.Bottom) - DesignRect.Top) *
                                   (Real(BlockRect.Bottom) - BlockRect.Top) +
                               BlockRect.Top);
}

int TBlockDrawer::MapX(double x) const {
    return static_cast<int>(Round(MapXF(x)));
}
int TBlockDrawer::MapY(double y) const {
    return static_cast<int>(Round(MapYF(y)));
}
TPoint TBlockDrawer::MapPoint(double x, double y) const {
    return {MapX(x), MapY(y)};
}
TPoint TBlockDrawer::MapFloatPoint(TPointX p) const {
    return MapPoint(p.X, p.Y);
}

double TBlockDrawer::UnmapXF(double x) const {
    if (BlockRect.Left == BlockRect.Right) return DesignRect.Left;
    return static_cast<double>((Real(x) - BlockRect.Left) /
                                   (Real(BlockRect.Right) - BlockRect.Left) *
                                   (Real(DesignRect.Right) - DesignRect.Left) +
                               DesignRect.Left);
}

// No rounding here, so unmapping MapYF(10.6) from the example above gives back 11, not 10.6.
double TBlockDrawer::UnmapYF(double y) const {
    if (BlockRect.Top == BlockRect.Bottom) return DesignRect.Top;
    return static_cast<double>((Real(y) - BlockRect.Top) /
                                   (Real(BlockRect.Bottom) - BlockRect.Top) *
                                   (Real(DesignRect.Bottom) - DesignRect.Top) +
                               DesignRect.Top);
}

int TBlockDrawer::UnmapX(double x) const {
    return static_cast<int>(Round(UnmapXF(x)));
}
int TBlockDrawer::UnmapY(double y) const {
    return static_cast<int>(Round(UnmapYF(y)));
}
TPoint TBlockDrawer::UnmapXY(double x, double y) const {
    return {UnmapX(x), UnmapY(y)};
}
TPoint TBlockDrawer::UnmapPoint(TPointX p) const {
    return UnmapXY(p.X, p.Y);
}

void TBlockDrawer::SetAngle(double degrees) {
    Angle = degrees;
    AngleRad = static_cast<double>(std::numbers::pi_v<long double> * degrees / 180);
    // From the stored radians, so that negating the angle negates the sine
    // exactly and UnrotateXY restores all three bit for bit.
    SinAngle = static_cast<double>(std::sin(Real(AngleRad)));
    CosAngle = static_cast<double>(std::cos(Real(AngleRad)));
}

// At angle zero the point comes back untouched, whatever the pivot. With y growing downward a
// positive angle turns clockwise: pivot (50, 50) at 90 degrees sends (100, 50) to (50, 100). The
// result is narrowed to float.
TPointX TBlockDrawer::RotateXY(double x, double y) const {
    if (Angle == 0) return FloatPoint(x, y);
    Real cx, cy;
    if (PivotKind != 0) {
        cx = PivotPoint.X;
        cy = PivotPoint.Y;
    } else {
        cx = (Real(BlockRect.Left) + BlockRect.Right) / 2;
        cy = (Real(BlockRect.Top) + BlockRect.Bottom) / 2;
    }
    Real dx = x - cx, dy = y - cy;
    return {static_cast<float>(cx + dx * CosAngle - dy * SinAngle),
            static_cast<float>(cy + dx * SinAngle + dy * CosAngle)};
}

TPoint TBlockDrawer::RotatePointXY(double x, double y) const {
    return RoundFloatPoint(RotateXY(x, y));
}

TPoint TBlockDrawer::RotatePoint(TPoint p) const {
    return RotatePointXY(p.X, p.Y);
}
TPointX TBlockDrawer::RotateFloatPoint(TPointX p) const {
    return RotateXY(p.X, p.Y);
}

// Modifies the drawer for the length of the call, hence not const; the pivot is the same one
// RotateXY uses.
TPointX TBlockDrawer::UnrotateXY(double x, double y) {
    SetAngle(-Angle);
    TPointX p = RotateXY(x, y);
    SetAngle(-Angle);
    return p;
}

TPoint TBlockDrawer::UnrotatePointXY(double x, double y) {
    return RoundFloatPoint(UnrotateXY(x, y));
}

TPoint TBlockDrawer::UnrotatePoint(TPoint p) {
    return UnrotatePointXY(p.X, p.Y);
}
TPointX TBlockDrawer::UnrotateFloatPoint(TPointX p) {
    return UnrotateXY(p.X, p.Y);
}

TPointArray TBlockDrawer::RotatePoints(const TPointArray& points) const {
    TPointArray out;
    out.reserve(points.size());
    for (TPoint p : points)
        out.push_back(RotatePoint(p));
    return out;
}

// Only the centre is rotated and rounded, so width and height never change.
TRect TBlockDrawer::RotateRectPosition(const TRect& r) const {
    TPoint c = MidPoint(r.TopLeft(), r.BottomRight());
    TPoint rc = RotatePoint(c);
    return OffsetRectXY(r, rc.X - c.X, rc.Y - c.Y);
}

// Goes through SetAngle, so the radians, sine and cosine are recomputed from the source's degrees.
void TBlockDrawer::Assign(const TBlockDrawer& source) {
    SetAngle(source.Angle);
    PivotKind = source.PivotKind;
    PivotPoint = source.PivotPoint;
    DesignRect = source.DesignRect;
    BlockRect = source.BlockRect;
    Canvas = source.Canvas;
}

void TBlockDrawer::Push() {
    auto saved = std::make_unique<TBlockDrawer>();
    saved->Assign(*this);
    SavedStates.push_back(std::move(saved));
}

// The state leaves the stack before Assign, so the depth drops by exactly one.
void TBlockDrawer::Pop() {
    if (SavedStates.empty()) ListIndexError(-1);
    std::unique_ptr<TBlockDrawer> saved = std::move(SavedStates.back());
    SavedStates.pop_back();
    Assign(*saved);
}

void TBlockDrawer::Rectangle(int X1, int Y1, int X2, int Y2) {
    if (!Canvas) return;
    if (Angle == 0) {
        // The canvas leaves out the right and bottom edges; blocks include them.
        Canvas->Rectangle(X1, Y1, X2 + 1, Y2 + 1);
        return;
    }
    // Each corner is rotated and rounded on its own; the fifth point closes the outline.
    TPointArray outline{RotatePointXY(X1, Y1), RotatePointXY(X2, Y1), RotatePointXY(X2, Y2),
                        RotatePointXY(X1, Y2), RotatePointXY(X1, Y1)};
    Canvas->Polygon(outline);
}

// A rotated ellipse is the polygon of points EllipseArcPoints gives for the full 0 to 360 sweep,
// each rotated.
void TBlockDrawer::Ellipse(int X1, int Y1, int X2, int Y2) {
    if (!Canvas) return;
    if (Angle == 0)
        Canvas->Ellipse(X1, Y1, X2 + 1, Y2 + 1);
    else
        Canvas->Polygon(RotatePoints(EllipseArcPoints(X1, Y1, X2, Y2, 0, 360, true)));
}

void TBlockDrawer::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
    if (!Canvas) return;
    if (Angle == 0)
        Canvas->RoundRect(X1, Y1, X2 + 1, Y2 + 1, X3, Y3);
    else
        Canvas->Polygon(RotatePoints(RoundRectPoints(X1, Y1, X2, Y2, X3, Y3)));
}

void TBlockDrawer::Polygon(const TPointArray& points) {
    if (!Canvas) return;
    if (Angle == 0)
        Canvas->Polygon(points);
    else
        Canvas->Polygon(RotatePoints(points));
}

void TBlockDrawer::DesignRectangle(int X1, int Y1, int X2, int Y2) {
    Rectangle(MapX(X1), MapY(Y1), MapX(X2), MapY(Y2));
}

void TBlockDrawer::DesignEllipse(int X1, int Y1, int X2, int Y2) {
    Ellipse(MapX(X1), MapY(Y1), MapX(X2), MapY(Y2));
}

// Example: DesignRect 0..100 on both axes, BlockRect 200 wide and 50 tall, corners 0 and 100, X3 =
// Y3 = 20: MapY spans 50 pixels, so cw = ch = 20 * 50 / 100 = 10, although the width scale is 2.
void TBlockDrawer::DesignRoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
    // A design rectangle with no width or height has no corner to scale.
    int cw =
        X2 == X1 ? 0 : static_cast<int>(Round(Real(X3) * (MapY(X2) - MapY(X1)) / (Real(X2) - X1)));
    int ch =
        Y2 == Y1 ? 0 : static_cast<int>(Round(Real(Y3) * (MapY(Y2) - MapY(Y1)) / (Real(Y2) - Y1)));
    RoundRect(MapX(X1), MapY(Y1), MapX(X2), MapY(Y2), cw, ch);
}

#pragma once
// Paths and regions of the GDI+-like layer, in world units (floats).
//
// A path is a list of figures. Within an open figure every new piece (line,
// arc, Bézier) is joined to the previous one by a straight segment; polygons,
// rectangles, ellipses and closed curves are whole figures of their own.
#include <memory>
#include <span>
#include <vector>

#include "platform/GpTypes.h"
#include "platform/Region.h"

namespace gp {

class Graphics;
class Pen;

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode mode = FillModeAlternate);
    ~GraphicsPath();
    GraphicsPath(const GraphicsPath& other);
    GraphicsPath& operator=(const GraphicsPath& other);

    std::unique_ptr<GraphicsPath> Clone() const { return std::make_unique<GraphicsPath>(*this); }

    FillMode GetFillMode() const { return fillMode_; }
    void SetFillMode(FillMode mode) { fillMode_ = mode; }

    // Drops every figure; the fill mode becomes alternate.
    void Reset();
    // The next piece begins a new figure; the current one stays open.
    void StartFigure();
    // Closes the current figure back to its first point.
    void CloseFigure();
    void CloseAllFigures();

    void AddLine(float x1, float y1, float x2, float y2);
    void AddLines(std::span<const PointF> points);
    // Part of the ellipse inscribed in (x, y, width, height): from startAngle
    // over sweepAngle degrees, both clockwise from the positive x axis and
    // measured as true angles about the centre; a negative sweep turns
    // counter-clockwise. Sweeps past a whole turn are cut to one.
    void AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle);
    void AddBezier(PointF p1, PointF p2, PointF p3, PointF p4);
    // 1 + 3n points: a start point, then two controls and an end per curve.
    void AddBeziers(std::span<const PointF> points);
    // Cardinal spline through the points; tension 0 gives straight lines.
    void AddCurve(std::span<const PointF> points, float tension = 0.5f);
    // Closed cardinal spline through the points, a figure of its own.
    void AddClosedCurve(std::span<const PointF> points, float tension = 0.5f);
    void AddPolygon(std::span<const PointF> points);
    void AddRectangle(const RectF& rect);
    void AddEllipse(float x, float y, float width, float height);
    void AddEllipse(const RectF& rect) { AddEllipse(rect.X, rect.Y, rect.Width, rect.Height); }
    void AddPath(const GraphicsPath& other, bool connect);

    void Transform(const Matrix& matrix);

    // Number of points defining the path (Bézier controls included).
    int GetPointCount() const;
    std::vector<PointF> GetPathPoints() const;
    bool GetLastPoint(PointF& point) const;
    // Bounds of the points after an optional transform; the pen is not
    // counted.
    RectF GetBounds(const Matrix* matrix = nullptr) const;
    // Bounds of what the pen draws along the path, mitred corners included
    // (dashes are taken as solid), in the units of the pen's width; the
    // transform applies to the points before the outline is taken.
    RectF GetBounds(const Matrix* matrix, const Pen& pen) const;

    // Whether the filled path holds the point, by the path's fill mode.
    // Open figures count as closed. No graphics object is needed.
    bool IsVisible(float x, float y) const;
    bool IsVisible(PointF p) const { return IsVisible(p.X, p.Y); }

    struct Data;
    const Data& data() const { return *d_; }

private:
    void lineToOrStart(PointF p);
    std::unique_ptr<Data> d_;
    FillMode fillMode_ = FillModeAlternate;
};

// An area in world units built from rectangles and paths.
class Region {
public:
    // The infinite region.
    Region();
    explicit Region(const RectF& rect);
    explicit Region(const GraphicsPath& path);
    ~Region();
    Region(const Region& other);
    Region& operator=(const Region& other);

    void MakeInfinite();
    void MakeEmpty();
    void Intersect(const Region& other);
    void Union(const Region& other);
    void Exclude(const Region& other);
    void Xor(const Region& other);
    void Combine(const Region& other, CombineMode mode);
    void Transform(const Matrix& matrix);
    void Translate(float dx, float dy);

    bool IsInfinite() const;
    // Empty in world units; the graphics is not needed.
    bool IsEmpty() const;
    bool IsVisible(float x, float y) const;
    // Whether the region meets the rectangle.
    bool IsVisible(const RectF& rect) const;
    // Bounds in world units; an infinite region answers a huge square.
    RectF GetBounds() const;
    // The device pixels of the region under the graphics' world transform,
    // as a GDI-like region for a canvas clip.
    TRegion GetHRGN(const Graphics& graphics) const;

    struct Data;
    Data& data() { return *d_; }
    const Data& data() const { return *d_; }

private:
    std::unique_ptr<Data> d_;
};

} // namespace gp

/*
 * Builds the paths and regions of the GDI+-like layer on QPainterPath. A GraphicsPath holds a Qt
 * path and a startNew flag. While the flag is clear, lineToOrStart joins each new piece to the
 * current point with a straight segment. Whole-figure adders set the flag again, so the next piece
 * opens a new figure. The fill mode sits beside the Qt path and only becomes a Qt fill rule when
 * ToQPath copies the path out. A Region is either infinite or a path, and Combine maps the combine
 * modes onto Qt's path boolean operations, while the free helpers turn device-space paths into
 * pixel regions.
 */
#include <QPainterPathStroker>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/GpPaint.h"
#include "platform/GpPrivate.h"
#include "platform/QtBridge.h"

namespace gp {

namespace {

constexpr double kPi = std::numbers::pi;

// The angle of the ellipse's parametric form that lands on the ray at
// `angle` degrees from the centre (both clockwise, y down).
double parametricAngle(double angle, double rx, double ry) {
    const double a = angle * kPi / 180;
    // A point on the ellipse at parameter t is (rx cos t, ry sin t), and atan2(rx sin a, ry cos a)
    // solves for the t on the ray while keeping the quadrant. Example: angle 45, rx 2, ry 1 gives
    // atan2(1.414, 0.707), about 63.43, and (2 cos t, sin t) is about (0.894, 0.894), which lies
    // on the 45 degree ray.
    return std::atan2(rx * std::sin(a), ry * std::cos(a)) * 180 / kPi;
}

// Bézier controls of a cardinal spline segment from p1 to p2 with
// neighbours p0 and p3.
std::pair<QPointF, QPointF> cardinalControls(QPointF p0, QPointF p1, QPointF p2, QPointF p3,
                                             double tension) {
    // Example: points 0, 1, 2, 3 on the x axis with tension 0.5 give controls at x 1.333 and
    // 1.667. Tension 0 puts the controls on p1 and p2, which gives a straight segment.
    const double t = tension / 3;
    return {p1 + t * (p2 - p0), p2 - t * (p3 - p1)};
}

} // namespace

GraphicsPath::GraphicsPath(FillMode mode) : d_(std::make_unique<Data>()), fillMode_(mode) {}
GraphicsPath::~GraphicsPath() = default;
// Each path owns its own Data, so editing a copy leaves the original alone.
GraphicsPath::GraphicsPath(const GraphicsPath& other)
    : d_(std::make_unique<Data>(*other.d_)), fillMode_(other.fillMode_) {}
GraphicsPath& GraphicsPath::operator=(const GraphicsPath& other) {
    if (this != &other) {
        *d_ = *other.d_;
        fillMode_ = other.fillMode_;
    }
    return *this;
}

// Data{} empties the path and sets startNew, so the next piece opens a new figure.
void GraphicsPath::Reset() {
    *d_ = Data{};
    fillMode_ = FillModeAlternate;
}

void GraphicsPath::StartFigure() {
    d_->startNew = true;
}

void GraphicsPath::CloseFigure() {
    // When startNew is set no figure is open, so there is nothing to close.
    if (!d_->startNew) d_->path.closeSubpath();
    // This is set even after a close, so the next piece starts with a move instead of joining the
    // closed figure.
    d_->startNew = true;
}

void GraphicsPath::CloseAllFigures() {
    // Qt closes only the current subpath; rebuild with every subpath closed.
    QPainterPath closed;
    const QPainterPath& p = d_->path;
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        if (e.isMoveTo()) {
            // A move begins the next figure, so the figure before it is closed first. The very
            // first move has nothing before it.
            if (i > 0) closed.closeSubpath();
            closed.moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            closed.lineTo(e.x, e.y);
        } else if (e.type == QPainterPath::CurveToElement) {
            // Qt stores a cubic as one element with the first control, followed by two data
            // elements for the second control and the end point. Hence the reads at i + 1 and i +
            // 2, and the skip past them.
            const auto c2 = p.elementAt(i + 1), end = p.elementAt(i + 2);
            closed.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            i += 2;
        }
    }
    // Closes the last figure, which no later move closes. An empty path stays empty.
    if (p.elementCount() > 0) closed.closeSubpath();
    d_->path = closed;
    d_->startNew = true;
}

// Either opens a figure at p or joins p to the current point with a straight segment. This is what
// links consecutive pieces of an open figure.
void GraphicsPath::lineToOrStart(PointF p) {
    if (d_->startNew) {
        d_->path.moveTo(p.X, p.Y);
        d_->startNew = false;
    } else {
        d_->path.lineTo(p.X, p.Y);
    }
}

void GraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
    // Example: AddLine(0,0,10,0) then AddLine(10,5,20,5) gives move (0,0), line (10,0), line
    // (10,5), line (20,5).
    lineToOrStart({x1, y1});
    d_->path.lineTo(x2, y2);
}

void GraphicsPath::AddLines(std::span<const PointF> points) {
    // With no points, both the path and the figure state stay untouched.
    if (points.empty()) return;
    lineToOrStart(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        d_->path.lineTo(points[i].X, points[i].Y);
}

void GraphicsPath::AddArc(float x, float y, float width, float height, float startAngle,
                          float sweepAngle) {
    // A degenerate box adds nothing, not even a start point.
    if (width <= 0 || height <= 0) return;
    const double sweep = std::clamp(double(sweepAngle), -360.0, 360.0);
    const double rx = width / 2.0, ry = height / 2.0;
    const double t0 = parametricAngle(startAngle, rx, ry);
    double t1 = parametricAngle(double(startAngle) + sweep, rx, ry);
    // Unwrap the end so that it turns the same way and as far as the sweep.
    const double turns = std::trunc(sweep / 360);
    // Example for a circle: start 0 with sweep -90 gives t1 -90 and a difference of -90. The floor
    // is -1, so span is 270, and the next line turns it into -90.
    double span = t1 - t0 - 360 * std::floor((t1 - t0) / 360); // 0..360
    if (sweep < 0 && span > 0) span -= 360;
    // A full turn puts the end back on the start, which would reduce to 0, so the clamped sweep is
    // used instead.
    if (std::fabs(sweep) >= 360)
        span = sweep;
    else
        span += 360 * turns;
    t1 = t0 + span;
    const QRectF box(x, y, width, height);
    const double a = t0 * kPi / 180;
    // The start point in parametric form, with y growing downwards so that rising angles turn
    // clockwise on screen.
    const QPointF start(box.center().x() + rx * std::cos(a), box.center().y() + ry * std::sin(a));
    // Qt's arcTo joins its start to the current point. Reaching that start here first lets a
    // pending new figure begin on the arc, not at the previous end.
    lineToOrStart({float(start.x()), float(start.y())});
    // Qt counts angles counter-clockwise on screen.
    d_->path.arcTo(box, -t0, -(t1 - t0));
}

void GraphicsPath::AddBezier(PointF p1, PointF p2, PointF p3, PointF p4) {
    lineToOrStart(p1);
    d_->path.cubicTo(ToQPointF(p2), ToQPointF(p3), ToQPointF(p4));
}

void GraphicsPath::AddBeziers(std::span<const PointF> points) {
    // Fewer than four points form no curve. Points beyond the last full group of three are
    // ignored: with six points, only the curve over points 1 to 3 is added.
    if (points.size() < 4) return;
    lineToOrStart(points[0]);
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        d_->path.cubicTo(ToQPointF(points[i]), ToQPointF(points[i + 1]), ToQPointF(points[i + 2]));
}

void GraphicsPath::AddCurve(std::span<const PointF> points, float tension) {
    const size_t n = points.size();
    if (n < 2) return;
    lineToOrStart(points[0]);
    for (size_t i = 0; i + 1 < n; ++i) {
        // The ends have no outer neighbour, so the end point itself is used: p0 is points[0] on
        // the first segment and p3 is points[n - 1] on the last. With two points, both rules apply
        // to the single segment.
        const QPointF p0 = ToQPointF(points[i == 0 ? 0 : i - 1]);
        const QPointF p3 = ToQPointF(points[std::min(i + 2, n - 1)]);
        auto [c1, c2] =
            cardinalControls(p0, ToQPointF(points[i]), ToQPointF(points[i + 1]), p3, tension);
        // The figure stays open, so a following piece joins the last point.
        d_->path.cubicTo(c1, c2, ToQPointF(points[i + 1]));
    }
}

void GraphicsPath::AddClosedCurve(std::span<const PointF> points, float tension) {
    const size_t n = points.size();
    if (n < 2) return;
    // Always a move, so a closed curve never joins the figure before it.
    d_->path.moveTo(ToQPointF(points[0]));
    // Adds n segments, the last running from points[n - 1] back to points[0], with the neighbours
    // wrapping round. Example: n = 3 and i = 2 use points 1, 2, 0 and 1.
    for (size_t i = 0; i < n; ++i) {
        const QPointF p0 = ToQPointF(points[(i + n - 1) % n]);
        const QPointF p1 = ToQPointF(points[i]);
        const QPointF p2 = ToQPointF(points[(i + 1) % n]);
        const QPointF p3 = ToQPointF(points[(i + 2) % n]);
        auto [c1, c2] = cardinalControls(p0, p1, p2, p3, tension);
        d_->path.cubicTo(c1, c2, p2);
    }
    d_->path.closeSubpath();
    // The figure is closed, so the next piece must start a new one.
    d_->startNew = true;
}

void GraphicsPath::AddPolygon(std::span<const PointF> points) {
    // One point or none adds nothing.
    if (points.size() < 2) return;
    d_->path.moveTo(ToQPointF(points[0]));
    for (size_t i = 1; i < points.size(); ++i)
        d_->path.lineTo(ToQPointF(points[i]));
    d_->path.closeSubpath();
    d_->startNew = true;
}

void GraphicsPath::AddRectangle(const RectF& r) {
    // Corners run from (X, Y) through the right, far and lower corners; AddPolygon makes them a
    // closed figure of its own.
    const PointF corners[4] = {
        {r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X + r.Width, r.Y + r.Height}, {r.X, r.Y + r.Height}};
    AddPolygon(corners);
}

void GraphicsPath::AddEllipse(float x, float y, float width, float height) {
    // startNew keeps the next piece from being joined to the ellipse.
    d_->path.addEllipse(QRectF(x, y, width, height));
    d_->startNew = true;
}

void GraphicsPath::AddPath(const GraphicsPath& other, bool connect) {
    const QPainterPath& p = other.d_->path;
    if (p.elementCount() == 0) return;
    // Joins only when asked and when this path has an open figure. A line runs from the current
    // point to the other path's first point, then connectPath continues the other's first figure
    // from there. Otherwise the other's figures are appended separately.
    if (connect && !d_->startNew) {
        QPainterPath q = p;
        const auto e = q.elementAt(0);
        d_->path.lineTo(e.x, e.y);
        d_->path.connectPath(q);
    } else {
        d_->path.addPath(p);
    }
    // Takes the other path's state: if its last figure is open, the next piece here continues from
    // its last point.
    d_->startNew = other.d_->startNew;
}

void GraphicsPath::Transform(const Matrix& matrix) {
    // Maps every stored point, Bézier controls included. The figure state is untouched.
    d_->path = ToQTransform(matrix).map(d_->path);
}

int GraphicsPath::GetPointCount() const {
    // Counts Qt elements, so each cubic adds three and each figure start adds one. Example:
    // AddBezier on an empty path gives 4.
    return d_->path.elementCount();
}

std::vector<PointF> GraphicsPath::GetPathPoints() const {
    std::vector<PointF> r;
    r.reserve(d_->path.elementCount());
    // Points come in element order with controls included; no point types are reported.
    for (int i = 0; i < d_->path.elementCount(); ++i) {
        const auto e = d_->path.elementAt(i);
        r.push_back({float(e.x), float(e.y)});
    }
    return r;
}

bool GraphicsPath::GetLastPoint(PointF& point) const {
    // An empty path answers false and leaves point unchanged.
    if (d_->path.elementCount() == 0) return false;
    const auto e = d_->path.elementAt(d_->path.elementCount() - 1);
    point = {float(e.x), float(e.y)};
    return true;
}

RectF GraphicsPath::GetBounds(const Matrix* matrix) const {
    if (d_->path.elementCount() == 0) return {};
    // The transform applies to a copy; the stored points stay as they are.
    const QPainterPath p = matrix ? ToQTransform(*matrix).map(d_->path) : d_->path;
    return FromQRectF(p.boundingRect());
}

RectF GraphicsPath::GetBounds(const Matrix* matrix, const Pen& pen) const {
    if (d_->path.elementCount() == 0) return {};
    const QPainterPath p = matrix ? ToQTransform(*matrix).map(d_->path) : d_->path;
    // The outline of the graphics' own stroke: flat caps, mitred joins.
    QPainterPathStroker stroker;
    // Uses the absolute pen width with a floor of 0.001, so a zero-width pen still yields an
    // outline.
    stroker.setWidth(std::max(std::fabs(pen.GetWidth()), 1e-3f));
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(pen.GetMiterLimit());
    // The path's own bounds are united in, so the result is never smaller than the path itself.
    return FromQRectF(stroker.createStroke(p).boundingRect().united(p.boundingRect()));
}

bool GraphicsPath::IsVisible(float x, float y) const {
    // ToQPath turns the fill mode into Qt's fill rule before the test.
    return ToQPath(*this).contains(QPointF(x, y));
}

QPainterPath ToQPath(const GraphicsPath& path) {
    QPainterPath p = path.data().path;
    // Winding maps to Qt's winding fill; alternate, and any other value, map to odd-even.
    p.setFillRule(path.GetFillMode() == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return p;
}

QPainterPath InfinitePath() {
    QPainterPath p;
    // A square centred on the origin, 8388608 units wide, spanning -4194304 to 4194304 on both
    // axes.
    p.addRect(QRectF(-4194304.0, -4194304.0, 8388608.0, 8388608.0));
    return p;
}

QRegion PathToQRegion(const QPainterPath& path) {
    QRegion r;
    const Qt::FillRule rule = path.fillRule();
    // toPolygon rounds each figure to whole pixels, with curves flattened. Under odd-even the
    // pieces are xored so that overlaps cancel; under winding they are united.
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        const QRegion piece(poly.toPolygon(), rule);
        r = rule == Qt::OddEvenFill ? r.xored(piece) : r.united(piece);
    }
    return r;
}

TRegion ToTRegion(const QRegion& pixels, const QPainterPath& outline) {
    TRegion r;
    // The region is ours and freshly made; its data is a private copy.
    auto& d = const_cast<TRegion::Data&>(r.data());
    d.region = pixels;
    d.path = outline;
    // Marks that the outline is kept alongside the pixels.
    d.hasPath = true;
    return r;
}

// ---------------------------------------------------------------------------

Region::Region() : d_(std::make_unique<Data>()) {}
Region::Region(const RectF& rect) : d_(std::make_unique<Data>()) {
    d_->infinite = false;
    // normalized turns a negative width or height into a positive rectangle over the same area.
    d_->path.addRect(ToQRectF(rect).normalized());
}
Region::Region(const GraphicsPath& path) : d_(std::make_unique<Data>()) {
    d_->infinite = false;
    // The path is copied with its fill mode already set as the Qt fill rule.
    d_->path = ToQPath(path);
}
Region::~Region() = default;
Region::Region(const Region& other) : d_(std::make_unique<Data>(*other.d_)) {}
Region& Region::operator=(const Region& other) {
    if (this != &other) *d_ = *other.d_;
    return *this;
}

// Data{} is the infinite state, with an empty path.
void Region::MakeInfinite() {
    *d_ = Data{};
}
void Region::MakeEmpty() {
    d_->infinite = false;
    // An empty region is finite and has no path.
    d_->path = QPainterPath();
}

void Region::Combine(const Region& other, CombineMode mode) {
    // Both operands are taken before the switch because some cases overwrite *d_. An infinite side
    // becomes InfinitePath's huge square.
    const QPainterPath a = d_->infinite ? InfinitePath() : d_->path;
    const QPainterPath b = other.d_->infinite ? InfinitePath() : other.d_->path;
    switch (mode) {
    case CombineModeReplace:
        *d_ = *other.d_;
        return;
    case CombineModeIntersect:
        // An infinite region intersected with anything becomes the other region. A finite region
        // intersected with the infinite one stays as it is.
        if (d_->infinite)
            *d_ = *other.d_;
        else if (!other.d_->infinite)
            d_->path = a.intersected(b);
        return;
    case CombineModeUnion:
        // Anything united with the infinite region becomes infinite. An infinite region united
        // with a finite one is unchanged.
        if (other.d_->infinite)
            *d_ = *other.d_;
        else if (!d_->infinite)
            d_->path = a.united(b);
        return;
    case CombineModeXor:
        // Computed as union minus intersection. Here and below an infinite side is the huge
        // square, so the result is finite: infinite Exclude rect gives the square with a hole.
        d_->path = a.united(b).subtracted(a.intersected(b));
        break;
    case CombineModeExclude:
        d_->path = a.subtracted(b);
        break;
    case CombineModeComplement:
        // Keeps what the other region covers and this one does not.
        d_->path = b.subtracted(a);
        break;
    }
    d_->infinite = false;
}

void Region::Intersect(const Region& other) {
    Combine(other, CombineModeIntersect);
}
void Region::Union(const Region& other) {
    Combine(other, CombineModeUnion);
}
void Region::Exclude(const Region& other) {
    Combine(other, CombineModeExclude);
}
void Region::Xor(const Region& other) {
    Combine(other, CombineModeXor);
}

void Region::Transform(const Matrix& matrix) {
    // The infinite region stays infinite under any transform or translation.
    if (!d_->infinite) d_->path = ToQTransform(matrix).map(d_->path);
}
void Region::Translate(float dx, float dy) {
    if (!d_->infinite) d_->path.translate(dx, dy);
}

bool Region::IsInfinite() const {
    return d_->infinite;
}
bool Region::IsEmpty() const {
    // A path whose bounding box has zero width or height counts as empty, such as a region built
    // from a zero-width rectangle. The infinite region is never empty.
    return !d_->infinite && (d_->path.isEmpty() || d_->path.boundingRect().isEmpty());
}
bool Region::IsVisible(float x, float y) const {
    return d_->infinite || d_->path.contains(QPointF(x, y));
}
bool Region::IsVisible(const RectF& rect) const {
    if (d_->infinite) return true;
    QPainterPath r;
    // Normalised so that a negative-size rectangle is tested over the same area.
    r.addRect(ToQRectF(rect).normalized());
    return d_->path.intersects(r);
}
RectF Region::GetBounds() const {
    // The infinite region answers the bounds of InfinitePath's square.
    return FromQRectF(d_->infinite ? InfinitePath().boundingRect() : d_->path.boundingRect());
}

} // namespace gp

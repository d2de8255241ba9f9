/*
 * TRegion keeps two forms in Data: a QRegion of pixels clamped to ±32768 and, when hasPath is set,
 * an odd-even QPainterPath of the exact outline. The rectangle and polygon constructors build
 * both; the default one has neither. Intersected and United combine each form, keeping a path only
 * when both sides have one. Contains consults the path only far from the origin, Bounds prefers
 * it, and equality compares pixels alone. A moved-from region reads as empty.
 */
#include "platform/Region.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/PolygonFill.h"
#include "platform/QtBridge.h"

namespace {

// Devices never reach this far; pixel sets are kept inside it.
constexpr int32_t kReach = 1 << 15;

QRegion polygonPixels(std::span<const TPoint> pts) {
    // PolygonBands yields rectangles of filled pixels cut to the reach; setRects is skipped when
    // there are none.
    const std::vector<TRect> bands = PolygonBands(pts, TRect(-kReach, -kReach, kReach, kReach));
    std::vector<QRect> rects;
    rects.reserve(bands.size());
    for (const TRect& r : bands)
        rects.emplace_back(r.Left, r.Top, r.Width(), r.Height());
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}

QRect clampedRect(const TRect& r) {
    // 64-bit, so the width cannot overflow: Left -100000 and Right 10 become a 32778-wide
    // rectangle starting at -32768.
    const int64_t l = std::clamp<int64_t>(r.Left, -kReach, kReach);
    const int64_t t = std::clamp<int64_t>(r.Top, -kReach, kReach);
    const int64_t rt = std::clamp<int64_t>(r.Right, -kReach, kReach);
    const int64_t b = std::clamp<int64_t>(r.Bottom, -kReach, kReach);
    if (rt <= l || b <= t) return {};
    return QRect(int(l), int(t), int(rt - l), int(b - t));
}

} // namespace

TRegion::TRegion() : d_(std::make_unique<Data>()) {
    d_->path.setFillRule(Qt::OddEvenFill);
}

TRegion::TRegion(const TRect& r) : TRegion() {
    d_->hasPath = true;
    // An empty rectangle still marks hasPath, with an empty path, so Bounds answers from it.
    if (IsRectEmpty(r)) return;
    // Widths in double avoid int overflow for rectangles spanning most of the int range.
    d_->path.addRect(QRectF(r.Left, r.Top, double(r.Right) - r.Left, double(r.Bottom) - r.Top));
    d_->region = QRegion(clampedRect(r));
}

TRegion::TRegion(std::span<const TPoint> polygon) : TRegion() {
    d_->hasPath = true;
    // Fewer than three points enclose nothing and give an empty region.
    if (polygon.size() < 3) return;
    QPolygonF poly;
    poly.reserve(qsizetype(polygon.size()) + 1);
    for (const TPoint& p : polygon)
        poly.append(QPointF(p.X, p.Y));
    poly.append(poly.front());
    d_->path.addPolygon(poly);
    d_->region = polygonPixels(polygon);
}

TRegion::TRegion(const TRegion& other) : d_(std::make_unique<Data>(*other.d_)) {}
TRegion::TRegion(TRegion&& other) noexcept : d_(std::move(other.d_)) {}
TRegion& TRegion::operator=(const TRegion& other) {
    if (this != &other) d_ = std::make_unique<Data>(*other.d_);
    return *this;
}
TRegion& TRegion::operator=(TRegion&& other) noexcept {
    d_ = std::move(other.d_);
    return *this;
}
TRegion::~TRegion() = default;

// A moved-from region behaves as an empty one.
static const TRegion::Data& dataOf(const std::unique_ptr<TRegion::Data>& d) {
    static const TRegion::Data empty;
    return d ? *d : empty;
}

bool TRegion::IsEmpty() const {
    // Emptiness follows Bounds, so a path region is judged by its outline even beyond the reach.
    return IsRectEmpty(Bounds());
}

// Pixels belong when their centre lies inside, as filling decides; near
// the origin the pixel set answers, so hit tests and clipping agree.
bool TRegion::Contains(TPoint p) const {
    const Data& d = dataOf(d_);
    // Strict bounds: for X = 32768, when a path exists, the pixel centre 32768.5 is tested against
    // the path instead of the pixel set.
    const bool near = p.X > -kReach && p.X < kReach && p.Y > -kReach && p.Y < kReach;
    if (d.hasPath && !near) return d.path.contains(QPointF(p.X + 0.5, p.Y + 0.5));
    return d.region.contains(QPoint(p.X, p.Y));
}

TRect TRegion::Bounds() const {
    const Data& d = dataOf(d_);
    if (!d.hasPath) {
        const QRect b = d.region.boundingRect();
        if (b.isEmpty()) return {};
        return {b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    }
    const QRectF b = d.path.boundingRect();
    if (b.isEmpty()) return {};
    // Gives the first pixel whose centre lies at or beyond v. An edge at 2.0 gives ceil(1.5) = 2,
    // an edge at 2.3 gives ceil(1.8) = 2 (centre 2.5), and a right edge at 5.0 gives 5, which is
    // excluded.
    auto first = [](double v) {
        return int32_t(std::clamp(std::ceil(v - 0.5), -2147483648.0, 2147483647.0));
    };
    const TRect r(first(b.left()), first(b.top()), first(b.right()), first(b.bottom()));
    return IsRectEmpty(r) ? TRect{} : r;
}

void TRegion::Offset(int dx, int dy) {
    if (!d_) d_ = std::make_unique<Data>();
    d_->path.translate(dx, dy);
    d_->region.translate(dx, dy);
}

TRegion TRegion::Intersected(const TRegion& other) const {
    const Data &a = dataOf(d_), &b = dataOf(other.d_);
    TRegion r;
    r.d_->region = a.region.intersected(b.region);
    // Without a path on both sides, the result answers from pixels alone.
    r.d_->hasPath = a.hasPath && b.hasPath;
    if (r.d_->hasPath) r.d_->path = a.path.intersected(b.path);
    return r;
}

TRegion TRegion::Intersected(const TRect& rect) const {
    return Intersected(TRegion(rect));
}

TRegion TRegion::United(const TRegion& other) const {
    const Data &a = dataOf(d_), &b = dataOf(other.d_);
    TRegion r;
    r.d_->region = a.region.united(b.region);
    r.d_->hasPath = a.hasPath && b.hasPath;
    if (r.d_->hasPath) r.d_->path = a.path.united(b.path);
    return r;
}

bool TRegion::operator==(const TRegion& other) const {
    // Regions differing only beyond the reach compare equal.
    return dataOf(d_).region == dataOf(other.d_).region;
}

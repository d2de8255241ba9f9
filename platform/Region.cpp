#include "platform/Region.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "platform/QtBridge.h"

// Kept as an outline, never as a list of scan lines: a polygon a few
// thousand pixels tall costs no more than its corners, however large the
// zoom, and hit tests are a crossing count.

TRegion::TRegion() : d_(std::make_unique<Data>()) {
    d_->path.setFillRule(Qt::OddEvenFill);
}

TRegion::TRegion(const TRect& r) : TRegion() {
    if (!IsRectEmpty(r))
        d_->path.addRect(QRectF(r.Left, r.Top, double(r.Right) - r.Left, double(r.Bottom) - r.Top));
}

TRegion::TRegion(std::span<const TPoint> polygon) : TRegion() {
    if (polygon.size() < 3) return;
    QPolygonF poly;
    poly.reserve(qsizetype(polygon.size()) + 1);
    for (const TPoint& p : polygon)
        poly.append(QPointF(p.X, p.Y));
    poly.append(poly.front());
    d_->path.addPolygon(poly);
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
static const QPainterPath& pathOf(const std::unique_ptr<TRegion::Data>& d) {
    static const QPainterPath empty;
    return d ? d->path : empty;
}

bool TRegion::IsEmpty() const {
    return IsRectEmpty(Bounds());
}

// Pixels belong when their centre lies inside, as filling decides.
bool TRegion::Contains(TPoint p) const {
    return pathOf(d_).contains(QPointF(p.X + 0.5, p.Y + 0.5));
}

TRect TRegion::Bounds() const {
    const QRectF b = pathOf(d_).boundingRect();
    if (b.isEmpty()) return {};
    auto first = [](double v) {
        return int32_t(std::clamp(std::ceil(v - 0.5), -2147483648.0, 2147483647.0));
    };
    const TRect r(first(b.left()), first(b.top()), first(b.right()), first(b.bottom()));
    return IsRectEmpty(r) ? TRect{} : r;
}

void TRegion::Offset(int dx, int dy) {
    if (!d_) d_ = std::make_unique<Data>();
    d_->path.translate(dx, dy);
}

TRegion TRegion::Intersected(const TRegion& other) const {
    TRegion r;
    r.d_->path = pathOf(d_).intersected(pathOf(other.d_));
    return r;
}

TRegion TRegion::Intersected(const TRect& rect) const {
    return Intersected(TRegion(rect));
}

TRegion TRegion::United(const TRegion& other) const {
    TRegion r;
    r.d_->path = pathOf(d_).united(pathOf(other.d_));
    return r;
}

#include "platform/Region.h"

#include <QPolygon>

#include "platform/QtBridge.h"

TRegion::TRegion() : d_(std::make_unique<Data>()) {}

TRegion::TRegion(const TRect& r) : TRegion() {
    if (!IsRectEmpty(r)) d_->region = QRegion(r.Left, r.Top, r.Width(), r.Height());
}

TRegion::TRegion(std::span<const TPoint> polygon) : TRegion() {
    if (polygon.size() < 3) return;
    QPolygon poly;
    poly.reserve(qsizetype(polygon.size()));
    for (const TPoint& p : polygon)
        poly.append(QPoint(p.X, p.Y));
    d_->region = QRegion(poly, Qt::OddEvenFill);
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
static const QRegion& regionOf(const std::unique_ptr<TRegion::Data>& d) {
    static const QRegion empty;
    return d ? d->region : empty;
}

bool TRegion::IsEmpty() const {
    return regionOf(d_).isEmpty();
}
bool TRegion::Contains(TPoint p) const {
    return regionOf(d_).contains(QPoint(p.X, p.Y));
}

TRect TRegion::Bounds() const {
    const QRect b = regionOf(d_).boundingRect();
    if (b.isEmpty()) return {};
    return {b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
}

void TRegion::Offset(int dx, int dy) {
    if (!d_) d_ = std::make_unique<Data>();
    d_->region.translate(dx, dy);
}

TRegion TRegion::Intersected(const TRegion& other) const {
    TRegion r;
    r.d_->region = regionOf(d_).intersected(regionOf(other.d_));
    return r;
}

TRegion TRegion::Intersected(const TRect& rect) const {
    return Intersected(TRegion(rect));
}

TRegion TRegion::United(const TRegion& other) const {
    TRegion r;
    r.d_->region = regionOf(d_).united(regionOf(other.d_));
    return r;
}

bool TRegion::operator==(const TRegion& other) const {
    return regionOf(d_) == regionOf(other.d_);
}

#include "platform/Canvas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/Bitmap.h"
#include "platform/PolygonFill.h"
#include "platform/QtBridge.h"
#include "platform/SysUtils.h"

// ---------------------------------------------------------------------------
// Device: the image a canvas draws on and the one painter open on it.

namespace {
// Text is measured many times per paint (word wrap); the Qt font and its
// metrics are kept until the canvas font changes.
struct FontCache {
    TFont key;
    QFont font;
    std::optional<QFontMetrics> metrics;

    const QFontMetrics& get(const TFont& f) {
        if (!metrics || !(key == f)) {
            key.Assign(&f);
            font = ToQFont(f);
            metrics.emplace(font);
        }
        return *metrics;
    }
};
} // namespace

struct TCanvas::Device {
    QImage* image = nullptr;
    // A device without pixels to read back (a metafile being recorded).
    QPaintDevice* other = nullptr;
    std::unique_ptr<QPainter> painter;
    FontCache fonts;

    bool usable() const { return (image && !image->isNull()) || other; }
    QPainter* begin() {
        if (!usable()) return nullptr;
        if (!painter) {
            auto p = std::make_unique<QPainter>();
            if (!p->begin(image ? static_cast<QPaintDevice*>(image) : other)) return nullptr;
            painter = std::move(p);
        }
        return painter.get();
    }
    void end() {
        if (painter) {
            painter->end();
            painter.reset();
        }
    }
};

void TCanvasAccess::Bind(TCanvas& canvas, QImage* image) {
    // The inverting pen modes need opaque 32-bit pixels to keep their data.
    if (image && !image->isNull() && image->format() != QImage::Format_RGB32)
        throw std::invalid_argument("canvas device must be a Format_RGB32 image");
    canvas.device_->end();
    canvas.device_->image = image;
    canvas.device_->other = nullptr;
}

void TCanvasAccess::BindDevice(TCanvas& canvas, QPaintDevice* device) {
    canvas.device_->end();
    canvas.device_->image = nullptr;
    canvas.device_->other = device;
}

QPainter* TCanvasAccess::Painter(TCanvas& canvas) {
    return canvas.device_->begin();
}

void TCanvasAccess::EndPainting(TCanvas& canvas) {
    canvas.device_->end();
}

QColor ToQColor(TColor color) {
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QFont ToQFont(const TFont& font) {
    QFont f(QString::fromStdString(font.Name()));
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferOutline));
    if (font.Pitch() == fpFixed) f.setStyleHint(QFont::Monospace);
    f.setBold(font.Style().Contains(fsBold));
    f.setItalic(font.Style().Contains(fsItalic));
    f.setUnderline(font.Style().Contains(fsUnderline));
    f.setStrikeOut(font.Style().Contains(fsStrikeOut));
    // Sizes beyond any screen or page are cut, so a wild document value
    // cannot ask the font engine for gigantic glyphs.
    constexpr int64_t largest = 16384;
    int64_t height = font.Height();
    if (height == 0) height = -MulDiv(8, TFont::PixelsPerInch, 72);
    if (height < 0) {
        // Negative: the em height, which is what Qt calls the pixel size.
        f.setPixelSize(int(std::min(-height, largest)));
    } else {
        // Positive: the whole cell (ascent + descent); scale from a probe.
        const int probe = 100;
        f.setPixelSize(probe);
        const int cell = std::max(1, QFontMetrics(f).height());
        const int64_t size = Round(static_cast<long double>(height) * probe / cell);
        f.setPixelSize(int(std::clamp<int64_t>(size, 1, largest)));
    }
    return f;
}

// ---------------------------------------------------------------------------
// Pixel helpers.

namespace {

// Cosmetic pen patterns of GDI, in pixels on / off, repeating.
struct DashPattern {
    const int* runs = nullptr;
    int count = 0;
};

DashPattern patternOf(TPenStyle style) {
    static const int dash[] = {18, 6};
    static const int dot[] = {3, 3};
    static const int dashDot[] = {9, 6, 3, 6};
    static const int dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
    case psDash:
        return {dash, 2};
    case psDot:
        return {dot, 2};
    case psDashDot:
        return {dashDot, 4};
    case psDashDotDot:
        return {dashDotDot, 6};
    default:
        return {};
    }
}

// Which pixels of a cosmetic pen's path are drawn, by their index along the
// path; a solid pen draws them all.
class PatternMask {
public:
    explicit PatternMask(DashPattern p) {
        for (int r = 0; r < p.count; ++r)
            for (int k = 0; k < p.runs[r]; ++k)
                on_.push_back(r % 2 == 0);
    }
    bool on(int64_t index) const { return on_.empty() || on_[size_t(index % int64_t(on_.size()))]; }

private:
    std::vector<bool> on_;
};

// Where pixels may land: the device, so that far-off coordinates cost
// nothing (the painter applies the finer clip region).
struct PixelBounds {
    int left, top, right, bottom; // right and bottom excluded
    bool contains(int64_t x, int64_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// Smallest i in [lo, hi] with f(i) >= v (hi + 1 when none), f non-decreasing.
template <typename F> int64_t firstAtLeast(int64_t lo, int64_t hi, __int128 v, F f) {
    int64_t a = lo, b = hi + 1;
    while (a < b) {
        const int64_t m = a + (b - a) / 2;
        if (f(m) >= v)
            b = m;
        else
            a = m + 1;
    }
    return a;
}

// The pixels of a line from a to b with b itself left out, the i-th of
// them drawn when mask.on(base + i); only those inside bounds are kept.
// Returns the number of pixels of the whole line, for the next segment's
// base.
int64_t appendLine(std::vector<QPoint>& out, TPoint a, TPoint b, const PixelBounds& bounds,
                   const PatternMask& mask, int64_t base) {
    const int64_t dx = int64_t(b.X) - a.X, dy = int64_t(b.Y) - a.Y;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t n = std::max(adx, ady);
    if (n == 0) return 0;
    const bool xMajor = adx >= ady;
    const int64_t major0 = xMajor ? a.X : a.Y, minor0 = xMajor ? a.Y : a.X;
    const int64_t sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t dMinor = xMajor ? ady : adx;
    // Minor offset of pixel i: nearest to the exact line, halves toward b.
    auto minorOf = [&](int64_t i) -> __int128 {
        return (__int128(2) * i * dMinor + n) / (__int128(2) * n);
    };
    const int64_t majLo = xMajor ? bounds.left : bounds.top;
    const int64_t majHi = (xMajor ? bounds.right : bounds.bottom) - 1;
    const int64_t minLo = xMajor ? bounds.top : bounds.left;
    const int64_t minHi = (xMajor ? bounds.bottom : bounds.right) - 1;
    // Steps whose major coordinate lies inside.
    int64_t i0 = sMajor > 0 ? majLo - major0 : major0 - majHi;
    int64_t i1 = sMajor > 0 ? majHi - major0 : major0 - majLo;
    i0 = std::max<int64_t>(i0, 0);
    i1 = std::min<int64_t>(i1, n - 1);
    if (i0 > i1) return n;
    // Then those whose minor coordinate does; the offset only grows with i.
    const __int128 offLo = sMinor > 0 ? minLo - minor0 : minor0 - minHi;
    const __int128 offHi = sMinor > 0 ? minHi - minor0 : minor0 - minLo;
    const int64_t j0 = firstAtLeast(i0, i1, offLo, minorOf);
    const int64_t j1 = firstAtLeast(i0, i1, offHi + 1, minorOf) - 1;
    for (int64_t i = j0; i <= j1; ++i)
        if (mask.on(base + i)) {
            const int64_t major = major0 + sMajor * i;
            const int64_t minor = minor0 + sMinor * int64_t(minorOf(i));
            out.emplace_back(int(xMajor ? major : minor), int(xMajor ? minor : major));
        }
    return n;
}

// Border pixels of [l, r) x [t, b), each once, counted clockwise from the
// top-left corner for the pen pattern, so that an inverting pen toggles
// every border pixel exactly once.
std::vector<QPoint> borderPixels(int64_t l, int64_t t, int64_t r, int64_t b,
                                 const PixelBounds& bounds, const PatternMask& mask) {
    std::vector<QPoint> out;
    if (r <= l || b <= t) return out;
    auto put = [&](int64_t x, int64_t y, int64_t index) {
        if (bounds.contains(x, y) && mask.on(index)) out.emplace_back(int(x), int(y));
    };
    const int64_t bl = std::max<int64_t>(l, bounds.left), br = std::min<int64_t>(r, bounds.right);
    const int64_t bt = std::max<int64_t>(t, bounds.top), bb = std::min<int64_t>(b, bounds.bottom);
    const int64_t w = r - l, h = b - t;
    // Top row, left to right.
    for (int64_t x = bl; x < br; ++x)
        put(x, t, x - l);
    // Right column, downwards.
    for (int64_t y = std::max(bt, t + 1); y < bb; ++y)
        put(r - 1, y, w + (y - t - 1));
    // Bottom row, right to left.
    if (h > 1)
        for (int64_t x = std::min(br, r - 1) - 1; x >= bl; --x)
            put(x, b - 1, w + h - 1 + (r - 2 - x));
    // Left column, upwards.
    if (w > 1)
        for (int64_t y = std::min(bb, b - 1) - 1; y > t && y >= bt; --y)
            put(l, y, 2 * w + h - 2 + (b - 2 - y));
    return out;
}

// Composition for a pen mode; false for pmNop (nothing to draw).
bool applyMode(QPainter* p, TPenMode mode) {
    using CM = QPainter::CompositionMode;
    static const CM modes[] = {
        CM::RasterOp_ClearDestination,           // pmBlack
        CM::RasterOp_SetDestination,             // pmWhite
        CM::CompositionMode_Destination,         // pmNop, never drawn
        CM::RasterOp_NotDestination,             // pmNot
        CM::CompositionMode_SourceOver,          // pmCopy (keeps hatch gaps see-through)
        CM::RasterOp_NotSource,                  // pmNotCopy
        CM::RasterOp_SourceOrNotDestination,     // pmMergePenNot
        CM::RasterOp_SourceAndNotDestination,    // pmMaskPenNot
        CM::RasterOp_NotSourceOrDestination,     // pmMergeNotPen
        CM::RasterOp_NotSourceAndDestination,    // pmMaskNotPen
        CM::RasterOp_SourceOrDestination,        // pmMerge
        CM::RasterOp_NotSourceAndNotDestination, // pmNotMerge
        CM::RasterOp_SourceAndDestination,       // pmMask
        CM::RasterOp_NotSourceOrNotDestination,  // pmNotMask
        CM::RasterOp_SourceXorDestination,       // pmXor
        CM::RasterOp_NotSourceXorDestination,    // pmNotXor
    };
    if (mode == pmNop || mode > pmNotXor) return false;
    p->setCompositionMode(modes[mode]);
    return true;
}

// 8x8 hatch cell: which pixels carry the brush colour.
bool hatchBit(TBrushStyle style, int x, int y) {
    const bool h = y == 0, v = x == 0, f = x == y, b = x + y == 7;
    switch (style) {
    case bsHorizontal:
        return h;
    case bsVertical:
        return v;
    case bsFDiagonal:
        return f;
    case bsBDiagonal:
        return b;
    case bsCross:
        return h || v;
    case bsDiagCross:
        return f || b;
    default:
        return true;
    }
}

} // namespace

namespace {
// Everything a drawing call needs: the painter in the canvas's own state for
// the call, put back as it was afterwards.
class PaintScope {
public:
    PaintScope(TCanvas& canvas, QPainter* p) : canvas_(canvas), p_(p) {
        if (!p_) return;
        p_->save();
        p_->resetTransform();
        p_->setRenderHint(QPainter::Antialiasing, false);
        p_->setRenderHint(QPainter::TextAntialiasing, false);
        p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p_->setOpacity(1.0);
        p_->setBackgroundMode(Qt::TransparentMode);
        p_->setBrushOrigin(0, 0);
        p_->setPen(Qt::NoPen);
        p_->setBrush(Qt::NoBrush);
        p_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (canvas.HasClipRegion())
            p_->setClipRegion(canvas.ClipRegion()->data().region);
        else
            p_->setClipping(false);
    }
    ~PaintScope() {
        if (p_) p_->restore();
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    QPainter* operator->() const { return p_; }
    QPainter* painter() const { return p_; }

    // The brush as Qt paints it, or NoBrush for a clear one.
    QBrush brush() const {
        const TBrush& b = *canvas_.Brush();
        if (b.Style() == bsClear) return Qt::NoBrush;
        const QColor c = ToQColor(b.Color());
        if (b.Style() == bsSolid) return QBrush(c);
        QImage cell(8, 8, QImage::Format_ARGB32);
        const QColor back =
            canvas_.BkMode() == bkOpaque ? ToQColor(canvas_.BkColor()) : QColor(0, 0, 0, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                cell.setPixelColor(x, y, hatchBit(b.Style(), x, y) ? c : back);
        return QBrush(cell);
    }
    bool hasBrush() const { return canvas_.Brush()->Style() != bsClear; }

    // Pen facts as GDI sees them.
    bool penVisible() const { return canvas_.Pen()->Style() != psClear; }
    int penWidth() const { return std::max(1, canvas_.Pen()->Width()); }
    bool cosmetic() const { return penWidth() == 1; }
    QColor penColor() const { return ToQColor(canvas_.Pen()->Color()); }
    // Wide pens draw solid whatever their style, as GDI's do.
    DashPattern pattern() const {
        return cosmetic() ? patternOf(canvas_.Pen()->Style()) : DashPattern{};
    }

    void plot(const std::vector<QPoint>& pixels) const {
        if (pixels.empty()) return;
        if (invertInPlace(pixels)) return;
        QPen pen(penColor(), 1);
        pen.setCosmetic(true);
        p_->setPen(pen);
        p_->setBrush(Qt::NoBrush);
        p_->drawPoints(pixels.data(), int(pixels.size()));
    }
    // Drag feedback inverts thousands of single pixels per mouse move; on
    // an image of our own they are flipped directly, which the painter
    // would do one point at a time. False when that does not apply.
    bool invertInPlace(const std::vector<QPoint>& pixels) const {
        if (p_->compositionMode() != QPainter::RasterOp_NotDestination) return false;
        QPaintDevice* device = p_->device();
        if (!device || device->devType() != QInternal::Image) return false;
        auto* image = static_cast<QImage*>(device);
        if (image->format() != QImage::Format_RGB32 || !image->isDetached()) return false;
        const bool clipped = p_->hasClipping();
        const QRegion clip = clipped ? p_->clipRegion() : QRegion();
        const int w = image->width(), h = image->height();
        const qsizetype stride = image->bytesPerLine();
        // Written in place: bits() could detach the image from the painter.
        auto* bits = const_cast<uchar*>(image->constBits());
        for (const QPoint& q : pixels) {
            if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) continue;
            if (clipped && !clip.contains(q)) continue;
            auto* px = reinterpret_cast<uint32_t*>(bits + q.y() * stride) + q.x();
            *px = ~*px | 0xFF000000u;
        }
        return true;
    }
    PatternMask mask() const { return PatternMask(pattern()); }
    // Fills [l, r) x [t, b), cut to the device first so that far-off
    // coordinates neither overflow nor cost.
    void fill(int64_t l, int64_t t, int64_t r, int64_t b, const QBrush& brush) const {
        const PixelBounds d = bounds();
        l = std::max<int64_t>(l, d.left);
        t = std::max<int64_t>(t, d.top);
        r = std::min<int64_t>(r, d.right);
        b = std::min<int64_t>(b, d.bottom);
        if (r > l && b > t) p_->fillRect(QRect(int(l), int(t), int(r - l), int(b - t)), brush);
    }
    PixelBounds bounds() const {
        const TSize size = canvas_.DeviceSize();
        return {0, 0, size.cx, size.cy};
    }

    // A wide pen for Qt's stroker, drawn through pixel centres: solid with
    // round ends and joins, as GDI's wide pens.
    QPen strokePen() const {
        QPen pen(penColor(), penWidth());
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }

private:
    TCanvas& canvas_;
    QPainter* p_;
};
} // namespace

// ---------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()),
      font_(std::make_unique<TFont>()), device_(std::make_unique<Device>()) {}

TCanvas::~TCanvas() {
    device_->end();
}

bool TCanvas::HasDevice() const {
    return device_->usable();
}

TSize TCanvas::DeviceSize() const {
    if (!device_->usable()) return {};
    if (!device_->image) return {device_->other->width(), device_->other->height()};
    return {device_->image->width(), device_->image->height()};
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = {x, y};
}

namespace {
// The pen pattern runs on from one segment to the next.
std::vector<QPoint> polylinePixels(const PaintScope& p, std::span<const TPoint> points,
                                   bool closed) {
    std::vector<QPoint> path;
    const PixelBounds bounds = p.bounds();
    const PatternMask mask = p.mask();
    int64_t base = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        base += appendLine(path, points[i], points[i + 1], bounds, mask, base);
    if (closed && points.size() > 1)
        appendLine(path, points.back(), points.front(), bounds, mask, base);
    return path;
}

QPolygonF centres(std::span<const TPoint> points, bool closed) {
    QPolygonF poly;
    for (const TPoint& p : points)
        poly.append(QPointF(p.X + 0.5, p.Y + 0.5));
    if (closed && !points.empty())
        poly.append(QPointF(points.front().X + 0.5, points.front().Y + 0.5));
    return poly;
}
} // namespace

void TCanvas::LineTo(int x, int y) {
    const TPoint from = penPos_;
    penPos_ = {x, y};
    const TPoint pts[2] = {from, {x, y}};
    PaintScope p(*this, device_->begin());
    if (!p || !p.penVisible() || !applyMode(p.painter(), pen_->Mode())) return;
    if (p.cosmetic()) {
        p.plot(polylinePixels(p, pts, false));
    } else {
        p->setPen(p.strokePen());
        p->drawPolyline(centres(pts, false));
    }
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    PaintScope p(*this, device_->begin());
    if (!p || points.size() < 2 || !p.penVisible() || !applyMode(p.painter(), pen_->Mode())) return;
    if (p.cosmetic()) {
        p.plot(polylinePixels(p, points, false));
    } else {
        p->setPen(p.strokePen());
        p->drawPolyline(centres(points, false));
    }
}

void TCanvas::Polygon(std::span<const TPoint> points) {
    PaintScope p(*this, device_->begin());
    if (!p || points.size() < 2 || !applyMode(p.painter(), pen_->Mode())) return;
    if (p.hasBrush()) {
        // Filled row by row by the same rule as regions, so a polygon and
        // its clip region cover the same pixels.
        const PixelBounds d = p.bounds();
        const QBrush brush = p.brush();
        for (const TRect& r : PolygonBands(points, TRect(d.left, d.top, d.right, d.bottom)))
            p.fill(r.Left, r.Top, r.Right, r.Bottom, brush);
    }
    if (!p.penVisible()) return;
    if (p.cosmetic()) {
        p.plot(polylinePixels(p, points, true));
    } else {
        p->setPen(p.strokePen());
        p->drawPolyline(centres(points, true));
    }
}

namespace {
void order(int& a, int& b) {
    if (a > b) std::swap(a, b);
}
} // namespace

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    order(x1, x2);
    order(y1, y2);
    PaintScope p(*this, device_->begin());
    if (!p || x2 <= x1 || y2 <= y1 || !applyMode(p.painter(), pen_->Mode())) return;
    const bool pen = p.penVisible();
    if (p.hasBrush()) {
        const int64_t in = pen ? 1 : 0;
        p.fill(int64_t(x1) + in, int64_t(y1) + in, int64_t(x2) - in, int64_t(y2) - in, p.brush());
    }
    if (!pen) return;
    if (p.cosmetic()) {
        p.plot(borderPixels(x1, y1, x2, y2, p.bounds(), p.mask()));
        return;
    }
    // Centred on the border pixels, or kept inside them for psInsideFrame.
    const double inset = pen_->Style() == psInsideFrame ? (p.penWidth() - 1) / 2.0 : 0.0;
    QPen sp = p.strokePen();
    sp.setJoinStyle(Qt::MiterJoin);
    p->setPen(sp);
    p->drawRect(QRectF(x1 + 0.5 + inset, y1 + 0.5 + inset, double(x2) - x1 - 1 - 2 * inset,
                       double(y2) - y1 - 1 - 2 * inset));
}

namespace {
// A convex shape given row by row as the pixel span [L, R] it covers, empty
// when R < L. Ellipses and rounded rectangles are drawn this way so that
// they come out symmetric, with a one-pixel outline each pixel of which is
// drawn exactly once (inverting pens erase them by drawing them again).
struct Span {
    int64_t L, R;
};

// The ellipse inscribed in [x1, x2) x [y1, y2): a pixel belongs when its
// centre lies in the ellipse that touches the box's outer edges.
Span ellipseSpan(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t y) {
    if (y < y1 || y >= y2) return {0, -1};
    const long double cx = (x1 + x2 - 1) / 2.0L, cy = (y1 + y2 - 1) / 2.0L;
    const long double rx = (x2 - x1) / 2.0L, ry = (y2 - y1) / 2.0L;
    // The middle row (or two) reaches both sides of the box.
    if (std::fabs(y - cy) <= 0.5L) return {x1, x2 - 1};
    const long double t = (y - cy) / ry;
    const long double q = std::max<long double>(0, 1 - t * t);
    const long double w = rx * std::sqrt(q);
    // Pixels x with |x - cx| <= w; cx is whole or half. Every row of the box
    // keeps at least its middle pixel (or two), so thin shapes do not break.
    int64_t L = int64_t(std::ceil(cx - w - 1e-9L)), R = int64_t(std::floor(cx + w + 1e-9L));
    if (R < L) {
        L = int64_t(std::floor(cx));
        R = int64_t(std::ceil(cx));
    }
    return {std::max(L, x1), std::min(R, x2 - 1)};
}

Span roundRectSpan(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t ew, int64_t eh,
                   int64_t y) {
    if (y < y1 || y >= y2) return {0, -1};
    if (ew < 2 || eh < 2) return {x1, x2 - 1};
    int64_t inset = 0;
    if (2 * (y - y1) < eh - 1) // upper half of the top corners
        inset = ellipseSpan(x1, y1, x1 + ew, y1 + eh, y).L - x1;
    else if (2 * (y2 - 1 - y) < eh - 1) // lower half of the bottom corners
        inset = ellipseSpan(x1, y2 - eh, x1 + ew, y2, y).L - x1;
    return {x1 + inset, x2 - 1 - inset};
}

template <typename SpanOf>
void drawSpanShape(PaintScope& p, int64_t x1, int64_t y1, int64_t x2, int64_t y2, SpanOf spanOf) {
    const PixelBounds d = p.bounds();
    const int64_t top = std::max<int64_t>(y1, d.top), bottom = std::min<int64_t>(y2, d.bottom);
    if (top >= bottom) return;
    const bool pen = p.penVisible();
    const bool cosmeticPen = pen && p.cosmetic();
    const QBrush brush = p.hasBrush() ? p.brush() : QBrush();
    struct Pixel {
        int x, y;
        long double angle;
    };
    std::vector<Pixel> outline;
    const long double cx = (x1 + x2 - 1) / 2.0L, cy = (y1 + y2 - 1) / 2.0L;
    const long double sx = std::max<long double>(1, x2 - x1),
                      sy = std::max<long double>(1, y2 - y1);
    auto addOutline = [&](int64_t from, int64_t to, int64_t y) {
        from = std::max<int64_t>(from, d.left);
        to = std::min<int64_t>(to, d.right - 1);
        for (int64_t x = from; x <= to; ++x)
            outline.push_back({int(x), int(y), std::atan2((y - cy) / sy, (x - cx) / sx)});
    };
    for (int64_t y = top; y < bottom; ++y) {
        const Span s = spanOf(y);
        if (s.R < s.L) continue;
        // Inside: every 4-neighbour is in the shape too.
        const Span up = spanOf(y - 1), down = spanOf(y + 1);
        const int64_t il = std::max({s.L + 1, up.L, down.L});
        const int64_t ir = std::min({s.R - 1, up.R, down.R});
        const bool hasInside = up.R >= up.L && down.R >= down.L && il <= ir;
        if (p.hasBrush()) {
            if (!pen)
                p.fill(s.L, y, s.R + 1, y + 1, brush);
            else if (hasInside)
                p.fill(il, y, ir + 1, y + 1, brush);
        }
        if (!cosmeticPen) continue;
        if (hasInside) {
            addOutline(s.L, il - 1, y);
            addOutline(ir + 1, s.R, y);
        } else {
            addOutline(s.L, s.R, y);
        }
    }
    if (!cosmeticPen) return;
    // The pen pattern runs clockwise on screen.
    std::sort(outline.begin(), outline.end(),
              [](const Pixel& a, const Pixel& b) { return a.angle < b.angle; });
    const PatternMask mask = p.mask();
    std::vector<QPoint> pixels;
    pixels.reserve(outline.size());
    for (size_t i = 0; i < outline.size(); ++i)
        if (mask.on(int64_t(i))) pixels.emplace_back(outline[i].x, outline[i].y);
    p.plot(pixels);
}

// A wide pen's outline of a shape through its border pixel centres.
void strokeWide(PaintScope& p, QPainterPath border, bool insideFrame) {
    p->setPen(p.strokePen());
    p->setBrush(Qt::NoBrush);
    if (insideFrame) {
        const double inset = (p.penWidth() - 1) / 2.0;
        const QRectF b = border.boundingRect();
        const double sx = b.width() > 0 ? std::max(0.0, b.width() - 2 * inset) / b.width() : 1;
        const double sy = b.height() > 0 ? std::max(0.0, b.height() - 2 * inset) / b.height() : 1;
        QTransform t;
        t.translate(b.center().x(), b.center().y());
        t.scale(sx, sy);
        t.translate(-b.center().x(), -b.center().y());
        border = t.map(border);
    }
    p->drawPath(border);
}
} // namespace

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    order(x1, x2);
    order(y1, y2);
    PaintScope p(*this, device_->begin());
    if (!p || x2 <= x1 || y2 <= y1 || !applyMode(p.painter(), pen_->Mode())) return;
    drawSpanShape(p, x1, y1, x2, y2, [&](int64_t y) { return ellipseSpan(x1, y1, x2, y2, y); });
    if (p.penVisible() && !p.cosmetic()) {
        QPainterPath border;
        border.addEllipse(QRectF(x1 + 0.5, y1 + 0.5, double(x2) - x1 - 1, double(y2) - y1 - 1));
        strokeWide(p, border, pen_->Style() == psInsideFrame);
    }
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    order(x1, x2);
    order(y1, y2);
    PaintScope p(*this, device_->begin());
    if (!p || x2 <= x1 || y2 <= y1 || !applyMode(p.painter(), pen_->Mode())) return;
    // The corner ellipse cannot be larger than the rectangle.
    const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
    const int64_t ew = std::min<int64_t>(std::abs(int64_t(x3)), w);
    const int64_t eh = std::min<int64_t>(std::abs(int64_t(y3)), h);
    drawSpanShape(p, x1, y1, x2, y2,
                  [&](int64_t y) { return roundRectSpan(x1, y1, x2, y2, ew, eh, y); });
    if (p.penVisible() && !p.cosmetic()) {
        QPainterPath border;
        border.addRoundedRect(QRectF(x1 + 0.5, y1 + 0.5, double(w) - 1, double(h) - 1), ew / 2.0,
                              eh / 2.0, Qt::AbsoluteSize);
        strokeWide(p, border, pen_->Style() == psInsideFrame);
    }
}

void TCanvas::FillRect(const TRect& r) {
    PaintScope p(*this, device_->begin());
    if (!p || IsRectEmpty(r) || !p.hasBrush()) return;
    p.fill(r.Left, r.Top, r.Right, r.Bottom, p.brush());
}

void TCanvas::FrameRect(const TRect& r) {
    PaintScope p(*this, device_->begin());
    if (!p || IsRectEmpty(r) || !p.hasBrush()) return;
    const QBrush b = p.brush();
    const int64_t l = r.Left, t = r.Top, rt = r.Right, bt = r.Bottom;
    p.fill(l, t, rt, t + 1, b);
    if (bt - t > 1) p.fill(l, bt - 1, rt, bt, b);
    if (bt - t > 2) {
        p.fill(l, t + 1, l + 1, bt - 1, b);
        if (rt - l > 1) p.fill(rt - 1, t + 1, rt, bt - 1, b);
    }
}

TColor TCanvas::Pixels(int x, int y) const {
    if (!device_->image || device_->image->isNull() || x < 0 || y < 0 ||
        x >= device_->image->width() ||
        y >= device_->image->height())
        return CLR_INVALID;
    if (clip_ && !clip_->Contains({x, y})) return CLR_INVALID;
    const QRgb c = std::as_const(*device_->image).pixel(x, y);
    return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    PaintScope p(*this, device_->begin());
    if (!p) return;
    p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

void TCanvas::SetPixels(std::span<const TPoint> points, TColor color) {
    PaintScope p(*this, device_->begin());
    if (!p || points.empty()) return;
    // One painter set-up for the lot: a dot grid sets thousands.
    std::vector<QRect> cells(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        cells[i] = QRect(points[i].X, points[i].Y, 1, 1);
    p->setBrush(ToQColor(color));
    p->drawRects(cells.data(), int(cells.size()));
}

namespace {
// Faces the original platform had only as bitmap fonts: they report no
// outline and are never drawn turned, whatever face stands in for them.
bool isBitmapFace(const std::string& name) {
    static const char* const faces[] = {"MS Sans Serif", "MS Serif",    "System",  "Fixedsys",
                                        "Terminal",      "Small Fonts", "Courier", "Modern"};
    for (const char* f : faces)
        if (SameText(name, f)) return true;
    return false;
}
} // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
    const QFontMetrics& fm = device_->fonts.get(*font_);
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Laid out once: the rulers write their labels at every zoom step.
    const int advance = fm.horizontalAdvance(s);
    // The pen ends after the text, ready for more text on the same line.
    penPos_ = {int(int64_t(x) + advance), y};
    PaintScope p(*this, device_->begin());
    if (!p || text.empty()) return;
    p->translate(x, y);
    if (font_->Orientation() != 0 && !isBitmapFace(font_->Name()))
        p->rotate(-font_->Orientation() / 10.0);
    const QRect cell(0, 0, advance, fm.height());
    if (brush_->Style() == bsSolid)
        p->fillRect(cell, ToQColor(brush_->Color()));
    else if (brush_->Style() != bsClear && bkMode_ == bkOpaque)
        p->fillRect(cell, ToQColor(bkColor_));
    p->setFont(device_->fonts.font);
    p->setPen(ToQColor(font_->Color()));
    p->drawText(QPoint(0, fm.ascent()), s);
}

TSize TCanvas::TextExtent(const std::string& text) const {
    const QFontMetrics& fm = device_->fonts.get(*font_);
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return {fm.horizontalAdvance(s), fm.height()};
}

TTextMetric TCanvas::TextMetrics() const {
    const QFontMetrics& fm = device_->fonts.get(*font_);
    TTextMetric m;
    m.tmHeight = fm.height();
    m.tmAscent = fm.ascent();
    m.tmDescent = fm.descent();
    m.tmInternalLeading = std::max(0, fm.height() - device_->fonts.font.pixelSize());
    m.tmExternalLeading = std::max(0, fm.leading());
    m.tmAveCharWidth = fm.averageCharWidth();
    m.tmMaxCharWidth = fm.maxWidth();
    m.tmPitchAndFamily = isBitmapFace(font_->Name()) ? 0 : TMPF_TRUETYPE;
    return m;
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    PaintScope p(*this, device_->begin());
    const QImage& src = TCanvasAccess::Image(bitmap);
    if (!p || src.isNull()) return;
    // Drawing a bitmap onto itself reads from a snapshot.
    p->drawImage(QPoint(x, y), &src == device_->image ? src.copy() : src);
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
    PaintScope p(*this, device_->begin());
    const QImage& src = TCanvasAccess::Image(bitmap);
    const double w = double(r.Right) - r.Left, h = double(r.Bottom) - r.Top;
    if (!p || src.isNull() || w == 0 || h == 0) return;
    p->drawImage(QRectF(r.Left, r.Top, w, h), &src == device_->image ? src.copy() : src);
}

void TCanvas::SetBkMode(TBkMode mode) {
    bkMode_ = mode;
}
void TCanvas::SetBkColor(TColor color) {
    bkColor_ = color;
}

TRect TCanvas::ClipRect() const {
    const TSize size = DeviceSize();
    const TRect device(0, 0, size.cx, size.cy);
    if (!clip_) return device;
    TRect r = clip_->Bounds();
    if ((size.cx > 0 || size.cy > 0) && !IntersectRect(r, r, device)) return {};
    return r;
}

void TCanvas::SelectClipRegion(const TRegion* region) {
    if (region)
        clip_ = *region;
    else
        clip_.reset();
}

void TCanvas::SetClipRect(const TRect& r) {
    const TRegion region(r);
    SelectClipRegion(&region);
}

void TCanvas::IntersectClipRect(const TRect& r) {
    if (clip_)
        clip_ = clip_->Intersected(r);
    else
        clip_ = TRegion(r);
}

int TCanvas::SaveDC() {
    saved_.push_back({clip_, bkMode_, bkColor_, penPos_});
    return int(saved_.size());
}

bool TCanvas::RestoreDC(int id) {
    const int count = int(saved_.size());
    const int target = id < 0 ? count + id + 1 : id;
    if (target < 1 || target > count) return false;
    SavedState s = std::move(saved_[size_t(target - 1)]);
    saved_.resize(size_t(target - 1));
    clip_ = std::move(s.clip);
    bkMode_ = s.bkMode;
    bkColor_ = s.bkColor;
    penPos_ = s.penPos;
    return true;
}

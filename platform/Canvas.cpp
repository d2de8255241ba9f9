#include "platform/Canvas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Bitmap.h"
#include "platform/QtBridge.h"
#include "platform/SysUtils.h"

// ---------------------------------------------------------------------------
// Device: the image a canvas draws on and the one painter open on it.

struct TCanvas::Device {
    QImage* image = nullptr;
    std::unique_ptr<QPainter> painter;

    bool usable() const { return image && !image->isNull(); }
    QPainter* begin() {
        if (!usable()) return nullptr;
        if (!painter) {
            auto p = std::make_unique<QPainter>();
            if (!p->begin(image)) return nullptr;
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
    canvas.device_->end();
    canvas.device_->image = image;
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
    int height = font.Height();
    if (height == 0) height = -MulDiv(8, TFont::PixelsPerInch, 72);
    if (height < 0) {
        // Negative: the em height, which is what Qt calls the pixel size.
        f.setPixelSize(-height);
    } else {
        // Positive: the whole cell (ascent + descent); scale from a probe.
        const int probe = 100;
        f.setPixelSize(probe);
        const int cell = QFontMetrics(f).height();
        f.setPixelSize(
            std::max(1, int(Round(static_cast<long double>(height) * probe / std::max(1, cell)))));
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

// Walks a dash pattern pixel by pixel; a solid pen is always on.
class Dasher {
public:
    explicit Dasher(DashPattern p) : p_(p), left_(p.count ? p.runs[0] : 0) {}
    bool next() {
        if (!p_.count) return true;
        const bool on = (run_ % 2) == 0;
        if (--left_ == 0) {
            run_ = (run_ + 1) % p_.count;
            left_ = p_.runs[run_];
        }
        return on;
    }

private:
    DashPattern p_;
    int run_ = 0;
    int left_;
};

// The pixels of a line from a to b in drawing order, b itself left out.
void appendLine(std::vector<QPoint>& out, TPoint a, TPoint b) {
    const int64_t dx = int64_t(b.X) - a.X, dy = int64_t(b.Y) - a.Y;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t n = std::max(adx, ady);
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    for (int64_t i = 0; i < n; ++i) {
        // Minor axis: nearest pixel to the exact line, halves toward b.
        if (adx >= ady) {
            const int64_t minor = (2 * i * ady + adx) / (2 * adx);
            out.emplace_back(int(a.X + sx * i), int(a.Y + sy * minor));
        } else {
            const int64_t minor = (2 * i * adx + ady) / (2 * ady);
            out.emplace_back(int(a.X + sx * minor), int(a.Y + sy * i));
        }
    }
}

// Border pixels of [l, r) x [t, b) clockwise from the top-left corner, each
// once, so that inverting pens toggle every border pixel exactly once.
std::vector<QPoint> borderPixels(int l, int t, int r, int b) {
    std::vector<QPoint> out;
    if (r <= l || b <= t) return out;
    for (int x = l; x < r; ++x)
        out.emplace_back(x, t);
    for (int y = t + 1; y < b; ++y)
        out.emplace_back(r - 1, y);
    if (b - 1 > t)
        for (int x = r - 2; x >= l; --x)
            out.emplace_back(x, b - 1);
    if (r - 1 > l)
        for (int y = b - 2; y > t; --y)
            out.emplace_back(l, y);
    return out;
}

// Composition for a pen mode; false for pmNop (nothing to draw).
bool applyMode(QPainter* p, TPenMode mode) {
    using CM = QPainter::CompositionMode;
    CM cm = CM::CompositionMode_SourceOver;
    switch (mode) {
    case pmBlack:
        cm = CM::RasterOp_ClearDestination;
        break;
    case pmWhite:
        cm = CM::RasterOp_SetDestination;
        break;
    case pmNop:
        return false;
    case pmNot:
        cm = CM::RasterOp_NotDestination;
        break;
    case pmCopy:
        cm = CM::CompositionMode_SourceOver;
        break;
    case pmNotCopy:
        cm = CM::RasterOp_NotSource;
        break;
    case pmMergePenNot:
        cm = CM::RasterOp_SourceOrNotDestination;
        break;
    case pmMaskPenNot:
        cm = CM::RasterOp_SourceAndNotDestination;
        break;
    case pmMergeNotPen:
        cm = CM::RasterOp_NotSourceOrDestination;
        break;
    case pmMaskNotPen:
        cm = CM::RasterOp_NotSourceAndDestination;
        break;
    case pmMerge:
        cm = CM::RasterOp_SourceOrDestination;
        break;
    case pmNotMerge:
        cm = CM::RasterOp_NotSourceAndNotDestination;
        break;
    case pmMask:
        cm = CM::RasterOp_SourceAndDestination;
        break;
    case pmNotMask:
        cm = CM::RasterOp_NotSourceOrNotDestination;
        break;
    case pmXor:
        cm = CM::RasterOp_SourceXorDestination;
        break;
    case pmNotXor:
        cm = CM::RasterOp_NotSourceXorDestination;
        break;
    }
    p->setCompositionMode(cm);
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
        QPen pen(penColor(), 1);
        pen.setCosmetic(true);
        p_->setPen(pen);
        p_->setBrush(Qt::NoBrush);
        p_->drawPoints(pixels.data(), int(pixels.size()));
    }
    // Pixels of a cosmetic pen along the given ordered pixel path.
    void plotDashed(const std::vector<QPoint>& path) const {
        const DashPattern pat = pattern();
        if (!pat.count) {
            plot(path);
            return;
        }
        Dasher dasher(pat);
        std::vector<QPoint> on;
        on.reserve(path.size());
        for (const QPoint& q : path)
            if (dasher.next()) on.push_back(q);
        plot(on);
    }
    // A wide or shape pen for Qt's stroker, through pixel centres.
    QPen strokePen() const {
        QPen pen(penColor(), penWidth());
        if (cosmetic()) {
            pen.setCosmetic(true);
            const DashPattern pat = pattern();
            if (pat.count) {
                QList<qreal> dashes;
                for (int i = 0; i < pat.count; ++i)
                    dashes.append(pat.runs[i]);
                pen.setDashPattern(dashes);
            }
        }
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }

private:
    TCanvas& canvas_;
    QPainter* p_;
};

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
    return {device_->image->width(), device_->image->height()};
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = {x, y};
}

namespace {
std::vector<QPoint> polylinePixels(std::span<const TPoint> points, bool closed) {
    std::vector<QPoint> path;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        appendLine(path, points[i], points[i + 1]);
    if (closed && points.size() > 1) appendLine(path, points.back(), points.front());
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
        p.plotDashed(polylinePixels(pts, false));
    } else {
        p->setPen(p.strokePen());
        p->drawPolyline(centres(pts, false));
    }
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    PaintScope p(*this, device_->begin());
    if (!p || points.size() < 2 || !p.penVisible() || !applyMode(p.painter(), pen_->Mode())) return;
    if (p.cosmetic()) {
        p.plotDashed(polylinePixels(points, false));
    } else {
        p->setPen(p.strokePen());
        p->drawPolyline(centres(points, false));
    }
}

void TCanvas::Polygon(std::span<const TPoint> points) {
    PaintScope p(*this, device_->begin());
    if (!p || points.size() < 2 || !applyMode(p.painter(), pen_->Mode())) return;
    if (p.hasBrush()) {
        QPolygon poly;
        for (const TPoint& pt : points)
            poly.append(QPoint(pt.X, pt.Y));
        p->setPen(Qt::NoPen);
        p->setBrush(p.brush());
        p->drawPolygon(poly, Qt::OddEvenFill);
        p->setBrush(Qt::NoBrush);
    }
    if (!p.penVisible()) return;
    if (p.cosmetic()) {
        p.plotDashed(polylinePixels(points, true));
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
        const QRect inner =
            pen ? QRect(x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2) : QRect(x1, y1, x2 - x1, y2 - y1);
        if (inner.width() > 0 && inner.height() > 0) p->fillRect(inner, p.brush());
    }
    if (!pen) return;
    if (p.cosmetic()) {
        p.plotDashed(borderPixels(x1, y1, x2, y2));
        return;
    }
    // Centred on the border pixels, or kept inside them for psInsideFrame.
    const double inset = pen_->Style() == psInsideFrame ? (p.penWidth() - 1) / 2.0 : 0.0;
    QPen sp = p.strokePen();
    sp.setJoinStyle(Qt::MiterJoin);
    p->setPen(sp);
    p->drawRect(QRectF(x1 + 0.5 + inset, y1 + 0.5 + inset, x2 - x1 - 1 - 2 * inset,
                       y2 - y1 - 1 - 2 * inset));
}

namespace {
// Draws a closed shape given as a path through pixel centres of its border:
// inside with the brush, border with the pen.
void drawShape(PaintScope& p, const QPainterPath& border, const QPainterPath& fillWithoutPen,
               bool insideFrame) {
    const bool pen = p.penVisible();
    if (p.hasBrush()) {
        p->setPen(Qt::NoPen);
        p->setBrush(p.brush());
        p->drawPath(pen ? border : fillWithoutPen);
        p->setBrush(Qt::NoBrush);
    }
    if (!pen) return;
    p->setPen(p.strokePen());
    if (insideFrame && !p.cosmetic()) {
        const double inset = (p.penWidth() - 1) / 2.0;
        const QRectF b = border.boundingRect();
        const double sx = b.width() > 0 ? std::max(0.0, b.width() - 2 * inset) / b.width() : 1;
        const double sy = b.height() > 0 ? std::max(0.0, b.height() - 2 * inset) / b.height() : 1;
        QTransform t;
        t.translate(b.center().x(), b.center().y());
        t.scale(sx, sy);
        t.translate(-b.center().x(), -b.center().y());
        p->drawPath(t.map(border));
    } else {
        p->drawPath(border);
    }
}
} // namespace

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    order(x1, x2);
    order(y1, y2);
    PaintScope p(*this, device_->begin());
    if (!p || x2 <= x1 || y2 <= y1 || !applyMode(p.painter(), pen_->Mode())) return;
    QPainterPath border, whole;
    border.addEllipse(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
    whole.addEllipse(QRectF(x1, y1, x2 - x1, y2 - y1));
    drawShape(p, border, whole, pen_->Style() == psInsideFrame);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    order(x1, x2);
    order(y1, y2);
    PaintScope p(*this, device_->begin());
    if (!p || x2 <= x1 || y2 <= y1 || !applyMode(p.painter(), pen_->Mode())) return;
    // The corner ellipse cannot be larger than the rectangle.
    const double rx = std::min(std::abs(x3), x2 - x1) / 2.0;
    const double ry = std::min(std::abs(y3), y2 - y1) / 2.0;
    QPainterPath border, whole;
    border.addRoundedRect(QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1), rx, ry);
    whole.addRoundedRect(QRectF(x1, y1, x2 - x1, y2 - y1), rx, ry);
    drawShape(p, border, whole, pen_->Style() == psInsideFrame);
}

void TCanvas::FillRect(const TRect& r) {
    PaintScope p(*this, device_->begin());
    if (!p || IsRectEmpty(r) || !p.hasBrush()) return;
    p->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), p.brush());
}

void TCanvas::FrameRect(const TRect& r) {
    PaintScope p(*this, device_->begin());
    if (!p || IsRectEmpty(r) || !p.hasBrush()) return;
    const QBrush b = p.brush();
    const int w = r.Width(), h = r.Height();
    p->fillRect(QRect(r.Left, r.Top, w, 1), b);
    if (h > 1) p->fillRect(QRect(r.Left, r.Bottom - 1, w, 1), b);
    if (h > 2) {
        p->fillRect(QRect(r.Left, r.Top + 1, 1, h - 2), b);
        if (w > 1) p->fillRect(QRect(r.Right - 1, r.Top + 1, 1, h - 2), b);
    }
}

TColor TCanvas::Pixels(int x, int y) const {
    if (!device_->usable() || x < 0 || y < 0 || x >= device_->image->width() ||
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

void TCanvas::TextOut(int x, int y, const std::string& text) {
    PaintScope p(*this, device_->begin());
    if (!p || text.empty()) return;
    const QFont f = ToQFont(*font_);
    const QFontMetrics fm(f);
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    p->translate(x, y);
    if (font_->Orientation() != 0) p->rotate(-font_->Orientation() / 10.0);
    const QRect cell(0, 0, fm.horizontalAdvance(s), fm.height());
    if (brush_->Style() == bsSolid)
        p->fillRect(cell, ToQColor(brush_->Color()));
    else if (brush_->Style() != bsClear && bkMode_ == bkOpaque)
        p->fillRect(cell, ToQColor(bkColor_));
    p->setFont(f);
    p->setPen(ToQColor(font_->Color()));
    p->drawText(QPoint(0, fm.ascent()), s);
}

TSize TCanvas::TextExtent(const std::string& text) const {
    const QFontMetrics fm(ToQFont(*font_));
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return {fm.horizontalAdvance(s), fm.height()};
}

TTextMetric TCanvas::TextMetrics() const {
    const QFont f = ToQFont(*font_);
    const QFontMetrics fm(f);
    TTextMetric m;
    m.tmHeight = fm.height();
    m.tmAscent = fm.ascent();
    m.tmDescent = fm.descent();
    m.tmInternalLeading = std::max(0, fm.height() - f.pixelSize());
    m.tmExternalLeading = std::max(0, fm.leading());
    m.tmAveCharWidth = fm.averageCharWidth();
    m.tmMaxCharWidth = fm.maxWidth();
    m.tmPitchAndFamily = TMPF_TRUETYPE;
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
    if (!p || src.isNull() || r.Width() == 0 || r.Height() == 0) return;
    p->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()),
                 &src == device_->image ? src.copy() : src);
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
    if (HasDevice() && !IntersectRect(r, r, device)) return {};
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

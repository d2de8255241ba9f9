/*
 * Implements the Graphics drawing object on top of Qt. Each drawing call builds a path or picture
 * and hands a lambda to GraphicsAccess::paint. That helper saves the QPainter, resets it from the
 * Graphics state (transform, smoothing, text hint, and the canvas clip combined with the Graphics
 * clip), runs the drawing, and restores the painter even when an exception is thrown. The target
 * is either a canvas's painter or a painter owned here on a Bitmap's image; with neither, drawing
 * calls return without effect. Brushes and pens become Qt brushes and pens, except the path
 * gradient, which is filled pixel by pixel. Pictures can go through a kept copy resampled to
 * device pixels, and text measurements are kept in a per-thread map.
 */
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/GpPrivate.h"
#include "platform/Metafile.h"
#include "platform/MetafilePlayer.h"
#include "platform/PaintPieces.h"
#include "platform/QtBridge.h"

namespace gp {

// Where drawing goes: the canvas's painter when canvas is set, otherwise a painter owned here and
// begun on a Bitmap's image.
struct Graphics::Target {
    TCanvas* canvas = nullptr;
    std::unique_ptr<QPainter> own; // on a Bitmap

    // Null when there is no canvas and the Bitmap painter was never begun or failed to begin, so
    // every drawing path checks it before use.
    QPainter* painter() const {
        if (canvas) return TCanvasAccess::Painter(*canvas);
        return own && own->isActive() ? own.get() : nullptr;
    }
};

namespace {

// Only the two anti-aliasing modes switch Qt antialiasing on; every other mode draws aliased.
bool antialiased(SmoothingMode m) {
    return m == SmoothingModeAntiAlias || m == SmoothingModeHighQuality;
}

// Only the two single-bit hints draw aliased text; every other hint asks for antialiasing.
bool textAntialiased(TextRenderingHint h) {
    return h != TextRenderingHintSingleBitPerPixel &&
           h != TextRenderingHintSingleBitPerPixelGridFit;
}

QColor toQColor(ARGB c) {
    return QColor::fromRgba(c);
}

// Joins and caps are fixed here (flat, miter); only colour, miter limit, width and dashes come
// from the pen.
QPen toQPen(const Pen& pen, const QTransform& world) {
    QPen q(toQColor(pen.GetColor()));
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    q.setMiterLimit(pen.GetMiterLimit());
    // The square root of the determinant is the transform's average scale, so a width 2 pen under
    // a 0.25 scale on both axes is 0.5 device pixels and goes cosmetic, while under a scale of 2
    // it is 4 pixels and keeps its width of 2 in user units.
    const double deviceWidth =
        std::fabs(pen.GetWidth()) * std::sqrt(std::fabs(world.determinant()));
    if (deviceWidth < 1.0) {
        // Thinner than a pixel still draws one pixel wide, dashes in pixels.
        q.setCosmetic(true);
        q.setWidthF(1.0);
    } else {
        // fabs keeps a negative pen width drawing at its magnitude.
        q.setWidthF(std::fabs(pen.GetWidth()));
    }
    const std::vector<float> dash = pen.GetDashPattern();
    if (!dash.empty()) q.setDashPattern(QList<qreal>(dash.begin(), dash.end()));
    return q;
}

// Eight rows of eight bits, the high bit first: a row value of 0x81 paints x = 0 and x = 7 in the
// foreground and the six between in the background.
QImage hatchTile(const HatchBrush& b) {
    const auto rows = HatchPattern(b.GetHatchStyle());
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QColor fore = toQColor(b.GetForegroundColor()), back = toQColor(b.GetBackgroundColor());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixelColor(x, y, (rows[y] & (0x80 >> x)) ? fore : back);
    return tile;
}

// Clamp pads with the end colours and Tile repeats; any other wrap mode reflects.
QGradient::Spread spreadOf(WrapMode m) {
    switch (m) {
    case WrapModeClamp:
        return QGradient::PadSpread;
    case WrapModeTile:
        return QGradient::RepeatSpread;
    default:
        return QGradient::ReflectSpread;
    }
}

QBrush linearBrush(const LinearGradientBrush& b) {
    const RectF r = b.GetRectangle();
    // A zero side would make the stretch below singular, so such a rectangle fills nothing
    // (fillShape skips NoBrush).
    if (r.Width == 0 || r.Height == 0) return QBrush(Qt::NoBrush);
    // Built on the unit square and stretched onto the rectangle, so the
    // diagonal modes run corner to corner whatever the rectangle's shape.
    QLinearGradient g;
    switch (b.GetMode()) {
    case LinearGradientModeHorizontal:
        g = QLinearGradient(0, 0, 1, 0);
        break;
    case LinearGradientModeVertical:
        g = QLinearGradient(0, 0, 0, 1);
        break;
    case LinearGradientModeForwardDiagonal:
        g = QLinearGradient(0, 0, 1, 1);
        break;
    case LinearGradientModeBackwardDiagonal:
        g = QLinearGradient(1, 0, 0, 1);
        break;
    }
    g.setSpread(spreadOf(b.GetWrapMode()));
    const QColor c1 = toQColor(b.GetColor1()), c2 = toQColor(b.GetColor2());
    const Blend& blend = b.GetBlend();
    // Each factor mixes colour 1 toward colour 2 at the matching position, so Positions must hold
    // at least as many entries as Factors. Factor 0.5 between (255,0,0) and (0,0,255) gives
    // (128,0,128), since lround(127.5) is 128. With fewer than two factors, the gradient runs
    // plainly from colour 1 to colour 2.
    if (blend.Factors.size() >= 2) {
        QGradientStops stops;
        for (size_t i = 0; i < blend.Factors.size(); ++i) {
            const double f = std::clamp(double(blend.Factors[i]), 0.0, 1.0);
            auto mix = [f](int a, int c) { return int(std::lround(a + (c - a) * f)); };
            stops.append({std::clamp(double(blend.Positions[i]), 0.0, 1.0),
                          QColor(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()),
                                 mix(c1.blue(), c2.blue()), mix(c1.alpha(), c2.alpha()))});
        }
        g.setStops(stops);
    } else {
        g.setColorAt(0, c1);
        g.setColorAt(1, c2);
    }
    QBrush q(g);
    // Qt applies the left matrix first: the unit square is scaled to the rectangle and moved to
    // its corner, then the brush transform follows. For the rectangle (10,20,100,50), the unit
    // point (1,1) lands at (110,70).
    q.setTransform(QTransform(r.Width, 0, 0, r.Height, r.X, r.Y) * ToQTransform(b.GetTransform()));
    return q;
}

// A Qt brush for every kind but the path gradient, which has no Qt
// counterpart and is painted pixel by pixel (its centre colour stands in
// where a plain brush is needed, as for text).
QBrush toQBrush(const Brush& brush, const QTransform& world) {
    switch (brush.GetType()) {
    case BrushTypeSolidColor:
        return QBrush(toQColor(static_cast<const SolidBrush&>(brush).GetColor()));
    case BrushTypeHatchFill: {
        QBrush q(hatchTile(static_cast<const HatchBrush&>(brush)));
        // Hatches stay on the device's pixel grid.
        q.setTransform(world.inverted());
        return q;
    }
    case BrushTypeLinearGradient:
        return linearBrush(static_cast<const LinearGradientBrush&>(brush));
    case BrushTypeTextureFill: {
        const auto& t = static_cast<const TextureBrush&>(brush);
        const QImage& img = t.GetImage().data().image;
        // A texture with no pixels fills nothing.
        if (img.isNull()) return QBrush(Qt::NoBrush);
        QBrush q(img);
        q.setTransform(ToQTransform(t.GetTransform()));
        return q;
    }
    case BrushTypePathGradient:
        return QBrush(toQColor(static_cast<const PathGradientBrush&>(brush).GetCenterColor()));
    }
    return QBrush(Qt::NoBrush);
}

// Each device pixel's colour comes from mapping its centre back into brush space. The pixels are
// limited to where the gradient's path and the shape overlap, cut to the device, and the block is
// then drawn through a clip of the shape.
void fillPathGradient(QPainter& p, const QPainterPath& shape, const PathGradientBrush& b,
                      const QTransform& world) {
    const QTransform toDevice = ToQTransform(b.GetTransform()) * world;
    bool invertible = false;
    const QTransform toBrush = toDevice.inverted(&invertible);
    // A singular brush or world transform has no way back into brush space, so nothing is filled.
    if (!invertible) return;
    const QRectF deviceBounds = toDevice.map(b.GetPath().data().path)
                                    .boundingRect()
                                    .intersected(world.map(shape).boundingRect());
    const QRect area = deviceBounds.toAlignedRect().intersected(
        QRect(0, 0, p.device()->width(), p.device()->height()));
    if (area.isEmpty()) return;
    QImage img(area.size(), QImage::Format_ARGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            // The half pixel samples the pixel centre: pixel (3,4) of an area at (100,200) is
            // looked up at device point (103.5,204.5).
            const QPointF q = toBrush.map(QPointF(area.left() + x + 0.5, area.top() + y + 0.5));
            line[x] = b.ColorAt({float(q.x()), float(q.y())});
        }
    }
    // The clip is set while the painter still holds the world transform, since the shape is in
    // user coordinates; only then is the transform cleared so the image lands on device pixels.
    p.setClipPath(shape, Qt::IntersectClip);
    p.setTransform(QTransform());
    p.drawImage(area.topLeft(), img);
}

void fillShape(QPainter& p, const QPainterPath& shape, const Brush& brush,
               const QTransform& world) {
    if (brush.GetType() == BrushTypePathGradient) {
        fillPathGradient(p, shape, static_cast<const PathGradientBrush&>(brush), world);
        return;
    }
    const QBrush q = toQBrush(brush, world);
    // NoBrush comes back for a zero-sided linear gradient or an empty texture, and such fills are
    // skipped.
    if (q.style() != Qt::NoBrush) p.fillPath(shape, q);
}

void strokeShape(QPainter& p, const QPainterPath& shape, const Pen& pen, const QTransform& world) {
    p.strokePath(shape, toQPen(pen, world));
}

QFont toQFont(const Font& f, TextRenderingHint hint) {
    QFont q(QString::fromStdString(f.GetFamily()));
    // The size is rounded to whole pixels with a floor of one: 11.6 becomes 12, and 0.4 becomes 1.
    q.setPixelSize(std::max(1, int(std::lround(f.GetSize()))));
    q.setBold(f.GetStyle() & FontStyleBold);
    q.setItalic(f.GetStyle() & FontStyleItalic);
    q.setUnderline(f.GetStyle() & FontStyleUnderline);
    q.setStrikeOut(f.GetStyle() & FontStyleStrikeout);
    q.setStyleStrategy(textAntialiased(hint) ? QFont::PreferAntialias : QFont::NoAntialias);
    return q;
}

// Qt layout flags for a format; a zero width or height of the layout box
// lays the text out without limit that way.
int textFlags(const StringFormat* format, const RectF& layout) {
    // A null format lays out as a default-constructed StringFormat would.
    const StringFormat plain;
    const StringFormat& f = format ? *format : plain;
    int flags = 0;
    switch (f.GetAlignment()) {
    case StringAlignmentNear:
        flags |= Qt::AlignLeft;
        break;
    case StringAlignmentCenter:
        flags |= Qt::AlignHCenter;
        break;
    case StringAlignmentFar:
        flags |= Qt::AlignRight;
        break;
    }
    switch (f.GetLineAlignment()) {
    case StringAlignmentNear:
        flags |= Qt::AlignTop;
        break;
    case StringAlignmentCenter:
        flags |= Qt::AlignVCenter;
        break;
    case StringAlignmentFar:
        flags |= Qt::AlignBottom;
        break;
    }
    if (!(f.GetFormatFlags() & StringFormatFlagsNoWrap) && layout.Width > 0)
        flags |= Qt::TextWordWrap;
    // Qt never clips here; DrawString sets its own clip when the box is bounded.
    return flags | Qt::TextDontClip;
}

QRectF layoutBox(const RectF& layout) {
    // Negative sides become zero, which textFlags and Qt treat as unbounded in that direction.
    return QRectF(layout.X, layout.Y, std::max(0.0f, layout.Width), std::max(0.0f, layout.Height));
}

} // namespace

// The one place that reaches into Graphics' private state and target to prepare the painter around
// a drawing.
struct GraphicsAccess {
    // save/restore leave a shared canvas painter as it was found; the catch restores before
    // rethrowing, so an exception from the drawing does not leave the save stack unbalanced.
    template <class F> static void paint(const Graphics& g, F&& draw) {
        QPainter* p = g.target_->painter();
        if (!p) return;
        p->save();
        try {
            setUp(g, *p);
            draw(*p, ToQTransform(g.state_.transform));
        } catch (...) {
            p->restore();
            throw;
        }
        p->restore();
    }

    // A fully transparent colour blended over pixels leaves them as they
    // are, so drawing it can be skipped (the block layers draw their shape
    // with an invisible pen or brush on every paint). Only on pixels: a
    // recording keeps even an invisible drawing as a record.
    static bool changesNoPixel(const Graphics& g, ARGB color) {
        // Only a zero-alpha colour is skipped, and only on an image device; a null painter also
        // answers false, and paint then does nothing anyway.
        if (AlphaOf(color) != 0) return false;
        const QPainter* p = g.target_->painter();
        return p && p->device()->devType() == QInternal::Image;
    }

    // Every setting is reset on each paint, so whatever another drawing left on a shared canvas
    // painter does not carry over.
    static void setUp(const Graphics& g, QPainter& p) {
        const Graphics::State& s = g.state_;
        p.setTransform(QTransform());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(1.0);
        p.setRenderHint(QPainter::Antialiasing, antialiased(s.smoothing));
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setRenderHint(QPainter::TextAntialiasing, textAntialiased(s.textHint));
        const TCanvas* canvas = g.target_->canvas;
        // The canvas clip is set while the transform is identity, so it is taken in device pixels.
        const bool canvasClip = canvas && canvas->HasClipRegion();
        if (canvasClip)
            p.setClipRegion(canvas->ClipRegion()->data().region);
        else
            p.setClipping(false);
        // The Graphics clip is kept in device coordinates (SetClip maps it there), which is why it
        // goes in before the world transform; it intersects the canvas clip, or replaces any clip
        // when the canvas has none.
        if (!s.clip.IsInfinite())
            p.setClipPath(s.clip.data().path, canvasClip ? Qt::IntersectClip : Qt::ReplaceClip);
        p.setTransform(ToQTransform(s.transform));
    }
};

Graphics::Graphics(TCanvas& canvas) : target_(std::make_unique<Target>()) {
    target_->canvas = &canvas;
}

Graphics::Graphics(Bitmap& bitmap) : target_(std::make_unique<Target>()) {
    QImage& img = bitmap.data().image;
    if (!img.isNull()) {
        target_->own = std::make_unique<QPainter>();
        // If begin fails, the painter is dropped, so painter() answers null and every drawing does
        // nothing.
        if (!target_->own->begin(&img)) target_->own.reset();
    }
}

Graphics::~Graphics() {
    // Ending the painter finishes its work on the Bitmap's image.
    if (target_->own) target_->own->end();
}

void Graphics::ResetTransform() {
    state_.transform.Reset();
}
void Graphics::SetTransform(const Matrix& m) {
    state_.transform = m;
}
Matrix Graphics::GetTransform() const {
    return state_.transform;
}
void Graphics::MultiplyTransform(const Matrix& m, MatrixOrder order) {
    state_.transform.Multiply(m, order);
}
void Graphics::TranslateTransform(float dx, float dy, MatrixOrder order) {
    state_.transform.Translate(dx, dy, order);
}
void Graphics::ScaleTransform(float sx, float sy, MatrixOrder order) {
    state_.transform.Scale(sx, sy, order);
}
void Graphics::RotateTransform(float angle, MatrixOrder order) {
    state_.transform.Rotate(angle, order);
}

void Graphics::SetClip(const Region& region, CombineMode mode) {
    // The region is mapped by the current transform into device coordinates before combining, so
    // changing the transform later does not move the clip.
    Region device = region;
    device.Transform(state_.transform);
    state_.clip.Combine(device, mode);
}
void Graphics::SetClip(const TRegion& deviceRegion, CombineMode mode) {
    // The device region is taken as it is, with no transform, into a region that starts empty.
    Region device;
    device.MakeEmpty();
    device.data().path.addRegion(deviceRegion.data().region);
    state_.clip.Combine(device, mode);
}

void Graphics::SetClip(const RectF& rect, CombineMode mode) {
    SetClip(Region(rect), mode);
}
void Graphics::SetClip(const GraphicsPath& path, CombineMode mode) {
    SetClip(Region(path), mode);
}
void Graphics::ResetClip() {
    state_.clip.MakeInfinite();
}
TRect Graphics::DeviceBounds(const RectF& rect) const {
    // The box of all four transformed corners, so rotation and mirroring are covered.
    PointF corners[4] = {{rect.X, rect.Y},
                         {rect.X + rect.Width, rect.Y},
                         {rect.X, rect.Y + rect.Height},
                         {rect.X + rect.Width, rect.Y + rect.Height}};
    state_.transform.TransformPoints(corners, 4);
    float l = corners[0].X, t = corners[0].Y, r = l, b = t;
    for (const PointF& p : corners) {
        l = std::min(l, p.X);
        t = std::min(t, p.Y);
        r = std::max(r, p.X);
        b = std::max(b, p.Y);
    }
    // Clamping before the int conversion keeps huge or infinite coordinates from overflowing. Each
    // side also grows by a pixel: (0,0,10,10) under a 1.5 scale gives edges -1, -1, 16, 16.
    const auto whole = [](float v) { return int(std::clamp<double>(v, -1e9, 1e9)); };
    return Rect(whole(std::floor(l)) - 1, whole(std::floor(t)) - 1, whole(std::ceil(r)) + 1,
                whole(std::ceil(b)) + 1);
}

bool Graphics::IsVisible(const RectF& rect) const {
    const TCanvas* canvas = target_->canvas;
    // Only the canvas clip is consulted; without a canvas or a canvas clip every rectangle counts
    // as visible.
    if (!canvas || !canvas->HasClipRegion()) return true;
    TRect meet;
    return IntersectRect(meet, DeviceBounds(rect), canvas->ClipRect());
}

bool Graphics::IsClipEmpty() const {
    return state_.clip.IsEmpty();
}

Region Graphics::GetClip() const {
    Region r = state_.clip;
    Matrix inverse = state_.transform;
    // The clip goes back to user coordinates through the inverse transform; a singular transform
    // leaves it in device coordinates.
    if (inverse.Invert()) r.Transform(inverse);
    return r;
}

GraphicsState Graphics::Save() {
    // Ids only grow, so each save has its own id.
    const GraphicsState id = nextState_++;
    saved_.emplace_back(id, state_);
    return id;
}

void Graphics::Restore(GraphicsState state) {
    auto it = std::find_if(saved_.begin(), saved_.end(),
                           [state](const auto& e) { return e.first == state; });
    // An unknown id, or one already dropped, is ignored.
    if (it == saved_.end()) return;
    state_ = it->second;
    // The restored save and every later one are dropped: after saves a and b, Restore(a) removes
    // both, and a later Restore(b) does nothing.
    saved_.erase(it, saved_.end());
}

void Graphics::Clear(ARGB color) {
    GraphicsAccess::paint(*this, [&](QPainter& p, const QTransform&) {
        // The whole device is filled in device pixels, and the Source mode replaces pixels alpha
        // included; the clip set by setUp still limits it.
        p.setTransform(QTransform());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), toQColor(color));
    });
}

void Graphics::DrawPath(const Pen& pen, const GraphicsPath& path) {
    if (GraphicsAccess::changesNoPixel(*this, pen.GetColor())) return;
    GraphicsAccess::paint(
        *this, [&](QPainter& p, const QTransform& w) { strokeShape(p, ToQPath(path), pen, w); });
}

void Graphics::FillPath(const Brush& brush, const GraphicsPath& path) {
    // Only solid brushes are checked for invisibility; other brushes always paint.
    if (brush.GetType() == BrushTypeSolidColor &&
        GraphicsAccess::changesNoPixel(*this, static_cast<const SolidBrush&>(brush).GetColor()))
        return;
    GraphicsAccess::paint(
        *this, [&](QPainter& p, const QTransform& w) { fillShape(p, ToQPath(path), brush, w); });
}

void Graphics::FillRegion(const Brush& brush, const Region& region) {
    GraphicsAccess::paint(*this, [&](QPainter& p, const QTransform& w) {
        // An infinite region is filled through InfinitePath, since it carries no path of its own.
        fillShape(p, region.IsInfinite() ? InfinitePath() : region.data().path, brush, w);
    });
}

void Graphics::DrawLine(const Pen& pen, float x1, float y1, float x2, float y2) {
    GraphicsPath path;
    path.AddLine(x1, y1, x2, y2);
    DrawPath(pen, path);
}

void Graphics::DrawLines(const Pen& pen, const PointF* points, int count) {
    // Fewer than two points make no line, and a fill needs three.
    if (count < 2) return;
    GraphicsPath path;
    path.AddLines(std::span(points, size_t(count)));
    DrawPath(pen, path);
}

void Graphics::DrawPolygon(const Pen& pen, const PointF* points, int count) {
    if (count < 2) return;
    GraphicsPath path;
    path.AddPolygon(std::span(points, size_t(count)));
    DrawPath(pen, path);
}

void Graphics::FillPolygon(const Brush& brush, const PointF* points, int count, FillMode mode) {
    if (count < 3) return;
    GraphicsPath path(mode);
    path.AddPolygon(std::span(points, size_t(count)));
    FillPath(brush, path);
}

void Graphics::DrawRectangle(const Pen& pen, float x, float y, float width, float height) {
    GraphicsPath path;
    path.AddRectangle({x, y, width, height});
    DrawPath(pen, path);
}

void Graphics::FillRectangle(const Brush& brush, float x, float y, float width, float height) {
    GraphicsPath path;
    path.AddRectangle({x, y, width, height});
    FillPath(brush, path);
}

void Graphics::DrawEllipse(const Pen& pen, float x, float y, float width, float height) {
    GraphicsPath path;
    path.AddEllipse(x, y, width, height);
    DrawPath(pen, path);
}

void Graphics::FillEllipse(const Brush& brush, float x, float y, float width, float height) {
    GraphicsPath path;
    path.AddEllipse(x, y, width, height);
    FillPath(brush, path);
}

void Graphics::DrawArc(const Pen& pen, float x, float y, float width, float height, float start,
                       float sweep) {
    GraphicsPath path;
    path.AddArc(x, y, width, height, start, sweep);
    DrawPath(pen, path);
}

void Graphics::DrawBezier(const Pen& pen, PointF p1, PointF p2, PointF p3, PointF p4) {
    GraphicsPath path;
    path.AddBezier(p1, p2, p3, p4);
    DrawPath(pen, path);
}

namespace {

// The factor when the attributes only scale alpha, so that painting with an
// opacity does the work without touching pixels.
bool alphaOnly(const ImageAttributes& a, float& factor) {
    // Any remap table means a colour change, so fading alone cannot do it.
    if (!a.GetRemapTable().empty()) return false;
    ColorMatrix m = a.GetColorMatrix();
    // The alpha-to-alpha entry is lifted out as the factor. If everything else is the identity,
    // only alpha scales: [3][3] = 0.5 gives factor 0.5 and true. The factor is written even when
    // the answer is false.
    factor = m[3][3];
    m[3][3] = 1;
    return m == IdentityColorMatrix();
}

} // namespace

namespace {

// Draws the source rectangle of pixels into dest through the painter's world
// transform and clip (both set, smoothing on) from a copy resampled to the
// device pixels, made again only when what it was made from changed. The
// copy covers the device pixels of the picture within the clip's bounds,
// so its rows start where the direct drawing's would and the resampling
// lands on the same pixels. False, with nothing drawn, where the transform
// turns or mirrors the picture: such a drawing is left to Qt.
bool drawKeptScaled(QPainter& p, const QTransform& world, const QImage& pixels, const QRectF& dest,
                    const QRectF& source, ScaledPicture& kept, bool approximate,
                    bool& drewApproximately) {
    // Only translation and positive scale are handled here; a non-positive side is also left to
    // Qt.
    if (world.type() > QTransform::TxScale || world.m11() <= 0 || world.m22() <= 0 ||
        dest.width() <= 0 || dest.height() <= 0)
        return false;
    QRect device(0, 0, p.device()->width(), p.device()->height());
    if (p.hasClipping()) {
        // The clip's bounds in device pixels.
        const QTransform saved = p.transform();
        p.setTransform(QTransform());
        device &= p.clipBoundingRect().toAlignedRect();
        p.setTransform(saved);
    }
    const QRect placed = world.mapRect(dest).toAlignedRect();
    const QRect area = placed & device;
    // True with nothing drawn: the picture lies wholly outside the device or the clip.
    if (area.isEmpty()) return true; // nothing of it can show
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    // cacheKey changes whenever the image's pixels change, so a kept copy of edited pixels is
    // never reused.
    const bool samePicture = !kept.pixels.isNull() && kept.source == pixels.cacheKey() &&
                             kept.dest == dest && kept.from == source &&
                             kept.antialiased == antialiased;
    const QRect whole = placed & QRect(0, 0, p.device()->width(), p.device()->height());
    // The copy covers all of the picture on the device, and only part of it is repainted now; that
    // sub-rectangle is copied out of it.
    if (samePicture && kept.world == world && kept.area == whole && area != whole) {
        // A part of the device painted again: the copy made for the whole
        // of it holds those pixels already, the clip keeps the rest out.
        p.setTransform(QTransform());
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(area.topLeft(), kept.pixels, area.translated(-kept.area.topLeft()));
        return true;
    }
    // Rather than resample again, the kept copy is stretched to the new place, and
    // drewApproximately records that the result is not exact.
    if (approximate && samePicture && (kept.world != world || kept.area != area) &&
        kept.world.isInvertible()) {
        // From the copy's device pixels to where the picture lies now; the
        // copy stays as it was made, exact for the scale it was made at.
        const QTransform now = kept.world.inverted() * world;
        p.setTransform(now);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Banded over all the stretched copy reaches, not just the picture's
        // exact place: its edge pixels show as one drawing would show them.
        const QRect reached = now.mapRect(QRectF(kept.area)).toAlignedRect() & device;
        PaintInRowBands(p, reached, [&] { p.drawImage(QRectF(kept.area), kept.pixels); });
        drewApproximately = true;
        return true;
    }
    // The copy is made again whenever the picture, its placement or the area it covers differs
    // from what it was made for.
    if (!samePicture || kept.world != world || kept.area != area) {
        QImage copy(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (copy.isNull()) return false;
        copy.fill(Qt::transparent);
        QPainter c(&copy);
        c.setRenderHint(QPainter::Antialiasing, antialiased);
        c.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Shifted so the area's corner is the copy's origin: with the area at (40,30), device
        // point (40,30) lands on copy pixel (0,0).
        c.setTransform(world * QTransform::fromTranslate(-area.x(), -area.y()));
        c.drawImage(dest, pixels, source);
        c.end();
        kept = {pixels.cacheKey(), world, dest, source, area, antialiased, std::move(copy)};
    }
    // Pixel for pixel: Qt's plain copy, which needs smoothing off.
    p.setTransform(QTransform());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(area.topLeft(), kept.pixels);
    return true;
}

} // namespace

void Graphics::DrawImage(const Image& image, const RectF& dest, float srcX, float srcY,
                         float srcWidth, float srcHeight, const ImageAttributes* attributes) {
    QImage pixels;
    QRectF source(srcX, srcY, srcWidth, srcHeight);
    ScaledPicture* kept = nullptr;
    // Only Bitmaps and Metafiles give pixels; any other image leaves pixels null and draws
    // nothing.
    if (const auto* bmp = dynamic_cast<const Bitmap*>(&image)) {
        pixels = bmp->data().image;
        kept = &bmp->data().scaled;
    } else if (const auto* mf = dynamic_cast<const Metafile*>(&image)) {
        // Into a recording the whole picture goes as its own records, so an
        // exported page stays sharp at any size; what the recording would
        // keep as pixels anyway (translucency, colour changes) is played
        // below.
        float factor = 1;
        // A metafile counts as opaque with no attributes, identity attributes, or attributes that
        // only scale alpha by at least 1.
        const bool opaque = !attributes || attributes->IsIdentity() ||
                            (alphaOnly(*attributes, factor) && factor >= 1);
        const bool whole = srcX == 0 && srcY == 0 && srcWidth == float(mf->GetWidth()) &&
                           srcHeight == float(mf->GetHeight());
        QPainter* painter = target_->painter();
        if (opaque && whole && painter && IsRecordingDevice(painter->device())) {
            GraphicsAccess::paint(*this, [&](QPainter& p, const QTransform&) {
                PlayMetafileOn(p, mf->GetMetafile().Bytes(), ToQRectF(dest));
            });
            return;
        }
        // Played at the size it covers on the device, so it stays sharp.
        const auto& e = state_.transform.GetElements();
        // Each column's length is the scale on that axis, rotation aside: under scale 2, a
        // 100-unit wide dest plays 200 pixels wide, kept within 1 to 4096.
        const double sx = std::hypot(e[0], e[1]), sy = std::hypot(e[2], e[3]);
        const int w = std::clamp(int(std::ceil(std::fabs(dest.Width) * sx)), 1, 4096);
        const int h = std::clamp(int(std::ceil(std::fabs(dest.Height) * sy)), 1, 4096);
        if (mf->GetWidth() <= 0 || mf->GetHeight() <= 0) return;
        const Metafile::Played* last = mf->LastPlayed();
        // In approximate mode, the last raster is reused at the wrong size rather than the
        // metafile being played again, and the approximation is recorded.
        const bool reuse =
            approximate_ && keepScaled_ && last && (last->width != w || last->height != h);
        const Metafile::Played& played = reuse ? *last : mf->PlayedAt(w, h);
        if (reuse) drewApproximately_ = true;
        pixels = played.image;
        kept = &played.scaled;
        // The source moves from metafile units to played pixels: a 100-unit metafile played 200
        // wide gives kx = 2, so source x 10 becomes 20.
        const double kx = double(played.width) / mf->GetWidth(),
                     ky = double(played.height) / mf->GetHeight();
        source = QRectF(srcX * kx, srcY * ky, srcWidth * kx, srcHeight * ky);
    }
    if (pixels.isNull()) return;
    GraphicsAccess::paint(*this, [&](QPainter& p, const QTransform& world) {
        float factor = 1;
        const bool fadeOnly =
            !attributes || attributes->IsIdentity() || alphaOnly(*attributes, factor);
        // A factor above 1 draws fully opaque, and one below 0 draws nothing visible.
        if (fadeOnly) p.setOpacity(std::clamp(factor, 0.0f, 1.0f));
        // The kept copy is used only for image devices; if drawKeptScaled declines, drawing falls
        // through to Qt.
        if (fadeOnly && keepScaled_ && kept && p.device()->devType() == QInternal::Image &&
            drawKeptScaled(p, world, pixels, ToQRectF(dest), source, *kept, approximate_,
                           drewApproximately_))
            return;
        if (!fadeOnly) {
            // Apply works on straight ARGB values, so the pixels are unpremultiplied, changed one
            // by one and premultiplied back.
            QImage straight = pixels.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < straight.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(straight.scanLine(y));
                for (int x = 0; x < straight.width(); ++x)
                    line[x] = attributes->Apply(line[x]);
            }
            pixels = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        p.drawImage(ToQRectF(dest), pixels, source);
    });
}

void Graphics::DrawImage(const Image& image, const RectF& dest) {
    DrawImage(image, dest, 0, 0, float(image.GetWidth()), float(image.GetHeight()));
}

void Graphics::DrawImage(const Image& image, float x, float y) {
    DrawImage(image, {x, y, float(image.GetWidth()), float(image.GetHeight())});
}

void Graphics::DrawString(const std::string& text, const Font& font, const RectF& layout,
                          const StringFormat* format, const Brush& brush) {
    GraphicsAccess::paint(*this, [&](QPainter& p, const QTransform& w) {
        const bool bounded = layout.Width > 0 && layout.Height > 0;
        // A box with both sides positive clips the text, unless the format asks for no clip.
        if (bounded && !(format && (format->GetFormatFlags() & StringFormatFlagsNoClip)))
            p.setClipRect(layoutBox(layout), Qt::IntersectClip);
        p.setFont(toQFont(font, state_.textHint));
        // A pen made from the brush colours the glyphs; a path gradient gives its centre colour
        // here.
        p.setPen(QPen(toQBrush(brush, w), 0));
        p.drawText(layoutBox(layout), textFlags(format, layout), QString::fromStdString(text));
    });
}

void Graphics::DrawString(const std::string& text, const Font& font, PointF origin,
                          const Brush& brush) {
    // A zero box at the origin lays the text out without wrapping from that corner.
    DrawString(text, font, RectF{origin.X, origin.Y, 0, 0}, nullptr, brush);
}

namespace {
// Longest text whose measurement is kept, in bytes.
constexpr size_t kKeptMeasureText = 1024;
// What a measurement depends on: the text, the font as Qt is given it, the
// layout box and the flags.
struct MeasureKey {
    std::string text, family;
    int pixelSize, style;
    bool antialiased;
    float x, y, width, height;
    int flags;
    bool operator==(const MeasureKey&) const = default;
};
struct MeasureKeyHash {
    size_t operator()(const MeasureKey& k) const {
        // The text and family hashes are combined, then the four box values and the remaining
        // integers are folded in with a prime multiplier.
        size_t h = std::hash<std::string>()(k.text) ^ (std::hash<std::string>()(k.family) << 1);
        for (float v : {k.x, k.y, k.width, k.height})
            h = h * 1000003u ^ std::hash<float>()(v);
        return h * 1000003u ^ (size_t(k.pixelSize) * 131 + size_t(k.style) * 7 +
                               size_t(k.flags) * 3 + size_t(k.antialiased));
    }
};
} // namespace

RectF Graphics::MeasureString(const std::string& text, const Font& font, const RectF& layout,
                              const StringFormat* format) const {
    // The same cell texts are measured at every paint of the window, each
    // measurement a whole layout: the answers are kept (a page's worth of
    // bubble-sized texts; a long text would hold too much memory for it).
    thread_local std::unordered_map<MeasureKey, RectF, MeasureKeyHash> measured;
    const QRectF box = layoutBox(layout);
    const int flags = textFlags(format, layout);
    const auto measure = [&] {
        const QFontMetricsF metrics(toQFont(font, state_.textHint));
        return FromQRectF(metrics.boundingRect(box, flags, QString::fromStdString(text)));
    };
    // Texts longer than the limit are measured each time and never kept.
    if (text.size() > kKeptMeasureText) return measure();
    // What toQFont makes of the font.
    MeasureKey key{text,
                   font.GetFamily(),
                   std::max(1, int(std::lround(font.GetSize()))),
                   font.GetStyle(),
                   textAntialiased(state_.textHint),
                   float(box.x()),
                   float(box.y()),
                   float(box.width()),
                   float(box.height()),
                   flags};
    if (const auto found = measured.find(key); found != measured.end()) return found->second;
    const RectF r = measure();
    if (measured.size() >= 4096) measured.clear();
    measured.emplace(std::move(key), r);
    return r;
}

RectF Graphics::MeasureString(const std::string& text, const Font& font, PointF origin,
                              const StringFormat* format) const {
    return MeasureString(text, font, RectF{origin.X, origin.Y, 0, 0}, format);
}

TRegion Region::GetHRGN(const Graphics& graphics) const {
    // The region goes to device coordinates through the graphics' transform; an infinite region
    // uses InfinitePath.
    QPainterPath path = d_->infinite ? InfinitePath() : d_->path;
    path = ToQTransform(graphics.GetTransform()).map(path);
    return ToTRegion(PathToQRegion(path), path);
}

} // namespace gp

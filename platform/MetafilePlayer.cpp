#include "platform/MetafilePlayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRegion>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Codecs.h"
#include "platform/MetafileFormat.h"
#include "platform/SysUtils.h"

using namespace gdi;

namespace {

[[noreturn]] void fail(const std::string& why) {
    throw EInvalidGraphic("Métafichier incorrect : " + why);
}

// Little-endian reads inside one record; every read is checked against the
// record's own size.
class Rd {
public:
    Rd(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t size() const { return n_; }
    void need(uint64_t end) const {
        if (end > n_) fail("enregistrement trop court");
    }
    uint32_t u32(size_t off) const {
        need(uint64_t(off) + 4);
        uint32_t v;
        std::memcpy(&v, p_ + off, 4);
        return v;
    }
    int32_t i32(size_t off) const { return int32_t(u32(off)); }
    uint16_t u16(size_t off) const {
        need(uint64_t(off) + 2);
        return uint16_t(p_[off] | (p_[off + 1] << 8));
    }
    int16_t i16(size_t off) const { return int16_t(u16(off)); }
    uint8_t u8(size_t off) const {
        need(uint64_t(off) + 1);
        return p_[off];
    }
    float f32(size_t off) const {
        const float f = std::bit_cast<float>(u32(off));
        return std::isfinite(f) ? f : 0.0f;
    }
    const uint8_t* at(size_t off, uint64_t len) const {
        need(uint64_t(off) + len);
        return p_ + off;
    }

private:
    const uint8_t* p_;
    size_t n_;
};

QColor colorRef(uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

struct LogPen {
    bool null = false;
    QColor color = Qt::black;
    double width = 0; // logical units; 0: one device pixel
    uint32_t style = PS_SOLID;
    std::vector<double> dashes;
};
struct LogBrush {
    bool null = false;
    QColor color = Qt::white;
    int hatch = -1;
};
LogBrush solidBrush(QColor c) {
    LogBrush b;
    b.color = c;
    return b;
}
LogBrush nullBrush() {
    LogBrush b;
    b.null = true;
    return b;
}
LogPen penOf(QColor c) {
    LogPen p;
    p.color = c;
    return p;
}
LogPen nullPen() {
    LogPen p;
    p.null = true;
    return p;
}
struct LogFont {
    double height = -12;
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strike = false;
    QString face = QStringLiteral("Sans Serif");
};
struct Object {
    enum Kind { None, Pen, Brush, Font } kind = None;
    LogPen pen;
    LogBrush brush;
    LogFont font;
};

// Decodes a device-independent bitmap (info header + colours, then bits).
QImage decodeDib(const uint8_t* bmi, uint64_t cbBmi, const uint8_t* bits, uint64_t cbBits) {
    if (cbBmi < 12 || cbBmi > (64u << 20) || cbBits > (256u << 20)) fail("image incorrecte");
    std::vector<uint8_t> file(14 + cbBmi + cbBits);
    file[0] = 'B';
    file[1] = 'M';
    const uint32_t total = uint32_t(file.size()), off = uint32_t(14 + cbBmi);
    std::memcpy(&file[2], &total, 4);
    std::memcpy(&file[10], &off, 4);
    std::memcpy(&file[14], bmi, cbBmi);
    if (cbBits) std::memcpy(&file[off], bits, cbBits);
    TRasterImage raster;
    try {
        DecodeBmp(file.data(), file.size(), raster);
    } catch (const EInvalidGraphic& e) {
        fail(std::string("image incluse illisible (") + e.what() + ")");
    }
    QImage img(raster.Width(), raster.Height(),
               raster.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < raster.Height(); ++y)
        std::memcpy(img.scanLine(y), raster.Scanline(y), size_t(raster.Width()) * 4);
    return img;
}

// GDI state of one device context during playback, and the drawing it does.
class Dc {
public:
    Dc(TPlayTarget* target, double pxPerMmX, double pxPerMmY)
        : target_(target), pxPerMmX_(pxPerMmX), pxPerMmY_(pxPerMmY) {}

    struct State {
        uint32_t mapMode = MM_TEXT;
        QPointF winOrg{0, 0}, vpOrg{0, 0};
        QSizeF winExt{1, 1}, vpExt{1, 1};
        QTransform world;
        LogPen pen;
        LogBrush brush;
        LogFont font;
        QColor textColor = Qt::black, bkColor = Qt::white;
        bool bkOpaque = true;
        Qt::FillRule fillRule = Qt::OddEvenFill;
        uint32_t textAlign = 0;
        QPointF pos{0, 0};
        bool clockwise = false;
        double miter = 10;
        std::optional<QRegion> clip;
    };
    State s;
    std::vector<State> saved;
    std::vector<Object> objects;
    bool inPath = false;
    QPainterPath path;
    bool figureOpen = false;

    bool drawing() const { return target_ != nullptr; }

    QTransform page() const {
        double sx = 1, sy = 1;
        switch (s.mapMode) {
        case MM_LOMETRIC:
            sx = pxPerMmX_ * 0.1, sy = -pxPerMmY_ * 0.1;
            break;
        case MM_HIMETRIC:
            sx = pxPerMmX_ * 0.01, sy = -pxPerMmY_ * 0.01;
            break;
        case MM_LOENGLISH:
            sx = pxPerMmX_ * 0.254, sy = -pxPerMmY_ * 0.254;
            break;
        case MM_HIENGLISH:
            sx = pxPerMmX_ * 0.0254, sy = -pxPerMmY_ * 0.0254;
            break;
        case MM_TWIPS:
            sx = pxPerMmX_ * 25.4 / 1440, sy = -pxPerMmY_ * 25.4 / 1440;
            break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            sx = s.vpExt.width() / s.winExt.width();
            sy = s.vpExt.height() / s.winExt.height();
            if (s.mapMode == MM_ISOTROPIC) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default:
            break;
        }
        return QTransform(sx, 0, 0, sy, s.vpOrg.x() - s.winOrg.x() * sx,
                          s.vpOrg.y() - s.winOrg.y() * sy);
    }
    QTransform xf() const { return s.world * page(); }
    double lengthScale() const { return std::sqrt(std::abs(xf().determinant())); }

    void setWindowExt(double cx, double cy) {
        if (cx != 0 && cy != 0) s.winExt = {cx, cy};
    }
    void setViewportExt(double cx, double cy) {
        if (cx != 0 && cy != 0) s.vpExt = {cx, cy};
    }

    void saveDc() {
        if (saved.size() < 100000) saved.push_back(s);
    }
    void restoreDc(int rel) {
        const int64_t n = int64_t(saved.size());
        const int64_t target = rel < 0 ? n + rel : int64_t(rel) - 1;
        if (target < 0 || target >= n) return;
        s = saved[size_t(target)];
        saved.resize(size_t(target));
        pushClip();
    }

    // Object table.
    Object* slot(uint32_t index, bool create) {
        if (index == 0 || index > 0xFFFF) return nullptr;
        if (index >= objects.size()) {
            if (!create) return nullptr;
            objects.resize(index + 1);
        }
        return &objects[index];
    }
    void select(uint32_t index) {
        if (index & emf::STOCK) {
            selectStock(index & ~emf::STOCK);
            return;
        }
        const Object* o = slot(index, false);
        if (!o) return;
        if (o->kind == Object::Pen) s.pen = o->pen;
        if (o->kind == Object::Brush) s.brush = o->brush;
        if (o->kind == Object::Font) s.font = o->font;
    }
    void selectStock(uint32_t i) {
        static const int grays[] = {255, 192, 128, 64, 0};
        if (i <= emf::BLACK_BRUSH)
            s.brush = solidBrush(QColor(grays[i], grays[i], grays[i]));
        else if (i == emf::NULL_BRUSH)
            s.brush = nullBrush();
        else if (i == emf::WHITE_PEN)
            s.pen = penOf(Qt::white);
        else if (i == emf::BLACK_PEN)
            s.pen = LogPen{};
        else if (i == emf::NULL_PEN)
            s.pen = nullPen();
        else if (i == emf::DC_BRUSH)
            s.brush = LogBrush{};
        else if (i == emf::DC_PEN)
            s.pen = LogPen{};
        else if (i >= 10 && i <= 17)
            s.font = LogFont{};
    }
    void remove(uint32_t index) {
        if (Object* o = slot(index, false)) *o = Object{};
    }

    // Pen and brush as the target wants them, in device units.
    TPlayPen devPen(bool stroke) const {
        TPlayPen p;
        p.Visible = stroke && !s.pen.null && (s.pen.style & PS_STYLE_MASK) != PS_NULL;
        if (!p.Visible) return p;
        p.Color = s.pen.color;
        const double k = lengthScale();
        p.Width = s.pen.width > 0 ? std::min(s.pen.width * k, 1e6) : 0;
        if (!std::isfinite(p.Width)) p.Width = 0;
        p.Style = s.pen.style & PS_STYLE_MASK;
        if (p.Width > 1.5 && p.Style != PS_USERSTYLE && !(s.pen.style & PS_GEOMETRIC))
            p.Style = PS_SOLID; // wide cosmetic-style pens draw solid
        for (double d : s.pen.dashes)
            p.Dashes.push_back(std::isfinite(d * k) ? std::min(d * k, 1e6) : 1);
        switch (s.pen.style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            p.Cap = Qt::SquareCap;
            break;
        case PS_ENDCAP_FLAT:
            p.Cap = Qt::FlatCap;
            break;
        default:
            p.Cap = Qt::RoundCap;
        }
        switch (s.pen.style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            p.Join = Qt::BevelJoin;
            break;
        case PS_JOIN_MITER:
            p.Join = Qt::MiterJoin;
            break;
        default:
            p.Join = Qt::RoundJoin;
        }
        p.MiterLimit = s.miter;
        return p;
    }
    TPlayBrush devBrush(bool fill) const {
        TPlayBrush b;
        b.Visible = fill && !s.brush.null;
        b.Color = s.brush.color;
        b.Hatch = s.brush.hatch;
        return b;
    }
    std::optional<QColor> bk() const {
        return s.bkOpaque ? std::optional<QColor>(s.bkColor) : std::nullopt;
    }

    // A shape in logical units: into the open path, or drawn.
    void shape(const QPainterPath& logical, bool fill, bool stroke) {
        if (inPath) {
            path.addPath(xf().map(logical));
            figureOpen = false;
            return;
        }
        if (!drawing()) return;
        QPainterPath dev = xf().map(logical);
        dev.setFillRule(s.fillRule);
        target_->Shape(dev, devPen(stroke), devBrush(fill), bk());
    }

    // Lines from the current position (LINETO, POLYLINETO, POLYBEZIERTO).
    void lineTo(const std::vector<QPointF>& pts, bool bezier) {
        if (pts.empty()) return;
        if (inPath) {
            const QTransform t = xf();
            if (!figureOpen) {
                path.moveTo(t.map(s.pos));
                figureOpen = true;
            }
            appendTo(path, pts, bezier, t);
        } else if (drawing()) {
            QPainterPath p(s.pos);
            appendTo(p, pts, bezier, QTransform());
            QPainterPath dev = xf().map(p);
            target_->Shape(dev, devPen(true), NoBrush(), bk());
        }
        if (!bezier)
            s.pos = pts.back();
        else if (pts.size() >= 3)
            s.pos = pts[pts.size() / 3 * 3 - 1];
    }
    static void appendTo(QPainterPath& p, const std::vector<QPointF>& pts, bool bezier,
                         const QTransform& t) {
        if (bezier) {
            for (size_t i = 0; i + 2 < pts.size(); i += 3)
                p.cubicTo(t.map(pts[i]), t.map(pts[i + 1]), t.map(pts[i + 2]));
        } else {
            for (const QPointF& q : pts)
                p.lineTo(t.map(q));
        }
    }
    void moveTo(QPointF p) {
        s.pos = p;
        figureOpen = false;
    }

    void beginPath() {
        inPath = true;
        path = QPainterPath();
        figureOpen = false;
    }
    void endPath() { inPath = false; }
    void closeFigure() {
        if (inPath) path.closeSubpath();
        figureOpen = false;
    }
    void drawPath(bool fill, bool stroke) {
        inPath = false;
        if (drawing() && !path.isEmpty()) {
            QPainterPath p = path;
            p.setFillRule(s.fillRule);
            // The path is already in device units: the pen scale still applies.
            target_->Shape(p, devPen(stroke), devBrush(fill), bk());
        }
        path = QPainterPath();
    }
    void flattenPath() {
        QPainterPath flat;
        for (const QPolygonF& poly : path.toSubpathPolygons())
            flat.addPolygon(poly);
        path = flat;
    }
    void widenPath() {
        const TPlayPen pen = devPen(true);
        QPainterPathStroker st;
        st.setWidth(std::max(1.0, pen.Width));
        st.setCapStyle(pen.Cap);
        st.setJoinStyle(pen.Join);
        path = st.createStroke(path);
    }

    // Clipping, kept as a device-pixel region as GDI keeps it.
    static QRegion toRegion(const QPainterPath& dev) {
        constexpr double lim = 1 << 16;
        QPolygon poly;
        QRegion r;
        for (const QPolygonF& sub : dev.toSubpathPolygons()) {
            QPolygon q;
            for (const QPointF& p : sub)
                q << QPoint(int(std::clamp(p.x(), -lim, lim)), int(std::clamp(p.y(), -lim, lim)));
            r = r.xored(QRegion(q, dev.fillRule()));
        }
        return r;
    }
    void combineClip(const QRegion& r, uint32_t mode) {
        const QRegion cur = s.clip.value_or(QRegion(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21));
        switch (mode) {
        case RGN_AND:
            s.clip = cur.intersected(r);
            break;
        case RGN_OR:
            s.clip = cur.united(r);
            break;
        case RGN_XOR:
            s.clip = cur.xored(r);
            break;
        case RGN_DIFF:
            s.clip = cur.subtracted(r);
            break;
        case RGN_COPY:
            s.clip = r;
            break;
        default:
            return;
        }
        pushClip();
    }
    void intersectClipRect(QRectF logical, bool exclude) {
        QPainterPath p;
        p.addRect(logical.normalized());
        const QRegion r = toRegion(xf().map(p));
        if (!s.clip && exclude)
            s.clip = QRegion(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21).subtracted(r);
        else if (!s.clip)
            s.clip = r;
        else
            s.clip = exclude ? s.clip->subtracted(r) : s.clip->intersected(r);
        pushClip();
    }
    void resetClip() {
        s.clip.reset();
        pushClip();
    }
    void selectClipPath(uint32_t mode) {
        inPath = false;
        QPainterPath p = path;
        p.setFillRule(s.fillRule);
        path = QPainterPath();
        combineClip(toRegion(p), mode);
    }
    void pushClip() {
        if (!drawing()) return;
        if (!s.clip) {
            target_->SetClip(std::nullopt);
        } else {
            QPainterPath p;
            p.addRegion(*s.clip);
            target_->SetClip(p);
        }
    }

    // Text at a logical reference point.
    void text(QPointF ref, const QString& str, bool updateCp, const QRectF* opaqueRect) {
        if (!drawing() || str.isEmpty()) return;
        const QTransform t = xf();
        if (updateCp) ref = s.pos;
        const QPointF origin = t.map(ref);
        const double ys = std::hypot(t.m21(), t.m22());
        QFont f(s.font.face);
        f.setWeight(QFont::Weight(std::clamp(s.font.weight / 10 * 10, 100, 900)));
        f.setItalic(s.font.italic);
        f.setUnderline(s.font.underline);
        f.setStrikeOut(s.font.strike);
        double em = std::abs(s.font.height) * ys;
        if (s.font.height > 0) {
            f.setPixelSize(100);
            em *= 100.0 / std::max(1.0, QFontMetricsF(f).height());
        } else if (s.font.height == 0) {
            em = 12 * ys;
        }
        f.setPixelSize(std::clamp(int(std::lround(em)), 1, 4096));
        const QFontMetricsF fm(f);
        double angle = std::atan2(t.m12(), t.m11()) * 180 / M_PI - s.font.escapement / 10.0;
        const double w = fm.horizontalAdvance(str);
        double dx = 0, dy = 0;
        if ((s.textAlign & TA_HMASK) == TA_CENTER)
            dx = -w / 2;
        else if ((s.textAlign & TA_HMASK) == TA_RIGHT)
            dx = -w;
        if ((s.textAlign & TA_VMASK) == TA_BASELINE)
            dy = 0;
        else if ((s.textAlign & TA_VMASK) == TA_BOTTOM)
            dy = -fm.descent();
        else
            dy = fm.ascent();
        const double a = angle * M_PI / 180;
        const QPointF start = origin + QPointF(dx * std::cos(a) - dy * std::sin(a),
                                               dx * std::sin(a) + dy * std::cos(a));
        if (opaqueRect) {
            QPainterPath r;
            r.addRect(opaqueRect->normalized());
            target_->Shape(t.map(r), NoPen(), SolidBrush(s.bkColor), std::nullopt);
        }
        target_->Text(start, angle, f, s.textColor, str,
                      s.bkOpaque && !opaqueRect ? std::optional<QColor>(s.bkColor) : std::nullopt);
    }

    // A picture: source pixels (sx, sy, sw, sh) of img into the logical rect.
    void image(const QImage& img, QRectF src, QRectF dest) {
        if (!drawing() || img.isNull() || src.width() == 0 || src.height() == 0) return;
        const QRect s2 = src.toRect().normalized().intersected(img.rect());
        if (s2.isEmpty()) return;
        const QImage part = img.copy(s2);
        QTransform m =
            QTransform::fromScale(dest.width() / src.width() * (src.width() < 0 ? -1 : 1),
                                  dest.height() / src.height() * (src.height() < 0 ? -1 : 1));
        m = m * QTransform::fromTranslate(dest.x(), dest.y()) * xf();
        target_->Image(m, part);
    }
    void patBlt(QRectF dest, uint32_t rop) {
        LogBrush saveBrush = s.brush;
        if (rop == BLACKNESS) s.brush = solidBrush(Qt::black);
        if (rop == WHITENESS) s.brush = solidBrush(Qt::white);
        QPainterPath p;
        p.addRect(dest.normalized());
        shape(p, true, false);
        s.brush = saveBrush;
    }

private:
    TPlayTarget* target_;
    double pxPerMmX_, pxPerMmY_;
};

QPointF sweepPoint(const QRectF& box, QPointF radial) {
    return radial - box.center();
}
double qtAngle(const QRectF& box, QPointF radial) {
    const QPointF d = sweepPoint(box, radial);
    const double rx = std::max(1e-9, box.width() / 2), ry = std::max(1e-9, box.height() / 2);
    return std::atan2(-d.y() / ry, d.x() / rx) * 180 / M_PI;
}
// The arc of box from the start radial to the end radial, in GDI's direction.
void arcPath(QPainterPath& p, const QRectF& box, QPointF start, QPointF end, bool clockwise,
             bool connect) {
    const double a0 = qtAngle(box, start), a1 = qtAngle(box, end);
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    while (sweep <= 0)
        sweep += 360;
    while (sweep > 360)
        sweep -= 360;
    if (clockwise) sweep = -sweep;
    if (!connect) p.arcMoveTo(box, a0);
    p.arcTo(box, a0, sweep);
}

QRectF boxOf(const Rd& r, size_t off) {
    return QRectF(QPointF(r.i32(off), r.i32(off + 4)), QPointF(r.i32(off + 8), r.i32(off + 12)))
        .normalized();
}

// ---------------------------------------------------------------------------
// Enhanced metafiles.

struct EmfHeader {
    uint32_t bytes = 0;
    QRect bounds, frame;
    QSize device, mm;
};

EmfHeader readEmfHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < 88) fail("en-tête tronqué");
    Rd r(bytes.data(), bytes.size());
    if (r.u32(0) != emf::HEADER || r.u32(40) != emf::SIGNATURE) fail("ce n'est pas un EMF");
    const uint32_t headSize = r.u32(4);
    EmfHeader h;
    h.bytes = r.u32(48);
    if (headSize < 88 || headSize > h.bytes) fail("taille d'en-tête incorrecte");
    if (h.bytes > bytes.size()) fail("fichier tronqué");
    h.bounds = QRect(QPoint(r.i32(8), r.i32(12)), QPoint(r.i32(16), r.i32(20)));
    h.frame = QRect(QPoint(r.i32(24), r.i32(28)), QPoint(r.i32(32), r.i32(36)));
    h.device = QSize(r.i32(72), r.i32(76));
    h.mm = QSize(r.i32(80), r.i32(84));
    return h;
}

double pxPerMm(int px, int mm) {
    if (px <= 0 || mm <= 0) return 96 / 25.4;
    return double(px) / mm;
}

TMetafileFacts emfFacts(std::span<const uint8_t> bytes) {
    const EmfHeader h = readEmfHeader(bytes);
    TMetafileFacts f;
    f.Enhanced = true;
    const int64_t fw = int64_t(h.frame.right()) - h.frame.left();
    const int64_t fh = int64_t(h.frame.bottom()) - h.frame.top();
    const double kx = pxPerMm(h.device.width(), h.mm.width()) / 100;
    const double ky = pxPerMm(h.device.height(), h.mm.height()) / 100;
    if (fw > 0 && fh > 0 && fw < INT32_MAX && fh < INT32_MAX) {
        f.Frame = QRectF(h.frame.left() * kx, h.frame.top() * ky, double(fw) * kx, double(fh) * ky);
        f.MMWidth = int(fw);
        f.MMHeight = int(fh);
    } else {
        const int64_t bw = int64_t(h.bounds.right()) - h.bounds.left() + 1;
        const int64_t bh = int64_t(h.bounds.bottom()) - h.bounds.top() + 1;
        if (bw <= 0 || bh <= 0 || bw >= INT32_MAX || bh >= INT32_MAX) fail("dimensions nulles");
        f.Frame = QRectF(h.bounds.left(), h.bounds.top(), double(bw), double(bh));
        f.MMWidth = int(Round(bw / kx));
        f.MMHeight = int(Round(bh / ky));
    }
    f.Width = MulDiv(f.MMWidth, 96, 2540);
    f.Height = MulDiv(f.MMHeight, 96, 2540);
    return f;
}

// Points of a poly record: count at off, points after it.
std::vector<QPointF> points(const Rd& r, size_t countOff, bool small) {
    const uint32_t n = r.u32(countOff);
    const uint64_t each = small ? 4 : 8;
    r.need(countOff + 4 + uint64_t(n) * each);
    std::vector<QPointF> pts(n);
    size_t o = countOff + 4;
    for (uint32_t i = 0; i < n; ++i, o += each)
        pts[i] = small ? QPointF(r.i16(o), r.i16(o + 2)) : QPointF(r.i32(o), r.i32(o + 4));
    return pts;
}

QString utf16(const uint8_t* p, uint32_t n) {
    QString s(qsizetype(n), Qt::Uninitialized);
    for (uint32_t i = 0; i < n; ++i)
        s[qsizetype(i)] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
    return s;
}

void playEmf(std::span<const uint8_t> bytes, TPlayTarget* target) {
    const EmfHeader h = readEmfHeader(bytes);
    Dc dc(target, pxPerMm(h.device.width(), h.mm.width()),
          pxPerMm(h.device.height(), h.mm.height()));
    const uint8_t* base = bytes.data();
    const size_t end = h.bytes;
    size_t off = 0;
    while (off < end) {
        if (end - off < 8) fail("enregistrement tronqué");
        Rd head(base + off, 8);
        const uint32_t type = head.u32(0), size = head.u32(4);
        if (size < 8) fail("enregistrement de taille nulle");
        if (size > end - off) fail("un enregistrement dépasse la fin du fichier");
        const Rd r(base + off, size);
        off += size;
        if (off == size && type != emf::HEADER) fail("en-tête manquant");
        switch (type) {
        case emf::EOF_:
            return;
        case emf::POLYBEZIER:
        case emf::POLYBEZIER16:
        case emf::POLYGON:
        case emf::POLYGON16:
        case emf::POLYLINE:
        case emf::POLYLINE16: {
            const bool small = type >= emf::POLYBEZIER16;
            const auto pts = points(r, 24, small);
            if (pts.empty()) break;
            QPainterPath p(pts[0]);
            const bool bez = type == emf::POLYBEZIER || type == emf::POLYBEZIER16;
            Dc::appendTo(p, {pts.begin() + 1, pts.end()}, bez, QTransform());
            const bool closed = type == emf::POLYGON || type == emf::POLYGON16;
            if (closed) p.closeSubpath();
            dc.shape(p, closed, true);
            break;
        }
        case emf::POLYBEZIERTO:
        case emf::POLYBEZIERTO16:
        case emf::POLYLINETO:
        case emf::POLYLINETO16: {
            const bool small = type >= emf::POLYBEZIER16;
            const bool bez = type == emf::POLYBEZIERTO || type == emf::POLYBEZIERTO16;
            dc.lineTo(points(r, 24, small), bez);
            break;
        }
        case emf::POLYPOLYGON:
        case emf::POLYPOLYGON16:
        case emf::POLYPOLYLINE:
        case emf::POLYPOLYLINE16: {
            const bool small = type == emf::POLYPOLYGON16 || type == emf::POLYPOLYLINE16;
            const bool closed = type == emf::POLYPOLYGON || type == emf::POLYPOLYGON16;
            const uint32_t polys = r.u32(24), total = r.u32(28);
            const uint64_t each = small ? 4 : 8;
            r.need(32 + uint64_t(polys) * 4 + uint64_t(total) * each);
            uint64_t sum = 0;
            for (uint32_t i = 0; i < polys; ++i)
                sum += r.u32(32 + size_t(i) * 4);
            if (sum != total) fail("nombre de points incohérent");
            size_t o = 32 + size_t(polys) * 4;
            QPainterPath p;
            for (uint32_t i = 0; i < polys; ++i) {
                const uint32_t n = r.u32(32 + size_t(i) * 4);
                for (uint32_t k = 0; k < n; ++k, o += each) {
                    const QPointF q =
                        small ? QPointF(r.i16(o), r.i16(o + 2)) : QPointF(r.i32(o), r.i32(o + 4));
                    k == 0 ? p.moveTo(q) : p.lineTo(q);
                }
                if (closed && n) p.closeSubpath();
            }
            dc.shape(p, closed, true);
            break;
        }
        case emf::SETWINDOWEXTEX:
            dc.setWindowExt(r.i32(8), r.i32(12));
            break;
        case emf::SETWINDOWORGEX:
            dc.s.winOrg = QPointF(r.i32(8), r.i32(12));
            break;
        case emf::SETVIEWPORTEXTEX:
            dc.setViewportExt(r.i32(8), r.i32(12));
            break;
        case emf::SETVIEWPORTORGEX:
            dc.s.vpOrg = QPointF(r.i32(8), r.i32(12));
            break;
        case emf::SCALEVIEWPORTEXTEX:
        case emf::SCALEWINDOWEXTEX: {
            const double xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
            if (xd == 0 || yd == 0) break;
            QSizeF& e = type == emf::SCALEVIEWPORTEXTEX ? dc.s.vpExt : dc.s.winExt;
            const QSizeF ne(e.width() * xn / xd, e.height() * yn / yd);
            if (ne.width() != 0 && ne.height() != 0) e = ne;
            break;
        }
        case emf::SETPIXELV: {
            QPainterPath p;
            p.addRect(QRectF(r.i32(8), r.i32(12), 1, 1));
            const LogBrush b = dc.s.brush;
            dc.s.brush = solidBrush(colorRef(r.u32(16)));
            dc.shape(p, true, false);
            dc.s.brush = b;
            break;
        }
        case emf::SETMAPMODE: {
            const uint32_t m = r.u32(8);
            if (m >= MM_TEXT && m <= MM_ANISOTROPIC) dc.s.mapMode = m;
            break;
        }
        case emf::SETBKMODE:
            dc.s.bkOpaque = r.u32(8) == OPAQUE;
            break;
        case emf::SETPOLYFILLMODE:
            dc.s.fillRule = r.u32(8) == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case emf::SETTEXTALIGN:
            dc.s.textAlign = r.u32(8);
            break;
        case emf::SETTEXTCOLOR:
            dc.s.textColor = colorRef(r.u32(8));
            break;
        case emf::SETBKCOLOR:
            dc.s.bkColor = colorRef(r.u32(8));
            break;
        case emf::MOVETOEX:
            dc.moveTo(QPointF(r.i32(8), r.i32(12)));
            break;
        case emf::LINETO:
            dc.lineTo({QPointF(r.i32(8), r.i32(12))}, false);
            break;
        case emf::EXCLUDECLIPRECT:
        case emf::INTERSECTCLIPRECT:
            dc.intersectClipRect(boxOf(r, 8), type == emf::EXCLUDECLIPRECT);
            break;
        case emf::SAVEDC:
            dc.saveDc();
            break;
        case emf::RESTOREDC:
            dc.restoreDc(r.i32(8));
            break;
        case emf::SETWORLDTRANSFORM:
        case emf::MODIFYWORLDTRANSFORM: {
            const QTransform x(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
            const uint32_t mode = type == emf::SETWORLDTRANSFORM ? MWT_SET : r.u32(32);
            if (mode == MWT_IDENTITY)
                dc.s.world = QTransform();
            else if (mode == MWT_LEFTMULTIPLY)
                dc.s.world = x * dc.s.world;
            else if (mode == MWT_RIGHTMULTIPLY)
                dc.s.world = dc.s.world * x;
            else if (mode == MWT_SET)
                dc.s.world = x;
            break;
        }
        case emf::SELECTOBJECT:
            dc.select(r.u32(8));
            break;
        case emf::DELETEOBJECT:
            dc.remove(r.u32(8));
            break;
        case emf::CREATEPEN: {
            Object* o = dc.slot(r.u32(8), true);
            LogPen pen;
            pen.style = r.u32(12);
            pen.null = (pen.style & PS_STYLE_MASK) == PS_NULL;
            pen.width = std::abs(r.i32(16));
            pen.color = colorRef(r.u32(24));
            if (o) o->kind = Object::Pen, o->pen = pen;
            break;
        }
        case emf::EXTCREATEPEN: {
            Object* o = dc.slot(r.u32(8), true);
            const uint32_t offBmi = r.u32(12), cbBmi = r.u32(16), offBits = r.u32(20),
                           cbBits = r.u32(24);
            if (cbBmi) r.need(uint64_t(offBmi) + cbBmi);
            if (cbBits) r.need(uint64_t(offBits) + cbBits);
            LogPen pen;
            pen.style = r.u32(28);
            const bool geometric = pen.style & PS_GEOMETRIC;
            pen.width = geometric ? double(r.u32(32) & 0x7FFFFFFF) : 0;
            pen.null = (pen.style & PS_STYLE_MASK) == PS_NULL || r.u32(36) == BS_NULL;
            pen.color = colorRef(r.u32(40));
            const uint32_t n = r.u32(48);
            r.need(52 + uint64_t(n) * 4);
            if ((pen.style & PS_STYLE_MASK) == PS_USERSTYLE)
                for (uint32_t i = 0; i < n && i < 64; ++i)
                    pen.dashes.push_back(r.u32(52 + size_t(i) * 4));
            if (o) o->kind = Object::Pen, o->pen = pen;
            break;
        }
        case emf::CREATEBRUSHINDIRECT: {
            Object* o = dc.slot(r.u32(8), true);
            LogBrush b;
            const uint32_t style = r.u32(12);
            b.null = style == BS_NULL;
            b.color = colorRef(r.u32(16));
            if (style == BS_HATCHED) b.hatch = int(std::min<uint32_t>(r.u32(20), HS_DIAGCROSS));
            if (o) o->kind = Object::Brush, o->brush = b;
            break;
        }
        case emf::EXTCREATEFONTINDIRECTW: {
            Object* o = dc.slot(r.u32(8), true);
            r.need(104);
            LogFont f;
            f.height = r.i32(12);
            f.escapement = r.i32(20);
            f.weight = r.i32(28);
            f.italic = r.u8(32), f.underline = r.u8(33), f.strike = r.u8(34);
            const uint8_t* face = r.at(40, 64);
            uint32_t len = 0;
            while (len < 32 && (face[2 * len] | face[2 * len + 1]))
                ++len;
            f.face = utf16(face, len);
            if (o) o->kind = Object::Font, o->font = f;
            break;
        }
        case emf::RECTANGLE:
        case emf::ELLIPSE:
        case emf::ROUNDRECT: {
            const QRectF box = boxOf(r, 8);
            QPainterPath p;
            if (type == emf::RECTANGLE)
                p.addRect(box);
            else if (type == emf::ELLIPSE)
                p.addEllipse(box);
            else
                p.addRoundedRect(box, std::abs(r.i32(24)) / 2.0, std::abs(r.i32(28)) / 2.0);
            dc.shape(p, true, true);
            break;
        }
        case emf::ARC:
        case emf::CHORD:
        case emf::PIE:
        case emf::ARCTO: {
            const QRectF box = boxOf(r, 8);
            const QPointF a(r.i32(24), r.i32(28)), b(r.i32(32), r.i32(36));
            QPainterPath p;
            if (type == emf::PIE) p.moveTo(box.center());
            if (type == emf::ARCTO) {
                // Joined to the current position, which moves to the arc's end.
                p.moveTo(dc.s.pos);
                arcPath(p, box, a, b, dc.s.clockwise, true);
                const QPointF endPt = p.currentPosition();
                if (dc.inPath) {
                    const QTransform t = dc.xf();
                    if (!dc.figureOpen) dc.path.moveTo(t.map(dc.s.pos)), dc.figureOpen = true;
                    dc.path.connectPath(t.map(p));
                } else {
                    dc.shape(p, false, true);
                }
                dc.s.pos = endPt;
                break;
            }
            arcPath(p, box, a, b, dc.s.clockwise, type == emf::PIE);
            if (type != emf::ARC) p.closeSubpath();
            dc.shape(p, type != emf::ARC, true);
            break;
        }
        case emf::SETARCDIRECTION:
            dc.s.clockwise = r.u32(8) == AD_CLOCKWISE;
            break;
        case emf::SETMITERLIMIT:
            dc.s.miter = std::clamp<double>(r.u32(8), 1, 1000);
            break;
        case emf::BEGINPATH:
            dc.beginPath();
            break;
        case emf::ENDPATH:
            dc.endPath();
            break;
        case emf::CLOSEFIGURE:
            dc.closeFigure();
            break;
        case emf::FILLPATH:
            dc.drawPath(true, false);
            break;
        case emf::STROKEPATH:
            dc.drawPath(false, true);
            break;
        case emf::STROKEANDFILLPATH:
            dc.drawPath(true, true);
            break;
        case emf::FLATTENPATH:
            dc.flattenPath();
            break;
        case emf::WIDENPATH:
            dc.widenPath();
            break;
        case emf::ABORTPATH:
            dc.inPath = false;
            dc.path = QPainterPath();
            break;
        case emf::SELECTCLIPPATH:
            dc.selectClipPath(r.u32(8));
            break;
        case emf::EXTSELECTCLIPRGN: {
            const uint32_t cb = r.u32(8), mode = r.u32(12);
            r.need(16 + uint64_t(cb));
            if (cb == 0) {
                if (mode == RGN_COPY) dc.resetClip();
                break;
            }
            if (cb < 32) fail("région incorrecte");
            const uint32_t count = r.u32(24);
            if (uint64_t(count) * 16 > cb - 32) fail("région incorrecte");
            QRegion region;
            std::vector<QRect> rects;
            for (uint32_t i = 0; i < count; ++i) {
                const size_t o = 48 + size_t(i) * 16;
                rects.push_back(QRect(QPoint(r.i32(o), r.i32(o + 4)),
                                      QPoint(r.i32(o + 8) - 1, r.i32(o + 12) - 1))
                                    .normalized());
            }
            region.setRects(rects.data(), int(rects.size()));
            dc.combineClip(region, mode);
            break;
        }
        case emf::EXTTEXTOUTW: {
            // emrtext at 36: reference, count, string offset, options, rectangle.
            const QPointF ref(r.i32(36), r.i32(40));
            const uint32_t n = r.u32(44), offStr = r.u32(48), opts = r.u32(52);
            if (n == 0) break;
            const uint8_t* str = r.at(offStr, uint64_t(n) * 2);
            const QRectF rc = boxOf(r, 56);
            const QRectF* opaque = (opts & ETO_OPAQUE) && !rc.isEmpty() ? &rc : nullptr;
            dc.text(ref, utf16(str, n), dc.s.textAlign & TA_UPDATECP, opaque);
            break;
        }
        case emf::STRETCHDIBITS: {
            const uint32_t offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56),
                           cbBits = r.u32(60);
            const QRectF dest(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
            const uint8_t* bmi = r.at(offBmi, cbBmi);
            const uint8_t* bits = r.at(offBits, cbBits);
            const QImage img = decodeDib(bmi, cbBmi, bits, cbBits);
            const int sh = r.i32(44);
            const bool bottomUp = Rd(bmi, cbBmi).i32(8) > 0;
            const double sy = bottomUp ? img.height() - double(r.i32(36)) - sh : r.i32(36);
            dc.image(img, QRectF(r.i32(32), sy, r.i32(40), sh), dest);
            break;
        }
        case emf::ALPHABLEND: {
            const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            const uint32_t blend = r.u32(40);
            const uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92),
                           cbBits = r.u32(96);
            const uint8_t* bmi = r.at(offBmi, cbBmi);
            const uint8_t* bits = r.at(offBits, cbBits);
            QImage img = decodeDib(bmi, cbBmi, bits, cbBits);
            if ((blend >> 24) & 1) { // per-pixel alpha, premultiplied
                img = QImage(img.constBits(), img.width(), img.height(), img.bytesPerLine(),
                             QImage::Format_ARGB32_Premultiplied)
                          .convertToFormat(QImage::Format_ARGB32);
            }
            const int constant = (blend >> 16) & 0xFF;
            if (constant < 255) {
                img = img.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < img.height(); ++y) {
                    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                    for (int x = 0; x < img.width(); ++x)
                        line[x] = (line[x] & 0xFFFFFF) | uint32_t(qAlpha(line[x]) * constant / 255)
                                                             << 24;
                }
            }
            // Blit sources count rows from the top, whatever the bitmap's order.
            dc.image(img, QRectF(r.i32(44), r.i32(48), r.i32(100), r.i32(104)), dest);
            break;
        }
        case emf::BITBLT:
        case emf::STRETCHBLT: {
            const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            const uint32_t rop = r.u32(40);
            const uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92),
                           cbBits = r.u32(96);
            if (cbBmi == 0) {
                dc.patBlt(dest, rop);
                break;
            }
            const uint8_t* bmi = r.at(offBmi, cbBmi);
            const uint8_t* bits = r.at(offBits, cbBits);
            const QImage img = decodeDib(bmi, cbBmi, bits, cbBits);
            const double sw = type == emf::STRETCHBLT ? r.i32(100) : dest.width();
            const double sh = type == emf::STRETCHBLT ? r.i32(104) : dest.height();
            dc.image(img, QRectF(r.i32(44), r.i32(48), sw, sh), dest);
            break;
        }
        default:
            break; // records we do not draw are skipped by their size
        }
    }
}

// ---------------------------------------------------------------------------
// Windows metafiles (placeable or plain).

struct WmfLayout {
    size_t start = 0; // the 18-byte metafile header
    QRect box;
    int inch = 1440;
    bool placeable = false;
};

WmfLayout wmfLayout(std::span<const uint8_t> bytes) {
    Rd r(bytes.data(), bytes.size());
    WmfLayout w;
    if (bytes.size() >= 22 && r.u32(0) == wmf::PLACEABLE_KEY) {
        w.placeable = true;
        w.start = 22;
        w.box = QRect(QPoint(r.i16(6), r.i16(8)), QPoint(r.i16(10), r.i16(12)));
        w.inch = r.u16(14);
        if (w.inch == 0) fail("unités par pouce nulles");
        uint16_t sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum ^= r.u16(i);
        if (sum != r.u16(20)) fail("somme de contrôle incorrecte");
    }
    if (bytes.size() < w.start + 18) fail("en-tête tronqué");
    const uint16_t kind = r.u16(w.start), headWords = r.u16(w.start + 2);
    if ((kind != 1 && kind != 2) || headWords != 9) fail("format inconnu");
    return w;
}

void playWmf(std::span<const uint8_t> bytes, TPlayTarget* target, QRectF* frameOut,
             const QRectF* plainFrame) {
    const WmfLayout w = wmfLayout(bytes);
    Dc dc(target, 96 / 25.4, 96 / 25.4);
    // Logical units of the file map one to one onto its frame; the frame is
    // mapped onto the output by the caller.
    dc.s.mapMode = MM_ANISOTROPIC;
    bool sawExt = false;
    QPointF org(0, 0);
    QSizeF ext(0, 0);
    if (w.placeable) {
        dc.s.winOrg = dc.s.vpOrg = w.box.topLeft();
        dc.s.winExt = dc.s.vpExt =
            QSizeF(std::max(1, w.box.width() - 1), std::max(1, w.box.height() - 1));
    } else if (plainFrame) {
        dc.s.winOrg = dc.s.vpOrg = plainFrame->topLeft();
        dc.s.winExt = dc.s.vpExt = plainFrame->size();
    }
    const uint8_t* base = bytes.data();
    size_t off = w.start + 18;
    while (off < bytes.size()) {
        if (bytes.size() - off < 6) fail("enregistrement tronqué");
        const Rd head(base + off, 6);
        const uint64_t size = uint64_t(head.u32(0)) * 2;
        const uint16_t fn = head.u16(4);
        if (size < 6) fail("enregistrement de taille nulle");
        if (size > bytes.size() - off) fail("un enregistrement dépasse la fin du fichier");
        const Rd r(base + off, size_t(size));
        off += size_t(size);
        auto pt = [&](size_t o) { return QPointF(r.i16(o + 2), r.i16(o)); }; // y then x
        auto box = [&](size_t o) { // bottom, right, top, left
            return QRectF(QPointF(r.i16(o + 6), r.i16(o + 4)), QPointF(r.i16(o + 2), r.i16(o)))
                .normalized();
        };
        auto newSlot = [&]() -> Object* {
            for (uint32_t i = 1; i < 0xFFFF; ++i) {
                Object* o = dc.slot(i, true);
                if (o && o->kind == Object::None) return o;
            }
            return nullptr;
        };
        switch (fn) {
        case wmf::EOF_:
            return;
        case wmf::SETWINDOWORG:
            dc.s.winOrg = pt(6);
            org = dc.s.winOrg;
            break;
        case wmf::SETWINDOWEXT:
            dc.setWindowExt(r.i16(8), r.i16(6));
            if (!sawExt) ext = QSizeF(r.i16(8), r.i16(6));
            sawExt = true;
            break;
        case wmf::SETVIEWPORTORG:
        case wmf::SETVIEWPORTEXT:
        case wmf::SETMAPMODE:
            break; // the frame decides the mapping
        case wmf::SETBKCOLOR:
            dc.s.bkColor = colorRef(r.u32(6));
            break;
        case wmf::SETTEXTCOLOR:
            dc.s.textColor = colorRef(r.u32(6));
            break;
        case wmf::SETBKMODE:
            dc.s.bkOpaque = r.u16(6) == OPAQUE;
            break;
        case wmf::SETPOLYFILLMODE:
            dc.s.fillRule = r.u16(6) == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case wmf::SETTEXTALIGN:
            dc.s.textAlign = r.u16(6);
            break;
        case wmf::SAVEDC:
            dc.saveDc();
            break;
        case wmf::RESTOREDC:
            dc.restoreDc(r.i16(6));
            break;
        case wmf::MOVETO:
            dc.moveTo(pt(6));
            break;
        case wmf::LINETO:
            dc.lineTo({pt(6)}, false);
            break;
        case wmf::INTERSECTCLIPRECT:
        case wmf::EXCLUDECLIPRECT:
            dc.intersectClipRect(box(6), fn == wmf::EXCLUDECLIPRECT);
            break;
        case wmf::RECTANGLE:
        case wmf::ELLIPSE: {
            QPainterPath p;
            fn == wmf::RECTANGLE ? p.addRect(box(6)) : p.addEllipse(box(6));
            dc.shape(p, true, true);
            break;
        }
        case wmf::ROUNDRECT: {
            QPainterPath p;
            p.addRoundedRect(box(10), std::abs(r.i16(8)) / 2.0, std::abs(r.i16(6)) / 2.0);
            dc.shape(p, true, true);
            break;
        }
        case wmf::ARC:
        case wmf::PIE:
        case wmf::CHORD: {
            const QRectF b = box(14);
            QPainterPath p;
            if (fn == wmf::PIE) p.moveTo(b.center());
            arcPath(p, b, pt(10), pt(6), false, fn == wmf::PIE);
            if (fn != wmf::ARC) p.closeSubpath();
            dc.shape(p, fn != wmf::ARC, true);
            break;
        }
        case wmf::SETPIXEL: {
            QPainterPath p;
            const QPointF q = pt(10);
            p.addRect(QRectF(q, QSizeF(1, 1)));
            const LogBrush b = dc.s.brush;
            dc.s.brush = solidBrush(colorRef(r.u32(6)));
            dc.shape(p, true, false);
            dc.s.brush = b;
            break;
        }
        case wmf::POLYGON:
        case wmf::POLYLINE: {
            const uint16_t n = r.u16(6);
            r.need(8 + uint64_t(n) * 4);
            if (n == 0) break;
            QPainterPath p(QPointF(r.i16(8), r.i16(10)));
            for (uint16_t i = 1; i < n; ++i)
                p.lineTo(r.i16(8 + 4 * size_t(i)), r.i16(10 + 4 * size_t(i)));
            if (fn == wmf::POLYGON) p.closeSubpath();
            dc.shape(p, fn == wmf::POLYGON, true);
            break;
        }
        case wmf::POLYPOLYGON: {
            const uint16_t polys = r.u16(6);
            r.need(8 + uint64_t(polys) * 2);
            size_t o = 8 + size_t(polys) * 2;
            QPainterPath p;
            for (uint16_t i = 0; i < polys; ++i) {
                const uint16_t n = r.u16(8 + 2 * size_t(i));
                r.need(o + uint64_t(n) * 4);
                for (uint16_t k = 0; k < n; ++k, o += 4)
                    k == 0 ? p.moveTo(r.i16(o), r.i16(o + 2)) : p.lineTo(r.i16(o), r.i16(o + 2));
                if (n) p.closeSubpath();
            }
            dc.shape(p, true, true);
            break;
        }
        case wmf::CREATEPENINDIRECT: {
            LogPen pen;
            pen.style = r.u16(6);
            pen.null = (pen.style & PS_STYLE_MASK) == PS_NULL;
            pen.width = std::abs(r.i16(8));
            pen.color = colorRef(r.u32(12));
            if (Object* o = newSlot()) o->kind = Object::Pen, o->pen = pen;
            break;
        }
        case wmf::CREATEBRUSHINDIRECT: {
            LogBrush b;
            const uint16_t style = r.u16(6);
            b.null = style == BS_NULL;
            b.color = colorRef(r.u32(8));
            if (style == BS_HATCHED) b.hatch = std::min<int>(r.u16(12), HS_DIAGCROSS);
            if (Object* o = newSlot()) o->kind = Object::Brush, o->brush = b;
            break;
        }
        case wmf::CREATEFONTINDIRECT: {
            LogFont f;
            f.height = r.i16(6);
            f.escapement = r.i16(10);
            f.weight = r.i16(14);
            f.italic = r.u8(16), f.underline = r.u8(17), f.strike = r.u8(18);
            QByteArray face;
            for (size_t i = 24; i < r.size() && i < 56 && r.u8(i); ++i)
                face.append(char(r.u8(i)));
            f.face = QString::fromLatin1(face);
            if (Object* o = newSlot()) o->kind = Object::Font, o->font = f;
            break;
        }
        // The file counts objects from 0; our table keeps slot 0 free.
        case wmf::SELECTOBJECT:
            dc.select(uint32_t(r.u16(6)) + 1);
            break;
        case wmf::DELETEOBJECT:
            dc.remove(uint32_t(r.u16(6)) + 1);
            break;
        case wmf::TEXTOUT: {
            const uint16_t n = r.u16(6);
            const size_t padded = (size_t(n) + 1) / 2 * 2;
            const uint8_t* s = r.at(8, n);
            const QPointF ref = pt(8 + padded);
            dc.text(ref, QString::fromLatin1(reinterpret_cast<const char*>(s), n),
                    dc.s.textAlign & TA_UPDATECP, nullptr);
            break;
        }
        case wmf::EXTTEXTOUT: {
            const QPointF ref = pt(6);
            const uint16_t n = r.u16(10), opts = r.u16(12);
            size_t o = 14;
            QRectF rc;
            if (opts & (ETO_OPAQUE | ETO_CLIPPED)) {
                rc = QRectF(QPointF(r.i16(14), r.i16(16)), QPointF(r.i16(18), r.i16(20)));
                o += 8;
            }
            const uint8_t* s = r.at(o, n);
            const QRectF* opaque = (opts & ETO_OPAQUE) && !rc.isEmpty() ? &rc : nullptr;
            dc.text(ref, QString::fromLatin1(reinterpret_cast<const char*>(s), n),
                    dc.s.textAlign & TA_UPDATECP, opaque);
            break;
        }
        case wmf::STRETCHDIB:
        case wmf::DIBSTRETCHBLT: {
            // STRETCHDIB: rop, usage, then 8 shorts; DIBSTRETCHBLT: rop, 8 shorts.
            const size_t p = fn == wmf::STRETCHDIB ? 12 : 10;
            const int sh = r.i16(p), sw = r.i16(p + 2), sy0 = r.i16(p + 4), sx = r.i16(p + 6);
            const int dh = r.i16(p + 8), dw = r.i16(p + 10), dy = r.i16(p + 12), dx = r.i16(p + 14);
            const size_t dib = p + 16;
            if (r.size() <= dib) {
                dc.patBlt(QRectF(dx, dy, dw, dh), r.u32(6));
                break;
            }
            const uint8_t* bmi = r.at(dib, 40);
            const uint32_t hs = Rd(bmi, 40).u32(0);
            if (hs < 40 || hs > r.size() - dib) fail("image incorrecte");
            const uint16_t bpp = Rd(bmi, 40).u16(14);
            uint32_t colors = Rd(bmi, 40).u32(32);
            if (colors == 0 && bpp <= 8) colors = 1u << bpp;
            if (Rd(bmi, 40).u32(16) == 3) colors = 3; // bit fields
            const uint64_t cbBmi = hs + uint64_t(colors) * 4;
            r.need(dib + cbBmi);
            const QImage img = decodeDib(bmi, cbBmi, r.at(dib + cbBmi, 0), r.size() - dib - cbBmi);
            const bool bottomUp = Rd(bmi, 40).i32(8) > 0;
            const double sy = bottomUp ? img.height() - double(sy0) - sh : sy0;
            dc.image(img, QRectF(sx, sy, sw, sh), QRectF(dx, dy, dw, dh));
            break;
        }
        default:
            break;
        }
    }
    if (frameOut && !w.placeable) {
        if (!sawExt || ext.width() == 0 || ext.height() == 0) fail("dimensions inconnues");
        *frameOut = QRectF(org, ext);
    }
}

} // namespace

TMetafileFacts ReadMetafileFacts(std::span<const uint8_t> bytes) {
    const TImageFormat fmt = SniffImageFormat(bytes.data(), bytes.size());
    if (fmt == TImageFormat::Emf) return emfFacts(bytes);
    if (bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD) {
        const WmfLayout w = wmfLayout(bytes);
        TMetafileFacts f;
        f.Enhanced = false;
        f.Frame =
            QRectF(w.box.topLeft(), QSizeF(w.box.width() - 1, w.box.height() - 1)).normalized();
        if (f.Frame.isEmpty()) fail("dimensions nulles");
        f.Width = MulDiv(int(f.Frame.width()), 96, w.inch);
        f.Height = MulDiv(int(f.Frame.height()), 96, w.inch);
        f.MMWidth = MulDiv(int(f.Frame.width()), 2540, w.inch);
        f.MMHeight = MulDiv(int(f.Frame.height()), 2540, w.inch);
        return f;
    }
    if (bytes.size() >= 18) {
        TMetafileFacts f;
        f.Enhanced = false;
        QRectF frame;
        playWmf(bytes, nullptr, &frame, nullptr);
        f.Frame = frame.normalized();
        f.Width = std::max(1, int(std::lround(f.Frame.width() * 96 / 1440)));
        f.Height = std::max(1, int(std::lround(f.Frame.height() * 96 / 1440)));
        f.MMWidth = MulDiv(f.Width, 2540, 96);
        f.MMHeight = MulDiv(f.Height, 2540, 96);
        return f;
    }
    throw EInvalidGraphic("Métafichier incorrect : format inconnu");
}

void PlayMetafile(std::span<const uint8_t> bytes, TPlayTarget* target) {
    if (SniffImageFormat(bytes.data(), bytes.size()) == TImageFormat::Emf)
        playEmf(bytes, target);
    else if (bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD)
        playWmf(bytes, target, nullptr, nullptr);
    else {
        QRectF frame;
        playWmf(bytes, nullptr, &frame, nullptr);
        playWmf(bytes, target, nullptr, &frame);
    }
}

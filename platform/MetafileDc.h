#pragma once
// INTERNAL to the metafile player: the reader of one record, the logical
// objects and the GDI state of a device context during playback, shared by
// the enhanced and the Windows metafile players.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/MetafileFormat.h"
#include "platform/MetafilePlayer.h"

namespace mfplay {

using namespace gdi;

[[noreturn]] void fail(const std::string& why);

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

inline QColor colorRef(uint32_t c) {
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
    // A pattern brush: tiles of this picture; a monochrome one takes the
    // text colour for its dark pixels and the background colour for the rest
    // when it is used.
    QImage pattern;
    bool mono = false;
};
inline LogBrush solidBrush(QColor c) {
    LogBrush b;
    b.color = c;
    return b;
}
inline LogBrush nullBrush() {
    LogBrush b;
    b.null = true;
    return b;
}
inline LogPen penOf(QColor c) {
    LogPen p;
    p.color = c;
    return p;
}
inline LogPen nullPen() {
    LogPen p;
    p.null = true;
    return p;
}
struct LogFont {
    double height = -12;
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strike = false;
    uint8_t charset = 1; // DEFAULT_CHARSET
    QString face = QStringLiteral("Sans Serif");
};
struct Object {
    // Other: an object we keep only for its slot (a palette).
    enum Kind { None, Pen, Brush, Font, Region, Other } kind = None;
    LogPen pen;
    LogBrush brush;
    LogFont font;
    QRegion region; // logical units
};

// Text of 8-bit strings in the code page of a font's character set
// (Windows-1252 for the default and ANSI sets).
QString decodeAnsi(const uint8_t* p, size_t n, uint8_t charset);
// Glyph indices back to the characters they show in the font that face,
// weight and slant resolve to here; a glyph that font does not reach from
// any character is dropped.
QString glyphsToText(const LogFont& font, const std::vector<uint32_t>& glyphs);
// A monochrome picture: bits 1 where a pixel is light (a mask's "on").
QImage monoMask(const QImage& img);
// The region of a list of rectangles (RGNDATA), in the units it was written in.
QRegion regionData(const uint8_t* p, uint64_t n);

// Decodes a device-independent bitmap (info header + colours, then bits).
QImage decodeDib(const uint8_t* bmi, uint64_t cbBmi, const uint8_t* bits, uint64_t cbBits);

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
        if (o->kind == Object::Region) selectClipRegion(o->region);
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
        b.Pattern = patternOf(s.brush);
        return b;
    }
    QImage patternOf(const LogBrush& brush) const;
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

    // A bitmap under a raster operation. Without the target's pixels the
    // binary operations are drawn as what they do on any background: AND
    // leaves the background under white, OR under black, so the mask and
    // image pairs that stand for a transparent picture come out right in
    // either order; XOR, AND, XOR on one spot is the older form of the same.
    void blit(const QImage& img, QRectF src, QRectF dest, uint32_t rop);
    // Ends a pending XOR sequence that never completed.
    void flushBlit();
    // Dest (logical) shows img where mask (same size) is set; nothing else.
    void maskedImage(const QImage& img, const QImage& mask, QRectF src, QRectF dest);
    // Src pixels of img mapped onto a device-space transform.
    void imageDevice(const QTransform& deviceXf, const QImage& img) {
        if (drawing() && !img.isNull()) target_->Image(deviceXf, img);
    }
    // Regions in logical units.
    void fillRegion(const QRegion& logical, const LogBrush& brush);
    void frameRegion(const QRegion& logical, const LogBrush& brush, int w, int h);
    void selectClipRegion(const std::optional<QRegion>& logical, uint32_t mode = RGN_COPY);
    // Gouraud-shaded triangles and gradient rectangles (GRADIENTFILL).
    struct Vertex {
        QPointF p;
        QColor c;
    };
    void gradientRect(const Vertex& a, const Vertex& b, bool vertical);
    void gradientTriangle(const Vertex& a, const Vertex& b, const Vertex& c);

private:
    struct PendingXor {
        int stage = 0; // 1: image drawn with XOR; 2: then the mask with AND
        QImage img, mask;
        QRectF src, dest;
    } xor_;
    void drawKeyed(const QImage& img, QRectF src, QRectF dest, bool dropWhite, bool dropBlack);
    TPlayTarget* target_;
    double pxPerMmX_, pxPerMmY_;
};

// The arc of box from the start radial to the end radial, in GDI's direction.
void arcPath(QPainterPath& p, const QRectF& box, QPointF start, QPointF end, bool clockwise,
             bool connect);
QRectF boxOf(const Rd& r, size_t off);
// Points of a poly record: count at off, points after it.
std::vector<QPointF> points(const Rd& r, size_t countOff, bool small);
QString utf16(const uint8_t* p, uint32_t n);

} // namespace mfplay

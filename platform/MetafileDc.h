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
// The pixels of img where mask, placed at at over img, is light; the rest
// transparent.
QImage keepWhereLight(const QImage& img, const QImage& mask, QPoint at);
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

    QTransform page() const;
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
    void restoreDc(int rel);

    // Object table.
    Object* slot(uint32_t index, bool create) {
        if (index == 0 || index > 0xFFFF) return nullptr;
        if (index >= objects.size()) {
            if (!create) return nullptr;
            objects.resize(index + 1);
        }
        return &objects[index];
    }
    void select(uint32_t index);
    void selectStock(uint32_t i);
    void remove(uint32_t index) {
        if (Object* o = slot(index, false)) *o = Object{};
    }

    // Pen and brush as the target wants them, in device units.
    TPlayPen devPen(bool stroke) const;
    TPlayBrush devBrush(bool fill) const;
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

    // An open piece drawn from the current position (ARCTO, ANGLEARC): joined
    // to the figure of the open path, or drawn; the position moves to its end.
    void pieceFromPosition(const QPainterPath& logical) {
        const QPointF end = logical.currentPosition();
        if (inPath) {
            const QTransform t = xf();
            if (!figureOpen) path.moveTo(t.map(s.pos)), figureOpen = true;
            path.connectPath(t.map(logical));
        } else {
            shape(logical, false, true);
        }
        s.pos = end;
    }

    // Lines from the current position (LINETO, POLYLINETO, POLYBEZIERTO).
    void lineTo(const std::vector<QPointF>& pts, bool bezier);
    static void appendTo(QPainterPath& p, const std::vector<QPointF>& pts, bool bezier,
                         const QTransform& t);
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
    void drawPath(bool fill, bool stroke);
    void flattenPath();
    void widenPath();

    // Clipping, kept as a device-pixel region as GDI keeps it.
    static QRegion toRegion(const QPainterPath& dev);
    void combineClip(const QRegion& r, uint32_t mode);
    void intersectClipRect(QRectF logical, bool exclude);
    void resetClip() {
        s.clip.reset();
        pushClip();
    }
    void selectClipPath(uint32_t mode);
    void pushClip();

    // Text at a logical reference point.
    // spacing: the writer's advance after each character (logical units);
    // when it has one per character, each is placed where the writer put it.
    void text(QPointF ref, const QString& str, bool updateCp, const QRectF* opaqueRect,
              const std::vector<double>& spacing = {});

    // A picture: source pixels (sx, sy, sw, sh) of img into the logical rect.
    void image(const QImage& img, QRectF src, QRectF dest);
    void patBlt(QRectF dest, uint32_t rop);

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

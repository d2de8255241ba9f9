// Where playback goes: a painter, or a file of the other format.
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Codecs.h"
#include "platform/EmfWriter.h"
#include "platform/MetafileFormat.h"
#include "platform/MetafilePlayer.h"

using namespace gdi;

namespace {

// Maps the stock GDI dash styles to Qt's; PS_USERSTYLE, PS_NULL and every other value fall back to
// a solid line.
Qt::PenStyle qtDash(uint32_t style) {
    switch (style) {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

// Maps GDI hatch indexes to Qt patterns; -1 and unknown values become a solid fill.
Qt::BrushStyle qtHatch(int hatch) {
    switch (hatch) {
    case HS_HORIZONTAL:
        return Qt::HorPattern;
    case HS_VERTICAL:
        return Qt::VerPattern;
    case HS_FDIAGONAL:
        return Qt::FDiagPattern;
    case HS_BDIAGONAL:
        return Qt::BDiagPattern;
    case HS_CROSS:
        return Qt::CrossPattern;
    case HS_DIAGCROSS:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

// Plays onto a painter. Every call sets the painter transform to d2o_ (after the picture's own
// transform for images), so shapes arrive in device space and land in output space. The clip the
// painter had at construction is kept, and each SetClip is intersected with it.
class PainterTarget : public TPlayTarget {
public:
    PainterTarget(QPainter& p, const QTransform& d2o) : p_(p), d2o_(d2o) {
        // The transform is reset before the clip is read, so baseClip_ is in untransformed painter
        // coordinates, the same space SetClip restores it in.
        p_.resetTransform();
        hadClip_ = p_.hasClipping();
        if (hadClip_) baseClip_ = p_.clipPath();
    }
    void Shape(const QPainterPath& path, const TPlayPen& pen, const TPlayBrush& brush,
               std::optional<QColor> bk) override {
        p_.setTransform(d2o_);
        if (brush.Visible) {
            if (!brush.Pattern.isNull()) {
                p_.fillPath(path, QBrush(brush.Pattern));
            } else {
                // With an opaque background the hatch gaps are painted with bk first, then the
                // hatch lines over it.
                if (brush.Hatch >= 0 && bk) p_.fillPath(path, *bk);
                QBrush b(brush.Color, qtHatch(brush.Hatch));
                // The inverse of d2o_ cancels the painter transform for the pattern, so hatch
                // spacing stays in output pixels whatever the scale.
                if (brush.Hatch >= 0) b.setTransform(d2o_.inverted());
                p_.fillPath(path, b);
            }
        }
        if (pen.Visible) {
            QPen qp(pen.Color);
            // A width of zero or less is the one-pixel hairline, drawn cosmetic so no transform
            // thickens it.
            if (pen.Width <= 0) {
                qp.setCosmetic(true);
                qp.setWidthF(1);
            } else {
                qp.setWidthF(pen.Width);
            }
            qp.setCapStyle(pen.Cap);
            qp.setJoinStyle(pen.Join);
            qp.setMiterLimit(pen.MiterLimit);
            if (pen.Style == PS_USERSTYLE && !pen.Dashes.empty()) {
                // Qt dash lengths are in pen widths, so device lengths are divided by the width
                // (at least 1) and kept above zero. An odd count repeats its last entry to make
                // dash–gap pairs. Example: width 2 and dashes {6, 2, 2} give {3, 1, 1, 1}.
                const double w = std::max(1.0, pen.Width);
                QList<qreal> d;
                for (double x : pen.Dashes)
                    d.append(std::max(0.01, x / w));
                if (d.size() % 2) d.append(d.back());
                qp.setDashPattern(d);
            } else {
                qp.setStyle(qtDash(pen.Style));
            }
            p_.strokePath(path, qp);
        }
    }
    void Text(QPointF origin, double angle, const QFont& font, QColor color, const QString& text,
              std::optional<QColor> cellFill) override {
        p_.setTransform(d2o_);
        p_.translate(origin);
        p_.rotate(angle);
        p_.setFont(font);
        // The cell runs from the ascent above the baseline down one font height, as wide as the
        // text's advance.
        if (cellFill) {
            const QFontMetricsF fm(font);
            p_.fillRect(QRectF(0, -fm.ascent(), fm.horizontalAdvance(text), fm.height()),
                        *cellFill);
        }
        // Glyphs stretched far out of shape, or very large, are filled as
        // outlines: Qt's glyph cache cannot hold their bitmaps.
        const QTransform t = p_.transform();
        // sx and sy are the glyph size in output pixels along each text axis. Example: pixel size
        // 20 under a horizontal scale of 30 gives sx 600, so the text goes as a filled outline.
        const double sx = font.pixelSize() * std::hypot(t.m11(), t.m12());
        const double sy = font.pixelSize() * std::hypot(t.m21(), t.m22());
        if (!(sx < 512 && sy < 512 && sx < 8 * sy && sy < 8 * sx)) {
            QPainterPath glyphs;
            glyphs.addText(0, 0, font, text);
            p_.fillPath(glyphs, color);
            return;
        }
        p_.setPen(color);
        p_.drawText(QPointF(0, 0), text);
    }
    void Image(const QTransform& xf, const QImage& image) override {
        // The picture's own mapping comes first, then device to output.
        p_.setTransform(xf * d2o_);
        p_.drawImage(QPointF(0, 0), image);
    }
    // Each call starts over from the base clip, so successive clips do not accumulate. The base
    // clip is restored without a transform, and the new one is set under d2o_: intersected when a
    // base exists, replacing otherwise.
    void SetClip(const std::optional<QPainterPath>& clip) override {
        p_.resetTransform();
        if (hadClip_)
            p_.setClipPath(baseClip_);
        else
            p_.setClipping(false);
        if (clip) {
            p_.setTransform(d2o_);
            p_.setClipPath(*clip, hadClip_ ? Qt::IntersectClip : Qt::ReplaceClip);
        }
    }

private:
    QPainter& p_;
    QTransform d2o_;
    bool hadClip_ = false;
    QPainterPath baseClip_;
};

// Flattens everything into polygons, polylines and pictures in whole units of
// the output file; the two file formats differ only in how they encode them.
class FlatTarget : public TFileTarget {
public:
    // toOut_ moves the frame's corner to the origin and then scales: with a frame at (100, 50) and
    // scale 15, device (110, 50) maps to (150, 0). scale_ also widens pens and dashes, which
    // toOut_ does not reach.
    explicit FlatTarget(const QRectF& frame, double scale)
        : toOut_(QTransform::fromTranslate(-frame.x(), -frame.y()) *
                 QTransform::fromScale(scale, scale)),
          scale_(scale) {}

    void Shape(const QPainterPath& devPath, const TPlayPen& pen, const TPlayBrush& brush,
               std::optional<QColor>) override {
        QPainterPath path = toOut_.map(devPath);
        path.setFillRule(devPath.fillRule());
        if (!brush.Pattern.isNull()) {
            // The files we write have no pattern brushes: the pattern's
            // average colour stands in for it.
            TPlayBrush flat = brush;
            flat.Pattern = QImage();
            // Scaling to a single pixel with smoothing averages the pattern into one colour.
            flat.Color =
                QColor::fromRgb(brush.Pattern.convertToFormat(QImage::Format_RGB32)
                                    .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .pixel(0, 0));
            // The original device path goes back in, since Shape maps it again.
            Shape(devPath, pen, flat, std::nullopt);
            return;
        }
        if (clip_) {
            // No clip state in the file: cut the shapes themselves.
            if (brush.Visible) fillPolys(rings(toPolys(path.intersected(*clip_))), brush, true);
            if (pen.Visible) {
                QPainterPathStroker st;
                st.setWidth(std::max(1.0, pen.Width * scale_));
                st.setCapStyle(pen.Cap);
                st.setJoinStyle(pen.Join);
                QPainterPath outline = st.createStroke(path).simplified().intersected(*clip_);
                fillPolys(rings(toPolys(outline)), SolidBrush(pen.Color), true);
            }
            return;
        }
        // Without a clip the fill keeps its rule, and the outline goes to strokePolys as lines,
        // with width and dash lengths scaled into output units.
        if (brush.Visible)
            fillPolys(rings(toPolys(path)), brush, path.fillRule() == Qt::WindingFill);
        if (pen.Visible) {
            TPlayPen p = pen;
            p.Width = pen.Width * scale_;
            for (double& d : p.Dashes)
                d *= scale_;
            strokePolys(toPolys(path), p);
        }
    }
    void Text(QPointF origin, double angle, const QFont& font, QColor color, const QString& text,
              std::optional<QColor> cellFill) override {
        // Text becomes glyph outlines placed at origin and turned by angle. The cell is filled
        // first so the glyphs lie over it, and the glyphs use winding fill so overlapping contours
        // stay filled.
        QPainterPath glyphs;
        glyphs.addText(0, 0, font, text);
        QTransform t;
        t.translate(origin.x(), origin.y());
        t.rotate(angle);
        if (cellFill) {
            const QFontMetricsF fm(font);
            QPainterPath cell;
            cell.addRect(QRectF(0, -fm.ascent(), fm.horizontalAdvance(text), fm.height()));
            Shape(t.map(cell), NoPen(), SolidBrush(*cellFill), std::nullopt);
        }
        QPainterPath dev = t.map(glyphs);
        dev.setFillRule(Qt::WindingFill);
        Shape(dev, NoPen(), SolidBrush(color), std::nullopt);
    }
    void Image(const QTransform& xf, const QImage& image) override {
        const QTransform t = xf * toOut_;
        // r is the picture's bounding box in output units.
        const QRectF r = t.mapRect(QRectF(image.rect()));
        // A picture reaching beyond what a file's coordinates hold is left
        // out rather than wrapped around.
        constexpr double far = 1 << 24;
        if (!(std::abs(r.left()) < far && std::abs(r.right()) < far && std::abs(r.top()) < far &&
              std::abs(r.bottom()) < far))
            return;
        QImage img = image.convertToFormat(QImage::Format_ARGB32);
        // Any turn, or a negative scale on an axis, gives a picture that a stretched upright
        // bitmap cannot show as it stands.
        if (t.m12() != 0 || t.m21() != 0 || t.m11() < 0 || t.m22() < 0) {
            // Turned or mirrored: drawn upright into a picture of its own, no
            // finer than the source needs.
            const double most = std::max<double>(2048, std::max(img.width(), img.height()));
            const double k = std::min(1.0, most / std::max({r.width(), r.height(), 1.0}));
            QImage turned(std::max(1, int(std::ceil(r.width() * k))),
                          std::max(1, int(std::ceil(r.height() * k))), QImage::Format_ARGB32);
            turned.fill(Qt::transparent);
            QPainter p(&turned);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setTransform(t * QTransform::fromTranslate(-r.x(), -r.y()) *
                           QTransform::fromScale(k, k));
            p.drawImage(0, 0, img);
            p.end();
            img = turned;
        }
        QRectF dest = r;
        if (clip_) {
            // No clip state in the file: keep the part of the picture inside
            // the clip's bounds (exact for the rectangles that frame panels).
            const QRectF keep = r.intersected(clip_->boundingRect());
            if (keep.isEmpty()) return;
            // kx and ky are source pixels per output unit. The kept part is turned into whole
            // source pixels, and dest is recomputed from them so the cut picture lines up with
            // what was kept. Example: a 200-pixel image over 100 units, kept from unit 25, starts
            // at source pixel 50.
            const double kx = img.width() / r.width(), ky = img.height() / r.height();
            const QRect src = QRectF((keep.x() - r.x()) * kx, (keep.y() - r.y()) * ky,
                                     keep.width() * kx, keep.height() * ky)
                                  .toAlignedRect()
                                  .intersected(img.rect());
            if (src.isEmpty()) return;
            img = img.copy(src);
            dest = QRectF(r.x() + src.x() / kx, r.y() + src.y() / ky, src.width() / kx,
                          src.height() / ky);
        }
        // No alpha in the file: blend over white, the page colour.
        QImage flat(img.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter p(&flat);
            p.drawImage(0, 0, img);
        }
        // dest is rounded outward to whole output units.
        picture(dest.toAlignedRect(), flat);
    }
    void SetClip(const std::optional<QPainterPath>& clip) override {
        // The clip is kept in output units, ready to cut shapes and bound pictures.
        if (clip)
            clip_ = toOut_.map(*clip);
        else
            clip_.reset();
    }

protected:
    // Subpaths become integer points clamped to ±32767 so they fit a 16-bit record. A point equal
    // to the one before is dropped, and a subpath left with one point is skipped.
    static std::vector<std::vector<TPoint>> toPolys(const QPainterPath& path) {
        std::vector<std::vector<TPoint>> out;
        for (const QPolygonF& poly : path.toSubpathPolygons()) {
            std::vector<TPoint> pts;
            for (const QPointF& q : poly) {
                const TPoint p(int(std::lround(std::clamp(q.x(), -32767.0, 32767.0))),
                               int(std::lround(std::clamp(q.y(), -32767.0, 32767.0))));
                if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
            }
            // A single point draws no line.
            if (pts.size() >= 2) out.push_back(std::move(pts));
        }
        return out;
    }
    // The polygons worth a record: without a closing point that repeats the
    // first, and of three points at least. Cutting shapes to a clip leaves
    // slivers of one or two points, and other readers drop a whole polygon
    // group for one of them.
    static std::vector<std::vector<TPoint>> rings(std::vector<std::vector<TPoint>> polys) {
        std::vector<std::vector<TPoint>> out;
        for (auto& p : polys) {
            if (p.size() > 1 && p.front() == p.back()) p.pop_back();
            if (p.size() >= 3) out.push_back(std::move(p));
        }
        return out;
    }
    virtual void fillPolys(const std::vector<std::vector<TPoint>>& polys, const TPlayBrush& b,
                           bool winding) = 0;
    virtual void strokePolys(const std::vector<std::vector<TPoint>>& polys, const TPlayPen& p) = 0;
    virtual void picture(const QRect& r, const QImage& rgb) = 0;

    // GDI COLORREF layout: red in the low byte, blue in the third; alpha is dropped.
    static uint32_t colorRef(QColor c) {
        return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    }

    QTransform toOut_;
    double scale_;
    std::optional<QPainterPath> clip_;
};

// --- Placeable Windows metafile --------------------------------------------

class WmfTarget : public FlatTarget {
public:
    // Records are kept apart until Finish, which needs their sizes for the header. The file opens
    // with window origin 0,0, extent w_ by h_ and a transparent background. The extent writes
    // height before width because record parameters go in reverse order, as MOVETO and LINETO
    // below write Y before X.
    WmfTarget(const QRectF& frame, int inch, double scale)
        : FlatTarget(frame, scale), inch_(inch), w_(int(std::lround(frame.width() * scale))),
          h_(int(std::lround(frame.height() * scale))) {
        rec(wmf::SETWINDOWORG).s16(0).s16(0);
        rec(wmf::SETWINDOWEXT).s16(int16_t(h_)).s16(int16_t(w_));
        rec(wmf::SETBKMODE).u16(TRANSPARENT).u16(0);
    }

    // Lays out the file. First comes a 20-byte placeable header of key, zero handle, bounds
    // 0,0,w_,h_, units per inch and a reserved word, followed by a checksum that XORs its ten
    // 16-bit words. Then the 9-word standard header: type, header size, version, total size in
    // words, object count, longest record and a zero. The records come last.
    std::vector<uint8_t> Finish() override {
        rec(wmf::EOF_);
        std::vector<uint8_t> out;
        auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
        u32(wmf::PLACEABLE_KEY);
        u16(0);
        u16(0), u16(0), u16(uint16_t(w_)), u16(uint16_t(h_));
        u16(uint16_t(inch_));
        u32(0);
        uint16_t sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum ^= uint16_t(out[i] | out[i + 1] << 8);
        u16(sum);
        // total starts at 9 for the standard header; sizes are in 16-bit words, so a 14-byte
        // record counts 7.
        size_t maxRec = 0, total = 9;
        for (const auto& r : recs_)
            maxRec = std::max(maxRec, r.size() / 2), total += r.size() / 2;
        u16(1), u16(9), u16(0x0300), u32(uint32_t(total));
        // slots_ never shrinks, so its size is the most handles alive at once.
        u16(uint16_t(slots_.size())), u32(uint32_t(maxRec)), u16(0);
        for (auto& r : recs_) {
            const uint32_t words = uint32_t(r.size() / 2);
            // Each record's first four bytes, left as zero by rec, now receive its length in
            // words.
            std::memcpy(r.data(), &words, 4);
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }

protected:
    // Appends little-endian 16- and 32-bit values to one record's bytes; each call returns the
    // same Rec, so writes chain.
    struct Rec {
        std::vector<uint8_t>& b;
        Rec& u16(uint16_t v) {
            b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
            return *this;
        }
        Rec& s16(int16_t v) { return u16(uint16_t(v)); }
        Rec& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    };
    // Starts a record with a 4-byte size placeholder and the function number. The returned Rec
    // refers to the newest buffer, so callers finish with it before the next rec call.
    Rec rec(uint16_t fn) {
        recs_.emplace_back();
        Rec r{recs_.back()};
        r.u32(0).u16(fn);
        return r;
    }

    // Hands out the lowest free object index, growing the table when none is free.
    int create() {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (!slots_[i]) return slots_[i] = true, int(i);
        slots_.push_back(true);
        return int(slots_.size() - 1);
    }
    // Records the delete and frees the index; -1 means no object, and slot is left at -1.
    void release(int& slot) {
        if (slot < 0) return;
        rec(wmf::DELETEOBJECT).u16(uint16_t(slot));
        slots_[size_t(slot)] = false;
        slot = -1;
    }
    // Pen and brush are created when they change; the old one is deleted
    // once the new one is selected.
    void usePen(uint16_t style, int width, uint32_t color) {
        // key packs style into the top 8 bits, width into 24 and colour into the low 32, so an
        // unchanged pen writes nothing.
        const uint64_t key =
            uint64_t(style) << 56 | uint64_t(uint32_t(width) & 0xFFFFFF) << 32 | color;
        if (pen_ >= 0 && key == penKey_) return;
        // The new pen takes a new index because the old one is still held, and the old one is
        // deleted only after SELECTOBJECT. Example: with the pen at 0 and the brush at 1, a new
        // pen goes to 2 and 0 is freed for the next object.
        const int slot = create();
        rec(wmf::CREATEPENINDIRECT).u16(style).s16(int16_t(width)).s16(0).u32(color);
        rec(wmf::SELECTOBJECT).u16(uint16_t(slot));
        release(pen_);
        pen_ = slot;
        penKey_ = key;
    }
    void useBrush(uint16_t style, uint32_t color, uint16_t hatch) {
        // Same scheme as usePen, with style, hatch and colour in the key.
        const uint64_t key = uint64_t(style) << 48 | uint64_t(hatch) << 32 | color;
        if (brush_ >= 0 && key == brushKey_) return;
        const int slot = create();
        rec(wmf::CREATEBRUSHINDIRECT).u16(style).u32(color).u16(hatch);
        rec(wmf::SELECTOBJECT).u16(uint16_t(slot));
        release(brush_);
        brush_ = slot;
        brushKey_ = key;
    }
    // fill_ starts at ALTERNATE, so a first alternate fill writes no record.
    void fillMode(bool winding) {
        const uint16_t m = winding ? WINDING : ALTERNATE;
        if (m == fill_) return;
        rec(wmf::SETPOLYFILLMODE).u16(m).u16(0);
        fill_ = m;
    }
    void poly(uint16_t fn, const std::vector<TPoint>& pts) {
        // A record holds at most 65535 points: longer runs are thinned.
        const size_t step = pts.size() / 0xFFFF + 1;
        std::vector<TPoint> use;
        for (size_t i = 0; i < pts.size(); i += step)
            use.push_back(pts[i]);
        Rec r = rec(fn);
        r.u16(uint16_t(use.size()));
        for (const TPoint& p : use)
            r.s16(int16_t(p.X)).s16(int16_t(p.Y));
    }

    void fillPolys(const std::vector<std::vector<TPoint>>& polys, const TPlayBrush& b,
                   bool winding) override {
        if (polys.empty()) return;
        // A null pen keeps fills from being outlined; hatched brushes carry their index, solid
        // ones 0.
        usePen(PS_NULL, 0, 0);
        useBrush(b.Hatch >= 0 ? BS_HATCHED : BS_SOLID, colorRef(b.Color),
                 uint16_t(std::max(0, b.Hatch)));
        fillMode(winding);
        if (polys.size() == 1) {
            poly(wmf::POLYGON, polys[0]);
            return;
        }
        size_t total = 0;
        for (const auto& p : polys)
            total += p.size();
        // When the polygon count exceeds the 16-bit field or the points grow too many, each
        // polygon goes as its own POLYGON record.
        if (polys.size() > 0xFFFF || total > 0x3FFFFFFF) {
            for (const auto& p : polys)
                poly(wmf::POLYGON, p);
            return;
        }
        Rec r = rec(wmf::POLYPOLYGON);
        r.u16(uint16_t(polys.size()));
        // Counts come first, then every point, each polygon capped at 65535 points so counts and
        // points agree.
        for (const auto& p : polys)
            r.u16(uint16_t(std::min<size_t>(p.size(), 0xFFFF)));
        for (const auto& p : polys)
            for (size_t i = 0; i < p.size() && i < 0xFFFF; ++i)
                r.s16(int16_t(p[i].X)).s16(int16_t(p[i].Y));
    }
    void strokePolys(const std::vector<std::vector<TPoint>>& polys, const TPlayPen& p) override {
        if (polys.empty()) return;
        // User dashes are written as PS_DASH and unknown styles as solid; the width is in output
        // units.
        uint16_t style = uint16_t(p.Style == PS_USERSTYLE ? PS_DASH : p.Style);
        if (style > PS_DASHDOTDOT) style = PS_SOLID;
        usePen(style, int(std::lround(p.Width)), colorRef(p.Color));
        // A null brush keeps closed outlines from being filled.
        useBrush(BS_NULL, 0, 0);
        for (const auto& poly : polys) {
            // A polygon needs three points; a closed run of fewer goes as lines.
            const bool closed = poly.size() > 3 && poly.front() == poly.back();
            if (closed) {
                std::vector<TPoint> open(poly.begin(), poly.end() - 1);
                this->poly(wmf::POLYGON, open);
            } else {
                // Open lines as a pen walk: some readers drop short polylines.
                rec(wmf::MOVETO).s16(int16_t(poly[0].Y)).s16(int16_t(poly[0].X));
                for (size_t i = 1; i < poly.size(); ++i)
                    rec(wmf::LINETO).s16(int16_t(poly[i].Y)).s16(int16_t(poly[i].X));
            }
        }
    }
    // One STRETCHDIB record holds, in reverse order, the raster operation and colour use, the
    // source height, width and origin, and the destination height, width, y and x. A 40-byte
    // bitmap header for 24-bit colour follows, then the rows.
    void picture(const QRect& r, const QImage& rgb) override {
        const int w = rgb.width(), h = rgb.height();
        // Rows are padded to four bytes: width 5 gives 15 bytes, stored as 16.
        const uint32_t stride = uint32_t(w * 3 + 3) / 4 * 4;
        Rec rr = rec(wmf::STRETCHDIB);
        rr.u32(SRCCOPY).u16(DIB_RGB_COLORS);
        rr.s16(int16_t(h)).s16(int16_t(w)).s16(0).s16(0);
        rr.s16(int16_t(r.height())).s16(int16_t(r.width())).s16(int16_t(r.y())).s16(int16_t(r.x()));
        rr.u32(40)
            .u32(uint32_t(w))
            .u32(uint32_t(h))
            .u16(1)
            .u16(24)
            .u32(0)
            .u32(stride * uint32_t(h));
        rr.u32(3780).u32(3780).u32(0).u32(0);
        auto& b = recs_.back();
        // DIB rows go bottom-up, each pixel as blue, green, red.
        for (int y = h - 1; y >= 0; --y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            const size_t start = b.size();
            for (int x = 0; x < w; ++x)
                b.push_back(uint8_t(qBlue(line[x]))), b.push_back(uint8_t(qGreen(line[x]))),
                    b.push_back(uint8_t(qRed(line[x])));
            while (b.size() - start < stride)
                b.push_back(0);
        }
        // Pads to an even byte count, since the record's size is written in words.
        if (b.size() % 2) b.push_back(0);
    }

private:
    // inch_ is the units per inch written in the header, and w_ and h_ the extent in those units.
    // slots_ marks object indexes in use. pen_ and brush_ hold the selected objects' indexes, -1
    // for none.
    int inch_, w_, h_;
    std::vector<std::vector<uint8_t>> recs_;
    std::vector<bool> slots_;
    int pen_ = -1, brush_ = -1;
    uint64_t penKey_ = 0, brushKey_ = 0;
    uint16_t fill_ = ALTERNATE;
};

// --- Enhanced metafile ------------------------------------------------------

class EmfTarget : public FlatTarget {
public:
    // Scale 1 keeps output units as device units. The writer gets at least one pixel each way, and
    // a transparent background leaves hatch and dash gaps empty.
    explicit EmfTarget(const QRectF& frame)
        : FlatTarget(frame, 1), w_(std::max(1, int(std::lround(frame.width())))),
          h_(std::max(1, int(std::lround(frame.height())))), out_(w_, h_) {
        out_.SetBkMode(TRANSPARENT);
    }
    std::vector<uint8_t> Finish() override { return out_.Finish(); }

protected:
    void fillPolys(const std::vector<std::vector<TPoint>>& polys, const TPlayBrush& b,
                   bool winding) override {
        if (polys.empty()) return;
        // Null pen, then create and select the brush, fill, select the stock null brush, and only
        // then delete.
        out_.SelectStock(emf::NULL_PEN);
        const uint32_t h =
            out_.CreateBrush(b.Hatch >= 0 ? BS_HATCHED : BS_SOLID, TColor(colorRef(b.Color)),
                             uint32_t(std::max(0, b.Hatch)));
        out_.SelectObject(h);
        out_.SetPolyFillMode(winding ? WINDING : ALTERNATE);
        out_.PolyPolygon(polys);
        out_.SelectStock(emf::NULL_BRUSH);
        out_.DeleteObject(h);
    }
    void strokePolys(const std::vector<std::vector<TPoint>>& polys, const TPlayPen& p) override {
        if (polys.empty()) return;
        std::vector<uint32_t> dashes;
        // Dash lengths are rounded and at least 1.
        for (double d : p.Dashes)
            dashes.push_back(uint32_t(std::lround(std::max(1.0, d))));
        // Round caps and joins add no flag, as PS_ENDCAP_ROUND and PS_JOIN_ROUND are zero in GDI.
        const uint32_t style = (p.Style == PS_USERSTYLE ? PS_SOLID : p.Style) |
                               (p.Cap == Qt::FlatCap     ? PS_ENDCAP_FLAT
                                : p.Cap == Qt::SquareCap ? PS_ENDCAP_SQUARE
                                                         : 0) |
                               (p.Join == Qt::MiterJoin   ? PS_JOIN_MITER
                                : p.Join == Qt::BevelJoin ? PS_JOIN_BEVEL
                                                          : 0);
        // A positive width makes a geometric pen with the dashes. Zero makes a one-pixel cosmetic
        // pen, which is solid when its style is outside the stock dash styles.
        const uint32_t h = p.Width > 0
                               ? out_.ExtCreatePen(style, int(std::lround(p.Width)),
                                                   TColor(colorRef(p.Color)), dashes)
                               : out_.CreatePen(p.Style > PS_DASHDOTDOT ? PS_SOLID : p.Style, 0,
                                                TColor(colorRef(p.Color)));
        out_.SelectObject(h);
        out_.SelectStock(emf::NULL_BRUSH);
        // Every run goes as a polyline; closed runs keep their repeated first point from toPolys,
        // so they close.
        for (const auto& poly : polys)
            out_.Polyline(poly);
        out_.SelectStock(emf::BLACK_PEN);
        out_.DeleteObject(h);
    }
    // Copies four bytes per pixel from the RGB32 picture into the writer's raster; TRect takes
    // exclusive far edges.
    void picture(const QRect& r, const QImage& rgb) override {
        TRasterImage img(rgb.width(), rgb.height());
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(img.Scanline(y), rgb.constScanLine(y), size_t(rgb.width()) * 4);
        out_.StretchDIBits(TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()),
                           img);
    }

private:
    int w_, h_;
    TEmfWriter out_;
};

} // namespace

std::unique_ptr<TPlayTarget> MakePainterTarget(QPainter& painter, const QTransform& d2o) {
    return std::make_unique<PainterTarget>(painter, d2o);
}

// inch is as many units per inch as let 32000 units span the larger side, kept between 1 and 1440,
// and scale turns 96-dpi device units into them. Example: a frame 800 wide gives 3840, clamped to
// 1440, so scale 15 and 12000 units. A frame 4000 wide gives 768, so scale 8 and 32000 units.
std::unique_ptr<TFileTarget> MakeWmfTarget(const QRectF& frame) {
    // As fine as twips while the drawing fits 16-bit coordinates.
    const double extent = std::max({frame.width(), frame.height(), 1.0});
    const int inch = std::clamp(int(32000 * 96 / extent), 1, 1440);
    return std::make_unique<WmfTarget>(frame, inch, inch / 96.0);
}

std::unique_ptr<TFileTarget> MakeEmfTarget(const QRectF& frame) {
    return std::make_unique<EmfTarget>(frame);
}

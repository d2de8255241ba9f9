// Enhanced metafile playback.
#include "platform/Codecs.h"
#include "platform/MetafileDc.h"
#include "platform/MetafilePlay.h"
#include "platform/SysUtils.h"

namespace mfplay {

// Fields of the header record. The frame is in hundredths of a millimetre: emfFacts turns it into
// pixels with pxPerMm / 100 and feeds it to MulDiv(…, 96, 2540). The bounds are in device pixels
// and include both corners.
struct EmfHeader {
    uint32_t bytes = 0;
    QRect bounds, frame;
    QSize device, mm;
    // The reference device's exact size, when the header carries it.
    QSize micrometres;
};

// Every check fails playback rather than returning a partial header. The buffer must hold the
// fixed 88-byte part, start with the header record type and carry the signature. The declared
// header size must lie between 88 and the declared file size, and that size must fit inside the
// buffer.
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
    // Only a header of 108 bytes or more carries the micrometre size. Otherwise the field keeps
    // QSize's default of -1 by -1, so pxPerMm falls back to whole millimetres.
    if (headSize >= 108) h.micrometres = QSize(r.i32(100), r.i32(104));
    return h;
}

// Pixels per millimetre of the reference device, from its exact size when
// known: the whole millimetres alone are off by up to a few per cent.
double pxPerMm(int px, int mm, int um) {
    // For example, 1920 px over 508000 µm gives 1920 * 1000 / 508000 ≈ 3.78 px/mm. A zero or
    // negative size skips this branch, and the 96 dpi value (96 / 25.4) is the last resort.
    if (px > 0 && um > 0) return double(px) * 1000 / um;
    if (px <= 0 || mm <= 0) return 96 / 25.4;
    return double(px) / mm;
}

// Prefers the frame as the picture's extent and falls back on the bounds when the frame is empty,
// inverted or too large for an int. Example: a frame from 0 to 2540 with 3.78 px/mm gives kx =
// 0.0378, a Frame width of about 96 px, MMWidth 2540 and Width MulDiv(2540, 96, 2540) = 96.
TMetafileFacts emfFacts(std::span<const uint8_t> bytes) {
    const EmfHeader h = readEmfHeader(bytes);
    TMetafileFacts f;
    f.Enhanced = true;
    const int64_t fw = int64_t(h.frame.right()) - h.frame.left();
    const int64_t fh = int64_t(h.frame.bottom()) - h.frame.top();
    const double kx = pxPerMm(h.device.width(), h.mm.width(), h.micrometres.width()) / 100;
    const double ky = pxPerMm(h.device.height(), h.mm.height(), h.micrometres.height()) / 100;
    // Differences are taken in 64 bits so opposite-signed corners cannot overflow, and the upper
    // limit keeps the int casts below in range.
    if (fw > 0 && fh > 0 && fw < INT32_MAX && fh < INT32_MAX) {
        f.Frame = QRectF(h.frame.left() * kx, h.frame.top() * ky, double(fw) * kx, double(fh) * ky);
        f.MMWidth = int(fw);
        f.MMHeight = int(fh);
    } else {
        // Bounds are inclusive, hence the + 1. Dividing pixels by pixels per hundredth of a
        // millimetre gives hundredths: 96 px / 0.0378 ≈ 2540.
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

namespace {

// Glyph indices stand for characters of the font in use.
QString glyphText(const Dc& dc, const QString& text, uint32_t opts) {
    constexpr uint32_t ETO_GLYPH_INDEX = 0x10;
    if (!(opts & ETO_GLYPH_INDEX)) return text;
    std::vector<uint32_t> glyphs;
    for (QChar c : text)
        glyphs.push_back(c.unicode());
    return glyphsToText(dc.s.font, glyphs);
}

// One text item (EMRTEXT) at off: reference, count, string offset, options,
// rectangle, spacing offset.
void emrText(Dc& dc, const Rd& r, size_t off, bool wide) {
    const QPointF ref(r.i32(off), r.i32(off + 4));
    const uint32_t n = r.u32(off + 8), offStr = r.u32(off + 12), opts = r.u32(off + 16);
    if (n == 0) return;
    const uint8_t* str = r.at(offStr, uint64_t(n) * (wide ? 2 : 1));
    const QRectF rc = boxOf(r, off + 20);
    // A background box is painted only when ETO_OPAQUE is set and the rectangle is not empty.
    const QRectF* opaque = (opts & ETO_OPAQUE) && !rc.isEmpty() ? &rc : nullptr;
    const QString text = wide ? utf16(str, n) : decodeAnsi(str, n, dc.s.font.charset);
    // Advances, one per character, or x and y pairs with ETO_PDY.
    std::vector<double> spacing;
    const uint32_t offDx = r.u32(off + 36);
    constexpr uint32_t ETO_PDY = 0x2000;
    // With ETO_PDY each entry is an x, y pair of 8 bytes, and only the x advance is read. For n =
    // 3 the reads fall at offDx, offDx + 8 and offDx + 16.
    const uint32_t each = opts & ETO_PDY ? 8 : 4;
    // The spacing array is used only when all of it fits inside the record. Otherwise it is left
    // empty and the font's own advances place the characters, instead of failing the record.
    if (offDx != 0 && uint64_t(offDx) + uint64_t(n) * each <= r.size())
        for (uint32_t i = 0; i < n; ++i)
            spacing.push_back(r.i32(offDx + size_t(i) * each));
    dc.text(ref, glyphText(dc, text, opts), dc.s.textAlign & TA_UPDATECP, opaque, spacing);
}

// A bitmap of a record: info and bits at their offsets.
struct EmfDib {
    QImage img;
    bool bottomUp = true;
    double rowFromTop(double y, double h) const { return bottomUp ? img.height() - y - h : y; }
};
// At at, four 32-bit fields give the offset and size of the info header and of the bits, relative
// to the record. r.at fails if either block runs past the record. Reading the height also fails
// when the info header is shorter than 12 bytes.
EmfDib emfDib(const Rd& r, size_t at) {
    const uint32_t offBmi = r.u32(at), cbBmi = r.u32(at + 4), offBits = r.u32(at + 8),
                   cbBits = r.u32(at + 12);
    const uint8_t* bmi = r.at(offBmi, cbBmi);
    const uint8_t* bits = r.at(offBits, cbBits);
    EmfDib d;
    d.img = decodeDib(bmi, cbBmi, bits, cbBits);
    d.bottomUp = Rd(bmi, cbBmi).i32(8) > 0;
    return d;
}

// Reads the byte count at cbAt, and the RGNDATA of that many bytes at dataAt, checked against the
// record.
QRegion rgnOf(const Rd& r, size_t cbAt, size_t dataAt) {
    const uint32_t cb = r.u32(cbAt);
    return regionData(r.at(dataAt, cb), cb);
}

} // namespace

// Walks the records from the start up to the size the header declares, keeping all GDI state in
// one Dc sized by the reference device. Every record must be at least 8 bytes, must fit before
// that end, and the first must be the header. An EOF record, or reaching the end, first flushes an
// incomplete XOR blit sequence.
void playEmf(std::span<const uint8_t> bytes, TPlayTarget* target) {
    const EmfHeader h = readEmfHeader(bytes);
    Dc dc(target, pxPerMm(h.device.width(), h.mm.width(), h.micrometres.width()),
          pxPerMm(h.device.height(), h.mm.height(), h.micrometres.height()));
    const uint8_t* base = bytes.data();
    const size_t end = h.bytes;
    size_t off = 0;
    while (off < end) {
        // Eight bytes are needed for the type and size fields alone.
        if (end - off < 8) fail("enregistrement tronqué");
        Rd head(base + off, 8);
        const uint32_t type = head.u32(0), size = head.u32(4);
        if (size < 8) fail("enregistrement de taille nulle");
        if (size > end - off) fail("un enregistrement dépasse la fin du fichier");
        const Rd r(base + off, size);
        // The offset advances before the switch, so each break moves to the next record. off ==
        // size is true only for the first record.
        off += size;
        if (off == size && type != emf::HEADER) fail("en-tête manquant");
        switch (type) {
        case emf::EOF_:
            dc.flushBlit();
            return;
        case emf::POLYBEZIER:
        case emf::POLYBEZIER16:
        case emf::POLYGON:
        case emf::POLYGON16:
        case emf::POLYLINE:
        case emf::POLYLINE16: {
            // Every type from POLYBEZIER16 upward in this group is read with 16-bit coordinates.
            const bool small = type >= emf::POLYBEZIER16;
            // The count sits at 24, after the 16-byte bounds rectangle.
            const auto pts = points(r, 24, small);
            if (pts.empty()) break;
            QPainterPath p(pts[0]);
            const bool bez = type == emf::POLYBEZIER || type == emf::POLYBEZIER16;
            // The identity transform keeps the points in logical units; shape maps them to the
            // device.
            Dc::appendTo(p, {pts.begin() + 1, pts.end()}, bez, QTransform());
            const bool closed = type == emf::POLYGON || type == emf::POLYGON16;
            if (closed) p.closeSubpath();
            // Polygons are filled and outlined, while polylines and Beziers are only outlined.
            dc.shape(p, closed, true);
            break;
        }
        case emf::POLYBEZIERTO:
        case emf::POLYBEZIERTO16:
        case emf::POLYLINETO:
        case emf::POLYLINETO16: {
            const bool small = type >= emf::POLYBEZIER16;
            const bool bez = type == emf::POLYBEZIERTO || type == emf::POLYBEZIERTO16;
            // These continue from the current position, unlike the records above, which start at
            // their own first point.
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
            // The whole count array and point array are checked once, before any of them is read.
            r.need(32 + uint64_t(polys) * 4 + uint64_t(total) * each);
            uint64_t sum = 0;
            for (uint32_t i = 0; i < polys; ++i)
                sum += r.u32(32 + size_t(i) * 4);
            // The per-polygon counts must add up exactly to the declared total, or playback fails.
            // The sum is kept in 64 bits so many large counts cannot wrap.
            if (sum != total) fail("nombre de points incohérent");
            size_t o = 32 + size_t(polys) * 4;
            QPainterPath p;
            for (uint32_t i = 0; i < polys; ++i) {
                const uint32_t n = r.u32(32 + size_t(i) * 4);
                for (uint32_t k = 0; k < n; ++k, o += each) {
                    const QPointF q =
                        small ? QPointF(r.i16(o), r.i16(o + 2)) : QPointF(r.i32(o), r.i32(o + 4));
                    // The first point of each polygon starts a new subpath.
                    k == 0 ? p.moveTo(q) : p.lineTo(q);
                }
                // An empty polygon adds nothing and is not closed.
                if (closed && n) p.closeSubpath();
            }
            // All polygons go into one path, so the fill rule decides overlaps between them. With
            // odd-even filling, a polygon inside another becomes a hole.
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
            // Example: a width of 100 with xn = 3 and xd = 2 becomes 150. A zero denominator drops
            // the whole record, and a result of zero extent is ignored.
            const double xn = r.i32(8), xd = r.i32(12), yn = r.i32(16), yd = r.i32(20);
            if (xd == 0 || yd == 0) break;
            QSizeF& e = type == emf::SCALEVIEWPORTEXTEX ? dc.s.vpExt : dc.s.winExt;
            const QSizeF ne(e.width() * xn / xd, e.height() * yn / yd);
            if (ne.width() != 0 && ne.height() != 0) e = ne;
            break;
        }
        case emf::SETPIXELV: {
            QPainterPath p;
            // A one-unit logical square is filled with the record's colour. The current brush is
            // swapped in only for this shape and then restored, so later drawing keeps its own
            // brush. Inside a path bracket the square goes into the path instead.
            p.addRect(QRectF(r.i32(8), r.i32(12), 1, 1));
            const LogBrush b = dc.s.brush;
            dc.s.brush = solidBrush(colorRef(r.u32(16)));
            dc.shape(p, true, false);
            dc.s.brush = b;
            break;
        }
        case emf::SETMAPMODE: {
            const uint32_t m = r.u32(8);
            // Values outside the range of map modes leave the mode unchanged.
            if (m >= MM_TEXT && m <= MM_ANISOTROPIC) dc.s.mapMode = m;
            break;
        }
        case emf::SETBKMODE:
            dc.s.bkOpaque = r.u32(8) == OPAQUE;
            break;
        case emf::SETPOLYFILLMODE:
            // Any mode other than WINDING gives odd-even filling.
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
            // The six floats are eM11, eM12, eM21, eM22, eDx and eDy, in QTransform's own order.
            // f32 turns any non-finite value into 0.
            const QTransform x(r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28));
            const uint32_t mode = type == emf::SETWORLDTRANSFORM ? MWT_SET : r.u32(32);
            // In Qt's row-vector order, x * world applies x before the old world transform. An
            // unknown mode leaves the transform unchanged.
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
            // slot grows the table as needed. For an index of 0 or above 0xFFFF it yields null:
            // the record is still parsed, but nothing is stored.
            Object* o = dc.slot(r.u32(8), true);
            LogPen pen;
            pen.style = r.u32(12);
            pen.null = (pen.style & PS_STYLE_MASK) == PS_NULL;
            // Only the x of the width point is used, taken as a magnitude.
            pen.width = std::abs(double(r.i32(16)));
            pen.color = colorRef(r.u32(24));
            if (o) o->kind = Object::Pen, o->pen = pen;
            break;
        }
        case emf::EXTCREATEPEN: {
            Object* o = dc.slot(r.u32(8), true);
            const uint32_t offBmi = r.u32(12), cbBmi = r.u32(16), offBits = r.u32(20),
                           cbBits = r.u32(24);
            // The bitmap ranges must lie inside the record even though the pen keeps no pattern.
            if (cbBmi) r.need(uint64_t(offBmi) + cbBmi);
            if (cbBits) r.need(uint64_t(offBits) + cbBits);
            LogPen pen;
            pen.style = r.u32(28);
            const bool geometric = pen.style & PS_GEOMETRIC;
            // A cosmetic pen gets width 0, which is one device pixel. The top bit of a geometric
            // width is masked off.
            pen.width = geometric ? double(r.u32(32) & 0x7FFFFFFF) : 0;
            // The pen draws nothing if either its style or its brush style is null.
            pen.null = (pen.style & PS_STYLE_MASK) == PS_NULL || r.u32(36) == BS_NULL;
            pen.color = colorRef(r.u32(40));
            const uint32_t n = r.u32(48);
            // The full dash array must fit whatever the style, but only user-styled pens keep
            // dashes, and at most the first 64.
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
            // Hatch numbers above HS_DIAGCROSS are clamped to it.
            if (style == BS_HATCHED) b.hatch = int(std::min<uint32_t>(r.u32(20), HS_DIAGCROSS));
            if (o) o->kind = Object::Brush, o->brush = b;
            break;
        }
        case emf::EXTCREATEFONTINDIRECTW: {
            Object* o = dc.slot(r.u32(8), true);
            // The logical font runs from 12 to 104. The face name is 64 bytes at 40, that is 32
            // UTF-16 units.
            r.need(104);
            LogFont f;
            f.height = r.i32(12);
            f.escapement = r.i32(20);
            f.weight = r.i32(28);
            f.italic = r.u8(32), f.underline = r.u8(33), f.strike = r.u8(34);
            f.charset = r.u8(35);
            const uint8_t* face = r.at(40, 64);
            uint32_t len = 0;
            // The name ends at the first zero unit, or after 32 units if there is none.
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
                p.addRoundedRect(box, std::abs(double(r.i32(24))) / 2.0,
                                 std::abs(double(r.i32(28))) / 2.0);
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
            // A pie starts at the centre. The arc is joined to it, and closing the path draws the
            // second radius.
            if (type == emf::PIE) p.moveTo(box.center());
            if (type == emf::ARCTO) {
                // Joined to the current position, which moves to the arc's end.
                p.moveTo(dc.s.pos);
                arcPath(p, box, a, b, dc.s.clockwise, true);
                dc.pieceFromPosition(p);
                break;
            }
            arcPath(p, box, a, b, dc.s.clockwise, type == emf::PIE);
            // A chord closes with a straight line from the arc's end back to its start.
            if (type != emf::ARC) p.closeSubpath();
            dc.shape(p, type != emf::ARC, true);
            break;
        }
        case emf::SETARCDIRECTION:
            dc.s.clockwise = r.u32(8) == AD_CLOCKWISE;
            break;
        case emf::SETMITERLIMIT:
            // For example, a limit of 0 becomes 1, and 5000 becomes 1000.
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
            // The path is dropped without drawing, and path mode ends.
            dc.inPath = false;
            dc.path = QPainterPath();
            break;
        case emf::SELECTCLIPPATH:
            dc.selectClipPath(r.u32(8));
            break;
        case emf::EXTSELECTCLIPRGN: {
            const uint32_t cb = r.u32(8), mode = r.u32(12);
            r.need(16 + uint64_t(cb));
            // An empty region with RGN_COPY removes clipping. An empty region with any other mode
            // changes nothing.
            if (cb == 0) {
                if (mode == RGN_COPY) dc.resetClip();
                break;
            }
            const QRegion region = regionData(r.at(16, cb), cb);
            dc.combineClip(region, mode);
            break;
        }
        case emf::EXTTEXTOUTW:
        case emf::EXTTEXTOUTA:
            // The text item follows the bounds, the graphics mode and the two scale floats, at 36.
            emrText(dc, r, 36, type == emf::EXTTEXTOUTW);
            break;
        case emf::POLYTEXTOUTA:
        case emf::POLYTEXTOUTW: {
            const uint32_t n = r.u32(36);
            // Each text item is 40 bytes. All of them must fit before any is drawn.
            r.need(40 + uint64_t(n) * 40);
            for (uint32_t i = 0; i < n; ++i)
                emrText(dc, r, 40 + size_t(i) * 40, type == emf::POLYTEXTOUTW);
            break;
        }
        case emf::SMALLTEXTOUT: {
            // x, y, count, options, graphics mode, scales, [bounds], text.
            constexpr uint32_t ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200;
            const QPointF ref(r.i32(8), r.i32(12));
            const uint32_t n = r.u32(16), opts = r.u32(20);
            // Without ETO_NO_RECT, a 16-byte rectangle at 36 pushes the text to 52.
            const size_t at = opts & ETO_NO_RECT ? 36 : 52;
            const bool small = opts & ETO_SMALL_CHARS;
            const uint8_t* str = r.at(at, uint64_t(n) * (small ? 1 : 2));
            QRectF rc;
            if (!(opts & ETO_NO_RECT)) rc = boxOf(r, 36);
            const QRectF* opaque = (opts & ETO_OPAQUE) && !rc.isEmpty() ? &rc : nullptr;
            const QString text = small ? decodeAnsi(str, n, dc.s.font.charset) : utf16(str, n);
            // An empty string is skipped.
            if (!text.isEmpty())
                dc.text(ref, glyphText(dc, text, opts), dc.s.textAlign & TA_UPDATECP, opaque);
            break;
        }
        case emf::STRETCHDIBITS: {
            // The destination's position is at 24 and its size at 72, while the source rectangle
            // sits at 32 to 44.
            const QRectF dest(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
            const EmfDib d = emfDib(r, 48);
            const int sh = r.i32(44);
            // The source row counts from the bitmap's first stored row. Example: a 100-row
            // bottom-up bitmap with y = 0 and h = 20 takes rows 80 to 99 counted from the top.
            dc.blit(d.img, QRectF(r.i32(32), d.rowFromTop(r.i32(36), sh), r.i32(40), sh), dest,
                    r.u32(68));
            break;
        }
        case emf::SETDIBITSTODEVICE: {
            const double w = r.i32(40), h = r.i32(44);
            const QRectF dest(r.i32(24), r.i32(28), w, h);
            const EmfDib d = emfDib(r, 48);
            // 0x00CC0020 is SRCCOPY, so these bits are always copied.
            dc.blit(d.img, QRectF(r.i32(32), d.rowFromTop(r.i32(36), h), w, h), dest, 0x00CC0020);
            break;
        }
        case emf::ALPHABLEND: {
            const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            // Byte 2 of the blend function is the constant alpha and bit 0 of byte 3 asks for
            // per-pixel alpha.
            const uint32_t blend = r.u32(40);
            const uint32_t offBmi = r.u32(84), cbBmi = r.u32(88), offBits = r.u32(92),
                           cbBits = r.u32(96);
            const uint8_t* bmi = r.at(offBmi, cbBmi);
            const uint8_t* bits = r.at(offBits, cbBits);
            QImage img = decodeDib(bmi, cbBmi, bits, cbBits);
            const bool perPixel = (blend >> 24) & 1;
            // A 32-bit source whose alpha is zero everywhere reads back as
            // opaque from the bitmap decoder; blended by its alpha it is
            // simply invisible.
            const int bpp = cbBmi >= 16 ? bmi[14] | bmi[15] << 8 : 0;
            if (perPixel && bpp == 32 && !img.hasAlphaChannel()) break;
            if (perPixel) { // per-pixel alpha, premultiplied
                img = QImage(img.constBits(), img.width(), img.height(), img.bytesPerLine(),
                             QImage::Format_ARGB32_Premultiplied)
                          .convertToFormat(QImage::Format_ARGB32);
            }
            const int constant = (blend >> 16) & 0xFF;
            // The constant scales each pixel's alpha. With a constant of 128, an alpha of 255
            // becomes 128 and 200 becomes 100.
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
            // A source info-header size of zero means there is no source bitmap, so the raster
            // operation is applied with the pattern alone.
            if (r.u32(88) == 0) {
                dc.patBlt(dest, rop);
                break;
            }
            const EmfDib d = emfDib(r, 84);
            // BITBLT has no source size, so it takes the destination's.
            const double sw = type == emf::STRETCHBLT ? r.i32(100) : dest.width();
            const double sh = type == emf::STRETCHBLT ? r.i32(104) : dest.height();
            // Blit sources count rows from the top, whatever the bitmap's order.
            dc.blit(d.img, QRectF(r.i32(44), r.i32(48), sw, sh), dest, rop);
            break;
        }
        case emf::TRANSPARENTBLT: {
            const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            // Only RGB is compared. Matching pixels become fully transparent.
            const QRgb key = colorRef(r.u32(40)).rgb() & 0xFFFFFF;
            QImage img = emfDib(r, 84).img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
            }
            dc.image(img, QRectF(r.i32(44), r.i32(48), r.i32(100), r.i32(104)), dest);
            break;
        }
        case emf::MASKBLT: {
            // The mask picks, pixel by pixel, the foreground operation (low
            // three bytes) where set and the background one (high byte)
            // where clear; we draw what copies the source.
            const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            const uint32_t rop = r.u32(40);
            if (r.u32(88) == 0) {
                dc.patBlt(dest, rop & 0xFFFFFF);
                break;
            }
            const EmfDib d = emfDib(r, 84);
            // The source is as large as the destination.
            const QRect src(r.i32(44), r.i32(48), int(dest.width()), int(dest.height()));
            // Example: rop 0xAACC0020 gives fore 0xCC0000 (copy) and back 0xAA0000.
            const uint32_t fore = rop & 0xFF0000, back = (rop >> 8) & 0xFF0000;
            constexpr uint32_t copy = 0xCC0000;
            QImage part = d.img.copy(src);
            // A mask is used only when it exists, with its size at 116, and the two operations
            // differ. It is inverted when copying is the background operation, so the kept pixels
            // are those that copy. Without that case the part is drawn whole only if the
            // foreground operation copies.
            if (r.u32(116) != 0 && fore != back) {
                QImage mask = emfDib(r, 112).img;
                if (fore != copy) mask.invertPixels(QImage::InvertRgb);
                // The mask's own origin is at 100 and 104.
                part = keepWhereLight(part, mask, QPoint(r.i32(100), r.i32(104)));
            } else if (fore != copy) {
                break;
            }
            dc.image(part, QRectF(part.rect()), dest);
            break;
        }
        case emf::PLGBLT: {
            // Source rectangle onto the parallelogram of three points: its
            // top left, top right and bottom left corners.
            const QPointF p0(r.i32(24), r.i32(28)), p1(r.i32(32), r.i32(36)),
                p2(r.i32(40), r.i32(44));
            const QRect src(r.i32(48), r.i32(52), r.i32(56), r.i32(60));
            // An empty or negative source rectangle draws nothing.
            if (src.width() <= 0 || src.height() <= 0) break;
            const EmfDib d = emfDib(r, 96);
            QImage part = d.img.copy(src);
            if (r.u32(128) != 0)
                part = keepWhereLight(part, emfDib(r, 124).img, QPoint(r.i32(112), r.i32(116)));
            // Source x runs along p0 to p1 and source y along p0 to p2. Example: a source 100 wide
            // with p0 = (0, 0) and p1 = (200, 0) gives a horizontal scale of 2.
            const QTransform m((p1.x() - p0.x()) / src.width(), (p1.y() - p0.y()) / src.width(),
                               (p2.x() - p0.x()) / src.height(), (p2.y() - p0.y()) / src.height(),
                               p0.x(), p0.y());
            // The logical map is followed by the DC's world and page transforms to reach device
            // space.
            dc.imageDevice(m * dc.xf(), part);
            break;
        }
        case emf::CREATEMONOBRUSH:
        case emf::CREATEDIBPATTERNBRUSHPT: {
            Object* o = dc.slot(r.u32(8), true);
            LogBrush b;
            // The brush bitmap's four fields start at 16.
            b.pattern = emfDib(r, 16).img;
            b.mono = type == emf::CREATEMONOBRUSH;
            if (o) o->kind = Object::Brush, o->brush = b;
            break;
        }
        case emf::FILLRGN: {
            // When the stock flag is set, the stock object is selected for a moment to learn its
            // brush, and the current brush is then put back. An index naming no brush draws
            // nothing.
            const Object* br = dc.slot(r.u32(28), false);
            const QRegion rg = rgnOf(r, 24, 32);
            if (r.u32(28) & emf::STOCK) {
                const LogBrush keep = dc.s.brush;
                dc.selectStock(r.u32(28) & ~emf::STOCK);
                const LogBrush stock = dc.s.brush;
                dc.s.brush = keep;
                dc.fillRegion(rg, stock);
            } else if (br && br->kind == Object::Brush) {
                dc.fillRegion(rg, br->brush);
            }
            break;
        }
        case emf::PAINTRGN:
            // The current brush fills it, and the region's data starts at 28 since there is no
            // brush index.
            dc.fillRegion(rgnOf(r, 24, 28), dc.s.brush);
            break;
        case emf::FRAMERGN: {
            const Object* br = dc.slot(r.u32(28), false);
            if (br && br->kind == Object::Brush)
                dc.frameRegion(rgnOf(r, 24, 40), br->brush, r.i32(32), r.i32(36));
            break;
        }
        case emf::ANGLEARC: {
            const QPointF c(r.i32(8), r.i32(12));
            // The radius is unsigned. The angles are in degrees, and f32 makes a non-finite one 0.
            const double rad = r.u32(16);
            const double a0 = r.f32(20), sweep = r.f32(24);
            const QRectF box(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad);
            QPainterPath p(dc.s.pos);
            const double a = a0 * M_PI / 180;
            // y is negated because angles turn counterclockwise in y-down space. This lands
            // exactly where arcTo then begins, so a straight line joins the current position to
            // the arc.
            p.lineTo(c + QPointF(rad * std::cos(a), -rad * std::sin(a)));
            p.arcTo(box, a0, sweep);
            dc.pieceFromPosition(p);
            break;
        }
        case emf::POLYDRAW:
        case emf::POLYDRAW16: {
            // Points then one type byte each: move, line, Bezier (in threes),
            // with a flag that closes the figure.
            const bool small = type == emf::POLYDRAW16;
            const auto pts = points(r, 24, small);
            // The type bytes follow the count at 24 and the point array at 28, one byte per point.
            const size_t types = 28 + pts.size() * (small ? 4 : 8);
            const uint8_t* kinds = r.at(types, pts.size());
            QPainterPath p(dc.s.pos);
            QPointF start = dc.s.pos;
            for (size_t i = 0; i < pts.size(); ++i) {
                // Bits 0x06 give the kind: both set is a move, 0x04 alone a Bezier point, and
                // anything else is drawn as a line.
                const uint8_t k = kinds[i] & 0x06;
                if (k == 0x06) {
                    p.moveTo(pts[i]);
                    start = pts[i];
                } else if (k == 0x04 && i + 2 < pts.size()) {
                    p.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
                    i += 2;
                } else {
                    p.lineTo(pts[i]);
                }
                // After a Bezier, i points at its last point, so the close flag is read from that
                // point's byte.
                if (kinds[i] & 0x01) {
                    p.lineTo(start);
                    p.closeSubpath();
                }
            }
            // The current position moves to the path's end, and stays put when there are no
            // points.
            if (!pts.empty()) dc.s.pos = p.currentPosition();
            if (dc.inPath) {
                dc.path.addPath(dc.xf().map(p));
                // The figure stays open, so a following LINETO or ARCTO continues it.
                dc.figureOpen = true;
            } else {
                dc.shape(p, false, true);
            }
            break;
        }
        case emf::GRADIENTFILL: {
            // Vertices (x, y, 16-bit red, green, blue, alpha), then pairs of
            // corners or triples of vertex numbers.
            const uint32_t nv = r.u32(24), nt = r.u32(28), mode = r.u32(32);
            const bool tri = mode == 2;
            if (mode > 2) break;
            // All vertices and items must fit in the record before any are read.
            r.need(36 + uint64_t(nv) * 16 + uint64_t(nt) * (tri ? 12 : 8));
            std::vector<Dc::Vertex> v(nv);
            for (uint32_t i = 0; i < nv; ++i) {
                const size_t o = 36 + size_t(i) * 16;
                v[i] = {QPointF(r.i32(o), r.i32(o + 4)),
                        QColor(r.u16(o + 8) >> 8, r.u16(o + 10) >> 8, r.u16(o + 12) >> 8)};
            }
            const size_t at = 36 + size_t(nv) * 16;
            for (uint32_t i = 0; i < nt; ++i) {
                if (tri) {
                    const size_t o = at + size_t(i) * 12;
                    const uint32_t a = r.u32(o), b = r.u32(o + 4), c = r.u32(o + 8);
                    // An item with a vertex number out of range is skipped alone.
                    if (a < nv && b < nv && c < nv) dc.gradientTriangle(v[a], v[b], v[c]);
                } else {
                    const size_t o = at + size_t(i) * 8;
                    const uint32_t a = r.u32(o), b = r.u32(o + 4);
                    if (a < nv && b < nv) dc.gradientRect(v[a], v[b], mode == 1);
                }
            }
            break;
        }
        default:
            break; // records we do not draw are skipped by their size
        }
    }
    // A file that ends without an EOF record still completes any pending XOR blit.
    dc.flushBlit();
}

} // namespace mfplay

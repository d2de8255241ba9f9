// Windows metafile playback, placeable or plain.
#include "platform/Codecs.h"
#include "platform/MetafileDc.h"
#include "platform/MetafilePlay.h"
#include "platform/SysUtils.h"

namespace mfplay {

// Detects an optional 22-byte placeable header by its key and takes its bounding box and units per
// inch from it. It then checks the 18-byte standard header that follows at w.start. Any failed
// check goes to fail with a French message.
WmfLayout wmfLayout(std::span<const uint8_t> bytes) {
    Rd r(bytes.data(), bytes.size());
    WmfLayout w;
    if (bytes.size() >= 22 && r.u32(0) == wmf::PLACEABLE_KEY) {
        w.placeable = true;
        w.start = 22;
        w.box = QRect(QPoint(r.i16(6), r.i16(8)), QPoint(r.i16(10), r.i16(12)));
        w.inch = r.u16(14);
        if (w.inch == 0) fail("unités par pouce nulles");
        // The checksum is the XOR of the first ten 16-bit words, bytes 0 to 19, and must equal the
        // word at byte 20.
        uint16_t sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum ^= r.u16(i);
        if (sum != r.u16(20)) fail("somme de contrôle incorrecte");
    }
    // The standard header starts at w.start, which is 22 after a placeable header, and needs 18
    // bytes.
    if (bytes.size() < w.start + 18) fail("en-tête tronqué");
    const uint16_t kind = r.u16(w.start), headWords = r.u16(w.start + 2);
    // The type must be 1 or 2, and the header size is counted in 16-bit words, so 9 means the 18
    // bytes just checked.
    if ((kind != 1 && kind != 2) || headWords != 9) fail("format inconnu");
    return w;
}

namespace {

// A bitmap inside a record, and how its rows are counted.
struct Dib {
    QImage img;
    // dib sets this from the sign of the header height, with a positive height meaning bottom-up;
    // bitmap16 always clears it.
    bool bottomUp = true;
    // Set for 1 bit per pixel; DIBCREATEPATTERNBRUSH reads it to decide whether the pattern takes
    // text and background colours.
    bool mono = false;
    // The top row, counted from the top of img, of a source rectangle whose
    // y the file counts in the bitmap's own row order.
    double rowFromTop(int y, double h) const { return bottomUp ? img.height() - double(y) - h : y; }
};

// A device-independent bitmap (info header, colours, bits) from off to the
// end of the record.
Dib dib(const Rd& r, size_t off) {
    // The 40-byte info header is read through its own reader h, so its offsets count from the
    // start of the bitmap.
    const uint8_t* bmi = r.at(off, 40);
    const Rd h(bmi, 40);
    const uint32_t hs = h.u32(0);
    // The header size may be larger than 40 but must lie within what is left of the record after
    // off.
    if (hs < 40 || hs > r.size() - off) fail("image incorrecte");
    const uint16_t bpp = h.u16(14);
    uint32_t colors = h.u32(32);
    // A zero colour count means a full table for 8 bits or fewer, e.g. 4 bpp gives 1 << 4 = 16
    // entries.
    if (colors == 0 && bpp <= 8) colors = 1u << bpp;
    if (colors > 256) fail("image incorrecte");
    // Compression 3 replaces the colour table with three 4-byte masks.
    if (h.u32(16) == 3) colors = 3; // bit fields
    // Info header plus 4 bytes per colour entry, e.g. 40 + 16 * 4 = 104 for a full 4-bpp table;
    // uint64_t keeps the sum from wrapping before need checks it.
    const uint64_t cbBmi = hs + uint64_t(colors) * 4;
    r.need(off + cbBmi);
    Dib d;
    // The pixel bits are everything after the info header and colour table, up to the end of the
    // record.
    d.img = decodeDib(bmi, cbBmi, r.at(off + cbBmi, 0), r.size() - off - cbBmi);
    d.bottomUp = h.i32(8) > 0;
    d.mono = bpp == 1;
    return d;
}

// An old device-dependent bitmap: type, width, height, bytes per row,
// planes, bits per pixel, then rows from the top (at bitsOff when the
// record puts them apart).
Dib bitmap16(const Rd& r, size_t off, size_t bitsOff = 0) {
    // By default the bits follow the 10-byte header directly.
    if (bitsOff == 0) bitsOff = off + 10;
    const int w = r.i16(off + 2), h = r.i16(off + 4), rowBytes = r.i16(off + 6);
    const int planes = r.u8(off + 8), bpp = r.u8(off + 9);
    Dib d;
    d.bottomUp = false;
    // An unsupported shape returns d with its image left default, and callers such as
    // CREATEPATTERNBRUSH test for a null image.
    if (w <= 0 || h <= 0 || rowBytes <= 0 || planes != 1 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return d;
    // Each row must hold w * bpp bits, e.g. w = 10 at 4 bpp needs 40 bits, so rowBytes must be at
    // least 5.
    if (uint64_t(rowBytes) * 8 < uint64_t(w) * bpp) fail("image incorrecte");
    const uint8_t* bits = r.at(bitsOff, uint64_t(rowBytes) * h);
    // As a top-down DIB, with grey steps for the colours it does not carry.
    const uint32_t colors = bpp <= 8 ? 1u << bpp : 0;
    // DIB rows are padded to 32 bits, e.g. w = 10 at 4 bpp gives (40 + 31) / 32 * 4 = 8 bytes.
    const uint32_t stride = (uint32_t(w) * bpp + 31) / 32 * 4;
    std::vector<uint8_t> bmi(40 + colors * 4, 0), data(size_t(stride) * h, 0);
    auto put32 = [&](size_t o, uint32_t v) { std::memcpy(&bmi[o], &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(w));
    // A negative height in the synthetic header marks the rows as top-down, matching the order of
    // the source rows.
    put32(8, uint32_t(-h));
    bmi[12] = 1;
    bmi[14] = uint8_t(bpp);
    for (uint32_t i = 0; i < colors; ++i) {
        // Evenly spaced greys from 0 to 255, e.g. 1 bpp gives 0 and 255, and 4 bpp gives steps of
        // 17.
        const uint8_t g = uint8_t(colors > 1 ? i * 255 / (colors - 1) : 0);
        bmi[40 + i * 4] = bmi[41 + i * 4] = bmi[42 + i * 4] = g;
    }
    // Only the smaller of the two row widths is copied, so when stride is wider its padding stays
    // zero.
    for (int y = 0; y < h; ++y)
        std::memcpy(&data[size_t(y) * stride], bits + size_t(y) * rowBytes,
                    std::min<size_t>(stride, size_t(rowBytes)));
    d.img = decodeDib(bmi.data(), bmi.size(), data.data(), data.size());
    d.mono = bpp == 1;
    return d;
}

// A region object: header, bounds, then scans of (count, top, bottom,
// count/2 pairs of left and right, count).
QRegion wmfRegion(const Rd& r) {
    // The scan count sits at byte 16, and the scans start at byte 28, after the header and the
    // bounds.
    const uint16_t scans = r.u16(16);
    size_t o = 28;
    std::vector<QRect> rects;
    for (uint16_t i = 0; i < scans; ++i) {
        const uint16_t count = r.u16(o);
        const int top = r.i16(o + 2), bottom = r.i16(o + 4);
        // Each scan needs its count words of coordinates plus the trailing count before any of it
        // is read.
        r.need(o + 6 + uint64_t(count) * 2 + 2);
        // Coordinates are read in left and right pairs; an odd last value has no partner and is
        // skipped.
        for (uint16_t k = 0; k + 1 < count; k += 2) {
            const int left = r.i16(o + 6 + size_t(k) * 2), right = r.i16(o + 8 + size_t(k) * 2);
            // Empty or inverted spans add nothing.
            if (right > left && bottom > top)
                rects.push_back(QRect(left, top, right - left, bottom - top));
        }
        // Advance past the whole scan, e.g. count 2 takes 6 + 4 + 2 = 12 bytes.
        o += 6 + size_t(count) * 2 + 2;
    }
    QRegion region;
    // The region is the union of every non-empty span of every scan.
    for (const QRect& q : rects)
        region += q;
    return region;
}

} // namespace

// Reads the layout, sets the window mapping from the placeable box or from plainFrame, then walks
// the records and drives dc until EOF or the end of the bytes. For a plain file, frameOut receives
// the frame taken from the records.
void playWmf(std::span<const uint8_t> bytes, TPlayTarget* target, QRectF* frameOut,
             const QRectF* plainFrame) {
    const WmfLayout w = wmfLayout(bytes);
    Dc dc(target, 96 / 25.4, 96 / 25.4);
    // Logical units of the file map one to one onto its frame; the frame is
    // mapped onto the output by the caller.
    dc.s.mapMode = MM_ANISOTROPIC;
    // sawExt and ext keep the first window extent, and org keeps the last window origin; a plain
    // file reports these as its frame.
    bool sawExt = false;
    QPointF org(0, 0);
    QSizeF ext(0, 0);
    if (w.placeable) {
        // Window and viewport are set to the same box, so logical units pass through unscaled.
        dc.s.winOrg = dc.s.vpOrg = w.box.topLeft();
        // The -1 undoes QRect's inclusive width, e.g. corners (0,0) and (1000,500) give 1000 by
        // 500, and the extent never drops below 1.
        dc.s.winExt = dc.s.vpExt =
            QSizeF(std::max(1, w.box.width() - 1), std::max(1, w.box.height() - 1));
    } else if (plainFrame) {
        // Without a placeable header, the caller's frame plays the same part as the box.
        dc.s.winOrg = dc.s.vpOrg = plainFrame->topLeft();
        dc.s.winExt = dc.s.vpExt = plainFrame->size();
    }
    const uint8_t* base = bytes.data();
    // Records begin right after the 18-byte standard header.
    size_t off = w.start + 18;
    bool ended = false;
    while (off < bytes.size() && !ended) {
        // Every record opens with a 32-bit size in 16-bit words and a 16-bit function number.
        if (bytes.size() - off < 6) fail("enregistrement tronqué");
        const Rd head(base + off, 6);
        // The size is in words, e.g. 3 gives 6 bytes, the smallest record allowed.
        const uint64_t size = uint64_t(head.u32(0)) * 2;
        const uint16_t fn = head.u16(4);
        // A size below the 6-byte header would leave off unchanged or make the record too short to
        // read.
        if (size < 6) fail("enregistrement de taille nulle");
        if (size > bytes.size() - off) fail("un enregistrement dépasse la fin du fichier");
        // Each record gets its own reader bounded by its size, so offsets below count from the
        // record start.
        const Rd r(base + off, size_t(size));
        off += size_t(size);
        // Points are stored y first, so pt(o) reads x at o + 2 and y at o.
        auto pt = [&](size_t o) { return QPointF(r.i16(o + 2), r.i16(o)); }; // y then x
        auto box = [&](size_t o) { // bottom, right, top, left
            return QRectF(QPointF(r.i16(o + 6), r.i16(o + 4)), QPointF(r.i16(o + 2), r.i16(o)))
                .normalized();
        };
        // Takes the lowest free slot from 1 upwards, so created objects get the numbers the file
        // expects; it returns null when the table is full, and the object is then dropped.
        auto newSlot = [&]() -> Object* {
            for (uint32_t i = 1; i < 0xFFFF; ++i) {
                Object* o = dc.slot(i, true);
                if (o && o->kind == Object::None) return o;
            }
            return nullptr;
        };
        switch (fn) {
        case wmf::EOF_:
            // Stops the loop even when bytes remain after EOF.
            ended = true;
            break;
        case wmf::SETWINDOWORG:
            dc.s.winOrg = pt(6);
            // org follows each SETWINDOWORG, so the last one sets the reported frame's corner.
            org = dc.s.winOrg;
            break;
        case wmf::SETWINDOWEXT:
            dc.setWindowExt(r.i16(8), r.i16(6));
            // Only the first extent becomes the frame's size, while later ones still change the
            // mapping.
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
            // WINDING selects winding fill, and any other value selects odd-even.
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
            // Both records share one call, and the flag tells exclusion from intersection.
            dc.intersectClipRect(box(6), fn == wmf::EXCLUDECLIPRECT);
            break;
        case wmf::RECTANGLE:
        case wmf::ELLIPSE: {
            QPainterPath p;
            // RECTANGLE and ELLIPSE differ only in the path, and both go to the same shape call.
            fn == wmf::RECTANGLE ? p.addRect(box(6)) : p.addEllipse(box(6));
            dc.shape(p, true, true);
            break;
        }
        case wmf::ROUNDRECT: {
            QPainterPath p;
            // The corner ellipse's width is at 8 and its height at 6, halved into radii.
            p.addRoundedRect(box(10), std::abs(int(r.i16(8))) / 2.0, std::abs(int(r.i16(6))) / 2.0);
            dc.shape(p, true, true);
            break;
        }
        case wmf::ARC:
        case wmf::PIE:
        case wmf::CHORD: {
            // The bounding box is at 14, and the points at 10 and 6 come after it in the call.
            const QRectF b = box(14);
            QPainterPath p;
            // A pie starts at the centre, so closing the subpath gives a wedge; a chord closes
            // straight across.
            if (fn == wmf::PIE) p.moveTo(b.center());
            arcPath(p, b, pt(10), pt(6), false, fn == wmf::PIE);
            if (fn != wmf::ARC) p.closeSubpath();
            // ARC's path is not closed and its first flag is false, unlike PIE and CHORD.
            dc.shape(p, fn != wmf::ARC, true);
            break;
        }
        case wmf::SETPIXEL: {
            QPainterPath p;
            const QPointF q = pt(10);
            p.addRect(QRectF(q, QSizeF(1, 1)));
            // The current brush is swapped for a solid one of the record's colour for this 1-by-1
            // rectangle, then put back.
            const LogBrush b = dc.s.brush;
            dc.s.brush = solidBrush(colorRef(r.u32(6)));
            dc.shape(p, true, false);
            dc.s.brush = b;
            break;
        }
        case wmf::POLYGON:
        case wmf::POLYLINE: {
            const uint16_t n = r.u16(6);
            // The whole point array is checked before a zero count ends the record.
            r.need(8 + uint64_t(n) * 4);
            if (n == 0) break;
            // Polygon points are stored x then y, unlike pt.
            QPainterPath p(QPointF(r.i16(8), r.i16(10)));
            for (uint16_t i = 1; i < n; ++i)
                p.lineTo(r.i16(8 + 4 * size_t(i)), r.i16(10 + 4 * size_t(i)));
            if (fn == wmf::POLYGON) p.closeSubpath();
            dc.shape(p, fn == wmf::POLYGON, true);
            break;
        }
        case wmf::POLYPOLYGON: {
            const uint16_t polys = r.u16(6);
            // A word count for each polygon comes first, and all the points follow in one run.
            r.need(8 + uint64_t(polys) * 2);
            size_t o = 8 + size_t(polys) * 2;
            QPainterPath p;
            for (uint16_t i = 0; i < polys; ++i) {
                const uint16_t n = r.u16(8 + 2 * size_t(i));
                r.need(o + uint64_t(n) * 4);
                for (uint16_t k = 0; k < n; ++k, o += 4)
                    k == 0 ? p.moveTo(r.i16(o), r.i16(o + 2)) : p.lineTo(r.i16(o), r.i16(o + 2));
                // A polygon with no points adds nothing, so it is not closed.
                if (n) p.closeSubpath();
            }
            dc.shape(p, true, true);
            break;
        }
        case wmf::CREATEPENINDIRECT: {
            LogPen pen;
            pen.style = r.u16(6);
            pen.null = (pen.style & PS_STYLE_MASK) == PS_NULL;
            // The pen width is the absolute x value at 8; the word at 10 is not read, and the
            // colour comes from 12.
            pen.width = std::abs(int(r.i16(8)));
            pen.color = colorRef(r.u32(12));
            if (Object* o = newSlot()) o->kind = Object::Pen, o->pen = pen;
            break;
        }
        case wmf::CREATEBRUSHINDIRECT: {
            LogBrush b;
            const uint16_t style = r.u16(6);
            b.null = style == BS_NULL;
            b.color = colorRef(r.u32(8));
            // Hatch numbers above HS_DIAGCROSS are clamped to it.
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
            f.charset = r.u8(19);
            QByteArray face;
            // The face name is at most 32 bytes from byte 24 and stops at a zero byte or at the
            // end of the record.
            for (size_t i = 24; i < r.size() && i < 56 && r.u8(i); ++i)
                face.append(char(r.u8(i)));
            f.face = decodeAnsi(reinterpret_cast<const uint8_t*>(face.constData()),
                                size_t(face.size()), f.charset);
            if (Object* o = newSlot()) o->kind = Object::Font, o->font = f;
            break;
        }
        // The file counts objects from 0; our table keeps slot 0 free.
        case wmf::SELECTOBJECT:
            // File object 0 maps to slot 1, and so on.
            dc.select(uint32_t(r.u16(6)) + 1);
            break;
        case wmf::DELETEOBJECT:
            dc.remove(uint32_t(r.u16(6)) + 1);
            break;
        case wmf::TEXTOUT: {
            const uint16_t n = r.u16(6);
            // The string is padded to whole words, e.g. n = 5 takes 6 bytes, so the point follows
            // at 8 + 6.
            const size_t padded = (size_t(n) + 1) / 2 * 2;
            const uint8_t* s = r.at(8, n);
            const QPointF ref = pt(8 + padded);
            dc.text(ref, decodeAnsi(s, n, dc.s.font.charset), dc.s.textAlign & TA_UPDATECP,
                    nullptr);
            break;
        }
        case wmf::EXTTEXTOUT: {
            const QPointF ref = pt(6);
            const uint16_t n = r.u16(10), opts = r.u16(12);
            size_t o = 14;
            QRectF rc;
            // The rectangle is only present when one of these options is set, and it moves the
            // string 8 bytes later.
            if (opts & (ETO_OPAQUE | ETO_CLIPPED)) {
                rc = QRectF(QPointF(r.i16(14), r.i16(16)), QPointF(r.i16(18), r.i16(20)));
                o += 8;
            }
            const uint8_t* s = r.at(o, n);
            // Only a non-empty rectangle with ETO_OPAQUE is passed on for filling.
            const QRectF* opaque = (opts & ETO_OPAQUE) && !rc.isEmpty() ? &rc : nullptr;
            // Advances of the characters, when the writer gave them.
            std::vector<double> spacing;
            // The advances follow the word-padded string.
            const size_t dxAt = o + (size_t(n) + 1) / 2 * 2;
            // The advances are used only when the record holds all n of them; otherwise spacing
            // stays empty.
            if (r.size() >= dxAt + size_t(n) * 2)
                for (uint16_t i = 0; i < n; ++i)
                    spacing.push_back(r.i16(dxAt + size_t(i) * 2));
            dc.text(ref, decodeAnsi(s, n, dc.s.font.charset), dc.s.textAlign & TA_UPDATECP, opaque,
                    spacing);
            break;
        }
        case wmf::STRETCHDIB: {
            // rop, usage, source h w y x, dest h w y x, then the bitmap.
            const Dib d = dib(r, 28);
            const int sh = r.i16(12), sw = r.i16(14), sy0 = r.i16(16), sx = r.i16(18);
            const QRectF dest(r.i16(26), r.i16(24), r.i16(22), r.i16(20));
            // With bottom-up rows, a 100-row image with y = 10 and h = 20 gives a top row of 100 -
            // 10 - 20 = 70.
            dc.blit(d.img, QRectF(sx, d.rowFromTop(sy0, sh), sw, sh), dest, r.u32(6));
            break;
        }
        case wmf::DIBSTRETCHBLT:
        case wmf::STRETCHBLT: {
            // rop, source h w y x, [reserved when no bitmap], dest h w y x.
            const bool noBitmap = r.size() == size_t((fn >> 8) + 3) * 2;
            // Without a bitmap, an extra reserved word moves the destination 2 bytes later.
            const size_t p = noBitmap ? 20 : 18;
            const QRectF dest(r.i16(p + 6), r.i16(p + 4), r.i16(p + 2), r.i16(p));
            if (noBitmap) {
                dc.patBlt(dest, r.u32(6));
                break;
            }
            // The old bitmap form goes through bitmap16, which always reads rows from the top.
            const Dib d = fn == wmf::DIBSTRETCHBLT ? dib(r, 26) : bitmap16(r, 26);
            const int sh = r.i16(10), sw = r.i16(12), sy0 = r.i16(14), sx = r.i16(16);
            dc.blit(d.img, QRectF(sx, d.rowFromTop(sy0, sh), sw, sh), dest, r.u32(6));
            break;
        }
        case wmf::DIBBITBLT:
        case wmf::BITBLT: {
            // rop, source y x, [reserved when no bitmap], dest h w y x.
            const bool noBitmap = r.size() == size_t((fn >> 8) + 3) * 2;
            const size_t p = noBitmap ? 16 : 14;
            const QRectF dest(r.i16(p + 6), r.i16(p + 4), r.i16(p + 2), r.i16(p));
            if (noBitmap) {
                dc.patBlt(dest, r.u32(6));
                break;
            }
            const Dib d = fn == wmf::DIBBITBLT ? dib(r, 22) : bitmap16(r, 22);
            // BitBlt has no source size, so the destination's size is used for it.
            const int sy0 = r.i16(10), sx = r.i16(12);
            dc.blit(d.img,
                    QRectF(sx, d.rowFromTop(sy0, dest.height()), dest.width(), dest.height()), dest,
                    r.u32(6));
            break;
        }
        case wmf::PATBLT: {
            const QRectF dest(r.i16(16), r.i16(14), r.i16(12), r.i16(10));
            dc.patBlt(dest, r.u32(6));
            break;
        }
        case wmf::SETDIBTODEV: {
            // usage, scan count, start scan, source y x, h w, dest y x, bitmap.
            const Dib d = dib(r, 24);
            const int h = r.i16(16), wd = r.i16(18);
            const QRectF dest(r.i16(22), r.i16(20), wd, h);
            // 0x00CC0020 is the source-copy raster operation, so the bitmap is drawn as it is.
            dc.blit(d.img, QRectF(r.i16(14), d.rowFromTop(r.i16(12), h), wd, h), dest, 0x00CC0020);
            break;
        }
        case wmf::OFFSETWINDOWORG:
            dc.s.winOrg += QPointF(r.i16(8), r.i16(6));
            break;
        case wmf::SCALEWINDOWEXT: {
            const double yd = r.i16(6), yn = r.i16(8), xd = r.i16(10), xn = r.i16(12);
            // A zero denominator would divide by zero, so the record is skipped.
            if (xd == 0 || yd == 0) break;
            // E.g. an extent of 1000 by 500 with x 1/2 and y 2/1 becomes 500 by 1000.
            dc.setWindowExt(dc.s.winExt.width() * xn / xd, dc.s.winExt.height() * yn / yd);
            break;
        }
        // Objects we keep for their slot in the table, so that the numbers
        // of every later object stay right.
        case wmf::CREATEPALETTE:
        case wmf::CREATEPATTERNBRUSH:
            // A palette only takes a slot as Other.
            if (Object* o = newSlot()) {
                o->kind = Object::Other;
                if (fn == wmf::CREATEPATTERNBRUSH) {
                    o->kind = Object::Brush;
                    // The pattern's bits start at byte 38 of the record rather than right after
                    // its 10-byte header.
                    o->brush.pattern = bitmap16(r, 6, 6 + 14 + 18).img;
                    o->brush.mono = o->brush.pattern.depth() == 1;
                    // An unsupported pattern bitmap turns the brush into solid black.
                    if (o->brush.pattern.isNull()) o->brush = solidBrush(Qt::black);
                }
            }
            break;
        case wmf::DIBCREATEPATTERNBRUSH: {
            // style, usage, then a bitmap (a packed one for BS_DIBPATTERNPT).
            LogBrush b;
            const uint16_t style = r.u16(6);
            const Dib d = dib(r, 10);
            b.pattern = d.img;
            b.mono = style == 3 && d.mono; // BS_PATTERN: text and background colours
            if (Object* o = newSlot()) o->kind = Object::Brush, o->brush = b;
            break;
        }
        case wmf::CREATEREGION: {
            QRegion region = wmfRegion(r);
            if (Object* o = newSlot()) o->kind = Object::Region, o->region = region;
            break;
        }
        case wmf::FILLREGION:
        case wmf::PAINTREGION:
        case wmf::FRAMEREGION: {
            // The region index is shifted like SELECTOBJECT, and a missing slot or a slot of
            // another kind skips the record.
            const Object* rg = dc.slot(uint32_t(r.u16(6)) + 1, false);
            if (!rg || rg->kind != Object::Region) break;
            if (fn == wmf::PAINTREGION) {
                // PAINTREGION uses the current brush; the other two read a brush index at 8.
                dc.fillRegion(rg->region, dc.s.brush);
                break;
            }
            const Object* br = dc.slot(uint32_t(r.u16(8)) + 1, false);
            if (!br || br->kind != Object::Brush) break;
            if (fn == wmf::FILLREGION)
                dc.fillRegion(rg->region, br->brush);
            else
                dc.frameRegion(rg->region, br->brush, r.i16(12), r.i16(10));
            break;
        }
        case wmf::SELECTCLIPREGION: {
            const Object* rg = dc.slot(uint32_t(r.u16(6)) + 1, false);
            // Any index that does not name a region passes nullopt to selectClipRegion.
            dc.selectClipRegion(rg && rg->kind == Object::Region ? std::optional(rg->region)
                                                                 : std::nullopt);
            break;
        }
        default:
            break;
        }
    }
    // Called once after the last record.
    dc.flushBlit();
    // A placeable file reports no frame; a plain one reports the last window origin and first
    // extent, e.g. origin (0,0) and extent 2000 by 1000 give that rectangle, and a missing or zero
    // extent ends in fail.
    if (frameOut && !w.placeable) {
        if (!sawExt || ext.width() == 0 || ext.height() == 0) fail("dimensions inconnues");
        *frameOut = QRectF(org, ext);
    }
}

} // namespace mfplay

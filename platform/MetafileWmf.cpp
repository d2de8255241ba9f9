// Windows metafile playback, placeable or plain.
#include "platform/Codecs.h"
#include "platform/MetafileDc.h"
#include "platform/MetafilePlay.h"
#include "platform/SysUtils.h"

namespace mfplay {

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

} // namespace mfplay

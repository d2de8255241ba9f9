// Enhanced metafile playback.
#include "platform/Codecs.h"
#include "platform/MetafileDc.h"
#include "platform/MetafilePlay.h"
#include "platform/SysUtils.h"

namespace mfplay {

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

} // namespace mfplay

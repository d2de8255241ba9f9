// Pieces of metafile playback that both formats share.
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QStringDecoder>
#include <mutex>

#include "platform/Codecs.h"
#include "platform/MetafileDc.h"
#include "platform/SysUtils.h"

namespace mfplay {

// Every parse error goes through here as EInvalidGraphic with the common message prefix.
void fail(const std::string& why) {
    throw EInvalidGraphic("Métafichier incorrect : " + why);
}

QImage decodeDib(const uint8_t* bmi, uint64_t cbBmi, const uint8_t* bits, uint64_t cbBits) {
    // Headers under 12 bytes, headers over 64 MiB and bits over 256 MiB are rejected before
    // anything is allocated.
    if (cbBmi < 12 || cbBmi > (64u << 20) || cbBits > (256u << 20)) fail("image incorrecte");
    // Builds an in-memory BMP file so the BMP decoder can read the record: a 14-byte file header,
    // then the info header, then the bits.
    std::vector<uint8_t> file(14 + cbBmi + cbBits);
    file[0] = 'B';
    file[1] = 'M';
    // Total size goes at byte 2 and the pixel data offset at byte 10; a 40-byte header with 100
    // bytes of bits gives total 154 and offset 54.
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
    // Alpha is kept only when the decoder reports it.
    QImage img(raster.Width(), raster.Height(),
               raster.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < raster.Height(); ++y)
        std::memcpy(img.scanLine(y), raster.Scanline(y), size_t(raster.Width()) * 4);
    return img;
}

namespace {
QPointF sweepPoint(const QRectF& box, QPointF radial) {
    return radial - box.center();
}
// Angle of a point seen from the box centre with each axis divided by its radius, so a point on
// the ellipse gives its parametric angle; y is negated because Qt angles run counter-clockwise
// with y down, and radii are floored at 1e-9 for flat boxes.
double qtAngle(const QRectF& box, QPointF radial) {
    const QPointF d = sweepPoint(box, radial);
    const double rx = std::max(1e-9, box.width() / 2), ry = std::max(1e-9, box.height() / 2);
    return std::atan2(-d.y() / ry, d.x() / rx) * 180 / M_PI;
}
} // namespace

void arcPath(QPainterPath& p, const QRectF& box, QPointF start, QPointF end, bool clockwise,
             bool connect) {
    const double a0 = qtAngle(box, start), a1 = qtAngle(box, end);
    // The sweep is brought into (0, 360] and then given the direction's sign: from 90 to 0 degrees
    // clockwise sweeps -90, counter-clockwise 270, and equal ends sweep a full circle.
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    while (sweep <= 0)
        sweep += 360;
    while (sweep > 360)
        sweep -= 360;
    if (clockwise) sweep = -sweep;
    // With connect set, arcTo joins the path's current point to the arc start with a line;
    // otherwise a new subpath begins at the start.
    if (!connect) p.arcMoveTo(box, a0);
    p.arcTo(box, a0, sweep);
}

QRectF boxOf(const Rd& r, size_t off) {
    // Reads left, top, right and bottom as four int32 values; normalizing makes swapped corners
    // still give a positive box.
    return QRectF(QPointF(r.i32(off), r.i32(off + 4)), QPointF(r.i32(off + 8), r.i32(off + 12)))
        .normalized();
}

std::vector<QPointF> points(const Rd& r, size_t countOff, bool small) {
    const uint32_t n = r.u32(countOff);
    // Small points are two int16 values (4 bytes), others two int32 values (8 bytes).
    const uint64_t each = small ? 4 : 8;
    // The whole array is bounds-checked once before any point is read; 64-bit arithmetic keeps
    // count×size from wrapping.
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

} // namespace mfplay

// ---------------------------------------------------------------------------
// Text encodings and glyphs.

namespace mfplay {

QString decodeAnsi(const uint8_t* p, size_t n, uint8_t charset) {
    // Charsets with no case below decode as windows-1252.
    const char* name = "windows-1252";
    switch (charset) {
    case 2: // SYMBOL: the font maps the bytes itself
        return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
    case 77:
        name = "macintosh";
        break;
    case 128:
        name = "Shift_JIS";
        break;
    case 129:
        name = "windows-949";
        break;
    case 130:
        name = "x-johab";
        break;
    case 134:
        name = "GBK";
        break;
    case 136:
        name = "Big5";
        break;
    case 161:
        name = "windows-1253";
        break;
    case 162:
        name = "windows-1254";
        break;
    case 163:
        name = "windows-1258";
        break;
    case 177:
        name = "windows-1255";
        break;
    case 178:
        name = "windows-1256";
        break;
    case 186:
        name = "windows-1257";
        break;
    case 204:
        name = "windows-1251";
        break;
    case 222:
        name = "windows-874";
        break;
    case 238:
        name = "windows-1250";
        break;
    case 255:
        name = "IBM437";
        break;
    default:
        break;
    }
    QStringDecoder dec(name);
    // A codec name Qt does not know falls back to windows-1252, and to Latin-1 when even that is
    // unavailable.
    if (!dec.isValid()) dec = QStringDecoder("windows-1252");
    if (!dec.isValid()) return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
    return dec.decode(QByteArrayView(p, qsizetype(n)));
}

// Recovers text from glyph indexes through a reverse map, built once per font family and style,
// from each glyph index to the first basic-plane character from 0x20 that uses it.
QString glyphsToText(const LogFont& lf, const std::vector<uint32_t>& glyphs) {
    QFont f(lf.face);
    // Weight is rounded down to tens and kept in 100..900: 0 gives 100, 1000 gives 900.
    f.setWeight(QFont::Weight(std::clamp(lf.weight / 10 * 10, 100, 900)));
    f.setItalic(lf.italic);
    // Size does not change glyph indexes, so one fixed size serves every call.
    f.setPixelSize(64);
    const QRawFont raw = QRawFont::fromFont(f);
    if (!raw.isValid()) return {};
    // Every character of the basic plane that the font reaches, once per font.
    static std::mutex lock;
    // The cache is shared by all callers, so lookups and inserts are serialized.
    const std::lock_guard<std::mutex> hold(lock);
    static QHash<QString, QHash<quint32, char32_t>> cache;
    const QString key = raw.familyName() + u'/' + raw.styleName();
    auto it = cache.find(key);
    if (it == cache.end()) {
        QString all;
        for (char32_t c = 0x20; c < 0xFFFE; ++c)
            if (!QChar::isSurrogate(c)) all.append(QChar(char16_t(c)));
        const QList<quint32> idx = raw.glyphIndexesForString(all);
        QHash<quint32, char32_t> back;
        for (qsizetype i = 0; i < idx.size() && i < all.size(); ++i)
            if (idx[i] != 0 && !back.contains(idx[i])) back.insert(idx[i], all[i].unicode());
        it = cache.insert(key, back);
    }
    QString out;
    for (uint32_t g : glyphs) {
        const auto c = it->constFind(g);
        // Glyphs with no known character are dropped rather than replaced.
        if (c != it->constEnd()) out.append(QChar(char16_t(*c)));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Pictures, masks and regions.

QImage monoMask(const QImage& img) {
    // Opaque white where the grey level is 128 or more, opaque black below.
    QImage m(img.size(), QImage::Format_ARGB32);
    const QImage src = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(m.scanLine(y));
        for (int x = 0; x < src.width(); ++x)
            out[x] = qGray(in[x]) >= 128 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return m;
}

// Keeps img pixels whose mask pixel, offset by maskAt, is light; all others, including those
// falling outside the mask, become fully transparent.
QImage keepWhereLight(const QImage& img, const QImage& mask, QPoint maskAt) {
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    const QImage m = monoMask(mask);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int my = y + maskAt.y();
        for (int x = 0; x < out.width(); ++x) {
            const int mx = x + maskAt.x();
            const bool set = my >= 0 && my < m.height() && mx >= 0 && mx < m.width() &&
                             (m.pixel(mx, my) & 0xFFFFFF) != 0;
            if (!set) line[x] = 0;
        }
    }
    return out;
}

QRegion regionData(const uint8_t* p, uint64_t n) {
    // A 32-byte header (size, type, count, bytes, bounds), then the
    // rectangles, right and bottom edges outside.
    if (n < 32) fail("région incorrecte");
    const Rd r(p, size_t(n));
    const uint32_t count = r.u32(8);
    // count×16 bytes of rectangles must fit after the header; 64-bit arithmetic keeps a huge count
    // from wrapping.
    if (uint64_t(count) * 16 > n - 32) fail("région incorrecte");
    // Far enough for any page, and no overflow in the edges.
    constexpr int64_t far = 1 << 28;
    auto at = [&](size_t o) { return int(std::clamp<int64_t>(r.i32(o), -far, far)); };
    std::vector<QRect> rects;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t o = 32 + size_t(i) * 16;
        // Right and bottom are exclusive in the data and inclusive in QRect, hence the -1:
        // (0,0,10,5) becomes a 10×5 QRect.
        rects.push_back(
            QRect(QPoint(at(o), at(o + 4)), QPoint(at(o + 8) - 1, at(o + 12) - 1)).normalized());
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

QImage Dc::patternOf(const LogBrush& brush) const {
    // Colour patterns and empty patterns pass through unchanged; only mono patterns are
    // recoloured.
    if (brush.pattern.isNull() || !brush.mono) return brush.pattern;
    QImage img = brush.pattern.convertToFormat(QImage::Format_RGB32);
    const QRgb fg = s.textColor.rgb(), bg = s.bkColor.rgb();
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Light pixels take the background colour and dark ones the text colour, both read at call
        // time.
        for (int x = 0; x < img.width(); ++x)
            line[x] = qGray(line[x]) >= 128 ? bg : fg;
    }
    return img;
}

void Dc::drawKeyed(const QImage& img, QRectF src, QRectF dest, bool dropWhite, bool dropBlack) {
    // With no key colour this is a plain image draw.
    if (!dropWhite && !dropBlack) {
        image(img, src, dest);
        return;
    }
    if (!drawing()) return;
    // Only the source rectangle is keyed: the bitmap may be far larger.
    const QRect part = src.toRect().normalized().intersected(img.rect());
    if (part.isEmpty()) return;
    // The source rectangle moves into the cropped copy's coordinates.
    src.translate(-part.x(), -part.y());
    QImage keyed = img.copy(part).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            const QRgb c = line[x] & 0xFFFFFF;
            // Only the RGB part is compared; dropped pixels become fully transparent.
            if ((dropWhite && c == 0xFFFFFF) || (dropBlack && c == 0)) line[x] = 0;
        }
    }
    image(keyed, src, dest);
}

void Dc::maskedImage(const QImage& img, const QImage& mask, QRectF src, QRectF dest) {
    image(keepWhereLight(img, mask, QPoint(0, 0)), src, dest);
}

void Dc::flushBlit() {
    // Stage 0 means nothing is pending.
    if (xor_.stage == 0) return;
    // Moved out and reset so nothing stays pending once drawn; the XOR image draws with black
    // dropped and the mask, at stage 2, with white dropped, as the lone ROPs below do.
    PendingXor p = std::move(xor_);
    xor_ = {};
    drawKeyed(p.img, p.src, p.dest, false, true);
    if (p.stage == 2) drawKeyed(p.mask, p.src, p.dest, true, false);
}

void Dc::blit(const QImage& img, QRectF src, QRectF dest, uint32_t rop) {
    // Raster operation codes as they appear in records.
    constexpr uint32_t SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086, SRCINVERT = 0x00660046,
                       NOTSRCCOPY = 0x00330008, DSTCOPY = 0x00AA0029;
    // SRCINVERT, then SRCAND at the same destination, then SRCINVERT there again form one masked
    // draw: stage 1 holds the first image and stage 2 adds the mask.
    if (xor_.stage == 1 && rop == SRCAND && dest == xor_.dest) {
        xor_.stage = 2;
        xor_.mask = img;
        return;
    }
    if (xor_.stage == 2 && rop == SRCINVERT && dest == xor_.dest) {
        // Image where the mask is black, the background where it is white.
        QImage inverted = xor_.mask.convertToFormat(QImage::Format_RGB32);
        inverted.invertPixels();
        const PendingXor p = std::move(xor_);
        xor_ = {};
        // The pending image shows only where the mask was black; the third call's own image is not
        // drawn.
        maskedImage(p.img, inverted, p.src, p.dest);
        return;
    }
    // Any other call ends a pending sequence by drawing what it holds.
    flushBlit();
    switch (rop) {
    // SRCAND keeps the destination under white source pixels, so white is dropped; SRCPAINT keeps
    // it under black, so black is dropped.
    case SRCAND:
        drawKeyed(img, src, dest, true, false);
        break;
    case SRCPAINT:
        drawKeyed(img, src, dest, false, true);
        break;
    case SRCINVERT:
        // Held until the next call shows whether a mask sequence follows.
        xor_ = {1, img, {}, src, dest};
        break;
    case NOTSRCCOPY: {
        QImage inv = img.convertToFormat(QImage::Format_RGB32);
        inv.invertPixels();
        image(inv, src, dest);
        break;
    }
    // DSTCOPY leaves the destination as it is, so nothing is drawn; unknown codes draw the source
    // plainly.
    case DSTCOPY:
        break;
    default:
        image(img, src, dest);
    }
}

// ---------------------------------------------------------------------------
// Regions.

void Dc::fillRegion(const QRegion& logical, const LogBrush& brush) {
    QPainterPath p;
    p.addRegion(logical);
    // The brush is swapped for one fill and put back, so the selected brush is unchanged.
    const LogBrush keep = s.brush;
    s.brush = brush;
    shape(p, true, false);
    s.brush = keep;
}

void Dc::frameRegion(const QRegion& logical, const LogBrush& brush, int w, int h) {
    // Frame sizes are made positive and kept in 1..32768.
    w = std::clamp(std::abs(w), 1, 1 << 15);
    h = std::clamp(std::abs(h), 1, 1 << 15);
    // Inner keeps only points that stay inside when the region is shifted w left and right and h
    // up and down; the frame is the rest. For a 10×10 square with w = h = 1, inner is the 8×8
    // centre.
    const QRegion inner = logical.translated(w, 0)
                              .intersected(logical.translated(-w, 0))
                              .intersected(logical.translated(0, h))
                              .intersected(logical.translated(0, -h))
                              .intersected(logical);
    fillRegion(logical.subtracted(inner), brush);
}

void Dc::selectClipRegion(const std::optional<QRegion>& logical, uint32_t mode) {
    if (!logical) {
        // A missing region matters only for RGN_COPY, where it removes clipping; other modes leave
        // the clip as it is.
        if (mode == RGN_COPY) resetClip();
        return;
    }
    QPainterPath p;
    p.addRegion(*logical);
    // The logical region is mapped to device space as a path, then turned back into a region.
    combineClip(toRegion(xf().map(p)), mode);
}

// ---------------------------------------------------------------------------
// Gradients, drawn as pictures in device pixels so every target shows them.

namespace {
// Largest side, in pixels, of a gradient picture.
constexpr int gradientMost = 2048;

QRgb mix(const QColor& a, const QColor& b, double t) {
    // t is clamped, so the result never leaves the range between the two colours.
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                int(std::lround(a.green() + (b.green() - a.green()) * t)),
                int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}
} // namespace

void Dc::gradientRect(const Vertex& a, const Vertex& b, bool vertical) {
    const QRectF logical = QRectF(a.p, b.p).normalized();
    // Empty rectangles, path recording and a non-drawing context draw nothing.
    if (logical.isEmpty()) return;
    if (inPath || !drawing()) return;
    const QTransform t = xf();
    const QRectF dev = t.mapRect(logical);
    const int w = std::clamp(int(std::ceil(dev.width())), 1, gradientMost);
    const int h = std::clamp(int(std::ceil(dev.height())), 1, gradientMost);
    // A one-pixel strip along the gradient axis, stretched over the rectangle when drawn; its
    // length follows the device size up to gradientMost.
    QImage img(vertical ? 1 : w, vertical ? h : 1, QImage::Format_RGB32);
    const int n = vertical ? h : w;
    // Colours run from a's side to b's side in logical terms.
    const bool flip =
        vertical ? (b.p.y() < a.p.y()) != (t.m22() < 0) : (b.p.x() < a.p.x()) != (t.m11() < 0);
    for (int i = 0; i < n; ++i) {
        // With one pixel only a's colour is used.
        const double f = n == 1 ? 0 : double(i) / (n - 1);
        const QRgb c = mix(a.c, b.c, flip ? 1 - f : f);
        vertical ? img.setPixel(0, i, c) : img.setPixel(i, 0, c);
    }
    // Scales the strip to the device rectangle and places it there; the picture is given in device
    // pixels.
    QTransform m = QTransform::fromScale(dev.width() / img.width(), dev.height() / img.height()) *
                   QTransform::fromTranslate(dev.x(), dev.y());
    target_->Image(m, img);
}

void Dc::gradientTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
    if (inPath || !drawing()) return;
    const QTransform t = xf();
    const QPointF pa = t.map(a.p), pb = t.map(b.p), pc = t.map(c.p);
    const QRectF dev = QPolygonF({pa, pb, pc}).boundingRect();
    // Twice the signed area; zero means the corners are collinear and nothing is drawn.
    const double area =
        (pb.x() - pa.x()) * (pc.y() - pa.y()) - (pc.x() - pa.x()) * (pb.y() - pa.y());
    if (dev.isEmpty() || area == 0) return;
    // k shrinks the picture so its longer side is at most gradientMost pixels; a triangle 4096
    // pixels wide is sampled at half scale.
    const double k = std::min(1.0, gradientMost / std::max(dev.width(), dev.height()));
    const int w = std::max(1, int(std::ceil(dev.width() * k)));
    const int h = std::max(1, int(std::ceil(dev.height() * k)));
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QPointF q(dev.x() + (x + 0.5) / k, dev.y() + (y + 0.5) / k);
            // Barycentric weights of the pixel centre; they sum to 1 and are all non-negative
            // inside the triangle.
            const double wa =
                ((pb.x() - q.x()) * (pc.y() - q.y()) - (pc.x() - q.x()) * (pb.y() - q.y())) / area;
            const double wb =
                ((pc.x() - q.x()) * (pa.y() - q.y()) - (pa.x() - q.x()) * (pc.y() - q.y())) / area;
            const double wc = 1 - wa - wb;
            // A small tolerance keeps pixels centred exactly on an edge.
            constexpr double e = -1e-6;
            // Pixels outside the triangle stay transparent.
            if (wa < e || wb < e || wc < e) continue;
            auto ch = [&](int ca, int cb, int cc) {
                return std::clamp(int(std::lround(ca * wa + cb * wb + cc * wc)), 0, 255);
            };
            line[x] =
                qRgb(ch(a.c.red(), b.c.red(), c.c.red()), ch(a.c.green(), b.c.green(), c.c.green()),
                     ch(a.c.blue(), b.c.blue(), c.c.blue()));
        }
    }
    // Undoes the shrink and places the picture at the triangle's device bounds.
    target_->Image(
        QTransform::fromScale(1 / k, 1 / k) * QTransform::fromTranslate(dev.x(), dev.y()), img);
}

// ---------------------------------------------------------------------------
// The device context.

QTransform Dc::page() const {
    // Modes not listed below keep scale 1.
    double sx = 1, sy = 1;
    switch (s.mapMode) {
    // Metric and English modes convert physical units to pixels and negate y so logical y grows
    // upward; MM_LOMETRIC units are 0.1 mm, MM_LOENGLISH units 0.254 mm.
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
        // Scale is viewport extent over window extent on each axis.
        sx = s.vpExt.width() / s.winExt.width();
        sy = s.vpExt.height() / s.winExt.height();
        if (s.mapMode == MM_ISOTROPIC) {
            // Isotropic mode uses the smaller magnitude on both axes, keeping each axis's sign.
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    // Maps a logical point p to vpOrg + (p - winOrg) × scale.
    return QTransform(sx, 0, 0, sy, s.vpOrg.x() - s.winOrg.x() * sx,
                      s.vpOrg.y() - s.winOrg.y() * sy);
}

void Dc::restoreDc(int rel) {
    const int64_t n = int64_t(saved.size());
    // Negative rel counts back from the latest save and positive rel is a save number: with 3
    // saves, -1 restores saved[2] and 1 restores saved[0], each dropping that entry and all after
    // it.
    const int64_t target = rel < 0 ? n + rel : int64_t(rel) - 1;
    // Out-of-range requests are ignored.
    if (target < 0 || target >= n) return;
    s = saved[size_t(target)];
    saved.resize(size_t(target));
    // The restored clip is sent to the target again.
    pushClip();
}

void Dc::select(uint32_t index) {
    // The STOCK bit marks a stock object; the remaining bits pick which one.
    if (index & emf::STOCK) {
        selectStock(index & ~emf::STOCK);
        return;
    }
    const Object* o = slot(index, false);
    // Unknown or empty slots are ignored.
    if (!o) return;
    if (o->kind == Object::Pen) s.pen = o->pen;
    if (o->kind == Object::Brush) s.brush = o->brush;
    if (o->kind == Object::Font) s.font = o->font;
    // Selecting a region object sets the clip from it.
    if (o->kind == Object::Region) selectClipRegion(o->region);
}

void Dc::selectStock(uint32_t i) {
    static const int grays[] = {255, 192, 128, 64, 0};
    // Indices up to BLACK_BRUSH pick a grey from the table, lightest first.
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

TPlayPen Dc::devPen(bool stroke) const {
    TPlayPen p;
    // Invisible when stroking is off, the pen is null or its style is PS_NULL; no other field is
    // filled in then.
    p.Visible = stroke && !s.pen.null && (s.pen.style & PS_STYLE_MASK) != PS_NULL;
    if (!p.Visible) return p;
    p.Color = s.pen.color;
    const double k = lengthScale();
    // Width is scaled to device units and capped at 1e6; zero and non-finite results give 0.
    p.Width = s.pen.width > 0 ? std::min(s.pen.width * k, 1e6) : 0;
    if (!std::isfinite(p.Width)) p.Width = 0;
    p.Style = s.pen.style & PS_STYLE_MASK;
    if (p.Width > 1.5 && p.Style != PS_USERSTYLE && !(s.pen.style & PS_GEOMETRIC))
        p.Style = PS_SOLID; // wide cosmetic-style pens draw solid
    // Dash lengths are scaled the same way; a non-finite one becomes 1.
    for (double d : s.pen.dashes)
        p.Dashes.push_back(std::isfinite(d * k) ? std::min(d * k, 1e6) : 1);
    // Round caps and round joins are the defaults when no flag is set.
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

TPlayBrush Dc::devBrush(bool fill) const {
    TPlayBrush b;
    b.Visible = fill && !s.brush.null;
    b.Color = s.brush.color;
    b.Hatch = s.brush.hatch;
    // The pattern is resolved here, so mono patterns take the current text and background colours.
    b.Pattern = patternOf(s.brush);
    return b;
}

void Dc::lineTo(const std::vector<QPointF>& pts, bool bezier) {
    if (pts.empty()) return;
    // While a path is recorded, points are mapped to device space at once and appended; the first
    // segment opens a figure at the current position.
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
    // The current position moves to the last point used: for Béziers, the end of the last full
    // triple, so 7 points give pts[5]; fewer than 3 points leave it unchanged.
    if (!bezier)
        s.pos = pts.back();
    else if (pts.size() >= 3)
        s.pos = pts[pts.size() / 3 * 3 - 1];
}

void Dc::appendTo(QPainterPath& p, const std::vector<QPointF>& pts, bool bezier,
                  const QTransform& t) {
    if (bezier) {
        // Points come in triples of two controls and an end; leftover points are skipped.
        for (size_t i = 0; i + 2 < pts.size(); i += 3)
            p.cubicTo(t.map(pts[i]), t.map(pts[i + 1]), t.map(pts[i + 2]));
    } else {
        for (const QPointF& q : pts)
            p.lineTo(t.map(q));
    }
}

void Dc::drawPath(bool fill, bool stroke) {
    inPath = false;
    if (drawing() && !path.isEmpty()) {
        QPainterPath p = path;
        // The fill rule is taken at draw time, not when the path began.
        p.setFillRule(s.fillRule);
        // The path is already in device units: the pen scale still applies.
        target_->Shape(p, devPen(stroke), devBrush(fill), bk());
    }
    // The path is cleared whether or not anything was drawn.
    path = QPainterPath();
}

void Dc::flattenPath() {
    // Curves are replaced by straight segments, one polygon per subpath.
    QPainterPath flat;
    for (const QPolygonF& poly : path.toSubpathPolygons())
        flat.addPolygon(poly);
    path = flat;
}

void Dc::widenPath() {
    const TPlayPen pen = devPen(true);
    QPainterPathStroker st;
    // The path becomes the outline of its stroke, at least one device pixel wide, with the current
    // pen's caps and joins.
    st.setWidth(std::max(1.0, pen.Width));
    st.setCapStyle(pen.Cap);
    st.setJoinStyle(pen.Join);
    path = st.createStroke(path);
}

QRegion Dc::toRegion(const QPainterPath& dev) {
    // Coordinates are clamped to ±65536 before conversion to integer points.
    constexpr double lim = 1 << 16;
    QPolygon poly;
    QRegion r;
    for (const QPolygonF& sub : dev.toSubpathPolygons()) {
        QPolygon q;
        for (const QPointF& p : sub)
            q << QPoint(int(std::clamp(p.x(), -lim, lim)), int(std::clamp(p.y(), -lim, lim)));
        // Subpaths are combined by XOR, so an inner subpath cuts a hole in an outer one.
        r = r.xored(QRegion(q, dev.fillRule()));
    }
    return r;
}

void Dc::combineClip(const QRegion& r, uint32_t mode) {
    // No clip counts as a square 2^21 wide centred on the origin, so AND, OR, XOR and DIFF have
    // something to combine with.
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
        // Unknown modes change nothing and send nothing to the target.
        return;
    }
    pushClip();
}

void Dc::intersectClipRect(QRectF logical, bool exclude) {
    QPainterPath p;
    p.addRect(logical.normalized());
    const QRegion r = toRegion(xf().map(p));
    // Excluding from no clip subtracts from that same large square; intersecting with no clip just
    // takes the rectangle.
    if (!s.clip && exclude)
        s.clip = QRegion(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21).subtracted(r);
    else if (!s.clip)
        s.clip = r;
    else
        s.clip = exclude ? s.clip->subtracted(r) : s.clip->intersected(r);
    pushClip();
}

void Dc::selectClipPath(uint32_t mode) {
    inPath = false;
    // The path is already in device units, so it is not mapped again; it is consumed and path mode
    // ends.
    QPainterPath p = path;
    p.setFillRule(s.fillRule);
    path = QPainterPath();
    combineClip(toRegion(p), mode);
}

void Dc::pushClip() {
    if (!drawing()) return;
    // No clip is sent as nullopt; a region is sent as a path.
    if (!s.clip) {
        target_->SetClip(std::nullopt);
    } else {
        QPainterPath p;
        p.addRegion(*s.clip);
        target_->SetClip(p);
    }
}

void Dc::text(QPointF ref, const QString& str, bool updateCp, const QRectF* opaqueRect,
              const std::vector<double>& spacing) {
    if (!drawing() || str.isEmpty()) return;
    const QTransform t = xf();
    // With updateCp the reference point is the current position.
    if (updateCp) ref = s.pos;
    const QPointF origin = t.map(ref);
    // ys and xs are the transform's vertical and horizontal scales, used to turn logical sizes and
    // advances into pixels.
    const double ys = std::hypot(t.m21(), t.m22());
    QFont f(s.font.face);
    f.setWeight(QFont::Weight(std::clamp(s.font.weight / 10 * 10, 100, 900)));
    f.setItalic(s.font.italic);
    f.setUnderline(s.font.underline);
    f.setStrikeOut(s.font.strike);
    double em = std::abs(s.font.height) * ys;
    // Positive height is a cell height, so the size is scaled until the full line height matches:
    // a line height of 120 at 100 pixels turns a 24-pixel cell into size 20. Negative height is
    // the size itself, and 0 gives 12 units.
    if (s.font.height > 0) {
        f.setPixelSize(100);
        em *= 100.0 / std::max(1.0, QFontMetricsF(f).height());
    } else if (s.font.height == 0) {
        em = 12 * ys;
    }
    // The size is rounded and kept in 1..4096 pixels.
    f.setPixelSize(std::clamp(int(std::lround(em)), 1, 4096));
    const QFontMetricsF fm(f);
    // The text follows the transform's rotation, minus the escapement given in tenths of a degree.
    double angle = std::atan2(t.m12(), t.m11()) * 180 / M_PI - s.font.escapement / 10.0;
    // Per-character spacing is used only with one advance per UTF-16 unit and no surrogates;
    // otherwise the string is drawn whole.
    const bool placed =
        spacing.size() == size_t(str.size()) &&
        std::none_of(str.begin(), str.end(), [](QChar c) { return c.isSurrogate(); });
    const double xs = std::hypot(t.m11(), t.m12());
    double w = fm.horizontalAdvance(str);
    // With spacing, the width used for alignment is the sum of the advances in device pixels.
    if (placed) {
        w = 0;
        for (double d : spacing)
            w += d * xs;
    }
    double dx = 0, dy = 0;
    // Centre and right alignment move the start back along the baseline by half or all of the
    // width.
    if ((s.textAlign & TA_HMASK) == TA_CENTER)
        dx = -w / 2;
    else if ((s.textAlign & TA_HMASK) == TA_RIGHT)
        dx = -w;
    // Baseline needs no shift, bottom moves up by the descent, and top, the remaining case, moves
    // down by the ascent.
    if ((s.textAlign & TA_VMASK) == TA_BASELINE)
        dy = 0;
    else if ((s.textAlign & TA_VMASK) == TA_BOTTOM)
        dy = -fm.descent();
    else
        dy = fm.ascent();
    const double a = angle * M_PI / 180;
    // The shift is rotated by the text angle before it is added to the device origin.
    const QPointF start =
        origin + QPointF(dx * std::cos(a) - dy * std::sin(a), dx * std::sin(a) + dy * std::cos(a));
    if (opaqueRect) {
        QPainterPath r;
        r.addRect(opaqueRect->normalized());
        // The opaque rectangle is filled with the background colour first, with no pen.
        target_->Shape(t.map(r), NoPen(), SolidBrush(s.bkColor), std::nullopt);
    }
    // The cell background is painted only in opaque mode and only when no opaque rectangle was
    // given.
    const std::optional<QColor> cell =
        s.bkOpaque && !opaqueRect ? std::optional<QColor>(s.bkColor) : std::nullopt;
    // Text far off any page is not drawn: the glyph rasteriser's fixed
    // point coordinates would overflow.
    auto onPage = [](QPointF p) {
        constexpr double far = 1 << 20;
        return std::abs(p.x()) < far && std::abs(p.y()) < far;
    };
    if (!placed) {
        if (onPage(start)) target_->Text(start, angle, f, s.textColor, str, cell);
        return;
    }
    double along = 0;
    for (qsizetype i = 0; i < str.size(); ++i) {
        // Each character starts at the sum of the earlier advances along the rotated baseline.
        const QPointF at = start + QPointF(along * std::cos(a), along * std::sin(a));
        // Control characters show nothing (alone, Qt's rasteriser fails on them).
        if (onPage(at) && str[i].unicode() >= 0x20)
            target_->Text(at, angle, f, s.textColor, QString(str[i]), cell);
        // The advance is added even for characters that are not drawn.
        along += spacing[size_t(i)] * xs;
    }
}

void Dc::image(const QImage& img, QRectF src, QRectF dest) {
    // A zero-size source, an empty image or a non-drawing context draws nothing.
    if (!drawing() || img.isNull() || src.width() == 0 || src.height() == 0) return;
    // The source is cropped to the image; nothing is drawn if none of it lies inside.
    const QRect s2 = src.toRect().normalized().intersected(img.rect());
    if (s2.isEmpty()) return;
    const QImage part = img.copy(s2);
    // The scale uses the source's magnitude, so only a negative destination size mirrors: source
    // width -10 and destination width 20 give a scale of 2.
    QTransform m =
        QTransform::fromScale(dest.width() / src.width() * (src.width() < 0 ? -1 : 1),
                              dest.height() / src.height() * (src.height() < 0 ? -1 : 1));
    // The picture is then placed at the destination corner and mapped by the world-to-device
    // transform.
    m = m * QTransform::fromTranslate(dest.x(), dest.y()) * xf();
    target_->Image(m, part);
}

void Dc::patBlt(QRectF dest, uint32_t rop) {
    LogBrush saveBrush = s.brush;
    // BLACKNESS and WHITENESS paint a solid colour; every other code paints with the selected
    // brush, which is put back afterwards.
    if (rop == BLACKNESS) s.brush = solidBrush(Qt::black);
    if (rop == WHITENESS) s.brush = solidBrush(Qt::white);
    QPainterPath p;
    p.addRect(dest.normalized());
    shape(p, true, false);
    s.brush = saveBrush;
}

} // namespace mfplay

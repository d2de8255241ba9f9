// Pieces of metafile playback that both formats share.
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QStringDecoder>

#include "platform/Codecs.h"
#include "platform/MetafileDc.h"
#include "platform/SysUtils.h"

namespace mfplay {

void fail(const std::string& why) {
    throw EInvalidGraphic("Métafichier incorrect : " + why);
}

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

namespace {
QPointF sweepPoint(const QRectF& box, QPointF radial) {
    return radial - box.center();
}
double qtAngle(const QRectF& box, QPointF radial) {
    const QPointF d = sweepPoint(box, radial);
    const double rx = std::max(1e-9, box.width() / 2), ry = std::max(1e-9, box.height() / 2);
    return std::atan2(-d.y() / ry, d.x() / rx) * 180 / M_PI;
}
} // namespace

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

} // namespace mfplay

// ---------------------------------------------------------------------------
// Text encodings and glyphs.

namespace mfplay {

QString decodeAnsi(const uint8_t* p, size_t n, uint8_t charset) {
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
    if (!dec.isValid()) dec = QStringDecoder("windows-1252");
    if (!dec.isValid()) return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
    return dec.decode(QByteArrayView(p, qsizetype(n)));
}

QString glyphsToText(const LogFont& lf, const std::vector<uint32_t>& glyphs) {
    QFont f(lf.face);
    f.setWeight(QFont::Weight(std::clamp(lf.weight / 10 * 10, 100, 900)));
    f.setItalic(lf.italic);
    f.setPixelSize(64);
    const QRawFont raw = QRawFont::fromFont(f);
    if (!raw.isValid()) return {};
    // Every character of the basic plane that the font reaches, once per font.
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
        if (c != it->constEnd()) out.append(QChar(char16_t(*c)));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Pictures, masks and regions.

QImage monoMask(const QImage& img) {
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

QRegion regionData(const uint8_t* p, uint64_t n) {
    if (n < 32) fail("région incorrecte");
    const Rd r(p, size_t(n));
    const uint32_t head = r.u32(0), count = r.u32(8);
    if (head < 32 || head > n || uint64_t(count) * 16 > n - head) fail("région incorrecte");
    std::vector<QRect> rects;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t o = head + size_t(i) * 16;
        const QRect q(QPoint(r.i32(o), r.i32(o + 4)), QPoint(r.i32(o + 8) - 1, r.i32(o + 12) - 1));
        if (q.isValid()) rects.push_back(q);
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

QImage Dc::patternOf(const LogBrush& brush) const {
    if (brush.pattern.isNull() || !brush.mono) return brush.pattern;
    QImage img = brush.pattern.convertToFormat(QImage::Format_RGB32);
    const QRgb fg = s.textColor.rgb(), bg = s.bkColor.rgb();
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qGray(line[x]) >= 128 ? bg : fg;
    }
    return img;
}

void Dc::drawKeyed(const QImage& img, QRectF src, QRectF dest, bool dropWhite, bool dropBlack) {
    if (!dropWhite && !dropBlack) {
        image(img, src, dest);
        return;
    }
    QImage keyed = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            const QRgb c = line[x] & 0xFFFFFF;
            if ((dropWhite && c == 0xFFFFFF) || (dropBlack && c == 0)) line[x] = 0;
        }
    }
    image(keyed, src, dest);
}

void Dc::maskedImage(const QImage& img, const QImage& mask, QRectF src, QRectF dest) {
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    const QImage m = monoMask(mask);
    for (int y = 0; y < out.height() && y < m.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const QRgb* ml = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < out.width() && x < m.width(); ++x)
            if ((ml[x] & 0xFFFFFF) == 0) line[x] = 0;
    }
    image(out, src, dest);
}

void Dc::flushBlit() {
    if (xor_.stage == 0) return;
    PendingXor p = std::move(xor_);
    xor_ = {};
    drawKeyed(p.img, p.src, p.dest, false, true);
    if (p.stage == 2) drawKeyed(p.mask, p.src, p.dest, true, false);
}

void Dc::blit(const QImage& img, QRectF src, QRectF dest, uint32_t rop) {
    constexpr uint32_t SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086, SRCINVERT = 0x00660046,
                       NOTSRCCOPY = 0x00330008, DSTCOPY = 0x00AA0029;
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
        maskedImage(p.img, inverted, p.src, p.dest);
        return;
    }
    flushBlit();
    switch (rop) {
    case SRCAND:
        drawKeyed(img, src, dest, true, false);
        break;
    case SRCPAINT:
        drawKeyed(img, src, dest, false, true);
        break;
    case SRCINVERT:
        xor_ = {1, img, {}, src, dest};
        break;
    case NOTSRCCOPY: {
        QImage inv = img.convertToFormat(QImage::Format_RGB32);
        inv.invertPixels();
        image(inv, src, dest);
        break;
    }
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
    const LogBrush keep = s.brush;
    s.brush = brush;
    shape(p, true, false);
    s.brush = keep;
}

void Dc::frameRegion(const QRegion& logical, const LogBrush& brush, int w, int h) {
    w = std::clamp(std::abs(w), 1, 1 << 15);
    h = std::clamp(std::abs(h), 1, 1 << 15);
    const QRegion inner = logical.translated(w, 0)
                              .intersected(logical.translated(-w, 0))
                              .intersected(logical.translated(0, h))
                              .intersected(logical.translated(0, -h))
                              .intersected(logical);
    fillRegion(logical.subtracted(inner), brush);
}

void Dc::selectClipRegion(const std::optional<QRegion>& logical, uint32_t mode) {
    if (!logical) {
        if (mode == RGN_COPY) resetClip();
        return;
    }
    QPainterPath p;
    p.addRegion(*logical);
    combineClip(toRegion(xf().map(p)), mode);
}

// ---------------------------------------------------------------------------
// Gradients, drawn as pictures in device pixels so every target shows them.

namespace {
constexpr int gradientMost = 2048;

QRgb mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                int(std::lround(a.green() + (b.green() - a.green()) * t)),
                int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}
} // namespace

void Dc::gradientRect(const Vertex& a, const Vertex& b, bool vertical) {
    const QRectF logical = QRectF(a.p, b.p).normalized();
    if (logical.isEmpty()) return;
    if (inPath || !drawing()) return;
    const QTransform t = xf();
    const QRectF dev = t.mapRect(logical);
    const int w = std::clamp(int(std::ceil(dev.width())), 1, gradientMost);
    const int h = std::clamp(int(std::ceil(dev.height())), 1, gradientMost);
    QImage img(vertical ? 1 : w, vertical ? h : 1, QImage::Format_RGB32);
    const int n = vertical ? h : w;
    // Colours run from a's side to b's side in logical terms.
    const bool flip = vertical ? (b.p.y() < a.p.y()) != (t.m22() < 0)
                               : (b.p.x() < a.p.x()) != (t.m11() < 0);
    for (int i = 0; i < n; ++i) {
        const double f = n == 1 ? 0 : double(i) / (n - 1);
        const QRgb c = mix(a.c, b.c, flip ? 1 - f : f);
        vertical ? img.setPixel(0, i, c) : img.setPixel(i, 0, c);
    }
    QTransform m = QTransform::fromScale(dev.width() / img.width(), dev.height() / img.height()) *
                   QTransform::fromTranslate(dev.x(), dev.y());
    target_->Image(m, img);
}

void Dc::gradientTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
    if (inPath || !drawing()) return;
    const QTransform t = xf();
    const QPointF pa = t.map(a.p), pb = t.map(b.p), pc = t.map(c.p);
    const QRectF dev = QPolygonF({pa, pb, pc}).boundingRect();
    const double area = (pb.x() - pa.x()) * (pc.y() - pa.y()) - (pc.x() - pa.x()) * (pb.y() - pa.y());
    if (dev.isEmpty() || area == 0) return;
    const double k = std::min(1.0, gradientMost / std::max(dev.width(), dev.height()));
    const int w = std::max(1, int(std::ceil(dev.width() * k)));
    const int h = std::max(1, int(std::ceil(dev.height() * k)));
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QPointF q(dev.x() + (x + 0.5) / k, dev.y() + (y + 0.5) / k);
            const double wa = ((pb.x() - q.x()) * (pc.y() - q.y()) - (pc.x() - q.x()) * (pb.y() - q.y())) / area;
            const double wb = ((pc.x() - q.x()) * (pa.y() - q.y()) - (pa.x() - q.x()) * (pc.y() - q.y())) / area;
            const double wc = 1 - wa - wb;
            constexpr double e = -1e-6;
            if (wa < e || wb < e || wc < e) continue;
            auto ch = [&](int ca, int cb, int cc) {
                return std::clamp(int(std::lround(ca * wa + cb * wb + cc * wc)), 0, 255);
            };
            line[x] = qRgb(ch(a.c.red(), b.c.red(), c.c.red()),
                           ch(a.c.green(), b.c.green(), c.c.green()),
                           ch(a.c.blue(), b.c.blue(), c.c.blue()));
        }
    }
    target_->Image(QTransform::fromScale(1 / k, 1 / k) * QTransform::fromTranslate(dev.x(), dev.y()),
                   img);
}

} // namespace mfplay

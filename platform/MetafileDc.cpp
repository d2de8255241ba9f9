// Pieces of metafile playback that both formats share.
#include <QPainter>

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

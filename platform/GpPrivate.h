#pragma once
// INTERNAL to the platform layer (platform/*.cpp and tests): the Qt side of
// the GDI+-like layer.
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include "platform/GdiPlus.h"

struct gp::GraphicsPath::Data {
    QPainterPath path;
    bool startNew = true; // the next piece begins a new figure
};

struct gp::Region::Data {
    bool infinite = true;
    QPainterPath path; // meaningful only when not infinite
};

namespace gp {
// A picture resampled once to the device pixels it covers (premultiplied
// ARGB over transparent), with what it was made from: the source pixels'
// cache key, the world transform, the destination and source rectangles,
// the device area and the smoothing.
struct ScaledPicture {
    qint64 source = 0;
    QTransform world;
    QRectF dest, from;
    QRect area;
    bool antialiased = false;
    QImage pixels;
};
} // namespace gp

struct gp::Bitmap::Data {
    QImage image; // Format_ARGB32_Premultiplied
    mutable ScaledPicture scaled; // see Graphics::SetKeepScaledPictures
};

namespace gp {

inline QTransform ToQTransform(const Matrix& m) {
    const auto& e = m.GetElements();
    return QTransform(e[0], e[1], e[2], e[3], e[4], e[5]);
}
inline Matrix FromQTransform(const QTransform& t) {
    return Matrix(float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()),
                  float(t.dy()));
}
inline QPointF ToQPointF(PointF p) {
    return QPointF(p.X, p.Y);
}
inline QRectF ToQRectF(const RectF& r) {
    return QRectF(r.X, r.Y, r.Width, r.Height);
}
inline RectF FromQRectF(const QRectF& r) {
    return RectF{float(r.x()), float(r.y()), float(r.width()), float(r.height())};
}

// The metafile drawn into a width x height picture with a transparent
// background (premultiplied ARGB).
QImage RasterizeMetafile(const TMetafile& metafile, int width, int height);

struct Metafile::Played {
    int width = 0, height = 0;
    QImage image;
    mutable ScaledPicture scaled; // see Graphics::SetKeepScaledPictures
};

// The path ready for Qt: its fill rule set from the fill mode.
QPainterPath ToQPath(const GraphicsPath& path);
// A region far larger than any device, standing for "everything".
QPainterPath InfinitePath();
// Pixels covered by a device-space path.
QRegion PathToQRegion(const QPainterPath& path);
// A GDI-like region: these pixels, with the outline they were made from.
TRegion ToTRegion(const QRegion& pixels, const QPainterPath& outline);

} // namespace gp

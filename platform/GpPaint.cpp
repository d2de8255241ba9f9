#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>

#include "platform/Codecs.h"
#include "platform/GpPrivate.h"
#include "platform/Metafile.h"
#include "platform/QtBridge.h"

namespace gp {

std::vector<float> Pen::GetDashPattern() const {
    switch (dashStyle_) {
    case DashStyleDash:
        return {3, 1};
    case DashStyleDot:
        return {1, 1};
    case DashStyleDashDot:
        return {3, 1, 1, 1};
    case DashStyleDashDotDot:
        return {3, 1, 1, 1, 1, 1};
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

LinearGradientBrush::LinearGradientBrush(const RectF& rect, ARGB color1, ARGB color2,
                                         LinearGradientMode mode)
    : Brush(BrushTypeLinearGradient), rect_(rect), color1_(color1), color2_(color2), mode_(mode) {}

void LinearGradientBrush::SetBlend(const float* factors, const float* positions, int count) {
    if (count < 2 || !factors || !positions) return;
    blend_.Factors.assign(factors, factors + count);
    blend_.Positions.assign(positions, positions + count);
}

// ---------------------------------------------------------------------------

PathGradientBrush::PathGradientBrush(const GraphicsPath& path)
    : Brush(BrushTypePathGradient), path_(path.Clone()) {
    const QPainterPath& p = path.data().path;
    const QList<QPolygonF> polys = p.toSubpathPolygons();
    if (!polys.isEmpty())
        for (const QPointF& q : polys.front())
            boundary_.push_back({float(q.x()), float(q.y())});
    const QRectF b = p.boundingRect();
    centrePoint_ = {float(b.center().x()), float(b.center().y())};
}

PathGradientBrush::PathGradientBrush(const PathGradientBrush& other)
    : Brush(other), path_(other.path_->Clone()), boundary_(other.boundary_),
      centrePoint_(other.centrePoint_), centre_(other.centre_), surround_(other.surround_),
      transform_(other.transform_) {}

PathGradientBrush& PathGradientBrush::operator=(const PathGradientBrush& other) {
    if (this != &other) {
        Brush::operator=(other);
        path_ = other.path_->Clone();
        boundary_ = other.boundary_;
        centrePoint_ = other.centrePoint_;
        centre_ = other.centre_;
        surround_ = other.surround_;
        transform_ = other.transform_;
    }
    return *this;
}

PathGradientBrush::~PathGradientBrush() = default;

namespace {

ARGB lerpColor(ARGB a, ARGB b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return MakeARGB(mix(AlphaOf(a), AlphaOf(b)), mix(RedOf(a), RedOf(b)),
                    mix(GreenOf(a), GreenOf(b)), mix(BlueOf(a), BlueOf(b)));
}

// Distance along the ray from c through p, in units of |p - c|, at which the
// ray leaves the polygon (the largest crossing); 0 when it meets no edge.
double rayExit(const std::vector<PointF>& poly, double cx, double cy, double px, double py) {
    const double dx = px - cx, dy = py - cy;
    double best = 0;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const PointF a = poly[i], b = poly[(i + 1) % n];
        const double ex = b.X - a.X, ey = b.Y - a.Y;
        const double den = dx * ey - dy * ex;
        if (den == 0) continue;
        const double ax = a.X - cx, ay = a.Y - cy;
        const double s = (ax * ey - ay * ex) / den; // along the ray
        const double u = (ax * dy - ay * dx) / den; // along the edge
        if (s > 0 && u >= -1e-9 && u <= 1 + 1e-9) best = std::max(best, s);
    }
    return best;
}

} // namespace

ARGB PathGradientBrush::ColorAt(PointF p) const {
    if (boundary_.size() < 3 || !path_->IsVisible(p)) return 0;
    const double cx = centrePoint_.X, cy = centrePoint_.Y;
    if (p.X == cx && p.Y == cy) return centre_;
    const double exit = rayExit(boundary_, cx, cy, p.X, p.Y);
    // exit is how many times |p - c| fits before the boundary: the contour
    // through p is the boundary scaled by 1 / exit.
    return exit <= 0 ? surround_ : lerpColor(centre_, surround_, 1.0 / exit);
}

// ---------------------------------------------------------------------------

Image::~Image() = default;

std::unique_ptr<Image> Image::FromBytes(const uint8_t* data, size_t size) {
    if (!data || size == 0) return nullptr;
    const TImageFormat format = SniffImageFormat(data, size);
    if (format == TImageFormat::Emf || format == TImageFormat::Wmf) {
        auto metafile = std::make_unique<TMetafile>();
        try {
            metafile->LoadFromBytes(std::vector<uint8_t>(data, data + size));
        } catch (const EInvalidGraphic&) {
            return nullptr;
        }
        return std::make_unique<Metafile>(std::move(metafile));
    }
    TRasterImage raster;
    try {
        // A picture is drawn stretched into its place: past what a page can
        // show it is reduced as it is read, never held at its full size.
        DecodeImageAtMost(data, size, MaxShownPixels, raster);
    } catch (const EInvalidGraphic&) {
        // Undecodable bytes are a status here, not an error: nothing to draw.
        return nullptr;
    }
    // Premultiplied in place: the image drawn from takes over the decoded
    // buffer, so a photograph is held (and its memory first touched) once.
    // Opaque pixels (alpha 0xFF) are their own premultiplied form.
    const int width = raster.Width(), height = raster.Height();
    const bool alpha = raster.HasAlpha();
    TLargeArray<uint32_t> bits = raster.TakeBits();
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; alpha && i < count; ++i)
        bits[i] = qPremultiply(bits[i]);
    QImage image(
        reinterpret_cast<uchar*>(bits.get()), width, height, qsizetype(width) * 4,
        QImage::Format_ARGB32_Premultiplied, [](void* p) { TLargeBlockDeleter()(p); }, bits.get());
    if (image.isNull()) return nullptr;
    bits.release(); // the image frees it with its last copy
    auto d = std::make_unique<Bitmap::Data>();
    d->image = std::move(image);
    return std::make_unique<Bitmap>(std::move(d));
}

Bitmap::Bitmap(int width, int height) : Image(ImageTypeBitmap), d_(std::make_unique<Data>()) {
    if (width > 0 && height > 0) {
        d_->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        d_->image.fill(Qt::transparent);
    }
}

Bitmap::Bitmap(std::unique_ptr<Data> d) : Image(ImageTypeBitmap), d_(std::move(d)) {}
Bitmap::~Bitmap() = default;

std::unique_ptr<Bitmap> Bitmap::Clone() const {
    auto d = std::make_unique<Data>();
    d->image = d_->image.copy();
    return std::make_unique<Bitmap>(std::move(d));
}

int Bitmap::GetWidth() const {
    return d_->image.width();
}
int Bitmap::GetHeight() const {
    return d_->image.height();
}

ARGB Bitmap::GetPixel(int x, int y) const {
    const QImage& img = d_->image;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
    return img.pixelColor(x, y).rgba();
}

void Bitmap::SetPixel(int x, int y, ARGB color) {
    QImage& img = d_->image;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
    img.setPixelColor(x, y, QColor::fromRgba(color));
}

// ---------------------------------------------------------------------------

Metafile::Metafile(std::unique_ptr<TMetafile> metafile)
    : Image(ImageTypeMetafile), metafile_(std::move(metafile)) {}
Metafile::~Metafile() = default;
namespace {

// A page repeats its clip art (every bubble of a kind is the same
// metafile, each in a metafile object of its own): a playing at one size is
// shared by all metafiles with the same records. The few most recent small
// playings are kept; the pixels are shared, not copied.
QImage sharedPlaying(const TMetafile& metafile, int width, int height) {
    struct Entry {
        std::vector<uint8_t> records;
        int width, height;
        QImage image;
    };
    constexpr size_t kEntries = 16;
    constexpr qint64 kLargest = 1024 * 1024; // pixels of a playing worth sharing
    static std::mutex lock;
    static std::list<Entry> recent; // most recently used first
    const std::vector<uint8_t>& records = metafile.Bytes();
    const bool shareable = qint64(width) * height <= kLargest;
    if (shareable) {
        const std::lock_guard<std::mutex> held(lock);
        for (auto e = recent.begin(); e != recent.end(); ++e)
            if (e->width == width && e->height == height && e->records == records) {
                recent.splice(recent.begin(), recent, e);
                return e->image;
            }
    }
    QImage image = RasterizeMetafile(metafile, width, height);
    if (shareable && !image.isNull()) {
        const std::lock_guard<std::mutex> held(lock);
        recent.push_front({records, width, height, image});
        if (recent.size() > kEntries) recent.pop_back();
    }
    return image;
}

} // namespace

const Metafile::Played& Metafile::PlayedAt(int width, int height) const {
    if (!played_ || played_->width != width || played_->height != height) {
        auto p = std::make_unique<Played>();
        p->width = width;
        p->height = height;
        p->image = sharedPlaying(*metafile_, width, height);
        played_ = std::move(p);
    }
    return *played_;
}
int Metafile::GetWidth() const {
    return metafile_->Width();
}
int Metafile::GetHeight() const {
    return metafile_->Height();
}

QImage RasterizeMetafile(const TMetafile& metafile, int width, int height) {
    if (width <= 0 || height <= 0) return QImage();
    // Played once over white and once over black: what the picture leaves
    // uncovered differs between the two, which gives its coverage.
    TBitmap onWhite(width, height), onBlack(width, height);
    onBlack.Canvas()->Brush()->SetColor(clBlack);
    onBlack.Canvas()->FillRect(TRect{0, 0, width, height});
    metafile.Draw(*onWhite.Canvas(), TRect{0, 0, width, height});
    metafile.Draw(*onBlack.Canvas(), TRect{0, 0, width, height});
    const QImage& w = TCanvasAccess::Image(onWhite);
    const QImage& b = TCanvasAccess::Image(onBlack);
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const auto* lw = reinterpret_cast<const QRgb*>(w.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        auto* lo = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int gap = (qRed(lw[x]) - qRed(lb[x]) + qGreen(lw[x]) - qGreen(lb[x]) +
                             qBlue(lw[x]) - qBlue(lb[x])) /
                            3;
            const int a = std::clamp(255 - gap, 0, 255);
            // Over black the picture is its own premultiplied colour.
            lo[x] = qRgba(std::min(qRed(lb[x]), a), std::min(qGreen(lb[x]), a),
                          std::min(qBlue(lb[x]), a), a);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

TextureBrush::TextureBrush(const Image& image, WrapMode mode)
    : Brush(BrushTypeTextureFill), wrap_(mode) {
    if (const auto* bmp = dynamic_cast<const Bitmap*>(&image)) {
        image_ = bmp->Clone();
    } else if (const auto* mf = dynamic_cast<const Metafile*>(&image)) {
        auto d = std::make_unique<Bitmap::Data>();
        d->image = RasterizeMetafile(mf->GetMetafile(), mf->GetWidth(), mf->GetHeight());
        image_ = std::make_unique<Bitmap>(std::move(d));
    } else {
        image_ = std::make_unique<Bitmap>(0, 0);
    }
}

TextureBrush::TextureBrush(const TextureBrush& other)
    : Brush(other), image_(other.image_->Clone()), wrap_(other.wrap_),
      transform_(other.transform_) {}

TextureBrush& TextureBrush::operator=(const TextureBrush& other) {
    if (this != &other) {
        Brush::operator=(other);
        image_ = other.image_->Clone();
        wrap_ = other.wrap_;
        transform_ = other.transform_;
    }
    return *this;
}

TextureBrush::~TextureBrush() = default;

// ---------------------------------------------------------------------------

ARGB ImageAttributes::Apply(ARGB color) const {
    for (const ColorMap& m : remap_)
        if (m.oldColor == color) {
            color = m.newColor;
            break;
        }
    if (matrix_ == IdentityColorMatrix()) return color;
    const float in[5] = {RedOf(color) / 255.0f, GreenOf(color) / 255.0f, BlueOf(color) / 255.0f,
                         AlphaOf(color) / 255.0f, 1.0f};
    uint8_t out[4];
    for (int c = 0; c < 4; ++c) {
        float v = 0;
        for (int r = 0; r < 5; ++r)
            v += in[r] * matrix_[r][c];
        out[c] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }
    return MakeARGB(out[3], out[0], out[1], out[2]);
}

} // namespace gp

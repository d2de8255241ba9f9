#pragma once
// Pens, brushes and images of the GDI+-like layer.
//
// Pens keep GDI+'s habits: flat caps, mitred joins with a limit of 10 widths,
// dashes of 3 widths, dots and gaps of 1 width, and never thinner than one
// device pixel however small the width or the world scale.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/GpPath.h"
#include "platform/GpTypes.h"

class TMetafile;

namespace gp {

class Pen {
public:
    explicit Pen(ARGB color, float width = 1.0f) : color_(color), width_(width) {}
    std::unique_ptr<Pen> Clone() const { return std::make_unique<Pen>(*this); }

    ARGB GetColor() const { return color_; }
    void SetColor(ARGB color) { color_ = color; }
    float GetWidth() const { return width_; }
    void SetWidth(float width) { width_ = width; }
    DashStyle GetDashStyle() const { return dashStyle_; }
    void SetDashStyle(DashStyle style) { dashStyle_ = style; }
    float GetMiterLimit() const { return miterLimit_; }
    void SetMiterLimit(float limit) { miterLimit_ = limit; }
    // Dash and gap lengths in pen widths, starting with a dash, for the
    // dash style (empty for solid).
    std::vector<float> GetDashPattern() const;

private:
    ARGB color_;
    float width_;
    DashStyle dashStyle_ = DashStyleSolid;
    float miterLimit_ = 10.0f;
};

enum BrushType : int32_t {
    BrushTypeSolidColor = 0,
    BrushTypeHatchFill = 1,
    BrushTypeTextureFill = 2,
    BrushTypePathGradient = 3,
    BrushTypeLinearGradient = 4
};

class Brush {
public:
    virtual ~Brush() = default;
    virtual std::unique_ptr<Brush> Clone() const = 0;
    BrushType GetType() const { return type_; }

protected:
    explicit Brush(BrushType type) : type_(type) {}
    Brush(const Brush&) = default;
    Brush& operator=(const Brush&) = default;

private:
    BrushType type_;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(ARGB color) : Brush(BrushTypeSolidColor), color_(color) {}
    std::unique_ptr<Brush> Clone() const override { return std::make_unique<SolidBrush>(*this); }
    ARGB GetColor() const { return color_; }
    void SetColor(ARGB color) { color_ = color; }

private:
    ARGB color_;
};

// An 8x8 pattern fixed to the device pixels (world transforms move the
// shapes, not the pattern).
class HatchBrush : public Brush {
public:
    HatchBrush(HatchStyle style, ARGB fore, ARGB back = MakeARGB(255, 0, 0, 0))
        : Brush(BrushTypeHatchFill), style_(style), fore_(fore), back_(back) {}
    std::unique_ptr<Brush> Clone() const override { return std::make_unique<HatchBrush>(*this); }
    HatchStyle GetHatchStyle() const { return style_; }
    ARGB GetForegroundColor() const { return fore_; }
    ARGB GetBackgroundColor() const { return back_; }

private:
    HatchStyle style_;
    ARGB fore_;
    ARGB back_;
};

// Colour positions along the gradient: factor f at position p (both 0..1)
// gives the colour start + f * (end - start).
struct Blend {
    std::vector<float> Factors;
    std::vector<float> Positions;
};

class LinearGradientBrush : public Brush {
public:
    // Starts with color1 at the rectangle's start edge or corner and reaches
    // color2 at the opposite one; diagonals run corner to corner so the bands
    // lie along the other diagonal. Tiles beyond the rectangle.
    LinearGradientBrush(const RectF& rect, ARGB color1, ARGB color2, LinearGradientMode mode);
    std::unique_ptr<Brush> Clone() const override {
        return std::make_unique<LinearGradientBrush>(*this);
    }
    RectF GetRectangle() const { return rect_; }
    ARGB GetColor1() const { return color1_; }
    ARGB GetColor2() const { return color2_; }
    LinearGradientMode GetMode() const { return mode_; }
    WrapMode GetWrapMode() const { return wrap_; }
    void SetWrapMode(WrapMode mode) { wrap_ = mode; }
    // Ignored unless the lists have the same length of at least 2.
    void SetBlend(const float* factors, const float* positions, int count);
    const Blend& GetBlend() const { return blend_; }
    const Matrix& GetTransform() const { return transform_; }
    void SetTransform(const Matrix& m) { transform_ = m; }
    void ResetTransform() { transform_.Reset(); }
    void MultiplyTransform(const Matrix& m, MatrixOrder order = MatrixOrderPrepend) {
        transform_.Multiply(m, order);
    }

private:
    RectF rect_;
    ARGB color1_, color2_;
    LinearGradientMode mode_;
    WrapMode wrap_ = WrapModeTile;
    Blend blend_;
    Matrix transform_;
};

// Colour from a centre point out to the boundary of a path: each point of
// the path's area gets the colour of the contour through it, the boundary
// shrunk towards the centre, so a rectangle shows rectangular bands. Paints
// nothing outside the path.
class PathGradientBrush : public Brush {
public:
    // The centre starts at the middle of the path's bounds; the surround
    // colour starts white, the centre colour black.
    explicit PathGradientBrush(const GraphicsPath& path);
    PathGradientBrush(const PathGradientBrush& other);
    PathGradientBrush& operator=(const PathGradientBrush& other);
    ~PathGradientBrush() override;
    std::unique_ptr<Brush> Clone() const override {
        return std::make_unique<PathGradientBrush>(*this);
    }
    ARGB GetCenterColor() const { return centre_; }
    void SetCenterColor(ARGB color) { centre_ = color; }
    PointF GetCenterPoint() const { return centrePoint_; }
    void SetCenterPoint(PointF p) { centrePoint_ = p; }
    // One surround colour for the whole boundary.
    ARGB GetSurroundColor() const { return surround_; }
    void SetSurroundColor(ARGB color) { surround_ = color; }
    const GraphicsPath& GetPath() const { return *path_; }
    const Matrix& GetTransform() const { return transform_; }
    void SetTransform(const Matrix& m) { transform_ = m; }
    void ResetTransform() { transform_.Reset(); }
    void MultiplyTransform(const Matrix& m, MatrixOrder order = MatrixOrderPrepend) {
        transform_.Multiply(m, order);
    }
    // The colour of a point in brush units, ARGB 0 outside the path.
    ARGB ColorAt(PointF p) const;

private:
    std::unique_ptr<GraphicsPath> path_;
    std::vector<PointF> boundary_; // flattened outer figure
    PointF centrePoint_;
    ARGB centre_ = MakeARGB(255, 0, 0, 0);
    ARGB surround_ = MakeARGB(255, 255, 255, 255);
    Matrix transform_;
};

// A picture: a bitmap, or (from the metafile reader) a metafile.
class Image {
public:
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Decodes a picture file held in memory (bitmaps of every format the
    // codecs read, reduced to at most MaxShownPixels; enhanced and
    // placeable metafiles); null when the bytes are not a picture this
    // layer reads. A reduced bitmap is smaller than the picture's size.
    static std::unique_ptr<Image> FromBytes(const uint8_t* data, size_t size);

    ImageType GetType() const { return type_; }
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;

protected:
    explicit Image(ImageType type) : type_(type) {}

private:
    ImageType type_;
};

// 32-bit pixels with straight alpha; new pixels are transparent black.
class Bitmap : public Image {
public:
    Bitmap(int width, int height);
    ~Bitmap() override;
    std::unique_ptr<Bitmap> Clone() const;
    int GetWidth() const override;
    int GetHeight() const override;
    // ARGB 0 outside the bitmap.
    ARGB GetPixel(int x, int y) const;
    void SetPixel(int x, int y, ARGB color);

    struct Data;
    Data& data() { return *d_; }
    const Data& data() const { return *d_; }
    explicit Bitmap(std::unique_ptr<Data> d);

private:
    std::unique_ptr<Data> d_;
};

// A vector picture, drawn at the resolution of the device it lands on.
class Metafile : public Image {
public:
    explicit Metafile(std::unique_ptr<TMetafile> metafile);
    ~Metafile() override;
    int GetWidth() const override;
    int GetHeight() const override;
    const TMetafile& GetMetafile() const { return *metafile_; }

    // The last playing at a device size, kept so that repaints at the same
    // size do not play the records again.
    struct Played;
    const Played& PlayedAt(int width, int height) const;
    // The last playing, whatever its size; null before the first.
    const Played* LastPlayed() const { return played_.get(); }

private:
    std::unique_ptr<TMetafile> metafile_;
    mutable std::unique_ptr<Played> played_;
};

// Repeats a picture over the plane from the world origin (moved by the
// transform).
class TextureBrush : public Brush {
public:
    TextureBrush(const Image& image, WrapMode mode = WrapModeTile);
    TextureBrush(const TextureBrush& other);
    TextureBrush& operator=(const TextureBrush& other);
    ~TextureBrush() override;
    std::unique_ptr<Brush> Clone() const override { return std::make_unique<TextureBrush>(*this); }
    const Bitmap& GetImage() const { return *image_; }
    WrapMode GetWrapMode() const { return wrap_; }
    void SetWrapMode(WrapMode mode) { wrap_ = mode; }
    const Matrix& GetTransform() const { return transform_; }
    void SetTransform(const Matrix& m) { transform_ = m; }
    void ResetTransform() { transform_.Reset(); }
    void TranslateTransform(float dx, float dy, MatrixOrder order = MatrixOrderPrepend) {
        transform_.Translate(dx, dy, order);
    }
    void MultiplyTransform(const Matrix& m, MatrixOrder order = MatrixOrderPrepend) {
        transform_.Multiply(m, order);
    }

private:
    std::unique_ptr<Bitmap> image_;
    WrapMode wrap_;
    Matrix transform_;
};

// Colour changes applied while an image is drawn: first the remap table,
// then the 5x5 colour matrix over (r, g, b, a, 1) in 0..1.
struct ColorMap {
    ARGB oldColor;
    ARGB newColor;
};
using ColorMatrix = std::array<std::array<float, 5>, 5>;
constexpr ColorMatrix IdentityColorMatrix() {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i)
        m[i][i] = 1.0f;
    return m;
}

class ImageAttributes {
public:
    void SetColorMatrix(const ColorMatrix& m) { matrix_ = m; }
    const ColorMatrix& GetColorMatrix() const { return matrix_; }
    void SetRemapTable(std::vector<ColorMap> table) { remap_ = std::move(table); }
    const std::vector<ColorMap>& GetRemapTable() const { return remap_; }
    ARGB Apply(ARGB color) const;
    bool IsIdentity() const { return remap_.empty() && matrix_ == IdentityColorMatrix(); }

private:
    ColorMatrix matrix_ = IdentityColorMatrix();
    std::vector<ColorMap> remap_;
};

} // namespace gp

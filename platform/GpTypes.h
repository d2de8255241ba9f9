#pragma once
// Value types of the GDI+-like drawing layer: float points and rectangles,
// 32-bit ARGB colours, the 3x2 affine matrix and the enumerations the layer
// shares. Angles are degrees turning clockwise on a y-down device.
#include <array>
#include <cstdint>

namespace gp {

// Alpha in bits 24..31, then red, green and blue.
using ARGB = uint32_t;
constexpr ARGB MakeARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
}
constexpr uint8_t AlphaOf(ARGB c) {
    return uint8_t(c >> 24);
}
constexpr uint8_t RedOf(ARGB c) {
    return uint8_t(c >> 16);
}
constexpr uint8_t GreenOf(ARGB c) {
    return uint8_t(c >> 8);
}
constexpr uint8_t BlueOf(ARGB c) {
    return uint8_t(c);
}

// Constructors of their own, so that PointF(x, y) compiles on every C++20
// compiler, not only those that accept parenthesised aggregates.
struct PointF {
    float X = 0;
    float Y = 0;
    constexpr PointF() = default;
    constexpr PointF(float x, float y) : X(x), Y(y) {}
    friend constexpr bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;
    constexpr RectF() = default;
    constexpr RectF(float x, float y, float w, float h) : X(x), Y(y), Width(w), Height(h) {}
    constexpr float GetRight() const { return X + Width; }
    constexpr float GetBottom() const { return Y + Height; }
    friend constexpr bool operator==(const RectF&, const RectF&) = default;
};

// Whether a new transform runs before (prepend) or after (append) the
// existing one.
enum MatrixOrder : int32_t { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

enum FillMode : int32_t { FillModeAlternate = 0, FillModeWinding = 1 };

enum WrapMode : int32_t {
    WrapModeTile = 0,
    WrapModeTileFlipX,
    WrapModeTileFlipY,
    WrapModeTileFlipXY,
    WrapModeClamp
};

enum CombineMode : int32_t {
    CombineModeReplace = 0,
    CombineModeIntersect,
    CombineModeUnion,
    CombineModeXor,
    CombineModeExclude,
    CombineModeComplement
};

enum SmoothingMode : int32_t {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4
};

enum TextRenderingHint : int32_t {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
};

enum CompositingQuality : int32_t {
    CompositingQualityDefault = 0,
    CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2,
    CompositingQualityGammaCorrected = 3,
    CompositingQualityAssumeLinear = 4
};

enum PixelOffsetMode : int32_t {
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4
};

enum DashStyle : int32_t {
    DashStyleSolid = 0,
    DashStyleDash,
    DashStyleDot,
    DashStyleDashDot,
    DashStyleDashDotDot,
    DashStyleCustom
};

enum LinearGradientMode : int32_t {
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical,
    LinearGradientModeForwardDiagonal, // top-left to bottom-right
    LinearGradientModeBackwardDiagonal // top-right to bottom-left
};

enum HatchStyle : int32_t {
    HatchStyleHorizontal,
    HatchStyleVertical,
    HatchStyleForwardDiagonal,
    HatchStyleBackwardDiagonal,
    HatchStyleCross,
    HatchStyleDiagonalCross,
    HatchStyle05Percent,
    HatchStyle10Percent,
    HatchStyle20Percent,
    HatchStyle25Percent,
    HatchStyle30Percent,
    HatchStyle40Percent,
    HatchStyle50Percent,
    HatchStyle60Percent,
    HatchStyle70Percent,
    HatchStyle75Percent,
    HatchStyle80Percent,
    HatchStyle90Percent,
    HatchStyleLightDownwardDiagonal,
    HatchStyleLightUpwardDiagonal,
    HatchStyleDarkDownwardDiagonal,
    HatchStyleDarkUpwardDiagonal,
    HatchStyleWideDownwardDiagonal,
    HatchStyleWideUpwardDiagonal,
    HatchStyleLightVertical,
    HatchStyleLightHorizontal,
    HatchStyleNarrowVertical,
    HatchStyleNarrowHorizontal,
    HatchStyleDarkVertical,
    HatchStyleDarkHorizontal,
    HatchStyleDashedDownwardDiagonal,
    HatchStyleDashedUpwardDiagonal,
    HatchStyleDashedHorizontal,
    HatchStyleDashedVertical,
    HatchStyleSmallConfetti,
    HatchStyleLargeConfetti,
    HatchStyleZigZag,
    HatchStyleWave,
    HatchStyleDiagonalBrick,
    HatchStyleHorizontalBrick,
    HatchStyleWeave,
    HatchStylePlaid,
    HatchStyleDivot,
    HatchStyleDottedGrid,
    HatchStyleDottedDiamond,
    HatchStyleShingle,
    HatchStyleTrellis,
    HatchStyleSphere,
    HatchStyleSmallGrid,
    HatchStyleSmallCheckerBoard,
    HatchStyleLargeCheckerBoard,
    HatchStyleOutlinedDiamond,
    HatchStyleSolidDiamond,
    HatchStyleTotal,
    HatchStyleLargeGrid = HatchStyleCross
};

// The 8x8 pattern of a hatch style: one byte per row from the top, the
// highest bit is the leftmost pixel, a set bit shows the foreground colour.
// Styles outside the table answer the horizontal pattern.
std::array<uint8_t, 8> HatchPattern(HatchStyle style);

enum StringAlignment : int32_t {
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2
};

enum StringFormatFlags : int32_t {
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsNoClip = 0x4000
};

enum FontStyle : int32_t {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8
};

enum ImageType : int32_t { ImageTypeUnknown = 0, ImageTypeBitmap = 1, ImageTypeMetafile = 2 };

// Affine transform of row vectors: (x, y, 1) times
//   | M11 M12 0 |
//   | M21 M22 0 |
//   | DX  DY  1 |
// so a prepended step acts on points before the existing transform.
class Matrix {
public:
    Matrix() = default;
    Matrix(float m11, float m12, float m21, float m22, float dx, float dy)
        : m_{m11, m12, m21, m22, dx, dy} {}

    void Reset() { m_ = {1, 0, 0, 1, 0, 0}; }
    bool IsIdentity() const { return m_ == std::array<float, 6>{1, 0, 0, 1, 0, 0}; }
    bool IsInvertible() const;
    // Leaves the matrix as it is when it has no inverse and answers false.
    bool Invert();
    const std::array<float, 6>& GetElements() const { return m_; }
    float OffsetX() const { return m_[4]; }
    float OffsetY() const { return m_[5]; }

    void Multiply(const Matrix& other, MatrixOrder order = MatrixOrderPrepend);
    void Translate(float dx, float dy, MatrixOrder order = MatrixOrderPrepend);
    void Scale(float sx, float sy, MatrixOrder order = MatrixOrderPrepend);
    void Rotate(float angle, MatrixOrder order = MatrixOrderPrepend);
    void RotateAt(float angle, PointF centre, MatrixOrder order = MatrixOrderPrepend);

    PointF TransformPoint(PointF p) const;
    void TransformPoints(PointF* points, int count) const;

    friend bool operator==(const Matrix&, const Matrix&) = default;

private:
    std::array<float, 6> m_{1, 0, 0, 1, 0, 0};
};

} // namespace gp

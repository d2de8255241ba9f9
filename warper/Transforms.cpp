/*
 * Defines the mapping base class, whose integer and fixed-point mappings widen to the next finer
 * form and defer to the float one, and the mesh remap, which overrides all three reverse forms.
 * Setters store a value and call Changed, which marks the object unprepared. The public point
 * queries and TransformBitmapRect call EnsurePrepared first, so derived terms are rebuilt lazily.
 * TransformBitmapRect clips to the transformation's bounds, dst's clip rectangle and the caller's
 * rectangle. It then hands an exact TRemapTransformation to the row renderer and any other
 * transformation to a per-pixel loop.
 */
#include "warper/Transforms.h"

#include "warper/RemapRows.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

// prepared_ is cleared before listeners run, so a listener that maps a point during the
// notification rebuilds the terms from the new values.
void TTransformation::Changed() {
    prepared_ = false;
    TNotifiablePersistent::Changed();
}

void TTransformation::SetSrcRect(const TFloatRect& r) {
    srcRect_ = r;
    Changed();
}

TRect TTransformation::BoundsOf(const TFloatRect& r) const {
    return {int32_t(Round(r.Left)), int32_t(Round(r.Top)), int32_t(Round(r.Right)),
            int32_t(Round(r.Bottom))};
}

TPoint TTransformation::ReversePoint(TPoint p) {
    EnsurePrepared();
    TPoint out;
    ReverseMapInt(p.X, p.Y, out.X, out.Y);
    return out;
}

TFixedPoint TTransformation::ReversePoint(TFixedPoint p) {
    EnsurePrepared();
    TFixedPoint out;
    ReverseMapFixed(p.X, p.Y, out.X, out.Y);
    return out;
}

TFloatPoint TTransformation::ReversePoint(TFloatPoint p) {
    EnsurePrepared();
    TFloatPoint out;
    ReverseMapFloat(p.X, p.Y, out.X, out.Y);
    return out;
}

TPoint TTransformation::ForwardPoint(TPoint p) {
    EnsurePrepared();
    TPoint out;
    ForwardMapInt(p.X, p.Y, out.X, out.Y);
    return out;
}

TFixedPoint TTransformation::ForwardPoint(TFixedPoint p) {
    EnsurePrepared();
    TFixedPoint out;
    ForwardMapFixed(p.X, p.Y, out.X, out.Y);
    return out;
}

TFloatPoint TTransformation::ForwardPoint(TFloatPoint p) {
    EnsurePrepared();
    TFloatPoint out;
    ForwardMapFloat(p.X, p.Y, out.X, out.Y);
    return out;
}

// Widens to 16.16 (x = 3 gives 196608), maps, then rounds back with FixedToInteger, so a subclass
// that overrides only ReverseMapFloat serves all three forms.
void TTransformation::ReverseMapInt(int32_t x, int32_t y, int32_t& srcX, int32_t& srcY) {
    TFixed fx, fy;
    ReverseMapFixed(IntToFixed(x), IntToFixed(y), fx, fy);
    srcX = FixedToInteger(fx);
    srcY = FixedToInteger(fy);
}

void TTransformation::ReverseMapFixed(TFixed x, TFixed y, TFixed& srcX, TFixed& srcY) {
    float fx, fy;
    ReverseMapFloat(FixedToFloat(x), FixedToFloat(y), fx, fy);
    srcX = FloatToFixed(fx);
    srcY = FloatToFixed(fy);
}

// A subclass that overrides none of the three reverse forms raises this from any of them.
void TTransformation::ReverseMapFloat(float, float, float&, float&) {
    throw ETransformNotImplemented(
        Format("Reverse transformation is not implemented in %s.", ClassName()));
}

void TTransformation::ForwardMapInt(int32_t x, int32_t y, int32_t& dstX, int32_t& dstY) {
    TFixed fx, fy;
    ForwardMapFixed(IntToFixed(x), IntToFixed(y), fx, fy);
    dstX = FixedToInteger(fx);
    dstY = FixedToInteger(fy);
}

void TTransformation::ForwardMapFixed(TFixed x, TFixed y, TFixed& dstX, TFixed& dstY) {
    float fx, fy;
    ForwardMapFloat(FixedToFloat(x), FixedToFloat(y), fx, fy);
    dstX = FloatToFixed(fx);
    dstY = FloatToFixed(fy);
}

// TRemapTransformation overrides no forward form, so ForwardPoint on it ends here and raises.
void TTransformation::ForwardMapFloat(float, float, float&, float&) {
    throw ETransformNotImplemented(
        Format("Forward transformation is not implemented in %s.", ClassName()));
}

// With a 1 x 1 mesh, Prepare raises until the mesh is resized to at least 2 x 2.
TRemapTransformation::TRemapTransformation() : vectorMap_(std::make_unique<TVectorMap>()) {
    vectorMap_->SetSize(1, 1);
}

void TRemapTransformation::SetScale(float x, float y) {
    scalingFloat_ = {x, y};
    scalingFixed_ = {FloatToFixed(x), FloatToFixed(y)};
    Changed();
}

void TRemapTransformation::SetMappingRect(const TFloatRect& r) {
    mappingRect_ = r;
    Changed();
}

TRect TRemapTransformation::BoundsOf(const TFloatRect&) const {
    return {-2147483647, -2147483647, 2147483647, 2147483647};
}

// The negated comparisons also reject NaN edges; every raise comes before prepared_ is set, so the
// object stays unprepared and the next query tries again.
void TRemapTransformation::Prepare() {
    if (!(srcRect_.Right > srcRect_.Left) || !(srcRect_.Bottom > srcRect_.Top))
        throw Exception("SrcRect is empty!");
    if (!(mappingRect_.Right > mappingRect_.Left) || !(mappingRect_.Bottom > mappingRect_.Top))
        throw Exception("MappingRect is empty!");
    const TVectorMap& map = *vectorMap_;
    // The source scale divides by (cells - 1).
    if (map.Width() < 2 || map.Height() < 2)
        throw Exception("Le maillage de déformation doit avoir au moins 2 × 2 points.");
    // Every named step is stored as a 32-bit float; the sub-expressions are
    // evaluated wider, as the single steps they are.
    const float w1 = float(map.Width() - 1), h1 = float(map.Height() - 1);
    srcTranslateF_ = {srcRect_.Left, srcRect_.Top};
    float srcW = srcRect_.Right - srcRect_.Left, srcH = srcRect_.Bottom - srcRect_.Top;
    // The reciprocal of the rounded mesh-per-source ratio is taken in long double and rounded once
    // to float: a 101-point mesh over a 200-pixel source gives w1 / srcW = 0.5 and a scale of 2,
    // from mesh units back to source pixels.
    srcScaleF_ = {float(1.0L / (long double)(float(w1 / srcW))),
                  float(1.0L / (long double)(float(h1 / srcH)))};
    dstTranslateF_ = {mappingRect_.Left, mappingRect_.Top};
    float mapW = mappingRect_.Right - mappingRect_.Left;
    float mapH = mappingRect_.Bottom - mappingRect_.Top;
    // Destination pixels to mesh units: 100 intervals across a 100-pixel mapping rectangle give 1.
    dstScaleF_ = {w1 / mapW, h1 / mapH};
    // Brings a mesh vector into the same mesh units as the destination term, with the user's scale
    // folded in.
    combinedF_ = {dstScaleF_.X * scalingFloat_.X, dstScaleF_.Y * scalingFloat_.Y};
    // The 16.16 terms are rounded from the float ones, so the integer and fixed paths follow the
    // float mapping only to within that rounding.
    fixed_.SrcTranslate = {FloatToFixed(srcTranslateF_.X), FloatToFixed(srcTranslateF_.Y)};
    fixed_.SrcScale = {FloatToFixed(srcScaleF_.X), FloatToFixed(srcScaleF_.Y)};
    fixed_.CombinedScale = {FloatToFixed(combinedF_.X), FloatToFixed(combinedF_.Y)};
    fixed_.DstTranslate = {FloatToFixed(dstTranslateF_.X), FloatToFixed(dstTranslateF_.Y)};
    fixed_.DstScale = {FloatToFixed(dstScaleF_.X), FloatToFixed(dstScaleF_.Y)};
    fixed_.Offset = {0, 0};
    prepared_ = true;
}

void TRemapTransformation::ReverseMapInt(int32_t x, int32_t y, int32_t& srcX, int32_t& srcY) {
    const FixedTerms& t = fixed_;
    // A destination larger than the mesh reads no vector beyond it.
    TFixedPoint v = vectorMap_->SafeVectorAt(x - t.Offset.X, y - t.Offset.Y);
    // Every step wraps on overflow, since FixedAdd, FixedSub and FixedMultiply keep only the low
    // 32 bits.
    TFixed tx = FixedAdd(FixedMultiply(FixedSub(IntToFixed(x), t.DstTranslate.X), t.DstScale.X),
                         FixedMultiply(v.X, t.CombinedScale.X));
    TFixed ty = FixedAdd(FixedMultiply(FixedSub(IntToFixed(y), t.DstTranslate.Y), t.DstScale.Y),
                         FixedMultiply(v.Y, t.CombinedScale.Y));
    srcX = FixedToInteger(FixedAdd(t.SrcTranslate.X, FixedMultiply(tx, t.SrcScale.X)));
    srcY = FixedToInteger(FixedAdd(t.SrcTranslate.Y, FixedMultiply(ty, t.SrcScale.Y)));
}

// The same formula kept in 16.16, with the vector interpolated bilinearly at the fractional
// position instead of taken from one cell; adding the source translation last gives the same
// result because the sum wraps.
void TRemapTransformation::ReverseMapFixed(TFixed x, TFixed y, TFixed& srcX, TFixed& srcY) {
    const FixedTerms& t = fixed_;
    TFixedPoint v =
        vectorMap_->InterpolatedVectorAt(FixedSub(x, offsetFixed_.X), FixedSub(y, offsetFixed_.Y));
    srcX =
        FixedAdd(FixedMultiply(FixedAdd(FixedMultiply(FixedSub(x, t.DstTranslate.X), t.DstScale.X),
                                        FixedMultiply(v.X, t.CombinedScale.X)),
                               t.SrcScale.X),
                 t.SrcTranslate.X);
    srcY =
        FixedAdd(FixedMultiply(FixedAdd(FixedMultiply(FixedSub(y, t.DstTranslate.Y), t.DstScale.Y),
                                        FixedMultiply(v.Y, t.CombinedScale.Y)),
                               t.SrcScale.Y),
                 t.SrcTranslate.Y);
}

// Each product and sum is a named float, so every step rounds to single precision rather than
// being evaluated wider.
void TRemapTransformation::ReverseMapFloat(float x, float y, float& srcX, float& srcY) {
    TFloatPoint v = vectorMap_->FloatVectorAt(x - offsetF_.X, y - offsetF_.Y);
    float ax = v.X * combinedF_.X, bx = x - dstTranslateF_.X;
    float cx = bx * dstScaleF_.X, sx = ax + cx, px = sx * srcScaleF_.X;
    srcX = px + srcTranslateF_.X;
    float ay = v.Y * combinedF_.Y, by = y - dstTranslateF_.Y;
    float cy = by * dstScaleF_.Y, sy = ay + cy, py = sy * srcScaleF_.Y;
    srcY = py + srcTranslateF_.Y;
}

namespace {
// Any transformation: one reverse mapping per pixel.
void rasterizeGeneric(TBitmap32& dst, const TBitmap32& src, TTransformation& t, const TRect& r) {
    // Half-open over r; each pixel goes through the virtual ReversePoint, which checks
    // preparedness every time, and the source pixel is combined with the pixel dst already holds
    // there.
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        TColor32* row = dst.ScanLine(y);
        for (int32_t x = r.Left; x < r.Right; ++x) {
            TPoint s = t.ReversePoint(TPoint{x, y});
            row[x] = src.CombinePixel(src.PixelS(s.X, s.Y), row[x]);
        }
    }
}
} // namespace

void TransformBitmapRect(TBitmap32& dst, const TBitmap32& src, TTransformation& transformation,
                         const TRect& clip) {
    TRect bounds = transformation.Bounds();
    const TRect& dc = dst.ClipRect();
    TRect r{std::max({bounds.Left, dc.Left, clip.Left}), std::max({bounds.Top, dc.Top, clip.Top}),
            std::min({bounds.Right, dc.Right, clip.Right}),
            std::min({bounds.Bottom, dc.Bottom, clip.Bottom})};
    // Only an inverted rectangle returns; a zero-width or zero-height one goes on, draws nothing,
    // yet still prepares and can raise.
    if (r.Right < r.Left || r.Bottom < r.Top) return;
    // Preparing before dispatch makes an empty SrcRect, MappingRect or too small a mesh raise
    // before any pixel is written.
    transformation.EnsurePrepared();
    // typeid compares the exact dynamic type, so a class derived from TRemapTransformation takes
    // the generic loop.
    if (typeid(transformation) == typeid(TRemapTransformation))
        RenderRemapRows(dst, src, static_cast<TRemapTransformation&>(transformation), r);
    else
        rasterizeGeneric(dst, src, transformation, r);
    // Only r, the rectangle actually rendered, is signalled.
    dst.Changed(r);
}

void TransformBitmap(TBitmap32& dst, const TBitmap32& src, TTransformation& transformation) {
    TransformBitmapRect(dst, src, transformation, dst.BoundsRect());
}

// Works on rect clipped to the bitmap; nothing happens when that is empty or lies wholly outside
// the clip rectangle.
void MakeBorderTransparent(TBitmap32& bitmap, const TRect& rect) {
    TRect r;
    if (!IntersectRect(r, rect, bitmap.BoundsRect())) return;
    const TRect& c = bitmap.ClipRect();
    if (!(r.Left < r.Right && r.Top < r.Bottom && r.Left < c.Right && r.Top < c.Bottom &&
          r.Right > c.Left && r.Bottom > c.Top))
        return;
    // Right and Bottom become inclusive: rect 0, 0, 4, 3 gives columns 0..3 on rows 0 and 2, and
    // rows 0..2 on columns 0 and 3, with corners masked twice to the same value.
    --r.Right;
    --r.Bottom;
    for (int32_t x = r.Left; x <= r.Right; ++x) {
        bitmap.SetPixel(x, r.Top, bitmap.Pixel(x, r.Top) & 0x00FFFFFF);
        bitmap.SetPixel(x, r.Bottom, bitmap.Pixel(x, r.Bottom) & 0x00FFFFFF);
    }
    for (int32_t y = r.Top; y <= r.Bottom; ++y) {
        bitmap.SetPixel(r.Left, y, bitmap.Pixel(r.Left, y) & 0x00FFFFFF);
        bitmap.SetPixel(r.Right, y, bitmap.Pixel(r.Right, y) & 0x00FFFFFF);
    }
    bitmap.Changed();
}

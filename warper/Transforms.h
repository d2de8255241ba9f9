#pragma once
// Mappings between a destination and a source bitmap, the remap through the
// displacement mesh, and the rendering of a bitmap through a mapping.
#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"
#include "warper/VectorMaps.h"

#include <memory>

struct TFloatRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend constexpr bool operator==(const TFloatRect&, const TFloatRect&) = default;
};
constexpr TFloatRect FloatRect(const TRect& r) {
    return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}

class ETransformNotImplemented : public Exception {
public:
    using Exception::Exception;
};

class TTransformation : public TNotifiablePersistent {
public:
    const char* ClassName() const override { return "TTransformation"; }
    // Marks the derived values stale, then notifies.
    void Changed() override;

    const TFloatRect& SrcRect() const { return srcRect_; }
    void SetSrcRect(const TFloatRect& r);
    bool Prepared() const { return prepared_; }

    virtual bool HasBounds() const { return true; }
    virtual TRect BoundsOf(const TFloatRect& r) const;
    TRect Bounds() const { return BoundsOf(srcRect_); }

    // Prepare when stale, then map a destination point to the source (reverse)
    // or a source point to the destination (forward).
    TPoint ReversePoint(TPoint p);
    TFixedPoint ReversePoint(TFixedPoint p);
    TFloatPoint ReversePoint(TFloatPoint p);
    TPoint ForwardPoint(TPoint p);
    TFixedPoint ForwardPoint(TFixedPoint p);
    TFloatPoint ForwardPoint(TFloatPoint p);
    void EnsurePrepared() {
        if (!prepared_) Prepare();
    }

protected:
    virtual void Prepare() {}
    virtual void ReverseMapInt(int32_t x, int32_t y, int32_t& srcX, int32_t& srcY);
    virtual void ReverseMapFixed(TFixed x, TFixed y, TFixed& srcX, TFixed& srcY);
    virtual void ReverseMapFloat(float x, float y, float& srcX, float& srcY);
    virtual void ForwardMapInt(int32_t x, int32_t y, int32_t& dstX, int32_t& dstY);
    virtual void ForwardMapFixed(TFixed x, TFixed y, TFixed& dstX, TFixed& dstY);
    virtual void ForwardMapFloat(float x, float y, float& dstX, float& dstY);

    TFloatRect srcRect_;
    bool prepared_ = false;
};

// Maps each destination pixel to the source pixel its mesh vector points at.
// Owns the mesh (the warp map), 1 x 1 after construction.
class TRemapTransformation : public TTransformation {
public:
    TRemapTransformation();
    const char* ClassName() const override { return "TRemapTransformation"; }

    TVectorMap& VectorMap() { return *vectorMap_; }
    const TVectorMap& VectorMap() const { return *vectorMap_; }
    void SetScale(float x, float y);
    const TFloatRect& MappingRect() const { return mappingRect_; }
    void SetMappingRect(const TFloatRect& r);

    bool HasBounds() const override { return false; }
    TRect BoundsOf(const TFloatRect&) const override;

    // The derived 16.16 terms of the integer mapping, current once prepared.
    struct FixedTerms {
        TFixedPoint SrcTranslate, SrcScale, DstTranslate, DstScale, CombinedScale;
        TPoint Offset;
    };
    const FixedTerms& Terms() const { return fixed_; }

protected:
    // Raises "SrcRect is empty!", "MappingRect is empty!", or (for a mesh less
    // than two cells wide or high, whose scale would divide by zero) a French
    // message; Prepared stays false then.
    void Prepare() override;
    void ReverseMapInt(int32_t x, int32_t y, int32_t& srcX, int32_t& srcY) override;
    void ReverseMapFixed(TFixed x, TFixed y, TFixed& srcX, TFixed& srcY) override;
    void ReverseMapFloat(float x, float y, float& srcX, float& srcY) override;

private:
    std::unique_ptr<TVectorMap> vectorMap_;
    TFixedPoint scalingFixed_{FixedOne, FixedOne};
    TFloatPoint scalingFloat_{1.0f, 1.0f};
    FixedTerms fixed_{};
    TFloatPoint srcTranslateF_{}, srcScaleF_{}, dstTranslateF_{}, dstScaleF_{}, combinedF_{};
    TFixedPoint offsetFixed_{0, 0};
    TFloatPoint offsetF_{0, 0};
    TFloatRect mappingRect_;
};

// Renders dst from src through the transformation over dst's clip rectangle
// (and the given rectangle): each destination pixel takes the source pixel
// its reverse mapping names (the outer colour outside src's clip rectangle),
// combined by src's draw mode, combine mode and master alpha. Signals the
// change of the rendered rectangle on dst.
void TransformBitmap(TBitmap32& dst, const TBitmap32& src, TTransformation& transformation);
void TransformBitmapRect(TBitmap32& dst, const TBitmap32& src, TTransformation& transformation,
                         const TRect& clip);
// Clears the alpha of the one-pixel frame of r (within the bitmap).
void MakeBorderTransparent(TBitmap32& bitmap, const TRect& r);

#pragma once
// A 32-bit bitmap: pixels are non-premultiplied ARGB words $AARRGGBB, rows top
// to bottom. Reads outside the clip rectangle through the safe accessors give
// the outer colour; the draw mode, combine mode and master alpha say how the
// bitmap's pixels are laid over another bitmap when it is drawn.
#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/LargeBlock.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>

using TColor32 = uint32_t;

constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF) {
    return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
constexpr uint8_t AlphaComponent(TColor32 c) {
    return uint8_t(c >> 24);
}
constexpr uint8_t RedComponent(TColor32 c) {
    return uint8_t(c >> 16);
}
constexpr uint8_t GreenComponent(TColor32 c) {
    return uint8_t(c >> 8);
}
constexpr uint8_t BlueComponent(TColor32 c) {
    return uint8_t(c);
}
// An opaque pixel of a class-library colour (system colours resolved).
TColor32 Color32(TColor c);

// Laying F over B with merging: the result is what an observer sees through
// both layers, its alpha the union of the two coverages. F opaque gives F, F
// transparent gives B.
TColor32 MergeReg(TColor32 f, TColor32 b);
// Laying F over B keeping B's alpha (blending onto an opaque surface).
TColor32 BlendReg(TColor32 f, TColor32 b);
// F's alpha scaled by master / 255 first.
TColor32 MergeRegEx(TColor32 f, TColor32 b, uint8_t master);
TColor32 BlendRegEx(TColor32 f, TColor32 b, uint8_t master);

enum TDrawMode { dmOpaque, dmBlend };
enum TCombineMode { cmBlend, cmMerge };

// A persistent object whose change notification is held back while an update
// bracket is open and fires once when the outermost bracket closes.
class TNotifiablePersistent : public TPersistent {
public:
    const char* ClassName() const override { return "TNotifiablePersistent"; }
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    virtual void Changed();

    TNotifyEvent OnChange;

private:
    int updateCount_ = 0;
    bool pendingChange_ = false;
};

// Something with a width and a height that never go negative.
class TCustomMap : public TNotifiablePersistent {
public:
    const char* ClassName() const override { return "TCustomMap"; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Negative values become 0. The same size keeps the contents and signals
    // nothing; another size replaces the storage, signals a change and fires
    // OnResize.
    void SetSize(int32_t width, int32_t height);
    void SetSizeFrom(const TCustomMap& source) { SetSize(source.Width(), source.Height()); }
    virtual bool Empty() const { return width_ == 0 || height_ == 0; }
    TRect BoundsRect() const { return {0, 0, width_, height_}; }

    TNotifyEvent OnResize;

protected:
    // Replaces the storage by one of the new size and records that size. Only
    // SetSize calls it.
    virtual void ResizeStorage(int32_t width, int32_t height);
    int32_t width_ = 0;
    int32_t height_ = 0;
};

class TBitmap32 : public TCustomMap {
public:
    TBitmap32() = default;
    TBitmap32(int32_t width, int32_t height) { SetSize(width, height); }
    const char* ClassName() const override { return "TBitmap32"; }

    // Size, pixels and drawing properties of another 32-bit bitmap.
    void Assign(const TPersistent* source) override;
    bool Empty() const override { return TCustomMap::Empty() || !bits_; }

    TColor32* Bits() { return bits_.get(); }
    const TColor32* Bits() const { return bits_.get(); }
    TColor32* ScanLine(int32_t y) { return bits_.get() + size_t(y) * size_t(width_); }
    const TColor32* ScanLine(int32_t y) const { return bits_.get() + size_t(y) * size_t(width_); }

    // Unchecked: callers keep 0 <= x < Width and 0 <= y < Height.
    TColor32 Pixel(int32_t x, int32_t y) const { return ScanLine(y)[x]; }
    void SetPixel(int32_t x, int32_t y, TColor32 c) { ScanLine(y)[x] = c; }
    // The pixel inside the clip rectangle, the outer colour elsewhere.
    TColor32 PixelS(int32_t x, int32_t y) const {
        return PtInRect(clipRect_, {x, y}) ? Pixel(x, y) : outerColor_;
    }
    // Writes only inside the clip rectangle.
    void SetPixelS(int32_t x, int32_t y, TColor32 c) {
        if (PtInRect(clipRect_, {x, y})) SetPixel(x, y, c);
    }

    void Clear(TColor32 color);
    // Fills the rectangle clipped to the clip rectangle and signals a change
    // of the area filled.
    void FillRectS(const TRect& r, TColor32 color);

    TColor32 OuterColor() const { return outerColor_; }
    void SetOuterColor(TColor32 c) { outerColor_ = c; }
    // Always inside the bounds; reset to the bounds by every resize.
    const TRect& ClipRect() const { return clipRect_; }
    void SetClipRect(const TRect& r);
    TDrawMode DrawMode() const { return drawMode_; }
    void SetDrawMode(TDrawMode m);
    TCombineMode CombineMode() const { return combineMode_; }
    void SetCombineMode(TCombineMode m);
    uint8_t MasterAlpha() const { return masterAlpha_; }
    void SetMasterAlpha(uint8_t a);

    // The pixel that results from drawing this bitmap's pixel src over dst,
    // by this bitmap's draw mode, combine mode and master alpha.
    TColor32 CombinePixel(TColor32 src, TColor32 dst) const;

    // Change notification of an area (pixels drawn); Changed() of the whole.
    void Changed(const TRect& area);
    using TNotifiablePersistent::Changed;
    std::function<void(TObject* sender, const TRect& area)> OnAreaChanged;

protected:
    void ResizeStorage(int32_t width, int32_t height) override;

private:
    TLargeArray<TColor32> bits_;
    TColor32 outerColor_ = 0;
    TRect clipRect_;
    TDrawMode drawMode_ = dmOpaque;
    TCombineMode combineMode_ = cmBlend;
    uint8_t masterAlpha_ = 0xFF;
};

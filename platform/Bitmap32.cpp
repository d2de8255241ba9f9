/*
 * Holds the 32-bit pixel arithmetic and the update-counted change notification. BlendReg and
 * MergeReg lay a foreground pixel over a background channel by channel, using division by 255 with
 * rounding; the Ex variants first scale the foreground alpha by a master alpha.
 * TNotifiablePersistent holds back Changed while an update bracket is open. TCustomMap::SetSize
 * calls the virtual ResizeStorage, which TBitmap32 overrides to allocate zeroed pixels and reset
 * the clip rectangle.
 */
#include "platform/Bitmap32.h"

#include "platform/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

TColor32 Color32(TColor c) {
    // ColorToRGB resolves system colours; its result has red in the low byte, so the bytes are
    // split and reordered into ARGB.
    TColor rgb = ColorToRGB(c);
    return Color32(uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16));
}

namespace {
inline uint32_t div255(uint32_t v) {
    // Adding 127 rounds to the nearest value: div255(383) = 510 / 255 = 2, because 383 / 255 is
    // about 1.502.
    return (v + 127) / 255;
}
} // namespace

TColor32 BlendReg(TColor32 f, TColor32 b) {
    uint32_t fa = f >> 24;
    if (fa == 0xFF) return (f & 0x00FFFFFF) | (b & 0xFF000000);
    if (fa == 0) return b;
    uint32_t out = b & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t fc = (f >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
        out |= div255(fc * fa + bc * (255 - fa)) << shift;
    }
    return out;
}

TColor32 MergeReg(TColor32 f, TColor32 b) {
    uint32_t fa = f >> 24;
    if (fa == 0xFF) return f;
    if (fa == 0) return b;
    uint32_t ba = b >> 24;
    if (ba == 0) return f;
    if (ba == 0xFF) return BlendReg(f, b) | 0xFF000000;
    // Both partly transparent: coverage is fa + ba (1 - fa); each channel is
    // the coverage-weighted mean of the two layers.
    uint32_t cover = fa * 255 + ba * (255 - fa); // in 1/255 of alpha units
    // Example: fa 128 and ba 128 give cover = 32640 + 128 × 127 = 48896, and div255 of that is
    // 192.
    uint32_t out = div255(cover) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t fc = (f >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
        uint32_t num = fc * fa * 255 + bc * ba * (255 - fa);
        // Adding cover / 2 rounds the quotient; cover is at least fa × 255, and fa is above 0
        // here, so the division never sees 0.
        out |= ((num + cover / 2) / cover) << shift;
    }
    return out;
}

static TColor32 scaleAlpha(TColor32 f, uint8_t master) {
    // Example: alpha 200 with master 128 gives div255(25600) = 100.
    uint32_t fa = div255((f >> 24) * master);
    return (f & 0x00FFFFFF) | (fa << 24);
}

TColor32 MergeRegEx(TColor32 f, TColor32 b, uint8_t master) {
    return MergeReg(master == 0xFF ? f : scaleAlpha(f, master), b);
}

TColor32 BlendRegEx(TColor32 f, TColor32 b, uint8_t master) {
    return BlendReg(master == 0xFF ? f : scaleAlpha(f, master), b);
}

void TNotifiablePersistent::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        Changed();
    }
}

void TNotifiablePersistent::Changed() {
    if (updateCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    if (OnChange) OnChange(this);
}

void TCustomMap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    ResizeStorage(width, height);
    Changed();
    if (OnResize) OnResize(this);
}

void TCustomMap::ResizeStorage(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
}

void TBitmap32::ResizeStorage(int32_t width, int32_t height) {
    // The old pixels are freed and the size zeroed first, so if allocation throws, the bitmap is
    // left empty rather than with a size its storage lacks.
    bits_.reset();
    width_ = height_ = 0;
    clipRect_ = {};
    size_t count = size_t(width) * size_t(height);
    if (count > 0) {
        bits_ = AllocateLargeArray<TColor32>(count);
        if (!bits_)
            throw Exception(
                Format("Mémoire insuffisante pour une image de %d × %d pixels.", width, height));
        std::memset(bits_.get(), 0, count * sizeof(TColor32));
    }
    width_ = width;
    height_ = height;
    clipRect_ = BoundsRect();
}

void TBitmap32::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TBitmap32*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    // The bracket folds the resize's change and the final Changed into a single notification at
    // EndUpdate.
    BeginUpdate();
    SetSize(other->Width(), other->Height());
    // bits_ is null for a zero-sized source, so the copy is skipped.
    if (bits_)
        std::memcpy(bits_.get(), other->bits_.get(),
                    size_t(width_) * size_t(height_) * sizeof(TColor32));
    outerColor_ = other->outerColor_;
    drawMode_ = other->drawMode_;
    combineMode_ = other->combineMode_;
    masterAlpha_ = other->masterAlpha_;
    Changed();
    EndUpdate();
}

void TBitmap32::Clear(TColor32 color) {
    size_t count = size_t(width_) * size_t(height_);
    std::fill_n(bits_.get(), count, color);
    Changed();
}

void TBitmap32::FillRectS(const TRect& r, TColor32 color) {
    TRect area;
    if (!IntersectRect(area, r, clipRect_)) return;
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        std::fill(ScanLine(y) + area.Left, ScanLine(y) + area.Right, color);
    Changed(area);
}

void TBitmap32::SetClipRect(const TRect& r) {
    // A rectangle wholly outside the bounds leaves an empty clip; the safe accessors then read
    // only the outer colour and write nothing.
    if (!IntersectRect(clipRect_, r, BoundsRect())) clipRect_ = {};
}

void TBitmap32::SetDrawMode(TDrawMode m) {
    if (m != drawMode_) {
        drawMode_ = m;
        Changed();
    }
}

void TBitmap32::SetCombineMode(TCombineMode m) {
    if (m != combineMode_) {
        combineMode_ = m;
        Changed();
    }
}

void TBitmap32::SetMasterAlpha(uint8_t a) {
    if (a != masterAlpha_) {
        masterAlpha_ = a;
        Changed();
    }
}

TColor32 TBitmap32::CombinePixel(TColor32 src, TColor32 dst) const {
    if (drawMode_ == dmOpaque) return src;
    return combineMode_ == cmMerge ? MergeRegEx(src, dst, masterAlpha_)
                                   : BlendRegEx(src, dst, masterAlpha_);
}

void TBitmap32::Changed(const TRect& area) {
    // Inside an update bracket the area is not kept; only a change of the whole bitmap is held for
    // EndUpdate.
    if (UpdateCount() > 0) {
        TNotifiablePersistent::Changed();
        return;
    }
    if (OnAreaChanged)
        OnAreaChanged(this, area);
    else
        Changed();
}

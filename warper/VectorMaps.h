#pragma once
// The displacement mesh: one 16.16 fixed-point vector per pixel, and its
// file format (a Liquify mesh, "*.msh").
#include "platform/Bitmap32.h"
#include "platform/LargeBlock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// 16.16 fixed point: 65536 is one pixel.
using TFixed = int32_t;
constexpr TFixed FixedOne = 65536;

struct TFixedPoint {
    TFixed X;
    TFixed Y;
    friend constexpr bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};

struct TFloatPoint {
    float X;
    float Y;
    friend constexpr bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// round(v * 65536), halves to even, low 32 bits of the 64-bit result. A value
// beyond the 64-bit range (or not a number) gives 0, the low word of the
// integer the processor stores for an invalid conversion.
TFixed FloatToFixed(float v);
constexpr TFixed IntToFixed(int32_t n) {
    return TFixed(uint32_t(n) << 16);
}
constexpr float FixedToFloat(TFixed v) {
    return float(double(v) / 65536.0);
}

// (a * b) >> 16 on the 64-bit product, arithmetic shift, low 32 bits.
constexpr TFixed FixedMultiply(TFixed a, TFixed b) {
    return TFixed((int64_t(a) * int64_t(b)) >> 16);
}
// (a + 32767) >> 16: the nearest integer, an exact half going down.
constexpr int32_t FixedToInteger(TFixed a) {
    return int32_t(uint32_t(a) + 32767u) >> 16;
}
// a + ((b - a) * w) >> 16, w = 0..65535. The difference is taken exactly, so
// the result lies between a and b.
constexpr TFixed CombineFixed(TFixed a, TFixed b, uint32_t w) {
    return TFixed(int64_t(a) + ((int64_t(b) - int64_t(a)) * int64_t(w) >> 16));
}
constexpr TFixedPoint CombineFixedPoints(TFixedPoint a, TFixedPoint b, uint32_t w) {
    return {CombineFixed(a.X, b.X, w), CombineFixed(a.Y, b.Y, w)};
}
// Wrapping sum and difference of 16.16 values.
constexpr TFixed FixedAdd(TFixed a, TFixed b) {
    return TFixed(uint32_t(a) + uint32_t(b));
}
constexpr TFixed FixedSub(TFixed a, TFixed b) {
    return TFixed(uint32_t(a) - uint32_t(b));
}

enum TVectorCombineMode { vcmAdd, vcmReplace, vcmCustom };
class TVectorMap;
using TVectorCombineEvent =
    std::function<void(TVectorMap* sender, const TFixedPoint& f, TFixedPoint& b)>;

class TVectorMap : public TCustomMap {
public:
    TVectorMap() = default;
    TVectorMap(const TVectorMap&) = delete;
    TVectorMap& operator=(const TVectorMap&) = delete;
    const char* ClassName() const override { return "TVectorMap"; }

    bool Empty() const override { return TCustomMap::Empty() || !vectors_; }
    // Every vector to (0, 0); the size stays.
    void Clear();

    // Row-major: cell (x, y) is element x + y * Width.
    TFixedPoint* Vectors() { return vectors_.get(); }
    const TFixedPoint* Vectors() const { return vectors_.get(); }
    // Unchecked: callers keep 0 <= x < Width and 0 <= y < Height.
    TFixedPoint VectorAt(int32_t x, int32_t y) const { return vectors_[index(x, y)]; }
    void SetVectorAt(int32_t x, int32_t y, TFixedPoint v) { vectors_[index(x, y)] = v; }
    bool Inside(int32_t x, int32_t y) const {
        return uint32_t(x) < uint32_t(width_) && uint32_t(y) < uint32_t(height_);
    }
    // (0, 0) outside the map.
    TFixedPoint SafeVectorAt(int32_t x, int32_t y) const {
        return Inside(x, y) ? VectorAt(x, y) : TFixedPoint{0, 0};
    }
    // Bilinear between four cells read safely; X, Y in 16.16.
    TFixedPoint SafeInterpolatedVectorAt(TFixed x, TFixed y) const {
        int32_t ix = x >> 16, iy = y >> 16;
        uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
        TFixedPoint v00, v10, v01, v11;
        if (ix >= 0 && iy >= 0 && ix < width_ - 1 && iy < height_ - 1) {
            const TFixedPoint* p = vectors_.get() + index(ix, iy);
            v00 = p[0];
            v10 = p[1];
            v01 = p[width_];
            v11 = p[width_ + 1];
        } else {
            v00 = SafeVectorAt(ix, iy);
            v10 = SafeVectorAt(ix + 1, iy);
            v01 = SafeVectorAt(ix, iy + 1);
            v11 = SafeVectorAt(ix + 1, iy + 1);
        }
        TFixedPoint bottom = CombineFixedPoints(v01, v11, fx);
        TFixedPoint top = CombineFixedPoints(v00, v10, fx);
        return CombineFixedPoints(top, bottom, fy);
    }
    // Bilinear that repeats the last row and column; (0, 0) outside.
    TFixedPoint InterpolatedVectorAt(TFixed x, TFixed y) const;
    TFloatPoint FloatVectorAt(float x, float y) const;

    // Replaces the map by the file's mesh. On any failure the map is exactly
    // as before: "File not found!", "Bad format - Photoshop .msh expected!"
    // (wrong tag, negative size, a component not finite or of 32768 pixels or
    // more), EInOutError for a file that cannot be read or is shorter than the
    // mesh its header announces.
    void LoadFromFile(const std::string& fileName);
    // The same from bytes in memory (fileName only names them in messages).
    void LoadFromBuffer(const void* data, size_t size, const std::string& fileName = {});
    // Writes the mesh; the file appears only once complete. Afterwards the map
    // holds what the file holds (components through 32-bit floats). A failed
    // write raises EInOutError and changes neither the map nor an older file.
    void SaveToFile(const std::string& fileName);

    TVectorCombineMode VectorCombineMode() const { return combineMode_; }
    void SetVectorCombineMode(TVectorCombineMode mode);
    TVectorCombineEvent OnVectorCombine;

protected:
    // Raises "Can't allocate VectorMap!" (the map then 0 x 0) when the
    // storage cannot be obtained.
    void ResizeStorage(int32_t width, int32_t height) override;

private:
    size_t index(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(width_); }
    template <class ReadFn>
    void load(uint64_t totalSize, ReadFn&& read, const std::string& fileName);

    TLargeArray<TFixedPoint> vectors_;
    TVectorCombineMode combineMode_ = vcmAdd;
};

// Bulk conversions of the mesh file, exposed for the tests of their fast forms.
// Floats (as raw IEEE words) to 16.16 in place; false, with the words left
// half converted, when one is not finite or is 32768 or more in magnitude.
bool MeshFloatsToFixed(uint32_t* words, size_t count);
// 16.16 to the raw IEEE words of value / 65536.
void MeshFixedToFloats(const int32_t* values, uint32_t* words, size_t count);
// Each value replaced by what it reads back as after the float round trip.
void MeshQuantise(int32_t* values, size_t count);

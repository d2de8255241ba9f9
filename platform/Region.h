#pragma once
// A set of pixels of a device: what clipping confines drawing to and what hit
// tests ask. Built from rectangles (right and bottom excluded) or polygons
// filled with the alternate rule, by the rule the canvas fills polygons
// with. The pixel set is kept within 32768 pixels of the origin, which no
// device exceeds; Contains and Bounds also answer beyond it from the exact
// outline. A value type.
#include <memory>
#include <span>

#include "platform/Types.h"

class TRegion {
public:
    TRegion();
    explicit TRegion(const TRect& r);
    // Alternate (even-odd) filling: areas covered twice are outside.
    explicit TRegion(std::span<const TPoint> polygon);
    TRegion(const TRegion& other);
    TRegion(TRegion&& other) noexcept;
    TRegion& operator=(const TRegion& other);
    TRegion& operator=(TRegion&& other) noexcept;
    ~TRegion();

    bool IsEmpty() const;
    bool Contains(TPoint p) const;
    // Smallest rectangle holding every pixel; all zero when empty.
    TRect Bounds() const;
    void Offset(int dx, int dy);
    TRegion Intersected(const TRegion& other) const;
    TRegion Intersected(const TRect& r) const;
    TRegion United(const TRegion& other) const;
    // Same pixels (within the reach of any device).
    bool operator==(const TRegion& other) const;

    struct Data;
    const Data& data() const { return *d_; }

private:
    std::unique_ptr<Data> d_;
};

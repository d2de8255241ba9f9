#pragma once
// The brush weight function and the geometry of the brush outline.
#include "platform/Bitmap32.h"
#include "warper/VectorMaps.h"

#include <functional>
#include <vector>

// 1 at the centre, 0 at and beyond the rim; a = 0 is the straight cone 1 - r,
// towards 1 a flat top with a steep rim, towards -1 a narrow spike.
float PinchFalloff(float r, float a);
// 1 up to r = 1 - f, then falling linearly to 0 at the rim; f <= 0 gives 1.
float FeatherFalloff(float r, float f);

class TGenericBrush : public TObject {
public:
    const char* ClassName() const override { return "TGenericBrush"; }
    float Pressure() const { return pressure_; }
    float Pinch() const { return pinch_; }
    float Feather() const { return feather_; }
    void SetPressure(float x); // clamped to 0..1
    void SetPinch(float x);    // clamped to -1..1
    void SetFeather(float x);  // clamped to 0..1
    // Weight 0..1 at the point of the brush square normalised to -1..1.
    float Weight(float x, float y) const;

private:
    float pressure_ = 1.0f;
    float pinch_ = 0.0f;
    float feather_ = 0.0f;
};

// One dash of the outline, end points in 16.16 control pixels.
struct TOutlineSegment {
    TFixedPoint From;
    TFixedPoint To;
    TColor32 Color;
};

// The dashed circle that shows the brush over the image view, in control
// pixels (it does not follow the view's zoom). It asks for the repaint of the
// exact boxes it leaves and enters through OnInvalidate; the view's layer
// draws OutlineSegments() with anti-aliased lines blended over the picture.
class TBrushLayer : public TObject {
public:
    const char* ClassName() const override { return "TBrushLayer"; }
    TPoint Center() const { return {centerX_, centerY_}; }
    int32_t Radius() const { return radius_; }
    void SetCenter(TPoint p);
    void SetRadius(int32_t r);
    // (x - r, y - r, x + r + 1, y + r + 1)
    static TRect BoxOf(int32_t x, int32_t y, int32_t r);
    // Alternating black and white half-transparent dashes, an even number of
    // them (R + 4 rounded up to even), closing the circle.
    std::vector<TOutlineSegment> OutlineSegments() const;

    std::function<void(const TRect& box)> OnInvalidate;

private:
    void invalidate() const;
    int32_t centerX_ = 0;
    int32_t centerY_ = 0;
    int32_t radius_ = 0;
};

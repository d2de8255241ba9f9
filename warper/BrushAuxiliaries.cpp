/*
 * Computes the brush's weight at a point as a pinch falloff times a feather falloff times the
 * pressure, with each setter clamping its value into range. It also handles the outline circle:
 * TBrushLayer reports the old and the new box through OnInvalidate when its centre or radius
 * changes, and OutlineSegments turns the circle into alternating dashes.
 */
#include "warper/BrushAuxiliaries.h"

#include <algorithm>
#include <cmath>

// Every named value is stored as a 32-bit float; each expression between two
// stores is evaluated in extended precision.

float PinchFalloff(float r, float a) {
    if (!(r > -1.0f) || r >= 1.0f) return 0.0f;
    if (a == 1.0f) return 1.0f;
    if (a == -1.0f) return FloatToFixed(r) == 0 ? 1.0f : 0.0f;
    // The exponent comes from the pinch: a = 0.5 gives e = 2, and r = 0.5 then gives (1 -
    // 0.25)^(1/2) ≈ 0.866; a = -0.5 gives e = 0.5, and r = 0.25 gives 0.5^2 = 0.25; a = 0 gives e
    // = 1, which is 1 - r.
    float e = a > 0.0f ? float(1.0L / (1.0L - a)) : float((long double)a + 1.0L);
    long double re = std::pow((long double)r, (long double)e);
    return float(std::pow(std::fabs(1.0L - std::fabs(re)), 1.0L / e));
}

float FeatherFalloff(float r, float f) {
    if (f <= 0.0f) return 1.0f;
    // With f = 0.25, k = 4: r = 0.9 gives 0.4, and r = 0.5 gives 2, clamped to 1.
    float k = float(1.0L / f);
    return float(std::clamp((1.0L - r) * k, 0.0L, 1.0L));
}

void TGenericBrush::SetPressure(float x) {
    pressure_ = std::clamp(x, 0.0f, 1.0f);
}
void TGenericBrush::SetPinch(float x) {
    pinch_ = std::clamp(x, -1.0f, 1.0f);
}
void TGenericBrush::SetFeather(float x) {
    feather_ = std::clamp(x, 0.0f, 1.0f);
}

float TGenericBrush::Weight(float x, float y) const {
    float r = float(std::sqrt((long double)x * x + (long double)y * y));
    float p = PinchFalloff(r, pinch_);
    float f = FeatherFalloff(r, feather_);
    float w = float((long double)f * p * pressure_);
    return std::clamp(w, 0.0f, 1.0f);
}

TRect TBrushLayer::BoxOf(int32_t x, int32_t y, int32_t r) {
    // Right and bottom are exclusive, so the +1 takes in the pixels on x + r and y + r.
    return {x - r, y - r, x + r + 1, y + r + 1};
}

void TBrushLayer::invalidate() const {
    if (OnInvalidate) OnInvalidate(BoxOf(centerX_, centerY_, radius_));
}

void TBrushLayer::SetCenter(TPoint p) {
    if (p == Center()) return;
    // Repaints the old box before the move and the new box after it.
    invalidate();
    centerX_ = p.X;
    centerY_ = p.Y;
    invalidate();
}

void TBrushLayer::SetRadius(int32_t r) {
    invalidate();
    radius_ = r;
    invalidate();
}

std::vector<TOutlineSegment> TBrushLayer::OutlineSegments() const {
    const long double x = centerX_, y = centerY_, r = radius_;
    int32_t n = radius_ + 4;
    // Radius 5 gives 9, which becomes 10. An even count makes the XOR, which flips the colour on
    // every dash, give the first and last dashes opposite colours where the circle closes.
    if (n % 2 != 0) ++n;
    std::vector<TOutlineSegment> out;
    if (n <= 0) return out;
    const float step = float(2.0L * 3.14159265358979323846264338327950288L / n);
    TFixedPoint pen{FloatToFixed(float(x + r)), FloatToFixed(float(y))};
    TColor32 color = 0xA0FFFFFF;
    out.reserve(size_t(n));
    for (int32_t i = 1; i <= n; ++i) {
        color ^= 0x00FFFFFF;
        long double angle = (long double)i * step;
        TFixedPoint end{FloatToFixed(float(x + r * std::cos(angle))),
                        FloatToFixed(float(y + r * std::sin(angle)))};
        out.push_back({pen, end, color});
        pen = end;
    }
    return out;
}

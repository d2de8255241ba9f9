/*
 * Checks how a brush turns a point into a weight and how its outline layer is drawn and repainted.
 * TGenericBrush takes pressure, pinch and feather, each clamped by its setter, and gives a weight
 * for a point measured against the brush radius. The table traces the cone, plateau and spike
 * shapes that pinch gives and how feather scales them. TBrushLayer draws its outline as
 * alternating dashes round its centre. Through OnInvalidate it reports the box it leaves, then the
 * box it enters.
 */
#include "warper/BrushAuxiliaries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(GenericBrush, WeightFollowsPressurePinchAndFeather) {
    struct {
        float pressure, pinch, feather, x, y, weight;
    } cases[] = {
        {1, 0, 0, 0, 0, 1.0f},
        {1, 0, 0, 0.5f, 0, 0.5f},
        {1, 0, 0, 1, 0, 0.0f},
        {1, 0, 0, 0.8f, 0.8f, 0.0f},
        {0, 0, 0, 0.1f, 0.2f, 0.0f},
        {1, 1, 0, 0.9f, 0.3f, 1.0f},
        {0.5f, 1, 0, 0.5f, 0, 0.5f},
        {1, 1, 0, 1, 0, 0.0f},
        {1, -1, 0, 0, 0, 1.0f},
        {1, -1, 0, 0.01f, 0, 0.0f},
        {1, 0.5f, 0, 0.5f, 0, 0.866025f},
        {1, -0.5f, 0, 0.5f, 0, 0.0857864f},
        {1, 0, 0.5f, 0.25f, 0, 0.75f},
        {1, 0, 0.5f, 0.75f, 0, 0.125f},
    };
    // With pinch 0 the weight falls linearly: at distance 0.5 it is 0.5, and (0.8, 0.8) lies
    // beyond 1. With feather 0.5 at 0.75, the cone's 0.25 times FeatherFalloff(0.75, 0.5) = 0.5
    // gives 0.125. At distance 0.5, pinch 0.5 gives √0.75 ≈ 0.866025 and pinch -0.5 gives (1 −
    // √0.5)² ≈ 0.0857864.
    for (const auto& c : cases) {
        TGenericBrush brush;
        brush.SetPressure(c.pressure);
        brush.SetPinch(c.pinch);
        brush.SetFeather(c.feather);
        EXPECT_NEAR(brush.Weight(c.x, c.y), c.weight, 1e-6f)
            << "pressure " << c.pressure << " pinch " << c.pinch << " feather " << c.feather
            << " at " << c.x << "," << c.y;
    }
}

TEST(GenericBrush, SpikeOfFullNegativePinchIsOneFixedStepWide) {
    // 1/131072 is half of one 1/65536 step. At that distance the full negative pinch still gives
    // 1, a hair beyond it gives 0, and a NaN distance gives 0.
    EXPECT_EQ(PinchFalloff(1.0f / 131072.0f, -1.0f), 1.0f);
    EXPECT_EQ(PinchFalloff(1.0f / 131072.0f + 1e-9f, -1.0f), 0.0f);
    EXPECT_EQ(PinchFalloff(std::nanf(""), 0.0f), 0.0f);
    // With feather 0 the feather factor stays 1 even near the rim.
    EXPECT_EQ(FeatherFalloff(0.9f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(FeatherFalloff(0.75f, 0.5f), 0.5f);
}

TEST(GenericBrush, SettersClampAndDefaultsAreAFullCone) {
    TGenericBrush brush;
    EXPECT_EQ(brush.Pressure(), 1.0f);
    EXPECT_EQ(brush.Pinch(), 0.0f);
    EXPECT_EQ(brush.Feather(), 0.0f);
    brush.SetPressure(1.5f);
    EXPECT_EQ(brush.Pressure(), 1.0f);
    brush.SetPressure(-0.2f);
    EXPECT_EQ(brush.Pressure(), 0.0f);
    brush.SetPinch(-3);
    EXPECT_EQ(brush.Pinch(), -1.0f);
    brush.SetPinch(2);
    EXPECT_EQ(brush.Pinch(), 1.0f);
    brush.SetFeather(7);
    EXPECT_EQ(brush.Feather(), 1.0f);
    brush.SetFeather(-1);
    EXPECT_EQ(brush.Feather(), 0.0f);
}

TEST(BrushLayer, OutlineHasAnEvenNumberOfAlternatingDashesClosingTheCircle) {
    struct {
        int32_t radius;
        size_t segments;
    } cases[] = {{0, 4}, {1, 6}, {2, 6}, {50, 54}, {51, 56}};
    for (const auto& c : cases) {
        TBrushLayer layer;
        layer.SetCenter({100, 60});
        layer.SetRadius(c.radius);
        auto dashes = layer.OutlineSegments();
        ASSERT_EQ(dashes.size(), c.segments) << "radius " << c.radius;
        // Points are 16.16 fixed, so pixel 100 + radius becomes (100 + radius) × 65536, and the
        // first dash starts on the positive X axis of the centre.
        TFixedPoint start{(100 + c.radius) * 65536, 60 * 65536};
        EXPECT_EQ(dashes.front().From, start);
        EXPECT_EQ(dashes.back().To, start) << "the last dash ends where the first starts";
        for (size_t i = 0; i < dashes.size(); ++i) {
            EXPECT_EQ(dashes[i].Color, i % 2 == 0 ? 0xA0000000u : 0xA0FFFFFFu);
            if (i > 0) {
                EXPECT_EQ(dashes[i].From, dashes[i - 1].To);
            }
        }
    }
    // Half way round, the pen stands opposite its start.
    TBrushLayer layer;
    layer.SetRadius(50);
    auto dashes = layer.OutlineSegments();
    // The centre is left at its default. With radius 50, the end of dash 26, the 27th of 54, lies
    // at (-50, 0).
    EXPECT_NEAR(dashes[26].To.X / 65536.0, -50.0, 1e-4);
    EXPECT_NEAR(dashes[26].To.Y / 65536.0, 0.0, 1e-4);
}

TEST(BrushLayer, InvalidatesTheBoxesItLeavesAndEnters) {
    TBrushLayer layer;
    std::vector<TRect> boxes;
    layer.OnInvalidate = [&](const TRect& r) { boxes.push_back(r); };
    layer.SetRadius(10);
    // Each box is the centre ± radius, with the right and bottom edges one past it. The box
    // before, at the default centre, is {0, 0, 1, 1}, and radius 10 at (30, 40) gives {20, 30, 41,
    // 51}. The old box always comes first.
    EXPECT_EQ(boxes, (std::vector<TRect>{{0, 0, 1, 1}, {-10, -10, 11, 11}}));
    boxes.clear();
    layer.SetCenter({30, 40});
    EXPECT_EQ(boxes, (std::vector<TRect>{{-10, -10, 11, 11}, {20, 30, 41, 51}}));
    boxes.clear();
    layer.SetCenter({30, 40});
    EXPECT_TRUE(boxes.empty()) << "the same centre invalidates nothing";
    layer.SetRadius(3);
    EXPECT_EQ(boxes, (std::vector<TRect>{{20, 30, 41, 51}, {27, 37, 34, 44}}))
        << "shrinking repaints the old, larger box";
}

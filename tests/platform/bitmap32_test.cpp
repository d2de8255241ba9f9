/*
 * Checks the 32-bit bitmap's pixel arithmetic and bookkeeping, with colours written as 0xAARRGGBB.
 * MergeReg, BlendReg and MergeRegEx combine two pixels by alpha, and CombinePixel picks its rule
 * from the draw mode, combine mode and master alpha. Clipped reads and writes fall back to the
 * outer colour. A fill signals the area it covered, and BeginUpdate and EndUpdate hold change
 * events back. The last tests cover what Assign copies and the round trip through QImage.
 */
#include "platform/Bitmap32.h"
#include "platform/Bitmap32Qt.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Bitmap32, MergeAndBlendCombineByAlpha) {
    struct {
        TColor32 f, b, merged;
    } cases[] = {
        {0xFF102030, 0xFFFFFFFF, 0xFF102030}, // opaque replaces
        {0x00102030, 0xFF405060, 0xFF405060}, // transparent keeps
        {0x80FF0000, 0xFF0000FF, 0xFF80007F}, // half over opaque
        {0x80FF0000, 0x000000FF, 0x80FF0000}, // over nothing: itself
        {0x80FF0000, 0x800000FF, 0xC0AA0055}, // two halves: coverage 3/4
    };
    // The halves case blends 0x80 red at weight 1/2 and 0x80 blue at 1/2 times 1/2. Coverage is
    // 3/4 (0xC0), and the red to blue weights of 2:1 give 0xAA and 0x55.
    for (const auto& c : cases)
        EXPECT_EQ(MergeReg(c.f, c.b), c.merged) << std::hex << c.f << " over " << c.b;
    // The colour is the same half-over mix as above, but BlendReg keeps the back alpha 0x40
    // instead of merging coverage.
    EXPECT_EQ(BlendReg(0x80FF0000, 0x400000FF), 0x4080007Fu) << "blending keeps the back alpha";
    EXPECT_EQ(MergeRegEx(0xFFFF0000, 0xFF0000FF, 0x80), 0xFF80007Fu) << "master alpha halves";
    EXPECT_EQ(Color32(clRed), 0xFFFF0000u);
}

TEST(Bitmap32, DrawModeDecidesHowAPixelLandsOnAnother) {
    TBitmap32 b(1, 1);
    // The default draw mode copies the source pixel even when it is fully transparent.
    EXPECT_EQ(b.CombinePixel(0x00123456, 0xFFFFFFFF), 0x00123456u) << "opaque mode copies";
    b.SetDrawMode(dmBlend);
    b.SetCombineMode(cmMerge);
    EXPECT_EQ(b.CombinePixel(0x00123456, 0xFFFFFFFF), 0xFFFFFFFFu);
    b.SetMasterAlpha(0);
    // A master alpha of 0 leaves the source no weight, so the back pixel stays as it was.
    EXPECT_EQ(b.CombinePixel(0xFF123456, 0xFF000000), 0xFF000000u);
}

TEST(Bitmap32, SafeAccessUsesTheClipRectangleAndTheOuterColour) {
    TBitmap32 b(4, 3);
    b.Clear(0xFF00FF00);
    b.SetOuterColor(0x11223344);
    EXPECT_EQ(b.PixelS(3, 2), 0xFF00FF00u);
    EXPECT_EQ(b.PixelS(4, 0), 0x11223344u);
    EXPECT_EQ(b.PixelS(-1, 1), 0x11223344u);
    b.SetClipRect({1, 1, 10, 10});
    // The requested clip is cut down to the 4 x 3 bounds.
    EXPECT_EQ(b.ClipRect(), (TRect{1, 1, 4, 3})) << "kept inside the bounds";
    EXPECT_EQ(b.PixelS(0, 1), 0x11223344u);
    // (0,0) lies outside the clip, so this safe write is dropped.
    b.SetPixelS(0, 0, 0);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF00FF00u);
    b.SetSize(5, 5);
    EXPECT_EQ(b.ClipRect(), (TRect{0, 0, 5, 5})) << "a resize resets the clip rectangle";
    EXPECT_EQ(b.Pixel(4, 4), 0u) << "and zeroes the pixels";
}

TEST(Bitmap32, FillSignalsTheAreaItFilled) {
    TBitmap32 b(10, 10);
    std::vector<TRect> areas;
    b.OnAreaChanged = [&](TObject*, const TRect& r) { areas.push_back(r); };
    b.FillRectS({-5, 8, 3, 20}, 0xFFABCDEF);
    // The fill is cut to the 10 x 10 bitmap, and its right edge is exclusive: column 3 stays 0.
    EXPECT_EQ(areas, (std::vector<TRect>{{0, 8, 3, 10}}));
    EXPECT_EQ(b.Pixel(2, 9), 0xFFABCDEFu);
    EXPECT_EQ(b.Pixel(3, 9), 0u);
    b.FillRectS({20, 20, 30, 30}, 1);
    EXPECT_EQ(areas.size(), 1u) << "nothing filled, nothing signalled";

    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    b.BeginUpdate();
    b.Clear(0);
    b.SetDrawMode(dmBlend);
    EXPECT_EQ(changes, 0);
    b.EndUpdate();
    EXPECT_EQ(changes, 1) << "held back and fired once";
}

TEST(Bitmap32, AssignCopiesPixelsAndDrawingProperties) {
    TBitmap32 a(3, 2);
    a.SetPixel(2, 1, 0x80112233);
    a.SetOuterColor(0x01020304);
    a.SetDrawMode(dmBlend);
    a.SetCombineMode(cmMerge);
    TBitmap32 b;
    b.Assign(&a);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(2, 1), 0x80112233u);
    EXPECT_EQ(b.OuterColor(), 0x01020304u);
    EXPECT_EQ(b.DrawMode(), dmBlend);
    EXPECT_EQ(b.CombineMode(), cmMerge);
    TPersistent other;
    EXPECT_THROW(b.Assign(&other), EConvertError);
}

TEST(Bitmap32, QImageRoundTripKeepsStraightAlpha) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, 0xFF102030);
    image.setPixel(2, 1, 0x80FF8040);
    TBitmap32 b;
    AssignQImage(b, image);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(b.Pixel(2, 1), 0x80FF8040u);
    QImage back = Bitmap32ToQImage(b);
    EXPECT_EQ(back.format(), QImage::Format_ARGB32);
    EXPECT_EQ(back.pixel(2, 1), 0x80FF8040u);
    EXPECT_EQ(back, image.convertToFormat(QImage::Format_ARGB32));

    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(QColor(1, 2, 3));
    AssignQImage(b, rgb);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF010203u);
    AssignQImage(b, QImage());
    EXPECT_TRUE(b.Empty());
}

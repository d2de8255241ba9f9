/*
 * Checks that rendering a picture through a vector map shows, at each view pixel, the source its
 * vector points at. That sample is blended or copied by the picture's draw mode and clipped to the
 * given rectangle and the view's own. RemapLoop runs comparisons once per inner loop that
 * UseRemapRowsPath accepts and puts the starting loop back afterwards. Each comparison holds
 * TRemapTransformation against TPlainRemap on identical random maps. Further tests cover choosing
 * the loop by name and from the environment at start, the checks made before rendering, the
 * reverse mappings in each number type, and clearing the alpha of a rectangle's frame.
 */
#include "WarpFixtures.h"
#include "warper/RemapRows.h"
#include "warper/Transforms.h"

#include "TestSupport.h"
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {
// The same mapping seen through a derived class: rendered one reverse
// mapping per pixel, the straightforward form the fast path must equal.
class TPlainRemap : public TRemapTransformation {};

// The map takes the picture's size and both rectangles take its bounds, so a zero vector maps
// every pixel onto itself.
template <class T> void SetUpWarp(T& warp, const TBitmap32& picture) {
    warp.VectorMap().SetSizeFrom(picture);
    warp.SetSrcRect(FloatRect(picture.BoundsRect()));
    warp.SetMappingRect(FloatRect(picture.BoundsRect()));
}

// Runs a test once per inner loop, with that loop in use (each must equal the
// plain one); a loop this processor lacks is reported as skipped. The loop
// chosen at start is put back afterwards.
class RemapLoop : public testing::TestWithParam<RemapRowsPath> {
protected:
    void SetUp() override {
        if (!UseRemapRowsPath(GetParam()))
            GTEST_SKIP() << "this processor lacks the loop " << RemapRowsPathName(GetParam());
    }
    void TearDown() override { UseRemapRowsPath(chosen_); }

private:
    // Read when the fixture is built, before SetUp switches loops, so TearDown has the original to
    // put back.
    RemapRowsPath chosen_ = CurrentRemapRowsPath();
};

TBitmap32 Photograph(int32_t w, int32_t h) {
    TBitmap32 b = CoordinateBitmap(w, h);
    // Outer colour 0 makes samples outside the picture fully transparent. With blend drawing they
    // leave the view as it was, as the vector at (12, 5) below shows.
    b.SetOuterColor(0);
    b.SetDrawMode(dmBlend);
    b.SetCombineMode(cmMerge);
    return b;
}

} // namespace

TEST(RemapTransformation, ZeroMapReproducesThePhotographPixelForPixel) {
    for (auto [w, h] : {std::pair{2, 2}, {37, 23}, {300, 7}}) {
        TBitmap32 photo = Photograph(w, h);
        TRemapTransformation warp;
        SetUpWarp(warp, photo);
        TBitmap32 view(w, h);
        // The view starts in another colour, so any pixel the render skipped would fail the
        // comparison.
        view.Clear(0xFF123456);
        TransformBitmap(view, photo, warp);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(view.Pixel(x, y), photo.Pixel(x, y))
                    << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(RemapTransformation, EachPixelShowsTheSourceItsVectorPointsAt) {
    TBitmap32 photo = Photograph(40, 30);
    TRemapTransformation warp;
    SetUpWarp(warp, photo);
    TVectorMap& map = warp.VectorMap();
    // Vectors are in 16.16 pixels. {3 × 65536, 0} at (10, 5) shows source (13, 5), and {-2, 4}
    // pixels at (11, 5) shows (9, 9).
    map.SetVectorAt(10, 5, {3 * 65536, 0});
    map.SetVectorAt(11, 5, {-2 * 65536, 4 * 65536});
    map.SetVectorAt(12, 5, {-50 * 65536, 0}); // outside the photograph
    map.SetVectorAt(0, 0, {0, 0});
    TBitmap32 view(40, 30);
    view.Clear(0xFF010203);
    TransformBitmap(view, photo, warp);
    EXPECT_EQ(view.Pixel(10, 5), photo.Pixel(13, 5));
    EXPECT_EQ(view.Pixel(11, 5), photo.Pixel(9, 9));
    EXPECT_EQ(view.Pixel(12, 5), 0xFF010203u) << "a transparent sample leaves the pixel";
    // (13, 5) keeps its zero vector and so shows its own source pixel.
    EXPECT_EQ(view.Pixel(13, 5), photo.Pixel(13, 5));
}

TEST(RemapTransformation, TransparentAndHalfTransparentSamplesMergeOverTheView) {
    TBitmap32 photo = Photograph(4, 4);
    photo.SetPixel(1, 1, 0x00FFFFFF);
    photo.SetPixel(2, 1, 0x80FF0000);
    TRemapTransformation warp;
    SetUpWarp(warp, photo);
    TBitmap32 view(4, 4);
    view.Clear(0xFF0000FF);
    TransformBitmap(view, photo, warp);
    // Blend leaves the view where alpha is 0. At alpha 0x80, red and blue share the result about
    // evenly, giving 0xFF80007F.
    EXPECT_EQ(view.Pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(view.Pixel(2, 1), MergeReg(0x80FF0000, 0xFF0000FF));
    EXPECT_EQ(view.Pixel(2, 1), 0xFF80007Fu);
    photo.SetDrawMode(dmOpaque);
    TransformBitmap(view, photo, warp);
    EXPECT_EQ(view.Pixel(1, 1), 0x00FFFFFFu) << "opaque drawing copies even transparent samples";
}

TEST(RemapTransformation, RenderingIsClippedAndSignalsTheRenderedRectangle) {
    TBitmap32 photo = Photograph(20, 20);
    TRemapTransformation warp;
    SetUpWarp(warp, photo);
    TBitmap32 view(20, 20);
    view.Clear(0xFFFFFFFF);
    std::vector<TRect> changes;
    view.OnAreaChanged = [&](TObject*, const TRect& r) { changes.push_back(r); };
    // The clip {5, 6, 8, 30} is cut to the 20 × 20 view, leaving {5, 6, 8, 20}, and a single
    // OnAreaChanged reports exactly that.
    TransformBitmapRect(view, photo, warp, {5, 6, 8, 30});
    EXPECT_EQ(changes, (std::vector<TRect>{{5, 6, 8, 20}}));
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            bool inside = x >= 5 && x < 8 && y >= 6;
            ASSERT_EQ(view.Pixel(x, y), inside ? photo.Pixel(x, y) : 0xFFFFFFFFu) << x << "," << y;
        }
    changes.clear();
    TransformBitmapRect(view, photo, warp, {30, 30, 40, 40});
    EXPECT_TRUE(changes.empty()) << "a clip rectangle outside the view draws and signals nothing";
    // The view's own clip rectangle bounds TransformBitmap in the same way.
    view.SetClipRect({0, 0, 3, 3});
    TransformBitmap(view, photo, warp);
    EXPECT_EQ(changes, (std::vector<TRect>{{0, 0, 3, 3}}));
}

TEST_P(RemapLoop, FastRenderingEqualsThePerPixelMappingOnRandomMaps) {
    struct {
        int32_t w, h, maxPixels;
        TRect clip;
        TDrawMode mode;
        float scaleX, scaleY;
        bool halfPixels = false; // unit scales and vectors on half pixels: exact ties
    } cases[] = {
        {64, 48, 6, {0, 0, 64, 48}, dmBlend, 1, 1},
        {40, 40, 5, {0, 0, 40, 40}, dmBlend, 1, 1, true},
        {41, 23, 9, {0, 0, 41, 23}, dmOpaque, -1, 2, true},
        {61, 37, 80, {-5, 3, 50, 90}, dmBlend, 1, 1},
        {33, 29, 16383, {0, 0, 33, 29}, dmBlend, 1, 1},
        {45, 20, 32767, {1, 1, 44, 19}, dmOpaque, 1, 1},
        {50, 50, 12, {0, 0, 50, 50}, dmBlend, 0.5f, -1.75f},
        {17, 90, 40, {2, 0, 17, 90}, dmOpaque, 3, 1},
        // Frames beyond the caches take the streaming stores.
        {1031, 1030, 20, {0, 0, 1031, 1030}, dmBlend, 1, 1},
        {1100, 1000, 4, {3, 1, 1099, 1000}, dmOpaque, 1, 1},
    };
    {
        // The seed feeds both the random picture and the random map of each case, and it names the
        // case in a failure message.
        uint32_t seed = 1;
        for (const auto& c : cases) {
            TBitmap32 photo = Photograph(c.w, c.h);
            photo.SetDrawMode(c.mode);
            std::mt19937 rng(seed);
            for (int k = 0; k < c.w * c.h / 5; ++k) // some transparent and half-transparent pixels
                photo.SetPixel(int32_t(rng() % uint32_t(c.w)), int32_t(rng() % uint32_t(c.h)),
                               (rng() % 2 ? 0x00000000u : uint32_t(rng() % 255) << 24) |
                                   (rng() & 0xFFFFFF));
            // Narrows the part of the source the renderer may read; both transformations see the
            // same clip.
            photo.SetClipRect({1, 2, c.w - 1, c.h});
            TRemapTransformation fast;
            TPlainRemap plain;
            SetUpWarp(fast, photo);
            SetUpWarp(plain, photo);
            FillRandom(fast.VectorMap(), seed, c.maxPixels);
            if (c.halfPixels) {
                TFloatRect unit{0, 0, float(c.w - 1), float(c.h - 1)};
                for (TRemapTransformation* t : {static_cast<TRemapTransformation*>(&fast),
                                                static_cast<TRemapTransformation*>(&plain)}) {
                    t->SetSrcRect(unit);
                    t->SetMappingRect(unit);
                }
                TFixedPoint* v = fast.VectorMap().Vectors();
                // Clearing the low 15 bits leaves multiples of 32768, which are half pixels:
                // 0x1C000 (1.75) becomes 0x18000 (1.5). Rounding then meets exact ties.
                for (int32_t k = 0; k < c.w * c.h; ++k)
                    v[k] = {v[k].X & ~0x7FFF, v[k].Y & ~0x7FFF};
            }
            // The copy is made after the masking, so both transformations render the very same
            // vectors.
            std::copy_n(fast.VectorMap().Vectors(), c.w * c.h, plain.VectorMap().Vectors());
            fast.SetScale(c.scaleX, c.scaleY);
            plain.SetScale(c.scaleX, c.scaleY);
            // Both destinations start identical, so blended pixels meet the same content beneath
            // them.
            TBitmap32 a = CoordinateBitmap(c.w, c.h, 0x11), b = CoordinateBitmap(c.w, c.h, 0x11);
            TransformBitmapRect(a, photo, fast, c.clip);
            TransformBitmapRect(b, photo, plain, c.clip);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y))
                        << "case " << seed << " at " << x << "," << y;
            ++seed;
        }
    }
}

TEST_P(RemapLoop, ADestinationBeyondTheMapReadsNoVectorOutsideIt) {
    TBitmap32 photo = Photograph(10, 10);
    TRemapTransformation warp;
    SetUpWarp(warp, photo);
    // The map is sized from the picture first, so the rectangles span 10 × 10, and is then cut to
    // 4 × 3 cells. Seed 9 gives the plain transformation an identical map.
    warp.VectorMap().SetSize(4, 3);
    FillRandom(warp.VectorMap(), 9, 2);
    // Cells beyond the map count as zero vectors; the scales still span the map.
    TPlainRemap plain;
    SetUpWarp(plain, photo);
    plain.VectorMap().SetSize(4, 3);
    FillRandom(plain.VectorMap(), 9, 2);
    TBitmap32 expected(10, 10);
    TransformBitmap(expected, photo, plain);
    TBitmap32 view(10, 10);
    TransformBitmap(view, photo, warp);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(view.Pixel(x, y), expected.Pixel(x, y));
}

// Names each instance after its loop. Loops this processor lacks are still instantiated and then
// skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(EachLoop, RemapLoop, testing::ValuesIn(kRemapRowsPaths),
                         [](const testing::TestParamInfo<RemapRowsPath>& info) {
                             return std::string(RemapRowsPathName(info.param));
                         });

// The rule without a setting: the widest loop this processor has.
RemapRowsPath WidestLoop() {
    // Walks kRemapRowsPaths in order and keeps the last available entry, so the answer follows
    // that array's order. It gives Plain when no other entry is reported available.
    RemapRowsPath widest = RemapRowsPath::Plain;
    for (RemapRowsPath path : kRemapRowsPaths)
        if (RemapRowsPathAvailable(path)) widest = path;
    return widest;
}

TEST(RemapLoopSetting, NamesALoopThisProcessorHasOrFallsBackToTheRuleWithAWarning) {
    std::string warning;
    // The same warning string is reused, so each call has to leave it empty when there is nothing
    // to report.
    EXPECT_EQ(ChooseRemapRowsPath(nullptr, warning), WidestLoop());
    EXPECT_EQ(warning, "");
    EXPECT_EQ(ChooseRemapRowsPath("", warning), WidestLoop());
    EXPECT_EQ(warning, "");
    // Names match in any letter case.
    EXPECT_EQ(ChooseRemapRowsPath("PLAIN", warning), RemapRowsPath::Plain) << "any case";
    EXPECT_EQ(warning, "");
    for (RemapRowsPath path : kRemapRowsPaths) {
        SCOPED_TRACE(RemapRowsPathName(path));
        const bool available = RemapRowsPathAvailable(path);
        // An available loop is taken as named, with no warning. An unavailable one falls back to
        // WidestLoop and warns.
        EXPECT_EQ(ChooseRemapRowsPath(RemapRowsPathName(path), warning),
                  available ? path : WidestLoop());
        EXPECT_EQ(warning.empty(), available) << warning;
        if (!available) {
            EXPECT_NE(warning.find("n'a pas cette boucle"), std::string::npos);
        }
    }
    // An unknown name warns with the variable and its value, and names the loop used instead.
    EXPECT_EQ(ChooseRemapRowsPath("sse3", warning), WidestLoop());
    EXPECT_NE(warning.find("GRIMASKA_REMAP_LOOP=sse3 : boucle inconnue"), std::string::npos)
        << warning;
    EXPECT_NE(warning.find(std::string("boucle ") + RemapRowsPathName(WidestLoop()) + " utilisée"),
              std::string::npos)
        << warning;
}

// The environment variable is read once, when the program starts: the test
// program runs itself with it set and this test, told so, prints the loop in use.
TEST(RemapLoopSetting, TheEnvironmentVariableChoosesTheLoopAtStart) {
    // Set only in the child process this test starts. The child then just prints the loop chosen
    // at start and returns.
    if (std::getenv("GRIMASKA_REMAP_LOOP_PROBE")) {
        std::printf("loop in use: %s\n", RemapRowsPathName(CurrentRemapRowsPath()));
        return;
    }
    // "avx2" expects AVX2 only where it is available; otherwise it expects the widest loop and a
    // warning.
    struct Case {
        const char* setting;
        RemapRowsPath expected;
        bool warns;
    } cases[] = {{"plain", RemapRowsPath::Plain, false},
                 {"nonsense", WidestLoop(), true},
                 {"avx2", RemapRowsPathAvailable(RemapRowsPath::AVX2) ? RemapRowsPath::AVX2
                                                                      : WidestLoop(),
                  !RemapRowsPathAvailable(RemapRowsPath::AVX2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GRIMASKA_REMAP_LOOP"), QString::fromUtf8(c.setting));
        env.insert(QStringLiteral("GRIMASKA_REMAP_LOOP_PROBE"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        // The program reruns itself through the Linux /proc/self/exe link. It is filtered to this
        // single test, with the setting and the probe flag in its environment.
        run.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                  {QStringLiteral("--gtest_filter=RemapLoopSetting."
                                  "TheEnvironmentVariableChoosesTheLoopAtStart")});
        // Waits up to 60000 ms for the child to finish.
        ASSERT_TRUE(run.waitForFinished(60000));
        const std::string out = run.readAllStandardOutput().toStdString();
        const std::string err = run.readAllStandardError().toStdString();
        EXPECT_NE(out.find(std::string("loop in use: ") + RemapRowsPathName(c.expected) + "\n"),
                  std::string::npos)
            << out;
        // The warning goes to standard error and names the variable. A second occurrence after the
        // first would mean it was printed more than once.
        const auto first = err.find("GRIMASKA_REMAP_LOOP=");
        EXPECT_EQ(first != std::string::npos, c.warns) << err;
        if (c.warns) {
            EXPECT_EQ(err.find("GRIMASKA_REMAP_LOOP=", first + 1), std::string::npos)
                << "warned once: " << err;
        }
    }
}

TEST(RemapTransformation, PreparationChecksItsRectanglesAndTheMeshSize) {
    TBitmap32 photo = Photograph(8, 8);
    TBitmap32 view(8, 8);
    TRemapTransformation warp;
    // A new transformation stays unprepared until a render prepares it.
    EXPECT_FALSE(warp.Prepared());
    // Rendering checks SrcRect first, then MappingRect, and each raises its own message.
    EXPECT_EQ(MessageOf([&] { TransformBitmap(view, photo, warp); }), "SrcRect is empty!");
    warp.SetSrcRect({0, 0, 8, 8});
    EXPECT_EQ(MessageOf([&] { TransformBitmap(view, photo, warp); }), "MappingRect is empty!");
    warp.SetMappingRect({0, 0, 8, 8});
    for (auto [w, h] : {std::pair{1, 8}, {8, 1}, {1, 1}}) {
        // A map needs at least 2 cells each way. 1 × 8, 8 × 1 and 1 × 1 all raise and leave it
        // unprepared.
        warp.VectorMap().SetSize(w, h);
        EXPECT_NE(MessageOf([&] { TransformBitmap(view, photo, warp); }).find("2 × 2"),
                  std::string::npos);
        EXPECT_FALSE(warp.Prepared());
    }
    warp.VectorMap().SetSize(8, 8);
    TransformBitmap(view, photo, warp);
    EXPECT_TRUE(warp.Prepared());
    warp.SetScale(1, 1);
    EXPECT_FALSE(warp.Prepared()) << "setting the same scaling again still clears it";
    // Terms is held by reference and read after the next render, which fills it again.
    const auto& t = warp.Terms();
    TransformBitmap(view, photo, warp);
    // An 8-cell map over an 8-pixel rectangle gives DstScale.X of 7/8, and SrcScale.X is its
    // reciprocal. With scale 1, the combined Y scale equals DstScale.Y.
    EXPECT_EQ(t.DstScale.X, FloatToFixed(7.0f / 8.0f));
    EXPECT_EQ(t.SrcScale.X, FloatToFixed(1.0f / (7.0f / 8.0f)));
    EXPECT_EQ(t.CombinedScale.Y, t.DstScale.Y);
}

TEST(RemapTransformation, ReverseMappingsInEachNumberType) {
    TBitmap32 photo = Photograph(9, 9);
    TRemapTransformation warp;
    SetUpWarp(warp, photo);
    warp.VectorMap().SetVectorAt(4, 4, {2 * 65536, -65536});
    warp.VectorMap().SetVectorAt(5, 4, {4 * 65536, -65536});
    // An integer point adds the vector of its cell: (4, 4) plus {2, -1} is (6, 3).
    EXPECT_EQ(warp.ReversePoint(TPoint{4, 4}), (TPoint{6, 3}));
    // Half way between (4, 4) with {2, -1} and (5, 4) with {4, -1}, the vector is {3, -1}. So x
    // 4.5 maps to 7.5 and y 4 maps to 3.
    TFixedPoint f = warp.ReversePoint(TFixedPoint{4 * 65536 + 32768, 4 * 65536});
    EXPECT_NEAR(f.X / 65536.0, 4.5 + 3.0, 0.01);
    EXPECT_NEAR(f.Y / 65536.0, 3.0, 0.01);
    TFloatPoint p = warp.ReversePoint(TFloatPoint{4.5f, 4.0f});
    EXPECT_NEAR(p.X, 7.5f, 0.01f);
    EXPECT_NEAR(p.Y, 3.0f, 0.01f);
    EXPECT_FALSE(warp.HasBounds());
    // Without bounds, the transformation reports ±2147483647 on every side.
    EXPECT_EQ(warp.Bounds(), (TRect{-2147483647, -2147483647, 2147483647, 2147483647}));
    EXPECT_EQ(MessageOf([&] {
                  warp.ForwardPoint(TPoint{1, 1});
              }),
              "Forward transformation is not implemented in TRemapTransformation.");
    // The float forward variant raises the same ETransformNotImplemented.
    EXPECT_THROW(warp.ForwardPoint(TFloatPoint{1, 1}), ETransformNotImplemented);

    TTransformation base;
    EXPECT_TRUE(base.HasBounds());
    // Base bounds round the source corners half to even: 0.5 → 0, 1.5 → 2, 2.5 → 2, -0.5 → -0. The
    // inverted rectangle is kept as given.
    base.SetSrcRect({0.5f, 1.5f, 2.5f, -0.5f});
    EXPECT_EQ(base.Bounds(), (TRect{0, 2, 2, -0})) << "halves go to the even neighbour";
    EXPECT_EQ(MessageOf([&] {
                  base.ReversePoint(TPoint{1, 1});
              }),
              "Reverse transformation is not implemented in TTransformation.");
}

TEST(MakeBorderTransparent, ClearsTheAlphaOfTheFrameOnly) {
    TBitmap32 b(5, 4);
    b.Clear(0xFF112233);
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    MakeBorderTransparent(b, b.BoundsRect());
    // The whole frame is cleared under a single OnChange.
    EXPECT_EQ(changes, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // The frame is the outer ring of the rectangle: columns 0 and 4, rows 0 and 3.
            bool frame = x == 0 || y == 0 || x == 4 || y == 3;
            // Only the alpha byte is cleared; the colour bytes stay.
            EXPECT_EQ(b.Pixel(x, y), frame ? 0x00112233u : 0xFF112233u) << x << "," << y;
        }

    TBitmap32 one(1, 1);
    one.Clear(0xFFABCDEF);
    MakeBorderTransparent(one, one.BoundsRect());
    // A 1 × 1 rectangle is all frame.
    EXPECT_EQ(one.Pixel(0, 0), 0x00ABCDEFu);

    changes = 0;
    b.Clear(0xFF112233);
    changes = 0;
    MakeBorderTransparent(b, {10, 10, 20, 20});
    EXPECT_EQ(changes, 0) << "a rectangle outside changes and signals nothing";
    EXPECT_EQ(b.Pixel(0, 0), 0xFF112233u);
    // The frame comes from the rectangle as given and is then cut to the bitmap. {3, -2, 9, 2} has
    // its left edge at x 3 and its bottom edge at y 1, so (3, 0) and (4, 1) are cleared while (2,
    // 0), outside it, stays.
    MakeBorderTransparent(b, {3, -2, 9, 2});
    EXPECT_EQ(b.Pixel(3, 0), 0x00112233u);
    EXPECT_EQ(b.Pixel(4, 1), 0x00112233u);
    EXPECT_EQ(b.Pixel(2, 0), 0xFF112233u);
}

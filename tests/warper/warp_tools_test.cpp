/*
 * Tests the warp tools: tool functions that change a polar radius or angle, the brush meshes a
 * session builds from its gauges, size and tool, the fixed-point move factor, and the composition
 * of a brush mesh into the session's vector map. A session is prepared as the window does, with
 * gauges, size and tool set and then BrushChanged. A stroke is one BeginStroke followed by
 * ApplyBrush calls, each of which composes the active mesh into the warp map and re-renders that
 * square of a view bitmap. Further tests cover picture and snapshot size checks, the preview grid
 * and the checkerboard.
 */
#include "WarpFixtures.h"
#include "warper/RemapRows.h"
#include "warper/WarpTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include "TestSupport.h"

namespace {
// The window's start: gauges pressure 50, pinch 0, feather 12, parameter 20.
void StartLikeTheWindow(TWarpSession& s, int size, int tool) {
    // Size and Tool are set after the gauges and before BrushChanged, so the meshes rebuilt there
    // use all of them.
    s.SetBrushGauges(50, 0, 12);
    s.Size = size;
    s.Tool = tool;
    // The mesh and scratch checks in the tests below depend on this rebuild; without it the meshes
    // would not match the size and tool just set.
    s.BrushChanged();
}

} // namespace

// Worked values: zoom in with r 0.5 and parameter 0.8 gives 0.5 - 0.1 × 0.6 = 0.44, and zoom out
// gives 0.56. The twirls add or subtract the parameter from theta: 1 + 0.25 = 1.25, then 1.25 -
// 0.5 = 0.75.
TEST(WarpTools, ToolFunctionsAndParameters) {
    float r = 0.5f, theta = 1.0f;
    ToolZoomIn(r, theta, 0.8f);
    EXPECT_FLOAT_EQ(r, 0.5f - 0.1f * (1 - 0.5f * 0.8f));
    r = 0.5f;
    ToolZoomOut(r, theta, 0.8f);
    EXPECT_FLOAT_EQ(r, 0.5f + 0.1f * (1 - 0.5f * 0.8f));
    ToolTwirlPlus(r, theta, 0.25f);
    EXPECT_FLOAT_EQ(theta, 1.25f);
    ToolTwirlMinus(r, theta, 0.5f);
    EXPECT_FLOAT_EQ(theta, 0.75f);
    // The move tool has no stroke function, since its strokes go through MoveFactor, and its
    // preview uses the no-op.
    EXPECT_EQ(StrokeToolFunction(0, wtMove), nullptr);
    EXPECT_EQ(PreviewToolFunction(1, wtMove), &ToolNoop);
    EXPECT_EQ(StrokeToolFunction(0, wtZoom), &ToolZoomIn);
    EXPECT_EQ(StrokeToolFunction(1, wtZoom), &ToolZoomOut);
    EXPECT_EQ(StrokeToolFunction(0, wtTwirl), &ToolTwirlPlus);
    EXPECT_EQ(StrokeToolFunction(1, wtTwirl), &ToolTwirlMinus);
    // The same position 20 gives 0.8 for zoom but 0.2 for twirl; for move, 35 gives 0.35.
    EXPECT_FLOAT_EQ(ToolParameter(wtZoom, 20), 0.8f);
    EXPECT_FLOAT_EQ(ToolParameter(wtTwirl, 20), 0.2f);
    EXPECT_FLOAT_EQ(ToolParameter(wtMove, 35), 0.35f);
}

// For the move tool both meshes hold the brush weight itself in both components, sampled with u
// and v running from -1 to 1 across the square.
TEST(WarpTools, MoveBrushMeshHoldsTheWeightOnAFiveByFiveGrid) {
    TWarpSession s;
    StartLikeTheWindow(s, 5, wtMove);
    const float coords[5] = {-1, -0.5f, 0, 0.5f, 1}; // u and v across the square
    for (int m = 0; m < 2; ++m)
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) {
                // Weights are stored in 16.16 fixed point, where 65536 stands for 1.
                TFixed w = FloatToFixed(s.Brush().Weight(coords[i], coords[j]));
                ASSERT_EQ(s.BrushMesh(m).VectorAt(i, j), (TFixedPoint{w, w})) << i << "," << j;
            }
    // The centre cell holds 0.5, the pressure of 50 set by StartLikeTheWindow.
    EXPECT_EQ(s.BrushMesh(0).VectorAt(2, 2), (TFixedPoint{32768, 32768}));
    EXPECT_EQ(s.ScratchMesh().Width(), 5);
}

// With size 41 the centre is cell (20, 20), so cell (30, 20) lies 10 cells to its right on the
// centre row.
TEST(WarpTools, ZoomAndTwirlMeshesPointOppositeWaysForTheTwoButtons) {
    TWarpSession s;
    StartLikeTheWindow(s, 41, wtZoom);
    // Right of the centre: the left button (enlarge) samples nearer the
    // centre, the right button (shrink) farther out.
    TFixedPoint in = s.BrushMesh(0).VectorAt(30, 20), out = s.BrushMesh(1).VectorAt(30, 20);
    // Mesh 0 points back towards the centre (negative X) and mesh 1 points away from it; on the
    // centre row neither has a Y component.
    EXPECT_LT(in.X, 0);
    EXPECT_GT(out.X, 0);
    EXPECT_EQ(in.Y, 0);
    // Changing Tool alone does not rebuild the meshes, so GenerateBrushMeshes is called
    // explicitly.
    s.Tool = wtTwirl;
    s.GenerateBrushMeshes();
    TFixedPoint plus = s.BrushMesh(0).VectorAt(30, 20), minus = s.BrushMesh(1).VectorAt(30, 20);
    EXPECT_GT(plus.Y, 0);
    EXPECT_LT(minus.Y, 0);
    // The two twirl directions are mirror images to within 2 fixed-point units of rounding.
    EXPECT_NEAR(plus.Y, -minus.Y, 2);
}

// MoveFactor gives (old - movement × 65536) / 2. The first call gives (0 - 10 × 65536) / 2 =
// -327680, which is -5 pixels.
TEST(WarpTools, MoveFactorHalvesMinusTheMovementAndDecays) {
    TFixedPoint f = MoveFactor({0, 0}, {10, 0}, {0, 0});
    EXPECT_EQ(f, (TFixedPoint{-5 * 65536, 0}));
    // (-327680 - 10 × 65536) / 2 = -491520, so earlier pushes keep adding in at half strength.
    f = MoveFactor({10, 0}, {20, 0}, f);
    EXPECT_EQ(f, (TFixedPoint{-491520, 0})); // -7.5 pixels
    // FixedMultiply by 32768 (0.5) halves the factor: -491520 / 2 = -245760, which equals -3 ×
    // 65536 - 49152.
    EXPECT_EQ(FixedMultiply(f.X, 32768), -3 * 65536 - 49152) << "weight 0.5: -3.75 pixels";
    f = MoveFactor({20, 0}, {20, 0}, f);
    EXPECT_EQ(f.X, -245760) << "standing still halves the push";
    // The halving rounds halves to the even neighbour: 1.5 → 2, -1.5 → -2, 0.5 → 0, 2.5 → 2.
    EXPECT_EQ(MoveFactor({0, 0}, {0, 0}, {3, -3}), (TFixedPoint{2, -2})) << "halves to even";
    EXPECT_EQ(MoveFactor({0, 0}, {0, 0}, {1, 5}), (TFixedPoint{0, 2}));
    // A jump of 40000 pixels does not overflow before the halving.
    EXPECT_EQ(MoveFactor({40000, 0}, {0, 0}, {0, 0}).X, 20000 * 65536);
}

// Photo 40×40 with a size-5 move brush. BrushOrigin moves a centre back by half the size, so (20,
// 20) becomes (18, 18) and (28, 20) becomes (26, 18).
TEST(WarpTools, MoveStrokeComposesIntoTheWarpMap) {
    TWarpSession s;
    TBitmap32 photo = CoordinateBitmap(40, 40);
    s.SetPicture(photo);
    StartLikeTheWindow(s, 5, wtMove);
    // Left button only: selecting a mesh succeeds and makes mesh 0 active.
    ASSERT_TRUE(s.SelectBrushMesh(true, false));
    TBitmap32 view;
    // The view starts as a copy of the photograph; ApplyBrush re-renders only the brushed square
    // into it.
    view.Assign(&s.OriginalImage());
    s.BeginStroke(s.BrushOrigin({20, 20}));
    EXPECT_EQ(s.LastBrushPos, (TPoint{18, 18}));
    // A move of 8 pixels gives MoveFactor (0 - 8 × 65536) / 2 = -262144, which is -4 pixels and is
    // checked as MoveDelta below.
    s.ApplyBrush(s.BrushOrigin({28, 20}), view);
    const TVectorMap& map = s.Warp().VectorMap();
    // The square's centre cell has weight 0.5, so -4 × 0.5 = -2 pixels (-131072). The map was
    // zero, so the old vector adds nothing.
    EXPECT_EQ(map.VectorAt(28, 20), (TFixedPoint{-131072, 0}));
    // One cell right of the centre has weight 0.25, giving -1 pixel. The diagonal cell's -38392
    // comes from its smaller weight, about 0.146.
    EXPECT_EQ(map.VectorAt(29, 20), (TFixedPoint{-65536, 0}));
    EXPECT_EQ(map.VectorAt(29, 21), (TFixedPoint{-38392, 0}));
    // The square covers x from 26 to 30, so x = 25 is outside it.
    EXPECT_EQ(map.VectorAt(25, 20), (TFixedPoint{0, 0})) << "outside the square";
    EXPECT_EQ(s.LastBrushPos, (TPoint{26, 18}));
    EXPECT_EQ(s.MoveDelta, (TFixedPoint{-262144, 0}));
    // The square shows the photograph through the new vectors.
    EXPECT_EQ(view.Pixel(28, 20), s.OriginalImage().Pixel(26, 20));
    EXPECT_EQ(view.Pixel(29, 20), s.OriginalImage().Pixel(28, 20));
}

// The expected map is built cell by cell from an untouched copy, so a composition that reads cells
// it has already rewritten would fail the comparison.
TEST(WarpTools, CompositionReadsTheMapAsItWasBeforeTheApplication) {
    // d(X) + old(X + d(X)), every old read from a copy taken before; random
    // maps, small and huge vectors, squares inside and across the edges.
    struct {
        // The last two fields set how large the random vectors are for the map and for the brush;
        // p is the square's origin on the map and f is the stroke factor.
        int32_t mapW, mapH, size, mapPixels, brushPixels;
        TPoint p;
        TFixedPoint f;
    } cases[] = {
        {30, 20, 9, 3, 1, {24, -3}, {-70000, 40000}},
        {80, 60, 37, 2, 1, {10, 8}, {65536, 65536}},
        {80, 60, 37, 30, 2, {-11, 30}, {65536, 65536}},
        {64, 64, 40, 32767, 3, {5, 5}, {65536, 65536}}, // differences beyond 32 bits
        {100, 70, 64, 5, 40, {20, 3}, {-300000, 123456}},
        {50, 50, 33, 16000, 16000, {0, 0}, {65536, 65536}},
    };
    // The map and its copy are filled from the same seed so they start identical; the brush uses
    // the next seed. The seed advances with each case.
    uint32_t seed = 40;
    for (const auto& c : cases) {
        TVectorMap map, brush, scratch, before;
        map.SetSize(c.mapW, c.mapH);
        before.SetSize(c.mapW, c.mapH);
        FillRandom(map, seed, c.mapPixels);
        FillRandom(before, seed, c.mapPixels);
        brush.SetSize(c.size, c.size);
        FillRandom(brush, seed + 1, c.brushPixels);
        scratch.SetSize(c.size, c.size);
        // Composition succeeds whenever some part of the square lies on the map. The cases include
        // squares over the top and right edges ({24, -3} on 30×20) and the left and bottom edges
        // ({-11, 30}).
        ASSERT_TRUE(ComposeBrush(map, brush, scratch, c.p, c.f));
        for (int32_t y = 0; y < c.mapH; ++y)
            for (int32_t x = 0; x < c.mapW; ++x) {
                // Brush cell of map cell (x, y); cells whose index falls outside 0..size-1 keep
                // their old vector.
                int32_t i = x - c.p.X, j = y - c.p.Y;
                TFixedPoint expected = before.VectorAt(x, y);
                if (i >= 0 && i < c.size && j >= 0 && j < c.size) {
                    TFixedPoint m = brush.VectorAt(i, j);
                    TFixedPoint d{FixedMultiply(c.f.X, m.X), FixedMultiply(c.f.Y, m.Y)};
                    // The old map is read at the displaced fixed-point position, which may fall
                    // between cells or off the map.
                    TFixedPoint old = before.SafeInterpolatedVectorAt(FixedAdd(x * 65536, d.X),
                                                                      FixedAdd(y * 65536, d.Y));
                    expected = {FixedAdd(old.X, d.X), FixedAdd(old.Y, d.Y)};
                }
                ASSERT_EQ(map.VectorAt(x, y), expected)
                    << "seed " << seed << " at " << x << "," << y;
            }
        ++seed;
    }
    TVectorMap map, brush, scratch;
    map.SetSize(30, 20);
    brush.SetSize(9, 9);
    scratch.SetSize(9, 9);
    // The square spans x from 30 to 38 on a map 30 wide, so it touches no cell. Likewise {-9, -9}
    // ends at cell -1.
    EXPECT_FALSE(ComposeBrush(map, brush, scratch, {30, 0}, {1, 1})) << "a square beside the map";
    EXPECT_FALSE(ComposeBrush(map, brush, scratch, {-9, -9}, {1, 1}));
    TVectorMap small;
    // An empty scratch mesh is resized to the brush rather than refused.
    EXPECT_TRUE(ComposeBrush(map, brush, small, {0, 0}, {1, 1}));
    EXPECT_EQ(small.Width(), 9) << "a scratch mesh too small is sized like the brush";
    // Reports whether the vectorised composition path is in use; the test passes either way.
    std::printf("brush composition vectorised: %s\n", ComposeBrushVectorised() ? "yes" : "no");
}

// Each brush cell holds its own (i, j) in pixels. With origin (-20, -20), only brush cells 20 to
// 99 land on map cells 0 to 79.
TEST(WarpTools, SquareOverTheCornerUsesOnlyTheCellsOnTheMap) {
    TVectorMap map, brush, scratch;
    map.SetSize(200, 150);
    brush.SetSize(100, 100);
    scratch.SetSize(100, 100);
    for (int32_t j = 0; j < 100; ++j)
        for (int32_t i = 0; i < 100; ++i)
            brush.SetVectorAt(i, j, {i * 65536, j * 65536}); // each cell names itself
    // Factor 65536 is 1.0, so each displacement equals the brush cell's vector.
    ASSERT_TRUE(ComposeBrush(map, brush, scratch, {-20, -20}, {65536, 65536}));
    // Map cell (x, y) got brush cell (x + 20, y + 20): it points 20 cells on,
    // where the zero map still reads zero.
    EXPECT_EQ(map.VectorAt(0, 0), (TFixedPoint{20 * 65536, 20 * 65536}));
    // Map cell (79, 79) takes brush cell (99, 99), the last one; cells from 80 on lie outside the
    // square and stay zero.
    EXPECT_EQ(map.VectorAt(79, 79), (TFixedPoint{99 * 65536, 99 * 65536}));
    EXPECT_EQ(map.VectorAt(80, 10), (TFixedPoint{0, 0}));
    EXPECT_EQ(map.VectorAt(10, 80), (TFixedPoint{0, 0}));
}

// Twirl with size 31 and parameter 60. The points passed to ApplyBrush are square origins, two of
// them over the picture's edges.
TEST(WarpTools, ApplicationReRendersItsSquareLikeAFullRendering) {
    TWarpSession s;
    s.SetPicture(CoordinateBitmap(120, 90));
    StartLikeTheWindow(s, 31, wtTwirl);
    s.ParamPosition = 60;
    s.GenerateBrushMeshes();
    TBitmap32 view;
    view.Assign(&s.OriginalImage());
    // Right button only selects mesh 1.
    s.SelectBrushMesh(false, true);
    EXPECT_EQ(s.ActiveMesh, 1);
    s.BeginStroke({50, 40});
    for (TPoint p : {TPoint{50, 40}, TPoint{55, 42}, TPoint{-10, 70}, TPoint{100, -5}})
        s.ApplyBrush(p, view);
    // A square wholly off the picture changes neither the map nor the view.
    s.ApplyBrush({500, 500}, view); // beside the picture: nothing happens
    // Each square was re-rendered, the last time with the final vectors of
    // its cells: the view is a full rendering over transparent black, but
    // for the frame, which keeps the photograph's colours (under a cleared
    // alpha) wherever the warp reads outside.
    const TBitmap32& photo = s.OriginalImage();
    // Reference rendering: start from transparent black, copy the photograph's frame pixels, then
    // transform the whole picture with the final warp.
    TBitmap32 full(120, 90);
    full.Clear(0);
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x)
            if (x == 0 || y == 0 || x == 119 || y == 89) full.SetPixel(x, y, photo.Pixel(x, y));
    // The view must equal this reference at every pixel. That holds only if each application
    // re-rendered its whole square with the vectors composed so far.
    TransformBitmap(full, photo, s.Warp());
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x)
            ASSERT_EQ(view.Pixel(x, y), full.Pixel(x, y)) << x << "," << y;
    // Counts the changed pixels in the 31×31 square at (50, 40) to check the twirl actually moved
    // something.
    int moved = 0;
    for (int32_t y = 40; y < 71; ++y)
        for (int32_t x = 50; x < 81; ++x)
            moved += view.Pixel(x, y) != s.OriginalImage().Pixel(x, y);
    EXPECT_GT(moved, 100) << "the twirl moved the picture";
    std::printf("remap rows vectorised: %s\n", RemapRowsVectorised() ? "yes" : "no");
}

// Sizes below 2 or above 32767 on a side are refused with a message naming the allowed range, and
// the session keeps its 10×8 picture and warp map.
TEST(WarpTools, PicturesThatCannotBeWarpedAreRefusedAndChangeNothing) {
    TWarpSession s;
    s.SetPicture(CoordinateBitmap(10, 8));
    for (auto [w, h] : {std::pair{1, 50}, {50, 1}, {0, 0}, {32768, 2}}) {
        TBitmap32 picture;
        // Only small pictures are built and passed through SetPicture. For 32768×2 the size check
        // is called directly, without allocating the picture.
        if (int64_t(w) * h < 1000) picture.SetSize(w, h);
        std::string message = w * int64_t(h) < 1000
                                  ? MessageOf([&] { s.SetPicture(picture); })
                                  : MessageOf([&] { CheckWarpPictureSize(w, h); });
        EXPECT_NE(message.find("de 2 à 32767 pixels"), std::string::npos) << message;
        EXPECT_EQ(s.OriginalImage().Width(), 10);
        EXPECT_EQ(s.Warp().VectorMap().Width(), 10);
    }
    // Both limits themselves are accepted.
    EXPECT_NO_THROW(CheckWarpPictureSize(2, 32767));
    // The picture taken gets a transparent frame and draws by merging.
    EXPECT_EQ(AlphaComponent(s.OriginalImage().Pixel(0, 3)), 0);
    EXPECT_EQ(AlphaComponent(s.OriginalImage().Pixel(1, 3)), 255);
    EXPECT_EQ(s.OriginalImage().CombineMode(), cmMerge);
}

// The second map is 5×6: the same cell count as the 6×5 session map but transposed, so a check on
// cell count alone would let it through.
TEST(WarpTools, SnapshotsOfAnotherSizeAreRefused) {
    auto dir = TempFolder("snapshots");
    TWarpSession s;
    s.SetPicture(CoordinateBitmap(6, 5));
    FillRandom(s.Warp().VectorMap(), 2, 10);
    s.Warp().VectorMap().SaveToFile((dir / "mesh0.msh").string());
    auto saved = Snapshot(s.Warp().VectorMap());
    TVectorMap other;
    other.SetSize(5, 6);
    other.SaveToFile((dir / "other.msh").string());
    // The map is cleared first, so restoring the snapshot proves the file's contents came back.
    s.Warp().VectorMap().Clear();
    EXPECT_NE(MessageOf([&] {
                  s.LoadMeshSnapshot((dir / "other.msh").string());
              }).find("ne correspond pas"),
              std::string::npos);
    // A refused snapshot leaves the map's dimensions unchanged.
    EXPECT_EQ(s.Warp().VectorMap().Width(), 6);
    s.LoadMeshSnapshot((dir / "mesh0.msh").string());
    EXPECT_EQ(Snapshot(s.Warp().VectorMap()), saved);
}

// On a 121×121 preview, 16 lines each way, 8 pixels apart, cover 0 to 120. Line k maps to v = k ×
// 2/15 - 1, from -1 to 1.
TEST(WarpTools, PreviewGridFollowsTheToolAndTheWeight) {
    TGenericBrush brush;
    brush.SetPressure(0.5f);
    brush.SetFeather(0.12f);
    auto lines = ComputeBrushPreview(brush, ToolNoop, 0.2f, 121, 121);
    // Entries 0 to 15 are the horizontal lines and 16 to 31 the vertical ones.
    ASSERT_EQ(lines.size(), 32u) << "16 horizontal and 16 vertical lines";
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(lines[k].Start, (TFloatPoint{0, float(8 * k)}));
        ASSERT_EQ(lines[k].Points.size(), 121u);
        for (size_t x = 0; x < 121; ++x) {
            EXPECT_NEAR(lines[k].Points[x].X, float(x), 1e-3f)
                << "the move tool keeps lines straight";
            EXPECT_NEAR(lines[k].Points[x].Y, float(8 * k), 1e-3f);
        }
    }
    EXPECT_EQ(lines[16].Start, (TFloatPoint{0, 0}));
    // Brightness shows the weight: 15 where it is 0, brighter towards the centre.
    EXPECT_EQ(lines[0].Points[0].Color, 0xFF0F0F0Fu);
    float w = brush.Weight(0.0f, float(7 * (2.0L / 15) - 1));
    uint32_t level = uint32_t(std::nearbyint(240 * (1 - (1 - w) * (1 - w)))) + 15;
    EXPECT_EQ(lines[7].Points[60].Color, 0xFF000000u | level * 0x010101u);
    EXPECT_GT(level, 180u);

    auto twirled = ComputeBrushPreview(brush, ToolTwirlPlus, 0.5f, 121, 121);
    EXPECT_GT(std::fabs(twirled[7].Points[40].Y - 56.0f), 0.5f) << "a twirl bends the lines";
    // A zero width gives no lines at all.
    EXPECT_TRUE(ComputeBrushPreview(brush, ToolNoop, 0.2f, 0, 121).empty());
}

// The checkerboard squares are 8 pixels wide: grey 0xB0 for pixels 0 to 7, then white.
TEST(WarpTools, CheckerboardStartsGreyAtTheBufferOrigin) {
    TBitmap32 buffer(20, 12);
    DrawCheckerboard(buffer, {0, 0, 20, 12});
    EXPECT_EQ(buffer.Pixel(0, 0), 0xFFB0B0B0u);
    EXPECT_EQ(buffer.Pixel(7, 7), 0xFFB0B0B0u);
    EXPECT_EQ(buffer.Pixel(8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.Pixel(0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.Pixel(19, 3), 0xFFB0B0B0u);
    EXPECT_EQ(buffer.Pixel(19, 11), 0xFFFFFFFFu);
}

/*
 * Builds a brush displacement mesh for each mouse button from the brush weight and a polar tool
 * function, and composes the active mesh into the warp's vector map around the brush position.
 * Composition writes one row at a time into a scratch mesh, using AVX2 when the processor has it
 * and a scalar loop otherwise, then copies the rows back. TWarpSession owns the photograph, the
 * warp, the brush, both brush meshes and the scratch mesh. BrushChanged sizes and fills the
 * meshes. ApplyBrush composes the mesh and re-renders the touched square, and the move tool
 * carries MoveDelta from one application to the next. ComputeBrushPreview traces a displaced grid
 * for drawing.
 */
#include "warper/WarpTools.h"

#include "platform/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Named values are stored as 32-bit floats; each expression between two
// stores is evaluated in extended precision.

void ToolNoop(float&, float&, float) {}

void ToolZoomIn(float& r, float&, float p) {
    r = float(r - 0.1L * (1.0L - (1.0L - r) * p));
}

// Mirror of ToolZoomIn: the same r = 0.5 and p = 0.8 give 0.56.
void ToolZoomOut(float& r, float&, float p) {
    r = float(r + 0.1L * (1.0L - (1.0L - r) * p));
}

// Only the angle changes, by p radians. A gauge at 20 gives 0.2 rad.
void ToolTwirlPlus(float&, float& theta, float p) {
    theta = float((long double)theta + p);
}

void ToolTwirlMinus(float&, float& theta, float p) {
    theta = float((long double)theta - p);
}

// Row 0 serves the left button and row 1 the right, with inverse functions. The wtMove column is
// null in both rows.
TToolFunction StrokeToolFunction(int mesh, int tool) {
    static const TToolFunction table[2][WarpToolCount] = {
        {nullptr, ToolZoomIn, ToolTwirlPlus},
        {nullptr, ToolZoomOut, ToolTwirlMinus},
    };
    // Any out-of-range pair yields null, which GenerateBrushMesh handles like the move tool.
    if (mesh < 0 || mesh > 1 || tool < 0 || tool >= WarpToolCount) return nullptr;
    return table[mesh][tool];
}

TToolFunction PreviewToolFunction(int mesh, int tool) {
    TToolFunction g = StrokeToolFunction(mesh, tool);
    return g ? g : ToolNoop;
}

float ToolParameter(int tool, int paramPosition) {
    // Zoom runs the parameter downward: position 20 gives p = 0.8. Every other tool takes
    // position/100, so 20 gives 0.2.
    if (tool == wtZoom) return float(1.0L - paramPosition / 100.0L);
    return float(paramPosition / 100.0L);
}

void GenerateBrushMesh(TVectorMap& mesh, const TGenericBrush& brush, int tool, int meshIndex,
                       float p) {
    const int32_t w = mesh.Width(), h = mesh.Height();
    // Maps cell index 0..w−1 onto −1..1. With w = 101, sx = 0.02, cell 50 sits at u = 0 and cell
    // 100 at u = 1. Each side needs at least two cells.
    const float sx = float(2.0L / (w - 1)), sy = float(2.0L / (h - 1));
    TToolFunction g = StrokeToolFunction(meshIndex, tool);
    for (int32_t j = 0; j < h; ++j) {
        const float v = float(j * (long double)sy - 1.0L);
        for (int32_t i = 0; i < w; ++i) {
            const float u = float(i * (long double)sx - 1.0L);
            const float weight = brush.Weight(u, v);
            // With no tool function (the move tool), both components hold the bare weight in
            // 16.16. MoveFactor later supplies the direction through f.
            if (!g) {
                TFixed f = FloatToFixed(weight);
                mesh.SetVectorAt(i, j, {f, f});
                continue;
            }
            // Polar round trip: the tool moves (r, θ), and the displacement is the target cell
            // minus the current one. For w = h = 101, i = 75 and j = 50 (u = 0.5, v = 0), zoom-in
            // at p = 0.8 gives r = 0.44. The target is 1.44 × 50 = 72, so dx = −3 cells before
            // weighting.
            float r = float(std::sqrt((long double)u * u + (long double)v * v));
            float theta = float(std::atan2((long double)v, (long double)u));
            g(r, theta, p);
            float x1 = float(r * std::cos((long double)theta));
            float y1 = float(r * std::sin((long double)theta));
            float dx = float((x1 + 1.0L) * (w - 1) * 0.5L - i);
            float dy = float((y1 + 1.0L) * (h - 1) * 0.5L - j);
            mesh.SetVectorAt(i, j,
                             {FloatToFixed(float((long double)dx * weight)),
                              FloatToFixed(float((long double)dy * weight))});
        }
    }
}

namespace {
// n / 2 rounded to nearest, an exact half to the even neighbour.
int64_t halfToEven(int64_t n) {
    // The shift floors, so 7 gives h = 3, which is odd, and the result rounds up to 4. For −3, h =
    // −2 is even and is kept; for −1, h = −1 rounds to 0.
    int64_t h = n >> 1; // floor
    if ((n & 1) == 0) return h;
    return (h & 1) == 0 ? h : h + 1;
}
} // namespace

// Example: the last position has X = 10, p has X = 14 and the previous X push is 0. Then nx = −4 ×
// 65536, which halves to −131072, that is −2.0 pixels. Each new push adds half the mouse step to
// the previous push and halves the sum.
TFixedPoint MoveFactor(TPoint lastBrushPos, TPoint p, TFixedPoint moveDelta) {
    // The pixel distance times 65536 does not fit 32 bits for far moves.
    int64_t nx = (int64_t(lastBrushPos.X) - p.X) * 65536 + moveDelta.X;
    int64_t ny = (int64_t(lastBrushPos.Y) - p.Y) * 65536 + moveDelta.Y;
    // Only the low 32 bits of the halved value are kept.
    return {TFixed(uint32_t(uint64_t(halfToEven(nx)))), TFixed(uint32_t(uint64_t(halfToEven(ny))))};
}

namespace {
// One cell of the composition: d(X) + old(X + d(X)).
inline TFixedPoint composeCell(const TVectorMap& map, TFixedPoint m, TFixedPoint f, TFixed x,
                               TFixed y) {
    // d scales the mesh cell by f per component. The old map is sampled at X + d and d is added
    // back, giving d(X) + old(X + d(X)).
    TFixedPoint d{FixedMultiply(f.X, m.X), FixedMultiply(f.Y, m.Y)};
    TFixedPoint s = map.SafeInterpolatedVectorAt(FixedAdd(x, d.X), FixedAdd(y, d.Y));
    return {FixedAdd(s.X, d.X), FixedAdd(s.Y, d.Y)};
}

// Bundles one row's inputs so that the scalar and AVX2 forms share a signature. Brush column i
// maps to map column px + i.
struct ComposeRow {
    const TVectorMap& map;
    const TFixedPoint* mesh; // brush cells of the row, from i = 0
    TFixedPoint* scratch;    // scratch cells of the row, from i = 0
    int32_t px;              // map column of brush cell 0
    TFixed y;                // 16.16 map row
    TFixedPoint f;
};

// Handles cells [from, to). Each result depends only on the unchanged map.
void composeScalar(const ComposeRow& row, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
        row.scratch[i] = composeCell(row.map, row.mesh[i], row.f, IntToFixed(row.px + i), row.y);
}

#if defined(__x86_64__)
// Low 32 bits of (a * b) >> 16 per lane, from the signed 64-bit products.
__attribute__((target("avx2"))) inline __m256i fixedMul8(__m256i a, __m256i b) {
    // _mm256_mul_epi32 multiplies the even 32-bit lanes into signed 64-bit products, and the shift
    // by 16 leaves the even results in the low halves. The odd lanes are first moved down by 32,
    // and their products are shifted left by 16 into the high halves. Blend mask 0xAA takes the
    // odd lanes from that second set.
    __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 16);
    __m256i odd =
        _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)), 16);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Eight interleaved pairs split into their x and y components.
__attribute__((target("avx2"))) inline void split8(__m256i lo, __m256i hi, __m256i& x, __m256i& y) {
    // Within each 128-bit half, 0x88 picks the x values of two cells from lo and two from hi. This
    // leaves the 64-bit quarters in the order cells 0–1, 4–5, 2–3, 6–7, and the 0xD8 permute
    // reorders them to 0–1, 2–3, 4–5, 6–7. 0xDD does the same for y.
    __m256 a = _mm256_castsi256_ps(lo), b = _mm256_castsi256_ps(hi);
    x = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xD8);
    y = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8);
}

// a + ((b - a) * w) >> 16 while b - a fits 32 bits; lanes where it does not
// are flagged in overflow.
__attribute__((target("avx2"))) inline __m256i combine8(__m256i a, __m256i b, __m256i w,
                                                        __m256i& overflow) {
    // b − a overflows exactly when a and b differ in sign and diff differs in sign from b. Only
    // the sign bit of each overflow lane is meaningful.
    __m256i diff = _mm256_sub_epi32(b, a);
    overflow = _mm256_or_si256(overflow,
                               _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(b, diff)));
    return _mm256_add_epi32(a, fixedMul8(diff, w));
}

// The four neighbours of eight cells: per lane, cells (ix, iy) and (ix + 1, iy)
// as one 16-byte load, the row below as another, then transposed to one
// register per neighbour and component. (Plain loads beat the processor's
// gather instructions here.)
__attribute__((target("avx2"))) inline void loadNeighbours(const TFixedPoint* base, int32_t width,
                                                           const int32_t* index, __m256i v[8]) {
    // The first pass reads map row iy and the second reads row iy + 1. Each 16-byte load reads
    // cell ix and its right neighbour, so the caller must guarantee ix + 1 and iy + 1 lie on the
    // map.
    for (int row = 0; row < 2; ++row) {
        const TFixedPoint* b = base + (row ? width : 0);
        __m256i r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + index[k]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + index[k + 4])), 1);
        // These unpacks transpose the data so that register k holds one component of one neighbour
        // for all eight lanes, with lanes 0–3 in the low half and 4–7 in the high half.
        __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpacklo_epi32(r[2], r[3]);
        __m256i t2 = _mm256_unpackhi_epi32(r[0], r[1]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
        // x and y of the left cell, then of the right cell.
        v[row * 4 + 0] = _mm256_unpacklo_epi64(t0, t1);
        v[row * 4 + 1] = _mm256_unpackhi_epi64(t0, t1);
        v[row * 4 + 2] = _mm256_unpacklo_epi64(t2, t3);
        v[row * 4 + 3] = _mm256_unpackhi_epi64(t2, t3);
    }
}

// Groups of eight cells whose four neighbours all lie on the map; any other
// group goes through the scalar form.
__attribute__((target("avx2"))) void composeAVX2(const ComposeRow& row, int32_t from, int32_t to) {
    const TVectorMap& map = row.map;
    const int32_t w = map.Width(), h = map.Height();
    const TFixedPoint* base = map.Vectors();
    const __m256i fx = _mm256_set1_epi32(row.f.X), fy = _mm256_set1_epi32(row.f.Y);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i yv = _mm256_set1_epi32(row.y);
    const __m256i lowMask = _mm256_set1_epi32(0xFFFF);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i lastX = _mm256_set1_epi32(w - 1), lastY = _mm256_set1_epi32(h - 1);
    const __m256i width = _mm256_set1_epi32(w);
    int32_t i = from;
    for (; i + 8 <= to; i += 8) {
        __m256i mx, my;
        split8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.mesh + i)),
               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row.mesh + i + 4)), mx, my);
        __m256i dx = fixedMul8(fx, mx), dy = fixedMul8(fy, my);
        __m256i cols = _mm256_add_epi32(_mm256_set1_epi32(row.px + i), lanes);
        // The sample position in 16.16 is the column shifted up 16 bits plus the displacement.
        __m256i x = _mm256_add_epi32(_mm256_slli_epi32(cols, 16), dx);
        __m256i y = _mm256_add_epi32(yv, dy);
        // The arithmetic shift floors, so ix and iy name the upper-left neighbour, and the low 16
        // bits become the interpolation weights.
        __m256i ix = _mm256_srai_epi32(x, 16), iy = _mm256_srai_epi32(y, 16);
        // Requires 0 ≤ ix ≤ w−2 and 0 ≤ iy ≤ h−2. With w = 100, x = 98.5 passes, but x = 99.0
        // fails and sends the group to the scalar form.
        __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(ix, minusOne), _mm256_cmpgt_epi32(lastX, ix)),
            _mm256_and_si256(_mm256_cmpgt_epi32(iy, minusOne), _mm256_cmpgt_epi32(lastY, iy)));
        // A full mask sets all 32 byte bits, which is −1. A single lane outside the range sends
        // all eight cells to the scalar form.
        if (_mm256_movemask_epi8(inside) != -1) {
            composeScalar(row, i, i + 8);
            continue;
        }
        __m256i wx = _mm256_and_si256(x, lowMask), wy = _mm256_and_si256(y, lowMask);
        // Fits 32 bits because ComposeBrush enables this path only for maps small enough.
        __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(iy, width), ix);
        alignas(32) int32_t cells[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(cells), index);
        __m256i v[8];
        loadNeighbours(base, w, cells, v);
        const __m256i &x00 = v[0], &y00 = v[1], &x10 = v[2], &y10 = v[3];
        const __m256i &x01 = v[4], &y01 = v[5], &x11 = v[6], &y11 = v[7];
        __m256i overflow = _mm256_setzero_si256();
        // Interpolates along x within rows iy and iy + 1, then between the rows by wy. Any
        // overflowing lane makes the scalar form redo the whole group.
        __m256i sx = combine8(combine8(x00, x10, wx, overflow), combine8(x01, x11, wx, overflow),
                              wy, overflow);
        __m256i sy = combine8(combine8(y00, y10, wx, overflow), combine8(y01, y11, wx, overflow),
                              wy, overflow);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(overflow)) != 0) {
            composeScalar(row, i, i + 8);
            continue;
        }
        // Adds d back, then interleaves x and y. Selector 0x20 yields cells 0–3 and 0x31 yields
        // cells 4–7, in memory order.
        __m256i ox = _mm256_add_epi32(sx, dx), oy = _mm256_add_epi32(sy, dy);
        __m256i lo = _mm256_unpacklo_epi32(ox, oy), hi = _mm256_unpackhi_epi32(ox, oy);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.scratch + i),
                            _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.scratch + i + 4),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    // Handles the remainder of fewer than eight cells, or the whole range when it is shorter than
    // eight.
    composeScalar(row, i, to);
}

// Decided once, at static initialisation, from the running processor. The target attribute lets
// the AVX2 functions compile without AVX2 enabled globally.
const bool kComposeAVX2 = __builtin_cpu_supports("avx2");
#else
const bool kComposeAVX2 = false;
void composeAVX2(const ComposeRow& row, int32_t from, int32_t to) {
    composeScalar(row, from, to);
}
#endif
} // namespace

bool ComposeBrush(TVectorMap& warpMap, const TVectorMap& brushMesh, TVectorMap& scratch, TPoint p,
                  TFixedPoint f) {
    const int64_t w = brushMesh.Width(), h = brushMesh.Height();
    // i0..i1 are the brush columns whose map column p.X + i lies on the map. With a map 500 wide
    // and a brush 100 wide at p.X = −30, they are 30..99. At p.X = 450 they are 0..49.
    const int64_t i0 = std::max<int64_t>(0, -int64_t(p.X));
    const int64_t i1 = std::min<int64_t>(p.X + w - 1, warpMap.Width() - 1) - p.X;
    const int64_t j0 = std::max<int64_t>(0, -int64_t(p.Y));
    const int64_t j1 = std::min<int64_t>(p.Y + h - 1, warpMap.Height() - 1) - p.Y;
    if (i1 < i0 || j1 < j0) return false;
    // Grown only when smaller. A wider scratch mesh keeps its own width, which is why rows are
    // strided by scratch.Width().
    if (scratch.Width() < w || scratch.Height() < h) scratch.SetSizeFrom(brushMesh);
    // The vectorised form indexes cells with 32-bit lanes.
    const bool vectorised =
        kComposeAVX2 &&
        int64_t(warpMap.Width()) * warpMap.Height() + warpMap.Width() + 2 < int64_t(INT32_MAX);
    // All rows go to scratch first, so every sample reads the old map. Writing straight into
    // warpMap would let later cells sample vectors already updated by this stroke.
    for (int32_t j = int32_t(j0); j <= j1; ++j) {
        ComposeRow row{warpMap,
                       &brushMesh.Vectors()[size_t(j) * size_t(w)],
                       &scratch.Vectors()[size_t(j) * size_t(scratch.Width())],
                       p.X,
                       IntToFixed(p.Y + j),
                       f};
        if (vectorised)
            composeAVX2(row, int32_t(i0), int32_t(i1) + 1);
        else
            composeScalar(row, int32_t(i0), int32_t(i1) + 1);
    }
    // Second pass: copies the clipped rows back into the map at their image position.
    const size_t rowBytes = size_t(i1 - i0 + 1) * sizeof(TFixedPoint);
    for (int32_t j = int32_t(j0); j <= j1; ++j)
        std::memcpy(&warpMap.Vectors()[size_t(p.X + i0) + size_t(p.Y + j) * warpMap.Width()],
                    &scratch.Vectors()[size_t(i0) + size_t(j) * scratch.Width()], rowBytes);
    return true;
}

bool ComposeBrushVectorised() {
    return kComposeAVX2;
}

std::vector<TPreviewLine> ComputeBrushPreview(const TGenericBrush& brush, TToolFunction g, float p,
                                              int32_t width, int32_t height) {
    std::vector<TPreviewLine> lines;
    if (width <= 0 || height <= 0) return lines;
    const long double pw1 = width - 1, ph1 = height - 1;
    // One line every 8 pixels plus the line at 0. A height of 100 gives nH = 12, so 13 lines at y
    // = 0..96.
    const int32_t nH = (height - 1) / 8, nW = (width - 1) / 8;
    // One point of the grid: the displaced position and its grey.
    auto point = [&](float u, float v, auto place) {
        float r = float(std::sqrt((long double)u * u + (long double)v * v));
        float theta = float(std::atan2((long double)v, (long double)u));
        g(r, theta, p);
        float w = brush.Weight(u, v);
        float u1 = float(r * std::cos((long double)theta));
        float v1 = float(r * std::sin((long double)theta));
        TPreviewVertex vertex = place(u1, v1, w);
        // Grey rises with the weight. For w between 0 and 1 the level runs from 15 at w = 0 to 255
        // at w = 1, and w = 0.5 gives fade² = 0.0625 and level 240 × 0.9375 + 15 = 240. 0x010101
        // copies the level into every channel.
        long double fade = 1.0L - w;
        uint32_t level = uint32_t(Round(240.0L * (1.0L - fade * fade)) + 15);
        vertex.Color = 0xFF000000u | level * 0x010101u;
        return vertex;
    };
    for (int32_t d = 0; d <= nH; ++d) {
        // A horizontal line starts at the left edge of pixel row 8d and carries one vertex per
        // pixel column.
        TPreviewLine line{{0.0f, float(8 * d)}, {}};
        line.Points.reserve(size_t(width));
        const float v = float(d * (2.0L / (ph1 / 8.0L)) - 1.0L);
        for (int32_t x = 0; x < width; ++x) {
            const float u = float(x * (2.0L / pw1) - 1.0L);
            line.Points.push_back(point(u, v, [&](float u1, float v1, float w) {
                // The vertex moves opposite to the tool's displacement, scaled by the weight. The
                // vertical term uses the 8-pixel grid scale nH instead of pixels.
                return TPreviewVertex{float(x - ((u1 + 1.0L) * pw1 * 0.5L - x) * w),
                                      float(8.0L * (d - ((v1 + 1.0L) * nH * 0.5L - d) * w)), 0};
            }));
        }
        lines.push_back(std::move(line));
    }
    for (int32_t c = 0; c <= nW; ++c) {
        TPreviewLine line{{float(8 * c), 0.0f}, {}};
        line.Points.reserve(size_t(height));
        const float u = float(c * (2.0L / (pw1 / 8.0L)) - 1.0L);
        for (int32_t y = 0; y < height; ++y) {
            const float v = float(y * (2.0L / ph1) - 1.0L);
            line.Points.push_back(point(u, v, [&](float u1, float v1, float w) {
                return TPreviewVertex{float(8.0L * (c - ((u1 + 1.0L) * nW * 0.5L - c) * w)),
                                      float(y - ((v1 + 1.0L) * ph1 * 0.5L - y) * w), 0};
            }));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void DrawCheckerboard(TBitmap32& buffer, const TRect& viewport) {
    // Cells start at the buffer origin, not at viewport.Left. Width 100 gives nx = 12, so cells
    // cover 0..104 before clipping.
    const int32_t nx = (viewport.Right - viewport.Left) / 8;
    const int32_t ny = (viewport.Bottom - viewport.Top) / 8;
    const TRect& clip = buffer.ClipRect();
    for (int32_t k = 0; k <= ny; ++k)
        for (int32_t c = 0; c <= nx; ++c) {
            TRect cell;
            if (!IntersectRect(cell, {8 * c, 8 * k, 8 * c + 8, 8 * k + 8}, clip)) continue;
            // Equal parities of column and row give grey, so neighbouring cells alternate.
            TColor32 color = (c % 2) == (k % 2) ? 0xFFB0B0B0 : 0xFFFFFFFF;
            for (int32_t y = cell.Top; y < cell.Bottom; ++y)
                std::fill(buffer.ScanLine(y) + cell.Left, buffer.ScanLine(y) + cell.Right, color);
        }
}

void CheckWarpPictureSize(int32_t width, int32_t height) {
    if (width < 2 || height < 2 || width > 32767 || height > 32767)
        throw Exception(Format("Cette image ne peut pas être déformée : elle mesure %d × %d "
                               "pixels, il faut de 2 à 32767 pixels de côté.",
                               width, height));
}

TWarpSession::TWarpSession()
    : originalImage_(std::make_unique<TBitmap32>()),
      warp_(std::make_unique<TRemapTransformation>()),
      brush_(std::make_unique<TGenericBrush>()), brushMeshes_{std::make_unique<TVectorMap>(),
                                                              std::make_unique<TVectorMap>()},
      scratchMesh_(std::make_unique<TVectorMap>()) {}

void TWarpSession::SetBrushGauges(int pressurePos, int pinchPos, int featherPos) {
    // Each gauge is read in hundredths: 50 becomes 0.5.
    brush_->SetPressure(float(pressurePos / 100.0L));
    brush_->SetPinch(float(pinchPos / 100.0L));
    brush_->SetFeather(float(featherPos / 100.0L));
}

void TWarpSession::SetPicture(const TBitmap32& picture) {
    // Checked before copying, so a refused picture costs no copy. The overload checks again for
    // direct callers.
    CheckWarpPictureSize(picture.Width(), picture.Height());
    auto image = std::make_unique<TBitmap32>();
    image->Assign(&picture);
    SetPicture(std::move(image));
}

void TWarpSession::SetPicture(std::unique_ptr<TBitmap32> image) {
    CheckWarpPictureSize(image->Width(), image->Height());
    image->SetOuterColor(0);
    image->SetDrawMode(dmBlend);
    image->SetCombineMode(cmMerge);
    image->SetMasterAlpha(0xFF);
    MakeBorderTransparent(*image, image->BoundsRect());
    TVectorMap& map = warp_->VectorMap();
    // A map of a new size comes cleared; one of the same size is cleared here.
    const bool sameSize = map.Width() == image->Width() && map.Height() == image->Height();
    map.SetSizeFrom(*image);
    if (sameSize) map.Clear();
    // The photograph is replaced only after the size check has passed.
    originalImage_ = std::move(image);
    warp_->SetSrcRect(FloatRect(originalImage_->BoundsRect()));
    warp_->SetMappingRect(FloatRect(originalImage_->BoundsRect()));
}

void TWarpSession::LoadMeshSnapshot(const std::string& fileName) {
    TVectorMap snapshot;
    // Loading into a local map first means a failed read or a size mismatch leaves the warp map
    // untouched.
    snapshot.LoadFromFile(fileName);
    TVectorMap& map = warp_->VectorMap();
    if (snapshot.Width() != originalImage_->Width() ||
        snapshot.Height() != originalImage_->Height())
        throw Exception(
            Format("Le maillage \"%s\" (%d × %d) ne correspond pas à l'image (%d × %d).",
                   fileName.c_str(), snapshot.Width(), snapshot.Height(), originalImage_->Width(),
                   originalImage_->Height()));
    map.SetSizeFrom(snapshot);
    // The copy is skipped for an empty snapshot.
    if (!snapshot.Empty())
        std::memcpy(map.Vectors(), snapshot.Vectors(),
                    size_t(map.Width()) * size_t(map.Height()) * sizeof(TFixedPoint));
}

bool TWarpSession::SelectBrushMesh(bool left, bool right) {
    if (!left && !right) return false;
    // The left button wins when both are held.
    ActiveMesh = left ? 0 : 1;
    return true;
}

TPoint TWarpSession::BrushOrigin(TPoint imagePixel) const {
    const TVectorMap& mesh = *brushMeshes_[ActiveMesh];
    // Centres the square on the pixel: Size 100 or 101 both give an offset of 50.
    return {imagePixel.X - mesh.Width() / 2, imagePixel.Y - mesh.Height() / 2};
}

void TWarpSession::BeginStroke(TPoint p) {
    MouseIsDown = true;
    LastBrushPos = p;
    MoveDelta = {0, 0};
}

void TWarpSession::ApplyBrush(TPoint p, TBitmap32& view) {
    // Without a photograph there is nothing to warp (a failed start-up load).
    if (originalImage_->Empty()) return;
    const TVectorMap& mesh = *brushMeshes_[ActiveMesh];
    // FixedOne in both components applies the zoom and twirl meshes unscaled.
    TFixedPoint f{FixedOne, FixedOne};
    if (Tool == wtMove) {
        f = MoveFactor(LastBrushPos, p, MoveDelta);
        // Stored so that the next push includes half of this one.
        MoveDelta = f;
    }
    ComposeBrush(warp_->VectorMap(), mesh, *scratchMesh_, p, f);
    // Widened to 64 bits so that p plus the mesh size cannot overflow before narrowing.
    TRect square{p.X, p.Y, int32_t(int64_t(p.X) + mesh.Width()),
                 int32_t(int64_t(p.Y) + mesh.Height())};
    RenderView(view, square);
    // Updated after the push, so the next MoveFactor measures the step from this p.
    LastBrushPos = p;
}

void TWarpSession::RenderView(TBitmap32& view, const TRect& area) const {
    TRect r;
    if (!IntersectRect(r, area, view.BoundsRect())) return;
    const TBitmap32& photo = *originalImage_;
    // Transparent samples leave the base showing. It is transparent black,
    // so that nothing of an earlier state survives (the view stays a
    // function of the warp alone), except on the one-pixel frame, whose
    // colours the photograph keeps under its cleared alpha: the frame is
    // never an opaque sample of itself, and without its own colours there
    // the saved picture would get a black edge.
    const bool sameSize = photo.Width() == view.Width() && photo.Height() == view.Height();
    const int32_t lastX = view.Width() - 1, lastY = view.Height() - 1;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        TColor32* line = view.ScanLine(y);
        // Cleared to transparent black first, so samples the warp leaves transparent show none of
        // an earlier render.
        std::fill(line + r.Left, line + r.Right, TColor32(0));
        if (!sameSize) continue;
        const TColor32* source = photo.ScanLine(y);
        // The top and bottom rows take the photograph's pixels whole; other rows take only their
        // first and last pixel, when the area reaches them.
        if (y == 0 || y == lastY) {
            std::copy(source + r.Left, source + r.Right, line + r.Left);
            continue;
        }
        if (r.Left == 0) line[0] = source[0];
        if (r.Right == lastX + 1) line[lastX] = source[lastX];
    }
    // The warped photograph is drawn last, over the cleared base and frame.
    TransformBitmapRect(view, photo, *warp_, r);
}

void TWarpSession::BrushChanged() {
    brushMeshes_[0]->SetSize(Size, Size);
    brushMeshes_[1]->SetSize(Size, Size);
    // Matches the scratch mesh to the brush so that ComposeBrush need not grow it.
    scratchMesh_->SetSizeFrom(*brushMeshes_[0]);
    GenerateBrushMeshes();
}

void TWarpSession::GenerateBrushMeshes() {
    // Both meshes share one parameter. The mesh index selects the inverse tool function for the
    // right button.
    const float p = ToolParameterValue();
    for (int m = 0; m < 2; ++m)
        GenerateBrushMesh(*brushMeshes_[m], *brush_, Tool, m, p);
}

std::vector<TPreviewLine> TWarpSession::BrushPreview(int32_t width, int32_t height) const {
    // The preview follows the active button. The move tool maps to ToolNoop, so its grid stays
    // undisplaced.
    return ComputeBrushPreview(*brush_, PreviewToolFunction(ActiveMesh, Tool), ToolParameterValue(),
                               width, height);
}

#include "warper/RemapRows.h"

#include <algorithm>
#include <climits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define GRIMASKA_REMAP_AVX2 1
#endif

namespace {

enum class Combine { Replace, Merge, General };

struct RowJob {
    const TFixedPoint* vectors; // cell of the row's first pixel; null: zero vectors
    const TFixed* columnTerms;  // per pixel of the row
    TColor32* dst;
    int32_t count;
    bool stream; // dst is 32-byte aligned and bypasses the caches
};

struct Frame {
    const TColor32* srcBits;
    int32_t srcStride;
    TRect clip; // source clip rectangle
    TColor32 outer;
    TRemapTransformation::FixedTerms terms;
    TFixed rowTerm;
    Combine combine;
    const TBitmap32* src;
};

inline TColor32 combinePixel(const Frame& f, TColor32 sample, TColor32 old) {
    switch (f.combine) {
    case Combine::Replace:
        return sample;
    case Combine::Merge:
        return MergeReg(sample, old);
    default:
        return f.src->CombinePixel(sample, old);
    }
}

inline TColor32 samplePixel(const Frame& f, int32_t sx, int32_t sy) {
    if (sx >= f.clip.Left && sx < f.clip.Right && sy >= f.clip.Top && sy < f.clip.Bottom)
        return f.srcBits[size_t(sy) * size_t(f.srcStride) + size_t(sx)];
    return f.outer;
}

void rowScalar(const Frame& f, const RowJob& job, int32_t from, int32_t to) {
    const auto& t = f.terms;
    for (int32_t i = from; i < to; ++i) {
        TFixedPoint v = job.vectors ? job.vectors[i] : TFixedPoint{0, 0};
        TFixed tx = FixedAdd(job.columnTerms[i], FixedMultiply(v.X, t.CombinedScale.X));
        TFixed ty = FixedAdd(f.rowTerm, FixedMultiply(v.Y, t.CombinedScale.Y));
        int32_t sx = FixedToInteger(FixedAdd(t.SrcTranslate.X, FixedMultiply(tx, t.SrcScale.X)));
        int32_t sy = FixedToInteger(FixedAdd(t.SrcTranslate.Y, FixedMultiply(ty, t.SrcScale.Y)));
        job.dst[i] = combinePixel(f, samplePixel(f, sx, sy), job.dst[i]);
    }
}

#ifdef GRIMASKA_REMAP_AVX2
// Low 32 bits of (a * b) >> 16 per lane, from the signed 64-bit products;
// b holds one value in every lane.
__attribute__((target("avx2"))) inline __m256i fixedMul(__m256i a, __m256i b) {
    __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 16);
    __m256i odd = _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), b), 16);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

__attribute__((target("avx2"))) inline __m256i fixedToInteger(__m256i a) {
    return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_set1_epi32(32767)), 16);
}

// Returns the number of pixels done; the scalar loop finishes the rest.
__attribute__((target("avx2"))) int32_t rowAVX2(const Frame& f, const RowJob& job) {
    if (f.combine == Combine::General) return 0;
    const auto& t = f.terms;
    const __m256i csx = _mm256_set1_epi32(t.CombinedScale.X);
    const __m256i csy = _mm256_set1_epi32(t.CombinedScale.Y);
    const __m256i ssx = _mm256_set1_epi32(t.SrcScale.X);
    const __m256i ssy = _mm256_set1_epi32(t.SrcScale.Y);
    const __m256i stx = _mm256_set1_epi32(t.SrcTranslate.X);
    const __m256i sty = _mm256_set1_epi32(t.SrcTranslate.Y);
    const __m256i rowTerm = _mm256_set1_epi32(f.rowTerm);
    const __m256i clipL = _mm256_set1_epi32(f.clip.Left - 1);
    const __m256i clipR = _mm256_set1_epi32(f.clip.Right);
    const __m256i clipT = _mm256_set1_epi32(f.clip.Top - 1);
    const __m256i clipB = _mm256_set1_epi32(f.clip.Bottom);
    const __m256i stride = _mm256_set1_epi32(f.srcStride);
    const __m256i zero = _mm256_setzero_si256();

    int32_t i = 0;
    for (; i + 8 <= job.count; i += 8) {
        __m256i vx, vy;
        if (job.vectors) {
            __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(job.vectors + i));
            __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(job.vectors + i + 4));
            // x0 x1 x4 x5 | x2 x3 x6 x7, reordered to x0..x7; y likewise.
            vx = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xD8);
            vy = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8);
        } else {
            vx = vy = zero;
        }
        __m256i col = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.columnTerms + i));
        __m256i tx = _mm256_add_epi32(col, fixedMul(vx, csx));
        __m256i ty = _mm256_add_epi32(rowTerm, fixedMul(vy, csy));
        __m256i sx = fixedToInteger(_mm256_add_epi32(stx, fixedMul(tx, ssx)));
        __m256i sy = fixedToInteger(_mm256_add_epi32(sty, fixedMul(ty, ssy)));
        __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(sx, clipL), _mm256_cmpgt_epi32(clipR, sx)),
            _mm256_and_si256(_mm256_cmpgt_epi32(sy, clipT), _mm256_cmpgt_epi32(clipB, sy)));
        __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(sy, stride), sx);
        // Plain loads per pixel: cheaper than the gather instruction on the
        // processors measured, and the samples go straight to their pixels.
        alignas(32) int32_t cells[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(cells), index);
        const int insideMask = _mm256_movemask_ps(_mm256_castsi256_ps(inside));
        TColor32* out = job.dst + i;
        if (job.stream && insideMask == 0xFF) {
            // A frame larger than the caches: write whole opaque groups
            // without reading the old pixels first.
            const TColor32* s = f.srcBits;
            __m256i samples =
                _mm256_setr_epi32(int32_t(s[cells[0]]), int32_t(s[cells[1]]), int32_t(s[cells[2]]),
                                  int32_t(s[cells[3]]), int32_t(s[cells[4]]), int32_t(s[cells[5]]),
                                  int32_t(s[cells[6]]), int32_t(s[cells[7]]));
            __m256i opaque =
                _mm256_cmpeq_epi32(_mm256_srli_epi32(samples, 24), _mm256_set1_epi32(0xFF));
            if (f.combine == Combine::Replace || _mm256_movemask_epi8(opaque) == -1) {
                _mm256_stream_si256(reinterpret_cast<__m256i*>(out), samples);
                continue;
            }
        }
        if (f.combine == Combine::Replace) {
            for (int lane = 0; lane < 8; ++lane)
                out[lane] = (insideMask >> lane) & 1 ? f.srcBits[cells[lane]] : f.outer;
            continue;
        }
        for (int lane = 0; lane < 8; ++lane) {
            TColor32 sample = (insideMask >> lane) & 1 ? f.srcBits[cells[lane]] : f.outer;
            uint32_t alpha = sample >> 24;
            if (alpha == 0xFF)
                out[lane] = sample;
            else if (alpha != 0)
                out[lane] = MergeReg(sample, out[lane]);
        }
    }
    return i;
}

bool detectAVX2() {
    return __builtin_cpu_supports("avx2");
}
#else
bool detectAVX2() {
    return false;
}
#endif

const bool kUseAVX2 = detectAVX2();

} // namespace

bool RemapRowsVectorised() {
    return kUseAVX2;
}

void RenderRemapRows(TBitmap32& dst, const TBitmap32& src, const TRemapTransformation& t,
                     const TRect& r) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    Frame f;
    f.srcBits = src.Bits();
    f.srcStride = src.Width();
    f.clip = src.ClipRect();
    f.outer = src.OuterColor();
    f.terms = t.Terms();
    f.src = &src;
    if (src.DrawMode() == dmOpaque)
        f.combine = Combine::Replace;
    else if (src.CombineMode() == cmMerge && src.MasterAlpha() == 0xFF)
        f.combine = Combine::Merge;
    else
        f.combine = Combine::General;

    // The vectorised loop indexes source pixels with 32-bit lanes.
    const bool vectorised = kUseAVX2 && int64_t(src.Width()) * src.Height() < int64_t(INT32_MAX);
    const TVectorMap& map = t.VectorMap();
    const TFixedPoint* vectors = map.Vectors();
    const int32_t count = r.Right - r.Left;
    std::vector<TFixed> columnTerms(size_t(count) + 8);
    for (int32_t i = 0; i < count; ++i)
        columnTerms[size_t(i)] = FixedMultiply(
            FixedSub(IntToFixed(r.Left + i), f.terms.DstTranslate.X), f.terms.DstScale.X);
    // Pixels whose cell lies outside the mesh read a zero vector.
    const int32_t offX = f.terms.Offset.X, offY = f.terms.Offset.Y;
    const int32_t inFrom = std::clamp(offX, r.Left, r.Right);
    const int32_t inTo = std::clamp(int32_t(int64_t(offX) + map.Width()), inFrom, r.Right);
    const bool stream =
        vectorised && count >= 1024 && int64_t(count) * (r.Bottom - r.Top) >= (1 << 20);

    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        f.rowTerm =
            FixedMultiply(FixedSub(IntToFixed(y), f.terms.DstTranslate.Y), f.terms.DstScale.Y);
        TColor32* dstRow = dst.ScanLine(y);
        const int32_t cellY = y - offY;
        const bool rowInside = vectors && cellY >= 0 && cellY < map.Height();
        auto run = [&](int32_t from, int32_t to, bool withVectors) {
            if (to <= from) return;
            RowJob job{withVectors
                           ? vectors + (size_t(cellY) * size_t(map.Width()) + size_t(from - offX))
                           : nullptr,
                       columnTerms.data() + (from - r.Left), dstRow + from, to - from, false};
            int32_t done = 0;
#ifdef GRIMASKA_REMAP_AVX2
            if (vectorised) {
                if (stream) {
                    // Plain pixels up to the first 32-byte boundary.
                    int32_t head =
                        int32_t((32 - reinterpret_cast<uintptr_t>(job.dst) % 32) % 32 / 4);
                    head = std::min(head, job.count);
                    rowScalar(f, job, 0, head);
                    job.vectors = job.vectors ? job.vectors + head : nullptr;
                    job.columnTerms += head;
                    job.dst += head;
                    job.count -= head;
                    job.stream = true;
                }
                done = rowAVX2(f, job);
            }
#endif
            rowScalar(f, job, done, job.count);
        };
        if (rowInside) {
            run(r.Left, inFrom, false);
            run(inFrom, inTo, true);
            run(inTo, r.Right, false);
        } else {
            run(r.Left, r.Right, false);
        }
    }
#ifdef GRIMASKA_REMAP_AVX2
    if (stream) _mm_sfence(); // streamed pixels are visible before the change is signalled
#endif
}

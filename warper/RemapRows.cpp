#include "warper/RemapRows.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define GRIMASKA_REMAP_X86 1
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

// A pixel whose sample is partly transparent, merged after its row's loop so
// that the loop itself calls nothing and keeps its constants in registers.
struct PendingMerge {
    TColor32* at;
    TColor32 sample;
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

// The plain loop works in two passes over blocks of a row: first the
// source offset of every pixel (arithmetic only, no branch, no call: the pass
// a compiler vectorises for any processor), then the samples and their
// combination.
constexpr int32_t kBlock = 256;
constexpr int32_t kOutside = -1; // offset of a pixel whose source lies outside the clip rectangle

// Offsets of pixels [from, from + n) of the row into cells; the source has
// fewer than 2^31 pixels.
template <bool kWithVectors>
void cellsPlain(const Frame& f, const RowJob& job, int32_t from, int32_t n, int32_t* cells) {
    const auto& t = f.terms;
    const TFixedPoint* v = job.vectors + from;
    const TFixed* col = job.columnTerms + from;
    const TFixed csx = t.CombinedScale.X, csy = t.CombinedScale.Y;
    const TFixed ssx = t.SrcScale.X, ssy = t.SrcScale.Y;
    const TFixed stx = t.SrcTranslate.X, sty = t.SrcTranslate.Y;
    const TFixed rowTerm = f.rowTerm;
    const uint32_t left = uint32_t(f.clip.Left), top = uint32_t(f.clip.Top);
    const uint32_t width = uint32_t(f.clip.Right - f.clip.Left);
    const uint32_t height = uint32_t(f.clip.Bottom - f.clip.Top);
    const uint32_t stride = uint32_t(f.srcStride);
    for (int32_t k = 0; k < n; ++k) {
        const TFixed vx = kWithVectors ? v[k].X : 0, vy = kWithVectors ? v[k].Y : 0;
        const TFixed tx = FixedAdd(col[k], FixedMultiply(vx, csx));
        const TFixed ty = FixedAdd(rowTerm, FixedMultiply(vy, csy));
        const uint32_t sx = uint32_t(FixedToInteger(FixedAdd(stx, FixedMultiply(tx, ssx))));
        const uint32_t sy = uint32_t(FixedToInteger(FixedAdd(sty, FixedMultiply(ty, ssy))));
        // One unsigned comparison per axis also rejects coordinates left of
        // or above the clip rectangle.
        const bool inside = (sx - left < width) & (sy - top < height);
        cells[k] = inside ? int32_t(sy * stride + sx) : kOutside;
    }
}

void cellsPlainRow(const Frame& f, const RowJob& job, int32_t from, int32_t n, int32_t* cells) {
    if (job.vectors)
        cellsPlain<true>(f, job, from, n, cells);
    else
        cellsPlain<false>(f, job, from, n, cells);
}

// All samples of a block are read before the first pixel is written: a
// store followed by a load whose address matches it in the low 12 bits
// (source and view rows often do) would make the load wait for the store.
void drawCells(const Frame& f, TColor32* dst, const int32_t* cells, int32_t n) {
    const TColor32* s = f.srcBits;
    const TColor32 outer = f.outer;
    alignas(64) TColor32 samples[kBlock];
    // Outside pixels read the first source pixel too: a loop without branches,
    // which a compiler can make gathers of.
    for (int32_t k = 0; k < n; ++k) {
        const TColor32 sample = s[std::max(cells[k], 0)];
        samples[k] = cells[k] != kOutside ? sample : outer;
    }
    if (f.combine == Combine::Replace) {
        std::copy_n(samples, n, dst);
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t alpha = samples[k] >> 24;
        if (alpha == 0xFF)
            dst[k] = samples[k];
        else if (alpha != 0)
            dst[k] = MergeReg(samples[k], dst[k]);
    }
}

// One row of the plain loop, in blocks.
void rowInBlocks(const Frame& f, const RowJob& job) {
    alignas(64) int32_t cells[kBlock];
    for (int32_t from = 0; from < job.count; from += kBlock) {
        const int32_t n = std::min(kBlock, job.count - from);
        cellsPlainRow(f, job, from, n, cells);
        drawCells(f, job.dst + from, cells, n);
    }
}

#ifdef GRIMASKA_REMAP_X86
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

// The unmasked forms of these intrinsics draw a false "may be used
// uninitialized" from GCC 12's own header; with every lane selected the
// masked forms are the same instructions.
constexpr __mmask8 kAllLanes = 0xFF;
__attribute__((target("avx512f"))) inline __m512i mul64(__m512i a, __m512i b) {
    return _mm512_maskz_mul_epi32(kAllLanes, a, b);
}
__attribute__((target("avx512f"))) inline __m512i shiftRight64(__m512i a, unsigned n) {
    return _mm512_maskz_srli_epi64(kAllLanes, a, n);
}
// The integer part of the low half of each lane, sign-extended over the lane.
__attribute__((target("avx512f"))) inline __m512i integerPart64(__m512i a) {
    return _mm512_maskz_srai_epi64(kAllLanes, _mm512_maskz_slli_epi64(kAllLanes, a, 32), 48);
}

// Eight pixels a step in 64-bit lanes: a lane's low half holds the 32-bit
// value, so one signed multiply and one shift make a fixed-point product, the
// mesh's (x, y) pairs load as they are stored, and the source index is a
// whole 64-bit offset. Sources are read with plain loads and the samples
// written with plain stores: on the AMD processors measured, the gather
// instruction took twice as long, and streaming stores were a few per cent
// slower even for frames far larger than the caches.
// Returns the number of pixels done; the scalar loop finishes the rest.
__attribute__((target("avx512f,avx512vl"))) int32_t rowAVX512(const Frame& f, const RowJob& job,
                                                              PendingMerge*& pending) {
    if (f.combine == Combine::General) return 0;
    const auto& t = f.terms;
    const __m512i csx = _mm512_set1_epi32(t.CombinedScale.X);
    const __m512i csy = _mm512_set1_epi32(t.CombinedScale.Y);
    const __m512i ssx = _mm512_set1_epi32(t.SrcScale.X);
    const __m512i ssy = _mm512_set1_epi32(t.SrcScale.Y);
    // The rounding term of FixedToInteger joins the translation (wrapping sums).
    const __m512i stx = _mm512_set1_epi32(FixedAdd(t.SrcTranslate.X, 32767));
    const __m512i sty = _mm512_set1_epi32(FixedAdd(t.SrcTranslate.Y, 32767));
    const __m512i rowTerm = _mm512_set1_epi32(f.rowTerm);
    const __m512i clipL = _mm512_set1_epi64(f.clip.Left);
    const __m512i clipR = _mm512_set1_epi64(f.clip.Right);
    const __m512i clipT = _mm512_set1_epi64(f.clip.Top);
    const __m512i clipB = _mm512_set1_epi64(f.clip.Bottom);
    const __m512i stride = _mm512_set1_epi64(f.srcStride);
    const __m256i outer = _mm256_set1_epi32(int32_t(f.outer));
    const __m256i opaqueAlpha = _mm256_set1_epi32(0xFF);
    const __m256i zero = _mm256_setzero_si256();
    const TColor32* s = f.srcBits;

    int32_t i = 0;
    for (; i + 8 <= job.count; i += 8) {
        const __m512i v =
            job.vectors ? _mm512_loadu_si512(job.vectors + i) : _mm512_setzero_si512();
        const __m512i col = _mm512_maskz_cvtepi32_epi64(
            kAllLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.columnTerms + i)));
        const __m512i tx = _mm512_add_epi32(col, shiftRight64(mul64(v, csx), 16));
        const __m512i ty =
            _mm512_add_epi32(rowTerm, shiftRight64(mul64(shiftRight64(v, 32), csy), 16));
        const __m512i sx = integerPart64(_mm512_add_epi32(stx, shiftRight64(mul64(tx, ssx), 16)));
        const __m512i sy = integerPart64(_mm512_add_epi32(sty, shiftRight64(mul64(ty, ssy), 16)));
        const __mmask8 inside =
            _mm512_cmpge_epi64_mask(sx, clipL) & _mm512_cmplt_epi64_mask(sx, clipR) &
            _mm512_cmpge_epi64_mask(sy, clipT) & _mm512_cmplt_epi64_mask(sy, clipB);
        // Lanes outside read the first pixel, then take the outer colour.
        alignas(64) int64_t cells[8];
        _mm512_store_si512(cells, _mm512_maskz_add_epi64(inside, mul64(sy, stride), sx));
        __m256i samples = _mm256_setr_epi32(
            int32_t(s[cells[0]]), int32_t(s[cells[1]]), int32_t(s[cells[2]]), int32_t(s[cells[3]]),
            int32_t(s[cells[4]]), int32_t(s[cells[5]]), int32_t(s[cells[6]]), int32_t(s[cells[7]]));
        samples = _mm256_mask_blend_epi32(inside, outer, samples);
        TColor32* out = job.dst + i;
        if (f.combine == Combine::Replace) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), samples);
            continue;
        }
        const __m256i alpha = _mm256_srli_epi32(samples, 24);
        const __mmask8 opaque = _mm256_cmpeq_epi32_mask(alpha, opaqueAlpha);
        _mm256_mask_storeu_epi32(out, opaque, samples);
        // Transparent samples leave their pixels; the rest wait for the merge.
        unsigned partial = unsigned(__mmask8(~opaque & _mm256_cmpneq_epi32_mask(alpha, zero)));
        if (partial) {
            alignas(32) uint32_t px[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(px), samples);
            for (; partial; partial &= partial - 1) {
                const int lane = __builtin_ctz(partial);
                *pending++ = {out + lane, px[lane]};
            }
        }
    }
    return i;
}

// Low 32 bits of (a * b) >> 16 per lane, from the signed 64-bit products;
// b holds one value in every lane.
__attribute__((target("sse4.1"))) inline __m128i fixedMulSSE41(__m128i a, __m128i b) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epi32(a, b), 16);
    const __m128i odd = _mm_slli_epi64(_mm_mul_epi32(_mm_srli_epi64(a, 32), b), 16);
    return _mm_blend_epi16(even, odd, 0xCC);
}

// Four pixels a step, for the processors without AVX2: SSE4.1 has the signed
// 32 x 32 -> 64-bit multiply that the fixed-point products need. Plain
// stores: streaming ones, as the AVX2 loop uses, gained nothing measurable.
// Returns the number of pixels done; the scalar loop finishes the rest.
__attribute__((target("sse4.1"))) int32_t rowSSE41(const Frame& f, const RowJob& job) {
    if (f.combine == Combine::General) return 0;
    const auto& t = f.terms;
    const __m128i csx = _mm_set1_epi32(t.CombinedScale.X);
    const __m128i csy = _mm_set1_epi32(t.CombinedScale.Y);
    const __m128i ssx = _mm_set1_epi32(t.SrcScale.X);
    const __m128i ssy = _mm_set1_epi32(t.SrcScale.Y);
    // The rounding term of FixedToInteger joins the translation (wrapping sums).
    const __m128i stx = _mm_set1_epi32(FixedAdd(t.SrcTranslate.X, 32767));
    const __m128i sty = _mm_set1_epi32(FixedAdd(t.SrcTranslate.Y, 32767));
    const __m128i rowTerm = _mm_set1_epi32(f.rowTerm);
    const __m128i clipL = _mm_set1_epi32(f.clip.Left - 1);
    const __m128i clipR = _mm_set1_epi32(f.clip.Right);
    const __m128i clipT = _mm_set1_epi32(f.clip.Top - 1);
    const __m128i clipB = _mm_set1_epi32(f.clip.Bottom);
    const __m128i stride = _mm_set1_epi32(f.srcStride);
    const __m128i opaqueAlpha = _mm_set1_epi32(0xFF);
    const TColor32* s = f.srcBits;

    int32_t i = 0;
    for (; i + 4 <= job.count; i += 4) {
        __m128i vx = _mm_setzero_si128(), vy = _mm_setzero_si128();
        if (job.vectors) {
            const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(job.vectors + i));
            const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(job.vectors + i + 2));
            vx = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            vy = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
        const __m128i col = _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.columnTerms + i));
        const __m128i tx = _mm_add_epi32(col, fixedMulSSE41(vx, csx));
        const __m128i ty = _mm_add_epi32(rowTerm, fixedMulSSE41(vy, csy));
        const __m128i sx = _mm_srai_epi32(_mm_add_epi32(stx, fixedMulSSE41(tx, ssx)), 16);
        const __m128i sy = _mm_srai_epi32(_mm_add_epi32(sty, fixedMulSSE41(ty, ssy)), 16);
        const __m128i inside = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi32(sx, clipL), _mm_cmpgt_epi32(clipR, sx)),
            _mm_and_si128(_mm_cmpgt_epi32(sy, clipT), _mm_cmpgt_epi32(clipB, sy)));
        alignas(16) int32_t cells[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cells),
                        _mm_add_epi32(_mm_mullo_epi32(sy, stride), sx));
        const int insideMask = _mm_movemask_ps(_mm_castsi128_ps(inside));
        TColor32* out = job.dst + i;
        if (insideMask == 0xF) {
            // All four samples are read before any pixel is written.
            const __m128i samples = _mm_setr_epi32(int32_t(s[cells[0]]), int32_t(s[cells[1]]),
                                                   int32_t(s[cells[2]]), int32_t(s[cells[3]]));
            const __m128i opaque = _mm_cmpeq_epi32(_mm_srli_epi32(samples, 24), opaqueAlpha);
            if (f.combine == Combine::Replace || _mm_movemask_epi8(opaque) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), samples);
                continue;
            }
        }
        for (int lane = 0; lane < 4; ++lane) {
            const TColor32 sample = (insideMask >> lane) & 1 ? s[cells[lane]] : f.outer;
            const uint32_t alpha = sample >> 24;
            if (f.combine == Combine::Replace || alpha == 0xFF)
                out[lane] = sample;
            else if (alpha != 0)
                out[lane] = MergeReg(sample, out[lane]);
        }
    }
    return i;
}

bool supported(RemapRowsPath path) {
    __builtin_cpu_init();
    switch (path) {
    case RemapRowsPath::AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    case RemapRowsPath::AVX2:
        return __builtin_cpu_supports("avx2");
    case RemapRowsPath::SSE41:
        return __builtin_cpu_supports("sse4.1");
    default:
        return true;
    }
}
#else
bool supported(RemapRowsPath path) {
    return path == RemapRowsPath::Plain;
}
#endif

// The rule: the widest loop the processor has, by its features alone
// (AVX-512 F and VL, then AVX2, then SSE4.1, then the plain loop). On the
// processor measured (an AMD EPYC of family 26 at 2.1 GHz, one pinned core,
// a full remap of 12, 24 and 48 megapixels, CPU time, medians of three)
// each loop beat the next narrower one at every size (in one run of five,
// AVX-512 fell behind AVX2 at 24 megapixels under load; no other run
// repeated it), as a share of OpenCV's nearest-neighbour remap: AVX-512 0.53-0.59, AVX2 0.57-0.69,
// SSE4.1 0.80-0.93, plain 1.42-1.71. The benchmark prints the fastest loop
// it measured beside this choice, so the rule can be checked on any other
// processor; GRIMASKA_REMAP_LOOP overrides it.
RemapRowsPath widestPath() {
    RemapRowsPath widest = RemapRowsPath::Plain;
    for (RemapRowsPath path : kRemapRowsPaths)
        if (supported(path)) widest = path;
    return widest;
}

RemapRowsPath detectPath() {
    std::string warning;
    const RemapRowsPath path = ChooseRemapRowsPath(std::getenv("GRIMASKA_REMAP_LOOP"), warning);
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    return path;
}

RemapRowsPath gPath = detectPath();

} // namespace

bool RemapRowsVectorised() {
    return gPath != RemapRowsPath::Plain;
}

RemapRowsPath CurrentRemapRowsPath() {
    return gPath;
}

bool RemapRowsPathAvailable(RemapRowsPath path) {
    return supported(path);
}

RemapRowsPath ChooseRemapRowsPath(const char* setting, std::string& warning) {
    warning.clear();
    const RemapRowsPath widest = widestPath();
    if (!setting || !*setting) return widest;
    for (RemapRowsPath path : kRemapRowsPaths)
        if (SameText(setting, RemapRowsPathName(path))) {
            if (supported(path)) return path;
            warning = Format("GRIMASKA_REMAP_LOOP=%s : ce processeur n'a pas cette boucle ; "
                             "boucle %s utilisée.",
                             setting, RemapRowsPathName(widest));
            return widest;
        }
    warning = Format("GRIMASKA_REMAP_LOOP=%s : boucle inconnue (plain, sse41, avx2 ou avx512) ; "
                     "boucle %s utilisée.",
                     setting, RemapRowsPathName(widest));
    return widest;
}

const char* RemapRowsPathName(RemapRowsPath path) {
    switch (path) {
    case RemapRowsPath::SSE41:
        return "sse41";
    case RemapRowsPath::AVX2:
        return "avx2";
    case RemapRowsPath::AVX512:
        return "avx512";
    default:
        return "plain";
    }
}

bool UseRemapRowsPath(RemapRowsPath path) {
    if (!supported(path)) return false;
    gPath = path;
    return true;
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

    // The plain, SSE4.1 and AVX2 loops index source pixels with 32 bits; the
    // AVX-512 one reads the first pixel for lanes outside the source.
    const RemapRowsPath path = gPath;
    const bool index32 = int64_t(src.Width()) * src.Height() < int64_t(INT32_MAX);
    const bool avx2 = path == RemapRowsPath::AVX2 && index32;
    const bool sse41 = path == RemapRowsPath::SSE41 && index32;
    const bool plain = path == RemapRowsPath::Plain && index32 && src.Width() > 0 &&
                       src.Height() > 0 && f.combine != Combine::General;
    const bool avx512 = path == RemapRowsPath::AVX512 && src.Width() > 0 && src.Height() > 0;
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
    const bool stream = avx2 && count >= 1024 && int64_t(count) * (r.Bottom - r.Top) >= (1 << 20);
    std::vector<PendingMerge> pendingMerges(avx512 && f.combine == Combine::Merge ? count : 0);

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
            if (plain) {
                rowInBlocks(f, job);
                return;
            }
            int32_t done = 0;
#ifdef GRIMASKA_REMAP_X86
            if (avx512) {
                PendingMerge* pending = pendingMerges.data();
                done = rowAVX512(f, job, pending);
                for (const PendingMerge* m = pendingMerges.data(); m != pending; ++m)
                    *m->at = MergeReg(m->sample, *m->at);
            } else if (sse41) {
                done = rowSSE41(f, job);
            } else if (avx2) {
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
#ifdef GRIMASKA_REMAP_X86
    if (stream) _mm_sfence(); // streamed pixels are visible before the change is signalled
#endif
}

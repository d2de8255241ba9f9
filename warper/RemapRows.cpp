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

// The AVX-512 loop on AMD processors, where it was measured faster than the
// AVX2 loop; the AVX2 loop on the others, where it was measured first and won.
RemapRowsPath detectPath() {
    __builtin_cpu_init();
    if (__builtin_cpu_is("amd") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512vl"))
        return RemapRowsPath::AVX512;
    if (__builtin_cpu_supports("avx2")) return RemapRowsPath::AVX2;
    return RemapRowsPath::Plain;
}

bool supported(RemapRowsPath path) {
    __builtin_cpu_init();
    switch (path) {
    case RemapRowsPath::AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    case RemapRowsPath::AVX2:
        return __builtin_cpu_supports("avx2");
    default:
        return true;
    }
}
#else
RemapRowsPath detectPath() {
    return RemapRowsPath::Plain;
}

bool supported(RemapRowsPath path) {
    return path == RemapRowsPath::Plain;
}
#endif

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

const char* RemapRowsPathName(RemapRowsPath path) {
    switch (path) {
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

    // The AVX2 loop indexes source pixels with 32-bit lanes; the AVX-512 one
    // reads the first pixel for lanes outside the source.
    const RemapRowsPath path = gPath;
    const bool avx2 =
        path == RemapRowsPath::AVX2 && int64_t(src.Width()) * src.Height() < int64_t(INT32_MAX);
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
            int32_t done = 0;
#ifdef GRIMASKA_REMAP_AVX2
            if (avx512) {
                PendingMerge* pending = pendingMerges.data();
                done = rowAVX512(f, job, pending);
                for (const PendingMerge* m = pendingMerges.data(); m != pending; ++m)
                    *m->at = MergeReg(m->sample, *m->at);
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
#ifdef GRIMASKA_REMAP_AVX2
    if (stream) _mm_sfence(); // streamed pixels are visible before the change is signalled
#endif
}

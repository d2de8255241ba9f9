#pragma once
// Internal to the warper core: the rendering loop of the remap transformation,
// with the per-row and per-column terms hoisted and a vectorised inner loop.
// Its output is the per-pixel mapping's, bit for bit.
#include "warper/Transforms.h"

#include <string>

// r lies inside dst's bounds; the transformation is prepared.
void RenderRemapRows(TBitmap32& dst, const TBitmap32& src, const TRemapTransformation& t,
                     const TRect& r);
// Whether a vectorised inner loop is in use on this processor.
bool RemapRowsVectorised();

// The inner loops: each gives the plain loop's pixels, bit for bit.
enum class RemapRowsPath { Plain, SSE41, AVX2, AVX512 };
// The loop in use, chosen at start: the one the environment variable
// GRIMASKA_REMAP_LOOP names (plain, sse41, avx2, avx512), else the widest this
// processor has.
RemapRowsPath CurrentRemapRowsPath();
// Puts the given loop in use (tests, benchmarks); false, and nothing changes,
// when this processor cannot run it.
bool UseRemapRowsPath(RemapRowsPath path);
// Whether this processor (and this build) can run the loop.
bool RemapRowsPathAvailable(RemapRowsPath path);
// Every loop, from the plain one to the widest.
inline constexpr RemapRowsPath kRemapRowsPaths[] = {RemapRowsPath::Plain, RemapRowsPath::SSE41,
                                                    RemapRowsPath::AVX2, RemapRowsPath::AVX512};
// "plain", "sse41", "avx2", "avx512".
const char* RemapRowsPathName(RemapRowsPath path);
// The loop for a setting of GRIMASKA_REMAP_LOOP (null or empty: none): the
// one it names, in any case, when this processor has it, else the widest it
// has, with a French warning saying why in warning (empty when none).
RemapRowsPath ChooseRemapRowsPath(const char* setting, std::string& warning);

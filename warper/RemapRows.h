#pragma once
// Internal to the warper core: the rendering loop of the remap transformation,
// with the per-row and per-column terms hoisted and a vectorised inner loop.
// Its output is the per-pixel mapping's, bit for bit.
#include "warper/Transforms.h"

// r lies inside dst's bounds; the transformation is prepared.
void RenderRemapRows(TBitmap32& dst, const TBitmap32& src, const TRemapTransformation& t,
                     const TRect& r);
// Whether a vectorised inner loop is in use on this processor.
bool RemapRowsVectorised();

// The inner loops: each gives the plain loop's pixels, bit for bit.
enum class RemapRowsPath { Plain, AVX2, AVX512 };
// The loop in use, chosen at start for the processor.
RemapRowsPath CurrentRemapRowsPath();
// Puts the given loop in use (tests, benchmarks); false, and nothing changes,
// when this processor cannot run it.
bool UseRemapRowsPath(RemapRowsPath path);
// Whether this processor (and this build) can run the loop.
bool RemapRowsPathAvailable(RemapRowsPath path);
// Every loop, from the plain one to the widest.
inline constexpr RemapRowsPath kRemapRowsPaths[] = {RemapRowsPath::Plain, RemapRowsPath::AVX2,
                                                    RemapRowsPath::AVX512};
// "plain", "avx2", "avx512".
const char* RemapRowsPathName(RemapRowsPath path);

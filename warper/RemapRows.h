#pragma once
// Internal to the warper core: the rendering loop of the remap transformation,
// with the per-row and per-column terms hoisted and a vectorised inner loop.
// Its output is the per-pixel mapping's, bit for bit.
#include "warper/Transforms.h"

// r lies inside dst's bounds; the transformation is prepared.
void RenderRemapRows(TBitmap32& dst, const TBitmap32& src, const TRemapTransformation& t,
                     const TRect& r);
// Whether the vectorised inner loop is in use on this processor.
bool RemapRowsVectorised();

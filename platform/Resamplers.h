#pragma once
// Resampling of a whole picture onto a whole picture of another size with the
// Lanczos kernel of radius 3, one pass per axis. Used for panel thumbnails,
// where a photograph shrinks by a large factor and must not alias.
#include "platform/Codecs.h"

// The Lanczos kernel of radius 3: sinc(x) * sinc(x / 3) inside |x| < 3.
double LanczosKernel3(double x);

// Fills target (already sized) from the whole of source. Reducing widens the
// kernel to the reduction factor so that every source pixel contributes;
// enlarging keeps it at radius 3. Taps past an edge are dropped and the
// remaining weights renormalised, so a flat picture stays flat to the edge.
// Each of the four channels is filtered alone (straight alpha).
void ResampleLanczos(const TRasterImage& source, TRasterImage& target);

#pragma once
// The pixels a polygon covers under the alternate rule, as the canvas fills
// it and as regions hold it: a pixel belongs when its centre lies inside,
// with a centre on a left or top edge inside and on a right or bottom edge
// outside, so polygons that share an edge share no pixel.
#include <span>
#include <vector>

#include "platform/Types.h"

// Rectangles, sorted by rows then columns, that cover the polygon's pixels
// inside window; each run of identical rows is one band of rectangles.
std::vector<TRect> PolygonBands(std::span<const TPoint> polygon, const TRect& window);

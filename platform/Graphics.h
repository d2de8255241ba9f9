#pragma once
// The GDI-like drawing layer: pens, brushes, fonts, regions, the canvas and
// bitmaps.
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiObjects.h"
#include "platform/Region.h"

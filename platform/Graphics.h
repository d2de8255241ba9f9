#pragma once
// The GDI-like drawing layer: pens, brushes, fonts, regions, the canvas,
// bitmaps and the other pictures.
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/EncodedImages.h"
#include "platform/GdiObjects.h"
#include "platform/Graphic.h"
#include "platform/Picture.h"
#include "platform/Region.h"

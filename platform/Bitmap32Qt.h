#pragma once
// Platform-internal: conversions between TBitmap32 and QImage, for platform
// sources, the program windows and tests. Engine code never includes it.
#include "platform/Bitmap32.h"

#include <QImage>

// A copy of the bitmap as a non-premultiplied ARGB image.
QImage Bitmap32ToQImage(const TBitmap32& bitmap);
// Sizes the bitmap like the image and copies its pixels, converted to
// non-premultiplied ARGB. A null image makes an empty bitmap.
void AssignQImage(TBitmap32& bitmap, const QImage& image);

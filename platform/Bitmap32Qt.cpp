#include "platform/Bitmap32Qt.h"

#include <cstring>

// QImage::Format_ARGB32 keeps each pixel as one native 32-bit word
// $AARRGGBB, non-premultiplied: the same layout as TBitmap32.

QImage Bitmap32ToQImage(const TBitmap32& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        std::memcpy(image.scanLine(y), bitmap.ScanLine(y), size_t(bitmap.Width()) * 4);
    return image;
}

void AssignQImage(TBitmap32& bitmap, const QImage& image) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    bitmap.BeginUpdate();
    bitmap.SetSize(argb.width(), argb.height());
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        std::memcpy(bitmap.ScanLine(y), argb.constScanLine(y), size_t(bitmap.Width()) * 4);
    bitmap.Changed();
    bitmap.EndUpdate();
}

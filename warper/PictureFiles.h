#pragma once
// Reading a photograph into a 32-bit bitmap and writing the warped picture.
#include "platform/Bitmap32.h"

#include <string>

// Any picture format the codecs read (BMP, JPEG, PNG, GIF), whatever the
// name says. Raises with a French message; the bitmap changes only once the
// picture is decoded (short of memory for it, it may be left empty).
void LoadPictureFile(const std::string& fileName, TBitmap32& bitmap);

enum class TSaveFormat { None, Bmp, Jpeg, Png };
// By the lower-cased extension: ".bmp", ".jpg", ".png"; None otherwise.
TSaveFormat SaveFormatOf(const std::string& fileName);
// Writes the bitmap's colours without its alpha (as an ordinary bitmap):
// 24-bit BMP, JPEG at quality 90, RGB PNG. The file appears only once
// complete; a failure raises and leaves an older file as it was.
void SavePictureFile(const TBitmap32& bitmap, const std::string& fileName, TSaveFormat format);

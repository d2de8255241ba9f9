#pragma once
// Reading a photograph into a 32-bit bitmap and writing the warped picture.
#include "platform/Bitmap32.h"

#include <cstdint>
#include <string>

// The machine's memory in bytes (UINT64_MAX when the system does not say).
uint64_t PhysicalMemory();

// What editing a picture holds per pixel: the photograph, the warped copy,
// the screen's copy and the mesh's vector.
constexpr uint64_t WorkingBytesPerPixel = 16;

// Raises EInvalidGraphic with a French message naming the file, the memory
// needed and the limit, when width × height pixels need more working memory
// than memory bytes.
void CheckPictureFitsMemory(const std::string& fileName, int64_t width, int64_t height,
                            uint64_t memory);

// The largest picture GrimaskaPhoto opens, in pixels. The largest
// photographs cameras make are about 100 million pixels (medium format,
// 11648 × 8736); 120 million leaves them room and keeps a picture's
// working memory under 2 GB.
constexpr int64_t MaxPicturePixels = 120'000'000;

// Raises EInvalidGraphic with a French message naming the file, its size in
// pixels and megapixels and the limit, past MaxPicturePixels.
void CheckPictureSize(const std::string& fileName, int64_t width, int64_t height);

// Any picture format the codecs read (BMP, JPEG, PNG, GIF), whatever the
// name says. Raises with a French message naming the file; a picture past
// MaxPicturePixels, or whose working memory would not fit in memory bytes,
// is refused from its header, before anything is decoded.
// The bitmap changes only once the picture is decoded (short of memory for
// it, it may be left empty).
void LoadPictureFile(const std::string& fileName, TBitmap32& bitmap,
                     uint64_t memory = PhysicalMemory());

enum class TSaveFormat { None, Bmp, Jpeg, Png };
// By the lower-cased extension: ".bmp", ".jpg", ".png"; None otherwise.
TSaveFormat SaveFormatOf(const std::string& fileName);
// Writes the bitmap's colours without its alpha (as an ordinary bitmap):
// 24-bit BMP, JPEG at quality 90, RGB PNG. The file appears only once
// complete; a failure raises and leaves an older file as it was.
void SavePictureFile(const TBitmap32& bitmap, const std::string& fileName, TSaveFormat format);

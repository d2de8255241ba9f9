#pragma once
// Panel thumbnails: a photograph's file bytes reduced with the Lanczos kernel
// to an exact size and encoded as a JPEG in memory. Nothing is written to
// disk; the caller keeps the bytes (a document embeds them anyway).
#include "platform/Codecs.h"

#include <cstdint>
#include <vector>

// A thumbnail larger than this on a side, or in pixels, is refused: it is
// meant to fill one panel of a page.
constexpr int64_t MaxThumbnailSide = 16384;
constexpr int64_t MaxThumbnailPixels = int64_t(1) << 26;

// Raises EInvalidGraphic with a French message unless 0 < width, 0 < height
// and the size is within the caps above (computed in 64 bits).
void CheckThumbnailSize(int64_t width, int64_t height);

// The photograph resampled to width by height. A JPEG is decoded at the
// smallest reduced DCT scale that keeps at least twice the thumbnail's size
// (so the Lanczos pass still sees the detail it filters), a PNG, BMP or GIF
// averaged over whole blocks down to at least that size as it is read,
// unless fullResolution asks for every pixel.
// Raises EInvalidGraphic for a picture it cannot read or a refused size.
void ResamplePhotograph(const uint8_t* data, size_t size, int width, int height, TRasterImage& out,
                        bool fullResolution = false);

// The thumbnail as JPEG file bytes, at the encoder's default quality.
std::vector<uint8_t> MakeJpegThumbnail(const uint8_t* data, size_t size, int width, int height);

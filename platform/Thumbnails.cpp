/*
 * Turns a photograph's file bytes into a thumbnail of an exact size. The size is first checked
 * against the caps. The picture is then decoded either in full or already reduced to at least
 * twice the target, and resampled with the Lanczos filter. MakeJpegThumbnail adds a JPEG encode of
 * the result.
 */
#include "platform/Thumbnails.h"

#include "platform/ReducedRows.h"
#include "platform/Resamplers.h"
#include "platform/SysUtils.h"

#include <algorithm>

void CheckThumbnailSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic(Format("Taille de vignette incorrecte (%lld × %lld pixels)",
                                     static_cast<long long>(width),
                                     static_cast<long long>(height)));
    // Both products use 64-bit operands: 16384 × 16384 is computed without overflow and refused as
    // more than 2^26 pixels, while 4096 × 16384 is exactly 2^26 and passes.
    if (width > MaxThumbnailSide || height > MaxThumbnailSide ||
        width * height > MaxThumbnailPixels)
        throw EInvalidGraphic(Format("Vignette trop grande (%lld × %lld pixels)",
                                     static_cast<long long>(width),
                                     static_cast<long long>(height)));
}

void ResamplePhotograph(const uint8_t* data, size_t size, int width, int height, TRasterImage& out,
                        bool fullResolution) {
    // The check comes before any decoding, so a refused size costs no decoding work.
    CheckThumbnailSize(width, height);
    TRasterImage photo;
    const TImageFormat format = SniffImageFormat(data, size);
    if (!fullResolution) {
        // Twice the thumbnail's size keeps the result within a grey level of
        // a full-resolution filter while the decoder skips most of the work
        // (and a huge picture never needs its full size in memory).
        const int minWidth = int(std::min<int64_t>(int64_t(width) * 2, MaxThumbnailSide * 2));
        // The doubled target is capped at 32768 per side; a 300 × 200 thumbnail asks the decoder
        // to keep at least 600 × 400.
        const int minHeight = int(std::min<int64_t>(int64_t(height) * 2, MaxThumbnailSide * 2));
        if (format == TImageFormat::Jpeg) {
            DecodeJpegAtLeast(data, size, minWidth, minHeight, photo);
        } else {
            int photoWidth = 0, photoHeight = 0;
            // Formats other than JPEG need the picture's own size to choose a block reduction.
            ProbeImageSize(data, size, photoWidth, photoHeight);
            DecodeImageReduced(
                data, size, ReductionAtLeast(photoWidth, photoHeight, minWidth, minHeight), photo);
        }
    } else {
        DecodeImage(data, size, photo);
    }
    // The result is built apart and swapped in, so out is left unchanged if decoding or resampling
    // throws.
    TRasterImage result(width, height);
    ResampleLanczos(photo, result);
    out.swap(result);
}

std::vector<uint8_t> MakeJpegThumbnail(const uint8_t* data, size_t size, int width, int height) {
    TRasterImage pixels;
    ResamplePhotograph(data, size, width, height, pixels);
    std::vector<uint8_t> bytes;
    EncodeJpeg(pixels, 90, bytes); // the JPEG picture class's default quality
    return bytes;
}

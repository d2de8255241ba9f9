#pragma once
// Shared check of the picture decoder targets: a decoder either hands back a
// whole picture of a sane size or raises EInvalidGraphic and leaves the
// destination exactly as it was. The header probe agrees with the decoder.
#include "platform/Codecs.h"

#include <cstdlib>

template <class Decode> int CheckPictureDecoder(const uint8_t* data, size_t size, Decode decode) {
    // Headers that announce a huge picture are valid input but make every run
    // fill hundreds of megabytes; past 4 Mpixels only the header is checked,
    // which keeps the fuzzer on the parsing code.
    int announcedWidth = 0, announcedHeight = 0;
    try {
        ProbeImageSize(data, size, announcedWidth, announcedHeight);
    } catch (const EInvalidGraphic&) {
    }
    if (int64_t(announcedWidth) * announcedHeight > (int64_t(1) << 22)) return 0;
    TRasterImage image(3, 2);
    image.Fill(0xFF123456);
    const TRasterImage before = image;
    try {
        decode(data, size, image);
    } catch (const EInvalidGraphic&) {
        if (!(image == before)) std::abort(); // a failed decode changed the destination
        return 0;
    }
    if (image.Width() <= 0 || image.Height() <= 0 ||
        int64_t(image.Width()) * image.Height() > TRasterImage::MaxPixels)
        std::abort();
    int width = 0, height = 0;
    ProbeImageSize(data, size, width, height);
    if (width != image.Width() || height != image.Height())
        std::abort(); // the header probe and the decoder disagree
    // Every pixel must be readable (AddressSanitizer watches).
    uint32_t sum = 0;
    for (int y = 0; y < image.Height(); ++y)
        sum += image.Scanline(y)[image.Width() - 1];
    return sum == 0xFFFFFFFFu ? 1 : 0;
}

// A reduced decoder reads the same rows as the whole one: it accepts exactly
// what the whole decode accepts, and gives ceil(width / k) by
// ceil(height / k).
template <class Whole, class Reduced>
void CheckReducedDecoder(const uint8_t* data, size_t size, Whole whole, Reduced reduced) {
    int width = 0, height = 0;
    try {
        ProbeImageSize(data, size, width, height);
    } catch (const EInvalidGraphic&) {
    }
    if (int64_t(width) * height > (int64_t(1) << 22)) return;
    TRasterImage image;
    bool wholeRead = true;
    try {
        whole(data, size, image);
    } catch (const EInvalidGraphic&) {
        wholeRead = false;
    }
    for (int k : {2, 3, 8}) {
        TRasterImage small;
        bool reducedRead = true;
        try {
            reduced(data, size, k, small);
        } catch (const EInvalidGraphic&) {
            reducedRead = false;
        }
        if (reducedRead != wholeRead) std::abort();
        if (reducedRead &&
            (small.Width() != (width + k - 1) / k || small.Height() != (height + k - 1) / k))
            std::abort();
    }
}

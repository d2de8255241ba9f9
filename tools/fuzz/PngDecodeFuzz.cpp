// The PNG reader on arbitrary bytes, whole and reduced.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckPictureDecoder(data, size, [](const uint8_t* d, size_t n, TRasterImage& image) {
        DecodePng(d, n, image);
    });
    // The same bytes again through the reduced PNG reader at k of 2, 3 and 8; the first check's
    // return value is not used, and each check skips pictures announcing over 4 Mpixels by itself.
    CheckReducedDecoder(
        data, size, [](const uint8_t* d, size_t n, TRasterImage& image) { DecodePng(d, n, image); },
        [](const uint8_t* d, size_t n, int k, TRasterImage& image) {
            DecodePngReduced(d, n, k, image);
        });
    return 0;
}

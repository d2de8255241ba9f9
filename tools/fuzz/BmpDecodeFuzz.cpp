// The BMP reader on arbitrary bytes.
#include "PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckPictureDecoder(data, size, [](const uint8_t* d, size_t n, TRasterImage& image) {
        DecodeBmp(d, n, image);
    });
    return 0;
}

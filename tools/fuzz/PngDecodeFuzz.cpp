// The PNG reader on arbitrary bytes, whole and reduced.
#include "PictureFuzz.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckPictureDecoder(data, size, [](const uint8_t* d, size_t n, TRasterImage& image) {
        DecodePng(d, n, image);
    });
    // The reduced decode reads the same rows: it accepts exactly what the
    // whole decode accepts, and gives at least the asked size.
    int width = 0, height = 0;
    try {
        ProbeImageSize(data, size, width, height);
    } catch (const EInvalidGraphic&) {
    }
    if (int64_t(width) * height > (int64_t(1) << 22)) return 0;
    TRasterImage whole;
    bool wholeRead = true;
    try {
        DecodePng(data, size, whole);
    } catch (const EInvalidGraphic&) {
        wholeRead = false;
    }
    for (int divisor : {2, 5, 1000}) {
        const int minWidth = std::max(1, width / divisor),
                  minHeight = std::max(1, height / divisor);
        TRasterImage reduced;
        bool reducedRead = true;
        try {
            DecodePngAtLeast(data, size, minWidth, minHeight, reduced);
        } catch (const EInvalidGraphic&) {
            reducedRead = false;
        }
        if (reducedRead != wholeRead) std::abort();
        if (reducedRead && (reduced.Width() < minWidth || reduced.Height() < minHeight ||
                            reduced.Width() > width || reduced.Height() > height))
            std::abort();
    }
    return 0;
}

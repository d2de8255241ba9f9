// Metafile reader and player: loading either succeeds or raises
// EInvalidGraphic; a metafile that loaded plays and converts without error.
#include <QGuiApplication>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Codecs.h"
#include "platform/Metafile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "metafile_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMetafile m;
    try {
        m.LoadFromBytes(std::vector<uint8_t>(data, data + size));
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    TBitmap bmp(48, 32);
    m.Draw(*bmp.Canvas(), TRect(0, 0, 48, 32));
    (void)m.PlaceableBytes();
    (void)m.EnhancedBytes();
    return 0;
}

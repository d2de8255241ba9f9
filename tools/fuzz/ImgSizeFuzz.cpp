// The header-only size reader on arbitrary bytes, under each of its four
// extensions: it must answer (true or false), never crash or raise, and a
// size it reports is never negative.
#include "comic_editor/ImgSize.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
// One file per extension in a folder of the process's own, rewritten for
// every input.
const std::string& folder() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/imgsizefuzz.XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* ext : {".bmp", ".gif", ".png", ".jpg"}) {
        const std::string file = folder() + "/input" + ext;
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        int64_t w = -1, h = -1;
        GetImageSize(file, w, h);
        if (w < 0 || h < 0) std::abort();
    }
    return 0;
}

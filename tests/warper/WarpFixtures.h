#pragma once
#include "platform/Bitmap32.h"
#include <QTemporaryDir>
#include "warper/VectorMaps.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Pixel (x, y) is RGB(x mod 256, y mod 256, c), opaque: every rendered pixel
// says where it came from.
inline TBitmap32 CoordinateBitmap(int32_t w, int32_t h, uint8_t c = 0x5A) {
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), c));
    return b;
}

inline void FillRandom(TVectorMap& map, uint32_t seed, int32_t maxPixels) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(-maxPixels * 65536, maxPixels * 65536);
    for (int32_t y = 0; y < map.Height(); ++y)
        for (int32_t x = 0; x < map.Width(); ++x)
            map.SetVectorAt(x, y, {d(rng), d(rng)});
}

inline std::vector<TFixedPoint> Snapshot(const TVectorMap& map) {
    const TFixedPoint* v = map.Vectors();
    return v ? std::vector<TFixedPoint>(v, v + size_t(map.Width()) * size_t(map.Height()))
             : std::vector<TFixedPoint>{};
}

// A fresh folder under the test program's private temporary folder, which
// goes when the program ends.
inline std::filesystem::path TempFolder(const std::string& name) {
    static QTemporaryDir base;
    auto dir = std::filesystem::path(base.path().toStdString()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

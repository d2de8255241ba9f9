// A panel thumbnail of a 6000 x 4000 JPEG photograph into a 320 x 240 panel
// (a 360 x 240 thumbnail): read, decode, Lanczos, encode. Measured beside
// ImageMagick's "convert -filter Lanczos -resize" on the same file and size in
// the same run (skipped when convert is absent). The counter "grey_diff" is
// the mean absolute grey difference between our thumbnail and a Lanczos of
// the fully decoded photograph; it must stay below 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/Codecs.h"
#include "platform/Resamplers.h"
#include "platform/Streams.h"
#include "platform/Thumbnails.h"
#include "ScratchFolder.h"

namespace {

constexpr int PhotoWidth = 6000, PhotoHeight = 4000;
constexpr int ThumbWidth = 360, ThumbHeight = 240;

const std::filesystem::path& workFolder() {
    return ScratchFolder();
}

// The warper's default portrait enlarged to 6000 x 4000 with a little
// sensor-like noise, saved at quality 90: a photograph's entropy and size.
const std::string& photoFile() {
    static const std::string file = [] {
        TMemoryStream in;
        in.LoadFromFile(GRIMASKA_RESOURCES "/tolmek.jpg");
        TRasterImage portrait, big(PhotoWidth, PhotoHeight);
        DecodeJpeg(in.Memory(), size_t(in.Size()), portrait);
        ResampleLanczos(portrait, big);
        uint32_t seed = 7;
        for (int y = 0; y < PhotoHeight; ++y) {
            uint32_t* row = big.Scanline(y);
            for (int x = 0; x < PhotoWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                int n = int(seed >> 29) - 4;
                uint32_t p = row[x], out = 0xFF000000u;
                for (int s = 0; s < 24; s += 8)
                    out |= uint32_t(std::clamp(int((p >> s) & 0xFF) + n, 0, 255)) << s;
                row[x] = out;
            }
        }
        std::vector<uint8_t> jpeg;
        EncodeJpeg(big, 90, jpeg);
        std::string name = (workFolder() / "photo.jpg").string();
        TMemoryStream out;
        out.SetBytes(std::move(jpeg));
        out.SaveToFile(name);
        return name;
    }();
    return file;
}

int grey(uint32_t p) {
    return (int((p >> 16) & 0xFF) * 299 + int((p >> 8) & 0xFF) * 587 + int(p & 0xFF) * 114 + 500) /
           1000;
}

void Thumbnail(benchmark::State& state) {
    const std::string& file = photoFile();
    for (auto _ : state) {
        TMemoryStream in;
        in.LoadFromFile(file);
        std::vector<uint8_t> jpeg =
            MakeJpegThumbnail(in.Memory(), size_t(in.Size()), ThumbWidth, ThumbHeight);
        benchmark::DoNotOptimize(jpeg.data());
    }
    TMemoryStream in;
    in.LoadFromFile(file);
    TRasterImage ours, full;
    ResamplePhotograph(in.Memory(), size_t(in.Size()), ThumbWidth, ThumbHeight, ours);
    ResamplePhotograph(in.Memory(), size_t(in.Size()), ThumbWidth, ThumbHeight, full, true);
    double sum = 0;
    for (int y = 0; y < ThumbHeight; ++y)
        for (int x = 0; x < ThumbWidth; ++x)
            sum += std::abs(grey(ours.Pixel(x, y)) - grey(full.Pixel(x, y)));
    state.counters["grey_diff"] = sum / (ThumbWidth * ThumbHeight);
}
BENCHMARK(Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pipeline decoding every pixel, for reference.
void ThumbnailFullDecode(benchmark::State& state) {
    const std::string& file = photoFile();
    for (auto _ : state) {
        TMemoryStream in;
        in.LoadFromFile(file);
        TRasterImage pixels;
        ResamplePhotograph(in.Memory(), size_t(in.Size()), ThumbWidth, ThumbHeight, pixels, true);
        std::vector<uint8_t> jpeg;
        EncodeJpeg(pixels, 90, jpeg);
        benchmark::DoNotOptimize(jpeg.data());
    }
}
BENCHMARK(ThumbnailFullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The distribution's convert, else whatever the path finds.
std::string convertProgram() {
    if (access("/usr/bin/convert", X_OK) == 0) return "/usr/bin/convert";
    if (std::system("command -v convert >/dev/null 2>&1") == 0) return "convert";
    return {};
}

void ImageMagickConvert(benchmark::State& state) {
    const std::string program = convertProgram();
    if (program.empty()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const std::string command = program + " '" + photoFile() + "' -filter Lanczos -resize " +
                                std::to_string(ThumbWidth) + "x" + std::to_string(ThumbHeight) +
                                "! '" + (workFolder() / "magick.jpg").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
}
BENCHMARK(ImageMagickConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    photoFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

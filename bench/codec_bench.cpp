// Decoding and encoding a 4000 x 3000 photograph-like picture as JPEG
// (quality 90) and PNG, through our codec layer and, in the same run, through
// Qt's image reader and writer. Buffers are reused across iterations on both
// sides. Our JPEG path is expected to be no slower than Qt's.
//
// PNG encoding is also measured on a 12 MP photograph as GrimaskaPhoto saves
// one: the sample portrait enlarged to 4000 x 3000, with a little noise of
// its own in each channel, through a quality-90 JPEG as from a camera. There
// our writer should take at most 0.4 times Qt's time for a file at most 10 %
// larger (the file_KiB counters side by side).
#include "BenchMain.h"
#include "platform/Codecs.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Width and height of every picture measured here, 4000 x 3000 = 12 million pixels; setCounters
// reports MPix/s from these constants, so any picture of another size would give a wrong rate.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Smooth shading, a few hard edges and a little sensor-like noise: close
// enough to a photograph for the entropy coders to have real work.
const QImage& sourceImage() {
    // Built on first call and kept for the program's life, so later calls return the same picture
    // at no cost. The fixed seed makes the pixels identical from run to run.
    static const QImage image = [] {
        QImage q(kWidth, kHeight, QImage::Format_RGB32);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so the sequence
                // is fixed by the seed.
                seed = seed * 1664525u + 1013904223u;
                // The top 4 bits give 0..15, so the noise lies in -8..7.
                int noise = static_cast<int>(seed >> 28) - 8;
                double fx = x / double(kWidth), fy = y / double(kHeight);
                // Sine of the distance from (2000, 1400) divided by 90, so bands repeat about
                // every 565 pixels.
                double ring = std::sin(std::hypot(x - 2000.0, y - 1400.0) / 90.0);
                // Red runs from 120 at the left edge to 210 at the right, plus up to 30 from the
                // rings and the noise. For example, at x = 0 on a ring's zero it is 120 plus
                // noise. The clamps below keep every channel within 0..255.
                int r = static_cast<int>(120 + 90 * fx + 30 * ring) + noise;
                int g = static_cast<int>(90 + 110 * fy - 20 * ring) + noise;
                // A checkerboard of 250-pixel squares gives the hard edges: x = 300, y = 0 gives
                // (1 + 0) % 2 = 1, so blue is 170; x = 0, y = 0 gives 60.
                int b = ((x / 250 + y / 250) % 2 ? 170 : 60) + noise;
                row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
            }
        }
        return q;
    }();
    return image;
}

// Copies width * 4 bytes per row, so the QImage must hold 4 bytes a pixel, as Format_RGB32 does.
// Channel byte order passes through unchanged.
TRasterImage toRaster(const QImage& q) {
    TRasterImage r(q.width(), q.height());
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(r.Scanline(y), q.constScanLine(y), size_t(q.width()) * 4);
    return r;
}

// Converted once from sourceImage, so our encoders, jpegFile and pngFile all work on the same
// pixels Qt's writers get.
const TRasterImage& sourceRaster() {
    static const TRasterImage raster = toRaster(sourceImage());
    return raster;
}

// Returns a null QImage when the portrait resource cannot be read; both photo benchmarks check for
// that and skip. The portrait is stretched to 4000 x 3000 without keeping its aspect ratio.
const QImage& photograph() {
    static const QImage image = [] {
        QImage portrait(QStringLiteral(GRIMASKA_RESOURCES "/tolmek.jpg"));
        if (portrait.isNull()) return QImage();
        QImage big = portrait.convertToFormat(QImage::Format_RGB32)
                         .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        uint32_t seed = 777;
        // Sums four 3-bit draws (0..7 each) and subtracts 14, so each value lies in -14..14
        // centred on 0. Each call advances the seed four times.
        auto noise = [&seed] {
            // Roughly normal, spread about 2 levels, as a sensor's.
            int sum = 0;
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                sum += int(seed >> 29);
            }
            return sum - 14;
        };
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(big.scanLine(y));
            // Three separate noise() calls per pixel, so each channel gets its own draw.
            for (int x = 0; x < kWidth; ++x)
                row[x] = qRgb(std::clamp(qRed(row[x]) + noise(), 0, 255),
                              std::clamp(qGreen(row[x]) + noise(), 0, 255),
                              std::clamp(qBlue(row[x]) + noise(), 0, 255));
        }
        // Round trip through our own quality-90 JPEG encoder and decoder, so the picture carries
        // JPEG artefacts before it is saved as PNG.
        std::vector<uint8_t> jpeg;
        EncodeJpeg(toRaster(big), 90, jpeg);
        TRasterImage decoded;
        DecodeJpeg(jpeg.data(), jpeg.size(), decoded);
        // The decoded raster is copied back at the full 4000 x 3000 size, 4 bytes a pixel.
        QImage out(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(out.scanLine(y), decoded.Scanline(y), size_t(kWidth) * 4);
        return out;
    }();
    return image;
}

// Encoded once at quality 90; both JPEG decoders read these same bytes.
const std::vector<uint8_t>& jpegFile() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> out;
        EncodeJpeg(sourceRaster(), 90, out);
        return out;
    }();
    return file;
}

const std::vector<uint8_t>& pngFile() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> out;
        EncodePng(sourceRaster(), out);
        return out;
    }();
    return file;
}

// kIsIterationInvariantRate multiplies 12 MPix by the iteration count and divides by the elapsed
// time. For example, 40 ms per iteration gives 300 MPix/s. file_KiB is the size of the file read,
// or of the last file written.
void setCounters(benchmark::State& state, size_t fileBytes) {
    state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_KiB"] = double(fileBytes) / 1024.0;
}

void OurJpegDecode(benchmark::State& state) {
    const auto& file = jpegFile();
    TRasterImage image, spare;
    // Both buffers touched once, as Qt's reused image is below.
    DecodeJpeg(file.data(), file.size(), image, spare);
    DecodeJpeg(file.data(), file.size(), image, spare);
    for (auto _ : state) {
        DecodeJpeg(file.data(), file.size(), image, spare);
        benchmark::DoNotOptimize(image.Bits());
    }
    setCounters(state, file.size());
}

void QtJpegDecode(benchmark::State& state) {
    const auto& file = jpegFile();
    // fromRawData wraps the static file without copying it, so no copy is timed.
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    QImage image;
    // One untimed read leaves the image allocated at the right size before the timed reads.
    image.loadFromData(bytes);
    for (auto _ : state) {
        // A new buffer and reader are made each iteration, so Qt's per-read setup is inside the
        // timing.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        if (!reader.read(&image)) state.SkipWithError("Qt could not read the JPEG");
        benchmark::DoNotOptimize(image.constBits());
    }
    setCounters(state, file.size());
}

void OurJpegEncode(benchmark::State& state) {
    // out is reused across iterations. After the loop it holds the last file, whose size goes to
    // file_KiB.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        EncodeJpeg(sourceRaster(), 90, out);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, out.size());
}

void QtJpegEncode(benchmark::State& state) {
    QByteArray bytes;
    for (auto _ : state) {
        // Emptied so each write starts at offset 0; after the loop bytes holds the last file for
        // file_KiB.
        bytes.resize(0);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // Same quality as our encoder's 90, so the two files can be compared.
        writer.setQuality(90);
        if (!writer.write(sourceImage())) state.SkipWithError("Qt could not write the JPEG");
        benchmark::DoNotOptimize(bytes.data());
    }
    setCounters(state, size_t(bytes.size()));
}

void OurPngDecode(benchmark::State& state) {
    const auto& file = pngFile();
    TRasterImage image, spare;
    // Both buffers touched once, as Qt's reused image is below.
    DecodePng(file.data(), file.size(), image, spare);
    DecodePng(file.data(), file.size(), image, spare);
    for (auto _ : state) {
        DecodePng(file.data(), file.size(), image, spare);
        benchmark::DoNotOptimize(image.Bits());
    }
    setCounters(state, file.size());
}

void QtPngDecode(benchmark::State& state) {
    const auto& file = pngFile();
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    QImage image;
    image.loadFromData(bytes);
    for (auto _ : state) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        if (!reader.read(&image)) state.SkipWithError("Qt could not read the PNG");
        benchmark::DoNotOptimize(image.constBits());
    }
    setCounters(state, file.size());
}

void OurPngEncode(benchmark::State& state) {
    std::vector<uint8_t> out;
    for (auto _ : state) {
        EncodePng(sourceRaster(), out);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, out.size());
}

// Shared by both Qt PNG benchmarks. A null picture, as photograph() returns when the portrait is
// missing, skips before timing.
void qtPngEncode(benchmark::State& state, const QImage& image) {
    if (image.isNull()) {
        state.SkipWithError("no picture");
        return;
    }
    QByteArray bytes;
    for (auto _ : state) {
        bytes.resize(0);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) state.SkipWithError("Qt could not write the PNG");
        benchmark::DoNotOptimize(bytes.data());
    }
    setCounters(state, size_t(bytes.size()));
}

void QtPngEncode(benchmark::State& state) {
    qtPngEncode(state, sourceImage());
}

void OurPngEncodePhoto(benchmark::State& state) {
    if (photograph().isNull()) {
        state.SkipWithError("no picture");
        return;
    }
    // The photograph is built and converted here, before the timed loop.
    const TRasterImage raster = toRaster(photograph());
    std::vector<uint8_t> out;
    for (auto _ : state) {
        EncodePng(raster, out);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state, out.size());
}

void QtPngEncodePhoto(benchmark::State& state) {
    qtPngEncode(state, photograph());
}

} // namespace

// UseRealTime reports wall-clock time instead of the main thread's processor time, so work on any
// helper thread counts.
BENCHMARK(OurJpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtJpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurJpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtJpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurPngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtPngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurPngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtPngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurPngEncodePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtPngEncodePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

// No widgets are created here, so a QGuiApplication is enough.
int main(int argc, char** argv) {
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}

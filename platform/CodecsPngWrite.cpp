// Writing PNG: the rows filtered here and the whole image data deflated in
// one call of libdeflate, which compresses a photograph several times faster
// than zlib at its default effort and into a file no larger. A 12-megapixel
// photograph thus takes a fraction of a second rather than seconds.
#include "platform/Codecs.h"

#include <cstring>
#include <memory>
#include <new>

#include <libdeflate.h>

namespace {

// Level 3 with the Up filter: on photographs as small as zlib's default with
// adaptive filters, at about a quarter of its time. Higher levels cost more
// than they save; Paeth and Sub compress photographs worse here.
constexpr int kLevel = 3;
constexpr uint8_t kFilterUp = 2;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// A chunk whose data already stands at the end of out, from dataStart on,
// behind the eight bytes reserved for its length and type.
void closeChunk(std::vector<uint8_t>& out, size_t dataStart, const char type[4]) {
    const size_t length = out.size() - dataStart;
    uint8_t* head = out.data() + dataStart - 8;
    const uint32_t n = uint32_t(length);
    head[0] = uint8_t(n >> 24);
    head[1] = uint8_t(n >> 16);
    head[2] = uint8_t(n >> 8);
    head[3] = uint8_t(n);
    std::memcpy(head + 4, type, 4);
    put32(out, libdeflate_crc32(0, head + 4, length + 4));
}

size_t openChunk(std::vector<uint8_t>& out) {
    out.resize(out.size() + 8);
    return out.size();
}

// Each byte of a minus the matching byte of b, modulo 256, four at once.
inline uint32_t bytewiseDifference(uint32_t a, uint32_t b) {
    return ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
}

// The rows as PNG scanlines: a filter byte, then R, G, B (and A) per pixel,
// each byte minus the one above it.
std::vector<uint8_t> filteredRows(const TRasterImage& image, bool alpha) {
    const size_t w = size_t(image.Width()), h = size_t(image.Height());
    const size_t rowBytes = w * (alpha ? 4 : 3);
    std::vector<uint8_t> rows((rowBytes + 1) * h);
    const std::vector<uint32_t> blank(w, 0);
    for (size_t y = 0; y < h; ++y) {
        const uint32_t* src = image.Scanline(int(y));
        const uint32_t* above = y ? image.Scanline(int(y - 1)) : blank.data();
        uint8_t* out = rows.data() + y * (rowBytes + 1);
        *out++ = kFilterUp;
        if (alpha) {
            for (size_t x = 0; x < w; ++x, out += 4) {
                const uint32_t d = bytewiseDifference(src[x], above[x]);
                out[0] = uint8_t(d >> 16);
                out[1] = uint8_t(d >> 8);
                out[2] = uint8_t(d);
                out[3] = uint8_t(d >> 24);
            }
        } else {
            for (size_t x = 0; x < w; ++x, out += 3) {
                const uint32_t d = bytewiseDifference(src[x], above[x]);
                out[0] = uint8_t(d >> 16);
                out[1] = uint8_t(d >> 8);
                out[2] = uint8_t(d);
            }
        }
    }
    return rows;
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void encode(const TRasterImage& image, std::vector<uint8_t>& out) {
    const bool alpha = image.HasAlpha();
    const std::vector<uint8_t> rows = filteredRows(image, alpha);
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kLevel));
    if (!compressor) throw std::bad_alloc();

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(signature, signature + 8);
    size_t start = openChunk(out);
    put32(out, uint32_t(image.Width()));
    put32(out, uint32_t(image.Height()));
    const uint8_t header[5] = {8, uint8_t(alpha ? 6 : 2), 0, 0, 0}; // depth, colour type, ...
    out.insert(out.end(), header, header + 5);
    closeChunk(out, start, "IHDR");

    // One image data chunk: its length field holds up to 2^31 - 1 bytes, far
    // more than the largest picture the codecs accept deflates to.
    start = openChunk(out);
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rows.size());
    out.resize(start + bound);
    const size_t packed = libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(),
                                                   out.data() + start, bound);
    if (packed == 0 || packed > 0x7FFFFFFFu)
        throw EInvalidGraphic("Erreur d'enregistrement PNG (compression impossible)");
    out.resize(start + packed);
    closeChunk(out, start, "IDAT");

    start = openChunk(out);
    closeChunk(out, start, "IEND");
}

} // namespace

void EncodePng(const TRasterImage& image, std::vector<uint8_t>& out) {
    out.clear();
    if (image.Empty()) throw EInvalidGraphic("Impossible d'enregistrer une image vide");
    try {
        encode(image, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        throw EInvalidGraphic("Mémoire insuffisante pour l'image PNG");
    } catch (...) {
        out.clear();
        throw;
    }
}

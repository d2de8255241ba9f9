#pragma once
// A picture bomb for the tests: a PNG of huge dimensions that compresses to
// almost nothing, written row by row so the test never holds its pixels.
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

// One-bit grey, the left half of each row white and the right half black.
inline std::vector<uint8_t> HugeHalfWhitePng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto put32 = [&out](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        put32(uint32_t(data.size()));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        put32(uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
    };
    std::vector<uint8_t> header(13, 0);
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(width >> (24 - 8 * i));
        header[4 + i] = uint8_t(height >> (24 - 8 * i));
    }
    header[8] = 1; // bit depth; colour type 0 (grey), no interlace
    chunk("IHDR", header);

    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::vector<uint8_t> row(1 + rowBytes, 0); // filter byte 0, then the bits
    for (size_t x = 0; x < width / 2; ++x)
        row[1 + x / 8] |= uint8_t(0x80 >> (x % 8));
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> buffer(1 << 16);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    for (uint32_t y = 0; y < height; ++y) {
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            compressed.insert(compressed.end(), buffer.data(),
                              buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return out;
}

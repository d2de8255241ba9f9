// The header-only size reader over real files, cut files and garbage.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "comic_editor/ImgSize.h"
#include "platform/Codecs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v at b[at] and b[at + 1], least significant byte first; higher bits
// are dropped, so the 16-bit fields of a core BMP header take only the low half of a width or
// height.
void put16le(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Writes all four bytes of v at b[at..at + 3], least significant first, the byte order of every
// multi-byte BMP field.
void put32le(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A BMP header of the given info-header size, with room after it.
Bytes bmpHeader(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits) {
    // The buffer always holds at least a 40-byte info header after the 14-byte file header, so a
    // 12-byte core header still gives 54 bytes and a 108-byte one gives 122.
    Bytes b(14 + std::max<uint32_t>(infoSize, 40), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32le(b, 14, infoSize);
    // A 12-byte core header keeps width, height and bit count in 16-bit fields at 18, 20 and 24;
    // every other size uses 32-bit width and height at 18 and 22 and the bit count at 28.
    if (infoSize == 12) {
        put16le(b, 18, uint16_t(width));
        put16le(b, 20, uint16_t(height));
        put16le(b, 24, bits);
    } else {
        // Negative values go in as their two's-complement bit patterns, so height -200 is written
        // as 0xFFFFFF38, and topdown.bmp expects the reader to report 200.
        put32le(b, 18, uint32_t(width));
        put32le(b, 22, uint32_t(height));
        put16le(b, 28, bits);
    }
    return b;
}

// Only the first four characters of chunk are used as the chunk type, so chunk must hold at least
// four.
Bytes pngHeader(uint32_t width, uint32_t height, const char* chunk = "IHDR") {
    // The signature is followed by a chunk length of 13 written big-endian, ahead of the chunk
    // type pushed next.
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(chunk[i]));
    // Width, then height, each written most significant byte first, so 1920 becomes 00 00 07 80.
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i)
            b.push_back(uint8_t(v >> (8 * i)));
    // 12 + 4 + 8 bytes are written; zero padding brings the header to 33 bytes, and cut.png keeps
    // only the first 20 of them, ending inside the width field.
    b.resize(33, 0);
    return b;
}

Bytes segment(uint8_t marker, size_t payload) {
    // The big-endian length counts its own two bytes plus the payload, so segment(0xE0, 14) has
    // length 16 and is 18 bytes long; the payload must stay under 65534 bytes to fit.
    Bytes b = {0xFF, marker, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)};
    b.resize(b.size() + payload, 0x55);
    return b;
}
// A frame header of type marker: length, precision 8, height, width, 3
// components of 3 bytes each.
Bytes frame(uint8_t marker, int width, int height) {
    return {0xFF,
            marker,
            0,
            17,
            8,
            uint8_t(height >> 8),
            uint8_t(height),
            uint8_t(width >> 8),
            uint8_t(width),
            3,
            1,
            0x22,
            0,
            2,
            0x11,
            1,
            3,
            0x11,
            1};
}
// Concatenates the parts in order, so a test JPEG is written as a list of markers and segments.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes fromBase64(const char* text) {
    const QByteArray b = QByteArray::fromBase64(text);
    return Bytes(b.begin(), b.end());
}
// Takes b by value and shortens the copy to size bytes, leaving the original header intact for
// other cases.
Bytes cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}
// The JPEG start-of-image marker that every JPEG built below begins with.
const Bytes soi = {0xFF, 0xD8};
// A start-of-scan segment of length 2 with two data bytes, then the end-of-image marker;
// scanfirst.jpg shows a frame header after it is never read.
const Bytes scan = {0xFF, 0xDA, 0, 2, 0x12, 0x34, 0xFF, 0xD9};

struct SizeCase {
    const char* name;
    Bytes bytes;
    bool ok;
    int64_t width, height;
};

} // namespace

// Each case is written to a file named after it, so the extension picks the format: the same PNG
// bytes fail as .tif, as .bmp or with no extension, while REAL.JPEG shows that case does not
// matter.
TEST(ImgSize, ReadsHeadersOfEveryFormatAndRefusesBrokenOnes) {
    QTemporaryDir dir;
    TRasterImage picture(37, 21);
    picture.Fill(0xFF336699);
    Bytes realJpeg, realPng, realBmp;
    // Real encoder output of one 37 by 21 picture checks the reader against files the program
    // itself produces.
    EncodeJpeg(picture, 90, realJpeg);
    EncodePng(picture, realPng);
    EncodeBmp(picture, 24, realBmp);

    // GIF89a, then the little-endian width 0x0280 = 640 and height 0x01E0 = 480.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x80, 0x02, 0xE0, 0x01, 0, 0};
    Bytes gifLower = gif;
    // The version's last letter becomes upper-case, and the header is still read.
    gifLower[5] = 'A';
    // The frame header uses marker 0xC2 rather than 0xC0, and still gives 800 by 600.
    Bytes progressive = join({soi, segment(0xE0, 14), frame(0xC2, 800, 600), scan});

    // w and h start at -1 in the loop below, so the expected 0 by 0 of a refused file shows that
    // the reader writes its outputs even when it fails; endsafterframe.jpg returns false yet
    // reports 7 by 8.
    const std::vector<SizeCase> cases = {
        {"real.jpg", realJpeg, true, 37, 21},
        {"REAL.JPEG", realJpeg, true, 37, 21},
        {"real.png", realPng, true, 37, 21},
        {"real.bmp", realBmp, true, 37, 21},
        {"screen.gif", gif, true, 640, 480},
        {"upper.GIF", gifLower, true, 640, 480},
        {"bad.gif", Bytes{'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0}, false, 0, 0},
        {"short.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1}, false, 0, 0},
        {"hd.png", pngHeader(1920, 1080), true, 1920, 1080},
        {"huge.png", pngHeader(0x80000000u, 0xFFFFFFFFu), true, 0x80000000LL, 0xFFFFFFFFLL},
        {"chunk.png", pngHeader(10, 10, "gAMA"), false, 0, 0},
        {"cut.png", cut(pngHeader(10, 10), 20), false, 0, 0},
        {"core.bmp", bmpHeader(12, 300, 200, 24), true, 300, 200},
        {"info40.bmp", bmpHeader(40, 300, 200, 8), true, 300, 200},
        {"v4.bmp", bmpHeader(108, 300, 200, 32), true, 300, 200},
        {"v5.bmp", bmpHeader(124, 300, 200, 32), true, 300, 200},
        {"os22.bmp", bmpHeader(240, 300, 200, 1), true, 300, 200},
        {"odd.bmp", bmpHeader(56, 300, 200, 24), false, 0, 0},
        {"topdown.bmp", bmpHeader(40, 300, -200, 24), true, 300, 200},
        {"minint.bmp", bmpHeader(40, 300, INT32_MIN, 24), true, 300, 2147483648LL},
        {"negwidth.bmp", bmpHeader(40, -300, 200, 24), false, 0, 0},
        {"negboth.bmp", bmpHeader(124, -300, -200, 32), false, 0, 0},
        {"minwidth.bmp", bmpHeader(40, INT32_MIN, 200, 24), false, 0, 0},
        // Found by fuzzing: width field 0xFEFF7530.
        {"fuzzwidth.bmp",
         fromBase64("Qk1GAAA6AAAAADYAAAAoAAAAMHX//jB1AAABIBgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="),
         false, 0, 0},
        {"bits2.bmp", bmpHeader(40, 300, 200, 2), false, 0, 0},
        {"bits0.bmp", bmpHeader(40, 300, 200, 0), false, 0, 0},
        {"cut.bmp", cut(bmpHeader(40, 3, 2, 24), 53), false, 0, 0},
        {"nobm.bmp",
         [] {
             Bytes b = bmpHeader(40, 3, 2, 24);
             b[1] = 'm';
             return b;
         }(),
         false, 0, 0},
        {"apps.jpg",
         join({soi, segment(0xE0, 14), segment(0xE1, 300), frame(0xC0, 640, 480), scan}), true, 640,
         480},
        {"progressive.jpg", progressive, true, 800, 600},
        {"fill.jpg",
         join({soi, Bytes{0xFF, 0xFF, 0xFF}, segment(0xE0, 14), Bytes{0xFF}, frame(0xC1, 12, 34),
               scan}),
         true, 12, 34},
        {"rst.jpg", join({soi, Bytes{0xFF, 0xD3}, frame(0xC0, 5, 6), scan}), true, 5, 6},
        {"lossless.jpg", join({soi, frame(0xC3, 9, 9), frame(0xC0, 7, 8), scan}), true, 7, 8},
        {"scanfirst.jpg", join({soi, scan, frame(0xC0, 7, 8)}), false, 0, 0},
        {"endsafterframe.jpg", join({soi, frame(0xC0, 7, 8)}), false, 7, 8},
        {"notjpeg.jpg", Bytes{0xFF, 0xD9, 0xFF, 0xC0}, false, 0, 0},
        {"cutsegment.jpg", join({soi, Bytes{0xFF, 0xE0, 0x10, 0x00, 1, 2}}), false, 0, 0},
        {"garbage.jpg", Bytes(100, 0xFF), false, 0, 0},
        {"empty.png", Bytes{}, false, 0, 0},
        {"picture.tif", realPng, false, 0, 0},
        {"noextension", realPng, false, 0, 0},
        {"png.as.bmp", realPng, false, 0, 0},
    };
    // Every case gets its own file in the temporary directory, created with exactly its bytes.
    for (const SizeCase& c : cases) {
        const std::string file = dir.filePath(c.name).toStdString();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        int64_t w = -1, h = -1;
        EXPECT_EQ(GetImageSize(file, w, h), c.ok) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
    int64_t w = -1, h = -1;
    // A file that does not exist fails and still resets both outputs to 0.
    EXPECT_FALSE(GetImageSize(dir.filePath("missing.jpg").toStdString(), w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(ImgSize, SwapDWordReversesTheBytes) {
    // The first byte becomes the last, and so on: 0x80 in the lowest byte ends up as the top byte.
    EXPECT_EQ(SwapDWord(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapDWord(0x80u), 0x80000000u);
}

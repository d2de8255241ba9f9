#pragma once
// Picture bombs for the tests: files of a few kilobytes whose headers
// announce a huge picture, built in memory so no test ever holds the
// picture itself. (The PNG one is in HugePng.h.)
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace bombs {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The start of a GIF file: header, logical screen, a global palette of
// 2^paletteBits colours given as 0xRRGGBB (missing ones black).
inline std::vector<uint8_t> gifStart(uint16_t width, uint16_t height, int paletteBits,
                                     const std::vector<uint32_t>& palette) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width);
    put16(out, height);
    out.insert(out.end(), {uint8_t(0x80 | (paletteBits - 1)), 0, 0});
    for (int i = 0; i < (1 << paletteBits); ++i) {
        const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    return out;
}

// The codes of a GIF picture covering the whole screen, packed low bit
// first, then written in data sub-blocks with the file's trailer.
class GifPicture {
public:
    GifPicture(std::vector<uint8_t>& out, uint16_t width, uint16_t height, bool interlaced,
               uint8_t minCodeSize)
        : out_(out) {
        out.push_back(0x2C);
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out.push_back(interlaced ? 0x40 : 0);
        out.push_back(minCodeSize);
    }
    void put(int code, int size) {
        acc_ |= uint32_t(code) << bits_;
        bits_ += size;
        while (bits_ >= 8) {
            data_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    void end() {
        if (bits_ > 0) data_.push_back(uint8_t(acc_));
        for (size_t i = 0; i < data_.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data_.size() - i);
            out_.push_back(uint8_t(n));
            out_.insert(out_.end(), data_.begin() + long(i), data_.begin() + long(i + n));
        }
        out_.push_back(0);
        out_.push_back(0x3B);
    }

private:
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> data_;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

} // namespace bombs

// A progressive JPEG of width by height pixels of one grey (200), about one
// bit a block: a DC scan in which only the first block carries a value,
// then for each component one scan of its 63 other coefficients, all of
// them zero in runs of up to 32,767 blocks. Components: 1 (grey) or 3, the
// luma sampled as finely as the chroma (4:4:4) or more: true stands for
// twice as finely each way (4:2:0, as cameras write), {2, 1} for twice
// across only (4:2:2). extraScans more scans of the luma's zero
// coefficients follow, each a few bytes that make the decoder visit every
// luma block once more.
struct LumaSampling {
    int across = 1, down = 1;
    LumaSampling(bool chroma420 = false) : across(chroma420 ? 2 : 1), down(across) {}
    LumaSampling(int across_, int down_) : across(across_), down(down_) {}
};
inline std::vector<uint8_t> HugeProgressiveJpeg(int width, int height, int components = 3,
                                                LumaSampling luma = {}, int extraScans = 0) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    auto be16 = [&](int v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    // Quantisation all ones: a DC of 576 is 128 + 576 / 8 = 200.
    out.insert(out.end(), {0xFF, 0xDB});
    be16(67);
    out.push_back(0);
    out.insert(out.end(), 64, uint8_t(1));
    const int hmax = components > 1 ? luma.across : 1, vmax = components > 1 ? luma.down : 1;
    out.insert(out.end(), {0xFF, 0xC2});
    be16(8 + 3 * components);
    out.push_back(8);
    be16(height);
    be16(width);
    out.push_back(uint8_t(components));
    for (int c = 0; c < components; ++c)
        out.insert(out.end(), {uint8_t(c + 1), uint8_t(c == 0 ? hmax << 4 | vmax : 0x11), 0});
    // DC table: "0" no change, "10" a change of 10 bits. AC table: the end
    // of band runs EOB0 to EOB14, four bits each.
    out.insert(out.end(), {0xFF, 0xC4});
    be16(2 + 19 + 32);
    out.insert(out.end(), {0x00, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10});
    out.insert(out.end(), {0x10, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (int r = 0; r < 15; ++r)
        out.push_back(uint8_t(r << 4));

    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            acc = acc << 1 | (code >> i & 1);
            if (++bits == 8) {
                out.push_back(uint8_t(acc));
                if (uint8_t(acc) == 0xFF) out.push_back(0);
                acc = 0;
                bits = 0;
            }
        }
    };
    auto flush = [&] {
        while (bits != 0)
            put(1, 1);
    };
    auto scan = [&](std::initializer_list<int> ids, int ss, int se) {
        out.insert(out.end(), {0xFF, 0xDA});
        be16(6 + 2 * int(ids.size()));
        out.push_back(uint8_t(ids.size()));
        for (int id : ids)
            out.insert(out.end(), {uint8_t(id), 0x00});
        out.insert(out.end(), {uint8_t(ss), uint8_t(se), 0});
    };
    auto blocksOf = [&](int c) {
        const int64_t fh = c == 0 ? hmax : 1, fv = c == 0 ? vmax : 1;
        const int64_t w = (int64_t(width) * fh + hmax - 1) / hmax;
        const int64_t h = (int64_t(height) * fv + vmax - 1) / vmax;
        return ((w + 7) / 8) * ((h + 7) / 8);
    };

    if (components == 1) {
        scan({1}, 0, 0);
    } else {
        std::initializer_list<int> all = {1, 2, 3};
        scan(all, 0, 0);
    }
    const int64_t mcus = components == 1 ? blocksOf(0)
                                         : ((width + 8 * hmax - 1) / (8 * hmax)) *
                                               int64_t((height + 8 * vmax - 1) / (8 * vmax));
    const int perMcu = components == 1 ? 1 : hmax * vmax + 2;
    for (int64_t m = 0; m < mcus; ++m)
        for (int b = 0; b < perMcu; ++b) {
            if (m == 0 && b == 0) {
                put(2, 2);
                put(576, 10);
            } else {
                put(0, 1);
            }
        }
    flush();
    auto zeros = [&](int c) {
        scan({c + 1}, 1, 63);
        for (int64_t left = blocksOf(c); left > 0;) {
            const int64_t run = std::min<int64_t>(left, 32767);
            int r = 0;
            while (r < 14 && (int64_t(2) << r) <= run)
                ++r;
            put(uint32_t(r), 4);
            put(uint32_t(run - (int64_t(1) << r)), r);
            left -= run;
        }
        flush();
    };
    for (int c = 0; c < components; ++c)
        zeros(c);
    for (int i = 0; i < extraScans; ++i)
        zeros(0);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// A run-length BMP (8 bits, or 4 with fourBits) of width by height,
// bottom-up, palette {white, red}: the first file row (the bottom one) holds
// one red run of 200 pixels, a delta then jumps 100 rows up, a second red
// run of 200 pixels follows, and the file ends there; every other pixel is
// the first palette colour (white).
inline std::vector<uint8_t> HugeRleBmp(int32_t width, int32_t height, bool fourBits = false) {
    using namespace bombs;
    const uint8_t red = fourBits ? 0x11 : 1;
    const std::vector<uint8_t> pixels = {200, red, 0, 2, 0, 100, 200, red, 0, 1};
    std::vector<uint8_t> out = {'B', 'M'};
    const uint32_t offBits = 14 + 40 + 8;
    put32(out, offBits + uint32_t(pixels.size()));
    put32(out, 0);
    put32(out, offBits);
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put16(out, 1);
    put16(out, fourBits ? 4 : 8);
    put32(out, fourBits ? 2 : 1); // BI_RLE4, BI_RLE8
    put32(out, uint32_t(pixels.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 2); // colours used
    put32(out, 0);
    const uint8_t palette[] = {255, 255, 255, 0, 0, 0, 255, 0}; // B, G, R, 0
    out.insert(out.end(), palette, palette + 8);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A GIF of colour indices (width × height, rows top-down) with a palette of
// 256 0xRRGGBB values, one code a pixel; interlaced writes the rows in the
// four passes' order. The reader's table is mirrored only to know the code
// size, and cleared before it fills.
inline std::vector<uint8_t> MakeGif(int width, int height, const std::vector<uint8_t>& indices,
                                    const std::vector<uint32_t>& palette,
                                    bool interlaced = false) {
    using namespace bombs;
    std::vector<uint8_t> out = gifStart(uint16_t(width), uint16_t(height), 8, palette);
    GifPicture picture(out, uint16_t(width), uint16_t(height), interlaced, 8);
    std::vector<int> order;
    for (int y = 0; y < height; y += interlaced ? 8 : 1)
        order.push_back(y);
    if (interlaced) {
        for (int y = 4; y < height; y += 8)
            order.push_back(y);
        for (int y = 2; y < height; y += 4)
            order.push_back(y);
        for (int y = 1; y < height; y += 2)
            order.push_back(y);
    }
    int size = 9, next = 258;
    bool first = true;
    picture.put(256, size);
    for (int y : order)
        for (int x = 0; x < width; ++x) {
            picture.put(indices[size_t(y) * size_t(width) + size_t(x)], size);
            if (!first && next < 4096 && ++next == (1 << size) && size < 12) ++size;
            first = false;
            if (next >= 4000) {
                picture.put(256, size);
                size = 9;
                next = 258;
                first = true;
            }
        }
    picture.put(257, size);
    picture.end();
    return out;
}

// A GIF of width by height pixels all of palette colour 1 (red), coded with
// strings that grow to the table's longest: about 100 KB for 16,000 by
// 16,000 pixels.
inline std::vector<uint8_t> HugeGif(uint16_t width, uint16_t height) {
    using namespace bombs;
    std::vector<uint8_t> out = gifStart(width, height, 2, {0xFFFFFF, 0xFF0000});
    GifPicture picture(out, width, height, false, 2); // clear 4, end 5, first string 6
    int size = 3, next = 6;
    picture.put(4, size);
    uint64_t left = uint64_t(width) * height;
    picture.put(1, size); // one pixel
    --left;
    int length = 1; // of the last string
    while (left > 0) {
        // The next string is the last one and one pixel more, while the
        // table grows; then the longest, and a shorter one at the end.
        int c = next < 4096 ? next : 4095;
        int n = next < 4096 ? length + 1 : 4095 - 4;
        if (uint64_t(n) > left) {
            n = int(left);
            c = n == 1 ? 1 : n + 4;
        }
        picture.put(c, size);
        left -= uint64_t(n);
        length = n;
        if (next < 4096 && ++next == (1 << size) && size < 12) ++size;
    }
    picture.put(5, size);
    picture.end();
    return out;
}

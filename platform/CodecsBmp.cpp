// BMP reader and writer of our own. Every offset and size is computed in 64
// bits and checked against the file before a byte is read.
#include "platform/Codecs.h"
#include "platform/ReducedRows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Values of the header's compression field. BI_ALPHABITFIELDS adds a fourth, alpha mask after the
// three colour masks.
enum : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_ALPHABITFIELDS = 6,
};

// Little-endian reads, whatever the host order. In u16, p[1] is promoted to int before the shift.
uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Marked noreturn, so checks can call these without a return after them.
[[noreturn]] void bad(const char* why) {
    throw EInvalidGraphic(std::string("Fichier BMP incorrect : ") + why);
}
[[noreturn]] void truncated() {
    throw EInvalidGraphic("Image BMP tronquée");
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // shift is the mask's lowest set bit and max is the mask moved down to bit 0. For example,
    // 0x03E0 gives shift 5 and max 31.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // Scales the field to 0..255 with rounding: the 5-bit value 16 gives (16·255 + 15) / 31 = 132.
    // A zero mask yields 0, which is how a missing alpha channel reads. The arithmetic is 64-bit
    // because a full 32-bit mask times 255 would overflow 32 bits.
    uint32_t operator()(uint32_t px) const {
        if (!max) return 0;
        uint64_t v = (px & mask) >> shift;
        return static_cast<uint32_t>((v * 255 + max / 2) / max);
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0; // positive
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = BI_RGB;
    uint32_t masks[4] = {}; // red, green, blue, alpha
    bool hasMasks = false;
    uint64_t paletteOffset = 0;
    // Palette entries are B, G, R plus one unused byte, or only B, G, R after the 12-byte core
    // header.
    int paletteEntrySize = 4;
    uint64_t paletteCount = 0;
};

// The first 18 bytes are checked first, so the info-header size at offset 14 can be read. The
// whole info header is then checked to lie inside the file before any of its fields are read.
Header readHeader(const uint8_t* data, size_t size) {
    if (size < 18) truncated();
    if (data[0] != 'B' || data[1] != 'M') bad("signature absente");
    uint32_t infoSize = u32(data + 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
        infoSize != 124)
        bad("en-tête de taille inconnue");
    if (14 + static_cast<uint64_t>(infoSize) > size) truncated();
    const uint8_t* h = data + 14;
    Header hd;
    uint64_t afterHeader = 14 + static_cast<uint64_t>(infoSize);
    uint32_t colorsUsed = 0;
    // The core header has unsigned 16-bit sides and no compression field, so it is always
    // bottom-up and BI_RGB.
    if (infoSize == 12) {
        hd.width = u16(h + 4);
        hd.height = u16(h + 6);
        hd.bpp = u16(h + 10);
        hd.paletteEntrySize = 3;
    } else {
        // The width is read as signed; a negative width is then refused by CheckImageSize.
        hd.width = static_cast<int32_t>(u32(h + 4));
        int64_t height = static_cast<int32_t>(u32(h + 8));
        hd.topDown = height < 0;
        // A negative height marks top-down rows. It is held in int64_t so that negating INT32_MIN
        // cannot overflow.
        hd.height = height < 0 ? -height : height;
        hd.bpp = u16(h + 14);
        hd.compression = u32(h + 16);
        colorsUsed = u32(h + 32);
        if (hd.compression == BI_BITFIELDS || hd.compression == BI_ALPHABITFIELDS) {
            hd.hasMasks = true;
            if (infoSize == 40) {
                // The masks follow the 40-byte header.
                uint64_t n = hd.compression == BI_ALPHABITFIELDS ? 4 : 3;
                if (afterHeader + 4 * n > size) truncated();
                for (uint64_t i = 0; i < n; ++i)
                    hd.masks[i] = u32(data + afterHeader + 4 * i);
                afterHeader += 4 * n;
            } else {
                // The later headers carry the masks inside themselves at offset 40. Only 56 bytes
                // and more include the alpha mask; with 52, masks[3] stays 0 and alpha reads as 0.
                for (int i = 0; i < (infoSize >= 56 ? 4 : 3); ++i)
                    hd.masks[i] = u32(h + 40 + 4 * i);
            }
        }
    }
    // The planes field is at offset 8 in the core header and 12 in the others, and must be 1.
    if (u16(h + (infoSize == 12 ? 8 : 12)) != 1) bad("nombre de plans incorrect");
    // Checked before the depth and compression, so a broken size is refused before any
    // size-dependent arithmetic.
    CheckImageSize(hd.width, hd.height);

    switch (hd.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        bad("profondeur de couleur non prise en charge");
    }
    // RLE8 needs 8 bits per pixel and RLE4 needs 4; bit fields need 16 or 32.
    bool ok = false;
    switch (hd.compression) {
    case BI_RGB:
        ok = true;
        break;
    case BI_RLE8:
        ok = hd.bpp == 8;
        break;
    case BI_RLE4:
        ok = hd.bpp == 4;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        ok = hd.bpp == 16 || hd.bpp == 32;
        break;
    default:
        break;
    }
    if (!ok) bad("compression non prise en charge");

    hd.paletteOffset = afterHeader;
    if (hd.bpp <= 8) {
        // A full palette has 2, 16 or 256 entries. A colour count of 0, or one above that, means
        // full.
        uint64_t full = uint64_t(1) << hd.bpp;
        hd.paletteCount = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
        // Some writers announce a full palette but store a shorter one; take
        // what lies before the pixels rather than fail.
        uint64_t pixels = u32(data + 10);
        if (pixels > hd.paletteOffset)
            hd.paletteCount =
                std::min(hd.paletteCount, (pixels - hd.paletteOffset) / hd.paletteEntrySize);
        // After this check, decodeBmp can read every palette entry without further checks.
        if (hd.paletteOffset + hd.paletteCount * hd.paletteEntrySize > size) truncated();
    }
    return hd;
}

struct Palette {
    uint32_t colors[256];
    uint32_t count = 0;
    // An index past the stored entries gives opaque black, so short palettes never read the unset
    // part of colors.
    uint32_t operator[](uint32_t i) const { return i < count ? colors[i] : 0xFF000000u; }
};

// The channels of 16- and 32-bit pixels.
struct Channels {
    Channel r, g, b, a;
    // Without masks, 16-bit pixels are 5-5-5 with a zero alpha mask, so they read alpha 0 and are
    // made opaque later.
    explicit Channels(const Header& hd) {
        if (hd.hasMasks) {
            r = Channel(hd.masks[0]);
            g = Channel(hd.masks[1]);
            b = Channel(hd.masks[2]);
            a = Channel(hd.masks[3]);
        } else if (hd.bpp == 16) {
            r = Channel(0x7C00);
            g = Channel(0x03E0);
            b = Channel(0x001F);
        } else {
            // Plain 32-bit rows are B, G, R and a fourth byte that many
            // writers fill with alpha and others leave at zero.
            r = Channel(0x00FF0000);
            g = Channel(0x0000FF00);
            b = Channel(0x000000FF);
            a = Channel(0xFF000000);
        }
    }
};

// Uncompressed rows of every depth, handed over from the top down. Returns
// whether any pixel carried alpha (16 and 32 bits only).
bool readRows(const Header& hd, const uint8_t* pixels, uint64_t stride, const Palette& pal,
              TReducedRows& rows) {
    const int64_t w = hd.width;
    bool anyAlpha = false;
    const Channels ch(hd);
    std::vector<uint32_t> line(static_cast<size_t>(w));
    uint32_t* dst = line.data();
    for (int64_t y = 0; y < hd.height; ++y) {
        const uint8_t* src = pixels + stride * static_cast<uint64_t>(hd.topDown ? y : hd.height - 1 - y);
        switch (hd.bpp) {
        case 1:
            for (int64_t x = 0; x < w; ++x)
                dst[x] = pal[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int64_t x = 0; x < w; ++x)
                dst[x] = pal[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
            break;
        case 8:
            for (int64_t x = 0; x < w; ++x)
                dst[x] = pal[src[x]];
            break;
        case 24:
            // Stored B, G, R, always opaque.
            for (int64_t x = 0; x < w; ++x)
                dst[x] = 0xFF000000u | uint32_t(src[3 * x + 2]) << 16 |
                         uint32_t(src[3 * x + 1]) << 8 | src[3 * x];
            break;
        case 16:
        case 32:
            for (int64_t x = 0; x < w; ++x) {
                uint32_t px = hd.bpp == 16 ? u16(src + 2 * x) : u32(src + 4 * x);
                uint32_t alpha = ch.a(px);
                anyAlpha |= alpha != 0;
                dst[x] = alpha << 24 | ch.r(px) << 16 | ch.g(px) << 8 | ch.b(px);
            }
            break;
        }
        // The single line buffer is reused for every row, so the receiver must take the pixels
        // before the next row overwrites them.
        rows.Row(y, dst);
    }
    return anyAlpha;
}

// Run-length encoded rows (8 or 4 bits per index), handed over in file
// order. Pixels the runs skip keep the first palette colour; rows they skip
// whole are handed over as one colour, without a pass over their pixels.
void readRle(const Header& hd, const uint8_t* p, const uint8_t* end, const Palette& pal,
             TReducedRows& rows) {
    const int64_t w = hd.width, h = hd.height;
    int64_t x = 0, row = 0; // row counted in file order
    const bool four = hd.compression == BI_RLE4;
    std::vector<uint32_t> line(static_cast<size_t>(w), pal[0]);
    bool touched = false; // line holds pixels of file row done
    int64_t done = 0;     // file rows handed over
    // Hands over every file row before r.
    auto handTo = [&](int64_t r) {
        r = std::min(r, h);
        if (done >= r) return;
        if (touched) {
            rows.Row(hd.topDown ? done : h - 1 - done, line.data());
            std::fill(line.begin(), line.end(), pal[0]);
            touched = false;
            ++done;
        }
        if (done < r) {
            rows.Uniform(hd.topDown ? done : h - r, r - done, pal[0]);
            done = r;
        }
    };
    // Pixels past the width, or after the last row, are dropped, but x still advances so later
    // pixels keep their place.
    auto put = [&](uint32_t index) {
        if (x < w && row < h) {
            line[static_cast<size_t>(x)] = pal[index];
            touched = true;
        }
        ++x;
    };
    for (;;) {
        if (end - p < 2) truncated();
        uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? (i & 1 ? value & 0x0F : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            handTo(++row);
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (end - p < 2) truncated();
            // A delta moves right by p[0] and down by p[1]; the rows it passes over are handed
            // over at once.
            x += p[0];
            row += p[1];
            p += 2;
            handTo(row);
        } else {
            // A literal RLE4 run of n indices takes ceil(n / 2) bytes, padded to an even count:
            // for example, 5 indices take 3 bytes, padded to 4.
            int64_t bytes = four ? (value + 1) / 2 : value;
            int64_t padded = (bytes + 1) & ~int64_t(1);
            if (end - p < padded) truncated();
            for (int i = 0; i < value; ++i)
                put(four ? (i & 1 ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
            p += padded;
        }
        // Stops once past the last row, even when the end-of-bitmap escape is missing.
        if (row >= h) break;
    }
    // handTo clamps h + 1 to h. This flushes a pending line and every row never reached, so all h
    // rows are handed over even when the data stop early.
    handTo(h + 1);
}

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

namespace {

// The palette reads are in bounds because readHeader checked them. Nothing touches image until the
// final swap, so any exception above leaves it as it was.
void decodeBmp(const uint8_t* data, size_t size, int64_t k, TRasterImage& image,
               TRasterImage* spare) {
    Header hd = readHeader(data, size);
    Palette pal;
    if (hd.bpp <= 8) {
        pal.count = static_cast<uint32_t>(hd.paletteCount);
        for (uint32_t i = 0; i < pal.count; ++i) {
            const uint8_t* e = data + hd.paletteOffset + uint64_t(i) * hd.paletteEntrySize;
            pal.colors[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
        }
    }
    uint64_t offBits = u32(data + 10);
    // A zero pixel offset is taken to mean the pixels follow the palette directly.
    if (offBits == 0) offBits = hd.paletteOffset + hd.paletteCount * hd.paletteEntrySize;
    if (offBits > size) truncated();

    bool rle = hd.compression == BI_RLE8 || hd.compression == BI_RLE4;
    // Rows are padded to 4 bytes. For example, 5 pixels at 24 bits are 120 bits, which gives (120
    // + 31) / 32 × 4 = 16 bytes. With width × height at most 2^28, the product with height fits in
    // 64 bits.
    uint64_t stride = (static_cast<uint64_t>(hd.width) * hd.bpp + 31) / 32 * 4;
    // Checked before allocating: a cut file must not cost a huge buffer.
    if (!rle && offBits + stride * static_cast<uint64_t>(hd.height) > size) truncated();

    using TOrder = TReducedRows::TOrder;
    // RLE data arrive in file order, so bottom-up RLE files are handed over BottomUp. readRows
    // already reorders uncompressed rows to TopDown.
    TReducedRows rows(hd.width, hd.height, k,
                      rle && !hd.topDown ? TOrder::BottomUp : TOrder::TopDown, spare);
    bool anyAlpha = false;
    if (rle)
        readRle(hd, data + offBits, data + size, pal, rows);
    else
        anyAlpha = readRows(hd, data + offBits, stride, pal, rows);
    TRasterImage& result = rows.Finish();
    // Only 16- and 32-bit pixels have an alpha channel. Palette and 24-bit pixels are already
    // opaque and carry no alpha flag.
    if (hd.bpp == 16 || hd.bpp == 32) {
        // An alpha channel that is zero everywhere is an unused byte, not an
        // invisible picture.
        result.SetHasAlpha(anyAlpha);
        if (!anyAlpha)
            for (int y = 0; y < result.Height(); ++y) {
                uint32_t* dst = result.Scanline(y);
                for (int x = 0; x < result.Width(); ++x)
                    dst[x] |= 0xFF000000u;
            }
    }
    image.swap(result);
}

} // namespace

// The full decode uses k = 1 and reuses the caller's spare buffer; the reduced one has no spare.
void DecodeBmp(const uint8_t* data, size_t size, TRasterImage& image, TRasterImage& spare) {
    decodeBmp(data, size, 1, image, &spare);
}

void DecodeBmpReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image) {
    decodeBmp(data, size, k, image, nullptr);
}

// Reads the header only. The casts fit in int because CheckImageSize bounded each side to 2^28.
void ProbeBmpSize(const uint8_t* data, size_t size, int& width, int& height) {
    Header hd = readHeader(data, size);
    width = static_cast<int>(hd.width);
    height = static_cast<int>(hd.height);
}

// out is cleared first, so a refusal leaves it empty. assign fills it with zeros, which covers row
// padding and the header fields not written. The positive height makes the file bottom-up, so file
// row 0 is the image's last row.
void EncodeBmp(const TRasterImage& image, int bitsPerPixel, std::vector<uint8_t>& out) {
    out.clear();
    if (image.Empty()) throw EInvalidGraphic("Impossible d'enregistrer une image vide");
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        throw EInvalidGraphic("Profondeur de couleur BMP non prise en charge");
    uint64_t stride = (static_cast<uint64_t>(image.Width()) * bitsPerPixel + 31) / 32 * 4;
    uint64_t imageSize = stride * static_cast<uint64_t>(image.Height());
    uint64_t fileSize = 14 + 40 + imageSize;
    // The BMP file-size field is 32 bits.
    if (fileSize > 0xFFFFFFFFu) throw EInvalidGraphic("Image trop grande pour le format BMP");
    out.assign(static_cast<size_t>(fileSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(fileSize));
    put32(out, 10, 14 + 40);
    put32(out, 14, 40);
    put32(out, 18, static_cast<uint32_t>(image.Width()));
    put32(out, 22, static_cast<uint32_t>(image.Height()));
    put16(out, 26, 1);
    put16(out, 28, static_cast<uint16_t>(bitsPerPixel));
    put32(out, 30, BI_RGB);
    put32(out, 34, static_cast<uint32_t>(imageSize));
    bool keepAlpha = image.HasAlpha();
    for (int y = 0; y < image.Height(); ++y) {
        const uint32_t* src = image.Scanline(image.Height() - 1 - y);
        uint8_t* dst = out.data() + 54 + stride * static_cast<uint64_t>(y);
        if (bitsPerPixel == 32) {
            for (int x = 0; x < image.Width(); ++x) {
                // Without alpha the fourth byte stays zero, which readers
                // (ours included) take as "no alpha".
                uint32_t px = keepAlpha ? src[x] : src[x] & 0x00FFFFFFu;
                // On a little-endian host this stores B, G, R, A, the order readers take for plain
                // 32-bit rows.
                std::memcpy(dst + 4 * x, &px, 4);
            }
        } else {
            for (int x = 0; x < image.Width(); ++x) {
                dst[3 * x] = static_cast<uint8_t>(src[x]);
                dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
                dst[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
            }
        }
    }
}

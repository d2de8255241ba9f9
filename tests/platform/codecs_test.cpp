// Picture codecs: sizes, alpha, header variants, round trips and broken
// files. Fixtures are made here, with Qt's writers or byte by byte.
#include "platform/Codecs.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <thread>
#include <vector>
#include <zlib.h>

#include "HugePng.h"
#include "PeakMemory.h"
#include "PictureBombs.h"
#include "TestSupport.h"
#include "platform/ReducedRows.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes qtEncode(const QImage& img, const char* format, int quality = -1, bool progressive = false) {
    QByteArray ba;
    QBuffer buf(&ba);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(quality);
    if (progressive) w.setProgressiveScanWrite(true);
    EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
    return Bytes(ba.begin(), ba.end());
}

QImage qtDecode(const Bytes& bytes) {
    QImage q = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    return q.convertToFormat(QImage::Format_ARGB32);
}

// A smooth picture with a few sharp features: a fair subject for lossy codecs.
QImage testPicture(int w, int h, bool alpha) {
    QImage q(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int a = alpha ? (x * 255 / std::max(1, w - 1)) : 255;
            q.setPixel(x, y,
                       qRgba(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1),
                             (x + y) % 64 < 32 ? 40 : 200, a));
        }
    return q;
}

// Largest difference of any channel between our pixels and a Qt image.
int maxDifference(const TRasterImage& ours, const QImage& ref) {
    EXPECT_EQ(ours.Width(), ref.width());
    EXPECT_EQ(ours.Height(), ref.height());
    int worst = 0;
    for (int y = 0; y < std::min(ours.Height(), ref.height()); ++y)
        for (int x = 0; x < std::min(ours.Width(), ref.width()); ++x) {
            uint32_t a = ours.Pixel(x, y), b = ref.pixel(x, y);
            for (int s = 0; s < 32; s += 8)
                worst = std::max(worst, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
        }
    return worst;
}

double meanDifference(const TRasterImage& ours, const QImage& ref) {
    double sum = 0;
    for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x)
            for (int s = 0; s < 24; s += 8)
                sum += std::abs(int((ours.Pixel(x, y) >> s) & 0xFF) -
                                int((ref.pixel(x, y) >> s) & 0xFF));
    return sum / (3.0 * ours.Width() * ours.Height());
}

TRasterImage marker() {
    TRasterImage img(3, 2);
    img.Fill(0xFF123456);
    return img;
}

void expectMarker(const TRasterImage& img) {
    EXPECT_EQ(img, marker()) << "the destination was changed by a failed decode";
}

} // namespace

TEST(Codecs, SniffsFormatsByTheirFirstBytes) {
    Bytes emf(44, 0);
    emf[0] = 1;
    std::memcpy(emf.data() + 40, " EMF", 4);
    struct Case {
        Bytes bytes;
        TImageFormat format;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, TImageFormat::Jpeg},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, TImageFormat::Png},
        {{'B', 'M', 0, 0}, TImageFormat::Bmp},
        {{'G', 'I', 'F', '8', '9', 'a'}, TImageFormat::Gif},
        {{'G', 'I', 'F', '8', '7', 'a'}, TImageFormat::Gif},
        {emf, TImageFormat::Emf},
        {{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, TImageFormat::Wmf},
        {{0x89, 'P', 'N', 'G'}, TImageFormat::Unknown},
        {{'b', 'm'}, TImageFormat::Unknown},
        {{}, TImageFormat::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SniffImageFormat(c.bytes.data(), c.bytes.size()), c.format);
}

// A GIF of 5 x 3 pixels with a transparent colour, LZW-coded the simple way:
// a clear code before every pixel keeps the codes 3 bits wide.
Bytes makeGif() {
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', 5, 0, 3, 0, 0x81, 0, 0};
    const uint8_t colors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (auto& c : colors)
        g.insert(g.end(), c, c + 3);
    g.insert(g.end(), {0x21, 0xF9, 4, 0x01, 0, 0, 3, 0}); // colour 3 is transparent
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 5, 0, 3, 0, 0, 2});
    Bytes data;
    uint32_t acc = 0;
    int bits = 0;
    auto putCode = [&](uint32_t code) {
        acc |= code << bits;
        bits += 3;
        while (bits >= 8) {
            data.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < 15; ++i) {
        putCode(4);
        putCode(static_cast<uint32_t>(i % 4));
    }
    putCode(5);
    if (bits) data.push_back(static_cast<uint8_t>(acc));
    g.push_back(static_cast<uint8_t>(data.size()));
    g.insert(g.end(), data.begin(), data.end());
    g.insert(g.end(), {0, 0x3B});
    return g;
}

TEST(Codecs, PicturesOfKnownSizeInEveryFormatReportIt) {
    QImage q = testPicture(37, 23, false);
    struct Case {
        const char* name;
        Bytes bytes;
        int width, height;
    } cases[] = {
        {"jpeg", qtEncode(q, "jpeg", 90), 37, 23},
        {"progressive jpeg", qtEncode(q, "jpeg", 75, true), 37, 23},
        {"png", qtEncode(q, "png"), 37, 23},
        {"bmp", qtEncode(q, "bmp"), 37, 23},
        {"gif", makeGif(), 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterImage img;
        DecodeImage(c.bytes.data(), c.bytes.size(), img);
        EXPECT_EQ(img.Width(), c.width);
        EXPECT_EQ(img.Height(), c.height);
    }
}

TEST(Codecs, GifKeepsItsTransparentColour) {
    Bytes gif = makeGif();
    TRasterImage img;
    DecodeGif(gif.data(), gif.size(), img);
    EXPECT_TRUE(img.HasAlpha());
    EXPECT_EQ(img.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(img.Pixel(1, 0), 0xFF00FF00u);
    EXPECT_EQ(img.Pixel(2, 0), 0xFF0000FFu);
    EXPECT_EQ(img.Pixel(3, 0) >> 24, 0u);
}

TEST(Codecs, JpegDecodesLikeQtAndEncodesAtTheAskedQuality) {
    QImage q = testPicture(64, 48, false);
    Bytes file = qtEncode(q, "jpeg", 90);
    TRasterImage img;
    DecodeJpeg(file.data(), file.size(), img);
    EXPECT_FALSE(img.HasAlpha());
    EXPECT_LE(maxDifference(img, qtDecode(file)), 2);

    Bytes low, high;
    EncodeJpeg(img, 30, low);
    EncodeJpeg(img, 95, high);
    EXPECT_LT(low.size(), high.size());
    // What we write, Qt reads back close to the original.
    EXPECT_LE(meanDifference(img, qtDecode(high)), 2.0);
    TRasterImage back;
    DecodeJpeg(high.data(), high.size(), back);
    EXPECT_LE(maxDifference(back, qtDecode(high)), 2);
}

TEST(Codecs, GreyAndProgressiveJpegsDecode) {
    QImage grey = testPicture(40, 30, false).convertToFormat(QImage::Format_Grayscale8);
    for (const Bytes& file :
         {qtEncode(grey, "jpeg", 90), qtEncode(testPicture(40, 30, false), "jpeg", 90, true)}) {
        TRasterImage img;
        DecodeJpeg(file.data(), file.size(), img);
        EXPECT_LE(maxDifference(img, qtDecode(file)), 2);
    }
}

// A CMYK JPEG as print software writes it: Adobe marker, inverted inks
// (255 = no ink). Written with libjpeg itself; Qt writes none.
Bytes cmykJpeg(const uint8_t cmyk[4], int w, int h) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int x = 0; x < w; ++x)
        std::memcpy(&row[size_t(x) * 4], cmyk, 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(mem, mem + memSize);
    free(mem);
    return out;
}

TEST(Codecs, CmykJpegWithAdobeMarkerDecodesToItsColour) {
    struct Case {
        uint8_t cmyk[4];
        uint32_t rgb;
    } cases[] = {
        {{255, 0, 0, 255}, 0xFF0000}, // magenta and yellow inks: red
        {{255, 255, 255, 255}, 0xFFFFFF},
        {{255, 255, 255, 0}, 0x000000}, // full black ink
        {{128, 255, 255, 255}, 0x80FFFF},
    };
    for (const Case& c : cases) {
        Bytes file = cmykJpeg(c.cmyk, 16, 16);
        TRasterImage img;
        DecodeJpeg(file.data(), file.size(), img);
        uint32_t px = img.Pixel(8, 8);
        EXPECT_EQ(px >> 24, 0xFFu);
        for (int s = 0; s < 24; s += 8)
            EXPECT_NEAR(int((px >> s) & 0xFF), int((c.rgb >> s) & 0xFF), 3) << std::hex << c.rgb;
    }
}

TEST(Codecs, BrokenJpegsRaiseAndLeaveTheDestinationAsItWas) {
    Bytes file = qtEncode(testPicture(64, 64, false), "jpeg", 90);
    Bytes half(file.begin(), file.begin() + file.size() / 2);
    Bytes corrupt = file;
    // An end-of-image marker in the middle of the entropy-coded data.
    corrupt[corrupt.size() / 2] = 0xFF;
    corrupt[corrupt.size() / 2 + 1] = 0xD9;
    Bytes headerOnly(file.begin(), file.begin() + 20);
    // Past the largest side the library decodes: its English message is not
    // what the user reads.
    Bytes tooWide = file;
    for (size_t i = 2; i + 8 < tooWide.size(); ++i)
        if (tooWide[i] == 0xFF && tooWide[i + 1] == 0xC0) {
            tooWide[i + 7] = 0xFF; // width 65535
            tooWide[i + 8] = 0xFF;
            break;
        }
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message; // prefix
    } cases[] = {
        {"half", half, "Image JPEG tronquée"},
        {"too wide", tooWide,
         "Fichier JPEG incorrect (image trop grande : au plus 65500 pixels de côté)"},
        {"corrupt", corrupt, "Fichier JPEG incorrect ("},
        {"header only", headerOnly, "Image JPEG tronquée"},
        {"not a jpeg", Bytes{'x', 'y', 'z', 'w'}, "Fichier JPEG incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterImage img = marker();
        try {
            DecodeJpeg(c.bytes.data(), c.bytes.size(), img);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message.rfind(c.message, 0), 0u) << e.Message;
        }
        expectMarker(img);
    }
}

TEST(Codecs, JpegWithoutItsEndMarkerStillHasAllItsPixels) {
    Bytes file = qtEncode(testPicture(32, 32, false), "jpeg", 90);
    ASSERT_EQ(file[file.size() - 2], 0xFF);
    ASSERT_EQ(file.back(), 0xD9);
    Bytes cut(file.begin(), file.end() - 2);
    TRasterImage full, img;
    DecodeJpeg(file.data(), file.size(), full);
    DecodeJpeg(cut.data(), cut.size(), img);
    EXPECT_EQ(img, full);
}

// An interlaced PNG written with libpng itself (Qt writes none).
Bytes interlacedPng(const QImage& rgba) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, rgba.width(), rgba.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    std::vector<png_bytep> rows;
    for (int y = 0; y < rgba.height(); ++y)
        rows.push_back(const_cast<png_bytep>(rgba.constScanLine(y)));
    png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(Codecs, PngOfEveryColourTypeAndDepthReadsAsQtReadsIt) {
    QImage rgba = testPicture(19, 11, true);
    QImage indexed = rgba.convertToFormat(QImage::Format_Indexed8);
    QVector<QRgb> table = indexed.colorTable();
    table[0] = qRgba(10, 20, 30, 0); // a palette with a transparent entry (tRNS)
    indexed.setColorTable(table);
    struct Case {
        const char* name;
        QImage image;
        bool alpha;
        int tolerance;
    } cases[] = {
        {"rgb", testPicture(19, 11, false), false, 0},
        {"rgba", rgba, true, 0},
        {"palette with transparency", indexed, true, 0},
        {"grey 8", rgba.convertToFormat(QImage::Format_Grayscale8), false, 0},
        {"grey 16", rgba.convertToFormat(QImage::Format_Grayscale16), false, 1},
        {"rgba 16", rgba.convertToFormat(QImage::Format_RGBA64), true, 1},
        {"mono", rgba.convertToFormat(QImage::Format_Mono), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = qtEncode(c.image, "png");
        TRasterImage img;
        DecodePng(file.data(), file.size(), img);
        EXPECT_EQ(img.HasAlpha(), c.alpha);
        EXPECT_LE(maxDifference(img, qtDecode(file)), c.tolerance);
    }
    Bytes interlaced = interlacedPng(rgba.convertToFormat(QImage::Format_ARGB32));
    TRasterImage img;
    DecodePng(interlaced.data(), interlaced.size(), img);
    EXPECT_EQ(maxDifference(img, rgba), 0);
}

// The average of the pixels in columns x0 .. x1 - 1 and rows y0 .. y1 - 1,
// rounded to nearest, channel by channel.
uint32_t averageOf(const TRasterImage& full, int x0, int x1, int y0, int y1) {
    uint64_t sum[4] = {}, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int c = 0; c < 4; ++c)
                sum[c] += (full.Pixel(x, y) >> (8 * c)) & 0xFF;
    uint32_t p = 0;
    for (int c = 0; c < 4; ++c)
        p |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
    return p;
}

// k by k block averages of a decoded picture, the last blocks of a row or
// column holding what is left.
TRasterImage boxAverage(const TRasterImage& full, int k) {
    TRasterImage out((full.Width() + k - 1) / k, (full.Height() + k - 1) / k);
    for (int oy = 0; oy < out.Height(); ++oy)
        for (int ox = 0; ox < out.Width(); ++ox)
            out.SetPixel(ox, oy,
                         averageOf(full, ox * k, std::min(full.Width(), ox * k + k), oy * k,
                                   std::min(full.Height(), oy * k + k)));
    out.SetHasAlpha(full.HasAlpha());
    return out;
}

// What an interlaced picture reduces to: each row of blocks averages across
// the first whole row the last pass gives for it (the odd rows), or repeats
// the row above when its block has none.
TRasterImage oddRowAverage(const TRasterImage& full, int k) {
    TRasterImage out((full.Width() + k - 1) / k, (full.Height() + k - 1) / k);
    for (int oy = 0; oy < out.Height(); ++oy) {
        const int y = oy * k + (oy * k % 2 == 0 ? 1 : 0);
        const bool none = y >= std::min(full.Height(), oy * k + k);
        for (int ox = 0; ox < out.Width(); ++ox)
            out.SetPixel(ox, oy,
                         none ? (oy > 0 ? out.Pixel(ox, oy - 1) : 0)
                              : averageOf(full, ox * k, std::min(full.Width(), ox * k + k), y,
                                          y + 1));
    }
    out.SetHasAlpha(full.HasAlpha());
    return out;
}

TEST(Codecs, ReducedPngDecodeAveragesWholeBlocks) {
    const QImage rgba = testPicture(37, 23, true).convertToFormat(QImage::Format_ARGB32);
    const Bytes plain = qtEncode(rgba, "png");
    const Bytes interlaced = interlacedPng(rgba);
    const Bytes grey = qtEncode(rgba.convertToFormat(QImage::Format_Grayscale8), "png");
    struct Case {
        const char* name;
        const Bytes& file;
        int minWidth, minHeight, k;
    } cases[] = {
        {"plain by 5", plain, 7, 4, 5}, // the height limits: 23 / 4
        {"plain by 2", plain, 17, 10, 2},
        {"plain whole", plain, 20, 20, 1},
        {"plain larger than asked", plain, 100, 100, 1},
        {"interlaced by 5", interlaced, 4, 4, 5},
        {"interlaced by 9", interlaced, 4, 2, 9},
        {"interlaced by 2", interlaced, 10, 10, 2},
        {"interlaced whole", interlaced, 20, 20, 1},
        {"grey by 3", grey, 12, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterImage full, reduced;
        DecodePng(c.file.data(), c.file.size(), full);
        DecodePngAtLeast(c.file.data(), c.file.size(), c.minWidth, c.minHeight, reduced);
        const bool odd = &c.file == &interlaced;
        EXPECT_EQ(reduced, c.k == 1 ? full : odd ? oddRowAverage(full, c.k) : boxAverage(full, c.k));
    }
    // Broken data raises as the full decoder does and leaves the image alone.
    Bytes cut(plain.begin(), plain.begin() + plain.size() / 2);
    TRasterImage img = marker();
    EXPECT_THROW(DecodePngAtLeast(cut.data(), cut.size(), 4, 4, img), EInvalidGraphic);
    expectMarker(img);
}

TEST(Codecs, ReducedPngDecodeOfAPictureBombStaysSmall) {
    // 16,000 × 16,000 pixels, 2^28 being the limit: 1 GB decoded whole.
    const Bytes bomb = HugeHalfWhitePng(16000, 16000);
    ASSERT_LT(bomb.size(), 200000u);
    TRasterImage img;
    const int64_t rise =
        PeakRiseInOwnProcess([&] { DecodePngAtLeast(bomb.data(), bomb.size(), 640, 640, img); });
    // 16000 / 25: the largest whole reduction keeping 640.
    EXPECT_EQ(img.Width(), 640);
    EXPECT_EQ(img.Height(), 640);
    EXPECT_EQ(img.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.Pixel(319, 639), 0xFFFFFFFFu);
    EXPECT_EQ(img.Pixel(320, 0), 0xFF000000u);
    EXPECT_EQ(img.Pixel(639, 639), 0xFF000000u);
    // Peak memory grew by far less than the full picture.
    ASSERT_GE(rise, 0);
    EXPECT_LT(rise, 256 << 20);
}

TEST(Codecs, GifIsReadWholeInterlacedOrNotAndReducedByWholeBlocks) {
    const int w = 37, h = 23;
    std::vector<uint8_t> indices(size_t(w) * h);
    std::vector<uint32_t> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 3 % 256);
    TRasterImage expected(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t index = uint8_t((x * 7 + y * 13) % 256);
            indices[size_t(y) * w + x] = index;
            expected.SetPixel(x, y, 0xFF000000u | palette[index]);
        }
    const Bytes plain = MakeGif(w, h, indices, palette);
    const Bytes interlaced = MakeGif(w, h, indices, palette, true);
    for (const Bytes* file : {&plain, &interlaced}) {
        TRasterImage whole;
        DecodeGif(file->data(), file->size(), whole);
        EXPECT_EQ(whole, expected);
    }
    TRasterImage reduced;
    DecodeGifReduced(plain.data(), plain.size(), 5, reduced);
    EXPECT_EQ(reduced, boxAverage(expected, 5));
    // Cut in its codes, the picture keeps what they reached; the rest is
    // transparent.
    Bytes cut(plain.begin(), plain.begin() + long(plain.size() / 2));
    TRasterImage part;
    DecodeGif(cut.data(), cut.size(), part);
    EXPECT_TRUE(part.HasAlpha());
    EXPECT_EQ(part.Pixel(0, 0), expected.Pixel(0, 0));
    EXPECT_EQ(part.Pixel(w - 1, h - 1), 0u);
}

TEST(Codecs, ReducedBmpDecodeAveragesWholeBlocksInEveryLayout) {
    const QImage picture = testPicture(37, 23, false);
    Bytes topDown = qtEncode(picture, "bmp");
    // The same rows stored from the top: a negative height and rows reversed.
    {
        Bytes flipped = topDown;
        const uint32_t offBits = flipped[10] | flipped[11] << 8;
        const size_t stride = (37 * 3 + 3) / 4 * 4;
        for (int y = 0; y < 23; ++y)
            std::memcpy(flipped.data() + offBits + y * stride,
                        topDown.data() + offBits + (22 - y) * stride, stride);
        const int32_t negative = -23;
        std::memcpy(flipped.data() + 22, &negative, 4);
        topDown = flipped;
    }
    const struct Case {
        const char* name;
        Bytes file;
        int k;
    } cases[] = {
        {"24 bits", qtEncode(picture, "bmp"), 5},
        {"24 bits from the top", topDown, 4},
        {"run-length 8 bits", HugeRleBmp(300, 250), 7},
        {"run-length 4 bits", HugeRleBmp(300, 250, true), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterImage full, reduced;
        DecodeBmp(c.file.data(), c.file.size(), full);
        DecodeBmpReduced(c.file.data(), c.file.size(), c.k, reduced);
        EXPECT_EQ(reduced, boxAverage(full, c.k));
    }
}

TEST(Codecs, PictureBombsAreReadReducedInLittleMemory) {
    // Each announces 16,000 × 16,000 pixels, 1 GB decoded whole, in at most
    // a few hundred kilobytes.
    const struct Case {
        const char* name;
        Bytes file;
        uint32_t topLeft, bottomLeft;
    } cases[] = {
        // One red row in every eighth of the bottom block row's first blocks.
        {"run-length BMP, 8 bits", HugeRleBmp(16000, 16000), 0xFFFFFFFFu, 0xFFFFDFDFu},
        {"run-length BMP, 4 bits", HugeRleBmp(16000, 16000, true), 0xFFFFFFFFu, 0xFFFFDFDFu},
        {"GIF", HugeGif(16000, 16000), 0xFFFF0000u, 0xFFFF0000u},
        {"PNG", HugeHalfWhitePng(16000, 16000), 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), 300000u);
        TRasterImage shown;
        const int64_t rise = PeakRiseInOwnProcess(
            [&] { DecodeImageAtMost(c.file.data(), c.file.size(), MaxShownPixels, shown); });
        ASSERT_GE(rise, 0);
        // The reduced picture (16 MB) and a few rows, far from the whole.
        EXPECT_LT(rise, 64 << 20);
        DecodeImageAtMost(c.file.data(), c.file.size(), MaxShownPixels, shown);
        EXPECT_EQ(shown.Width(), 2000); // by 8
        EXPECT_EQ(shown.Height(), 2000);
        EXPECT_EQ(shown.Pixel(0, 0), c.topLeft);
        EXPECT_EQ(shown.Pixel(0, 1999), c.bottomLeft);
        EXPECT_EQ(shown.Pixel(1999, 1000), c.name[0] == 'P' ? 0xFF000000u : c.topLeft);
    }
}

// The coefficients of a baseline JPEG written again as a progressive one, in
// libjpeg's usual progression of ten scans: nothing of the picture changes.
Bytes toProgressive(const Bytes& baseline) {
    jpeg_decompress_struct in;
    jpeg_error_mgr inErr;
    in.err = jpeg_std_error(&inErr);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, baseline.data(), static_cast<unsigned long>(baseline.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    jpeg_compress_struct out;
    jpeg_error_mgr outErr;
    out.err = jpeg_std_error(&outErr);
    jpeg_create_compress(&out);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&out, &mem, &memSize);
    jpeg_copy_critical_parameters(&in, &out);
    jpeg_simple_progression(&out);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    Bytes result(mem, mem + memSize);
    free(mem);
    return result;
}

// A progressive photograph within the bound is read reduced as its baseline
// twin is, to the very same pixels, whichever reduced decoder reads it.
TEST(Codecs, ProgressiveJpegsAreReadReducedLikeBaselineOnes) {
    TRasterImage photo(1000, 700);
    const QImage picture = testPicture(1000, 700, false);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x)
            photo.SetPixel(x, y, picture.pixel(x, y));
    Bytes baseline;
    EncodeJpeg(photo, 90, baseline);
    const Bytes progressive = toProgressive(baseline);
    bool sof2 = false; // the progressive frame header
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        sof2 = sof2 || (progressive[i] == 0xFF && progressive[i + 1] == 0xC2);
    ASSERT_TRUE(sof2);
    const std::function<void(const Bytes&, TRasterImage&)> decoders[] = {
        [](const Bytes& f, TRasterImage& out) { DecodeJpeg(f.data(), f.size(), out); },
        [](const Bytes& f, TRasterImage& out) {
            DecodeJpegAtLeast(f.data(), f.size(), 240, 170, out);
        },
        [](const Bytes& f, TRasterImage& out) { DecodeJpegReduced(f.data(), f.size(), 3, out); },
        [](const Bytes& f, TRasterImage& out) { DecodeImageAtMost(f.data(), f.size(), 40000, out); },
    };
    for (const auto& decode : decoders) {
        TRasterImage fromBaseline, fromProgressive;
        decode(baseline, fromBaseline);
        decode(progressive, fromProgressive);
        EXPECT_EQ(fromProgressive, fromBaseline);
    }
}

// A progressive JPEG holds all its coefficients while it is read: 3 bytes a
// pixel sampled 4:2:0, 6 at 4:4:4. Past 160 MiB of them the reduced
// decoders refuse it from its header, in French naming its size, and change
// nothing; a 50-megapixel photograph sampled 4:2:0 stays within the bound
// and is read reduced.
TEST(Codecs, ProgressiveJpegsPastTheBoundAreRefusedFromTheirHeader) {
    const struct Case {
        const char* name;
        Bytes file;
        const char* refusal;
    } cases[] = {
        {"12,000 × 12,000, 4:4:4", HugeProgressiveJpeg(12000, 12000),
         "Image JPEG progressive trop grande (12000 × 12000 pixels) : sa lecture demanderait "
         "824 Mo de mémoire, au plus 160 Mo"},
        {"8,000 × 8,000, 4:2:0", HugeProgressiveJpeg(8000, 8000, 3, true),
         "Image JPEG progressive trop grande (8000 × 8000 pixels) : sa lecture demanderait 184 "
         "Mo de mémoire, au plus 160 Mo"},
        {"10,000 × 9,000, grey", HugeProgressiveJpeg(10000, 9000, 1),
         "Image JPEG progressive trop grande (10000 × 9000 pixels) : sa lecture demanderait 172 "
         "Mo de mémoire, au plus 160 Mo"},
        // The luma's 327 blocks across are held as 328, whole sampling
        // units, over its 2,000 rows: just past the bound, by 164 kB.
        {"2,610 × 16,000, 4:2:2", HugeProgressiveJpeg(2610, 16000, 3, {2, 1}),
         "Image JPEG progressive trop grande (2610 × 16000 pixels) : sa lecture demanderait 161 "
         "Mo de mémoire, au plus 160 Mo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), 900000u);
        const Bytes& f = c.file;
        const std::function<void(TRasterImage&)> decoders[] = {
            [&](TRasterImage& out) { DecodeImageAtMost(f.data(), f.size(), MaxShownPixels, out); },
            [&](TRasterImage& out) { DecodeJpegAtLeast(f.data(), f.size(), 640, 480, out); },
            [&](TRasterImage& out) { DecodeJpegReduced(f.data(), f.size(), 1, out); },
        };
        for (const auto& decode : decoders) {
            TRasterImage img = marker();
            EXPECT_EQ(MessageOf([&] { decode(img); }), c.refusal);
            expectMarker(img);
            TRasterImage scratch;
            const int64_t rise = PeakRiseInOwnProcess([&] {
                try {
                    decode(scratch);
                } catch (const EInvalidGraphic&) {
                }
            });
            ASSERT_GE(rise, 0);
            EXPECT_LT(rise, 8 << 20);
        }
    }

    // 8688 × 5792, as a 50-megapixel camera writes it: 144 MiB of
    // coefficients, and the picture shown at 2172 × 1448.
    const Bytes camera = HugeProgressiveJpeg(8688, 5792, 3, true);
    TRasterImage shown;
    const int64_t rise = PeakRiseInOwnProcess(
        [&] { DecodeImageAtMost(camera.data(), camera.size(), MaxShownPixels, shown); });
    ASSERT_GE(rise, 0);
    EXPECT_LT(rise, 200 << 20);
    DecodeImageAtMost(camera.data(), camera.size(), MaxShownPixels, shown);
    EXPECT_EQ(shown.Width(), 2172);
    EXPECT_EQ(shown.Height(), 1448);
    EXPECT_EQ(shown.Pixel(0, 0), 0xFFC8C8C8u);
    EXPECT_EQ(shown.Pixel(2171, 1447), 0xFFC8C8C8u);
}

// Pictures read on several threads at once, as a page's are, share the
// bound: two photographs of 90 MiB of coefficients each (4800 × 3276 at
// 4:4:4) are read one after the other, never both held at once.
TEST(Codecs, ProgressiveJpegsReadAtOnceShareTheBound) {
    const Bytes photo = HugeProgressiveJpeg(4800, 3276);
    const int64_t rise = PeakRiseInOwnProcess([&] {
        TRasterImage shown[2];
        std::thread other(
            [&] { DecodeImageAtMost(photo.data(), photo.size(), MaxShownPixels, shown[1]); });
        DecodeImageAtMost(photo.data(), photo.size(), MaxShownPixels, shown[0]);
        other.join();
        if (shown[0].Width() != 2400 || shown[1].Width() != 2400) throw 0;
    });
    ASSERT_GE(rise, 0);
    // One coefficient buffer and the two pictures shown (16 MB each).
    EXPECT_LT(rise, 160 << 20);
}

// Each reading thread gives back what it freed: four threads reading one
// such photograph each, one after the other as the bound has them, end
// with no more than one buffer and one picture at their peak, not a
// buffer's planes kept by each thread.
TEST(Codecs, ProgressiveJpegsReadOnSeveralThreadsKeepNothingFreed) {
    std::vector<Bytes> photos;
    for (int i = 0; i < 4; ++i)
        photos.push_back(HugeProgressiveJpeg(4800 - 16 * i, 3276));
    const int64_t rise = PeakRiseInOwnProcess([&] {
        std::vector<std::thread> threads;
        for (const Bytes& photo : photos)
            threads.emplace_back([&photo] {
                TRasterImage shown;
                DecodeImageAtMost(photo.data(), photo.size(), MaxShownPixels, shown);
            });
        for (std::thread& t : threads)
            t.join();
    });
    ASSERT_GE(rise, 0);
    EXPECT_LT(rise, 160 << 20);
}

namespace {

// The memory resident in this process, in bytes (0 when unknown).
int64_t residentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %lld kB", &kilobytes) == 1) break;
    std::fclose(status);
    return int64_t(kilobytes) * 1024;
}

// What work leaves resident once done, over what the process held before,
// in bytes: measured in a child process, whose allocator starts from this
// one's state and whose changes go with it; -1 when the child failed.
int64_t residentAfter(const std::function<void()>& work) {
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(fds[0]);
        const int64_t before = residentBytes();
        int64_t kept = -1;
        try {
            work();
            kept = residentBytes() - before;
        } catch (...) {
        }
        if (write(fds[1], &kept, sizeof kept) != sizeof kept) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    int64_t kept = -1;
    if (read(fds[0], &kept, sizeof kept) != sizeof kept) kept = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kept : -1;
}

} // namespace

// A page's photographs, read on the threads that decode a page ahead and
// on the painting one, then let go as the page closes, leave nothing
// resident: the next page opened starts from what the process held before.
// Each reading frees planes of coefficients larger than a picture shown
// (30 MiB against 16 MB); the allocator left to itself would then carve the
// next planes and pictures from the reading threads' arenas and keep them
// there once freed.
TEST(Codecs, PicturesLetGoLeaveNothingResident) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps what is freed in its quarantine";
#endif
    std::vector<Bytes> photos;
    for (int i = 0; i < 4; ++i)
        photos.push_back(HugeProgressiveJpeg(4800 - 16 * i, 3276));
    const int64_t kept = residentAfter([&] {
        std::vector<TRasterImage> shown(photos.size());
        std::vector<std::thread> threads;
        for (size_t i = 1; i < photos.size(); ++i)
            threads.emplace_back([&, i] {
                DecodeImageAtMost(photos[i].data(), photos[i].size(), MaxShownPixels, shown[i]);
            });
        for (std::thread& t : threads)
            t.join();
        DecodeImageAtMost(photos[0].data(), photos[0].size(), MaxShownPixels, shown[0]);
        for (const TRasterImage& picture : shown)
            if (picture.Width() != 2400 - 8 * int(&picture - shown.data())) throw 0;
    });
    ASSERT_GE(kept, 0);
    // Four pictures shown are 63 MB.
    EXPECT_LT(kept, 4 << 20);
}

// Each scan of a progressive picture visits every block of what it covers
// and may take a few bytes: a small file of thousands of them is refused
// once its scans pass what its size allows (about a second's work), by the
// full decoder too; a small picture may have that many.
TEST(Codecs, ProgressiveJpegScansAreBoundedByThePicturesSize) {
    const Bytes camera = HugeProgressiveJpeg(8688, 5792, 3, true, 2000);
    ASSERT_LT(camera.size(), 400000u);
    TRasterImage img = marker();
    EXPECT_EQ(MessageOf(
                  [&] { DecodeImageAtMost(camera.data(), camera.size(), MaxShownPixels, img); }),
              "Fichier JPEG incorrect (plus de 113 balayages)");
    expectMarker(img);
    const Bytes grey = HugeProgressiveJpeg(6000, 4000, 1, false, 400);
    EXPECT_EQ(MessageOf([&] { DecodeJpeg(grey.data(), grey.size(), img); }),
              "Fichier JPEG incorrect (plus de 357 balayages)");
    expectMarker(img);

    // 375,000 blocks: 357 scans are allowed (357 × 375,000 <= 2^27), and a
    // picture of exactly that many is read.
    const Bytes allowed = HugeProgressiveJpeg(6000, 4000, 1, false, 357 - 2);
    DecodeImageAtMost(allowed.data(), allowed.size(), MaxShownPixels, img);
    EXPECT_EQ(img.Width(), 2250); // by 8 / 3
    EXPECT_EQ(img.Pixel(2249, 1499), 0xFFC8C8C8u);
    const Bytes oneMore = HugeProgressiveJpeg(6000, 4000, 1, false, 358 - 2);
    img = marker();
    EXPECT_EQ(MessageOf([&] {
                  DecodeImageAtMost(oneMore.data(), oneMore.size(), MaxShownPixels, img);
              }),
              "Fichier JPEG incorrect (plus de 357 balayages)");
    expectMarker(img);

    const Bytes small = HugeProgressiveJpeg(640, 480, 3, false, 2000);
    DecodeJpeg(small.data(), small.size(), img);
    EXPECT_EQ(img.Width(), 640);
    EXPECT_EQ(img.Pixel(639, 479), 0xFFC8C8C8u);
}

TEST(Codecs, ReductionFactorsKeepWhatIsAskedOrStayWithinTheLimit) {
    EXPECT_EQ(ReductionAtMost(16000, 16000, MaxShownPixels), 8);
    EXPECT_EQ(ReductionAtMost(2048, 2048, MaxShownPixels), 1);
    EXPECT_EQ(ReductionAtMost(2049, 2048, MaxShownPixels), 2);
    EXPECT_EQ(ReductionAtMost(int64_t(1) << 28, 1, MaxShownPixels), 64);
    EXPECT_EQ(ReductionAtLeast(16000, 16000, 640, 640), 25);
    EXPECT_EQ(ReductionAtLeast(300, 300, 640, 640), 1);
}

TEST(Codecs, TransparentPngKeepsItsAlphaBothWays) {
    QImage q = testPicture(16, 8, true);
    Bytes file = qtEncode(q, "png");
    TRasterImage img;
    DecodePng(file.data(), file.size(), img);
    ASSERT_TRUE(img.HasAlpha());
    EXPECT_EQ(img.Pixel(0, 3) >> 24, 0u);
    EXPECT_EQ(img.Pixel(15, 3) >> 24, 255u);
    EXPECT_EQ(img.Pixel(8, 3), q.pixel(8, 3)); // straight, not premultiplied

    Bytes ours;
    EncodePng(img, ours);
    EXPECT_TRUE(qtDecode(ours).hasAlphaChannel());
    EXPECT_EQ(maxDifference(img, qtDecode(ours)), 0);
}

TEST(Codecs, LosslessFormatsRoundTripExactly) {
    TRasterImage opaque(13, 7), alpha(13, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            opaque.SetPixel(x, y,
                            0xFF000000u | uint32_t(x * 19) << 16 | uint32_t(y * 31) << 8 | 77);
            alpha.SetPixel(x, y, uint32_t(x * 17 + y) << 24 | uint32_t(x * 19) << 16 | 0x3300 | 9);
        }
    alpha.SetHasAlpha(true);
    // Qt takes the fourth byte of a plain 32-bit BMP for padding, not alpha.
    struct Case {
        const char* name;
        const TRasterImage& image;
        std::function<void(const TRasterImage&, Bytes&)> encode;
        bool qtReadsAlike = true;
    } cases[] = {
        {"png rgb", opaque, [](const TRasterImage& i, Bytes& o) { EncodePng(i, o); }},
        {"png rgba", alpha, [](const TRasterImage& i, Bytes& o) { EncodePng(i, o); }},
        {"bmp 24", opaque, [](const TRasterImage& i, Bytes& o) { EncodeBmp(i, 24, o); }},
        {"bmp 32 opaque", opaque, [](const TRasterImage& i, Bytes& o) { EncodeBmp(i, 32, o); }},
        {"bmp 32 alpha", alpha, [](const TRasterImage& i, Bytes& o) { EncodeBmp(i, 32, o); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        c.encode(c.image, file);
        TRasterImage back;
        DecodeImage(file.data(), file.size(), back);
        EXPECT_EQ(back, c.image);
        if (c.qtReadsAlike) {
            EXPECT_EQ(maxDifference(back, qtDecode(file)), 0);
        }
    }
}

TEST(Codecs, PngOfNoisyPicturesReadsBackExactlyInBothReaders) {
    // Every byte value above every other: the row differences wrap both ways.
    uint32_t seed = 99;
    for (bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha ? "rgba" : "rgb");
        TRasterImage img(517, 389);
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t smooth = uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | 128;
                const uint32_t pixel = (x / 64 + y / 64) % 2 ? seed : smooth;
                img.SetPixel(x, y, withAlpha ? pixel : pixel | 0xFF000000u);
            }
        img.SetHasAlpha(withAlpha);
        Bytes file;
        EncodePng(img, file);
        TRasterImage back;
        DecodeImage(file.data(), file.size(), back);
        EXPECT_EQ(back, img);
        const QImage qt = QImage::fromData(file.data(), int(file.size()));
        EXPECT_EQ(qt.hasAlphaChannel(), withAlpha);
        EXPECT_EQ(maxDifference(img, qtDecode(file)), 0);
    }
}

TEST(Codecs, EncodersRefuseAnEmptyImage) {
    TRasterImage empty;
    Bytes out{1, 2, 3};
    EXPECT_THROW(EncodeJpeg(empty, 90, out), EInvalidGraphic);
    EXPECT_THROW(EncodePng(empty, out), EInvalidGraphic);
    EXPECT_THROW(EncodeBmp(empty, 24, out), EInvalidGraphic);
    EXPECT_TRUE(out.empty());
}

// --- BMP variants, built byte by byte ------------------------------------

namespace {

// The expected picture of every BMP variant: 5 x 3 pixels of four colours
// whose channels are 0 or 255, so 5-bit fields and palettes hold them exactly.
const uint32_t kColors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
int colorIndex(int x, int y) {
    return (x + 2 * y) % 4;
}

struct BmpVariant {
    const char* name;
    uint32_t infoSize;
    int bpp;
    uint32_t compression = 0;
    bool topDown = false;
    uint32_t masks[4] = {};
};

void le(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t pack(uint32_t argb, const uint32_t masks[4]) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t m = masks[c];
        if (!m) continue;
        uint32_t v = (argb >> (c == 3 ? 24 : 16 - 8 * c)) & 0xFF;
        int shift = __builtin_ctz(m);
        uint32_t max = m >> shift;
        out |= ((v * max + 127) / 255) << shift;
    }
    return out;
}

Bytes makeBmp(const BmpVariant& s) {
    const int w = 5, h = 3;
    bool core = s.infoSize == 12;
    bool paletted = s.bpp <= 8;
    Bytes pixels;
    if (s.compression == 1 || s.compression == 2) {
        // One encoded run per pixel, then end of line; end of bitmap.
        for (int row = 0; row < h; ++row) {
            int y = s.topDown ? row : h - 1 - row;
            for (int x = 0; x < w; ++x) {
                uint8_t i = static_cast<uint8_t>(colorIndex(x, y));
                pixels.insert(pixels.end(),
                              {1, static_cast<uint8_t>(s.compression == 2 ? i << 4 : i)});
            }
            pixels.insert(pixels.end(), {0, 0});
        }
        pixels.insert(pixels.end(), {0, 1});
    } else {
        size_t stride = (w * s.bpp + 31) / 32 * 4;
        for (int row = 0; row < h; ++row) {
            int y = s.topDown ? row : h - 1 - row;
            Bytes line(stride, 0);
            for (int x = 0; x < w; ++x) {
                int i = colorIndex(x, y);
                uint32_t c = kColors[i];
                switch (s.bpp) {
                case 1:
                    line[x / 8] |= static_cast<uint8_t>((i & 1) << (7 - x % 8));
                    break;
                case 4:
                    line[x / 2] |= static_cast<uint8_t>(i << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    line[x] = static_cast<uint8_t>(i);
                    break;
                case 16: {
                    static const uint32_t m555[4] = {0x7C00, 0x03E0, 0x001F, 0};
                    uint32_t v = pack(c, s.compression == 3 ? s.masks : m555);
                    line[2 * x] = static_cast<uint8_t>(v);
                    line[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                case 24:
                    line[3 * x] = static_cast<uint8_t>(c);
                    line[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                    line[3 * x + 2] = static_cast<uint8_t>(c >> 16);
                    break;
                case 32: {
                    static const uint32_t m888[4] = {0xFF0000, 0xFF00, 0xFF, 0};
                    uint32_t v = pack(c, s.compression == 3 ? s.masks : m888);
                    for (int k = 0; k < 4; ++k)
                        line[4 * x + k] = static_cast<uint8_t>(v >> (8 * k));
                    break;
                }
                }
            }
            pixels.insert(pixels.end(), line.begin(), line.end());
        }
    }
    Bytes info;
    le(info, s.infoSize, 4);
    if (core) {
        le(info, w, 2);
        le(info, h, 2);
        le(info, 1, 2);
        le(info, s.bpp, 2);
    } else {
        le(info, w, 4);
        le(info, s.topDown ? uint32_t(-h) : h, 4);
        le(info, 1, 2);
        le(info, s.bpp, 2);
        le(info, s.compression, 4);
        le(info, static_cast<uint32_t>(pixels.size()), 4);
        le(info, 2835, 4);
        le(info, 2835, 4);
        le(info, paletted ? 4 : 0, 4); // colours used: only the four we need
        le(info, 0, 4);
        if (s.compression == 3 && s.infoSize == 40)
            for (int c = 0; c < 3; ++c)
                le(info, s.masks[c], 4);
        while (info.size() < s.infoSize) {
            size_t at = info.size();
            le(info, at >= 40 && at < 56 && s.compression == 3 ? s.masks[(at - 40) / 4] : 0, 4);
        }
    }
    if (paletted)
        for (int i = 0; i < (core ? (1 << s.bpp) : 4); ++i) {
            uint32_t c = kColors[i % 4];
            le(info, c & 0xFFFFFF, core ? 3 : 4);
        }
    Bytes file{'B', 'M'};
    uint32_t offBits = static_cast<uint32_t>(14 + info.size());
    le(file, offBits + static_cast<uint32_t>(pixels.size()), 4);
    le(file, 0, 4);
    le(file, offBits, 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

} // namespace

TEST(Codecs, BmpHeaderVariantsAndDepthsDecode) {
    const BmpVariant variants[] = {
        {"core 24", 12, 24},
        {"core 8 palette of triples", 12, 8},
        {"core 1", 12, 1},
        {"info 1", 40, 1},
        {"info 4", 40, 4},
        {"info 8", 40, 8},
        {"info 8 top-down", 40, 8, 0, true},
        {"info 16 555", 40, 16},
        {"info 16 565 bit fields", 40, 16, 3, false, {0xF800, 0x07E0, 0x001F, 0}},
        {"info 24", 40, 24},
        {"info 24 top-down", 40, 24, 0, true},
        {"info 32", 40, 32},
        {"info 32 bit fields", 40, 32, 3, false, {0xFF, 0xFF00, 0xFF0000, 0}},
        {"info 8 rle", 40, 8, 1},
        {"info 4 rle top-down", 40, 4, 2, true},
        {"v4 32 with alpha mask", 108, 32, 3, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"v5 24", 124, 24},
        {"v5 16 bit fields top-down", 124, 16, 3, true, {0x7C00, 0x03E0, 0x001F, 0}},
    };
    for (const BmpVariant& s : variants) {
        SCOPED_TRACE(s.name);
        Bytes file = makeBmp(s);
        TRasterImage img;
        DecodeBmp(file.data(), file.size(), img);
        ASSERT_EQ(img.Width(), 5);
        ASSERT_EQ(img.Height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                uint32_t want = kColors[colorIndex(x, y)];
                if (s.bpp == 1) want = kColors[colorIndex(x, y) & 1];
                EXPECT_EQ(img.Pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(Codecs, RleRunsThatSkipPixelsLeaveThemAtTheFirstPaletteColour) {
    // 4 x 3, bottom-up: row 0 two red then end of line; row 1 a one-pixel
    // move right, one red, then end of bitmap.
    const Bytes runs{2, 1, 0, 0, 0, 2, 1, 0, 1, 1, 0, 1};
    Bytes file{'B', 'M'};
    le(file, 14 + 40 + 8 + uint32_t(runs.size()), 4);
    le(file, 0, 4);
    le(file, 14 + 40 + 8, 4);
    for (uint32_t v : {40u, 4u, 3u})
        le(file, v, 4);
    le(file, 1, 2);
    le(file, 8, 2);
    for (uint32_t v : {1u, uint32_t(runs.size()), 0u, 0u, 2u, 0u})
        le(file, v, 4);
    le(file, 0xFFFFFF, 4); // index 0: white
    le(file, 0xFF0000, 4); // index 1: red
    file.insert(file.end(), runs.begin(), runs.end());
    TRasterImage img;
    DecodeBmp(file.data(), file.size(), img);
    const char* want[3] = {"WWWW", "WRWW", "RRWW"}; // top row first
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img.Pixel(x, y), want[y][x] == 'R' ? 0xFFFF0000u : 0xFFFFFFFFu)
                << x << "," << y;
}

TEST(Codecs, BrokenBmpsRaiseAndLeaveTheDestinationAsItWas) {
    Bytes good = makeBmp({"", 40, 24});
    Bytes rle = makeBmp({"", 40, 8, 1});
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        for (uint8_t v : bytes)
            b.at(at++) = v;
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"pixels cut", Bytes(good.begin(), good.end() - 5), "Image BMP tronquée"},
        {"header cut", Bytes(good.begin(), good.begin() + 30), "Image BMP tronquée"},
        {"header size 64", with(14, {64}), "Fichier BMP incorrect : en-tête de taille inconnue"},
        {"2 bits per pixel", with(28, {2}),
         "Fichier BMP incorrect : profondeur de couleur non prise en charge"},
        {"jpeg inside", with(30, {4}), "Fichier BMP incorrect : compression non prise en charge"},
        {"rle with 24 bits", with(30, {1}),
         "Fichier BMP incorrect : compression non prise en charge"},
        {"zero width", with(18, {0}), "Fichier image incorrect : dimensions nulles"},
        {"huge", with(18, {0xFF, 0xFF, 0xFF, 0x7F}), "Image trop grande"},
        {"pixels past the end", with(10, {0xFF, 0xFF, 0xFF, 0x7F}), "Image BMP tronquée"},
        {"rle without its end", Bytes(rle.begin(), rle.end() - 4), "Image BMP tronquée"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterImage img = marker();
        try {
            DecodeBmp(c.bytes.data(), c.bytes.size(), img);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message.rfind(c.message, 0), 0u) << e.Message;
        }
        expectMarker(img);
    }
}

TEST(Codecs, BrokenPngsRaiseAndLeaveTheDestinationAsItWas) {
    Bytes good = qtEncode(testPicture(40, 40, true), "png");
    Bytes crc = good;
    crc[29] ^= 0x55; // inside IHDR: its checksum no longer matches
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"cut in the image data", Bytes(good.begin(), good.begin() + good.size() / 2),
         "Image PNG tronquée"},
        {"signature only", Bytes(good.begin(), good.begin() + 8), "Image PNG tronquée"},
        {"bad checksum", crc, "Fichier PNG incorrect (somme de contrôle incorrecte)"},
        {"not a png", Bytes{'B', 'M'}, "Fichier PNG incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterImage img = marker();
        try {
            DecodePng(c.bytes.data(), c.bytes.size(), img);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message.rfind(c.message, 0), 0u) << e.Message;
        }
        expectMarker(img);
    }
}

namespace {

void putBig16(Bytes& b, size_t at, uint32_t v) {
    b.at(at) = uint8_t(v >> 8);
    b.at(at + 1) = uint8_t(v);
}

void putBig32(Bytes& b, size_t at, uint32_t v) {
    putBig16(b, at, v >> 16);
    putBig16(b, at + 2, v & 0xFFFF);
}

// A PNG whose header gives another size, its check sum made right again
// unless asked otherwise.
Bytes pngSized(Bytes png, uint32_t width, uint32_t height, bool checkSumRight = true) {
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    const uint32_t sum = uint32_t(crc32(0, png.data() + 12, 17));
    putBig32(png, 29, checkSumRight ? sum : ~sum);
    return png;
}

// A JPEG whose frame (SOF0 baseline, SOF2 progressive) gives another size
// and, when asked, another number of components.
Bytes jpegSized(Bytes jpeg, uint8_t frameMarker, int width, int height, int components = -1) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == frameMarker) {
            putBig16(jpeg, i + 5, uint32_t(height));
            putBig16(jpeg, i + 7, uint32_t(width));
            if (components >= 0) jpeg.at(i + 9) = uint8_t(components);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return {};
}

} // namespace

// A header of no size on a side is told apart from a broken one in every
// format, by every reader, as a page keeps such a picture undrawn: libpng
// and libjpeg refuse both alike, so only a whole PNG header whose check sum
// is right, and only a JPEG frame whose size is nought, count as no size.
TEST(Codecs, PicturesOfNoSizeAreToldApartFromBrokenOnes) {
    TRasterImage blue(16, 16);
    blue.Fill(0xFF2080C0);
    Bytes png, jpeg, bmp;
    EncodePng(blue, png);
    EncodeJpeg(blue, 90, jpeg);
    EncodeBmp(blue, 24, bmp);
    const Bytes progressive = HugeProgressiveJpeg(16, 16);
    const Bytes gif = MakeGif(16, 16, Bytes(16 * 16, 1), std::vector<uint32_t>(256, 0x2080C0));
    const auto bmpSized = [&](int32_t width, int32_t height) {
        Bytes b = bmp;
        for (int i = 0; i < 4; ++i) {
            b.at(18 + i) = uint8_t(uint32_t(width) >> (8 * i));
            b.at(22 + i) = uint8_t(uint32_t(height) >> (8 * i));
        }
        return b;
    };
    const auto gifSized = [&](int width, int height) {
        // The logical screen's size, little-endian.
        Bytes b = gif;
        b.at(6) = uint8_t(width);
        b.at(7) = 0;
        b.at(8) = uint8_t(height);
        b.at(9) = 0;
        return b;
    };
    const auto headerOnly = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 33); };
    const char* const noSize = "Fichier image incorrect : dimensions nulles";
    const struct Case {
        std::string name;
        Bytes bytes;
        // Empty: of no size.
        std::string broken;
    } cases[] = {
        {"png 0 x 16", pngSized(png, 0, 16), ""},
        {"png 16 x 0", pngSized(png, 16, 0), ""},
        {"png 0 x 0", pngSized(png, 0, 0), ""},
        // Nothing past the header's check sum.
        {"png 0 x 16, header only", headerOnly(pngSized(png, 0, 16)), ""},
        {"png 0 x 16, header check sum wrong", pngSized(png, 0, 16, false),
         "Fichier PNG incorrect (somme de contrôle incorrecte)"},
        {"baseline jpeg 0 x 16", jpegSized(jpeg, 0xC0, 0, 16), ""},
        {"baseline jpeg 16 x 0", jpegSized(jpeg, 0xC0, 16, 0), ""},
        {"baseline jpeg 0 x 0", jpegSized(jpeg, 0xC0, 0, 0), ""},
        {"progressive jpeg 0 x 16", jpegSized(progressive, 0xC2, 0, 16), ""},
        {"progressive jpeg 16 x 0", jpegSized(progressive, 0xC2, 16, 0), ""},
        // libjpeg refuses a frame of no component with the same code.
        {"jpeg 16 x 16 of no component", jpegSized(jpeg, 0xC0, 16, 16, 0),
         "Fichier JPEG incorrect"},
        {"bmp 0 x 16", bmpSized(0, 16), ""},
        {"bmp 16 x 0", bmpSized(16, 0), ""},
        {"gif 0 x 16", gifSized(0, 16), ""},
        {"gif 16 x 0", gifSized(16, 0), ""},
    };
    const std::pair<const char*, std::function<void(const Bytes&, TRasterImage&)>> readers[] = {
        {"probe",
         [](const Bytes& b, TRasterImage&) {
             int w = 0, h = 0;
             ProbeImageSize(b.data(), b.size(), w, h);
         }},
        {"whole", [](const Bytes& b, TRasterImage& img) { DecodeImage(b.data(), b.size(), img); }},
        {"at most",
         [](const Bytes& b, TRasterImage& img) {
             DecodeImageAtMost(b.data(), b.size(), MaxShownPixels, img);
         }},
        {"reduced",
         [](const Bytes& b, TRasterImage& img) { DecodeImageReduced(b.data(), b.size(), 2, img); }},
    };
    for (const Case& c : cases)
        for (const auto& [reader, read] : readers) {
            SCOPED_TRACE(c.name + ", " + reader);
            ASSERT_FALSE(c.bytes.empty());
            TRasterImage img = marker();
            try {
                read(c.bytes, img);
                ADD_FAILURE() << "no error";
            } catch (const EGraphicWithoutSize& e) {
                EXPECT_TRUE(c.broken.empty()) << "told as of no size: " << e.Message;
                EXPECT_EQ(e.Message, noSize);
            } catch (const EInvalidGraphic& e) {
                EXPECT_FALSE(c.broken.empty()) << "told as broken: " << e.Message;
                EXPECT_EQ(e.Message.rfind(c.broken, 0), 0u) << e.Message;
            }
            expectMarker(img);
        }
}

TEST(Codecs, ASpareImageLendsItsBufferAndTheOldPixelsGoBackToIt) {
    Bytes a, b;
    TRasterImage first = marker(), second(2, 2);
    second.Fill(0xFF00FF00);
    EncodeBmp(first, 24, a);
    EncodePng(second, b);
    TRasterImage image, spare;
    DecodeBmp(a.data(), a.size(), image, spare);
    const uint32_t* firstBuffer = image.Bits();
    DecodePng(b.data(), b.size(), image, spare);
    EXPECT_EQ(image, second);
    EXPECT_EQ(spare.Bits(), firstBuffer);
    EXPECT_EQ(spare, first);
    // Back into the first buffer, which is large enough: no new allocation.
    DecodeBmp(a.data(), a.size(), image, spare);
    EXPECT_EQ(image.Bits(), firstBuffer);
    EXPECT_EQ(image, first);

    Bytes cut(b.begin(), b.end() - 20);
    EXPECT_THROW(DecodePng(cut.data(), cut.size(), image, spare), EInvalidGraphic);
    EXPECT_EQ(image, first);
}

TEST(Codecs, UnknownBytesAndMetafilesAreNotPictures) {
    Bytes text{'h', 'e', 'l', 'l', 'o'};
    TRasterImage img = marker();
    EXPECT_THROW(DecodeImage(text.data(), text.size(), img), EInvalidGraphic);
    Bytes wmf{0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
    EXPECT_THROW(DecodeImage(wmf.data(), wmf.size(), img), EInvalidGraphic);
    EXPECT_THROW(DecodeGif(text.data(), text.size(), img), EInvalidGraphic);
    expectMarker(img);
}

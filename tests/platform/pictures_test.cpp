// Picture classes: files by format, documents' streamed data, byte-exact
// round trips, broken files that change nothing, drawing with alpha.
#include "platform/Graphics.h"
#include "platform/Properties.h"
#include "platform/Streams.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Encodes img with Qt's image writer into an in-memory buffer and returns the bytes. A quality of
// -1 leaves the format's default, and a failed write is recorded as a test failure rather than
// thrown.
Bytes qtEncode(const QImage& img, const char* format, int quality = -1) {
    QByteArray ba;
    QBuffer buf(&ba);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(quality);
    EXPECT_TRUE(w.write(img));
    return Bytes(ba.begin(), ba.end());
}

// Red rises with x and green with y, while blue stays 128, so neighbouring pixels differ. Only
// ARGB32 gets alpha 128; every other format stays opaque. For w = 31, x = 30 gives red 30 * 255 /
// 31 = 246 by integer division.
QImage gradient(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage q(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            q.setPixel(
                x, y,
                qRgba(x * 255 / w, y * 255 / h, 128, format == QImage::Format_ARGB32 ? 128 : 255));
    return q;
}

// A GIF of 2 x 1 pixels (red, blue), codes kept 3 bits wide by clear codes.
Bytes tinyGif() {
    return {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0,    0x81, 0,    0, 255,
            0,   0,   0,   0,   255, 0,   0, 0, 0, 0,    0,    0x2C, 0, 0,
            0,   0,   2,   0,   1,   0,   0, 2, 3, 0x04, 0x19, 0x05, 0, 0x3B};
}

// Each test gets its own temporary directory. write stores bytes under a name through
// WriteFileAtomic and returns the full path, so a test can load what it just wrote.
class PictureFiles : public ::testing::Test {
protected:
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
    std::string write(const char* name, const Bytes& bytes) {
        std::string p = path(name);
        WriteFileAtomic(p, bytes.data(), bytes.size());
        return p;
    }
    QTemporaryDir dir;
};

} // namespace

// Every case is written to disk and loaded through TPicture. The test then checks the chosen
// graphic class, the reported size and that saving gives the same bytes back.
TEST_F(PictureFiles, EachFormatLoadsIntoItsClassAndReportsItsSize) {
    struct Case {
        const char* file;
        Bytes bytes;
        const char* className;
        int width, height;
    } cases[] = {
        {"a.bmp", qtEncode(gradient(31, 17), "bmp"), "TBitmap", 31, 17},
        {"a.jpg", qtEncode(gradient(40, 30), "jpeg", 90), "TJPEGImage", 40, 30},
        {"a.JPEG", qtEncode(gradient(41, 30), "jpeg", 90), "TJPEGImage", 41, 30},
        {"a.png", qtEncode(gradient(12, 34, QImage::Format_ARGB32), "png"), "TPNGObject", 12, 34},
        {"a.gif", tinyGif(), "TGIFImage", 2, 1},
        // The first bytes decide, whatever the name says.
        {"png-named.jpg", qtEncode(gradient(9, 8), "png"), "TPNGObject", 9, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TPicture picture;
        picture.LoadFromFile(write(c.file, c.bytes));
        // ASSERT ends the whole test here, because the lines below would call through a null
        // graphic.
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_STREQ(picture.Graphic()->ClassName(), c.className);
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        // Saving writes the very bytes that were read.
        picture.SaveToFile(path("copy"));
        EXPECT_EQ(ReadFileBytes(path("copy")), c.bytes);
    }
}

// A good 5 by 6 PNG is loaded first. Each broken file must then throw EInvalidGraphic and leave
// the same graphic object and width in place.
TEST_F(PictureFiles, BrokenFilesRaiseAndTheHeldPictureStays) {
    Bytes jpeg = qtEncode(gradient(64, 64), "jpeg", 90);
    Bytes bmp = qtEncode(gradient(8, 8), "bmp");
    TPicture picture;
    picture.LoadFromFile(write("good.png", qtEncode(gradient(5, 6), "png")));
    TGraphic* before = picture.Graphic();
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    // The cut JPEG keeps its first half and the cut BMP its first 60 bytes. Both text files hold
    // the same five bytes, yet the messages differ: one has no known format, the other is named
    // .png without being a valid PNG.
    struct Case {
        const char* file;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "Image JPEG tronquée"},
        {"cut.bmp", Bytes(bmp.begin(), bmp.begin() + 60), "Image BMP tronquée"},
        {"text.xyz", Bytes{'h', 'e', 'l', 'l', 'o'}, "Format d'image inconnu"},
        {"text.png", Bytes{'h', 'e', 'l', 'l', 'o'}, "Fichier PNG incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            picture.LoadFromFile(write(c.file, c.bytes));
            // Reached only when LoadFromFile returned normally, which counts as a failure here.
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            // rfind at position 0 returns 0 only when Message begins with the expected text, so
            // detail after that prefix is allowed. The full message is printed on a mismatch.
            EXPECT_EQ(e.Message.rfind(c.message, 0), 0u) << e.Message;
        }
        EXPECT_EQ(picture.Graphic(), before);
        EXPECT_EQ(picture.Width(), 5);
    }
    // A file that does not exist raises EFOpenError instead, and the picture is again untouched.
    EXPECT_THROW(picture.LoadFromFile(path("missing.png")), EFOpenError);
    EXPECT_EQ(picture.Graphic(), before);
    // Zero after five failed loads shows OnChange was called for none of them.
    EXPECT_EQ(changes, 0);

    // The same holds for a graphic loaded directly.
    TJPEGImage image;
    image.LoadFromFile(write("ok.jpg", jpeg));
    // cut.jpg is the truncated file the loop wrote earlier in this test.
    EXPECT_THROW(image.LoadFromFile(path("cut.jpg")), EInvalidGraphic);
    // The image still holds the complete JPEG it loaded first, so the failed load replaced none of
    // its data.
    EXPECT_EQ(image.Bytes(), jpeg);
}

TEST(Pictures, BitmapKeepsTheBytesItWasLoadedFromUntilItsPixelsChange) {
    // An 8-bit palette BMP: our writer would write 24 bits, so only the
    // kept bytes give the same file back.
    QImage indexed = gradient(10, 7).convertToFormat(QImage::Format_Indexed8);
    Bytes file = qtEncode(indexed, "bmp");
    // Byte 28 of a BMP holds its bits per pixel. Asserting 8 makes sure Qt really wrote a palette
    // file; otherwise the kept-bytes check below would prove nothing.
    ASSERT_EQ(file[28], 8);
    TMemoryStream in;
    in.SetBytes(file);
    TBitmap bitmap;
    bitmap.LoadFromStream(in);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);

    TMemoryStream out;
    bitmap.SaveToStream(out);
    // Saving an unchanged bitmap gives back the loaded file exactly, its 8-bit palette included.
    EXPECT_EQ(out.Bytes(), file);
    TMemoryStream data;
    bitmap.WriteData(data);
    // WriteData puts four bytes before the file, so its output is exactly four bytes longer.
    ASSERT_EQ(data.Bytes().size(), file.size() + 4);
    // The first three of those bytes, read low byte first, must equal the file's size; a 300-byte
    // file would give 44, 1, 0.
    EXPECT_EQ(data.Bytes()[0] | data.Bytes()[1] << 8 | data.Bytes()[2] << 16, int(file.size()));
    EXPECT_TRUE(std::equal(file.begin(), file.end(), data.Bytes().begin() + 4));

    // Drawing goes unseen by the bitmap; saving notices the pixels differ.
    bitmap.Canvas()->SetPixel(3, 2, clRed);
    TMemoryStream changed;
    bitmap.SaveToStream(changed);
    EXPECT_NE(changed.Bytes(), file);
    TBitmap back;
    // Rewinds so the load reads the bytes just written from their start.
    changed.SetPosition(0);
    back.LoadFromStream(changed);
    EXPECT_EQ(back.Canvas()->Pixels(3, 2), clRed);
    // A pixel away from the drawn one still matches the source, so the rest of the image was kept.
    EXPECT_EQ(back.Canvas()->Pixels(0, 0), bitmap.Canvas()->Pixels(0, 0));
}

// Each pixel format is saved and the bit count at byte 28 compared: pfDevice and pf8bit both come
// out as 24 bits, pf32bit as 32. The set pixel must read back exactly and an untouched one as
// white, so a new 3 by 2 bitmap starts white.
TEST(Pictures, BitmapWritesTheDepthOfItsPixelFormat) {
    struct Case {
        TPixelFormat format;
        int bits;
    } cases[] = {{pfDevice, 24}, {pf24bit, 24}, {pf32bit, 32}, {pf8bit, 24}};
    for (const Case& c : cases) {
        TBitmap bitmap(3, 2);
        bitmap.SetPixelFormat(c.format);
        bitmap.Canvas()->SetPixel(1, 1, TColor(0x00336699));
        TMemoryStream out;
        bitmap.SaveToStream(out);
        EXPECT_EQ(out.Bytes()[28], c.bits);
        TBitmap back;
        out.SetPosition(0);
        back.LoadFromStream(out);
        EXPECT_EQ(back.Canvas()->Pixels(1, 1), TColor(0x00336699));
        EXPECT_EQ(back.Canvas()->Pixels(0, 0), clWhite);
    }
}

// Document data is a one-byte name length and the class name, then the graphic's data. For
// TJPEGImage and TBitmap that data is a four-byte count followed by the file, while a PNG follows
// its name directly. "TJPEGImage" thus starts as 10 followed by ten letters.
TEST(Pictures, PictureDataNamesTheClassThenHoldsItsData) {
    Bytes jpeg = qtEncode(gradient(20, 10), "jpeg", 80);
    Bytes png = qtEncode(gradient(6, 4, QImage::Format_ARGB32), "png");
    Bytes bmp = qtEncode(gradient(7, 3), "bmp");
    // Gives the four bytes of n, low byte first: 300 becomes 44, 1, 0, 0.
    auto le32 = [](size_t n) {
        return Bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto name = [](const std::string& n) {
        Bytes b{uint8_t(n.size())};
        b.insert(b.end(), n.begin(), n.end());
        return b;
    };
    struct Case {
        Bytes file;
        Bytes data;
        const char* className;
    } cases[] = {
        {jpeg, cat({name("TJPEGImage"), le32(jpeg.size()), jpeg}), "TJPEGImage"},
        {bmp, cat({name("TBitmap"), le32(bmp.size()), bmp}), "TBitmap"},
        {png, cat({name("TPNGObject"), png}), "TPNGObject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        TPicture picture;
        picture.ReadData(c.data);
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_STREQ(picture.Graphic()->ClassName(), c.className);
        TMemoryStream file;
        picture.Graphic()->SaveToStream(file);
        EXPECT_EQ(file.Bytes(), c.file);
        // WriteData rebuilds exactly the bytes ReadData was given, and the graphic's own save
        // above gives the bare file without name or count.
        EXPECT_EQ(picture.WriteData(), c.data);

        // Through the document's defined property.
        TPicture copy;
        // A fresh picture declares exactly one defined property, "Data", with nothing to write
        // yet.
        std::vector<TDefinedProperty> props = DefinedProperties(copy);
        ASSERT_EQ(props.size(), 1u);
        EXPECT_EQ(props[0].Name, "Data");
        EXPECT_FALSE(props[0].HasData);
        // Reading the bytes through the property loads the picture. A newly fetched property list
        // then reports data and writes the same bytes back as TBytes.
        props[0].Read(TPropValue(c.data));
        EXPECT_TRUE(DefinedProperties(copy)[0].HasData);
        EXPECT_EQ(std::get<TBytes>(DefinedProperties(copy)[0].Write()), c.data);
    }
}

// A picture whose header gives no size, in a document's data, is neither
// refused nor lost: the graphic is 0 by 0, draws nothing, and writes back
// the bytes it came with, so the page saves as it was read.
TEST(Pictures, PictureDataOfNoSizeIsKeptAsItCame) {
    auto le32 = [](size_t n) {
        return Bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto name = [](const std::string& n) {
        Bytes b{uint8_t(n.size())};
        b.insert(b.end(), n.begin(), n.end());
        return b;
    };
    // Writes the low 16 bits of v, high byte first, at at and at + 1; at() throws if the file is
    // shorter than expected.
    auto big16 = [](Bytes& b, size_t at, uint32_t v) {
        b.at(at) = uint8_t(v >> 8);
        b.at(at + 1) = uint8_t(v);
    };
    // Width 0, height 4, all else sound.
    Bytes bmp = qtEncode(gradient(7, 4), "bmp");
    // Bytes 18 to 21 of the BMP header hold its width, so zeroing them makes the width 0 and
    // leaves the height at 4.
    for (size_t i = 18; i < 22; ++i)
        bmp.at(i) = 0;
    Bytes png = qtEncode(gradient(6, 4, QImage::Format_ARGB32), "png");
    // Zeroes the four width bytes of the PNG's IHDR chunk, offsets 16 to 19.
    big16(png, 16, 0);
    big16(png, 18, 0);
    // Recomputes the chunk's CRC over its type and 13 data bytes, which is 17 bytes from offset
    // 12, and stores it at 29 to 32. The PNG is then wrong only in its size.
    const uint32_t sum = uint32_t(crc32(0, png.data() + 12, 17));
    big16(png, 29, sum >> 16);
    big16(png, 31, sum & 0xFFFF);
    Bytes jpeg = qtEncode(gradient(20, 10), "jpeg", 80);
    // Finds the first FF C0 marker, whose width sits seven bytes on, after the length, precision
    // and height. The bound i + 9 < size keeps both width bytes in range.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            big16(jpeg, i + 7, 0);
            break;
        }
    Bytes gif = tinyGif();
    gif.at(6) = 0;
    struct Case {
        Bytes data;
        const char* className;
    } cases[] = {
        {cat({name("TBitmap"), le32(bmp.size()), bmp}), "TBitmap"},
        {cat({name("TPNGObject"), png}), "TPNGObject"},
        {cat({name("TJPEGImage"), le32(jpeg.size()), jpeg}), "TJPEGImage"},
        {cat({name("TGIFImage"), gif}), "TGIFImage"},
        // A bitmap of no bytes at all, as an empty one writes itself.
        {cat({name("TBitmap"), le32(0)}), "TBitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        TPicture picture;
        // Reading must succeed even though the graphic reports no size.
        ASSERT_NO_THROW(picture.ReadData(c.data));
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_STREQ(picture.Graphic()->ClassName(), c.className);
        EXPECT_EQ(picture.Graphic()->Width(), 0);
        EXPECT_EQ(picture.Graphic()->Height(), 0);
        // The screen is filled blue first, so any pixel the 0 by 0 graphic drew would show up
        // among the 64 checks below.
        TBitmap screen(8, 8);
        screen.Canvas()->Brush()->SetColor(clBlue);
        screen.Canvas()->FillRect(TRect(0, 0, 8, 8));
        picture.Graphic()->Draw(*screen.Canvas(), TRect(0, 0, 8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(screen.Canvas()->Pixels(x, y), clBlue) << x << "," << y;
        // Writing returns the input exactly, including for the empty bitmap whose count is 0 and
        // which has no file bytes.
        EXPECT_EQ(picture.WriteData(), c.data);
        TPicture copy;
        std::vector<TDefinedProperty> props = DefinedProperties(copy);
        ASSERT_EQ(props.size(), 1u);
        props[0].Read(TPropValue(c.data));
        ASSERT_TRUE(DefinedProperties(copy)[0].HasData);
        EXPECT_EQ(std::get<TBytes>(DefinedProperties(copy)[0].Write()), c.data);
    }
}

// Good data is built by hand as name length, name, four-byte count and JPEG. Each of four damaged
// variants must then throw with the expected message prefix and keep the loaded graphic.
TEST(Pictures, BrokenPictureDataRaisesAndChangesNothing) {
    Bytes jpeg = qtEncode(gradient(20, 10), "jpeg", 80);
    TPicture picture;
    const std::string name = "TJPEGImage";
    Bytes good{uint8_t(name.size())};
    good.insert(good.end(), name.begin(), name.end());
    for (int i = 0; i < 4; ++i)
        good.push_back(uint8_t(jpeg.size() >> (8 * i)));
    good.insert(good.end(), jpeg.begin(), jpeg.end());
    picture.ReadData(good);
    TGraphic* before = picture.Graphic();
    Bytes unknownClass = good;
    // Index 1 is the name's first letter, so the class becomes XJPEGImage.
    unknownClass[1] = 'X';
    // Dropping the last 10 bytes leaves the count reaching past the end of the data.
    Bytes countPastTheEnd(good.begin(), good.end() - 10);
    Bytes badHeader = good;
    // Offset 15 is 1 length byte plus 10 name letters plus 4 count bytes.
    badHeader[15] = 0; // the JPEG's first byte
    // The last case's name length says 20 letters, but only one follows.
    struct Case {
        const char* name;
        Bytes data;
        const char* message;
    } cases[] = {
        {"unknown class", unknownClass, "Classe d'image inconnue : XJPEGImage"},
        {"cut", countPastTheEnd, "Image JPEG tronquée"},
        {"bad header", badHeader, "Fichier JPEG incorrect"},
        {"name past the end", Bytes{20, 'T'}, "Données d'image incorrectes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            picture.ReadData(c.data);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message.rfind(c.message, 0), 0u) << e.Message;
        }
        EXPECT_EQ(picture.Graphic(), before);
    }
}

TEST(Pictures, JpegFromABitmapIsEncodedAtItsQualityWhenSaved) {
    TBitmap bitmap(64, 48);
    // Red is x * 4 (0 to 252), green y * 5 (0 to 235) and blue cycles from 0 to 180, so each
    // channel fits its byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            bitmap.Canvas()->SetPixel(x, y,
                                      TColor((x * 4) | (y * 5) << 8 | ((x + y) % 7 * 30) << 16));
    TJPEGImage low, high;
    low.SetCompressionQuality(30);
    low.Assign(&bitmap);
    high.Assign(&bitmap);
    // A JPEG given no quality reports 90.
    EXPECT_EQ(high.CompressionQuality(), 90);
    EXPECT_EQ(low.Width(), 64);
    EXPECT_LT(low.Bytes().size(), high.Bytes().size());
    // A later quality change applies to pixels that came from a bitmap.
    size_t before = high.Bytes().size();
    high.SetCompressionQuality(20);
    // Lowering the quality afterwards re-encodes the image and shrinks the bytes.
    EXPECT_LT(high.Bytes().size(), before);

    // And back: the JPEG decodes into a bitmap close to the original.
    TBitmap back;
    back.Assign(&low);
    ASSERT_EQ(back.Width(), 64);
    TColor a = back.Canvas()->Pixels(40, 30), b = bitmap.Canvas()->Pixels(40, 30);
    // s takes 0, 8 and 16, comparing the three colour bytes of one pixel within 24 levels, since
    // JPEG loses detail.
    for (int s = 0; s < 24; s += 8)
        EXPECT_NEAR(int((a >> s) & 0xFF), int((b >> s) & 0xFF), 24);

    // A picture holder hands its bitmap over the same way.
    TPicture holder;
    // Bitmap() makes the holder's graphic a bitmap, which then copies the source's pixels.
    holder.Bitmap()->Assign(&bitmap);
    TJPEGImage fromPicture;
    fromPicture.Assign(holder.Graphic());
    EXPECT_EQ(fromPicture.Width(), 64);
    EXPECT_EQ(SniffImageFormat(fromPicture.Bytes().data(), fromPicture.Bytes().size()),
              TImageFormat::Jpeg);
}

TEST(Pictures, TransparentPngKeepsAlphaAndDrawsBlendedInsideTheClip) {
    QImage q(4, 4, QImage::Format_ARGB32);
    // Every pixel is red at alpha 128, about half transparent.
    q.fill(qRgba(255, 0, 0, 128));
    TPNGObject png;
    TMemoryStream in;
    in.SetBytes(qtEncode(q, "png"));
    png.LoadFromStream(in);
    ASSERT_TRUE(png.Pixels().HasAlpha());
    // Alpha 0x80 is in the top byte and red 0xFF next, with green and blue 0, so alpha survived
    // loading.
    EXPECT_EQ(png.Pixels().Pixel(0, 0), 0x80FF0000u);

    TBitmap target(20, 20); // white
    // Only the left half, x below 10, may be drawn into.
    TRegion clip(TRect(0, 0, 10, 20));
    target.Canvas()->SelectClipRegion(&clip);
    png.Draw(*target.Canvas(), TRect(0, 0, 20, 20));
    TColor inside = target.Canvas()->Pixels(5, 5);
    EXPECT_EQ(inside & 0xFF, 0xFFu);                // red stays
    // On the white target green starts at 255, and at alpha 128 it becomes about 255 * 127 / 255 =
    // 127.
    EXPECT_NEAR(int((inside >> 8) & 0xFF), 127, 2); // green and blue halved
    // The clip is cleared before the pixel to its right is read, and that pixel must still be
    // white.
    target.Canvas()->SelectClipRegion(nullptr);
    EXPECT_EQ(target.Canvas()->Pixels(15, 5), clWhite); // outside the clip

    // Into a bitmap, alpha is laid over white.
    TBitmap flat;
    flat.Assign(&png);
    EXPECT_NEAR(int((flat.Canvas()->Pixels(1, 1) >> 8) & 0xFF), 127, 2);
    // Written back as PNG it keeps its alpha channel.
    TPNGObject copy;
    copy.Assign(&png);
    TMemoryStream out;
    copy.SaveToStream(out);
    // The copy saves, byte for byte, the PNG that was loaded, alpha included.
    EXPECT_EQ(out.Bytes(), in.Bytes());
}

TEST(Pictures, PictureHolderOwnsCopiesAndPassesChangesOn) {
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    TJPEGImage jpeg;
    TMemoryStream in;
    in.SetBytes(qtEncode(gradient(8, 8), "jpeg", 90));
    jpeg.LoadFromStream(in);
    picture.SetGraphic(&jpeg);
    // SetGraphic stores a copy, so the holder never points at the caller's object.
    ASSERT_NE(picture.Graphic(), &jpeg); // a copy
    EXPECT_EQ(static_cast<TJPEGImage*>(picture.Graphic())->Bytes(), jpeg.Bytes());
    EXPECT_EQ(changes, 1);
    picture.Graphic()->SetTransparent(true);
    // A change made to the held graphic reaches the holder's OnChange.
    EXPECT_EQ(changes, 2);
    // Asking for the bitmap replaces the JPEG with an empty bitmap.
    TBitmap* bitmap = picture.Bitmap();
    EXPECT_TRUE(bitmap->Empty());
    EXPECT_EQ(picture.Graphic(), bitmap);
    bitmap->SetSize(3, 3);
    // Taking the bitmap and resizing it raise two more changes between them.
    EXPECT_EQ(changes, 4);
    TPicture other;
    other.Assign(&picture);
    EXPECT_STREQ(other.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(other.Width(), 3);
    picture.Assign(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
    // After assigning null the holder has no graphic and writes no data.
    EXPECT_TRUE(picture.WriteData().empty());
}

namespace {
// A stand-in for a graphic class registered from elsewhere.
class TTestGraphic : public TGraphic {
public:
    const char* ClassName() const override { return "TTestGraphic"; }
    bool Empty() const override { return bytes.empty(); }
    int Width() const override { return 7; }
    int Height() const override { return 9; }
    void LoadFromStream(TStream& s) override {
        // Reads from the current position to the end, so data read back through a picture yields
        // only the bytes after the class name.
        bytes.resize(size_t(s.Size() - s.Position()));
        s.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    }
    void SaveToStream(TStream& s) const override {
        s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
    void Draw(TCanvas&, const TRect&) const override {}
    Bytes bytes;
};
} // namespace

// Registration gives a class name, a factory and the extensions the class claims.
TEST_F(PictureFiles, RegisteredClassesAreFoundByExtensionAndByName) {
    RegisterGraphicClass("TTestGraphic",
                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TTestGraphic>()); },
                         {"tst"});
    TPicture picture;
    // "tst" was registered in lower case, yet the upper-case extension finds the class.
    picture.LoadFromFile(write("a.TST", {1, 2, 3}));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_STREQ(picture.Graphic()->ClassName(), "TTestGraphic");
    EXPECT_EQ(picture.Width(), 7);
    Bytes data = picture.WriteData();
    TPicture copy;
    copy.ReadData(data);
    // Writing and reading the data recreates the class by name and restores its three bytes.
    EXPECT_EQ(static_cast<TTestGraphic*>(copy.Graphic())->bytes, (Bytes{1, 2, 3}));
    // Lookup by name ignores case for a built-in class, and an unknown name gives null.
    EXPECT_NE(NewGraphic("tjpegimage"), nullptr);
    EXPECT_EQ(NewGraphic("TNoSuchGraphic"), nullptr);
}

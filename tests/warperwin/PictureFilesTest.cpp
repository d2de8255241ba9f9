// Pictures GrimaskaPhoto refuses: too large for the machine's memory, or
// broken; the user reads in French what is wrong and with which file.
#include "WindowFixture.h"

#include "HugePng.h"
#include "PeakMemory.h"
#include "PictureBombs.h"
#include "platform/Codecs.h"
#include "warper/PictureFiles.h"

#include <QFile>
#include <QImage>

namespace {

// Writes the raw bytes as given; a failed open stops the test through ASSERT.
void writeBytes(const QString& name, const std::vector<uint8_t>& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// A small JPEG whose frame header announces 65,535 columns.
std::vector<uint8_t> tooWideJpeg() {
    TRasterImage picture(16, 8);
    picture.Fill(0xFF808080u);
    std::vector<uint8_t> bytes;
    EncodeJpeg(picture, 90, bytes);
    // Searches for the SOF0 marker after the 2-byte start marker. In the frame header, the two
    // bytes at offsets 7 and 8 are the width, after the length, precision and height fields.
    for (size_t i = 2; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 7] = 0xFF;
            bytes[i + 8] = 0xFF;
            break;
        }
    return bytes;
}

} // namespace

// 10000 × 10000 = 10^8 pixels. The message puts this at about 1.5 GB of working memory against a 1
// GB budget that holds at most 67 million pixels, that is 2^30 bytes at 16 bytes per pixel.
TEST_F(WindowTest, APictureTooLargeForTheMachineIsRefusedFromItsHeader) {
    const QString bomb = path("bomb.png");
    writeBytes(bomb, HugeHalfWhitePng(10000, 10000));
    const uint64_t oneGigabyte = uint64_t(1) << 30;
    TBitmap32 bitmap;
    try {
        LoadPictureFile(bomb.toStdString(), bitmap, oneGigabyte);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "L'image « " + bomb.toStdString() +
                                 " » est trop grande : ses 10000 × 10000 pixels demandent "
                                 "environ 1,5 Go de mémoire de travail, et cette machine n'a que "
                                 "1,0 Go de mémoire (au plus 67 millions de pixels).");
    }
    // A refused header leaves the bitmap empty.
    EXPECT_TRUE(bitmap.Empty());

    // At the limit it loads: 2 GiB hold 2^27 pixels of working memory.
    const QString small = path("small.png");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(small, "PNG"));
    // A budget of exactly 300 × 200 × WorkingBytesPerPixel loads; one byte less throws.
    LoadPictureFile(small.toStdString(), bitmap, uint64_t(300) * 200 * WorkingBytesPerPixel);
    EXPECT_EQ(bitmap.Width(), 300);
    EXPECT_THROW(LoadPictureFile(small.toStdString(), bitmap,
                                 uint64_t(300) * 200 * WorkingBytesPerPixel - 1),
                 EInvalidGraphic);
    // A refused load keeps the bitmap from the earlier successful one.
    EXPECT_EQ(bitmap.Width(), 300);
    EXPECT_GT(PhysicalMemory(), uint64_t(1) << 20);
}

// The codec's own reason (at most 65500 pixels per side) is shown after the file name.
TEST_F(WindowTest, ACodecErrorIsShownInFrenchWithTheFileName) {
    putDefaultPicture();
    TMainForm& f = start();
    openName = path("wide.jpg");
    writeBytes(openName, tooWideJpeg());
    f.mOpenImage->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Impossible d'ouvrir l'image « " + openName +
                             " » : Fichier JPEG incorrect (image trop grande : au plus 65500 "
                             "pixels de côté).");
}

// Past the largest photographs cameras make, a picture is refused from its
// header whatever the machine's memory, before a pixel is decoded.
TEST_F(WindowTest, APictureOfMoreMegapixelsThanCamerasMakeIsRefusedFromItsHeader) {
    // Each file announces 16000 × 16000 = 256 megapixels.
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bomb.bmp", HugeRleBmp(16000, 16000)},
        {"bomb.gif", HugeGif(16000, 16000)},
        {"bomb.png", HugeHalfWhitePng(16000, 16000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name).toStdString();
        writeBytes(path(c.name), c.bytes);
        TBitmap32 bitmap;
        std::string message;
        // With an unlimited memory budget only the megapixel cap can refuse. The peak memory rise
        // while loading must stay under 16 MiB, showing that no pixel data was decoded.
        const int64_t rise = PeakRiseInOwnProcess([&] {
            try {
                LoadPictureFile(file, bitmap, UINT64_MAX);
            } catch (const EInvalidGraphic&) {
            }
        });
        ASSERT_GE(rise, 0);
        EXPECT_LT(rise, 16 << 20); // nothing of the picture decoded
        try {
            LoadPictureFile(file, bitmap, UINT64_MAX);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            message = e.Message;
        }
        EXPECT_EQ(message, "L'image « " + file +
                               " » est trop grande : 16000 × 16000 pixels, soit 256,0 mégapixels ; "
                               "GrimaskaPhoto ouvre des images d'au plus 120 mégapixels.");
        EXPECT_TRUE(bitmap.Empty());
    }
    // The limit itself: 120 million pixels pass, one row more does not.
    EXPECT_NO_THROW(CheckPictureSize("a.png", 12000, 10000));
    EXPECT_THROW(CheckPictureSize("a.png", 12000, 10001), EInvalidGraphic);
}

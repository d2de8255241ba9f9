// Pictures GrimaskaPhoto refuses: too large for the machine's memory, or
// broken; the user reads in French what is wrong and with which file.
#include "WindowFixture.h"

#include "HugePng.h"
#include "platform/Codecs.h"
#include "warper/PictureFiles.h"

#include <QFile>
#include <QImage>

namespace {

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
    for (size_t i = 2; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 7] = 0xFF;
            bytes[i + 8] = 0xFF;
            break;
        }
    return bytes;
}

} // namespace

TEST_F(WindowTest, APictureTooLargeForTheMachineIsRefusedFromItsHeader) {
    const QString bomb = path("bomb.png");
    writeBytes(bomb, HugeHalfWhitePng(16000, 16000));
    const uint64_t twoGigabytes = uint64_t(2) << 30;
    TBitmap32 bitmap;
    try {
        LoadPictureFile(bomb.toStdString(), bitmap, twoGigabytes);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "L'image « " + bomb.toStdString() +
                                 " » est trop grande : ses 16000 × 16000 pixels demandent "
                                 "environ 3,8 Go de mémoire de travail, et cette machine n'a que "
                                 "2,0 Go de mémoire (au plus 134 millions de pixels).");
    }
    EXPECT_TRUE(bitmap.Empty());

    // At the limit it loads: 2 GiB hold 2^27 pixels of working memory.
    const QString small = path("small.png");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(small, "PNG"));
    LoadPictureFile(small.toStdString(), bitmap, uint64_t(300) * 200 * WorkingBytesPerPixel);
    EXPECT_EQ(bitmap.Width(), 300);
    EXPECT_THROW(LoadPictureFile(small.toStdString(), bitmap,
                                 uint64_t(300) * 200 * WorkingBytesPerPixel - 1),
                 EInvalidGraphic);
    EXPECT_EQ(bitmap.Width(), 300);
    EXPECT_GT(PhysicalMemory(), uint64_t(1) << 20);
}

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

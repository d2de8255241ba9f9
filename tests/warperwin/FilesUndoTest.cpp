/*
 * Drives the main window through undo, reset, save and open, checking the view, the session's
 * vector map, the undo index and the enabled state of the undo controls. Each stroke is expected
 * to write a numbered snapshot file through SnapshotFile and advance UndoIndex; undo reads the
 * previous snapshot back and re-renders. The fixture catches the messages and errors shown, and
 * supplies the file names that the open and save dialogs would return through openName and
 * saveName. A refused operation must leave the picture, map, caption and history as they were.
 */
#include "WindowFixture.h"

#include "platform/Codecs.h"
#include "platform/Streams.h"

#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>

namespace {
// A uniform colour (200, 60, 30), read back later as 0xFFC83C1E.
void writePng(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 30));
    ASSERT_TRUE(image.save(name, "PNG"));
}

// Copies all Width × Height cells so that whole maps can be compared with ==.
std::vector<TFixedPoint> vectors(const TVectorMap& map) {
    return {map.Vectors(), map.Vectors() + size_t(map.Width()) * map.Height()};
}
} // namespace

// Every undo test starts on the default picture with the zoom tool.
class UndoTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        putDefaultPicture();
        start();
        chooseTool(wtZoom);
    }
    // Stroke number n, each at its own place so that they overlap in part.
    void strokeNumber(int n) {
        // Stroke n is 25 pixels right of stroke n - 1 and cycles through four heights 15 pixels
        // apart, so neighbouring strokes overlap only in part.
        const QPoint at(120 + 25 * n, 150 + 15 * (n % 4));
        stroke(at, at + QPoint(3, 2));
    }
};

// Twelve strokes go past the history's limit: the index stays at kMaxUndoIndex and snapshot 11 is
// never written.
TEST_F(UndoTest, AfterTwelveStrokesOneUndoShowsTheStateAfterNine) {
    TBitmap32 afterNine;
    std::vector<TFixedPoint> meshAfterNine;
    for (int n = 1; n <= 12; ++n) {
        strokeNumber(n);
        if (n == 9) {
            afterNine = view();
            meshAfterNine = vectors(form->Session()->Warp().VectorMap());
        }
    }
    EXPECT_EQ(form->UndoIndex, kMaxUndoIndex);
    EXPECT_FALSE(QFileInfo::exists(form->SnapshotFile(11)));
    form->Annuler1->trigger();
    // The single undo lands on index 9, whose view and vectors are those recorded right after the
    // ninth stroke.
    EXPECT_EQ(form->UndoIndex, 9);
    EXPECT_TRUE(SameVisiblePixels(afterNine, view()));
    EXPECT_EQ(vectors(form->Session()->Warp().VectorMap()), meshAfterNine);
}

// Back at index 0 there is nothing left to undo, so both the button and the menu action are
// disabled.
TEST_F(UndoTest, OneStrokeOneUndoGivesBackTheStartAndDisablesUndo) {
    const TBitmap32 start = view();
    strokeNumber(1);
    ASSERT_FALSE(SamePixels(start, view()));
    form->UndoBtn->click();
    EXPECT_TRUE(SameVisiblePixels(start, view()));
    EXPECT_EQ(form->UndoIndex, 0);
    EXPECT_FALSE(form->UndoBtn->isEnabled());
    EXPECT_FALSE(form->Annuler1->isEnabled());
    // Calling the handler directly bypasses the disabled action; it must still leave the index at
    // 0.
    form->Annuler1Click(); // as a stray Ctrl+Z: nothing moves
    EXPECT_EQ(form->UndoIndex, 0);
}

// Rows 0 to 9 point 1000 pixels to the left, off the picture; save_temp stores this as snapshot 2
// before stroke 2 writes snapshot 3.
TEST_F(UndoTest, UndoClearsWhatTheRestoredWarpNoLongerCovers) {
    // A warp pointing outside the photograph samples transparency there;
    // the undo must not leave the pixels of the later state behind.
    TVectorMap& map = form->Session()->Warp().VectorMap();
    strokeNumber(1);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < map.Width(); ++x)
            map.SetVectorAt(x, y, {-1000 * 65536, 0});
    form->save_temp(); // snapshot 2 holds the outward warp
    strokeNumber(2);   // snapshot 3
    // The view still shows the photograph in those rows; undo to snapshot 2.
    form->Annuler1Click();
    // Inside the frame, those rows must be fully transparent black (0), sampled every 37 columns.
    const TBitmap32 v = view();
    for (int32_t x = 1; x < v.Width() - 1; x += 37)
        EXPECT_EQ(v.Pixel(x, 5), 0u) << x;
    // The frame keeps the photograph's colours under its cleared alpha.
    const TBitmap32& photo = form->Session()->OriginalImage();
    EXPECT_EQ(v.Pixel(0, 5), photo.Pixel(0, 5));
    EXPECT_EQ(v.Pixel(v.Width() - 1, 5), photo.Pixel(v.Width() - 1, 5));
}

TEST_F(UndoTest, ResetGivesBackThePhotographAndRestartsTheHistory) {
    const TBitmap32 start = view();
    strokeNumber(1);
    strokeNumber(2);
    // The zoom is changed so that the reset can be seen putting the scale back to 1.
    form->zoomgauge->SetPosition(300);
    form->mResetMesh->trigger();
    EXPECT_TRUE(SamePixels(start, view()));
    EXPECT_EQ(form->UndoIndex, 0);
    EXPECT_FALSE(form->UndoBtn->isEnabled());
    EXPECT_DOUBLE_EQ(form->DstImg->Scale(), 1.0);
    const std::vector<TFixedPoint> zero = vectors(form->Session()->Warp().VectorMap());
    EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](TFixedPoint p) {
        return p == TFixedPoint{0, 0};
    }));
}

TEST_F(UndoTest, FailedSnapshotWriteKeepsTheIndexAndSaysSo) {
    // A folder where the next snapshot should go makes its write fail.
    ASSERT_TRUE(QDir().mkpath(form->SnapshotFile(1)));
    strokeNumber(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("annulation")));
    EXPECT_EQ(form->UndoIndex, 0);
    EXPECT_FALSE(form->UndoBtn->isEnabled());
    QDir().rmdir(form->SnapshotFile(1));
    // Once the path is free again, the next stroke's snapshot takes index 1.
    strokeNumber(2);
    EXPECT_EQ(form->UndoIndex, 1);
}

struct BadSnapshot {
    const char* name;
    // True deletes snapshot 1; false overwrites it with a 10×10 map.
    bool remove; // else replace by a mesh of another size
};
// Prints the case's name in gtest failure output.
void PrintTo(const BadSnapshot& c, std::ostream* os) {
    *os << c.name;
}

class UndoRefused : public UndoTest, public ::testing::WithParamInterface<BadSnapshot> {};

// After two strokes the index is 2. Undo needs snapshot 1, which is gone or the wrong size, so it
// is refused with a message and changes nothing.
TEST_P(UndoRefused, KeepsIndexButtonsAndPicture) {
    strokeNumber(1);
    strokeNumber(2);
    if (GetParam().remove) {
        QFile::remove(form->SnapshotFile(1));
    } else {
        TVectorMap other;
        other.SetSize(10, 10);
        other.SaveToFile(form->SnapshotFile(1).toStdString());
    }
    const TBitmap32 before = view();
    form->Annuler1->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("annuler"))) << messages[0].toStdString();
    EXPECT_EQ(form->UndoIndex, 2);
    EXPECT_TRUE(form->UndoBtn->isEnabled());
    EXPECT_TRUE(SamePixels(before, view()));
    // The session's 512-wide map was not replaced by the 10×10 one.
    EXPECT_EQ(form->Session()->Warp().VectorMap().Width(), 512);
}

INSTANTIATE_TEST_SUITE_P(Snapshots, UndoRefused,
                         ::testing::Values(BadSnapshot{"Missing", true},
                                           BadSnapshot{"OtherSize", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files are compared on RGB only, every 7th row and 5th column. The view's frame has alpha 0 and
// the file's pixels are not compared on alpha.
TEST_F(WindowTest, SaveWritesTheViewWithoutTheCheckerboardByExtension) {
    putDefaultPicture();
    TMainForm& f = start();
    stroke({200, 200}, {215, 205});
    const TBitmap32& v = f.DstImg->Bitmap();

    saveName = path("out.png");
    f.PngSpeedButton1->click();
    TRasterImage png;
    std::vector<uint8_t> bytes = ReadFileBytes(saveName.toStdString());
    DecodePng(bytes.data(), bytes.size(), png);
    ASSERT_EQ(png.Width(), v.Width());
    for (int32_t y = 0; y < v.Height(); y += 7)
        for (int32_t x = 0; x < v.Width(); x += 5)
            ASSERT_EQ(png.Pixel(x, y) & 0xFFFFFFu, v.Pixel(x, y) & 0xFFFFFFu) << x << "," << y;

    // The format is chosen from the extension regardless of its case, and is checked by sniffing
    // the written bytes.
    const std::pair<const char*, TImageFormat> written[] = {{"out.JPG", TImageFormat::Jpeg},
                                                            {"out.bmp", TImageFormat::Bmp}};
    for (auto [name, format] : written) {
        saveName = path(QString::fromUtf8(name));
        f.mSaveImage->trigger();
        bytes = ReadFileBytes(saveName.toStdString());
        EXPECT_EQ(SniffImageFormat(bytes.data(), bytes.size()), format) << name;
    }
    EXPECT_TRUE(messages.empty());

    // An unsupported extension writes nothing and shows one message naming the file.
    saveName = path("out.gif");
    f.mSaveImageClick();
    EXPECT_FALSE(QFileInfo::exists(saveName));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("out.gif")));
}

// Opening a picture, even one of the same 512×512 size, resets the warp to zero, the undo index to
// 0 and the caption.
TEST_F(WindowTest, OpenStartsFromAZeroWarpAndANewHistory) {
    putDefaultPicture();
    TMainForm& f = start();
    stroke({200, 200}, {215, 205});
    writePng(path("same.png"), 512, 512);
    openName = path("same.png");
    f.PngSpeedButton2->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(f.fileLabel, openName);
    EXPECT_EQ(f.UndoIndex, 0);
    // 200, 60, 30 is 0xC8, 0x3C, 0x1E, shown opaque.
    EXPECT_EQ(f.DstImg->Bitmap().Pixel(100, 100), 0xFFC83C1Eu);
    const std::vector<TFixedPoint> map = vectors(f.Session()->Warp().VectorMap());
    EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](TFixedPoint p) {
        return p == TFixedPoint{0, 0};
    }));
}

struct BadPicture {
    const char* name;
    // A width of 0 marks the broken-file case; the other sizes are below the minimum of 2 pixels
    // per side.
    int width, height; // 0: a broken file
};
void PrintTo(const BadPicture& c, std::ostream* os) {
    *os << c.name;
}

class OpenRefused : public WindowTest, public ::testing::WithParamInterface<BadPicture> {};

// One stroke first, so there is an index of 1 and a warped map that a refused open must keep.
TEST_P(OpenRefused, KeepsPictureWarpCaptionAndHistory) {
    putDefaultPicture();
    TMainForm& f = start();
    stroke({200, 200}, {215, 205});
    const TBitmap32 before = view();
    const std::vector<TFixedPoint> mapBefore = vectors(f.Session()->Warp().VectorMap());
    const QString caption = f.fileLabel;
    const BadPicture& c = GetParam();
    openName = path(QString::fromUtf8(c.name));
    if (c.width == 0) {
        QFile file(openName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A valid PNG signature followed by a few stray bytes, so the decoder starts and then
        // fails.
        file.write("\x89PNG\r\n\x1a\n truncated");
    } else {
        writePng(openName, c.width, c.height);
    }
    f.mOpenImage->trigger();
    ASSERT_EQ(messages.size(), 1u);
    // Shown as an error, not as information.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(SamePixels(before, view()));
    EXPECT_EQ(vectors(f.Session()->Warp().VectorMap()), mapBefore);
    EXPECT_EQ(f.fileLabel, caption);
    EXPECT_EQ(f.UndoIndex, 1);
    EXPECT_TRUE(f.UndoBtn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Pictures, OpenRefused,
                         ::testing::Values(BadPicture{"broken.png", 0, 0},
                                           BadPicture{"thin.png", 1, 40},
                                           BadPicture{"low.png", 40, 1}),
                         [](const auto& info) {
                             // Test names drop the extension, since gtest names cannot contain a
                             // dot.
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

// A linear congruential generator fills the picture with noise; its top bits vary the green and
// blue channels.
TEST_F(WindowTest, SavingALargePictureShowsTheWaitCursorAndWritesItsPixels) {
    // 2000 x 1100: past the wait cursor's threshold, noisy like a photograph.
    QImage image(2000, 1100, QImage::Format_RGB32);
    uint32_t seed = 5;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(x % 256, (y + int(seed >> 29)) % 256, int(seed >> 24)));
        }
    ASSERT_TRUE(image.save(path("big.png"), "PNG"));
    remember(path("big.png"));
    TMainForm& f = start();
    ASSERT_EQ(f.DstImg->Bitmap().Width(), 2000);
    stroke({300, 300}, {320, 310});

    std::vector<bool> waiting;
    // Keeps the real writer so that the wrapper can record the cursor and still write the file.
    const auto write = f.WritePicture;
    f.WritePicture = [&](const TBitmap32& picture, const QString& name, TSaveFormat format) {
        const QCursor* c = QGuiApplication::overrideCursor();
        waiting.push_back(c && c->shape() == Qt::WaitCursor);
        write(picture, name, format);
    };
    saveName = path("out.png");
    f.mSaveImage->trigger();
    // Exactly one write happened, under the wait cursor, and the override was removed afterwards.
    EXPECT_EQ(waiting, std::vector<bool>{true});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    TRasterImage png;
    const std::vector<uint8_t> bytes = ReadFileBytes(saveName.toStdString());
    DecodePng(bytes.data(), bytes.size(), png);
    const TBitmap32& v = f.DstImg->Bitmap();
    ASSERT_EQ(png.Width(), v.Width());
    ASSERT_EQ(png.Height(), v.Height());
    // Every pixel is compared, frame included, with the alpha forced to opaque.
    for (int32_t y = 0; y < v.Height(); ++y)
        for (int32_t x = 0; x < v.Width(); ++x)
            ASSERT_EQ(png.Pixel(x, y), v.Pixel(x, y) | 0xFF000000u) << x << "," << y;

    // A failed write puts the cursor back too.
    saveName = path("missing/out.png");
    // The save throws, but the writer was still called under the wait cursor, and the cursor is
    // restored.
    EXPECT_ANY_THROW(f.SaveImageFile(saveName));
    EXPECT_EQ(waiting.size(), 2u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// For the default picture no cursor override is set during the write.
TEST_F(WindowTest, SavingASmallPictureKeepsTheCursor) {
    putDefaultPicture();
    TMainForm& f = start();
    std::vector<bool> waiting;
    f.WritePicture = [&](const TBitmap32&, const QString&, TSaveFormat) {
        waiting.push_back(QGuiApplication::overrideCursor() != nullptr);
    };
    saveName = path("out.png");
    f.mSaveImage->trigger();
    EXPECT_EQ(waiting, std::vector<bool>{false});
}

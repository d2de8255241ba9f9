// Strokes, undo, reset and saving on a picture whose every pixel tells where
// it comes from: red = x mod 256, green = y mod 256, blue = the 256-pixel
// tile (column in the low nibble, row in the high one).
#include "WindowFixture.h"

#include "platform/Codecs.h"
#include "platform/Streams.h"

#include <QImage>

namespace {
constexpr int kW = 640, kH = 480;

uint32_t encoded(int x, int y) {
    return uint32_t((x / 256) | ((y / 256) << 4)) | uint32_t(y % 256) << 8 |
           uint32_t(x % 256) << 16;
}
// The source point a colour names.
TPoint decoded(TColor32 c) {
    const int blue = int(c & 0xFF);
    return {(blue & 15) * 256 + int((c >> 16) & 0xFF), (blue >> 4) * 256 + int((c >> 8) & 0xFF)};
}
bool onFrame(int x, int y) {
    return x == 0 || y == 0 || x == kW - 1 || y == kH - 1;
}

class FrameTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QImage image(kW, kH, QImage::Format_RGB32);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                image.setPixel(x, y, 0xFF000000u | encoded(x, y));
        ASSERT_TRUE(image.save(path("coords.png"), "PNG"));
        remember(path("coords.png"));
        start();
        opened = view();
    }

    // Press at from, one move to to, release: the move tool pushes the
    // picture under to the way the mouse went.
    void push(QPoint from, QPoint to) { stroke(from, to); }

    // Saves through the window as name and reads the file back.
    TRasterImage saved(const char* name) {
        saveName = path(QString::fromUtf8(name));
        form->mSaveImage->trigger();
        const std::vector<uint8_t> bytes = ReadFileBytes(saveName.toStdString());
        TRasterImage image;
        DecodeImage(bytes.data(), bytes.size(), image);
        return image;
    }
    // Every pixel of both files has the view's colour, frame included.
    void expectFilesShow(const TBitmap32& v) {
        for (const char* name : {"out.png", "out.bmp"}) {
            const TRasterImage file = saved(name);
            ASSERT_EQ(file.Width(), v.Width()) << name;
            ASSERT_EQ(file.Height(), v.Height()) << name;
            for (int y = 0; y < v.Height(); ++y)
                for (int x = 0; x < v.Width(); ++x)
                    ASSERT_EQ(file.Pixel(x, y) & 0xFFFFFFu, v.Pixel(x, y) & 0xFFFFFFu)
                        << name << " at " << x << "," << y;
        }
    }

    TBitmap32 opened;
};

TEST_F(FrameTest, OpenedPictureKeepsItsColoursUnderATransparentFrame) {
    ASSERT_EQ(opened.Width(), kW);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(opened.Pixel(x, y) & 0xFFFFFFu, encoded(x, y)) << x << "," << y;
            ASSERT_EQ(opened.Pixel(x, y) >> 24, onFrame(x, y) ? 0u : 0xFFu) << x << "," << y;
        }
    expectFilesShow(opened);
}

TEST_F(FrameTest, StrokeMovesNearbyPixelsItsWayAndLeavesTheRestAlone) {
    push({300, 240}, {320, 240});
    const TBitmap32 v = view();
    const TRect square{320 - 50, 240 - 50, 320 + 50, 240 + 50}; // the size-100 brush
    int moved = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!PtInRect(square, {x, y})) {
                ASSERT_EQ(v.Pixel(x, y), opened.Pixel(x, y)) << x << "," << y;
                continue;
            }
            // A horizontal push to the right: each pixel shows a source
            // point on its own row, at most half the stroke to its left.
            const TPoint s = decoded(v.Pixel(x, y));
            ASSERT_EQ(s.Y, y) << x << "," << y;
            ASSERT_LE(s.X, x) << x << "," << y;
            ASSERT_GE(s.X, x - 11) << x << "," << y;
            moved += s.X < x;
        }
    EXPECT_GT(moved, 2000);
    // Under the brush centre the push is the strongest.
    EXPECT_LE(decoded(v.Pixel(320, 240)).X, 320 - 4);
    expectFilesShow(v);
}

TEST_F(FrameTest, UndoGivesBackExactlyThePictureBeforeTheStroke) {
    // Strokes across the left, top and right edges, so that the frame is
    // warped too.
    push({10, 100}, {30, 100});
    const TBitmap32 afterOne = view();
    push({200, 4}, {200, 20});
    push({kW - 30, 300}, {kW - 10, 300});
    ASSERT_FALSE(SamePixels(afterOne, view()));
    form->Annuler1->trigger();
    form->Annuler1->trigger();
    EXPECT_TRUE(SamePixels(afterOne, view()));
    form->Annuler1->trigger();
    EXPECT_TRUE(SamePixels(opened, view()));
    expectFilesShow(opened);
}

TEST_F(FrameTest, ResetGivesBackExactlyTheOpenedPicture) {
    push({10, 100}, {30, 100});
    push({300, kH - 5}, {300, kH - 25});
    form->Annuler1->trigger(); // an undo first, then the reset
    form->mResetMesh->trigger();
    EXPECT_TRUE(SamePixels(opened, view()));
    expectFilesShow(opened);
}

} // namespace

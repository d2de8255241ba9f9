// The press that selects a bubble and starts its move paints only the part
// of the window that changed; what the window shows then must be, pixel for
// pixel, what a whole paint of the page shows.
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include "EditorFixture.h"
#include "diagram/TextCells.h"
#include "platform/Bitmap.h"
#include "platform/EncodedImages.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/QtBridge.h"

namespace {

// A Pagefolio window on the screen, and what its page shows.
class ShownEditor : public EditorTest {
protected:
    void showWindow() {
        form->resize(900, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas()));
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }
    // What the window shows: its back buffer, which it presents as it is.
    QImage shown() {
        const TBitmap* buffer = page().PaintedBuffer();
        return buffer ? TCanvasAccess::Image(*buffer).copy() : QImage();
    }
};

// The parts of a window its paints present, joined.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { window_->installEventFilter(this); }
    ~PaintWatch() override { window_->removeEventFilter(this); }
    QRect painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint)
            painted |= static_cast<QPaintEvent*>(event)->rect();
        return false;
    }

private:
    QWidget* window_;
};

class PressPaint : public ShownEditor {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        TBitmap pixels(320, 240);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                pixels.Canvas()->SetPixel(
                    x, y, TColor((x * 7 % 256) | ((y * 5 % 256) << 8) | (((x ^ y) & 0xFF) << 16)));
        TJPEGImage photo;
        photo.Assign(&pixels);
        for (int i = 0; i < 2; ++i) {
            TDiagramBlock* p = panel(Rect(20 + i * 300, 20, 300 + i * 300, 330));
            p->Pen()->SetWidth(3);
            p->Shadow()->SetVisible(true);
            p->Picture()->SetGraphic(&photo);
            p->SetPictureMode(pmScaled);
            p->SetScale(60 + 20 * i);
            p->SetOffsetX(10 * i);
        }
        // Near the rulers, on a photograph, on two photographs and their
        // shadows, and a narrow one whose text runs out over its neighbour.
        corner = bubble(Rect(4, 4, 124, 74), "En haut\r\nà gauche");
        onPhoto = bubble(Rect(80, 120, 230, 210), "Bonjour, voici\r\nla planche");
        astride = bubble(Rect(250, 200, 400, 290), "Entre deux\r\nvignettes");
        narrow = bubble(Rect(420, 60, 470, 90),
                        "Untrèslongmotsansespace\r\nsur\r\ncinq\r\nlignes\r\nici");
        // An opaque box: the running text shows over it only when in front.
        under = block(Rect(480, 20, 600, 100));
        under->SetColor(TColor(0xC0FFFF));
        under->Strings()->SetText("Dessous");
        showWindow();
        settle();
    }

    TDiagramBlock* bubble(TRect r, const std::string& text) {
        TDiagramBlock* b = block(r);
        b->SetShape(bsNoShape);
        b->SetTransparent(true);
        b->Metafile()->LoadFromFile(std::string(GRIMASKA_SOURCE_DIR) +
                                    "/resources/bactions/bulle1.emf");
        b->Strings()->SetText(text);
        return b;
    }
    QPoint centre(TDiagramBlock* b) {
        const TRect r = b->BlockRect();
        return clientOf(Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
    // Presses b as a user does and answers what the window shows right
    // after, and what a whole paint of the page shows once the press is
    // released without a move (which changes nothing more).
    // The part of the window the press painted is left in pressPainted.
    std::pair<QImage, QImage> pressAndWholePaint(TDiagramBlock* b) {
        QImage afterPress;
        {
            PaintWatch watch(canvas());
            QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, centre(b));
            EXPECT_EQ(page().EditState(), esMoving);
            EXPECT_TRUE(b->IsSelected());
            afterPress = shown();
            pressPainted = watch.painted;
        }
        QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, centre(b));
        page().Invalidate();
        page().Repaint();
        return {afterPress, shown()};
    }

public:
    QRect pressPainted;
    TDiagramBlock *corner = nullptr, *onPhoto = nullptr, *astride = nullptr, *narrow = nullptr,
                  *under = nullptr;
};

TEST_F(PressPaint, ThePressShowsWhatAWholePaintShows) {
    struct Case {
        const char* what;
        TDiagramBlock* PressPaint::*pressed;
        TDiagramBlock* PressPaint::*selectedBefore;
    };
    const Case cases[] = {
        {"a bubble on a photograph, nothing selected", &PressPaint::onPhoto, nullptr},
        {"a bubble across two photographs and their shadows", &PressPaint::astride, nullptr},
        {"a bubble by the rulers", &PressPaint::corner, nullptr},
        {"another bubble while one is selected", &PressPaint::astride, &PressPaint::onPhoto},
        {"a bubble whose text runs over its neighbour", &PressPaint::narrow, nullptr},
        {"the neighbour under that text", &PressPaint::under, &PressPaint::narrow},
        {"that text again, over the neighbour now in front", &PressPaint::narrow, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page().UnselectAll();
        if (c.selectedBefore) (this->*c.selectedBefore)->SetSelected(true);
        page().Update();
        settle();
        const auto [afterPress, whole] = pressAndWholePaint(this->*c.pressed);
        ASSERT_FALSE(afterPress.isNull()) << "the press left a paint pending";
        ASSERT_FALSE(whole.isNull());
        EXPECT_TRUE(afterPress == whole);
        // Only the part that changed: the window's handlers draw nothing
        // that would have the canvas paint all of it.
        const QRect client = canvas()->rect();
        EXPECT_FALSE(pressPainted.isEmpty());
        EXPECT_LT(pressPainted.width() * pressPainted.height(),
                  client.width() * client.height() / 2)
            << pressPainted.x() << "," << pressPainted.y() << " " << pressPainted.width() << "x"
            << pressPainted.height();
    }
}

// Blocks whose drawing reaches past their rectangle: a part of the window
// painted again for a neighbour's change keeps what they drew there.
class PartialPaint : public ShownEditor {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        showWindow();
    }
    // From a whole paint with nothing selected, change paints its part of
    // the window; that must show what a whole paint shows.
    template <class Change> void expectPartShowsTheWhole(Change change) {
        settle();
        page().UnselectAll();
        page().Invalidate();
        page().Repaint();
        change();
        page().Update();
        const QImage part = shown();
        ASSERT_FALSE(part.isNull()) << "the change left a paint pending";
        page().Invalidate();
        page().Repaint();
        EXPECT_TRUE(part == shown());
    }
    // A long flat diamond in a thick pen: its tips' mitres reach far past
    // its rectangle.
    TDiagramBlock* diamond() {
        TDiagramBlock* d = block(Rect(250, 300, 650, 340));
        d->SetShape(bsDiamond);
        d->Pen()->SetWidth(12);
        return d;
    }
};

TEST_F(PartialPaint, ANeighbourSelectedOverAMitredTip) {
    diamond();
    TDiagramBlock* neighbour = block(Rect(120, 290, 205, 350));
    neighbour->SetShape(bsNoShape);
    neighbour->SetTransparent(true);
    expectPartShowsTheWhole([&] { neighbour->SetSelected(true); });
}

TEST_F(PartialPaint, AMitredTipBroughtToTheFront) {
    TDiagramBlock* d = diamond();
    block(Rect(150, 280, 240, 360))->SetColor(TColor(0x00C0FF));
    expectPartShowsTheWhole([&] { d->BringToFront(); });
}

TEST_F(PartialPaint, ANeighbourSelectedOverAThickTextFrame) {
    TDiagramBlock* framed = block(Rect(300, 300, 420, 360));
    framed->Strings()->SetText("Oui");
    framed->SetTransparent(true);
    framed->SetClipText(false);
    TTextCell* cell = framed->TextCells()->Items(0);
    cell->Font()->SetSize(6);
    TTextCellFrame* frame = cell->CellFrame();
    frame->SetVisible(true);
    frame->SetAutoFrame(true);
    frame->SetAutoFrameMargin(20);
    frame->Pen()->SetWidth(40);
    frame->Pen()->SetColor(clRed);
    TDiagramBlock* neighbour = block(Rect(300, 215, 420, 262));
    neighbour->SetShape(bsNoShape);
    neighbour->SetTransparent(true);
    expectPartShowsTheWhole([&] { neighbour->SetSelected(true); });
}

// A click that moves nothing lets the window's pixels go with the move,
// so that the next paint need not copy them.
TEST_F(PartialPaint, AClickLeavesTheWindowItsOwnPixels) {
    TDiagramBlock* b = block(Rect(300, 300, 420, 360));
    expectPartShowsTheWhole([] {});
    const TRect r = b->BlockRect();
    const QPoint at = clientOf(Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(page().EditState(), esMoving);
    const TBitmap* buffer = page().PaintedBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(TCanvasAccess::Image(*buffer).isDetached()) << "the snapshot shares the pixels";
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(TCanvasAccess::Image(*const_cast<TBitmap*>(buffer)).isDetached());
}

} // namespace

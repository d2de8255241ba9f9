// Zooming a page of photographs and clip art in a shown window: the steps
// show the pictures stretched from what was kept, and once the zoom rests
// the window shows exactly what a page never zoomed step by step shows.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "ShownWindow.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/EncodedImages.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/QtBridge.h"

namespace {

// Two panels showing a photograph panned and zoomed, and a clip-art bubble
// with two lines of text, on a gradient between rulers as the editor has
// them, in a shown 420 x 320 window at a zoom.
struct ZoomPage {
    TTestForm form;
    TDiagram& d = *form.diagram;

    explicit ZoomPage(int zoom) {
        TBitmap pixels(300, 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                pixels.Canvas()->SetPixel(x, y, TColor((x * 5 % 256) | ((y * 3 % 256) << 8) |
                                                       (((x ^ y) & 0xFF) << 16)));
        TJPEGImage photo;
        photo.Assign(&pixels);
        d.SetBounds(0, 0, 420, 320);
        for (int i = 0; i < 2; ++i) {
            auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
            b->SetBounds(10 + i * 150, 10, 140, 120);
            b->Picture()->SetGraphic(&photo);
            b->SetPictureMode(pmScaled);
            b->SetScale(40 + 15 * i);
            b->SetOffsetX(5 * i);
            b->SetDiagram(&d);
        }
        auto* bubble =
            static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        bubble->SetShape(bsNoShape);
        bubble->SetTransparent(true);
        bubble->SetBounds(60, 90, 150, 90);
        bubble->Metafile()->LoadFromFile(std::string(GRIMASKA_SOURCE_DIR) +
                                         "/resources/bactions/bulle1.emf");
        bubble->Strings()->SetText("Bonjour, voici\r\nla planche");
        bubble->SetDiagram(&d);
        for (TDiagramRuler* ruler : {d.LeftRuler(), d.TopRuler()}) {
            ruler->SetVisible(true);
            ruler->SetUnits(unCenti);
            ruler->SetSize(16);
        }
        d.Background()->SetVisible(true);
        d.Background()->Gradient()->SetVisible(true);
        d.Background()->Gradient()->SetEndColor(TColor(16776176));
        // Zoomed before the first paint: nothing is kept yet, all is drawn
        // exactly.
        d.SetZoom(zoom);
        ShowCanvasWindow(d);
    }
    QImage shown() const { return ShownFrame(d); }
};

TEST(ZoomRest, AfterTheZoomRestsTheWindowShowsTheExactPage) {
    ZoomPage stepped(100);
    QImage steps[3];
    int i = 0;
    for (int zoom : {110, 125, 140}) {
        stepped.d.SetZoom(zoom);
        QApplication::processEvents();
        steps[i++] = stepped.shown();
    }
    ZoomPage direct(140);
    const QImage exact = direct.shown();
    ASSERT_FALSE(exact.isNull());
    EXPECT_NE(steps[2], exact) << "a step draws from the copies kept at the previous zoom";

    // An export drawn before the zoom rests is exact all the same.
    const auto exported = [](TDiagram& d) {
        const std::unique_ptr<TBitmap> page = d.RenderBitmap(0);
        return page ? TCanvasAccess::Image(*page).copy() : QImage();
    };
    const QImage exportedExact = exported(direct.d);
    ASSERT_FALSE(exportedExact.isNull());
    EXPECT_EQ(exported(stepped.d), exportedExact);

    QTest::qWait(TDiagram::kZoomRestMilliseconds * 2);
    QApplication::processEvents();
    const QImage rested = stepped.shown();
    ASSERT_FALSE(rested.isNull());
    EXPECT_EQ(rested, exact);

    // At rest nothing more is drawn: the exact frame is the last one.
    int paints = 0;
    stepped.d.OnDrawBlock = [&](TObject*, TCustomDiagramBlock*, TCanvas*, TRect, bool&) {
        ++paints;
    };
    QTest::qWait(TDiagram::kZoomRestMilliseconds * 2);
    EXPECT_EQ(paints, 0);
    stepped.d.OnDrawBlock = nullptr;
}

// A selection shown before the zoom rests paints the window whole: a part
// painted alone would hold no stretched picture, and the window would pass
// for exact while the rest of it still shows the stretched ones.
TEST(ZoomRest, ASelectionBeforeTheRestLeavesTheExactPageAfterIt) {
    ZoomPage page(100);
    // Clear of the photographs and the bubble at every zoom used here.
    auto* away =
        static_cast<TDiagramBlock*>(page.d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    away->SetBounds(230, 165, 60, 25);
    away->SetDiagram(&page.d);
    QApplication::processEvents();
    page.d.SetZoom(125);
    QApplication::processEvents();
    away->SetSelected(true);
    QApplication::processEvents();

    QTest::qWait(TDiagram::kZoomRestMilliseconds * 2);
    QApplication::processEvents();
    const QImage rested = page.shown();
    ASSERT_FALSE(rested.isNull());
    page.d.Invalidate();
    page.d.Repaint();
    EXPECT_TRUE(rested == page.shown());
}

} // namespace

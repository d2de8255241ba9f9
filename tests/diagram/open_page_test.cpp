// A saved page of photographs opened into a shown window: its first frame
// is the page exactly as it was drawn before it was saved, and a photograph
// whose data is cut leaves its panel empty and the rest of the page whole.
#include <QTemporaryDir>

#include "DiagramFixtures.h"
#include "ShownWindow.h"
#include "platform/EncodedImages.h"
#include "platform/Picture.h"

namespace {

// A photograph of its own for each seed: a JPEG, or a PNG that lets what is
// under it show through.
std::vector<uint8_t> photograph(unsigned seed, bool png) {
    TRasterImage pixels(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint32_t alpha = png ? uint32_t(x * 255 / 319) : 0xFF;
            pixels.SetPixel(x, y,
                            alpha << 24 | uint32_t((x * seed) % 256) << 16 |
                                uint32_t((y * 3 + seed * 40) % 256) << 8 |
                                uint32_t((x ^ y) * seed % 256));
        }
    pixels.SetHasAlpha(png);
    std::vector<uint8_t> bytes;
    if (png)
        EncodePng(pixels, bytes);
    else
        EncodeJpeg(pixels, 90, bytes);
    return bytes;
}

// A 420 x 320 canvas in a window of its own.
struct PhotoWindow {
    TTestForm form;
    TDiagram& d = *form.diagram;

    PhotoWindow() {
        if (!GetClass("TDiagramBlock")) RegisterClass(TDiagramBlock::StaticClass());
        d.SetBounds(0, 0, 420, 320);
    }
    // Four panels, each with its photograph panned and zoomed (the last
    // one's file cut in its data when cut is set), and a bubble of text.
    void build(bool cut) {
        for (int i = 0; i < 4; ++i) {
            std::vector<uint8_t> bytes = photograph(unsigned(i + 1), i == 2);
            if (cut && i == 3) bytes.resize(bytes.size() / 2);
            std::unique_ptr<TGraphic> picture;
            if (i == 2)
                picture = std::make_unique<TPNGObject>();
            else
                picture = std::make_unique<TJPEGImage>();
            static_cast<TEncodedGraphic&>(*picture).SetBytes(std::move(bytes));
            auto* b =
                static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
            b->SetBounds(10 + (i % 2) * 200, 10 + (i / 2) * 150, 190, 140);
            b->Pen()->SetWidth(3);
            b->Shadow()->SetVisible(true);
            b->Picture()->SetGraphic(picture.get());
            b->SetPictureMode(pmScaled);
            b->SetScale(40 + 10 * i);
            b->SetOffsetX(7 * i);
            b->SetOffsetY(3 * i);
            b->SetDiagram(&d);
        }
        auto* bubble =
            static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        bubble->SetBounds(120, 110, 160, 80);
        bubble->Strings()->SetText("Bonjour");
        bubble->SetDiagram(&d);
    }
};

TEST(OpenPage, TheFirstFrameIsThePageAsDrawnBeforeItWasSaved) {
    QTemporaryDir dir;
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "one photograph cut" : "whole photographs");
        PhotoWindow made;
        made.build(cut);
        ShowCanvasWindow(made.d);
        const QImage before = ShownFrame(made.d);
        ASSERT_FALSE(before.isNull());
        const std::string file = dir.filePath(cut ? "cut.pgo" : "whole.pgo").toStdString();
        made.d.SaveToFile(file);

        // Opened over a page already shown, as the editor does.
        PhotoWindow opened;
        opened.build(false);
        ShowCanvasWindow(opened.d);
        int paints = 0;
        opened.d.OnBeforePaint = [&](TObject*, TCanvas*) { ++paints; };
        opened.d.LoadFromFile(file);
        QApplication::processEvents();
        ASSERT_EQ(paints, 1) << "one frame, complete";
        EXPECT_EQ(ShownFrame(opened.d), before);

        if (cut) {
            // The cut photograph's panel shows no picture: the same page
            // without it draws the same.
            PhotoWindow without;
            without.build(false);
            static_cast<TDiagramBlock*>(without.d.GetDControl(3))->Picture()->SetGraphic(nullptr);
            ShowCanvasWindow(without.d);
            EXPECT_EQ(ShownFrame(without.d), before);
        }
    }
}

} // namespace

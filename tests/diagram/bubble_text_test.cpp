// A speech bubble's text lies on top of its clip art, on rendered pixels:
// the text cells are painted after every layer of the block, the clip art's
// white included, whatever the paint path, zoom or angle.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiObjects.h"
#include "platform/GdiPlus.h"
#include "platform/Metafile.h"

namespace {

struct BubbleCase {
    const char* name;
    int zoom;
    double angle;
    TPaintTarget target;
    bool direct; // painted as the page benchmark does: the block alone on a lent graphics
};

void PrintTo(const BubbleCase& c, std::ostream* os) {
    *os << c.name;
}

class BubbleText : public ::testing::TestWithParam<BubbleCase> {
protected:
    // Paints a speech bubble of clip art with red text centred in it, or
    // without the text, onto a grey page.
    void render(bool withText, TBitmap& bmp) {
        const BubbleCase& c = GetParam();
        TDiagram d;
        d.SetBounds(0, 0, 700, 500);
        d.SetColor(clGray);
        d.SetZoom(c.zoom);
        TDiagramBlock b;
        b.SetShape(bsNoShape);
        b.SetTransparent(true);
        b.SetBounds(40, 40, 260, 170);
        b.SetAngle(c.angle);
        b.Metafile()->LoadFromFile(std::string(GRIMASKA_SOURCE_DIR) +
                                   "/resources/bparlees/bulle1.emf");
        EXPECT_FALSE(b.Metafile()->Empty());
        b.Font()->SetColor(clRed);
        b.Font()->SetSize(20);
        b.Font()->SetStyle(TFontStyles{fsBold});
        b.Strings()->SetText(withText ? "MMMMMM" : "");
        b.TextCells()->Items(0)->SetVertAlign(vaCenter);
        b.SetDiagram(&d);
        TCanvas& canvas = *bmp.Canvas();
        canvas.Brush()->SetColor(clGray);
        canvas.FillRect(Rect(0, 0, 700, 500));
        if (c.direct) {
            gp::Graphics g(canvas);
            const float z = float(d.GetZoomFactor());
            g.ScaleTransform(z, z);
            b.PaintControl(canvas, Rect(0, 0, 700, 500), &g);
        } else {
            d.PaintTo(canvas, c.target);
        }
        b.SetDiagram(nullptr);
    }
};

bool isRed(TColor c) {
    return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90;
}

TEST_P(BubbleText, TextShowsOverTheWhiteOfTheClipArt) {
    TBitmap plain(700, 500), text(700, 500);
    render(false, plain);
    render(true, text);
    int whiteInside = 0, redOnWhite = 0, redElsewhere = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x) {
            const bool white = plain.Canvas()->Pixels(x, y) == clWhite;
            whiteInside += white;
            if (isRed(text.Canvas()->Pixels(x, y))) ++(white ? redOnWhite : redElsewhere);
        }
    ASSERT_GT(whiteInside, 5000) << "the clip art's white shows";
    // The text is centred in the bubble: nearly all of it lies on the white.
    EXPECT_GT(redOnWhite, 300);
    EXPECT_GT(redOnWhite, 10 * redElsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BubbleText,
    ::testing::Values(BubbleCase{"Screen", 100, 0, ptScreen, false},
                      BubbleCase{"ScreenZoomed", 200, 0, ptScreen, false},
                      BubbleCase{"ScreenTurned", 100, 30, ptScreen, false},
                      BubbleCase{"Export", 100, 0, ptExport, false},
                      BubbleCase{"LentGraphics", 150, 0, ptScreen, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

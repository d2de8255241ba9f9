// A full repaint of a comic page's blocks: 7 panels showing 1600 x 1200 JPEG
// photographs panned and zoomed (with shadows and 3-pixel borders) and 30
// speech bubbles of clip art with two lines of text each, at zoom 100 into a 1200 x 900 client
// area. Decoded pictures and played metafiles are kept between paints, as the blocks' picture
// copies keep them.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "diagram/Diagram.h"
#include "diagram/GdipClasses.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/EncodedImages.h"
#include "platform/GdiPlus.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"

namespace {

std::unique_ptr<TJPEGImage> photograph() {
    TBitmap pixels(1600, 1200);
    TCanvas& c = *pixels.Canvas();
    for (int i = 0; i < 40; ++i) {
        c.Brush()->SetColor(
            TColor((i * 37 % 256) | ((i * 91 % 256) << 8) | ((i * 53 % 256) << 16)));
        c.FillRect(Rect(i * 40, (i % 7) * 150, i * 40 + 300, (i % 7) * 150 + 400));
    }
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(&pixels);
    return jpeg;
}

struct PageFixture {
    TDiagram diagram;
    std::vector<std::unique_ptr<TDiagramBlock>> blocks;
    TBitmap target{1200, 900};

    explicit PageFixture(bool panels = true, bool bubbles = true) {
        const auto jpeg = photograph();
        // Two rows of panels: 4 above, 3 below.
        for (int i = 0; i < (panels ? 7 : 0); ++i) {
            auto b = std::make_unique<TDiagramBlock>();
            const int row = i < 4 ? 0 : 1, col = i < 4 ? i : i - 4, cols = i < 4 ? 4 : 3;
            const int w = 1160 / cols;
            b->SetBounds(20 + col * w, 20 + row * 440, w - 20, 420);
            b->Pen()->SetWidth(3);
            b->Shadow()->SetVisible(true);
            b->Picture()->SetGraphic(jpeg.get());
            b->SetPictureMode(pmScaled);
            b->SetScale(30 + 5 * i);
            b->SetOffsetX(10 * i);
            b->SetOffsetY(5 * i);
            b->SetDiagram(&diagram);
            blocks.push_back(std::move(b));
        }
        const std::string art = std::string(GRIMASKA_RESOURCES) + "/bactions/bulle1.emf";
        for (int i = 0; i < (bubbles ? 30 : 0); ++i) {
            auto b = std::make_unique<TDiagramBlock>();
            b->SetShape(bsNoShape);
            b->SetTransparent(true);
            b->SetBounds(40 + (i % 6) * 190, 40 + (i / 6) * 170, 150, 90);
            b->Metafile()->LoadFromFile(art);
            b->Strings()->SetText("Bonjour, voici\r\nla planche " + std::to_string(i));
            b->SetDiagram(&diagram);
            blocks.push_back(std::move(b));
        }
    }
    ~PageFixture() {
        for (auto& b : blocks)
            b->SetDiagram(nullptr);
    }

    void paint() {
        TCanvas& canvas = *target.Canvas();
        canvas.Brush()->SetColor(clWhite);
        canvas.FillRect(Rect(0, 0, 1200, 900));
        gp::Graphics g(canvas);
        for (auto& b : blocks)
            b->PaintControl(canvas, Rect(0, 0, 1200, 900), &g);
    }
};

void BM_PageRepaint(benchmark::State& state) {
    PageFixture page;
    page.paint(); // decode and play once, as the first paint on screen does
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_PageRepaint)->Unit(benchmark::kMillisecond);

// The two halves on their own, to see where the time goes.
void BM_PanelsOnly(benchmark::State& state) {
    PageFixture page(true, false);
    page.paint();
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_PanelsOnly)->Unit(benchmark::kMillisecond);

void BM_BubblesOnly(benchmark::State& state) {
    PageFixture page(false, true);
    page.paint();
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_BubblesOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

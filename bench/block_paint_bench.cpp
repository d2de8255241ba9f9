// A full repaint of a comic page's blocks: 7 panels showing 1600 x 1200 JPEG
// photographs panned and zoomed (with shadows and 3-pixel borders) and 30
// speech bubbles of clip art with two lines of text each, at zoom 100 into a 1200 x 900 client
// area. Decoded pictures and played metafiles are kept between paints, as the blocks' picture
// copies keep them. Timed by the wall clock: Qt's drawing may hand parts of a frame to helper
// threads, and the user waits for those too. The last benchmark paints the page in a canvas
// window as the screen shows it, to the frame handed to the window system
// (run under xvfb-run, as scripts/bench does, to present on a display).
#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FramePresented.h"
#include "ComicPage.h"
#include "diagram/Diagram.h"
#include "diagram/GdipClasses.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/EncodedImages.h"
#include "platform/GdiPlus.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/QtControl.h"

namespace {

struct PageFixture {
    TDiagram diagram;
    std::vector<std::unique_ptr<TDiagramBlock>> blocks;
    TBitmap target{1200, 900};

    explicit PageFixture(bool panels = true, bool bubbles = true) {
        BuildComicPage(
            diagram,
            [this] {
                blocks.push_back(std::make_unique<TDiagramBlock>());
                return blocks.back().get();
            },
            panels, bubbles);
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
        g.SetKeepScaledPictures(true); // as the window's paint pass keeps them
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
BENCHMARK(BM_PageRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves on their own, to see where the time goes.
void BM_PanelsOnly(benchmark::State& state) {
    PageFixture page(true, false);
    page.paint();
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_PanelsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BubblesOnly(benchmark::State& state) {
    PageFixture page(false, true);
    page.paint();
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_BubblesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole canvas painted in its shown window (1200 x 900 client area) and
// the frame presented: what a user waits for after a change of the page.
void BM_PageWindowRepaint(benchmark::State& state) {
    TComponent form;
    TDiagram* diagram = form.CreateComponent<TDiagram>();
    QWidget host;
    QWidget* window = TControlAccess::Widget(*diagram);
    window->setParent(&host);
    diagram->SetBounds(0, 0, 1204, 904);
    host.resize(1204, 904);
    TFrameWatch frames(window);
    host.show();
    BuildComicPage(*diagram, [&] {
        return static_cast<TDiagramBlock*>(
            diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
    });
    frames.FirstFrame(); // decodes and plays, untimed
    for (auto _ : state)
        if (!frames.Presents(state, [&] { diagram->Invalidate(); })) break;
    form.DestroyComponents();
}
BENCHMARK(BM_PageWindowRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv);
}

// Export of a comic page (7 photograph panels, 30 bubbles) to a bitmap at
// zoom 200 (timed by the wall clock: Qt may hand parts of the drawing to
// helper threads), and copy and paste of the 30 bubbles through the clipboard.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "BenchMain.h"
#include "ComicPage.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramRegistry.h"
#include "platform/Bitmap.h"

namespace {

struct Page {
    TComponent owner;
    TDiagram* diagram = owner.CreateComponent<TDiagram>();
    Page(bool panels, bool bubbles) {
        BuildComicPage(
            *diagram,
            [this] {
                return static_cast<TDiagramBlock*>(
                    diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
            },
            panels, bubbles);
    }
    ~Page() { owner.DestroyComponents(); }
};

void BM_ExportPageZoom200(benchmark::State& state) {
    Page page(true, true);
    page.diagram->SetZoom(200);
    page.diagram->RenderBitmap(0); // decode and play once, as the screen has
    for (auto _ : state) {
        std::unique_ptr<TBitmap> bmp = page.diagram->RenderBitmap(0);
        benchmark::DoNotOptimize(bmp.get());
    }
}
BENCHMARK(BM_ExportPageZoom200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyPaste30Bubbles(benchmark::State& state) {
    Page page(false, true);
    CopyPasteRounds(state, *page.diagram);
}
BENCHMARK(BM_CopyPaste30Bubbles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit, FinalizeDiagramUnit);
}

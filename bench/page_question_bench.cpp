// The question Pagefolio asks before Open, a template or closing replaces
// the page: whether the page changed since it was last saved. Asked of a
// comic page (7 picture panels, 30 bubbles) and of a large page of many
// bubbles, unchanged, in the window offscreen.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <string>

#include "BenchMain.h"
#include "ComicPage.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"

namespace {

void BM_PageChangedQuestion(benchmark::State& state) {
    TForm1 form{GRIMASKA_RESOURCES "/"};
    TDiagram& d = *form.Diagram1;
    auto make = [&d] {
        return static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    };
    BuildComicPage(d, make);
    for (int i = 0; i < state.range(0); ++i) {
        TDiagramBlock* b = make();
        b->SetBounds(40 + (i % 100) * 60, 40 + (i / 100) * 40, 50, 30);
        b->Strings()->SetText("Bonjour\r\nbulle " + std::to_string(i));
        b->SetDiagram(&d);
    }
    form.markPageSaved();
    for (auto _ : state)
        benchmark::DoNotOptimize(form.pageChanged());
    if (form.pageChanged()) state.SkipWithError("the page counts as changed");
}
BENCHMARK(BM_PageChangedQuestion)->Arg(0)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}

// Chains of lines anchored end to end behind a block, at two sizes: the
// whole chain selected and moved by key (every line moves and follows what
// it hangs on), and the whole chain copied and pasted once (what hangs on
// the pasted lines follows as they arrive). Both should cost about twice as
// much for twice the lines.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <string>

#include "BenchMain.h"
#include "ComicPage.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramRegistry.h"

namespace {

struct ChainPage {
    TComponent form;
    TDiagram* diagram = form.CreateComponent<TDiagram>();

    explicit ChainPage(int lines) {
        diagram->SetBounds(0, 0, 1200, 900);
        // Named as CreateDControl names them, without its search for the
        // lowest free number, which for n controls made one by one costs
        // n * n and would outweigh what is measured.
        auto* block = form.CreateComponent<TDiagramBlock>();
        block->SetName("DiagramBlock1");
        block->SetBounds(10, 10, 40, 40);
        block->LinkPoints()->AddLinkPoint(100, 50);
        block->SetDiagram(diagram);
        TLinkPoint* anchor = block->LinkPoints()->Items(0);
        TPoint at;
        anchor->GetPosition(at);
        for (int i = 0; i < lines; ++i) {
            // Rows of 50 lines of 20 units, down 80 units between rows.
            const int row = i / 50, column = i % 50;
            const TPoint next =
                column == 49 ? Point(at.X, at.Y + 80)
                             : Point(at.X + (row % 2 ? -20 : 20), at.Y + (column % 2 ? 6 : -6));
            auto* l = form.CreateComponent<TDiagramLine>();
            l->SetName("DiagramLine" + std::to_string(i + 1));
            TLineEnds ends;
            ends.SourcePoint = at;
            ends.TargetPoint = next;
            l->BuildHandles(l->Handles(), ends);
            l->SetDiagram(diagram);
            l->SourceLinkPoint()->AnchorTo(anchor);
            anchor = l->TargetLinkPoint();
            at = next;
        }
    }
    ~ChainPage() { form.DestroyComponents(); }
};

void BM_ChainSelectedMovedByKey(benchmark::State& state) {
    const int lines = int(state.range(0));
    ChainPage page(lines);
    page.diagram->SelectAll();
    int step = 1;
    for (auto _ : state) {
        page.diagram->MoveSelection(step, step);
        step = -step;
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ChainSelectedMovedByKey)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The block and its chain pasted once (the block lands beside the copied
// one); what was pasted is freed outside the timing.
void BM_ChainPasted(benchmark::State& state) {
    const int lines = int(state.range(0));
    ChainPage page(lines);
    CopyPasteRounds(state, *page.diagram);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_ChainPasted)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chain copied once, outside the timing, and pasted while what was
// copied is still selected, as a user pastes what was just copied; the
// paste alone is timed. Between rounds the pasted controls go again, under
// one redraw lock so that the page's range is not set at each of them.
void BM_CopiedChainPasted(benchmark::State& state) {
    const int lines = int(state.range(0));
    ChainPage page(lines);
    TDiagram& d = *page.diagram;
    const int kept = d.DControlCount();
    d.SelectAll();
    d.CopyToClipboard();
    for (auto _ : state) {
        try {
            d.PasteFromClipboard();
        } catch (const std::exception& refused) {
            state.SkipWithError(refused.what());
            break;
        }
        state.PauseTiming();
        d.LockRedraw();
        while (d.DControlCount() > kept)
            d.FreeDControl(d.GetDControl(d.DControlCount() - 1));
        d.UnlockRedraw();
        d.SelectAll();
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_CopiedChainPasted)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit, FinalizeDiagramUnit);
}

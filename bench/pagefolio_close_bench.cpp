// Pagefolio's shown window over a page of a chain of n anchored lines (a
// block, then lines each anchored by its start to the end of the one
// before), opened with "open" from a document written for the run: the
// window closed and freed, as the program does when its window is closed
// (the same form, its close event, then its destruction at the end of main);
// and a page of one block opened over it. Each is timed by the wall clock
// and should grow in proportion to the lines: compare the figures of one
// case at its two sizes. Run under xvfb-run (scripts/bench does) to present
// on a display. The program itself opens a page only through its dialog:
// this is its window, on the engine started as its main starts it, the dialog
// answered. Alone:
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
//         -DGRIMASKA_BUILD_BENCH=ON -DGRIMASKA_BUILD_TESTS=OFF
//   cmake --build build-rel -j4 --target pagefolio_close_bench
//   xvfb-run -a -s '-screen 0 1600x1000x24' build-rel/bench/pagefolio_close_bench
#include <QApplication>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "FramePresented.h"
#include "ScratchFolder.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/FlowchartBlocks.h"

namespace {

// A document holding a block with a chain of n lines behind it, in rows of
// 50 lines of 20 units, down 80 units between rows; n 0 leaves the block
// alone. Written once per size.
std::string ChainDocument(int n) {
    static std::map<int, std::string> written;
    if (auto at = written.find(n); at != written.end()) return at->second;
    TComponent owner;
    auto* d = owner.CreateComponent<TDiagram>();
    auto* block = static_cast<TDiagramBlock*>(d->CreateDControl(TDiagramBlock::StaticClass(), ""));
    block->SetBounds(10, 10, 40, 40);
    block->LinkPoints()->AddLinkPoint(100, 50);
    block->SetDiagram(d);
    TLinkPoint* anchor = block->LinkPoints()->Items(0);
    TPoint at;
    anchor->GetPosition(at);
    for (int i = 0; i < n; ++i) {
        const int row = i / 50, column = i % 50;
        const TPoint next = column == 49
                                ? Point(at.X, at.Y + 80)
                                : Point(at.X + (row % 2 ? -20 : 20), at.Y + (column % 2 ? 6 : -6));
        auto* l = static_cast<TDiagramLine*>(d->CreateDControl(TDiagramLine::StaticClass(), ""));
        TLineEnds ends;
        ends.SourcePoint = at;
        ends.TargetPoint = next;
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(d);
        l->SourceLinkPoint()->AnchorTo(anchor);
        anchor = l->TargetLinkPoint();
        at = next;
    }
    const std::string file = (ScratchFolder() / ("chaine_" + std::to_string(n) + ".pgo")).string();
    d->SaveToFile(file);
    owner.DestroyComponents();
    return written[n] = file;
}

// The window shown at its design size with the document opened through
// "open", to its first frame; a question to discard the page is answered no.
struct OpenedWindow {
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(GRIMASKA_RESOURCES "/");
    std::string file;
    bool asked = false;

    explicit OpenedWindow(const std::string& document) : file(document) {
        form->resize(1400, 1000);
        form->show();
        form->AskYesNo = [this](const QString&) {
            asked = true;
            return false;
        };
        form->OpenDialog1 = [this](QString& name) {
            name = QString::fromStdString(file);
            return true;
        };
        TFrameWatch frames(form->Diagram1Window);
        form->AdvGlowButton16Click();
        frames.FirstFrame();
    }
};

void BM_PagefolioClosesChainPage(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string document = ChainDocument(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenedWindow>(document);
        if (window->form->Diagram1->DControlCount() != n + 1) {
            state.SkipWithError("the page did not open whole");
            break;
        }
        TFrameWatch::Settle();
        state.ResumeTiming();
        const bool closed = window->form->close();
        window->form.reset();
        state.PauseTiming();
        const bool asked = window->asked;
        window.reset();
        if (!closed || asked) {
            state.SkipWithError("the window did not close unasked");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["lines"] = n;
}
BENCHMARK(BM_PagefolioClosesChainPage)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PagefolioOpensPageOverChainPage(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string document = ChainDocument(n), small = ChainDocument(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenedWindow>(document);
        window->file = small;
        TFrameWatch frames(window->form->Diagram1Window);
        TFrameWatch::Settle();
        state.ResumeTiming();
        const bool presented =
            frames.Presents(state, [&] { window->form->AdvGlowButton16Click(); });
        state.PauseTiming();
        const int left = window->form->Diagram1->DControlCount();
        window.reset();
        if (!presented) break;
        if (left != 1) {
            state.SkipWithError("the page opened over the chain is not whole");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["lines"] = n;
}
BENCHMARK(BM_PagefolioOpensPageOverChainPage)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // As Pagefolio starts: the engine's units, then the block libraries.
    return RunWindowBenchmarks<QApplication>(
        argc, argv,
        [] {
            InitializeDiagramUnit();
            RegisterElectricBlocks();
            RegisterFlowchartBlocks();
        },
        FinalizeDiagramUnit);
}

// Deleting the whole selection of a shown page, as select all and the Delete
// key do: n blocks; a block with a chain of n lines behind it, each line's
// start anchored to the end of the one before; a ring of n lines, each line's
// end anchored to the next one's start and the last one's to the first one's.
// Each deletion is timed until the window has presented the emptied page
// (run under xvfb-run, as scripts/bench does, to time it on a display).
// Deleting should grow in proportion to what is deleted: compare the figures
// of one case at its two sizes.
#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "FramePresented.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramRegistry.h"
#include "platform/QtControl.h"

namespace {

// A canvas in a shown window, the page built by fill.
struct ShownPage {
    TComponent form;
    TDiagram* diagram = form.CreateComponent<TDiagram>();

    ShownPage(QWidget& host, const std::function<void(ShownPage&)>& fill) {
        QWidget* window = TControlAccess::Widget(*diagram);
        window->setParent(&host);
        diagram->SetBounds(0, 0, 1200, 900);
        window->show();
        // Built under one lock, so that the range is set once for the page.
        diagram->LockRedraw();
        fill(*this);
        diagram->UnlockRedraw();
    }
    ~ShownPage() { form.DestroyComponents(); }

    TDiagramLine* line(TPoint from, TPoint to) {
        auto* l = form.CreateComponent<TDiagramLine>();
        TLineEnds ends;
        ends.SourcePoint = from;
        ends.TargetPoint = to;
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(diagram);
        return l;
    }
};

void blocks(ShownPage& page, int n) {
    for (int i = 0; i < n; ++i) {
        auto* b = page.form.CreateComponent<TDiagramBlock>();
        b->SetBounds(40 + (i % 100) * 60, 40 + (i / 100) * 40, 50, 30);
        b->SetDiagram(page.diagram);
    }
}

// Rows of 50 lines of 20 units, down 80 units between rows, as the chain of
// line_paint_bench.
void chain(ShownPage& page, int n) {
    auto* block = page.form.CreateComponent<TDiagramBlock>();
    block->SetBounds(10, 10, 40, 40);
    block->LinkPoints()->AddLinkPoint(100, 50);
    block->SetDiagram(page.diagram);
    TLinkPoint* anchor = block->LinkPoints()->Items(0);
    TPoint at;
    anchor->GetPosition(at);
    for (int i = 0; i < n; ++i) {
        const int row = i / 50, column = i % 50;
        const TPoint next = column == 49
                                ? Point(at.X, at.Y + 80)
                                : Point(at.X + (row % 2 ? -20 : 20), at.Y + (column % 2 ? 6 : -6));
        TDiagramLine* l = page.line(at, next);
        l->SourceLinkPoint()->AnchorTo(anchor);
        anchor = l->TargetLinkPoint();
        at = next;
    }
}

// The lines' ends on a circle that grows with n.
void ring(ShownPage& page, int n) {
    const double pi = 3.14159265358979323846, radius = 10.0 * n / (2 * pi);
    auto corner = [&](int i) {
        return Point(int(radius + 20 + radius * std::cos(2 * pi * i / n)),
                     int(radius + 20 + radius * std::sin(2 * pi * i / n)));
    };
    std::vector<TDiagramLine*> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(page.line(corner(i), corner(i + 1)));
    for (int i = 0; i < n; ++i)
        lines[size_t(i)]->TargetLinkPoint()->AnchorTo(
            lines[size_t(i + 1) % size_t(n)]->SourceLinkPoint());
}

// Each iteration builds the page untimed, shows it, selects everything, and
// times the deletion to the emptied page's frame.
void deleteAll(benchmark::State& state, void (*fill)(ShownPage&, int)) {
    const int n = int(state.range(0));
    QWidget host;
    host.resize(1200, 900);
    host.show();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<ShownPage>(host, [&](ShownPage& p) { fill(p, n); });
        bool shown;
        {
            TFrameWatch frames(TControlAccess::Widget(*page->diagram));
            shown = frames.FirstFrame();
        }
        if (!shown) {
            state.SkipWithError("the page was not painted");
            break;
        }
        page->diagram->SelectAll();
        TFrameWatch frames(TControlAccess::Widget(*page->diagram));
        TFrameWatch::Settle();
        state.ResumeTiming();
        const bool presented = frames.Presents(state, [&] { page->diagram->DeleteSelection(); });
        state.PauseTiming();
        if (!presented) break;
        if (page->diagram->DControlCount() != 0) {
            state.SkipWithError("controls were left");
            break;
        }
        page.reset();
        state.ResumeTiming();
    }
}

void BM_DeleteShownBlocks(benchmark::State& state) {
    deleteAll(state, blocks);
}
BENCHMARK(BM_DeleteShownBlocks)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DeleteAnchoredChain(benchmark::State& state) {
    deleteAll(state, chain);
}
BENCHMARK(BM_DeleteAnchoredChain)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DeleteAnchoredRing(benchmark::State& state) {
    deleteAll(state, ring);
}
BENCHMARK(BM_DeleteAnchoredRing)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit,
                                             FinalizeDiagramUnit);
}

// Emptying a shown page that holds anchored lines: Clear of a block with a
// chain of n lines behind it, each line's start anchored to the end of the
// one before, and of a ring of n lines anchored the same way, the first
// line's start on the last one's end, each timed until the window has
// presented the emptied page; and the owner of the canvas (a form) freeing
// its components with the chain on the page, as a window closing does. Each
// should grow in proportion to the lines: compare the figures of one case at
// its two sizes (run under xvfb-run, as scripts/bench does).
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

// Rows of 50 lines of 20 units, down 80 units between rows, as the chain of
// delete_bench.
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

// The lines' ends on a circle that grows with n, each line's start anchored
// to the end of the one before: whichever line goes first, the rest of the
// ring hangs on the one after it.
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
        lines[size_t(i + 1) % size_t(n)]->SourceLinkPoint()->AnchorTo(
            lines[size_t(i)]->TargetLinkPoint());
}

// The page built and shown untimed; what is timed runs with its controls
// on the page, and must leave none.
template <class Step>
void emptying(benchmark::State& state, void (*fill)(ShownPage&, int), Step step) {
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
        TFrameWatch::Settle();
        state.ResumeTiming();
        if (!step(state, page)) break;
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = n;
}

// Clear, to the emptied page's frame.
void clearAll(benchmark::State& state, void (*fill)(ShownPage&, int)) {
    emptying(state, fill, [](benchmark::State& s, std::unique_ptr<ShownPage>& page) {
        TFrameWatch frames(TControlAccess::Widget(*page->diagram));
        if (!frames.Presents(s, [&] { page->diagram->Clear(); })) return false;
        if (page->diagram->DControlCount() != 0) {
            s.SkipWithError("controls were left");
            return false;
        }
        return true;
    });
}

void BM_ClearAnchoredChain(benchmark::State& state) {
    clearAll(state, chain);
}
BENCHMARK(BM_ClearAnchoredChain)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ClearAnchoredRing(benchmark::State& state) {
    clearAll(state, ring);
}
BENCHMARK(BM_ClearAnchoredRing)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The form frees what it owns, the canvas among its components, the chain's
// controls with it, as a window that closes does.
void BM_OwnerFreesChainPage(benchmark::State& state) {
    emptying(state, chain, [](benchmark::State&, std::unique_ptr<ShownPage>& page) {
        page->form.DestroyComponents();
        return true;
    });
}
BENCHMARK(BM_OwnerFreesChainPage)
    ->Arg(2500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit,
                                             FinalizeDiagramUnit);
}

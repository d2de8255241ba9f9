// What a canvas's change step keeps linear, at two sizes each: emptying a
// page that holds a chain of anchored lines behind a block, or a ring of
// them (Clear, and the owner freeing everything it holds, as a window does
// when it closes); the owner freeing a group of blocks; and a block moved
// by code with a group of lines anchored to it, each line following once
// and the group measured once. Each should cost about twice as much for
// twice the lines.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/GroupBlock.h"

namespace {

struct Page {
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>();
    TDiagram* diagram = form->CreateComponent<TDiagram>();

    Page() { diagram->SetBounds(0, 0, 1200, 900); }
    ~Page() {
        if (form) form->DestroyComponents();
    }

    TDiagramLine* line(TPoint from, TPoint to) {
        auto* l = form->CreateComponent<TDiagramLine>();
        TLineEnds ends;
        ends.SourcePoint = from;
        ends.TargetPoint = to;
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(diagram);
        return l;
    }
    TDiagramBlock* block(TRect r) {
        auto* b = form->CreateComponent<TDiagramBlock>();
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->LinkPoints()->AddLinkPoint(100, 50);
        b->SetDiagram(diagram);
        return b;
    }
};

TPoint At(TLinkPoint* p) {
    TPoint q;
    p->GetPosition(q);
    return q;
}

// Rows of 50 lines of 20 units, down 80 units between rows.
void chain(Page& page, int n) {
    TLinkPoint* anchor = page.block(Rect(10, 10, 50, 50))->LinkPoints()->Items(0);
    TPoint at = At(anchor);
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
void ring(Page& page, int n) {
    const double pi = 3.14159265358979323846, radius = 10.0 * n / (2 * pi);
    auto corner = [&](int i) {
        return Point(int(radius + 20 + radius * std::cos(2 * pi * i / n)),
                     int(radius + 20 + radius * std::sin(2 * pi * i / n)));
    };
    std::vector<TDiagramLine*> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(page.line(corner(i), corner(i + 1)));
    // Anchored last first: nothing hangs yet on the line being anchored, so
    // building costs n.
    for (int i = n - 1; i >= 0; --i)
        lines[size_t(i)]->TargetLinkPoint()->AnchorTo(
            lines[size_t(i + 1) % size_t(n)]->SourceLinkPoint());
}

// n blocks in one group made before them: the owner frees the blocks
// first, each leaving the group, which goes with them and is measured no
// more.
void group(Page& page, int n) {
    auto* g =
        static_cast<TGroupBlock*>(page.diagram->CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(page.diagram);
    for (int i = 0; i < n; ++i)
        g->Members()->AddDControl(page.block(
            Rect(20 + (i % 50) * 30, 20 + (i / 50) * 30, 40 + (i % 50) * 30, 40 + (i / 50) * 30)));
}

enum class TEmptying { clear, ownerTeardown };

// Each iteration builds the page untimed and times its emptying.
void empty(benchmark::State& state, void (*fill)(Page&, int), TEmptying how) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        fill(*page, n);
        state.ResumeTiming();
        if (how == TEmptying::clear) {
            page->diagram->Clear();
        } else {
            page->form->DestroyComponents();
            page->form.reset();
        }
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = n;
}

void BM_ClearChain(benchmark::State& state) {
    empty(state, chain, TEmptying::clear);
}
BENCHMARK(BM_ClearChain)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearRing(benchmark::State& state) {
    empty(state, ring, TEmptying::clear);
}
BENCHMARK(BM_ClearRing)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OwnerFreesChain(benchmark::State& state) {
    empty(state, chain, TEmptying::ownerTeardown);
}
BENCHMARK(BM_OwnerFreesChain)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OwnerFreesRing(benchmark::State& state) {
    empty(state, ring, TEmptying::ownerTeardown);
}
BENCHMARK(BM_OwnerFreesRing)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OwnerFreesGroup(benchmark::State& state) {
    empty(state, group, TEmptying::ownerTeardown);
}
BENCHMARK(BM_OwnerFreesGroup)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// n lines fan out from a block's link point, all of them members of one
// group that the block is not in; the block is moved by code, one unit to
// and fro.
void BM_BlockMovedByCodeUnderGroupedLines(benchmark::State& state) {
    const int n = int(state.range(0));
    Page page;
    TDiagramBlock* b = page.block(Rect(10, 400, 50, 440));
    TLinkPoint* anchor = b->LinkPoints()->Items(0);
    auto* g =
        static_cast<TGroupBlock*>(page.diagram->CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(page.diagram);
    for (int i = 0; i < n; ++i) {
        TDiagramLine* l = page.line(At(anchor), Point(300 + (i % 40) * 20, 20 + (i / 40) * 15));
        l->SourceLinkPoint()->AnchorTo(anchor);
        g->Members()->AddDControl(l);
    }
    int step = 1;
    for (auto _ : state) {
        b->MoveBy(0, step);
        step = -step;
    }
    state.counters["lines"] = n;
}
BENCHMARK(BM_BlockMovedByCodeUnderGroupedLines)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit, FinalizeDiagramUnit);
}

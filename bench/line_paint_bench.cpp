// A full repaint of a page of 200 blocks joined by 300 straight lines whose
// ends are anchored to the blocks' link points, at zoom 100 into a
// 1200 x 900 client area, through the canvas's whole paint pipeline, timed
// by the wall clock: Qt may hand parts of the drawing to helper threads.
// Also a chain of lines anchored end to end, moved, painted and saved.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchMain.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Streams.h"

namespace {

struct LinkedPage {
    TComponent form;
    TDiagram* diagram = form.CreateComponent<TDiagram>();
    TBitmap target{1200, 900};

    LinkedPage() {
        diagram->SetBounds(0, 0, 1200, 900);
        std::vector<TDiagramBlock*> blocks;
        // 20 columns by 10 rows, each block with a link point on every side.
        for (int i = 0; i < 200; ++i) {
            auto* b = form.CreateComponent<TDiagramBlock>();
            b->SetBounds(10 + (i % 20) * 59, 10 + (i / 20) * 88, 36, 40);
            b->LinkPoints()->AddLinkPoint(50, 0);
            b->LinkPoints()->AddLinkPoint(100, 50);
            b->LinkPoints()->AddLinkPoint(50, 100);
            b->LinkPoints()->AddLinkPoint(0, 50);
            b->SetDiagram(diagram);
            blocks.push_back(b);
        }
        // Every block to its right neighbour, then down the columns and
        // across: 300 lines.
        int made = 0;
        auto join = [&](TDiagramBlock* a, int pa, TDiagramBlock* b, int pb) {
            auto* l = form.CreateComponent<TDiagramLine>();
            l->SetDiagram(diagram);
            l->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(pa));
            l->TargetLinkPoint()->AnchorTo(b->LinkPoints()->Items(pb));
            ++made;
        };
        for (int i = 0; i < 200 && made < 190; ++i)
            if (i % 20 != 19) join(blocks[size_t(i)], 1, blocks[size_t(i) + 1], 3);
        for (int i = 0; made < 300; i = (i + 7) % 180)
            join(blocks[size_t(i)], 2, blocks[size_t(i) + 20], 0);
    }
    ~LinkedPage() { form.DestroyComponents(); }

    void paint() { diagram->PaintTo(*target.Canvas(), ptScreen); }
};

void BM_LinkedPageRepaint(benchmark::State& state) {
    LinkedPage page;
    page.paint();
    for (auto _ : state)
        page.paint();
    state.counters["lines"] = page.diagram->LinkCount();
    state.counters["blocks"] = page.diagram->BlockCount();
}
BENCHMARK(BM_LinkedPageRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves on their own, the other one hidden, to see where the time goes.
void BM_LinesOnly(benchmark::State& state) {
    LinkedPage page;
    for (int i = 0; i < page.diagram->BlockCount(); ++i)
        page.diagram->GetBlock(i)->SetVisible(false);
    page.paint();
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_LinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlocksOnly(benchmark::State& state) {
    LinkedPage page;
    for (int i = 0; i < page.diagram->LinkCount(); ++i)
        page.diagram->GetLink(i)->SetVisible(false);
    page.paint();
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_BlocksOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A block and a chain of lines behind it, each line's start anchored to the
// end of the one before, winding across the page. Each iteration moves the
// block by key (the whole chain follows), moves everything by key, paints
// the page and saves it in the text form.
void BM_AnchoredChain(benchmark::State& state) {
    TComponent form;
    TDiagram* d = form.CreateComponent<TDiagram>();
    d->SetBounds(0, 0, 1200, 900);
    auto* block = form.CreateComponent<TDiagramBlock>();
    block->SetBounds(10, 10, 40, 40);
    block->LinkPoints()->AddLinkPoint(100, 50);
    block->SetDiagram(d);
    TLinkPoint* anchor = block->LinkPoints()->Items(0);
    TPoint at;
    anchor->GetPosition(at);
    const int lines = int(state.range(0));
    for (int i = 0; i < lines; ++i) {
        // Rows of 50 lines of 20 units, down 80 units between rows.
        const int row = i / 50, column = i % 50;
        const TPoint next = column == 49
                                ? Point(at.X, at.Y + 80)
                                : Point(at.X + (row % 2 ? -20 : 20), at.Y + (column % 2 ? 6 : -6));
        auto* l = form.CreateComponent<TDiagramLine>();
        TLineEnds ends;
        ends.SourcePoint = at;
        ends.TargetPoint = next;
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(d);
        l->SourceLinkPoint()->AnchorTo(anchor);
        anchor = l->TargetLinkPoint();
        at = next;
    }
    TBitmap target(1200, 900);
    int step = 1;
    for (auto _ : state) {
        d->UnselectAll();
        block->SetSelected(true);
        d->MoveSelection(step, 0);
        d->SelectAll();
        d->MoveSelection(0, step);
        step = -step;
        d->PaintTo(*target.Canvas(), ptScreen);
        TMemoryStream saved;
        d->SaveToStream(saved, true);
        benchmark::DoNotOptimize(saved.Size());
    }
    state.counters["lines"] = lines;
    form.DestroyComponents();
}
BENCHMARK(BM_AnchoredChain)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}

// Side lines with hops on a 1200 x 900 canvas at zoom 100: a full repaint
// of 200 blocks joined by 300 side lines, and the release of a moved block
// to which 300 side lines are anchored (every line re-routed, the undo
// snapshot taken and the page repainted). Paints are timed by the wall
// clock: Qt's drawing may hand parts of a frame to helper threads, and the
// user waits for those too. The canvas sits in a shown window; the window
// benchmarks time until the frame is presented on the display (run under
// xvfb-run, as scripts/bench does).
#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FramePresented.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/QtControl.h"

namespace {

// The mouse handlers, reachable from here.
struct TBenchDiagram : TDiagram {
    using TDiagram::MouseDown;
    using TDiagram::MouseMove;
    using TDiagram::MouseUp;
};

struct SideLinePage {
    TComponent form;
    TBenchDiagram* diagram = form.CreateComponent<TBenchDiagram>();
    QWidget host;
    std::vector<TDiagramBlock*> blocks;
    TBitmap target{1200, 900};
    std::unique_ptr<TFrameWatch> frames;

    // rows of 20 blocks: the window shows the first ten.
    explicit SideLinePage(int rows = 10) {
        QWidget* window = TControlAccess::Widget(*diagram);
        window->setParent(&host);
        frames = std::make_unique<TFrameWatch>(window);
        diagram->SetBounds(0, 0, 1200, 900);
        host.resize(1200, 900);
        host.show();
        diagram->SetShowCrossIndicators(true);
        // 20 columns by 10 rows, each block with a link point on every side
        // facing out.
        for (int i = 0; i < 20 * rows; ++i) {
            auto* b = static_cast<TDiagramBlock*>(
                diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
            b->SetBounds(10 + (i % 20) * 59, 10 + (i / 20) * 88, 36, 40);
            b->LinkPoints()->AddLinkPoint(50, 0, aoUp);
            b->LinkPoints()->AddLinkPoint(100, 50, aoRight);
            b->LinkPoints()->AddLinkPoint(50, 100, aoDown);
            b->LinkPoints()->AddLinkPoint(0, 50, aoLeft);
            b->SetDiagram(diagram);
            blocks.push_back(b);
        }
    }
    ~SideLinePage() {
        frames.reset();
        form.DestroyComponents();
    }

    void join(TDiagramBlock* a, int pa, TDiagramBlock* b, int pb) {
        auto* l = static_cast<TDiagramSideLine*>(
            diagram->CreateDControl(TDiagramSideLine::StaticClass(), ""));
        l->SetDiagram(diagram);
        l->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(pa));
        l->TargetLinkPoint()->AnchorTo(b->LinkPoints()->Items(pb));
    }
    void paint() { diagram->PaintTo(*target.Canvas(), ptScreen); }
};

// Lines through the gaps between the rows: from the bottom of every block
// to the top of the one below (180 for 10 rows), then 12 per row from the
// bottom of a block to the bottom of the block three columns on, a U under
// the row that hops over the two vertical lines it crosses. Ten rows make
// 300 lines; 80 rows 2540.
void joinGrid(SideLinePage& page) {
    const int rows = int(page.blocks.size()) / 20;
    auto at = [&](int column, int row) { return page.blocks[size_t(row * 20 + column)]; };
    for (int row = 0; row + 1 < rows; ++row)
        for (int column = 0; column < 20; ++column)
            page.join(at(column, row), 2, at(column, row + 1), 0);
    int made = 0;
    for (int row = 0; row < rows && made < 12 * rows; ++row)
        for (int column = 0; column < 17 && made < 12 * rows; column += 1 + row % 2, ++made)
            page.join(at(column, row), 2, at(column + 3, row), 2);
}

void BM_SideLinePageRepaint(benchmark::State& state) {
    SideLinePage page;
    joinGrid(page);
    page.paint();
    for (auto _ : state)
        page.paint();
    state.counters["lines"] = page.diagram->LinkCount();
    state.counters["blocks"] = page.diagram->BlockCount();
}
BENCHMARK(BM_SideLinePageRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page painted in its window, to the presented frame; with more
// rows the page runs on below the window, and the lines the window shows
// still hop over every earlier line they cross.
void BM_SideLineWindowRepaint(benchmark::State& state) {
    SideLinePage page(int(state.range(0)));
    joinGrid(page);
    page.frames->FirstFrame();
    for (auto _ : state)
        if (!page.frames->Presents(state, [&] { page.diagram->Invalidate(); })) break;
    state.counters["lines"] = page.diagram->LinkCount();
}
BENCHMARK(BM_SideLineWindowRepaint)->Arg(10)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole page painted at once into a bitmap of the window's size, zoomed
// out until it fits: every line is drawn, with its hops.
void BM_SideLineWholePagePaint(benchmark::State& state) {
    const int rows = int(state.range(0));
    SideLinePage page(rows);
    joinGrid(page);
    page.diagram->SetZoom(std::min(100, 100 * 10 / rows));
    page.paint();
    for (auto _ : state)
        page.paint();
    state.counters["lines"] = page.diagram->LinkCount();
}
BENCHMARK(BM_SideLineWholePagePaint)
    ->Arg(10)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same page without hops, to see what the crossings cost.
void BM_SideLinePageRepaintNoHops(benchmark::State& state) {
    SideLinePage page;
    joinGrid(page);
    page.diagram->SetShowCrossIndicators(false);
    page.paint();
    for (auto _ : state)
        page.paint();
}
BENCHMARK(BM_SideLinePageRepaintNoHops)->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 side lines from the four sides of one block in the middle of the page
// to the other blocks.
struct HubPage : SideLinePage {
    TDiagramBlock* hub;
    TPoint grab;
    HubPage() {
        hub = blocks[110];
        for (int k = 0; k < 300; ++k) {
            size_t other = size_t(k * 37 % 200);
            if (blocks[other] == hub) other = (other + 1) % 200;
            join(hub, k % 4, blocks[other], (k + 2) % 4);
        }
        hub->SetSelected(true);
        const TRect r = hub->BlockRect();
        grab = diagram->CanvasToClient(Point(r.Left + 18, r.Top + 20));
        frames->FirstFrame();
    }
    void press() { diagram->MouseDown(mbLeft, TShiftState{ssLeft}, grab.X, grab.Y); }
    void move(int dx, int dy) { diagram->MouseMove(TShiftState{ssLeft}, grab.X + dx, grab.Y + dy); }
    void release(int dx, int dy) {
        diagram->MouseUp(mbLeft, TShiftState{}, grab.X + dx, grab.Y + dy);
    }
};

// The release's own work: the move applied, every line re-routed, the undo
// snapshot taken; the frame it asks for is painted afterwards, untimed.
// With frame: the release to the presented frame of the page, as the user
// waits for it. The press and the moves, and their frames, are untimed.
void hubMoveRelease(benchmark::State& state, bool frame) {
    HubPage page;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int d = ++i % 2 ? 16 : -16;
        page.press();
        page.move(d / 2, d / 2);
        page.move(d, d);
        TFrameWatch::Settle(5);
        state.ResumeTiming();
        if (frame) {
            if (!page.frames->Presents(state, [&] { page.release(d, d); })) break;
        } else {
            page.release(d, d);
        }
    }
    state.counters["lines"] = page.diagram->LinkCount();
}
void BM_HubMoveRelease(benchmark::State& state) {
    hubMoveRelease(state, false);
}
BENCHMARK(BM_HubMoveRelease)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_HubMoveReleaseRepaint(benchmark::State& state) {
    hubMoveRelease(state, true);
}
BENCHMARK(BM_HubMoveReleaseRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The re-routing alone: the block moves in code and its 300 lines follow.
void BM_HubLinesFollow(benchmark::State& state) {
    HubPage page;
    int i = 0;
    for (auto _ : state) {
        const int d = ++i % 2 ? 16 : -16;
        page.hub->SetBounds(page.hub->Left() + d, page.hub->Top() + d, page.hub->Width(),
                            page.hub->Height());
    }
}
BENCHMARK(BM_HubLinesFollow)->Unit(benchmark::kMillisecond);

// The undo snapshot of the whole page that every release takes.
void BM_HubUndoSnapshot(benchmark::State& state) {
    HubPage page;
    for (auto _ : state)
        page.diagram->PushUndoState("move");
}
BENCHMARK(BM_HubUndoSnapshot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv);
}

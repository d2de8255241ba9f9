// Moving 10 of the controls of a comic page (7 picture panels, 30 bubbles)
// by mouse at zoom 100 on a 1200 x 900 canvas placed in a shown window: one
// move step (erase and draw the outlines on the window) and the release
// (apply, undo snapshot, repaint), each with the frame it asks for
// presented. Timed by the wall clock; run under xvfb-run (scripts/bench
// does) to present on a display.
#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "FramePresented.h"
#include "ComicPage.h"
#include "diagram/Diagram.h"
#include "platform/QtControl.h"

namespace {

// The mouse handlers, reachable from here.
struct TBenchDiagram : TDiagram {
    using TDiagram::MouseDown;
    using TDiagram::MouseMove;
    using TDiagram::MouseUp;
};

struct MoveFixture {
    TComponent form;
    TBenchDiagram* diagram = form.CreateComponent<TBenchDiagram>();
    QWidget host;
    TPoint grab;
    std::unique_ptr<TFrameWatch> frames;

    MoveFixture() {
        TControlAccess::Widget(*diagram)->setParent(&host);
        frames = std::make_unique<TFrameWatch>(TControlAccess::Widget(*diagram));
        diagram->SetBounds(0, 0, 1200, 900);
        host.resize(1200, 900);
        host.show();
        BuildComicPage(*diagram, [this] {
            return static_cast<TDiagramBlock*>(
                diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
        });
        // Three panels and seven bubbles.
        for (int i : {0, 1, 4, 7, 8, 9, 13, 20, 27, 36})
            diagram->GetDControl(i)->SetSelected(true);
        TRect r = static_cast<TCustomDiagramBlock*>(diagram->GetDControl(36))->BlockRect();
        grab = diagram->CanvasToClient(Point(r.Left + 20, r.Top + 20));
        frames->FirstFrame();
    }
    ~MoveFixture() { form.DestroyComponents(); }
    void press() { diagram->MouseDown(mbLeft, TShiftState{ssLeft}, grab.X, grab.Y); }
    void move(int dx, int dy) { diagram->MouseMove(TShiftState{ssLeft}, grab.X + dx, grab.Y + dy); }
    void release(int dx, int dy) {
        diagram->MouseUp(mbLeft, TShiftState{}, grab.X + dx, grab.Y + dy);
    }
};

void BM_MoveStep(benchmark::State& state) {
    MoveFixture f;
    f.press();
    int i = 0;
    for (auto _ : state) {
        ++i;
        if (!f.frames->Presents(state, [&] { f.move(i % 2 ? 13 : 27, i % 2 ? 9 : 3); }))
            break;
    }
    f.release(0, 0);
}
BENCHMARK(BM_MoveStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MoveRelease(benchmark::State& state) {
    MoveFixture f;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int d = ++i % 2 ? 20 : -20;
        f.press();
        f.move(d / 2, d / 2);
        f.move(d, d);
        TFrameWatch::Settle(5);
        state.ResumeTiming();
        if (!f.frames->Presents(state, [&] { f.release(d, d); })) break;
    }
}
BENCHMARK(BM_MoveRelease)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv);
}

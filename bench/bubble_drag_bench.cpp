// Dragging a bubble across a full comic page (7 picture panels, 30 bubbles)
// in Pagefolio's shown window, with real Qt events on the page: one
// mouse-move step of a bubble already on it being dragged to a new place,
// with the frame it asks for presented, by the wall clock. Run under
// xvfb-run (scripts/bench does) to present on a display. (A step of a drag
// from the gallery draws nothing of ours: the window system moves the drag
// picture, and the page only accepts the drop; it is not timed here.)
#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "FramePresented.h"
#include "ComicPage.h"
#include "comic_editor/Bubbles.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"

namespace {

struct PageFixture {
    TForm1 form{GRIMASKA_RESOURCES "/"};
    TDiagram& d = *form.Diagram1;
    QWidget* canvas = form.Diagram1Window;
    TFrameWatch frames{canvas};

    PageFixture() {
        form.resize(1400, 1000);
        form.show();
        BuildComicPage(d, [this] {
            return static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        });
        frames.FirstFrame();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
};

void BM_BubbleDragMoveStep(benchmark::State& state) {
    PageFixture f;
    // The last bubble of the page, grabbed near its centre.
    auto* bubble = static_cast<TCustomDiagramBlock*>(f.d.GetDControl(f.d.DControlCount() - 1));
    const TRect r = bubble->BlockRect();
    const TPoint grab = f.d.CanvasToClient(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    const QPoint at(grab.X, grab.Y);
    f.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    TFrameWatch::Settle(); // the press's own frame, untimed
    int i = 0;
    for (auto _ : state) {
        ++i;
        const QPoint to = at + QPoint(i % 2 ? 13 : 27, i % 2 ? 9 : 3);
        if (!f.frames.Presents(state, [&] { f.mouse(QEvent::MouseMove, to, Qt::LeftButton); }))
            break;
    }
    f.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
}
BENCHMARK(BM_BubbleDragMoveStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv);
}

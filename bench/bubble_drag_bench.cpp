// Dragging a bubble across a full comic page (7 picture panels, 30 bubbles)
// in Pagefolio's window, offscreen, with real Qt events on the page: one
// step of a gallery drag passing over the page, and one mouse-move step of
// a bubble already on it being dragged to a new place, each with the frame
// it asks for presented (the next turn of the event loop), by the wall
// clock.
#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchMain.h"
#include "ComicPage.h"
#include "comic_editor/Bubbles.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"

namespace {

struct PageFixture {
    TForm1 form{GRIMASKA_RESOURCES "/"};
    TDiagram& d = *form.Diagram1;
    QWidget* canvas = form.Diagram1Window;

    PageFixture() {
        form.resize(1400, 1000);
        form.show();
        BuildComicPage(d, [this] {
            return static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        });
        QApplication::processEvents();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
};

void BM_GalleryDragMoveStep(benchmark::State& state) {
    PageFixture f;
    QMimeData mime;
    mime.setData(QString::fromLatin1(kBubbleMimeType), QByteArray("AdvGlowButton9"));
    int i = 0;
    for (auto _ : state) {
        const QPoint at(40 + (i * 17) % 1000, 40 + (i * 11) % 700);
        ++i;
        QDragMoveEvent e(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.canvas, &e);
        benchmark::DoNotOptimize(e.isAccepted());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_GalleryDragMoveStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BubbleDragMoveStep(benchmark::State& state) {
    PageFixture f;
    // The last bubble of the page, grabbed near its centre.
    auto* bubble = static_cast<TCustomDiagramBlock*>(f.d.GetDControl(f.d.DControlCount() - 1));
    const TRect r = bubble->BlockRect();
    const TPoint grab = f.d.CanvasToClient(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    const QPoint at(grab.X, grab.Y);
    f.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    int i = 0;
    for (auto _ : state) {
        ++i;
        f.mouse(QEvent::MouseMove, at + QPoint(i % 2 ? 13 : 27, i % 2 ? 9 : 3), Qt::LeftButton);
        QApplication::processEvents(); // the frame the step asked for
    }
    f.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
}
BENCHMARK(BM_BubbleDragMoveStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunQtBenchmarks<QApplication>(argc, argv);
}

// What a user waits for on a comic page of 7 photographs (1600 x 1200
// JPEGs, each its own, panned and zoomed in their panels) and 30 bubbles in
// Pagefolio's shown window (1400 x 1000), each timed by the wall clock until
// the frame it asks for is presented: opening the saved page with "open",
// one step of the zoom bar, and the mouse press on a bubble that starts a
// drag. Run under xvfb-run (scripts/bench does) to present on a display.
#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <benchmark/benchmark.h>

#include <string>

#include "ComicPage.h"
#include "FramePresented.h"
#include "ScratchFolder.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"

namespace {

struct PhotoPage {
    TForm1 form{GRIMASKA_RESOURCES "/"};
    TDiagram& d = *form.Diagram1;
    TFrameWatch frames{form.Diagram1Window};
    std::string file = (ScratchFolder() / "sept_photos.pgo").string();

    explicit PhotoPage(bool grain = false) {
        form.resize(1400, 1000);
        form.show();
        BuildComicPage(
            d,
            [this] {
                return static_cast<TDiagramBlock*>(
                    d.CreateDControl(TDiagramBlock::StaticClass(), ""));
            },
            true, true, grain);
        for (int i = 0; i < 7; ++i)
            d.GetDControl(i)->SetTag(1); // the editor's panels
        d.SaveToFile(file);
        form.OpenDialog1 = [this](QString& name) {
            name = QString::fromStdString(file);
            return true;
        };
        form.markPageSaved();
        frames.FirstFrame();
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget* canvas = form.Diagram1Window;
        QMouseEvent e(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
};

void BM_OpenPhotoPageToFirstFrame(benchmark::State& state) {
    PhotoPage page(state.range(0) != 0);
    for (auto _ : state)
        if (!page.frames.Presents(state, [&] { page.form.AdvGlowButton16Click(); })) break;
    state.counters["controls"] = page.d.DControlCount();
}
BENCHMARK(BM_OpenPhotoPageToFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Steps of 10 along the bar, up from 100 to 200 and down again: no step
// finds the page at the zoom it was last drawn at.
void BM_ZoomStepOnPhotoPage(benchmark::State& state) {
    PhotoPage page;
    page.form.AdvGlowButton16Click();
    TFrameWatch::Settle();
    int zoom = 100, step = 10;
    for (auto _ : state) {
        if (zoom + step > 200 || zoom + step < 100) step = -step;
        zoom += step;
        if (!page.frames.Presents(state, [&] { page.form.zoomGlobal->setValue(zoom); })) break;
    }
}
BENCHMARK(BM_ZoomStepOnPhotoPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The press on an unselected bubble: it selects the bubble and starts the
// move. Between presses, untimed, the mouse is released where it was
// pressed and the selection dropped.
void BM_PressStartingDragOnPhotoPage(benchmark::State& state) {
    PhotoPage page;
    page.form.AdvGlowButton16Click();
    TFrameWatch::Settle();
    int i = 0;
    for (auto _ : state) {
        auto* bubble = static_cast<TCustomDiagramBlock*>(page.d.GetDControl(7 + i++ % 30));
        const TRect r = bubble->BlockRect();
        const TPoint grab =
            page.d.CanvasToClient(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
        const QPoint at(grab.X, grab.Y);
        if (!page.frames.Presents(
                state, [&] { page.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }))
            break;
        state.PauseTiming();
        page.mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        page.d.UnselectAll();
        // What the release and the unselection left to paint is painted
        // now, so that no press is timed with it.
        page.form.Diagram1Window->repaint();
        TFrameWatch::Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PressStartingDragOnPhotoPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit,
                                             FinalizeDiagramUnit);
}

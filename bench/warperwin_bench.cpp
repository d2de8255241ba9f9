// GrimaskaPhoto's window as the user meets it: one stroke tick (composition
// into the warp map, re-rendering of the brush square, synchronous repaint of
// the dirty rectangle) on a 4000 x 3000 photograph, and the start-up from
// nothing to the first paint with the default picture. Both are timed by the
// wall clock up to the painted frame of the shown window; a run in which the
// view was not painted is reported as an error. The window is shown on the
// display when there is one (run under xvfb-run, as scripts/bench does).
#include "FramePresented.h"
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"
#include "warper/MainUnit.h"
#include "warper/PictureFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir* scratch;

std::unique_ptr<TMainForm> newWindow() {
    auto form = std::make_unique<TMainForm>();
    form->ShowMessage = [](const QString&) {};
    return form;
}

// Shows the window as the program starts it and runs the event loop until
// the view has painted; false when it did not within 5 s.
bool startWindow(TMainForm& form, const TFrameWatch& view) {
    form.show();
    form.FormCreate();
    return view.Present(0);
}

void BM_StrokeTick(benchmark::State& state) {
    const QString big = scratch->filePath(QStringLiteral("big.bmp"));
    if (!QFile::exists(big)) {
        TBitmap32 photo(4000, 3000);
        for (int32_t y = 0; y < 3000; ++y)
            for (int32_t x = 0; x < 4000; ++x)
                photo.SetPixel(x, y, Color32(uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y)));
        SavePictureFile(photo, big.toStdString(), TSaveFormat::Bmp);
    }
    auto form = newWindow();
    TFrameWatch view(form->DstImg->viewport());
    if (!startWindow(*form, view)) {
        state.SkipWithError("the window was never painted");
        return;
    }
    form->OpenImageFile(big);
    form->ToolButtons->button(wtZoom)->click();
    form->SizeBar->setValue(int(state.range(0)));
    form->GaugeMouseUp();
    QApplication::processEvents();
    // A stroke held in the middle of the view, which the timer repeats.
    const QPoint at(form->DstImg->viewport()->width() / 2, form->DstImg->viewport()->height() / 2);
    form->DstImgMouseDown(mbLeft, TShiftState{ssLeft}, at.x(), at.y());
    // Each tick repaints the view before it returns, the frame handed to the
    // window system.
    for (auto _ : state) {
        const int before = view.Paints();
        form->UpdateTimerTimer();
        if (view.Paints() == before) {
            state.SkipWithError("a stroke tick left the view unpainted");
            break;
        }
    }
    form->DstImgMouseUp(mbLeft, {}, at.x(), at.y());
    form.reset();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Grimaska")).clear();
    state.counters["pixels"] = double(state.range(0)) * double(state.range(0));
}
BENCHMARK(BM_StrokeTick)->Arg(100)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StartupToFirstPaint(benchmark::State& state) {
    // Nothing remembered: the default picture opens.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Grimaska")).clear();
    for (auto _ : state) {
        auto form = newWindow();
        auto view = std::make_unique<TFrameWatch>(form->DstImg->viewport());
        const bool painted = startWindow(*form, *view);
        state.PauseTiming();
        view.reset();
        form.reset();
        if (!painted) {
            state.SkipWithError("the window was not shown with its picture painted");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir runtime, config, data, work;
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    scratch = &work;
    return RunWindowBenchmarks<QApplication>(argc, argv, [] {
        // The default picture is looked for in the current folder.
        QDir::setCurrent(QStringLiteral(WARPERWIN_RESOURCES));
    });
}

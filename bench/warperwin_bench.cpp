// GrimaskaPhoto's window as the user meets it: one stroke tick (composition
// into the warp map, re-rendering of the brush square, synchronous repaint of
// the dirty rectangle) on a 4000 x 3000 photograph, and the start-up from
// nothing to the first paint with the default picture. Both are timed by the
// wall clock up to the painted frame of a window shown and exposed; a run in
// which the view was not painted is reported as an error. Qt runs offscreen
// unless the environment names a platform.
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"
#include "warper/MainUnit.h"
#include "warper/PictureFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QSettings>
#include <QWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir* scratch;

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Until the window system exposes the window, a repaint draws nothing.
bool waitUntilExposed(QWidget* window) {
    QElapsedTimer clock;
    clock.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (clock.elapsed() > 5000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::unique_ptr<TMainForm> startWindow() {
    auto form = std::make_unique<TMainForm>();
    form->ShowMessage = [](const QString&) {};
    form->show();
    form->FormCreate();
    return form;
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
    auto form = startWindow();
    if (!waitUntilExposed(form.get())) {
        state.SkipWithError("the window was never exposed");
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
    PaintCounter viewPaints(form->DstImg->viewport());
    for (auto _ : state)
        form->UpdateTimerTimer();
    form->DstImgMouseUp(mbLeft, {}, at.x(), at.y());
    if (viewPaints.paints < state.iterations())
        state.SkipWithError("a stroke tick left the view unpainted");
    form.reset();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Grimaska")).clear();
    state.counters["pixels"] = double(state.range(0)) * double(state.range(0));
}
BENCHMARK(BM_StrokeTick)->Arg(100)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StartupToFirstPaint(benchmark::State& state) {
    // Nothing remembered: the default picture opens.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Grimaska")).clear();
    for (auto _ : state) {
        auto form = startWindow();
        PaintCounter viewPaints(form->DstImg->viewport());
        const bool exposed = waitUntilExposed(form.get());
        form->repaint();
        state.PauseTiming();
        const bool painted = viewPaints.paints > 0;
        form.reset();
        if (!exposed || !painted) {
            state.SkipWithError("the window was not shown with its picture painted");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir runtime, config, data, work;
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    scratch = &work;
    QApplication app(argc, argv);
    // The default picture is looked for in the current folder.
    QDir::setCurrent(QStringLiteral(WARPERWIN_RESOURCES));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

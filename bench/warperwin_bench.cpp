// GrimaskaPhoto's window as the user meets it: one stroke tick (composition
// into the warp map, re-rendering of the brush square, synchronous repaint of
// the dirty rectangle) on a 4000 x 3000 photograph, and the start-up from
// nothing to the first paint with the default picture. Qt runs offscreen.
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
    form->OpenImageFile(big);
    form->ToolButtons->button(wtZoom)->click();
    form->SizeBar->setValue(int(state.range(0)));
    form->GaugeMouseUp();
    QApplication::processEvents();
    // A stroke held in the middle of the view, which the timer repeats.
    const QPoint at(form->DstImg->viewport()->width() / 2, form->DstImg->viewport()->height() / 2);
    form->DstImgMouseDown(mbLeft, TShiftState{ssLeft}, at.x(), at.y());
    for (auto _ : state)
        form->UpdateTimerTimer();
    form->DstImgMouseUp(mbLeft, {}, at.x(), at.y());
    form.reset();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Grimaska")).clear();
    state.counters["pixels"] = double(state.range(0)) * double(state.range(0));
}
BENCHMARK(BM_StrokeTick)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_StartupToFirstPaint(benchmark::State& state) {
    // Nothing remembered: the default picture opens.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Grimaska")).clear();
    for (auto _ : state) {
        auto form = startWindow();
        form->repaint();
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

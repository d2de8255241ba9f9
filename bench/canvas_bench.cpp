// A full repaint of an empty page canvas with all its furniture: background
// gradient, a tiled picture, the dot grid and both rulers, through the
// window's back buffer.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

static void BM_CanvasRepaint(benchmark::State& state) {
    TDiagram d;
    d.SetBounds(0, 0, 1200, 900);
    d.Background()->SetVisible(true);
    d.Background()->Gradient()->SetVisible(true);
    d.Background()->Gradient()->SetStartColor(clWhite);
    d.Background()->Gradient()->SetEndColor(TColor(0xFFC080));
    TBitmap tile(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tile.Canvas()->SetPixel(x, y, TColor(((x * 4) & 0xFF) | (((y * 4) & 0xFF) << 8)));
    d.Background()->Bitmap()->Assign(&tile);
    d.SnapGrid()->SetVisible(true);
    d.TopRuler()->SetVisible(true);
    d.LeftRuler()->SetVisible(true);
    for (auto _ : state)
        d.Repaint();
}
BENCHMARK(BM_CanvasRepaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

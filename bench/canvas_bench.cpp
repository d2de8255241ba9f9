// A full repaint of an empty page canvas with all its furniture: background
// gradient, a tiled picture, the dot grid and both rulers, in a shown
// 1200 x 900 window, timed by the wall clock until the frame is presented.
// Run under xvfb-run (scripts/bench does) to present on a display.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "FramePresented.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/QtControl.h"

static void BM_CanvasRepaint(benchmark::State& state) {
    TComponent form;
    TDiagram& d = *form.CreateComponent<TDiagram>();
    QWidget host;
    QWidget* window = TControlAccess::Widget(d);
    window->setParent(&host);
    d.SetBounds(0, 0, 1200, 900);
    host.resize(1200, 900);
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
    TFrameWatch frames(window);
    host.show();
    frames.FirstFrame();
    for (auto _ : state)
        if (!frames.Presents(state, [&] { d.Invalidate(); })) break;
    form.DestroyComponents();
}
BENCHMARK(BM_CanvasRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return RunWindowBenchmarks<QApplication>(argc, argv);
}

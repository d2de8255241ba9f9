// A page of 8 progressive photographs of 144 MiB of coefficients each
// (8688 x 5792 sampled 4:2:0, as a 50-megapixel camera writes them), opened,
// painted and closed 6 times: on a canvas painted into a bitmap, and in
// Pagefolio's shown window. Each case runs in a process of its own started
// for it (this program again), so that its peak memory (peak_MB, its
// VmHWM: unlike ru_maxrss, not inherited from the process that started it)
// is that of the case alone; open_ms is the mean time from the open to the
// painted page.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "FramePresented.h"
#include "OwnProcess.h"
#include "PictureBombs.h"
#include "ScratchFolder.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"

namespace {

constexpr int kPhotographs = 8;
constexpr int kCycles = 6;
const char* const kChildVariable = "PHOTO_PAGE_MEMORY_CASE";

// The page file, made once by the parent and handed to each child.
std::string photoPage() {
    const std::string name = (ScratchFolder() / "huit_photos.pgo").string();
    TComponent owner;
    auto* diagram = owner.CreateComponent<TDiagram>();
    diagram->SetName("Diagram1");
    for (int i = 0; i < kPhotographs; ++i) {
        // Each its own file, a few pixels apart.
        const std::string photo =
            (ScratchFolder() / ("photo" + std::to_string(i) + ".jpg")).string();
        const std::vector<uint8_t> bytes = HugeProgressiveJpeg(8688 - 16 * i, 5792, 3, true);
        std::ofstream(photo, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        auto* b =
            static_cast<TDiagramBlock*>(diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(20 + (i % 4) * 290, 20 + (i / 4) * 440, 270, 420);
        b->SetDiagram(diagram);
        b->SetTag(1);
        b->SetPictureMode(pmScaled);
        b->SetScale(5);
        b->Picture()->LoadFromFile(photo);
    }
    diagram->SaveToFile(name);
    owner.DestroyComponents();
    return name;
}

// The child's work: the page opened and painted kCycles times, each time
// closed after. Returns the mean open time in milliseconds, < 0 on failure.
double openPaintClose(const std::string& page, bool window) {
    double total = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        QElapsedTimer clock;
        if (window) {
            TForm1 form{GRIMASKA_RESOURCES "/"};
            form.resize(1400, 1000);
            form.show();
            TFrameWatch frames{form.Diagram1Window};
            if (!frames.FirstFrame()) return -1;
            form.OpenDialog1 = [&](QString& name) {
                name = QString::fromStdString(page);
                return true;
            };
            clock.start();
            const int before = frames.Paints();
            form.AdvGlowButton16Click();
            if (!frames.Present(before)) return -1;
            total += double(clock.nsecsElapsed()) / 1e6;
            form.markPageSaved();
        } else {
            TComponent owner;
            auto* diagram = owner.CreateComponent<TDiagram>();
            diagram->SetName("Diagram1");
            clock.start();
            diagram->LoadFromFile(page);
            TBitmap screen(1400, 1000);
            diagram->PaintTo(*screen.Canvas(), ptScreen);
            total += double(clock.nsecsElapsed()) / 1e6;
            owner.DestroyComponents();
        }
    }
    return total / kCycles;
}

int runChild(int argc, char** argv, const char* which) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InitializeDiagramUnit();
    double ms = -1;
    try {
        ms = openPaintClose(argv[argc - 1], which[0] == 'w');
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::printf("%.1f %.1f\n", ms, double(PeakResidentBytes()) / (1 << 20));
    std::fflush(stdout);
    // The figure is the peak; what the end frees is of no interest.
    _exit(ms < 0 ? 1 : 0);
}

void BM_PhotoPageOpenedPaintedClosed(benchmark::State& state) {
    static const std::string page = photoPage();
    const char* which = state.range(0) ? "window" : "canvas";
    for (auto _ : state) {
        std::string reply;
        const bool ended =
            RunThisProgramAgain({page}, std::string(kChildVariable) + "=" + which, reply);
        double ms = 0, peak = 0;
        if (!ended || std::sscanf(reply.c_str(), "%lf %lf", &ms, &peak) != 2) {
            state.SkipWithError("the case's process failed");
            break;
        }
        state.counters["peak_MB"] = peak;
        state.counters["open_ms"] = ms;
    }
}
BENCHMARK(BM_PhotoPageOpenedPaintedClosed)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (const char* which = std::getenv(kChildVariable)) return runChild(argc, argv, which);
    return RunQtBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit, FinalizeDiagramUnit);
}

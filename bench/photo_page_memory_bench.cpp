// A page of 8 progressive photographs of 144 MiB of coefficients each
// (8688 x 5792 sampled 4:2:0, as a 50-megapixel camera writes them), opened,
// painted and closed 6 times in one process: on a canvas painted into a
// bitmap, in a Pagefolio window shown for each opening, and in one shown
// Pagefolio window opening it page after page. Each case runs in a process
// of its own started for it (this program again), so that its peak memory
// (its VmHWM: unlike ru_maxrss, not inherited from the process that started
// it) is that of the case alone: peak_MB over the six openings, peak_N_MB
// after the N-th, so that a peak rising with the openings shows; open_ms is
// the mean time from the open to the painted page.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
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

// Where the page is opened: the case's argument and the word that names
// it to its process.
enum class TWhere { Canvas, WindowEach, OneWindow };
const char* const kWhereWords[] = {"canvas", "windows", "window"};

// A shown window, ready to open the page as its "Ouvrir" button does.
struct TShownForm {
    TForm1 form{GRIMASKA_RESOURCES "/"};
    TFrameWatch frames{form.Diagram1Window};
    bool shown = false;

    explicit TShownForm(const std::string& page) {
        form.resize(1400, 1000);
        form.show();
        shown = frames.FirstFrame();
        form.OpenDialog1 = [page](QString& name) {
            name = QString::fromStdString(page);
            return true;
        };
    }
    // The page opened and its frame presented; false when none came.
    bool open() {
        const int before = frames.Paints();
        form.AdvGlowButton16Click();
        const bool presented = frames.Present(before);
        form.markPageSaved();
        return presented;
    }
};

// The child's work: the page opened and painted kCycles times, each time
// closed after (by the next opening, in one window). Returns the mean open
// time in milliseconds, < 0 on failure; peaks receives the peak resident
// memory after each opening, in MiB.
double openPaintClose(const std::string& page, TWhere where, std::vector<double>& peaks) {
    double total = 0;
    std::unique_ptr<TShownForm> kept;
    if (where == TWhere::OneWindow) {
        kept = std::make_unique<TShownForm>(page);
        if (!kept->shown) return -1;
    }
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        QElapsedTimer clock;
        if (where == TWhere::Canvas) {
            TComponent owner;
            auto* diagram = owner.CreateComponent<TDiagram>();
            diagram->SetName("Diagram1");
            clock.start();
            diagram->LoadFromFile(page);
            TBitmap screen(1400, 1000);
            diagram->PaintTo(*screen.Canvas(), ptScreen);
            total += double(clock.nsecsElapsed()) / 1e6;
            owner.DestroyComponents();
        } else if (where == TWhere::WindowEach) {
            TShownForm shown(page);
            if (!shown.shown) return -1;
            clock.start();
            if (!shown.open()) return -1;
            total += double(clock.nsecsElapsed()) / 1e6;
        } else {
            clock.start();
            if (!kept->open()) return -1;
            total += double(clock.nsecsElapsed()) / 1e6;
        }
        peaks.push_back(double(PeakResidentBytes()) / (1 << 20));
    }
    return total / kCycles;
}

int runChild(int argc, char** argv, const std::string& word) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InitializeDiagramUnit();
    const auto at = std::find(std::begin(kWhereWords), std::end(kWhereWords), word);
    const TWhere where = TWhere(at - std::begin(kWhereWords));
    double ms = -1;
    std::vector<double> peaks;
    try {
        if (at != std::end(kWhereWords)) ms = openPaintClose(argv[argc - 1], where, peaks);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    std::printf("%.1f", ms);
    for (double peak : peaks)
        std::printf(" %.1f", peak);
    std::printf("\n");
    std::fflush(stdout);
    // The figures are the peaks; what the end frees is of no interest.
    _exit(ms < 0 ? 1 : 0);
}

void BM_PhotoPageOpenedPaintedClosed(benchmark::State& state) {
    static const std::string page = photoPage();
    const char* which = kWhereWords[state.range(0)];
    state.SetLabel(which);
    for (auto _ : state) {
        std::string reply;
        const bool ended =
            RunThisProgramAgain({page}, std::string(kChildVariable) + "=" + which, reply);
        std::istringstream words(reply);
        double ms = 0;
        std::vector<double> peaks;
        words >> ms;
        for (double peak; words >> peak;)
            peaks.push_back(peak);
        if (!ended || peaks.size() != size_t(kCycles)) {
            state.SkipWithError("the case's process failed");
            break;
        }
        state.counters["peak_MB"] = *std::max_element(peaks.begin(), peaks.end());
        for (int n = 0; n < kCycles; ++n)
            state.counters["peak_" + std::to_string(n + 1) + "_MB"] = peaks[size_t(n)];
        state.counters["open_ms"] = ms;
    }
}
BENCHMARK(BM_PhotoPageOpenedPaintedClosed)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (const char* word = std::getenv(kChildVariable)) return runChild(argc, argv, word);
    return RunQtBenchmarks<QApplication>(argc, argv, InitializeDiagramUnit, FinalizeDiagramUnit);
}

// Hot paths of the warper: one brush application with its re-rendering, the
// full-frame remap with each inner loop this processor has (beside OpenCV's
// nearest-neighbour remap when available),
// and one mesh snapshot written and read. Everything on one thread.
#include "ScratchFolder.h"
#include "warper/RemapRows.h"
#include "warper/WarpTools.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef GRIMASKA_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

TBitmap32 Photograph(int32_t w, int32_t h) {
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = Color32(uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y));
    }
    return b;
}

// A smooth warp of a few pixels everywhere, as after many strokes.
void FillWaves(TVectorMap& map) {
    for (int32_t y = 0; y < map.Height(); ++y)
        for (int32_t x = 0; x < map.Width(); ++x)
            map.SetVectorAt(x, y,
                            {FloatToFixed(6.0f * std::sin(y * 0.01f)),
                             FloatToFixed(-4.0f * std::cos(x * 0.013f))});
}

void BM_ApplyBrush(benchmark::State& state) {
    TWarpSession session;
    session.SetPicture(Photograph(4000, 3000));
    FillWaves(session.Warp().VectorMap());
    session.SetBrushGauges(50, 0, 12);
    session.Size = int(state.range(0));
    session.Tool = wtMove;
    session.BrushChanged();
    TBitmap32 view;
    view.Assign(&session.OriginalImage());
    session.SelectBrushMesh(true, false);
    const TPoint a = session.BrushOrigin({2000, 1500}), b = session.BrushOrigin({2012, 1506});
    session.BeginStroke(a);
    bool flip = false;
    for (auto _ : state) {
        session.ApplyBrush(flip ? a : b, view);
        flip = !flip;
    }
    benchmark::DoNotOptimize(view.Bits());
}
BENCHMARK(BM_ApplyBrush)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// The full-frame remap with one inner loop forced; a loop this processor
// lacks is reported as skipped.
void BM_TransformBitmap(benchmark::State& state, RemapRowsPath loop) {
    const RemapRowsPath chosen = CurrentRemapRowsPath();
    if (!UseRemapRowsPath(loop)) {
        state.SkipWithError("this processor lacks the loop");
        return;
    }
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    TWarpSession session;
    session.SetPicture(Photograph(w, h));
    FillWaves(session.Warp().VectorMap());
    TBitmap32 view;
    view.Assign(&session.OriginalImage());
    for (auto _ : state)
        TransformBitmap(view, session.OriginalImage(), session.Warp());
    benchmark::DoNotOptimize(view.Bits());
    UseRemapRowsPath(chosen);
}

// 12, 24 and 48 megapixels.
void FrameSizes(benchmark::internal::Benchmark* b) {
    b->Args({4000, 3000})->Args({6000, 4000})->Args({8000, 6000})->Unit(benchmark::kMillisecond);
}
constexpr const char* kFrameSizes[] = {"4000/3000", "6000/4000", "8000/6000"};

std::string LoopBenchmark(RemapRowsPath loop) {
    return std::string("BM_TransformBitmap/") + RemapRowsPathName(loop);
}

#ifdef GRIMASKA_BENCH_OPENCV
void BM_OpenCVRemap(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    cv::setNumThreads(1);
    TBitmap32 photo = Photograph(w, h);
    cv::Mat src(h, w, CV_8UC4, photo.Bits());
    cv::Mat dst(h, w, CV_8UC4, cv::Scalar::all(0));
    cv::Mat mapX(h, w, CV_32FC1), mapY(h, w, CV_32FC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            mapX.at<float>(y, x) = float(x) + 6.0f * std::sin(y * 0.01f);
            mapY.at<float>(y, x) = float(y) - 4.0f * std::cos(x * 0.013f);
        }
    cv::Mat map16, mapFrac;
    cv::convertMaps(mapX, mapY, map16, mapFrac, CV_16SC2, true);
    for (auto _ : state)
        cv::remap(src, dst, map16, cv::Mat(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
    benchmark::DoNotOptimize(dst.data);
}
BENCHMARK(BM_OpenCVRemap)->Apply(FrameSizes);
#endif

std::string SnapshotFile() {
    return (ScratchFolder() / "mesh.msh").string();
}

void BM_MeshSave(benchmark::State& state) {
    TVectorMap map;
    map.SetSize(4000, 3000);
    FillWaves(map);
    for (auto _ : state)
        map.SaveToFile(SnapshotFile());
}
BENCHMARK(BM_MeshSave)->Unit(benchmark::kMillisecond);

void BM_MeshLoad(benchmark::State& state) {
    TVectorMap map;
    map.SetSize(4000, 3000);
    FillWaves(map);
    map.SaveToFile(SnapshotFile());
    for (auto _ : state)
        map.LoadFromFile(SnapshotFile());
    std::filesystem::remove(SnapshotFile());
}
BENCHMARK(BM_MeshLoad)->Unit(benchmark::kMillisecond);

// Keeps each run's time so the remap can be set against OpenCV's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // One time per benchmark: its run, or the median of its repetitions.
        for (const Run& run : runs)
            if (!run.error_occurred &&
                (run.aggregate_name.empty() || run.aggregate_name == "median"))
                times[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> times; // real, CPU
};

} // namespace

int main(int argc, char** argv) {
    // By default every benchmark runs three times, the runs in random order:
    // a drift of the machine's load then falls on OpenCV's remap and on ours
    // alike, and the ratios use the medians. Flags given on the command line
    // come later and win.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char repetitions[] = "--benchmark_repetitions=3";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, {interleave, repetitions});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    for (RemapRowsPath loop : kRemapRowsPaths)
        benchmark::RegisterBenchmark(LoopBenchmark(loop).c_str(), BM_TransformBitmap, loop)
            ->Apply(FrameSizes);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // On CPU time, which a loaded machine disturbs less than the wall clock.
    std::printf("remap loop chosen for this processor: %s\n",
                RemapRowsPathName(CurrentRemapRowsPath()));
    for (const char* size : kFrameSizes) {
        auto theirs = reporter.times.find(std::string("BM_OpenCVRemap/") + size);
        const char* fastest = nullptr;
        double best = 0;
        for (RemapRowsPath loop : kRemapRowsPaths) {
            auto ours = reporter.times.find(LoopBenchmark(loop) + "/" + size);
            if (ours == reporter.times.end()) continue;
            const double cpu = ours->second.second;
            if (!fastest || cpu < best) fastest = RemapRowsPathName(loop), best = cpu;
            if (theirs != reporter.times.end())
                std::printf("full remap %s, loop %-6s: %.2f ms CPU, / OpenCV %.2f ms = %.3f\n",
                            size, RemapRowsPathName(loop), cpu, theirs->second.second,
                            cpu / theirs->second.second);
            else
                std::printf("full remap %s, loop %-6s: %.2f ms CPU\n", size,
                            RemapRowsPathName(loop), cpu);
        }
        if (fastest)
            std::printf("full remap %s: fastest loop measured %s, chosen %s\n", size, fastest,
                        RemapRowsPathName(CurrentRemapRowsPath()));
    }
    benchmark::Shutdown();
    return 0;
}

#pragma once
// The body of a benchmark program that needs a Qt application: offscreen
// unless the environment names a platform, with optional steps run once the
// application exists and after the last benchmark.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

template <class App>
int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& start = {},
                    const std::function<void()>& finish = {}) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    App app(argc, argv);
    if (start) start();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish) finish();
    return 0;
}

#pragma once
// The body of a benchmark program that needs a Qt application: offscreen
// unless the environment names a platform, with optional steps run once the
// application exists and after the last benchmark. A program that shows
// windows uses RunWindowBenchmarks, below, so that they reach a display.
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

// The body of a window benchmark program: the display's platform when a
// display is given, offscreen otherwise; the platform used is reported.
template <class App>
int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& start = {},
                        const std::function<void()>& finish = {}) {
    if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    return RunQtBenchmarks<App>(
        argc, argv,
        [&] {
            benchmark::AddCustomContext("qt_platform", App::platformName().toStdString());
            if (start) start();
        },
        finish);
}

// Pagefolio's start-up as the user meets it: the real program started as a
// process, timed until its window has painted for the first time (ribbon,
// the font list drawn in its fonts, the empty page). Needs a display: run
// under xvfb-run (scripts/bench does).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

void BM_PagefolioStartupToFirstPaint(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAGEFOLIO_QUIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    double reported = 0;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(PAGEFOLIO_PROGRAM), {});
        QByteArray out;
        while (!out.contains("first paint") && program.waitForReadyRead(10000))
            out += program.readAllStandardOutput();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!out.contains("first paint")) {
            state.SkipWithError("Pagefolio did not paint");
            break;
        }
        state.PauseTiming();
        reported += out.mid(out.indexOf("after ") + 6).split(' ').first().toDouble();
        program.waitForFinished(10000);
        state.ResumeTiming();
    }
    state.counters["in_process_ms"] =
        benchmark::Counter(reported, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PagefolioStartupToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

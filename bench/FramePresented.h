#pragma once
// Timing to the frame a user sees: the window benchmarks run on the display
// when there is one (RunWindowBenchmarks; xvfb-run gives one, as scripts/bench
// does), and a step counts as done when the event loop has painted the
// watched window and handed the frame to the window system.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

// Counts the paints a widget receives.
class TFrameWatch : public QObject {
public:
    explicit TFrameWatch(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    ~TFrameWatch() override {
        if (watched_) watched_->removeEventFilter(this);
    }
    int Paints() const { return paints_; }

    // Runs the event loop until the watched widget has painted since the
    // count paintsBefore was taken (the paint may already have happened
    // inside the step) and nothing more is waiting, so the frame the step
    // asked for is on the screen. False when no frame came within 5 s.
    bool Present(int paintsBefore) const {
        QElapsedTimer waited;
        waited.start();
        QApplication::processEvents();
        while (paints_ == paintsBefore) {
            if (waited.elapsed() > 5000) return false;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        QApplication::processEvents();
        return true;
    }

    // Untimed, once the window is shown: the event loop runs until the
    // watched widget's first frame (the watch made before it), then one more
    // whole frame, and whatever follows. The first frames handed to the
    // window system bear one-off costs (its buffers made and attached) that
    // no later repaint of the shown window pays. False when a frame did not
    // come within 5 s.
    bool FirstFrame() const {
        bool painted = Present(0);
        if (painted && watched_) {
            const int before = paints_;
            watched_->update();
            painted = Present(before);
        }
        Settle();
        return painted;
    }

    // Runs step and Present: the step with the frame it asks for. False, and
    // the benchmark ended with an error, when no frame came.
    template <class Step> bool Presents(benchmark::State& state, Step step) const {
        const int before = paints_;
        step();
        if (Present(before)) return true;
        state.SkipWithError("no frame was painted");
        return false;
    }

    // Lets whatever is waiting (paints, timers due soon) run, untimed.
    static void Settle(int milliseconds = 50) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == watched_ && event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    QPointer<QWidget> watched_; // the window may go first
    int paints_ = 0;
};

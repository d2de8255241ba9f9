/*
 * Each call to GetTickCount or Sleep first checks for a function installed by SetTickSource and
 * uses it when one is set. Otherwise it reads steady_clock or sleeps the thread.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace {
// These are function-local statics, so they exist on first use whatever order static
// initialisation runs in.
std::function<uint32_t()>& tickSource() {
    static std::function<uint32_t()> f;
    return f;
}
std::function<void(uint32_t)>& sleepSink() {
    static std::function<void(uint32_t)> f;
    return f;
}
} // namespace

uint32_t GetTickCount() {
    if (tickSource()) return tickSource()();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(uint32_t ms) {
    if (sleepSink()) return sleepSink()(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetTickSource(std::function<uint32_t()> tick, std::function<void(uint32_t)> sleep) {
    tickSource() = std::move(tick);
    sleepSink() = std::move(sleep);
}

#pragma once
// A millisecond clock and a sleep that tests can replace, so that animated
// steps (smooth scrolling) run without waiting and are checked exactly.
#include <cstdint>
#include <functional>

// Milliseconds since an arbitrary start; wraps like the system's tick count.
uint32_t GetTickCount();
// Blocks the calling thread for ms milliseconds.
void Sleep(uint32_t ms);

// Replaces the clock and the sleep; an empty function restores the system's.
void SetTickSource(std::function<uint32_t()> tick, std::function<void(uint32_t)> sleep);

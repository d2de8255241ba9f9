#pragma once
// Runs a step when the scope ends, on every way out (return or exception).
// An exception already travelling is what the caller needs to see: a second
// one thrown by the step while unwinding is dropped.
#include <exception>
#include <utility>

template <class F> class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() noexcept(false) {
        if (!armed_) return;
        if (std::uncaught_exceptions() == unwinding_) {
            f_();
            return;
        }
        try {
            f_();
        } catch (...) {
        }
    }
    // The step will not run.
    void Release() { armed_ = false; }

private:
    F f_;
    int unwinding_ = std::uncaught_exceptions();
    bool armed_ = true;
};

// Runs body, then close by an ordinary call on every way out of body: a
// close that tells handlers ends its operation at one point, never from a
// destructor, and what it throws reaches the caller. The first exception
// goes on; one that close throws after body threw is dropped.
template <class Body, class Close> void RunThenClose(Body&& body, Close&& close) {
    std::exception_ptr first;
    try {
        body();
    } catch (...) {
        first = std::current_exception();
    }
    if (!first) {
        close();
        return;
    }
    try {
        close();
    } catch (...) {
    }
    std::rethrow_exception(first);
}

// Sets a value for the scope and puts the old one back on every way out.
template <class T> class TemporaryChange {
public:
    TemporaryChange(T& target, T value) : target_(target), old_(std::move(target)) {
        target_ = std::move(value);
    }
    TemporaryChange(const TemporaryChange&) = delete;
    TemporaryChange& operator=(const TemporaryChange&) = delete;
    ~TemporaryChange() { target_ = std::move(old_); }

private:
    T& target_;
    T old_;
};

#pragma once
// Runs a function when the scope ends, by any path: the one way to put state
// back after a step that may raise.
#include <utility>

template <class F> class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

// Sets a variable for the scope and puts its old value back at the end.
template <class T> class TemporaryChange {
public:
    TemporaryChange(T& variable, T value) : variable_(variable), old_(std::move(variable)) {
        variable_ = std::move(value);
    }
    ~TemporaryChange() { variable_ = std::move(old_); }
    TemporaryChange(const TemporaryChange&) = delete;
    TemporaryChange& operator=(const TemporaryChange&) = delete;

private:
    T& variable_;
    T old_;
};

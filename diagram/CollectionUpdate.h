#pragma once
// Runs a step inside a collection's update bracket.
#include "platform/Components.h"

// The bracket is closed on every way out. Closing notifies the element,
// whose handlers may raise: that must reach the caller, so no destructor
// closes it.
template <class F> void inUpdate(TCollection& c, F step) {
    c.BeginUpdate();
    try {
        step();
    } catch (...) {
        c.EndUpdate();
        throw;
    }
    c.EndUpdate();
}

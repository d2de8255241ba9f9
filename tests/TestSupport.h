#pragma once
// Helpers shared by the test programs.
#include "platform/SysUtils.h"

#include <functional>
#include <string>

// The message of the Exception that f raises, or "(no exception)".
inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message;
    }
    return "(no exception)";
}

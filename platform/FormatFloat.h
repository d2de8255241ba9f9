#pragma once
// Picture formatting of numbers as the user interface shows them: French,
// with a decimal comma. In the picture "0" is a digit always written, "#"
// a digit written only when significant, "." the place of the decimal
// separator. Halves round away from zero.
#include <string>

std::string FormatFloat(const std::string& picture, double value);

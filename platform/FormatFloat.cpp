/*
 * Counts the compulsory and optional places in the picture, rounds to the last decimal place, then
 * splits, trims and pads the digit string. For example, "#.##" with 1.5 gives maxFrac 2 and scaled
 * 150, so whole is "1" and frac is "50", trimmed to "5", and the result is "1,5".
 */
#include "platform/FormatFloat.h"

#include <cmath>
#include <cstdio>

std::string FormatFloat(const std::string& picture, double value) {
    const size_t dot = picture.find('.');
    const std::string intPart = picture.substr(0, dot);
    const std::string fracPart = dot == std::string::npos ? "" : picture.substr(dot + 1);
    int minInt = 0;
    for (char c : intPart)
        if (c == '0') ++minInt;
    int minFrac = 0, maxFrac = 0;
    for (char c : fracPart) {
        // minFrac reaches the last '0', so in "#0" both places are compulsory.
        if (c == '0')
            minFrac = ++maxFrac;
        else if (c == '#')
            ++maxFrac;
    }
    // Round half away from zero at the last place shown.
    const double scale = std::pow(10.0, maxFrac);
    double scaled = std::round(std::fabs(value) * scale);
    const bool negative = value < 0 && scaled != 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", scaled);
    std::string digits = buf;
    if (int(digits.size()) <= maxFrac) digits.insert(0, maxFrac + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - maxFrac);
    std::string frac = digits.substr(digits.size() - maxFrac);
    while (int(frac.size()) > minFrac && frac.back() == '0')
        frac.pop_back();
    // A zero integer part is dropped when the picture has no '0' before the point. So "#.##" with
    // 0.5 gives ",5", and "#" with 0 ends up as the "0" below.
    if (whole == "0" && minInt == 0) whole.clear();
    if (int(whole.size()) < minInt) whole.insert(0, minInt - whole.size(), '0');
    std::string out = negative ? "-" : "";
    out += whole;
    if (!frac.empty()) out += "," + frac;
    if (out.empty() || out == "-") out = "0";
    return out;
}

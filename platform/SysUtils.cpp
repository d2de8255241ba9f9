#include "platform/SysUtils.h"

#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

int64_t Round(long double x) {
    // The current rounding mode, which is to-nearest-even unless someone
    // changed it; the original relied on the same. llrintl rounds straight to
    // an integer, without nearbyintl's saving and restoring of the floating
    // point state, which painting (a few rounds per point) feels.
    return static_cast<int64_t>(std::llrintl(x));
}

int64_t Trunc(long double x) { return static_cast<int64_t>(std::truncl(x)); }

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return -1;
    int64_t p = static_cast<int64_t>(a) * b;
    // Round half away from zero on the magnitude, then restore the sign.
    bool negative = (p < 0) != (c < 0);
    uint64_t up = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
    uint64_t uc = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    uint64_t q = (up + uc / 2) / uc;
    if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + (negative ? 1u : 0u))
        return -1;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

static char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
static char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

std::string UpperCase(std::string s) {
    for (char& c : s)
        c = asciiUpper(c);
    return s;
}

std::string LowerCase(std::string s) {
    for (char& c : s)
        c = asciiLower(c);
    return s;
}

#pragma once
// Number conversions with the original's rounding rules, and the base
// exception every failure travels as.
#include <cstdint>
#include <exception>
#include <string>

// Nearest integer, halves to the even neighbour (the processor's default mode).
int64_t Round(long double x);
// Toward zero.
int64_t Trunc(long double x);
// a * b / c with a 64-bit intermediate, rounded to nearest (halves away from
// zero); -1 when c is 0 or the result does not fit 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// Index outside a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A text that does not hold the number or identifier asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that could not be created, written or read.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string IntToStr(int64_t v);
// ASCII case-insensitive comparison, as identifiers are compared.
bool SameText(const std::string& a, const std::string& b);
std::string UpperCase(std::string s);
std::string LowerCase(std::string s);

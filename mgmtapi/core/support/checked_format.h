// printf-style formatting of texts that come from outside (the message
// catalogue). Arguments travel with their types; a conversion whose argument
// is missing or of another type is written out as it stands, %n and %p are
// never honoured, and widths and precisions are bounded.
//
// Each conversion takes the next argument, even when it is written out (a
// wrong kind, %n, %p, a '*' field), so later arguments stay in step; a
// positional form (%1$s) and an unknown conversion take none. Length
// modifiers are accepted and ignored; widths and precisions are clamped to
// 1024; flags a conversion does not define are dropped.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

struct fmt_arg {
    enum kind_t { INT, UINT, DOUBLE, TEXT } kind;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    const char *s = nullptr;

    fmt_arg(int v) : kind(INT), i(v) {}
    fmt_arg(long v) : kind(INT), i(v) {}
    fmt_arg(long long v) : kind(INT), i(v) {}
    fmt_arg(unsigned v) : kind(UINT), u(v) {}
    fmt_arg(unsigned long v) : kind(UINT), u(v) {}
    fmt_arg(unsigned long long v) : kind(UINT), u(v) {}
    fmt_arg(double v) : kind(DOUBLE), d(v) {}
    fmt_arg(const char *v) : kind(TEXT), s(v) {}
    fmt_arg(const std::string &v) : kind(TEXT), s(v.c_str()) {}
};

using fmt_args = std::initializer_list<fmt_arg>;

std::string format_checked(const char *format, const fmt_arg *args, size_t count);
inline std::string format_checked(const char *format, fmt_args args) {
    return format_checked(format, args.begin(), args.size());
}

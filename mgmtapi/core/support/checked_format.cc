#include "mgmtapi/core/support/checked_format.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Bounds what a hostile format can ask for.
constexpr int kMaxField = 1024;

enum flag_bit { F_MINUS = 1, F_PLUS = 2, F_SPACE = 4, F_HASH = 8, F_ZERO = 16, F_GROUP = 32 };

struct conversion {
    int flags = 0;
    int width = -1;      // -1: not given
    int precision = -1;  // -1: not given
    char conv = 0;
};

int flag_of(char c) {
    switch (c) {
    case '-': return F_MINUS;
    case '+': return F_PLUS;
    case ' ': return F_SPACE;
    case '#': return F_HASH;
    case '0': return F_ZERO;
    case '\'': return F_GROUP;
    default: return 0;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal field, saturating at kMaxField.
int read_number(const char *&p) {
    int v = 0;
    while (is_digit(*p)) {
        if (v < kMaxField)
            v = v * 10 + (*p - '0');
        ++p;
    }
    return v < kMaxField ? v : kMaxField;
}

void skip_length(const char *&p) {
    if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l'))
        p += 2;
    else if (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'L')
        ++p;
}

bool is_int_conv(char c) { return c == 'd' || c == 'i'; }
bool is_unsigned_conv(char c) {
    return c == 'u' || c == 'o' || c == 'x' || c == 'X' || c == 'c';
}
bool is_float_conv(char c) { return c && std::strchr("eEfFgGaA", c) != nullptr; }

// The flags that are defined for the conversion; the others are dropped so
// the rebuilt spec never reaches undefined behaviour.
int allowed_flags(char c) {
    if (c == 's' || c == 'c')
        return F_MINUS;
    if (is_int_conv(c))
        return F_MINUS | F_PLUS | F_SPACE | F_ZERO | F_GROUP;
    if (c == 'u')
        return F_MINUS | F_ZERO | F_GROUP;
    if (c == 'o' || c == 'x' || c == 'X')
        return F_MINUS | F_HASH | F_ZERO;
    if (c == 'a' || c == 'A' || c == 'e' || c == 'E')
        return F_MINUS | F_PLUS | F_SPACE | F_HASH | F_ZERO;
    return F_MINUS | F_PLUS | F_SPACE | F_HASH | F_ZERO | F_GROUP;  // f F g G
}

std::string build_spec(const conversion &cv, const char *length, char conv) {
    std::string spec = "%";
    int flags = cv.flags & allowed_flags(cv.conv);
    static const char flag_chars[] = "-+ #0'";
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1 << bit))
            spec += flag_chars[bit];
    if (cv.width >= 0)
        spec += std::to_string(cv.width);
    // A precision is defined for every conversion here except c.
    if (cv.precision >= 0 && cv.conv != 'c') {
        spec += '.';
        spec += std::to_string(cv.precision);
    }
    spec += length;
    spec += conv;
    return spec;
}

// Appends one snprintf result sized exactly; false when snprintf fails.
template <typename T>
bool append_formatted(std::string &out, const std::string &spec, T value) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n < 0)
        return false;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    int m = std::snprintf(&out[at], static_cast<size_t>(n) + 1, spec.c_str(), value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (m != n) {
        out.resize(at);
        return false;
    }
    out.resize(at + static_cast<size_t>(n));
    return true;
}

// Formats one conversion with its argument; false when the argument does
// not fit the conversion.
bool format_one(std::string &out, const conversion &cv, const fmt_arg &arg) {
    const char c = cv.conv;
    if (c == 's') {
        if (arg.kind != fmt_arg::TEXT)
            return false;
        return append_formatted(out, build_spec(cv, "", 's'), arg.s ? arg.s : "(null)");
    }
    if (is_float_conv(c)) {
        if (arg.kind != fmt_arg::DOUBLE)
            return false;
        return append_formatted(out, build_spec(cv, "", c), arg.d);
    }
    if (arg.kind != fmt_arg::INT && arg.kind != fmt_arg::UINT)
        return false;
    if (c == 'c') {
        unsigned long long v = arg.kind == fmt_arg::INT
                                   ? static_cast<unsigned long long>(arg.i)
                                   : arg.u;
        return append_formatted(out, build_spec(cv, "", 'c'),
                                static_cast<int>(static_cast<unsigned char>(v)));
    }
    if (is_int_conv(c)) {
        if (arg.kind == fmt_arg::INT)
            return append_formatted(out, build_spec(cv, "ll", c), arg.i);
        if (arg.u <= static_cast<unsigned long long>(LLONG_MAX))
            return append_formatted(out, build_spec(cv, "ll", c),
                                    static_cast<long long>(arg.u));
        // Too large for a signed conversion: print the value, not its wrap.
        return append_formatted(out, build_spec(cv, "ll", 'u'), arg.u);
    }
    unsigned long long v =
        arg.kind == fmt_arg::INT ? static_cast<unsigned long long>(arg.i) : arg.u;
    return append_formatted(out, build_spec(cv, "ll", c), v);
}

}  // namespace

std::string format_checked(const char *format, const fmt_arg *args, size_t count) {
    std::string out;
    if (!format)
        return out;
    size_t next = 0;
    const char *p = format;
    while (*p) {
        if (*p != '%') {
            const char *q = std::strchr(p, '%');
            size_t len = q ? static_cast<size_t>(q - p) : std::strlen(p);
            out.append(p, len);
            p += len;
            continue;
        }
        const char *start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        conversion cv;
        bool literal = false;    // written as it stands
        bool consumes = true;    // takes an argument slot
        // A positional form names its own argument: never ours to follow.
        {
            const char *q = p;
            while (is_digit(*q))
                ++q;
            if (q != p && *q == '$') {
                literal = true;
                consumes = false;
                p = q + 1;
            }
        }
        while (int f = flag_of(*p)) {
            cv.flags |= f;
            ++p;
        }
        if (*p == '*') {
            literal = true;
            ++p;
        }
        if (is_digit(*p))
            cv.width = read_number(p);
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                literal = true;
                ++p;
            }
            cv.precision = is_digit(*p) ? read_number(p) : 0;
        }
        skip_length(p);
        if (*p == '\0') {
            // An unfinished spec at the end of the format.
            out.append(start);
            break;
        }
        cv.conv = *p++;
        const bool known = cv.conv == 's' || is_int_conv(cv.conv) || is_unsigned_conv(cv.conv) ||
                           is_float_conv(cv.conv);
        if (!known) {
            literal = true;
            // %n and %p are conversions and keep the later arguments in step;
            // anything else is not a conversion at all.
            if (cv.conv != 'n' && cv.conv != 'p')
                consumes = false;
        }
        const fmt_arg *arg = nullptr;
        if (consumes && next < count && args)
            arg = &args[next];
        if (consumes && next < count)
            ++next;
        if (literal || !arg || !format_one(out, cv, *arg))
            out.append(start, static_cast<size_t>(p - start));
    }
    return out;
}

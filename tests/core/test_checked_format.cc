/*
 * Checks format_checked against tables of formats, typed arguments and expected texts. Each test
 * hands its rows to check_table, which formats them one by one and reports a mismatch under the
 * row's name. Conversions that fit their argument come out much as printf writes them, while those
 * that do not fit, or are not supported, stay in the output as written. Many rows also check which
 * conversions use up an argument, because that decides what the following conversion receives.
 */
#include "mgmtapi/core/support/checked_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The row owns its arguments, so the pointer passed to format_checked stays valid for the call.
// The format may be null, which gives an empty text.
struct format_case {
    const char *what;
    const char *format;
    std::vector<fmt_arg> args;
    std::string expected;
};

// The argument count goes along with the array, which lets a conversion with no argument left be
// written out instead of reading past the end.
std::string run(const format_case &c) {
    return format_checked(c.format, c.args.data(), c.args.size());
}

void check_table(const std::vector<format_case> &cases) {
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c), c.expected);
    }
}

// Some rows go beyond printf. Length modifiers do not narrow the value, and the largest 64-bit
// unsigned number under %d keeps its digits instead of turning into -1. A null text becomes
// "(null)", which is padded like other text: six characters in a width of 8 get two spaces.
TEST(CheckedFormat, ValidConversionsMatchPrintf) {
    check_table({
        {"plain text", "no conversion", {}, "no conversion"},
        {"int", "%d|%i", {42, -7}, "42|-7"},
        {"width and flags", "[%5d][%-5d][%05d][%+d][% d]", {42, 42, 42, 5, 5},
         "[   42][42   ][00042][+5][ 5]"},
        {"precision on int", "%.3d", {7}, "007"},
        {"length modifiers ignored", "%hhd %hd %ld %lld %zu %jd %td",
         {1, 2, 3L, 4LL, 5u, 6, 7}, "1 2 3 4 5 6 7"},
        {"unsigned", "%u", {3000000000u}, "3000000000"},
        {"unsigned to signed conversion", "%d", {7u}, "7"},
        {"huge unsigned under %d keeps its value", "%d", {18446744073709551615ull},
         "18446744073709551615"},
        {"int under %u", "%u", {12}, "12"},
        {"hex and octal", "%x %X %#x %o %#o", {255, 255, 255, 8, 8}, "ff FF 0xff 10 010"},
        {"char", "%c%c", {65, 98u}, "Ab"},
        {"floating", "%.2f %e %g %E %G %F", {3.14159, 1.5, 0.25, 2.0, 1e20, 1.0},
         "3.14 1.500000e+00 0.25 2.000000E+00 1E+20 1.000000"},
        {"hex floating", "%a", {1.0}, "0x1p+0"},
        {"long double modifier ignored", "%Lf", {0.5}, "0.500000"},
        {"text", "<%s>", {"abc"}, "<abc>"},
        {"text width and precision", "[%5s][%-5s][%.2s]", {"ab", "ab", "abc"},
         "[   ab][ab   ][ab]"},
        {"std::string argument", "%s", {std::string("copy")}, "copy"},
        {"null text", "[%s][%8s]", {static_cast<const char *>(nullptr), static_cast<const char *>(nullptr)},
         "[(null)][  (null)]"},
        {"percent", "100%% sure %d%%", {5}, "100% sure 5%"},
        {"grouping flag", "%'d", {1234}, "1234"},
        {"flags undefined for the conversion are dropped", "[%05s][%#d][%+c]", {"ab", 1, 65},
         "[   ab][1][A]"},
        {"extra arguments unused", "%d", {1, 2, "three"}, "1"},
        {"null format", nullptr, {1}, ""},
    });
}

// A conversion that does not fit its argument is copied with its flags, width and precision, but
// still uses the argument up. In "%d %s" with "a" and "b", %d stays literal and takes "a", so %s
// prints "b".
TEST(CheckedFormat, MismatchedArgumentsAreWrittenLiterally) {
    check_table({
        {"missing argument", "%d and %s", {1}, "1 and %s"},
        {"no arguments at all", "%-5.2f|%s", {}, "%-5.2f|%s"},
        {"text under %d", "%d", {"text"}, "%d"},
        {"int under %s", "%s", {5}, "%s"},
        {"int under %f", "%f", {5}, "%f"},
        {"double under %x", "%08x", {1.5}, "%08x"},
        {"double under %c", "%c", {1.5}, "%c"},
        // The mismatched argument is still consumed, so later ones stay in step.
        {"mismatch keeps alignment", "%d %s", {"a", "b"}, "%d b"},
        {"full spec kept as written", "%-+08.3lld", {"x"}, "%-+08.3lld"},
    });
}

// Whether a refused form uses an argument depends on its kind. %n takes one, so "%n%s" with 1 and
// "x" gives "%nx". Unknown letters and positional forms take none, so "%y%d" with 4 gives "%y4".
TEST(CheckedFormat, UnsafeFormsNeverReadArguments) {
    check_table({
        {"%n", "a%nb", {1}, "a%nb"},
        {"%n variants", "%hhn%ln%lln", {1, 2, 3}, "%hhn%ln%lln"},
        {"%n takes its slot", "%n%s", {1, "x"}, "%nx"},
        {"%p", "%p", {"pointer"}, "%p"},
        {"star width", "%*d", {5, 42}, "%*d"},
        {"star precision", "%.*s", {3, "abcdef"}, "%.*s"},
        {"positional", "%1$s", {"a"}, "%1$s"},
        {"positional takes no slot", "%2$d %s", {"a"}, "%2$d a"},
        {"unknown conversions", "%y %m %q %C %S", {1, 2, 3, 4, 5}, "%y %m %q %C %S"},
        {"unknown takes no slot", "%y%d", {4}, "%y4"},
        {"spaced percent is not %%", "%5%", {}, "%5%"},
    });
}

// When the format ends inside a conversion, the text from the percent sign on is written as it
// stands, even though an argument is available.
TEST(CheckedFormat, EndOfFormatInsideSpec) {
    check_table({
        {"lone percent", "50%", {1}, "50%"},
        {"only percent", "%", {}, "%"},
        {"unfinished spec", "abc%-5.2l", {1}, "abc%-5.2l"},
        {"unfinished after star", "x%*", {1}, "x%*"},
    });
}

// Widths and precisions stop at 1024: the number 1 gets 1023 spaces before it, or 1023 zeros. The
// first width exceeds 64 bits, so its digits must be read without wrapping round to a small
// number.
TEST(CheckedFormat, HugeWidthsAndPrecisionsAreClamped) {
    check_table({
        {"width", "%99999999999999999999d", {1}, std::string(1023, ' ') + "1"},
        {"text width", "%2000s", {"x"}, std::string(1023, ' ') + "x"},
        {"left width", "%-5000d|", {1}, "1" + std::string(1023, ' ') + "|"},
        {"precision", "%.99999d", {1}, std::string(1023, '0') + "1"},
        {"float precision", "%.4096f", {1.0}, "1." + std::string(1024, '0')},
    });
}

}  // namespace

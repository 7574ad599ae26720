// Text helpers shared by the library. Results are new malloc'd texts that the
// caller releases with free(), unless said otherwise.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "mgmtapi/core/sections/list_items.h"

struct free_deleter {
    void operator()(void *p) const;
};
// Owner of a malloc'd text.
using unique_text = std::unique_ptr<char, free_deleter>;
// A malloc'd copy of `s`, or nullptr when memory is exhausted.
char *text_dup(const std::string &s);

// Where `needle` first stands in `text`, or nullptr, as strstr answers:
// without the set-up the C library's strstr makes for a long needle on every
// call, which costs more than searching the short XPaths asked here.
inline const char *find_text(const char *text, std::string_view needle) {
    const size_t at = std::string_view(text).find(needle);
    return at == std::string_view::npos ? nullptr : text + at;
}

// Calls `at(i)` for each character of an XPath at its top level: outside
// its '...' and "..." literals and its predicates (quotes and brackets are
// in neither).
template <typename At>
void xpath_top_level(std::string_view xpath, At at) {
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < xpath.size(); ++i) {
        const char c = xpath[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            at(i);
        }
    }
}

// A copy on the binding heap, or nullptr for no text.
char *ctx_strdup(const char *text);
// Every occurrence of `old_text` replaced, left to right; nullptr when it
// does not occur.
char *str_replace_all(const char *text, const char *old_text, const char *new_text);
// `old_text` replaced inside the keys of a key=value predicate only.
char *str_replace_pairs(const char *text, const char *old_text, const char *new_text);
int dotted_name_equal(const char *candidate, const char *name);
int extension_equal(const char *text, const char *ext);
// Mode bit 1 trims the left, bit 2 the right; neither bit trims both.
enum { TRIM_LEFT = 1, TRIM_RIGHT = 2, TRIM_BOTH = 0 };
void str_trim(char *text, int mode);
int str_ends_with(const char *text, const char *suffix);
int str_has_suffix(const char *text, const char *suffix);
int str_equal_bounded(const char *a, const char *b);
// Formats `format` (one %s) around `text` and releases `text`.
char *realloc_for_list(const char *format, char *text);
char *element_text_next(size_t *offset, const char *name, const char *text);
int xml_child_text_get(const char *xml, const char *name, std::string *content,
                       std::string *root_name);

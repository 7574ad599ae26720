#include "mgmtapi/core/support/value_checks.h"

#include <cctype>
#include <cstring>

#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/strings.h"

namespace {

struct key_limit {
    const char *key;
    const char *element;
    int maximum;
};

const key_limit key_limits[] = {
    {"auth-group-name=", "auth-group-name", 128},
    {"object-name=", "object-name", 128},
    {"auth-domain=", "auth-domain", 64},
    {"membership-id=", "membership-id", 128},
    {"user-id=", "user-id", 128},
    {"name=", "name", 128},
};

}  // namespace

int element_too_long_report(int session_id, const char *element, size_t length, int maximum) {
    mgmt_err_printf(session_id, MGMT_ERR_VALUE,
                    "The element \"%s\" has a length of %zu, which exceeds the maximum length of %d.",
                    element, length, maximum);
    mgmt_err_catalog(session_id, MSG_INVALID_ARGUMENT);
    return -1;
}

namespace {

// The length in bytes of the quoted literal at `value`, or of a concat() of quoted
// literals (the form a value holding a quote takes); false when the value is
// neither, or is not terminated.
bool literal_length(const char *value, size_t *length) {
    if (*value == '\'' || *value == '"') {
        const char *end = std::strchr(value + 1, *value);
        if (end == nullptr) return false;
        *length = static_cast<size_t>(end - (value + 1));
        return true;
    }
    if (std::strncmp(value, "concat(", 7) != 0) return false;
    size_t total = 0;
    const char *p = value + 7;
    for (;;) {
        while (*p == ' ') ++p;
        if (*p != '\'' && *p != '"') return false;
        const char *end = std::strchr(p + 1, *p);
        if (end == nullptr) return false;
        total += static_cast<size_t>(end - (p + 1));
        p = end + 1;
        while (*p == ' ') ++p;
        if (*p == ')') break;
        if (*p != ',') return false;
        ++p;
    }
    *length = total;
    return true;
}

}  // namespace

int xpath_key_length_check(int session_id, const char *xpath, const char *key,
                           const char *element, int maximum) {
    size_t key_length = std::strlen(key);
    for (const char *at = find_text(xpath, key); at != nullptr; at = find_text(at + 1, key)) {
        if (at > xpath) {
            unsigned char before = static_cast<unsigned char>(at[-1]);
            if (std::isalpha(before) || before == '-' || before == '_') continue;  // a longer key
        }
        const char *value = at + key_length;
        while (*value == ' ') ++value;
        size_t length = 0;
        if (!literal_length(value, &length)) continue;
        if (length > static_cast<size_t>(maximum))
            return element_too_long_report(session_id, element, length, maximum);
    }
    return 0;
}

int xpath_key_lengths_check(int session_id, const char *xpath) {
    if (xpath == nullptr) return -1;
    for (const key_limit &row : key_limits)
        if (xpath_key_length_check(session_id, xpath, row.key, row.element, row.maximum) != 0)
            return -1;
    return 0;
}

int xpath_is_auth_group(const char *xpath) {
    if (xpath == nullptr) return 0;
    // "/profile/auth-group-list" or "/profile/abs-auth-group-list" anywhere:
    // each "/" is tested where it stands (an XPath holds few), which costs
    // less than a search for the longer text.
    static const char kList[] = "auth-group-list";
    // The first letters are compared before the rest (most steps differ there).
    for (const char *at = std::strchr(xpath, '/'); at != nullptr; at = std::strchr(at + 1, '/')) {
        if (at[1] != 'p' || std::strncmp(at + 2, "rofile/", 7) != 0) continue;
        const char *list = at + 9;
        if (list[0] == 'a' && list[1] == 'b' && list[2] == 's' && list[3] == '-') list += 4;
        if (list[0] == 'a' && list[1] == 'u' && std::strncmp(list + 2, kList + 2, sizeof kList - 3) == 0) return 1;
    }
    return 0;
}

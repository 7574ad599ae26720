#include "mgmtapi/core/support/value_checks.h"

#include <cctype>
#include <cstring>

#include "mgmtapi/core/support/error_list.h"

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

int xpath_key_length_check(int session_id, const char *xpath, const char *key,
                           const char *element, int maximum) {
    size_t key_length = std::strlen(key);
    for (const char *at = std::strstr(xpath, key); at != nullptr; at = std::strstr(at + 1, key)) {
        if (at > xpath) {
            unsigned char before = static_cast<unsigned char>(at[-1]);
            if (std::isalpha(before) || before == '-' || before == '_') continue;  // a longer key
        }
        const char *value = at + key_length;
        while (*value == ' ') ++value;
        if (*value != '\'' && *value != '"') continue;
        const char *end = std::strchr(value + 1, *value);
        if (end == nullptr) continue;
        size_t length = static_cast<size_t>(end - value - 1);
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
    return xpath != nullptr && (std::strstr(xpath, "/profile/abs-auth-group-list") != nullptr ||
                                std::strstr(xpath, "/profile/auth-group-list") != nullptr);
}

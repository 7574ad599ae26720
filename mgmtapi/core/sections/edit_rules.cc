#include "mgmtapi/core/sections/edit_rules.h"

#include <cstring>

namespace {

const char *const validated_deletes_inside_update[] = {
    "/profile/auth-group-list/auth-group[name='PPTP-Users']",
};

// By the start of the XPath.
const char *const always_updated_prefixes[] = {"/profile/abs-proxy-alarm", "/profile/endpoint-security"};

const char *const updated_after_adding[] = {
    "/profile/system-parameters/transparent-mode",
    "/profile/system-parameters/modem",
};

template <size_t N>
bool equals_any(const char *xpath, const char *const (&rows)[N]) {
    for (const char *row : rows)
        if (std::strcmp(xpath, row) == 0) return true;
    return false;
}

}  // namespace

bool delete_validated_inside_update(const char *xpath) {
    return xpath != nullptr && equals_any(xpath, validated_deletes_inside_update);
}

bool update_or_add_always_updates(const char *xpath) {
    if (xpath == nullptr) return false;
    for (const char *prefix : always_updated_prefixes)
        if (std::strncmp(xpath, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

bool update_or_add_updates_after_adding(const char *xpath) {
    return xpath != nullptr && equals_any(xpath, updated_after_adding);
}

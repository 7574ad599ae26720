#include "mgmtapi/core/sections/guarded_sections.h"

#include <cstring>

#include "mgmtapi/core/support/strings.h"

namespace {

// The sections whose whole deletion is allowed.
const char *const deletable_sections[] = {
    "/profile/abs-dnat-list",
    "/profile/abs-one-to-one-nat-list",
    "/profile/abs-object-list",
};

}  // namespace

bool section_deletable_whole(const char *section_xpath) {
    if (section_xpath == nullptr) return false;
    for (const char *allowed : deletable_sections)
        if (std::strcmp(section_xpath, allowed) == 0) return true;
    return false;
}

bool builtin_update_exempt(const char *xpath) {
    return find_text(xpath, "proxy-action-list/proxy-action") != nullptr ||
           std::strcmp(xpath, "/profile/app-action-list/app-action[name=\"Global\"]") == 0 ||
           std::strcmp(xpath, "/profile/app-action-list/app-action[name='Global']") == 0 ||
           find_text(xpath, "/profile/geolocation-blocking") != nullptr;
}

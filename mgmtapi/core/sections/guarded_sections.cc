#include "mgmtapi/core/sections/guarded_sections.h"

#include <cstring>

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
    return std::strstr(xpath, "proxy-action-list/proxy-action") != nullptr ||
           std::strcmp(xpath, "/profile/app-action-list/app-action[name=\"Global\"]") == 0 ||
           std::strcmp(xpath, "/profile/app-action-list/app-action[name='Global']") == 0 ||
           std::strstr(xpath, "/profile/geolocation-blocking") != nullptr;
}

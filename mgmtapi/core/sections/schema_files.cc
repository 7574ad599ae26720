#include "mgmtapi/core/sections/schema_files.h"

#include <cstring>
#include <utility>

#include "mgmtapi/core/support/strings.h"

namespace {

// Step names whose XSD carries another name.
const std::pair<const char *, const char *> step_aliases[] = {
    {"ldap-conf", "ldap-conf"},
    {"blocked-ip-list", "block-ip-list"},
    {"blocked-ip-exception-list", "block-ip-exception-list"},
    {"common-logging", "common-log"},
};

// Schemas whose fragments are validated as they come.
const char *const unwrapped_schemas[] = {
    "block-ip-list.xsd", "block-ip-exception-list.xsd", "system-parameters.xsd", "common-log.xsd",
    "cluster.xsd",
};

// Fragment roots validated as they come (an alarm action is a root of its
// schema, so that one can be written as an item of its alarms).
const char *const unwrapped_roots[] = {"ldap", "signature-update", "alarm-action"};

// XPaths that always use one file, by a part of the XPath.
const std::pair<const char *, const char *> fixed_files[] = {
    {"/profile/schedule-list", "schedule-list.xsd"},
};

const char *const group_step = "/system-parameters";

}  // namespace

const char *schema_step_alias(const std::string &step) {
    for (const auto &alias : step_aliases)
        if (step == alias.first) return alias.second;
    return nullptr;
}

bool schema_validated_as_given(const std::string &xsd_path) {
    for (const char *name : unwrapped_schemas)
        if (xsd_path.find(name) != std::string::npos) return true;
    return false;
}

bool root_validated_as_given(const std::string &root) {
    for (const char *name : unwrapped_roots)
        if (root == name) return true;
    return false;
}

const char *schema_fixed_file(const char *xpath) {
    if (xpath == nullptr) return nullptr;
    for (const auto &fixed : fixed_files)
        if (find_text(xpath, fixed.first) != nullptr) return fixed.second;
    return nullptr;
}

const std::string &section_group_xpath() {
    static const std::string group = std::string("/profile") + group_step;
    return group;
}

const char *section_group_step() { return group_step; }

std::string without_section_group(const std::string &xpath) {
    std::string copy = xpath;
    size_t at = copy.find(group_step);
    if (at != std::string::npos) copy.erase(at, std::strlen(group_step));
    return copy;
}

// Refuses a whole configuration reserved for the desktop policy editor.
#include "mgmtapi/validators/profile_import_guard.h"

#include "mgmtapi/kit/handler_kit.h"

namespace {

// The catalogue's message for a configuration only that editor may import.
enum { MSG_DESKTOP_ONLY = 570 };

}  // namespace

int validators::profile_import_guard(int session, xmlDocPtr candidate) {
    if (kit::selection(candidate, "/profile/policy-view/ui-pm[pm-use-only='true']").empty()) return 0;
    kit::error(session, kit::ERR_VALUE, "This configuration can only be imported by the policy management tool.");
    kit::catalogue(session, MSG_DESKTOP_ONLY);
    return -1;
}

KIT_REGISTER(profile_import_guard_row, kit::register_whole_configuration_check("policy-manager-only", validators::profile_import_guard))

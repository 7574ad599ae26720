#include "mgmtapi/validators/profile_import_guard.h"

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/support/error_list.h"

int profile_import_guard(int session_id, xmlDocPtr candidate) {
    if (xpath_select(candidate, "/profile/policy-view/ui-pm[pm-use-only='true']").empty()) return 0;
    mgmt_err_printf(session_id, MGMT_ERR_VALUE,
                    "This configuration can only be imported by the policy management tool.");
    mgmt_err_catalog(session_id, MSG_DESKTOP_ONLY_CONFIG);
    return -1;
}

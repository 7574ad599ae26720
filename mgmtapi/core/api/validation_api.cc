// The C interface of validation and of the schema location.
#include "mgmtapi/core/write/config_edit.h"
#include "mgmtapi/core/write/schema_validation.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

extern "C" {

// The guard value is 1 and not -1 because config_add, config_update and config_delete refuse an
// edit only on a positive validation result; a negative one would let the edit go on.
int mgmtapi_validate(int session_id, const char *xpath, const char *xml) {
    return guarded_entry<int>(session_id, 1, [&]() -> int { return config_validate(session_id, xpath, xml); });
}

int mgmtapi_validate_file(int session_id, const char *xpath, const char *path) {
    return guarded_entry<int>(session_id, 1, [&]() -> int {
        if (xpath == nullptr || path == nullptr) {
            // When both arguments are null, xpath is the one named.
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Argument %s is NULL",
                            xpath != nullptr ? "xmlFile" : "xpath");
            return 1;
        }
        std::string content;
        if (!read_whole_file(session_id, path, content)) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Error reading XML file '%s'", path);
            return 1;
        }
        // The text is passed as a C string, so validation sees the file up to its first zero byte.
        // From here a file gives the same results as text passed to mgmtapi_validate directly.
        return mgmtapi_validate(session_id, xpath, content.c_str());
    });
}

const char *mgmtapi_get_schema_location(void) {
    return guarded_entry<const char *>(0, nullptr, [&]() -> const char * {
        return schema_location_current();
    });
}

// There is no session argument, so the guard runs under session 0.
const char *mgmtapi_set_schema_location(const char *directory) {
    return guarded_entry<const char *>(0, nullptr, [&]() -> const char * {
        return schema_location_store(directory);
    });
}

}  // extern "C"

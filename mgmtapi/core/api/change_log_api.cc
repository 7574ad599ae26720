// The C interface of the change log: commit, save, and the log as text.
#include <libxml/tree.h>

#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/platform.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

extern "C" {

int mgmtapi_commit(int session_id) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        libxml_report_scope reports(session_id);
        if (!session_open_or_report(session_id)) return -1;
        if (library().change_log == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "failed to get partial update xml doc of session %ld",
                            static_cast<long>(session_id));
            return -1;
        }
        // Nothing to commit unless the log holds a command.
        if (!change_log_holds_commands()) return -2;
        if (config_stamp(session_id) != library().saved_stamp) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "configuration has been modified by other parties");
            return -1;
        }
        change_log_reset();
        config_stamp_save(session_id);
        engine::context_renew();
        return 0;
    });
}

int mgmtapi_save_file(int session_id, const char *path, int compress) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        libxml_report_scope reports(session_id);
        if (!session_open_or_report(session_id)) return -1;
        return config_save_atomic(session_id, config_document(), path, compress);
    });
}

char *_mgmtapi_get_change_log(int session_id) {
    return guarded_entry<char *>(session_id, nullptr, [&]() -> char * {
        libxml_report_scope reports(session_id);
        if (!session_open_or_report(session_id)) return nullptr;
        xmlDocPtr log = change_log_document();
        if (log == nullptr) return nullptr;
        xmlChar *text = nullptr;
        int size = 0;
        xmlDocDumpFormatMemory(log, &text, &size, 1);
        if (text == nullptr) return nullptr;
        char *copy = text_dup(std::string(reinterpret_cast<char *>(text), static_cast<size_t>(size)));
        xmlFree(text);
        return copy;
    });
}

}  // extern "C"

// The C interface of the error lists.
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

extern "C" {

mgmt_err *mgmtapi_get_errs(int session_id) {
    return guarded_entry<mgmt_err *>(session_id, nullptr, [&]() -> mgmt_err * {
        mgmt_err_list *list = session_error_list(session_id);
        if (list == nullptr) return nullptr;
        err_list_prepare_for_reading(*list);
        return list->head;
    });
}

void mgmtapi_free_errs(int session_id) {
    guarded_entry(session_id, [&] {
        err_list_clear(session_id);
        session_orphan_errors_drop(session_id);
    });
}

int mgmtapi_getErrCnt(int session_id) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        mgmt_err_list *list = session_error_list(session_id);
        return list == nullptr ? -1 : list->count;
    });
}

}  // extern "C"

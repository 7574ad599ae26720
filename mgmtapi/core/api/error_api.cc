// The C interface of the error lists.
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/mgmtapi.h"

extern "C" {

mgmt_err *mgmtapi_get_errs(int session_id) {
    mgmt_err_list *list = session_error_list(session_id);
    if (list == nullptr) return nullptr;
    err_list_prepare_for_reading(*list);
    return list->head;
}

void mgmtapi_free_errs(int session_id) {
    err_list_clear(session_id);
    session_orphan_errors_drop(session_id);
}

int mgmtapi_getErrCnt(int session_id) {
    mgmt_err_list *list = session_error_list(session_id);
    return list == nullptr ? -1 : list->count;
}

}  // extern "C"

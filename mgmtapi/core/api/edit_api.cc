// The C interface of the edits: each call is one request of the write
// pipeline.
#include "mgmtapi/core/write/config_edit.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

extern "C" {

int mgmtapi_add(int session_id, const char *xpath, const char *xml, int pos) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_add(session_id, xpath, xml, pos, EDIT_PUBLIC);
    });
}

int mgmtapi_add_direct(int session_id, const char *xpath, const char *xml, int pos) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_add(session_id, xpath, xml, pos, EDIT_DIRECT);
    });
}

int mgmtapi_update(int session_id, const char *xpath, const char *xml) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_update(session_id, xpath, xml, EDIT_PUBLIC);
    });
}

int mgmtapi_update_direct(int session_id, const char *xpath, const char *xml) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_update(session_id, xpath, xml, EDIT_DIRECT);
    });
}

int mgmtapi_update_add(int session_id, const char *xpath, const char *xml) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_update_or_add(session_id, xpath, xml);
    });
}

int mgmtapi_insert(int session_id, const char *xpath, const char *xml) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_insert(session_id, xpath, xml);
    });
}

int mgmtapi_move(int session_id, const char *xpath, int from, int to) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_move(session_id, xpath, from, to);
    });
}

int mgmtapi_delete(int session_id, const char *xpath) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_delete(session_id, xpath, EDIT_PUBLIC);
    });
}

int mgmtapi_delete_direct(int session_id, const char *xpath) {
    return guarded_entry<int>(session_id, -1, [&]() -> int {
        return config_delete(session_id, xpath, EDIT_DIRECT);
    });
}

}  // extern "C"

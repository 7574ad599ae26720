// Typed access: XML fragments to generated records and back, on the one
// binding context. Each call reports only its own failures, into the error
// list of session 0 (or of the given session for the validation form);
// nothing goes to a standard stream.
#include <cstring>
#include <string>

#include "mgmtapi/bindings/engine/core_face.h"
#include "mgmtapi/core/bridge.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/core/support/entry_guard.h"

namespace {

// Every bridge call reports only its own failures: the records of earlier
// calls (of any session) are dropped first.
mgmt_binding_ctx *call_context() {
    engine::clear_errors();
    return engine::context();
}

// Records live on the binding heap of the open sessions: before the first
// start-up and after the last close there is none, and a failed call says so.
void report_no_heap(int session_id) {
    mgmt_err_printf(session_id, MGMT_ERR_BRIDGE_RECORD,
                    "Typed access needs an open session: start one with mgmtapi_init first (records live from the "
                    "first start-up to the last close)");
}
int noting_no_heap(int session_id, int status) {
    if (status != 0 && !engine::context_valid()) report_no_heap(session_id);
    return status;
}

// The shared road of both decode forms; `report(status, root_mismatch)`
// records a failure. The record is initialised before anything is read, so
// that a failed decode always leaves it initialised; malformed text is met
// while reading, like any other decode failure.
template <typename Report>
int decode_fragment(mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag, const char *xml, int length,
                    void *record, Report report) {
    int status = engine::decode_text(decode, init, root_tag, xml, static_cast<size_t>(length), record);
    if (status != 0) report(status, status == MGMT_BIND_UNEXPECTED_ID);
    return status;
}

}  // namespace

void *session_mem_alloc(int session_id, size_t size) {
    mgmt_session *s = session_slot(session_id);
    if (s == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Failed to get session ID.");
        return nullptr;
    }
    s->mem_block = engine::heap_alloc(size);
    if (s->mem_block == nullptr)
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Failed to allocate memory by Xbinder.");
    return s->mem_block;
}

extern "C" {

int _mgmtapi_new_cobj(mgmt_init_fn init, void *record) {
    return guarded_entry<int>(0, MGMT_BIND_NO_MEMORY, [&]() -> int {
        mgmt_binding_ctx *ctx = call_context();
        if (init == nullptr || record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
        return noting_no_heap(0, init(ctx, record));
    });
}

int _mgmtapi_append_cobj(mgmt_append_fn append, void *list, void *item) {
    return guarded_entry<int>(0, MGMT_BIND_NO_MEMORY, [&]() -> int {
        mgmt_binding_ctx *ctx = call_context();
        if (append == nullptr || list == nullptr) return MGMT_BIND_INVALID_PARAMETER;
        // Without a heap nothing is appended and the unchanged count answers.
        if (!engine::context_valid()) report_no_heap(0);
        return append(ctx, list, item);
    });
}

int _mgmtapi_free_cobj(mgmt_free_fn free_fn, void *record) {
    return guarded_entry<int>(0, MGMT_BIND_NO_MEMORY, [&]() -> int {
        mgmt_binding_ctx *ctx = call_context();
        if (free_fn == nullptr || record == nullptr) return MGMT_BIND_INVALID_PARAMETER;
        free_fn(ctx, record);
        return 0;
    });
}

void *_mgmtapi_mem_alloc(size_t size) {
    return guarded_entry<void *>(0, nullptr, [&]() -> void * {
        void *block = engine::heap_alloc(size);
        if (block == nullptr && !engine::context_valid()) report_no_heap(0);
        return block;
    });
}

int _mgmtapi_xml2c(mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag, const char *xml,
                   int length, void *record) {
    return guarded_entry<int>(0, MGMT_BIND_NO_MEMORY, [&]() -> int {
        call_context();
        if (length <= 0) return 0;
        if (decode == nullptr || root_tag == nullptr || xml == nullptr || record == nullptr)
            return MGMT_BIND_INVALID_PARAMETER;
        int status = decode_fragment(decode, init, root_tag, xml, length, record, [&](int status, bool root_mismatch) {
            if (root_mismatch) {
                mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD, "failed to match roottag(%s)", root_tag);
                return;
            }
            mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD,
                            status == MGMT_BIND_PATTERN ? "%s: Invalid input, should match the pattern"
                                                        : "%s: failed to convert XML string to C structure",
                            root_tag);
        });
        return noting_no_heap(0, status);
    });
}

int _mgmtapi_xml2c_4validate(int session_id, mgmt_decode_fn decode, mgmt_init_fn init, const char *root_tag,
                             const char *xml, void *record) {
    return guarded_entry<int>(session_id, MGMT_BIND_NO_MEMORY, [&]() -> int {
        call_context();
        if (xml == nullptr || record == nullptr || decode == nullptr || root_tag == nullptr) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Failed to get root cStruct or input xml.");
            return -1;
        }
        int length = static_cast<int>(std::strlen(xml));
        if (length == 0) return 0;
        int status = decode_fragment(decode, init, root_tag, xml, length, record, [&](int, bool root_mismatch) {
            if (root_mismatch) {
                report_root_mismatch(session_id, root_tag, fragment_root_name(xml, static_cast<size_t>(length)).c_str());
                return;
            }
            for (const engine::error_note &note : engine::errors())
                mgmt_err_catalog(session_id, MSG_RECORD_CONVERSION, {note.text});
        });
        return noting_no_heap(session_id, status);
    });
}

int _mgmtapi_c2xml(mgmt_encode_fn encode, const char *root_tag, const void *record, char **xml, int *length) {
    return guarded_entry<int>(0, MGMT_BIND_NO_MEMORY, [&]() -> int {
        call_context();
        if (encode == nullptr || root_tag == nullptr || record == nullptr || xml == nullptr)
            return MGMT_BIND_INVALID_PARAMETER;
        size_t size = 0;
        // One blank stands where the XML declaration would.
        int status = noting_no_heap(0, engine::encode_record(encode, root_tag, record, " ", xml, &size));
        if (status == MGMT_BIND_NO_MEMORY) {
            mgmt_err_printf(0, MGMT_ERR_NOMEM, "%s", "");
            return -1;
        }
        if (status != 0) {
            mgmt_err_printf(0, MGMT_ERR_BRIDGE_RECORD,
                            status == MGMT_BIND_PATTERN ? "%s: Invalid input, should match the pattern"
                                                        : "%s: failed to convert C structure to XML string",
                            root_tag);
            return status;
        }
        if (length != nullptr) *length = static_cast<int>(size);
        return 0;
    });
}

}  // extern "C"

// The per-session error list and message catalogue.
#pragma once

#include <string>
#include <unordered_map>

#include "mgmtapi/core/checked_format.h"
#include "mgmtapi/mgmtapi.h"

#if defined(__GNUC__)
#define MGMT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define MGMT_PRINTF(f, a)
#endif

// Entries of a session without a slot are dropped.
int err_list_append(int session_id, const char *text, int line, int column, int code,
                    const char *path);
void mgmt_err_printf(int session_id, int cls, const char *format, ...) MGMT_PRINTF(3, 4);
void mgmt_err_catalog(int session_id, int number, fmt_args args = {});
void mgmt_err_schema(int session_id, int code, int line, const char *text);
// Path of the element of `text` ("Element '...'") on `line` of the fragment
// under validation; empty when there is none.
std::string err_element_path(int session_id, int line, const char *text);
void err_list_clear(int session_id);

struct mgmt_err_list {
    int count = 0;
    mgmt_err *head = nullptr;
    mgmt_err *tail = nullptr;
};
void err_list_free(mgmt_err_list &list);

// Catalogue numbers used by the core.
enum {
    MSG_ADD_FAILED = 11,
    MSG_UPDATE_FAILED = 13,
    MSG_INVALID_ARGUMENT = 15,
    MSG_BUILTIN_OBJECT = 16,
    MSG_TOO_MANY_SESSIONS = 25,
    MSG_DUPLICATE_NAME = 71,
    MSG_RECORD_CONVERSION = 99,
    MSG_DESKTOP_ONLY_CONFIG = 570,
};

// Appends the entries of a catalogue file to `catalogue` (first entry of a
// number wins). -1 when the file cannot be opened.
struct message_catalogue {
    std::unordered_map<int, std::string> formats;
};
int error_catalogue_load(const char *path, message_catalogue &catalogue);

// libxml2's last error message without its line feed; empty when none.
std::string last_libxml_message();

// Wraps a text argument that may be missing for %s.
inline const char *nz(const char *s) { return s ? s : "(null)"; }

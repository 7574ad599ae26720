// The per-session error list and message catalogue.
#pragma once

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <cstdarg>
#include <string>
#include <unordered_map>

#include "mgmtapi/core/support/checked_format.h"
#include "mgmtapi/mgmtapi.h"

#if defined(__GNUC__)
#define MGMT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define MGMT_PRINTF(f, a)
#endif

// Entries of a session without a slot are kept apart for that id (bounded),
// so that a refused start-up or a call on a closed session stays explained.
int err_list_append(int session_id, const char *text, int line, int column, int code,
                    const char *path);
void mgmt_err_printf(int session_id, int cls, const char *format, ...) MGMT_PRINTF(3, 4);
void mgmt_err_vprintf(int session_id, int cls, const char *format, va_list args);
void mgmt_err_catalog(int session_id, int number, fmt_args args = {});
// A schema error with the path of its element in the fragment (or nullptr).
void mgmt_err_schema(int session_id, int code, int line, const char *text, const char *path = nullptr);
void err_list_clear(int session_id);
// The number of entries of a session's list, and the list cut back to such a
// number: what a step records only for itself is taken back.
int err_list_mark(int session_id);
void err_list_cut_back(int session_id, int mark);

struct mgmt_err_list {
    int count = 0;
    mgmt_err *head = nullptr;
    mgmt_err *tail = nullptr;
};
void err_list_free(mgmt_err_list &list);
// Turns the libxml2 range and address reports into the sentences handed out.
void err_list_prepare_for_reading(mgmt_err_list &list);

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

// Where a session's entries are read from and go to, and its catalogue: the
// session table answers them (state/session.cc), so that this file needs
// nothing of the sessions. The list to read: the slot's, else the one kept
// for an id without a slot, else nullptr. The list to write: for an id
// without a slot a bounded one kept until its next start-up; nullptr when
// nothing more fits.
mgmt_err_list *session_error_list(int session_id);
mgmt_err_list *session_error_sink(int session_id);
const message_catalogue *session_error_catalogue(int session_id);
// The session whose handlers the innermost libxml_report_scope put in place
// (-1: none), kept in the library state (state/library.cc).
int &report_scope_session();
// A validation's record of `root_tag` refused a fragment whose root is
// `found`: the binding's text and, when the fragment is the whole list of
// such items, what is written instead.
void report_root_mismatch(int session_id, const char *root_tag, const char *found);
// The root element's name of a fragment text ("" when none is read).
std::string fragment_root_name(const char *xml, size_t length);
// libxml2's reports of a failed allocation, counted since the process began
// (kept in the library state): a call that saw one fails.
unsigned long &libxml_memory_failure_count();

#if LIBXML_VERSION >= 21200
using libxml_error_ptr = const xmlError *;
#else
using libxml_error_ptr = xmlErrorPtr;
#endif

// The failed allocations libxml2 reported on this thread, counted: a call
// that saw one fails whole, since what libxml2 built or selected then may be
// cut short (its XPath engine, for one, answers a node set short of nodes).
// Every handler the library gives libxml2 passes its reports here; an entry
// that failed by an exception (entry_guard.h) counts too.
unsigned long libxml_memory_failures();
void libxml_note_error(const xmlError *error) noexcept;

// Routes every report libxml2 makes during one library call into the calling
// session's error list, and gives the caller's own handlers back at the end.
// Reports about malformed input give its position, never its bytes.
class libxml_report_scope {
public:
    explicit libxml_report_scope(int session_id);
    ~libxml_report_scope();
    libxml_report_scope(const libxml_report_scope &) = delete;
    libxml_report_scope &operator=(const libxml_report_scope &) = delete;

private:
    void *generic_context_ = nullptr;
    void (*generic_)(void *, const char *, ...) = nullptr;
    void *structured_context_ = nullptr;
    void *structured_ = nullptr;
    // Where libxml2 keeps the four for this thread, found once per scope.
    void **generic_context_at_ = nullptr;
    void *generic_at_ = nullptr;
    void **structured_context_at_ = nullptr;
    void *structured_at_ = nullptr;
    int outer_session_ = -1;
    bool nested_ = false;
};

// For the scope's time libxml2's reports of its I/O that `left_out` answers
// true for go nowhere: the caller names the cause itself, or the failure
// lost nothing. Every other report goes where it went.
class libxml_io_report_filter {
public:
    libxml_io_report_filter(bool (*left_out)(const xmlError *error, const void *context), const void *context);
    ~libxml_io_report_filter();
    libxml_io_report_filter(const libxml_io_report_filter &) = delete;
    libxml_io_report_filter &operator=(const libxml_io_report_filter &) = delete;

private:
    bool (*left_out_)(const xmlError *, const void *);
    const void *context_;
    void *structured_context_;
    void *structured_;
};

// Wraps a text argument that may be missing for %s.
inline const char *nz(const char *s) { return s ? s : "(null)"; }

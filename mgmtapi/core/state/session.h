// Sessions and the process-wide objects they share.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/interface_modules.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/mgmtapi.h"

struct country_spec;

enum { MAX_SESSIONS = 100 };

struct mgmt_session {
    int id = -1;
    message_catalogue catalogue;
    int operation = MGMT_OP_NONE;
    int policy_positions[3] = {-1, -1, -1};
    std::optional<std::string> platform_tag;
    country_spec *country = nullptr;
    void *mem_block = nullptr;  // owned by the binding heap
    std::optional<std::string> platform_text;
    int limit_1 = 0;
    int limit_2 = 0;
    xmlDocPtr candidate_document = nullptr;
    std::optional<std::string> os_release;
    int conversion = 0;
    std::string reserved_texts[2];
    interface_module_table interface_modules;
    mgmt_err_list errors;
    std::vector<std::string> platform_list;
};

// Index of the slot holding `id`, else a newly initialised free slot; -1 when
// the table is full.
int session_slot_acquire(int session_id);
int session_slot_index(int session_id);
mgmt_session *session_slot(int session_id);
int sessions_in_use();

int session_get_operation(int session_id);  // -1 without a slot
void session_set_operation(int session_id, int operation);
int session_is_conversion(int session_id);
// session_error_list, session_error_sink and session_error_catalogue are
// declared with the error list (support/error_list.h), which reads them.
void session_orphan_errors_drop(int session_id);
// The list kept for an id without a slot, made when missing.
mgmt_err_list &session_orphan_errors(int session_id);
// Empties a slot (its id no longer has one).
void session_slot_release(mgmt_session &s);
// True when the id has a slot; otherwise records why the call is refused.
bool session_open_or_report(int session_id);
const char *session_platform_text(int session_id);
const char *session_os_release(int session_id);
xmlDocPtr session_candidate_document(int session_id);
void session_set_candidate_document(int session_id, xmlDocPtr doc);

xmlDocPtr config_document();
void config_document_replace(xmlDocPtr doc);

// The whole file; false (with the reason recorded) on failure.
bool read_whole_file(int session_id, const char *path, std::string &content);

struct conversion_request;
// Why a conversion source was not installed.
struct conversion_source_failure {
    enum kind_t { unreadable, empty, malformed, entities, no_slot, no_memory } kind = unreadable;
    xml_parse_failure parse;  // where a malformed source stops
    int error = 0;            // the system's reason an unreadable source gave
};
int conversion_session_open(int session_id, const char *source_path, conversion_source_failure *why = nullptr);
// Writes the document to the request's destination, atomically (the
// system's reason of a failure in `cause` when given; in `in_place`,
// whether the new file has the destination's name all the same).
int conversion_session_save(int session_id, conversion_request *request, std::string *cause = nullptr,
                            bool *in_place = nullptr);
int conversion_session_close(int session_id, conversion_request *request);
// True when any session is open.
bool session_any_open();

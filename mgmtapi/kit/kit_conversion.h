// Release conversion: one conversion session per call, whose writes skip
// validation and the change log (and the journal: a removed node is freed at
// once, so a step never keeps nodes across writes).
//  - the texts handed back in the request are new texts the caller releases
//    with mgmtapi_free; a text the caller put there is never released;
//  - names the conversion derives are the same whenever the same file is
//    converted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mgmtapi/kit/kit_xpath.h"

// ---- release conversion
struct conversion_request;
class libxml_report_scope;

namespace kit {

// For the scope's time libxml2's reports go to the session's list, none to
// standard error, and its failed allocations are counted (a write that saw
// one is undone): a conversion holds one over its whole run.
class conversion_reports {
public:
    explicit conversion_reports(int session);
    ~conversion_reports();
    conversion_reports(const conversion_reports &) = delete;
    conversion_reports &operator=(const conversion_reports &) = delete;
    // Whether an allocation failed since the scope began: a read may then
    // have answered nothing for what exists.
    bool allocation_failed() const;

private:
    std::unique_ptr<libxml_report_scope> scope_;
    unsigned long failures_;
};

// The conversion session of one call: the source file parsed as the one
// configuration (0, or -1 with the reason in `reason` when given, one line
// naming the file), the document written to the request's destination
// (atomically), the session closed. Writes in it skip validation and the
// change log.
int conversion_open(int session, const char *source_path, std::string *reason = nullptr);
// The save's failure puts the system's reason in `cause` when given, and in
// `in_place` whether the new file has the destination's name all the same
// (only its folder's sync to disk failed).
int conversion_save(int session, conversion_request *request, std::string *cause = nullptr, bool *in_place = nullptr);
int conversion_close(int session, conversion_request *request);
// The conversion session of one call as a scope: open() is conversion_open,
// and the session it opened is closed however the scope is left, an
// exception included.
class conversion_session {
public:
    conversion_session(int session, conversion_request *request) : session_(session), request_(request) {}
    ~conversion_session();
    conversion_session(const conversion_session &) = delete;
    conversion_session &operator=(const conversion_session &) = delete;
    int open(const char *source_path, std::string *reason = nullptr);

private:
    int session_;
    conversion_request *request_;
    bool open_ = false;
};
// Between two steps: no record of the step that ended lives on; their heap
// goes back.
void conversion_step_done();
// True when any session is open, the converting id's own included: the
// conversion replaces the one document that session works on.
bool session_open();

// The texts the conversion hands back in its request: each a new text the
// caller releases with mgmtapi_free. A text the library stored earlier in
// the same call is released when it is replaced; a text the caller put
// there is never released (it is replaced, or kept by the "if none" form).
void conversion_error(conversion_request *request, const std::string &text);
void conversion_error_if_none(conversion_request *request, const std::string &text);
void conversion_info(conversion_request *request, const std::string &text);
// Appended to the error text on a line of its own (the text itself when
// there is none).
void conversion_error_line(conversion_request *request, const std::string &line);
// Appended to the information text on a line of its own.
void conversion_info_line(conversion_request *request, const std::string &line);
// Forgets which texts the library stored and the counters of the running
// conversion (the end of a call).
void conversion_texts_handed_over();

// The next number (1, 2, ...) of a counter of the running conversion: names
// a conversion derives are the same whenever the same file is converted.
long long conversion_next(const std::string &counter);

// The string values of the nodes `xpath` selects, in document order: what a
// step walks when its writes may free the nodes (with the journal off a
// removed node is freed at once, so a step never keeps nodes across writes).
std::vector<std::string> snapshot_texts(const built_xpath &xpath);

// A table of the conversion's model-dependent rules: rows of {model name (or
// name prefix), value} in the order of the project's table file,
// model_tables_dir()/model-tables.txt, read once for each directory.
struct model_row {
    std::string model;
    long long value;
};
class model_table {
public:
    explicit model_table(std::vector<model_row> rows) : rows_(std::move(rows)) {}
    const std::vector<model_row> &rows() const { return rows_; }
    // The value of the first row equal to `model` (letter case counts);
    // nullopt for none or no model.
    std::optional<long long> exact(const char *model) const;
    // The value of the first row whose name `model` begins with, letter case
    // ignored; nullopt for none or no model.
    std::optional<long long> prefix(const char *model) const;

private:
    std::vector<model_row> rows_;
};
// The table of that name; nullptr when the file cannot be read, has a
// malformed line or lacks the table, after storing the reason as the
// request's error text.
const model_table *model_table_for(conversion_request *request, std::string_view table);
// True when a row of any table names `model`, or what follows `family` at
// its start: the name itself or its beginning, letter case ignored. False
// too when the tables cannot be read (nothing is reported).
bool model_in_tables(const char *model, std::string_view family);

}  // namespace kit

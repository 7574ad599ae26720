// Requests and rows: a caller's call runs one request, and each write or
// dispatched read a handler issues in it one more, nested; each knows the
// row it runs.
//  - values kept for a request go when the caller's request ends: nothing
//    is kept between calls;
//  - the request's parsed fragment, and its records, are read only, valid
//    for the callback's time, and given only for the very text the request
//    parsed (the same pointer); otherwise nullptr, and the caller parses or
//    decodes its text itself.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/core/support/entry_guard.h"
#include "mgmtapi/kit/kit_records.h"
#include "mgmtapi/kit/kit_sessions.h"

namespace kit {

// An exported entry's body runs guarded: no exception crosses the C
// interface (see entry_guard.h).
using ::guarded_entry;

// ---- request chain

// The number of requests in the chain now running: 1 inside a caller's
// call, one more for each write or dispatched read a handler issues in it.
int request_depth();
// True when a request of the running chain runs the row keyed `key` (a
// handler's own writes into its section run inside its row).
bool in_row(const char *key);
// The row keys of the requests in the chain, the innermost first.
std::vector<std::string> request_rows();
// Runs what follows inside the row keyed `key`, for code that writes its
// row's section outside a call the table handed it (the policy ordering
// moves the stored abstract policies). Items of an abstract section are
// inserted and moved only inside its row.
class row_scope {
public:
    row_scope(int session, const char *key);
    ~row_scope();
    row_scope(const row_scope &) = delete;
    row_scope &operator=(const row_scope &) = delete;

private:
    void *state_;
};

// ---- request-scoped values

// Values a validator keeps between its steps while the caller's request
// runs; the store is emptied when that request ends, so nothing is kept
// between calls. Keeping answers false outside a request.
bool request_keep(const std::string &key, const std::string &text);
bool request_keep(const std::string &key, long long number);
// The kept value of that key and kind; nullopt for none (or the other kind).
std::optional<std::string> request_text(const std::string &key);
std::optional<long long> request_number(const std::string &key);
void request_forget(const std::string &key);

// ---- the current request's parsed fragment

// The root element of the fragment that the running add, update or insert
// parsed once and validated, when `xml` is the very text this callback,
// validator or hook received for it (the same pointer, not an equal text);
// nullptr otherwise (another text, one a hook put in its place, no such
// request): the caller then parses `xml` itself. Read only; valid for the
// callback's time.
xmlNodePtr request_fragment(const char *xml);

namespace detail {
const void *request_record(size_t size, const binding_ops &ops, const char *root_tag, const char *xml);
}  // namespace detail

// That fragment decoded as type R (root tag `root_tag`), decoded once per
// type in the request and kept for its time; nullptr when
// request_fragment(xml) is nullptr or the decode fails (the caller then
// decodes the text, which reports why).
template <typename R>
const R *request_record(const binding_ops &ops, const char *root_tag, const char *xml) {
    return static_cast<const R *>(detail::request_record(sizeof(R), ops, root_tag, xml));
}

// A validator's fragment as type R: the request's record when `xml` is the
// very text of the running request (decoded once per request), otherwise
// `xml` decoded here, the failures reported as record<R>::decode reports
// them to `report_session`. status() is 0 with get() set, else the binding
// status (-1 without a fragment or memory).
template <typename R>
class fragment_record {
public:
    fragment_record(const binding_ops &ops, const char *root_tag, const char *xml, int report_session = -1) {
        if (xml == nullptr) return;
        record_ = request_record<R>(ops, root_tag, xml);
        if (record_ != nullptr) {
            status_ = 0;
            return;
        }
        own_ = std::make_unique<record<R>>(ops, root_tag);
        if (!own_->valid()) return;
        status_ = own_->decode(std::string(xml), report_session);
        if (status_ == 0) record_ = own_->get();
    }
    int status() const { return status_; }
    const R *get() const { return record_; }
    const R *operator->() const { return record_; }

private:
    std::unique_ptr<record<R>> own_;
    const R *record_ = nullptr;
    int status_ = -1;
};

// The kind of write the running request is: OP_ADD for an add and for an
// insert (judged as the add of its item at its list), OP_UPDATE,
// OP_DELETE; OP_NONE between calls and for other requests.
int request_operation();

}  // namespace kit

// One request per call: what the caller asked, resolved once, and the
// request it runs inside when a handler issued it.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <vector>

#include "mgmtapi/core/write/edit_mode.h"

struct mgmt_session;

// Records decoded from a request's fragment, one per binding type (its
// decode function) and root tag; released with the request.
struct request_records {
    struct entry {
        const void *type;
        const char *root_tag;
        std::unique_ptr<void, std::function<void(void *)>> record;
        bool decoded;
    };
    std::vector<entry> entries;
};

struct request {
    int session_id;
    mgmt_session *session;      // resolved once; never nullptr
    int operation;              // MGMT_OP_*
    edit_mode mode;
    const char *xpath;          // borrowed from the caller
    const request *outer;       // nullptr: the caller's own request

    bool caller_issued() const { return outer == nullptr; }

    // ---- the parsed fragment (an add's or update's, core/write/config_edit.cc)
    // Its root element, parsed once from `fragment_text` (the very text the
    // request's callbacks receive) and validated with it; nullptr when the
    // request has none. Records decoded from it are kept in `records`.
    xmlNodePtr fragment = nullptr;
    const char *fragment_text = nullptr;
    request_records *records = nullptr;
    // A delete's selection as its validation made it, and the journal's
    // length then: the delete takes it while no change came in between.
    mutable std::vector<xmlNodePtr> selection;
    mutable size_t selection_journal = static_cast<size_t>(-1);
};

// Makes a request the current one for its lifetime (nesting as handlers
// nest their writes).
class request_scope {
public:
    explicit request_scope(request &r);
    ~request_scope();
    request_scope(const request_scope &) = delete;
    request_scope &operator=(const request_scope &) = delete;

private:
    const request *saved_;
};

// The request running now, or nullptr between calls.
const request *current_request();

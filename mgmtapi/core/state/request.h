// One request per call: what the caller asked, resolved once, and the
// request it runs inside when a handler issued it.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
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

// What a request validated in full and passed: the place, the kind of
// write, the fragment and what the schema stage decided. A nested write of
// the very fragment at the same place within the same call takes the
// answer (core/write/config_edit.cc). Borrowed pointers, valid while the
// request runs.
struct passed_validation {
    bool passed = false;
    int kind = 0;                  // the session's operation kind it ran under
    const char *xpath = nullptr;   // the request's own
    const char *text = nullptr;    // the validated text
    size_t length = 0;
    xmlNodePtr root = nullptr;     // its parsed root, valid while the request's `fragment` is it
    unsigned long long changes = 0;  // the configuration's count of changes then
    std::string xsd, wrapper;      // the schema stage's choice
};

struct request {
    int session_id;
    mgmt_session *session;      // resolved once; never nullptr
    int operation;              // MGMT_OP_*
    edit_mode mode;
    const char *xpath;          // borrowed from the caller
    const request *outer;       // nullptr: the caller's own request
    const char *row = nullptr;  // key of the table row this request runs, if any

    bool caller_issued() const { return outer == nullptr; }

    // ---- the parsed fragment (an add's or update's, core/write/config_edit.cc)
    // Its root element, parsed once from `fragment_text` (the very text the
    // request's callbacks receive) and validated with it; nullptr when the
    // request has none. Records decoded from it are kept in `records`.
    xmlNodePtr fragment = nullptr;
    const char *fragment_text = nullptr;
    request_records *records = nullptr;
    // A delete's target resolved once for the call: the elements its XPath
    // selects and the configuration's count of changes then (the route,
    // the validation, the in-use rows and the delete take them while no
    // change came in between), and the element path of a plain XPath.
    mutable std::vector<xmlNodePtr> selection;
    mutable unsigned long long selection_changes = ~0ULL;
    mutable std::string target_path;
    // The fragment this request validated in full and passed, if any.
    passed_validation passed;
    // A tree a hook handed over with the text it put in the fragment's
    // place: what that very text reads as (kit::fragment_replace_tree).
    mutable std::shared_ptr<xmlDoc> built;
    mutable const char *built_text = nullptr;
    // A handler's tree made from an outer request's validated fragment by
    // giving these of its elements (sorted) texts their types take: it
    // counts as that fragment for the schema stage. Dropped when a hook
    // puts another text in the fragment's place.
    mutable const std::vector<xmlNodePtr> *retexted = nullptr;
    // A handler's tree encoded from the validated record of the request it
    // runs for (`outer`), each member it set holding a value its schema type
    // takes: that request's schema stage stands for it, its rows still judge
    // it. Dropped when a hook puts another text in the fragment's place.
    mutable bool derived = false;
    // Parts of the whole configuration this request gives (sections and
    // the parts of containers, in its fragment) found equal to the stored
    // part each is paired with, while the configuration's count of changes
    // stands at `parts_changes` (core/write/section_routes.cc).
    mutable std::unordered_map<xmlNodePtr, xmlNodePtr> parts_as_stored;
    mutable unsigned long long parts_changes = 0;
    mutable xmlDoc *parts_doc = nullptr;  // the fragment's tree they are in
};

// A request of the given call, its other members at their defaults.
inline request request_of(int session_id, mgmt_session *session, int operation, edit_mode mode, const char *xpath,
                          const request *outer, const char *row = nullptr) {
    request r;
    r.session_id = session_id;
    r.session = session;
    r.operation = operation;
    r.mode = mode;
    r.xpath = xpath;
    r.outer = outer;
    r.row = row;
    return r;
}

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
// The running request's handed-over tree when it is the one of `text` (the
// very pointer), taken from it; nullptr otherwise.
std::shared_ptr<xmlDoc> request_built_fragment_take(const char *text);

// Values kept for the caller's request while it runs: a text or a number
// per key. The store empties when the caller's request ends.
struct request_value {
    bool is_number = false;
    long long number = 0;
    std::string text;
};
using request_values = std::unordered_map<std::string, request_value>;
// The store of the running request, or nullptr between calls.
request_values *current_request_values();
// The number of requests in the chain now running (0 between calls).
int request_depth();
// True when a request of the running chain runs the row keyed `key`.
bool request_in_row(const char *key);

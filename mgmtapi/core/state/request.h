// One request per call: what the caller asked, resolved once, and the
// request it runs inside when a handler issued it.
#pragma once

#include <string>
#include <unordered_map>

#include "mgmtapi/core/write/edit_mode.h"

struct mgmt_session;

struct request {
    int session_id;
    mgmt_session *session;      // resolved once; never nullptr
    int operation;              // MGMT_OP_*
    edit_mode mode;
    const char *xpath;          // borrowed from the caller
    const request *outer;       // nullptr: the caller's own request
    const char *row = nullptr;  // key of the table row this request runs, if any

    bool caller_issued() const { return outer == nullptr; }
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

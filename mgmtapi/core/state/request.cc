/*
 * Keeps the running requests as a chain linked through `outer`: the scope pushes and pops its
 * head, and the look-ups walk it from the innermost outwards.
 */
#include "mgmtapi/core/state/request.h"

#include <cstring>

#include "mgmtapi/core/state/library.h"

request_scope::request_scope(request &r) : saved_(library().current) { library().current = &r; }

request_scope::~request_scope() {
    library().current = saved_;
    // Only the outermost scope has nothing saved, so kept values outlive nested writes.
    if (saved_ == nullptr) library().kept.clear();
}

const request *current_request() { return library().current; }

std::shared_ptr<xmlDoc> request_built_fragment_take(const char *text) {
    const request *r = current_request();
    if (r == nullptr || text == nullptr || r->built_text != text) return nullptr;
    // Cleared before the move, so a second take of the same text gets nullptr.
    r->built_text = nullptr;
    return std::move(r->built);
}

request_values *current_request_values() { return library().current ? &library().kept : nullptr; }

int request_depth() {
    int depth = 0;
    for (const request *r = library().current; r != nullptr; r = r->outer) ++depth;
    return depth;
}

bool request_in_row(const char *key) {
    if (key == nullptr) return false;
    for (const request *r = library().current; r != nullptr; r = r->outer)
        if (r->row != nullptr && std::strcmp(r->row, key) == 0) return true;
    return false;
}

#include "mgmtapi/core/state/request.h"

#include "mgmtapi/core/state/library.h"

request_scope::request_scope(request &r) : saved_(library().current) { library().current = &r; }

request_scope::~request_scope() {
    library().current = saved_;
    if (saved_ == nullptr) library().kept.clear();
}

const request *current_request() { return library().current; }

request_values *current_request_values() { return library().current ? &library().kept : nullptr; }

#include "mgmtapi/core/state/request.h"

#include "mgmtapi/core/state/library.h"

request_scope::request_scope(request &r) : saved_(library().current) { library().current = &r; }

request_scope::~request_scope() { library().current = saved_; }

const request *current_request() { return library().current; }

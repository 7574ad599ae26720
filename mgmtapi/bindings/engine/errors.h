// Error records of the binding context: the status of a failed test, the
// places it passed on its way out, and up to five text parameters.
#pragma once

#include <initializer_list>
#include <string>

#include "mgmtapi/bindings/engine/context.h"

namespace binding {

// Opens a new record with the status and parameters; answers the status.
int raise(mgmt_binding_ctx *ctx, int status, const char *source, uint32_t line,
          std::initializer_list<std::string> params = {});
// Failed allocations the engine met (raised as MGMT_BIND_NO_MEMORY or
// thrown), counted for the life of the process: a call that met one fails,
// whatever its caller makes of the status.
void note_no_memory() noexcept;
unsigned long no_memory_count() noexcept;
// Adds a place to the newest record on the way out; answers the status.
int pass(mgmt_binding_ctx *ctx, int status, const char *source, uint32_t line);

const char *status_text(int status);
// The status text with each "%s" replaced by the next parameter ("?" when
// none is left), then the unused parameters after a blank each.
std::string record_text(const error_record &record);

}  // namespace binding

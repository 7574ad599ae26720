// Typed access shared by the library's own handlers and validators.
#pragma once

#include <cstddef>

// `_mgmtapi_mem_alloc` remembered as the session's block, for validators
// that hand a block between them; nullptr (with a message) on failure.
void *session_mem_alloc(int session_id, size_t size);

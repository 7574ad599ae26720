/*
 * Builds the state once as a function-local static and publishes its address for library().
 */
#include "mgmtapi/core/state/library.h"

library_state &library_make() {
    static library_state state;
    library_made = &state;
    return state;
}

int &report_scope_session() { return library().report_scope_session; }
unsigned long &libxml_memory_failure_count() { return library().libxml_memory_failures; }

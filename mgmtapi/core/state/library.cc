#include "mgmtapi/core/state/library.h"

library_state &library_make() {
    static library_state state;
    library_made = &state;
    return state;
}

int &report_scope_session() { return library().report_scope_session; }

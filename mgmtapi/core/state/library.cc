#include "mgmtapi/core/state/library.h"

library_state &library() {
    static library_state state;
    return state;
}

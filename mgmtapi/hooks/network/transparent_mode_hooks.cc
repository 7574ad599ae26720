// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/transparent_mode_hooks.h"

namespace hooks {

int transparent_mode_gateway_bind(int, const char *) { return 0; }

}  // namespace hooks

// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/modem_hooks.h"

namespace hooks {

int modem_update_cb(int, const char *, char **) { return 0; }

}  // namespace hooks

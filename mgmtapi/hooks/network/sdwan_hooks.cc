// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/sdwan_hooks.h"

namespace hooks {

int multi_wan_failback_get(int, const Load_Balance_Type *, Sdwan_Action_Type *) { return 0; }
int monitord_probe_delete_check(int, const char *) { return 0; }

}  // namespace hooks

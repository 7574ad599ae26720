// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/guest_policies.h"

namespace hooks {

int hotspot_users_policy_sync(int, int) { return 0; }
int external_hotspot_policies_sync(int, const Wireless_If_Type *) { return 0; }

}  // namespace hooks

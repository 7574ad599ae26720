// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/dns_forwarding_hooks.h"

namespace hooks {

int dns_forwarding_policy_refresh(int) { return 0; }

}  // namespace hooks

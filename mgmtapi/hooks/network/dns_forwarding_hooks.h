// The built-in policy "Allow DNS-Forwarding" in step with the DNS
// forwarding section and the interfaces marked for it.
#pragma once

#include "mgmtapi/bindings/abs_alias_list.h"

namespace hooks {

// Rebuilds the policy when DNS forwarding is on; 0 and nothing changed when
// it is off.
int dns_forwarding_policy_refresh(int session);

// Appends to `members` an alias-name member for each interface marked for
// DNS forwarding that may use it (its own alias exists, its first item is a
// physical, VLAN, bridge, wireless or aggregated interface of a trusted,
// optional or custom zone), in interface-list order and without repeats.
// 0, or a failing read's or decoding's status.
int add_dns_forwarding_interfaces_to_alias(int session, Abs_Alias_Member_List_Type *members);

}  // namespace hooks

// The IPS, global-settings and logon-banner handlers.
#pragma once

namespace objects {

// Gives the stored "Any From Kelbryn" the property `value` (0 while the
// appliance's own traffic is ordered by policies, 32 otherwise) and puts it
// last in abs-policy-list, for the sort or rebuild that follows; 0 when the
// policy is missing, -1 on failure.
int any_from_policy_property_set(int session, int value);

}  // namespace objects

// The built-in policy "Allow DNS-Forwarding" in step with the DNS
// forwarding section and the interfaces marked for it.
#pragma once

namespace hooks {

// Rebuilds the policy when DNS forwarding is on; 0 and nothing changed when
// it is off.
int dns_forwarding_policy_refresh(int session);

}  // namespace hooks

// Drop-in and bridge mode: the section's hooks keep default routes, the
// static bindings of the gateways and the interfaces in step.
#pragma once

namespace hooks {

// Binds the IPv4 gateway to the first enabled external (else internal)
// physical interface; 0 or -1 with the reasons.
int transparent_mode_gateway_bind(int session, const char *gateway);

}  // namespace hooks

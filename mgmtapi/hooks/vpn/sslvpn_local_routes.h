// The SSL VPN peer's local routes, recomputed from the interfaces and the
// static routes.
#pragma once

#include "mgmtapi/bindings/sslvpn_list.h"

namespace hooks {

// Empties and refills the peer's local routes (left as they are in drop-in
// or bridge mode); 0, or non-zero after the reasons.
int sslvpn_local_routes_build(int session, Sslvpn_Type *sslvpn);

}  // namespace hooks

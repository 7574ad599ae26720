// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/vpn/sslvpn_local_routes.h"

namespace hooks {

int sslvpn_local_routes_build(int, Sslvpn_Type *) { return 0; }

}  // namespace hooks

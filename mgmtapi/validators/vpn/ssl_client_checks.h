// Checks of the SSL VPN and its authentication servers that several
// validators call.
#pragma once

#include "mgmtapi/bindings/sslvpn_list.h"

namespace validators {

// 0 when the SSL VPN object is disabled, or has the appliance address its
// clients connect to and a protocol and port that no enabled policy with a
// static NAT onto that address already serves; otherwise non-zero with the
// reasons recorded.
int sslvpn_domain_port_check(int session, const Sslvpn_Type *sslvpn);

// 0 when no mobile VPN with IPsec group (other than the IKEv2 one) uses the
// authentication server; -1 with the reasons when one does or without a name.
int auth_server_muvpn_use_check(int session, const char *server_name);

}  // namespace validators

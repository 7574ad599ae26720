// The DHCPv6 server and client settings of one item's IPv6 settings.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {

// The server settings when the item runs a DHCPv6 server (server-type 1 with
// settings), else 0; -1 without IPv6 settings. `device` is the item's
// device name; `stored` the interfaces compared with.
int dhcp6_server_check(int session, const Ip6_If_Type *ip6, const interface_records &stored, const char *device);
int dhcp6_server_settings_check(int session, const Dhcp6_Server_Type_3 *settings, const Ip6_If_Type *ip6,
                                const interface_records &stored, const char *device);
// The DHCPv6 client and prefix delegation settings.
int interface_list_feature_validate_ipv6_dhcp_client(int session, const Ip6_If_Type *ip6);

}  // namespace validators

// PLACEHOLDER
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/dhcp6_checks.h"

namespace validators {
int dhcp6_server_check(int, const Ip6_If_Type *, const interface_records &, const char *) { return 0; }
int dhcp6_server_settings_check(int, const Dhcp6_Server_Type_3 *, const Ip6_If_Type *, const interface_records &, const char *) { return 0; }
int interface_list_feature_validate_ipv6_dhcp_client(int, const Ip6_If_Type *) { return 0; }
}  // namespace validators

// The helpers of the PPPoE, secondary PPPoE and MAP-E interface checks.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {

// The static address settings of one PPPoE client: -1 with the reason when
// the client is missing, enforces a static address it does not send, or
// enables one it does not give; 0 otherwise.
int pppoe_static_ip_check(int session, const Pppoe_Client_Type *client);

// True when a stored interface carries a secondary PPPoE item whose
// associated interface is `name`.
bool pppoe_secondary_users_exist(const interface_summary &stored, const char *name);
// 0 when the stored interface `associated` is an external PPPoE physical
// port; else the reason and -1.
int secondary_pppoe_associated_check(int session, const interface_records &stored, const char *associated);
// 0 when `name` is stored (an update) or fewer than the most secondary PPPoE
// interfaces are stored; else the reason and -1.
int secondary_pppoe_count_check(int session, const interface_records &stored, const char *name);

// Whether an item's IPv6 settings (nullptr for none) give it an address:
// a static one, autoconfiguration or a DHCPv6 client.
bool ip6_if_has_viable_ipv6(const Ip6_If_Type *ip6);
// Whether they take one from the network (autoconfiguration or DHCPv6).
bool ip6_if_has_dynamic_ipv6(const Ip6_If_Type *ip6);
// Whether the global DNS settings name an IPv6 server.
bool global_dns6_server_configured(int session);
// 0 unless the MAP-E rule server is written as an IPv4 address (the reason
// and -1); a host name passes and is resolved at run time.
int mape_rule_server_check(int session, const char *server);
// True when `text` is an IPv4 address and no IPv6 one.
bool text_is_ipv4_not_ipv6(int session, const char *text);

// The most secondary PPPoE interfaces a configuration holds.
constexpr int kSecondaryPppoeMax = 25;

}  // namespace validators

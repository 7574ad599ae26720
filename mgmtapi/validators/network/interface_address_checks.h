// Checks of the addressing of one interface, shared by the interface,
// transparent mode, static binding and cluster validators.
#pragma once

#include "mgmtapi/bindings/interface_list.h"

namespace validators {

// 0 when no interface but `interface_device` lists `member_device` as a
// member; else the in-use refusal and -1.
int check_interface_member_in_use(int session, const char *interface_device, const char *member_device);

// 0 for an IPv6 host address an interface may carry (a prefix-based
// "name|address" text passes untested); link-local addresses only when
// `link_local_allowed` is non-zero. -1 with the reason otherwise.
int validate_ipv6_host_address(int session, const char *address, int link_local_allowed);

// 1 when the "address/prefix" text has a host bit set after its prefix (or
// a prefix of 128 to 135), 0 when it is the anycast address of its subnet,
// -1 when it is no IPv6 network text. Callers refuse 0 and below.
int validate_ipv6_cidr_address(int session, const char *address);

// The server lists of an IPv4 DHCP server: at most three DNS and two WINS
// servers, none twice, and no relay server twice. A missing list passes.
int dhcp_dns_server_list_check(int session, const Dns_Server_List_Type *list);
int dhcp_wins_server_list_check(int session, const Wins_Server_List_Type *list);
// The relay addresses of a server whose choice is the relay (any other
// choice, or none, passes).
int dhcp_relay_server_list_check(int session, const Dhcp_Server_Type *server);
// The SIP and CAPWAP lists hold at most three entries, and no custom option
// sets what the appliance sets itself.
int dhcp_server_options_check(int session, const Dhcp_Server_Type_3 *settings);

}  // namespace validators

// Checks of the addressing of one interface, shared by the interface,
// transparent mode, static binding and cluster validators.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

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

// The address parsers and printers of these checks are the core's, reached
// through the kit: an address with its prefix length kit::ipnet_parse, an
// address alone kit::ipaddr_parse, a record as text kit::ipaddr_to_text,
// two records' addresses kit::ipaddr_record_compare.

// A new dotted text of a host-order IPv4 number, and back (0 for no text).
std::string ipv4_text_from_host(uint32_t number);
uint32_t ipv4_host_from_text(const char *text);
// The text before its first "/", or the whole text.
std::string addr_text_before_slash(const char *text);

// The device name of the VLAN item of the interface named `name`.
std::optional<std::string> vlan_dev_name_by_interface(int session, const char *name);

// The router advertisement settings of an interface.
int advert_conf_check(int session, const Advert_Conf_Type *conf);
// The prefix DHCPv6 prefix delegation gives the interface ("<device>_prefix")
// against the addresses that use it; `deleting` is 1 when the interface is
// being deleted. `stored` may be nullptr.
int delegated_prefix_in_use_check(int session, const interface_records *stored, const Interface_Type *interface,
                                  int deleting);
// The IPv6 default gateway of an item's IPv6 settings.
int ipv6_default_gateway_check(int session, const Ip6_If_Type *ip6);

// A prefix-based "name|address" text apart: `named` tells whether a bar
// was there. False only without a text (nothing is cut).
struct prefixed_text {
    bool named = false;
    std::string name;
    std::string address;
};
bool split_prefixed(const char *text, prefixed_text &out);
// Whether /profile/system-parameters/ip6-prefix-list holds a prefix of that
// name.
bool ip6_prefix_exists(int session, const std::string &name);
// The record as "address/length" (IPv4 host and unset lengths without
// one), "invalid" for another family, "unknown" when it does not print.
std::string ipnet_text(const kit::ipaddr &record);

}  // namespace validators

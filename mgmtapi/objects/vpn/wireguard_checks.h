// The address rules of WireGuard interfaces and peers: the value rules of
// one address, and the conflicts of an address with the appliance's
// interfaces and DHCP pools, the mobile VPN pools, the branch-office virtual
// interfaces, the other WireGuard interfaces and their peers, and the other
// peers of the same interface. The checks only read the configuration and
// record every finding in the session's list; each answers 0 when the
// address is acceptable and -1 otherwise.
//
// Stored addresses are gathered once per check into hash tables, so that a
// check costs one pass over the stored peers, whatever their number.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/wireguard_common_types.h"
#include "mgmtapi/bindings/wireguard_interface_list.h"
#include "mgmtapi/bindings/wireguard_peer_list.h"

namespace objects {

// Address types of Wireguard_Ip_Address_Type.
enum { WG_IPV4_HOST = 1, WG_IPV4_NETWORK = 2, WG_IPV6_HOST = 3, WG_IPV6_NETWORK = 4, WG_DOMAIN = 5 };
// Address families (addr-family).
enum { WG_IP4_ONLY = 0, WG_IP4_6 = 1, WG_IP6_ONLY = 2 };

// An address as given: its type and the text of the alternative that type
// names (absent when the record holds another alternative), with the mask
// of an IPv4 network as a prefix length.
struct wg_address {
    int type = 0;
    bool present = false;
    std::string text;
    int mask = 0;
};
wg_address wg_address_of(const Wireguard_Ip_Address_Type &record);
// The same from a stored address element (tunnel-if-addr, address).
wg_address wg_address_of(xmlNodePtr element);

// A resolved address: the text and its prefix length (32 for an IPv4
// host, the mask of an IPv4 network, 128 for an IPv6 host, the prefix of
// an IPv6 network, 0 for a domain name).
struct wg_resolved {
    std::string text;
    int prefix = 0;
};
// 0, or -1 after recording why.
int wg_address_resolve(int session, const wg_address &address, wg_resolved *out);
// The same without a message; nullopt when it does not resolve.
std::optional<wg_resolved> wg_address_resolve_quiet(const wg_address &address);
// "text/prefix"; nullopt after recording why.
std::optional<std::string> wg_address_cidr_text(int session, const wg_address &address);
// IPv4 texts by value, IPv6 texts by parsed value, other texts ignoring
// case; an IPv4 text never equals another kind.
bool wg_address_equal(const std::string &a, const std::string &b);
// The value rules of one address for an interface's family; `tunnel` for
// tunnel addresses (stricter IPv4 rules). `label` names it in messages.
int wg_address_validate(int session, int family, const wg_address &address, bool tunnel, const char *label);
bool wg_domain_name_valid(const char *name);
// 255.255.255.255, 169.254.0.0/16 and everything from 240.0.0.0.
bool wg_ipv4_reserved(const char *text);

// ---- conflicts with the rest of the configuration --------------------------

// The IPv4 address equals an address of an interface (physical, VLAN,
// bridge, wireless, link aggregation, modem), a secondary address, a DHCP
// reserved address, or lies in a DHCP server pool.
int wg_interface_address_conflict(int session, const std::string &address, const char *label);
// Overlaps a mobile VPN pool (SSL VPN, L2TP, IKEv2, IPsec). IPv6 and
// unparsable addresses pass with an information note.
int wg_mobile_vpn_pool_conflict(int session, const std::string &address, const char *label);
// Equals an address of a branch-office virtual interface.
int wg_bovpn_vif_conflict(int session, const std::string &address, const char *label);

// The CIDR texts one fragment has used so far.
using wg_address_set = std::unordered_set<std::string>;
// Adds the address's CIDR text, refusing a repeat; with `interface_test`
// the address must also be free of the appliance's interfaces.
int wg_address_set_add_unique(int session, wg_address_set &set, const wg_address &address, bool interface_test,
                              const char *label);

// The tunnel address of an interface (added or updated): free of the
// interfaces, the mobile VPN pools, the virtual interfaces, the
// interface's own peers and the other WireGuard interfaces and theirs.
int wg_interface_tunnel_address_check(int session, const Wireguard_Interface_Type &interface);
// The addresses of one peer of a fragment against the fragment's set and
// the configuration; `name` (may be null) is the stored name under update.
int wg_peer_duplicate_check(int session, const Wireguard_Interface_Type &interface, const Wireguard_Peer_Type &peer,
                            wg_address_set &set, const char *name);
// The peer's tunnel address lies in the interface's tunnel network.
int wg_peer_tunnel_subnet_check(int session, const wg_address &interface_tunnel, const wg_address &peer_tunnel);

// ---- stored peers ----------------------------------------------------------

struct wg_stored_resource {
    wg_address address;
    int distance = 1;
};
// What the checks read of a stored peer.
struct wg_stored_peer {
    std::string name;
    std::string interface;
    std::string public_key;
    bool has_address = false;
    wg_address address;
    wg_address tunnel;
    std::vector<wg_stored_resource> resources;
};
wg_stored_peer wg_stored_peer_of(xmlNodePtr peer);
// The stored peers of an interface (all when `interface` is null) other
// than the one named `except` (may be null), in document order.
std::vector<wg_stored_peer> wg_stored_peers(const char *interface, const char *except);

// Resources of a peer record as the checks see them.
std::vector<wg_stored_resource> wg_resources_of(const Wireguard_Peer_Type &peer);

// A peer of `interface` named `name` against the other stored peers of that
// interface: a public key another peer holds, a 0.0.0.0/0 resource another
// peer routes too, or a resource another peer routes at the same distance.
int wg_stored_peer_uniqueness(int session, const std::string &interface, const std::string &name,
                              const std::string &public_key, const std::vector<wg_stored_resource> &resources);

// Entries of the session's list that refuse (every entry but information
// notes), for the rules that turn any recorded finding into a refusal.
int wg_refusing_messages(int session);

}  // namespace objects

// The validators of WireGuard interface and peer fragments: the names and
// types of the two interfaces, their listening port, tunnel device and
// tunnel address; the addresses, keys and allowed resources of peers. Only
// adds and updates are checked.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "mgmtapi/bindings/wireguard_interface_list.h"
#include "mgmtapi/bindings/wireguard_peer_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/vpn/wireguard.h"
#include "mgmtapi/objects/vpn/wireguard_checks.h"

namespace {

using namespace objects;

// The two names an interface may carry. interface_fragment_validate refuses other names and ties
// the first to vpn_type 1 and the second to vpn_type 2.
const char *const kVpnName = "WireGuard VPN";
const char *const kMobileName = "WireGuard Mobile VPN";
// The stored service whose ports wg_listen_port_conflict counts as taken; a clash with it is
// reported to the user as "WebUI".
const char *const kWebUiService = "QV-Olvestra-ZRN-WebUI";

using interface_record = kit::record<Wireguard_Interface_Type>;
using peer_record = kit::record<Wireguard_Peer_Type>;

// Logs the text under ERR_VALUE and yields -1, so a check can record its reason and refuse in one
// return statement. The text goes through "%s", so a percent sign in it is not read as a format.
int text8(int session, const char *text) {
    kit::error(session, kit::ERR_VALUE, "%s", text);
    return -1;
}
// The same under ERR_GENERAL. Neither helper adds a catalogue entry; a check that needs one calls
// kit::catalogue itself.
int text1(int session, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    return -1;
}

// Service and interface names holding either quote mark are turned away before they are put into
// an XPath predicate.
bool has_quote(const std::string &text) { return text.find_first_of("'\"") != std::string::npos; }

// Fills the record from the request's parsed fragment when there is one, else from the text. The
// caller must rule out a null xml first, because a std::string is built from it.
template <typename R>
int decode(R &record, const char *xml) {
    if (!record.valid()) return -1;
    if (xmlNodePtr root = kit::request_fragment(xml)) return record.decode(root);
    return record.decode(std::string(xml));
}

// The parsed fragment: the request's, or a parse of the text.
struct parsed_fragment {
    // Filled when the text is parsed here and left empty when the request supplies the tree. In
    // the first case root points into this document, so root must not outlive the object.
    kit::owned_doc own;
    xmlNodePtr root = nullptr;
    explicit parsed_fragment(const char *xml) {
        root = kit::request_fragment(xml);
        // A null text or a failed parse leaves root null. holds_element then answers false, and
        // peer_list_fragment_validate refuses the fragment because it finds no root name.
        if (root == nullptr && xml != nullptr) {
            own = kit::parse(xml);
            if (own) root = xmlDocGetRootElement(own.get());
        }
    }
};

// By local name, in any namespace: the record decode reads a fragment so,
// and a key it would take must not pass this refusal.
bool holds_element(xmlNodePtr node, const char *name) {
    // Searches the descendants depth first. The starting node itself is not compared, and a null
    // node answers false.
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (xmlStrEqual(c->name, BAD_CAST name) || holds_element(c, name)) return true;
    }
    return false;
}

// ---- listening ports ------------------------------------------------------------

// 1 when a member of the service's items is a protocol entry whose port or
// port range holds `port`, 0 when not or when the service is absent, -1
// when it cannot tell.
int service_port_match(int session, const std::string &name, unsigned port) {
    // Port 0 must stop here: strtol turns an empty server-port element into 0, which would then
    // compare equal to it.
    if (name.empty() || has_quote(name) || port == 0) return text8(session, "wgvpn invalid service name or listening port");
    xmlNodePtr service = kit::first_node(kit::xpath("/profile/service-list/service[name={}]", name));
    if (service == nullptr) {
        // An absent service is logged as information and answers 0, so a policy naming an unlisted
        // service does not block the port.
        kit::error(session, kit::ERR_INFO, "wgvpn service '%s' not in service-list, skip port match",
                   kit::message_text(name).c_str());
        return 0;
    }
    // Reads the first child element of that name as a decimal number. -1 marks an absent child,
    // which the protocol test and the range test below rely on.
    auto number = [](xmlNodePtr node, const char *child) -> long {
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST child)) {
                xmlChar *text = xmlNodeGetContent(c);
                long value = text ? std::strtol(reinterpret_cast<const char *>(text), nullptr, 10) : -1;
                xmlFree(text);
                return value;
            }
        return -1;
    };
    for (xmlNodePtr items = service->children; items != nullptr; items = items->next) {
        if (items->type != XML_ELEMENT_NODE || !xmlStrEqual(items->name, BAD_CAST "service-item")) continue;
        for (xmlNodePtr m = items->children; m != nullptr; m = m->next) {
            if (m->type != XML_ELEMENT_NODE || !xmlStrEqual(m->name, BAD_CAST "member") || number(m, "protocol") < 0)
                continue;
            // A member may give one port or a range with both ends included: start 8000 and end
            // 8010 hold port 8010, since 8000 <= 8010 <= 8010. When one end is missing it reads as
            // -1 and the range is ignored.
            long single = number(m, "server-port"), start = number(m, "start-server-port"), end = number(m, "end-server-port");
            if (single == static_cast<long>(port)) return 1;
            if (start >= 0 && end >= 0 && start <= static_cast<long>(port) && static_cast<long>(port) <= end) return 1;
        }
    }
    return 0;
}

// 1 with the service's name when an enabled policy with source NAT allows a
// service on the port; 0 when none does; -1 when it cannot tell.
int snat_policy_port_conflict(int session, unsigned port, std::string &user) {
    if (port == 0) return -1;
    // A policy counts when enabled is the text 'true' and policy-nat has text of its own; an empty
    // policy-nat element has no text node and is not selected.
    kit::selection policies(kit::document(), "/profile/abs-policy-list/abs-policy[enabled='true' and policy-nat/text()!=\"\"]");
    for (int i = 0; i < policies.size(); ++i) {
        std::string service;
        // The first service child decides. xmlNodeGetContent hands out an allocated copy, so it is
        // copied into the string and then released with xmlFree.
        for (xmlNodePtr c = policies[i]->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "service")) {
                xmlChar *text = xmlNodeGetContent(c);
                service = text ? reinterpret_cast<const char *>(text) : "";
                xmlFree(text);
                break;
            }
        // Without a service there is no port to compare, so the scan goes on to the next policy
        // instead of ending undecided.
        if (service.empty()) {
            kit::error(session, kit::ERR_INFO, "wgvpn enabled SNAT policy has no service, skip");
            continue;
        }
        int match = service_port_match(session, service, port);
        if (match == 1) {
            user = service;
            return 1;
        }
        // One service that cannot be judged ends the scan with -1, and the interface is refused in
        // the end. Policies further down are then not looked at.
        if (match < 0) return -1;
    }
    return 0;
}

// 1 with the user's name when the port is in use, 0 when free, -1 when it
// cannot tell.
int wg_listen_port_conflict(int session, unsigned port, const std::string &interface, std::string &user) {
    // Cleared first, so that after the call it holds a name only when the answer is 1.
    user.clear();
    // A port of 0 is undecided rather than free, so an interface fragment with port 0 is refused
    // by interface_fragment_validate.
    if (port == 0 || interface.empty() || has_quote(interface)) return -1;
    std::string number = std::to_string(port);
    // Both '1' and 'true' count as enabled; a disabled SSLVPN entry does not hold its port.
    if (kit::first_text(kit::xpath("/profile/sslvpn-list/sslvpn[(enable='1' or enable='true') and gateway/port={}]/name[1]",
                                   number))) {
        user = "SSLVPN";
        return 1;
    }
    if (kit::first_node(kit::xpath("/profile/vpn-portal[port={}]/port", number)) != nullptr) {
        user = "VPN Portal";
        return 1;
    }
    // The interface's own stored entry is left out by name, so an update that keeps the port does
    // not clash with itself. With port 51820 on "WireGuard VPN", an update of that interface is
    // stopped here only if another interface also has 51820.
    if (std::optional<std::string> other = kit::first_text(kit::xpath(
            "/profile/wireguard-interface-list/wireguard-interface[port={} and name!={}]/name[1]", number, interface))) {
        user = *other;
        return 1;
    }
    // Looking for the service first keeps service_port_match from logging its "not in
    // service-list" message when the configuration has no such service.
    if (kit::get(session, kit::xpath("/profile/service-list/service[name={}]", kWebUiService))) {
        int match = service_port_match(session, kWebUiService, port);
        if (match == 1) {
            user = "WebUI";
            return 1;
        }
        if (match < 0) return -1;
    }
    return snat_policy_port_conflict(session, port, user);
}

// Accepts "wg" followed by one or more digits: "wg0" and "wg12" pass, while "wg", "eth0" and
// "wg1a" fail. A wrong prefix is refused without a message here; interface_fragment_validate adds
// a catalogue entry for each failure.
int wg_tunnel_ifname_check(int session, const std::string &name) {
    if (name.size() <= 2) {
        kit::error(session, kit::ERR_GENERAL, "wgvpn tunnel-interface name invalid '%s'", kit::message_text(name).c_str());
        return -1;
    }
    if (name.compare(0, 2, "wg") != 0) return -1;
    for (size_t i = 2; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') {
            kit::error(session, kit::ERR_GENERAL, "wgvpn tunnel interface name invalid '%s'", kit::message_text(name).c_str());
            return -1;
        }
    return 0;
}

// Runs its checks in a fixed order and stops at the first failure: name and type, port, tunnel
// address, tunnel device, key elements, external interface. Values come from the decoded record;
// the key test needs the parsed tree, because it looks for elements by name.
int interface_fragment_validate(int session, const char *xml) {
    interface_record interface(KIT_BINDING(wireguard_interface), "wireguard-interface");
    if (xml == nullptr || decode(interface, xml) != 0) {
        text1(session, "wgvpn XML2C for Wireguard_Interface_Type object failed");
        kit::catalogue(session, 15);
        return -1;
    }
    const Wireguard_Interface_Type &i = *interface.get();
    std::string name = kit::text_of(i.name);
    if (name == kVpnName || name == kMobileName) {
        bool vpn = name == kVpnName;
        if (i.vpn_type != (vpn ? 1 : 2)) {
            kit::error(session, kit::ERR_GENERAL, "wgvpn Incompatible vpn_type for wireguard interface name: %s, vpn type %d",
                       name.c_str(), static_cast<int>(i.vpn_type));
            kit::catalogue(session, 610, {vpn ? "Mobile VPN" : "BOVPN", name});
            return -1;
        }
    } else {
        // Past this branch the name is one of the two constants. It therefore passes the quote
        // test in wg_listen_port_conflict and can be logged as it stands.
        kit::error(session, kit::ERR_GENERAL, "wgvpn invalid wireguard interface name '%s'", kit::message_text(name).c_str());
        kit::catalogue(session, 15);
        return -1;
    }
    int port = i.port;
    // These ports are refused whatever the configuration holds, before any stored service is
    // searched.
    for (int reserved : {500, 4500, 443, 1701})
        if (port == reserved) {
            kit::error(session, kit::ERR_VALUE, "wgvpn configured wireguard listening port %d is a reserved port", port);
            kit::catalogue(session, 611, {port});
            return -1;
        }
    std::string user;
    int used = wg_listen_port_conflict(session, static_cast<unsigned>(port), name, user);
    if (used == 1) {
        kit::error(session, kit::ERR_VALUE, "wgvpn listening port %d conflicts with configured service", port);
        kit::catalogue(session, 615, {port, kit::message_text(user)});
        return -1;
    }
    // An undecided answer refuses as well. Port 0, for example, comes back from
    // wg_listen_port_conflict as -1 and ends here.
    if (used < 0) {
        text8(session, "wgvpn failed to validate listening port against configured services");
        kit::catalogue(session, 613, {"WireGuard interface port"});
        return -1;
    }
    // The tunnel address must be a single IPv4 or IPv6 host; every other address type is turned
    // away before the later address checks see it.
    wg_address tunnel = wg_address_of(i.tunnel_if_addr);
    if (tunnel.type != WG_IPV4_HOST && tunnel.type != WG_IPV6_HOST) {
        text1(session, "wgvpn tunnel-interface not host ip");
        kit::catalogue(session, 612, {"wgvpn tunnel-interface"});
        return -1;
    }
    // Must come before the name check, which takes a std::string built from this text.
    if (!kit::has_text(i.tunnel_if_name)) {
        text1(session, "wgvpn tunnel-interface name null/invalid");
        kit::catalogue(session, 613, {"WireGuard interface tunnel interface name"});
        return -1;
    }
    if (wg_tunnel_ifname_check(session, i.tunnel_if_name.text) != 0) {
        kit::catalogue(session, 613, {"WireGuard interface tunnel interface name"});
        return -1;
    }
    // One interface to a tunnel device, whatever road writes the other.
    if (kit::first_node(kit::xpath("/profile/wireguard-interface-list/wireguard-interface[tunnel-if-name={} and "
                                   "name!={}]",
                                   i.tunnel_if_name.text, name)) != nullptr) {
        kit::error(session, kit::ERR_GENERAL, "wgvpn wireguard tunnel interface '%s' already exists",
                   kit::message_text(i.tunnel_if_name.text).c_str());
        return -1;
    }
    if (wg_address_validate(session, i.addr_family, tunnel, true, "tunnel interface address") != 0)
        return text1(session, "wgvpn invalid/incompatible tunnel-ifaddress");
    if (wg_interface_tunnel_address_check(session, i) != 0) return text8(session, "duplicate wgvpn tunnel-if-address exists");
    // Parsed again as a tree so that a key element is found at any depth. The same test serves a
    // fragment from the request and one given as text.
    parsed_fragment parsed(xml);
    if (holds_element(parsed.root, "private-key") || holds_element(parsed.root, "public-key")) {
        text1(session, "wgvpn interface keys must not appear in configuration");
        kit::catalogue(session, 613, {"WireGuard interface key pair"});
        return -1;
    }
    // An interface that is not enabled may be stored without an external interface. In the
    // expression "and" binds tighter than "or", so enabled=1 is asked of physical interfaces
    // alone; a VLAN, a link aggregate or modem0 matches without it.
    if (i.enabled == 1 &&
        !kit::object_exists(session,
                            "/profile/interface-list/interface[if-item-list/item/physical-if/if-property=2 and "
                            "if-item-list/item/physical-if/enabled=1 or if-item-list/item/vlan-if/vif-property=2 or "
                            "if-item-list/item/la-if/if-property=2 or if-item-list/item/modem='modem0']")) {
        text8(session, "wgvpn Couldn't activate Wireguard VPN. It requires at least one external interface.");
        kit::catalogue(session, 614);
        return -1;
    }
    return 0;
}

// The first line of the interface's public key file, "" when it cannot be
// read; nullopt for a device name that cannot name a key directory.
std::optional<std::string> local_public_key(const std::string &device) {
    // Requires the prefix and at least one digit, and nothing but digits after it. This keeps
    // slashes and dots out of the path built below: "wg0" gives the key directory followed by
    // "/wg0/public".
    if (device.size() < 3 || device.compare(0, 2, "wg") != 0) return std::nullopt;
    for (size_t i = 2; i < device.size(); ++i)
        if (device[i] < '0' || device[i] > '9') return std::nullopt;
    std::string path = std::string(kit::wireguard_key_dir()) + "/" + device + "/public";
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link, and O_CLOEXEC keeps
    // the descriptor from programs the process starts. A failed open gives the empty string, not
    // nullopt.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::string();
    char line[128] = {};
    ssize_t got;
    // A read interrupted by a signal is tried again. At most 127 bytes are taken, which leaves
    // room for the terminator in the 128-byte buffer.
    do {
        got = read(fd, line, sizeof line - 1);
    } while (got < 0 && errno == EINTR);
    close(fd);
    if (got <= 0) return std::string();
    line[got] = '\0';
    // Cuts the line end off, since the result is compared with a peer's key as a whole string:
    // "abc\n" becomes "abc".
    line[std::strcspn(line, "\r\n")] = '\0';
    return std::string(line);
}

// A peer with the values the comparisons use. The name can differ from the one in the record,
// because peer_list_validate may replace it. The record is borrowed from the decoded fragment,
// which peer_list_fragment_validate keeps alive during the checks.
struct fragment_peer {
    const Wireguard_Peer_Type *record;
    std::string name, key;
    std::vector<wg_stored_resource> resources;
};

// Compares two peers of one fragment: first their keys, then their allowed resources, which are
// brought to "address/prefix" text so that they can be compared as strings. Peers without
// resources can clash by key alone.
int pair_unique(int session, const fragment_peer &peer, const fragment_peer &other) {
    if (peer.key == other.key) {
        kit::error(session, kit::ERR_VALUE, "wgvpn peer public-key already used by '%s'", kit::message_text(other.name).c_str());
        kit::catalogue(session, 383, {"WireGuard peer public key"});
        return -1;
    }
    if (peer.resources.empty() || other.resources.empty()) return 0;
    // A resource whose address does not resolve is left out of the list and takes no part in the
    // comparison.
    auto cidrs = [](const std::vector<wg_stored_resource> &list) {
        std::vector<std::pair<std::string, int>> out;
        for (const wg_stored_resource &r : list) {
            if (std::optional<wg_resolved> resolved = wg_address_resolve_quiet(r.address))
                out.emplace_back(resolved->text + "/" + std::to_string(resolved->prefix), r.distance);
        }
        return out;
    };
    auto mine = cidrs(peer.resources), theirs = cidrs(other.resources);
    auto any = [](const std::vector<std::pair<std::string, int>> &list) {
        for (const auto &r : list)
            if (r.first == "0.0.0.0/0") return true;
        return false;
    };
    if (any(mine) && any(theirs)) {
        kit::error(session, kit::ERR_VALUE, "wgvpn allowed-resource 0.0.0.0/0 already used by peer '%s'",
                   kit::message_text(other.name).c_str());
        kit::catalogue(session, 609, {"WireGuard peer allowed resource", "0.0.0.0/0", "peer allowed resource"});
        return -1;
    }
    for (const auto &a : mine)
        for (const auto &b : theirs)
            if (a == b) {
                kit::error(session, kit::ERR_VALUE, "wgvpn allowed-resource '%s' distance %u already used by peer '%s'",
                           kit::message_text(a.first).c_str(), static_cast<unsigned>(a.second),
                           kit::message_text(other.name).c_str());
                kit::catalogue(session, 609, {"WireGuard peer allowed resource", kit::message_text(a.first),
                                              "peer allowed resource"});
                return -1;
            }
    return 0;
}

// Compares the peer with three groups in turn: the interface's own public key, the peers already
// accepted from this fragment, and the stored peers through wg_stored_peer_uniqueness.
int uniqueness_check(int session, const Wireguard_Interface_Type &interface, const fragment_peer &peer,
                     const std::vector<fragment_peer> &earlier) {
    if (peer.key.empty()) return -1;
    if (kit::has_text(interface.tunnel_if_name)) {
        std::string device = interface.tunnel_if_name.text;
        std::optional<std::string> local = local_public_key(device);
        if (!local) return text8(session, "wgvpn invalid tunnel interface name for the local key");
        // An empty string means that no local key could be read, so there is nothing to compare
        // with.
        if (!local->empty() && *local == peer.key) {
            kit::error(session, kit::ERR_VALUE, "wgvpn peer public-key matches local interface key on '%s'",
                       kit::message_text(device).c_str());
            kit::catalogue(session, 613, {"WireGuard peer public key"});
            return -1;
        }
    }
    // `earlier` holds the peers before this one, so two peers with different names are compared
    // once, when the later one is reached: the third peer meets the first and the second.
    for (const fragment_peer &other : earlier)
        if (other.record != peer.record && other.name != peer.name && pair_unique(session, peer, other) != 0) return -1;
    return wg_stored_peer_uniqueness(session, kit::text_of(interface.name), peer.name, peer.key, peer.resources);
}

// Judges one peer against its interface, with the address checks ahead of the uniqueness check.
// `set` gathers addresses over the whole list, so the result depends on the peers that came
// before.
int peer_validate(int session, const Wireguard_Interface_Type &interface, const fragment_peer &peer, wg_address_set &set,
                  const std::vector<fragment_peer> &earlier) {
    const Wireguard_Peer_Type &p = *peer.record;
    int family = interface.addr_family;
    wg_address tunnel = wg_address_of(p.tunnel_if_addr);
    if (tunnel.type != WG_IPV4_HOST && tunnel.type != WG_IPV6_HOST) return text1(session, "wgvpn peer tunnel-interface not host ip");
    // The peer address is optional and is checked when its presence bit is set; the tunnel address
    // is required.
    if ((p.presence & WIREGUARD_PEER_TYPE_HAS_ADDRESS) &&
        wg_address_validate(session, family, wg_address_of(p.address), false, "peer address") != 0)
        return text8(session, "wgvpn peer address invalid");
    if (wg_address_validate(session, family, tunnel, true, "tunnel interface address") != 0)
        return text8(session, "wgvpn peer-tunnel-if-address invalid");
    // The count of refusing messages is compared around the call, so a helper that records a
    // refusal but still returns 0 also stops the peer.
    int before = wg_refusing_messages(session);
    if (wg_peer_duplicate_check(session, interface, p, set, peer.name.c_str()) != 0)
        return text8(session, "wgvpn peer duplicate address check failed");
    if (wg_refusing_messages(session) != before) return text8(session, "wgvpn peer duplicate address check recorded error");
    if (wg_peer_tunnel_subnet_check(session, wg_address_of(interface.tunnel_if_addr), tunnel) != 0) return -1;
    // Must precede uniqueness_check, which refuses an empty key without recording a reason.
    if (peer.key.empty()) return text1(session, "wgvpn public key cannot be null or blank");
    if (uniqueness_check(session, interface, peer, earlier) != 0) return text8(session, "wgvpn peer uniqueness check failed");
    if (p.presence & WIREGUARD_PEER_TYPE_HAS_ALLOWED_RESOURCE_LIST) {
        before = wg_refusing_messages(session);
        for (const auto *r : kit::items<Wireguard_Allowed_Resource_Type>(p.allowed_resource_list._elemList)) {
            if (wg_address_validate(session, family, wg_address_of(r->address), false, "allowed resource address") != 0)
                return text8(session, "wgvpn allowed-resource address invalid");
            // The distance may be left out, but one that is given must not be 0.
            if ((r->presence & WIREGUARD_ALLOWED_RESOURCE_TYPE_HAS_DISTANCE) && r->distance == 0)
                return text1(session, "wgvpn peer allowed-resource distance value invalid / out of range");
        }
        if (wg_refusing_messages(session) != before)
            return text8(session, "wgvpn peer allowed-resource validation recorded error");
    }
    return 0;
}

// The stored interface of that name: from the list's name index when the
// configuration holds one list, else by XPath.
xmlNodePtr stored_interface(const std::string &name) {
    // The index belongs to one list element. With two lists, a lookup in the first would miss
    // names held in the second, so the lists are counted before the index is used.
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    xmlNodePtr list = nullptr;
    int lists = 0;
    if (root != nullptr && xmlStrEqual(root->name, BAD_CAST "profile"))
        for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "wireguard-interface-list") && ++lists == 1)
                list = c;
    // An index answer without a value falls through to the XPath search. An answer holding nullptr
    // is returned as it is, and peer_interface then reports the interface as not found.
    if (lists == 1)
        if (std::optional<xmlNodePtr> found = kit::item_by_name(list, "wireguard-interface", name)) return *found;
    return kit::first_node(kit::xpath("/profile/wireguard-interface-list/wireguard-interface[name={}]", name));
}

// The stored interface a peer names, decoded once per fragment; nullptr
// when it cannot be judged (the refusal is recorded).
const Wireguard_Interface_Type *peer_interface(int session, const Wireguard_Peer_Type &peer,
                                               std::unordered_map<std::string, std::unique_ptr<interface_record>> &known,
                                               wg_address_set &set) {
    if (!kit::has_text(peer.wireguard_interface)) {
        text8(session, "wgvpn interface name is null/invalid");
        kit::catalogue(session, 15);
        return nullptr;
    }
    const std::string name = peer.wireguard_interface.text;
    // An interface met before is returned at once. Its tunnel address went into `set` the first
    // time; adding it again for a second peer of the same interface would count as a duplicate.
    auto found = known.find(name);
    if (found != known.end()) return found->second->get();
    xmlNodePtr stored = stored_interface(name);
    if (stored == nullptr) {
        kit::error(session, kit::ERR_VALUE, "wgvpn interface '%s' not found", kit::message_text(name).c_str());
        kit::catalogue(session, 100, {"wgvpn interface", kit::message_text(name)});
        return nullptr;
    }
    auto interface = std::make_unique<interface_record>(KIT_BINDING(wireguard_interface), "wireguard-interface");
    if (!interface->valid() || interface->decode(stored) != 0) {
        text8(session, "wgvpn xml2c for Wireguard_Interface_Type conversion failed");
        kit::catalogue(session, 15);
        return nullptr;
    }
    // Done before the record is stored in the map and before the peer itself is checked, so that
    // the peer's addresses are compared with a set that already holds this one.
    if (wg_address_set_add_unique(session, set, wg_address_of((*interface)->tunnel_if_addr), false,
                                  "WireGuard interface tunnel") != 0) {
        text8(session, "wgvpn peer duplicate tunnel-if address");
        return nullptr;
    }
    // The map owns the record on the heap, so the pointer stays valid while further interfaces are
    // added, and ends with the map in peer_list_validate.
    return known.emplace(name, std::move(interface)).first->second->get();
}

// Each peer of the fragment is judged with the interface it names.
int peer_list_validate(int session, const std::vector<const Wireguard_Peer_Type *> &peers, const char *name) {
    if (peers.empty()) {
        text1(session, "wgvpn invalid or empty wireguard peer-list");
        kit::catalogue(session, 15);
        return -1;
    }
    int before = wg_refusing_messages(session);
    // The decoded interfaces, the address set and the accepted peers last for one call and are
    // shared by all the peers of the fragment.
    std::unordered_map<std::string, std::unique_ptr<interface_record>> interfaces;
    wg_address_set set;
    std::vector<fragment_peer> checked;
    for (const Wireguard_Peer_Type *p : peers) {
        if (p == nullptr) {
            text8(session, "wgvpn peer null/invalid");
            kit::catalogue(session, 61);
            return -1;
        }
        const Wireguard_Interface_Type *interface = peer_interface(session, *p, interfaces, set);
        if (interface == nullptr) return -1;
        // A name taken from the update's path wins over the name inside the fragment.
        fragment_peer peer{p, name != nullptr ? name : kit::text_of(p->name), kit::text_of(p->public_key),
                           wg_resources_of(*p)};
        // When the path of an update gives no name, the stored name found for the peer replaces
        // the one in the fragment, so that the duplicate and uniqueness checks run under the
        // stored name.
        if (name == nullptr && kit::operation(session) == kit::OP_UPDATE)
            if (std::optional<std::string> stored_name = wg_peer_stored_name_resolve(session, *p)) peer.name = *stored_name;
        if (peer_validate(session, *interface, peer, set, checked) != 0)
            return text8(session, "wgvpn peer validation failed");
        // Added after the peer has passed, so it is not compared with itself. It is moved from
        // here and must not be used afterwards.
        checked.push_back(std::move(peer));
    }
    if (wg_refusing_messages(session) != before) return text8(session, "wgvpn peer list validation recorded error");
    return 0;
}

// Takes a single peer or a list, decodes it with the matching binding and gathers pointers to the
// peers, so that peer_list_validate handles both forms alike. For an update it also works out
// which stored peer the path addresses.
int peer_list_fragment_validate(int session, const char *xpath, const char *xml) {
    parsed_fragment parsed(xml);
    std::string root = parsed.root ? reinterpret_cast<const char *>(parsed.root->name) : "";
    bool list = root == "wireguard-peer-list";
    // A list with no peer element in it is refused before decoding, as is a fragment without a
    // root.
    if (!(root == "wireguard-peer" || (list && holds_element(parsed.root, "wireguard-peer")))) {
        text8(session, "wgvpn invalid wireguard-peer xml");
        kit::catalogue(session, 15);
        return -1;
    }
    std::vector<const Wireguard_Peer_Type *> peers;
    // Both records are declared at function level because `peers` points into whichever one is
    // filled; they must last until peer_list_validate returns.
    std::unique_ptr<kit::record<Wireguard_Peer_List_Type>> list_record;
    std::unique_ptr<peer_record> one;
    int status;
    if (list) {
        list_record = std::make_unique<kit::record<Wireguard_Peer_List_Type>>(KIT_BINDING(wireguard_peer_list),
                                                                              "wireguard-peer-list");
        status = list_record->valid() ? list_record->decode(parsed.root) : -1;
        if (status == 0)
            for (const Wireguard_Peer_Type *p : kit::items<Wireguard_Peer_Type>((*list_record)->_elemList)) peers.push_back(p);
    } else {
        one = std::make_unique<peer_record>(KIT_BINDING(wireguard_peer), "wireguard-peer");
        status = one->valid() ? one->decode(parsed.root) : -1;
        if (status == 0) peers.push_back(one->get());
    }
    if (status != 0) {
        text1(session, "wgvpn xml2c failed for Wireguard_Peer_List_Type");
        kit::catalogue(session, 15);
        return -1;
    }
    std::optional<std::string> name;
    std::string at = xpath ? xpath : "";
    if (kit::operation(session) == kit::OP_UPDATE) {
        name = xpath_name_value_extract(at);
        // The path selects a peer by name but the name could not be read. Going on would judge the
        // update under a name other than the one it addresses, so it is refused.
        if (!name && at.find("wireguard-peer[") != std::string::npos &&
            (at.find("name='") != std::string::npos || at.find("name=\"") != std::string::npos)) {
            text8(session, "wgvpn failed to extract peer name from update xpath");
            kit::catalogue(session, 15);
            return -1;
        }
        // A name found in a path without a peer predicate belongs to some other step and must not
        // be given to the peers.
        if (at.find("wireguard-peer[") == std::string::npos) name.reset();
    }
    int before = wg_refusing_messages(session);
    if (peer_list_validate(session, peers, name ? name->c_str() : nullptr) != 0) return -1;
    if (wg_refusing_messages(session) != before) return text8(session, "wgvpn peer feature validation recorded error");
    return 0;
}

// Other operations, such as a delete, are accepted by both validators without looking at the
// fragment.
bool checked_kind(int session) {
    int kind = kit::operation(session);
    return kind == kit::OP_ADD || kind == kit::OP_UPDATE;
}

int wireguard_interface_list_validate(int session, const char *, const char *, char *, const char *xml) {
    return checked_kind(session) ? interface_fragment_validate(session, xml) : 0;
}

int wireguard_peer_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    return checked_kind(session) ? peer_list_fragment_validate(session, xpath, xml) : 0;
}

}  // namespace

// Ties each validator to its list name. The functions sit in an unnamed namespace, so they are
// reached from outside through these registrations.
KIT_REGISTER(wireguard_interface_validator, kit::register_validator("wireguard-interface-list", wireguard_interface_list_validate))
KIT_REGISTER(wireguard_peer_validator, kit::register_validator("wireguard-peer-list", wireguard_peer_list_validate))

/*
 * Decides whether the addresses, public key and routes of a WireGuard interface or peer may be
 * stored, by comparing them with what the XML configuration already holds. Addresses come either
 * from binding records or from XML nodes, are reduced to a text and a prefix, and then pass
 * through a chain of conflict tests that record messages in the session and return 0 or -1.
 * Interface addresses are gathered once per check, in a context object. The stored peers and the
 * mobile VPN pools are kept between checks, and change observers drop or renew them when the
 * document changes.
 */
#include "mgmtapi/objects/vpn/wireguard_checks.h"

#include <arpa/inet.h>
#include <libxml/xpath.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "mgmtapi/bindings/abs_l2tp_list.h"
#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/mgmtapi.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/stored_nodes.h"

namespace objects {

namespace {

// ---- small readers ------------------------------------------------------------

xmlNodePtr child(xmlNodePtr node, const char *name) {
    // Null is accepted, so lookups can be nested without testing each level: a missing outer
    // element simply makes the inner lookup return null.
    if (node == nullptr) return nullptr;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, name)) return c;
    return nullptr;
}

// The callback's result is ignored, so a walk cannot be cut short. Callers that want only the
// first hit keep a flag and return early. The next sibling is read after the callback returns, so
// the callback must not unlink or free the node it was given.
template <typename F>
void each_child(xmlNodePtr node, const char *name, F f) {
    if (node == nullptr) return;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, name)) f(c);
}

// Joins the text and CDATA sections directly below the node. Text inside nested elements is left
// out, and a missing node reads the same as an empty one.
std::string node_text(xmlNodePtr node) {
    if (node == nullptr) return "";
    std::string out;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr)
            out += reinterpret_cast<const char *>(c->content);
    return out;
}

// Because a missing element and an empty one both give an empty string, code that must tell them
// apart calls child() itself.
std::string child_text(xmlNodePtr node, const char *name) { return node_text(child(node, name)); }

bool ipv4_value(const std::string &text, uint32_t *out) {
    in_addr raw{};
    if (text.empty() || kit::ipv4_pton(text.c_str(), &raw) != 1) return false;
    *out = ntohl(raw.s_addr);
    return true;
}

// The prefix length of a dotted mask (or of a number written as such).
int prefix_of_mask(const std::string &mask) {
    uint32_t value = 0;
    if (!ipv4_value(mask, &value)) {
        // The whole text has to be a number from 0 to 32: "24" gives 24, while "33", "24x" and an
        // empty text give 0. The overlap test treats 0 as having no network to compare.
        char *end = nullptr;
        long n = std::strtol(mask.c_str(), &end, 10);
        return (!mask.empty() && end != nullptr && *end == '\0' && n >= 0 && n <= 32) ? static_cast<int>(n) : 0;
    }
    int prefix = 0;
    while (prefix < 32 && (value & (0x80000000u >> prefix)) != 0) ++prefix;
    return prefix;
}

std::string shown(const std::string &text) { return kit::message_text(text); }

// The format has to hold exactly one %s. The argument passes through shown() first, as it may be
// text taken from the request.
void note(int session, const char *format, const std::string &argument) {
    kit::error(session, kit::ERR_VALUE, format, shown(argument).c_str());
}
// Always returns -1, so a caller can record the reason and fail in one statement. The callers up
// the chain add their own line in the same way, which leaves the messages ordered from the
// innermost cause outwards.
int refusal(int session, const char *text) {
    kit::error(session, kit::ERR_VALUE, "%s", text);
    return -1;
}
// The three arguments are what is being checked, its address, and what already holds that address.
// A null label is shown as an empty text.
void conflict_609(int session, const char *label, const std::string &address, const char *what) {
    kit::catalogue(session, 609, {label ? label : "", shown(address), what});
}

// A key under which equal addresses (wg_address_equal) meet.
std::string address_key(const std::string &text) {
    uint32_t v4 = 0;
    if (ipv4_value(text, &v4)) return "4:" + std::to_string(v4);
    kit::ipaddr parsed{};
    // Text with a dot is kept away from the IPv6 parser and compared as text instead. The key is
    // built with an explicit length because the address bytes may contain zeros, which would
    // otherwise end the string early.
    if (std::strchr(text.c_str(), '.') == nullptr && kit::ipaddr_parse(text.c_str(), &parsed) == 0 &&
        parsed.family != 0)
        return "6:" + std::string(reinterpret_cast<const char *>(parsed.addr), sizeof parsed.addr);
    // What remains, domain names above all, is compared without regard to case.
    std::string lower = text;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "t:" + lower;
}

// ---- the appliance's interface addresses ----------------------------------------

// One row of the comparisons an interface item makes, in their order.
struct if_row {
    const char *text;  // class-8 text, or nullptr
    const char *kind;  // the 609 kind text, or nullptr
    int sub;           // 0 the item's address, 1 a secondary address, 2 the DHCP server
};
// The first text of each row is handed to note() as a format, so it must keep its single %s.
// find() returns pointers to these rows, which is why they live at namespace scope and not inside
// the table.
const if_row kPhysicalIp = {"wgvpn physical-if duplicate address '%s' found", "physical address", 0};
const if_row kPhysicalSecondary = {"wgvpn secondary-ip-list duplicate address '%s' found",
                                   "physical secondary-ip address", 1};
const if_row kPhysicalDhcp = {"wgvpn dhcp-server duplicate address '%s' found", "dhcp server address", 2};
const if_row kVlanIp = {"wgvpn vlan-if duplicate address %s found", "vlan address", 0};
const if_row kVlanSecondary = {"wgvpn vlan-if duplicate address %s found in secondary-ip", "vlan secondary-ip address",
                               1};
const if_row kVlanDhcp = {"wgvpn vlan-if duplicate address %s found in dhcp-server ", "vlan dhcp server address", 2};
const if_row kWirelessIp = {"wgvpn wireless-if duplicate address %s found", "wireless-if address", 0};
const if_row kWirelessDhcp = {"wgvpn wireless-if dhcp duplicate address %s found ", "wireless-if dhcp address", 2};
const if_row kLaIp = {"wgvpn la_if duplicate address %s found", "link aggregation address", 0};
const if_row kLaDhcp = {"wgvpn la_if dhcp duplicate address %s found ", "link aggregation dhcp address", 2};
// A row may lack one of its two texts. interface_conflict then records only the other one, here
// the catalogue entry alone.
const if_row kLaSecondary = {nullptr, "link aggregation second-ip address", 1};
const if_row kBridgeIp = {"wgvpn bridge-if duplicate address %s", "bridge-if address", 0};
const if_row kBridgeSecondary = {"wgvpn bridge-if duplicate address %s in secondary-ip-list",
                                 "bridge-if secondary-ip address", 1};
const if_row kBridgeDhcp = {"wgvpn bridge-if dhcp duplicate address %s", nullptr, 2};

struct if_hit {
    // The largest value stands for "nothing found", so any pool that matches has a smaller order
    // and replaces it. A null row is what callers test for.
    size_t order = SIZE_MAX;
    const if_row *row = nullptr;
    bool pool = false;
    std::string stored;  // the reserved address of a reserved-address hit
};

// The IPv4 addresses of the appliance's interfaces, gathered once per check:
// equal addresses by value, DHCP pools as ranges, each with the place of its
// comparison so that the first one in the table's order is reported.
struct interface_table {
    std::unordered_map<uint32_t, if_hit> exact;
    struct pool {
        uint32_t start, end;
        size_t order;
        const if_row *row;
    };
    std::vector<pool> pools;
    // One counter numbers both the exact addresses and the pools, so that find() can tell which of
    // the two would have been compared first.
    size_t next = 0;

    void exact_add(const std::string &text, const if_row &row, bool reserved) {
        uint32_t v = 0;
        // The number is taken before the text is looked at. Skipped entries leave gaps, which do
        // no harm because only the relative order counts.
        size_t order = next++;
        // The first entry for an address stays. Since the numbers only grow, that is also the
        // entry with the lowest order, so later duplicates can be ignored.
        if (!ipv4_value(text, &v) || exact.count(v) != 0) return;
        if_hit hit;
        hit.order = order;
        hit.row = &row;
        // Only reserved addresses keep their stored spelling, because their message shows the
        // stored text and not the address under test.
        if (reserved) hit.stored = text;
        exact.emplace(v, std::move(hit));
    }
    void dhcp_add(xmlNodePtr server, const if_row &row) {
        xmlNodePtr pools_node = child(server, "address-pool-list");
        // Returning here also skips the reserved addresses below, so a server without a pool list
        // adds nothing to the table.
        if (pools_node == nullptr) return;  // a relay: its addresses are elsewhere
        each_child(pools_node, "address-pool", [&](xmlNodePtr p) {
            uint32_t s = 0, e = 0;
            size_t order = next++;
            // Both ends must parse or the pool is left out. A pool whose start lies above its end
            // is stored but matches no address.
            if (ipv4_value(child_text(p, "start-ip"), &s) && ipv4_value(child_text(p, "end-ip"), &e))
                pools.push_back({s, e, order, &row});
        });
        each_child(child(server, "reserved-address-list"), "reserved-address",
                   [&](xmlNodePtr r) { exact_add(child_text(r, "reserved-ip"), row, true); });
    }
    void secondary_add(xmlNodePtr item, const if_row &row) {
        each_child(child(item, "secondary-ip-list"), "secondary-ip",
                   [&](xmlNodePtr s) { exact_add(child_text(s, "ip"), row, false); });
    }
    // An item is read as the first kind found in this order, and the others are not looked at. The
    // order of the calls inside each branch sets the order numbers, and with them which conflict
    // is reported when an address occurs in several places.
    void item_add(xmlNodePtr item) {
        if (xmlNodePtr p = child(item, "physical-if")) {
            exact_add(child_text(p, "ip"), kPhysicalIp, false);
            secondary_add(p, kPhysicalSecondary);
            if (xmlNodePtr d = child(p, "dhcp-server")) dhcp_add(d, kPhysicalDhcp);
        } else if (xmlNodePtr v = child(item, "vlan-if")) {
            exact_add(child_text(v, "ip"), kVlanIp, false);
            secondary_add(v, kVlanSecondary);
            if (xmlNodePtr d = child(v, "dhcp-server")) dhcp_add(d, kVlanDhcp);
        } else if (xmlNodePtr w = child(item, "wireless-if")) {
            exact_add(child_text(w, "ip"), kWirelessIp, false);
            if (xmlNodePtr d = child(w, "dhcp-server")) dhcp_add(d, kWirelessDhcp);
        } else if (xmlNodePtr l = child(item, "la-if")) {
            exact_add(child_text(l, "ip"), kLaIp, false);
            // For link aggregation the DHCP server comes before the secondary addresses, the
            // reverse of the physical, VLAN and bridge branches. Swapping the two lines would
            // change the conflict that is reported for an address found in both.
            if (xmlNodePtr d = child(l, "dhcp-server")) dhcp_add(d, kLaDhcp);
            secondary_add(l, kLaSecondary);
        } else if (xmlNodePtr b = child(item, "bridge-if")) {
            exact_add(child_text(b, "ip"), kBridgeIp, false);
            secondary_add(b, kBridgeSecondary);
            if (xmlNodePtr d = child(b, "dhcp-server")) dhcp_add(d, kBridgeDhcp);
        }
    }

    // Takes the exact match by hash and then scans the pools for one that comes earlier. If an
    // address equals a secondary address numbered 4 and also lies in a pool numbered 2, the pool
    // is returned.
    if_hit find(uint32_t v) const {
        if_hit best;
        auto e = exact.find(v);
        if (e != exact.end()) best = e->second;
        for (const pool &p : pools)
            if (v >= p.start && v <= p.end && p.order < best.order) {
                // The record is reset first, so that the stored text of a reserved address does
                // not travel along into a pool hit.
                best = if_hit{};
                best.order = p.order;
                best.row = p.row;
                best.pool = true;
            }
        return best;
    }
};

// The appliance's interfaces whose items hold an addressed kind (physical,
// VLAN, bridge, wireless, link aggregation, modem), in document order: a
// walk of the interface lists, with item types compared as numbers as an
// XPath comparison does.
std::vector<xmlNodePtr> addressed_interfaces() {
    static const double kKinds[] = {1, 2, 6, 7, 8, 9};
    std::vector<xmlNodePtr> out;
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return out;
    // All sections with this name are walked, not just the first, and their interfaces end up in
    // one list.
    for (xmlNodePtr section = root->children; section != nullptr; section = section->next) {
        if (!kit::plain_element(section, "interface-list")) continue;
        each_child(section, "interface", [&](xmlNodePtr interface) {
            bool kind = false;
            each_child(interface, "if-item-list", [&](xmlNodePtr list) {
                each_child(list, "item", [&](xmlNodePtr item) {
                    each_child(item, "item-type", [&](xmlNodePtr type) {
                        // Several items of an interface may match. Once one has, the flag makes
                        // the remaining tests return at once, and the interface is added a single
                        // time below.
                        if (kind) return;
                        const double value = svc::number_of(type);
                        for (double k : kKinds) kind = kind || value == k;
                    });
                });
            });
            if (kind) out.push_back(interface);
        });
    }
    return out;
}

// What one check reads of the configuration, each part read once.
struct check_context {
    int session;
    // The optional tells "not read yet" apart from "read and empty". The nodes are borrowed from
    // the document, so a context must not be used across a change of the configuration.
    std::optional<std::vector<xmlNodePtr>> interface_nodes;
    std::optional<interface_table> interfaces;
    // Remembers that the read found no interface, so that later questions in the same check do not
    // try to build the table again.
    bool interfaces_missing = false;

    explicit check_context(int s) : session(s) {}

    const std::vector<xmlNodePtr> &addressed() {
        if (!interface_nodes) interface_nodes = addressed_interfaces();
        return *interface_nodes;
    }
    // Builds the table on the first call and returns null when there is no addressed interface.
    // What null means is left to the caller: interface_conflict fails on it, while
    // peer_list_conflict skips that part of its test.
    const interface_table *interface_addresses() {
        if (!interfaces && !interfaces_missing) {
            const std::vector<xmlNodePtr> &nodes = addressed();
            if (nodes.empty()) {
                interfaces_missing = true;
            } else {
                interfaces.emplace();
                for (xmlNodePtr node : nodes)
                    each_child(child(node, "if-item-list"), "item", [&](xmlNodePtr item) { interfaces->item_add(item); });
            }
        }
        return interfaces ? &*interfaces : nullptr;
    }
};

// Step of the interface test: 0 free, -1 conflict or no interface to read.
int interface_conflict(check_context &c, const std::string &address, const char *label) {
    // A missing table is a failure here and not a pass, since without interfaces the address
    // cannot be compared with anything.
    const interface_table *table = c.interface_addresses();
    if (table == nullptr) return refusal(c.session, "wgvpn _mgmtapi_get_direct failed");
    uint32_t v = 0;
    if (!ipv4_value(address, &v)) return 0;  // only IPv4 addresses meet interface addresses
    if_hit hit = table->find(v);
    if (hit.row == nullptr) return 0;
    // Secondary and DHCP hits get an extra message before the one of their row. An address inside
    // a physical interface's pool gives the address-pool-list line, then the dhcp-server line,
    // then catalogue entry 609.
    if (hit.row->sub == 1) note(c.session, "wgvpn secondary-ip-list duplicate address %s found", address);
    if (hit.row->sub == 2) {
        if (hit.pool)
            note(c.session, "wgvpn dhcp::address-pool-list duplicate address '%s' found", address);
        else
            note(c.session, "wgvpn dhcp::reserved-address-list duplicate address %s found", hit.stored);
    }
    if (hit.row->text != nullptr) note(c.session, hit.row->text, address);
    if (hit.row->kind != nullptr) conflict_609(c.session, label, address, hit.row->kind);
    return -1;
}

// ---- stored peers, kept in step with the configuration ---------------------------

enum peer_field { FIELD_ADDRESS = 0, FIELD_TUNNEL = 1, FIELD_RESOURCE = 2 };

// A copy of what was entered into the index for one node. forget() works from this copy, because
// by the time a change is reported the node itself may already read differently.
struct peer_facts {
    std::string name, interface, public_key;
    std::vector<std::pair<std::string, int>> keys;  // address keys and the field each comes from
    std::vector<uint32_t> v4;                       // IPv4 values of the address and the tunnel address
    std::vector<std::string> routes;                // "cidr\ndistance" of the resources
    bool default_route = false;                     // a resource 0.0.0.0/0
};

// Removes a single occurrence by moving the last element into its place, so the order of the list
// is not kept. A node entered twice under one key needs one call per entry, which is how forget()
// uses it.
template <typename T>
void erase_one(std::vector<T> &list, const T &value) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
}

// The index for one interface name. The IPv4 map is ordered so that the peers inside a DHCP pool
// can be found as a range; the others are only ever looked up by equality. The node pointers are
// borrowed from the document.
struct interface_peers {
    std::unordered_map<std::string, std::vector<std::pair<xmlNodePtr, int>>> keys;
    std::map<uint32_t, std::vector<xmlNodePtr>> v4;
    std::unordered_map<std::string, std::vector<xmlNodePtr>> public_keys, routes;
    std::vector<xmlNodePtr> default_routes;
};

// Turns an address into text and prefix without recording any message, so it can be used on stored
// data and inside the index.
std::optional<wg_resolved> quiet_resolve(const wg_address &a) {
    // A domain always resolves, even without a value: the text is then empty and the prefix 0.
    // Callers that need a usable address therefore test the text as well as the result.
    if (a.type == WG_DOMAIN) return wg_resolved{a.present ? a.text : "", 0};
    if (!a.present || a.text.empty()) return std::nullopt;
    switch (a.type) {
        case WG_IPV4_HOST: return wg_resolved{a.text, 32};
        // The mask is passed on as it was read, with no range test at this point.
        case WG_IPV4_NETWORK: return wg_resolved{a.text, a.mask};
        case WG_IPV6_HOST: return wg_resolved{a.text, 128};
        case WG_IPV6_NETWORK: {
            kit::ipaddr net{};
            // The prefix of an IPv6 network is written inside its text, unlike the IPv4 one:
            // "2001:db8::/64" becomes the text "2001:db8::" and the prefix 64.
            if (kit::ipnet_parse(a.text.c_str(), &net) != 0) return std::nullopt;
            return wg_resolved{a.text.substr(0, a.text.find('/')), net.prefix};
        }
        default: return std::nullopt;
    }
}

std::string route_key(const std::string &cidr, int distance) { return cidr + "\n" + std::to_string(distance); }

peer_facts facts_of(const wg_stored_peer &p) {
    peer_facts f;
    f.name = p.name;
    f.interface = p.interface;
    f.public_key = p.public_key;
    auto add = [&](const wg_address &a, int field) {
        std::optional<wg_resolved> r = quiet_resolve(a);
        if (!r || r->text.empty()) return;
        f.keys.emplace_back(address_key(r->text), field);
        uint32_t v = 0;
        // Resources are left out of the IPv4 values, which means that only a peer's own address
        // and tunnel address are later compared with the appliance's interfaces.
        if (field != FIELD_RESOURCE && ipv4_value(r->text, &v)) f.v4.push_back(v);
    };
    if (p.has_address) add(p.address, FIELD_ADDRESS);
    add(p.tunnel, FIELD_TUNNEL);
    for (const wg_stored_resource &r : p.resources) {
        add(r.address, FIELD_RESOURCE);
        std::optional<wg_resolved> resolved = quiet_resolve(r.address);
        if (!resolved) continue;
        std::string cidr = resolved->text + "/" + std::to_string(resolved->prefix);
        // Compared as text, after the prefix has been added. The flag is independent of the
        // distance, because the uniqueness check allows one such peer per interface whatever its
        // distance.
        if (cidr == "0.0.0.0/0") f.default_route = true;
        f.routes.push_back(route_key(cidr, r.distance));
    }
    return f;
}

// The stored peers by interface. Nodes that change are taken out at once
// and read again, by name through the list's name index, at the next
// question, so no node is read after it left the configuration.
struct peer_index {
    // While this is false the maps are not used, and the next current_peers() reads the whole peer
    // list.
    bool built = false;
    std::unordered_map<xmlNodePtr, peer_facts> facts;
    // Changed peers waiting to be read again: the node's pointer, and the name it had when the
    // change was reported.
    std::unordered_map<xmlNodePtr, std::string> pending;
    std::unordered_map<std::string, interface_peers> by_interface;

    void clear() {
        built = false;
        facts.clear();
        pending.clear();
        by_interface.clear();
    }
    void insert(xmlNodePtr node) {
        // A second insertion of the same node would double its entries, while forget() would take
        // out only one set of them.
        if (facts.count(node) != 0) return;
        peer_facts f = facts_of(wg_stored_peer_of(node));
        interface_peers &p = by_interface[f.interface];
        for (const auto &k : f.keys) p.keys[k.first].emplace_back(node, k.second);
        for (uint32_t v : f.v4) p.v4[v].push_back(node);
        if (!f.public_key.empty()) p.public_keys[f.public_key].push_back(node);
        for (const std::string &r : f.routes) p.routes[r].push_back(node);
        if (f.default_route) p.default_routes.push_back(node);
        // Moved into the map last, because the loops above still read from the local copy.
        facts.emplace(node, std::move(f));
    }
    void forget(xmlNodePtr node) {
        auto found = facts.find(node);
        if (found == facts.end()) return;
        const peer_facts &f = found->second;
        // The entry for the interface stays even when its last peer has gone, so peers_of() may
        // return a record whose lists are all empty.
        interface_peers &p = by_interface[f.interface];
        for (const auto &k : f.keys) {
            auto &list = p.keys[k.first];
            erase_one(list, std::make_pair(node, k.second));
            // Empty lists are removed so that peers that come and go do not leave keys behind.
            if (list.empty()) p.keys.erase(k.first);
        }
        for (uint32_t v : f.v4) {
            auto &list = p.v4[v];
            erase_one(list, node);
            if (list.empty()) p.v4.erase(v);
        }
        if (!f.public_key.empty()) {
            auto &list = p.public_keys[f.public_key];
            erase_one(list, node);
            if (list.empty()) p.public_keys.erase(f.public_key);
        }
        for (const std::string &r : f.routes) {
            auto &list = p.routes[r];
            erase_one(list, node);
            if (list.empty()) p.routes.erase(r);
        }
        if (f.default_route) erase_one(p.default_routes, node);
        // Has to come last: f refers into this entry and is dangling afterwards.
        facts.erase(found);
    }
};

peer_index &peers() { return kit::kept<peer_index>(); }

xmlNodePtr peer_list_node() {
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    return child(root, "wireguard-peer-list");
}

// The index, brought up to date.
peer_index &current_peers() {
    peer_index &x = peers();
    xmlNodePtr list = peer_list_node();
    if (x.built && !x.pending.empty()) {
        // The waiting nodes are moved to a local map first, which leaves the index with nothing
        // pending while they are inserted again.
        std::unordered_map<xmlNodePtr, std::string> pending;
        pending.swap(x.pending);
        for (const auto &p : pending) {
            // Without a peer list the answer is a null node, which equals none of the waiting
            // pointers, so they all stay out of the index.
            std::optional<xmlNodePtr> live =
                list ? kit::item_by_name(list, "wireguard-peer", p.second) : std::optional<xmlNodePtr>(nullptr);
            // No answer at all, as opposed to a null node, means the lookup could not decide. The
            // whole index is then dropped and built from the list below.
            if (!live) {
                x.clear();
                break;
            }
            // The old pointer is only compared here and is followed only when the list still holds
            // that very node under its name. A node that was removed and freed is therefore not
            // touched.
            if (*live == p.first) x.insert(p.first);
        }
    }
    if (!x.built) {
        x.clear();
        x.built = true;
        each_child(list, "wireguard-peer", [&](xmlNodePtr node) { x.insert(node); });
    }
    return x;
}

// Works out which peer a change belongs to by climbing from the changed node to the level below
// the peer list. If a public key's text changes, the climb goes from the key element to its
// wireguard-peer, which is taken out of the index and queued. Where the place cannot be told, the
// whole index is dropped.
void peers_changed(xmlNodePtr node) {
    peer_index &x = peers();
    // An index that has not been built has nothing to correct, as the next question reads
    // everything anyway.
    if (!x.built) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        x.clear();
        return;
    }
    // For text and other nodes that are not elements, the element that holds them is what changed.
    if (node->type != XML_ELEMENT_NODE) node = node->parent;
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        x.clear();  // the document itself, or a node without an element above it
        return;
    }
    xmlNodePtr root = xmlDocGetRootElement(node->doc);
    for (xmlNodePtr at = node; at != nullptr && at->type == XML_ELEMENT_NODE; at = at->parent) {
        xmlNodePtr parent = at->parent;
        // The change concerns the root itself, or a node that is not attached below it, so any
        // peer may be affected.
        if (at == root || parent == nullptr || parent->type != XML_ELEMENT_NODE) {
            x.clear();
            return;
        }
        if (parent == root) {
            // The change is to a whole section. Only the peer list matters to this index, and
            // changes to other sections leave it as it is.
            if (kit::plain_element(at, "wireguard-peer-list")) x.clear();
            return;
        }
        if (parent->parent == root && kit::plain_element(parent, "wireguard-peer-list")) {
            if (!kit::plain_element(at, "wireguard-peer")) return;
            // Taken out now, while the pointer still identifies the entry. Reading it again is put
            // off until the next question, so a run of changes to one peer costs a single new
            // read.
            x.forget(at);
            x.pending[at] = child_text(at, "name");
            return;
        }
    }
}

// The index depends on this registration: without it, node pointers would remain in the maps after
// their nodes had left the document.
KIT_REGISTER(wireguard_peer_observer, kit::observe_changes(peers_changed))

const std::string &facts_name(const peer_index &x, xmlNodePtr node) {
    // A static empty string, because the function returns a reference and needs something that
    // outlives the call for an unknown node.
    static const std::string none;
    auto f = x.facts.find(node);
    return f == x.facts.end() ? none : f->second.name;
}

// Looks the name up without creating an entry, as operator[] would. Null means that no peer has
// been indexed under this interface.
const interface_peers *peers_of(const peer_index &x, const std::string &interface) {
    auto found = x.by_interface.find(interface);
    return found == x.by_interface.end() ? nullptr : &found->second;
}

// The peers of one interface against an address (step of a stored peer
// list): an address of a peer other than `except` equal to it, or a peer's
// own address or tunnel address taken by an interface.
int peer_list_conflict(check_context &c, const std::string &interface, const char *except,
                       const std::string &address, const char *label) {
    // Two tests follow. The first looks the address up among the other peers' keys; the second
    // asks whether any stored peer of this interface sits on an address of the appliance, whatever
    // address was passed in.
    peer_index &x = current_peers();
    const interface_peers *p = peers_of(x, interface);
    if (p == nullptr || address.empty()) return 0;
    // A peer is exempted by name, so updating one does not collide with its own stored copy. A
    // null name exempts nobody.
    auto other = [&](xmlNodePtr node) { return except == nullptr || facts_name(x, node) != except; };
    auto found = p->keys.find(address_key(address));
    if (found != p->keys.end()) {
        // Only the first entry of another peer is reported, and the field it came from selects the
        // message. Tunnel hits use a fixed label in place of the caller's.
        for (const auto &hit : found->second) {
            if (!other(hit.first)) continue;
            if (hit.second == FIELD_ADDRESS) {
                note(c.session, "wgvpn peer duplicate address '%s' found", address);
                conflict_609(c.session, label, address, "WireGuard peer address");
            } else if (hit.second == FIELD_TUNNEL) {
                note(c.session, "wgvpn peer duplicate tunnel-if-addr '%s' found", address);
                conflict_609(c.session, "WireGuard peer tunnel", address, "WireGuard peer tunnel address");
            } else {
                note(c.session, "wgvpn peer duplicate allowed-resource address '%s' found", address);
                conflict_609(c.session, label, address, "WireGuard peer resource address");
            }
            return refusal(c.session, "ip addr in use");
        }
    }
    // A stored peer whose own address an interface holds: the interface
    // addresses are few, so they are looked up among the peers.
    const interface_table *table = c.interface_addresses();
    // Without interfaces the second test is skipped and the result is "no conflict".
    if (table == nullptr || p->v4.empty()) return 0;
    // Reports the first peer, other than the exempted one, that holds the value, and returns true.
    // It returns false when the value belongs to the exempted peer alone, so the search goes on.
    auto taken = [&](uint32_t v, const std::vector<xmlNodePtr> &nodes) {
        for (xmlNodePtr node : nodes) {
            if (!other(node)) continue;
            const peer_facts &f = x.facts.at(node);
            bool is_tunnel = false;
            // One value may come from the peer's address or from its tunnel address. Matching it
            // against the tunnel's key decides how the conflict is labelled.
            for (size_t i = 0; i < f.keys.size(); ++i)
                if (f.keys[i].second == FIELD_TUNNEL && f.keys[i].first == "4:" + std::to_string(v)) is_tunnel = true;
            char text[INET_ADDRSTRLEN] = "";
            // The index holds host order numbers, so the value is turned back into text for the
            // messages.
            in_addr raw{htonl(v)};
            inet_ntop(AF_INET, &raw, text, sizeof text);
            // Called for the messages it records; its result is not needed, since the conflict is
            // already known.
            interface_conflict(c, text, is_tunnel ? "WireGuard peer tunnel" : "WireGuard peer");
            note(c.session, is_tunnel ? "wgvpn peer duplicate address '%s' found" : "wgvpn physical-if duplicate address '%s' found",
                 is_tunnel ? std::string(text) : address);
            return true;
        }
        return false;
    };
    for (const auto &e : table->exact) {
        auto hit = p->v4.find(e.first);
        if (hit != p->v4.end() && taken(e.first, hit->second)) return refusal(c.session, "ip addr in use");
    }
    for (const auto &pool : table->pools)
        for (auto at = p->v4.lower_bound(pool.start); at != p->v4.end() && at->first <= pool.end; ++at)
            if (taken(at->first, at->second)) return refusal(c.session, "ip addr in use");
    return 0;
}

// ---- WireGuard interfaces -------------------------------------------------------

struct stored_interface {
    std::string name;
    wg_address tunnel;
};

// Returns copies of all stored interfaces but the one named. Leaving that one out lets an
// interface keep its own address when it is written again.
std::vector<stored_interface> stored_interfaces(const std::string &except) {
    std::vector<stored_interface> out;
    xmlDocPtr doc = kit::document();
    xmlNodePtr list = child(doc ? xmlDocGetRootElement(doc) : nullptr, "wireguard-interface-list");
    each_child(list, "wireguard-interface", [&](xmlNodePtr node) {
        stored_interface i{child_text(node, "name"), wg_address_of(child(node, "tunnel-if-addr"))};
        if (i.name != except) out.push_back(std::move(i));
    });
    return out;
}

// Another interface's tunnel address or one of its peers' addresses equals
// the address.
int other_interface_conflict(check_context &c, const stored_interface &other, const std::string &address) {
    std::optional<wg_resolved> tunnel = quiet_resolve(other.tunnel);
    // A stored tunnel address that does not resolve fails the whole check; the interface is not
    // passed over.
    if (!tunnel) return refusal(c.session, "wgvpn null/invalid peer address");
    uint32_t a = 0, b = 0;
    if (ipv4_value(tunnel->text, &a) && ipv4_value(address, &b) && a == b) {
        note(c.session, "wgvpn interface duplicate address '%s' found", address);
        conflict_609(c.session, "WireGuard interface tunnel", address, "WireGuard interface tunnel address");
        return -1;
    }
    // No peer is exempted, because the peers of another interface are never the one being written.
    if (peer_list_conflict(c, other.name, nullptr, address, "WireGuard interface tunnel") != 0)
        return refusal(c.session, "wgvpn duplicate address in peer list");
    return 0;
}

int interface_list_conflict(check_context &c, const std::vector<stored_interface> &others, const std::string &address) {
    for (const stored_interface &other : others)
        if (other_interface_conflict(c, other, address) != 0) return refusal(c.session, "ip addr in use");
    return 0;
}

// ---- allowed resources against the local networks ------------------------------

bool ipv4_networks_overlap(const std::string &a, int prefix_a, const std::string &b, int prefix_b) {
    if (a.empty() || b.empty() || a == "0.0.0.0" || b == "0.0.0.0") return false;
    if (a.find(':') != std::string::npos || b.find(':') != std::string::npos) return false;
    if (prefix_a <= 0 || prefix_b <= 0) return false;
    return kit::ipv4_net_overlap_mask(a.c_str(), prefix_a, b.c_str(), prefix_b) == 1;
}

int resource_overlap_report(int session, const std::string &resource, const char *label) {
    kit::error(session, kit::ERR_VALUE, "wgvpn allowed-resource '%s' conflicts with %s", shown(resource).c_str(), label);
    kit::catalogue(session, 609, {"WireGuard allowed resource", shown(resource), label});
    return -1;
}

int tunnel_overlap(int session, const std::string &resource, int prefix, const wg_address &tunnel, const char *label) {
    std::optional<wg_resolved> t = quiet_resolve(tunnel);
    if (!t) return refusal(session, "wgvpn failed to resolve tunnel address for allowed-resource overlap");
    if (ipv4_networks_overlap(resource, prefix, t->text, t->prefix)) return resource_overlap_report(session, resource, label);
    return 0;
}

// Compares the resource with the networks of the addressed interfaces, and stops after the first
// interface that overlaps. As in interface_conflict, finding no interface at all is a failure.
int local_networks_overlap(check_context &c, const std::string &resource, int prefix) {
    const std::vector<xmlNodePtr> &nodes = c.addressed();
    if (nodes.empty()) return refusal(c.session, "wgvpn _mgmtapi_get_direct failed");
    const char *label = "Kelbryn local network";
    // Tests the item's own address with its netmask, and on request its secondary addresses, each
    // with a netmask of its own.
    auto against = [&](xmlNodePtr item, bool secondary) {
        if (ipv4_networks_overlap(resource, prefix, child_text(item, "ip"), prefix_of_mask(child_text(item, "netmask"))))
            return true;
        bool hit = false;
        if (secondary)
            each_child(child(item, "secondary-ip-list"), "secondary-ip", [&](xmlNodePtr s) {
                if (!hit && ipv4_networks_overlap(resource, prefix, child_text(s, "ip"),
                                                  prefix_of_mask(child_text(s, "netmask"))))
                    hit = true;
            });
        return hit;
    };
    for (xmlNodePtr node : nodes) {
        bool hit = false;
        each_child(child(node, "if-item-list"), "item", [&](xmlNodePtr item) {
            if (hit) return;
            if (xmlNodePtr p = child(item, "physical-if")) {
                // A physical interface counts only when its enabled element is present and not
                // "0". Link aggregation follows the same rule, while VLAN and bridge items are
                // compared without looking at that element.
                if (child_text(p, "enabled") != "0" && !child_text(p, "enabled").empty()) hit = against(p, true);
            } else if (xmlNodePtr v = child(item, "vlan-if")) {
                hit = against(v, true);
            } else if (xmlNodePtr b = child(item, "bridge-if")) {
                hit = against(b, true);
            } else if (xmlNodePtr w = child(item, "wireless-if")) {
                // Wireless items take part only when they carry both an address and a netmask, and
                // they are compared without secondary addresses.
                if (child(w, "ip") != nullptr && child(w, "netmask") != nullptr) hit = against(w, false);
            } else if (xmlNodePtr l = child(item, "la-if")) {
                if (child_text(l, "enabled") != "0" && !child_text(l, "enabled").empty()) hit = against(l, true);
            }
        });
        if (hit) return resource_overlap_report(c.session, resource, label);
    }
    return 0;
}

// Resolves the address, enters it into the caller's set and, if asked, tests it against the
// appliance's interfaces. The entry is made before the interface test, so it remains in the set
// even when that test refuses.
int address_set_add(check_context &c, wg_address_set &set, const wg_address &address, bool interface_test,
                    const char *label) {
    wg_resolved r;
    if (wg_address_resolve(c.session, address, &r) != 0) return refusal(c.session, "wgvpn failed to get wireguard-ip-addr");
    std::string cidr = r.text + "/" + std::to_string(r.prefix);
    if (!set.insert(cidr).second) {
        note(c.session, "wgvpn duplicate address '%s' found", cidr);
        kit::catalogue(c.session, 102, {"Interface address", shown(r.text)});
        return -1;
    }
    if (interface_test && interface_conflict(c, r.text, label) != 0) {
        note(c.session, "wgvpn duplicate address '%s' found", cidr);
        return -1;
    }
    return 0;
}

// ---- the mobile VPN pools, kept between checks ---------------------------------

int session_messages(int session) {
    // Counts every message of the session. Comparing the count before and after a call shows
    // whether that call reported something, even when it returned success.
    int n = 0;
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next) ++n;
    return n;
}

// The resolved pools of the mobile VPNs (SSL, L2TP, IKEv2, IPsec, in the
// order they are compared), each read on first use and kept until a change
// of the configuration outside the WireGuard lists, which no pool reads.
struct mobile_pools {
    static const int kSources = 4;
    struct pool {
        bool present = false;  // read and holding a list to compare with
        addr_item_list items;
    };
    pool pools[kSources];
    // Kept apart from present, so that a source found to be absent is remembered too and not read
    // again at each check.
    bool known[kSources] = {};

    void clear() {
        for (int i = 0; i < kSources; ++i) {
            pools[i] = pool{};
            known[i] = false;
        }
    }
    // Lets the change observer return at once when nothing has been kept.
    bool any() const {
        for (bool k : known)
            if (k) return true;
        return false;
    }
    void check_in_debug(int session) const;
};

mobile_pools &kept_pools() { return kit::kept<mobile_pools>(); }

// One source read as the check reads it: 0 (absent or unreadable sources
// are left out), or -1 after the builder recorded why.
int pool_build(int session, int source, mobile_pools::pool &out) {
    // Cleared first, so every early return below leaves the pool marked as absent.
    out = mobile_pools::pool{};
    if (source == 0) {
        kit::record<Sslvpn_Type_peer_pool_list> pools(KIT_BINDING(sslvpn_pool_list), "pool-list");
        if (!pools.valid() || sslvpn_pool_list_get(session, pools.get()) != 0) return 0;
        // Set before the items are built. If the builder then fails, its -1 reaches the caller,
        // which gives up and does not keep the pool.
        out.present = true;
        return addr_items_from_pool_list(session, pools.get(), &out.items, "Mobile VPN with SSL virtual IP address pool");
    }
    if (source == 1) {
        kit::record<Abs_L2tp_Type> l2tp(KIT_BINDING(abs_l2tp), "abs-l2tp");
        // An L2TP record without its address list counts as absent, just like one that cannot be
        // read.
        if (!l2tp.valid() || l2tp_pool_get(session, l2tp.get()) != 0 ||
            (l2tp->presence & ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST) == 0)
            return 0;
        out.present = true;
        return addr_items_from_host_range_list(session, &l2tp->virtual_addr_list, &out.items,
                                               "Mobile VPN with L2TP virtual IP address pool");
    }
    // Source 2 selects IKEv2, and the remaining one, 3, IPsec. Both go through the same reader and
    // differ only in its last argument and in the label.
    const bool ikev2 = source == 2;
    kit::record<Muvpn_Virtual_Address_List_Type> pools(KIT_BINDING(virtual_address_list), "virtual-address-list");
    if (!pools.valid() || muvpn_pool_lists_get(session, pools.get(), ikev2 ? 1 : 0) != 0) return 0;
    out.present = true;
    return addr_items_from_member_list(session, pools.get(), &out.items,
                                       ikev2 ? "Mobile VPN with IKEv2 virtual IP address pool"
                                             : "Mobile VPN with IPSec virtual IP address pool");
}

#ifndef NDEBUG
// Compares position by position, so the same items in another order count as different. The label
// is included because it may show up in messages.
bool same_items(const addr_item_list &a, const addr_item_list &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].end_text != b[i].end_text ||
            a[i].prefix != b[i].prefix || a[i].label != b[i].label || a[i].v4_start != b[i].v4_start ||
            a[i].v4_end != b[i].v4_end)
            return false;
    return true;
}
#endif

void mobile_pools::check_in_debug(int session) const {
#ifndef NDEBUG
    // The kept pools against a fresh read of each.
    for (int i = 0; i < kSources; ++i) {
        // Sources that have not been read have nothing to compare with.
        if (!known[i]) continue;
        const int before = session_messages(session);
        pool fresh;
        // A kept pool was read without failure and without any message, so a fresh read has to be
        // just as quiet and give the same items.
        if (pool_build(session, i, fresh) != 0 || session_messages(session) != before ||
            fresh.present != pools[i].present || !same_items(fresh.items, pools[i].items))
            std::abort();  // the kept pools lost step with the document
    }
#else
    (void)session;
#endif
}

// A change inside the WireGuard lists leaves the pools as they are; any
// other change, or one not placed, drops them.
void pools_changed(xmlNodePtr node) {
    // Climbs from the changed node to the section directly below the root and looks only at that
    // section's name. A changed public key inside a peer leads to wireguard-peer-list and keeps
    // the pools, while a change inside any other section drops them.
    mobile_pools &kept = kept_pools();
    if (!kept.any()) return;
    if (node == nullptr || node->doc == nullptr || node->doc != kit::document()) {
        kept.clear();
        return;
    }
    xmlNodePtr root = xmlDocGetRootElement(node->doc);
    xmlNodePtr at = node->type == XML_ELEMENT_NODE ? node : node->parent;
    while (at != nullptr && at->type == XML_ELEMENT_NODE && at->parent != root) at = at->parent;
    // The last condition covers the list element itself being reported, for instance when it is
    // added or removed as a whole. That also drops the pools.
    if (at == nullptr || at->type != XML_ELEMENT_NODE || at == root || root == nullptr ||
        !(kit::plain_element(at, "wireguard-peer-list") || kit::plain_element(at, "wireguard-interface-list")) ||
        node == at)
        kept.clear();
}

KIT_REGISTER(wireguard_pools_observer, kit::observe_changes(pools_changed))

}  // namespace

// ---- addresses ------------------------------------------------------------------

wg_address wg_address_of(const Wireguard_Ip_Address_Type &record) {
    wg_address a;
    a.type = record.type;
    const wireguard_address_choice &choice = record.address;
    // When the tag of the choice disagrees with the type, the result keeps the type but has no
    // value, and resolving it fails for every type except a domain.
    if (choice.tag != a.type) return a;
    const mgmt_text *text = nullptr;
    switch (choice.tag) {
        case WIREGUARD_ADDRESS_CHOICE_TAG_IP_ADDR: text = &choice.u.ip_addr; break;
        case WIREGUARD_ADDRESS_CHOICE_TAG_GROUP_1:
            text = &choice.u.group_1.ip_network_addr;
            a.mask = choice.u.group_1.ip_mask;
            break;
        case WIREGUARD_ADDRESS_CHOICE_TAG_IP6_ADDR: text = &choice.u.ip6_addr; break;
        case WIREGUARD_ADDRESS_CHOICE_TAG_IP6_NETWORK_ADDR: text = &choice.u.ip6_network_addr; break;
        case WIREGUARD_ADDRESS_CHOICE_TAG_DOMAIN: text = &choice.u.domain; break;
        default: break;
    }
    if (text != nullptr && text->text != nullptr) {
        a.present = true;
        a.text = text->text;
    }
    return a;
}

wg_address wg_address_of(xmlNodePtr element) {
    wg_address a;
    if (element == nullptr) return a;
    // A missing or non-numeric type reads as 0, which the range test below rejects.
    a.type = std::atoi(child_text(element, "type").c_str());
    // Indexed by the type, 1 to 5, with slot 0 unused. The range test has to stay in front of the
    // lookup.
    static const char *const kAlternatives[] = {nullptr, "ip-addr", "ip-network-addr", "ip6-addr", "ip6-network-addr",
                                                "domain"};
    if (a.type < 1 || a.type > 5) return a;
    xmlNodePtr value = child(element, kAlternatives[a.type]);
    if (value == nullptr) return a;
    // An element that is there but empty counts as present with an empty text. Resolving still
    // refuses it, except for a domain.
    a.present = true;
    a.text = node_text(value);
    if (a.type == WG_IPV4_NETWORK) a.mask = prefix_of_mask(child_text(element, "ip-mask"));
    return a;
}

// The variant that reports why an address cannot be used. The output is written only on success,
// and a domain passes even without a text.
int wg_address_resolve(int session, const wg_address &address, wg_resolved *out) {
    if (out == nullptr) return refusal(session, "wgvpn addr value cannot be null");
    // The switch only selects the message for a missing value. Resolving itself is left to
    // quiet_resolve, so the two variants cannot differ in their results.
    switch (address.type) {
        case WG_IPV4_HOST:
            if (!address.present || address.text.empty()) return refusal(session, "wgvpn invalid/missing ip address");
            break;
        case WG_IPV4_NETWORK:
            if (!address.present || address.text.empty())
                return refusal(session, "wgvpn invalid/missing network address");
            break;
        case WG_IPV6_HOST:
            if (!address.present || address.text.empty()) return refusal(session, "wgvpn invalid/missing ipv6 address");
            break;
        case WG_IPV6_NETWORK:
            if (!address.present || address.text.empty())
                return refusal(session, "wgvpn invalid/missing ipv6 network address");
            break;
        case WG_DOMAIN: break;
        default:
            kit::error(session, kit::ERR_VALUE, "wgvpn invalid/unsupported address type %d", address.type);
            return -1;
    }
    std::optional<wg_resolved> r = quiet_resolve(address);
    // After the switch the only way left to fail is an IPv6 network whose text does not parse,
    // hence this wording.
    if (!r) return refusal(session, "wgvpn invalid/missing ipv6 network address");
    *out = *r;
    return 0;
}

std::optional<wg_resolved> wg_address_resolve_quiet(const wg_address &address) { return quiet_resolve(address); }

std::optional<std::string> wg_address_cidr_text(int session, const wg_address &address) {
    wg_resolved r;
    if (wg_address_resolve(session, address, &r) != 0) {
        refusal(session, "wgvpn failed to get wireguard-ip-addr");
        return std::nullopt;
    }
    return r.text + "/" + std::to_string(r.prefix);
}

bool wg_address_equal(const std::string &a, const std::string &b) {
    // An empty text equals nothing, not even another empty text.
    if (a.empty() || b.empty()) return false;
    uint32_t x = 0, y = 0;
    bool four_a = ipv4_value(a, &x), four_b = ipv4_value(b, &y);
    // As soon as one side is IPv4 the numbers alone decide. Otherwise an IPv4 address could still
    // be compared as text with something else further down.
    if (four_a || four_b) return four_a && four_b && x == y;
    // 0 means equal and 1 different. Any other result means the pair could not be compared as
    // addresses, and the texts are then compared without regard to case.
    int equal = kit::ipaddr_equal(a.c_str(), b.c_str());
    if (equal == 0) return true;
    if (equal == 1) return false;
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool wg_domain_name_valid(const char *name) {
    if (name == nullptr) return false;
    std::string text = name;
    if (text.empty() || text.size() > 253) return false;
    // One closing dot is allowed, as in "vpn.example.com.", and is removed before the split so
    // that it does not produce an empty last label. The limit of 253 is applied while the dot is
    // still there.
    if (text.back() == '.') text.pop_back();
    if (text.empty()) return false;
    std::vector<std::string> labels;
    size_t start = 0;
    // Splits at each dot and keeps empty pieces, so "a..b" gives three labels and is refused below
    // because of the empty one.
    for (;;) {
        size_t dot = text.find('.', start);
        labels.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (labels.size() < 2) return false;
    for (const std::string &label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char ch : label)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') return false;
    }
    for (char ch : labels.back())
        if (!std::isdigit(static_cast<unsigned char>(ch))) return true;
    return false;
}

bool wg_ipv4_reserved(const char *text) {
    uint32_t v = 0;
    if (text == nullptr || !ipv4_value(text, &v)) return false;
    return v == 0xFFFFFFFFu || (v & 0xFFFF0000u) == 0xA9FE0000u || v >= 0xF0000000u;
}

int wg_address_validate(int session, int family, const wg_address &address, bool tunnel, const char *label) {
    if (label == nullptr) label = "tunnel interface address";
    // Domains are settled before the family is looked at, so a domain is accepted whichever family
    // the caller asks for.
    if (address.type == WG_DOMAIN) {
        if (!address.present || !wg_domain_name_valid(address.text.c_str()))
            return refusal(session, "wgvpn invalid domain name");
        return 0;
    }
    wg_resolved r;
    // If the address does not resolve, r keeps its empty text and the next line refuses it.
    if (quiet_resolve(address).has_value()) r = *quiet_resolve(address);
    if (r.text.empty()) return refusal(session, "wgvpn null/invalid ip address");
    bool v4 = address.type == WG_IPV4_HOST || address.type == WG_IPV4_NETWORK;
    bool v6 = address.type == WG_IPV6_HOST || address.type == WG_IPV6_NETWORK;
    // Only the two restricting values of family are tested; with any other value both IPv4 and
    // IPv6 pass.
    if ((family == WG_IP4_ONLY && !v4) || (family == WG_IP6_ONLY && !v6))
        return refusal(session, "wgvpn invalid/incompatible tunnel ip address type");
    const char *text = r.text.c_str();
    if (address.type == WG_IPV4_HOST) {
        // Excludes addresses starting with 0 and loopback addresses. The tunnel flag changes only
        // the catalogue entry here, whereas the reserved ranges further down are refused for
        // tunnels alone.
        if (kit::ipv4_first_octet_nonzero(text) != 1 || kit::ipv4_is_not_loopback(text) != 1) {
            note(session, "wgvpn invalid ip address %s", r.text);
            kit::catalogue(session, tunnel ? 616 : 83, {shown(r.text)});
            return -1;
        }
        if (tunnel && wg_ipv4_reserved(text)) {
            note(session, "wgvpn reserved/unusable ip address %s", r.text);
            kit::catalogue(session, 616, {shown(r.text)});
            return -1;
        }
        if (kit::ipv4_is_multicast(text) == 1) {
            note(session, "wgvpn ip address %s is broadcast or mullticast address", r.text);
            kit::catalogue(session, 541, {label});
            return -1;
        }
        return 0;
    }
    if (address.type == WG_IPV4_NETWORK) {
        // Networks of /31 and /32 are accepted without the network address test.
        if (r.prefix >= 31) return 0;
        const char *mask = r.prefix >= 0 && r.prefix <= 32 ? netmask_to_text(static_cast<uint16_t>(r.prefix)) : "";
        if (kit::ipv4_is_network_address(text, mask) != 1) {
            kit::error(session, kit::ERR_VALUE, "wgvpn invalid network address %s/%d (%s)", shown(r.text).c_str(),
                       r.prefix, mask ? mask : "");
            kit::catalogue(session, 15);
            return -1;
        }
        return 0;
    }
    if (v6) return 0;
    kit::error(session, kit::ERR_VALUE, "wgvpn un-supported address type %d", address.type);
    return -1;
}

// ---- conflicts ------------------------------------------------------------------

int wg_interface_address_conflict(int session, const std::string &address, const char *label) {
    // Each call starts with a new context and so walks the interface lists again. The longer
    // checks below share one context among all their steps.
    check_context c(session);
    return interface_conflict(c, address, label);
}

int wg_mobile_vpn_pool_conflict(int session, const std::string &address, const char *label) {
    if (label == nullptr) label = "WireGuard tunnel";
    if (address.empty()) return 0;
    // IPv6 addresses, and further down anything that is not an IPv4 address, count as free of
    // conflict. They leave an informational message and no error.
    if (address.find(':') != std::string::npos) {
        kit::error(session, kit::ERR_INFO, "wgvpn skip Mobile VPN pool check for non-IPv4 %s address", label);
        return 0;
    }
    uint32_t v = 0;
    if (!ipv4_value(address, &v)) {
        kit::error(session, kit::ERR_INFO, "wgvpn skip Mobile VPN pool check for invalid IPv4 %s address", label);
        return 0;
    }
    // The overlap function works on lists, so the address is wrapped as a list with one host item.
    addr_item_list tested;
    addr_item item;
    item.kind = ADDR_HOST;
    item.text = address;
    item.label = "WireGuard tunnel interface address";
    if (addr_item_resolve_append(session, item, &tested) != 0)
        return refusal(session, "wgvpn failed to transform tunnel address for Mobile VPN pool conflict check");
    mobile_pools &kept = kept_pools();
    kept.check_in_debug(session);
    for (int source = 0; source < mobile_pools::kSources; ++source) {
        const mobile_pools::pool *pool = nullptr;
        // Declared inside the loop but outside the branch, because pool may still point at it when
        // the overlap is tested below.
        mobile_pools::pool fresh;
        if (kept.known[source]) {
            pool = &kept.pools[source];
        } else {
            const int before = session_messages(session);
            // The builder has already recorded the reason, so none is added here.
            if (pool_build(session, source, fresh) != 0) return -1;
            // What the reads reported stays with this call alone.
            if (session_messages(session) == before) {
                // Only a read that added no message is kept. One that did is repeated at the next
                // check, so its messages appear there again and are not lost.
                kept.pools[source] = std::move(fresh);
                kept.known[source] = true;
                pool = &kept.pools[source];
            } else {
                pool = &fresh;
            }
        }
        // An empty pool meets nothing.
        if (pool->present && !pool->items.empty() &&
            addr_lists_overlap(session, &tested, &pool->items, addr_item_overlap_report) != 0)
            return -1;
    }
    return 0;
}

int wg_bovpn_vif_conflict(int session, const std::string &address, const char *label) {
    if (address.empty()) return 0;
    // The named branch-office tunnels (their first name holds a text), read
    // by walking the lists: each field is compared over all of them in turn,
    // as an equality test of the field's string value with the address.
    static const struct {
        const char *field, *text;
    } reads[] = {
        {"local-ip", "wgvpn tunnel address conflicts with BOVPN virtual interface local IP"},
        {"remote-ip", "wgvpn tunnel address conflicts with BOVPN virtual interface remote IP"},
        {"local-ip6", "wgvpn tunnel address conflicts with BOVPN virtual interface local IPv6"},
        {"remote-ip6", "wgvpn tunnel address conflicts with BOVPN virtual interface remote IPv6"},
    };
    std::vector<xmlNodePtr> tunnels;
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return 0;
    for (xmlNodePtr section = root->children; section != nullptr; section = section->next) {
        if (!kit::plain_element(section, "ike-policy-list")) continue;
        each_child(section, "ike-policy", [&](xmlNodePtr policy) {
            xmlNodePtr name = child(policy, "name");
            bool named = false;
            // An empty name element has no text child, so its policy is not taken for a named
            // tunnel.
            for (xmlNodePtr t = name ? name->children : nullptr; t != nullptr && !named; t = t->next)
                named = t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE;
            if (named && child(policy, "virtual-if") != nullptr) tunnels.push_back(policy);
        });
    }
    // The field is the outer loop, so a local-ip match in the last tunnel is reported ahead of a
    // remote-ip match in the first.
    for (const auto &r : reads) {
        bool hit = false;
        for (xmlNodePtr policy : tunnels) {
            each_child(policy, "virtual-if", [&](xmlNodePtr vif) {
                each_child(vif, r.field, [&](xmlNodePtr field) {
                    // Without this, a later field that does not match would set the flag back to
                    // false.
                    if (hit) return;
                    // libxml2 returns a newly allocated copy, which has to be released on each
                    // pass, whether it matched or not.
                    xmlChar *value = xmlNodeGetContent(field);
                    hit = value != nullptr && address == reinterpret_cast<const char *>(value);
                    xmlFree(value);
                });
            });
            if (hit) break;
        }
        if (hit) {
            refusal(session, r.text);
            conflict_609(session, label, address, "BOVPN virtual interface");
            return -1;
        }
    }
    return 0;
}

int wg_address_set_add_unique(int session, wg_address_set &set, const wg_address &address, bool interface_test,
                              const char *label) {
    check_context c(session);
    return address_set_add(c, set, address, interface_test, label);
}

// The tests run from the appliance's own interfaces through the mobile VPN pools and branch-office
// tunnels to the stored peers and the other WireGuard interfaces. The first refusal ends the
// check, so their order decides which conflict a user sees.
int wg_interface_tunnel_address_check(int session, const Wireguard_Interface_Type &interface) {
    check_context c(session);
    wg_resolved tunnel;
    if (wg_address_resolve(session, wg_address_of(interface.tunnel_if_addr), &tunnel) != 0)
        return refusal(session, "wgvpn invalid tunnel ip addr");
    const char *label = "WireGuard interface tunnel";
    if (interface_conflict(c, tunnel.text, label) != 0) return refusal(session, "wgvpn interface tunnel-if-addr in use");
    if (wg_mobile_vpn_pool_conflict(session, tunnel.text, label) != 0)
        return refusal(session, "wgvpn interface tunnel-if-addr conflicts with Mobile VPN pool");
    if (wg_bovpn_vif_conflict(session, tunnel.text, label) != 0)
        return refusal(session, "wgvpn interface tunnel-if-addr conflicts with BOVPN virtual interface");
    std::string name = kit::text_of(interface.name);
    // The peers already stored under this interface's name are compared too, none of them
    // exempted, because the tunnel address must not equal one of theirs.
    if (peer_list_conflict(c, name, nullptr, tunnel.text, label) != 0)
        return refusal(session, "wgvpn duplicate address in peer list");
    return interface_list_conflict(c, stored_interfaces(name), tunnel.text);
}

// Checks a peer first against its own request and then against the stored configuration. The set
// belongs to the caller and keeps what earlier calls entered, so passing the same one again also
// catches duplicates between the peers of a single request.
int wg_peer_duplicate_check(int session, const Wireguard_Interface_Type &interface, const Wireguard_Peer_Type &peer,
                            wg_address_set &set, const char *name) {
    check_context c(session);
    // A name passed in takes precedence over the one in the record. It is the name whose stored
    // copy is exempted further down, which matters when an update addresses a peer stored under
    // another name.
    std::string peer_name = name != nullptr && name[0] != '\0' ? name : kit::text_of(peer.name);
    std::string interface_name = kit::text_of(interface.name);
    bool has_address = (peer.presence & WIREGUARD_PEER_TYPE_HAS_ADDRESS) != 0;
    wg_resolved address, tunnel;
    if (has_address) {
        if (wg_address_resolve(session, wg_address_of(peer.address), &address) != 0)
            return refusal(session, "wgvpn peer invalid tunnel ip addr");
        // The peer's own address is entered without the interface test, which is requested only
        // for the tunnel address below.
        if (address_set_add(c, set, wg_address_of(peer.address), false, "WireGuard peer") != 0)
            return refusal(session, "wgvpn peer address duplicae");
    }
    wg_address peer_tunnel = wg_address_of(peer.tunnel_if_addr);
    if (wg_address_resolve(session, peer_tunnel, &tunnel) != 0) return refusal(session, "wgvpn peer invalid tunnel ip addr");
    std::optional<wg_resolved> own = quiet_resolve(wg_address_of(interface.tunnel_if_addr));
    // Compared as text and ahead of the set, so that equality with the interface's tunnel address
    // gets its own message.
    if (own && own->text == tunnel.text) {
        refusal(session, "wgvpn peer tunnel-if-addr duplicates WireGuard interface address");
        conflict_609(session, "WireGuard peer tunnel", tunnel.text, "WireGuard interface tunnel address");
        return -1;
    }
    if (address_set_add(c, set, peer_tunnel, true, "WireGuard peer tunnel") != 0)
        return refusal(session, "wgvpn peer tunnel-if duplicate address");
    if (wg_mobile_vpn_pool_conflict(session, tunnel.text, "WireGuard peer tunnel") != 0)
        return refusal(session, "wgvpn peer tunnel-if-addr conflicts with Mobile VPN pool");
    if (wg_bovpn_vif_conflict(session, tunnel.text, "WireGuard peer tunnel") != 0)
        return refusal(session, "wgvpn peer tunnel-if-addr conflicts with BOVPN virtual interface");
    if (peer.presence & WIREGUARD_PEER_TYPE_HAS_ALLOWED_RESOURCE_LIST) {
        for (const auto *resource : kit::items<Wireguard_Allowed_Resource_Type>(peer.allowed_resource_list._elemList)) {
            wg_address ra = wg_address_of(resource->address);
            wg_resolved r;
            if (wg_address_resolve(session, ra, &r) != 0 || r.text.empty()) {
                refusal(session, "wgvpn peer null/invalid allowed-resource address");
                return refusal(session, "wgvpn peer::allowed-resource conflicts with local network or tunnel IP");
            }
            // The resource must not cover the interface's tunnel address, the peer's tunnel
            // address or a local network. The cheap comparisons come first, and the walk over the
            // interfaces is reached only when both have passed.
            if (tunnel_overlap(session, r.text, r.prefix, wg_address_of(interface.tunnel_if_addr),
                               "WireGuard tunnel interface address") != 0 ||
                tunnel_overlap(session, r.text, r.prefix, peer_tunnel, "WireGuard peer tunnel address") != 0 ||
                local_networks_overlap(c, r.text, r.prefix) != 0)
                return refusal(session, "wgvpn peer::allowed-resource conflicts with local network or tunnel IP");
            if (address_set_add(c, set, ra, false, "WireGuard peer allowed resource") != 0) {
                kit::error(session, kit::ERR_GENERAL, "wgvpn peer::allowed-resource duplicate address check failed");
                return -1;
            }
        }
    }
    if ((has_address && peer_list_conflict(c, interface_name, peer_name.c_str(), address.text, "WireGuard peer") != 0) ||
        peer_list_conflict(c, interface_name, peer_name.c_str(), tunnel.text, "WireGuard peer tunnel") != 0)
        return refusal(session, "wgvpn peer tunnel-ip-address duplicate/in use");
    // Read once and used for both addresses. The peer's own interface is left out because
    // peer_list_conflict has just covered its peers.
    std::vector<stored_interface> others = stored_interfaces(interface_name);
    if (has_address && interface_list_conflict(c, others, address.text) != 0) return -1;
    if (interface_list_conflict(c, others, tunnel.text) != 0)
        return refusal(session, "wgvpn peer tunnel-ip-address duplicate/in use");
    return 0;
}

int wg_peer_tunnel_subnet_check(int session, const wg_address &interface_tunnel, const wg_address &peer_tunnel) {
    // A domain has no subnet to compare, so it passes.
    if (interface_tunnel.type == WG_DOMAIN || peer_tunnel.type == WG_DOMAIN) return 0;
    std::optional<wg_resolved> a = quiet_resolve(interface_tunnel), b = quiet_resolve(peer_tunnel);
    if (!a || !b || a->text.empty() || b->text.empty()) return refusal(session, "wgvpn null/invalid ip address");
    int p = a->prefix < b->prefix ? a->prefix : b->prefix;
    // When the shorter prefix is already the full host width there is no subnet to share, so two
    // single hosts are accepted as they are.
    if ((interface_tunnel.type == WG_IPV4_HOST && p == 32) || (interface_tunnel.type == WG_IPV6_HOST && p == 128))
        return 0;
    if (interface_tunnel.type == WG_IPV6_HOST || interface_tunnel.type == WG_IPV6_NETWORK) {
        std::string x = a->text + "/" + std::to_string(a->prefix), y = b->text + "/" + std::to_string(b->prefix);
        // For IPv6 each side keeps its own prefix, and anything but 0 from the comparison is
        // refused.
        if (kit::ipnet_equal(x.c_str(), y.c_str()) != 0) {
            kit::error(session, kit::ERR_VALUE, "Related hosts must be on the same subnet as %s.", shown(a->text).c_str());
            return -1;
        }
        return 0;
    }
    // With the same prefix on both sides, overlapping means lying in the same network.
    if (kit::ipv4_net_overlap_mask(a->text.c_str(), p, b->text.c_str(), p) != 1) {
        kit::error(session, kit::ERR_VALUE, "wgvpn address/mask %s/%d not compatible with address/mask(1) %s/%d",
                   shown(a->text).c_str(), a->prefix, shown(b->text).c_str(), b->prefix);
        return -1;
    }
    return 0;
}

// ---- stored peers ------------------------------------------------------------------

wg_stored_peer wg_stored_peer_of(xmlNodePtr node) {
    wg_stored_peer p;
    p.name = child_text(node, "name");
    p.interface = child_text(node, "wireguard-interface");
    p.public_key = child_text(node, "public-key");
    // The address is optional. The flag records whether the element exists, whatever its content.
    if (xmlNodePtr a = child(node, "address")) {
        p.has_address = true;
        p.address = wg_address_of(a);
    }
    p.tunnel = wg_address_of(child(node, "tunnel-if-addr"));
    each_child(child(node, "allowed-resource-list"), "allowed-resource", [&](xmlNodePtr r) {
        wg_stored_resource resource;
        resource.address = wg_address_of(child(r, "address"));
        std::string distance = child_text(r, "distance");
        // A missing distance counts as 1, the same default that wg_resources_of applies to a
        // record. If the two differed, equal routes would get different keys and go unnoticed.
        resource.distance = distance.empty() ? 1 : std::atoi(distance.c_str());
        p.resources.push_back(std::move(resource));
    });
    return p;
}

// A null argument switches its filter off. The result consists of copies, so it stays valid when
// the configuration changes afterwards.
std::vector<wg_stored_peer> wg_stored_peers(const char *interface, const char *except) {
    std::vector<wg_stored_peer> out;
    each_child(peer_list_node(), "wireguard-peer", [&](xmlNodePtr node) {
        if (interface != nullptr && child_text(node, "wireguard-interface") != interface) return;
        if (except != nullptr && child_text(node, "name") == except) return;
        out.push_back(wg_stored_peer_of(node));
    });
    return out;
}

std::vector<wg_stored_resource> wg_resources_of(const Wireguard_Peer_Type &peer) {
    std::vector<wg_stored_resource> out;
    if ((peer.presence & WIREGUARD_PEER_TYPE_HAS_ALLOWED_RESOURCE_LIST) == 0) return out;
    for (const auto *r : kit::items<Wireguard_Allowed_Resource_Type>(peer.allowed_resource_list._elemList)) {
        wg_stored_resource resource;
        resource.address = wg_address_of(r->address);
        resource.distance = (r->presence & WIREGUARD_ALLOWED_RESOURCE_TYPE_HAS_DISTANCE) ? r->distance : 1;
        out.push_back(std::move(resource));
    }
    return out;
}

int wg_refusing_messages(int session) {
    int n = 0;
    // Leaves out only messages that are informational and also carry line -1; an informational
    // message with another line is counted.
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next)
        if (!(e->line == -1 && e->code == kit::ERR_INFO)) ++n;
    return n;
}

// ---- uniqueness among the stored peers -----------------------------------------

int wg_stored_peer_uniqueness(int session, const std::string &interface, const std::string &name,
                              const std::string &public_key, const std::vector<wg_stored_resource> &resources) {
    // Compares within one interface only: the same public key or route on a peer of another
    // interface is not looked at here.
    peer_index &x = current_peers();
    const interface_peers *p = peers_of(x, interface);
    if (p == nullptr) return 0;
    auto other = [&](xmlNodePtr node) { return facts_name(x, node) != name; };
    // Empty keys are never entered into the index, so an empty public key finds nothing and
    // passes.
    auto key = p->public_keys.find(public_key);
    if (key != p->public_keys.end())
        for (xmlNodePtr node : key->second)
            if (other(node)) {
                note(session, "wgvpn peer public-key already used by '%s'", facts_name(x, node));
                kit::catalogue(session, 383, {"WireGuard peer public key"});
                return -1;
            }
    // The public key is compared even when the peer has no resources; only the route tests end
    // here.
    if (resources.empty()) return 0;
    std::vector<std::pair<std::string, int>> routes;
    bool default_route = false;
    for (const wg_stored_resource &r : resources) {
        std::optional<wg_resolved> resolved = quiet_resolve(r.address);
        if (!resolved) continue;
        // Has to be written exactly as facts_of writes it, because the lookup below compares the
        // resulting texts.
        std::string cidr = resolved->text + "/" + std::to_string(resolved->prefix);
        if (cidr == "0.0.0.0/0") default_route = true;
        routes.emplace_back(cidr, r.distance);
    }
    // Only one peer of an interface may have the default route, whatever the distance. This runs
    // ahead of the route test, where a different distance would let it through.
    if (default_route)
        for (xmlNodePtr node : p->default_routes)
            if (other(node)) {
                note(session, "wgvpn allowed-resource 0.0.0.0/0 already used by peer '%s'", facts_name(x, node));
                kit::catalogue(session, 609, {"WireGuard peer allowed resource", "0.0.0.0/0", "peer allowed resource"});
                return -1;
            }
    for (const auto &route : routes) {
        auto found = p->routes.find(route_key(route.first, route.second));
        if (found == p->routes.end()) continue;
        for (xmlNodePtr node : found->second)
            if (other(node)) {
                kit::error(session, kit::ERR_VALUE, "wgvpn allowed-resource '%s' distance %u already used by peer '%s'",
                           shown(route.first).c_str(), static_cast<unsigned>(route.second),
                           shown(facts_name(x, node)).c_str());
                kit::catalogue(session, 609, {"WireGuard peer allowed resource", shown(route.first), "peer allowed resource"});
                return -1;
            }
    }
    return 0;
}

}  // namespace objects

// The IPv4 addressing of an added or updated interface: its static MAC/IP
// bindings, its secondary addresses, its routed-mode address and gateway,
// and the conflicts of its addresses with those of the other interfaces and
// with branch-office gateway peers.
#include "mgmtapi/validators/network/interface_ipv4_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/transparent_mode.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_summary.h"
#include "mgmtapi/validators/network/stored_gateways.h"

namespace validators {

namespace {

// Checks the IPv4 addresses of an incoming interface against its own settings, the stored
// interfaces, the stored system address and gateway peers. The four feature checks are independent
// of each other, change none of their input and leave their reasons on the session. Conflicts with
// stored interfaces run through report_first, where the summary picks a candidate and
// ipv4_address_duplicate_report decides and words the refusal. Callers must mind the results: the
// binding check fails with 1, the other feature checks with -1, and the duplicate report returns 0
// when it has found a conflict.
constexpr int kExternal = 2;

bool unset(const char *text) { return text == nullptr || text[0] == '\0' || std::strcmp(text, "0.0.0.0") == 0; }

// A null on either side is never equal, not even to another null, so two missing addresses are no
// match.
bool same_text(const mgmt_text &field, const char *text) {
    return field.text != nullptr && text != nullptr && std::strcmp(field.text, text) == 0;
}

// A dotted address as a host-order number; false for anything else.
bool host_of(const char *text, uint32_t *value) {
    uint8_t bytes[4];
    if (text == nullptr || kit::ipv4_pton(text, bytes) != 1) return false;
    *value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    return true;
}

// Keeps the shift in block_of and the six prefix bits in block_key within range for any stored
// number.
int clamp_prefix(int prefix) { return prefix < 0 ? 0 : prefix > 32 ? 32 : prefix; }

// The network of an address at a prefix length: its first and last address.
struct block {
    uint32_t start, end;
    int prefix;
};
block block_of(uint32_t address, int prefix) {
    prefix = clamp_prefix(prefix);
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return {address & mask, (address & mask) | ~mask, prefix};
}
uint64_t block_key(uint32_t start, int prefix) { return (uint64_t{start} << 6) | static_cast<uint64_t>(prefix); }

// An absent setting counts as enabled, so an interface that leaves it out is still checked.
int enabled_value(uint32_t presence, uint32_t bit, int32_t value) { return (presence & bit) != 0 ? value : 1; }

// Null covers both a kind without secondaries here and a list whose presence bit is clear. The bit
// must be tested, as the list field alone does not show whether it was given.
const Secondary_Ip_List_Type *secondary_list(const If_Item_List_Type_item *item) {
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        const auto &p = item->choice.u.physical_if;
        return (p.presence & PHYSICAL_IF_TYPE_HAS_SECONDARY_IP_LIST) != 0 ? &p.secondary_ip_list : nullptr;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
        const auto &v = item->choice.u.vlan_if;
        return (v.presence & VLAN_IF_TYPE_HAS_SECONDARY_IP_LIST) != 0 ? &v.secondary_ip_list : nullptr;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: {
        const auto &b = item->choice.u.bridge_if;
        return (b.presence & BRIDGE_IF_TYPE_HAS_SECONDARY_IP_LIST) != 0 ? &b.secondary_ip_list : nullptr;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
        const auto &l = item->choice.u.la_if;
        return (l.presence & LA_IF_TYPE_HAS_SECONDARY_IP_LIST) != 0 ? &l.secondary_ip_list : nullptr;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF: {
        const auto &l = item->choice.u.loopback_if;
        return (l.presence & LOOPBACK_IF_TYPE_HAS_SECONDARY_IP_LIST) != 0 ? &l.secondary_ip_list : nullptr;
    }
    default:
        return nullptr;
    }
}

std::vector<Secondary_Ip_List_Type_secondary_ip *> secondaries_of(const If_Item_List_Type_item *item) {
    const Secondary_Ip_List_Type *list = secondary_list(item);
    if (list == nullptr) return {};
    return kit::items<Secondary_Ip_List_Type_secondary_ip>(list->_elemList);
}

// The addresses of one stored interface that are compared, `own` left out.
void stored_addresses(const Interface_Type *stored, const own_interface &own, bool primaries, bool secondaries,
                      std::vector<address_entry> &out) {
    // Exclusion works at two levels: a stored interface that is the incoming one is skipped whole,
    // and single addresses of any other are dropped when `own` excludes them.
    if (own.is(stored)) return;
    std::vector<address_entry> all;
    interface_addresses(stored, primaries, secondaries, all);
    for (const address_entry &e : all)
        if (!own.excludes(e)) out.push_back(e);
}

// The first stored address the new one conflicts with, reported; nullptr
// for none. `shared_network`: external physical ports may share one.
const address_entry *report_first(int session, const interface_records &stored, const interface_summary &summary,
                                  const own_interface &own, const char *address, int prefix, bool shared_network) {
    // The summary finds the first candidate in the stored list, which spares a walk over the
    // interfaces for each address tested.
    const address_entry *e = summary.first_conflict(stored, own, address, prefix, shared_network);
    if (e == nullptr) return nullptr;
    // Both sides have to qualify: the caller allows sharing for the new address, and the stored
    // entry is marked as sharing too.
    const int allowed = shared_network && e->shares_network ? 1 : 0;
    // Nonzero means that the report saw no conflict and recorded nothing, so the candidate is
    // dropped. Callers can thus take a non-null result as already reported.
    if (ipv4_address_duplicate_report(session, e->text, e->prefix, address, prefix, e->primary, e->owner, allowed) != 0)
        return nullptr;
    return e;
}

// Describes which stored entries belong to the incoming interface, so that it does not conflict
// with its own earlier copy. `device` may be null for kinds identified by name alone.
own_interface own_of(int session, const char *xpath, const Interface_Type *interface, const char *device) {
    own_interface own;
    own.name = kit::text_of(interface->name);
    // On an update the stored copy being replaced is no other interface,
    // even when the update renames it.
    if (xpath != nullptr && kit::operation(session) != kit::OP_ADD) own.replaced = kit::step_name(xpath);
    own.device = device;
    return own;
}

// The system address and netmask of the stored transparent mode, when it
// has them. False (with the reason) when the stored settings do not decode.
struct system_address {
    // Address and prefix are set independently of each other; a caller that needs the subnet has
    // to test both.
    std::optional<std::string> ip;
    std::optional<int> prefix;
};
bool stored_system_address(int session, system_address &out) {
    xmlNodePtr node = kit::first_node(kit::built_xpath(std::string("/profile/system-parameters/transparent-mode")));
    // No stored transparent mode is a normal state: the result is true with both fields empty.
    // False is kept for settings that are there but cannot be read.
    if (node == nullptr) return true;
    kit::record<Transparent_Mode_Type> mode(KIT_BINDING(transparent_mode), "transparent-mode");
    if (!mode.valid() || mode.decode(node, session) != 0) {
        kit::fail(session, "Failed to read the stored transparent-mode settings.");
        return false;
    }
    // The text is tested besides the presence bit, because building a string from a null pointer
    // is undefined.
    if ((mode->presence & TRANSPARENT_MODE_TYPE_HAS_SYSTEM_IP) && mode->system_ip.text != nullptr)
        out.ip = mode->system_ip.text;
    if (mode->presence & TRANSPARENT_MODE_TYPE_HAS_SYSTEM_NETMASK) out.prefix = mode->system_netmask;
    return true;
}

std::string shown(const char *text) { return kit::message_text(text != nullptr ? text : ""); }

std::string with_prefix(const char *address, int prefix) { return shown(address) + "/" + std::to_string(prefix); }

// Returns -1 for the checks that fail with that value; the binding check ignores it and returns
// its own 1.
int missing_item(int session, const char *what) {
    kit::error(session, kit::ERR_VALUE, "Interface is missing a usable if-item-list/item for %s validation.", what);
    kit::catalogue(session, 15);
    return -1;
}

}  // namespace

int ipv4_address_duplicate_report(int session, const char *existing, int existing_prefix, const char *address,
                                  int prefix, int primary, const char *other, int same_network_allowed) {
    // The result is 0 for a reported conflict and 1 for none, and an unset address on either side
    // conflicts with nothing. Numbers 124 and 125 name an equal address, 126 and 127 a common
    // network, the even ones being for a stored primary address.
    if (unset(existing) || unset(address)) return 1;
    int number;
    // Tested first and regardless of same_network_allowed, as sharing a network never excuses
    // using the same address.
    if (std::strcmp(existing, address) == 0)
        number = primary != 0 ? 124 : 125;
    else if (same_network_allowed == 0 && existing_prefix == prefix &&
             kit::ipv4_net_overlap_mask(existing, existing_prefix, address, prefix) == 1)
        number = primary != 0 ? 126 : 127;
    else
        return 1;
    kit::error(session, kit::ERR_VALUE, "The IP address %s/%d duplicated with %s/%d.", shown(address).c_str(), prefix,
               shown(existing).c_str(), existing_prefix);
    kit::catalogue(session, number, {shown(address), shown(other)});
    return 0;
}

// Judges one stored interface, so the caller loops over the list. Here 1 means a conflict was
// reported and 0 none, the reverse of the report it calls.
int other_interface_primary_ip_check(int session, const Interface_Type *stored, const char *name,
                                     const char *address, int prefix, const char *device, int allowed_type) {
    if (stored == nullptr) return 0;
    own_interface own;
    own.name = name;
    own.device = device;
    std::vector<address_entry> entries;
    stored_addresses(stored, own, true, false, entries);
    for (const address_entry &e : entries) {
        // Being external is not enough for the new interface; the stored entry must be marked as
        // sharing its network as well.
        const int allowed = allowed_type == kExternal && e.shares_network ? 1 : 0;
        if (ipv4_address_duplicate_report(session, e.text, e.prefix, address, prefix, 1, e.owner, allowed) == 0)
            return 1;
    }
    return 0;
}

// Passes 0 for `primary`, which selects the messages for a stored secondary address, and 0 for the
// allowance, so a common network is refused even between external interfaces.
int other_interface_secondary_ips_check(int session, const Interface_Type *stored, const char *name,
                                        const char *address, int prefix, const char *device) {
    if (stored == nullptr) return 0;
    own_interface own;
    own.name = name;
    own.device = device;
    std::vector<address_entry> entries;
    stored_addresses(stored, own, false, true, entries);
    for (const address_entry &e : entries)
        if (ipv4_address_duplicate_report(session, e.text, e.prefix, address, prefix, 0, e.owner, 0) == 0) return 1;
    return 0;
}

int interface_list_feature_validation_mac_ip_binding(int session, const Interface_Type *interface) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr) {
        missing_item(session, "MAC/IP bind");
        return 1;
    }
    // Bindings are read from physical ports alone; other kinds pass, and so does a port without a
    // bind list or one that is switched off.
    if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) return 0;
    const Physical_If_Type &port = item->choice.u.physical_if;
    if ((port.presence & PHYSICAL_IF_TYPE_HAS_STATIC_MAC_IP_BINDS) == 0 ||
        (port.static_mac_ip_binds.presence & PHYSICAL_IF_TYPE_STATIC_MAC_IP_BINDS_HAS_STATIC_MAC_IP_BIND_LIST) == 0 ||
        enabled_value(port.presence, PHYSICAL_IF_TYPE_HAS_ENABLED, port.enabled) != 1)
        return 0;
    using bind = Physical_If_Type_static_mac_ip_binds_static_mac_ip_bind_list_static_mac_ip_bind;
    const std::vector<bind *> binds = kit::items<bind>(port.static_mac_ip_binds.static_mac_ip_bind_list._elemList);

    // In drop-in mode the bindings sit on the system address's subnet.
    system_address system;
    if (!stored_system_address(session, system)) return 1;
    // Both parts are needed to form a subnet. With one missing, the port's own address and netmask
    // serve as the reference.
    const bool drop_in = system.ip && system.prefix;
    const std::string reference = drop_in ? *system.ip : kit::text_of(port.ip);
    const int reference_prefix = drop_in ? *system.prefix : port.netmask;

    // The next later binding with the same address and with the same MAC,
    // found in one backward pass, so that the first later binding sharing
    // either is two lookups.
    const size_t none = binds.size();
    std::vector<size_t> next_ip(binds.size(), none), next_mac(binds.size(), none);
    {
        std::unordered_map<std::string, size_t> seen_ip, seen_mac;
        for (size_t i = binds.size(); i-- > 0;) {
            auto [ip_at, ip_new] = seen_ip.try_emplace(kit::text_of(binds[i]->ip), i);
            // The exchange hands over the nearest later index and leaves i for the bindings before
            // it. Addresses A, B, A give 2, none, none.
            if (!ip_new) next_ip[i] = std::exchange(ip_at->second, i);
            auto [mac_at, mac_new] = seen_mac.try_emplace(kit::text_of(binds[i]->mac_address), i);
            if (!mac_new) next_mac[i] = std::exchange(mac_at->second, i);
        }
    }
    // The texts answer whether a binding repeats a secondary address; the network keys answer
    // whether it lies in a secondary subnet.
    std::unordered_set<std::string> secondary_texts;
    std::unordered_set<uint64_t> secondary_networks;
    std::vector<int> secondary_prefixes;
    for (const auto *s : secondaries_of(item)) {
        secondary_texts.insert(kit::text_of(s->ip));
        uint32_t host;
        // An unreadable secondary still takes part in the text comparison above but adds no
        // subnet.
        if (!host_of(s->ip.text, &host)) continue;
        const block b = block_of(host, s->netmask);
        if (secondary_networks.insert(block_key(b.start, b.prefix)).second) secondary_prefixes.push_back(b.prefix);
    }
    // Reduces the prefixes to the distinct ones, so a binding needs one lookup per prefix length
    // in use and not one per secondary address.
    std::sort(secondary_prefixes.begin(), secondary_prefixes.end());
    secondary_prefixes.erase(std::unique(secondary_prefixes.begin(), secondary_prefixes.end()), secondary_prefixes.end());

    // Serves secondary addresses as well as the primary one; both are refused with message 88.
    auto same_as_primary = [session](const std::string &address) {
        kit::error(session, kit::ERR_VALUE, "The binding IP Address cannot be the same as the primary IP Address");
        kit::catalogue(session, 88, {kit::message_text(address)});
        return 1;
    };
    auto mac_bound_twice = [session]() {
        kit::error(session, kit::ERR_VALUE, "The same mac-address should not be bound with two or more ip-address");
        kit::catalogue(session, 103, {"The same mac address", "ip address"});
        return 1;
    };
    uint32_t reference_host = 0;
    // When the reference does not parse, its host stays 0 and the block made from it means
    // nothing, so this flag has to be tested before the block is used.
    const bool reference_known = host_of(reference.c_str(), &reference_host);
    const block reference_net = block_of(reference_host, reference_prefix);

    for (size_t i = 0; i < binds.size(); ++i) {
        const std::string address = kit::text_of(binds[i]->ip);
        const std::string mac = kit::text_of(binds[i]->mac_address);
        // The first later binding sharing the address or the MAC decides
        // which is named; the address is asked first of one binding.
        if (next_ip[i] != none && next_ip[i] <= next_mac[i]) {
            kit::error(session, kit::ERR_VALUE, "The same ip-address should not be bound to two or more mac-address");
            kit::catalogue(session, 103, {"The same ip address", "mac address"});
            return 1;
        }
        // Reached when the nearest binding with the same MAC comes before the one with the same
        // address, or when no later binding repeats the address. With next_ip 4 and next_mac 2,
        // the MAC is the one named.
        if (next_mac[i] != none) return mac_bound_twice();

        if (address == reference) return same_as_primary(address);
        // A port with its own MAC address set and enabled already ties that MAC to its own
        // address, so a binding that uses it counts as a second one.
        if ((port.presence & PHYSICAL_IF_TYPE_HAS_MAC_ADDRESS_ENABLE) && port.mac_address_enable == 1 &&
            (port.presence & PHYSICAL_IF_TYPE_HAS_MAC_ADDRESS) && mac == kit::text_of(port.mac_address))
            return mac_bound_twice();
        if (secondary_texts.count(address) != 0) return same_as_primary(address);
        uint32_t host;
        const bool parsed = host_of(address.c_str(), &host);
        // A binding in the reference subnet needs no secondary. Equality with the secondary
        // addresses was tested before this, because the continue would otherwise let such a
        // binding through.
        if (parsed && reference_known && host >= reference_net.start && host <= reference_net.end) continue;
        bool placed = false;
        for (int p : secondary_prefixes)
            if (parsed && secondary_networks.count(block_key(block_of(host, p).start, p)) != 0) placed = true;
        if (!placed) {
            kit::error(session, kit::ERR_VALUE,
                       "The binding IP Address is not on the same subnet of the interface IP address.");
            kit::catalogue(session, 87, {kit::message_text(address)});
            return 1;
        }
    }
    return 0;
}

int interface_list_feature_validation_secondary_ip(int session, const char *xpath, const interface_records &stored,
                                                   const interface_summary &summary, const Interface_Type *interface) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr) return missing_item(session, "secondary IP");
    system_address system;
    // Read before the list is looked at, so unreadable stored settings fail the check even when
    // there are no secondary addresses.
    if (!stored_system_address(session, system)) return -1;
    const std::vector<Secondary_Ip_List_Type_secondary_ip *> list = secondaries_of(item);
    if (list.empty()) return 0;
    const char *device = item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF
                             ? item->choice.u.physical_if.if_dev_name.text
                             : nullptr;

    std::unordered_map<std::string, size_t> last;
    auto key_of = [](const Secondary_Ip_List_Type_secondary_ip *s) {
        return std::string(kit::text_of(s->ip)) + "/" + std::to_string(s->netmask);
    };
    for (size_t i = 0; i < list.size(); ++i) last[key_of(list[i])] = i;

    const own_interface own = own_of(session, xpath, interface, device);
    for (size_t i = 0; i < list.size(); ++i) {
        const char *address = kit::text_of(list[i]->ip);
        if (system.ip && *system.ip == address)
            return kit::refuse(session, 73, "The secondary network IP address %s is the same as the primary IP.",
                               {shown(address)});
        // A last position beyond i means that the same entry comes again. The test is at the first
        // of the pair, so the repeat is reported before later entries are compared with the stored
        // interfaces.
        if (last[key_of(list[i])] > i) {
            kit::error(session, kit::ERR_VALUE, "The same secondary IP address %s/%d should not be uesd.",
                       shown(address).c_str(), static_cast<int>(list[i]->netmask));
            kit::catalogue(session, 71, {"IP address"});
            return -1;
        }
        // The allowance is false: a secondary address may not share a stored address's network,
        // even on an external port.
        if (report_first(session, stored, summary, own, address, list[i]->netmask, false) != nullptr) return -1;
    }
    return 0;
}

int interface_list_feature_validation_mixed_routing(int session, const Interface_Type *interface) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr) return missing_item(session, "mixed routing");
    // -1 marks an interface without external settings, which never equals the 1 tested below.
    // `enabled` starts at 1 for the kinds where no such setting is read.
    int type = 0, external = -1, enabled = 1, prefix = 0;
    const char *address = nullptr, *gateway = nullptr;
    const auto &u = item->choice.u;
    const bool physical = item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF;
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        type = u.physical_if.if_property;
        address = u.physical_if.ip.text;
        prefix = u.physical_if.netmask;
        if (u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_DEFAULT_GATEWAY) gateway = u.physical_if.default_gateway.text;
        if (u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) external = u.physical_if.external_if.external_type;
        enabled = enabled_value(u.physical_if.presence, PHYSICAL_IF_TYPE_HAS_ENABLED, u.physical_if.enabled);
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        type = u.la_if.if_property;
        address = u.la_if.ip.text;
        prefix = u.la_if.netmask;
        if (u.la_if.presence & LA_IF_TYPE_HAS_DEFAULT_GATEWAY) gateway = u.la_if.default_gateway.text;
        if (u.la_if.presence & LA_IF_TYPE_HAS_EXTERNAL_IF) external = u.la_if.external_if.external_type;
        enabled = enabled_value(u.la_if.presence, LA_IF_TYPE_HAS_ENABLED, u.la_if.enabled);
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        type = u.vlan_if.vif_property;
        address = u.vlan_if.ip.text;
        prefix = u.vlan_if.netmask;
        if (u.vlan_if.presence & VLAN_IF_TYPE_HAS_DEFAULT_GATEWAY) gateway = u.vlan_if.default_gateway.text;
        if (u.vlan_if.presence & VLAN_IF_TYPE_HAS_EXTERNAL_IF) external = u.vlan_if.external_if.external_type;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF:
        // The property is optional for this kind; without it the type stays 0 and the network and
        // broadcast tests are not run.
        type = (u.loopback_if.presence & LOOPBACK_IF_TYPE_HAS_IF_PROPERTY) ? u.loopback_if.if_property : 0;
        address = u.loopback_if.ip.text;
        prefix = u.loopback_if.netmask;
        break;
    // The remaining kinds leave here and so skip the comparison with their secondary addresses
    // too.
    default:
        return 0;
    }
    const bool static_external = type == kExternal && external == 1;
    // For a static external interface a /31 is exempt: it has just two addresses, and by plain
    // mask arithmetic one is the network and the other the broadcast address, so both would be
    // refused. A /32 is tested unless the port is physical. The other listed types are tested at
    // any prefix.
    const bool tested = type == 1 || type == 3 || type == 8 ||
                        (static_external && (prefix <= 30 || (prefix == 32 && !physical)));
    // Clamped before the cast, since a negative prefix would otherwise become a large unsigned
    // number.
    const std::string mask = netmask_to_text(static_cast<uint16_t>(clamp_prefix(prefix)));
    // An interface that is switched off or has no address skips the address and gateway tests, but
    // its secondaries are still compared at the end.
    if (enabled != 0 && !unset(address)) {
        if (tested) {
            if (prefix == 0) return -1;
            if (kit::ipv4_is_network_address(address, mask.c_str()) == 1) {
                kit::catalogue(session, 117, {shown(address), mask});
                return -1;
            }
            if (kit::ipv4_is_broadcast_address(address, mask.c_str()) == 1) {
                kit::catalogue(session, 118, {shown(address), mask});
                return -1;
            }
        }
        if (static_external && !unset(gateway)) {
            const std::string network = with_prefix(address, prefix);
            const bool inside = kit::ipv4_host_in_net(gateway, address, mask.c_str()) == 1;
            // A physical port may have its gateway outside the subnet; the other kinds may not.
            if (!physical && !inside) {
                kit::error(session, kit::ERR_VALUE,
                           "Default gateway (%s) must be on the same subnet as the interface (%s)",
                           shown(gateway).c_str(), network.c_str());
                kit::catalogue(session, 106, {shown(gateway), network, 0});
                return -1;
            }
            if (std::strcmp(gateway, address) == 0)
                return kit::refuse(session, 477, "The interface IP address and default gateway cannot be identical.");
            // A gateway outside the subnet cannot be judged by this mask, and /31 and /32 leave no
            // separate network or broadcast address to refuse.
            if (inside && prefix < 31) {
                if (kit::ipv4_is_network_address(gateway, mask.c_str()) == 1)
                    return kit::refuse(session, 475, "The gateway IP adress cannot be a network IP.");
                if (kit::ipv4_is_broadcast_address(gateway, mask.c_str()) == 1)
                    return kit::refuse(session, 476, "The gateway IP adress cannot be a broadcast IP.");
            }
        }
    }
    // Compared as text and without regard to prefix. A missing primary address matches nothing, as
    // same_text is false for null.
    for (const auto *s : secondaries_of(item))
        if (same_text(s->ip, address)) {
            const std::string network = with_prefix(address, prefix);
            kit::error(session, kit::ERR_VALUE,
                       "The secondary IP Address (%s) must not be the same as the interface (%s)", network.c_str(),
                       shown(s->ip.text).c_str());
            kit::catalogue(session, 108, {network, shown(s->ip.text), 0});
            return -1;
        }
    return 0;
}

int interface_list_feature_validation_address_conflict(int session, const char *xpath,
                                                       const interface_records &stored,
                                                       const interface_summary &summary,
                                                       const Interface_Type *interface) {
    const char *address = nullptr, *device = nullptr;
    // -1 stands for no known property, which rules out network sharing. An interface whose items
    // are VLAN, bridge or link aggregation alone keeps it.
    int prefix = 0, allowed_type = -1;
    bool have_prefix = false;
    const std::vector<If_Item_List_Type_item *> items =
        (interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) ? kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)
                                                              : std::vector<If_Item_List_Type_item *>{};
    // Unlike the other feature checks this goes through all items, and the values left after the
    // last one are what is judged. An interface without a list leaves the address null and passes
    // below.
    for (const If_Item_List_Type_item *item : items) {
        const auto &u = item->choice.u;
        switch (item->choice.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
            address = u.physical_if.ip.text, prefix = u.physical_if.netmask, have_prefix = true;
            device = u.physical_if.if_dev_name.text, allowed_type = u.physical_if.if_property;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
            address = u.vlan_if.ip.text, prefix = u.vlan_if.netmask, have_prefix = true;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
            address = u.bridge_if.ip.text, prefix = u.bridge_if.netmask, have_prefix = true;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
            address = u.la_if.ip.text, prefix = u.la_if.netmask, have_prefix = true;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF:
            address = u.loopback_if.ip.text, prefix = u.loopback_if.netmask, have_prefix = true;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
            const auto &w = u.wireless_if;
            // A wireless item counts when it is switched on and has both address and netmask;
            // otherwise it leaves the values as they were.
            if (w.enable != 0 && (w.presence & WIRELESS_IF_TYPE_HAS_IP) && (w.presence & WIRELESS_IF_TYPE_HAS_NETMASK)) {
                address = w.ip.text, prefix = w.netmask, have_prefix = true;
                device = w.if_dev_name.text;
                allowed_type = (w.presence & WIRELESS_IF_TYPE_HAS_IF_PROPERTY) ? w.if_property : -1;
            }
            break;
        }
        // An item of any other kind ends the check with success at once, whatever the items before
        // it held.
        default:
            return 0;
        }
    }
    // A netmask of 0.0.0.0 is no address to compare.
    if (unset(address) || !have_prefix || prefix == 0) return 0;

    if (report_first(session, stored, summary, own_of(session, xpath, interface, device), address, prefix,
                     allowed_type == kExternal) != nullptr)
        return -1;

    // Asked last, so a conflict with a stored interface is reported in preference to one with a
    // gateway peer.
    if (gateway_peer_exists(address)) {
        kit::catalogue(session, 540);
        kit::error(session, kit::ERR_VALUE,
                   "The interface IP address cannot be the same as an IP address assigned to a BOVPN remote gateway.");
        return -1;
    }
    return 0;
}

}  // namespace validators

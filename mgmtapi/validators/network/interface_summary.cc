/*
 * Builds one part per interface from its record and enters pointers to that part's entries in
 * shared indexes: by address text, by network and by pool start. Removing an interface recomputes
 * the same keys, takes the entries out and drops the part last. The two conflict searches gather
 * candidates from the indexes, whose order says nothing about the list, then use the caller's list
 * and the entries' ranks to pick the first in document order. Entries borrow their text from the
 * records, so a record has to stay alive and unchanged for as long as its interface is summarised.
 */
#include "mgmtapi/validators/network/interface_summary.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_dhcp_checks.h"
#include "mgmtapi/validators/network/interface_item_checks.h"

namespace validators {

namespace {

constexpr int kExternal = 2;

bool unset(const char *text) { return text == nullptr || text[0] == '\0' || std::strcmp(text, "0.0.0.0") == 0; }

// Null matches nothing, not even another null: two items without a device name are not taken for
// the same one.
bool same_text(const char *left, const char *right) {
    return left != nullptr && right != nullptr && std::strcmp(left, right) == 0;
}

// A dotted address as a host-order number; false for anything else.
bool host_of(const char *text, uint32_t *value) {
    uint8_t bytes[4];
    // On failure `value` is left untouched, so a caller has to test the result before reading it.
    if (text == nullptr || kit::ipv4_pton(text, bytes) != 1) return false;
    *value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    return true;
}

// The network of an address at a prefix length: its first and last address.
struct block {
    uint32_t start, end;
    int prefix;
};
block block_of(uint32_t address, int prefix) {
    // Clamping keeps the shift below within 0 to 31, and the prefix within the six bits block_key
    // leaves for it.
    prefix = prefix < 0 ? 0 : prefix > 32 ? 32 : prefix;
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return {address & mask, (address & mask) | ~mask, prefix};
}
uint64_t block_key(uint32_t start, int prefix) { return (uint64_t{start} << 6) | static_cast<uint64_t>(prefix); }

// Gives nullptr for a wireless item, which falls to the default. For the kinds handled here the
// presence bit decides, since the struct member exists whether or not the list was given.
const Secondary_Ip_List_Type *secondary_list(const If_Item_List_Type_item *item) {
    const auto &u = item->choice.u;
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        return (u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &u.physical_if.secondary_ip_list
                                                                                  : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        return (u.vlan_if.presence & VLAN_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &u.vlan_if.secondary_ip_list : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        return (u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &u.bridge_if.secondary_ip_list
                                                                              : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        return (u.la_if.presence & LA_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &u.la_if.secondary_ip_list : nullptr;
    case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF:
        return (u.loopback_if.presence & LOOPBACK_IF_TYPE_HAS_SECONDARY_IP_LIST) ? &u.loopback_if.secondary_ip_list
                                                                                  : nullptr;
    default:
        return nullptr;
    }
}

// Can be null for a nameless interface; same_text then matches nothing, so the name test does not
// take such a pool for the incoming item's own.
const char *owner_of(const Interface_Type *interface) { return interface->name.text; }

// A pool's span; an inverted one overlaps only what starts below its start.
uint32_t span_of(const pool_entry &e) { return e.end >= e.start ? e.end - e.start : 0; }

template <typename T>
void erase_one(std::vector<T> &values, const T &value) {
    // Takes out a single match and keeps the rest in order; an absent value is ignored.
    auto found = std::find(values.begin(), values.end(), value);
    if (found != values.end()) values.erase(found);
}

}  // namespace

// Appends to `out` without clearing it. The entries point into the interface record and are usable
// only while it lives. Ranks start at 0 on each call and skip unset addresses: a primary address,
// no gateway and two secondaries get 0, 1 and 2.
void interface_addresses(const Interface_Type *interface, bool primaries, bool secondaries,
                         std::vector<address_entry> &out) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr) return;
    const char *owner = kit::text_of(interface->name);
    const char *address = nullptr, *gateway = nullptr, *device = nullptr;
    int prefix = 0;
    bool shares = false;
    const auto &u = item->choice.u;
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        device = u.physical_if.if_dev_name.text;
        address = u.physical_if.ip.text;
        prefix = u.physical_if.netmask;
        // A gateway is compared only when the port is external and the presence bit says one was
        // given; otherwise it stays null and is skipped below.
        if (u.physical_if.if_property == kExternal && (u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_DEFAULT_GATEWAY))
            gateway = u.physical_if.default_gateway.text;
        // first_conflict reads this mark to let two external physical ports sit in one network.
        shares = u.physical_if.if_property == kExternal;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        // No device is set for VLAN, bridge, link aggregation and loopback items, so
        // own_interface::excludes can leave them out only by interface name.
        address = u.vlan_if.ip.text;
        prefix = u.vlan_if.netmask;
        if (u.vlan_if.vif_property == kExternal && (u.vlan_if.presence & VLAN_IF_TYPE_HAS_DEFAULT_GATEWAY))
            gateway = u.vlan_if.default_gateway.text;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
        const auto &w = u.wireless_if;
        device = w.if_dev_name.text;
        // A disabled wireless item keeps the null address and gateway, so it contributes no entry
        // and its configured address does not block others.
        if (w.enable != 0) {
            if (w.presence & WIRELESS_IF_TYPE_HAS_IP) address = w.ip.text;
            prefix = (w.presence & WIRELESS_IF_TYPE_HAS_NETMASK) ? w.netmask : 0;
            if ((w.presence & WIRELESS_IF_TYPE_HAS_IF_PROPERTY) && w.if_property == kExternal &&
                (w.presence & WIRELESS_IF_TYPE_HAS_GATEWAY))
                gateway = w.gateway.text;
        }
        break;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        address = u.bridge_if.ip.text;
        prefix = u.bridge_if.netmask;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        address = u.la_if.ip.text;
        prefix = u.la_if.netmask;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF:
        address = u.loopback_if.ip.text;
        prefix = u.loopback_if.netmask;
        break;
    default:
        return;
    }
    unsigned rank = 0;
    if (primaries) {
        if (!unset(address)) out.push_back({address, prefix, 1, shares, owner, device, interface, rank++});
        // The gateway carries the interface's own prefix length, so it is compared by network as
        // well as by text.
        if (!unset(gateway)) out.push_back({gateway, prefix, 1, shares, owner, device, interface, rank++});
    }
    if (!secondaries) return;
    // Secondary addresses do not get the shared-network mark, even on an external port, so their
    // networks are compared in full.
    if (const Secondary_Ip_List_Type *list = secondary_list(item))
        for (const auto *s : kit::items<Secondary_Ip_List_Type_secondary_ip>(list->_elemList))
            if (!unset(s->ip.text)) out.push_back({s->ip.text, s->netmask, 0, false, owner, device, interface, rank++});
}

bool own_interface::is(const Interface_Type *stored) const {
    const char *other = kit::text_of(stored->name);
    // On a rename from A to B, `name` is B and `replaced` is A: the stored record still called A
    // counts as the interface itself.
    return (name != nullptr && std::strcmp(other, name) == 0) || (replaced && *replaced == other);
}

bool own_interface::excludes(const address_entry &entry) const {
    // An empty device is treated as none; otherwise a blank name would exclude each entry whose
    // device is blank too.
    return is(entry.interface) || (device != nullptr && device[0] != '\0' && same_text(entry.device, device));
}

interface_summary::interface_summary(const interface_records &list) {
    for (const Interface_Type *interface : list) add(interface);
}

void interface_summary::add(const Interface_Type *interface) {
    // Adding a record twice changes nothing. To take in new contents, remove the interface while
    // the old record is still intact, then add it again.
    if (interface == nullptr || parts_.count(interface) != 0) return;
    // References to unordered_map elements survive rehashing, which lets the indexes keep pointers
    // into the parts.
    part &p = parts_[interface];
    // The vector is complete before the first pointer into it is taken; a later push could move
    // the entries and leave the indexes dangling.
    interface_addresses(interface, true, true, p.addresses);
    for (const address_entry &e : p.addresses) {
        texts_[e.text].push_back(&e);
        uint32_t host;
        // Text that does not parse as IPv4 stays findable by its text but joins no network.
        if (!host_of(e.text, &host)) continue;
        const block b = block_of(host, e.prefix);
        networks_[block_key(b.start, b.prefix)].push_back(&e);
    }
    std::vector<dhcp_pool> pools;
    dhcp_pools(interface, pools);
    // Reserving the full size up front keeps the vector from reallocating while pool_starts_
    // already points into it.
    p.pools.reserve(pools.size());
    for (const dhcp_pool &pool : pools) {
        p.pools.push_back({pool.start, pool.end, pool.tag, pool.port, owner_of(interface), interface,
                           static_cast<unsigned>(p.pools.size())});
        const pool_entry &e = p.pools.back();
        pool_starts_.emplace(e.start, &e);
        // One span goes in per pool, equal ones included, so removing one of two equally wide
        // pools leaves the widest span right.
        pool_spans_.insert(span_of(e));
    }
    p.device = interface_first_dev_name(-1, interface);
    // The query answers 0 for yes.
    p.dual_stack = is_external_dual_stack_interface(-1, interface) == 0;
    if (p.dual_stack) dual_stack_.emplace(interface, p.device);
    if (interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)
        for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
            if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF) continue;
            const char *associated = item->choice.u.secondary_pppoe_if.associated_if_name.text;
            if (associated == nullptr) continue;
            p.associated.emplace_back(associated);
            // Counted because several items may name the same interface: with two on one name,
            // removing one must leave the name associated.
            ++associated_[associated];
        }
}

// Address texts are read through the record again to find their keys, so call this before the
// record is freed or altered. An interface that was not added is ignored.
void interface_summary::remove(const Interface_Type *interface) {
    auto found = parts_.find(interface);
    if (found == parts_.end()) return;
    const part &p = found->second;
    for (const address_entry &e : p.addresses) {
        auto text = texts_.find(e.text);
        if (text != texts_.end()) {
            erase_one(text->second, &e);
            if (text->second.empty()) texts_.erase(text);
        }
        uint32_t host;
        if (!host_of(e.text, &host)) continue;
        const block b = block_of(host, e.prefix);
        auto network = networks_.find(block_key(b.start, b.prefix));
        if (network != networks_.end()) {
            erase_one(network->second, &e);
            if (network->second.empty()) networks_.erase(network);
        }
    }
    for (const pool_entry &e : p.pools) {
        // Several pools can share a start, so the right entry is told apart by its pointer.
        auto range = pool_starts_.equal_range(e.start);
        for (auto at = range.first; at != range.second; ++at)
            if (at->second == &e) {
                // Erasing invalidates `at`, so the loop has to end here.
                pool_starts_.erase(at);
                break;
            }
        // Erased by iterator, since erasing by value would drop all equal spans from the multiset.
        if (auto span = pool_spans_.find(span_of(e)); span != pool_spans_.end()) pool_spans_.erase(span);
    }
    dual_stack_.erase(interface);
    for (const std::string &name : p.associated) {
        auto count = associated_.find(name);
        if (count != associated_.end() && --count->second == 0) associated_.erase(count);
    }
    // Comes last because `p` refers into the element erased here.
    parts_.erase(found);
}

void interface_summary::clear() {
    parts_.clear();
    texts_.clear();
    networks_.clear();
    dual_stack_.clear();
    associated_.clear();
    pool_starts_.clear();
    pool_spans_.clear();
}

const pool_entry *interface_summary::first_pool_overlap(const interface_records &list, int tag, int port,
                                                        const char *name, uint32_t start, uint32_t end) const {
    // Also guards the rbegin below, which is undefined on an empty set; both pool indexes are
    // filled and emptied in step.
    if (pool_starts_.empty()) return nullptr;
    const uint32_t widest = *pool_spans_.rbegin();
    // With a widest span of 50, a pool reaching 100 must start at 50 or later. For a new pool
    // 100-110 the scan covers starts 50 to 110, keeps 60-105 and drops 60-90 by its end. The clamp
    // at 0 keeps the subtraction from wrapping.
    const uint32_t from = start > widest ? start - widest : 0;
    std::vector<const pool_entry *> found;
    for (auto at = pool_starts_.lower_bound(from); at != pool_starts_.end() && at->first <= end; ++at) {
        const pool_entry &e = *at->second;
        if (e.end < start) continue;
        const bool both_ports = e.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF && tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF;
        // Between two physical ports the port number decides, so a port renamed in the request is
        // still not compared with its own stored pools. Other pairings go by interface name.
        if (both_ports ? e.port == port : same_text(e.owner, name)) continue;
        found.push_back(&e);
    }
    if (found.empty()) return nullptr;
    // The first in document order: the first interface of the list holding
    // one, its first such pool.
    auto first_of = [&found](const Interface_Type *interface) {
        const pool_entry *best = nullptr;
        for (const pool_entry *e : found)
            if (e->interface == interface && (best == nullptr || e->rank < best->rank)) best = e;
        return best;
    };
    const Interface_Type *only = found.front()->interface;
    // When one interface holds all candidates, its place in the list does not matter and the walk
    // is spared.
    if (std::all_of(found.begin(), found.end(), [only](const pool_entry *e) { return e->interface == only; }))
        return first_of(only);
    std::unordered_set<const Interface_Type *> owners;
    for (const pool_entry *e : found) owners.insert(e->interface);
    for (const Interface_Type *interface : list)
        if (owners.count(interface) != 0) return first_of(interface);
    // Reached only when `list` holds none of the owners; the overlap is still reported.
    return first_of(only);
}

const address_entry *interface_summary::first_conflict(const interface_records &list, const own_interface &own,
                                                       const char *address, int prefix, bool shared_network) const {
    if (unset(address)) return nullptr;
    // Every stored address that conflicts: only a refusal finds any.
    std::vector<const address_entry *> found;
    auto take = [&](const address_entry *e, bool by_network) {
        if (own.excludes(*e) || (by_network && shared_network && e->shares_network)) return;
        found.push_back(e);
    };
    // Catches an equal address stored at another prefix length, which the network lookup would
    // miss.
    if (auto same = texts_.find(address); same != texts_.end())
        for (const address_entry *e : same->second) take(e, false);
    uint32_t host;
    if (host_of(address, &host)) {
        // Networks of the same prefix length overlap only by being one.
        const block q = block_of(host, prefix);
        if (auto same = networks_.find(block_key(q.start, q.prefix)); same != networks_.end())
            for (const address_entry *e : same->second) take(e, true);
    }
    if (found.empty()) return nullptr;
    auto first_of = [&found](const Interface_Type *interface) {
        const address_entry *best = nullptr;
        for (const address_entry *e : found)
            if (e->interface == interface && (best == nullptr || e->rank < best->rank)) best = e;
        return best;
    };
    const Interface_Type *only = found.front()->interface;
    if (std::all_of(found.begin(), found.end(), [only](const address_entry *e) { return e->interface == only; }))
        return first_of(only);
    std::unordered_set<const Interface_Type *> owners;
    for (const address_entry *e : found) owners.insert(e->interface);
    for (const Interface_Type *interface : list)
        if (owners.count(interface) != 0) return first_of(interface);
    return first_of(only);
}

int interface_summary::dual_stack_others(const char *device, int enough) const {
    int count = 0;
    for (const auto &[interface, other_device] : dual_stack_) {
        if (count >= enough) break;
        // A null device on either side counts as different, as same_text matches no null.
        if (!same_text(other_device, device)) ++count;
    }
    return count;
}

bool interface_summary::associated_with(const char *name) const {
    return name != nullptr && associated_.count(name) != 0;
}

std::string interface_summary::describe(const interface_records &list) const {
    std::string out;
    size_t addresses = 0;
    for (const Interface_Type *interface : list) {
        auto found = parts_.find(interface);
        if (found == parts_.end()) {
            out += "(missing)\n";
            continue;
        }
        const part &p = found->second;
        out += kit::text_of(interface->name);
        for (const address_entry &e : p.addresses)
            out += std::string(" ") + e.text + "/" + std::to_string(e.prefix) + ":" + std::to_string(e.primary) +
                   (e.shares_network ? "s" : "") + ":" + (e.device != nullptr ? e.device : "") + ":" +
                   std::to_string(e.rank);
        addresses += p.addresses.size();
        for (const pool_entry &e : p.pools)
            out += " pool " + std::to_string(e.start) + "-" + std::to_string(e.end) + ":" + std::to_string(e.tag) +
                   ":" + std::to_string(e.port) + ":" + std::to_string(e.rank);
        out += p.dual_stack ? " dual-stack " : " ";
        out += p.device != nullptr ? p.device : "";
        for (const std::string &name : p.associated) out += " on " + name;
        out += '\n';
    }
    // These totals come from the indexes themselves, so an entry left behind by a removed
    // interface shows up as a differing count even though no listed line mentions it.
    size_t texts = 0, networks = 0, associated = 0;
    for (const auto &entry : texts_) texts += entry.second.size();
    for (const auto &entry : networks_) networks += entry.second.size();
    for (const auto &entry : associated_) associated += entry.second;
    out += std::to_string(parts_.size()) + " " + std::to_string(addresses) + " " + std::to_string(texts) + " " +
           std::to_string(networks) + " " + std::to_string(dual_stack_.size()) +
           " " + std::to_string(associated) + " " + std::to_string(pool_starts_.size()) + " " +
           std::to_string(pool_spans_.size()) + "\n";
    return out;
}

}  // namespace validators

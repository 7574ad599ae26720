// Static routes and BOVPN virtual-interface routes: a route may not repeat
// a route of its own kind, nor a route of the other kind with the same
// destination and distance. Both validators only read.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/route.h"
#include "mgmtapi/bindings/vpn_route.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"

namespace validators {

namespace {

const char *const kRouteXpath = "/profile/system-parameters/route";
const char *const kVpnRouteXpath = "/profile/vpn-route";

// The values match the choice tags of the decoded entries and also serve as indexes into
// dest_index::failures, whose slot 0 takes any other tag.
enum { DEST_HOST = 1, DEST_NET = 2 };

// ---- messages ---------------------------------------------------------------

int duplicate_route(int session) {
    kit::error(session, kit::ERR_GENERAL, "Routes can not be duplicated.");
    kit::catalogue(session, 71, {"Route"});
    return -1;
}

// This and vpn_meets_static report the same collision from opposite sides. The route being edited
// is named first, so the choice between them depends on which section the request changes.
int static_meets_vpn(int session) {
    return kit::refuse(session, 402, "The static route cannot be the same as an existing BOVPN virtual interface route");
}

int vpn_meets_static(int session) {
    return kit::refuse(session, 401, "The BOVPN virtual interface route cannot be the same as an existing static route");
}

int duplicate_vpn_route(int session) { return kit::refuse(session, 374, "Duplicated vpn route."); }

// The text is null when an entry carries neither a host nor a network destination, so an empty
// string is shown instead.
int unparsed_address(int session, const char *text) {
    kit::error(session, kit::ERR_VALUE, "Fail to convert string %s to ipaddr",
               kit::message_text(text ? text : "").c_str());
    return -1;
}

// ---- stored sections ----------------------------------------------------------

// The stored section decoded, or nullptr when the configuration has none.
template <typename R>
using section = std::unique_ptr<kit::record<R>>;

template <typename R>
int read_section(int session, const char *xpath, const kit::binding_ops &ops, const char *root, int failure_class,
                 const char *failure, section<R> &out) {
    // A section that is not stored is no error: the call returns 0 and leaves out null. Callers
    // must test the pointer before they use it, which is why each stored check starts with that
    // test.
    std::optional<std::string> text = kit::get_for_validation(session, xpath);
    if (!text) return 0;
    auto record = std::make_unique<kit::record<R>>(ops, root);
    // A record that could not be set up counts as a decoding failure with status -1. In either
    // case the reason is recorded in the class and words the caller chose.
    int status = record->valid() ? record->decode(*text, session) : -1;
    if (status != 0) {
        kit::error(session, failure_class, "%s", failure);
        return status;
    }
    // The record is handed over only once it has decoded, so out never holds a half-read section.
    out = std::move(record);
    return 0;
}

int read_routes(int session, section<Route_Type> &out) {
    return read_section(session, kRouteXpath, KIT_BINDING(route), "route", kit::ERR_GENERAL,
                        "Failed to read the stored static routes.", out);
}

// The class and text can be replaced because the IPv6 pass over a whole route section reports a
// failed read in its own words. Single-entry checks use the defaults.
int read_vpn_routes(int session, section<VPN_Route_Type> &out, int failure_class = kit::ERR_GENERAL,
                    const char *failure = "Failed to read the stored BOVPN virtual interface routes.") {
    return read_section(session, kVpnRouteXpath, KIT_BINDING(vpn_route), "vpn-route", failure_class, failure, out);
}

// ---- destinations ---------------------------------------------------------------

bool same_text(const mgmt_text &a, const mgmt_text &b) { return std::strcmp(kit::text_of(a), kit::text_of(b)) == 0; }

// The IPv4 destination and distance as one key.
std::string ipv4_key(const mgmt_text &dest, unsigned mask, unsigned distance) {
    std::string key = kit::text_of(dest);
    key += '\0';
    key += std::to_string(mask);
    key += '/';
    key += std::to_string(distance);
    return key;
}

// An IPv6 route destination: its kind, its text and, once parsed, its
// address (the network form compared as written, not masked).
struct dest6 {
    int kind = 0;
    // Borrowed from the decoded entry, not copied. The record that holds the entry must outlive
    // this value, as the text is still needed for messages.
    const char *text = nullptr;
    ipaddr addr{};
    bool parsed = false;
};

dest6 parse_dest(int kind, const mgmt_text &host, const mgmt_text &net) {
    dest6 d;
    d.kind = kind;
    // Only the member that the kind selects is read. Any other kind leaves the text null and
    // parsed false, so callers refuse it through the same path as a text that does not parse.
    d.text = kind == DEST_HOST ? host.text : kind == DEST_NET ? net.text : nullptr;
    if (d.text != nullptr) {
        if (kind == DEST_HOST) d.parsed = kit::ipaddr_parse(d.text, &d.addr) == 0;
        else d.parsed = kit::ipnet_parse(d.text, &d.addr) == 0;
    }
    return d;
}

dest6 dest_of(const Route6_Entry_Type *e) {
    return parse_dest(e->choice.tag, e->choice.u.dest_host6, e->choice.u.dest_net6);
}
dest6 dest_of(const VPN_Route6_Entry_Type *e) { return parse_dest(e->dest.tag, e->dest.u.dest_host6, e->dest.u.dest_net6); }

// Family 2 is the IPv4 family with 4 address bytes; any other is taken as 16 bytes. Comparisons
// and keys use this length so that unused bytes of the buffer play no part.
size_t address_size(const ipaddr &a) { return a.family == 2 ? 4 : 16; }

// Both sides must have parsed before this is called. A host never equals a network, even when the
// address bytes agree, and the prefix counts for networks only: 2001:db8::/32 and 2001:db8::/48
// have the same bytes but are different destinations.
bool same_dest(const dest6 &a, const dest6 &b) {
    if (a.kind != b.kind || a.addr.family != b.addr.family) return false;
    if (a.kind == DEST_NET && a.addr.prefix != b.addr.prefix) return false;
    return std::memcmp(a.addr.addr, b.addr.addr, address_size(a.addr)) == 0;
}

// Holds exactly what same_dest compares, plus the distance, so that equal keys mean the same
// route. A change to one of the two must be made in the other as well.
std::string ipv6_key(const dest6 &d, unsigned distance) {
    std::string key;
    key += static_cast<char>(d.kind);
    key += std::to_string(d.addr.family) + "/" + (d.kind == DEST_NET ? std::to_string(d.addr.prefix) : "") + "/";
    // The address goes in as raw bytes, which may include a slash or a NUL. The key stays
    // unambiguous because the family written before it fixes how many bytes follow.
    key.append(reinterpret_cast<const char *>(d.addr.addr), address_size(d.addr));
    key += "/" + std::to_string(distance);
    return key;
}

// A network destination with bits set beyond its own prefix is refused.
int ipv6_network_check(int session, const dest6 &d) {
    // Hosts pass at once. For a network a result of 0 means that the address fits its prefix:
    // 2001:db8::/64 passes, while 2001:db8::1/64 has a bit set after the first 64 and is refused.
    if (d.kind != DEST_NET || kit::ipnet_same_network(d.text, d.addr.prefix) == 0) return 0;
    const std::string text = kit::message_text(d.text);
    return kit::refuse(session, 452, "IP address %s is not a valid IPv6 network address.", {text});
}

// ---- checks of one route ---------------------------------------------------------

std::string dotted_mask(unsigned prefix) {
    // Shifting a 32-bit value by 32 is undefined in C++, so prefix 0 is handled apart, and 32 or
    // more gives all ones. Prefix 20 shifts by 12 to 0xFFFFF000, which is written as
    // 255.255.240.0.
    const uint32_t bits = prefix == 0 ? 0u : prefix >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (32 - prefix);
    return std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
           std::to_string((bits >> 8) & 0xFF) + "." + std::to_string(bits & 0xFF);
}

int network_address_check(int session, const mgmt_text &dest, unsigned mask) {
    // A mask of 32 names a single host, for which every address is valid.
    if (mask == 32) return 0;
    const std::string netmask = dotted_mask(mask);
    if (kit::ipv4_is_network_address(kit::text_of(dest), netmask.c_str()) == 1) return 0;
    const std::string text = kit::message_text(std::string(kit::text_of(dest)) + "/" + std::to_string(mask));
    return kit::refuse(session, 90, "IP address %s is not a network address.", {text});
}

// Whether the stored entry is the one an update replaces.
template <typename E>
bool is_self(int session, const E *stored, const mgmt_text &name) {
    // Without this an update that leaves the destination alone would collide with its own stored
    // copy. On an add nothing is skipped, so a stored route of the same name is still compared. A
    // name without text never matches, otherwise two unnamed entries would pass for one another.
    return kit::operation(session) == kit::OP_UPDATE && kit::has_text(name) && same_text(stored->name, name);
}

// The devices of the interfaces that run IPv4 and IPv6, read once per
// validation.
class ipv6_devices {
public:
    bool contains(const char *device) {
        if (!loaded_) {
            // Set before the read, so that a configuration without such interfaces, which leaves
            // the set empty, is not searched again for every route.
            loaded_ = true;
            // The star takes every kind of interface item, as long as its node type is IP4_6.
            kit::selection nodes(kit::document(),
                                 "/profile/interface-list/interface/if-item-list/item/*[ip-node-type='IP4_6']/if-dev-name");
            for (int i = 0; i < nodes.size(); ++i) {
                // libxml2 returns an allocated copy of the content. The set makes its own copy,
                // and the original has to be released with xmlFree on every round.
                xmlChar *text = xmlNodeGetContent(nodes[i]);
                if (text != nullptr) names_.insert(reinterpret_cast<const char *>(text));
                xmlFree(text);
            }
        }
        return names_.count(device) != 0;
    }

private:
    bool loaded_ = false;
    std::unordered_set<std::string> names_;
};

int route6_interface_ipv6_check(int session, const Route6_Entry_Type *e, ipv6_devices &devices) {
    // The device is optional. A route that names none has nothing to check here.
    if (!(e->presence & ROUTE6_ENTRY_TYPE_HAS_IF_DEV_NAME) || !kit::has_text(e->if_dev_name)) return 0;
    const char *device = e->if_dev_name.text;
    if (devices.contains(device)) return 0;
    // The message shows the interface name the administrator knows, and falls back to the device
    // when no interface has it.
    const std::string name = kit::message_text(::interface_name_by_dev(session, device).value_or(device));
    kit::error(session, kit::ERR_GENERAL, "You cannot add interface %s into route6, You must enable IPv6 first.",
               name.c_str());
    kit::catalogue(session, 445, {name});
    return -1;
}

int route6_link_local_check(int session, const Route6_Entry_Type *e) {
    // The same link-local address can exist on every link, so the gateway alone does not tell
    // where to send. The test looks at the first four characters in either case: fe80::1 and
    // FE80::1 both need an interface number, while 2001:db8::1 does not.
    if (strncasecmp(kit::text_of(e->gateway_ip6), "fe80", 4) != 0 || (e->presence & ROUTE6_ENTRY_TYPE_HAS_IF_NUM))
        return 0;
    kit::error(session, kit::ERR_GENERAL, "You must specify an interface number for linklocal address.");
    kit::catalogue(session, 215);
    return -1;
}

// S1: an IPv4 static route against the stored static routes.
int static_route_duplicate_check(int session, const Route_Entry_Type *e, const section<Route_Type> &routes) {
    if (!routes) return 0;
    for (const Route_Entry_Type *s : kit::items<Route_Entry_Type>((*routes)->route_entry)) {
        if (is_self(session, s, e->name)) continue;
        if (same_text(s->dest_address, e->dest_address) && s->mask == e->mask && s->distance == e->distance)
            return duplicate_route(session);
    }
    return 0;
}

// S2: an IPv4 static route against the stored VPN routes.
int static_route_vpn_conflict_check(int session, const Route_Entry_Type *e, const section<VPN_Route_Type> &vpn) {
    if (!vpn) return 0;
    // The names are not compared here, because a VPN route belongs to another list and can never
    // be the stored copy of the static route being updated.
    for (const VPN_Route_Entry_Type *s : kit::items<VPN_Route_Entry_Type>((*vpn)->vpn_route_entry))
        if (same_text(s->dest_address, e->dest_address) && s->mask == e->mask && s->distance == e->distance)
            return static_meets_vpn(session);
    return 0;
}

// S4's stored part: an IPv6 static route against the stored static routes.
int static_route6_duplicate_check(int session, const Route6_Entry_Type *e, const dest6 &d,
                                  const section<Route_Type> &routes) {
    if (!routes) return 0;
    for (const Route6_Entry_Type *s : kit::items<Route6_Entry_Type>((*routes)->route6_entry)) {
        // Entries of the other kind and the entry being replaced are passed over before parsing,
        // so a destination that does not parse in one of them cannot block the request.
        if (s->choice.tag != d.kind || is_self(session, s, e->name)) continue;
        const dest6 sd = dest_of(s);
        // A stored destination of the same kind that does not parse ends the walk with a refusal,
        // since it cannot be compared.
        if (!sd.parsed) return unparsed_address(session, sd.text);
        // The distance is not part of dest6, so it is compared separately.
        if (same_dest(sd, d) && s->distance == e->distance) return duplicate_route(session);
    }
    return 0;
}

// S7 for one route: the walk ends at the first stored VPN route without a
// gateway.
int static_route6_vpn_conflict_check(int session, const dest6 &d, unsigned distance,
                                     const section<VPN_Route_Type> &vpn) {
    if (!vpn) return 0;
    for (const VPN_Route6_Entry_Type *s : kit::items<VPN_Route6_Entry_Type>((*vpn)->vpn_route6_entry)) {
        if (!kit::has_text(s->ike_policy_group)) break;
        if (s->dest.tag != d.kind) continue;
        const dest6 sd = dest_of(s);
        if (!sd.parsed) return unparsed_address(session, sd.text);
        if (same_dest(sd, d) && s->distance == distance) return static_meets_vpn(session);
    }
    return 0;
}

// Judges a single IPv4 route. The order decides which message is given when several rules are
// broken: a repeated static route first, then a VPN route in the way, and the network address
// last.
int route_entry_validate(int session, const char *xml) {
    kit::fragment_record<Route_Entry_Type> entry(KIT_BINDING(route_entry), "route-entry", xml, session);
    if (entry.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml to route-entry type.");
        return entry.status();
    }
    section<Route_Type> routes;
    if (int status = read_routes(session, routes); status != 0) return status;
    if (int status = static_route_duplicate_check(session, entry.get(), routes); status != 0) return status;
    section<VPN_Route_Type> vpn;
    if (int status = read_vpn_routes(session, vpn); status != 0) return status;
    if (int status = static_route_vpn_conflict_check(session, entry.get(), vpn); status != 0) return status;
    return network_address_check(session, entry->dest_address, entry->mask);
}

int route6_entry_validate(int session, const char *xml) {
    kit::fragment_record<Route6_Entry_Type> entry(KIT_BINDING(route6_entry), "route6-entry", xml, session);
    if (entry.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml to route6-entry type.");
        return entry.status();
    }
    ipv6_devices devices;
    // The checks that need nothing but the entry and the interface list run before the stored
    // routes are read.
    if (int status = route6_interface_ipv6_check(session, entry.get(), devices); status != 0) return status;
    if (int status = route6_link_local_check(session, entry.get()); status != 0) return status;
    const dest6 d = dest_of(entry.get());
    // From here on the destination is known to be parsed, which the comparisons in the two stored
    // checks rely on.
    if (!d.parsed) return unparsed_address(session, d.text);
    section<Route_Type> routes;
    if (int status = read_routes(session, routes); status != 0) return status;
    if (int status = static_route6_duplicate_check(session, entry.get(), d, routes); status != 0) return status;
    section<VPN_Route_Type> vpn;
    if (int status = read_vpn_routes(session, vpn); status != 0) return status;
    return static_route6_vpn_conflict_check(session, d, entry->distance, vpn);
}

// ---- the whole route section ---------------------------------------------------------
// Each entry meets the later entries of the fragment and the stored VPN
// routes through hash maps built once, so a section of many routes is
// checked in one pass; the first refusal in entry order is the one given.

// The stored VPN routes of a whole-section check, read when a check first
// needs them: what the fragment refuses by itself comes first.
class stored_vpn_routes {
public:
    explicit stored_vpn_routes(int session) : session_(session) {}
    // The class and text count only on the first call; later calls return the remembered status
    // without reading or reporting again. The IPv6 pass therefore uses its own words only when the
    // section had no IPv4 route that loaded the VPN routes before it.
    int load(int failure_class, const char *failure) {
        if (!loaded_) {
            loaded_ = true;
            status_ = read_vpn_routes(session_, section_, failure_class, failure);
        }
        return status_;
    }
    // Null until load has run, and still null afterwards when no VPN routes are stored.
    const section<VPN_Route_Type> &get() const { return section_; }

private:
    int session_;
    bool loaded_ = false;
    int status_ = 0;
    section<VPN_Route_Type> section_;
};

// The destinations of the stored IPv4 routes by name: a route of the
// section kept as stored is not judged again as a new one.
int stored_destinations(int session, std::unordered_map<std::string, std::string> &out) {
    section<Route_Type> stored;
    if (int status = read_routes(session, stored); status != 0) return status;
    // The distance is fixed at 0 in these keys so that only address and mask are compared. A route
    // whose distance alone changes still counts as kept.
    if (stored)
        for (const Route_Entry_Type *s : kit::items<Route_Entry_Type>((*stored)->route_entry))
            out.emplace(kit::text_of(s->name), ipv4_key(s->dest_address, s->mask, 0));
    return 0;
}

int route_list_ipv4_check(int session, const std::vector<Route_Entry_Type *> &entries, stored_vpn_routes &vpn) {
    std::unordered_map<std::string, size_t> remaining;
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const Route_Entry_Type *e : entries) {
        keys.push_back(ipv4_key(e->dest_address, e->mask, e->distance));
        // Counts how often each key occurs. The loop below takes one off at each entry, so what is
        // left at any point is the number of later entries with the same key.
        ++remaining[keys.back()];
    }
    std::unordered_set<std::string> vpn_keys;
    std::optional<std::unordered_map<std::string, std::string>> stored;
    bool indexed = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string &key = keys[i];
        // A rest above zero means that the route comes again further down, and the refusal falls
        // on its first occurrence. With the keys A, B, A the count of A drops from 2 to 1 at the
        // first entry, so B is never looked at.
        if (--remaining[key] > 0) return duplicate_route(session);
        // The VPN routes are read only after the first entry has passed the duplicate test, then
        // put into a set so that each further entry costs one lookup.
        if (!indexed) {
            indexed = true;
            if (int status = vpn.load(kit::ERR_GENERAL, "Failed to read the stored BOVPN virtual interface routes.");
                status != 0)
                return status;
            if (vpn.get())
                for (const VPN_Route_Entry_Type *s : kit::items<VPN_Route_Entry_Type>((*vpn.get())->vpn_route_entry))
                    vpn_keys.insert(ipv4_key(s->dest_address, s->mask, s->distance));
        }
        if (vpn_keys.count(key) != 0) return static_meets_vpn(session);
        // A route the section adds or changes is judged as its own add.
        const Route_Entry_Type *e = entries[i];
        // Read at the first entry that gets this far and kept for the rest. An absent section
        // leaves the map empty, so every route is then judged as new.
        if (!stored && stored_destinations(session, stored.emplace()) != 0) return -1;
        auto was = stored->find(kit::text_of(e->name));
        if (was != stored->end() && was->second == ipv4_key(e->dest_address, e->mask, 0)) continue;
        if (int status = network_address_check(session, e->dest_address, e->mask); status != 0) return status;
    }
    return 0;
}

// Where the parsed destinations of a list first fail and first show a key.
struct dest_index {
    std::vector<dest6> dests;
    std::vector<std::string> keys;                     // "" for a destination that did not parse
    std::vector<size_t> failures[3];                   // positions by kind, ascending
    // The entries that share a key, in ascending order, so that the front is the first of them.
    // Destinations that did not parse are not entered.
    std::unordered_map<std::string, std::deque<size_t>> positions;

    template <typename E>
    explicit dest_index(const std::vector<E *> &entries) {
        dests.reserve(entries.size());
        keys.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            // The overload of dest_of picks the right fields, so the same index serves static and
            // VPN entries. Each destination is parsed once, however many routes are compared with
            // it later.
            dests.push_back(dest_of(entries[i]));
            const dest6 &d = dests.back();
            keys.push_back(d.parsed ? ipv6_key(d, entries[i]->distance) : std::string());
            // The kind is checked before it is used as an index, because a tag outside 1 and 2
            // would reach beyond or misuse the array. Such entries go to slot 0, which
            // failure_from never reads.
            if (!d.parsed) failures[d.kind == DEST_HOST || d.kind == DEST_NET ? d.kind : 0].push_back(i);
            else positions[keys.back()].push_back(i);
        }
    }
    // The first failure of the kind at or after `from`, or npos.
    size_t failure_from(int kind, size_t from) const {
        if (kind != DEST_HOST && kind != DEST_NET) return std::string::npos;
        // The binary search needs ascending positions, which the constructor guarantees by adding
        // them in list order. With failures at 2 and 5, a search from 3 gives 5 and a search from
        // 6 gives npos.
        auto at = std::lower_bound(failures[kind].begin(), failures[kind].end(), from);
        return at == failures[kind].end() ? std::string::npos : *at;
    }
};

int route_list_ipv6_check(int session, const std::vector<Route6_Entry_Type *> &entries, stored_vpn_routes &vpn) {
    // Built over the whole fragment before the loop, but a failure found here is reported only
    // when the loop reaches the point where it matters.
    dest_index own(entries);
    std::optional<dest_index> stored;
    ipv6_devices devices;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Route6_Entry_Type *e = entries[i];
        if (int status = route6_interface_ipv6_check(session, e, devices); status != 0) return status;
        if (int status = route6_link_local_check(session, e); status != 0) return status;
        const dest6 &d = own.dests[i];
        if (!d.parsed) return unparsed_address(session, d.text);
        if (int status = ipv6_network_check(session, d); status != 0) return status;
        // The later entries of the fragment: the first later failure of the
        // same kind or the first later duplicate, whichever comes first.
        std::deque<size_t> &same = own.positions[own.keys[i]];
        // Takes the entry itself off the front. An earlier entry with the same key would already
        // have been refused as a duplicate, so the front is always this one, and what remains are
        // later entries.
        same.pop_front();
        const size_t duplicate = same.empty() ? std::string::npos : same.front();
        const size_t failure = own.failure_from(d.kind, i + 1);
        // npos is the largest size_t, so a missing duplicate counts as later than any failure. If
        // entry 0 is repeated at 2 and entry 1 of the same kind does not parse, the parse failure
        // is reported; with those two swapped it is the duplicate.
        if (failure != std::string::npos && failure < duplicate) return unparsed_address(session, own.dests[failure].text);
        if (duplicate != std::string::npos) return duplicate_route(session);
        // The stored VPN routes, every one of them.
        if (!stored) {
            if (int status = vpn.load(kit::ERR_BRIDGE_RECORD, "Failed to convert vpn_route to C structure"); status != 0)
                return status;
            // The index points into the record held by vpn, which outlives this function. Without
            // stored routes it is built over an empty list, so that it still counts as loaded.
            stored.emplace(vpn.get() ? kit::items<VPN_Route6_Entry_Type>((*vpn.get())->vpn_route6_entry)
                                     : std::vector<VPN_Route6_Entry_Type *>());
        }
        const dest_index &theirs = *stored;
        auto hit = theirs.positions.find(own.keys[i]);
        // Nothing is ever taken out of the stored index, so a key that is found has at least one
        // position, and the front is the first stored match.
        const size_t conflict = hit == theirs.positions.end() ? std::string::npos : hit->second.front();
        const size_t stored_failure = theirs.failure_from(d.kind, 0);
        // The same rule as within the fragment: the stored route that comes first decides. An
        // unreadable one before the match gives the parse failure, one after it is outweighed by
        // the conflict.
        if (stored_failure != std::string::npos && stored_failure < conflict)
            return unparsed_address(session, theirs.dests[stored_failure].text);
        if (conflict != std::string::npos) return static_meets_vpn(session);
    }
    return 0;
}

int route_list_check(int session, const char *xml) {
    kit::fragment_record<Route_Type> route(KIT_BINDING(route), "route", xml, session);
    if (route.status() != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert route to C structure");
        return route.status();
    }
    // Shared by both passes, so the stored VPN routes are read at most once. IPv4 routes are
    // judged first, and an IPv6 route is reached only when all of them pass.
    stored_vpn_routes vpn(session);
    if (int status = route_list_ipv4_check(session, kit::items<Route_Entry_Type>(route->route_entry), vpn); status != 0)
        return status;
    return route_list_ipv6_check(session, kit::items<Route6_Entry_Type>(route->route6_entry), vpn);
}

// The fragment's root element, from the request's parsed tree when it is
// the request's own text.
std::string root_element(const char *xml) {
    if (xmlNodePtr root = kit::request_fragment(xml)) return reinterpret_cast<const char *>(root->name);
    return kit::root_name(xml);
}

int route_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE || xml == nullptr) return 0;
    // A request may carry the whole section or a single entry, and the root element tells which.
    // Any other root is accepted without a check.
    const std::string root = root_element(xml);
    if (root == "route") return route_list_check(session, xml);
    if (root == "route-entry") return route_entry_validate(session, xml);
    if (root == "route6-entry") return route6_entry_validate(session, xml);
    return 0;
}

// ---- VPN routes ---------------------------------------------------------------------

int bovpn_vif_exists_check(int session, const mgmt_text &gateway) {
    // A virtual interface is listed under the name of its gateway, so the route's ike_policy_group
    // is looked up directly as an interface name.
    if (kit::get_direct(session, kit::xpath("/profile/interface-list/interface[name={}]", kit::text_of(gateway))))
        return 0;
    const std::string name = kit::message_text(kit::text_of(gateway));
    return kit::refuse(session, 373, "BOVPN virtual interface %s does not exist.", {name});
}

bool ipv6_gateway(int session, const mgmt_text &gateway) {
    // In the gateway settings addr-family 2 stands for IPv6. It must not be confused with family 2
    // of an ipaddr, which is the 4-byte one.
    return kit::exists(session,
                       kit::xpath("/profile/ike-policy-list/ike-policy[name={} and addr-family=2]", kit::text_of(gateway)));
}

// V1: another gateway and another distance make another route.
int vpn_route_duplicate_check(int session, const VPN_Route_Entry_Type *e, const section<VPN_Route_Type> &vpn) {
    if (!vpn) return 0;
    for (const VPN_Route_Entry_Type *s : kit::items<VPN_Route_Entry_Type>((*vpn)->vpn_route_entry)) {
        if (is_self(session, s, e->name)) continue;
        if (same_text(s->dest_address, e->dest_address) && s->mask == e->mask &&
            (same_text(s->ike_policy_group, e->ike_policy_group) || s->distance == e->distance))
            return duplicate_vpn_route(session);
    }
    return 0;
}

int vpn_route_static_conflict_check(int session, const VPN_Route_Entry_Type *e, const section<Route_Type> &routes) {
    if (!routes) return 0;
    // Compares the same three values as static_route_vpn_conflict_check, so a pair is refused
    // whichever of the two routes is added second.
    for (const Route_Entry_Type *s : kit::items<Route_Entry_Type>((*routes)->route_entry))
        if (same_text(s->dest_address, e->dest_address) && s->mask == e->mask && s->distance == e->distance)
            return vpn_meets_static(session);
    return 0;
}

int vpn_route_entry_validate(int session, const char *xml) {
    kit::fragment_record<VPN_Route_Entry_Type> entry(KIT_BINDING(vpn_route_entry), "vpn-route-entry", xml, session);
    if (entry.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml to vpn-route type.");
        return entry.status();
    }
    section<VPN_Route_Type> vpn;
    if (int status = read_vpn_routes(session, vpn); status != 0) return status;
    // The other VPN routes are compared before the static ones, and the rules on the gateway and
    // the address come after both, so a repeated route is reported as such even when its gateway
    // is missing.
    if (int status = vpn_route_duplicate_check(session, entry.get(), vpn); status != 0) return status;
    section<Route_Type> routes;
    if (int status = read_routes(session, routes); status != 0) return status;
    if (int status = vpn_route_static_conflict_check(session, entry.get(), routes); status != 0) return status;
    if (int status = bovpn_vif_exists_check(session, entry->ike_policy_group); status != 0) return status;
    if (int status = network_address_check(session, entry->dest_address, entry->mask); status != 0) return status;
    if (ipv6_gateway(session, entry->ike_policy_group))
        return kit::refuse(session, 584, "IPv4 type routes are not supported for BOVPN VIF with IPv6 gateway.");
    return 0;
}

// W3's stored part (the destination parsed and a network already): the walk
// over the stored routes ends at the first without a gateway.
int vpn_route6_duplicate_check(int session, const VPN_Route6_Entry_Type *e, const dest6 &d,
                               const section<VPN_Route_Type> &vpn) {
    if (!vpn) return 0;
    for (const VPN_Route6_Entry_Type *s : kit::items<VPN_Route6_Entry_Type>((*vpn)->vpn_route6_entry)) {
        if (!kit::has_text(s->ike_policy_group)) break;
        // Skipped before parsing, as in the static check, so that an update can replace a stored
        // route whose own destination does not parse.
        if (s->dest.tag != d.kind || is_self(session, s, e->name)) continue;
        const dest6 sd = dest_of(s);
        if (!sd.parsed) return unparsed_address(session, sd.text);
        // Applies the IPv4 rule of vpn_route_duplicate_check: the same destination needs both
        // another gateway and another distance.
        if (same_dest(sd, d) && (same_text(s->ike_policy_group, e->ike_policy_group) || s->distance == e->distance))
            return duplicate_vpn_route(session);
    }
    return 0;
}

int vpn_route6_static_conflict_check(int session, const VPN_Route6_Entry_Type *e, const dest6 &d,
                                     const section<Route_Type> &routes) {
    if (!routes) return 0;
    for (const Route6_Entry_Type *s : kit::items<Route6_Entry_Type>((*routes)->route6_entry)) {
        // Host and network destinations never match each other, so the other kind is passed over
        // without being parsed.
        if (s->choice.tag != d.kind) continue;
        const dest6 sd = dest_of(s);
        if (!sd.parsed) return unparsed_address(session, sd.text);
        if (same_dest(sd, d) && s->distance == e->distance) return vpn_meets_static(session);
    }
    return 0;
}

int vpn_route6_entry_validate(int session, const char *xml) {
    kit::fragment_record<VPN_Route6_Entry_Type> entry(KIT_BINDING(vpn_route6_entry), "vpn-route6-entry", xml, session);
    if (entry.status() != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml to vpn-route6 type.");
        return entry.status();
    }
    const mgmt_text &gateway = entry->ike_policy_group;
    // Unlike the IPv4 entry, the gateway is judged first here, before the destination is parsed or
    // a stored route is read.
    if (int status = bovpn_vif_exists_check(session, gateway); status != 0) return status;
    // The refusal needs both conditions: a virtual interface with vif-proto 2 and a gateway that
    // is not set to IPv6. With another protocol value or an IPv6 gateway the route goes on to the
    // address checks.
    if (kit::exists(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]/virtual-if[vif-proto=2]",
                                        kit::text_of(gateway))) &&
        !ipv6_gateway(session, gateway))
        return kit::refuse(session, 546,
                           "Cloud or third-party Remote Endpoint Type does not support IPv6 VPN routes when the gateway "
                           "address family is set to IPv4.");
    const dest6 d = dest_of(entry.get());
    if (!d.parsed) return unparsed_address(session, d.text);
    // Comes before the comparisons because they take the network form as written. Once stray bits
    // are refused, the address of the new route has a single form to compare.
    if (int status = ipv6_network_check(session, d); status != 0) return status;
    section<VPN_Route_Type> vpn;
    if (int status = read_vpn_routes(session, vpn); status != 0) return status;
    if (int status = vpn_route6_duplicate_check(session, entry.get(), d, vpn); status != 0) return status;
    section<Route_Type> routes;
    if (int status = read_routes(session, routes); status != 0) return status;
    return vpn_route6_static_conflict_check(session, entry.get(), d, routes);
}

int vpn_route_validate(int session, const char *, const char *, char *, const char *xml) {
    // A delete needs no check, and a request without a fragment is accepted as well.
    if (kit::operation(session) == kit::OP_DELETE || xml == nullptr) return 0;
    const std::string root = root_element(xml);
    if (root == "vpn-route-entry") return vpn_route_entry_validate(session, xml);
    if (root == "vpn-route6-entry") return vpn_route6_entry_validate(session, xml);
    // The whole section is taken as it is.
    return 0;
}

}  // namespace

}  // namespace validators

// The second row is registered only when the first registration succeeds, and the combined result
// is what KIT_REGISTER receives.
KIT_REGISTER(route_validator_rows, kit::register_validator("route", validators::route_validate) &&
                                       kit::register_validator("vpn-route", validators::vpn_route_validate))

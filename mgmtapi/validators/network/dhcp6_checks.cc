// The DHCPv6 server settings of one item (address and prefix pools,
// reservations, the servers of the other interfaces, DNS and SIP servers,
// lifetimes) and its DHCPv6 client and prefix delegation settings.
#include "mgmtapi/validators/network/dhcp6_checks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_address_checks.h"

namespace validators {

namespace {

using address_pool = Dhcp6_Server_Type_3_address6_pool_list_address6_pool;
using reservation = Dhcp6_Server_Type_3_reserved_address6_list_reserved_address6;
using static_address = Ip6_If_Type_static_addr6_list_static_addr6;

using bytes16 = std::string;  // the 16 address bytes as a hash key

// The length is passed explicitly because address bytes may be zero; a key for ::1 is fifteen zero
// bytes and a 0x01. The record's prefix length is not part of the key, so two records that differ
// only in length give the same one.
bytes16 key_of(const kit::ipaddr &record) {
    return bytes16(reinterpret_cast<const char *>(record.addr), sizeof record.addr);
}

// The bytes are held most significant first, so memcmp orders addresses numerically: negative when
// a is below b, 0 when equal. The prefix length takes no part.
int compare(const kit::ipaddr &a, const kit::ipaddr &b) { return std::memcmp(a.addr, b.addr, sizeof a.addr); }

// Clears the record before parsing, so a caller that reuses one variable for several texts cannot
// read the bytes of an earlier address. False means the text did not convert, and out must then
// not be used.
bool parse_address(const std::string &text, kit::ipaddr &out) {
    out = kit::ipaddr{};
    return kit::ipaddr_parse(text.c_str(), &out) == 0;
}

// A null text becomes an empty string first, since a std::string must not be built from a null
// pointer. Every text that goes into a message here passes through one of these two overloads or
// kit::message_text directly.
std::string shown(const char *text) { return kit::message_text(text ? text : ""); }
std::string shown(const mgmt_text &text) { return kit::message_text(kit::text_of(text)); }

// Only logs and returns -1, without a catalogue message; check is the label the log line starts
// with.
int null_settings(int session, const char *check) {
    kit::error(session, kit::ERR_GENERAL, "%s:%s", check, "Null pointer of dhcp server");
    return -1;
}

int unsplit(int session) { return kit::fail(session, "Fail to extract prefixed address"); }

int missing_prefix(int session, const std::string &name) {
    std::string text = kit::message_text(name);
    return kit::refuse(session, 496, "The prefix name %s does not exist.", {text});
}

// ---- special ranges

struct special_range {
    // Both bounds belong to the range, most significant byte first. Bytes left out of an
    // initializer are zero, so {0xfe, 0x80} stands for fe80:: in full.
    uint8_t low[16];
    uint8_t high[16];
};
// fe80::/10, then the 6to4 ranges whose embedded IPv4 address is 0.x, 127.x
// or 224.x and above.
const special_range kLinkLocal = {{0xfe, 0x80}, {0xfe, 0xbf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                 0xff, 0xff, 0xff, 0xff, 0xff}};
const special_range kSixToFour[] = {
    {{0x20, 0x02, 0x00}, {0x20, 0x02, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    {{0x20, 0x02, 0x7f}, {0x20, 0x02, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    {{0x20, 0x02, 0xe0}, {0x20, 0x02, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
};

// Two closed ranges meet when each starts no later than the other ends. This also catches a range
// that surrounds the special one: fe00:: to ff00:: has neither bound in fe80::/10 but contains all
// of it.
bool intersects(const kit::ipaddr &start, const kit::ipaddr &end, const special_range &range) {
    return std::memcmp(start.addr, range.high, 16) <= 0 && std::memcmp(end.addr, range.low, 16) >= 0;
}
bool intersects_six_to_four(const kit::ipaddr &start, const kit::ipaddr &end) {
    for (const special_range &range : kSixToFour)
        if (intersects(start, end, range)) return true;
    return false;
}

// ---- range overlap

// A pool's bounds as the shared range-overlap test reads them. Only regular
// ranges (both bounds convert, name the same prefix or none, start below
// end) are sorted; any other makes the caller ask the test pair by pair.
struct bound_range {
    // Stays false until range_of has passed every step, so a text it cannot read leads to the
    // pairwise test and not to a wrong "no overlap".
    bool regular = false;
    // Ranges are compared by their bytes only within one group; the same address text under two
    // prefix names is not the same address.
    std::string group;  // prefix kind and name
    kit::ipaddr low{}, high{};
};

// Turns two bound texts into a sortable range and reports no errors itself; the pool checks read
// the texts again and refuse bad ones with the right message. Example: 2001:db8::10 and
// 2001:db8::20 give group "0" plus the name field, with low and high set.
bound_range range_of(const char *start, const char *end) {
    bound_range out;
    prefixed_text a, b;
    if (!split_prefixed(start, a) || !split_prefixed(end, b)) return out;
    if (a.named != b.named || a.name != b.name) return out;
    if (!parse_address(a.address, out.low) || !parse_address(b.address, out.high)) return out;
    // Strictly below: a range with equal or reversed bounds is irregular, and the sweep in
    // may_overlap relies on low being less than high.
    out.regular = compare(out.low, out.high) < 0;
    // The leading digit keeps plain addresses apart from named prefixes, whatever the name holds.
    out.group = (a.named ? "1" : "0") + a.name;
    return out;
}

// Whether two ranges of the lists may overlap: false only when no two do
// (one list: any two; two lists: one of each). Sorting keeps it n log n.
bool may_overlap(const std::vector<bound_range> &first, const std::vector<bound_range> *second) {
    // Points into the caller's vectors, which are not changed while the sweep runs. The side is 0
    // for the first list and 1 for the second.
    struct entry {
        const bound_range *range;
        int side;
    };
    std::vector<entry> all;
    for (const bound_range &r : first) {
        // One irregular range is enough to give up on sorting. True means "perhaps", and the
        // caller then asks kit::ipaddr_range_overlap about the pairs.
        if (!r.regular) return true;
        all.push_back({&r, 0});
    }
    if (second != nullptr)
        for (const bound_range &r : *second) {
            if (!r.regular) return true;
            all.push_back({&r, 1});
        }
    // Groups come together and each is ordered by low bound, so a range can be tested against
    // everything before it by looking at the highest bound reached so far.
    std::sort(all.begin(), all.end(), [](const entry &x, const entry &y) {
        if (x.range->group != y.range->group) return x.range->group < y.range->group;
        return compare(x.range->low, y.range->low) < 0;
    });
    // For each side, the highest upper bound seen in the current group; null while that side has
    // had no range in it.
    const kit::ipaddr *reach[2] = {nullptr, nullptr};
    const std::string *group = nullptr;
    for (const entry &e : all) {
        if (group == nullptr || *group != e.range->group) {
            // Bounds of the previous group mean nothing in the next one, so both sides start
            // again.
            reach[0] = reach[1] = nullptr;
            group = &e.range->group;
        }
        // With one list a range is tested against its own side; with two, against the opposite
        // side, so overlaps inside a single list are ignored here.
        const int other = second != nullptr ? 1 - e.side : e.side;
        // Earlier entries start no later than this one, so they overlap if one of them reaches its
        // low bound. Sharing a single address counts: 10-20 followed by 20-30 returns true.
        if (reach[other] != nullptr && compare(e.range->low, *reach[other]) <= 0) return true;
        // Keeps the maximum, not the latest bound. With 1-9 and 2-3 in the first list and 5-6 in
        // the second, the reach must stay at 9 when 2-3 is passed, or the overlap of 5-6 with 1-9
        // would be lost.
        if (reach[e.side] == nullptr || compare(e.range->high, *reach[e.side]) > 0) reach[e.side] = &e.range->high;
    }
    return false;
}

// ---- address pools

// The pool against the interface's own addresses: it must lie in the
// prefix of one of them and hold none.
int address_pool_static_check(int session, const address_pool &pool, const Ip6_If_Type &ip6) {
    static const char *const kCheck = "_validate_ipv6_dhcp_server_address_pool_same_cyber_addr_with_static_ip";
    prefixed_text start, end;
    // The texts are split again here, so this check does not depend on the caller's copies. Prefix
    // names are compared through start alone, because address_pools_check has already refused a
    // pool whose two names differ.
    if (!split_prefixed(pool.start_ip6.text, start) || !split_prefixed(pool.end_ip6.text, end)) return unsplit(session);
    kit::ipaddr low{}, high{};
    if (!parse_address(start.address, low)) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to ipaddr", shown(pool.start_ip6).c_str());
        return -1;
    }
    if (!parse_address(end.address, high)) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to ipaddr", shown(pool.end_ip6).c_str());
        return -1;
    }
    // Becomes true once a single interface address has both pool bounds in its network. If the
    // interface has no static address list it stays false, and the pool is refused with 380.
    bool inside = false;
    if (ip6.presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST)
        for (const static_address *addr : kit::items<static_address>(ip6.static_addr6_list._elemList)) {
            prefixed_text own;
            if (!split_prefixed(addr->ip6_addr.text, own)) return unsplit(session);
            kit::ipaddr net{};
            // The parsed record holds the interface address with its host bits as well as the
            // prefix length; the first test below needs the address, the mask comparison needs the
            // length.
            if (kit::ipnet_parse(own.address.c_str(), &net) != 0) {
                kit::error(session, kit::ERR_VALUE, "%s:%s", kCheck, "Failed to call qvnet_str_to_cidr");
                return -1;
            }
            // An address under a different prefix name, or plain where the pool is named, neither
            // blocks the pool nor places it.
            if (own.named != start.named || own.name != start.name) continue;
            // Both ends count, so a pool that starts or ends on the interface address is refused.
            // Low and high are not yet known to be in order; a reversed pair matches nothing here
            // and is left to the caller's order test.
            if (compare(low, net) <= 0 && compare(net, high) <= 0) {
                std::string a = shown(pool.start_ip6), b = shown(pool.end_ip6), c = shown(addr->ip6_addr);
                return kit::refuse(session, 379, "DHCP address range (%s-%s) cannot include the interface IP address %s",
                                   {a, b, c});
            }
            // A match does not end the loop, because a later interface address could still lie
            // inside the pool. For 2001:db8:1::1/64, the pool 2001:db8:1::100 to 2001:db8:1::200
            // is in the network and leaves the address out.
            if (kit::ipaddr_mask_compare(&low, &net) == 0 && kit::ipaddr_mask_compare(&high, &net) == 0) inside = true;
        }
    if (inside) return 0;
    std::string a = shown(pool.start_ip6), b = shown(pool.end_ip6);
    return kit::refuse(session, 380,
                       "The DHCP address range starting and ending IP addresses (%s-%s) must be in the same prefix "
                       "range as the interface IP address",
                       {a, b});
}

// Returns at the first refusal, going pool by pool: names, interface addresses, order of the
// bounds, special ranges, then overlap with the later pools. The sequence decides which message a
// pool with several errors gets.
int address_pools_check(int session, const Dhcp6_Server_Type_3 &settings, const Ip6_If_Type &ip6) {
    if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_ADDRESS6_POOL_LIST)) return 0;
    const std::vector<address_pool *> pools = kit::items<address_pool>(settings.address6_pool_list._elemList);
    std::vector<bound_range> ranges;
    ranges.reserve(pools.size());
    for (const address_pool *pool : pools) ranges.push_back(range_of(pool->start_ip6.text, pool->end_ip6.text));
    // Worked out once for the whole list. False spares every pool the inner loop, which keeps
    // large valid lists from costing a test per pair; true proves nothing yet.
    const bool overlap_possible = may_overlap(ranges, nullptr);

    for (size_t i = 0; i < pools.size(); ++i) {
        const address_pool &pool = *pools[i];
        prefixed_text start, end;
        if (!split_prefixed(pool.start_ip6.text, start) || !split_prefixed(pool.end_ip6.text, end))
            return unsplit(session);
        // Names are looked up before they are compared, so an unknown prefix is reported as
        // missing even when the two names also differ.
        if (start.named && !ip6_prefix_exists(session, start.name)) return missing_prefix(session, start.name);
        if (end.named && !ip6_prefix_exists(session, end.name)) return missing_prefix(session, end.name);
        if (start.named != end.named || start.name != end.name)
            return kit::refuse(session, 489, "The starting prefix name and ending prefix name must be the same");
        if (int refused = address_pool_static_check(session, pool, ip6); refused != 0) return refused;
        // The results need no test: address_pool_static_check has just parsed the same two address
        // parts and would have returned on a failure. Moving these lines above that call would
        // remove that guarantee.
        kit::ipaddr low{}, high{};
        parse_address(start.address, low);
        parse_address(end.address, high);
        // Equal bounds are refused too, so the smallest pool accepted has two addresses.
        if (compare(low, high) >= 0)
            return kit::refuse(session, 384,
                               "The starting IP address must not be greater than or equal to the ending IP address");
        // A pool under a named prefix skips both fixed-range tests. The order test above must come
        // first, as intersects expects start not to lie after end.
        if (!start.named) {
            if (intersects(low, high, kLinkLocal))
                return kit::refuse(session, 425,
                                   "The DHCP address pool cannot include the IP addresses that start with the special "
                                   "prefix: FE80::/10 (used for link-local addresses)");
            if (intersects_six_to_four(low, high))
                return kit::refuse(session, 427,
                                   "The DHCP address pool cannot include the IP addresses that start with the special "
                                   "use prefix 2002 unless bits 17-48 specify a valid iPv4 address");
        }
        if (!overlap_possible) continue;
        // Starting at i + 1 tests each pair once, since the earlier pools have already been tested
        // against this one. The pair reported is the first in list order.
        for (size_t j = i + 1; j < pools.size(); ++j) {
            const address_pool &later = *pools[j];
            // A result of 0 means no overlap; anything else refuses the settings. The original
            // texts are passed, so prefix names are left to that function.
            if (kit::ipaddr_range_overlap(pool.start_ip6.text, pool.end_ip6.text, later.start_ip6.text,
                                          later.end_ip6.text) == 0)
                continue;
            std::string a = shown(pool.start_ip6), b = shown(pool.end_ip6), c = shown(later.start_ip6),
                        d = shown(later.end_ip6);
            return kit::refuse(session, 386, "Address range (%s-%s) overlaps with address range (%s-%s)", {a, b, c, d});
        }
    }
    return 0;
}

// ---- prefix pools

int prefix_pools_check(int session, const Dhcp6_Server_Type_3 &settings, const Ip6_If_Type &ip6) {
    if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_PREFIX6_POOL_LIST)) return 0;
    // Comes before the pools are looked at, so a list without an interface address is refused
    // whatever it contains.
    if (!(ip6.presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST))
        return kit::refuse(session, 492, "You must configure an IPv6 address before configure the DHCPv6 server");
    const std::vector<Prefix6_Pool_Type *> pools = kit::items<Prefix6_Pool_Type>(settings.prefix6_pool_list._elemList);
    std::vector<bound_range> ranges;
    ranges.reserve(pools.size());
    for (const Prefix6_Pool_Type *pool : pools)
        ranges.push_back(range_of(pool->start_prefix6.text, pool->end_prefix6.text));
    const bool overlap_possible = may_overlap(ranges, nullptr);

    for (size_t i = 0; i < pools.size(); ++i) {
        const Prefix6_Pool_Type &pool = *pools[i];
        kit::ipaddr low{}, high{};
        // The null test has to come first: parse_address takes a std::string, which cannot be made
        // from a null pointer. A failure is only noted here and reported after the range tests.
        const bool low_ok = pool.start_prefix6.text != nullptr && parse_address(pool.start_prefix6.text, low);
        const bool high_ok = pool.end_prefix6.text != nullptr && parse_address(pool.end_prefix6.text, high);
        // Needs both bounds, as a bound that did not convert holds no usable address. The tests
        // run before the order test; with reversed bounds they can match only when both lie in the
        // same special range.
        if (low_ok && high_ok) {
            if (intersects(low, high, kLinkLocal))
                return kit::refuse(session, 486,
                                   "The DHCP prefix pool cannot include IP addresses that start with the special "
                                   "prefix: FE80::/10 (used for link-local addresses)");
            if (intersects_six_to_four(low, high))
                return kit::refuse(session, 485,
                                   "The DHCP prefix pool cannot include IP addresses that start with the special use "
                                   "prefix 2002 unless bits 17-48 specify a valid IPv4 address");
        }
        // The two bounds are put into arrays so that the loops below treat them alike and report
        // the start before the end.
        const mgmt_text *bounds[2] = {&pool.start_prefix6, &pool.end_prefix6};
        kit::ipaddr parsed[2] = {low, high};
        const bool ok[2] = {low_ok, high_ok};
        for (int b = 0; b < 2; ++b)
            if (!ok[b]) {
                kit::error(session, kit::ERR_GENERAL, "Fail to convert string %s to in6_addr", shown(*bounds[b]).c_str());
                return -1;
            }
        // Copies, because ipv6_addr2ipv6_net works in place and the unmasked bounds are still
        // needed for the comparison below.
        kit::ipaddr nets[2] = {parsed[0], parsed[1]};
        for (kit::ipaddr &net : nets)
            if (kit::ipv6_addr2ipv6_net(net.addr, pool.prefix_length) != 0) {
                kit::error(session, kit::ERR_VALUE, "%s", "Fail to get ipv6 net addr");
                return -1;
            }
        // If masking to the pool's length changes a bound, it has bits set beyond that length.
        // With length 56, 2001:db8:0:100:: is unchanged and passes, while 2001:db8:0:10:: becomes
        // 2001:db8:: and is refused with 483.
        for (int b = 0; b < 2; ++b)
            if (compare(nets[b], parsed[b]) != 0) {
                std::string text = shown(*bounds[b]);
                return kit::refuse(session, 483, "The prefix length of %s is larger than %d",
                                   {text, static_cast<int>(pool.prefix_length)});
            }
        // As with address pools, equal bounds are refused, so a pool must span at least two
        // different prefixes.
        if (compare(low, high) >= 0)
            return kit::refuse(session, 484,
                               "The starting prefix must not be greater than or equal to the ending prefix");
        // Same shortcut and pair order as in address_pools_check, here on the prefix bounds.
        if (!overlap_possible) continue;
        for (size_t j = i + 1; j < pools.size(); ++j) {
            const Prefix6_Pool_Type &later = *pools[j];
            if (kit::ipaddr_range_overlap(pool.start_prefix6.text, pool.end_prefix6.text, later.start_prefix6.text,
                                          later.end_prefix6.text) == 0)
                continue;
            std::string a = shown(pool.start_prefix6), b = shown(pool.end_prefix6), c = shown(later.start_prefix6),
                        d = shown(later.end_prefix6);
            return kit::refuse(session, 487, "Prefix range (%s-%s) overlaps with prefix range (%s-%s)", {a, b, c, d});
        }
    }
    return 0;
}

// ---- reservations

// A reserved address the server may hand out: not link-local, no 6to4
// address without a valid embedded IPv4 address. A prefix-based text passes.
int reserved_special_check(int session, const prefixed_text &text, const char *whole) {
    // The whole text serves the error message alone; the tests read the address part.
    if (text.named) return 0;
    kit::ipaddr address{};
    if (!parse_address(text.address, address)) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to ipaddr", shown(whole).c_str());
        return -1;
    }
    const uint8_t *a = address.addr;
    // The mask keeps the top two bits of the second byte, so 0x80 to 0xbf match and 0xc0 does not:
    // fe80:: to febf:..., the same range as kLinkLocal.
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80)
        return kit::refuse(session, 426,
                           "The reservation IP address must not start with the special prefix: FE80::/10 (used for "
                           "link-local addresses)");
    // a[2] is the first octet of the embedded IPv4 address. 2002:7f00:1:: has 127 and is refused;
    // 2002:c000:201:: has 192 and passes.
    if (a[0] == 0x20 && a[1] == 0x02 && (a[2] == 0 || a[2] == 127 || a[2] >= 224))
        return kit::refuse(session, 428,
                           "The reservation IP address is invalid. An IPv6 address that starts with 2002: is allowed "
                           "only when bits 17-48 specify a valid iPv4 address");
    return 0;
}

// The counterpart of address_pool_static_check for one address: it must share a network with an
// interface address and equal none of them. The text is the already split form of
// entry.reserved_ip6, while the entry itself supplies the wording of messages.
int reserved_static_check(int session, const reservation &entry, const prefixed_text &text, const Ip6_If_Type &ip6) {
    static const char *const kCheck = "interface_list_feature_validate_ipv6_dhcp_server_reserved_address_same_cyber_addr";
    if (!(ip6.presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST)) {
        kit::error(session, kit::ERR_GENERAL, "%s:%s", kCheck, "the interface has no IPv6 address");
        return -1;
    }
    kit::ipaddr reserved{};
    if (!parse_address(text.address, reserved)) {
        kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to ipaddr", shown(entry.reserved_ip6).c_str());
        return -1;
    }
    bool inside = false;
    for (const static_address *addr : kit::items<static_address>(ip6.static_addr6_list._elemList)) {
        prefixed_text own;
        if (!split_prefixed(addr->ip6_addr.text, own)) return unsplit(session);
        kit::ipaddr net{};
        if (kit::ipnet_parse(own.address.c_str(), &net) != 0) {
            kit::error(session, kit::ERR_VALUE, "Failed to convert str %s to ipaddr", shown(addr->ip6_addr).c_str());
            return -1;
        }
        // The prefix kind and name must agree before the mask comparison says anything, so
        // addresses under other prefixes are passed over.
        if (own.named != text.named || own.name != text.name || kit::ipaddr_mask_compare(&reserved, &net) != 0)
            continue;
        // Compares the full address, host bits included. For the interface address 2001:db8::1/64
        // a reservation of 2001:db8::1 is refused, and 2001:db8::2 counts as inside.
        if (compare(reserved, net) == 0) {
            // The length is cut off so that the message shows the address in the form a
            // reservation is written.
            std::string bare = kit::message_text(addr_text_before_slash(own.address.c_str()));
            return kit::refuse(session, 381, "The reserved IP %s must not be the same as the interface address", {bare});
        }
        // The loop goes on, since another interface address in the same network may still equal
        // the reserved one.
        inside = true;
    }
    if (inside) return 0;
    std::string whole = shown(entry.reserved_ip6);
    return kit::refuse(session, 382,
                       "The DHCP reserved IP addresses %s must be in the same prefix range as the interface IP address",
                       {whole});
}

int reserved_prefix_check(int session, const Dhcp6_Server_Type_3 &settings, const reservation &entry) {
    if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_PREFIX6_POOL_LIST))
        return kit::refuse(session, 494, "You must configure a prefix range before you configure a reserved prefix");
    const std::string bare = addr_text_before_slash(entry.reserved_prefix6.text);
    // Wraps the text without its length so that reserved_special_check can be reused; named keeps
    // its default, as that check lets named texts through untested.
    prefixed_text plain;
    plain.address = bare;
    if (int refused = reserved_special_check(session, plain, bare.c_str()); refused != 0) return refused;
    kit::ipaddr prefix{};
    // This time the full text is parsed, length included, because the masking below needs the
    // prefix length.
    if (entry.reserved_prefix6.text == nullptr || kit::ipnet_parse(entry.reserved_prefix6.text, &prefix) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert string %s to ipaddr", shown(entry.reserved_prefix6).c_str());
        return -1;
    }
    kit::ipaddr net = prefix;
    if (kit::ipv6_addr2ipv6_net(net.addr, prefix.prefix) != 0) {
        kit::error(session, kit::ERR_VALUE, "%s", "Fail to get ipv6 net addr");
        return -1;
    }
    // Unchanged by masking means no bits are set beyond the length. 2001:db8:1::/48 passes;
    // 2001:db8:1::/32 would become 2001:db8:: and is refused.
    if (compare(net, prefix) == 0) return 0;
    std::string text = kit::message_text(bare);
    return kit::refuse(session, 483, "The prefix length of %s is larger than %d", {text, static_cast<int>(prefix.prefix)});
}

// The keys two reservations are compared by, "" where an entry has none.
struct reservation_keys {
    // The order matters: reservation_repeats::check uses the index to decide which field it names
    // in the message.
    std::string key[4];  // host name, DUID, reserved address, reserved prefix
};

// Reports no errors: a text that does not convert leaves its key empty and so takes no part in the
// search for repeats.
reservation_keys keys_of(const reservation &entry) {
    reservation_keys out;
    // The letter makes the key of a present but empty text non-empty, so two entries with empty
    // host names still count as repeats, while a missing one has no key at all. The DUID works the
    // same way. Both are compared as exact text, case included.
    if (entry.host_name.text != nullptr) out.key[0] = std::string("h") + entry.host_name.text;
    if (entry.dhcp6_duid.text != nullptr) out.key[1] = std::string("d") + entry.dhcp6_duid.text;
    prefixed_text text;
    kit::ipaddr address{};
    if ((entry.presence & DHCP6_SERVER_TYPE_3_RESERVED_ADDRESS6_LIST_RESERVED_ADDRESS6_HAS_RESERVED_IP6) &&
        split_prefixed(entry.reserved_ip6.text, text) && parse_address(text.address, address)) {
        // Prefix kind and name go in front of the address bytes, so the same address part under
        // two prefixes gives two different keys. Using bytes and not text makes 2001:db8::1 and
        // 2001:db8:0::1 the same key.
        out.key[2] = (text.named ? "1" : "0") + text.name;
        out.key[2].push_back('\0');
        out.key[2] += key_of(address);
    }
    // The length after the slash is dropped, so 2001:db8::/32 and 2001:db8::/48 repeat each other.
    if ((entry.presence & DHCP6_SERVER_TYPE_3_RESERVED_ADDRESS6_LIST_RESERVED_ADDRESS6_HAS_RESERVED_PREFIX6) &&
        parse_address(addr_text_before_slash(entry.reserved_prefix6.text), address))
        out.key[3] = "p" + key_of(address);
    return out;
}

// For each entry the first later entry it repeats, found with one hash map
// per key kind.
class reservation_repeats {
public:
    // Walks each key kind from the last entry to the first, so the map already holds the later
    // entries when an entry is looked up. With host names a, b, a the lookup for entry 0 finds 2,
    // while entries 1 and 2 keep n.
    explicit reservation_repeats(const std::vector<reservation *> &entries) : entries_(entries) {
        const size_t n = entries.size();
        std::vector<reservation_keys> keys;
        keys.reserve(n);
        for (const reservation *entry : entries) keys.push_back(keys_of(*entry));
        for (int k = 0; k < 4; ++k) {
            // The value n, one past the last index, means "no later repeat"; it also loses every
            // std::min in check.
            next_[k].assign(n, n);
            std::unordered_map<std::string, size_t> later;
            for (size_t i = n; i-- > 0;) {
                // Without this, all entries lacking a host name would be reported as repeats of
                // each other.
                if (keys[i].key[k].empty()) continue;
                auto found = later.find(keys[i].key[k]);
                if (found != later.end()) next_[k][i] = found->second;
                // Overwrites the index of any later entry, so the map gives the nearest one to the
                // entries before it.
                later[keys[i].key[k]] = i;
            }
        }
    }

    // Entry i against the later entries: the first that repeats its host
    // name, DUID, reserved address or reserved prefix, named by that key.
    int check(int session, size_t i) const {
        const size_t n = entries_.size();
        size_t j = n;
        // The nearest repeat over all four kinds wins. If entry 0 shares its DUID with entry 3 and
        // its reserved address with entry 1, j is 1 and the address is named.
        for (int k = 0; k < 4; ++k) j = std::min(j, next_[k][i]);
        if (j == n) return 0;
        const reservation &own = *entries_[i];
        const reservation &later = *entries_[j];
        const mgmt_text *own_value = nullptr, *later_value = nullptr;
        // When the same later entry repeats several keys, the first in the order host name, DUID,
        // address, prefix is named.
        if (next_[0][i] == j) own_value = &own.host_name, later_value = &later.host_name;
        else if (next_[1][i] == j) own_value = &own.dhcp6_duid, later_value = &later.dhcp6_duid;
        else if (next_[2][i] == j) own_value = &own.reserved_ip6, later_value = &later.reserved_ip6;
        else own_value = &own.reserved_prefix6, later_value = &later.reserved_prefix6;
        // The log shows the later entry's text and the catalogue message this entry's; for
        // addresses the two can be spelled differently and still be equal.
        kit::error(session, kit::ERR_VALUE, "Duplicate %s exists", shown(*later_value).c_str());
        kit::catalogue(session, 71, {shown(*own_value)});
        return -1;
    }

private:
    // A reference, not a copy: the vector has to outlive this object and keep its order, since
    // next_ holds indexes into it.
    const std::vector<reservation *> &entries_;
    std::vector<size_t> next_[4];
};

// Each entry's own checks, then its repeats among the later entries.
int reservations_check(int session, const Dhcp6_Server_Type_3 &settings, const Ip6_If_Type &ip6) {
    if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_RESERVED_ADDRESS6_LIST)) return 0;
    const std::vector<reservation *> entries = kit::items<reservation>(settings.reserved_address6_list._elemList);
    // Built once, before any entry has been checked, so it must cope with texts that do not
    // convert; keys_of does so by leaving the key empty.
    const reservation_repeats repeats(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
        const reservation *entry = entries[i];
        if (entry->presence & DHCP6_SERVER_TYPE_3_RESERVED_ADDRESS6_LIST_RESERVED_ADDRESS6_HAS_RESERVED_IP6) {
            prefixed_text text;
            if (!split_prefixed(entry->reserved_ip6.text, text)) return unsplit(session);
            if (text.named && !ip6_prefix_exists(session, text.name)) return missing_prefix(session, text.name);
            // Tested per entry and not for the list, because a reservation that holds just a
            // prefix needs no address pool.
            if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_ADDRESS6_POOL_LIST))
                return kit::refuse(session, 493,
                                   "You must configure an address range before you configure a reserved address");
            if (int refused = reserved_special_check(session, text, entry->reserved_ip6.text); refused != 0)
                return refused;
            if (int refused = reserved_static_check(session, *entry, text, ip6); refused != 0) return refused;
        }
        if (entry->presence & DHCP6_SERVER_TYPE_3_RESERVED_ADDRESS6_LIST_RESERVED_ADDRESS6_HAS_RESERVED_PREFIX6)
            if (int refused = reserved_prefix_check(session, settings, *entry); refused != 0) return refused;
        // Comes after the entry's own checks, so an invalid address is reported as such and not as
        // a duplicate.
        if (int refused = repeats.check(session, i); refused != 0) return refused;
    }
    return 0;
}

// ---- the servers of the other interfaces

const Dhcp6_Server_Type_3 *server_settings(const Ip6_If_Type *ip6) {
    // The tag has to be tested before u.group_1 is touched, because it tells which member of the
    // choice is set. Null is the answer for missing IPv6 settings and for any other kind of
    // server, and callers treat it as "nothing to check".
    if (ip6 == nullptr || !(ip6->presence & IP6_IF_TYPE_HAS_DHCP6_SERVER) || ip6->dhcp6_server.server_type != 1 ||
        !(ip6->dhcp6_server.presence & DHCP6_SERVER_TYPE_HAS_CHOICE) ||
        ip6->dhcp6_server.choice.tag != DHCP6_SERVER_TYPE_2_TAG_GROUP_1)
        return nullptr;
    return &ip6->dhcp6_server.choice.u.group_1;
}

struct item_ip6_view {
    // Both pointers refer into the item and are valid as long as it is. A device with a null ip6
    // is an item without IPv6 settings; both null is an item of a kind view_of does not handle.
    const char *device = nullptr;
    const Ip6_If_Type *ip6 = nullptr;
};

// The item type and the choice tag must agree before a member of the choice is read; an item where
// they differ gives an empty view. A new interface kind needs its own branch here, or its server
// is left out of the conflict checks.
item_ip6_view view_of(const If_Item_List_Type_item &item) {
    item_ip6_view out;
    const If_Item_Choice_Type &c = item.choice;
    if (item.item_type == 1 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
        out.device = c.u.physical_if.if_dev_name.text;
        if (c.u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF) out.ip6 = &c.u.physical_if.ip6_if;
    } else if (item.item_type == 2 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF) {
        out.device = c.u.vlan_if.if_dev_name.text;
        if (c.u.vlan_if.presence & VLAN_IF_TYPE_HAS_IP6_IF) out.ip6 = &c.u.vlan_if.ip6_if;
    } else if (item.item_type == 6 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF) {
        out.device = c.u.bridge_if.if_dev_name.text;
        if (c.u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_IP6_IF) out.ip6 = &c.u.bridge_if.ip6_if;
    } else if (item.item_type == 9 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF) {
        out.device = c.u.la_if.if_dev_name.text;
        if (c.u.la_if.presence & LA_IF_TYPE_HAS_IP6_IF) out.ip6 = &c.u.la_if.ip6_if;
    }
    return out;
}

// The pointers refer into the settings, which must outlive the result.
std::vector<reservation *> reserved_prefixes(const Dhcp6_Server_Type_3 &settings) {
    std::vector<reservation *> out;
    if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_RESERVED_ADDRESS6_LIST)) return out;
    for (reservation *entry : kit::items<reservation>(settings.reserved_address6_list._elemList))
        if (entry->presence & DHCP6_SERVER_TYPE_3_RESERVED_ADDRESS6_LIST_RESERVED_ADDRESS6_HAS_RESERVED_PREFIX6)
            out.push_back(entry);
    return out;
}

// Like the fourth key in keys_of, this ignores the prefix length. No value means the text did not
// convert, and both callers then skip the entry.
std::optional<bytes16> prefix_key(const reservation &entry) {
    kit::ipaddr address{};
    if (!parse_address(addr_text_before_slash(entry.reserved_prefix6.text), address)) return std::nullopt;
    return key_of(address);
}

// Puts the other server's prefixes in a hash map and looks up its own, so the cost grows with the
// sum of the two lists and not their product.
int reserved_prefix_cross_check(int session, const Dhcp6_Server_Type_3 &own, const Dhcp6_Server_Type_3 &other,
                                const Interface_Type &other_interface) {
    const std::vector<reservation *> theirs = reserved_prefixes(other);
    if (theirs.empty()) return 0;
    std::unordered_map<bytes16, const reservation *> by_prefix;
    // emplace keeps the first entry for a repeated prefix, so the message names the earliest one
    // on the other interface.
    for (const reservation *entry : theirs)
        if (std::optional<bytes16> key = prefix_key(*entry)) by_prefix.emplace(*key, entry);
    for (const reservation *entry : reserved_prefixes(own)) {
        std::optional<bytes16> key = prefix_key(*entry);
        if (!key) continue;
        auto found = by_prefix.find(*key);
        if (found == by_prefix.end()) continue;
        std::string a = shown(entry->reserved_prefix6), b = shown(found->second->reserved_prefix6),
                    c = shown(other_interface.name);
        return kit::refuse(session, 490, "The reserved prefix %s conflicts with the reserved prefix %s on the interface %s",
                           {a, b, c});
    }
    return 0;
}

int prefix_pool_cross_check(int session, const Dhcp6_Server_Type_3 &own, const Dhcp6_Server_Type_3 &other,
                            const Interface_Type &other_interface) {
    if (!(own.presence & DHCP6_SERVER_TYPE_3_HAS_PREFIX6_POOL_LIST) ||
        !(other.presence & DHCP6_SERVER_TYPE_3_HAS_PREFIX6_POOL_LIST))
        return 0;
    const std::vector<Prefix6_Pool_Type *> mine = kit::items<Prefix6_Pool_Type>(own.prefix6_pool_list._elemList);
    const std::vector<Prefix6_Pool_Type *> theirs = kit::items<Prefix6_Pool_Type>(other.prefix6_pool_list._elemList);
    std::vector<bound_range> a, b;
    for (const Prefix6_Pool_Type *pool : mine) a.push_back(range_of(pool->start_prefix6.text, pool->end_prefix6.text));
    for (const Prefix6_Pool_Type *pool : theirs) b.push_back(range_of(pool->start_prefix6.text, pool->end_prefix6.text));
    // The two-list form ignores overlaps within either list; those inside this server's own list
    // were the business of prefix_pools_check.
    if (!may_overlap(a, &b)) return 0;
    // Finds the pair to name in the message. It can also end without one, when may_overlap
    // answered true just because a range was irregular.
    for (const Prefix6_Pool_Type *pool : mine)
        for (const Prefix6_Pool_Type *their : theirs) {
            if (kit::ipaddr_range_overlap(pool->start_prefix6.text, pool->end_prefix6.text, their->start_prefix6.text,
                                          their->end_prefix6.text) == 0)
                continue;
            std::string s = shown(pool->start_prefix6), e = shown(pool->end_prefix6), n = shown(other_interface.name),
                        os = shown(their->start_prefix6), oe = shown(their->end_prefix6);
            return kit::refuse(session, 491, "Prefix range (%s-%s) overlaps with interface %s prefix range (%s-%s)",
                               {s, e, n, os, oe});
        }
    return 0;
}

int other_interfaces_check(int session, const Dhcp6_Server_Type_3 &settings, const interface_records &stored,
                           const char *device) {
    // No other interface runs a server that could conflict: nothing to test
    // (an empty stored list included).
    for (const Interface_Type *interface : stored) {
        // Null records and interfaces without items can hold no server and are passed over.
        if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) continue;
        for (const If_Item_List_Type_item *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
            const item_ip6_view view = view_of(*item);
            // The stored records may contain the item being checked, whose old settings would
            // otherwise conflict with its new ones. If either device name is missing the two
            // cannot be matched, and the item is compared.
            if (view.device != nullptr && device != nullptr && std::strcmp(view.device, device) == 0) continue;
            const Dhcp6_Server_Type_3 *other = server_settings(view.ip6);
            if (other == nullptr) continue;
            if (int refused = reserved_prefix_cross_check(session, settings, *other, *interface); refused != 0)
                return refused;
            if (int refused = prefix_pool_cross_check(session, settings, *other, *interface); refused != 0)
                return refused;
        }
    }
    return 0;
}

// ---- DNS and SIP servers, lifetimes

int server_list_check(int session, const std::vector<mgmt_text *> &entries, int number, const char *too_many) {
    // Up to three entries are accepted, and the 3 fills the %d in the message. The number is the
    // catalogue number for this refusal alone; duplicates use 71 for both kinds of list.
    if (entries.size() >= 4) return kit::refuse(session, number, too_many, {3});
    // The first entry repeated later by address value names the pair.
    std::unordered_map<bytes16, size_t> first_seen;
    // The lowest index whose address occurs again later; the list size stands for "none".
    size_t best_i = entries.size();
    for (size_t j = 0; j < entries.size(); ++j) {
        kit::ipaddr address{};
        // Entries without a text or with one that does not convert are left out of the comparison
        // and cause no refusal here.
        if (entries[j]->text == nullptr || !parse_address(entries[j]->text, address)) continue;
        // emplace does not replace an existing entry, so found holds the first position of the
        // address. For the list A, B, A the third entry finds index 0, and A is reported.
        auto [found, fresh] = first_seen.emplace(key_of(address), j);
        if (!fresh) best_i = std::min(best_i, found->second);
    }
    if (best_i == entries.size()) return 0;
    std::string text = shown(*entries[best_i]);
    return kit::refuse(session, 71, "Duplicate %s exists", {text});
}

int dns_servers_check(int session, const Dhcp6_Server_Type_3 &settings) {
    if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_DNS_SERVER_LIST)) return 0;
    return server_list_check(session, kit::items<mgmt_text>(settings.dns_server_list.dns6_entry), 385,
                             "You can not configure more than %d DNS servers");
}

int sip_servers_check(int session, const Dhcp6_Server_Type_3 &settings) {
    if (!(settings.presence & DHCP6_SERVER_TYPE_3_HAS_SIP_SERVER_LIST)) return 0;
    return server_list_check(session, kit::items<mgmt_text>(settings.sip_server_list.sip6_entry), 387,
                             "You can not configure more than %d SIP servers");
}

// ---- the client

bool ia_id_text_valid(int session, const char *text) {
    // The text must not be null; the caller tests that first. Details go to the log here, and the
    // caller adds the catalogue refusal.
    const size_t length = std::strlen(text);
    if (length != 8) {
        kit::error(session, kit::ERR_VALUE,
                   "The IA_ID entered has %d characters, a valid IA_ID should have exactly eight characters",
                   static_cast<int>(length));
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // above 0x7f can have.
        if (std::isxdigit(static_cast<unsigned char>(text[i]))) continue;
        kit::error(session, kit::ERR_VALUE,
                   "The ia_id you entered is %s, the %dth digit(%s) is not a valid hex. The hex you entered will not "
                   "be used, the default hex, which is the last 4 bytes of the MAC address of the interface, will be "
                   "used instead",
                   kit::message_text(text).c_str(), static_cast<int>(i), kit::message_text(std::string(1, text[i])).c_str());
        return false;
    }
    return true;
}

}  // namespace

// Entry point for an item's whole IPv6 settings: picks out the server settings and passes them on.
// An item without such a server is accepted with 0, while null IPv6 settings are an error.
int dhcp6_server_check(int session, const Ip6_If_Type *ip6, const interface_records &stored, const char *device) {
    if (ip6 == nullptr) return kit::fail(session, "dhcp6_server_check: no IPv6 settings");
    const Dhcp6_Server_Type_3 *settings = server_settings(ip6);
    return settings != nullptr ? dhcp6_server_settings_check(session, settings, ip6, stored, device) : 0;
}

// Runs the checks in a fixed order and hands the first non-zero result up unchanged; 0 means all
// passed. The pool checks come before the reservations, which have to be backed by a pool, and the
// comparison with stored interfaces comes after this server's own pools and reservations.
int dhcp6_server_settings_check(int session, const Dhcp6_Server_Type_3 *settings, const Ip6_If_Type *ip6,
                                const interface_records &stored, const char *device) {
    if (settings == nullptr) return null_settings(session, "interface_list_feature_validate_ipv6_dhcp_server_address_pool");
    if (ip6 == nullptr) return kit::fail(session, "dhcp6_server_settings_check: no IPv6 settings");
    if (int refused = address_pools_check(session, *settings, *ip6); refused != 0) return refused;
    if (int refused = prefix_pools_check(session, *settings, *ip6); refused != 0) return refused;
    // The mask holds both bits, so either kind of pool is enough. Each pool check returns 0 for an
    // absent list, which is why the case with neither needs its own test.
    if (!(settings->presence & (DHCP6_SERVER_TYPE_3_HAS_ADDRESS6_POOL_LIST | DHCP6_SERVER_TYPE_3_HAS_PREFIX6_POOL_LIST)))
        return kit::refuse(session, 488, "You must configure at least one address pool or prefix pool");
    if (int refused = reservations_check(session, *settings, *ip6); refused != 0) return refused;
    if (int refused = other_interfaces_check(session, *settings, stored, device); refused != 0) return refused;
    if (int refused = dns_servers_check(session, *settings); refused != 0) return refused;
    if (int refused = sip_servers_check(session, *settings); refused != 0) return refused;
    // Equal lifetimes are accepted; an address may stay preferred for as long as it is valid.
    if (settings->valid_life_time < settings->preferred_life_time)
        return kit::refuse(session, 377, "Valid life time must be greater than or equal to preferred life time");
    return 0;
}

int interface_list_feature_validate_ipv6_dhcp_client(int session, const Ip6_If_Type *ip6) {
    if (ip6 == nullptr) return kit::fail(session, "interface_list_feature_validate_ipv6_dhcp_client: no IPv6 settings");
    // Without external interface settings there is no client to check.
    if (!(ip6->presence & IP6_IF_TYPE_HAS_EXTERNAL_IF)) return 0;
    const External6_If_Type &external = ip6->external_if;
    const bool delegation = external.presence & EXTERNAL6_IF_TYPE_HAS_DHCP6_CLIENT_PD;
    // The presence bits are tested from the outside in before the nested flag is read. The
    // identifier text matters only when customize_ia_id is set, so a leftover text without it is
    // ignored.
    if (delegation && (external.dhcp6_client_pd.presence & EXTERNAL6_IF_TYPE_DHCP6_CLIENT_PD_HAS_QUERY_FOR_NON_TEMPORARY_ADDRESS) &&
        external.dhcp6_client_pd.query_for_non_temporary_address.customize_ia_id != 0) {
        const Dhcp6_Client_Pd_Non_Temporary_Address_Type &query = external.dhcp6_client_pd.query_for_non_temporary_address;
        // A missing text gets its own refusal, and this also ensures that ia_id_text_valid never
        // receives null.
        if (!(query.presence & DHCP6_CLIENT_PD_NON_TEMPORARY_ADDRESS_TYPE_HAS_IA_ID_STRING) || query.ia_id_string.text == nullptr)
            return kit::refuse(session, 605,
                               "The Configuration has customize_ia_id enabled but IA_ID string is missing.");
        if (!ia_id_text_valid(session, query.ia_id_string.text))
            return kit::refuse(session, 604,
                               "The IA_ID entered is invalid. A valid IA_ID must be eight character string consists of "
                               "only hex values(0~f), and it is not case sensitive");
    }
    // Any one of the three ways to obtain an address or prefix dynamically is enough.
    const bool dynamic = external.autoconf != 0 || (external.presence & EXTERNAL6_IF_TYPE_HAS_DHCP6_CLIENT) || delegation;
    // The configuration is queried only when a dynamic setting is present; the path matches a
    // cluster element whose enabled value is 1.
    if (dynamic && kit::exists(session, kit::built_xpath(std::string("/profile/system-parameters/cluster[enabled=1]"))))
        return kit::refuse(session, 509,
                           "You cannot configure IPv6 address autoconfiguration, DHCPv6 client, or DHCPv6 prefix "
                           "delegation when Pairhold is enabled.");
    return 0;
}

}  // namespace validators

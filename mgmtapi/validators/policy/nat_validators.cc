// One-to-one NAT rules, static NAT objects and static ARP entries.
//
// A one-to-one NAT rule maps a real block of addresses onto a NAT block of
// the same size on one interface; two rules on one interface must not share
// an address on either side. A static NAT object a policy names cannot go.
// A static ARP entry names an existing interface, and one interface holds
// one entry per address.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_one_to_one_nat_list.h"
#include "mgmtapi/bindings/static_arp_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/ref_check.h"

namespace validators {

namespace {

using kit::has_text;
using kit::text_of;
using rule_t = Abs_One_To_One_Nat_Type;
using address_t = Abs_Nat_Address_Type;
using arp_t = Static_Arp_List_Type_static_arp;

enum { MSG_SAME_BLOCK = 54, MSG_NOT_NETWORK = 90, MSG_INTERFACE_MISSING = 89, MSG_NAT_OVERLAP = 128,
       MSG_ARP_REPEATED = 129 };

const char *const kAbsList = "/profile/abs-one-to-one-nat-list";

// The root element's name of a fragment, from the request's parse when the
// text is the request's own.
std::string root_name(const char *xml) {
    xmlNodePtr root = kit::request_fragment(xml);
    return root != nullptr ? reinterpret_cast<const char *>(root->name) : kit::root_name(xml);
}

// True when the node or one of its ancestors is held.
bool within(xmlNodePtr node, const std::unordered_set<xmlNodePtr> &held) {
    for (; node != nullptr && !held.empty(); node = node->parent)
        if (held.count(node) != 0) return true;
    return false;
}

std::optional<uint32_t> ipv4_of(const mgmt_text &field) {
    uint8_t raw[4];
    if (!has_text(field) || kit::ipv4_pton(field.text, raw) != 1) return std::nullopt;
    return (uint32_t{raw[0]} << 24) | (uint32_t{raw[1]} << 16) | (uint32_t{raw[2]} << 8) | uint32_t{raw[3]};
}

std::string dotted(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

uint32_t prefix_mask(unsigned prefix) { return prefix == 0 ? 0 : ~uint32_t{0} << (32 - std::min(prefix, 32u)); }

// The addresses an address covers, both ends included; a range's last
// address is counted past 255.255.255.255 rather than wrapped, so that a
// block running off the end still holds what it holds.
struct block {
    uint64_t first, last;
};
std::optional<block> block_of(const address_t &a) {
    switch (a.tag) {
        case ABS_NAT_ADDRESS_TYPE_TAG_HOST_IP_ADDR: {
            std::optional<uint32_t> host = ipv4_of(a.u.host_ip_addr);
            if (!host) return std::nullopt;
            return block{*host, *host};
        }
        case ABS_NAT_ADDRESS_TYPE_TAG_RANGE: {
            std::optional<uint32_t> start = ipv4_of(a.u.range.start_ip_addr);
            if (!start || a.u.range.host_num < 1) return std::nullopt;
            return block{*start, uint64_t{*start} + a.u.range.host_num - 1};
        }
        case ABS_NAT_ADDRESS_TYPE_TAG_NETWORK: {
            std::optional<uint32_t> net = ipv4_of(a.u.network.ip_network_addr);
            if (!net || a.u.network.ip_mask > 32) return std::nullopt;
            uint32_t mask = prefix_mask(a.u.network.ip_mask);
            return block{*net & mask, (*net & mask) | ~mask};
        }
        default:
            return std::nullopt;
    }
}
bool blocks_meet(const block &a, const block &b) { return a.first <= b.last && b.first <= a.last; }

// ---- texts of addresses in messages

std::string host_text(const address_t &a) { return kit::message_text(text_of(a.u.host_ip_addr)); }
// "start-last"; `unknown_single` writes a one-address range as "start-Unknown".
std::string range_text(const address_t &a, bool unknown_single = false) {
    std::string start = kit::message_text(text_of(a.u.range.start_ip_addr));
    if (a.u.range.host_num == 1 && unknown_single) return start + "-Unknown";
    std::optional<uint32_t> first = ipv4_of(a.u.range.start_ip_addr);
    std::string last = first ? dotted(static_cast<uint32_t>(*first + (a.u.range.host_num - 1u))) : start;
    return start + "-" + last;
}
std::string network_text(const address_t &a) {
    return kit::message_text(text_of(a.u.network.ip_network_addr)) + "/" + std::to_string(a.u.network.ip_mask);
}

int overlap_report(int session, const std::string &first, const std::string &second) {
    kit::catalogue(session, MSG_NAT_OVERLAP, {first, second});
    return -1;
}

// ---- one-to-one NAT

// Two addresses of rules on one interface; `self` is of the rule being
// judged, `other` of the rule it meets. A hit records catalogue 128 with the
// two addresses in the order of their pair of kinds.
int one_to_one_nat_addresses_overlap(int session, const address_t &self, const address_t &other) {
    std::optional<block> a = block_of(self), b = block_of(other);
    if (!a || !b) return kit::fail(session, "A one-to-one NAT address is not a whole IPv4 host, range or network");
    if (!blocks_meet(*a, *b)) return 0;
    const int pair = self.tag * 4 + other.tag;
    using T = int;
    constexpr T H = ABS_NAT_ADDRESS_TYPE_TAG_HOST_IP_ADDR, R = ABS_NAT_ADDRESS_TYPE_TAG_RANGE,
                N = ABS_NAT_ADDRESS_TYPE_TAG_NETWORK;
    switch (pair) {
        case H * 4 + H: return overlap_report(session, host_text(other), host_text(self));
        case H * 4 + R: return overlap_report(session, range_text(other), host_text(self));
        case H * 4 + N: return overlap_report(session, network_text(other), host_text(self));
        case R * 4 + H: return overlap_report(session, range_text(self), host_text(other));
        case R * 4 + R: return overlap_report(session, range_text(self, true), range_text(other, true));
        case R * 4 + N: return overlap_report(session, network_text(other), range_text(self));
        case N * 4 + H: return overlap_report(session, host_text(other), network_text(self));
        case N * 4 + R: return overlap_report(session, network_text(self), range_text(other));
        default: return overlap_report(session, network_text(other), network_text(self));
    }
}

bool same_interface(const rule_t &a, const rule_t &b) { return std::strcmp(text_of(a.interface), text_of(b.interface)) == 0; }

// Rules on different interfaces never conflict; else the NAT sides are
// compared, then the real sides.
int one_to_one_nat_entries_conflict(int session, const rule_t &self, const rule_t &other) {
    if (!same_interface(self, other)) return 0;
    if (one_to_one_nat_addresses_overlap(session, self.abs_nat_address, other.abs_nat_address) != 0) return -1;
    return one_to_one_nat_addresses_overlap(session, self.abs_real_address, other.abs_real_address);
}

// The network rule: both given and not one network (54, the test goes on),
// then each a network address of its own prefix, the NAT side first (90).
int network_entry_check(int session, const rule_t &rule) {
    const auto &nat = rule.abs_nat_address.u.network, &real = rule.abs_real_address.u.network;
    int result = 0;
    if (!has_text(nat.ip_network_addr) || !has_text(real.ip_network_addr) ||
        kit::ipv4_same_network_mask(nat.ip_network_addr.text, nat.ip_mask, real.ip_network_addr.text, real.ip_mask) ==
            -1) {
        kit::catalogue(session, MSG_SAME_BLOCK);
        result = -1;
    }
    for (const auto *side : {&nat, &real}) {
        if (!has_text(side->ip_network_addr)) continue;
        std::optional<uint32_t> address = ipv4_of(side->ip_network_addr);
        // A /32 network is one address, its own network address.
        if (address && side->ip_mask <= 32 && (*address & ~prefix_mask(side->ip_mask)) == 0) continue;
        kit::catalogue(session, MSG_NOT_NETWORK, {kit::message_text(text_of(side->ip_network_addr))});
        return -1;
    }
    return result;
}

// The rules on one rule by itself.
int one_to_one_nat_entry_check(int session, const rule_t &rule) {
    const address_t &nat = rule.abs_nat_address, &real = rule.abs_real_address;
    if (nat.tag != real.tag) return kit::fail(session, "1to1 nat error, nat address mismatch real address type.");
    if (drop_in_wireless_check(session, text_of(rule.interface)) != 0) return -1;
    switch (nat.tag) {
        case ABS_NAT_ADDRESS_TYPE_TAG_HOST_IP_ADDR:
            if (!has_text(nat.u.host_ip_addr) || !has_text(real.u.host_ip_addr) ||
                kit::ipv4_host_equal(nat.u.host_ip_addr.text, real.u.host_ip_addr.text) != 0) {
                kit::catalogue(session, MSG_SAME_BLOCK);
                return -1;
            }
            return 0;
        case ABS_NAT_ADDRESS_TYPE_TAG_RANGE: {
            if (!has_text(nat.u.range.start_ip_addr) || !has_text(real.u.range.start_ip_addr) ||
                nat.u.range.host_num != real.u.range.host_num)
                return kit::fail(session, "1to1 nat error, nat host num unequal real host num.");
            std::optional<block> a = block_of(nat), b = block_of(real);
            if (!a || !b || blocks_meet(*a, *b)) {
                kit::catalogue(session, MSG_SAME_BLOCK);
                return -1;
            }
            return 0;
        }
        case ABS_NAT_ADDRESS_TYPE_TAG_NETWORK:
            return network_entry_check(session, rule);
        default:
            return 0;
    }
}

// The first pair of rules of `rules` on one interface whose addresses on
// one side meet: the rules sorted by the first address of that side, each
// meets a rule before it in that order exactly when it starts at or before
// the furthest end met so far. The later rule of the pair in list order is
// the one judged. -1 with catalogue 128 for a pair, else 0.
int side_conflict(int session, const std::vector<const rule_t *> &rules, bool nat_side) {
    struct item {
        block span;
        size_t index;
    };
    std::unordered_map<std::string, std::vector<item>> by_interface;
    for (size_t i = 0; i < rules.size(); ++i) {
        const address_t &a = nat_side ? rules[i]->abs_nat_address : rules[i]->abs_real_address;
        std::optional<block> span = block_of(a);
        if (!span) return kit::fail(session, "A one-to-one NAT address is not a whole IPv4 host, range or network");
        by_interface[text_of(rules[i]->interface)].push_back({*span, i});
    }
    std::optional<std::pair<size_t, size_t>> found;  // (earlier, later) in list order
    for (auto &group : by_interface) {
        std::vector<item> &items = group.second;
        std::sort(items.begin(), items.end(), [](const item &x, const item &y) {
            return x.span.first != y.span.first ? x.span.first < y.span.first : x.index < y.index;
        });
        const item *reach = nullptr;
        for (const item &it : items) {
            if (reach != nullptr && it.span.first <= reach->span.last) {
                std::pair<size_t, size_t> pair = std::minmax(reach->index, it.index);
                if (!found || std::make_pair(pair.second, pair.first) < std::make_pair(found->second, found->first))
                    found = pair;
            }
            if (reach == nullptr || it.span.last > reach->span.last) reach = &it;
        }
    }
    if (!found) return 0;
    return one_to_one_nat_entries_conflict(session, *rules[found->second], *rules[found->first]);
}

// Every rule of a list by itself in order, then every pair of them.
int one_to_one_nat_list_check(int session, const Abs_One_To_One_Nat_List_Type &list) {
    std::vector<const rule_t *> rules;
    for (const rule_t *rule : kit::items<rule_t>(list._elemList)) rules.push_back(rule);
    for (const rule_t *rule : rules)
        if (one_to_one_nat_entry_check(session, *rule) != 0) return -1;
    if (side_conflict(session, rules, true) != 0) return -1;
    return side_conflict(session, rules, false);
}

// A rule against the stored rules as callers read them; an update leaves
// out the rules its XPath selects, which it replaces.
int one_to_one_nat_stored_conflict_check(int session, const rule_t &rule, int kind, const char *xpath) {
    std::optional<std::string> stored = kit::get(session, kAbsList);
    if (!stored) return 0;
    kit::owned_doc doc = kit::parse("<profile>" + *stored + "</profile>");
    if (!doc) return kit::fail(session, "The stored one-to-one NAT rules could not be read");
    std::unordered_set<xmlNodePtr> replaced;
    if (kind == kit::OP_UPDATE) {
        kit::selection self(doc.get(), xpath);
        for (int i = 0; i < self.size(); ++i) replaced.insert(self[i]);
    }
    kit::selection nodes(doc.get(), std::string(kAbsList) + "/abs-one-to-one-nat");
    for (int i = 0; i < nodes.size(); ++i) {
        if (within(nodes[i], replaced)) continue;
        kit::record<rule_t> other(KIT_BINDING(abs_one_to_one_nat), "abs-one-to-one-nat");
        if (!other.valid()) return kit::fail(session, "Out of memory reading the stored one-to-one NAT rules");
        int status = other.decode(nodes[i], session);
        if (status != 0) {
            kit::fail(session, "A stored one-to-one NAT rule could not be read");
            return status;
        }
        if (one_to_one_nat_entries_conflict(session, rule, *other.get()) != 0) return -1;
    }
    return 0;
}

int abs_one_to_one_nat_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    if (kind == kit::OP_DELETE || kind == kit::OP_DELETE_IN_UPDATE) return 0;
    if (xml == nullptr) return kit::fail(session, "A one-to-one NAT rule must come with its fragment");
    const std::string root = root_name(xml);
    if (root == "abs-one-to-one-nat-list") {
        kit::fragment_record<Abs_One_To_One_Nat_List_Type> list(KIT_BINDING(abs_one_to_one_nat_list),
                                                                "abs-one-to-one-nat-list", xml, session);
        if (list.status() != 0) return list.status();
        return one_to_one_nat_list_check(session, *list.get());
    }
    if (root == "abs-one-to-one-nat") {
        kit::fragment_record<rule_t> rule(KIT_BINDING(abs_one_to_one_nat), "abs-one-to-one-nat", xml, session);
        if (rule.status() != 0) return rule.status();
        if (one_to_one_nat_entry_check(session, *rule.get()) != 0) return -1;
        if (kind == kit::OP_UPDATE && xpath == nullptr)
            return kit::fail(session, "A one-to-one NAT rule update needs its XPath");
        return one_to_one_nat_stored_conflict_check(session, *rule.get(), kind, xpath);
    }
    return kit::fail(session, "The fragment is neither an abs-one-to-one-nat rule nor a list of them");
}

// ---- static NAT

const ref_check_row kStaticNatUsers[] = {
    {"name", "/profile/policy-list/policy[nat={}]", "Static nat"},
};

int static_nat_in_use_check(int session, const char *xpath) {
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "Static nat doesn't exist.");
        return 0;
    }
    return ref_check_in_use(session, kStaticNatUsers, 1, "nat", stored->c_str());
}

int nat_list_validate(int session, const char *xpath, const char *, char *, const char *) {
    if (kit::operation(session) != kit::OP_DELETE) return 0;
    if (xpath == nullptr) return kit::fail(session, "A static NAT delete needs its XPath");
    return static_nat_in_use_check(session, xpath);
}

// ---- static ARP

// 0 when the interface exists, 1 (with the reason) when not.
int arp_interface_exists(int session, const char *name) {
    if (kit::exists(session, kit::xpath("/profile/interface-list/interface[name={}]", name))) return 0;
    kit::refuse(session, MSG_INTERFACE_MISSING, "Interface %s does not exist", {kit::message_text(name)});
    return 1;
}

int arp_repeated(int session, const arp_t &entry) {
    return kit::refuse(session, MSG_ARP_REPEATED, "An arp entry for ip address %s for the interface %s already exists",
                       {kit::message_text(text_of(entry.ip)), kit::message_text(text_of(entry.if_name))});
}

int arp_interface_check(int session, const arp_t &entry) {
    if (!has_text(entry.if_name)) return kit::fail(session, "A static ARP entry must name its interface");
    return arp_interface_exists(session, entry.if_name.text) == 0 ? 0 : -1;
}

// The key of an entry for the repetition test: only entries giving both an
// interface and an address take part.
std::optional<std::string> arp_key(const arp_t &entry) {
    if (!has_text(entry.if_name) || !has_text(entry.ip)) return std::nullopt;
    return std::string(entry.if_name.text) + '\0' + entry.ip.text;
}

// Each entry in order names an existing interface and does not repeat the
// address of a later entry on its interface.
int arp_list_check(int session, const std::vector<arp_t *> &entries) {
    // The first later entry with the same key, found in one pass from the end.
    std::vector<bool> repeated_later(entries.size(), false);
    std::unordered_set<std::string> later;
    for (size_t i = entries.size(); i-- > 0;) {
        std::optional<std::string> key = arp_key(*entries[i]);
        if (key && !later.insert(*key).second) repeated_later[i] = true;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (arp_interface_check(session, *entries[i]) != 0) return -1;
        if (repeated_later[i]) return arp_repeated(session, *entries[i]);
    }
    return 0;
}

// One entry against the stored ones; an update leaves out the entries its
// XPath selects, which it replaces.
int arp_stored_check(int session, const arp_t &entry, const char *xpath) {
    if (arp_interface_check(session, entry) != 0) return -1;
    std::optional<std::string> key = arp_key(entry);
    if (!key) return 0;
    std::unordered_set<xmlNodePtr> replaced;
    if (kit::operation(session) == kit::OP_UPDATE && xpath != nullptr) {
        kit::selection self(kit::document(), xpath);
        for (int i = 0; i < self.size(); ++i) replaced.insert(self[i]);
    }
    kit::built_xpath path = kit::xpath("/profile/system-parameters/static-arp-list/static-arp[if-name={} and ip={}]",
                                       entry.if_name.text, entry.ip.text);
    if (!path) return kit::fail(session, "The static ARP entry's interface or address cannot be looked up");
    kit::selection same(kit::document(), *path);
    for (int i = 0; i < same.size(); ++i)
        if (!within(same[i], replaced)) return arp_repeated(session, entry);
    return 0;
}

int static_arp_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    if (kind == kit::OP_DELETE || kind == kit::OP_DELETE_IN_UPDATE) return 0;
    if (xml == nullptr) return kit::fail(session, "Static ARP entries must come with their fragment");
    const std::string root = root_name(xml);
    if (root == "static-arp") {
        kit::fragment_record<arp_t> entry(KIT_BINDING(static_arp), "static-arp", xml, session);
        if (entry.status() != 0) return entry.status();
        return arp_stored_check(session, *entry.get(), xpath);
    }
    kit::fragment_record<Static_Arp_List_Type> list(KIT_BINDING(static_arp_list), "static-arp-list", xml, session);
    if (list.status() != 0) return list.status();
    return arp_list_check(session, kit::items<arp_t>(list->_elemList));
}

}  // namespace

}  // namespace validators

KIT_REGISTER(abs_one_to_one_nat_list_validator,
             kit::register_validator("abs-one-to-one-nat-list", validators::abs_one_to_one_nat_list_validate))
KIT_REGISTER(nat_list_validator, kit::register_validator("nat-list", validators::nat_list_validate))
KIT_REGISTER(static_arp_list_validator,
             kit::register_validator("static-arp-list", validators::static_arp_list_validate))

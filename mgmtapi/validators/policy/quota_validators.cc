// Quota rules, quota actions and the quota exception list. A rule names its
// users once each and an existing quota action; an action named by a rule
// stays; the exceptions are sound and no two of them cover a common address
// or name the same domain.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/quota_conf.h"
#include "mgmtapi/bindings/quota_rule_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/validators/security/blocked_site_validators.h"

namespace validators {

namespace {

std::string shown(const std::string &text) { return kit::message_text(text); }


// ---- quota rules

int quota_rule_users_duplicate_check(int session, const Quota_Rule_Type &rule) {
    std::unordered_set<std::string> seen;
    for (const mgmt_text *user : kit::items<mgmt_text>(rule.user_list._elemList)) {
        if (!kit::has_text(*user)) continue;
        if (!seen.insert(user->text).second)
            return kit::refuse(session, 71, "Duplicate object %s exist", {shown(user->text)});
    }
    return 0;
}

int quota_action_exists_check(int session, const Quota_Rule_Type &rule) {
    if (!kit::has_text(rule.quota_action)) return kit::fail(session, "The quota rule names no quota action");
    const std::string name = rule.quota_action.text;
    if (kit::exists(session, kit::xpath("/profile/quota-action-list/quota-action[name={}]", name))) return 0;
    kit::error(session, kit::ERR_VALUE, "Quota action '%s' doesn't exist.", shown(name).c_str());
    kit::catalogue(session, 100, {"Quota action", shown(name)});
    return -1;
}

int quota_rule_check(int session, const Quota_Rule_Type &rule) {
    if (int r = quota_rule_users_duplicate_check(session, rule)) return r;
    return quota_action_exists_check(session, rule);
}

int quota_rule_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "The quota rule check was given no quota rule");
    // The whole list is written as a list: each of its rules is judged.
    if (kit::root_name(xml) == "quota-rule-list") {
        kit::fragment_record<quota_rule_list> list(KIT_BINDING(quota_rule_list), "quota-rule-list", xml, session);
        if (list.status() != 0) return list.status();
        for (const Quota_Rule_Type *rule : kit::items<Quota_Rule_Type>(list->_elemList))
            if (int r = quota_rule_check(session, *rule)) return r;
        return 0;
    }
    kit::fragment_record<Quota_Rule_Type> rule(KIT_BINDING(quota_rule), "quota-rule", xml, session);
    if (rule.status() != 0) return rule.status();
    return quota_rule_check(session, *rule.get());
}

// ---- quota actions

int quota_action_list_validate(int session, const char *xpath, const char *, char *, const char *) {
    if (kit::operation(session) != kit::OP_DELETE) return 0;
    if (xpath == nullptr) return kit::fail(session, "The quota action check was given no quota action");
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "%s", "Quota action doesn't exist.");
        return 0;
    }
    return ref_check_by_table(session, "quota-action", REF_MUST_NOT_BE_USED, stored->c_str());
}

// ---- quota exceptions

enum exception_kind { HOST = 1, NETWORK = 2, RANGE = 3, HOST6 = 4, NETWORK6 = 5, RANGE6 = 6, DOMAIN = 7 };

struct exception_entry {
    int kind = 0;
    std::string a, b;  // host, network address or start; end
    std::string mask;  // dotted netmask of an IPv4 network
};

std::string netmask_to_text(unsigned prefix) {
    const uint32_t mask = prefix == 0 ? 0 : prefix >= 32 ? 0xffffffffu : ~((1u << (32 - prefix)) - 1);
    return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
           std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
}

exception_entry entry_of(const Quota_Exception_Type &item) {
    exception_entry e;
    const quota_exception_address &address = item.address;
    e.kind = address.tag;
    switch (address.tag) {
    case QUOTA_EXCEPTION_ADDRESS_TAG_HOST_IP_ADDR: e.a = kit::text_of(address.u.host_ip_addr); break;
    case QUOTA_EXCEPTION_ADDRESS_TAG_NETWORK:
        e.a = kit::text_of(address.u.network.ip_network_addr);
        e.mask = netmask_to_text(address.u.network.ip_mask);
        break;
    case QUOTA_EXCEPTION_ADDRESS_TAG_RANGE:
        e.a = kit::text_of(address.u.range.start_ip_addr);
        e.b = kit::text_of(address.u.range.end_ip_addr);
        break;
    case QUOTA_EXCEPTION_ADDRESS_TAG_HOST_IP6_ADDR: e.a = kit::text_of(address.u.host_ip6_addr); break;
    case QUOTA_EXCEPTION_ADDRESS_TAG_IP6_NETWORK_ADDR: e.a = kit::text_of(address.u.ip6_network_addr); break;
    case QUOTA_EXCEPTION_ADDRESS_TAG_RANGE6:
        e.a = kit::text_of(address.u.range6.start_ip6_addr);
        e.b = kit::text_of(address.u.range6.end_ip6_addr);
        break;
    case QUOTA_EXCEPTION_ADDRESS_TAG_DOMAIN: e.a = kit::text_of(address.u.domain); break;
    default: break;
    }
    return e;
}

int quota_exception_item_check(int session, const exception_entry &e) {
    if (e.kind == RANGE) return ipv4_range_check(session, e.a.c_str(), e.b.c_str(), nullptr) == 0 ? 0 : -1;
    if (e.kind == RANGE6 && kit::ipaddr_cmp(e.a.c_str(), e.b.c_str()) >= 0) {
        kit::error(session, kit::ERR_GENERAL, " %s should be smaller than %s", shown(e.a).c_str(), shown(e.b).c_str());
        kit::catalogue(session, 104, {shown(e.a), shown(e.b)});
        return -1;
    }
    return 0;
}

// Records the class-1 text and the catalogue message of an overlap; -1.
int overlap(int session, int number, const char *text, std::initializer_list<std::string> args) {
    std::vector<std::string> safe;
    for (const std::string &arg : args) safe.push_back(shown(arg));
    const char *s[4] = {"", "", "", ""};
    for (size_t i = 0; i < safe.size() && i < 4; ++i) s[i] = safe[i].c_str();
    // The texts carry their own conversions; each is given what it reads.
    kit::error(session, kit::ERR_GENERAL, "%s", format_checked(text, {s[0], s[1], s[2], s[3]}).c_str());
    if (safe.size() == 2) kit::catalogue(session, number, {s[0], s[1]});
    else if (safe.size() == 3) kit::catalogue(session, number, {s[0], s[1], s[2]});
    else kit::catalogue(session, number, {s[0], s[1], s[2], s[3]});
    return -1;
}

// The pair test of A against a later entry B, chosen by A's kind.
int quota_exception_pair_test(int session, const exception_entry &A, const exception_entry &B) {
    const char *a = A.a.c_str(), *ae = A.b.c_str(), *am = A.mask.c_str();
    const char *b = B.a.c_str(), *be = B.b.c_str(), *bm = B.mask.c_str();
    switch (A.kind * 10 + B.kind) {
    case 11:
        if (kit::ipv4_host_equal(a, b)) return overlap(session, 191, "%s overlaps with %s", {A.a, B.a});
        return 0;
    case 12:
        if (kit::ipv4_host_in_net(a, b, bm)) {
            kit::error(session, kit::ERR_GENERAL, "%s overlaps with %s", shown(A.a).c_str(), shown(B.a).c_str());
            kit::catalogue(session, 191, {shown(A.a), shown(B.a), B.mask});
            return -1;
        }
        return 0;
    case 13:
        if (kit::ipv4_host_in_range(a, b, be)) return overlap(session, 192, "%s overlaps with %s-%s", {A.a, B.a, B.b});
        return 0;
    case 21:
        if (kit::ipv4_host_in_net(a, b, am)) return overlap(session, 191, "%s overlaps with %s", {A.a, B.a});
        return 0;
    case 22:
        if (kit::ipv4_net_overlap(a, am, b, bm)) return overlap(session, 191, "%s overlaps with %s", {A.a, B.a});
        return 0;
    case 23:
        if (kit::ipv4_range_net_overlap(b, be, a, am))
            return overlap(session, 192, "%s overlaps with %s-%s", {A.a, B.a, B.b});
        return 0;
    case 31:
        if (kit::ipv4_host_in_range(b, a, ae)) return overlap(session, 193, "%s-%s overlaps with %s", {A.a, A.b, B.a});
        return 0;
    case 32:
        if (kit::ipv4_range_net_overlap(a, ae, b, bm))
            return overlap(session, 193, "%s-%s overlaps with %s", {A.a, A.b, B.a});
        return 0;
    case 33:
        if (kit::ipv4_range_overlap(a, ae, b, be))
            return overlap(session, 194, "%s-%s overlaps with %s-%s", {A.a, A.b, B.a, B.b});
        return 0;
    case 44:
        if (kit::ipaddr_equal(a, b) == 0) {
            kit::error(session, kit::ERR_GENERAL, "Duplicate %s exists.", shown(A.a).c_str());
            kit::catalogue(session, 71, {shown(A.a)});
            return -1;
        }
        return 0;
    case 45:
        if (kit::ipaddr_in_net(a, b) == 1) return overlap(session, 191, "%s overlaps with %s", {A.a, B.a});
        return 0;
    case 46:
        if (kit::ipaddr_in_range(a, b, be) == 1)
            return overlap(session, 192, "%s overlaps withs range(%s-%s)", {A.a, B.a, B.b});
        return 0;
    case 54:
        if (kit::ipaddr_in_net(b, a) == 1) return overlap(session, 191, "%s overlaps with %s", {A.a, B.a});
        return 0;
    case 55:
        if (kit::ipnet_pair_overlap(a, b) == 1) return overlap(session, 191, "%s overlaps with %s", {A.a, B.a});
        return 0;
    case 56:
        if (kit::ipaddr_range_overlap_pair(a, b, be) == 1)
            return overlap(session, 192, "%s overlaps withs range(%s-%s)", {A.a, B.a, B.b});
        return 0;
    case 64:
        if (kit::ipaddr_in_range(b, a, ae) == 1)
            return overlap(session, 192, "%s overlaps withs range(%s-%s)", {B.a, A.a, A.b});
        return 0;
    case 65:
        if (kit::ipaddr_range_overlap_pair(b, a, ae) == 1)
            return overlap(session, 192, "%s overlaps withs range(%s-%s)", {B.a, A.a, A.b});
        return 0;
    case 66:
        if (kit::ipaddr_range_overlap(b, be, a, ae) == 1)
            return overlap(session, 194, "range(%s-%s) overlaps withs range(%s-%s)", {B.a, B.b, A.a, A.b});
        return 0;
    case 77:
        if (A.a == B.a) {
            kit::error(session, kit::ERR_GENERAL, "Duplicate %s exists.", shown(A.a).c_str());
            kit::catalogue(session, 71, {shown(A.a)});
            return -1;
        }
        return 0;
    default: return 0;  // another family: never compared
    }
}

// ---- the address span of an entry, to find overlapping pairs by a sort

struct span {
    size_t family;  // 4, 6, or kNamedRanges and up: the IPv6 ranges of one pair of prefix names
    std::array<uint8_t, 16> low{}, high{};
    size_t index;
};

const size_t kNamedRanges = 8;

// An IPv4 text as the pair tests read it: the platform's lenient
// conversion (leading zeros octal, a refused or empty text all ones), so the
// sort never parts what they compare.
uint32_t ipv4_of(const std::string &text) { return ntohl(inet_addr(text.c_str())); }

std::array<uint8_t, 16> bytes4(uint32_t v) {
    std::array<uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (24 - 8 * i));
    return out;
}

bool ipv6_of(const std::string &text, std::array<uint8_t, 16> *out) {
    kit::ipaddr record{};
    if (kit::ipaddr_parse(text.c_str(), &record) != 0 || record.family != 23) return false;
    std::memcpy(out->data(), record.addr, 16);
    return true;
}

// An IPv6 range whose bounds name prefixes ("name|address") meets only the
// ranges that name the same prefixes, by the address parts; its family is
// that pair of names. False for bounds that do not split or read.
bool named_range_of(const exception_entry &e, std::unordered_map<std::string, size_t> &families, span *out) {
    char names[2][64], addresses[2][64];
    const std::string *bounds[2] = {&e.a, &e.b};
    std::string family;
    for (int i = 0; i < 2; ++i) {
        const int named = kit::ipaddr_split_pair(bounds[i]->c_str(), names[i], sizeof names[i], addresses[i],
                                                 sizeof addresses[i]);
        if (named < 0) return false;
        family += std::to_string(named) + names[i];
        family.push_back('\0');
    }
    kit::ipaddr low{}, high{};
    if (kit::ipaddr_parse(addresses[0], &low) != 0 || kit::ipaddr_parse(addresses[1], &high) != 0) return false;
    std::memcpy(out->low.data(), low.addr, 16);
    std::memcpy(out->high.data(), high.addr, 16);
    out->family = kNamedRanges + families.emplace(family, families.size()).first->second;
    return true;
}

// The span of the entry; false when it has none (a domain, an IPv6 text the
// pair tests cannot read).
bool span_of(const exception_entry &e, size_t index, std::unordered_map<std::string, size_t> &families, span *out) {
    out->index = index;
    switch (e.kind) {
    case HOST:
        out->family = 4, out->low = out->high = bytes4(ipv4_of(e.a));
        return true;
    case NETWORK: {
        const uint32_t address = ipv4_of(e.a), mask = ipv4_of(e.mask);
        out->family = 4, out->low = bytes4(address & mask), out->high = bytes4(address | ~mask);
        return true;
    }
    case RANGE:  // the item check has put its start below its end
        out->family = 4, out->low = bytes4(ipv4_of(e.a)), out->high = bytes4(ipv4_of(e.b));
        return true;
    case HOST6:
        if (!ipv6_of(e.a, &out->low)) return false;
        out->family = 6, out->high = out->low;
        return true;
    case NETWORK6: {
        kit::ipaddr record{};
        if (kit::ipnet_parse(e.a.c_str(), &record) != 0 || record.family != 23) return false;
        out->family = 6;
        for (int i = 0; i < 16; ++i) {
            const int bits = std::clamp(int(record.prefix) - 8 * i, 0, 8);
            const uint8_t keep = uint8_t(0xff00 >> bits);
            out->low[i] = record.addr[i] & keep;
            out->high[i] = record.addr[i] | uint8_t(~keep);
        }
        return true;
    }
    case RANGE6:
        if (e.a.find('|') != std::string::npos || e.b.find('|') != std::string::npos)
            return named_range_of(e, families, out);
        if (!ipv6_of(e.a, &out->low) || !ipv6_of(e.b, &out->high)) return false;
        out->family = 6;
        return true;
    default: return false;
    }
}

// The first entry at or after `from` that shares an address with (or names
// the domain of) another entry at or after `from`; nullopt for none. A sort
// on the span start serves: an entry overlaps another when it starts where
// another does, an earlier-sorted span reaches it, or the next one starts
// inside it (the tests' rule, also for a named range running downwards).
std::optional<size_t> first_overlapping(const std::vector<exception_entry> &entries, size_t from) {
    std::vector<span> spans;
    std::unordered_map<std::string, size_t> domains, families;
    std::vector<bool> overlaps(entries.size(), false);
    for (size_t i = from; i < entries.size(); ++i) {
        if (entries[i].kind == DOMAIN) {
            auto [at, fresh] = domains.emplace(entries[i].a, i);
            if (!fresh) overlaps[at->second] = overlaps[i] = true;
            continue;
        }
        span s{};
        if (span_of(entries[i], i, families, &s)) spans.push_back(s);
    }
    std::sort(spans.begin(), spans.end(), [](const span &x, const span &y) {
        if (x.family != y.family) return x.family < y.family;
        return x.low != y.low ? x.low < y.low : x.index < y.index;
    });
    std::array<uint8_t, 16> reach{};  // the furthest end of the earlier spans of the family
    for (size_t p = 0; p < spans.size(); ++p) {
        const bool same_family_before = p > 0 && spans[p - 1].family == spans[p].family;
        if (same_family_before && spans[p - 1].low == spans[p].low)
            overlaps[spans[p - 1].index] = overlaps[spans[p].index] = true;
        if (same_family_before && reach >= spans[p].low) overlaps[spans[p].index] = true;
        if (p + 1 < spans.size() && spans[p + 1].family == spans[p].family && spans[p + 1].low <= spans[p].high)
            overlaps[spans[p].index] = true;
        reach = same_family_before ? std::max(reach, spans[p].high) : spans[p].high;
    }
    for (size_t i = from; i < entries.size(); ++i)
        if (overlaps[i]) return i;
    return std::nullopt;
}

// Entry A against every later entry, each later one checked first.
int quota_exception_pairs_walk(int session, const std::vector<exception_entry> &entries, size_t i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
        if (int r = quota_exception_item_check(session, entries[j])) return r;
        if (int r = quota_exception_pair_test(session, entries[i], entries[j])) return r;
    }
    return 0;
}

// Every entry is sound, and no entry overlaps a later one; the first
// refusal in entry order is the one reported. The first entry is walked
// against all others (which checks each entry on the way); after it, the
// first entry that overlaps anything is found by a sort and only it is
// walked.
int quota_exception_list_check(int session, const std::vector<exception_entry> &entries) {
    if (entries.empty()) return 0;
    if (int r = quota_exception_item_check(session, entries[0])) return r;
    if (int r = quota_exception_pairs_walk(session, entries, 0)) return r;
    size_t from = 1;
    while (from < entries.size()) {
        std::optional<size_t> first = first_overlapping(entries, from);
        if (!first) return 0;
        if (int r = quota_exception_pairs_walk(session, entries, *first)) return r;
        // The tests found no overlap where the spans did: go on after it.
        from = *first + 1;
    }
    return 0;
}

int quota_conf_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "The quota settings check was given no quota settings");
    kit::fragment_record<quota_conf> conf(KIT_BINDING(quota_conf), "quota-conf", xml, session);
    if (conf.status() != 0) return conf.status();
    if ((conf->presence & QUOTA_CONF_HAS_QUOTA_EXCEPTION_LIST) == 0) return 0;
    std::vector<exception_entry> entries;
    for (const Quota_Exception_Type *item :
         kit::items<Quota_Exception_Type>(conf->quota_exception_list._elemList))
        entries.push_back(entry_of(*item));
    return quota_exception_list_check(session, entries);
}

}  // namespace

}  // namespace validators

KIT_REGISTER(quota_rule_list_row, kit::register_validator("quota-rule-list", validators::quota_rule_list_validate))
KIT_REGISTER(quota_action_list_row,
             kit::register_validator("quota-action-list", validators::quota_action_list_validate))
KIT_REGISTER(quota_conf_row, kit::register_validator("quota-conf", validators::quota_conf_validate))

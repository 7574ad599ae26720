// The validator of the mobile VPN with L2TP: distinct phase-1 transforms and
// no branch-office gateway whose mode collides with the service's IKE
// policy, stored and distinct IPsec proposals without GOST, a pool of
// sound entries and size that overlaps neither itself nor the other mobile
// VPN pools, enabled and distinct servers, and L2TP-Users members whose
// servers the service lists.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_l2tp_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/vpn_builders.h"
#include "mgmtapi/validators/vpn/muvpn_validators.h"

namespace validators {

int cidr_split(const char *text, char *buffer, size_t size, int *number) {
    if (text == nullptr || buffer == nullptr || number == nullptr || size == 0) return -1;
    // Clearing the whole buffer first also supplies the terminating zero, since the copy below
    // moves only the address bytes. That works because an address as long as the buffer is
    // refused.
    std::memset(buffer, 0, size);
    const char *slash = std::strchr(text, '/');
    if (slash == nullptr) return -1;
    const size_t length = static_cast<size_t>(slash - text);
    // An address that does not fit is refused, never cut.
    if (length >= size) return -1;
    std::memcpy(buffer, text, length);
    errno = 0;
    long value = std::strtol(slash + 1, nullptr, 0);
    // Clamping keeps a huge number huge. Where long has 64 bits, a plain conversion of 4294967320
    // to a 32-bit int would leave 24 and look like a valid prefix; clamped to INT_MAX, it fails
    // the callers' range test.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    *number = static_cast<int>(value);
    return 0;
}

}  // namespace validators

namespace {

using entry = Virtual_Addr_List_Type_virtual_addr;
const char *const kServiceName = "L2TP";
const char *const kPoolLabel = "Mobile VPN with L2TP virtual IP address pool";
// Leaves room for 215 characters and the terminating zero; cidr_split refuses a longer address.
const size_t kNetworkBuffer = 216;
// The pool holds fewer addresses than this.
const char *const kPoolLimit = "65536";

std::string shown(const char *text) { return kit::message_text(text ? text : ""); }

std::string dotted_mask(int prefix) {
    if (prefix < 0 || prefix > 32) return "";
    uint32_t m = prefix == 0 ? 0 : 0xffffffffu << (32 - prefix);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", m >> 24, (m >> 16) & 255, (m >> 8) & 255, m & 255);
    return text;
}

uint32_t number_of(const char *address) {
    unsigned char raw[4] = {0, 0, 0, 0};
    if (ipv4_pton(address, raw) != 1) return 0;
    return (uint32_t{raw[0]} << 24) | (uint32_t{raw[1]} << 16) | (uint32_t{raw[2]} << 8) | raw[3];
}

// ---- phase 1 --------------------------------------------------------------------

// 0 when the two transforms are equal, 1 when they differ, -1 for a missing one.
int ike_transforms_differ(const Ike_Transform_Type_member *a, const Ike_Transform_Type_member *b) {
    if (a == nullptr || b == nullptr) return -1;
    // An optional field is equal when both transforms lack it, or both have it with the same
    // value. When only one has it they differ, and the stored number of an absent field is not
    // consulted.
    auto optional_differs = [&](uint32_t bit, long x, long y) {
        const bool in_a = (a->presence & bit) != 0, in_b = (b->presence & bit) != 0;
        return in_a != in_b || (in_a && x != y);
    };
    if (optional_differs(IKE_TRANSFORM_TYPE_MEMBER_HAS_TIME_UNIT, a->time_unit, b->time_unit) ||
        optional_differs(IKE_TRANSFORM_TYPE_MEMBER_HAS_ENCRYP_KEY_LEN, a->encryp_key_len, b->encryp_key_len))
        return 1;
    return a->auth_method == b->auth_method && a->dh_group == b->dh_group && a->encryp_algm == b->encryp_algm &&
                   a->auth_algm == b->auth_algm && a->lifetime == b->lifetime && a->life_length == b->life_length
               ? 0
               : 1;
}

// At most eight transforms: compared pairwise.
int transform_duplicate_check(int session, const Ike_Action_Type &action) {
    // Comparing only with later entries looks at each pair once. A result of 0 is the sole one
    // that refuses, so a missing transform, which gives -1, is not taken for a duplicate.
    const auto t = kit::items<Ike_Transform_Type_member>(action.ike_transform._elemList);
    for (size_t i = 0; i < t.size(); ++i)
        for (size_t j = i + 1; j < t.size(); ++j)
            if (ike_transforms_differ(t[i], t[j]) == 0) {
                kit::catalogue(session, 337, {"transforms"});
                return -1;
            }
    return 0;
}

// Looks for a clashing gateway in three steps: main mode with fallback to aggressive, main mode
// with a dynamic peer, then aggressive mode. The first search that finds a gateway settles the
// result, and the later ones are not made. What follows depends on the found gateway's VPN type:
// type 1 is refused in all three steps.
int gateway_mode_conflict_check(int session, const Ike_Policy_Type &policy) {
    if (std::optional<std::string> found = ike_gateway_fallback_conflict(session, &policy)) {
        if (ike_policy_vpn_type(session, found->c_str()) == 1)
            return kit::refuse(session, 353,
                               "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing BOVPN "
                               "gateway, %s, using Main fallback to Aggressive mode with a dynamic peer IP address.",
                               {kit::message_text(*found)});
        return 0;
    }
    if (std::optional<std::string> found = ike_gateway_main_dynamic_conflict(session, &policy)) {
        if (ike_policy_vpn_type(session, found->c_str()) == 1)
            return kit::refuse(session, 351,
                               "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing BOVPN "
                               "gateway, %s, using Main mode with a dynamic peer IP address.",
                               {kit::message_text(*found)});
        return 0;
    }
    if (std::optional<std::string> found = ike_gateway_aggressive_conflict(session, &policy)) {
        const std::string name = kit::message_text(*found), local = shown(kit::text_of(policy.local_cert.local_if)),
                          peer = shown(kit::text_of(policy.peer_addr));
        // In this step type 2 is refused as well, with its own message. Both messages carry the
        // service's own local interface and peer address, as those are what the found gateway
        // collides with. Any other type is accepted.
        switch (ike_policy_vpn_type(session, found->c_str())) {
        case 1:
            return kit::refuse(session, 352,
                               "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing BOVPN "
                               "gateway, %s, using Aggressive mode, Local gateway :%s, remote gateway IP:%s.",
                               {name, local, peer});
        case 2:
            return kit::refuse(session, 354,
                               "Mobile VPN with L2TP using IPSec cannot be enabled when there is an existing MUVPN "
                               "gateway, %s, using Aggressive mode, Local gateway :%s, remote gateway IP:%s.",
                               {name, local, peer});
        default: break;
        }
    }
    return 0;
}

// Without an IKE action there is no phase 1 to check, and the policy is not looked at either. The
// transforms come first because they need only the decoded object, while the gateway check
// consults the session.
int ike_check(int session, const Abs_L2tp_Type &l) {
    if (!(l.presence & ABS_L2TP_TYPE_HAS_IKE_ACTION)) return 0;
    if (transform_duplicate_check(session, l.ike_action) != 0) return -1;
    if ((l.presence & ABS_L2TP_TYPE_HAS_IKE_POLICY) && gateway_mode_conflict_check(session, l.ike_policy) != 0)
        return -1;
    return 0;
}

// ---- IPsec proposals ----------------------------------------------------------------

int ipsec_proposals_check(int session, const Abs_L2tp_Type &l) {
    if (!(l.presence & ABS_L2TP_TYPE_HAS_IPSEC_ACTION)) return 0;
    const Ipsec_Proposal_Ref_Type &refs = l.ipsec_action.ipsec_proposal;
    std::unordered_set<std::string> seen;
    // No more than eight references are read, whatever count the list gives.
    const uint32_t n = std::min<uint32_t>(refs._elemList.n, 8);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = kit::text_of(refs._elemList.elem[i]);
        if (!seen.insert(name).second) {
            kit::catalogue(session, 336, {shown(name)});
            return -1;
        }
        // A repeated name has been refused above, so each name here is new. The test for an empty
        // name comes before the query and reports it like a proposal that is not stored.
        if (*name == '\0' || !kit::exists(session, kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]", name))) {
            kit::catalogue(session, 100, {"IPSec proposal", shown(name)});
            return -1;
        }
        // Looks at every member beneath any child element of the proposal, so one matching
        // algorithm, for encryption or authentication, refuses the whole proposal. It runs after
        // the existence test, since a proposal that is not stored would match nothing here.
        if (kit::exists(session, kit::xpath("/profile/ipsec-proposal-list/ipsec-proposal[name={}]/*/member[encryp-algm=249 "
                                            "or encryp-algm=250 or auth-algm=249 or auth-algm=250]",
                                            name)))
            return kit::refuse(session, 372,
                               "This proposal uses the GOST algorithm. GOST is not supported by Mobile VPN with L2TP. You "
                               "must specify a different proposal.");
    }
    return 0;
}

// ---- the pool ----------------------------------------------------------------------

// An entry's addresses as one interval, for the overlap tests; `valid` is
// false for a range that does not run upwards and a network that does not
// split (neither takes part in a test).
struct interval {
    // Both ends belong to the interval, and they are in the number order that number_of gives.
    // `low` and `high` mean something only when `valid` is true.
    uint32_t low = 0, high = 0;
    bool valid = false;
};

interval interval_of(const entry &e) {
    interval out;
    switch (e.tag) {
    case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR:
        out.low = out.high = number_of(kit::text_of(e.u.host_ip_addr));
        out.valid = true;
        break;
    case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE:
        out.low = number_of(kit::text_of(e.u.range.start_ip_addr));
        out.high = number_of(kit::text_of(e.u.range.end_ip_addr));
        out.valid = out.low < out.high;
        break;
    case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_NETWORK_IP_ADDR: {
        char address[kNetworkBuffer];
        int prefix = 0;
        // An empty mask text stands for a prefix outside 0 to 32. Leaving here keeps the shift
        // below within its bounds and leaves the interval invalid.
        if (validators::cidr_split(kit::text_of(e.u.network_ip_addr), address, sizeof address, &prefix) != 0 ||
            dotted_mask(prefix).empty())
            break;
        const uint32_t mask = prefix == 0 ? 0 : 0xffffffffu << (32 - prefix);
        out.low = number_of(address) & mask;
        out.high = out.low | ~mask;
        out.valid = true;
        break;
    }
    default: break;
    }
    return out;
}

// The entry as messages write it: a host or network as given, a range as
// "start-end".
std::string entry_text(const entry &e) {
    if (e.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE)
        return std::string(kit::text_of(e.u.range.start_ip_addr)) + "-" + kit::text_of(e.u.range.end_ip_addr);
    return e.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR ? kit::text_of(e.u.host_ip_addr)
                                                                         : kit::text_of(e.u.network_ip_addr);
}

// The overlap text of the pair (first, later) by their kinds.
void pool_overlap_text(int session, const entry &a, const entry &b) {
    const entry *host = a.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR ? &a
                        : b.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR ? &b
                                                                                       : nullptr;
    const entry *range = a.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE ? &a
                         : b.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE ? &b
                                                                                  : nullptr;
    const std::string ta = kit::message_text(entry_text(a)), tb = kit::message_text(entry_text(b));
    if (a.tag == b.tag && host != nullptr) {
        kit::error(session, kit::ERR_VALUE, "%s---%s\n", ta.c_str(), tb.c_str());
    } else if (a.tag == b.tag && range != nullptr) {
        kit::error(session, kit::ERR_VALUE, "%s---%s", ta.c_str(), tb.c_str());  // start-end---start-end
    } else if (a.tag == b.tag) {
        kit::error(session, kit::ERR_VALUE, "%s---%s", ta.c_str(), tb.c_str());
    } else if (host != nullptr) {
        // Host first, then the range or network.
        const std::string h = kit::message_text(entry_text(*host)), o = kit::message_text(entry_text(host == &a ? b : a));
        kit::error(session, kit::ERR_VALUE, "%s---%s", h.c_str(), o.c_str());
    } else {
        // Range first, then the network.
        const std::string r = kit::message_text(entry_text(*range)), o = kit::message_text(entry_text(range == &a ? b : a));
        kit::error(session, kit::ERR_VALUE, "%s---%s", r.c_str(), o.c_str());
    }
}

bool intervals_meet(const interval &a, const interval &b) {
    return a.valid && b.valid && a.low <= b.high && b.low <= a.high;
}

// The first entry (in list order) that a later entry overlaps, with the
// first such later entry; -1 when none does. Sorted bounds and a prefix
// maximum over the later entries keep it O(n log n).
std::pair<long, long> first_overlap(const std::vector<interval> &v) {
    const size_t n = v.size();
    // The distinct lower bounds, sorted, become the positions of the tree, so its size follows the
    // number of entries and not the span of the addresses.
    std::vector<uint32_t> lows;
    for (const interval &i : v)
        if (i.valid) lows.push_back(i.low);
    std::sort(lows.begin(), lows.end());
    lows.erase(std::unique(lows.begin(), lows.end()), lows.end());
    // Fenwick tree of the highest end among the inserted entries starting
    // at or below a low bound (+1: 0 is "none").
    std::vector<int64_t> tree(lows.size() + 1, 0);
    // Gives the position of a bound that is known to be in `lows`; the +1 in insert turns it into
    // the tree's index, which starts at 1.
    auto slot = [&](uint32_t low) { return static_cast<size_t>(std::lower_bound(lows.begin(), lows.end(), low) - lows.begin()); };
    auto insert = [&](size_t at, int64_t high) {
        // The expression k & (~k + 1) is the lowest set bit of k. Adding it climbs to the next
        // node that covers this position; best_up_to subtracts it to walk down over a prefix.
        for (size_t k = at + 1; k < tree.size(); k += k & (~k + 1)) tree[k] = std::max(tree[k], high);
    };
    auto best_up_to = [&](size_t count) {
        int64_t best = 0;
        for (size_t k = count; k > 0; k -= k & (~k + 1)) best = std::max(best, tree[k]);
        return best;
    };
    long first = -1;
    // The walk goes backwards, so the tree holds just the entries after r when r is tested.
    // `first` is overwritten on each hit and ends as the smallest index. With 10-20, 30-40 and
    // 15-35, entry 1 meets entry 2, then entry 0 meets it too, and the result is the pair (0, 2).
    for (size_t r = n; r-- > 0;) {
        const interval &i = v[r];
        if (!i.valid) continue;
        // A later entry meets it when it starts at or below its end and
        // ends at or above its start.
        const size_t upto = static_cast<size_t>(std::upper_bound(lows.begin(), lows.end(), i.high) - lows.begin());
        // Both sides carry the same +1 as the stored ends, so an end at address 0 is still
        // distinct from "none". Signed 64-bit values are needed because 0xffffffff plus 1 does not
        // fit in 32 bits.
        if (best_up_to(upto) >= int64_t{i.low} + 1) first = static_cast<long>(r);
        insert(slot(i.low), int64_t{i.high} + 1);
    }
    if (first < 0) return {-1, -1};
    // The tree tells only that some later entry meets this one. A single pass finds which, and it
    // keeps the whole function from comparing every pair.
    for (size_t j = static_cast<size_t>(first) + 1; j < n; ++j)
        if (intervals_meet(v[static_cast<size_t>(first)], v[j])) return {first, static_cast<long>(j)};
    return {-1, -1};
}

// Refuses a multicast host address and a range that runs downwards. A range whose start and end
// are equal passes, and other kinds of entry are not examined here.
int pool_entry_check(int session, const entry &e) {
    if (e.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR && ipv4_is_multicast(kit::text_of(e.u.host_ip_addr)) == 1) {
        kit::catalogue(session, 119, {shown(kit::text_of(e.u.host_ip_addr))});
        return -1;
    }
    if (e.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE &&
        number_of(kit::text_of(e.u.range.end_ip_addr)) < number_of(kit::text_of(e.u.range.start_ip_addr))) {
        kit::catalogue(session, 104, {shown(kit::text_of(e.u.range.start_ip_addr)), shown(kit::text_of(e.u.range.end_ip_addr))});
        return -1;
    }
    return 0;
}

// Counted in 64 bits: a /0 network is 2^32 addresses.
int64_t pool_entry_size(const entry &e) {
    switch (e.tag) {
    case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR: return 1;
    case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE: {
        const int64_t start = number_of(kit::text_of(e.u.range.start_ip_addr)),
                      end = number_of(kit::text_of(e.u.range.end_ip_addr));
        return end < start ? -1 : end - start + 1;
    }
    case VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_NETWORK_IP_ADDR: {
        char address[kNetworkBuffer];
        int prefix = 0;
        if (validators::cidr_split(kit::text_of(e.u.network_ip_addr), address, sizeof address, &prefix) != 0 ||
            prefix < 0 || prefix > 32)
            return -1;
        return int64_t{1} << (32 - prefix);
    }
    default: return 0;
    }
}

// A disabled service may have no pool at all. An enabled one needs a pool of at least 2 and fewer
// than 65536 addresses, with no overlap inside it.
int pool_check(int session, const Abs_L2tp_Type &l) {
    if (l.enabled == 0) return 0;
    if (!(l.presence & ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST)) {
        kit::catalogue(session, 339);
        return -1;
    }
    std::vector<const entry *> entries;
    for (const entry *e : kit::items<entry>(l.virtual_addr_list._elemList)) {
        if (e->tag == 0) break;  // an empty entry ends the pool
        entries.push_back(e);
    }
    std::vector<interval> intervals;
    intervals.reserve(entries.size());
    for (const entry *e : entries) intervals.push_back(interval_of(*e));
    // Worked out for the whole pool before the loop, because the indexes refer to positions in
    // `entries`. With no overlap the first index is -1 and equals no position in the loop.
    const std::pair<long, long> overlap = first_overlap(intervals);

    int result = 0;
    int64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (pool_entry_check(session, *entries[i]) != 0) {
            result = -1;
            break;
        }
        total += pool_entry_size(*entries[i]);
        // The overlap is reported when the loop reaches its earlier entry, so a fault in an entry
        // before that one is reported instead. The later entry of the pair has not yet been
        // through pool_entry_check.
        if (static_cast<long>(i) == overlap.first) {
            const entry &a = *entries[i], &b = *entries[static_cast<size_t>(overlap.second)];
            pool_overlap_text(session, a, b);
            kit::catalogue(session, 131,
                           {kit::message_text(entry_text(a), 215), kit::message_text(entry_text(b), 215)});
            result = -1;
            break;
        }
    }
    // The size tests also run after the loop was left early, on the total reached so far. If the
    // first entry is a multicast host, the total is still 0 and message 339 is recorded after the
    // one for the address.
    if (total < 2) {
        kit::catalogue(session, 339);
        return -1;
    }
    // The limit is kept as text because the message shows it, and it is parsed here for the
    // comparison. A single /16 has exactly 65536 addresses and is refused; a /17 has 32768 and
    // passes.
    if (total >= std::strtoll(kPoolLimit, nullptr, 10)) {
        kit::catalogue(session, 355, {kPoolLimit});
        return -1;
    }
    return result;
}

// `built` is the result of filling `other`, which callers do inside the argument list. `other` is
// a reference, so it is read only in this body, after every argument has been evaluated, whatever
// their order. A non-zero `built` is refused before the list is used.
int overlaps_with(int session, const addr_item_list &pool, int built, const addr_item_list &other, const char *label) {
    if (built != 0) {
        kit::error(session, kit::ERR_GENERAL, "The %s holds an address that cannot be read", label);
        return -1;
    }
    return addr_lists_overlap(session, &pool, &other, addr_item_overlap_report) != 0 ? -1 : 0;
}

// Compares this pool with those of the other mobile VPN kinds: PPTP, IPSec, IKEv2 and SSL in turn.
// It is meant to follow pool_check, which has dealt with overlaps inside the pool. The first
// clash, or the first list that was obtained but cannot be converted, ends it.
int pool_overlap_check(int session, const Abs_L2tp_Type &l) {
    if (l.enabled == 0 || !(l.presence & ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST)) return 0;
    addr_item_list pool;
    if (addr_items_from_host_range_list(session, &l.virtual_addr_list, &pool, kPoolLabel) != 0) {
        kit::error(session, kit::ERR_GENERAL, "The %s holds an address that cannot be read", kPoolLabel);
        return -1;
    }
    {
        // A source that cannot be read (PPTP off, nothing stored) is passed over.
        kit::record<Address_Group_Type> pptp(KIT_BINDING(address_group), "address-group");
        const char *label = "Mobile VPN with PPTP IP address pool";
        addr_item_list items;
        // The three conditions depend on their order: the record must be valid before it is
        // filled, and filled before its addresses are converted. Only the last one can lead to a
        // refusal.
        if (pptp.valid() && pptp_pool_get_if_enabled(session, pptp.get()) == 0 &&
            overlaps_with(session, pool, addr_items_from_dual_stack_list(session, pptp.get(), &items, label), items,
                          label) != 0)
            return -1;
    }
    const struct {
        int ikev2;
        const char *label;
    } muvpn[] = {{0, "Mobile VPN with IPSec virtual IP address pool"}, {1, "Mobile VPN with IKEv2 virtual IP address pool"}};
    // The same source is read twice, with the flag 0 for IPSec and 1 for IKEv2. The record and the
    // item list are made anew each time, so no addresses carry over from one pool to the next.
    for (const auto &m : muvpn) {
        kit::record<Muvpn_Virtual_Address_List_Type> pools(KIT_BINDING(virtual_address_list), "virtual-address-list");
        addr_item_list items;
        if (pools.valid() && muvpn_pool_lists_get(session, pools.get(), m.ikev2) == 0 &&
            overlaps_with(session, pool, addr_items_from_member_list(session, pools.get(), &items, m.label), items,
                          m.label) != 0)
            return -1;
    }
    kit::record<Sslvpn_Type_peer_pool_list> ssl(KIT_BINDING(sslvpn_pool_list), "pool-list");
    const char *label = "Mobile VPN with SSL virtual IP address pool";
    addr_item_list items;
    if (ssl.valid() && sslvpn_pool_list_get(session, ssl.get()) == 0 &&
        overlaps_with(session, pool, addr_items_from_pool_list(session, ssl.get(), &items, label), items, label) != 0)
        return -1;
    return 0;
}

// ---- servers ---------------------------------------------------------------------------

int auth_domains_check(int session, const Abs_L2tp_Type &l) {
    if (!(l.ppp.presence & L2TP_PPP_TYPE_HAS_AUTH_DOMAIN_LIST)) return 0;
    std::unordered_set<std::string> seen;
    for (const mgmt_text *d : kit::items<mgmt_text>(l.ppp.auth_domain_list._elemList)) {
        const char *name = kit::text_of(*d);
        // The duplicate test comes first, so a repeated server is reported as repeated and is not
        // looked up again.
        if (!seen.insert(name).second) {
            kit::catalogue(session, 335, {shown(name)});
            return -1;
        }
        if (auth_server_enabled(session, name) != 0) {
            kit::catalogue(session, 92, {shown(name)});
            return -1;
        }
    }
    return 0;
}

int users_auth_domains_check(int session, const Abs_L2tp_Type &l) {
    // The presence of the list is passed on separately, because an absent list is judged more
    // strictly than a server missing from it: see the test of `listed` in
    // users_group_servers_check.
    return validators::users_group_servers_check(session, "L2TP-Users", l.ppp.auth_domain_list._elemList,
                                     (l.ppp.presence & L2TP_PPP_TYPE_HAS_AUTH_DOMAIN_LIST) != 0, 344);
}

int abs_l2tp_check(int session, const Abs_L2tp_Type &l) {
    // The service's objects are kept under its one fixed name.
    if (std::strcmp(kit::text_of(l.name), kServiceName) != 0) {
        const std::string name = shown(kit::text_of(l.name));
        kit::error(session, kit::ERR_VALUE, "The Mobile VPN with L2TP object must be named 'L2TP', not '%s'.", name.c_str());
        return -1;
    }
    // The checks run in the order written and the first refusal ends them, so an object with
    // several faults reports the earliest. pool_check stands before pool_overlap_check, so that a
    // faulty pool is reported as such before it is compared with others.
    for (int (*check)(int, const Abs_L2tp_Type &) : {ike_check, ipsec_proposals_check, pool_check, pool_overlap_check,
                                                     auth_domains_check, users_auth_domains_check})
        if (check(session, l) != 0) return -1;
    return 0;
}

int abs_l2tp_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr || xml == nullptr || kit::operation(session) == kit::OP_DELETE) return 0;
    kit::fragment_record<Abs_L2tp_Type> l(KIT_BINDING(abs_l2tp), "abs-l2tp", xml, session);
    // Both conditions are needed before the record is used: the decode has to succeed and there
    // has to be an object to read.
    if (l.status() != 0 || l.get() == nullptr)
        return kit::fail(session, "abs-l2tp-list: the Mobile VPN with L2TP object does not decode");
    return abs_l2tp_check(session, *l.get()) != 0 ? -1 : 0;
}

}  // namespace

KIT_REGISTER(abs_l2tp_list_row, kit::register_validator("abs-l2tp-list", abs_l2tp_list_validate));

namespace validators {

int users_group_servers_check(int session, const char *group_name, const mgmt_list &servers, bool listed, int number) {
    // When the group is not stored it has no members to compare, and the check passes. A stored
    // group that does not decode is refused, since its members cannot be known.
    std::optional<std::string> stored = kit::get(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", group_name));
    if (!stored) return 0;
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || group.decode(*stored, session) != 0) {
        kit::error(session, kit::ERR_GENERAL, "The auth group %s does not decode", group_name);
        return -1;
    }
    // The servers are gathered into a set once, so each member of the group costs one lookup.
    std::unordered_set<std::string> named;
    for (const mgmt_text *d : kit::items<mgmt_text>(servers)) named.insert(kit::text_of(*d));
    for (const auto *item : kit::items<Auth_Group_Type_auth_group_item_item>(group->auth_group_item._elemList)) {
        if (item->type == 3) continue;
        // Only the one choice that carries a server name is read; for another the union holds
        // something else, and the name is taken as empty.
        const char *server = item->choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1
                                 ? kit::text_of(item->choice.u.group_1.auth_domain)
                                 : "";
        // With a list given, a member passes if it names no server or one on the list. With none
        // given, nothing passes here, so the first member whose type is not 3 is refused with the
        // caller's message number. If the list holds only S1, a member on S2 is refused and S2 is
        // shown.
        if (listed && (*server == '\0' || named.count(server) != 0)) continue;
        kit::catalogue(session, number, {kit::message_text(server)});
        return -1;
    }
    return 0;
}

}  // namespace validators

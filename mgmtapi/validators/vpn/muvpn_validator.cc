// The validator of the mobile VPN with IPsec and IKEv2: the objects it
// names exist, its resources are listed once, its pool stays clear of the
// other mobile VPN pools, a new object takes no name in use, and the
// built-in IKEv2 object has enabled servers, a certificate identity, and a
// pool that fits its gateway, resources and interfaces.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/validators/vpn/tunnel_checks.h"
#include "mgmtapi/validators/vpn/muvpn_validators.h"

namespace {

// The comparison with this name is exact, including case and spaces. It switches on the rules for
// the built-in object, so a change here must match the name under which the object is stored.
const char *const kIkev2Name = "QV IKEv2 MVPN";
const char *const kIkev2Pool = "Mobile VPN with IKEv2 virtual IP address pool";
const char *const kIpsecPool = "Mobile VPN with IPSec virtual IP address pool";
// true_false: 0 is "true", 1 is "false".
const uint16_t kFalse = 1;

using entry = Muvpn_Virtual_Address_Type;

// A null text becomes an empty string first, so callers can hand over raw record fields. Texts
// from the record go through here or through kit::message_text before they enter a report.
std::string shown(const char *text) { return kit::message_text(text ? text : ""); }

// The presence bit says whether abs_ras_user_group holds anything. Checks that read the pool, the
// servers or the IKE version ask this first or work on lists that may then be empty.
bool has_group(const Abs_Muvpn_Type &m) { return (m.presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP) != 0; }
// This goes by name alone, while is_ikev2 goes by the version inside the user group. The two can
// disagree, for instance for an IKEv2 object under another name, so several checks ask for both.
bool is_ikev2_name(const Abs_Muvpn_Type &m) { return std::strcmp(kit::text_of(m.name), kIkev2Name) == 0; }
bool is_ikev2(const Abs_Muvpn_Type &m) {
    return has_group(m) && (m.abs_ras_user_group.presence & ABS_RAS_USER_GROUP_TYPE_HAS_IKE_VERSION) &&
           m.abs_ras_user_group.ike_version == 2;
}
const char *pool_label(const Abs_Muvpn_Type &m) { return is_ikev2_name(m) ? kIkev2Pool : kIpsecPool; }

std::string dotted_mask(int prefix) {
    if (prefix < 0 || prefix > 32) return "255.255.255.255";
    // Prefix 0 is taken apart because shifting a 32-bit value by 32 is undefined in C++.
    uint32_t m = prefix == 0 ? 0 : 0xffffffffu << (32 - prefix);
    // The longest dotted mask has 15 characters, so 16 bytes leave room for the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", m >> 24, (m >> 16) & 255, (m >> 8) & 255, m & 255);
    return text;
}

// ---- references ------------------------------------------------------------

// The names the object gives of IPsec actions, aliases and servers, each
// against its row's XPath (read from the record: the fragment is not parsed
// a second time).
int refs_check(int session, const Abs_Muvpn_Type &m) {
    // The rows are used by position: 0 for the IPsec action, 1 for aliases and 2 for
    // authentication servers. Reordering them in the table would look names up under the wrong
    // XPath, and fewer than three rows fail the write.
    const ref_check_table *table = ref_check_table_find("abs-muvpn", REF_MUST_EXIST);
    if (table == nullptr || table->row_count < 3) return kit::fail(session, "abs-muvpn-list: no reference rows");
    // An absent or empty name and the literal "Any" refer to no stored object, so they pass with
    // 0. Otherwise the name is put into the row's XPath, and a miss is refused under code 100 with
    // the row's label.
    auto exists = [&](const ref_check_row &row, const char *name) {
        if (name == nullptr || *name == '\0' || std::strcmp(name, "Any") == 0) return 0;
        if (kit::exists(session, kit::xpath(row.format, name))) return 0;
        return kit::refuse(session, 100, "%s '%s' does not exist", {row.label, shown(name)});
    };
    if ((m.presence & ABS_MUVPN_TYPE_HAS_IPSEC_ACTION) && exists(table->rows[0], kit::text_of(m.ipsec_action)) != 0)
        return -1;
    // Only alias resources name another object. The other kinds carry addresses in the item itself
    // and have nothing to look up.
    for (const auto *r : kit::items<Resource_Addr_Type>(m.resource_addr_list._elemList))
        if (r->choice.tag == RESOURCE_ADDR_TYPE_CHOICE_TAG_ALIAS_ADDR &&
            exists(table->rows[1], kit::text_of(r->choice.u.alias_addr)) != 0)
            return -1;
    if (has_group(m)) {
        const Abs_Ras_User_Group_Type &g = m.abs_ras_user_group;
        // The built-in servers are never stored.
        auto server_exists = [&](const char *name) {
            // These two names are compared exactly and skip the lookup, which would otherwise
            // refuse them as missing.
            return std::strcmp(name, "Kelbryn-DB") == 0 || std::strcmp(name, "Norvex") == 0
                       ? 0
                       : exists(table->rows[2], name);
        };
        // The single auth_domain and the members of auth_domain_list are separate fields, and both
        // must resolve. An empty auth_domain passes through the empty-name rule of the lambda
        // above.
        if (server_exists(kit::text_of(g.auth_domain)) != 0) return -1;
        for (const mgmt_text *d : kit::items<mgmt_text>(g.auth_domain_list._elemList))
            if (server_exists(kit::text_of(*d)) != 0) return -1;
    }
    return 0;
}

// ---- resources listed twice ----------------------------------------------------

// The key a resource compares by (kind first); "" for aliases, which are
// not compared.
std::string resource_key(const Resource_Addr_Type &r) {
    const auto &c = r.choice;
    // The kind leads the key, so a host and a network with the same text never count as duplicates
    // of each other.
    const std::string kind(1, static_cast<char>('0' + c.tag));
    ipaddr a{};
    switch (c.tag) {
    // IPv4 resources compare by their text as written, without parsing, so two spellings of one
    // network get different keys.
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR: return kind + kit::text_of(c.u.ip_network_addr);
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP_ADDR: return kind + kit::text_of(c.u.host_ip_addr);
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP6_ADDR:
        // IPv6 hosts compare by their 16 parsed bytes, so "2001:db8::1" and "2001:db8:0::1" give
        // one key. Text that does not parse falls back to itself, and the "v" marks the parsed
        // form.
        if (ipaddr_parse(kit::text_of(c.u.host_ip6_addr), &a) != 0) return kind + kit::text_of(c.u.host_ip6_addr);
        // The length 16 is passed explicitly because address bytes may be zero, and a string built
        // without it would end at the first one.
        return kind + "v" + std::string(reinterpret_cast<const char *>(a.addr), 16);
    case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP6_NETWORK_ADDR:
        // The prefix is applied to the address before the key is built, and its length is part of
        // the key, so 2001:db8::/48 and 2001:db8::/64 stay different although their address bytes
        // agree.
        if (ipnet_parse(kit::text_of(c.u.ip6_network_addr), &a) != 0 || ipaddr_apply_prefix(&a) != 0)
            return kind + kit::text_of(c.u.ip6_network_addr);
        return kind + "v" + std::to_string(a.prefix) + "/" + std::string(reinterpret_cast<const char *>(a.addr), 16);
    default: return "";
    }
}

// The first item (in list order) that a later item of its kind repeats.
int resource_duplicates_check(int session, const Abs_Muvpn_Type &m) {
    const std::vector<Resource_Addr_Type *> items = kit::items<Resource_Addr_Type>(m.resource_addr_list._elemList);
    // The keys run parallel to the items: keys[i] belongs to items[i]. An empty key is stored too,
    // to keep the positions aligned, but it is not counted.
    std::vector<std::string> keys;
    keys.reserve(items.size());
    std::unordered_map<std::string, int> counts;
    for (const Resource_Addr_Type *r : items) {
        keys.push_back(resource_key(*r));
        if (!keys.back().empty()) ++counts[keys.back()];
    }
    // A second pass in list order makes the report independent of the map's order. With keys A, B,
    // B, A the first item, A, is reported, although the repeat of B comes earlier in the list.
    for (size_t i = 0; i < items.size(); ++i) {
        if (keys[i].empty() || counts[keys[i]] < 2) continue;
        const auto &c = items[i]->choice;
        // The IPv4 network wording is the default and the branches below replace it for the other
        // three kinds. Aliases cannot get this far, since their key is empty.
        const char *format = "Duplicate resource network address %s.";
        const char *text = kit::text_of(c.u.ip_network_addr);
        if (c.tag == RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP_ADDR) {
            format = "Duplicate resource IP address %s.";
            text = kit::text_of(c.u.host_ip_addr);
        } else if (c.tag == RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP6_ADDR) {
            format = "Duplicate resource IPv6 host address %s.";
            text = kit::text_of(c.u.host_ip6_addr);
        } else if (c.tag == RESOURCE_ADDR_TYPE_CHOICE_TAG_IP6_NETWORK_ADDR) {
            format = "Duplicate resource IPv6 network address %s.";
            text = kit::text_of(c.u.ip6_network_addr);
        }
        const std::string t = shown(text);
        kit::error(session, kit::ERR_GENERAL, format, t.c_str());
        kit::catalogue(session, 71, {t});
        return -1;
    }
    return 0;
}

// ---- pools of other mobile VPN objects ---------------------------------------------

int entry_tag(const entry &e) { return (e.presence & MUVPN_VIRTUAL_ADDRESS_TYPE_HAS_CHOICE) ? e.choice.tag : 0; }

// An entry as the report writes it.
std::string entry_text(const entry &e) {
    // The choice is a union, so the tag decides which member may be read. An entry without a
    // choice has tag 0 and yields an empty text.
    const auto &u = e.choice.u;
    switch (entry_tag(e)) {
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP_ADDR: return kit::text_of(u.host_ip_addr);
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE:
        return std::string(kit::text_of(u.range.start_ip_addr)) + "-" + kit::text_of(u.range.end_ip_addr);
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK:
        return std::string(kit::text_of(u.network.ip_network_addr)) + "/" + std::to_string(u.network.ip_mask);
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP6_ADDR: return kit::text_of(u.host_ip6_addr);
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE6:
        return std::string(kit::text_of(u.range6.start_ip6_addr)) + "-" + kit::text_of(u.range6.end_ip6_addr);
    case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK6: return kit::text_of(u.network6.ip6_network_addr);
    default: return "";
    }
}

// 1 when the two entries share an address (IPv4 overlaps record their text).
int virtual_address_overlap(int session, const entry &x, const entry &y) {
    // Tags 1 to 3 are the IPv4 host, range and network, and 4 to 6 the same forms for IPv6. The
    // arithmetic on tags below depends on this numbering.
    const int tx = entry_tag(x), ty = entry_tag(y);
    const auto &a = x.choice.u;
    const auto &b = y.choice.u;
    if (tx >= 1 && tx <= 3 && ty >= 1 && ty <= 3) {
        const char *xh = kit::text_of(a.host_ip_addr), *yh = kit::text_of(b.host_ip_addr);
        const char *xs = kit::text_of(a.range.start_ip_addr), *xe = kit::text_of(a.range.end_ip_addr);
        const char *ys = kit::text_of(b.range.start_ip_addr), *ye = kit::text_of(b.range.end_ip_addr);
        const char *xn = kit::text_of(a.network.ip_network_addr), *yn = kit::text_of(b.network.ip_network_addr);
        const int xp = a.network.ip_mask, yp = b.network.ip_mask;
        const std::string xm = dotted_mask(xp), ym = dotted_mask(yp);
        enum { H = 1, R = 2, N = 3 };
        // Multiplying by 4 gives each ordered pair of tags from 1 to 3 its own number: host with
        // range is 1*4+2 = 6, range with host is 2*4+1 = 9. Both orders need a case because the
        // helpers take their arguments in a fixed order.
        switch (tx * 4 + ty) {
        case H * 4 + H:
            if (ipv4_host_equal(xh, yh) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s --- %s\n", shown(xh).c_str(), shown(yh).c_str());
            return 1;
        case H * 4 + R:
            if (ipv4_host_in_range(xh, ys, ye) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s --- %s-%s\n", shown(xh).c_str(), shown(ys).c_str(), shown(ye).c_str());
            return 1;
        case H * 4 + N:
            // The IPv4 helpers take a dotted mask, while the entry stores a prefix length. That is
            // why ym and xm are prepared, and why the report prints yp or xp instead.
            if (ipv4_host_in_net(xh, yn, ym.c_str()) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s---%s/%d", shown(xh).c_str(), shown(yn).c_str(), yp);
            return 1;
        case R * 4 + H:
            if (ipv4_host_in_range(yh, xs, xe) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s -%s----%s\n", shown(xs).c_str(), shown(xe).c_str(), shown(yh).c_str());
            return 1;
        case R * 4 + R:
            if (ipv4_range_overlap(xs, xe, ys, ye) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s -%s--- %s-%s\n", shown(xs).c_str(), shown(xe).c_str(), shown(ys).c_str(),
                       shown(ye).c_str());
            return 1;
        case R * 4 + N:
            if (ipv4_range_net_overlap(xs, xe, yn, ym.c_str()) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s -%s---%s/%d", shown(xs).c_str(), shown(xe).c_str(), shown(yn).c_str(), yp);
            return 1;
        case N * 4 + H:
            if (ipv4_host_in_net(yh, xn, xm.c_str()) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s---%s/%d", shown(yh).c_str(), shown(xn).c_str(), xp);
            return 1;
        case N * 4 + R:
            if (ipv4_range_net_overlap(ys, ye, xn, xm.c_str()) != 1) return 0;
            kit::error(session, kit::ERR_VALUE, "%s-%s---%s/%d", shown(ys).c_str(), shown(ye).c_str(), shown(xn).c_str(), xp);
            return 1;
        case N * 4 + N: {
            // The second entry goes first here, both in the call and in the report, so the
            // recorded text reads y---x, unlike the host and range pairs where x leads.
            if (ipv4_net_overlap(yn, ym.c_str(), xn, xm.c_str()) != 1) return 0;
            const std::string o = shown(yn), t = shown(xn);
            kit::error(session, kit::ERR_VALUE, "%s/%d---%s/%d", o.c_str(), yp, t.c_str(), xp);
            return 1;
        }
        default: return 0;
        }
    }
    // A pair of mixed families, or one in which an entry has no choice, ends here as no overlap.
    // An IPv4 pool therefore never collides with an IPv6 one.
    if (tx < 4 || ty < 4) return 0;
    // IPv6: hosts by value, ranges and networks by their bounds.
    const char *xh = kit::text_of(a.host_ip6_addr), *yh = kit::text_of(b.host_ip6_addr);
    const char *xs = kit::text_of(a.range6.start_ip6_addr), *xe = kit::text_of(a.range6.end_ip6_addr);
    const char *ys = kit::text_of(b.range6.start_ip6_addr), *ye = kit::text_of(b.range6.end_ip6_addr);
    const char *xn = kit::text_of(a.network6.ip6_network_addr), *yn = kit::text_of(b.network6.ip6_network_addr);
    // The factor is 8 because the tags now reach 6 and 4 would no longer keep the pairs apart:
    // 4*4+8 style sums could meet, while 4*8+5 = 37 and 5*8+4 = 44 do not.
    switch (tx * 8 + ty) {
    // ipaddr_equal reports equality with 0, the reverse of ipv4_host_equal above, which reports it
    // with 1.
    case 4 * 8 + 4: return ipaddr_equal(xh, yh) == 0 ? 1 : 0;
    case 4 * 8 + 5: return ipaddr_in_range(xh, ys, ye);
    case 4 * 8 + 6: return ipaddr_in_net(xh, yn);
    case 5 * 8 + 4: return ipaddr_in_range(yh, xs, xe);
    case 5 * 8 + 5: return ipaddr_range_overlap(xs, xe, ys, ye) == 1 ? 1 : 0;
    // ipaddr_range_overlap_pair takes the network first and then the two ends of the range, so
    // this case and its mirror, network with range, both put the network in front.
    case 5 * 8 + 6: return ipaddr_range_overlap_pair(yn, xs, xe) == 1 ? 1 : 0;
    case 6 * 8 + 4: return ipaddr_in_net(yh, xn);
    case 6 * 8 + 5: return ipaddr_range_overlap_pair(xn, ys, ye) == 1 ? 1 : 0;
    case 6 * 8 + 6: return ipnet_pair_overlap(xn, yn) == 1 ? 1 : 0;
    default: return 0;
    }
}

int pool_other_muvpn_check(int session, const Abs_Muvpn_Type &m) {
    std::optional<std::string> stored = kit::get(session, std::string("/profile/abs-muvpn-list"));
    // With no stored list there is no other object to collide with, so the check passes.
    if (!stored) return 0;
    kit::record<Abs_Muvpn_List_Type> list(KIT_BINDING(abs_muvpn_list), "abs-muvpn-list");
    // A stored list that cannot be decoded fails the write, since the pools in it could not be
    // compared.
    if (!list.valid() || list.decode(*stored, session) != 0)
        return kit::fail(session, "abs-muvpn-list: the stored mobile VPN objects do not decode");
    const std::string name = kit::text_of(m.name);
    const std::vector<entry *> mine = kit::items<entry>(m.abs_ras_user_group.virtual_address_list._elemList);
    if (mine.empty()) return 0;
    for (const entry *x : mine) {
        for (const Abs_Muvpn_Type *other : kit::items<Abs_Muvpn_Type>(list->_elemList)) {
            // The object's own stored copy is skipped by name. Without this, an update that keeps
            // its pool would overlap with itself and be refused.
            if (!has_group(*other) || name == kit::text_of(other->name)) continue;
            for (const entry *y : kit::items<entry>(other->abs_ras_user_group.virtual_address_list._elemList)) {
                if (virtual_address_overlap(session, *x, *y) == 0) continue;
                // The first overlap ends the search. Both entries are written out by entry_text,
                // with 127 passed as the limit for the message text, followed by the name of the
                // other object.
                kit::catalogue(session, 184,
                               {kit::message_text(entry_text(*x), 127), kit::message_text(entry_text(*y), 127),
                                shown(kit::text_of(other->name))});
                return -1;
            }
        }
    }
    return 0;
}

// ---- names in use -----------------------------------------------------------------

int name_in_use_check(int session, const Abs_Muvpn_Type &m) {
    const char *name = kit::text_of(m.name);
    // Each XPath is paired with the sentence reported when it finds something. The name fills the
    // {} of the path and the %s of the text, so a new row needs both.
    const struct {
        const char *xpath, *text;
    } uses[] = {{"/profile/interface-list/interface[name={}]", "The name %s has been used by interface"},
                {"/profile/sslvpn-list/sslvpn[name={}]", "The name %s has been used by sslvpn"},
                {"/profile/ipsec-action-list/ipsec-action[name={}]", "The name %s has been used by bovpn tunnel"}};
    for (const auto &u : uses) {
        if (!kit::get_direct(session, kit::xpath(u.xpath, name))) continue;
        const std::string n = shown(name);
        kit::error(session, kit::ERR_VALUE, u.text, n.c_str());
        kit::catalogue(session, 102, {"Muvpn-ipsec", n});
        return -1;
    }
    // Ordinary names are done here. What follows concerns only the built-in name, which may be
    // added only with an IKE policy whose version is present and equal to 2.
    if (!is_ikev2_name(m)) return 0;
    const Ike_Policy_Type &p = m.abs_ike_policy;
    if (!(m.presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY) || !(p.presence & IKE_POLICY_TYPE_HAS_VERSION) || p.version != 2)
        return kit::refuse(session, 592, "QV IKEv2 MVPN is a reserved name for IKEv2. Please use another name");
    // The name IKEv2-Users must be free in four places: as a user group, as an authentication
    // group, and as the user-id or membership-id of a group item. One hit is enough to refuse the
    // new object.
    for (const char *xpath : {"/profile/user-group-list/user-group[name={}]", "/profile/auth-group-list/auth-group[name={}]",
                              "/profile/auth-group-list/auth-group/auth-group-item/item[user-id={}]",
                              "/profile/auth-group-list/auth-group/auth-group-item/item[membership-id={}]"}) {
        if (!kit::exists(session, kit::xpath(xpath, "IKEv2-Users"))) continue;
        kit::error(session, kit::ERR_VALUE, "%s",
                   "Mobile VPN with IKEv2 cannot be enabled due to a configuration conflict. Please rename the existing "
                   "authorized user or group named 'IKEv2-Users' and try again.");
        kit::catalogue(session, 590, {"IKEv2", "IKEv2"});
        return -1;
    }
    return 0;
}

// ---- pools of the other VPNs ----------------------------------------------------------

int pool_items(int session, const Abs_Muvpn_Type &m, addr_item_list &pool) {
    const char *label = pool_label(m);
    // The caller's list is filled from the pool of the object, and the label tells the reader
    // which pool the addresses come from. A failure is recorded here, so callers just return -1.
    if (addr_items_from_member_list(session, &m.abs_ras_user_group.virtual_address_list, &pool, label) != 0) {
        kit::error(session, kit::ERR_GENERAL, "The %s holds an address that cannot be read", label);
        return -1;
    }
    return 0;
}

// built is the return code of the reader that filled other. Callers run that reader inside the
// argument list. This works in whatever order the arguments are evaluated, because other is a
// reference and is read only in this body.
int overlaps_with(int session, const addr_item_list &pool, int built, const addr_item_list &other, const char *label) {
    if (built != 0) {
        kit::error(session, kit::ERR_GENERAL, "The %s holds an address that cannot be read", label);
        return -1;
    }
    return addr_lists_overlap(session, &pool, &other, addr_item_overlap_report) != 0 ? -1 : 0;
}

int pool_other_vpn_check(int session, const Abs_Muvpn_Type &m) {
    addr_item_list pool;
    if (pool_items(session, m, pool) != 0) return -1;
    // The pool is checked by itself first, item by item and then for overlaps among its own items,
    // before it is compared with the pools of other VPN kinds.
    if (addr_items_check(session, &pool) != 0 || addr_list_self_overlap(session, &pool, addr_items_overlap_report) != 0)
        return -1;
    // PPTP counts only while it is enabled. L2TP is always read but compared only when it has an
    // address list, and the SSL pools are read and compared every time.
    if (kit::exists(session, kit::xpath("/profile/system-parameters/pptp[pptp-enabled=1]"))) {
        const char *label = "Mobile VPN with PPTP IP address pool";
        kit::record<Address_Group_Type> pptp(KIT_BINDING(address_group), "address-group");
        if (!pptp.valid() || pptp_pool_get(session, pptp.get()) != 0)
            return kit::fail(session, "The Mobile VPN with PPTP IP address pool cannot be read");
        addr_item_list items;
        if (overlaps_with(session, pool, addr_items_from_dual_stack_list(session, pptp.get(), &items, label), items,
                          label) != 0)
            return -1;
    }
    kit::record<Abs_L2tp_Type> l2tp(KIT_BINDING(abs_l2tp), "abs-l2tp");
    if (!l2tp.valid() || l2tp_pool_get(session, l2tp.get()) != 0)
        return kit::fail(session, "The Mobile VPN with L2TP settings cannot be read");
    if (l2tp->presence & ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST) {
        const char *label = "Mobile VPN with L2TP virtual IP address pool";
        addr_item_list items;
        if (overlaps_with(session, pool, addr_items_from_host_range_list(session, &l2tp->virtual_addr_list, &items, label),
                          items, label) != 0)
            return -1;
    }
    kit::record<Sslvpn_Type_peer_pool_list> ssl(KIT_BINDING(sslvpn_pool_list), "pool-list");
    if (!ssl.valid() || sslvpn_pool_list_get(session, ssl.get()) != 0)
        return kit::fail(session, "The Mobile VPN with SSL settings cannot be read");
    const char *label = "Mobile VPN with SSL virtual IP address pool";
    addr_item_list items;
    // The result for SSL, the last of the three, is also the result of the whole check.
    return overlaps_with(session, pool, addr_items_from_pool_list(session, ssl.get(), &items, label), items, label);
}

// ---- the built-in IKEv2 object ----------------------------------------------------------

int ikev2_auth_servers_check(int session, const Abs_Muvpn_Type &m) {
    if (!is_ikev2_name(m) || !has_group(m)) return 0;
    std::unordered_set<std::string> seen;
    for (const mgmt_text *d : kit::items<mgmt_text>(m.abs_ras_user_group.auth_domain_list._elemList)) {
        if (d->text == nullptr) break;
        // insert returns false in second when the name is already in the set, so a list of A, B, A
        // is refused with code 554 at its third item.
        if (!seen.insert(d->text).second) {
            kit::catalogue(session, 554, {shown(d->text)});
            return -1;
        }
        // Here 0 means the server may be used. Any other result refuses the object with code 92.
        if (auth_server_enabled(session, d->text) != 0) {
            kit::catalogue(session, 92, {shown(d->text)});
            return -1;
        }
    }
    return 0;
}

int ikev2_users_auth_server_check(int session, const Abs_Muvpn_Type &m) {
    if (!is_ikev2_name(m) || !has_group(m)) return 0;
    const Abs_Ras_User_Group_Type &g = m.abs_ras_user_group;
    // The shared check receives the server list, whether the object carries that list at all, and
    // 555 as the code for this kind of VPN.
    return validators::users_group_servers_check(session, "IKEv2-Users", g.auth_domain_list._elemList,
                                     (g.presence & ABS_RAS_USER_GROUP_TYPE_HAS_AUTH_DOMAIN_LIST) != 0, 555);
}

// The generated certificate of the gateway (rsa-id 0), or nullptr.
bool generated_certificate(const Abs_Muvpn_Type &m) {
    // A missing policy or a missing rsa-id counts like rsa-id 0. An object that leaves these out
    // is therefore still held to the identity rule in ikev2_gateway_cert_id_check.
    if (!(m.presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY)) return true;
    const Ike_Policy_Type_local_cert &c = m.abs_ike_policy.local_cert;
    return !(c.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_RSA_ID) || c.rsa_id == 0;
}
// The pointer leads into the object passed in and is valid only as long as that object lives. It
// is nullptr when the policy or the identity is absent, so callers must test it.
const Ike_Policy_Type_local_cert_gen_cert_id *cert_identity(const Abs_Muvpn_Type &m) {
    if (!(m.presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_POLICY)) return nullptr;
    const Ike_Policy_Type_local_cert &c = m.abs_ike_policy.local_cert;
    return (c.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_GEN_CERT_ID) ? &c.gen_cert_id : nullptr;
}

int ikev2_gateway_cert_id_check(int session, const Abs_Muvpn_Type &m) {
    if (!is_ikev2_name(m) || !generated_certificate(m)) return 0;
    const Ike_Policy_Type_local_cert_gen_cert_id *id = cert_identity(m);
    int result = 0;
    if (id == nullptr) {
        kit::catalogue(session, 556);
        result = -1;
    }
    // An identity with no domain name, no IPv4 and no IPv6 address is treated like a missing one.
    // A single entry in any of the three is enough.
    if (id == nullptr || (id->domain_name_list._elemList.count == 0 && id->ip_list.ip.count == 0 &&
                          id->ip_list.ip6.count == 0)) {
        kit::catalogue(session, 556);
        result = -1;
    }
    return result;
}

int ikev2_gateway_resource_overlap_check(int session, const Abs_Muvpn_Type &m) {
    if (!is_ikev2_name(m) || !is_ikev2(m)) return 0;
    addr_item_list pool, gateway, resources;
    if (pool_items(session, m, pool) != 0) return -1;
    // Gateway addresses come from the certificate identity, and only for a generated certificate.
    // Otherwise the gateway list stays empty for the comparisons below.
    const Ike_Policy_Type_local_cert_gen_cert_id *id = cert_identity(m);
    if (id != nullptr && generated_certificate(m) &&
        addr_items_from_gateway_addresses(session, &id->ip_list, &gateway, "Kelbryn gateway address") != 0)
        return kit::fail(session, "A Kelbryn gateway address cannot be read");
    // Resources restrict the tunnel only when not all traffic goes through it. In the other case
    // they are not loaded, and the last comparison runs against an empty list.
    const bool split = m.all_traffic_thru_tunnel == kFalse;
    if (split && addr_items_from_resources(session, &m.resource_addr_list, &resources,
                                           "Mobile VPN with IKEv2 allowed resource") != 0)
        return kit::fail(session, "A Mobile VPN with IKEv2 allowed resource cannot be read");
    // The order is gateway with pool, pool with resources, gateway with resources. The first
    // overlap decides which sentence follows the detailed report, so one failure gives one
    // explanation.
    if (addr_lists_overlap(session, &gateway, &pool, addr_item_overlap_report) != 0) {
        kit::error(session, kit::ERR_VALUE, "%s", "Kelbryn gateway overlaps with IKEv2 virtual IP pool");
        return -1;
    }
    if (split && addr_lists_overlap(session, &pool, &resources, addr_item_overlap_report) != 0) {
        kit::error(session, kit::ERR_VALUE, "%s", "IKEv2 virtual IP pool overlaps with allowed resource");
        return -1;
    }
    if (addr_lists_overlap(session, &gateway, &resources, addr_item_overlap_report) != 0) {
        kit::error(session, kit::ERR_VALUE, "%s", "Kelbryn gateway overlaps with allowed resource");
        return -1;
    }
    return 0;
}

int ikev2_pool_interface_overlap_check(int session, const Abs_Muvpn_Type &m) {
    if (!is_ikev2_name(m) || !is_ikev2(m)) return 0;
    addr_item_list pool, interfaces;
    if (pool_items(session, m, pool) != 0) return -1;
    // An empty interface list has no addresses (the list reader wants one).
    if (kit::exists(session, kit::xpath("/profile/interface-list/interface")) &&
        addr_items_from_interface_list(session, &interfaces, "Kelbryn interface address") != 0)
        return kit::fail(session, "The Kelbryn interface addresses cannot be read");
    // The whole pool is compared with the addresses of the interfaces. The sentence below adds the
    // context to what addr_item_overlap_report has recorded.
    if (addr_lists_overlap(session, &pool, &interfaces, addr_item_overlap_report) != 0) {
        kit::error(session, kit::ERR_VALUE, "%s", "IKEv2 virtual IP pool overlaps with Kelbryn interface address");
        return -1;
    }
    return 0;
}

int ikev2_pool_family_check(int session, const Abs_Muvpn_Type &m) {
    if (!is_ikev2_name(m) || !is_ikev2(m)) return 0;
    bool pool4 = false, pool6 = false;
    for (const entry *e : kit::items<entry>(m.abs_ras_user_group.virtual_address_list._elemList)) {
        const int tag = entry_tag(*e);
        pool4 |= tag >= 1 && tag <= 3;
        pool6 |= tag >= 4 && tag <= 6;
    }
    // A pool without any usable entry has no family to compare and passes.
    if (!pool4 && !pool6) return 0;
    // Both families count as reachable when all traffic goes through the tunnel, so the resource
    // list matters only in the split case.
    bool reach4 = true, reach6 = true;
    if (m.all_traffic_thru_tunnel == kFalse) {
        const std::vector<Resource_Addr_Type *> rs = kit::items<Resource_Addr_Type>(m.resource_addr_list._elemList);
        // An empty resource list gives nothing to compare with, so the check passes instead of
        // calling both families unreachable.
        if (rs.empty()) return 0;
        reach4 = reach6 = false;
        for (const Resource_Addr_Type *r : rs) {
            switch (r->choice.tag) {
            // The addresses behind an alias are not looked up here, so its family is unknown. One
            // alias anywhere in the list therefore lets the object pass.
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_ALIAS_ADDR: return 0;
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR:
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP_ADDR: reach4 = true; break;
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP6_ADDR:
            case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP6_NETWORK_ADDR: reach6 = true; break;
            default: break;
            }
        }
    }
    // One shared family is enough: a pool with IPv4 and IPv6 entries passes with IPv4 resources
    // alone, while a pool of only IPv6 entries is refused with them.
    if ((pool4 && reach4) || (pool6 && reach6)) return 0;
    kit::error(session, kit::ERR_VALUE, "%s", "IKEv2 virtual IP pool address family does not match allowed resources");
    kit::catalogue(session, 77, {"virtual IP pool / allowed resources"});
    return -1;
}

int wins_ipv4_check(int session, const Abs_Muvpn_Type &m) {
    // Either sign of IKEv2 is enough here, the name or the version, whereas the overlap and family
    // checks above want both.
    if (!has_group(m) || !(is_ikev2_name(m) || is_ikev2(m))) return 0;
    const Abs_Ras_User_Group_Type &g = m.abs_ras_user_group;
    if (!(g.presence & ABS_RAS_USER_GROUP_TYPE_HAS_WINS_SERVER_LIST)) return 0;
    const std::vector<mgmt_text *> wins6 = kit::items<mgmt_text>(g.wins_server_list.wins6_server);
    if (wins6.empty()) return 0;
    kit::error(session, kit::ERR_VALUE, "%s", "IPv6 WINS is not supported; WINS requires an IPv4 address");
    // Only the first IPv6 server is quoted. If it has no text, the general words take its place so
    // that the message is not left blank.
    kit::catalogue(session, 77, {kit::has_text(*wins6[0]) ? shown(wins6[0]->text) : std::string("WINS server")});
    return -1;
}

int abs_muvpn_checks(int session, const Abs_Muvpn_Type &m, int kind) {
    // Without a user group there is no pool and there are no servers, and the resource and name
    // checks are skipped along with the rest.
    if (!has_group(m)) return 0;
    if (resource_duplicates_check(session, m) != 0) return -1;
    if (pool_other_muvpn_check(session, m) != 0) {
        // The detail was already recorded by pool_other_muvpn_check. This line adds the general
        // statement after it.
        kit::error(session, kit::ERR_VALUE, "%s", "Virtual address list over laped external\n.");
        return -1;
    }
    // Names are tested only when an object is added. An update keeps a name that was accepted
    // before, and for the built-in object IKEv2-Users may exist by then.
    if (kind == kit::OP_ADD && (m.presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_ACTION) && name_in_use_check(session, m) != 0)
        return -1;
    // The checks run in this order and the first failure stops the run, so the order decides which
    // problem is reported. Each returns 0 when it does not apply, which lets them share one
    // signature and one loop.
    for (int (*check)(int, const Abs_Muvpn_Type &) :
         {pool_other_vpn_check, ikev2_auth_servers_check, ikev2_users_auth_server_check, ikev2_gateway_cert_id_check,
          ikev2_gateway_resource_overlap_check, ikev2_pool_interface_overlap_check, ikev2_pool_family_check,
          wins_ipv4_check})
        if (check(session, m) != 0) return -1;
    return 0;
}

// Phase 1 AES keys no shorter than phase 2 ones (only while the switch is on).
int aes_key_length_check(int session, const Abs_Muvpn_Type &m) {
    if (validators::key_length_check_enabled(session) == 0 || is_ikev2_name(m)) return 0;
    if (!(m.presence & ABS_MUVPN_TYPE_HAS_ABS_IKE_ACTION) || !(m.presence & ABS_MUVPN_TYPE_HAS_ABS_IPSEC_PROPOSAL))
        return 0;
    const auto ike = kit::items<Ike_Transform_Type_member>(m.abs_ike_action.ike_transform._elemList);
    const auto esp = kit::items<Esp_Transform_Type_member>(m.abs_ipsec_proposal.esp_transform._elemList);
    // Only the first transform of each phase is compared. The two phases number AES differently, 7
    // in phase 1 and 12 in phase 2, and any other algorithm on either side ends the check.
    if (ike.empty() || esp.empty() || ike[0]->encryp_algm != 7 || esp[0]->encryp_algm != 12) return 0;
    // Lengths are stored in bytes and reported in bits. Phase 1 with 16 and phase 2 with 32 gives
    // 128 against 256 and is refused, while equal lengths pass.
    const int phase1 = ike[0]->encryp_key_len * 8, phase2 = esp[0]->encryp_key_length * 8;
    if (phase1 >= phase2) return 0;
    return kit::refuse(session, 593,
                       "When both Phase 1 and Phase 2 are configured as AES encryption, the key length of Phase 1 (%d) "
                       "must be no shorter than the key length of Phase 2 (%d)",
                       {phase1, phase2});
}

int abs_muvpn_list_validate(int session, const char *, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    // A delete passes before the fragment is looked at, since it need not carry one.
    if (kind == kit::OP_DELETE) return 0;
    if (xml == nullptr || *xml == '\0')
        return kit::fail(session, "abs-muvpn-list: a mobile VPN object is written with a fragment");
    // The decoded record belongs to m and lives until this function returns. The checks get
    // references into it and must not keep them.
    kit::fragment_record<Abs_Muvpn_Type> m(KIT_BINDING(abs_muvpn), "abs-muvpn", xml, session);
    if (m.status() != 0 || m.get() == nullptr)
        return kit::fail(session, "abs-muvpn-list: the mobile VPN object does not decode");
    // References are checked for whatever operation is left after delete. The deeper checks below
    // run only for add and update.
    if (refs_check(session, *m.get()) != 0) return -1;
    if (kind != kit::OP_ADD && kind != kit::OP_UPDATE) return 0;
    if (abs_muvpn_checks(session, *m.get(), kind) != 0) return -1;
    return aes_key_length_check(session, *m.get()) != 0 ? -1 : 0;
}

}  // namespace

// The validator has internal linkage, so this registration under the list's name is the way it is
// reached from outside.
KIT_REGISTER(abs_muvpn_list_row, kit::register_validator("abs-muvpn-list", abs_muvpn_list_validate));

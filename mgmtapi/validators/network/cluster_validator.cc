// The cluster settings: at most two members with distinct names and
// addresses, cluster and management interfaces apart from one another and
// from the BOVPN virtual interfaces, and interface types and network modes
// the cluster can run with.
#include <arpa/inet.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/validators/network/interface_address_checks.h"
#include "mgmtapi/validators/system/version_checks.h"

namespace validators {

namespace {

using member_t = Cluster_Type_member_list_member;
using item_t = If_Item_List_Type_item;

// The ip-node-type value an interface must have before a member may carry a management IPv6
// address; member_management_check refuses with 389 for any other value, including the 0 that
// management_interface starts with.
enum { IP4_6 = 1 };

// Reports the failure and answers -1 in one step, so a caller can return it directly.
// read_interfaces itself stays silent when decoding fails; its callers bring the status here.
int decode_failure(int session) {
    kit::error(session, kit::ERR_BRIDGE_RECORD, "failed to convert xml string to C structure");
    return -1;
}

bool address_set(const mgmt_text &ip) { return kit::has_text(ip) && std::string(ip.text) != "0.0.0.0"; }

// Host byte order lets prefix_mask's result be applied directly. inet_pton takes only a plain
// dotted quad, so empty text, a name or an address followed by a slash and a length all give
// nullopt.
std::optional<uint32_t> ipv4_value(const char *text) {
    in_addr address{};
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

// Length 24 shifts by 8 and gives 0xffffff00. Lengths of 0 and below are answered before the
// shift, because shifting a 32-bit value by 32 is undefined in C++; lengths above 32 are held to
// the full mask.
uint32_t prefix_mask(int prefix) {
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xffffffffu;
    return 0xffffffffu << (32 - prefix);
}

// Compares parsed values, not text. Text that does not parse is equal to nothing, not even to the
// same text, so callers that need an address present must test for it first.
bool same_address(const char *a, const char *b) {
    std::optional<uint32_t> x = ipv4_value(a), y = ipv4_value(b);
    return x && y && *x == *y;
}

// With hosts whose last octets are 5 and 200 and the rest alike, length 24 says same network,
// while length 25 says different, since the top bit of the last octet then counts. Length 0 puts
// any two addresses that parse together.
bool same_network(const char *a, const char *b, int prefix) {
    std::optional<uint32_t> x = ipv4_value(a), y = ipv4_value(b);
    uint32_t mask = prefix_mask(prefix);
    return x && y && (*x & mask) == (*y & mask);
}

// What validators read, at an XPath built from values.
std::optional<std::string> read(int session, const kit::built_xpath &xpath) {
    // An XPath that could not be built gives the same answer as one that selects nothing, so
    // callers see both as absent.
    if (!xpath) return std::nullopt;
    return kit::get_for_validation(session, *xpath);
}

// An address of a member must not be an end of a BOVPN virtual interface.
int bovpn_address_check(int session, const char *address, const char *label) {
    // Each row pairs the query for one end of the tunnel with the word the message uses for it.
    // The row index is also the first index of kNumbers, so the two tables must keep the same
    // order.
    static const char *const kEnds[2][2] = {
        {"/profile/ike-policy-list/ike-policy[virtual-if/local-ip={}]/name[1]/text()", "local"},
        {"/profile/ike-policy-list/ike-policy[virtual-if/remote-ip={}]/name[1]/text()", "peer"}};
    // Message numbers by end, then by kind of member address: primary, backup, management. A
    // backup cluster address found as the peer end is kNumbers[1][1], which is 415.
    static const int kNumbers[2][3] = {{411, 412, 413}, {414, 415, 416}};
    // The label is matched by its exact text, and anything unrecognised falls to the management
    // column. Rewording a label in bovpn_check without changing it here would pick the wrong
    // message number.
    int which = std::string(label) == "primary cluster" ? 0 : std::string(label) == "backup cluster" ? 1 : 2;
    for (int end = 0; end < 2; ++end) {
        std::optional<std::string> policy = read(session, kit::xpath(kEnds[end][0], address));
        if (!policy) continue;
        std::string shown_address = kit::message_text(address), shown_policy = kit::message_text(*policy);
        // The label and the end are joined in before the call, leaving two %s for the address and
        // the policy name.
        std::string text = std::string("The ") + label + " IP address, %s, is already used as the " + kEnds[end][1] +
                           " IP address of a BOVPN virtual interface, %s. You must use a different address.";
        return kit::refuse(session, kNumbers[end][which], text.c_str(), {shown_address, shown_policy});
    }
    return 0;
}

int bovpn_check(int session, const std::vector<member_t *> &members) {
    for (const member_t *member : members) {
        if (!kit::has_text(member->name)) break;
        // The struct holds references into the member, so it must not outlive this pass of the
        // loop; nothing is copied.
        const struct {
            const mgmt_text &ip;
            const char *label;
        } addresses[] = {{member->ha1_ip, "primary cluster"}, {member->ha2_ip, "backup cluster"},
                         {member->mgmt_ip, "management"}};
        for (const auto &a : addresses)
            if (kit::has_text(a.ip) && bovpn_address_check(session, a.ip.text, a.label) != 0) return -1;
    }
    return 0;
}

// The three pairings of management, primary and backup in cluster_validate share message 441, and
// the order of the two arguments is the order in which they are named.
int same_device(int session, const char *first, const char *second) {
    return kit::refuse(session, 441, "Pairhold %s interface cannot be same with %s interface.", {first, second});
}

// The interfaces an XPath selects, as one list.
int read_interfaces(int session, const kit::built_xpath &xpath, kit::record<Interface_List_Type> &list, bool *found) {
    // The text may hold several interface elements side by side, which have no single root.
    // Wrapping them in an interface-list element below gives the decoder the one root it needs.
    std::optional<std::string> text = read(session, xpath);
    *found = text.has_value();
    // Nothing selected is a success with *found false, and the list stays undecoded. Callers must
    // test the flag before walking the list, and the status before either.
    if (!text) return 0;
    if (!list.valid()) return -1;
    return list.decode("<interface-list>\n" + *text + "\n</interface-list>");
}

// Looks at every interface of the profile, not just those the cluster uses. The three tests run in
// turn and the first to fail ends the check: link aggregation, enabled wireless, then external
// interfaces of a type above 1.
int active_active_check(int session) {
    if (kit::get_for_validation(session, "/profile/interface-list/interface/if-item-list/item/la-if"))
        return kit::refuse(session, 342,
                           "Pairhold active/active mode does not support the link aggregation interface type.");
    bool found = false;
    kit::record<Interface_List_Type> wireless(KIT_BINDING(interface_list), "interface-list");
    if (read_interfaces(session, kit::xpath("/profile/interface-list/interface[if-item-list/item/item-type=7]"), wireless,
                        &found) != 0)
        return decode_failure(session);
    // The query selects by item type alone, so a wireless interface that is present but switched
    // off gets this far; the loop refuses only one whose enable is 1.
    if (found)
        for (const Interface_Type *interface : kit::items<Interface_Type>(wireless->_elemList))
            for (const item_t *item : kit::items<item_t>(interface->if_item_list._elemList))
                if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF && item->choice.u.wireless_if.enable == 1) {
                    kit::catalogue(session, 340);
                    return -1;
                }
    // A second record is used so that this decode does not mix with the wireless one. The found
    // flag is shared, since read_interfaces sets it afresh on each call.
    kit::record<Interface_List_Type> dynamic(KIT_BINDING(interface_list), "interface-list");
    if (read_interfaces(session,
                        kit::xpath("/profile/interface-list/interface[if-item-list/item/*/external-if[external-type > 1]]"),
                        dynamic, &found) != 0)
        return decode_failure(session);
    if (found) {
        // All offending interfaces go into one message, joined with a comma and a space; the
        // separator is added only once names is no longer empty.
        std::string names;
        for (const Interface_Type *interface : kit::items<Interface_Type>(dynamic->_elemList))
            names += (names.empty() ? "" : ", ") + kit::message_text(kit::text_of(interface->name));
        kit::catalogue(session, 443, {names});
        return -1;
    }
    return 0;
}

// What the management interface's item gives: its address, mask, node
// type and IPv6 addresses.
struct management_interface {
    // Stays empty when the item is neither a physical nor a link aggregation interface, and
    // member_management_check then skips the IPv4 comparison.
    std::string ip;
    // The starting -1 is no real prefix length, so an interface whose mask was never read cannot
    // pass for one with mask 0.
    int prefix = -1;
    int node_type = 0;
    std::vector<std::string> ip6;
};

void take_ip6(const Ip6_If_Type &ip6, management_interface &out) {
    // Without the presence bit the list is not read, and out.ip6 keeps whatever it held.
    if (!(ip6.presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST)) return;
    for (const Ip6_If_Type_static_addr6_list_static_addr6 *a :
         kit::items<Ip6_If_Type_static_addr6_list_static_addr6>(ip6.static_addr6_list._elemList))
        out.ip6.push_back(kit::text_of(a->ip6_addr));
}

int read_management_interface(int session, const char *device, management_interface &out) {
    // The inner step matches the device name on the type-specific element and climbs back to its
    // item, which is what gets decoded below. The parentheses make [1] pick the first match of the
    // whole document; without them it would apply under each parent separately.
    std::optional<std::string> text = read(
        session, kit::xpath("(/profile/interface-list/interface/if-item-list/item/*[if-dev-name={}]/..)[1]", device));
    if (!text) {
        kit::error(session, kit::ERR_VALUE, "The Pairhold management interface %s does not exist.",
                   kit::message_text(device).c_str());
        return -1;
    }
    kit::record<item_t> item(KIT_BINDING(if_item), "item");
    if (!item.valid() || item.decode(*text) != 0) return decode_failure(session);
    // The tag says which member of the union is live, so each branch reads only its own. Both fill
    // the same fields, which lets the later checks ignore the kind of interface.
    if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
        const Physical_If_Type &p = item->choice.u.physical_if;
        out.ip = kit::text_of(p.ip);
        out.prefix = p.netmask;
        if (p.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE) out.node_type = p.ip_node_type;
        if (p.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF) take_ip6(p.ip6_if, out);
    } else if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF) {
        const La_If_Type &l = item->choice.u.la_if;
        out.ip = kit::text_of(l.ip);
        out.prefix = l.netmask;
        if (l.presence & LA_IF_TYPE_HAS_IP_NODE_TYPE) out.node_type = l.ip_node_type;
        if (l.presence & LA_IF_TYPE_HAS_IP6_IF) take_ip6(l.ip6_if, out);
    }
    return 0;
}

// The physical interfaces other than the management one, read when the
// first member needs them.
struct other_interfaces {
    kit::record<Interface_List_Type> list{KIT_BINDING(interface_list), "interface-list"};
    // The result of read_interfaces is kept rather than reported at once; member_management_check
    // reports it only after its own address comparisons, so a clash on 391 or 392 is named first.
    int status = 0;
    bool found = false;
};

// Judges one member against the live configuration, while management_addresses_check compares the
// members with each other. The IPv4 parts are skipped for an unset address, but the tests on the
// other interfaces run for every member, even one with IPv6 only.
int member_management_check(int session, const member_t &member, const management_interface &interface,
                            const other_interfaces &others) {
    if (address_set(member.mgmt_ip)) {
        const char *ip = member.mgmt_ip.text;
        if (!interface.ip.empty() && same_address(ip, interface.ip.c_str()) && member.mgmt_netmask == interface.prefix)
            return kit::refuse(session, 391, "Pairhold management IP address could not be the same as the management interface.");
        // The backup address is compared whether or not the backup interface is enabled; an unset
        // one is passed over by address_set.
        const struct {
            const mgmt_text &ip;
            int prefix;
        } cluster_addresses[] = {{member.ha1_ip, member.ha1_netmask}, {member.ha2_ip, member.ha2_netmask}};
        for (const auto &c : cluster_addresses)
            if (address_set(c.ip) && same_address(ip, c.ip.text) && member.mgmt_netmask == c.prefix)
                return kit::refuse(session, 392,
                                   "Pairhold: the Pairhold management interface IP address, %s is already used by "
                                   "Primary/Backup cluster interface",
                                   {kit::message_text(c.ip.text)});
    }
    if (others.status != 0) return decode_failure(session);
    if (!others.found) return kit::fail(session, "The Pairhold check found no physical interface besides the management one.");
    std::vector<Interface_Type *> list = kit::items<Interface_Type>(others.list->_elemList);
    // This pass completes before any address is compared, so the loop below can read if_item_list
    // without testing its presence bit again.
    for (const Interface_Type *other : list)
        if (!(other->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST))
            return kit::fail(session, "The Pairhold check found an interface without items.");
    if (address_set(member.mgmt_ip)) {
        for (const Interface_Type *other : list) {
            std::vector<item_t *> items = kit::items<item_t>(other->if_item_list._elemList);
            // Only the first item of an interface is looked at, and it must be physical, because
            // the physical_if member of the union is read next.
            if (items.empty() || items[0]->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) continue;
            const Physical_If_Type &p = items[0]->choice.u.physical_if;
            if (p.netmask != member.mgmt_netmask) continue;
            if (same_network(member.mgmt_ip.text, kit::text_of(p.ip), p.netmask))
                return kit::refuse(session, 393,
                                   "The Pairhold management IP address %s cannot be on the same subnet of interface %s.",
                                   {kit::message_text(member.mgmt_ip.text), kit::message_text(kit::text_of(other->name))});
        }
    }
    // The interface must run IPv6 before the member's address is compared with the interface's
    // own. A result of 0 from kit::ipnet_identical means a match.
    if (member.presence & CLUSTER_TYPE_MEMBER_LIST_MEMBER_HAS_MGMT_IP6) {
        if (interface.node_type != IP4_6)
            return kit::refuse(session, 389,
                               "You cannot configure management IPv6 address of cluster member, since the interface is "
                               "not enabled IPv6");
        for (const std::string &ip6 : interface.ip6)
            if (kit::ipnet_identical(ip6.c_str(), kit::text_of(member.mgmt_ip6)) == 0)
                return kit::refuse(session, 391,
                                   "Pairhold management IP address could not be the same as the management interface.");
    }
    return 0;
}

// For length 24, last octets 1 and 2 on one network pass, the same address twice gives 367, and
// different third octets give 366. a1, m1 and name1 belong to the first member, which the messages
// name as the one already holding the address.
int cluster_interface_check(int session, const char *label, const mgmt_text &a1, int m1, const mgmt_text &a2, int m2,
                            const mgmt_text &name1) {
    // Must come first: same_address and same_network both answer false for missing text, so an
    // absent address would otherwise be reported as a wrong subnet.
    if (!kit::has_text(a1) || !kit::has_text(a2)) {
        kit::error(session, kit::ERR_VALUE, "A Pairhold member has no address on the %s cluster interface.", label);
        return -1;
    }
    std::string shown = kit::message_text(a1.text);
    // Shared by the two ways of missing the subnet, unequal mask lengths and unequal networks, so
    // both report the same text and number 366. It captures by reference and is used only within
    // this call.
    auto not_same_subnet = [&] {
        kit::error(session, kit::ERR_VALUE,
                   "Pairhold: the %s cluster interface IP address,%s/%d is not on the same subnet used by other member",
                   label, shown.c_str(), m1);
        kit::catalogue(session, 366, {label});
        return -1;
    };
    // Once the lengths are known to be equal, m1 serves as the mask for both addresses in the
    // network test below.
    if (m1 != m2) return not_same_subnet();
    if (same_address(a1.text, a2.text))
        return kit::refuse(session, 367, "Pairhold: the %s cluster interface IP address,%s/%d is already used in member, %s",
                           {label, shown, m1, kit::message_text(kit::text_of(name1))});
    if (!same_network(a1.text, a2.text, m1)) return not_same_subnet();
    return 0;
}

int management_addresses_check(int session, const member_t &m1, const member_t &m2) {
    // A mask other than 0 is what marks a management IPv4 address as configured here; for IPv6 it
    // is the presence bit.
    bool v4[2] = {m1.mgmt_netmask != 0, m2.mgmt_netmask != 0};
    bool v6[2] = {(m1.presence & CLUSTER_TYPE_MEMBER_LIST_MEMBER_HAS_MGMT_IP6) != 0,
                  (m2.presence & CLUSTER_TYPE_MEMBER_LIST_MEMBER_HAS_MGMT_IP6) != 0};
    const member_t *members[2] = {&m1, &m2};
    for (int i = 0; i < 2; ++i)
        if (!v4[i] && !v6[i])
            return kit::refuse(session, 394, "IP address for Pairhold management interface is not defined on member %s.",
                               {kit::message_text(kit::text_of(members[i]->name))});
    const char *const used = "Pairhold: the Pairhold management interface IP address,%s is already used in member, %s";
    std::string name1 = kit::message_text(kit::text_of(m1.name));
    if (m1.mgmt_netmask == m2.mgmt_netmask && address_set(m1.mgmt_ip) && same_address(m1.mgmt_ip.text, kit::text_of(m2.mgmt_ip))) {
        std::string address = kit::message_text(m1.mgmt_ip.text) + "/" + std::to_string(m1.mgmt_netmask);
        return kit::refuse(session, 368, used, {address, name1});
    }
    if (v6[0] && v6[1] && kit::ipnet_identical(kit::text_of(m1.mgmt_ip6), kit::text_of(m2.mgmt_ip6)) == 0)
        return kit::refuse(session, 368, used, {kit::message_text(kit::text_of(m1.mgmt_ip6)), name1});
    // Reached once each member has some address and no duplicates were found. One member with IPv4
    // only and the other with both families is refused: v4 agrees, but v6 does not.
    if (v4[0] != v4[1] || v6[0] != v6[1])
        return kit::refuse(session, 395,
                           "Management IP addresses of all members must be configured with the same types of addresses.");
    return 0;
}

// The interface and the list of other interfaces are read once and shared by all members. Each
// member is checked alone first, then the two are compared.
int member_addresses_check(int session, const Cluster_Type &cluster, const std::vector<member_t *> &members) {
    if (members.empty())
        return kit::fail(session, "An enabled Pairhold configuration needs at least one member.");
    const char *device = cluster.mgmt_dev_name.text;
    management_interface interface;
    if (read_management_interface(session, device, interface) != 0) return -1;
    other_interfaces others;
    if (!others.list.valid()) return -1;
    others.status = read_interfaces(
        session, kit::xpath("/profile/interface-list/interface/if-item-list/item/physical-if[if-dev-name != {}]/../../..", device),
        others.list, &others.found);
    for (const member_t *member : members)
        if (member_management_check(session, *member, interface, others) != 0) return -1;
    // A lone member has no partner to compare with, and the next line would index past the end.
    // cluster_validate has already refused more than two, so the pair covers the whole list.
    if (members.size() == 1) return 0;
    const member_t &m1 = *members[0], &m2 = *members[1];
    if (cluster_interface_check(session, "Primary", m1.ha1_ip, m1.ha1_netmask, m2.ha1_ip, m2.ha1_netmask, m1.name) != 0)
        return -1;
    // The backup addresses are compared only while that interface is enabled, so a cluster without
    // one may leave them empty.
    if (cluster.ha2_enabled != 0 &&
        cluster_interface_check(session, "Backup", m1.ha2_ip, m1.ha2_netmask, m2.ha2_ip, m2.ha2_netmask, m1.name) != 0)
        return -1;
    return management_addresses_check(session, m1, m2);
}

int enabled_cluster_check(int session, const Cluster_Type &cluster, const std::vector<member_t *> &members) {
    const char *device = cluster.mgmt_dev_name.text;
    // Mode 1 bars external types above 1 on every interface; mode 0 bars them only on the
    // management interface.
    if (cluster.mode == 1) {
        if (active_active_check(session) != 0) return -1;
    } else if (cluster.mode == 0 &&
               read(session,
                        kit::xpath("/profile/interface-list/interface/if-item-list/item/*[if-dev-name={}]/external-if[external-type > 1]",
                               device))) {
        kit::catalogue(session, 442);
        return -1;
    }
    if (check_interface_member_in_use(session, device, device) != 0) return -1;
    if (member_addresses_check(session, cluster, members) != 0) return -1;
    // The five parent steps lead from external-if back to the interface element, whose name the
    // message shows.
    std::optional<std::string> autoconf = kit::get_for_validation(
        session,
        "/profile/interface-list/interface/if-item-list/item/*/ip6-if/external-if[autoconf=1 or dhcp6-client or "
        "dhcp6-client-pd][1]/../../../../../name/text()");
    if (autoconf)
        return kit::refuse(session, 508,
                           "You cannot enable Pairhold because interface %s uses IPv6 address autoconfiguration,  DHCPv6 "
                           "client, or DHCPv6 client prefix delegation.",
                           {kit::message_text(*autoconf)});
    return 0;
}

// Runs from cheap tests on the fragment itself to those that read the rest of the profile. Names,
// device clashes and the network mode are judged even for a disabled cluster;
// enabled_cluster_check runs only for an enabled one.
int cluster_validate(int session, const char *, const char *, char *, const char *xml) {
    if (xml == nullptr)
        return kit::fail(session, "cluster_validate: the Pairhold settings cannot be checked without a fragment");
    // The cluster pointer and the member pointers lead into this record, so it has to live until
    // the function returns.
    kit::fragment_record<Cluster_Type> cluster_record(KIT_BINDING(cluster), "cluster", xml);
    if (cluster_record.status() != 0) return decode_failure(session);
    const Cluster_Type *cluster = cluster_record.get();
    const uint32_t devices = CLUSTER_TYPE_HAS_HA1_DEV_NAME | CLUSTER_TYPE_HAS_HA2_DEV_NAME | CLUSTER_TYPE_HAS_MGMT_DEV_NAME;
    // All three device bits must be set, not just one. A fragment lacking any of them is reported
    // as belonging to an incompatible configuration version rather than as a bad value.
    if ((cluster->presence & devices) != devices) {
        config_version_incompatible_report(session);
        return -1;
    }
    std::vector<member_t *> members = kit::items<member_t>(cluster->member_list._elemList);
    if (members.size() > 2) return kit::refuse(session, 388, "Only support two cluster members.");
    std::unordered_set<std::string> names;
    // insert reports false in .second for a name already in the set. A missing name counts as
    // empty text, so two unnamed members are duplicates too.
    for (const member_t *member : members)
        if (!names.insert(kit::text_of(member->name)).second)
            return kit::refuse(session, 71, "Duplicated %s exists.", {kit::message_text(kit::text_of(member->name))});
    if (bovpn_check(session, members) != 0) return -1;
    const std::string ha1 = kit::text_of(cluster->ha1_dev_name), ha2 = kit::text_of(cluster->ha2_dev_name),
                      mgmt = kit::text_of(cluster->mgmt_dev_name);
    // With the backup interface off, its device name is left out of the comparisons, so a leftover
    // name equal to another device does no harm.
    bool backup = cluster->ha2_enabled != 0;
    if (mgmt == ha1) return same_device(session, "management", "primary");
    if (backup && mgmt == ha2) return same_device(session, "management", "backup");
    if (backup && ha1 == ha2) return same_device(session, "primary", "backup");
    if (cluster->enabled != 0 && enabled_cluster_check(session, *cluster, members) != 0) return -1;
    // A result of 2 refuses bridge mode for any cluster, while 1, drop-in mode, refuses only
    // cluster mode 1.
    int mode = drop_in_mode_enabled(session);
    if (mode == 2) return kit::refuse(session, 21, "Bridge mode is not available in a Pairhold configuration.");
    if (mode == 1 && cluster->mode == 1) return kit::refuse(session, 57, "Only A/P mode is allowed in drop-in mode.");
    return 0;
}

}  // namespace

}  // namespace validators

// Ties the function to the "cluster" section name; the unnamed parameters of cluster_validate are
// there to fit the signature the validators share.
KIT_REGISTER(cluster_validator, kit::register_validator("cluster", validators::cluster_validate))

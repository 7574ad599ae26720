// Address items from the configuration: the pools of the remote-access VPNs,
// the builders over generated records, XML entries and interfaces, and the
// zone test of interfaces.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/text_reads.h"

namespace {

// Interface items whose property equals this value contribute no addresses in
// addr_items_from_interface.
const int kExternalProperty = 2;

// A null text reads as empty, so the callers can pass the result straight to strcmp and strchr.
const char *text_of(const mgmt_text &field) { return field.text ? field.text : ""; }

// Builds an unresolved item: the kind and texts are set, the numeric bounds are not. Null pointers
// become empty strings because std::string cannot be assigned from null. An item must go through
// addr_item_resolve before the overlap tests or the range check can use it.
addr_item make(int kind, const char *text, const char *label, const char *end_text = nullptr, int prefix = 0) {
    addr_item item;
    item.kind = kind;
    item.text = text ? text : "";
    item.end_text = end_text ? end_text : "";
    item.prefix = prefix;
    item.label = label ? label : "";
    return item;
}

// Appends the resolved item; on failure the whole list is cleared.
bool add(int session, addr_item item, addr_item_list *list) {
    if (addr_item_resolve_append(session, std::move(item), list) == 0) return true;
    // This drops the items that were in the list before the builder was called as well, so a
    // caller that joins several sources in one list loses them all when one entry does not
    // resolve.
    list->clear();
    return false;
}

// The walk cannot be stopped by the visitor, so callers that may fail keep a flag and return at
// once from the remaining visits. Entry must be the type really stored in the nodes, since the
// cast is unchecked. Nodes without data are skipped.
template <typename Entry, typename Visit>
void each(const mgmt_list &list, Visit visit) {
    for (const mgmt_list_node *node = list.head; node != nullptr; node = node->next)
        if (node->data != nullptr) visit(*static_cast<const Entry *>(node->data));
}

// Decodes a stored object into the record, or leaves it freshly initialised
// when there is none.
int read_into(const std::optional<std::string> &stored, void *record, const kit::binding_ops &ops,
              const char *root_tag) {
    // A missing object is a success with an initialised record, so the return value does not tell
    // "not configured" from "configured but empty".
    if (!stored) return kit::record_init(record, ops.init) == 0 ? 0 : -1;
    return kit::record_decode_into(record, ops, root_tag, *stored) == 0 ? 0 : -1;
}

// "a.b.c.d" as one of the 33 netmasks: its prefix length; 0 for anything else.
int netmask_from_text(const char *text) {
    if (text == nullptr) return 0;
    for (int prefix = 0; prefix <= 32; ++prefix) {
        // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
        uint32_t m = prefix == 0 ? 0u : 0xFFFFFFFFu << (32 - prefix);
        // Four groups of three digits, three dots and the terminator make exactly 16.
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", m >> 24, (m >> 16) & 0xFF, (m >> 8) & 0xFF, m & 0xFF);
        if (std::strcmp(text, dotted) == 0) return prefix;
    }
    return 0;
}

using svc::node_text;

// Any reason other than 1 or 2, including the 0 that stands when the entry has no reason element,
// gives the general wording.
const char *site_exception_label(int reason) {
    if (reason == 2) return "geolocation site exception";
    if (reason == 1) return "botnet site exception";
    return "blocked site exception";
}

// ---- Interfaces ------------------------------------------------------------------

struct if_addresses {
    // Filled from the if-property, the vif-property or the security-zone, depending on the kind of
    // interface.
    int property = 0;
    // This and the pointers below refer into the interface record, so the structure must not
    // outlive the item it was filled from.
    const mgmt_text *ip = nullptr;
    int prefix = 0;
    // Null for a kind that has no secondary list here, such as wireless.
    const Secondary_Ip_List_Type *secondary = nullptr;
    const Ip6_If_Type *ip6 = nullptr;  // when present
};

// Brings the interface kinds that carry addresses into one shape, so the builder needs no switch
// of its own. On false, out is left as it was and must not be used. A new kind of interface yields
// no addresses until it gets a case here.
bool if_addresses_of(const If_Item_List_Type_item &item, if_addresses *out) {
    // The item's type and its choice name the same kind; anything else is not read.
    if (item.choice.tag != item.item_type) return false;
    // A union: only the member named by the tag may be read, which is why the tag is compared with
    // the type first.
    const auto &u = item.choice.u;
    switch (item.item_type) {
    case 1:
        *out = {u.physical_if.if_property, &u.physical_if.ip, u.physical_if.netmask, &u.physical_if.secondary_ip_list,
                (u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF) ? &u.physical_if.ip6_if : nullptr};
        return true;
    case 2:
        *out = {u.vlan_if.vif_property, &u.vlan_if.ip, u.vlan_if.netmask, &u.vlan_if.secondary_ip_list,
                (u.vlan_if.presence & VLAN_IF_TYPE_HAS_IP6_IF) ? &u.vlan_if.ip6_if : nullptr};
        return true;
    // A bridge keeps its zone in security_zone, and it is compared with the same values as the
    // if_property of the other kinds.
    case 6:
        *out = {u.bridge_if.security_zone, &u.bridge_if.ip, u.bridge_if.netmask, &u.bridge_if.secondary_ip_list,
                (u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_IP6_IF) ? &u.bridge_if.ip6_if : nullptr};
        return true;
    // No secondary list and no IPv6 part are read for this kind; the null pointers make the
    // builder skip both steps.
    case 7:
        *out = {u.wireless_if.if_property, &u.wireless_if.ip, u.wireless_if.netmask, nullptr, nullptr};
        return true;
    case 9:
        *out = {u.la_if.if_property, &u.la_if.ip, u.la_if.netmask, &u.la_if.secondary_ip_list,
                (u.la_if.presence & LA_IF_TYPE_HAS_IP6_IF) ? &u.la_if.ip6_if : nullptr};
        return true;
    case 13:
        *out = {u.loopback_if.if_property, &u.loopback_if.ip, u.loopback_if.netmask,
                &u.loopback_if.secondary_ip_list, nullptr};
        return true;
    // Other kinds count as having no addresses, which is not an error.
    default:
        return false;
    }
}

// An address that does not resolve is passed over.
void add_interface_v4(int session, const char *ip, int prefix, addr_item_list *list, const char *label) {
    if (ip == nullptr || *ip == '\0' || std::strcmp(ip, "0.0.0.0") == 0 || prefix == 0) return;
    addr_item_resolve_append(session, make(ADDR_NETWORK, ip, label, nullptr, prefix), list);
}

// There is no prefix parameter because the text carries its own, as in "2001:db8::1/64". An
// address that does not parse leaves the list unchanged, and the interface's other addresses are
// still added.
void add_interface_v6(int session, const char *ip6, addr_item_list *list, const char *label) {
    if (ip6 == nullptr || *ip6 == '\0' || std::strcmp(ip6, "::/0") == 0) return;
    addr_item_resolve_append(session, make(ADDR_NETWORK6, ip6, label), list);
}

int number_of(const std::string &text, int *value) {
    // strtol sets errno on overflow but does not clear it on success, so a stale value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    while (end != nullptr && (*end == ' ' || *end == '\n' || *end == '\t' || *end == '\r')) ++end;
    // Trailing white space was skipped above, so "12\n" gives 12 while "12a" is refused. The
    // limits keep the value within int where long is wider. On failure, value is not written.
    if (errno != 0 || end == text.c_str() || *end != '\0' || number < -100000 || number > 100000) return -1;
    *value = static_cast<int>(number);
    return 0;
}

}  // namespace

// ---- Pool sources ------------------------------------------------------------

int pptp_pool_get(int session, Address_Group_Type *pool) {
    if (pool == nullptr) return -1;
    // When the group is not configured the answer is still 0, with a freshly initialised pool.
    // Only a failed initialisation or decode gives -1 here.
    return read_into(kit::get_direct(session, "/profile/address-group-list/address-group[name='PPTP-Users_pool']"),
                     pool, KIT_BINDING(address_group), "address-group");
}

// The answer is -1 both when PPTP is off and when reading fails, so a caller must take -1 as "no
// pool to consider" and not as proof of an error.
int pptp_pool_get_if_enabled(int session, Address_Group_Type *pool) {
    if (pool == nullptr || !kit::exists(session, "/profile/system-parameters/pptp[pptp-enabled=1]")) return -1;
    return pptp_pool_get(session, pool);
}

int sslvpn_pool_list_get(int session, Sslvpn_Type_peer_pool_list *pools) {
    if (pools == nullptr) return -1;
    // The test for enable=1 is part of the path, so a disabled entry looks like a missing one: 0
    // and an initialised list.
    return read_into(kit::get_direct(session, "/profile/sslvpn-list/sslvpn[enable=1]/peer/pool-list"), pools,
                     KIT_BINDING(sslvpn_pool_list), "pool-list");
}

int l2tp_pool_get(int session, Abs_L2tp_Type *l2tp) {
    if (l2tp == nullptr) return -1;
    // The name and the enabled flag are matched together, so an L2TP entry that is switched off
    // gives 0 and an initialised record, unlike the PPTP variant above, which answers -1.
    return read_into(kit::get(session, "/profile/abs-l2tp-list/abs-l2tp[name='L2TP' and enabled=1]"), l2tp,
                     KIT_BINDING(abs_l2tp), "abs-l2tp");
}

// Collects the virtual address entries of the mobile VPN groups of one sort: ikev2 equal to 1
// takes the IKEv2 groups, any other value takes the rest. Entries are appended to what out already
// holds. After -1, out may hold the entries copied before the failure.
int muvpn_pool_lists_get(int session, Muvpn_Virtual_Address_List_Type *out, int ikev2) {
    if (out == nullptr) return -1;
    std::optional<std::string> stored = kit::get(session, "/profile/abs-muvpn-list");
    // Having no mobile VPN configured is a success that adds nothing.
    if (!stored) return 0;
    kit::record<Abs_Muvpn_List_Type> muvpns(KIT_BINDING(abs_muvpn_list), "abs-muvpn-list");
    if (!muvpns.valid() || muvpns.decode(*stored) != 0) return 0;
    // Shared by both nested walks, which cannot be stopped from inside; the outer visitor checks
    // it to skip the groups that follow a failure.
    bool failed = false;
    each<Abs_Muvpn_Type>(muvpns->_elemList, [&](const Abs_Muvpn_Type &muvpn) {
        // The user group is optional in the record, and its presence bit must be tested before the
        // group is read.
        if (failed || !(muvpn.presence & ABS_MUVPN_TYPE_HAS_ABS_RAS_USER_GROUP)) return;
        const Abs_Ras_User_Group_Type &group = muvpn.abs_ras_user_group;
        if (group.virtual_address_list._elemList.count == 0) return;
        // A group that states no IKE version counts as not IKEv2, so it is returned when ikev2 is
        // 0.
        bool is_ikev2 = (group.presence & ABS_RAS_USER_GROUP_TYPE_HAS_IKE_VERSION) && group.ike_version == 2;
        // Skips the group when its sort differs from the one asked for. With ike_version 2 and
        // ikev2 0 this compares true with false, so the group is passed over.
        if (is_ikev2 != (ikev2 == 1)) return;
        each<Muvpn_Virtual_Address_Type>(group.virtual_address_list._elemList, [&](const Muvpn_Virtual_Address_Type &e) {
            // The entry is copied whole; its texts stay on the binding heap.
            auto *copy = static_cast<Muvpn_Virtual_Address_Type *>(kit::heap_alloc(sizeof e));
            // A failed allocation only sets the flag, because the lambda cannot return from the
            // outer function.
            if (copy == nullptr) {
                failed = true;
                return;
            }
            *copy = e;
            // The append reports success with a positive number, so both zero and a negative value
            // count as failure.
            if (kit::list_append(virtual_address_list_append, out, copy) <= 0) failed = true;
        });
    });
    return failed ? -1 : 0;
}

int muvpn_ikev2_pool_lists_get(int session, Muvpn_Virtual_Address_List_Type *out) {
    return muvpn_pool_lists_get(session, out, 1);
}

// ---- Builders -------------------------------------------------------------

int addr_items_from_dual_stack_list(int session, const Address_Group_Type *group, addr_item_list *list,
                                    const char *label) {
    // Without a list there is nothing to clear; with a list but no group, the next step empties
    // it, so a caller that ignores the -1 does not go on with a partial list.
    if (list == nullptr) return -1;
    if (group == nullptr) {
        list->clear();
        return -1;
    }
    // A group without members is a success, and items already in the list stay.
    if (!(group->presence & ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER)) return 0;
    // Turns false at the first entry that does not resolve; the visitor then ignores the remaining
    // members, so nothing is added to the list that add has just cleared.
    bool ok = true;
    each<Addr_Group_Member_Type_member>(group->addr_group_member._elemList, [&](const Addr_Group_Member_Type_member &m) {
        if (!ok) return;
        const auto &a = m.address;
        const auto &u = a.u;
        // The member's type decides; its address must be the choice that carries it.
        addr_item item = make(ADDR_UNKNOWN, nullptr, label);
        // When type and tag disagree, for example type 1 with a range, the item stays
        // ADDR_UNKNOWN. It is still appended, because the resolver accepts that kind, but it has
        // no interval and the overlap tests ignore it.
        if (m.type == 1 && a.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR)
            item = make(ADDR_HOST, u.host_ip_addr.text, label);
        else if (m.type == 2 && a.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK)
            item = make(ADDR_NETWORK, u.network.ip_network_addr.text, label, nullptr, u.network.ip_mask);
        else if (m.type == 3 && a.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE)
            item = make(ADDR_RANGE, u.range.start_ip_addr.text, label, u.range.end_ip_addr.text);
        else if (m.type == 5 && a.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR)
            item = make(ADDR_HOST6, u.host_ip6_addr.text, label);
        else if (m.type == 6 && a.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK6)
            item = make(ADDR_NETWORK6, u.network6.ip6_network_addr.text, label);
        else if (m.type == 7 && a.tag == ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE6)
            item = make(ADDR_RANGE6, u.range6.start_ip6_addr.text, label, u.range6.end_ip6_addr.text);
        // A bad IPv6 text fails here. A bad dotted IPv4 text does not: the lenient conversion
        // turns it into 255.255.255.255.
        ok = add(session, std::move(item), list);
    });
    return ok ? 0 : -1;
}

// The same contract as the dual-stack builder: a null source or an entry that does not resolve
// empties the list and gives -1. These entries have no separate type field, so the tag alone picks
// the kind.
int addr_items_from_member_list(int session, const Muvpn_Virtual_Address_List_Type *entries, addr_item_list *list,
                                const char *label) {
    if (list == nullptr) return -1;
    if (entries == nullptr) {
        list->clear();
        return -1;
    }
    bool ok = true;
    each<Muvpn_Virtual_Address_Type>(entries->_elemList, [&](const Muvpn_Virtual_Address_Type &e) {
        if (!ok) return;
        // Each case reads just the union member that its tag names; a new choice needs its own
        // case, or its entries end up as ADDR_UNKNOWN.
        const auto &u = e.choice.u;
        addr_item item = make(ADDR_UNKNOWN, nullptr, label);
        switch (e.choice.tag) {
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP_ADDR:
            item = make(ADDR_HOST, u.host_ip_addr.text, label);
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE:
            item = make(ADDR_RANGE, u.range.start_ip_addr.text, label, u.range.end_ip_addr.text);
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK:
            // The prefix travels beside the text here, while the IPv6 network below has it inside
            // the text.
            item = make(ADDR_NETWORK, u.network.ip_network_addr.text, label, nullptr, u.network.ip_mask);
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_HOST_IP6_ADDR:
            item = make(ADDR_HOST6, u.host_ip6_addr.text, label);
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_RANGE6:
            item = make(ADDR_RANGE6, u.range6.start_ip6_addr.text, label, u.range6.end_ip6_addr.text);
            break;
        case MUVPN_VIRTUAL_ADDRESS_TYPE_CHOICE_TAG_NETWORK6:
            item = make(ADDR_NETWORK6, u.network6.ip6_network_addr.text, label);
            break;
        default: break;
        }
        ok = add(session, std::move(item), list);
    });
    return ok ? 0 : -1;
}

int addr_items_from_host_range_list(int session, const Virtual_Addr_List_Type *entries, addr_item_list *list,
                                    const char *label) {
    if (list == nullptr) return -1;
    if (entries == nullptr) {
        list->clear();
        return -1;
    }
    bool ok = true;
    each<Virtual_Addr_List_Type_virtual_addr>(entries->_elemList, [&](const Virtual_Addr_List_Type_virtual_addr &e) {
        if (!ok) return;
        addr_item item = make(ADDR_UNKNOWN, nullptr, label);
        if (e.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_HOST_IP_ADDR)
            item = make(ADDR_HOST, e.u.host_ip_addr.text, label);
        else if (e.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_RANGE)
            item = make(ADDR_RANGE, e.u.range.start_ip_addr.text, label, e.u.range.end_ip_addr.text);
        else if (e.tag == VIRTUAL_ADDR_LIST_TYPE_VIRTUAL_ADDR_TAG_NETWORK_IP_ADDR)
            item = make(ADDR_NETWORK_TEXT, e.u.network_ip_addr.text, label);
        ok = add(session, std::move(item), list);
    });
    return ok ? 0 : -1;
}

int addr_items_from_pool_list(int session, const Sslvpn_Type_peer_pool_list *pools, addr_item_list *list,
                              const char *label) {
    if (list == nullptr) return -1;
    if (pools == nullptr) {
        list->clear();
        return -1;
    }
    bool ok = true;
    // Only networks and ranges are read from these pools, as IPv4 items. The netmask member is
    // used as a prefix length, not as a dotted mask.
    each<Sslvpn_Type_peer_pool_list_pool>(pools->_elemList, [&](const Sslvpn_Type_peer_pool_list_pool &p) {
        if (!ok) return;
        addr_item item = make(ADDR_UNKNOWN, nullptr, label);
        if (p.tag == SSLVPN_TYPE_PEER_POOL_LIST_POOL_TAG_NETWORK)
            item = make(ADDR_NETWORK, p.u.network.network.text, label, nullptr, p.u.network.netmask);
        else if (p.tag == SSLVPN_TYPE_PEER_POOL_LIST_POOL_TAG_RANGE)
            item = make(ADDR_RANGE, p.u.range.start_ip.text, label, p.u.range.end_ip.text);
        ok = add(session, std::move(item), list);
    });
    return ok ? 0 : -1;
}

int addr_items_from_gateway_addresses(int session, const Ike_Policy_Type_local_cert_gen_cert_id_ip_list *ips,
                                      addr_item_list *list, const char *label) {
    if (list == nullptr) return -1;
    if (ips == nullptr) {
        list->clear();
        return -1;
    }
    bool ok = true;
    // Both calls share ok through the capture, so a failure among the IPv4 texts also stops the
    // IPv6 ones. Empty texts are passed over without an error.
    auto hosts = [&](const mgmt_list &texts, int kind) {
        each<mgmt_text>(texts, [&](const mgmt_text &t) {
            if (ok && t.text != nullptr && *t.text != '\0') ok = add(session, make(kind, t.text, label), list);
        });
    };
    // The order of the two calls fixes the order of the items, and with it which pair the list
    // tests report first.
    hosts(ips->ip, ADDR_HOST);
    hosts(ips->ip6, ADDR_HOST6);
    return ok ? 0 : -1;
}

int addr_items_from_resources(int session, const Resource_Addr_List_Type *resources, addr_item_list *list,
                              const char *label) {
    if (list == nullptr) return -1;
    if (resources == nullptr) {
        list->clear();
        return -1;
    }
    bool ok = true;
    each<Resource_Addr_Type>(resources->_elemList, [&](const Resource_Addr_Type &r) {
        if (!ok) return;
        const auto &u = r.choice.u;
        switch (r.choice.tag) {
        case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR:
        case RESOURCE_ADDR_TYPE_CHOICE_TAG_IP6_NETWORK_ADDR: {
            // A null text becomes empty here. It then matches neither whole-space form, is taken
            // as ADDR_NETWORK_TEXT, fails to split and so fails the whole call.
            const char *network = text_of(r.choice.tag == RESOURCE_ADDR_TYPE_CHOICE_TAG_IP_NETWORK_ADDR
                ? u.ip_network_addr
                : u.ip6_network_addr);
            // The whole address space restricts nothing.
            if (std::strcmp(network, "0.0.0.0/0") == 0 || std::strcmp(network, "::/0") == 0) return;
            // A colon decides as well as the tag: "2001:db8::/32" stored under the IPv4 choice
            // still becomes ADDR_NETWORK6, since it could not be resolved as a dotted network.
            int kind = (r.choice.tag == RESOURCE_ADDR_TYPE_CHOICE_TAG_IP6_NETWORK_ADDR ||
                std::strchr(network, ':') != nullptr) ? ADDR_NETWORK6 : ADDR_NETWORK_TEXT;
            ok = add(session, make(kind, network, label), list);
            return;
        }
        case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP_ADDR: ok = add(session, make(ADDR_HOST, u.host_ip_addr.text,
            label), list); return;
        case RESOURCE_ADDR_TYPE_CHOICE_TAG_HOST_IP6_ADDR:
            ok = add(session, make(ADDR_HOST6, u.host_ip6_addr.text, label), list);
            return;
        // Other resource choices are left out of the list, whereas the builders above append an
        // ADDR_UNKNOWN item for what they do not know.
        default: return;
        }
    });
    return ok ? 0 : -1;
}

// Reads one entry into an unresolved item. The child elements may come in any order, so the text,
// mask, end and reason are collected independently, and resolving is left to the caller. A null
// node gives an ADDR_UNKNOWN item.
addr_item addr_item_from_xml_node(xmlNodePtr node, int reason_flag, const char *label) {
    addr_item item = make(ADDR_UNKNOWN, nullptr, label);
    int reason = 0;
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next) {
        // White space between elements shows up as text nodes, which must not be read as values.
        if (child->type != XML_ELEMENT_NODE || child->name == nullptr) continue;
        std::string value = node_text(child);
        if (value.empty()) continue;
        const char *name = reinterpret_cast<const char *>(child->name);
        // The element name alone decides the kind. If an entry holds several of these elements,
        // the last one in document order sets both kind and text.
        struct {
            const char *element;
            int kind;  // 0: the end text
        } const starts[] = {{"ip-network-addr", ADDR_NETWORK}, {"host-ip-addr", ADDR_HOST},
                            {"start-ip-addr", ADDR_RANGE},     {"ip6-network-addr", ADDR_NETWORK6},
                            {"host-ip6-addr", ADDR_HOST6},     {"start-ip6-addr", ADDR_RANGE6},
                            {"domain", ADDR_DOMAIN},           {"alias", ADDR_ALIAS}};
        bool known = false;
        for (const auto &s : starts) {
            if (std::strcmp(name, s.element) == 0) {
                item.kind = s.kind;
                item.text = value;
                known = true;
            }
        }
        if (known) continue;
        if (std::strcmp(name, "ip-mask") == 0)
            item.prefix = netmask_from_text(value.c_str());
        else if (std::strcmp(name, "end-ip-addr") == 0 || std::strcmp(name, "end-ip6-addr") == 0)
            item.end_text = value;
        else if (std::strcmp(name, "reason") == 0)
            reason = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    }
    // Done after the loop because the reason may follow the address. A label from the caller wins
    // over the one derived from the reason.
    if (item.label.empty() && reason_flag) item.label = site_exception_label(reason);
    return item;
}

// Resolves and appends an item for each node that xpath selects. Unlike the builders over records,
// a failure does not clear the list: items added before the bad entry stay, so the caller must
// look at the answer before using it.
int addr_items_from_xml(int session, const char *fragment, int reason_flag, const char *xpath,
                        addr_item_list *list, const char *label) {
    if (fragment == nullptr || xpath == nullptr || list == nullptr) return -1;
    kit::parsed_doc doc = kit::parse(fragment);
    if (!doc) return -1;
    // No matching node is a success that adds nothing. The nodes belong to doc, but the items copy
    // their texts, so the list remains valid after the document is released.
    kit::selection nodes(doc.get(), xpath);
    for (int i = 0; i < nodes.size(); ++i)
        if (addr_item_resolve_append(session, addr_item_from_xml_node(nodes[i], reason_flag, label), list) != 0)
            return -1;
    return 0;
}

int addr_items_from_xml_sites(int session, const char *fragment, const char *xpath, addr_item_list *list,
                              const char *label) {
    // With the flag at 0 the reason element has no effect, and items keep the given label even if
    // it is empty.
    return addr_items_from_xml(session, fragment, 0, xpath, list, label);
}

int addr_items_from_fragment(int session, const char *fragment, const char *xpath, addr_item_list *list,
                             const char *label) {
    // With the flag at 1, an empty label is replaced by the wording for the entry's reason.
    return addr_items_from_xml(session, fragment, 1, xpath, list, label);
}

int addr_items_from_interface(int session, const Interface_Type *interface, addr_item_list *list,
                              const char *label) {
    if (list == nullptr) return -1;
    // A missing interface or one without items is not an error here, unlike a null source in the
    // other builders.
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return 0;
    each<If_Item_List_Type_item>(interface->if_item_list._elemList, [&](const If_Item_List_Type_item &item) {
        if_addresses a;
        // External interfaces and kinds without addresses are both skipped, before any pointer in
        // the structure is used.
        if (!if_addresses_of(item, &a) || a.property == kExternalProperty) return;
        // The primary address goes first, then the secondary ones, then the static IPv6 ones; all
        // get the same label.
        add_interface_v4(session, a.ip->text, a.prefix, list, label);
        if (a.secondary != nullptr)
            each<Secondary_Ip_List_Type_secondary_ip>(a.secondary->_elemList,
                                                      [&](const Secondary_Ip_List_Type_secondary_ip &s) {
                                                          add_interface_v4(session, s.ip.text, s.netmask, list, label);
                                                      });
        if (a.ip6 != nullptr)
            each<Ip6_If_Type_static_addr6_list_static_addr6>(
                a.ip6->static_addr6_list._elemList,
                [&](const Ip6_If_Type_static_addr6_list_static_addr6 &s) {
                    add_interface_v6(session, s.ip6_addr.text, list, label);
                });
    });
    return 0;
}

int addr_items_from_interface_list(int session, addr_item_list *list, const char *label) {
    if (list == nullptr) return -1;
    std::optional<std::string> stored = kit::get(session, "/profile/interface-list");
    // A missing interface list is treated as a failure with a message, not as an empty list.
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "Failed to get interface-list for IKEv2 VIP overlap check");
        return -1;
    }
    kit::record<Interface_List_Type> interfaces(KIT_BINDING(interface_list), "interface-list");
    // The binding's own status is passed back to the caller, so a failure may be a value other
    // than -1; test for non-zero.
    int status = interfaces.valid() ? interfaces.decode(*stored, session) : MGMT_BIND_NO_MEMORY;
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to decode interface-list for IKEv2 VIP overlap");
        return status;
    }
    int answer = 0;
    each<Interface_Type>(interfaces->_elemList, [&](const Interface_Type &interface) {
        // The first non-zero answer is kept and the interfaces after it are skipped.
        if (answer == 0) answer = addr_items_from_interface(session, &interface, list, label);
    });
    return answer;
}

// ---- Other ---------------------------------------------------------------------

int interface_zone_check(int session, const char *interface_name, const char *feature) {
    const char *name = interface_name ? interface_name : "";
    const char *what = feature ? feature : "";
    // The first item's property answers, not the texts of every item run together.
    const char *const sources[] = {
        "(/profile/interface-list/interface[name={}]/if-item-list/item/*/if-property)[1]/text()",
        "(/profile/interface-list/interface[name={}]/if-item-list/item/vlan-if/vif-property)[1]/text()",
        "(/profile/interface-list/interface[name={}]/if-item-list/item/bridge-if/security-zone)[1]/text()",
    };
    // Stays at -1 when nothing is found or the text is not a number, which leads to the refusal
    // below.
    int property = -1;
    if (interface_name != nullptr) {
        // The sources are tried in order, and the first that yields a text decides, even if that
        // text is not a number. They cover the three fields that if_addresses_of reads its
        // property from.
        for (const char *source : sources) {
            kit::built_xpath xpath = kit::xpath(source, name);
            // A path that cannot be built ends the search, and the interface is refused.
            if (!xpath) break;
            if (std::optional<std::string> text = kit::get(session, *xpath)) {
                if (number_of(*text, &property) != 0) property = -1;
                break;
            }
        }
    }
    // Any other property is refused, including 2, the value that addr_items_from_interface skips
    // as external.
    if (property == 1 || property == 3 || property == 8) return 0;
    kit::error(session, kit::ERR_VALUE,
               "You cannot enable %s on the %s interface because the interface must be configured as Trusted, "
               "Custom, or Optional.",
               what, name);
    kit::catalogue(session, 523, {what, name});
    return -1;
}

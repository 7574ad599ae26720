#include "mgmtapi/hooks/network/interface_upkeep.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/bindings/ddns_service_list.h"
#include "mgmtapi/bindings/ip6_prefix_list.h"
#include "mgmtapi/bindings/load_balance_list.h"
#include "mgmtapi/bindings/monitord.h"
#include "mgmtapi/bindings/multi_wan.h"
#include "mgmtapi/bindings/network_discovery.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/bindings/static_arp_list.h"
#include "mgmtapi/hooks/vpn/sslvpn_local_routes.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/active_externals.h"

namespace hooks {

const char *const kMultiWanInterfaces =
    "/profile/interface-list/interface[(if-item-list/item/physical-if/if-property=2 and "
    "if-item-list/item/physical-if/enabled=1) or if-item-list/item/vlan-if/vif-property=2 or "
    "(if-item-list/item/la-if/if-property=2 and if-item-list/item/la-if/enabled=1) or "
    "if-item-list/item/secondary-pppoe-if or if-item-list/item/modem='modem0']";

namespace {

using kit::has_text;
using kit::items;
using kit::set_copy;
using kit::text_of;

const char *const kMultiWan = "/profile/system-parameters/multi-wan";
const char *const kLbig = "/profile/load-balance-list/load-balance[name='LBIG']";
const char *const kSslVpn = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";
const char *const kCluster = "/profile/system-parameters/cluster";
const char *const kStaticArp = "/profile/system-parameters/static-arp-list";
const char *const kPrefixList = "/profile/system-parameters/ip6-prefix-list";
const char *const kMonitord = "/profile/system-parameters/monitord";
const char *const kDdns = "/profile/system-parameters/ddns-service-list";
const char *const kDiscovery = "/profile/system-parameters/network-discovery";


enum { ROLE_EXTERNAL = 2 };
enum { STICKY_TIMER = 180, ALGORITHM_ROUND_ROBIN = 2 };
enum { CLUSTER_MONITOR_DEVICES = 48 };

int failed(int session, int error_class, const char *text) {
    kit::error(session, error_class, "%s", text);
    return -1;
}

// An XPath that cannot be built (a value with a NUL byte) fails the write
// that wanted it.
bool built(int session, const kit::built_xpath &xpath) {
    if (xpath) return true;
    kit::error(session, kit::ERR_ARGUMENT, "Invalid name in an XPath.");
    return false;
}

void list_unlink(mgmt_list &list, mgmt_list_node *node) {
    (node->prev ? node->prev->next : list.head) = node->next;
    (node->next ? node->next->prev : list.tail) = node->prev;
    --list.count;
}

// Unlinks every item `matches` selects; the count removed.
template <typename T, typename F>
int list_remove_if(mgmt_list &list, F matches) {
    int removed = 0;
    for (mgmt_list_node *node = list.head; node != nullptr;) {
        mgmt_list_node *next = node->next;
        if (node->data != nullptr && matches(static_cast<T *>(node->data))) {
            list_unlink(list, node);
            ++removed;
        }
        node = next;
    }
    return removed;
}

bool text_equal(const mgmt_text &field, const char *text) {
    return field.text != nullptr && text != nullptr && std::strcmp(field.text, text) == 0;
}

const If_Item_List_Type_item *first_item(const Interface_Type *interface) {
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return nullptr;
    const mgmt_list_node *head = interface->if_item_list._elemList.head;
    return head ? static_cast<const If_Item_List_Type_item *>(head->data) : nullptr;
}

// The device name an item carries, or nullptr.
const char *item_device_name(const If_Item_List_Type_item *item) {
    if (item == nullptr) return nullptr;
    const If_Item_Choice_Type &c = item->choice;
    const mgmt_text *name = nullptr;
    switch (c.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        if (c.u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_IF_DEV_NAME) name = &c.u.physical_if.if_dev_name;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        if (c.u.vlan_if.presence & VLAN_IF_TYPE_HAS_IF_DEV_NAME) name = &c.u.vlan_if.if_dev_name;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        if (c.u.bridge_if.presence & BRIDGE_IF_TYPE_HAS_IF_DEV_NAME) name = &c.u.bridge_if.if_dev_name;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF:
        if (c.u.wireless_if.presence & WIRELESS_IF_TYPE_HAS_IF_DEV_NAME) name = &c.u.wireless_if.if_dev_name;
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: name = &c.u.la_if.if_dev_name; break;
    case IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF: name = &c.u.secondary_pppoe_if.if_dev_name; break;
    case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF:
        if (c.u.loopback_if.presence & LOOPBACK_IF_TYPE_HAS_IF_DEV_NAME) name = &c.u.loopback_if.if_dev_name;
        break;
    default: break;
    }
    return name != nullptr && has_text(*name) ? name->text : nullptr;
}

// ---- Load-balance group "LBIG" ----------------------------------------------------

int lbig_delete(int session) {
    if (!kit::exists(session, kLbig)) return 0;
    return kit::remove(session, kLbig);
}

// The gateway an item contributes: true with its address (or "") when the
// item is an active external one or the modem.
bool item_gateway(const If_Item_List_Type_item *item, const char **gateway) {
    const If_Item_Choice_Type &c = item->choice;
    const mgmt_text *address = nullptr;
    if (item->item_type == 1 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
        const Physical_If_Type &p = c.u.physical_if;
        if (p.if_property != ROLE_EXTERNAL || p.enabled == 0) return false;
        if (p.presence & PHYSICAL_IF_TYPE_HAS_DEFAULT_GATEWAY) address = &p.default_gateway;
    } else if (item->item_type == 2 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF) {
        const Vlan_If_Type &v = c.u.vlan_if;
        if (v.vif_property != ROLE_EXTERNAL) return false;
        if (v.presence & VLAN_IF_TYPE_HAS_DEFAULT_GATEWAY) address = &v.default_gateway;
    } else if (item->item_type == 9 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF) {
        const La_If_Type &l = c.u.la_if;
        if (l.if_property != ROLE_EXTERNAL || l.enabled == 0) return false;
        if (l.presence & LA_IF_TYPE_HAS_DEFAULT_GATEWAY) address = &l.default_gateway;
    } else if (c.tag != IF_ITEM_CHOICE_TYPE_TAG_MODEM) {
        // Secondary PPPoE links balance through their primary interface.
        return false;
    }
    *gateway = address != nullptr ? text_of(*address) : "";
    return true;
}

int lbig_rebuild(int session) {
    std::optional<std::string> algorithm = svc::stored_text(std::string(kMultiWan) + "/algorithm/text()");
    long long value = 0;
    if (!algorithm || !svc::whole_number(*algorithm, &value))
        return failed(session, kit::ERR_GENERAL, "Failed to get algorithm of multi-wan");
    std::optional<std::string> read = kit::get(session, kMultiWanInterfaces);
    if (!read) return failed(session, kit::ERR_GENERAL, "Failed to update load-balance gateway list");
    kit::record<Interface_List_Type> interfaces(KIT_BINDING(interface_list), "interface-list");
    if (!interfaces.valid() || interfaces.decode("<interface-list>" + *read + "</interface-list>") != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure");
        return failed(session, kit::ERR_GENERAL, "Failed to update load-balance gateway list");
    }
    kit::record<Load_Balance_Type> group(KIT_BINDING(load_balance), "load-balance");
    if (!group.valid() || !set_copy(group->name, "LBIG"))
        return failed(session, kit::ERR_NOMEM, "Failed to convert load-balance to xml string");
    group->property = 0;
    group->presence |= LOAD_BALANCE_TYPE_HAS_PROPERTY;
    group->algorithm = static_cast<int32_t>(value);
    for (const Interface_Type *interface : items<Interface_Type>(interfaces->_elemList)) {
        if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) continue;
        for (const If_Item_List_Type_item *item : items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
            const char *address = nullptr;
            if (!item_gateway(item, &address)) continue;
            auto *gateway =
                kit::item_new<Load_Balance_Type_gateway_list_gateway>(Load_Balance_Type_gateway_list_gateway_init);
            if (gateway == nullptr || !set_copy(gateway->if_name, text_of(interface->name)) ||
                !set_copy(gateway->ip, address) ||
                kit::item_append(Load_Balance_Type_gateway_list_append, &group->gateway_list, gateway) <= 0)
                return failed(session, kit::ERR_NOMEM, "Failed to update load-balance gateway list");
            gateway->presence |= LOAD_BALANCE_TYPE_GATEWAY_LIST_GATEWAY_HAS_IP;
        }
    }
    // A group holds at least one gateway: with none to balance over there is
    // no group (secondary PPPoE links alone add none).
    if (group->gateway_list._elemList.count == 0) return lbig_delete(session);
    std::optional<std::string> xml = group.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert load-balance to xml string");
    return kit::update_or_add(session, kLbig, *xml);
}

int lbig_gateway_remove(int session, const char *name) {
    if (name == nullptr) return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    kit::built_xpath holding =
        kit::xpath("/profile/load-balance-list/load-balance[name='LBIG' and gateway-list/gateway/if-name={}]", name);
    if (!built(session, holding)) return -1;
    std::optional<std::string> stored = kit::get_direct(session, holding);
    if (!stored) return 0;
    kit::record<Load_Balance_Type> group(KIT_BINDING(load_balance), "load-balance");
    if (!group.valid() || group.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert load balance");
    // Every gateway of the interface goes: an interface may have several items.
    list_remove_if<Load_Balance_Type_gateway_list_gateway>(
        group->gateway_list._elemList,
        [&](const Load_Balance_Type_gateway_list_gateway *gateway) { return text_equal(gateway->if_name, name); });
    if (group->gateway_list._elemList.count == 0) return lbig_delete(session);
    std::optional<std::string> xml = group.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert monitord to xml string");
    return kit::update_or_add(session, kLbig, *xml);
}

// ---- IPv6 prefixes --------------------------------------------------------------

int ip6_prefix_add(int session, const char *device) {
    const std::string prefix_name = std::string(device) + "_prefix";
    kit::built_xpath stored = kit::xpath("/profile/system-parameters/ip6-prefix-list/ip6-prefix[prefix-name={}]",
                                         prefix_name);
    if (!built(session, stored)) return -1;
    if (kit::exists(session, stored)) return 0;
    kit::record<Ip6_Prefix_Type> prefix(KIT_BINDING(ip6_prefix), "ip6-prefix");
    if (!prefix.valid() || !set_copy(prefix->prefix_name, prefix_name) || !set_copy(prefix->if_name, device))
        return failed(session, kit::ERR_NOMEM, "Failed to convert ip6-prefix to xml string");
    prefix->type = 1;
    prefix->presence |= IP6_PREFIX_TYPE_HAS_IF_NAME;
    std::optional<std::string> xml = prefix.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert ip6-prefix to xml string");
    // The list may be missing from an older configuration.
    if (kit::add_if_absent(session, "/profile/system-parameters", kPrefixList, "<ip6-prefix-list/>") != 0) return -1;
    return kit::add(session, kPrefixList, *xml);
}

int ip6_prefix_remove(int session, const char *device) {
    kit::built_xpath stored = kit::xpath("/profile/system-parameters/ip6-prefix-list/ip6-prefix[prefix-name={}]",
                                         std::string(device) + "_prefix");
    if (!built(session, stored)) return -1;
    if (!kit::exists(session, stored)) return 0;
    return kit::remove(session, stored);
}

// Whether the item asks for a delegated IPv6 prefix.
bool prefix_delegated(const Ip6_If_Type &ip6, uint32_t presence, uint32_t has_ip6) {
    return (presence & has_ip6) && (ip6.presence & IP6_IF_TYPE_HAS_EXTERNAL_IF) &&
           (ip6.external_if.presence & EXTERNAL6_IF_TYPE_HAS_DHCP6_CLIENT_PD);
}

// ---- Cluster monitored devices ----------------------------------------------------

bool monitored_add(int session, Cluster_Type_monitor_dev_list &devices, const char *name) {
    for (uint32_t i = 0; i < devices._elemList.n; ++i)
        if (text_equal(devices._elemList.elem[i], name)) return true;
    if (devices._elemList.n >= CLUSTER_MONITOR_DEVICES) {
        kit::error(session, kit::ERR_GENERAL, "The cluster monitors at most %d devices.", CLUSTER_MONITOR_DEVICES);
        return false;
    }
    mgmt_text &slot = devices._elemList.elem[devices._elemList.n];
    slot = mgmt_text{0, nullptr};
    if (!set_copy(slot, name)) return false;
    ++devices._elemList.n;
    return true;
}

void monitored_remove(Cluster_Type_monitor_dev_list &devices, const char *name) {
    for (uint32_t i = 0; i < devices._elemList.n; ++i) {
        if (!text_equal(devices._elemList.elem[i], name)) continue;
        for (uint32_t j = i + 1; j < devices._elemList.n; ++j) devices._elemList.elem[j - 1] = devices._elemList.elem[j];
        --devices._elemList.n;
        return;
    }
}

}  // namespace

// ---- Multi-WAN, aliases and default routes ------------------------------------------

// Read from the count the journal keeps in step, not by a walk of the list.
int multi_wan_active(int session) {
    (void)session;
    return svc::several_active_external() ? 1 : 0;
}

int builtin_alias_put(int session, const char *name, int property) {
    if (name == nullptr || name[0] == '\0') return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]", name);
    if (!built(session, at)) return -1;
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    auto *member = kit::item_new<Alias_Member_Type>(alias_member_init);
    if (!alias.valid() || member == nullptr || !set_copy(alias->name, name) ||
        !set_copy(alias->description, "Built-in alias"))
        return failed(session, kit::ERR_NOMEM, "Failed to convert alias to xml string");
    alias->property = property;
    alias->presence |= ALIAS_TYPE_HAS_DESCRIPTION | ALIAS_TYPE_HAS_PROPERTY;
    member->type = 1;
    member->member.tag = ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE;
    Alias_Member_Type_choice_group_1 &tuple = member->member.u.tuple;
    tuple = Alias_Member_Type_choice_group_1{};
    if (!set_copy(tuple.user, "Any") || !set_copy(tuple.address, "Any") || !set_copy(tuple.interface, name) ||
        kit::item_append(alias_member_list_append, &alias->alias_member_list, member) <= 0)
        return failed(session, kit::ERR_NOMEM, "Failed to convert alias to xml string");
    std::optional<std::string> xml = alias.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert alias to xml string");
    return kit::update_or_add(session, *at, *xml);
}

int builtin_alias_remove(int session, const char *name) {
    if (name == nullptr || name[0] == '\0') return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]", name);
    if (!built(session, at)) return -1;
    if (!kit::get_direct(session, at)) return 0;
    return kit::remove(session, at);
}

int builtin_alias_ensure(int session, const char *name) {
    if (name == nullptr || name[0] == '\0') return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    kit::built_xpath at = kit::xpath("/profile/alias-list/alias[name={}]", name);
    if (!built(session, at)) return -1;
    if (kit::get_direct(session, at)) return 0;
    return builtin_alias_put(session, name, 2);
}

int default_routes_remove(int session) {
    static const char *const kExternal =
        "/profile/interface-list/interface[if-item-list/item/physical-if/if-property=2 and "
        "if-item-list/item/physical-if/enabled=1 or if-item-list/item/vlan-if/vif-property=2 or "
        "if-item-list/item/la-if/if-property=2][1]";
    static const char *const kRoutes[] = {
        "/profile/system-parameters/route/route-entry[dest-address='0.0.0.0']",
        "/profile/system-parameters/route/route6-entry[dest-net6='::/0']",
    };
    if (!kit::get_direct(session, kExternal)) return 0;
    // A default route that is not there needs no removal.
    for (const char *route : kRoutes)
        if (kit::exists(session, route) && kit::remove_direct(session, route) != 0)
            return failed(session, kit::ERR_GENERAL, "Failed to delete the default route");
    return 0;
}

int multi_wan_refresh(int session, int active) {
    std::optional<std::string> stored = kit::get_direct(session, kMultiWan);
    if (!stored) return failed(session, kit::ERR_GENERAL, "Failed to get multi-wan.");
    kit::record<Multi_Wan_Type> wan(KIT_BINDING(multi_wan), "multi-wan");
    if (!wan.valid() || wan.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert xml to c structure(multi-wan).");
    if (active) {
        // An algorithm the administrator chose stays.
        if ((wan->presence & MULTI_WAN_TYPE_HAS_ALGORITHM) && wan->algorithm != 0) return 0;
        wan->algorithm = ALGORITHM_ROUND_ROBIN;
        wan->tcp_sticky_timer = wan->udp_sticky_timer = wan->others_sticky_timer = STICKY_TIMER;
    } else {
        wan->algorithm = 0;
        wan->tcp_sticky_timer = wan->udp_sticky_timer = wan->others_sticky_timer = 0;
    }
    wan->presence |= MULTI_WAN_TYPE_HAS_ALGORITHM;
    std::optional<std::string> xml = wan.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert c structure to xml(multi-wan).");
    if (kit::update_direct(session, kMultiWan, *xml) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to update multi-wan.");
    return 0;
}

int load_balance_refresh(int session, int mode, const char *interface_name) {
    switch (mode) {
    case LB_REBUILD_NEW:
    case LB_REBUILD: return lbig_rebuild(session);
    case LB_DELETE: return lbig_delete(session);
    case LB_DELETE_REBUILD: return lbig_delete(session) != 0 ? -1 : lbig_rebuild(session);
    case LB_GATEWAY_REMOVE: return lbig_gateway_remove(session, interface_name);
    default: return 0;
    }
}

// ---- SSL VPN --------------------------------------------------------------------

int sslvpn_local_routes_refresh(int session) {
    std::optional<std::string> stored = kit::get(session, kSslVpn);
    if (!stored) return 0;
    kit::record<Sslvpn_Type> vpn(KIT_BINDING(sslvpn), "sslvpn");
    if (!vpn.valid() || vpn.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Fail to convert xml string to sslvpn c structure.");
    if (vpn->enable != 1 || !(vpn->presence & SSLVPN_TYPE_HAS_PEER) || vpn->peer.redirect_gateway != 0 ||
        vpn->peer.use_kelbryn_routes != 1)
        return 0;
    if (sslvpn_local_routes_build(session, vpn.get()) != 0)
        return failed(session, kit::ERR_GENERAL, "Fail to process sslvpn local routes.");
    std::optional<std::string> xml = vpn.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Fail to convert sslvpn c structure to xml string.");
    return kit::update_direct(session, kSslVpn, *xml);
}

// ---- Cluster ----------------------------------------------------------------------

int cluster_monitor_update(int session, const Interface_Type *interface, int mode) {
    if (interface == nullptr) return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    std::optional<std::string> enabled = svc::stored_text(std::string(kCluster) + "/enabled");
    if (!enabled || enabled->find('1') == std::string::npos) return 0;
    const If_Item_List_Type_item *item = first_item(interface);
    if (item == nullptr || item->item_type != 9 || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_LA_IF) return 0;
    std::optional<std::string> stored = kit::get_direct(session, kCluster);
    if (!stored) return failed(session, kit::ERR_GENERAL, "Failed to get cluster");
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (!cluster.valid()) return failed(session, kit::ERR_NOMEM, "Failed to convert cluster to C structure");
    if (int status = cluster.decode(*stored); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert cluster to C structure");
        return status;
    }
    const La_If_Type &la = item->choice.u.la_if;
    Cluster_Type_monitor_dev_list &devices = cluster->monitor_dev_list;
    if (!(cluster->presence & CLUSTER_TYPE_HAS_MONITOR_DEV_LIST)) devices._elemList.n = 0;
    const bool adding = mode == CLUSTER_MONITOR_ADD;
    if (!adding)
        monitored_remove(devices, text_of(la.if_dev_name));
    else if (!monitored_add(session, devices, text_of(la.if_dev_name)))
        return failed(session, kit::ERR_BRIDGE_RECORD, "failed to update cluster monitor list");
    for (const La_If_Type_member_list_member *member : items<La_If_Type_member_list_member>(la.member_list._elemList)) {
        if (!has_text(member->if_dev_name)) continue;
        if (adding) {
            monitored_remove(devices, member->if_dev_name.text);
        } else if (!monitored_add(session, devices, member->if_dev_name.text)) {
            return failed(session, kit::ERR_BRIDGE_RECORD, "failed to update cluster monitor list");
        }
    }
    cluster->presence |= CLUSTER_TYPE_HAS_MONITOR_DEV_LIST;
    std::optional<std::string> xml = cluster.encode();
    if (!xml || kit::update_direct(session, kCluster, *xml) != 0)
        return failed(session, kit::ERR_BRIDGE_RECORD, "failed to update cluster monitor list");
    return 0;
}

// ---- Static ARP, IPv6 prefixes, probes, dynamic DNS, discovery, multicast ---------

int static_arp_rename(int session, const char *name, const char *new_name) {
    if (name == nullptr) return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    std::optional<std::string> stored = kit::get(session, kStaticArp);
    if (!stored) return 0;
    kit::record<Static_Arp_List_Type> list(KIT_BINDING(static_arp_list), "static-arp-list");
    if (!list.valid() || list.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert xml string to C structure Static_Arp_List_Type.");
    int matched = 0;
    if (new_name == nullptr) {
        matched = list_remove_if<Static_Arp_List_Type_static_arp>(
            list->_elemList, [&](const Static_Arp_List_Type_static_arp *entry) { return text_equal(entry->if_name, name); });
    } else {
        for (Static_Arp_List_Type_static_arp *entry : items<Static_Arp_List_Type_static_arp>(list->_elemList)) {
            if (!text_equal(entry->if_name, name)) continue;
            if (!set_copy(entry->if_name, new_name))
                return failed(session, kit::ERR_NOMEM, "Failed to convert C structure to xml string.");
            ++matched;
        }
    }
    if (matched == 0) return 0;
    std::optional<std::string> xml = list.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert C structure to xml string.");
    return kit::update(session, kStaticArp, *xml);
}

int ip6_prefix_sync(int session, const Interface_Type *interface, int mode) {
    const If_Item_List_Type_item *item = first_item(interface);
    if (item == nullptr) return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    const If_Item_Choice_Type &c = item->choice;
    bool delegated = false;
    if (item->item_type == 1 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF)
        delegated = prefix_delegated(c.u.physical_if.ip6_if, c.u.physical_if.presence, PHYSICAL_IF_TYPE_HAS_IP6_IF);
    else if (item->item_type == 2 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF)
        delegated = prefix_delegated(c.u.vlan_if.ip6_if, c.u.vlan_if.presence, VLAN_IF_TYPE_HAS_IP6_IF);
    else if (item->item_type == 9 && c.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF)
        delegated = prefix_delegated(c.u.la_if.ip6_if, c.u.la_if.presence, LA_IF_TYPE_HAS_IP6_IF);
    else
        return 0;
    const char *device = item_device_name(item);
    if (device == nullptr) return failed(session, kit::ERR_ARGUMENT, "The interface has no device name.");
    if (mode != IP6_PREFIX_REMOVE && delegated) return ip6_prefix_add(session, device);
    return ip6_prefix_remove(session, device);
}

int monitord_probe_remove(int session, const Interface_Type *interface) {
    if (interface == nullptr) return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    std::optional<std::string> stored = kit::get_direct(session, kMonitord);
    if (!stored) return failed(session, kit::ERR_GENERAL, "Failed to get monitord");
    kit::record<Monitord_Type> monitord(KIT_BINDING(monitord), "monitord");
    if (!monitord.valid() || monitord.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert monitord to C structure");
    if (!(monitord->presence & MONITORD_TYPE_HAS_PROBE_LIST)) return 0;
    mgmt_list &probes = monitord->probe_list._elemList;
    const char *name = text_of(interface->name);
    int removed = list_remove_if<Probe_Type>(probes, [&](const Probe_Type *probe) {
        return (probe->presence & PROBE_TYPE_HAS_IF_NAME) && text_equal(probe->if_name, name);
    });
    if (removed == 0) return 0;
    if (probes.count == 0) monitord->presence &= ~MONITORD_TYPE_HAS_PROBE_LIST;
    std::optional<std::string> xml = monitord.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert monitord to xml string");
    if (kit::update_direct(session, kMonitord, *xml) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to update monitord");
    return 0;
}

int ddns_entry_rename(int session, const char *old_name, const char *new_name, int mode) {
    // A removal names no new interface.
    if (old_name == nullptr || (mode != DDNS_REMOVE && new_name == nullptr)) {
        kit::error(session, kit::ERR_GENERAL, "invalid parameters");
        return 0;
    }
    std::optional<std::string> stored = kit::get(session, kDdns);
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get ddns-service-list");
        return 0;
    }
    kit::record<Ddns_Service_List_Type> list(KIT_BINDING(ddns_service_list), "ddns-service-list");
    if (!list.valid()) return failed(session, kit::ERR_NOMEM, "Failed to convert ddns-service-listto structure");
    if (int status = list.decode(*stored); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert ddns-service-listto structure");
        return status;
    }
    int matched = 0;
    if (mode == DDNS_REMOVE) {
        matched = list_remove_if<Ddns_Service_List_Type_ddns_service>(
            list->_elemList,
            [&](const Ddns_Service_List_Type_ddns_service *service) { return text_equal(service->name, old_name); });
    } else {
        for (auto *service : items<Ddns_Service_List_Type_ddns_service>(list->_elemList)) {
            if (!text_equal(service->name, old_name)) continue;
            if (!set_copy(service->name, new_name) || !set_copy(service->interface, new_name))
                return failed(session, kit::ERR_NOMEM, "Failed to convert ddns-service-list to char*");
            ++matched;
        }
    }
    if (matched == 0) {
        kit::error(session, kit::ERR_GENERAL, "Don't find the ddns service in ddns-service-list");
        return 0;
    }
    std::optional<std::string> xml = list.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert ddns-service-list to char*");
    return kit::update(session, kDdns, *xml);
}

int network_discovery_remove(int session, const Interface_Type *interface) {
    if (interface == nullptr) return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    // The discovery lists the devices it listens on.
    const char *device = item_device_name(first_item(interface));
    if (device == nullptr) return 0;
    kit::built_xpath listed = kit::xpath("/profile/system-parameters/network-discovery/if-list[if-name={}]", device);
    if (!built(session, listed)) return -1;
    if (!kit::exists(session, listed)) return 0;
    std::optional<std::string> stored = kit::get_direct(session, kDiscovery);
    if (!stored) return failed(session, kit::ERR_GENERAL, "Failed to get network discovery");
    kit::record<Network_Discovery_Type> discovery(KIT_BINDING(network_discovery), "network-discovery");
    if (!discovery.valid() || discovery.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert network discovery to C structure");
    mgmt_list &names = discovery->if_list._elemList;
    list_remove_if<mgmt_text>(names, [&](const mgmt_text *entry) { return text_equal(*entry, device); });
    if (names.count == 0 && (discovery->presence & NETWORK_DISCOVERY_TYPE_HAS_SCHEDULE)) {
        discovery->schedule.enabled = 0;
        discovery->schedule.presence |= SCHEDULE_TYPE_HAS_ENABLED;
    }
    std::optional<std::string> xml = discovery.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert network discovery to xml string");
    if (kit::update(session, kDiscovery, *xml) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to update network discovery");
    return 0;
}

int interface_multicast_clear(int session, const char *name) {
    if (name == nullptr) return failed(session, kit::ERR_ARGUMENT, "invalid parameters");
    kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", name);
    if (!built(session, at)) return -1;
    std::optional<std::string> stored = kit::get_direct(session, at);
    if (!stored) return 0;
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (!interface.valid() || interface.decode(*stored) != 0)
        return failed(session, kit::ERR_GENERAL, "Failed to convert xml string to C structure");
    if (!(interface->presence & INTERFACE_TYPE_HAS_MULTICAST_IF) || interface->multicast_if.enabled == 0) return 0;
    interface->presence &= ~INTERFACE_TYPE_HAS_MULTICAST_IF;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return failed(session, kit::ERR_GENERAL, "Failed to convert C structure to xml string.");
    return kit::update_direct(session, *at, *xml);
}

}  // namespace hooks

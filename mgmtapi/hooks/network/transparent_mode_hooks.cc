// Drop-in and bridge mode. Entering or changing the mode keeps the default
// routes, the static bindings of the IPv4 and IPv6 gateways and the physical
// and wireless interfaces in step with the section; removing the section
// takes the mode's routes and bindings away and gives the interfaces their
// own addresses again. Every write is a direct one: the section's own row is
// the only one that runs, and a failing step fails the whole call, whose
// journal then takes every earlier write back.
#include "mgmtapi/hooks/network/transparent_mode_hooks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/route.h"
#include "mgmtapi/bindings/static_bind_ip_list.h"
#include "mgmtapi/bindings/transparent_mode.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"

namespace hooks {

namespace {

const char *const kSection = "/profile/system-parameters/transparent-mode";
const char *const kRoute = "/profile/system-parameters/route";
const char *const kBindList = "/profile/system-parameters/static-bind-ip-list";
const char *const kBind6List = "/profile/system-parameters/static-bind-ip6-list";
const char *const kDefaultRoutes = "/profile/system-parameters/route/route-entry[dest-address='0.0.0.0']";
const char *const kNotDecoded = "failed to convert c structure from xml";
const char *const kIp6RouteNotAdded = "failed to add ipv6 route for bridge default gateway.";
const char *const kIp6RouteNotRemoved = "failed to delete ipv6 route for bridge default gateway.";

using mode_record = kit::record<Transparent_Mode_Type>;
using route_record = kit::record<Route_Type>;

enum interfaces_mode { ENTERING, LEAVING };

bool has(const Transparent_Mode_Type &mode, uint32_t bit) { return (mode.presence & bit) != 0; }
bool has_ip6(const Transparent_Mode_Type &mode) { return has(mode, TRANSPARENT_MODE_TYPE_HAS_SYSTEM_IP6); }
bool has_ip6_addr(const Transparent_Mode_Type &mode) {
    return has_ip6(mode) && (mode.system_ip6.presence & SYSTEM_IP6_TYPE_HAS_IP6_ADDR) != 0 &&
        mode.system_ip6.ip6_addr.text != nullptr;
}
const char *ip6_gateway(const Transparent_Mode_Type &mode) {
    if (!has_ip6(mode) || (mode.system_ip6.presence & SYSTEM_IP6_TYPE_HAS_DEFAULT_GATEWAY) == 0) return nullptr;
    return mode.system_ip6.default_gateway.text;
}
const char *ipv4_gateway(const Transparent_Mode_Type &mode) {
    return has(mode, TRANSPARENT_MODE_TYPE_HAS_SYSTEM_GATEWAY) ? mode.system_gateway.text : nullptr;
}

// A record that takes its address from the management setting compares no
// network.
bool needs_management_ip(const Transparent_Mode_Type &mode) {
    return has(mode, TRANSPARENT_MODE_TYPE_HAS_DROP_IN_MODE) && mode.drop_in_mode == 0 &&
        has(mode, TRANSPARENT_MODE_TYPE_HAS_EXTERNAL_TYPE) && mode.external_type == 2;
}

bool same_text(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}


// Takes a node out of a generated list (its memory goes with the heap).
void list_unlink(mgmt_list &list, mgmt_list_node *node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list.head = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        list.tail = node->prev;
    --list.count;
}

// Removes every node an XPath selects; nothing selected is nothing to do.
int remove_all(int session, const kit::built_xpath &xpath) {
    if (!xpath) return kit::remove_direct(session, xpath);
    if (!kit::exists(session, xpath)) return 0;
    return kit::remove_direct(session, xpath);
}

int decode_route(int session, route_record &route) {
    std::optional<std::string> stored = kit::get_direct(session, kRoute);
    if (!stored) return -1;
    if (!route.valid()) return -1;
    return route.decode(*stored, session);
}

int write_route(int session, const route_record &route) {
    std::optional<std::string> xml = route.encode();
    if (!xml) return -1;
    return kit::update_direct(session, kRoute, *xml);
}

// ---- default routes

// The system gateway's default route in the place of every other one.
int ipv4_route_replace(int session, const char *gateway) {
    if (remove_all(session, kit::xpath(kDefaultRoutes)) != 0) return -1;
    route_record route(KIT_BINDING(route), "route");
    int status = decode_route(session, route);
    if (status != 0) return status;
    auto *entry = kit::item_new<Route_Entry_Type>(route_entry_init);
    if (entry == nullptr || !kit::set_copy(entry->dest_address, "0.0.0.0") ||
        !kit::set_copy(entry->gateway_ip, gateway))
        return -1;
    entry->mask = 0;
    entry->port_type = -1;  // the byte 255: no port
    entry->distance = 5;
    entry->presence |= ROUTE_ENTRY_TYPE_HAS_DISTANCE;
    entry->metric = 0;
    entry->card_id = 0;
    if (!kit::list_push(route->route_entry, entry)) return -1;
    return write_route(session, route);
}

int ipv6_route_add(int session, const char *gateway) {
    if (kit::exists(session, "/profile/system-parameters/route/route6-entry[dest-net6='::/0']")) return 0;
    route_record route(KIT_BINDING(route), "route");
    int status = decode_route(session, route);
    auto *entry = status == 0 ? kit::item_new<Route6_Entry_Type>(route6_entry_init) : nullptr;
    if (entry != nullptr) {
        entry->choice.tag = ROUTE6_ENTRY_TYPE_CHOICE_TAG_DEST_NET6;
        entry->choice.u.dest_net6 = mgmt_text{0, nullptr};
        bool filled = kit::set_copy(entry->choice.u.dest_net6, "::/0") &&
            kit::set_copy(entry->description, "default ipv6 gateway for bridge mode") &&
            kit::set_copy(entry->gateway_ip6, gateway);
        entry->presence |= ROUTE6_ENTRY_TYPE_HAS_DESCRIPTION | ROUTE6_ENTRY_TYPE_HAS_DISTANCE;
        entry->distance = 1;
        entry->metric = 0;
        if (filled && kit::list_push(route->route6_entry, entry)) status = write_route(session, route);
        else status = -1;
    } else if (status == 0) {
        status = -1;
    }
    if (status != 0) kit::error(session, kit::ERR_GENERAL, "%s", kIp6RouteNotAdded);
    return status;
}

int ipv6_route_remove(int session, const char *gateway) {
    route_record route(KIT_BINDING(route), "route");
    int status = decode_route(session, route);
    if (status == 0) {
        for (mgmt_list_node *n = route->route6_entry.head; n != nullptr; n = n->next) {
            const auto *entry = static_cast<const Route6_Entry_Type *>(n->data);
            if (entry == nullptr || entry->choice.tag != ROUTE6_ENTRY_TYPE_CHOICE_TAG_DEST_NET6 ||
                !same_text(entry->gateway_ip6.text, gateway) || !same_text(entry->choice.u.dest_net6.text, "::/0"))
                continue;
            list_unlink(route->route6_entry, n);
            status = write_route(session, route);
            break;
        }
    }
    if (status != 0) kit::error(session, kit::ERR_GENERAL, "%s", kIp6RouteNotRemoved);
    return status;
}

// ---- section change

int ipv6_binding_remove(int session, const char *gateway) {
    if (!kit::exists(session, kit::xpath("/profile/system-parameters/static-bind-ip6-list/static-bind-ip6[ip6={}]",
                                         gateway)))
        return 0;
    return static_bind_ip6_delete(session, gateway);
}

int ip6_sync(int session, const char *xml, const Transparent_Mode_Type &fresh, const Transparent_Mode_Type &old,
             bool written) {
    if (!has_ip6(fresh) && !has_ip6(old)) return 0;
    if (!written && kit::update_direct(session, kSection, xml) != 0) return -1;
    bool cleared = false;
    if (has_ip6(old)) {
        bool moved = has_ip6_addr(old) != has_ip6_addr(fresh) ||
            (has_ip6_addr(old) && ipnet_identical(old.system_ip6.ip6_addr.text, fresh.system_ip6.ip6_addr.text) != 0);
        if (moved) {
            if (kit::update_or_add(session, kBind6List, "<static-bind-ip6-list/>") != 0) return -1;
            cleared = true;
        }
    }
    const char *old_gateway = ip6_gateway(old), *new_gateway = ip6_gateway(fresh);
    bool changed = !(old_gateway != nullptr && new_gateway != nullptr && same_text(old_gateway, new_gateway));
    if (old_gateway != nullptr && changed) {
        if (!cleared && ipv6_binding_remove(session, old_gateway) != 0) return -1;
        if (ipv6_route_remove(session, old_gateway) != 0) return -1;
    }
    if (new_gateway != nullptr) {
        if ((cleared || changed) && bridge_gateway_ip6_bind(session, new_gateway) != 0) return -1;
        if (changed && ipv6_route_add(session, new_gateway) != 0) return -1;
    }
    return 0;
}

// The first item of a list whose text field equals `value`.
template <typename T>
T *first_with(const mgmt_list &list, mgmt_text T::*field, const char *value) {
    for (T *item : kit::items<T>(list))
        if (same_text((item->*field).text, value)) return item;
    return nullptr;
}

// The gateway moved within the same network: its binding and default route
// follow it, the other bindings stay.
int ipv4_gateway_rename(int session, const char *old_gateway, const char *new_gateway) {
    std::optional<std::string> stored = kit::get_direct(session, kBindList);
    if (!stored) return -1;
    kit::record<Static_Bind_Ip_List_Type> list(KIT_BINDING(static_bind_ip_list), "static-bind-ip-list");
    if (!list.valid() || list.decode(*stored, session) != 0) return -1;
    if (auto *entry = first_with(list->_elemList, &Static_Bind_Ip_Type::ip, old_gateway)) {
        if (!kit::set_copy(entry->ip, new_gateway)) return -1;
    }
    std::optional<std::string> xml = list.encode();
    if (!xml || kit::update_direct(session, kBindList, *xml) != 0) return -1;

    route_record route(KIT_BINDING(route), "route");
    if (decode_route(session, route) != 0) return -1;
    for (auto *entry : kit::items<Route_Entry_Type>(route->route_entry)) {
        if (!same_text(entry->gateway_ip.text, old_gateway) || !same_text(entry->dest_address.text, "0.0.0.0"))
            continue;
        if (!kit::set_copy(entry->gateway_ip, new_gateway)) return -1;
        break;
    }
    return write_route(session, route);
}

int section_sync(int session, const char *xml, const Transparent_Mode_Type &fresh) {
    std::optional<std::string> stored = kit::get(session, kSection);
    if (!stored) return 0;
    mode_record old(KIT_BINDING(transparent_mode), "transparent-mode");
    if (!old.valid() || old.decode(*stored) != 0) return kit::fail(session, kNotDecoded);
    bool overlap = !needs_management_ip(fresh) && !needs_management_ip(*old.get()) &&
        ipv4_net_overlap_mask(fresh.system_ip.text, fresh.system_netmask, old->system_ip.text, old->system_netmask) == 1;
    if (overlap) {
        const char *old_gateway = ipv4_gateway(*old.get()), *new_gateway = ipv4_gateway(fresh);
        if (!same_text(old_gateway, new_gateway) && old_gateway != nullptr && new_gateway != nullptr &&
            ipv4_gateway_rename(session, old_gateway, new_gateway) != 0)
            return -1;
        return ip6_sync(session, xml, fresh, *old.get(), false);
    }
    if (kit::update_direct(session, kSection, xml) != 0) return -1;
    if (kit::update_direct(session, kBindList, "<static-bind-ip-list></static-bind-ip-list>") != 0) return -1;
    return ip6_sync(session, xml, fresh, *old.get(), true);
}

// ---- interfaces

bool physical_set(Physical_If_Type &item, interfaces_mode mode, bool drop_in) {
    if (item.if_property == 5 || item.if_property == 6 || item.if_property == 7) {
        item.if_property = item.if_num == 0 ? 2 : item.if_num == 1 ? 1 : 3;
        item.enabled = 0;
        item.presence |= PHYSICAL_IF_TYPE_HAS_ENABLED;
    }
    bool ok = true;
    if (mode == ENTERING) {
        item.auto_host_mapping = item.if_property == 2 && drop_in ? 0 : 1;
        item.presence |= PHYSICAL_IF_TYPE_HAS_AUTO_HOST_MAPPING;
        if ((item.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE) != 0) item.ip_node_type = 0;
        ok = kit::set_copy(item.ip, "0.0.0.0") && kit::set_copy(item.default_gateway, "0.0.0.0");
        item.netmask = 0;
        item.presence |= PHYSICAL_IF_TYPE_HAS_DEFAULT_GATEWAY;
        if (!drop_in) {
            if ((item.presence & PHYSICAL_IF_TYPE_HAS_DHCP_SERVER) != 0 && item.dhcp_server.server_type != 3)
                item.presence &= ~PHYSICAL_IF_TYPE_HAS_DHCP_SERVER;
            item.presence &= ~PHYSICAL_IF_TYPE_HAS_SECONDARY_IP_LIST;
        }
        if ((item.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) != 0) item.external_if.external_type = 1;
        return ok;
    }
    item.presence &= ~PHYSICAL_IF_TYPE_HAS_AUTO_HOST_MAPPING;
    item.netmask = 24;
    if (std::optional<std::string> address = kit::platform_query_text(2, std::to_string(item.if_num).c_str()))
        ok = kit::set_copy(item.ip, *address);
    if ((item.presence & PHYSICAL_IF_TYPE_HAS_DHCP_SERVER) != 0 && item.dhcp_server.server_type == 3)
        item.dhcp_server.server_type = 0;
    bool enabled = (item.presence & PHYSICAL_IF_TYPE_HAS_ENABLED) != 0 && item.enabled != 0;
    if (ok && item.if_property == 2 && enabled && kit::has_text(item.ip)) {
        std::string ip = item.ip.text;
        size_t dot = ip.rfind('.');
        if (dot != std::string::npos) {
            item.default_gateway.cdata = 0;
            ok = kit::set_copy(item.default_gateway, ip.substr(0, dot + 1) + "254");
        }
        item.presence |= PHYSICAL_IF_TYPE_HAS_DEFAULT_GATEWAY;
    }
    return ok;
}

// True when the item changed.
bool wireless_set(Wireless_If_Type &item, bool drop_in) {
    if (drop_in) {
        if (item.enable == 0 && (item.presence2 & WIRELESS_IF_TYPE_HAS2_BRIDGE_TO_IF_NAME) == 0) return false;
        item.enable = 0;
        item.presence2 &= ~WIRELESS_IF_TYPE_HAS2_BRIDGE_TO_IF_NAME;
        return true;
    }
    if ((item.presence & WIRELESS_IF_TYPE_HAS_DHCP_SERVER) == 0) return false;
    item.presence &= ~WIRELESS_IF_TYPE_HAS_DHCP_SERVER;
    return true;
}

// The stored interfaces are read as stored, so that their secrets go back
// in their stored form.
int interfaces_set(int session, interfaces_mode mode, bool drop_in) {
    auto interfaces = kit::read_records<Interface_Type>(
        kit::xpath("/profile/interface-list/interface[if-item-list/item/item-type=1 or "
                   "if-item-list/item/item-type=7]"),
        KIT_BINDING(interface), "interface", session);
    if (!interfaces) return -1;
    // Leaving the mode without such an interface has nothing to give back.
    if (interfaces->empty())
        return mode == LEAVING ? 0 : kit::fail(session, "Drop-in/bridge mode needs a physical or wireless interface.");
    int remembered = 0;
    for (auto &interface : *interfaces) {
        Interface_Type &record = *interface->get();
        if ((record.presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) == 0) continue;
        if (record.if_item_list._elemList.count == 0)
            return kit::fail(session, "An interface of the transparent mode has no item.");
        bool changed = false;
        for (auto *item : kit::items<If_Item_List_Type_item>(record.if_item_list._elemList)) {
            if (item->item_type == 1 && item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
                if (!physical_set(item->choice.u.physical_if, mode, drop_in)) return -1;
                changed = true;
            } else if (item->item_type == 7 && item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) {
                changed = wireless_set(item->choice.u.wireless_if, drop_in) || changed;
            }
        }
        if (!changed) continue;
        std::optional<std::string> xml = interface->encode();
        if (!xml) {
            remembered = -1;
            continue;
        }
        kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", kit::text_of(record.name));
        if (!at || kit::update_direct(session, *at, *xml) != 0) return -1;
    }
    return remembered;
}

int mode_update(int session, const char *xml) {
    if (xml == nullptr) return -1;
    mode_record fresh(KIT_BINDING(transparent_mode), "transparent-mode");
    if (!fresh.valid() || fresh.decode(xml) != 0) return kit::fail(session, kNotDecoded);
    if (section_sync(session, xml, *fresh.get()) != 0)
        return kit::fail(session, "failed to bring the bindings in step with the transparent mode.");
    if (const char *gateway = ipv4_gateway(*fresh.get())) {
        if (transparent_mode_gateway_bind(session, gateway) != 0) return -1;
        if (ipv4_route_replace(session, gateway) != 0)
            return kit::fail(session, "failed to set the default route of the transparent mode.");
    } else if (remove_all(session, kit::xpath(kDefaultRoutes)) != 0) {
        return kit::fail(session, "failed to remove the default routes of the transparent mode.");
    }
    bool drop_in = has(*fresh.get(), TRANSPARENT_MODE_TYPE_HAS_DROP_IN_MODE) && fresh->drop_in_mode != 0;
    if (interfaces_set(session, ENTERING, drop_in) != 0)
        return kit::fail(session, "failed to set the interfaces for the transparent mode.");
    return 0;
}

int transparent_mode_add_cb(int session, char **xml) { return mode_update(session, xml ? *xml : nullptr); }

int transparent_mode_update_cb(int session, const char *, char **xml) {
    return mode_update(session, xml ? *xml : nullptr);
}

int transparent_mode_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        kit::error(session, kit::ERR_XPATH, "xpath can't be NULL");
        return -1;
    }
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::error(session, kit::ERR_XPATH, "Get node is NULL(%s)", kit::message_text(xpath).c_str());
        return -1;
    }
    mode_record mode(KIT_BINDING(transparent_mode), "transparent-mode");
    if (!mode.valid() || mode.decode(*stored) != 0) return kit::fail(session, kNotDecoded);
    // Without the mode its gateway is no longer reached: every route through
    // it goes with its binding.
    if (const char *gateway = ipv4_gateway(*mode.get())) {
        if (remove_all(session, kit::xpath("/profile/system-parameters/route/route-entry[gateway-ip={}]", gateway)) != 0 ||
            remove_all(session, kit::xpath("/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip={}]",
                                           gateway)) != 0)
            return kit::fail(session, "failed to remove the routes of the transparent mode's gateway.");
    }
    if (const char *gateway = ip6_gateway(*mode.get())) {
        if (ipv6_binding_remove(session, gateway) != 0)
            return kit::fail(session, "failed to remove the binding of the bridge's ipv6 gateway.");
        int status = ipv6_route_remove(session, gateway);
        if (status != 0) return status;
    }
    if (interfaces_set(session, LEAVING, false) != 0)
        return kit::fail(session, "failed to give the interfaces their addresses back.");
    return 0;
}

}  // namespace

int transparent_mode_gateway_bind(int session, const char *gateway) {
    if (gateway == nullptr) return -1;
    static const char *const candidates[] = {
        "/profile/interface-list/interface[if-item-list/item/physical-if/if-property=2 and "
        "if-item-list/item/physical-if/enabled=1][1]/if-item-list/item/physical-if/if-num",
        "/profile/interface-list/interface[if-item-list/item/physical-if/if-property<4 and "
        "if-item-list/item/physical-if/enabled=1][1]/if-item-list/item/physical-if/if-num",
    };
    long number = -1;
    for (const char *xpath : candidates) {
        std::optional<std::string> text = kit::first_text(kit::xpath(xpath));
        if (!text) continue;
        size_t first = text->find_first_not_of(" \t\r\n"), last = text->find_last_not_of(" \t\r\n");
        if (first == std::string::npos) continue;
        std::string digits = text->substr(first, last - first + 1);
        char *end = nullptr;
        long value = std::strtol(digits.c_str(), &end, 10);
        if (end != nullptr && *end == '\0' && value >= 0 && value <= UINT16_MAX) {
            number = value;
            break;
        }
    }
    if (number < 0) {
        kit::error(session, kit::ERR_GENERAL, "Drop-in/bride mode is not allowed when all interfaces are disabled.");
        kit::catalogue(session, 28);
        return -1;
    }
    std::string device = "eth" + std::to_string(number);
    return static_bind_ip_add(session, gateway, static_cast<int>(number), device.c_str());
}

}  // namespace hooks

KIT_REGISTER(transparent_mode_row,
             kit::register_hook({"/profile/system-parameters/transparent-mode", hooks::transparent_mode_add_cb, nullptr,
                                 hooks::transparent_mode_delete_cb, hooks::transparent_mode_update_cb}))

#include "mgmtapi/hooks/vpn/sslvpn_local_routes.h"

#include <optional>
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/route.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"

namespace hooks {

namespace {

using kit::has_text;
using kit::items;
using kit::text_of;

// Roles whose networks the clients reach: trusted, optional and custom.
bool internal_role(int role) { return role == 1 || role == 3 || role == 8; }

class local_routes {
public:
    explicit local_routes(Sslvpn_Type_peer_local_routes &routes) : routes_(routes) {
        routes_._elemList = mgmt_list{0, nullptr, nullptr};
    }

    // Appends the network of `address`/`prefix`; an address that gives no
    // network adds nothing. With `unique`, a network already listed is not
    // repeated. False when memory is exhausted.
    bool add(const mgmt_text &address, int prefix, bool unique) {
        unsigned char raw[4];
        if (!has_text(address) || kit::ipv4_pton(address.text, raw) != 1) return true;
        const char *network = kit::ipv4_network_text(address.text, prefix);
        if (network == nullptr) return true;
        std::string key = std::string(network) + "/" + std::to_string(prefix);
        if (unique && seen_.count(key) != 0) return true;
        auto *route = kit::item_new<ip_netmask>(ip_netmask_init);
        if (route == nullptr || !kit::set_copy(route->ip, network)) return false;
        route->netmask = static_cast<uint16_t>(prefix);
        if (kit::item_append(local_routes_append, &routes_, route) <= 0) return false;
        seen_.insert(std::move(key));
        return true;
    }

    bool add_secondaries(const Secondary_Ip_List_Type &list) {
        for (const Secondary_Ip_List_Type_secondary_ip *secondary :
             items<Secondary_Ip_List_Type_secondary_ip>(list._elemList))
            if (!add(secondary->ip, secondary->netmask, true)) return false;
        return true;
    }

    // The networks an interface's first item contributes.
    bool add_item(const If_Item_List_Type_item &item) {
        const If_Item_Choice_Type &c = item.choice;
        switch (c.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
            const Physical_If_Type &p = c.u.physical_if;
            if (p.enabled == 0 || !internal_role(p.if_property)) return true;
            return add(p.ip, p.netmask, true) &&
                   (!(p.presence & PHYSICAL_IF_TYPE_HAS_SECONDARY_IP_LIST) || add_secondaries(p.secondary_ip_list));
        }
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
            const Vlan_If_Type &v = c.u.vlan_if;
            if (!internal_role(v.vif_property)) return true;
            return add(v.ip, v.netmask, true) &&
                   (!(v.presence & VLAN_IF_TYPE_HAS_SECONDARY_IP_LIST) || add_secondaries(v.secondary_ip_list));
        }
        case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: {
            const Bridge_If_Type &b = c.u.bridge_if;
            return add(b.ip, b.netmask, true) &&
                   (!(b.presence & BRIDGE_IF_TYPE_HAS_SECONDARY_IP_LIST) || add_secondaries(b.secondary_ip_list));
        }
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
            const La_If_Type &l = c.u.la_if;
            if (!internal_role(l.if_property)) return true;
            return add(l.ip, l.netmask, true) &&
                   (!(l.presence & LA_IF_TYPE_HAS_SECONDARY_IP_LIST) || add_secondaries(l.secondary_ip_list));
        }
        case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
            const Wireless_If_Type &w = c.u.wireless_if;
            if (w.enable == 0 || !(w.presence & WIRELESS_IF_TYPE_HAS_IP) || !has_text(w.ip) ||
                std::string(w.ip.text) == "0.0.0.0" || !(w.presence & WIRELESS_IF_TYPE_HAS_IF_PROPERTY) ||
                !internal_role(w.if_property))
                return true;
            return add(w.ip, w.netmask, true);
        }
        default: return true;
        }
    }

private:
    Sslvpn_Type_peer_local_routes &routes_;
    std::unordered_set<std::string> seen_;
};

int failed(int session, const char *text, int status) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    return status;
}

}  // namespace

int sslvpn_local_routes_build(int session, Sslvpn_Type *sslvpn) {
    if (sslvpn == nullptr) return failed(session, "invalid parameters", -1);
    // Drop-in and bridge mode route nothing of their own; without a peer
    // there are no local routes.
    if (drop_in_mode_enabled(session) != 0 || !(sslvpn->presence & SSLVPN_TYPE_HAS_PEER)) return 0;
    std::optional<std::string> read = kit::get(session, "/profile/interface-list");
    if (!read) return failed(session, "Fail to get interface-list", -1);
    kit::record<Interface_List_Type> interfaces(KIT_BINDING(interface_list), "interface-list");
    if (!interfaces.valid()) return failed(session, "Fail to convert xml string to c structure", -1);
    if (int status = interfaces.decode(*read); status != 0)
        return failed(session, "Fail to convert xml string to c structure", status);

    local_routes routes(sslvpn->peer.local_routes);
    for (const Interface_Type *interface : items<Interface_Type>(interfaces->_elemList)) {
        if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) continue;
        const mgmt_list_node *first = interface->if_item_list._elemList.head;
        if (first == nullptr || first->data == nullptr) continue;
        if (!routes.add_item(*static_cast<const If_Item_List_Type_item *>(first->data)))
            return failed(session, "Fail to add interface to local routes", -1);
    }

    std::optional<std::string> stored = kit::get(session, "/profile/system-parameters/route");
    if (!stored) return 0;
    kit::record<Route_Type> table(KIT_BINDING(route), "route");
    if (!table.valid()) return failed(session, "Fail to convert xml string to c structure", -1);
    if (int status = table.decode(*stored); status != 0)
        return failed(session, "Fail to convert xml string to c structure", status);
    // Static routes are listed as they are, repeats included.
    for (const Route_Entry_Type *entry : items<Route_Entry_Type>(table->route_entry))
        if (!routes.add(entry->dest_address, entry->mask, false))
            return failed(session, "Fail to add interface to local routes", -1);
    return 0;
}

}  // namespace hooks

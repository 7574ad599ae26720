// The dynamic external addressing of an interface: the PPPoE client's
// static address settings, the secondary PPPoE interfaces that share the
// PPPoE link of a physical port, and the MAP-E client, which fetches its
// mapping rules over the interface's own IPv6.
#include "mgmtapi/validators/network/interface_pppoe_checks.h"

#include <cstring>
#include <string>

#include "mgmtapi/bindings/dns_server_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/interface_summary.h"

namespace validators {

namespace {

constexpr int kExternalRole = 2;
constexpr int kExternalPppoe = 3;
constexpr int kExternalMape = 4;
constexpr unsigned kIp4And6 = 1;

// The external addressing of a physical, VLAN or link-aggregation item that
// has the external role and carries external settings.
struct external_item {
    bool physical = false;
    const External_If_Type *external = nullptr;
    bool has_node_type = false;
    unsigned node_type = 0;
    const Ip6_If_Type *ip6 = nullptr;
};

bool external_of(const If_Item_List_Type_item *item, external_item &out) {
    const If_Item_Choice_Type &choice = item->choice;
    switch (choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        const Physical_If_Type &port = choice.u.physical_if;
        if (port.if_property != kExternalRole || !(port.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF)) return false;
        out = {true, &port.external_if, (port.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE) != 0, port.ip_node_type,
               (port.presence & PHYSICAL_IF_TYPE_HAS_IP6_IF) ? &port.ip6_if : nullptr};
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
        const Vlan_If_Type &vlan = choice.u.vlan_if;
        if (vlan.vif_property != kExternalRole || !(vlan.presence & VLAN_IF_TYPE_HAS_EXTERNAL_IF)) return false;
        out = {false, &vlan.external_if, (vlan.presence & VLAN_IF_TYPE_HAS_IP_NODE_TYPE) != 0, vlan.ip_node_type,
               (vlan.presence & VLAN_IF_TYPE_HAS_IP6_IF) ? &vlan.ip6_if : nullptr};
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
        const La_If_Type &la = choice.u.la_if;
        if (la.if_property != kExternalRole || !(la.presence & LA_IF_TYPE_HAS_EXTERNAL_IF)) return false;
        out = {false, &la.external_if, (la.presence & LA_IF_TYPE_HAS_IP_NODE_TYPE) != 0, la.ip_node_type,
               (la.presence & LA_IF_TYPE_HAS_IP6_IF) ? &la.ip6_if : nullptr};
        return true;
    }
    default:
        return false;
    }
}

const Pppoe_Client_Type *pppoe_client_of(const External_If_Type *external) {
    if (!(external->presence & EXTERNAL_IF_TYPE_HAS_CHOICE) ||
        external->choice.tag != EXTERNAL_IF_TYPE_CHOICE_TAG_PPPOE_CLIENT)
        return nullptr;
    return &external->choice.u.pppoe_client;
}

bool named(const Interface_Type *interface, const char *name) {
    return interface != nullptr && interface->name.text != nullptr && std::strcmp(interface->name.text, name) == 0;
}

const Interface_Type *stored_by_name(const interface_records &stored, const char *name) {
    for (const Interface_Type *interface : stored)
        if (named(interface, name)) return interface;
    return nullptr;
}

// A MAP-E setting out of its range: the value's text and catalogue 619.
int mape_out_of_range(int session, const char *format, unsigned value, unsigned low, unsigned high) {
    kit::error(session, kit::ERR_VALUE, format, value, low, high);
    kit::catalogue(session, 619);
    return -1;
}

int mape_refuse(int session, int number, const char *text) {
    kit::error(session, kit::ERR_VALUE, "%s", text);
    kit::catalogue(session, number);
    return -1;
}

// The MAP-E client of one external item whose external type is MAP-E.
int mape_item_check(int session, const external_item &item) {
    if (item.has_node_type && item.node_type != kIp4And6)
        return mape_refuse(session, 618,
                           "IPv6 cannot be disabled (IP4_6 required) on this interface while MAP-E is enabled; MAP-E "
                           "needs IPv6 on the same interface for rule fetching.");
    const External_If_Type *external = item.external;
    if (!(external->presence & EXTERNAL_IF_TYPE_HAS_CHOICE) ||
        external->choice.tag != EXTERNAL_IF_TYPE_CHOICE_TAG_MAPE_CLIENT)
        return mape_refuse(session, 619, "MAP-E configuration is missing or has invalid mape-client parameters.");
    const MAPE_Client_Type &client = external->choice.u.mape_client;
    if (!kit::has_text(client.vendor)) return mape_refuse(session, 619, "MAP-E vendor name is missing or empty.");
    if (!kit::has_text(client.rule_server)) return mape_refuse(session, 619, "MAP-E rule server is missing or empty.");
    if (client.mape_mtu < 68 || client.mape_mtu > 9000)
        return mape_out_of_range(session, "MAP-E mape-mtu %u is out of range (%u-%u).", client.mape_mtu, 68, 9000);
    if (client.renew_period < 720 || client.renew_period > 1440)
        return mape_out_of_range(session, "MAP-E renew-period %u is out of range (%u-%u).", client.renew_period, 720,
                                 1440);
    if ((client.presence & MAPE_CLIENT_TYPE_HAS_RULE_REQUEST_TIMEOUT) &&
        (client.rule_request_timeout == 0 || client.rule_request_timeout > 86400))
        return mape_out_of_range(session, "MAP-E rule-request-timeout %u is out of range (%u-%u).",
                                 client.rule_request_timeout, 1, 86400);
    if (client.skip_ssl_verification != 0 && client.skip_ssl_verification != 1) {
        kit::error(session, kit::ERR_VALUE, "MAP-E skip-ssl-verification %d is invalid (expected 0 or 1).",
                   client.skip_ssl_verification);
        kit::catalogue(session, 619);
        return -1;
    }
    if (!ip6_if_has_viable_ipv6(item.ip6))
        return mape_refuse(session, 618,
                           "MAP-E requires a viable IPv6 configuration on this interface (static IPv6, autoconf, or "
                           "DHCPv6 client); removing or disabling IPv6 is not allowed while MAP-E is enabled.");
    if (!ip6_if_has_dynamic_ipv6(item.ip6) && !global_dns6_server_configured(session))
        return mape_refuse(session, 621,
                           "MAP-E requires an IPv6 DNS server in global DNS settings when not using autoconf or DHCPv6 "
                           "client DNS.");
    return mape_rule_server_check(session, client.rule_server.text);
}

}  // namespace

int pppoe_static_ip_check(int session, const Pppoe_Client_Type *client) {
    if (client == nullptr) return kit::fail(session, "pppoe_static_ip_check: the PPPoE client settings are missing.");
    if (!(client->presence & PPPOE_CLIENT_TYPE_HAS_NO_SEND_IP)) return 0;
    if ((client->presence & PPPOE_CLIENT_TYPE_HAS_ENFORCE_STATIC_IP) && client->no_send_ip != 0 &&
        client->enforce_static_ip != 0)
        return kit::refuse(session, 436, "You should send static IP address for negotiation before you can enforce it.");
    if (client->static_ip_enable != 0 && !kit::has_text(client->static_ip))
        return kit::refuse(session, 305, "The static IP address for PPPoE is not defined.");
    return 0;
}

bool pppoe_secondary_users_exist(const interface_summary &stored, const char *name) {
    return stored.associated_with(name);
}

int secondary_pppoe_associated_check(int session, const interface_records &stored, const char *associated) {
    if (associated == nullptr || associated[0] == '\0')
        return kit::fail(session, "Null pointer of pInterfaceList or pInterfaceNode");
    const If_Item_List_Type_item *first = interface_first_item(stored_by_name(stored, associated));
    if (first != nullptr && first->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
        const Physical_If_Type &port = first->choice.u.physical_if;
        if ((port.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) && port.external_if.external_type == kExternalPppoe)
            return 0;
    }
    kit::catalogue(session, 398);
    return -1;
}

int secondary_pppoe_count_check(int session, const interface_records &stored, const char *name) {
    int secondaries = 0;
    for (const Interface_Type *interface : stored) {
        if (name != nullptr && named(interface, name)) return 0;
        const If_Item_List_Type_item *first = interface_first_item(interface);
        if (first != nullptr && first->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF) ++secondaries;
    }
    if (secondaries < kSecondaryPppoeMax) return 0;
    kit::catalogue(session, 399, {kSecondaryPppoeMax});
    return -1;
}

bool ip6_if_has_viable_ipv6(const Ip6_If_Type *ip6) {
    if (ip6 == nullptr) return false;
    if ((ip6->presence & IP6_IF_TYPE_HAS_STATIC_ADDR6_LIST) && ip6->static_addr6_list._elemList.count > 0) return true;
    return ip6_if_has_dynamic_ipv6(ip6);
}

bool ip6_if_has_dynamic_ipv6(const Ip6_If_Type *ip6) {
    if (ip6 == nullptr || !(ip6->presence & IP6_IF_TYPE_HAS_EXTERNAL_IF)) return false;
    return ip6->external_if.autoconf != 0 || (ip6->external_if.presence & EXTERNAL6_IF_TYPE_HAS_DHCP6_CLIENT) != 0;
}

bool global_dns6_server_configured(int session) {
    xmlNodePtr node = kit::first_node(kit::built_xpath(std::string("/profile/system-parameters/dns-server-list")));
    if (node == nullptr) return false;
    kit::record<Dns_Server_List_Type> servers(KIT_BINDING(dns_server_list), "dns-server-list");
    if (!servers.valid() || servers.decode(node, session) != 0) return false;
    for (const mgmt_text *entry : kit::items<mgmt_text>(servers->dns6_entry))
        if (kit::has_text(*entry)) return true;
    return false;
}

// Parsed without the address tests' reports: a host name is no failure and
// leaves nothing in the error list.
bool text_is_ipv4_not_ipv6(int, const char *text) {
    ipaddr record{};
    return text != nullptr && kit::ipaddr_parse(text, &record) == 0 && record.family == 2;
}

int mape_rule_server_check(int session, const char *server) {
    if (server == nullptr || !text_is_ipv4_not_ipv6(session, server)) return 0;
    return kit::refuse(session, 620,
                       "MAP-E rule server %s must be an IPv6 address, not IPv4 (hostname checks occur at runtime).",
                       {kit::message_text(server)});
}

int interface_list_feature_validation_pppoe(int session, const interface_summary &stored,
                                            const Interface_Type *interface) {
    if (interface == nullptr) {
        kit::error(session, kit::ERR_VALUE, "interface_list_feature_validation_pppoe NULL pointer for interface");
        return -1;
    }
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return 0;
    for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        const int tag = item->choice.tag;
        if (tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF && tag != IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF &&
            tag != IF_ITEM_CHOICE_TYPE_TAG_LA_IF)
            return 0;
        external_item external;
        if (external_of(item, external) && external.external->external_type == kExternalPppoe) {
            if (pppoe_static_ip_check(session, pppoe_client_of(external.external)) != 0) return -1;
            continue;
        }
        // A port that stops being external PPPoE takes the link from the
        // secondary PPPoE interfaces that share it.
        if (tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF && pppoe_secondary_users_exist(stored, interface->name.text)) {
            kit::catalogue(session, 400);
            return -1;
        }
        return 0;
    }
    return 0;
}

int interface_list_feature_validation_mape(int session, const Interface_Type *interface) {
    if (interface == nullptr) {
        kit::error(session, kit::ERR_VALUE, "interface_list_feature_validation_mape NULL pointer for interface");
        return -1;
    }
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return 0;
    for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        external_item external;
        if (!external_of(item, external)) continue;
        if (!external.physical && external.external->external_type == kExternalMape)
            return mape_refuse(session, 622, "MAP-E is supported only on physical external WAN interfaces.");
        if (external.external->external_type != kExternalMape) continue;
        if (mape_item_check(session, external) != 0) return -1;
    }
    return 0;
}

int interface_list_feature_validation_secondary_pppoe(int session, const interface_records &stored,
                                                      const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "Null pointer of pInterfaceList or pInterfaceNode");
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return 0;
    for (const auto *item : kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList)) {
        if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF) continue;
        const Secondary_Pppoe_If_Type &secondary = item->choice.u.secondary_pppoe_if;
        if (secondary_pppoe_associated_check(session, stored, secondary.associated_if_name.text) != 0 ||
            secondary_pppoe_count_check(session, stored, interface->name.text) != 0 ||
            pppoe_static_ip_check(session, &secondary.pppoe_client) != 0)
            return -1;
    }
    return 0;
}

}  // namespace validators

// The interface list's add, read and delete. Secrets are stored enciphered
// and answered deciphered; a new interface is normalised; the sections that
// name interfaces follow every add and delete. The interface element itself
// is written with the direct operations, so the row never re-enters itself.
#include "mgmtapi/hooks/network/interface_object.h"

#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/hooks/network/guest_policies.h"
#include "mgmtapi/hooks/network/interface_upkeep.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {
namespace {

using kit::has_text;
using kit::items;
using kit::text_of;

using item_t = If_Item_List_Type_item;

const char *const kList = "/profile/interface-list";
const char *const kTransparentMode = "/profile/system-parameters/transparent-mode";
const char *const kGuestInterface = "QV-Wireless-Guest";
enum { PROPERTY_MANAGED = 128, PROPERTY_BUILTIN = 2 };
enum { EXTERNAL_DHCP = 2, EXTERNAL_PPPOE = 3 };
enum { WIRELESS_NETMASK_PREFIX = 24 };

// ---- Secrets -----------------------------------------------------------------------

// The field in the direction given; false (the field unchanged) when the
// cipher gives nothing, so that no secret is replaced by an empty text.
bool convert(mgmt_text &field, kit::cipher_direction direction) {
    if (field.text == nullptr) return true;
    std::optional<std::string> converted = kit::password_crypt(field.text, direction);
    return converted && kit::set_copy(field, *converted);
}

// The PPPoE password, or the DHCP client's token, of an external block.
bool external_secret(External_If_Type &external, kit::cipher_direction direction) {
    if (external.external_type == EXTERNAL_PPPOE && external.choice.tag == EXTERNAL_IF_TYPE_CHOICE_TAG_PPPOE_CLIENT)
        return convert(external.choice.u.pppoe_client.password, direction);
    if (external.external_type == EXTERNAL_DHCP && external.choice.tag == EXTERNAL_IF_TYPE_CHOICE_TAG_DHCP_CLIENT &&
        (external.choice.u.dhcp_client.presence & DHCP_CLIENT_TYPE_HAS_AUTH_TOKEN))
        return convert(external.choice.u.dhcp_client.auth_token, direction);
    return true;
}

bool item_secrets(item_t *item, kit::cipher_direction direction) {
    If_Item_Choice_Type &choice = item->choice;
    switch (choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: {
        Physical_If_Type &port = choice.u.physical_if;
        if (port.if_property == ROLE_EXTERNAL && (port.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF))
            return external_secret(port.external_if, direction);
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: {
        Vlan_If_Type &vlan = choice.u.vlan_if;
        if (vlan.vif_property == ROLE_EXTERNAL && (vlan.presence & VLAN_IF_TYPE_HAS_EXTERNAL_IF))
            return external_secret(vlan.external_if, direction);
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
        La_If_Type &bond = choice.u.la_if;
        if (bond.if_property == ROLE_EXTERNAL && (bond.presence & LA_IF_TYPE_HAS_EXTERNAL_IF))
            return external_secret(bond.external_if, direction);
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: {
        Wireless_If_Type &wireless = choice.u.wireless_if;
        if ((wireless.presence2 & WIRELESS_IF_TYPE_HAS2_EXTERNAL_HOTSPOT) &&
            has_text(wireless.external_hotspot.secret) && !convert(wireless.external_hotspot.secret, direction))
            return false;
        External_If_Type &external = wireless.external_if;
        if (wireless.if_property == ROLE_EXTERNAL && (wireless.presence & WIRELESS_IF_TYPE_HAS_EXTERNAL_IF) &&
            external.external_type == EXTERNAL_DHCP && external.choice.tag == EXTERNAL_IF_TYPE_CHOICE_TAG_DHCP_CLIENT &&
            (external.choice.u.dhcp_client.presence & DHCP_CLIENT_TYPE_HAS_AUTH_TOKEN))
            return convert(external.choice.u.dhcp_client.auth_token, direction);
        return true;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF:
        return convert(choice.u.secondary_pppoe_if.pppoe_client.password, direction);
    default:
        return true;
    }
}

// ---- Items -----------------------------------------------------------------------

std::vector<item_t *> items_of(const Interface_Type *interface) {
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return {};
    return items<item_t>(interface->if_item_list._elemList);
}

// An item that can carry an appliance's way out: an external VLAN or link
// aggregation, a secondary PPPoE link or a modem.
bool external_capable(const item_t *item) {
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        return item->choice.u.vlan_if.vif_property == ROLE_EXTERNAL;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
        return item->choice.u.la_if.if_property == ROLE_EXTERNAL;
    case IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF:
    case IF_ITEM_CHOICE_TYPE_TAG_MODEM:
        return true;
    default:
        return false;
    }
}

// ---- Stored nodes ------------------------------------------------------------------

xmlNodePtr list_element(xmlNodePtr node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "interface-list") &&
                   node->parent != nullptr && node->parent->type == XML_ELEMENT_NODE &&
                   node->parent->parent != nullptr && node->parent->parent->type == XML_DOCUMENT_NODE
               ? node
               : nullptr;
}

bool is_interface(xmlNodePtr node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "interface") &&
           list_element(node->parent) != nullptr;
}

bool has_element_child(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return true;
    return false;
}

using interface_record = kit::record<Interface_Type>;

std::unique_ptr<interface_record> new_interface() {
    return std::make_unique<interface_record>(KIT_BINDING(interface), "interface");
}

// An interface as it is answered: its secrets deciphered.
std::optional<std::string> interface_answer(int session, xmlNodePtr node) {
    interface_record interface(KIT_BINDING(interface), "interface");
    if (!interface.valid() || interface.decode(node, session) != 0) return std::nullopt;
    if (interface_secrets_crypt(interface.get(), kit::DECIPHER) != 0) {
        kit::fail(session, "Failed to decrypt password");
        return std::nullopt;
    }
    return interface.encode();
}

std::optional<std::string> list_answer(int session, xmlNodePtr node) {
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    if (!list.valid() || list.decode(node, session) != 0) return std::nullopt;
    for (Interface_Type *interface : items<Interface_Type>(list->_elemList))
        if (interface_secrets_crypt(interface, kit::DECIPHER) != 0) {
            kit::fail(session, "Failed to decrypt password");
            return std::nullopt;
        }
    return list.encode();
}

// ---- Add ---------------------------------------------------------------------------

// The first item's normalisation; true for a loopback interface.
bool first_item_normalize(Interface_Type *interface) {
    std::vector<item_t *> list = items_of(interface);
    if (list.empty()) return false;
    If_Item_Choice_Type &choice = list.front()->choice;
    switch (choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: {
        La_If_Type &bond = choice.u.la_if;
        bond.intra_inspection = bond.if_property == ROLE_EXTERNAL ? 1 : 0;
        bond.presence |= LA_IF_TYPE_HAS_INTRA_INSPECTION;
        return false;
    }
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF:
        if (choice.u.wireless_if.enable == 0) wireless_disabled_addressing(&choice.u.wireless_if);
        return false;
    case IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF:
        return true;
    default:
        return false;
    }
}

// The dependants of a new interface, in order; the first failure ends them.
int add_upkeep(int session, const Interface_Type *interface, int multi_wan_before, bool transparent) {
    if (cluster_monitor_update(session, interface, CLUSTER_MONITOR_ADD) != 0)
        return kit::fail(session, "Fail to update la cluster monitor list.");
    if (sslvpn_local_routes_refresh(session) != 0) return kit::fail(session, "update sslvpn local routes failed");
    const char *name = text_of(interface->name);
    const int alias_property = interface->property == PROPERTY_MANAGED ? PROPERTY_MANAGED : PROPERTY_BUILTIN;
    if (name[0] != '\0' && builtin_alias_put(session, name, alias_property) != 0) return -1;
    int mode = LB_REBUILD;
    for (const item_t *item : items_of(interface)) {
        if (external_capable(item)) {
            if (!transparent && default_routes_remove(session) != 0)
                return kit::fail(session, "remove default routes failed");
            const int active = multi_wan_active(session);
            if (multi_wan_refresh(session, active) != 0) return kit::fail(session, "update multi-wan failed");
            if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF) {
                if (active == 0)
                    mode = LB_DELETE;
                else if (multi_wan_before == 0)
                    mode = LB_REBUILD_NEW;
                if (load_balance_refresh(session, mode, nullptr) != 0)
                    return kit::fail(session, "update load-balance failed");
            }
        } else if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) {
            if (builtin_alias_ensure(session, name) != 0) return kit::fail(session, "add alias failed");
            const Wireless_If_Type &wireless = item->choice.u.wireless_if;
            if (std::strcmp(name, kGuestInterface) == 0 && (wireless.presence2 & WIRELESS_IF_TYPE_HAS2_HOTSPOT) &&
                (wireless.hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED))
                if (int result = hotspot_users_policy_sync(session, wireless.hotspot.enabled); result != 0)
                    return result;
        }
    }
    return 0;
}

// ---- Delete ------------------------------------------------------------------------

// What goes with a named interface before its element does.
int delete_named_dependants(int session, const Interface_Type *interface) {
    const char *name = text_of(interface->name);
    if (builtin_alias_remove(session, name) != 0) return kit::fail(session, "delete alias failed");
    if (static_arp_rename(session, name, nullptr) != 0) return kit::fail(session, "delete static arp list failed.");
    const std::vector<item_t *> list = items_of(interface);
    bool external = false;
    for (const item_t *item : list) external = external || external_capable(item);
    if (external && ddns_entry_rename(session, name, nullptr, DDNS_REMOVE) != 0)
        return kit::fail(session, "delete ddns entry failed");
    if (!list.empty())
        if (int result = monitord_probe_remove(session, interface); result != 0) return result;
    return 0;
}

}  // namespace

int interface_secrets_crypt(Interface_Type *interface, kit::cipher_direction direction) {
    if (interface == nullptr) return -1;
    for (item_t *item : items_of(interface))
        if (!item_secrets(item, direction)) return -1;
    return 0;
}

void wireless_disabled_addressing(Wireless_If_Type *wireless) {
    if (wireless == nullptr) return;
    kit::set_copy(wireless->ip, "0.0.0.0");
    wireless->netmask = WIRELESS_NETMASK_PREFIX;
    wireless->presence |= WIRELESS_IF_TYPE_HAS_IP | WIRELESS_IF_TYPE_HAS_NETMASK;
    switch (wireless->if_property) {
    case ROLE_TRUSTED:
    case ROLE_OPTIONAL:
    case ROLE_CUSTOM:
        wireless->presence &= ~WIRELESS_IF_TYPE_HAS_DHCP_SERVER;
        break;
    case ROLE_EXTERNAL:
        wireless->presence &= ~WIRELESS_IF_TYPE_HAS_EXTERNAL_IF;
        break;
    default:
        break;
    }
}

int interface_add_cb(int session, const char *xml) {
    interface_record interface(KIT_BINDING(interface), "interface");
    xmlNodePtr parsed = kit::request_fragment(xml);
    int decoded = !interface.valid() || xml == nullptr ? -1
                  : parsed != nullptr                  ? interface.decode(parsed, session)
                                                       : interface.decode(std::string(xml), session);
    if (decoded != 0) return kit::fail(session, "Failed to convert xml string to c structure");
    // What the configuration was before the change matters only to an
    // interface that can be external (multi-WAN and the default routes).
    bool external = false;
    for (const item_t *item : items_of(interface.get())) external = external || external_capable(item);
    const int multi_wan_before = external ? multi_wan_active(session) : 0;
    const bool transparent = external && kit::get_direct(session, kTransparentMode).has_value();

    if (interface_secrets_crypt(interface.get(), kit::ENCIPHER) != 0)
        return kit::fail(session, "Failed to encrypt password");
    const bool loopback = first_item_normalize(interface.get());
    std::optional<std::string> stored = interface.encode();
    if (!stored) return kit::fail(session, "Failed to convert interface to xml");
    if (int result = kit::add_direct(session, kList, *stored, -1); result != 0) {
        kit::fail(session, "add interface failed");
        return result;
    }
    if (loopback) return 0;
    return add_upkeep(session, interface.get(), multi_wan_before, transparent);
}

char *interface_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    // What was read is told by the nodes selected, never by searching the
    // text (a name may hold any markup).
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return nullptr;
    xmlNodePtr list = nodes.size() == 1 ? list_element(nodes[0]) : nullptr;
    if (list != nullptr && has_element_child(list)) {
        std::optional<std::string> text = list_answer(session, list);
        return text ? kit::answer(*text) : nullptr;
    }
    bool interfaces = true;
    for (int i = 0; i < nodes.size() && interfaces; ++i) interfaces = is_interface(nodes[i]);
    if (!interfaces) {
        std::optional<std::string> text = kit::get_direct(session, xpath);
        return text ? kit::answer(*text) : nullptr;
    }
    std::string text;
    for (int i = 0; i < nodes.size(); ++i) {
        std::optional<std::string> one = interface_answer(session, nodes[i]);
        if (!one) return nullptr;
        if (i > 0) text += '\n';
        text += *one;
    }
    return kit::answer(text);
}

int interface_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    // Every interface the XPath selects takes its dependants along.
    std::vector<std::unique_ptr<interface_record>> removed;
    {
        kit::selection nodes(kit::document(), xpath);
        if (nodes.empty()) {
            kit::error(session, kit::ERR_XPATH, "Get node is NULL(%s)", kit::message_text(xpath).c_str());
            return -1;
        }
        for (int i = 0; i < nodes.size(); ++i) {
            removed.push_back(new_interface());
            if (!is_interface(nodes[i]) || !removed.back()->valid() || removed.back()->decode(nodes[i], session) != 0)
                return kit::fail(session, "Failed to convert xml string to c structure");
        }
    }
    for (const auto &interface : removed) {
        if (has_text((*interface)->name))
            if (int result = delete_named_dependants(session, interface->get()); result != 0) return result;
        if (cluster_monitor_update(session, interface->get(), CLUSTER_MONITOR_REMOVE) != 0)
            return kit::fail(session, "Fail to update la cluster monitor list.");
        if (network_discovery_remove(session, interface->get()) != 0)
            return kit::fail(session, "Fail to update network discover interface list.");
    }
    if (int result = kit::remove_direct(session, xpath); result != 0) return result;
    for (const auto &interface : removed)
        if (ip6_prefix_sync(session, interface->get(), IP6_PREFIX_REMOVE) != 0)
            return kit::fail(session, "Failed to delete ip6 prefix");
    const int active = multi_wan_active(session);
    if (multi_wan_refresh(session, active) != 0) return kit::fail(session, "update multi-wan failed");
    if (sslvpn_local_routes_refresh(session) != 0) return kit::fail(session, "update sslvpn local routes failed");
    if (active == 0) return load_balance_refresh(session, LB_DELETE, text_of(removed.front()->get()->name));
    for (const auto &interface : removed)
        if (int result = load_balance_refresh(session, LB_GATEWAY_REMOVE, text_of((*interface)->name)); result != 0)
            return result;
    return 0;
}

}  // namespace hooks

KIT_REGISTER(interface_object_row, kit::register_object({"/profile/interface-list", hooks::interface_add_cb,
                                                         hooks::interface_get_cb, hooks::interface_delete_cb,
                                                         nullptr, nullptr}));

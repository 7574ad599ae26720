// Interface checks that keep an interface consistent with the features
// naming it: the cluster's management interface, the active/active cluster
// mode, multicast routes through a branch-office tunnel and SD-WAN actions.
#include "mgmtapi/validators/network/interface_cluster_checks.h"

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

using item_t = If_Item_List_Type_item;

enum {
    MSG_INVALID = 15,
    MSG_IN_USE = 152,
    MSG_MULTICAST = 357,
    MSG_DYNAMIC_MANAGEMENT = 442,
    MSG_DYNAMIC_EXTERNAL_ACTIVE_ACTIVE = 444,
    MSG_SDWAN_TYPE = 586,
};
// The zone numbers are compared with the property fields of the items, STATIC_ADDRESS with
// external_type. Both sets hold a 1, so a value of one must not be tested against the field of the
// other.
enum { ZONE_TRUSTED = 1, ZONE_EXTERNAL = 2, ZONE_OPTIONAL = 3, STATIC_ADDRESS = 1 };

const char *const kNullInterface = "interface_validation_cluster_mgmt_if NULL pointer for interface";
const char *const kManagementUse = "cluster management interface";

// The items of the interface up to its first empty entry.
std::vector<const item_t *> items_of(const Interface_Type *interface) {
    // The pointers are borrowed from the interface and hold as long as it does. A null interface
    // or an unset presence bit gives an empty list.
    std::vector<const item_t *> out;
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return out;
    for (const mgmt_list_node *n = interface->if_item_list._elemList.head; n != nullptr && n->data != nullptr;
         n = n->next)
        out.push_back(static_cast<const item_t *>(n->data));
    return out;
}

bool has_items(const Interface_Type *interface) {
    return (interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) != 0;
}

std::string shown_name(const Interface_Type *interface) { return kit::message_text(kit::text_of(interface->name)); }

// Every external_type other than 1 counts as dynamic, for both cluster checks that ask.
bool dynamic_external(const External_If_Type &external) { return external.external_type != STATIC_ADDRESS; }

// The zone of an item whose kind carries one as the SD-WAN check reads it.
std::optional<int> item_zone(const item_t *item) {
    const auto &u = item->choice.u;
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: return u.physical_if.if_property;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: return u.la_if.if_property;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: return u.vlan_if.vif_property;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: return u.bridge_if.security_zone;
    default: return std::nullopt;
    }
}

// A field without text matches nothing, not even an empty name.
bool same_text(const mgmt_text &field, const std::string &text) { return field.text != nullptr && text == field.text; }

}  // namespace

// The verdict comes from the item passed in; the owner found by device gives the name for the
// message. An item is refused when it sits on the device and its property is 5 to 7 for a physical
// interface, or 5 or 6 for an aggregation. With property 7, a physical item on the device gives -1
// and an aggregation gives 0.
int cluster_mgmt_if_type_check(int session, const char *device, const item_t *item) {
    std::optional<std::string> owner = interface_name_by_dev(session, device);
    if (!owner) {
        kit::error(session, kit::ERR_GENERAL,
                   "cluster_mgmt_if_type_check: no interface owns the cluster management device %s",
                   kit::message_text(device != nullptr ? device : "").c_str());
        return -1;
    }
    const auto &u = item->choice.u;
    bool used = false;
    if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF)
        used = same_text(u.physical_if.if_dev_name, device) && u.physical_if.if_property >= 5 &&
               u.physical_if.if_property <= 7;
    else if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF)
        used = same_text(u.la_if.if_dev_name, device) && (u.la_if.if_property == 5 || u.la_if.if_property == 6);
    if (!used) return 0;
    const std::string shown = kit::message_text(*owner);
    kit::error(session, kit::ERR_VALUE, "Interface '%s' has been used by %s.", shown.c_str(), kManagementUse);
    kit::catalogue(session, MSG_IN_USE, {"Interface", shown, kManagementUse});
    return -1;
}

// Both conditions sit in one predicate, so they must hold for the same cluster node. The -1 is the
// answer yes rather than a failure, which is why the caller tests for it by value.
int cluster_mode_active_active(int session) {
    return kit::get_for_validation(session, "/profile/system-parameters/cluster[enabled=1 and mode=1]") ? -1 : 0;
}

int interface_validation_cluster_mgmt_if(int session, const Interface_Type *interface) {
    // Here too -1 means go on: any other answer from cluster_enabled passes the interface, even a
    // null one, before the pointer is looked at.
    if (cluster_enabled(session) != -1) return 0;
    if (interface == nullptr) {
        kit::error(session, kit::ERR_VALUE, "%s", kNullInterface);
        return -1;
    }
    if (!has_items(interface)) return 0;
    std::optional<std::string> device =
        svc::dispatched_text(session, kit::xpath("/profile/system-parameters/cluster/mgmt-dev-name/text()"));
    if (!device) return 0;
    for (const item_t *item : items_of(interface)) {
        if (cluster_mgmt_if_type_check(session, device->c_str(), item) != 0) return -1;
        const auto &u = item->choice.u;
        const mgmt_text *dev = nullptr;
        // Stays null unless the presence bit says the external settings are there, so absent
        // settings are not judged as dynamic.
        const External_If_Type *external = nullptr;
        int zone = 0;
        switch (item->choice.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
            dev = &u.physical_if.if_dev_name, zone = u.physical_if.if_property;
            if (u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) external = &u.physical_if.external_if;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
            dev = &u.la_if.if_dev_name, zone = u.la_if.if_property;
            if (u.la_if.presence & LA_IF_TYPE_HAS_EXTERNAL_IF) external = &u.la_if.external_if;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
            dev = &u.vlan_if.if_dev_name, zone = u.vlan_if.vif_property;
            if (u.vlan_if.presence & VLAN_IF_TYPE_HAS_EXTERNAL_IF) external = &u.vlan_if.external_if;
            break;
        default: return 0;
        }
        // All four must hold. An external item on the management device with external_type 1
        // passes, and so does a dynamic one on another device.
        if (zone == ZONE_EXTERNAL && external != nullptr && dynamic_external(*external) && same_text(*dev, *device)) {
            kit::catalogue(session, MSG_DYNAMIC_MANAGEMENT);
            return -1;
        }
    }
    return 0;
}

int cluster_active_active_external_check(int session, const Interface_Type *interface) {
    if (cluster_mode_active_active(session) != -1) return 0;
    if (interface == nullptr) {
        kit::error(session, kit::ERR_VALUE, "%s", kNullInterface);
        return -1;
    }
    // No device is compared here, unlike in the management check: one dynamic external item
    // refuses the interface whatever device it is on.
    for (const item_t *item : items_of(interface)) {
        const auto &u = item->choice.u;
        bool dynamic = false;
        if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF)
            dynamic = u.physical_if.if_property == ZONE_EXTERNAL &&
                      (u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF) &&
                      dynamic_external(u.physical_if.external_if);
        else if (item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF)
            dynamic = u.vlan_if.vif_property == ZONE_EXTERNAL && (u.vlan_if.presence & VLAN_IF_TYPE_HAS_EXTERNAL_IF) &&
                      dynamic_external(u.vlan_if.external_if);
        if (dynamic) {
            kit::catalogue(session, MSG_DYNAMIC_EXTERNAL_ACTIVE_ACTIVE);
            return -1;
        }
    }
    return 0;
}

int interface_list_feature_validation_multicast(int session, const Interface_Type *interface) {
    if (interface == nullptr)
        return kit::fail(session, "interface_list_feature_validation_multicast: no interface");
    const item_t *first = interface_first_item(interface);
    if (first == nullptr) return 0;
    int zone = 0;
    if (first->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF)
        zone = first->choice.u.physical_if.if_property;
    else if (first->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF)
        zone = first->choice.u.la_if.if_property;
    else
        return 0;
    // Zones 1 and 3 may stay named by a multicast route, so they skip the look-ups. Any other
    // value, such as 2 or 5, goes on and passes only if neither route path names the interface.
    if (zone == ZONE_TRUSTED || zone == ZONE_OPTIONAL) return 0;
    const char *name = kit::text_of(interface->name);
    // A route can name the interface on its incoming or its outgoing side, so both paths are tried
    // and the first hit refuses.
    const char *const routes[] = {
        "/profile/system-parameters/multicast-route/mcast-route-entry/from-server[mcast-in-interface={}]",
        "/profile/system-parameters/multicast-route/mcast-route-entry/to-client[mcast-if-out-interface={}]",
    };
    for (const char *route : routes) {
        kit::built_xpath xpath = kit::xpath(route, name);
        // A name that cannot be put into a path is refused, as it would otherwise count as unused.
        if (!xpath) return kit::fail(session, "interface_list_feature_validation_multicast: the name cannot be looked up");
        if (!kit::get_for_validation(session, *xpath)) continue;
        return kit::refuse(session, MSG_MULTICAST, "Interface '%s' is used by multicast routing in the bovpn tunnel.",
                           {shown_name(interface)});
    }
    return 0;
}

int interface_list_feature_validation_sdwan(int session, const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "interface_list_feature_validation_sdwan: no interface");
    const char *name = kit::text_of(interface->name);
    // The action named Global is left out, so being listed there does not restrict the interface.
    // An action without a name does not match either, since != in XPath needs a node to compare.
    kit::built_xpath listed =
        kit::xpath("/profile/sdwan-action-list/sdwan-action[name!={} and if-list/if-name={}]", "Global", name);
    if (!listed) return kit::fail(session, "interface_list_feature_validation_sdwan: the name cannot be looked up");
    if (!kit::get_for_validation(session, *listed)) return 0;
    kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", name);
    std::optional<std::string> text = at ? kit::get_for_validation(session, *at) : std::nullopt;
    if (!text) {
        kit::error(session, kit::ERR_GENERAL,
                   "interface_list_feature_validation_sdwan: interface %s is used by an SD-WAN action and has no "
                   "stored version to compare with",
                   shown_name(interface).c_str());
        return -1;
    }
    // Holds the decoded stored version. old_item points into it, so it must live until the last
    // comparison.
    kit::record<Interface_Type> stored(KIT_BINDING(interface), "interface");
    if (!stored.valid()) return kit::fail(session, "interface_list_feature_validation_sdwan: out of memory");
    // The decoder's own status is passed on, so a caller should test for non-zero rather than for
    // -1.
    if (int status = stored.decode(*text, session); status != 0) return status;
    const item_t *old_item = interface_first_item(stored.get());
    const item_t *new_item = interface_first_item(interface);
    if (old_item == nullptr || new_item == nullptr) {
        kit::error(session, kit::ERR_VALUE, "SD-WAN interface validation missing if-item for %s",
                   shown_name(interface).c_str());
        kit::catalogue(session, MSG_INVALID);
        return -1;
    }
    // Kinds are compared before zones, because item_zone reads a different field for each kind.
    if (old_item->choice.tag != new_item->choice.tag) {
        kit::error(session, kit::ERR_GENERAL,
                   "interface_list_feature_validation_sdwan: interface %s is used by an SD-WAN action and cannot "
                   "change its kind",
                   shown_name(interface).c_str());
        return -1;
    }
    std::optional<int> old_zone = item_zone(old_item), new_zone = item_zone(new_item);
    if (!old_zone || !new_zone || *old_zone == *new_zone) return 0;
    // A change to or from the external zone is refused, and so is a change into the range 4 to 7.
    // Zone 1 becoming 3 passes; 1 becoming 2 and 3 becoming 6 are refused; 6 becoming 1 passes,
    // because the range is tested on the new value alone.
    if (*old_zone == ZONE_EXTERNAL || *new_zone == ZONE_EXTERNAL || (*new_zone >= 4 && *new_zone <= 7)) {
        kit::catalogue(session, MSG_SDWAN_TYPE, {shown_name(interface)});
        return -1;
    }
    return 0;
}

}  // namespace validators

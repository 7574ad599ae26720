// Checks of an interface's state that other configuration depends on: a
// port the appliance lacks, a name already taken, a loopback in drop-in or
// bridge mode, an interface disabled while features use it, and a type that
// hotspots, network discovery or aliases cannot take.
#include "mgmtapi/validators/network/interface_state_checks.h"

#include <string>

#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/network/interface_item_checks.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/policy/alias_validators.h"

namespace validators {

namespace {

enum {
    MSG_IN_USE = 152,
    MSG_NAME_TAKEN = 429,
    MSG_TYPE_IN_USE = 521,
    MSG_NO_HARDWARE_PORT = 534,
    MSG_LOOPBACK_TRANSPARENT = 538,
    MSG_ONE_ENABLED = 346,
};
enum { TRUSTED = 1, OPTIONAL = 3, CUSTOM = 8 };

const char *const kMobileSecurityAlias = "QV-Mobile-Security";

std::string shown(const char *text) { return kit::message_text(text != nullptr ? text : ""); }

// "Interface '<name>' has been used by <user>." with catalogue 152.
int used_by(int session, const std::string &name, const char *user) {
    kit::error(session, kit::ERR_VALUE, "Interface '%s' has been used by %s.", name.c_str(), user);
    kit::catalogue(session, MSG_IN_USE, {"Interface", name, user});
    return -1;
}

// The interface type and device name of a first item that carries them.
struct item_type {
    bool known = false;
    int type = -1;
    const char *device = nullptr;
};
item_type type_of(const If_Item_List_Type_item *item) {
    item_type out;
    if (item == nullptr) return out;
    const If_Item_Choice_Type &c = item->choice;
    switch (c.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        out = {true, c.u.physical_if.if_property, c.u.physical_if.if_dev_name.text};
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: out = {true, c.u.vlan_if.vif_property, c.u.vlan_if.if_dev_name.text}; break;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF:
        out = {true, c.u.wireless_if.if_property, c.u.wireless_if.if_dev_name.text};
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: out = {true, c.u.la_if.if_property, c.u.la_if.if_dev_name.text}; break;
    default: break;
    }
    return out;
}

}  // namespace

int interface_hotspot_use_check(int session, const char *name) {
    if (name == nullptr) return -1;
    // A new interface has no stored device yet.
    kit::selection devices(kit::document(),
                           *kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/*/if-dev-name", name));
    for (int i = 0; i < devices.size(); ++i) {
        const std::string device = svc::node_text(devices[i]);
        if (device.empty()) continue;
        if (kit::exists(session, kit::xpath("/profile/hotspot-list/hotspot/*[enabled=1 and if-name-list/if-dev-name={}]",
                                            device))) {
            kit::error(session, kit::ERR_VALUE, "Interface '%s' has been used by hotspot.", shown(name).c_str());
            kit::catalogue(session, MSG_IN_USE, {"Interface", shown(name), "hotspot"});
            return -1;
        }
    }
    return 0;
}

int interface_network_scan_use_check(int session, const Interface_Type *interface) {
    if (interface == nullptr) return -1;
    const char *device = interface_first_dev_name(session, interface);
    if (device == nullptr || !kit::has_text(interface->name)) return 0;
    if (!kit::exists(session, kit::xpath("/profile/system-parameters/network-discovery[schedule/enabled='true']"
                                         "/if-list[if-name={}]",
                                         device)))
        return 0;
    return used_by(session, shown(interface->name.text), "network scanning");
}

int interface_sdwan_use_check(int session, const Interface_Type *interface) {
    if (interface == nullptr || !kit::has_text(interface->name)) return interface == nullptr ? -1 : 0;
    if (!kit::exists(session, kit::xpath("/profile/sdwan-action-list/sdwan-action[name!={} and if-list[if-name={}]]",
                                         "Global", interface->name.text)))
        return 0;
    kit::catalogue(session, MSG_IN_USE, {"Interface", shown(interface->name.text), "SD-WAN action"});
    return -1;
}

int interface_bovpn_use_check(int session, const char *name) {
    if (name == nullptr) return -1;
    if (!kit::object_exists(session,
                            kit::xpath("/profile/ike-policy-list/ike-policy/local-cert[local-if={}]/../name/text()", name)))
        return 0;
    kit::error(session, kit::ERR_VALUE, "Interface '%s' has been used by BOVPN gateway or virtual interface",
               shown(name).c_str());
    kit::catalogue(session, MSG_IN_USE, {"Interface", shown(name), "BOVPN gateway or virtual interface"});
    return -1;
}

int interface_use_report(int session, const kit::built_xpath &xpath, const Interface_Type *interface,
                         const char *label) {
    if (!xpath || interface == nullptr) return -1;
    std::optional<std::string> user = kit::first_text(xpath);
    if (!user) return 0;
    const std::string name = shown(interface->name.text);
    const std::string what = label != nullptr ? std::string(label) : kit::message_text(*user);
    kit::error(session, kit::ERR_VALUE, "Interface '%s' is specified in the %s settings.", name.c_str(), what.c_str());
    kit::catalogue(session, MSG_IN_USE, {"Interface", name, what});
    return -1;
}

int interface_type_use_report(int session, const kit::built_xpath &xpath, const char *name, const char *label) {
    if (!xpath || name == nullptr || label == nullptr) return -1;
    if (!kit::exists(session, xpath)) return 0;
    return kit::refuse(session, MSG_TYPE_IN_USE,
                       "Interface %s is specified in the %s settings. You can only set the interface type to Trusted, "
                       "Optional, or Custom.",
                       {shown(name), label});
}

int interface_list_feature_validation_hardware_port(int session, const Interface_Type *interface) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) return 0;
    const Physical_If_Type &p = item->choice.u.physical_if;
    if (p.enabled == 0) return 0;
    std::optional<kit::interface_port> port = kit::interface_port_find(session, p.if_num);
    if (port && (port->kind == 1 || (port->kind == 2 && port->configured == 1))) return 0;
    std::optional<std::string> owner = kit::first_text(kit::xpath(
        "/profile/interface-list/interface/if-item-list/item[item-type=1]/physical-if[if-num={}]/../../../name/text()",
        static_cast<int>(p.if_num)));
    if (!owner) {
        kit::error(session, kit::ERR_GENERAL, "interface_list_feature_validation_hardware_port: no hardware port %d",
                   static_cast<int>(p.if_num));
        return -1;
    }
    const std::string name = kit::message_text(*owner);
    kit::catalogue(session, MSG_NO_HARDWARE_PORT, {name});
    kit::error(session, kit::ERR_GENERAL, "The interface %s doesn't have hardware port, you must disable it first",
               name.c_str());
    return -1;
}

int interface_list_feature_validation_rename(int session, const Interface_Type *interface, const char *xpath) {
    if (kit::operation(session) != kit::OP_UPDATE) return 0;
    if (interface == nullptr) return kit::fail(session, "interface_list_feature_validation_rename: no interface");
    kit::record<Interface_Type> stored(KIT_BINDING(interface), "interface");
    if (int status = interface_load_stored(session, stored, xpath); status != 0) return status;
    if (std::string(kit::text_of(stored->name)) == kit::text_of(interface->name)) return 0;
    if (!kit::exists(session, kit::xpath("/profile/interface-list/interface[name={}]", kit::text_of(interface->name))))
        return 0;
    return kit::refuse(session, MSG_NAME_TAKEN,
                       "The name, %s, is already assigned to an interface. You must use a different name.",
                       {shown(interface->name.text)});
}

int interface_list_feature_validation_loopback(int session, const Interface_Type *interface, int transparent) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_LOOPBACK_IF) return 0;
    if (item->choice.u.loopback_if.enabled == 0 || transparent != 1) return 0;
    return kit::refuse(session, MSG_LOOPBACK_TRANSPARENT,
                       "You cannot enable a loopback interface when the network mode is set to Drop-in or Bridge.");
}

int interface_list_feature_validation_disable(int session, const Interface_Type *interface, int transparent) {
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (item == nullptr) return 0;
    const If_Item_Choice_Type &c = item->choice;
    const bool physical = c.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF && c.u.physical_if.enabled == 0;
    const bool wireless = c.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF && c.u.wireless_if.enable == 0;
    if (!physical && !wireless) return 0;
    const char *name = kit::text_of(interface->name);
    if (int refused = interface_hotspot_use_check(session, name); refused != 0) return refused;
    if (int refused = interface_network_scan_use_check(session, interface); refused != 0) return refused;
    if (int refused = interface_sdwan_use_check(session, interface); refused != 0) return refused;
    if (int refused = interface_bovpn_use_check(session, name); refused != 0) return refused;
    if (wireless)
        return interface_use_report(
            session,
            kit::xpath("/profile/interface-list/interface/if-item-list/item/*/member-list/member[if-dev-name={}]"
                       "/../../../../../name/text()",
                       kit::text_of(c.u.wireless_if.if_dev_name)),
            interface, nullptr);
    const std::string device = "eth" + std::to_string(c.u.physical_if.if_num);
    if (int refused = interface_use_report(
            session,
            kit::xpath("/profile/interface-list/interface/if-item-list/item/*/member-list/member[if-dev-name={}]"
                       "/../../../../../name/text()",
                       device),
            interface, nullptr);
        refused != 0)
        return refused;
    if (transparent == 1 &&
        !kit::exists(session, kit::xpath("/profile/interface-list/interface[name!={}]/if-item-list/item"
                                         "/physical-if[enabled=1 and if-property<4]/../../..",
                                         name)))
        return kit::refuse(session, MSG_ONE_ENABLED, "In drop-in/bridge mode, at least one interface must be enabled.");
    return interface_use_report(
        session,
        kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list/alias-member[interface={}]/../../name/text()",
                   kMobileSecurityAlias, name),
        interface, "Mobile Security");
}

int interface_list_feature_validation_type_change(int session, const Interface_Type *interface) {
    if (interface == nullptr || !kit::has_text(interface->name)) return 0;
    const item_type t = type_of(interface_first_item(interface));
    if (!t.known || t.device == nullptr || t.device[0] == '\0') return 0;
    if (t.type == 0 || t.type == TRUSTED || t.type == OPTIONAL || t.type == CUSTOM) return 0;
    const char *name = interface->name.text;
    if (int refused = interface_type_use_report(
            session, kit::xpath("/profile/hotspot-list/hotspot/*[enabled=1]/if-name-list/if-dev-name[text()={}][1]", t.device),
            name, "Hotspot");
        refused != 0)
        return refused;
    if (int refused = interface_type_use_report(
            session,
            kit::xpath("/profile/system-parameters/network-discovery[schedule/enabled='true']/if-list[if-name={}]",
                       t.device),
            name, "network scan");
        refused != 0)
        return refused;
    return interface_type_use_report(
        session,
        kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list/alias-member[interface={}]",
                   kMobileSecurityAlias, name),
        name, "Mobile Security");
}

int interface_list_feature_validation_alias_members(int session, const char *xpath, const Interface_Type *interface) {
    if (kit::operation(session) != kit::OP_UPDATE) return 0;
    const If_Item_List_Type_item *item = interface_first_item(interface);
    if (xpath == nullptr || item == nullptr)
        return kit::fail(session, "interface_list_feature_validation_alias_members: no interface item");
    int type = -1;
    switch (item->choice.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: type = item->choice.u.physical_if.if_property; break;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: type = item->choice.u.wireless_if.if_property; break;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: type = item->choice.u.la_if.if_property; break;
    default: break;
    }
    if (type <= OPTIONAL || type == CUSTOM) return 0;
    // The request's own XPath names the stored interface.
    std::optional<std::string> name = kit::first_text(kit::built_xpath(std::string(xpath) + "/name/text()"));
    if (!name) return kit::fail(session, "interface_list_feature_validation_alias_members: stored interface has no name");
    kit::built_xpath alias = kit::xpath("/profile/alias-list/alias[name={}]", *name);
    if (!alias) return kit::fail(session, "interface_list_feature_validation_alias_members: alias name cannot be quoted");
    const int previous = kit::operation(session);
    kit::set_operation(session, kit::OP_DELETE);
    const int result = alias_list_validate(session, alias->c_str(), nullptr, nullptr, nullptr);
    kit::set_operation(session, previous);
    return result != 0 ? -1 : 0;
}

}  // namespace validators

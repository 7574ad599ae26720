// A deleted interface must not be named by other configuration: aliases,
// gateways, NAT rules, SSL VPN, VLANs and bridges over an aggregation,
// multicast routes, hotspots, network discovery, SD-WAN and delegated
// prefixes.
#include <string>

#include "mgmtapi/validators/network/interface_address_checks.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/interface_state_checks.h"
#include "mgmtapi/validators/stored_users.h"

namespace validators {

namespace {

enum { MSG_CANNOT_DELETE = 423, MSG_MULTICAST = 357 };

// The first text of the users that name the interface, in the order the
// refusal reports them.
std::optional<std::string> first_user(int session, const char *name) {
    // The kept users tell whether any names it: only then is the list
    // selected over, for the text the refusal reports.
    static const struct {
        stored_user_kind kind;
        const char *pattern;
    } kUsers[] = {
        {USER_ALIAS_MEMBER, "/profile/alias-list/alias/alias-member-list/alias-member[interface={}]/../../name/text()"},
        {USER_GATEWAY, "/profile/ike-policy-list/ike-policy/local-cert[local-if={}]/../name/text()"},
        // The NAT rule's name: a member's parent is the rule's item list.
        {USER_NAT_MEMBER, "/profile/nat-list/nat/nat-item/member[interface={}]/../../name/text()"},
        {USER_ONE_TO_ONE_NAT, "/profile/one-to-one-nat-list/one-to-one-nat[interface={}]/real-address/text()"},
    };
    for (const auto &users : kUsers)
        if (stored_user_named(users.kind, name))
            if (std::optional<std::string> user = kit::first_text(kit::xpath(users.pattern, name))) return user;
    if (kit::exists(session, kit::xpath("/profile/sslvpn-list/sslvpn[bridge-to-if-name={} and enable=1]", name)))
        return std::string("Mobile VPN with SSL");
    return std::nullopt;
}

}  // namespace

// A link aggregation that VLANs or bridges use as a member, or that
// multicast routes name, stays.
int la_interface_delete_check(int session, const Interface_Type *stored) {
    const If_Item_List_Type_item *item = interface_first_item(stored);
    if (item == nullptr || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_LA_IF) return 0;
    const std::string name = kit::message_text(kit::text_of(stored->name));
    const char *device = kit::text_of(item->choice.u.la_if.if_dev_name);
    std::optional<std::string> user = kit::first_text(
        kit::xpath("/profile/interface-list/interface/if-item-list/item/vlan-if/member-list/member[if-dev-name={}]"
                   "/../../../../../name/text()",
                   device));
    if (!user)
        user = kit::first_text(
            kit::xpath("/profile/interface-list/interface/if-item-list/item/bridge-if/member-list/member[if-dev-name={}]"
                       "/../../../../../name/text()",
                       device));
    if (user) {
        kit::error(session, kit::ERR_VALUE, "Interface %s has been used.", name.c_str());
        kit::catalogue(session, MSG_CANNOT_DELETE, {name, kit::message_text(*user)});
        return -1;
    }
    const char *raw = kit::text_of(stored->name);
    if (kit::exists(session, kit::xpath("/profile/system-parameters/multicast-route/mcast-route-entry"
                                        "/from-server[mcast-in-interface={}]",
                                        raw)) ||
        kit::exists(session, kit::xpath("/profile/system-parameters/multicast-route/mcast-route-entry"
                                        "/to-client[mcast-if-out-interface={}]",
                                        raw)))
        return kit::refuse(session, MSG_MULTICAST, "Interface '%s' is used by multicast routing in the bovpn tunnel.",
                           {name});
    return 0;
}

int interface_list_delete_reference_check(int session, const char *xpath) {
    xmlNodePtr node = xpath != nullptr ? kit::first_node(kit::built_xpath(std::string(xpath))) : nullptr;
    if (node == nullptr) {
        kit::error(session, kit::ERR_VALUE, "Interface doesn't exist.");
        return -1;
    }
    kit::record<Interface_Type> stored(KIT_BINDING(interface), "interface");
    int status = stored.valid() ? stored.decode(node, session) : -1;
    if (status != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "Failed to call mgmtapi_xml2c for Interface.");
        return status;
    }
    if (!kit::has_text(stored->name)) {
        kit::error(session, kit::ERR_VALUE, "Interface name is NULL.");
        return -1;
    }
    std::optional<std::string> user = first_user(session, stored->name.text);
    if (!user) return 0;
    return kit::refuse(session, MSG_CANNOT_DELETE, "Interface %s cannot be deleted because it is used by %s.",
                       {kit::message_text(stored->name.text), kit::message_text(*user)});
}

int interface_list_feature_validation_delete(int session, const Interface_Type *stored) {
    if (stored == nullptr) return kit::fail(session, "interface_list_feature_validation_delete: no stored interface");
    if (int refused = la_interface_delete_check(session, stored); refused != 0) return refused;
    if (int refused = interface_hotspot_use_check(session, kit::text_of(stored->name)); refused != 0) return refused;
    if (int refused = interface_network_scan_use_check(session, stored); refused != 0) return refused;
    if (int refused = interface_sdwan_use_check(session, stored); refused != 0) return refused;
    return delegated_prefix_in_use_check(session, nullptr, stored, 1);
}

}  // namespace validators

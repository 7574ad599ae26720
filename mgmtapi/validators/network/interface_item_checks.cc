// Checks of an interface by its kind and ports: outgoing bandwidth against
// the link speed, one external interface running IPv4 and IPv6 together,
// and the device names an item must carry.
#include "mgmtapi/validators/network/interface_item_checks.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/validators/network/interface_summary.h"
#include "mgmtapi/validators/network/modem_validator.h"
#include "mgmtapi/validators/system/version_checks.h"

namespace validators {

namespace {

enum { MSG_OVER_LIMIT = 154, MSG_TWO_DUAL_STACK = 208, MSG_OVER_LINK_SPEED = 304 };
// Compared below with ip_node_type (IP4_6) and with if_property or vif_property (EXTERNAL).
enum { IP4_6 = 1, EXTERNAL = 2 };

// A null interface and one without an item list both give an empty vector, so a caller that must
// tell them apart tests for null itself first. The vector holds bare pointers to the record's
// items and must not outlive the record.
std::vector<const If_Item_List_Type_item *> items_of(const Interface_Type *interface) {
    std::vector<const If_Item_List_Type_item *> out;
    if (interface == nullptr || !(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return out;
    for (auto *item : kit::items<const If_Item_List_Type_item>(interface->if_item_list._elemList)) out.push_back(item);
    return out;
}

}  // namespace

// The device name of the first item of a kind that carries one, or nullptr.
const char *interface_first_dev_name(int session, const Interface_Type *interface) {
    // Null is reported as a failure, while an interface without items quietly gives nullptr. The
    // return value alone does not tell the two apart.
    if (interface == nullptr) {
        kit::fail(session, "Null pointer of pInterfaceList or pInterfaceNode");
        return nullptr;
    }
    std::vector<const If_Item_List_Type_item *> items = items_of(interface);
    if (items.empty()) return nullptr;
    // Later items are not looked at. The tag says which union member is filled, so a name is read
    // under its own case and nowhere else.
    const If_Item_Choice_Type &c = items.front()->choice;
    switch (c.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: return c.u.physical_if.if_dev_name.text;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: return c.u.vlan_if.if_dev_name.text;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: return c.u.bridge_if.if_dev_name.text;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: return c.u.la_if.if_dev_name.text;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: return c.u.wireless_if.if_dev_name.text;
    // For other kinds nullptr means "no name to go by", and the dual-stack count then leaves the
    // stored interfaces out.
    default: return nullptr;
    }
}

// 1 when the first item is a VPN's virtual interface.
int is_vpn_virtual_interface(const Interface_Type *interface) {
    // No items, or a null interface, answers 0, so such an interface goes on to the caller's later
    // checks.
    std::vector<const If_Item_List_Type_item *> items = items_of(interface);
    if (items.empty()) return 0;
    int kind = items.front()->item_type;
    return kind == 4 || kind == 5 || kind == 10 || kind == 11 ? 1 : 0;
}

// -1 when an enabled physical item's number reaches the limit.
int interface_num_over_limit(const Interface_Type *interface, int limit) {
    // The limit is the first number that is not allowed: with a limit of 8, numbers 0 to 7 pass
    // and 8 is refused. The tag is tested beside the item type because physical_if may be read
    // only when the union holds it.
    for (const If_Item_List_Type_item *item : items_of(interface))
        if (item->item_type == 1 && item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF &&
            item->choice.u.physical_if.enabled == 1 && item->choice.u.physical_if.if_num >= limit)
            return -1;
    return 0;
}

// Counts `interface` and the other external dual-stack interfaces of the
// list (by first device name); a second one is refused with catalogue 208.
int interface_list_feature_validation_ipv6_external_number(int session, const interface_summary *stored,
                                                           const Interface_Type *interface, int include_modem,
                                                           int &count) {
    // The count is added to, not reset, so the caller sets it before the call. This interface is
    // judged first, then the stored ones, then the modem if asked for, because each step builds on
    // the count left by the one before.
    int result = 0;
    if (interface == nullptr || stored == nullptr) {
        result = kit::fail(session, "Null pointer of pInterfaceList or pInterfaceNode");
    } else if (!items_of(interface).empty()) {
        // The helper answers 0 for yes, hence the comparison with 0.
        if (is_external_dual_stack_interface(session, interface) == 0) ++count;
        if (const char *device = interface_first_dev_name(session, interface); device != nullptr) {
            // The others are counted until the count reaches 2.
            const int others = stored->dual_stack_others(device, count >= 2 ? 0 : 2 - count);
            count += others;
            // An interface that is dual-stack itself brings the count to 1, and one other makes it
            // 2 and is refused; two others are refused even when this interface is not dual-stack.
            // With include_modem the verdict waits for the test after the modem, so the message is
            // not raised twice.
            if (others > 0 && count >= 2 && !include_modem) {
                kit::catalogue(session, MSG_TWO_DUAL_STACK);
                result = -1;
            }
        }
    }
    if (!include_modem) return result;
    // The modem runs IPv6 beside the external interfaces too.
    int modem = 0;
    // If the modem's state cannot be read, its status is returned in place of any earlier result,
    // and the count stays without the modem.
    if (int status = is_modem_ipv6_enabled(session, &modem); status != 0) return status;
    if (modem == 1) ++count;
    // One dual-stack interface together with an IPv6 modem already makes 2 and is refused.
    if (count >= 2) {
        kit::catalogue(session, MSG_TWO_DUAL_STACK);
        return -1;
    }
    // Hands on the failure of a null argument, which does not stop the modem from being counted.
    return result;
}

int is_external_dual_stack_interface(int session, const Interface_Type *interface) {
    // Null gives 1, the same answer as "not dual-stack", but leaves a failure report behind.
    if (interface == nullptr) {
        kit::fail(session, "Null pointer of pInterfaceList or pInterfaceNode");
        return 1;
    }
    for (const If_Item_List_Type_item *item : items_of(interface)) {
        const If_Item_Choice_Type &c = item->choice;
        // Stays -1 unless an item passes all the conditions of its kind, and -1 never equals
        // IP4_6. Kinds without a branch here, such as bridge and wireless items, therefore never
        // count as dual-stack.
        int node_type = -1;
        if (c.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
            const Physical_If_Type &p = c.u.physical_if;
            // The presence bits come first because enabled and ip_node_type are optional, and an
            // absent field must not be taken for a real value.
            if ((p.presence & PHYSICAL_IF_TYPE_HAS_ENABLED) && p.enabled && p.if_property == EXTERNAL &&
                (p.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE))
                node_type = p.ip_node_type;
        } else if (c.tag == IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF) {
            const Vlan_If_Type &v = c.u.vlan_if;
            // A VLAN item is judged by its property and node type alone; no enabled flag is
            // consulted as it is for the other two kinds.
            if (v.vif_property == EXTERNAL && (v.presence & VLAN_IF_TYPE_HAS_IP_NODE_TYPE)) node_type = v.ip_node_type;
        } else if (c.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF) {
            const La_If_Type &l = c.u.la_if;
            if ((l.presence & LA_IF_TYPE_HAS_ENABLED) && l.enabled && l.if_property == EXTERNAL &&
                (l.presence & LA_IF_TYPE_HAS_IP_NODE_TYPE))
                node_type = l.ip_node_type;
        }
        // One matching item is enough for the whole interface.
        if (node_type == IP4_6) return 0;
    }
    return 1;
}

int is_external_interface_ipv6_enabled(int session, int *answer) {
    static const char fn[] = "is_external_interface_ipv6_enabled";
    if (answer == nullptr) return kit::fail(session, "is_external_interface_ipv6_enabled: no answer to set");
    // Finds the interface by its physical item's number rather than by its name or its place in
    // the list.
    xmlNodePtr first = kit::first_node(kit::built_xpath(
        std::string("/profile/interface-list/interface[if-item-list/item/physical-if/if-num = '0']")));
    if (first == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "%s: Failed to the interface with ifnum == 0.", fn);
        return -1;
    }
    kit::record<Interface_Type> zero(KIT_BINDING(interface), "interface");
    if (!zero.valid()) return kit::fail(session, "is_external_interface_ipv6_enabled: out of memory");
    if (int status = zero.decode(first); status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "%s: Input should be interface type.", fn);
        return status;
    }
    // This is a success that leaves *answer untouched, so the caller must set it to 0 before the
    // call.
    if (is_vpn_virtual_interface(zero.get()) != 0) return 0;
    const int limit = kit::startup_limit_1(session);
    const char *family = kit::platform_text(session);
    // The limit applies to virtual models with a positive limit; elsewhere the number is not
    // checked. The message names limit - 1, the highest number that passes.
    if (family != nullptr && kit::model_is_virtual(family) && limit > 0 &&
        interface_num_over_limit(zero.get(), limit) != 0) {
        kit::catalogue(session, MSG_OVER_LIMIT, {std::to_string(limit - 1)});
        kit::error(session, kit::ERR_GENERAL, "%s: Interface %s is not available.", fn,
                   kit::message_text(kit::text_of(zero->name)).c_str());
        return -1;
    }
    // In XPath, != against several nodes holds as soon as one of them differs. An interface is
    // thus dropped when all its items share one of these five types, or when it has no item-type
    // at all, but kept when its items are of mixed types.
    kit::selection nodes(kit::document(),
                         "/profile/interface-list/interface[if-item-list/item/item-type!=11   and "
                         "if-item-list/item/item-type!=4 and if-item-list/item/item-type!=8 and "
                         "if-item-list/item/item-type!=10 and if-item-list/item/item-type!=5]");
    if (nodes.empty()) {
        kit::error(session, kit::ERR_GENERAL, "%s: Failed to get interface list.", fn);
        return -1;
    }
    // The records own the decoded interfaces and the list only points to them. Holding them
    // through unique_ptr keeps each record at its address while the vector grows, and they must
    // stay alive as long as the list is used.
    std::vector<std::unique_ptr<kit::record<Interface_Type>>> records;
    std::vector<const Interface_Type *> list;
    for (int i = 0; i < nodes.size(); ++i) {
        records.push_back(std::make_unique<kit::record<Interface_Type>>(KIT_BINDING(interface), "interface"));
        // A record that could not be set up is not decoded and counts as -1. One bad interface
        // ends the whole check, since a partial list could give a wrong count.
        int status = records.back()->valid() ? records.back()->decode(nodes[i]) : -1;
        if (status != 0) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "%s: Failed to convert interface list(xml2c).", fn);
            return status;
        }
        list.push_back(records.back()->get());
    }
    int count = 0;
    const interface_summary summary(list);
    // Interface 0 is passed on its own and is also part of the list; the summary is given its
    // device name so that it is not counted twice. The 0 leaves the modem out.
    if (int rc = interface_list_feature_validation_ipv6_external_number(session, &summary, zero.get(), 0, count);
        rc != 0) {
        kit::error(session, kit::ERR_GENERAL,
                   "%s: Failed to interface_list_feature_validation_ipv6_external_number(), rc: [%d]", fn, rc);
        return rc;
    }
    // Two or more have been refused above, so the count is 0 or 1 here.
    if (count >= 1) *answer = 1;
    return 0;
}

int interface_dev_names_check(int session, const Interface_Type *interface) {
    if (interface == nullptr) return -1;
    // An interface without an item list has nothing to name and passes, whereas a list that is
    // present but empty is refused just below.
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return 0;
    std::vector<const If_Item_List_Type_item *> items = items_of(interface);
    if (items.empty()) return -1;
    const If_Item_Choice_Type &c = items.front()->choice;
    // What lacks its device name: the item itself, or one of its members.
    const char *lacking = nullptr;
    // Generic because VLAN and bridge members are different types that both have if_dev_name. It
    // stops at the first unnamed member, which is enough to refuse the interface.
    auto members_named = [&lacking](const auto &members) {
        for (const auto *member : members)
            if (!kit::has_text(member->if_dev_name)) {
                lacking = "a member";
                return;
            }
    };
    switch (c.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
        if (!kit::has_text(c.u.physical_if.if_dev_name)) lacking = "its item";
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF:
        if (!kit::has_text(c.u.wireless_if.if_dev_name)) lacking = "its item";
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
        // Members are looked at once the item itself has its name, so the report points at the
        // item first. A named VLAN whose second member lacks a name is reported as "a member".
        if (!kit::has_text(c.u.vlan_if.if_dev_name)) lacking = "its item";
        else members_named(kit::items<const Vlan_If_Type_member_list_member>(c.u.vlan_if.member_list._elemList));
        break;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF:
        if (!kit::has_text(c.u.bridge_if.if_dev_name)) lacking = "its item";
        else members_named(kit::items<const Bridge_If_Type_member_list_member>(c.u.bridge_if.member_list._elemList));
        break;
    // Other kinds pass unchecked, including aggregation items, although interface_first_dev_name
    // can read a name from those.
    default: break;
    }
    if (lacking == nullptr) return 0;
    config_version_incompatible_report(session);
    kit::error(session, kit::ERR_VALUE,
               "Interface '%s': %s has no if-dev-name; every physical, wireless, VLAN and bridge item and every VLAN "
               "or bridge member names its device",
               kit::message_text(kit::text_of(interface->name)).c_str(), lacking);
    return -1;
}

int check_max_link_bandwidth_with_linkspeed(int session, const If_Item_List_Type_item *item) {
    if (item == nullptr) return kit::fail(session, "check_max_link_bandwidth_with_linkspeed NULL pointer for if_item");
    // Items of other kinds have no port speed to compare with and pass, as does a physical item
    // without QoS settings.
    if (item->item_type != 1 || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) return 0;
    const Physical_If_Type &p = item->choice.u.physical_if;
    if (!(p.presence & PHYSICAL_IF_TYPE_HAS_QOS)) return 0;
    long long speed = 0;
    // The port's module type outranks the configured settings: 2 means 10000 and 3 means 40000,
    // even with auto-negotiation on. A port that is not found, or has another type, falls to the
    // settings. Auto-negotiation takes 10000 or 1000 from the platform; a fixed speed is looked up
    // by text, so 100 with full duplex asks for "100MF" and with half duplex for "100MH".
    std::optional<kit::interface_port> port = kit::interface_port_find(session, p.if_num);
    if (port && port->module_type == 2)
        speed = 10000;
    else if (port && port->module_type == 3)
        speed = 40000;
    else if (p.auto_negotiation)
        speed = kit::platform_is_10g(p.if_num) ? 10000 : 1000;
    else
        speed = kit::platform_media_speed((std::to_string(p.link_speed) + (p.full_duplex ? "MF" : "MH")).c_str());
    // Without the platform's answer the link speed is unknown: nothing to
    // compare with.
    if (speed <= 0) return 0;
    // The bandwidth is in units a thousand times smaller than the speed: a speed of 1000 allows up
    // to 1000000, that value included, and 1000001 is refused.
    if (speed * 1000 >= static_cast<long long>(p.qos.max_link_bandwidth)) return 0;
    return kit::refuse(session, MSG_OVER_LINK_SPEED, "The maximum outgoing bandwidth cannot exceed the maximum link speed.");
}

int interface_list_feature_validation_max_link_bandwidth_with_linkspeed(int session, const Interface_Type *interface) {
    // Tested here because items_of would turn null into an empty list, and the check would then
    // pass.
    if (interface == nullptr)
        return kit::fail(session,
                         "interface_list_feature_validation_max_link_bandwidth_with_linkspeed:NULL pointer for pinterface");
    // The first refusal ends the loop, so at most one item is reported.
    for (const If_Item_List_Type_item *item : items_of(interface))
        if (int refused = check_max_link_bandwidth_with_linkspeed(session, item); refused != 0) return refused;
    return 0;
}

}  // namespace validators

namespace validators {

namespace {

enum { MSG_URL_SCHEME = 52, MSG_GUEST_DISABLED = 53, MSG_URL_HOST = 332, MSG_URL_PORT = 333, MSG_CLUSTER_WIRELESS = 341 };

const char *const kGuestWireless = "QV-Wireless-Guest";

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Either mark is enough, so an item of type 7 counts even when its union holds something else.
// Code that goes on to read wireless_if must still test the tag.
bool is_wireless_item(const If_Item_List_Type_item *item) {
    return item->item_type == 7 || item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF;
}

}  // namespace

int guest_hotspot_check(int session, const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "guest_hotspot_check: no interface");
    // The check is for this one interface, matched by its exact name; others pass.
    if (std::string(kit::text_of(interface->name)) != kGuestWireless) return 0;
    for (const If_Item_List_Type_item *item : items_of(interface)) {
        // The first item of another kind ends the check with success, and items after it are not
        // looked at.
        if (item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) break;
        const Wireless_If_Type &w = item->choice.u.wireless_if;
        // This bit lives in the second presence word, presence2. A hotspot that is absent or
        // switched off needs no URLs, so the check ends there.
        if (!(w.presence2 & WIRELESS_IF_TYPE_HAS2_EXTERNAL_HOTSPOT) || w.external_hotspot.enabled == 0) break;
        // A hotspot switched on while its wireless item is off is refused before the URLs are
        // read.
        if (w.enable == 0) {
            kit::catalogue(session, MSG_GUEST_DISABLED);
            return -1;
        }
        // The authentication URL goes first, so when both are bad it is the one whose message is
        // raised.
        if (int refused = hotspot_url_check(session, w.external_hotspot.authentication_url.text); refused != 0)
            return refused;
        if (int refused = hotspot_url_check(session, w.external_hotspot.failure_url.text); refused != 0)
            return refused;
    }
    return 0;
}

int hotspot_url_check(int session, const char *url) {
    if (url == nullptr) return kit::fail(session, "hotspot_url_check: no URL");
    // Besides limiting the schemes, this guarantees that "://" is found when the authority is
    // located further down.
    if (!starts_with(url, "http://") && !starts_with(url, "https://")) {
        kit::catalogue(session, MSG_URL_SCHEME);
        return -1;
    }
    // An IPv4 host fits easily; a longer host is refused by the splitter.
    char host[256];
    int port = 0;
    if (int status = url_split_host_port(url, host, sizeof host, &port); status != 0) {
        kit::catalogue(session, MSG_URL_HOST);
        return status;
    }
    // The host must be an IPv4 address that the classifier answers with 0. Anything else gets the
    // same message as a host the splitter could not read.
    if (int answer = kit::ipv4_class(host); answer != 0) {
        kit::catalogue(session, MSG_URL_HOST);
        return answer;
    }
    // The splitter reads an explicit port 0 as the scheme's default.
    const char *authority = std::strstr(url, "://") + 3;
    // A host in brackets has colons of its own, so no port is searched for there.
    const char *colon = *authority == '[' ? nullptr : std::strchr(authority, ':');
    const char *slash = std::strchr(authority, '/');
    // The colon counts only before the first slash: "host:0/x" has port 0, while in "host/a:0" the
    // colon belongs to the path. strtol also gives 0 when no digits follow, so "host:/x" is
    // treated as port 0. Setting port to 0 makes the range test below refuse it.
    if (colon != nullptr && (slash == nullptr || colon < slash) && std::strtol(colon + 1, nullptr, 10) == 0) port = 0;
    if (port < 1 || port > 65535) {
        kit::catalogue(session, MSG_URL_PORT);
        return -1;
    }
    return 0;
}

int wireless_cluster_mode_check(int session, const Interface_Type *interface) {
    if (interface == nullptr) return kit::fail(session, "wireless_cluster_mode_check: no interface");
    std::optional<std::string> stored = kit::get_for_validation(session, "/profile/system-parameters/cluster");
    // With no stored cluster settings there is nothing to conflict with.
    if (!stored) return 0;
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (!cluster.valid()) return kit::fail(session, "wireless_cluster_mode_check: out of memory");
    // The cluster is decoded before the items are looked at, so a decoding failure is returned
    // even for an interface without wireless items.
    if (int status = cluster.decode(*stored, session); status != 0) return status;
    const bool active_active = cluster->enabled != 0 && cluster->mode == 1;
    for (const If_Item_List_Type_item *item : items_of(interface)) {
        // A first item that is not wireless ends the check with success.
        if (!is_wireless_item(item)) break;
        // The tag is tested again because is_wireless_item also accepts type 7 alone, and enable
        // may be read only when the union holds a wireless item. Without that tag the item counts
        // as not enabled.
        const bool enabled = item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF && item->choice.u.wireless_if.enable;
        if (enabled && active_active) {
            kit::catalogue(session, MSG_CLUSTER_WIRELESS);
            return -1;
        }
    }
    return 0;
}

}  // namespace validators

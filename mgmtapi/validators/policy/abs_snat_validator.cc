// Abstract SNAT rules: every external address must be one of the
// appliance's external, optional or loopback addresses, every external
// interface one that can carry the traffic, and members do not repeat.
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/bindings/abs_snat_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"

namespace validators {

namespace {

using kit::text_of;
using member_t = Abs_Nat_Item_Member_Type;

const char *const kItems = "/profile/interface-list/interface/if-item-list/item/";

// Where an address of the appliance is stored, in the order they are tried.
const char *const kAddressPlaces[] = {
    "physical-if[enabled=1 and if-property='2' and ip={}]/ip",
    "physical-if[enabled=1 and if-property='2']/secondary-ip-list/secondary-ip[ip={}]/ip",
    "la-if[enabled=1 and if-property='2' and ip={}]/ip",
    "la-if[enabled=1 and if-property='2']/secondary-ip-list/secondary-ip[ip={}]/ip",
    "vlan-if[vif-property='2' and ip={}]/ip",
    "*[enabled=1 and if-property='3' and ip={}]/ip",
    "*[enabled=1 and if-property='3']/secondary-ip-list/secondary-ip[ip={}]/ip",
    "vlan-if[vif-property='3' and ip={}]/ip",
    "vlan-if[vif-property='2' or vif-property='3']/secondary-ip-list/secondary-ip[ip={}]/ip",
    "bridge-if[security-zone='3' and ip={}]/ip",
    "bridge-if[security-zone='3']/secondary-ip-list/secondary-ip[ip={}]/ip",
    "physical-if[enabled=1 and if-property='2']/external-if/dhcp-client[ip={}]/ip",
    "physical-if[enabled=1 and if-property='2']/external-if/pppoe-client[static-ip={} and static-ip-enable=1]/static-ip",
    "la-if[enabled=1 and if-property='2']/external-if/dhcp-client[ip={}]/ip",
    "la-if[enabled=1 and if-property='2']/external-if/pppoe-client[static-ip={} and static-ip-enable=1]/static-ip",
    "vlan-if[vif-property='2']/external-if/dhcp-client[ip={}]/ip",
    "vlan-if[vif-property='2']/external-if/pppoe-client[static-ip={} and static-ip-enable=1]/static-ip",
    "loopback-if[ip={}]/ip",
    "loopback-if/secondary-ip-list/secondary-ip[ip={}]/ip",
};

// What an interface named as an external address must hold, in order.
const char *const kInterfacePlaces[] = {
    "/if-item-list/item/physical-if[enabled=1 and if-property='2']",
    "/if-item-list/item/vlan-if[vif-property='2']",
    "/if-item-list/item/la-if[if-property='2']",
    "/if-item-list/item[item-type='11']",
    "/if-item-list/item[item-type='12']",
    "/if-item-list/item/physical-if[enabled=1 and if-property='3']",
    "/if-item-list/item/vlan-if[vif-property='3']",
    "/if-item-list/item/la-if[if-property='3']",
    "/if-item-list/item/bridge-if[security-zone='3']",
    "/if-item-list/item/wireless-if[enable=1 and if-property='2']",
};

bool appliance_address(int session, const char *address) {
    if (drop_in_mode_enabled(session) == 1 &&
        kit::exists(session, kit::xpath("/profile/system-parameters/transparent-mode[system-ip={}]", address)))
        return true;
    for (const char *place : kAddressPlaces)
        if (kit::exists(session, kit::xpath((std::string(kItems) + place).c_str(), address))) return true;
    for (int i = 0;; ++i) {
        const char *platform = kit::platform_list_text(session, i);
        if (platform == nullptr) return false;
        if (std::strcmp(platform, address) == 0) return true;
    }
}

int external_address_check(int session, const member_t *m) {
    const char *address = text_of(m->choice.u.ext_ip);
    if (!kit::has_text(m->choice.u.ext_ip)) return kit::fail(session, "Null pointer of ext_ip");
    if (appliance_address(session, address)) return 0;
    kit::catalogue(session, 100, {"External, Optional, or Loopback IP address", kit::message_text(address)});
    return -1;
}

int external_interface_check(int session, const member_t *m) {
    if (!kit::has_text(m->interface)) return kit::fail(session, "Null pointer of ext_addr");
    const char *name = text_of(m->interface);
    if (std::strcmp(name, "Any-External") == 0 || std::strcmp(name, "Any-Optional") == 0) return 0;
    bool found = false;
    for (const char *place : kInterfacePlaces)
        if ((found = kit::exists(session, kit::xpath(("/profile/interface-list/interface[name={}]" + std::string(place)).c_str(),
                                                     name))))
            break;
    if (!found)
        found = kit::object_exists(
            session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item[modem='modem0']", name));
    if (!found) {
        kit::catalogue(session, 100, {"External or Optional address", kit::message_text(name)});
        return -1;
    }
    return drop_in_wireless_check(session, name);
}

std::optional<std::string> external_value(const member_t *m) {
    if (m->choice.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_IP && kit::has_text(m->choice.u.ext_ip))
        return std::string(text_of(m->choice.u.ext_ip));
    if (m->choice.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_ADDR && kit::has_text(m->interface))
        return std::string(text_of(m->interface));
    return std::nullopt;
}

std::optional<std::string> internal_value(const member_t *m) {
    if (m->choice_2.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_2_TAG_INT_IP) return std::string(text_of(m->choice_2.u.int_ip));
    if (m->choice_2.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_2_TAG_NAT_ADDR) return std::string(text_of(m->choice_2.u.nat_addr));
    return std::nullopt;
}

int abs_snat_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "An SNAT rule of abs-snat-list needs an XPath");
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "An SNAT rule of abs-snat-list must come with its fragment");
    kit::fragment_record<Abs_Nat_Type> rule_record(KIT_BINDING(abs_snat), "abs-snat", xml, session);
    if (rule_record.status() != 0) {
        kit::fail(session, "The SNAT rule could not be read");
        return rule_record.status();
    }
    const Abs_Nat_Type *rule = rule_record.get();
    std::vector<member_t *> members = kit::items<member_t>(rule->nat_item._elemList);
    if (rule->type == 1 && members.size() < 2) {
        kit::catalogue(session, 205);
        return -1;
    }
    // For each member, the next later member with the same value and the
    // next later member without a value, found in one pass from the end so
    // that each member meets the first of them as the comparison in order
    // would.
    const size_t none = members.size();
    std::vector<std::optional<std::string>> values(members.size());
    std::vector<size_t> next_same(members.size(), none), next_without(members.size(), none);
    std::unordered_map<std::string, size_t> seen_later;
    size_t without = none;
    for (size_t i = members.size(); i-- > 0;) {
        values[i] = rule->type == 7 ? external_value(members[i]) : internal_value(members[i]);
        next_without[i] = without;
        if (!values[i]) {
            without = i;
            continue;
        }
        auto at = seen_later.find(*values[i]);
        if (at != seen_later.end()) {
            next_same[i] = at->second;
            at->second = i;
        } else {
            seen_later.emplace(*values[i], i);
        }
    }
    for (size_t i = 0; i < members.size(); ++i) {
        const member_t *m = members[i];
        if (m->choice.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_IP && external_address_check(session, m) != 0)
            return -1;
        if (m->choice.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_ADDR && external_interface_check(session, m) != 0)
            return -1;
        if (rule->type != 7 && rule->type != 1) continue;
        if (!values[i]) {
            if (rule->type == 7) return kit::fail(session, "Null pointer with pList or ext_ip");
            continue;
        }
        if (rule->type == 7 && next_without[i] < next_same[i])
            return kit::fail(session, "Invalid member of Abs_Nat_Item_Member_Type");
        if (next_same[i] == none) continue;
        std::string shown = kit::message_text(*values[i]);
        if (rule->type == 7) {
            kit::catalogue(session, 102, {"External address", shown});
            return -1;
        }
        return kit::refuse(session, 71, "Duplicate object exist.", {shown});
    }
    return 0;
}

KIT_REGISTER(abs_snat_row, kit::register_validator("abs-snat-list", abs_snat_list_validate));

}  // namespace

}  // namespace validators

// DNS forwarding: hosts behind the interfaces marked for it query the
// appliance, which the built-in policy "Allow DNS-Forwarding" allows. The
// policy is rebuilt from the stored interfaces whenever the section is
// switched on, and removed when it is switched off or deleted.
#include "mgmtapi/hooks/network/dns_forwarding_hooks.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/dns_forwarding.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

namespace {

const char *const kPolicyName = "Allow DNS-Forwarding";
const char *const kAppliance = "Kelbryn";
const char *const kSection = "/profile/system-parameters/dns-forwarding";

kit::built_xpath policy_xpath() { return kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kPolicyName); }

// The zone of an interface's first item, or nullopt for an item kind that
// never forwards DNS.
std::optional<int> first_item_zone(const If_Item_List_Type_item &item) {
    const If_Item_Choice_Type &c = item.choice;
    if (c.tag != item.item_type) return std::nullopt;
    switch (c.tag) {
    case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF: return c.u.physical_if.if_property;
    case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF: return c.u.vlan_if.vif_property;
    case IF_ITEM_CHOICE_TYPE_TAG_BRIDGE_IF: return c.u.bridge_if.security_zone;
    case IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF: return c.u.wireless_if.if_property;
    case IF_ITEM_CHOICE_TYPE_TAG_LA_IF: return c.u.la_if.if_property;
    default: return std::nullopt;
    }
}

bool eligible(int session, const Interface_Type &interface) {
    if (!(interface.presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) || interface.if_item_list._elemList.head == nullptr ||
        !kit::has_text(interface.name))
        return false;
    if (!kit::exists(session, kit::xpath("/profile/alias-list/alias[name={}]", kit::text_of(interface.name))))
        return false;
    const auto *first = static_cast<const If_Item_List_Type_item *>(interface.if_item_list._elemList.head->data);
    if (first == nullptr) return false;
    std::optional<int> zone = first_item_zone(*first);
    return zone && (*zone == 1 || *zone == 3 || *zone == 8);
}

// Appends an alias-name member; the caller has made sure it is new, so that
// a list of many interfaces is not searched once per interface.
int alias_member_append(Abs_Alias_Member_List_Type *members, const char *name) {
    auto *member = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
    if (member == nullptr) return -1;
    member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME;
    if (!kit::set_copy(member->u.alias_name, name)) return -1;
    return kit::list_append(abs_alias_member_list_append, members, member) > 0 ? 0 : -1;
}

int policy_remove(int session) {
    if (!kit::exists(session, policy_xpath())) return 0;
    if (kit::remove(session, policy_xpath()) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to delete policy:%s", kPolicyName);
        return -1;
    }
    return 0;
}

int policy_rebuild(int session) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid()) return kit::fail(session, "Failed to allocate the policy Allow DNS-Forwarding");
    std::optional<std::string> stored = kit::get(session, policy_xpath());
    const bool exists = stored.has_value();
    if (exists) {
        if (int rc = policy.decode(*stored, session); rc != 0) return rc;
    } else {
        if (abs_policy_defaults_set(policy.get(), kPolicyName, "DNS") != 0)
            return kit::fail(session, "Failed to allocate the policy Allow DNS-Forwarding");
        policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY;
    }
    policy->abs_from_alias_member_list._elemList = mgmt_list{0, nullptr, nullptr};
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    if (int rc = add_dns_forwarding_interfaces_to_alias(session, &policy->abs_from_alias_member_list); rc != 0)
        return rc;
    if (policy->abs_from_alias_member_list._elemList.count == 0) return exists ? policy_remove(session) : 0;

    policy->abs_to_alias_member_list._elemList = mgmt_list{0, nullptr, nullptr};
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    if (policy_member_list_add(&policy->abs_to_alias_member_list, kAppliance) != 0)
        return kit::fail(session, "Failed to add Kelbryn to the policy Allow DNS-Forwarding");
    std::optional<std::string> xml = policy.encode();
    if (!xml) return kit::fail(session, "Failed to convert policy:Allow DNS-Forwarding to xml string");
    int rc = exists ? kit::update(session, policy_xpath(), *xml) : kit::add(session, "/profile/abs-policy-list", *xml, -1);
    if (rc != 0) {
        kit::error(session, kit::ERR_GENERAL, exists ? "Failed to update policy:%s" : "Failed to add policy:%s",
                   kPolicyName);
        return -1;
    }
    return 0;
}

// Rebuilds or removes the policy as the section's switch says.
int section_apply(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return kit::fail(session, "pointer is null");
    kit::record<Dns_Forwarding_Type> section(KIT_BINDING(dns_forwarding), "dns-forwarding");
    int rc = section.valid() ? section.decode(*xml, session) : -1;
    if (rc != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure dns-forwarding");
        return rc;
    }
    return section->enabled != 0 ? policy_rebuild(session) : policy_remove(session);
}

int dns_forwarding_add_cb(int session, char **xml) { return section_apply(session, xml); }

int dns_forwarding_update_cb(int session, const char *, char **xml) { return section_apply(session, xml); }

// Only a delete that takes the section itself (or what holds it) ends DNS
// forwarding; one of a domain entry inside it leaves the policy.
int dns_forwarding_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return kit::fail(session, "pointer is null");
    xmlNodePtr section = kit::first_node(kit::xpath(kSection));
    kit::selection deleted(kit::document(), xpath);
    for (int i = 0; i < deleted.size(); ++i)
        for (xmlNodePtr n = section; n != nullptr; n = n->parent)
            if (n == deleted[i]) return policy_remove(session);
    return 0;
}

}  // namespace

int add_dns_forwarding_interfaces_to_alias(int session, Abs_Alias_Member_List_Type *members) {
    if (members == nullptr) return kit::fail(session, "pointer is null");
    std::optional<std::string> marked = kit::get(session, std::string("/profile/interface-list/interface[dns-forwarding=1]"));
    if (!marked) return 0;
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    if (!list.valid()) {
        kit::error(session, kit::ERR_GENERAL, "%s failed to alloc memeory", "add_dns_forwarding_interfaces_to_alias");
        return -1;
    }
    if (int rc = list.decode("<interface-list>" + *marked + "</interface-list>"); rc != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to C structure");
        return rc;
    }
    std::unordered_set<std::string> present;
    for (const Abs_Alias_Member_Type *member : kit::items<Abs_Alias_Member_Type>(members->_elemList))
        if (member->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) present.insert(kit::text_of(member->u.alias_name));
    for (const Interface_Type *interface : kit::items<Interface_Type>(list->_elemList)) {
        if (!eligible(session, *interface) || !present.insert(kit::text_of(interface->name)).second) continue;
        if (alias_member_append(members, kit::text_of(interface->name)) != 0)
            kit::error(session, kit::ERR_GENERAL, "Failed to add interface %s alias member list",
                       kit::message_text(kit::text_of(interface->name), 64).c_str());
    }
    return 0;
}

int dns_forwarding_policy_refresh(int session) {
    std::optional<std::string> enabled =
        kit::get_direct(session, std::string(kSection) + "/enabled/text()");
    if (!enabled || std::strtol(enabled->c_str(), nullptr, 10) == 0) return 0;
    return policy_rebuild(session);
}

KIT_REGISTER(dns_forwarding_hook_row,
             kit::register_hook({kSection, dns_forwarding_add_cb, nullptr,
                                 dns_forwarding_delete_cb, dns_forwarding_update_cb}));

}  // namespace hooks

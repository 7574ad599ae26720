// The rename of an interface: every object that names it follows, each kind
// rewritten by its own step. The referrers of each kind are selected with one
// XPath on the old name (the aliases in one walk of their list), so that only
// they are decoded and only what changed is written; names are compared byte
// for byte.
#include "mgmtapi/hooks/network/interface_rename.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_dnat_list.h"
#include "mgmtapi/bindings/abs_one_to_one_nat_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/monitord.h"
#include "mgmtapi/bindings/nat_list.h"
#include "mgmtapi/bindings/sdwan_action_list.h"
#include "mgmtapi/hooks/network/interface_upkeep.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/stored_nodes.h"

namespace hooks {

namespace {

using kit::fail;

const char *const kMonitord = "/profile/system-parameters/monitord";
const char *const kAbsDnatList = "/profile/abs-dnat-list";
const char *const kAbsOneToOneNatList = "/profile/abs-one-to-one-nat-list";
const char *const kSdwanActionList = "/profile/sdwan-action-list";

enum rename_result { NOT_NAMED = 0, RENAMED = 1, NO_MEMORY = -1 };

// The field takes the new name when it holds exactly the old one.
rename_result rename_text(mgmt_text &field, const char *old_name, const char *new_name) {
    if (field.text == nullptr || std::strcmp(field.text, old_name) != 0) return NOT_NAMED;
    if (std::strcmp(old_name, new_name) == 0) return NOT_NAMED;
    return kit::set_copy(field, new_name) ? RENAMED : NO_MEMORY;
}

// The two names a step needs, with the reasons of the steps that name them.
int names_check(int session, const char *old_name, const char *new_name) {
    if (old_name == nullptr) return fail(session, "The old name is NULL");
    if (new_name == nullptr) return fail(session, "The new name is NULL");
    return 0;
}

// A public update at a built XPath: the write's result, -1 when the XPath
// could not be built.
int update_at(int session, const kit::built_xpath &xpath, const std::string &xml, bool or_add = false) {
    if (!xpath) return fail(session, "The name cannot be written into an XPath");
    return or_add ? kit::update_or_add(session, *xpath, xml) : kit::update(session, *xpath, xml);
}

// The interfaces a public read answers (bare interface elements), decoded
// as one list; `found` tells whether the read answered anything. 0 or the
// decoding status.
int interfaces_read(int session, const kit::built_xpath &xpath, kit::record<Interface_List_Type> &list,
                    bool &found) {
    found = false;
    if (!xpath) return fail(session, "The name cannot be written into an XPath");
    std::optional<std::string> text = kit::get(session, xpath);
    if (!text) return 0;
    found = true;
    if (!list.valid()) return fail(session, "Failed to convert xml string to C structure");
    return list.decode("<interface-list>\n " + *text + " </interface-list>\n");
}

// The first item of an interface when it is of the given kind.
If_Item_List_Type_item *first_item_of(Interface_Type *interface, int tag) {
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return nullptr;
    const mgmt_list_node *first = interface->if_item_list._elemList.head;
    if (first == nullptr || first->data == nullptr) return nullptr;
    auto *item = static_cast<If_Item_List_Type_item *>(first->data);
    return item->choice.tag == tag ? item : nullptr;
}

// Writes an interface whose item was re-pointed with the public update at
// its own XPath; 0 or the write's result.
int interface_write(int session, const Interface_Type *interface) {
    std::optional<std::string> xml = kit::encode_record(interface, KIT_BINDING(interface), "interface");
    if (!xml) return fail(session, "Failed to convert C structure to xml string.");
    return update_at(session, kit::xpath("/profile/interface-list/interface[name={}]", kit::text_of(interface->name)),
                     *xml);
}

// ---- steps --------------------------------------------------------------------

int monitord_probe_rename(int session, const char *old_name, const char *new_name) {
    if (int checked = names_check(session, old_name, new_name); checked != 0) return checked;
    kit::built_xpath referrer = kit::xpath("/profile/system-parameters/monitord[probe-list/probe/if-name={}]", old_name);
    if (!referrer) return fail(session, "The name cannot be written into an XPath");
    xmlNodePtr node = kit::first_node(referrer);
    if (node == nullptr) return 0;
    kit::record<Monitord_Type> monitord(KIT_BINDING(monitord), "monitord");
    if (!monitord.valid() || monitord.decode(node) != 0) return fail(session, "Failed to convert monitord");
    if (!(monitord->presence & MONITORD_TYPE_HAS_PROBE_LIST)) return 0;
    bool changed = false;
    for (Probe_Type *probe : kit::items<Probe_Type>(monitord->probe_list._elemList)) {
        if (!(probe->presence & PROBE_TYPE_HAS_IF_NAME)) continue;
        rename_result renamed = rename_text(probe->if_name, old_name, new_name);
        if (renamed == NO_MEMORY) return fail(session, "Failed to convert monitord to xml");
        changed = changed || renamed == RENAMED;
    }
    if (!changed) return 0;
    std::optional<std::string> xml = monitord.encode();
    if (!xml) return fail(session, "Failed to convert monitord to xml");
    if (kit::update_direct(session, kMonitord, *xml) != 0) return fail(session, "Failed to update monitord");
    return 0;
}

// The abstract DNAT list is written as a whole whenever it exists, so that
// its handler rebuilds the stored rules and their aliases.
int abs_dnat_interface_rename(int session, const char *old_name, const char *new_name) {
    if (int checked = names_check(session, old_name, new_name); checked != 0) return checked;
    std::optional<std::string> text = kit::get(session, std::string(kAbsDnatList));
    if (!text) return 0;
    kit::record<Abs_Dnat_List_Type> list(KIT_BINDING(abs_dnat_list), "abs-dnat-list");
    if (!list.valid() || list.decode(*text) != 0) return fail(session, "Failed to convert xml string to abs-dnat-list");
    for (Abs_Dnat_Type *rule : kit::items<Abs_Dnat_Type>(list->_elemList)) {
        for (Abs_Dnat_Endpoint_Type *side : {&rule->from, &rule->to}) {
            if (side->tag != ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME) continue;
            if (rename_text(side->u.alias_name, old_name, new_name) == NO_MEMORY)
                return fail(session, "Failed to convert C structure to xml string");
        }
    }
    std::optional<std::string> xml = list.encode();
    if (!xml) return fail(session, "Failed to convert C structure to xml string");
    return kit::update(session, kAbsDnatList, *xml);
}

// Written as a whole whenever it exists, as the DNAT list.
int abs_one_to_one_nat_interface_rename(int session, const char *old_name, const char *new_name) {
    if (int checked = names_check(session, old_name, new_name); checked != 0) return checked;
    std::optional<std::string> text = kit::get(session, std::string(kAbsOneToOneNatList));
    if (!text) return 0;
    kit::record<Abs_One_To_One_Nat_List_Type> list(KIT_BINDING(abs_one_to_one_nat_list), "abs-one-to-one-nat-list");
    if (!list.valid() || list.decode(*text) != 0)
        return fail(session, "Failed to convert xml string to abs-one-to-one-nat-list");
    for (Abs_One_To_One_Nat_Type *rule : kit::items<Abs_One_To_One_Nat_Type>(list->_elemList))
        if (rename_text(rule->interface, old_name, new_name) == NO_MEMORY)
            return fail(session, "Failed to convert C structure to xml string");
    std::optional<std::string> xml = list.encode();
    if (!xml) return fail(session, "Failed to convert C structure to xml string");
    return kit::update(session, kAbsOneToOneNatList, *xml);
}

int static_nat_interface_rename(int session, const char *old_name, const char *new_name) {
    if (int checked = names_check(session, old_name, new_name); checked != 0) return checked;
    kit::built_xpath referrers = kit::xpath("/profile/nat-list/nat[nat-item/member/interface={}]", old_name);
    if (!referrers) return fail(session, "The name cannot be written into an XPath");
    auto rules = kit::read_records<Nat_Type>(referrers, KIT_BINDING(nat), "nat");
    if (!rules) return fail(session, "Failed to convert xml string to nat-list");
    for (auto &rule : *rules) {
        bool changed = false;
        for (Nat_Member_Type *member : kit::items<Nat_Member_Type>((*rule)->nat_item._elemList)) {
            if (!(member->presence & NAT_MEMBER_TYPE_HAS_INTERFACE)) continue;
            rename_result renamed = rename_text(member->interface, old_name, new_name);
            if (renamed == NO_MEMORY) return fail(session, "Failed to convert C structure to xml string");
            changed = changed || renamed == RENAMED;
        }
        if (!changed) continue;
        std::optional<std::string> xml = rule->encode();
        if (!xml) return fail(session, "Failed to convert C structure to xml string");
        int written =
            update_at(session, kit::xpath("/profile/nat-list/nat[name={}]", kit::text_of((*rule)->name)), *xml, true);
        if (written != 0) return written;
    }
    return 0;
}

int ike_policy_interface_rename(int session, const char *old_name, const char *new_name) {
    if (old_name == nullptr || new_name == nullptr) return fail(session, "One of new and old name is NULL");
    kit::built_xpath referrers = kit::xpath("/profile/ike-policy-list/ike-policy[local-cert/local-if={}]", old_name);
    if (!referrers) return fail(session, "The name cannot be written into an XPath");
    auto policies = kit::read_records<Ike_Policy_Type>(referrers, KIT_BINDING(ike_policy), "ike-policy");
    if (!policies) return -1;
    for (auto &policy : *policies) {
        rename_result renamed = rename_text((*policy)->local_cert.local_if, old_name, new_name);
        if (renamed == NO_MEMORY) return fail(session, "Failed to convert C structure to xml string");
        if (renamed != RENAMED) continue;
        std::optional<std::string> xml = policy->encode();
        if (!xml) return fail(session, "Failed to convert C structure to xml string");
        int written = update_at(
            session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", kit::text_of((*policy)->name)), *xml);
        if (written != 0) return written;
    }
    return 0;
}

// Every wireless interface bridged to the renamed one follows it. The
// interfaces come from the public read (secrets in clear) and go back
// through the public update, which stores them enciphered again.
int wireless_bridge_rename(int session, const char *old_name, const char *new_name) {
    if (old_name == nullptr || new_name == nullptr) return -1;
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    bool found = false;
    int read = interfaces_read(
        session, kit::xpath("/profile/interface-list/interface[if-item-list/item/wireless-if/bridge-to-if-name={}]", old_name),
        list, found);
    if (read != 0 || !found) return read;
    for (Interface_Type *interface : kit::items<Interface_Type>(list->_elemList)) {
        If_Item_List_Type_item *item = first_item_of(interface, IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF);
        if (item == nullptr || !(item->choice.u.wireless_if.presence2 & WIRELESS_IF_TYPE_HAS2_BRIDGE_TO_IF_NAME)) continue;
        rename_result renamed = rename_text(item->choice.u.wireless_if.bridge_to_if_name, old_name, new_name);
        if (renamed == NO_MEMORY) return fail(session, "Failed to convert C structure to xml string.");
        if (renamed != RENAMED) continue;
        if (int written = interface_write(session, interface); written != 0) return written;
    }
    return 0;
}

int secondary_pppoe_rename(int session, const char *old_name, const char *new_name) {
    if (old_name == nullptr || new_name == nullptr) return -1;
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    bool found = false;
    int read = interfaces_read(
        session,
        kit::xpath("/profile/interface-list/interface[if-item-list/item/secondary-pppoe-if/associated-if-name={}]", old_name),
        list, found);
    if (read != 0 || !found) return read;
    for (Interface_Type *interface : kit::items<Interface_Type>(list->_elemList)) {
        If_Item_List_Type_item *item = first_item_of(interface, IF_ITEM_CHOICE_TYPE_TAG_SECONDARY_PPPOE_IF);
        if (item == nullptr) continue;
        rename_result renamed = rename_text(item->choice.u.secondary_pppoe_if.associated_if_name, old_name, new_name);
        if (renamed == NO_MEMORY) return fail(session, "Failed to convert C structure to xml string.");
        if (renamed != RENAMED) continue;
        if (int written = interface_write(session, interface); written != 0) return written;
    }
    return 0;
}

}  // namespace

// ---- services of their own -------------------------------------------------------

namespace {

// The aliases with a member naming `name` as an alias or an interface, in
// document order: what "/profile/alias-list/alias[alias-member-list/
// alias-member/alias-name=name or alias-member-list/alias-member/
// interface=name]" selects, in one walk of the list.
std::vector<xmlNodePtr> aliases_naming(const char *name) {
    std::vector<xmlNodePtr> out;
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return out;
    for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "alias-list")) continue;
        for (xmlNodePtr alias = list->children; alias != nullptr; alias = alias->next) {
            if (!kit::plain_element(alias, "alias")) continue;
            bool named = false;
            kit::each_child_named(alias, "alias-member-list", [&](xmlNodePtr members) {
                kit::each_child_named(members, "alias-member", [&](xmlNodePtr member) {
                    for (xmlNodePtr c = member->children; c != nullptr && !named; c = c->next)
                        named = (kit::plain_element(c, "alias-name") || kit::plain_element(c, "interface")) &&
                                svc::value_of(c) == name;
                });
            });
            if (named) out.push_back(alias);
        }
    }
    return out;
}

}  // namespace

// Both forms of a member follow: an alias-name member and a member whose
// interface is the old name, in every alias that holds one.
int alias_members_rename_interface(int session, const char *old_name, const char *new_name) {
    if (int checked = names_check(session, old_name, new_name); checked != 0) return checked;
    if (!kit::xpath("{}", old_name)) return fail(session, "The name cannot be written into an XPath");
    kit::record_list<Alias_Type> aliases;
    for (xmlNodePtr node : aliases_naming(old_name)) {
        aliases.push_back(std::make_unique<kit::record<Alias_Type>>(KIT_BINDING(alias), "alias"));
        if (!aliases.back()->valid() || aliases.back()->decode(node) != 0)
            return fail(session, "Fail to convert xml string to Alias_List_Type C structure.");
    }
    for (auto &alias : aliases) {
        bool changed = false;
        for (Alias_Member_Type *member : kit::items<Alias_Member_Type>((*alias)->alias_member_list._elemList)) {
            rename_result renamed = NOT_NAMED;
            if (member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME)
                renamed = rename_text(member->member.u.alias_name, old_name, new_name);
            else if (member->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE)
                renamed = rename_text(member->member.u.tuple.interface, old_name, new_name);
            if (renamed == NO_MEMORY) return fail(session, "Failed to convert C structure to xml string.");
            changed = changed || renamed == RENAMED;
        }
        if (!changed) continue;
        std::optional<std::string> xml = alias->encode();
        if (!xml) return fail(session, "Failed to convert C structure to xml string.");
        int written = update_at(session, kit::xpath("/profile/alias-list/alias[name={}]", kit::text_of((*alias)->name)), *xml);
        if (written != 0) return written;
    }
    return 0;
}

// The list is read only when an action names the old interface; it goes
// back as a whole, as its hook expects it.
int sdwan_interface_rename(int session, const char *old_name, const char *new_name) {
    if (int checked = names_check(session, old_name, new_name); checked != 0) return checked;
    if (std::strcmp(old_name, new_name) == 0) return 0;
    kit::built_xpath referrers =
        kit::xpath("/profile/sdwan-action-list/sdwan-action[if-list/if-name={} or members/member/if-name={}]", old_name,
                   old_name);
    if (!referrers) return fail(session, "The name cannot be written into an XPath");
    if (!kit::exists(session, referrers)) return 0;
    std::optional<std::string> text = kit::get(session, std::string(kSdwanActionList));
    if (!text) return 0;
    kit::record<Sdwan_Action_List_Type> list(KIT_BINDING(sdwan_action_list), "sdwan-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(*text); status != 0) return status;
    bool changed = false;
    for (Sdwan_Action_Type *action : kit::items<Sdwan_Action_Type>(list->_elemList)) {
        for (mgmt_text *entry : kit::items<mgmt_text>(action->if_list._elemList)) {
            rename_result renamed = rename_text(*entry, old_name, new_name);
            if (renamed == NO_MEMORY) return fail(session, "Failed to convert C structure to xml string");
            changed = changed || renamed == RENAMED;
        }
        if (!(action->presence & SDWAN_ACTION_TYPE_HAS_MEMBERS)) continue;
        for (Sdwan_Action_Type_members_member *member :
             kit::items<Sdwan_Action_Type_members_member>(action->members._elemList)) {
            rename_result renamed = rename_text(member->if_name, old_name, new_name);
            if (renamed == NO_MEMORY) return fail(session, "Failed to convert C structure to xml string");
            changed = changed || renamed == RENAMED;
        }
    }
    if (!changed) return 0;
    std::optional<std::string> xml = list.encode();
    if (!xml) return fail(session, "Failed to convert C structure to xml string");
    return kit::update(session, kSdwanActionList, *xml);
}

// ---- the cascade -----------------------------------------------------------------

int interface_rename_cascade(int session, const char *old_name, const char *new_name) {
    struct step {
        int (*run)(int session, const char *old_name, const char *new_name);
        const char *failure;
    };
    static const step steps[] = {
        {[](int s, const char *from, const char *) { return builtin_alias_remove(s, from); }, "delete alias failed"},
        {[](int s, const char *, const char *to) { return builtin_alias_put(s, to, 2); }, "update alias failed"},
        {monitord_probe_rename, "update monitor entry failed"},
        {[](int s, const char *from, const char *to) { return ddns_entry_rename(s, from, to, DDNS_RENAME); },
         "update ddns entry failed"},
        {abs_dnat_interface_rename, "update abs dnat entry failed"},
        {abs_one_to_one_nat_interface_rename, "update one to one nat entry failed"},
        {static_nat_interface_rename, "update static nat entry failed"},
        {ike_policy_interface_rename, "update ike-policy entry failed."},
        {wireless_bridge_rename, "update wireless bridge-to-if-name failed."},
        {secondary_pppoe_rename, "update secondary pppoe if-name failed."},
        {[](int s, const char *from, const char *to) { return static_arp_rename(s, from, to); },
         "update static arp list failed."},
        {alias_members_rename_interface, "update alias list failed."},
    };
    for (const step &each : steps) {
        int result = each.run(session, old_name, new_name);
        if (result != 0) {
            fail(session, each.failure);
            return result;
        }
    }
    return 0;
}

}  // namespace hooks

#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/nat/abs_dnat.h"

#include <string>

#include "mgmtapi/bindings/abs_dnat_list.h"
#include "mgmtapi/bindings/dnat_list.h"
#include "mgmtapi/objects/nat/nat_common.h"

namespace {

using namespace objects::nat;

const char *const kFromBase = "dnat.from";
const char *const kToBase = "dnat.to";
const char *const kDnatList = "/profile/dnat-list";

// Choice tags of a side and of its address.

// The group member that holds a side's address; nullptr (after a message)
// for another form.
Addr_Group_Member_Type_member *side_member(int session, const Abs_Dnat_Endpoint_Type_choice &address) {
    Addr_Group_Member_Type_member *member = group_member_new();
    if (member == nullptr) {
        no_memory(session, "address-group");
        return nullptr;
    }
    bool copied = false;
    switch (address.tag) {
        case ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_HOST_IP_ADDR:
            copied = group_member_host(member, text_of(address.u.host_ip_addr));
            break;
        case ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_RANGE:
            member->type = 3;
            member->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE;
            copied = set_copy(member->address.u.range.start_ip_addr, text_of(address.u.range.start_ip_addr)) &&
                     set_copy(member->address.u.range.end_ip_addr, text_of(address.u.range.end_ip_addr));
            break;
        case ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_NETWORK:
            member->type = 2;
            member->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK;
            member->address.u.network.ip_mask = address.u.network.ip_mask;
            copied = set_copy(member->address.u.network.ip_network_addr, text_of(address.u.network.ip_network_addr));
            break;
        default:
            fail(session, "Abs dnat member is NULL");
            return nullptr;
    }
    if (!copied) {
        no_memory(session, "address-group");
        return nullptr;
    }
    return member;
}

// The alias a side names: the given alias, or the derived alias written for
// an address after its group. The group and the alias take one number free
// in both lists, so that each finds the other under the same name.
std::optional<std::string> side_write(int session, const Abs_Dnat_Endpoint_Type &side, const char *base) {
    if (side.tag == ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME) return std::string(text_of(side.u.alias_name));
    if (side.tag != ABS_DNAT_ENDPOINT_TYPE_TAG_ADDRESS) {
        fail(session, "Abs dnat member is NULL");
        return std::nullopt;
    }
    Addr_Group_Member_Type_member *member = side_member(session, side.u.address);
    if (member == nullptr) return std::nullopt;
    std::optional<std::string> name =
        name_free_in(session, {"/profile/address-group-list", "/profile/alias-list"}, base, nullptr);
    if (!name) {
        fail(session, "A name for the derived address group could not be made");
        return std::nullopt;
    }
    int added = address_group_add(session, *name, member, DERIVED_PROPERTY, nullptr, GROUP_FIRST);
    if (added == -2) return std::nullopt;  // its reason given
    if (added != 0) {
        fail(session, "failed to add alias(address-group-list)");
        return std::nullopt;
    }
    if (int alias = alias_add(session, *name, DERIVED_PROPERTY, {{*name, "Any"}}); alias != 0) {
        if (alias != -2) fail(session, "failed to add alias(alias-list)");
        return std::nullopt;
    }
    return name;
}

int rule_write(int session, const Abs_Dnat_Type *rule) {
    kit::record<Dnat_Type> entry(KIT_BINDING(dnat), "dnat");
    if (!entry.valid()) return no_memory(session, "dnat");
    if (rule->presence & ABS_DNAT_TYPE_HAS_NAT_IP) {
        if (!set_copy(entry->nat_ip, text_of(rule->nat_ip))) return no_memory(session, "dnat");
        entry->presence |= DNAT_TYPE_HAS_NAT_IP;
    }
    std::optional<std::string> from = side_write(session, rule->from, kFromBase);
    if (!from) return -1;
    std::optional<std::string> to = side_write(session, rule->to, kToBase);
    if (!to) return -1;
    if (!set_copy(entry->from_alias, *from) || !set_copy(entry->to_alias, *to)) return no_memory(session, "dnat");
    std::optional<std::string> xml = entry.encode();
    if (!xml) return fail(session, "Failed to convert C structure to xml string");
    if (objects::list_ensure(session, kDnatList) != 0) return -1;
    return kit::add(session, kDnatList, *xml, -1) == 0 ? 0 : -1;
}

// A side read back: the address of a derived alias's derived group, or the
// alias by name (also when a derived object cannot be read as one).
bool side_read(int session, const char *alias, const char *base, Abs_Dnat_Endpoint_Type &side) {
    if (is_derived_alias(session, alias, base, nullptr, DERIVED_PROPERTY)) {
        std::optional<std::string> group_name = alias_first_address(session, alias);
        kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
        if (group_name && is_derived_group(session, group_name->c_str(), base, nullptr, DERIVED_PROPERTY) &&
            group_read(session, *group_name, group)) {
            const Addr_Group_Member_Type_member *member = first_member(group.get());
            Abs_Dnat_Endpoint_Type_choice &address = side.u.address;
            bool copied = false;
            switch (member ? member->address.tag : 0) {
                case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR:
                    address.tag = ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_HOST_IP_ADDR;
                    copied = set_copy(address.u.host_ip_addr, text_of(member->address.u.host_ip_addr));
                    break;
                case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE:
                    address.tag = ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_RANGE;
                    copied = set_copy(address.u.range.start_ip_addr, text_of(member->address.u.range.start_ip_addr)) &&
                             set_copy(address.u.range.end_ip_addr, text_of(member->address.u.range.end_ip_addr));
                    break;
                case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK:
                    address.tag = ABS_DNAT_ENDPOINT_TYPE_CHOICE_TAG_NETWORK;
                    address.u.network.ip_mask = member->address.u.network.ip_mask;
                    copied =
                        set_copy(address.u.network.ip_network_addr, text_of(member->address.u.network.ip_network_addr));
                    break;
                default:
                    break;
            }
            if (copied) {
                side.tag = ABS_DNAT_ENDPOINT_TYPE_TAG_ADDRESS;
                return true;
            }
        }
    }
    side.tag = ABS_DNAT_ENDPOINT_TYPE_TAG_ALIAS_NAME;
    return set_copy(side.u.alias_name, alias);
}

// Removes a removed entry's derived alias and the derived group it names;
// a caller's alias is left alone.
int side_delete(int session, const char *alias, const char *base) {
    if (!is_derived_alias(session, alias, base, nullptr, DERIVED_PROPERTY)) return 0;
    std::optional<std::string> group = alias_first_address(session, alias);
    if (kit::remove(session, kit::xpath("/profile/alias-list/alias[name={} and property={}]", alias,
                                        static_cast<int>(DERIVED_PROPERTY))) != 0)
        return fail(session, "delete alias failed");
    if (group && is_derived_group(session, group->c_str(), base, nullptr, DERIVED_PROPERTY) &&
        kit::remove(session, kit::xpath("/profile/address-group-list/address-group[name={} and property={}]", *group,
                                        static_cast<int>(DERIVED_PROPERTY))) != 0)
        return fail(session, "delete address group failed");
    return 0;
}

}  // namespace

int abs_dnat_add_cb(int session, const char *xml) {
    if (xml == nullptr) return fail(session, "The xml string for abs dnat is NULL");
    fragment_root root = root_of(xml);
    if (root.name == "abs-dnat-list") {
        kit::record<Abs_Dnat_List_Type> list(KIT_BINDING(abs_dnat_list), "abs-dnat-list");
        if (!list.valid()) return no_memory(session, "abs-dnat-list");
        if (list.decode(xml, session) != 0)
            return fail(session, "Failed to convert xml string to c structure");
        for (const Abs_Dnat_Type *rule : items<Abs_Dnat_Type>(list->_elemList))
            if (rule_write(session, rule) != 0) return -1;
        return 0;
    }
    if (root.name != "abs-dnat") return fail(session, "Failed to convert xml string to c structure");
    kit::record<Abs_Dnat_Type> rule(KIT_BINDING(abs_dnat), "abs-dnat");
    if (!rule.valid()) return no_memory(session, "abs-dnat");
    if (rule.decode(xml, session) != 0)
        return fail(session, "Failed to convert xml string to c structure");
    return rule_write(session, rule.get());
}

char *abs_dnat_get_cb(int session, const char *xpath) {
    (void)xpath;
    std::optional<std::string> text = kit::get(session, kDnatList);
    if (!text) return nullptr;
    kit::record<Dnat_List_Type> entries(KIT_BINDING(dnat_list), "dnat-list");
    kit::record<Abs_Dnat_List_Type> rules(KIT_BINDING(abs_dnat_list), "abs-dnat-list");
    auto no_answer = [&] {
        no_memory(session, "abs-dnat-list");
        return nullptr;
    };
    if (!entries.valid() || !rules.valid()) return no_answer();
    if (entries.decode(*text, session) != 0) {
        fail(session, "Failed to convert xml string to C structure");
        return nullptr;
    }
    for (const Dnat_Type *entry : items<Dnat_Type>(entries->_elemList)) {
        auto *rule = kit::item_new<Abs_Dnat_Type>(abs_dnat_init);
        if (rule == nullptr) return no_answer();
        if (entry->presence & DNAT_TYPE_HAS_NAT_IP) {
            if (!set_copy(rule->nat_ip, text_of(entry->nat_ip))) return no_answer();
            rule->presence |= ABS_DNAT_TYPE_HAS_NAT_IP;
        }
        // A side falls back to its alias's name: only a copy can fail.
        if (!side_read(session, text_of(entry->from_alias), kFromBase, rule->from) ||
            !side_read(session, text_of(entry->to_alias), kToBase, rule->to) ||
            kit::item_append(abs_dnat_list_append, rules.get(), rule) <= 0)
            return no_answer();
    }
    // An empty list is nothing to answer: the abstract list holds at least one rule.
    if (rules->_elemList.count == 0) return nullptr;
    std::optional<std::string> xml = rules.encode();
    if (!xml) {
        not_encoded(session, "abs-dnat-list");
        return nullptr;
    }
    return answer(*xml);
}

int abs_dnat_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return fail(session, "none Xpath got");
    std::string rewritten = rewrite_outside_literals(xpath, "/abs-", "/");
    if (!kit::exists(session, rewritten)) {
        kit::error(session, kit::ERR_GENERAL, "No DNAT rule matches '%s'", kit::message_text(xpath, 128).c_str());
        return -1;
    }
    std::optional<selected_items> selected = selected_list(session, rewritten, "dnat-list", "dnat");
    kit::record<Dnat_List_Type> entries(KIT_BINDING(dnat_list), "dnat-list");
    if (!entries.valid()) return no_memory(session, "dnat-list");
    if (!selected || entries.decode(selected->list_xml, session) != 0)
        return fail(session, "Failed to convert xml string to C structure");
    std::vector<Dnat_Type *> removed = items<Dnat_Type>(entries->_elemList);
    if (removed.empty()) return 0;
    if (kit::remove(session, selected->whole ? std::string(kDnatList) + "/dnat" : rewritten) != 0)
        return fail(session, "delete alias failed");
    for (const Dnat_Type *entry : removed) {
        if (side_delete(session, text_of(entry->from_alias), kFromBase) != 0) return -1;
        if (side_delete(session, text_of(entry->to_alias), kToBase) != 0) return -1;
    }
    return 0;
}

int abs_dnat_update_cb(int session, const char *xpath, const char *xml) {
    if (abs_dnat_delete_cb(session, xpath) != 0) return -1;
    return abs_dnat_add_cb(session, xml);
}

KIT_REGISTER(abs_dnat_row, kit::register_object({"/profile/abs-dnat-list", abs_dnat_add_cb, abs_dnat_get_cb,
                                                 abs_dnat_delete_cb, abs_dnat_update_cb, nullptr}))

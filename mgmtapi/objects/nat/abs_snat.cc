#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/nat/abs_snat.h"

#include <cstring>
#include <string>

#include "mgmtapi/bindings/nat_list.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/nat/nat_common.h"

namespace {

using namespace objects::nat;

const char *const kNatList = "/profile/nat-list";
const char *const kGroupExtension = "snat";
const char *const kAliasSuffix = ".snat";
const char *const kAnyExternal = "Any-External";
// What the appliance's own address (0.0.0.0) reads back as.
const char *const kApplianceName = "Kelbryn";
const char *const kApplianceAddress = "0.0.0.0";
// Room left after a rule's name for a group suffix (.n.snat) and for the
// alias suffix.
const int kGroupSuffixRoom = 10;
const int kAliasSuffixRoom = 5;
// Catalogue: a member without an internal address.
const int kNoInternalAddress = 960;

enum { TYPE_DYNAMIC = 1, TYPE_LOAD_BALANCE = 7 };
enum { ADDR_TYPE_GROUP = 4 };

int failf(int session, const char *where, const char *what) {
    kit::error(session, kit::ERR_GENERAL, "%s%s", where, what);
    return -1;
}

// The base of a rule's group names and the rule's alias name, both within
// the name limit.
std::optional<std::string> group_base(const char *rule) { return objects::truncated_name(rule, kGroupSuffixRoom); }
std::optional<std::string> alias_name(const char *rule) {
    std::optional<std::string> cut = objects::truncated_name(rule, kAliasSuffixRoom);
    if (!cut) return std::nullopt;
    return *cut + kAliasSuffix;
}

bool has_ext_ip(const Abs_Nat_Item_Member_Type *member) {
    return member->choice.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_IP && has_text(member->choice.u.ext_ip);
}

// A derived group of one address, named base.n.snat; its name, or nullopt
// after the member's message.
std::optional<std::string> group_write(int session, const std::string &base, bool domain, const char *value,
                                       const char *what) {
    const char *where = domain ? "asb_snat_add_address_group_fqdn" : "asb_snat_add_address_group_ip";
    std::optional<std::string> name =
        objects::unique_name(session, "/profile/address-group-list", base.c_str(), kGroupExtension);
    Addr_Group_Member_Type_member *member = group_member_new();
    bool filled = member != nullptr && (domain ? group_member_domain(member, value) : group_member_host(member, value));
    int added = -1;
    if (!name || !filled) {
        failf(session, where, ":Invalid parameters");
    } else {
        added = address_group_add(session, *name, member, DERIVED_PROPERTY, nullptr, domain ? GROUP_LAST : GROUP_FIRST);
        if (added == -2) failf(session, where, ":Failed to call c2xml for address group");
    }
    if (added != 0) {
        failf(session, "abs_snat_item_member_to_nat_item_member", what);
        return std::nullopt;
    }
    return name;
}

// One member, with its groups (external first, then internal); the name of
// its external host group, or "" when it has none.
std::optional<std::string> member_write(int session, const std::string &base, const Abs_Nat_Item_Member_Type *from,
                                        Nat_Member_Type *to, int position) {
    to->port = from->port;
    to->presence |= NAT_MEMBER_TYPE_HAS_PORT;
    if (from->presence & ABS_NAT_ITEM_MEMBER_TYPE_HAS_WEIGHT) {
        to->weight = from->weight;
        to->presence |= NAT_MEMBER_TYPE_HAS_WEIGHT;
    }
    if ((from->presence & ABS_NAT_ITEM_MEMBER_TYPE_HAS_INTERFACE) &&
        !set_copy(to->interface, text_of(from->interface))) return std::nullopt;
    if (from->presence & ABS_NAT_ITEM_MEMBER_TYPE_HAS_INTERFACE) to->presence |= NAT_MEMBER_TYPE_HAS_INTERFACE;

    std::string ext_group;
    const char *ext_name = "";
    if (has_ext_ip(from)) {
        std::optional<std::string> group = group_write(session, base, false, text_of(from->choice.u.ext_ip),
                                                       " : Failed to add address group for ext ip");
        if (!group) return std::nullopt;
        ext_group = *group;
        ext_name = ext_group.c_str();
    } else if (from->choice.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_ADDR) {
        ext_name = text_of(from->choice.u.ext_addr);
    }
    if (!set_copy(to->ext_addr_name, ext_name)) return std::nullopt;
    to->presence |= NAT_MEMBER_TYPE_HAS_EXT_ADDR_NAME;

    std::optional<std::string> internal;
    if (from->choice_2.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_2_TAG_INT_IP && has_text(from->choice_2.u.int_ip)) {
        internal = group_write(session, base, false, text_of(from->choice_2.u.int_ip),
                               " : Failed to add address group for int ip");
    } else if (from->choice_2.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_2_TAG_NAT_ADDR &&
        has_text(from->choice_2.u.nat_addr)) {
        internal = group_write(session, base, true, text_of(from->choice_2.u.nat_addr),
                               " : Failed to add address group for nat address");
    } else {
        kit::catalogue(session, kNoInternalAddress, {position});
        return std::nullopt;
    }
    if (!internal || !set_copy(to->addr_name, *internal)) return std::nullopt;
    to->addr_type = ADDR_TYPE_GROUP;
    to->presence |= NAT_MEMBER_TYPE_HAS_ADDR_NAME;

    if ((from->presence & ABS_NAT_ITEM_MEMBER_TYPE_HAS_SOURCE_IP) && has_text(from->source_ip)) {
        if (!set_copy(to->ip, text_of(from->source_ip))) return std::nullopt;
        to->presence |= NAT_MEMBER_TYPE_HAS_IP;
    }
    return ext_group;
}

// The nat entry of a rule, after the groups of its members; the names of the
// external host groups in member order.
std::optional<std::vector<std::string>> entry_write(int session, const Abs_Nat_Type *rule) {
    kit::record<Nat_Type> entry(KIT_BINDING(nat), "nat");
    if (!entry.valid() || !set_copy(entry->name, text_of(rule->name))) return std::nullopt;
    if (rule->presence & ABS_NAT_TYPE_HAS_DESCRIPTION) {
        if (!set_copy(entry->description, text_of(rule->description))) return std::nullopt;
        entry->presence |= NAT_TYPE_HAS_DESCRIPTION;
    }
    entry->property = rule->property;
    entry->type = rule->type;
    entry->presence |= NAT_TYPE_HAS_PROPERTY;
    if (rule->presence & ABS_NAT_TYPE_HAS_ALGORITHM) {
        entry->algorithm = rule->algorithm;
        entry->presence |= NAT_TYPE_HAS_ALGORITHM;
    }
    if (rule->presence & ABS_NAT_TYPE_HAS_STICKY_TIME) {
        entry->sticky_time = rule->sticky_time;
        entry->presence |= NAT_TYPE_HAS_STICKY_TIME;
    }
    std::optional<std::string> base = group_base(text_of(rule->name));
    if (!base) {
        fail(session, "mgmtapi_get_truncated_name failed");
        return std::nullopt;
    }
    std::vector<std::string> ext_groups;
    int position = 0;
    for (const Abs_Nat_Item_Member_Type *from : items<Abs_Nat_Item_Member_Type>(rule->nat_item._elemList)) {
        auto *to = kit::item_new<Nat_Member_Type>(nat_item_member_init);
        if (to == nullptr) return std::nullopt;
        std::optional<std::string> ext_group = member_write(session, *base, from, to, ++position);
        if (!ext_group || kit::item_append(Nat_Type_nat_item_append, &entry->nat_item, to) <= 0) return std::nullopt;
        if (!ext_group->empty()) ext_groups.push_back(*ext_group);
    }
    if (position > 0) entry->presence |= NAT_TYPE_HAS_NAT_ITEM;
    std::optional<std::string> xml = entry.encode();
    if (!xml) {
        failf(session, "abs_nat_to_nat", ":Failed to call mgmtapi_c2xml");
        return std::nullopt;
    }
    if (objects::list_ensure(session, kNatList) != 0 || kit::add(session, kNatList, *xml, -1) != 0) return std::nullopt;
    return ext_groups;
}

// The rule's alias: one member per rule member, the external host group's
// name for a member with an external IP address, else its external name.
int alias_write(int session, const Abs_Nat_Type *rule, const std::vector<std::string> &ext_groups) {
    std::optional<std::string> name = alias_name(text_of(rule->name));
    if (!name) return fail(session, "mgmtapi_get_truncated_name failed");
    std::vector<alias_tuple> members;
    size_t next_group = 0;
    for (const Abs_Nat_Item_Member_Type *member : items<Abs_Nat_Item_Member_Type>(rule->nat_item._elemList)) {
        alias_tuple tuple;
        if (has_ext_ip(member) && next_group < ext_groups.size())
            tuple.address = ext_groups[next_group++];
        else if (member->choice.tag == ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_ADDR)
            tuple.address = text_of(member->choice.u.ext_addr);
        if (member->presence & ABS_NAT_ITEM_MEMBER_TYPE_HAS_INTERFACE) tuple.interface = text_of(member->interface);
        members.push_back(std::move(tuple));
    }
    int added = alias_add(session, *name, SNAT_ALIAS_PROPERTY, members);
    if (added == -2) failf(session, "abs_nat_to_alias", ":Failed to call mgmtapi_c2xml()");
    return added == 0 ? 0 : -1;
}

// ---- Reading back -------------------------------------------------------------------

std::optional<std::string> group_host(const char *group) {
    return first_text(kit::xpath(
        "/profile/address-group-list/address-group[name={}]/addr-group-member/member[type=1]/host-ip-addr", group));
}
std::optional<std::string> group_domain(const char *group) {
    return first_text(kit::xpath(
        "/profile/address-group-list/address-group[name={}]/addr-group-member/member[type=8]/domain", group));
}

bool member_read(int session, const std::string &base, int type, const Nat_Member_Type *from,
                 Abs_Nat_Item_Member_Type *to) {
    to->port = (from->presence & NAT_MEMBER_TYPE_HAS_PORT) ? from->port : 0;
    if ((from->presence & NAT_MEMBER_TYPE_HAS_WEIGHT) && type != TYPE_LOAD_BALANCE) {
        to->weight = from->weight;
        to->presence |= ABS_NAT_ITEM_MEMBER_TYPE_HAS_WEIGHT;
    }
    if (from->presence & NAT_MEMBER_TYPE_HAS_IP) {
        if (!set_copy(to->source_ip, text_of(from->ip))) return false;
        to->presence |= ABS_NAT_ITEM_MEMBER_TYPE_HAS_SOURCE_IP;
    }
    if (from->presence & NAT_MEMBER_TYPE_HAS_INTERFACE) {
        if (!set_copy(to->interface, text_of(from->interface))) return false;
        to->presence |= ABS_NAT_ITEM_MEMBER_TYPE_HAS_INTERFACE;
    }

    // External side: the address of a derived group, else the name as given.
    const char *ext = (from->presence & NAT_MEMBER_TYPE_HAS_EXT_ADDR_NAME) ? text_of(from->ext_addr_name) : "";
    if (is_derived_group(session, ext, base.c_str(), kGroupExtension, DERIVED_PROPERTY)) {
        std::optional<std::string> host = group_host(ext);
        if (!host) {
            failf(session, "nat_member_to_abs_nat_member", ": Failed to get address group");
            return false;
        }
        bool appliance = *host == kApplianceAddress;
        to->choice.tag = appliance
            ? ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_ADDR
            : ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_IP;
        if (!set_copy(appliance ? to->choice.u.ext_addr : to->choice.u.ext_ip,
                      appliance ? kApplianceName : host->c_str()))
            return false;
    } else if (*ext != '\0') {
        to->choice.tag = ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_TAG_EXT_ADDR;
        if (!set_copy(to->choice.u.ext_addr, ext)) return false;
    }

    // Internal side: the group's host, else its domain.
    const char *internal = (from->presence & NAT_MEMBER_TYPE_HAS_ADDR_NAME) ? text_of(from->addr_name) : "";
    if (std::optional<std::string> host = group_host(internal)) {
        to->choice_2.tag = ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_2_TAG_INT_IP;
        return set_copy(to->choice_2.u.int_ip, *host);
    }
    if (std::optional<std::string> domain = group_domain(internal)) {
        to->choice_2.tag = ABS_NAT_ITEM_MEMBER_TYPE_CHOICE_2_TAG_NAT_ADDR;
        return set_copy(to->choice_2.u.nat_addr, *domain);
    }
    failf(session, "nat_member_to_abs_nat_member", ": Failed to get IP or fqdn");
    return false;
}

bool entry_read(int session, const Nat_Type *from, Abs_Nat_Type *to) {
    if (!set_copy(to->name, text_of(from->name))) return false;
    if (from->presence & NAT_TYPE_HAS_DESCRIPTION) {
        if (!set_copy(to->description, text_of(from->description))) return false;
        to->presence |= ABS_NAT_TYPE_HAS_DESCRIPTION;
    }
    to->property = from->property;
    to->type = from->type;
    if (from->presence & NAT_TYPE_HAS_STICKY_TIME) {
        to->sticky_time = from->sticky_time;
        to->presence |= ABS_NAT_TYPE_HAS_STICKY_TIME;
    }
    if (from->type == TYPE_DYNAMIC) {
        bool given = (from->presence & NAT_TYPE_HAS_ALGORITHM) && (from->algorithm == 2 || from->algorithm == 6);
        to->algorithm = given ? from->algorithm : 6;
        to->presence |= ABS_NAT_TYPE_HAS_ALGORITHM;
    }
    std::vector<Nat_Member_Type *> members = items<Nat_Member_Type>(from->nat_item._elemList);
    // The abstract rule has at least one member.
    if (members.empty()) return false;
    std::optional<std::string> base = group_base(text_of(from->name));
    if (!base) return false;
    for (const Nat_Member_Type *member : members) {
        auto *item = kit::item_new<Abs_Nat_Item_Member_Type>(Abs_Nat_Item_Member_Type_init);
        if (item == nullptr || !member_read(session, *base, from->type, member, item)) {
            failf(session, "abs_snat_get_cb", ": Failed to call nat_member_to_abs_nat_member");
            return false;
        }
        if (kit::item_append(Abs_Nat_Type_nat_item_append, &to->nat_item, item) <= 0) return false;
    }
    return true;
}

bool is_abstract_type(int type) { return type == TYPE_DYNAMIC || type == TYPE_LOAD_BALANCE; }

// The abstract rules of the entries of type 1 or 7, an entry that cannot be
// read left out with a message; nullopt when no rule results.
std::optional<std::string> rules_of(int session, const Nat_List_Type *entries) {
    kit::record<Abs_Snat_List_Type> rules(KIT_BINDING(abs_snat_list), "abs-snat-list");
    if (!rules.valid()) return std::nullopt;
    int position = 0;
    for (const Nat_Type *entry : items<Nat_Type>(entries->_elemList)) {
        ++position;
        if (!is_abstract_type(entry->type)) continue;
        auto *rule = kit::item_new<Abs_Nat_Type>(abs_snat_init);
        if (rule == nullptr) {
            failf(session, "nat_list_to_abs_snat_list", ": Failed to alloc memory for abs-nat-type");
            break;
        }
        if (!entry_read(session, entry, rule)) {
            kit::error(session, kit::ERR_GENERAL, "%s: Failed to call nat_to_abs_nat for entry %d",
                       "nat_list_to_abs_snat_list", position);
            continue;
        }
        if (kit::item_append(abs_snat_list_append, rules.get(), rule) <= 0) return std::nullopt;
    }
    if (rules->_elemList.count == 0) {
        failf(session, "abs_snat_get_abs_snat_list", ": Failed to call nat_list_to_abs_snat_list ");
        return std::nullopt;
    }
    return rules.encode();
}

// The abs-snat elements of an encoded list, without the list's own tags.
std::optional<std::string> without_list_tags(const std::string &list) {
    const std::string open = "<abs-snat-list>", close = "</abs-snat-list>";
    if (list.compare(0, open.size(), open) != 0) return std::nullopt;
    size_t end = list.rfind(close);
    if (end == std::string::npos || end < open.size()) return std::nullopt;
    size_t start = open.size();
    if (start < end && list[start] == '\n') ++start;
    return list.substr(start, end - start);
}

}  // namespace

int abs_snat_sort_net_items(int session, Abs_Nat_Type *rule) {
    if (rule == nullptr) return failf(session, "abs_snat_sort_net_items", ": Invalid parameter");
    std::vector<Abs_Nat_Item_Member_Type *> members = items<Abs_Nat_Item_Member_Type>(rule->nat_item._elemList);
    if (members.size() < 2) return 0;
    std::vector<void *> ordered;
    ordered.reserve(members.size());
    auto on_named_interface = [](const Abs_Nat_Item_Member_Type *m) {
        return (m->presence & ABS_NAT_ITEM_MEMBER_TYPE_HAS_INTERFACE) && has_text(m->interface) &&
               std::strcmp(text_of(m->interface), kAnyExternal) != 0;
    };
    for (Abs_Nat_Item_Member_Type *m : members)
        if (has_ext_ip(m)) ordered.push_back(m);
    for (Abs_Nat_Item_Member_Type *m : members)
        if (!has_ext_ip(m) && on_named_interface(m)) ordered.push_back(m);
    for (Abs_Nat_Item_Member_Type *m : members)
        if (!has_ext_ip(m) && !on_named_interface(m)) ordered.push_back(m);
    size_t i = 0;
    for (mgmt_list_node *n = rule->nat_item._elemList.head; n != nullptr; n = n->next)
        if (n->data != nullptr) n->data = ordered[i++];
    return 0;
}

int abs_snat_add_cb(int session, const char *xml) {
    if (xml == nullptr) return failf(session, "abs_snat_add_cb", ":Invalid parameters");
    kit::record<Abs_Nat_Type> rule(KIT_BINDING(abs_snat), "abs-snat");
    if (!rule.valid() || rule.decode(xml, session) != 0)
        return failf(session, "abs_snat_add_cb", ":Failed to call mgmtapi_xml2c_4validate");
    // The rule and its alias take names no other object holds: a second
    // of either would make the rule's delete remove both.
    const std::string name = text_of(rule->name);
    if (objects::name_taken(session, kNatList, name))
        return objects::name_taken_refusal(session, "abs-snat", name, "a NAT rule");
    std::optional<std::string> alias = alias_name(name.c_str());
    if (alias && objects::name_taken(session, "/profile/alias-list", *alias))
        return objects::name_taken_refusal(session, "abs-snat", *alias, "an alias it does not own");
    if (abs_snat_sort_net_items(session, rule.get()) != 0) return fail(session, "Failed to sort the nat items");
    std::optional<std::vector<std::string>> ext_groups = entry_write(session, rule.get());
    if (!ext_groups) return fail(session, "Failed to add nat");
    if (alias_write(session, rule.get(), *ext_groups) != 0) return fail(session, "Failed to add abs alias");
    return 0;
}

char *abs_snat_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::string rewritten = rewrite_outside_literals(xpath, "/abs-snat", "/nat");
    std::optional<selected_items> selected = selected_list(session, rewritten, "nat-list", "nat");
    if (!selected) return nullptr;
    kit::record<Nat_List_Type> entries(KIT_BINDING(nat_list), "nat-list");
    if (!entries.valid() || entries.decode(selected->list_xml, session) != 0) {
        failf(session, selected->whole ? "abs_snat_get_abs_snat_list" : "asb_nat_get_one_snat",
              ": Failed to call mgmtapi_xml2c_4validate nat-list");
        return nullptr;
    }
    if (selected->whole) {
        std::optional<std::string> list = rules_of(session, entries.get());
        return list ? answer(*list) : nullptr;
    }
    // One entry named by the XPath: one element. Its type must be one of an
    // abstract rule.
    if (entries->_elemList.count == 1 && std::strstr(xpath, "name") != nullptr) {
        const Nat_Type *entry = items<Nat_Type>(entries->_elemList).front();
        if (!is_abstract_type(entry->type)) return nullptr;
        kit::record<Abs_Nat_Type> rule(KIT_BINDING(abs_snat), "abs-snat");
        if (!rule.valid() || !entry_read(session, entry, rule.get())) {
            failf(session, "asb_nat_get_one_snat", ": Failed to call nat_to_abs_nat");
            return nullptr;
        }
        std::optional<std::string> xml = rule.encode();
        return xml ? answer(*xml) : nullptr;
    }
    // Several items: the run of elements without the list's tags.
    std::optional<std::string> list = rules_of(session, entries.get());
    if (!list) return nullptr;
    std::optional<std::string> run = without_list_tags(*list);
    return run ? answer(*run) : nullptr;
}

int abs_snat_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return failf(session, "abs_snat_delete_cb", ": Failed to call ");
    std::string rewritten = rewrite_outside_literals(xpath, "/abs-snat", "/nat");
    if (!kit::exists(session, rewritten)) return failf(session, "abs_snat_delete_cb", " :Failed to get xml");
    std::optional<selected_items> selected = selected_list(session, rewritten, "nat-list", "nat");
    kit::record<Nat_List_Type> entries(KIT_BINDING(nat_list), "nat-list");
    if (!selected || !entries.valid() || entries.decode(selected->list_xml, session) != 0)
        return failf(session, "abs_snat_delete_cb", ": Failed to mgmtapi_xml2c_4validate");
    // The whole list stands for the entries of an abstract rule's type
    // only; the other NAT entries stay, and so does the list.
    std::vector<const Nat_Type *> removed;
    for (const Nat_Type *entry : items<Nat_Type>(entries->_elemList))
        if (!selected->whole || is_abstract_type(entry->type)) removed.push_back(entry);
    if (removed.empty()) return 0;
    const std::string target = selected->whole ? std::string(kNatList) + "/nat[type=1 or type=7]" : rewritten;
    if (kit::remove_direct(session, target) != 0)
        return failf(session, "abs_snat_delete_cb", ": Failed to delete nat");
    for (const Nat_Type *entry : removed) {
        std::optional<std::string> alias = alias_name(text_of(entry->name));
        std::optional<std::string> base = group_base(text_of(entry->name));
        if (!alias || !base) return fail(session, "mgmtapi_get_truncated_name failed");
        kit::built_xpath alias_xpath = kit::xpath("/profile/alias-list/alias[name={} and property={}]", *alias,
                                                  static_cast<int>(SNAT_ALIAS_PROPERTY));
        if (kit::exists(session, alias_xpath) && kit::remove_direct(session, alias_xpath) != 0)
            return failf(session, "abs_snat_delete_cb", ": Failed to delete address alias");
        for (const Nat_Member_Type *member : items<Nat_Member_Type>(entry->nat_item._elemList)) {
            const char *groups[] = {(member->presence & NAT_MEMBER_TYPE_HAS_ADDR_NAME)
                ? text_of(member->addr_name)
                : "",
                                    (member->presence & NAT_MEMBER_TYPE_HAS_EXT_ADDR_NAME)
                                        ? text_of(member->ext_addr_name)
                                        : ""};
            for (const char *group : groups) {
                if (!is_derived_group(session, group, base->c_str(), kGroupExtension, DERIVED_PROPERTY)) continue;
                if (kit::remove_direct(session, kit::xpath("/profile/address-group-list/address-group[name={} and "
                                                           "property={}]",
                                                           group, static_cast<int>(DERIVED_PROPERTY))) != 0) {
                    failf(session, "abs_nat_delete_net_address_group", ": Failed to delete address group");
                    return failf(session, "abs_snat_delete_cb", ": Failed to delete address group");
                }
            }
        }
    }
    return 0;
}

int abs_snat_update_cb(int session, const char *xpath, const char *xml) {
    if (kit::remove(session, std::string(xpath ? xpath : "")) != 0) return -1;
    return kit::add(session, "/profile/abs-snat-list", std::string(xml ? xml : ""), -1);
}

KIT_REGISTER(abs_snat_row, kit::register_object({"/profile/abs-snat-list", abs_snat_add_cb, abs_snat_get_cb,
                                                 abs_snat_delete_cb, abs_snat_update_cb, nullptr}))

#include "mgmtapi/objects/policy/abs_alias.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

const char *const kAliasList = "/profile/alias-list";
const char *const kGroupList = "/profile/address-group-list";
const char *const kGroupItems = "/profile/address-group-list/address-group";
const char *const kGroupExtension = "alm";
const char *const kAny = "Any";

// Tags of a member, the same in abstract and concrete alias members (and
// the concrete member's type).
enum { MEMBER_TUPLE = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE, MEMBER_ALIAS = ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME };
static_assert(int(MEMBER_TUPLE) == int(ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) &&
                  int(MEMBER_ALIAS) == int(ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME),
              "abstract and concrete alias members number their alternatives alike");
// Tags of the address choice: tags are copied between abstract members and
// group members, so both schemas must number the alternatives alike.
enum {
    ADDRESS_HOST = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP_ADDR,
    ADDRESS_RANGE = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_RANGE,
    ADDRESS_NETWORK = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_NETWORK,
    ADDRESS_NAMED = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_ADDRESS,
    ADDRESS_HOST6 = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP6_ADDR,
    ADDRESS_RANGE6 = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_RANGE6,
    ADDRESS_NETWORK6 = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_NETWORK6,
    ADDRESS_DOMAIN = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN,
    ADDRESS_WILDCARD = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_WILDCARD,
    ADDRESS_DYNAMIC = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DYNAMIC_ADDRS,
    ADDRESS_CUSTOM = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_CUSTOM_DYNAMIC_ADDRS,
};
static_assert(int(ADDRESS_HOST) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR), "address tags differ");
static_assert(int(ADDRESS_RANGE) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE), "address tags differ");
static_assert(int(ADDRESS_NETWORK) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK), "address tags differ");
static_assert(int(ADDRESS_NAMED) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_ADDR_GROUP_NAME),
              "address tags differ");
static_assert(int(ADDRESS_HOST6) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP6_ADDR), "address tags differ");
static_assert(int(ADDRESS_RANGE6) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE6), "address tags differ");
static_assert(int(ADDRESS_NETWORK6) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK6), "address tags differ");
static_assert(int(ADDRESS_DOMAIN) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_DOMAIN), "address tags differ");
static_assert(int(ADDRESS_WILDCARD) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_WILDCARD), "address tags differ");
static_assert(int(ADDRESS_DYNAMIC) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_DYNAMIC_ADDRS),
              "address tags differ");
static_assert(int(ADDRESS_CUSTOM) == int(ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_CUSTOM_DYNAMIC_ADDRS),
              "address tags differ");
const int kNamedGroupType = 4;

// The stored address group of a name: from the list's name index, else (a
// name held twice, no index) by its XPath.
xmlNodePtr stored_group(const std::string &name) {
    xmlDocPtr doc = kit::document();
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    for (xmlNodePtr list = root ? root->children : nullptr; list != nullptr; list = list->next) {
        if (list->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(list->name),
                                                          "address-group-list") != 0)
            continue;
        if (std::optional<xmlNodePtr> found = kit::item_by_name(list, "address-group", name)) return *found;
        break;
    }
    return kit::first_node(kit::xpath("/profile/address-group-list/address-group[name={}]", name));
}

const int kDerivedProperty = 16, kManagedProperty = 128, kPlacedProperty = 8;

int derived_property(int owner) { return owner == kManagedProperty ? kManagedProperty : kDerivedProperty; }


// The names of the derived groups of one alias, handed out in member order:
// each the lowest number whose name no address group has, so that a name
// cut to the limit never repeats one in use.
class group_names {
public:
    explicit group_names(const char *alias) : alias_(alias) {}

    std::optional<std::string> next() {
        for (; next_ < 1000000000; ++next_) {
            std::optional<std::string> name = numbered_name_build(alias_, kGroupExtension, next_);
            if (!name) return std::nullopt;
            if (handed_out_.count(*name) != 0 || stored_group(*name) != nullptr) continue;
            handed_out_.insert(*name);
            return name;
        }
        return std::nullopt;
    }

private:
    const char *alias_;
    int next_ = 1;
    std::unordered_set<std::string> handed_out_;
};

int alias_address_group_add(int session, const std::string &name, const Abs_Alias_Member_Type_group_1_choice &address,
                            int property) {
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    auto *member = kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
    if (!group.valid() || member == nullptr || !set_copy(group->name, name)) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory for abs-alias");
        return -1;
    }
    group->property = property;
    member->type = static_cast<uint8_t>(address_member_type(address.tag));
    abs_address_to_group_member(member->address, address);
    if (kit::list_append(addr_group_member_append, &group->addr_group_member, member) <= 0) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory for abs-alias");
        return -1;
    }
    group->presence |= ADDRESS_GROUP_TYPE_HAS_PROPERTY | ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER;
    // The tree its text would read as: the group is not written and parsed again.
    kit::owned_doc tree = kit::encode_tree(group.get(), KIT_BINDING(address_group), "address-group");
    if (!tree) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(address-group)");
        return -1;
    }
    if (list_ensure(session, kGroupList) != 0) return -1;
    if (kit::add_node(session, kGroupList, std::move(tree), first_position(session, kGroupItems)) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to add alias(address-group-list)");
        return -1;
    }
    return 0;
}

// The concrete member of one abstract member; a literal address is added
// as a derived group first. -1 when that fails.
int member_to_alias_member(int session, const Abs_Alias_Type *abs, const Abs_Alias_Member_Type &from,
                           Alias_Member_Type *to, std::optional<group_names> &names) {
    int literal = abs_member_to_alias_member(from, to);
    if (literal <= 0) return literal;
    const Abs_Alias_Member_Type_group_1 &tuple = from.u.tuple;
    Alias_Member_Type_choice_group_1 &out = to->member.u.tuple;
    if (!names) names.emplace(text_of(abs->name));
    std::optional<std::string> name = names->next();
    if (!name || alias_address_group_add(session, *name, tuple.address, derived_property(abs->property)) != 0)
        return -1;
    return set_copy(out.address, *name) ? 0 : -1;
}

// The abstract address of an alias member's address: the literal form of a
// group the alias derived, else the group (or "Any") by name. -1 when the
// stored group does not decode.
int address_of(int session, const char *alias, const mgmt_text &address, Abs_Alias_Member_Type_group_1_choice &out) {
    out.tag = ADDRESS_NAMED;
    out.u.address = address;
    if (std::strcmp(text_of(address), kAny) == 0) return 0;
    xmlNodePtr stored = stored_group(text_of(address));
    if (!stored) return 0;
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (group.decode(stored) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(address-group)");
        return -1;
    }
    int property = (group->presence & ADDRESS_GROUP_TYPE_HAS_PROPERTY) ? group->property : 0;
    if (!is_alias_derived_group(alias, text_of(group->name), property)) return 0;
    mgmt_list_node *first = group->addr_group_member._elemList.head;
    if (first == nullptr) return 0;
    const auto *member = static_cast<const Addr_Group_Member_Type_member *>(first->data);
    if (member->type == kNamedGroupType || member->address.tag == ADDRESS_NAMED || member->address.tag == 0) return 0;
    group_member_to_abs_address(out, member->address);
    return 0;
}

// The abstract user of a member's auth group, from its first item; nothing
// for a user that names no auth group or one without items.
int user_of(int session, const mgmt_text &user, Abs_Alias_Member_Type_group_1 &out) {
    xmlNodePtr stored =
        kit::first_node(kit::xpath("/profile/auth-group-list/auth-group[name={}]", text_of(user)));
    if (!stored) return 0;
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (group.decode(stored) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(auth-group)");
        return -1;
    }
    mgmt_list_node *first = group->auth_group_item._elemList.head;
    if (first == nullptr) return 0;
    const auto *item = static_cast<const Auth_Group_Type_auth_group_item_item *>(first->data);
    out.abs_user.type = item->type == ITEM_USER ? ITEM_USER : ITEM_MEMBERSHIP;
    if (!set_copy(out.abs_user.name, auth_group_item_id(*item)) ||
        !set_copy(out.abs_user.auth_domain, auth_group_item_domain(*item)))
        return -1;
    out.presence |= ABS_ALIAS_MEMBER_TYPE_GROUP_1_HAS_ABS_USER;
    return 0;
}

int alias_to_abs_alias(int session, Abs_Alias_Type *abs, const Alias_Type *alias) {
    abs->name = alias->name;
    if (alias->presence & ALIAS_TYPE_HAS_DESCRIPTION) abs->description = alias->description;
    if (abs->description.text == nullptr && !set_copy(abs->description, "")) return -1;
    abs->property = alias->property;
    for (mgmt_list_node *node = alias->alias_member_list._elemList.head; node != nullptr; node = node->next) {
        const auto *member = static_cast<const Alias_Member_Type *>(node->data);
        auto *out = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
        if (out == nullptr) return -1;
        if (member->member.tag == MEMBER_ALIAS) {
            out->tag = MEMBER_ALIAS;
            out->u.alias_name = member->member.u.alias_name;
        } else if (member->member.tag == MEMBER_TUPLE) {
            const Alias_Member_Type_choice_group_1 &tuple = member->member.u.tuple;
            out->tag = MEMBER_TUPLE;
            Abs_Alias_Member_Type_group_1 &to = out->u.tuple;
            to.user = tuple.user;
            to.interface = tuple.interface;
            if (tuple.presence & ALIAS_MEMBER_TYPE_CHOICE_GROUP_1_HAS_DEVICE) {
                to.device = tuple.device;
                to.presence |= ABS_ALIAS_MEMBER_TYPE_GROUP_1_HAS_DEVICE;
            }
            if (address_of(session, text_of(alias->name), tuple.address, to.address) != 0 ||
                user_of(session, tuple.user, to) != 0)
                return -1;
        } else {
            continue;
        }
        if (kit::list_append(abs_alias_member_list_append, &abs->abs_alias_member_list, out) <= 0) return -1;
    }
    return 0;
}

// The first element child of `node` named `name`; nullptr for none.
xmlNodePtr child_named(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node != nullptr ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(c->name), name) == 0) return c;
    return nullptr;
}

// The property of a stored alias or group as its record reads it: 0 when
// it has none (`present` false), nullopt for a text that is no number.
std::optional<int> stored_property(xmlNodePtr item, bool *present = nullptr) {
    xmlNodePtr property = child_named(item, "property");
    if (present != nullptr) *present = property != nullptr;
    if (property == nullptr) return 0;
    return svc::number_of(svc::node_text(property));
}

// Deletes the derived group the address of one member of the alias names;
// 0 for addresses that name none. The stored group answers from its node:
// its property as the record reads it (a property that is no number does
// not read); a group its name index holds alone goes by its plain path.
int address_group_delete(int session, const char *alias, const std::string &address) {
    if (address == kAny) return 0;
    xmlNodePtr stored = stored_group(address);
    if (!stored) return 0;
    std::optional<int> property = stored_property(stored);
    if (!property) return -1;
    if (!is_alias_derived_group(alias, address, *property)) return 0;
    if (stored->parent != nullptr && !kit::list_holds_item(stored->parent, "address-group", "name", address, stored))
        return kit::remove_direct(session, kit::xpath("/profile/address-group-list/address-group[name={}]", address));
    return kit::remove_direct(
        session, kit::xpath("/profile/address-group-list/address-group[name={} and property != 4]", address));
}

// The list without the aliases the abstract form cannot hold (an alias of
// no members, for one), each named in an information entry; nullopt when
// the rest cannot be written either.
std::optional<std::string> representable_only(int session, kit::record<Abs_Alias_List_Type> &answer) {
    kit::record<Abs_Alias_List_Type> kept(KIT_BINDING(abs_alias_list), "abs-alias-list");
    if (!kept.valid()) return std::nullopt;
    for (mgmt_list_node *node = answer->_elemList.head; node != nullptr; node = node->next) {
        auto *abs = static_cast<Abs_Alias_Type *>(node->data);
        kit::record<Abs_Alias_Type> one(KIT_BINDING(abs_alias), "abs-alias");
        if (!one.valid()) return std::nullopt;
        *one.get() = *abs;
        if (!one.encode()) {
            kit::error(session, kit::ERR_INFO, "alias '%s' cannot be read as an abstract alias",
                       kit::message_text(text_of(abs->name), 128).c_str());
            continue;
        }
        if (kit::list_append(abs_alias_list_append, kept.get(), abs) <= 0) return std::nullopt;
    }
    std::optional<std::string> xml = kept.encode();
    if (!xml) kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(abs-alias-list)");
    return xml;
}

}  // namespace

bool is_alias_derived_group(const char *alias, const std::string &group, int property) {
    if (alias == nullptr || (property != kDerivedProperty && property != kManagedProperty)) return false;
    const std::string extension = std::string(".") + kGroupExtension;
    if (group.size() <= extension.size() ||
        group.compare(group.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    std::string head = group.substr(0, group.size() - extension.size());
    size_t dot = head.rfind('.');
    if (dot == std::string::npos || dot + 1 >= head.size() || head[dot + 1] == '0' || head.size() - dot > 10)
        return false;
    int n = 0;
    for (size_t i = dot + 1; i < head.size(); ++i) {
        if (head[i] < '0' || head[i] > '9') return false;
        n = n * 10 + (head[i] - '0');
    }
    std::optional<std::string> expected = numbered_name_build(alias, kGroupExtension, n);
    return expected && *expected == group;
}

int abs_alias_write(int session, const Abs_Alias_Type *abs) {
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid()) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory for abs-alias");
        return -1;
    }
    // One alias of a name: a second would make the delete of either remove both.
    if (name_taken(session, kAliasList, text_of(abs->name)))
        return name_taken_refusal(session, "abs-alias", text_of(abs->name), "an alias");
    alias->name = abs->name;
    alias->description = abs->description;
    alias->property = abs->property;
    alias->presence |= ALIAS_TYPE_HAS_DESCRIPTION | ALIAS_TYPE_HAS_PROPERTY;
    std::optional<group_names> names;
    for (mgmt_list_node *node = abs->abs_alias_member_list._elemList.head; node != nullptr; node = node->next) {
        auto *member = kit::item_new<Alias_Member_Type>(alias_member_init);
        if (member == nullptr ||
            member_to_alias_member(session, abs, *static_cast<const Abs_Alias_Member_Type *>(node->data), member,
                                   names) != 0 ||
            kit::list_append(alias_member_list_append, &alias->alias_member_list, member) <= 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to convert abstract alias to object alias");
            return -1;
        }
    }
    // The tree its text would read as: the alias is not written and parsed again.
    kit::owned_doc tree = kit::encode_tree(alias.get(), KIT_BINDING(alias), "alias");
    if (!tree) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(alias)");
        return -1;
    }
    if (list_ensure(session, kAliasList) != 0 || kit::add_node(session, kAliasList, std::move(tree), -1) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to add alias(alias)");
        return -1;
    }
    return 0;
}

int abs_alias_add_cb(int session, const char *xml) {
    if (xml == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "no input xml string");
        return -1;
    }
    // The request's parsed fragment, decoded once, spares a decode of the text.
    if (const Abs_Alias_Type *parsed = kit::request_record<Abs_Alias_Type>(KIT_BINDING(abs_alias), "abs-alias", xml))
        return abs_alias_write(session, parsed);
    kit::record<Abs_Alias_Type> abs(KIT_BINDING(abs_alias), "abs-alias");
    if (!abs.valid()) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory for abs-alias");
        return -1;
    }
    if (abs.decode(xml) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs-alias)");
        return -1;
    }
    return abs_alias_write(session, abs.get());
}

namespace {

// The stored aliases `concrete` selects decoded from their nodes: the list
// itself, or its items gathered into a list; false when nothing is selected
// (`missing`) or a node does not decode.
bool stored_aliases(const std::string &concrete, kit::record<Alias_List_Type> &list, bool *missing) {
    kit::selection nodes(kit::document(), concrete);
    *missing = nodes.empty();
    if (nodes.empty() || !list.valid()) return false;
    std::vector<xmlNodePtr> items;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node->type != XML_ELEMENT_NODE) return false;
        if (nodes.size() == 1 && std::strcmp(reinterpret_cast<const char *>(node->name), "alias-list") == 0)
            return list.decode(node) == 0;
        items.push_back(node);
    }
    return kit::decode_items_into(list.get(), alias_list_append, sizeof(Alias_Type), KIT_BINDING(alias), "alias",
                                  items) == 0;
}

}  // namespace

char *abs_alias_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        kit::error(session, kit::ERR_XPATH, "wrong xpath(abs-alias)");
        return nullptr;
    }
    std::string concrete = without_abs(xpath);
    const bool items = contains(concrete, "alias-list/");
    kit::record<Alias_List_Type> list(KIT_BINDING(alias_list), "alias-list");
    bool missing = false;
    if (!stored_aliases(concrete, list, &missing)) {
        if (missing)
            kit::error(session, kit::ERR_GENERAL, "could not get xml string(abs-alias)");
        else
            kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to c structure(abs-alias-list)");
        return nullptr;
    }
    kit::record<Abs_Alias_List_Type> answer(KIT_BINDING(abs_alias_list), "abs-alias-list");
    if (!answer.valid()) return nullptr;
    for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next) {
        const auto *alias = static_cast<const Alias_Type *>(node->data);
        // Aliases without an owner mark, and those a management connection
        // placed, are not abstract aliases.
        if (!(alias->presence & ALIAS_TYPE_HAS_PROPERTY) || alias->property == kPlacedProperty) continue;
        auto *abs = kit::item_new<Abs_Alias_Type>(abs_alias_init);
        if (abs == nullptr || alias_to_abs_alias(session, abs, alias) != 0 ||
            kit::list_append(abs_alias_list_append, answer.get(), abs) <= 0)
            return nullptr;
    }
    std::optional<std::string> xml;
    if (list->_elemList.count == 1) {
        if (answer->_elemList.count == 0) return nullptr;
        xml = kit::encode_record(answer->_elemList.head->data, KIT_BINDING(abs_alias), "abs-alias");
    } else {
        xml = answer.encode();
        if (!xml) xml = representable_only(session, answer);
        if (xml && items) xml = list_items_only(*xml, "abs-alias-list");
    }
    if (!xml) return nullptr;
    return text_dup(*xml);
}

namespace {

// What a delete reads of one stored alias before it goes: its name and the
// addresses of its tuple members, as the record reads them.
struct going_alias {
    std::string name;
    std::vector<std::string> addresses;
};

// The stored aliases `concrete` selects (the list's items, or the items
// selected), read from their nodes; those the whole list's delete keeps
// (no property, or one other than 0) left out. False when nothing is
// selected (`missing`), a node selected is no alias, or a property is no
// number.
bool going_aliases(const std::string &concrete, bool whole, std::vector<going_alias> &out, bool *missing) {
    kit::selection nodes(kit::document(), concrete);
    *missing = nodes.empty();
    if (nodes.empty()) return false;
    std::vector<xmlNodePtr> items;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node->type != XML_ELEMENT_NODE) return false;
        const char *name = reinterpret_cast<const char *>(node->name);
        if (nodes.size() == 1 && std::strcmp(name, "alias-list") == 0) {
            for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
                if (c->type != XML_ELEMENT_NODE) continue;
                if (std::strcmp(reinterpret_cast<const char *>(c->name), "alias") != 0) return false;
                items.push_back(c);
            }
            break;
        }
        if (std::strcmp(name, "alias") != 0) return false;
        items.push_back(node);
    }
    for (xmlNodePtr item : items) {
        bool present = false;
        std::optional<int> property = stored_property(item, &present);
        if (!property) return false;
        if (whole && (!present || *property != 0)) continue;
        going_alias alias{svc::child_text(item, "name"), {}};
        for (xmlNodePtr m = child_named(child_named(item, "alias-member-list"), "alias-member"); m != nullptr;
             m = m->next) {
            if (m->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(m->name), "alias-member") != 0)
                continue;
            // The tuple of a member begins with its user; an alias name stands alone.
            if (child_named(m, "user") != nullptr) alias.addresses.push_back(svc::child_text(m, "address"));
        }
        out.push_back(std::move(alias));
    }
    return true;
}

}  // namespace

int abs_alias_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    std::string concrete = without_abs(xpath);
    const bool whole = concrete == kAliasList;
    // What goes is read first: the groups of the deleted aliases follow them.
    std::vector<going_alias> aliases;
    bool missing = false;
    if (!going_aliases(concrete, whole, aliases, &missing)) {
        if (missing) {
            kit::error(session, kit::ERR_GENERAL, "Could not find the alias!");
            return -1;
        }
        kit::error(session, kit::ERR_HANDLER_RECORD,
                   whole ? "failed to convert xml string to C structure(alias-list)"
                         : "failed to convert xml string to C structure(alias)");
        return -1;
    }
    if (kit::remove(session, whole ? std::string("/profile/alias-list/alias[property != 4]") : concrete) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to delete alias.");
        return -1;
    }
    for (const going_alias &alias : aliases) {
        for (const std::string &address : alias.addresses) {
            if (address_group_delete(session, alias.name.c_str(), address) != 0) {
                kit::error(session, kit::ERR_HANDLER_RECORD, "failed to delete address group(alias)");
                return -1;
            }
        }
    }
    return 0;
}

int abs_alias_update_cb(int session, const char *xpath, const char *xml) {
    // The old alias and its groups go first; a failure of either step takes
    // back the whole update.
    if (abs_alias_delete_cb(session, xpath) != 0) return -1;
    return abs_alias_add_cb(session, xml);
}

int abs_alias_member_type_map(int value) {
    switch (value) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    default: return -1;
    }
}

// ---- Members ---------------------------------------------------------------

int abs_member_to_alias_member(const Abs_Alias_Member_Type &from, Alias_Member_Type *to) {
    if (from.tag == MEMBER_ALIAS) {
        to->type = MEMBER_ALIAS;
        to->member.tag = MEMBER_ALIAS;
        to->member.u.alias_name = from.u.alias_name;
        return 0;
    }
    if (from.tag != MEMBER_TUPLE) return -1;
    const Abs_Alias_Member_Type_group_1 &tuple = from.u.tuple;
    to->type = MEMBER_TUPLE;
    to->member.tag = MEMBER_TUPLE;
    Alias_Member_Type_choice_group_1 &out = to->member.u.tuple;
    out.user = tuple.user;
    out.interface = tuple.interface;
    if (tuple.presence & ABS_ALIAS_MEMBER_TYPE_GROUP_1_HAS_DEVICE) {
        out.device = tuple.device;
        out.presence |= ALIAS_MEMBER_TYPE_CHOICE_GROUP_1_HAS_DEVICE;
    }
    // A named group stays the group it names.
    if (tuple.address.tag == ADDRESS_NAMED) {
        out.address = tuple.address.u.address;
        return 0;
    }
    return 1;
}

// ---- Addresses of abstract members and group members ----------------------

// The group member kind of an address form: the choice numbers a network
// before a range, the kinds the other way round.
int address_member_type(int tag) {
    switch (tag) {
    case ADDRESS_RANGE: return 3;
    case ADDRESS_NETWORK: return 2;
    case ADDRESS_RANGE6: return 7;
    case ADDRESS_NETWORK6: return 6;
    default: return tag;
    }
}

namespace {

// The address forms both member records spell alike; false for the others.
template <typename To, typename From>
bool copy_shared_address(To &to, const From &from) {
    switch (from.tag) {
    case ADDRESS_HOST: to.u.host_ip_addr = from.u.host_ip_addr; return true;
    case ADDRESS_RANGE:
        to.u.range.start_ip_addr = from.u.range.start_ip_addr;
        to.u.range.end_ip_addr = from.u.range.end_ip_addr;
        return true;
    case ADDRESS_NETWORK:
        to.u.network.ip_network_addr = from.u.network.ip_network_addr;
        to.u.network.ip_mask = from.u.network.ip_mask;
        return true;
    case ADDRESS_HOST6: to.u.host_ip6_addr = from.u.host_ip6_addr; return true;
    case ADDRESS_RANGE6:
        to.u.range6.start_ip6_addr = from.u.range6.start_ip6_addr;
        to.u.range6.end_ip6_addr = from.u.range6.end_ip6_addr;
        return true;
    case ADDRESS_NETWORK6: to.u.network6.ip6_network_addr = from.u.network6.ip6_network_addr; return true;
    case ADDRESS_DOMAIN: to.u.domain.domain = from.u.domain.domain; return true;
    case ADDRESS_WILDCARD:
        to.u.wildcard.wildcard_ip_addr = from.u.wildcard.wildcard_ip_addr;
        to.u.wildcard.wildcard_ip_mask = from.u.wildcard.wildcard_ip_mask;
        return true;
    case ADDRESS_CUSTOM: to.u.custom_dynamic_addrs = from.u.custom_dynamic_addrs; return true;
    default: return false;
    }
}

}  // namespace

void abs_address_to_group_member(Addr_Group_Member_Type_member_choice &to, const Abs_Alias_Member_Type_group_1_choice &from) {
    to.tag = from.tag;
    if (copy_shared_address(to, from)) return;
    if (from.tag == ADDRESS_NAMED) to.u.addr_group_name = from.u.address;
    else if (from.tag == ADDRESS_DYNAMIC) to.u.dynamic_addrs = from.u.dynamic_addrs.dynamic_addrs;
}

void group_member_to_abs_address(Abs_Alias_Member_Type_group_1_choice &to, const Addr_Group_Member_Type_member_choice &from) {
    to.tag = from.tag;
    if (copy_shared_address(to, from)) return;
    if (from.tag == ADDRESS_NAMED) to.u.address = from.u.addr_group_name;
    else if (from.tag == ADDRESS_DYNAMIC) to.u.dynamic_addrs.dynamic_addrs = from.u.dynamic_addrs;
}

}  // namespace objects

KIT_REGISTER(abs_alias_row,
             kit::register_object({"/profile/abs-alias-list", objects::abs_alias_add_cb, objects::abs_alias_get_cb,
                                   objects::abs_alias_delete_cb, objects::abs_alias_update_cb, nullptr}))

// Aliases and address groups. A written alias names existing aliases, user
// groups, interfaces and device groups; a written address group names
// existing groups and lists each address once; an alias or group that other
// configuration still names stays.
#include "mgmtapi/validators/policy/alias_validators.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/alias_member_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"

namespace validators {

namespace {

std::string root_of(const char *xml) {
    xmlNodePtr root = kit::request_fragment(xml);
    return root != nullptr ? reinterpret_cast<const char *>(root->name) : kit::root_name(xml);
}

bool is_any(std::string_view value) { return value.empty() || value == "Any"; }
bool is_any(const mgmt_text &text) { return is_any(std::string_view(kit::text_of(text))); }

int missing(int session, const char *label, const char *name) {
    std::string shown = kit::message_text(name);
    return kit::refuse(session, 100, "%s '%s' does not exist", {label, shown});
}

// Names are checked against the configuration as the caller's call finds
// it. The writes that handlers and hooks make inside a call pass through
// states the call completes (an alias naming a tunnel or a group written
// just after it, a group removed just before the rule naming it), and the
// whole call stands or falls together: at its end, nothing that stays may
// name what it removed (services/final_refs.cc).
bool callers_own_write() { return kit::request_depth() <= 1; }

// What the member rules read of one member: which of its choices it is,
// and the names it gives; from its record or from its parsed node.
struct member_view {
    bool alias_name = false, tuple = false, has_device = false;
    std::string name, user, device;
};

member_view view_of(const Alias_Member_Type &member) {
    member_view v;
    v.alias_name = member.member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME;
    v.tuple = member.member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE;
    if (v.alias_name) v.name = kit::text_of(member.member.u.alias_name);
    if (v.tuple) {
        const Alias_Member_Type_choice_group_1 &tuple = member.member.u.tuple;
        v.user = kit::text_of(tuple.user);
        v.has_device = (tuple.presence & ALIAS_MEMBER_TYPE_CHOICE_GROUP_1_HAS_DEVICE) != 0;
        if (v.has_device) v.device = kit::text_of(tuple.device);
    }
    return v;
}

xmlNodePtr child_named(xmlNodePtr node, const char *name) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (kit::plain_element(child, name)) return child;
    return nullptr;
}

std::string text_of_node(xmlNodePtr node) {
    // The usual value is one text node, read in place.
    xmlNodePtr only = node->children;
    if (only == nullptr) return std::string();
    if (only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return std::string(only->content ? reinterpret_cast<const char *>(only->content) : "");
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

// A member as its schema-valid node gives it: an alias name, or a user,
// an address and an interface with an optional device.
member_view view_of(xmlNodePtr member) {
    member_view v;
    if (xmlNodePtr name = child_named(member, "alias-name")) {
        v.alias_name = true;
        v.name = text_of_node(name);
    } else if (xmlNodePtr user = child_named(member, "user")) {
        v.tuple = true;
        v.user = text_of_node(user);
        if (xmlNodePtr device = child_named(member, "device")) {
            v.has_device = true;
            v.device = text_of_node(device);
        }
    }
    return v;
}

// One alias member; `owner` is the alias that holds it, when known.
// `written`: the names of the aliases a whole written list holds, which
// its members may name.
int member_check(int session, const member_view &member, const char *owner, bool references = true,
                 const std::unordered_set<std::string> *written = nullptr) {
    if (!references) {
        if (member.alias_name && owner != nullptr && std::string_view(owner) == member.name)
            return kit::refuse(session, 72, "Alias member '%s' referenced alias itself.", {kit::message_text(owner)});
        return 0;
    }
    if (member.alias_name) {
        const std::string &name = member.name;
        if (!is_any(name) && (written == nullptr || written->count(name) == 0) &&
            !kit::item_exists(session, "/profile/alias-list", "alias", "name", name))
            return missing(session, "Alias", name.c_str());
        if (owner != nullptr && std::string_view(owner) == name)
            return kit::refuse(session, 72, "Alias member '%s' referenced alias itself.", {kit::message_text(owner)});
        return 0;
    }
    if (!member.tuple) return 0;
    if (!is_any(member.user) && !kit::item_exists(session, "/profile/auth-group-list", "auth-group", "name", member.user))
        return missing(session, "Authorized user", member.user.c_str());
    // The interface of a member names an interface, a zone ("Any-Trusted"),
    // a tunnel or a mobile VPN group alike, so it is not looked up.
    if (member.has_device && !is_any(member.device) &&
        !kit::item_exists(session, "/profile/device-group-list", "device-group", "name", member.device))
        return missing(session, "Device group", member.device.c_str());
    return 0;
}

int member_check(int session, const Alias_Member_Type &member, const char *owner, bool references = true,
                 const std::unordered_set<std::string> *written = nullptr) {
    return member_check(session, view_of(member), owner, references, written);
}

int alias_check(int session, const Alias_Type &alias, bool references,
                const std::unordered_set<std::string> *written = nullptr) {
    const char *owner = kit::text_of(alias.name);
    for (const Alias_Member_Type *member : kit::items<Alias_Member_Type>(alias.alias_member_list._elemList))
        if (member_check(session, *member, owner, references, written) != 0) return -1;
    return 0;
}

// The same rules read from the alias's parsed node (schema-valid), with no
// record decoded.
int alias_check(int session, xmlNodePtr alias, bool references) {
    xmlNodePtr name = child_named(alias, "name");
    const std::string owner = name != nullptr ? text_of_node(name) : std::string();
    xmlNodePtr members = child_named(alias, "alias-member-list");
    for (xmlNodePtr member = members ? members->children : nullptr; member != nullptr; member = member->next)
        if (kit::plain_element(member, "alias-member") &&
            member_check(session, view_of(member), owner.c_str(), references) != 0)
            return -1;
    return 0;
}

// The delete of a stored object: refused while a reference row still names it.
// The stored nodes are read in place; what that road cannot read is read as
// text, with the reasons a read gives.
int in_use_check(int session, const char *xpath, const char *outer, const char *absent) {
    if (std::optional<int> checked = ref_check_stored(session, outer, REF_MUST_NOT_BE_USED, xpath)) return *checked;
    std::optional<std::string> stored = xpath != nullptr ? kit::get_direct(session, std::string(xpath)) : std::nullopt;
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "%s", absent);
        return 0;
    }
    return ref_check_by_table(session, outer, REF_MUST_NOT_BE_USED, stored->c_str());
}

int no_fragment(int session, const char *list) {
    kit::error(session, kit::ERR_GENERAL, "No %s fragment given to check", list);
    return -1;
}

int alias_member_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE || !callers_own_write()) return 0;
    if (xml == nullptr) return no_fragment(session, "alias-member-list");
    if (root_of(xml) == "alias-member-list") {
        kit::fragment_record<Alias_Member_List_Type> list(KIT_BINDING(alias_member_list), "alias-member-list", xml, session);
        if (list.status() != 0) return list.status();
        for (const Alias_Member_Type *member : kit::items<Alias_Member_Type>(list->_elemList))
            if (member_check(session, *member, nullptr) != 0) return -1;
        return 0;
    }
    kit::fragment_record<Alias_Member_Type> member(KIT_BINDING(alias_member), "alias-member", xml, session);
    if (member.status() != 0) return member.status();
    return member_check(session, *member.get(), nullptr);
}

// Exact texts: two written forms of one address are different members.
int duplicate_check(int session, const Address_Group_Type &group) {
    if ((group.presence & ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER) == 0) return 0;
    std::unordered_set<std::string> seen;
    for (const Addr_Group_Member_Type_member *member :
         kit::items<Addr_Group_Member_Type_member>(group.addr_group_member._elemList)) {
        const Addr_Group_Member_Type_member_choice &a = member->address;
        std::string key = std::to_string(member->type) + '\x1f' + std::to_string(a.tag) + '\x1f';
        switch (a.tag) {
        case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR:
            if (seen.insert(key + kit::text_of(a.u.host_ip_addr)).second) continue;
            {
                std::string shown = kit::message_text(kit::text_of(a.u.host_ip_addr));
                kit::error(session, kit::ERR_GENERAL, "Duplicate host address %s", shown.c_str());
                kit::catalogue(session, 71, {shown});
            }
            return -1;
        case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE:
            if (seen.insert(key + kit::text_of(a.u.range.start_ip_addr) + '\x1f' + kit::text_of(a.u.range.end_ip_addr))
                    .second)
                continue;
            {
                std::string start = kit::message_text(kit::text_of(a.u.range.start_ip_addr));
                std::string end = kit::message_text(kit::text_of(a.u.range.end_ip_addr));
                kit::error(session, kit::ERR_GENERAL, "Duplicate range address %s-%s", start.c_str(), end.c_str());
                kit::catalogue(session, 71, {"Range address"});
            }
            return -1;
        case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK:
            if (seen.insert(key + kit::text_of(a.u.network.ip_network_addr) + '/' +
                            std::to_string(a.u.network.ip_mask))
                    .second)
                continue;
            {
                std::string network = kit::message_text(kit::text_of(a.u.network.ip_network_addr));
                kit::error(session, kit::ERR_GENERAL, "Duplicate network address %s/%u", network.c_str(),
                           static_cast<unsigned>(a.u.network.ip_mask));
                kit::catalogue(session, 71, {"Network address"});
            }
            return -1;
        default:
            continue;
        }
    }
    return 0;
}

int group_check(int session, const Address_Group_Type &group,
                const std::unordered_set<std::string> *written = nullptr) {
    if ((group.presence & ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER) != 0 && callers_own_write()) {
        for (const Addr_Group_Member_Type_member *member :
             kit::items<Addr_Group_Member_Type_member>(group.addr_group_member._elemList)) {
            if (member->address.tag != ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_ADDR_GROUP_NAME ||
                is_any(member->address.u.addr_group_name))
                continue;
            const char *name = kit::text_of(member->address.u.addr_group_name);
            if ((written == nullptr || written->count(name) == 0) && !kit::item_exists(session, "/profile/address-group-list", "address-group", "name", name))
                return missing(session, "address group", name);
        }
    }
    return duplicate_check(session, group);
}

int address_group_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE)
        return callers_own_write() ? in_use_check(session, xpath, "address-group", "Address doesn't exist.") : 0;
    if (xml == nullptr) return no_fragment(session, "address-group-list");
    if (root_of(xml) == "address-group-list") {
        kit::fragment_record<Address_Group_List_Type> list(KIT_BINDING(address_group_list), "address-group-list", xml, session);
        if (list.status() != 0) return -1;
        std::vector<Address_Group_Type *> groups = kit::items<Address_Group_Type>(list->_elemList);
        std::unordered_set<std::string> written;
        for (const Address_Group_Type *group : groups) written.insert(kit::text_of(group->name));
        for (const Address_Group_Type *group : groups)
            if (group_check(session, *group, &written) != 0) return -1;
        return 0;
    }
    kit::fragment_record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group", xml, session);
    if (group.status() != 0) return -1;
    return group_check(session, *group.get());
}

int alias_list_check(int session, const char *xpath, const char *xml, bool references) {
    if (kit::operation(session) == kit::OP_DELETE)
        return references ? in_use_check(session, xpath, "alias", "Alias doesn't exist.") : 0;
    if (xml == nullptr) return no_fragment(session, "alias-list");
    if (root_of(xml) == "alias-list") {
        kit::fragment_record<Alias_List_Type> list(KIT_BINDING(alias_list), "alias-list", xml, session);
        if (list.status() != 0) return list.status();
        std::vector<Alias_Type *> aliases = kit::items<Alias_Type>(list->_elemList);
        std::unordered_set<std::string> written;
        for (const Alias_Type *alias : aliases) written.insert(kit::text_of(alias->name));
        for (const Alias_Type *alias : aliases)
            if (alias_check(session, *alias, references, &written) != 0) return -1;
        return 0;
    }
    // The request's parsed alias, validated by its schema already, is read
    // as it stands.
    if (xmlNodePtr parsed = kit::request_fragment(xml); parsed != nullptr && kit::plain_element(parsed, "alias"))
        return alias_check(session, parsed, references);
    kit::fragment_record<Alias_Type> alias(KIT_BINDING(alias), "alias", xml, session);
    if (alias.status() != 0) return alias.status();
    return alias_check(session, *alias.get(), references);
}

int alias_list_row(int session, const char *xpath, const char *, char *, const char *xml) {
    return alias_list_check(session, xpath, xml, callers_own_write());
}

}  // namespace

int alias_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    return alias_list_check(session, xpath, xml, true);
}

}  // namespace validators

KIT_REGISTER(alias_list_registration, kit::register_validator("alias-list", validators::alias_list_row))
KIT_REGISTER(alias_member_list_row,
             kit::register_validator("alias-member-list", validators::alias_member_list_validate))
KIT_REGISTER(address_group_list_row,
             kit::register_validator("address-group-list", validators::address_group_list_validate))

#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/nat/nat_common.h"

#include <arpa/inet.h>

#include <cstring>

#include "mgmtapi/services/text_reads.h"

namespace objects::nat {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string trimmed(const std::string &text) {
    size_t start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(start, end - start + 1);
}

using svc::node_text;

// The number n of a name base.n or base.n.ext (any name of the base counts,
// as the unique names count them); 0 when the name is not one.
size_t number_of(const std::string &name, const char *base, const char *extension, size_t limit) {
    if (!dotted_name_equal(name.c_str(), base)) return 0;
    if (extension != nullptr && !extension_equal(name.c_str(), extension)) return 0;
    size_t n = 0;
    for (size_t at = std::strlen(base) + 1; at < name.size() && is_digit(name[at]); ++at) {
        n = n * 10 + static_cast<size_t>(name[at] - '0');
        if (n > limit) return 0;
    }
    return n;
}

}  // namespace

// ---- Texts of records ----------------------------------------------------------

void set_fixed(mgmt_text &field, const char *text) { field.text = const_cast<char *>(text); }

int no_memory(int session, const char *what, int answer) {
    kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(%s)", what);
    return answer;
}

int not_encoded(int session, const char *what, int answer) {
    kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(%s)", what);
    return answer;
}

// ---- XPaths and fragments --------------------------------------------------------

std::optional<selected_items> selected_list(int session, const std::string &xpath, const char *list, const char *item) {
    xmlDocPtr doc = kit::document();
    if (doc == nullptr) return std::nullopt;
    bool whole_list = false;
    {
        kit::selection nodes(doc, xpath);
        if (nodes.empty()) return std::nullopt;
        whole_list = nodes.size() == 1 && kit::plain_element(nodes[0], list) && nodes[0]->parent != nullptr &&
                     nodes[0]->parent->type == XML_ELEMENT_NODE && nodes[0]->parent->parent != nullptr &&
                     nodes[0]->parent->parent->type == XML_DOCUMENT_NODE;
        if (!whole_list)
            for (int i = 0; i < nodes.size(); ++i)
                if (!kit::plain_element(nodes[i], item) || !kit::plain_element(nodes[i]->parent, list))
                    return std::nullopt;
    }
    std::optional<std::string> text = kit::get_direct(session, xpath);
    if (!text) return std::nullopt;
    if (whole_list) return selected_items{*text, true};
    return selected_items{"<" + std::string(list) + ">" + *text + "</" + list + ">", false};
}

// ---- Names ---------------------------------------------------------------------

bool is_generated_name(const char *name, const char *base, const char *extension) {
    if (name == nullptr || base == nullptr) return false;
    size_t base_length = std::strlen(base);
    if (std::strncmp(name, base, base_length) != 0 || name[base_length] != '.') return false;
    const char *p = name + base_length + 1;
    if (*p < '1' || *p > '9') return false;
    while (is_digit(*p)) ++p;
    if (extension == nullptr || *extension == '\0') return *p == '\0';
    return *p == '.' && std::strcmp(p + 1, extension) == 0;
}

std::optional<std::string> name_free_in(int session, const std::vector<const char *> &lists, const char *base,
                                        const char *extension) {
    xmlDocPtr doc = kit::document();
    if (doc == nullptr || base == nullptr) return std::nullopt;
    const char *ext = extension != nullptr && *extension != '\0' ? extension : nullptr;
    std::vector<std::string> names;
    for (const char *list : lists) {
        const char *item = kit::list_item_tag(list);
        if (item == nullptr) return std::nullopt;
        kit::selection nodes(doc, std::string(list) + "/" + item + "/name");
        for (int i = 0; i < nodes.size(); ++i) names.push_back(trimmed(node_text(nodes[i])));
    }
    // Numbers above the count of names can never be the lowest free one.
    std::vector<bool> taken(names.size() + 1, false);
    for (const std::string &name : names) {
        size_t n = number_of(name, base, ext, names.size());
        if (n >= 1) taken[n - 1] = true;
    }
    size_t n = 1;
    while (n <= names.size() && taken[n - 1]) ++n;
    (void)session;
    return std::string(base) + "." + std::to_string(n) + (ext ? std::string(".") + ext : std::string());
}

bool is_derived_group(int session, const char *name, const char *base, const char *extension, int property) {
    if (!is_generated_name(name, base, extension)) return false;
    kit::built_xpath xpath =
        kit::xpath("/profile/address-group-list/address-group[name={} and property={}]", name, property);
    return xpath && kit::exists(session, *xpath);
}

bool is_derived_alias(int session, const char *name, const char *base, const char *extension, int property) {
    if (!is_generated_name(name, base, extension)) return false;
    kit::built_xpath xpath = kit::xpath("/profile/alias-list/alias[name={} and property={}]", name, property);
    return xpath && kit::exists(session, *xpath);
}

// ---- Address groups --------------------------------------------------------------

Addr_Group_Member_Type_member *group_member_new() {
    return kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
}

bool group_member_host(Addr_Group_Member_Type_member *member, const char *address) {
    if (member == nullptr) return false;
    member->type = 1;
    member->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR;
    return set_copy(member->address.u.host_ip_addr, address);
}

bool group_member_domain(Addr_Group_Member_Type_member *member, const char *domain) {
    if (member == nullptr) return false;
    member->type = 8;
    member->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_DOMAIN;
    return set_copy(member->address.u.domain.domain, domain);
}

int address_group_add(int session, const std::string &name, Addr_Group_Member_Type_member *member, int property,
                      const char *description, group_place place) {
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (member == nullptr || !group.valid() || !set_copy(group->name, name))
        return no_memory(session, "address-group", -2);
    if (description != nullptr) {
        set_fixed(group->description, description);
        group->presence |= ADDRESS_GROUP_TYPE_HAS_DESCRIPTION;
    }
    group->property = property;
    group->presence |= ADDRESS_GROUP_TYPE_HAS_PROPERTY | ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER;
    if (kit::item_append(addr_group_member_append, &group->addr_group_member, member) <= 0)
        return no_memory(session, "address-group", -2);
    std::optional<std::string> xml = group.encode();
    if (!xml) return not_encoded(session, "address-group", -2);
    // Position 1 of an empty list names no element: the group is appended.
    if (objects::list_ensure(session, "/profile/address-group-list") != 0) return -1;
    int position = place == GROUP_FIRST && kit::count(session, "/profile/address-group-list/*") > 0 ? 1 : -1;
    return kit::add(session, "/profile/address-group-list", *xml, position);
}

bool group_read(int session, const std::string &name, kit::record<Address_Group_Type> &group) {
    if (!group.valid()) {
        no_memory(session, "address-group");
        return false;
    }
    std::optional<std::string> text =
        kit::get(session, kit::xpath("/profile/address-group-list/address-group[name={}][1]", name));
    return text && group.decode(*text, session) == 0;
}

const Addr_Group_Member_Type_member *first_member(const Address_Group_Type *group) {
    if (group == nullptr) return nullptr;
    const mgmt_list_node *node = group->addr_group_member._elemList.head;
    return node ? static_cast<const Addr_Group_Member_Type_member *>(node->data) : nullptr;
}

// ---- Aliases ---------------------------------------------------------------------

int alias_add(int session, const std::string &name, int property, const std::vector<alias_tuple> &members) {
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid() || !set_copy(alias->name, name)) return no_memory(session, "alias", -2);
    alias->property = property;
    alias->presence |= ALIAS_TYPE_HAS_PROPERTY;
    for (const alias_tuple &tuple : members) {
        auto *member = kit::item_new<Alias_Member_Type>(alias_member_init);
        if (member == nullptr) return no_memory(session, "alias", -2);
        member->type = 1;
        member->member.tag = ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE;
        Alias_Member_Type_choice_group_1 &t = member->member.u.tuple;
        set_fixed(t.user, "Any");
        if (!set_copy(t.address, tuple.address) || !set_copy(t.interface, tuple.interface) ||
            kit::item_append(alias_member_list_append, &alias->alias_member_list, member) <= 0)
            return no_memory(session, "alias", -2);
    }
    std::optional<std::string> xml = alias.encode();
    if (!xml) return not_encoded(session, "alias", -2);
    if (objects::list_ensure(session, "/profile/alias-list") != 0) return -1;
    return kit::add(session, "/profile/alias-list", *xml, -1);
}

std::optional<std::string> alias_first_address(int session, const std::string &name) {
    std::optional<std::string> text = kit::get(session, kit::xpath("/profile/alias-list/alias[name={}][1]", name));
    if (!text) return std::nullopt;
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid()) {
        no_memory(session, "alias");
        return std::nullopt;
    }
    if (alias.decode(*text, session) != 0) return std::nullopt;
    const mgmt_list_node *node = alias->alias_member_list._elemList.head;
    if (node == nullptr) return std::nullopt;
    const auto *member = static_cast<const Alias_Member_Type *>(node->data);
    if (member == nullptr || member->member.tag != ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) return std::nullopt;
    return std::string(text_of(member->member.u.tuple.address));
}

// ---- Texts of the stored configuration -----------------------------------------

// ---- IPv4 ------------------------------------------------------------------------

std::optional<uint32_t> ipv4_parse(const char *text) {
    if (text == nullptr) return std::nullopt;
    in_addr address{};
    if (inet_pton(AF_INET, text, &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

std::string ipv4_text(uint32_t address) {
    in_addr value{};
    value.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &value, text, sizeof text) == nullptr) return "";
    return text;
}

}  // namespace objects::nat

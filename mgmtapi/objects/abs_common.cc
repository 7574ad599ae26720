#include "mgmtapi/objects/abs_common.h"

#include <cstring>

#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

const char *const kLocalDomain = "Kelbryn-DB";

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

using svc::node_text;

using svc::child_text;

// `base` cut so that `suffix_length` more characters fit `limit`.
std::string cut_for(const char *base, size_t suffix_length, int limit) {
    if (utf8_strlen(base) + suffix_length <= static_cast<size_t>(limit)) return base;
    if (suffix_length >= static_cast<size_t>(limit)) return "";
    const char *end = utf8_skip_chars(base, static_cast<size_t>(limit) - suffix_length);
    return end ? std::string(base, static_cast<size_t>(end - base)) : std::string(base);
}

}  // namespace

std::optional<std::string> unique_name_within(int session, const char *list_xpath, const char *base, int limit) {
    if (base == nullptr) return std::nullopt;
    // The number is counted for the base the name is finally made of, so
    // that a cut base never takes a name that is in use.
    std::string work = base;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::optional<std::string> name = unique_name(session, list_xpath, work.c_str(), nullptr);
        if (!name) return std::nullopt;
        size_t length = utf8_strlen(name->c_str());
        if (length <= static_cast<size_t>(limit)) return name;
        size_t suffix = length - utf8_strlen(work.c_str());
        std::string cut = cut_for(work.c_str(), suffix, limit);
        if (cut.empty() || cut == work) return std::nullopt;
        work = cut;
    }
    return std::nullopt;
}

bool is_numbered_name(const std::string &name, const char *base, int limit) {
    if (base == nullptr) return false;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size() || name[dot + 1] == '0' || name.size() - dot > 10)
        return false;
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (!is_digit(name[i])) return false;
    std::string head = name.substr(0, dot);
    if (head == base) return true;
    // A cut base: a shorter prefix of the base on a character boundary, cut
    // only because the whole base and suffix did not fit.
    size_t suffix = name.size() - dot;
    size_t base_bytes = std::strlen(base);
    return head.size() < base_bytes && std::strncmp(base, head.c_str(), head.size()) == 0 &&
           (static_cast<unsigned char>(base[head.size()]) & 0xC0) != 0x80 &&
           utf8_strlen(base) + suffix > static_cast<size_t>(limit) &&
           utf8_strlen(head.c_str()) + suffix <= static_cast<size_t>(limit);
}

int list_ensure(int session, const char *list_xpath) {
    if (list_xpath == nullptr || kit::document() == nullptr) return -1;
    const std::string xpath = list_xpath;
    xmlNodePtr first = nullptr;
    const int lists = kit::profile_lists(xpath, &first);
    if (lists > 0 || (lists < 0 && kit::exists(session, xpath))) return 0;
    const size_t cut = xpath.rfind('/');
    if (cut == std::string::npos || cut == 0) return -1;
    const std::string parent = xpath.substr(0, cut), tag = xpath.substr(cut + 1);
    if (kit::add_if_absent(session, parent, xpath, "<" + tag + "/>") != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to add the list %s", kit::message_text(xpath, 128).c_str());
        return -1;
    }
    return 0;
}

int first_position(int session, const std::string &items_xpath) {
    // The list's first child decides; counting every item would not.
    size_t cut = items_xpath.rfind('/');
    if (cut == std::string::npos || cut == 0) return kit::count(session, items_xpath) > 0 ? 1 : -1;
    const std::string item = items_xpath.substr(cut + 1);
    kit::selection list(kit::document(), items_xpath.substr(0, cut));
    for (int i = 0; i < list.size(); ++i)
        for (xmlNodePtr child = list[i]->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE && child->ns == nullptr &&
                item == reinterpret_cast<const char *>(child->name))
                return 1;
    return -1;
}

std::optional<std::string> list_items_only(const std::string &encoded, const char *list_tag) {
    std::string open = std::string("<") + list_tag + ">";
    std::string close = std::string("</") + list_tag + ">";
    size_t start = encoded.find(open);
    size_t end = encoded.rfind(close);
    if (start == std::string::npos || end == std::string::npos || end < start + open.size()) return std::nullopt;
    start += open.size();
    if (start < end && encoded[start] == '\n') ++start;
    if (start >= end) return std::nullopt;
    return encoded.substr(start, end - start);
}

std::string wrapped(const char *list_tag, const std::string &items) {
    return std::string("<") + list_tag + ">\n" + items + "\n</" + list_tag + ">\n";
}

std::optional<std::string> first_stored_xml(const kit::built_xpath &xpath) {
    xmlDocPtr doc = kit::document();
    if (!xpath || doc == nullptr) return std::nullopt;
    kit::selection nodes(doc, *xpath);
    if (nodes.empty() || nodes[0]->type != XML_ELEMENT_NODE) return std::nullopt;
    return kit::node_text(doc, nodes[0]);
}

// ---- Auth groups --------------------------------------------------------------

bool auth_group_item_add(Auth_Group_Type *group, int type, const char *id, const char *domain) {
    auto *item = kit::item_new<Auth_Group_Type_auth_group_item_item>(auth_group_item_entry_init);
    if (item == nullptr) return false;
    item->type = type;
    item->choice.tag = AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1;
    Auth_Group_Type_auth_group_item_item_choice_group_1 &member = item->choice.u.group_1;
    member.choice.tag = static_cast<uint16_t>(type == ITEM_USER
                                                  ? AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_USER_ID
                                                  : AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_MEMBERSHIP_ID);
    mgmt_text &field = type == ITEM_USER ? member.choice.u.user_id : member.choice.u.membership_id;
    if (!set_copy(field, id ? id : "") || !set_copy(member.auth_domain, domain ? domain : "")) return false;
    if (kit::list_append(::auth_group_item_append, &group->auth_group_item, item) <= 0) return false;
    group->presence |= AUTH_GROUP_TYPE_HAS_AUTH_GROUP_ITEM;
    return true;
}

const char *auth_group_item_id(const Auth_Group_Type_auth_group_item_item &item) {
    if (item.choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_AUTH_GROUP_NAME)
        return text_of(item.choice.u.auth_group_name);
    const Auth_Group_Type_auth_group_item_item_choice_group_1 &member = item.choice.u.group_1;
    return member.choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_GROUP_1_CHOICE_TAG_USER_ID
               ? text_of(member.choice.u.user_id)
               : text_of(member.choice.u.membership_id);
}

const char *auth_group_item_domain(const Auth_Group_Type_auth_group_item_item &item) {
    return item.choice.tag == AUTH_GROUP_TYPE_AUTH_GROUP_ITEM_ITEM_CHOICE_TAG_GROUP_1
               ? text_of(item.choice.u.group_1.auth_domain)
               : "";
}

std::vector<std::string> local_auth_group_names(int session, int type, const char *id) {
    std::vector<std::string> names;
    if (id == nullptr || kit::document() == nullptr) return names;
    // An account's group is the one that holds it alone; a user group's
    // holds its membership, whatever else it holds.
    const char *pattern =
        type == ITEM_USER
            ? "/profile/auth-group-list/auth-group[count(auth-group-item/item)=1 and "
              "auth-group-item/item[type=1 and user-id={} and auth-domain={}]]"
            : "/profile/auth-group-list/auth-group[auth-group-item/item[type=2 and membership-id={} and "
              "auth-domain={}]]";
    kit::built_xpath xpath = kit::xpath(pattern, id, kLocalDomain);
    if (!xpath) return names;
    kit::selection groups(kit::document(), *xpath);
    (void)session;
    for (int i = 0; i < groups.size(); ++i) {
        std::string name = child_text(groups[i], "name");
        if (name == id || is_numbered_name(name, id, AUTH_GROUP_NAME_LIMIT)) names.push_back(name);
    }
    return names;
}

std::optional<std::string> local_auth_group_name(int session, int type, const char *id) {
    std::vector<std::string> names = local_auth_group_names(session, type, id);
    if (names.empty()) return std::nullopt;
    return names.front();
}

int auth_group_delete_named(int session, const std::string &name) {
    return kit::remove(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", name));
}

}  // namespace objects

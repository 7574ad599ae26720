/*
 * Translates calls on abstract auth-group entries into reads and writes of the concrete auth-group
 * list. A write decodes the fragment into a record, checks lengths and duplicates, and builds a
 * one-item group that is either added first in the list or sent to the group the caller's XPath
 * designates. Reads and deletes rewrite the caller's predicates so that they select items inside
 * the concrete groups, then climb from the item to its group; reads finally convert the groups
 * back and apply the caller's XPath once more. Lists are written entry by entry, and nothing here
 * undoes the entries written before a failing one.
 */
#include "mgmtapi/objects/auth/abs_auth_group.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_auth_group_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/names.h"

namespace objects {

namespace {

const char *const kGroupList = "/profile/auth-group-list";
const char *const kGroupItems = "/profile/auth-group-list/auth-group";
const char *const kAbsList = "/profile/abs-auth-group-list";
const char *const kAbsItems = "/profile/abs-auth-group-list/abs-auth-group";
// Ends at the item step so that a caller's predicates can be appended directly behind it. The
// three reserved groups are excluded by exact name, so a lookup does not land on one of them
// merely because it holds the same member.
const char *const kConcreteItems =
    "/profile/auth-group-list/auth-group[name!='IKEv2-Users' and name!='SSLVPN-Users' and "
    "name!='L2TP-Users']/auth-group-item/item";
// Numbers of catalogue messages, sent through kit::catalogue beside the plain error text.
const int kDuplicate = 383, kReservedName = 596;
// Counted in bytes of the finished XPath: 1023 still passes, 1024 is refused.
const size_t kComposedXpathLimit = 1023;

// Byte limits of the stored entry's texts.
const struct {
    const char *element;
    size_t maximum;
} kLimits[] = {{"name", 128}, {"description", 127}, {"auth-domain", 64}, {"object-name", 128}};

int field_lengths_check(int session, const Abs_Auth_Group_Type *entry) {
    // The order must match the rows of kLimits, because one index picks both the field and its
    // limit. The object name is optional; a null pointer makes the loop pass over it.
    const mgmt_text *fields[] = {&entry->name, &entry->description, &entry->auth_domain,
                                 (entry->presence & ABS_AUTH_GROUP_TYPE_HAS_OBJECT_NAME) ? &entry->object_name : nullptr};
    for (size_t i = 0; i < 4; ++i) {
        if (fields[i] == nullptr) continue;
        // Bytes are counted, not characters: a name of 64 two-byte characters gives 128 and
        // passes, one of 65 gives 130 and is refused.
        size_t length = std::strlen(text_of(*fields[i]));
        if (length > kLimits[i].maximum)
            return kit::element_too_long(session, kLimits[i].element, length, static_cast<int>(kLimits[i].maximum));
    }
    return 0;
}

// "name|type|domain": the identity of an entry as messages show it;
// "name::domain" in catalogue messages.
std::string entry_key(const Abs_Auth_Group_Type *entry) {
    return std::string(text_of(entry->name)) + "|" + std::to_string(entry->type) + "|" + text_of(entry->auth_domain);
}
// The same identity for comparing: separated by a byte no text holds, so
// that names holding "|" never make two entries one.
std::string entry_identity(const Abs_Auth_Group_Type *entry) {
    // With "|" as separator, name "a|1|b" of type 1 in domain "c" and name "a" of type 1 in domain
    // "b|1|c" would both read "a|1|b|1|c". The zero byte keeps them apart, since the texts are C
    // strings and end at it.
    return std::string(text_of(entry->name)) + '\0' + std::to_string(entry->type) + '\0' + text_of(entry->auth_domain);
}
// The type is left out, so a user and a group of the same name and domain read alike in the
// message; use entry_identity for any comparison.
std::string entry_pair(const Abs_Auth_Group_Type *entry) {
    return std::string(text_of(entry->name)) + "::" + text_of(entry->auth_domain);
}

// Returns 0 when the name may be used, or -1 after reporting both the error text and the catalogue
// message. Only the add callback calls it; updates test the name in the XPath instead.
int reserved_pattern_check(int session, const char *name) {
    const char *reserved = nullptr;
    if (!reserved_vpn_group_variant(name, &reserved)) return 0;
    kit::error(session, kit::ERR_GENERAL, "Auth group name %s matches reserved VPN group unique-name pattern",
               kit::message_text(name, 128).c_str());
    kit::catalogue(session, kReservedName, {name});
    return -1;
}

// True when a configured item holds the entry's name as membership, with
// its type and domain.
bool item_exists(int session, const Abs_Auth_Group_Type *entry) {
    return kit::exists(session, kit::xpath(
                                    "/profile/auth-group-list/auth-group/auth-group-item/item"
                                    "[type={} and membership-id={} and auth-domain={}]",
                                    entry->type, text_of(entry->name), text_of(entry->auth_domain)));
}

// The format must hold exactly one %s, which takes the shown key; the catalogue message gets the
// name::domain form instead.
void duplicate(int session, const char *format, const std::string &shown, const Abs_Auth_Group_Type *entry) {
    kit::error(session, kit::ERR_GENERAL, format, shown.c_str());
    kit::catalogue(session, kDuplicate, {entry_pair(entry)});
}

// The concrete group of an entry under a fresh numbered name.
int build_group(int session, const Abs_Auth_Group_Type *entry, Auth_Group_Type *group) {
    if (entry->type != ITEM_USER && entry->type != ITEM_MEMBERSHIP) {
        // An item names a user or a group of a domain; another auth group
        // cannot be named through an abstract entry.
        kit::error(session, kit::ERR_GENERAL, "An abstract auth group of type %d cannot be stored", entry->type);
        return -1;
    }
    // The entry's own name goes into the item, while the group gets a unique name derived from it.
    // Two entries "eng" of different domains therefore become two groups with different names.
    std::optional<std::string> name =
        unique_name_within(session, kGroupList, text_of(entry->name), AUTH_GROUP_NAME_LIMIT);
    if (!name) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get unique name.");
        return -1;
    }
    if (!set_copy(group->name, *name) || !auth_group_item_add(group, entry->type, text_of(entry->name),
                                                               text_of(entry->auth_domain))) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory for auth-group");
        return -1;
    }
    group->description = entry->description;
    // Property 0 is what marks the group as an abstract entry: to_abs_text skips groups with
    // another value, and the delete paths select on it.
    group->property = 0;
    group->presence |= AUTH_GROUP_TYPE_HAS_DESCRIPTION | AUTH_GROUP_TYPE_HAS_PROPERTY;
    // Each optional setting is copied only when the entry gives it. One left out stays without its
    // presence bit in the record that an add or update sends.
    if (entry->presence & ABS_AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING) {
        group->enable_login_setting = entry->enable_login_setting;
        group->presence |= AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING;
    }
    if (entry->presence & ABS_AUTH_GROUP_TYPE_HAS_LOGIN_SETTING) {
        group->login_setting = entry->login_setting;
        group->presence |= AUTH_GROUP_TYPE_HAS_LOGIN_SETTING;
    }
    if (entry->presence & ABS_AUTH_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS) {
        group->enforcement_check_options = entry->enforcement_check_options;
        group->presence |= AUTH_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS;
    }
    return 0;
}

// Builds and adds the entry's group as the first of the list.
int add_entry(int session, const Abs_Auth_Group_Type *entry) {
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    // A failing build_group has already reported its reason, so nothing is added to the message
    // here.
    if (!group.valid() || build_group(session, entry, group.get()) != 0) return -1;
    return auth_group_add_first(session, group.get());
}

// The pointers lead into the list record's own nodes, so that record must outlive the vector. List
// order is kept.
std::vector<const Abs_Auth_Group_Type *> entries_of(const Abs_Auth_Group_List_Type *list) {
    std::vector<const Abs_Auth_Group_Type *> entries;
    for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next)
        entries.push_back(static_cast<const Abs_Auth_Group_Type *>(node->data));
    return entries;
}

// Runs over the whole list before the first write, so an overlong entry or a duplicate anywhere in
// it is refused while the configuration is still untouched.
int add_list_check(int session, const std::vector<const Abs_Auth_Group_Type *> &entries) {
    std::unordered_set<std::string> keys;
    keys.reserve(entries.size() * 2);
    for (const Abs_Auth_Group_Type *entry : entries) {
        if (field_lengths_check(session, entry) != 0) return -1;
        std::string key = entry_key(entry);
        // The set catches an entry repeated within this list; item_exists below catches one that
        // is already configured.
        if (!keys.insert(entry_identity(entry)).second) {
            duplicate(session, "duplicate auth-group-entry in add list  %s", key, entry);
            return -1;
        }
        if (item_exists(session, entry)) {
            duplicate(session, "auth-group '%s' with same name, type and domain already exists", key, entry);
            return -1;
        }
    }
    return 0;
}

// Unlike the add check, this does not look for configured items, because entries to update are
// expected to exist. A clash with another group is found later, in update_one.
int update_list_check(int session, const std::vector<const Abs_Auth_Group_Type *> &entries) {
    std::unordered_set<std::string> keys;
    keys.reserve(entries.size() * 2);
    for (const Abs_Auth_Group_Type *entry : entries) {
        if (field_lengths_check(session, entry) != 0) return -1;
        std::string key = entry_key(entry);
        if (!keys.insert(entry_identity(entry)).second) {
            duplicate(session, "duplicate auth-group-entry '%s' in update-list", key, entry);
            return -1;
        }
    }
    return 0;
}

// Takes the text from the abstract element onwards; an unusable record and a failed decode give
// the same message.
bool decode_entry(int session, const char *xml, kit::record<Abs_Auth_Group_Type> &entry) {
    if (!entry.valid() || entry.decode(xml) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs-auth-group)");
        return false;
    }
    return true;
}

bool decode_list(int session, const char *xml, kit::record<Abs_Auth_Group_List_Type> &list) {
    if (!list.valid() || list.decode(xml) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD,
                   "failed to convert xml string to C structure(abs-auth-group-list)");
        return false;
    }
    return true;
}

// True when the fragment's abstract element is the list.
bool is_list(const char *at) { return at[std::strlen("<abs-auth-group")] == '-'; }

// ---- Reading ------------------------------------------------------------------

bool is_reserved_read_name(const char *name) {
    return is_reserved_vpn_group(name) || str_ends_with(name, "-Hotspot-Users") == 0;
}

// One concrete group as an entry; false for a group no entry can state.
bool group_to_entry(const Auth_Group_Type *group, Abs_Auth_Group_Type *entry) {
    // There are two shapes: a group with a reserved name stands for itself, and any other group
    // stands for its first item. For example, a group "bob.2" whose first item names "bob" of
    // domain "corp" becomes an entry with name "bob", auth-domain "corp" and object-name "bob.2".
    const char *name = text_of(group->name);
    entry->object_name = group->name;
    entry->presence |= ABS_AUTH_GROUP_TYPE_HAS_OBJECT_NAME;
    if (group->presence & AUTH_GROUP_TYPE_HAS_DESCRIPTION) entry->description = group->description;
    // An entry always leaves with a description text, empty when the group has none.
    if (entry->description.text == nullptr && !set_copy(entry->description, "")) return false;
    entry->property = group->property;
    entry->presence |= ABS_AUTH_GROUP_TYPE_HAS_PROPERTY;
    if (is_reserved_read_name(name)) {
        // The group's items are not looked at here: its own name, the membership type and an empty
        // domain make up the entry.
        entry->name = group->name;
        entry->type = ITEM_MEMBERSHIP;
        if (!set_copy(entry->auth_domain, "")) return false;
    } else {
        // Only the first item counts, matching build_group, which stores a single one. A group
        // with no item, or whose item has an empty id, cannot be stated as an entry and yields
        // false.
        mgmt_list_node *first = group->auth_group_item._elemList.head;
        if (first == nullptr) return false;
        const auto *item = static_cast<const Auth_Group_Type_auth_group_item_item *>(first->data);
        if (*auth_group_item_id(*item) == '\0') return false;
        entry->type = item->type;
        if (!set_copy(entry->name, auth_group_item_id(*item)) ||
            !set_copy(entry->auth_domain, auth_group_item_domain(*item)))
            return false;
    }
    if (group->presence & AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING) {
        entry->enable_login_setting = group->enable_login_setting;
        entry->presence |= ABS_AUTH_GROUP_TYPE_HAS_ENABLE_LOGIN_SETTING;
        // The login setting is passed on only together with the enabling flag, although
        // build_group stores the two independently.
        if (group->presence & AUTH_GROUP_TYPE_HAS_LOGIN_SETTING) {
            entry->login_setting = group->login_setting;
            entry->presence |= ABS_AUTH_GROUP_TYPE_HAS_LOGIN_SETTING;
        }
    }
    if (group->presence & AUTH_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS) {
        entry->enforcement_check_options = group->enforcement_check_options;
        entry->presence |= ABS_AUTH_GROUP_TYPE_HAS_ENFORCEMENT_CHECK_OPTIONS;
    }
    return true;
}

// The nodes the caller's XPath selects in the encoded abstract list.
std::optional<std::string> filtered(const std::string &encoded, const std::string &xpath) {
    // The encoded answer has the list element as its root, so the part of the XPath before it must
    // go: "/profile/abs-auth-group-list/abs-auth-group[name='a']" is evaluated as
    // "/abs-auth-group-list/abs-auth-group[name='a']".
    size_t at = xpath.find("/abs-auth-group-list/");
    if (at == std::string::npos) return std::nullopt;
    kit::owned_doc doc = kit::parse(encoded);
    if (!doc) return std::nullopt;
    kit::selection nodes(doc.get(), xpath.substr(at));
    // Selecting nothing counts as no answer, which the get callback returns as null rather than as
    // an empty text.
    if (nodes.empty()) return std::nullopt;
    std::string text;
    for (int i = 0; i < nodes.size(); ++i) {
        // Several nodes are joined by newlines without a root element around them.
        if (i > 0) text += '\n';
        if (!kit::node_dump(doc.get(), nodes[i], 0, 0, text)) return std::nullopt;
    }
    return text;
}

char *to_abs_text(int session, const std::string &text, const std::string &xpath) {
    // The trailing slash tells the two kinds of read apart. A path going below the list yields
    // bare auth-group elements, which need a list element around them before decoding;
    // "/profile/abs-auth-group-list" alone already yields the list.
    const bool items = contains(xpath, "auth-group-list/");
    kit::record<Auth_Group_List_Type> list(KIT_BINDING(auth_group_list), "auth-group-list");
    if (!list.valid() || list.decode(items ? wrapped("auth-group-list", text) : text) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(auth-group-list)");
        return nullptr;
    }
    kit::record<Abs_Auth_Group_List_Type> answer(KIT_BINDING(abs_auth_group_list), "abs-auth-group-list");
    if (!answer.valid()) return nullptr;
    for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next) {
        const auto *group = static_cast<const Auth_Group_Type *>(node->data);
        if (group->property != 0) continue;
        auto *entry = kit::item_new<Abs_Auth_Group_Type>(abs_auth_group_init);
        if (entry == nullptr) return nullptr;
        // A group that cannot be stated as an entry is left out; it does not fail the whole read.
        if (!group_to_entry(group, entry)) continue;
        if (kit::list_append(abs_auth_group_list_append, answer.get(), entry) <= 0) return nullptr;
    }
    // No remaining entry gives null, the same answer as when nothing was found.
    if (answer->_elemList.count == 0) return nullptr;
    std::optional<std::string> encoded = answer.encode();
    if (!encoded) return nullptr;
    // The groups were picked by any matching item, but an entry shows only the first one. Running
    // the caller's XPath on the abstract form drops groups whose entry does not match after all,
    // and honours further steps of the path.
    if (items) encoded = filtered(*encoded, xpath);
    return encoded ? text_dup(*encoded) : nullptr;
}

// `from` replaced wherever it stands outside a literal: a name given in
// either quote keeps its text, whatever it holds.
std::optional<std::string> replaced_pairs(const std::string &text, const char *from, const char *to) {
    // A literal left open would take the rest of the XPath into its text.
    bool open = false;
    char quote = '\0';
    for (char c : text) {
        if (open) {
            // Only the quote character that opened a literal closes it, so the double quote in
            // 'a"b' is plain text.
            open = c != quote;
        } else if (c == '\'' || c == '"') {
            open = true;
            quote = c;
        }
    }
    if (open) return std::nullopt;
    // The predicate [name='name'] becomes [user-id='name']: the field is renamed and the value is
    // kept.
    return kit::rewrite_outside_literals(text, from, to);
}

// Gives an empty string, not the unchanged text, when `from` does not occur; read_by_item relies
// on that to detect a path of the wrong shape.
std::string replaced_first(const std::string &text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    if (at == std::string::npos) return std::string();
    return text.substr(0, at) + to + text.substr(at + from.size());
}

// The groups whose item the caller's name/type/domain predicate selects.
std::optional<std::string> read_by_item(int session, const std::string &xpath) {
    // The path ".../abs-auth-group-list/abs-auth-group[name='a' and type=1]" becomes
    // ".../auth-group-list/auth-group/auth-group-item/item[name='a' and type=1]". Type and
    // auth-domain have the same names on an item; only name has to be renamed afterwards, to
    // user-id or to membership-id.
    std::string items = replaced_first(xpath, "abs-auth-group-list/abs-auth-group",
                                       "auth-group-list/auth-group/auth-group-item/item");
    std::optional<std::string> user_form = items.empty() ? std::nullopt : replaced_pairs(items, "name", "user-id");
    std::optional<std::string> member_form =
        items.empty() ? std::nullopt : replaced_pairs(items, "name", "membership-id");
    if (!user_form || !member_form) {
        kit::error(session, kit::ERR_XPATH, "xpath is invalid");
        return std::nullopt;
    }
    // The two parent steps climb from the item over auth-group-item to the auth-group. The user
    // form is asked first, so it wins when both forms match.
    if (kit::exists(session, *user_form + "/../..")) return kit::get(session, *user_form + "/../..");
    if (kit::exists(session, *member_form + "/../..")) return kit::get(session, *member_form + "/../..");
    kit::error(session, kit::ERR_XPATH, "xpath is invalid");
    return std::nullopt;
}

// ---- Updating -----------------------------------------------------------------

int update_one(int session, const std::string &xpath, const Abs_Auth_Group_Type *entry) {
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (!group.valid() || build_group(session, entry, group.get()) != 0) return -1;
    if (field_lengths_check(session, entry) != 0) return -1;
    size_t at = xpath.find(kAbsList);
    if (at == std::string::npos) return -1;
    // Looks only at what follows the list element: "/profile/abs-auth-group-list" leaves an empty
    // rest and is refused, while "/profile/abs-auth-group-list/abs-auth-group[...]" goes on.
    if (!contains(xpath.substr(at + std::strlen(kAbsList)), "auth-group")) {
        kit::error(session, kit::ERR_GENERAL, "An auth group update names one entry of the list");
        return -1;
    }
    // This tests the name in the XPath, not the one in the fragment: an entry addressed by a
    // reserved VPN group's name is not updated through this path.
    std::optional<std::string> named = xpath_name_value(xpath);
    if (named && reserved_vpn_group_base(named->c_str()) != nullptr) {
        kit::error(session, kit::ERR_GENERAL, "Auth group %s is a reserved VPN group",
                   kit::message_text(*named, 128).c_str());
        return -1;
    }
    // The XPath finds the group by the entry's present identity, while the new item comes from the
    // fragment. That is how one update can change the name, type or domain of an entry.
    std::optional<std::string> target = abs_auth_group_object_name(session, xpath);
    if (!target) {
        kit::error(session, kit::ERR_GENERAL, "No auth group matches the entry to update");
        return -1;
    }
    // build_group chose a fresh unique name, which suits an add. An update must keep the stored
    // group's name, so it is put back before encoding.
    if (!set_copy(group->name, *target)) return -1;
    // The target itself is excluded by name; otherwise an update that leaves the identity
    // unchanged would be refused as a duplicate of itself. The reserved groups do not count as a
    // clash either.
    if (kit::exists(session, kit::xpath("/profile/auth-group-list/auth-group[name!='IKEv2-Users' and "
                                        "name!='SSLVPN-Users' and name!='L2TP-Users' and name!={}]"
                                        "/auth-group-item/item[type={} and auth-domain={} and membership-id={}]",
                                        *target, entry->type, text_of(entry->auth_domain), text_of(entry->name)))) {
        duplicate(session, "auth-group '%s' already exists", entry_pair(entry), entry);
        return -1;
    }
    std::optional<std::string> xml = group.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(auth-group)");
        return -1;
    }
    return kit::update(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", *target), *xml);
}

}  // namespace

std::optional<std::string> xpath_name_value(const std::string &xpath) {
    // "-" and "_" count as part of a word, so the "name" within "object-name" is not mistaken for
    // the name field.
    auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // Tries each occurrence in turn. In [object-name='a' and name = "b"] the first is passed over
    // because "-" stands before it; the second is followed by "=" and a quote, so the result is b.
    for (size_t at = xpath.find("name"); at != std::string::npos; at = xpath.find("name", at + 1)) {
        size_t after = at + 4;
        if ((at > 0 && word(xpath[at - 1])) || (after < xpath.size() && word(xpath[after]))) continue;
        size_t p = after;
        while (p < xpath.size() && blank(xpath[p])) ++p;
        // Only a plain "=" gives a value: name!='x' and starts-with(name, 'x') are passed over.
        if (p >= xpath.size() || xpath[p] != '=') continue;
        ++p;
        while (p < xpath.size() && blank(xpath[p])) ++p;
        if (p >= xpath.size() || (xpath[p] != '\'' && xpath[p] != '"')) continue;
        size_t close = xpath.find(xpath[p], p + 1);
        // A value of 511 characters is returned, while one of 512 ends the search without trying
        // later occurrences. An empty literal gives an empty string, which is not the same as
        // nullopt.
        if (close == std::string::npos || close - p - 1 >= 512) return std::nullopt;
        return xpath.substr(p + 1, close - p - 1);
    }
    return std::nullopt;
}

std::optional<std::string> abs_auth_group_object_name(int session, const std::string &xpath) {
    if (!contains(xpath, "auth-group") || kit::xpath_check(session, xpath) != 0) return std::nullopt;
    size_t at = xpath.find(kAbsItems);
    if (at == std::string::npos) return std::nullopt;
    // Whatever stands before the list path is kept; the list and entry steps are exchanged for the
    // concrete item path.
    std::string prefix = xpath.substr(0, at) + kConcreteItems;
    std::string rest = xpath.substr(at + std::strlen(kAbsItems));
    // The caller's predicates name the entry's fields; an item holds the
    // name as user-id or membership-id.
    for (const char *field : {"user-id", "membership-id"}) {
        // Only the caller's part is rewritten. The prefix has name tests of its own, on the group,
        // which must stay as they are.
        std::optional<std::string> form = replaced_pairs(rest, "name", field);
        if (!form) continue;
        // With the rest [name='bob' and type=1], the first round asks for item[user-id='bob' and
        // type=1] and climbs two levels to read the group's name. The membership-id form is tried
        // only if that finds nothing.
        std::string composed = prefix + *form + "/../../name/text()";
        // An overlong path is refused outright; cutting it short would change what it selects.
        if (composed.size() > kComposedXpathLimit) {
            kit::error(session, kit::ERR_XPATH, "xpath is invalid");
            return std::nullopt;
        }
        if (std::optional<std::string> name = kit::first_text(kit::built_xpath(composed))) return name;
    }
    return std::nullopt;
}

int abs_auth_group_add_cb(int session, const char *xml) {
    // Skips anything before the element, such as an XML declaration. The search text also matches
    // the start of "<abs-auth-group-list", so is_list then looks at the next character: "-" means
    // the list, anything else a single entry.
    const char *at = xml ? std::strstr(xml, "<abs-auth-group") : nullptr;
    if (at == nullptr) return -1;
    if (!is_list(at)) {
        kit::record<Abs_Auth_Group_Type> entry(KIT_BINDING(abs_auth_group), "abs-auth-group");
        if (!decode_entry(session, at, entry)) return -1;
        if (field_lengths_check(session, entry.get()) != 0 || reserved_pattern_check(session, text_of(entry->name)) != 0)
            return -1;
        if (item_exists(session, entry.get())) {
            kit::error(session, kit::ERR_GENERAL, "auth-group of same name, type and domain exists %s::%s",
                       kit::message_text(text_of(entry->name), 128).c_str(),
                       kit::message_text(text_of(entry->auth_domain), 64).c_str());
            kit::catalogue(session, kDuplicate, {entry_pair(entry.get())});
            return -1;
        }
        return add_entry(session, entry.get());
    }
    kit::record<Abs_Auth_Group_List_Type> list(KIT_BINDING(abs_auth_group_list), "abs-auth-group-list");
    if (!decode_list(session, at, list)) return -1;
    std::vector<const Abs_Auth_Group_Type *> entries = entries_of(list.get());
    // The check has reported the entry at fault; the message added here says that the list as a
    // whole was refused.
    if (add_list_check(session, entries) != 0) {
        kit::error(session, kit::ERR_GENERAL, "invalid auth-group list for add");
        return -1;
    }
    // Each group is put first, so the entries end up in reverse order.
    for (const Abs_Auth_Group_Type *entry : entries) {
        if (reserved_pattern_check(session, text_of(entry->name)) != 0) return -1;
        if (item_exists(session, entry)) {
            kit::error(session, kit::ERR_GENERAL, "auth-group of same name, type and domain already exists: %s::%s",
                       kit::message_text(text_of(entry->name), 128).c_str(),
                       kit::message_text(text_of(entry->auth_domain), 64).c_str());
            kit::catalogue(session, kDuplicate, {entry_pair(entry)});
            return -1;
        }
        if (add_entry(session, entry) != 0) return -1;
    }
    return 0;
}

char *abs_auth_group_get_cb(int session, const char *xpath) {
    if (xpath == nullptr || kit::xpath_check(session, xpath) != 0) return nullptr;
    const std::string given = xpath;
    if (!contains(given, "abs-auth-group")) return nullptr;
    std::optional<std::string> text;
    if (contains(given, "abs-auth-group-list/")) {
        // The branches test for words anywhere in the XPath. With property and name present, the
        // entry is first resolved to its concrete group, which is then read by exact name.
        if (contains(given, "property") && contains(given, "name")) {
            std::optional<std::string> object = abs_auth_group_object_name(session, given);
            if (!object) return nullptr;
            text = kit::get(session, kit::xpath("/profile/auth-group-list/auth-group[name={} and property = '0']",
                                                *object));
        } else if (contains(given, "name") && contains(given, "type") && contains(given, "auth-domain")) {
            // Name, type and auth-domain together identify an entry, so the items can be searched
            // directly. Any other path below the list gets null with no message.
            text = read_by_item(session, given);
        } else {
            return nullptr;
        }
    } else {
        // For the whole list the concrete path returns the list element itself, which to_abs_text
        // decodes without wrapping.
        text = kit::get(session, without_abs(given));
    }
    if (!text) return nullptr;
    return to_abs_text(session, *text, given);
}

int abs_auth_group_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr || kit::xpath_check(session, xpath) != 0) return -1;
    const std::string given = xpath;
    size_t at = given.find(kAbsList);
    if (at == std::string::npos) {
        kit::error(session, kit::ERR_XPATH, "The XPath names no abstract auth group");
        return -1;
    }
    if (!contains(given.substr(at + std::strlen(kAbsList)), "auth-group")) {
        // The whole list: every property-0 group; an empty list is no failure.
        const char *all = "/profile/auth-group-list/auth-group[property =0]";
        return kit::exists(session, all) ? kit::remove(session, all) : 0;
    }
    // Reserved names are handled before the item lookup, because kConcreteItems leaves the
    // reserved groups out and would not find them.
    if (std::optional<std::string> name = xpath_name_value(given)) {
        const char *reserved = nullptr;
        // For a variant of a reserved name, the value is taken as the concrete group's own name
        // and removed directly.
        if (reserved_vpn_group_variant(name->c_str(), &reserved))
            return kit::remove(session,
                               kit::xpath("/profile/auth-group-list/auth-group[name={} and property = 0]", *name));
        if (is_reserved_vpn_group(name->c_str())) {
            // The reserved group and its numbered variants that hold the
            // reserved membership, each by its exact name.
            kit::built_xpath candidates = kit::xpath(
                "/profile/auth-group-list/auth-group[property=0 and (name={} or starts-with(name, {})) and "
                "auth-group-item/item[type=2 and membership-id={}]]/name",
                *name, *name + ".", *name);
            std::vector<std::string> names;
            if (candidates) {
                kit::selection nodes(kit::document(), *candidates);
                // The names are copied out first, so that no delete runs while the selection's
                // nodes are still in use.
                for (int i = 0; i < nodes.size(); ++i) {
                    xmlChar *content = xmlNodeGetContent(nodes[i]);
                    std::string found = content ? reinterpret_cast<const char *>(content) : "";
                    // xmlNodeGetContent returns an allocated string that the caller must free,
                    // hence the copy just before.
                    xmlFree(content);
                    // The starts-with test in the XPath is coarse and takes any text after the
                    // dot. reserved_vpn_group_base makes the final decision; its results are
                    // compared as pointers, so it has to return one fixed address for each base
                    // name.
                    if (found == *name || reserved_vpn_group_base(found.c_str()) == reserved_vpn_group_base(name->c_str()))
                        names.push_back(found);
                }
            }
            if (names.empty()) {
                kit::error(session, kit::ERR_GENERAL, "No auth group '%s' to delete",
                           kit::message_text(*name, 128).c_str());
                return -1;
            }
            // Stops at the first failing delete; the groups removed before it are not restored
            // here.
            for (const std::string &found : names)
                if (kit::remove(session, kit::xpath("/profile/auth-group-list/auth-group[name={} and property = 0]",
                                                    found)) != 0)
                    return -1;
            return 0;
        }
    }
    std::optional<std::string> object = abs_auth_group_object_name(session, given);
    if (!object) {
        kit::error(session, kit::ERR_GENERAL, "No auth group matches '%s'", kit::message_text(given, 128).c_str());
        return -1;
    }
    // The property test stays in the path, so a group that does not count as an abstract entry is
    // not removed even when its name matches.
    return kit::remove(session, kit::xpath("/profile/auth-group-list/auth-group[name={} and property = 0]", *object));
}

int abs_auth_group_update_cb(int session, const char *xpath, const char *xml) {
    // Unusable arguments are refused here without a message of their own; decoding and update_one
    // report theirs.
    if (xpath == nullptr || xml == nullptr || !contains(xpath, "/profile") || std::strstr(xml, "auth-group") == nullptr ||
        kit::xpath_check(session, xpath) != 0)
        return -1;
    const char *at = std::strstr(xml, "<abs-auth-group");
    if (at == nullptr) return -1;
    const std::string given = xpath;
    if (!is_list(at)) {
        kit::record<Abs_Auth_Group_Type> entry(KIT_BINDING(abs_auth_group), "abs-auth-group");
        if (!decode_entry(session, at, entry) || field_lengths_check(session, entry.get()) != 0) return -1;
        return update_one(session, given, entry.get());
    }
    kit::record<Abs_Auth_Group_List_Type> list(KIT_BINDING(abs_auth_group_list), "abs-auth-group-list");
    if (!decode_list(session, at, list)) return -1;
    std::vector<const Abs_Auth_Group_Type *> entries = entries_of(list.get());
    if (update_list_check(session, entries) != 0) {
        kit::error(session, kit::ERR_GENERAL, "invalid auth-group list for add");
        return -1;
    }
    for (const Abs_Auth_Group_Type *entry : entries)
        if (update_one(session, given, entry) != 0) return -1;
    return 0;
}

int auth_group_add_first(int session, const Auth_Group_Type *group) {
    std::optional<std::string> xml = kit::encode_record(group, KIT_BINDING(auth_group), "auth-group");
    // Encoding comes before list_ensure, so a record that cannot be encoded does not leave a newly
    // made empty list behind.
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(auth-group)");
        return -1;
    }
    if (list_ensure(session, kGroupList) != 0) return -1;
    return kit::add(session, kGroupList, *xml, first_position(session, kGroupItems));
}

}  // namespace objects

// Both forms of fragment, the single entry and the list, arrive at these same callbacks,
// registered under the list's path; the last slot stays empty.
KIT_REGISTER(abs_auth_group_row,
             kit::register_object({"/profile/abs-auth-group-list", objects::abs_auth_group_add_cb,
                                   objects::abs_auth_group_get_cb, objects::abs_auth_group_delete_cb,
                                   objects::abs_auth_group_update_cb, nullptr}))

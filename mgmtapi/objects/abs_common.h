// Helpers shared by the handlers of abstract aliases, auth groups, accounts
// and user groups: derived names within a type's length limit, list answers, and the
// auth groups that tie a local account or user group to the local database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace objects {

// The appliance's own user database.
extern const char *const kLocalDomain;  // "Kelbryn-DB"

// Length limits of the name types, in characters.
enum { COMMON_NAME_LIMIT = 63, AUTH_GROUP_NAME_LIMIT = 128 };

// The kit's texts of records and its abstract-to-concrete XPath rewrite
// (outside literals only).
using kit::set_copy;
using kit::text_of;
using kit::without_abs;

inline bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// `base`, a dot and the lowest number no name of the list uses, the base
// cut so that the whole name fits `limit` characters; nullopt when no such
// name can be made.
std::optional<std::string> unique_name_within(int session, const char *list_xpath, const char *base, int limit);

// True when `name` is `base` cut for its suffix, a dot and a number
// without leading zeros, within `limit` characters: the form
// unique_name_within gives.
bool is_numbered_name(const std::string &name, const char *base, int limit);

// Makes the list `list_xpath` (a child of /profile or of a section) in the
// caller's edit when the configuration lacks it, so that a handler's write
// into it never fails for want of the list; 0 or -1 (reason recorded).
int list_ensure(int session, const char *list_xpath);

// The position that puts an item first in a list: 1, or -1 (append) when
// the list has no item yet.
int first_position(int session, const std::string &items_xpath);

// The list's own tags cut from an encoded list, leaving the run of its
// items; nullopt when the list holds none.
std::optional<std::string> list_items_only(const std::string &encoded, const char *list_tag);

// A text of several items wrapped into their list element.
std::string wrapped(const char *list_tag, const std::string &items);

// The serialised form of the first node an XPath selects in the stored
// configuration; nullopt when it selects none. (Its text: kit::first_text.)
std::optional<std::string> first_stored_xml(const kit::built_xpath &xpath);

// ---- Auth groups --------------------------------------------------------------

enum { ITEM_USER = 1, ITEM_MEMBERSHIP = 2, ITEM_GROUP = 3 };

// Appends an item to the group: `type` 1 a user (user-id), 2 a group
// (membership-id), each with its domain; false when the heap is exhausted.
bool auth_group_item_add(Auth_Group_Type *group, int type, const char *id, const char *domain);

// The identifier of an item: its user-id, membership-id or auth-group-name.
const char *auth_group_item_id(const Auth_Group_Type_auth_group_item_item &item);
// Its domain; "" for an item that names another auth group.
const char *auth_group_item_domain(const Auth_Group_Type_auth_group_item_item &item);

// The name of the first auth group (document order) that stands for one
// entry of the local database: exactly one item, of `type`, whose
// identifier is `id` in the local domain, and a name that is `id` itself
// or its numbered form. nullopt when there is none.
std::optional<std::string> local_auth_group_name(int session, int type, const char *id);
// Every such group's name, in document order.
std::vector<std::string> local_auth_group_names(int session, int type, const char *id);

// Publicly deletes the auth group of that name; the delete's answer.
int auth_group_delete_named(int session, const std::string &name);

}  // namespace objects

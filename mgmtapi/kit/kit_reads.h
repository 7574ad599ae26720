// Reads of the configuration.
//  - a text read answers a copy the caller owns (std::string), or nothing
//    (nullopt) when there is nothing to answer; a built XPath that failed
//    reads nothing (the session's reads leave the reason in its list);
//  - get() is the dispatched read (abstract objects and hooks answer their
//    sections), get_direct() the stored nodes, get_for_validation() the
//    configuration under validation when a whole one is validated;
//  - the name-index lookups answer from the list's index, or nullopt,
//    nullptr or -1 when the index cannot answer (the caller then walks the
//    list itself); the nodes they give are valid until the next change.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/kit/kit_xpath.h"

namespace kit {

// ---- Reads ------------------------------------------------------------------

// The dispatched read (abstract objects and hooks answer their sections):
// what _mgmtapi_get answers; nullopt for nothing.
std::optional<std::string> get(int session, const std::string &xpath);
// The stored nodes, without dispatch.
std::optional<std::string> get_direct(int session, const std::string &xpath);
// What validators read: the configuration under validation when a whole one
// is validated, else the dispatched read.
std::optional<std::string> get_for_validation(int session, const std::string &xpath);
// The defaults file's nodes.
std::optional<std::string> get_default(const std::string &xpath);
// The one element of the defaults file that `xpath` selects, read in place
// until the defaults are read again: nullptr when it selects none or
// several (get_default tells what), nullopt when the file cannot be read
// (reported as get_default reports it).
std::optional<xmlNodePtr> default_element(const std::string &xpath);
int count(int session, const std::string &xpath);
bool exists(int session, const std::string &xpath);
// Existence through the abstract-object row that owns the XPath.
bool object_exists(int session, const std::string &xpath);
// 1-based position among element siblings; -1 for the last one or none.
int position(int session, const std::string &xpath);
// The item element name of the object list an XPath names, or nullptr.
const char *list_item_tag(const std::string &xpath);

// Reads through a built XPath; one that could not be built reads nothing
// and leaves the reason.
std::optional<std::string> get(int session, const built_xpath &xpath);
std::optional<std::string> get_direct(int session, const built_xpath &xpath);
bool exists(int session, const built_xpath &xpath);
bool object_exists(int session, const built_xpath &xpath);
// object_exists of "`list_xpath`/`item`[`key`=value]", the value taken as
// it is: answered below the nodes the list XPath selects, by the list's
// name index, with no XPath of the item built or compiled.
bool item_exists(int session, const std::string &list_xpath, const char *item, const char *key,
                 const std::string &value);
bool item_exists(int session, const char *list_xpath, const char *item, const char *key, const std::string &value);

// The text content of the first node an XPath selects in the stored
// configuration; nullopt when it selects none or was not built.
std::optional<std::string> first_text(const built_xpath &xpath);

// ---- names of a list by prefix

// The names of the items of the object list `list_xpath` names (its item
// element, as list_item_tag gives it) that start with `prefix`, in byte
// order, from the list's name index; nullopt when the index cannot answer
// (not one such list in the configuration, or names that start with a
// blank): the caller then reads the list itself.
std::optional<std::vector<std::string>> names_with_prefix(const std::string &list_xpath, const std::string &prefix);

// ---- stored nodes walked

// An element of that name in no namespace: what an XPath name test without
// a prefix selects. False for nullptr, so a walk may test a parent it may
// lack. Inline, the first letter compared first: the hot walks (scores,
// reference checks) test many names per node. An element libxml2 made
// without the copy of its name (a failed allocation it told no one of) is
// none, and fails the call it is met in with the memory reason.
void nameless_element_met();
inline bool plain_element(xmlNodePtr node, const char *name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->ns != nullptr) return false;
    const char *own = reinterpret_cast<const char *>(node->name);
    if (own == nullptr) {
        nameless_element_met();
        return false;
    }
    return own[0] == name[0] && std::strcmp(own, name) == 0;
}
// Calls `f` with each child element of `parent` named `name`, in order.
template <typename F>
void each_child_named(xmlNodePtr parent, const char *name, F &&f) {
    for (xmlNodePtr c = parent->children; c != nullptr; c = c->next)
        if (plain_element(c, name)) f(c);
}
// The stored configuration's root when it is "profile" (where "/profile/..."
// starts); nullptr for no configuration or another root.
xmlNodePtr profile_root();
// For a path "/profile/<name>" (one plain step below the root), the number
// of elements it selects, the first in `*first`, found by a walk of the
// root's children; -1 for any other path (the caller selects it).
int profile_lists(const std::string &list_xpath, xmlNodePtr *first);

// ---- list items through the name index

// The children of `list` named `item` in document order, from the list's
// name index; nullptr when the index cannot answer (the list is not in the
// configuration): the caller walks the list. Valid until the next change.
const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, const char *item);
// The first child of `list` named `item` whose name is `name`: nullptr for
// none, nullopt when the index cannot answer.
std::optional<xmlNodePtr> item_by_name(xmlNodePtr list, const char *item, const std::string &name);
// Whether the element `list` holds an `item` child other than `except` whose
// `key` child reads `value` (what "item[key=value]" selects below it), from
// the list's name index where it has one.
bool list_holds_item(xmlNodePtr list, const char *item, const char *key, const std::string &value,
                     xmlNodePtr except = nullptr);
// The 1-based position of `node` among its parent's element children.
int element_position(xmlNodePtr node);

// ---- list items in order, by position

// The number of children of `list` named `item`, from its name index, and
// the i-th of them (0-based), each in O(log n) with no copy of the list;
// -1 (nullptr) when the index cannot answer: the caller walks the list.
// Valid until the next change.
int count_named(xmlNodePtr list, const char *item);
xmlNodePtr nth_named(xmlNodePtr list, const char *item, size_t i);

}  // namespace kit

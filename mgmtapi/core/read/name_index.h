// The items of a configuration list by the string value of their `name`
// child (`proxy-name` for proxy actions and helpers), so that
// "/profile/alias-list/alias[name='web']" costs a hash lookup
// instead of a scan of thousands of siblings. An index is built on the first
// lookup in a list and kept in step by the journal, through which every
// change of the configuration document passes; anything it cannot follow
// cheaply (an item renamed in place, a new document or root) drops the
// indexes concerned, to be built again when next asked.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

class document_order;

namespace name_index {

// The XPath string value of `element` equals `value` (no copy when it is one
// text), as a predicate [key=value] compares them.
bool string_value_is(xmlNodePtr element, const std::string &value);

// The children of `list` whose `name` child equals `value`, in any order;
// false when `list` is not in the configuration document (the caller scans).
bool lookup(xmlNodePtr list, const std::string &value, std::vector<xmlNodePtr> &found);
// The same without a copy: `*found` is nullptr for none, else valid until
// the next change of the document.
bool lookup_view(xmlNodePtr list, const std::string &value, const std::vector<xmlNodePtr> **found);

// The names of `list`'s items named `item` that start with `prefix`, in
// byte order (a name given twice comes twice); false when `list` is not in
// the configuration document or a name starts with a blank (the caller scans).
bool names_with_prefix(xmlNodePtr list, const char *item, const std::string &prefix, std::vector<std::string> &names);

// The 1-based position of `node` among its parent's element children, from
// whichever end of the list is nearer; 0 when the parent has no index (the
// caller counts).
int element_position(xmlNodePtr node);

// The children of `list` named `item`, in document order; nullptr when
// `list` is not in the configuration document (the caller walks it). Valid
// until the next change of the document.
const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, const char *item);
// The same for an element name given as a view (nothing is copied).
const std::vector<xmlNodePtr> *children_named(xmlNodePtr list, std::string_view item);

// The children of `list` named `item` as the index keeps them in order:
// their count and the n-th of them in O(log n), where children_named makes
// a vector; nullptr as children_named. Valid until the next change.
const document_order *run_named(xmlNodePtr list, const char *item);

// The count of `list`'s element children, or -1 when it has no index.
int element_count(xmlNodePtr list);
// The n-th (1-based) element child of `list` into `out` (nullptr past the
// end); false when the index cannot answer (the caller walks).
bool nth_element(xmlNodePtr list, int n, xmlNodePtr *out);

// `node` has just been linked into the configuration document.
void linked(xmlNodePtr node);
// `node` is about to leave the configuration document.
void unlinking(xmlNodePtr node);
// `node` has just moved to another place among the same parent's children:
// no item came or went and no name changed, so the parent's index keeps its
// names and follows the move in its order; the indexes below `node` stay.
void moved_within(xmlNodePtr node);
// Forget every index (a replaced root or document).
void clear();
// Forget the index of one list, built again when next asked (a bulk
// reorder costs less so than following each move).
void forget(xmlNodePtr list);
// A bulk reorder of `list`'s items among themselves begins: its order is
// built again, once and in place, when next asked instead of following
// every move; its names stay.
void reordering(xmlNodePtr list);

}  // namespace name_index

// Whether two trees say the same to the schema and the rows: the same
// elements, namespaces, attributes and texts in the same order; only blank
// text between elements (a layout), comments and processing instructions
// may differ. A blank text alone in its element is a value, not a layout.
#pragma once

#include <libxml/tree.h>

#include <unordered_map>
#include <vector>

bool same_read_tree(xmlNodePtr a, xmlNodePtr b);
// The same, except that an element of `b` in `retexted` (sorted) may hold
// another text than its match in `a`: both hold text alone, under the same
// name, namespace and attributes.
bool same_read_tree_but_texts(xmlNodePtr a, xmlNodePtr b, const std::vector<xmlNodePtr> &retexted);
// The same, where a node of `b` near the top that `known` pairs with the
// node of `a` it meets is taken as equal to it without a walk (a part
// compared before).
bool same_read_tree_known(xmlNodePtr a, xmlNodePtr b, const std::unordered_map<xmlNodePtr, xmlNodePtr> &known);

// Whether two trees are written out alike: the same nodes of every kind in
// the same order (layout, comments and processing instructions included),
// the same namespace declarations, prefixes and attributes.
bool same_saved_tree(xmlNodePtr a, xmlNodePtr b);
// The same of the elements themselves, without their children.
bool same_saved_element(xmlNodePtr a, xmlNodePtr b);

// Whether two trees say the same to the schema and the rows: the same
// elements, namespaces, attributes and texts in the same order; only blank
// text between elements (a layout), comments and processing instructions
// may differ. A blank text alone in its element is a value, not a layout.
#pragma once

#include <libxml/tree.h>

bool same_read_tree(xmlNodePtr a, xmlNodePtr b);

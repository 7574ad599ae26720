// The XPaths handlers use most, answered without the XPath engine: a path of
// plain element steps from the root, one of which may carry a name predicate
// ("/profile/alias-list/alias[name='web']/description"). The engine scans a
// list with a string comparison that allocates per entry; this walk compares
// in place. Anything else is left to libxml2.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

// The node set such an XPath selects in `doc`, or nullptr when the XPath is
// not of that form (the caller evaluates it with libxml2). A name predicate
// may go on with " and " and a test of each item ("[name='web' and
// property != 4]"), evaluated with `context` (set to `doc`) on the items of
// that name only.
xmlXPathObjectPtr simple_path_select(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context = nullptr);

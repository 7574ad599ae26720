// The XPaths handlers use most, answered without the XPath engine: a path of
// plain element steps from the root, each with at most one predicate
// ("/profile/alias-list/alias[name='web']/alias-member-list/alias-member[type=1]").
// A name predicate is answered by the list's name index; other predicates
// are tested on each candidate. The engine scans a list with a string
// comparison that allocates per entry. Anything else is left to libxml2.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

// The node set such an XPath selects in `doc`, or nullptr when the XPath is
// not of that form (the caller evaluates it with libxml2). A name predicate
// may go on with " and " and a test of each item ("[name='web' and
// property != 4]"), tested on the items of that name only; any other
// predicate that is neither positional nor nested is tested per candidate.
// Tests are evaluated with `context` (set to `doc`); without one such XPaths
// go to the engine.
xmlXPathObjectPtr simple_path_select(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context = nullptr);

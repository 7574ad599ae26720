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

#include <string>
#include <string_view>
#include <vector>

// The text the engine compiles for an XPath or a test: in parentheses, which
// change nothing of its value but keep libxml2 off its streaming road, where
// a failed allocation answers an empty node set and reports nothing.
std::string engine_expression(std::string_view xpath);

// The node set such an XPath selects in `doc`, or nullptr when the XPath is
// not of that form (the caller evaluates it with libxml2). A name predicate
// may go on with " and " and a test of each item ("[name='web' and
// property != 4]"), tested on the items of that name only; any other
// predicate that is neither positional nor nested is tested per candidate.
// Tests are evaluated with `context` (set to `doc`); without one such XPaths
// go to the engine.
xmlXPathObjectPtr simple_path_select(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context = nullptr);

// The elements such an XPath selects when none of its predicates is a test
// per candidate and it does not end in text(), without a node set: what
// simple_path_select answers, in `out`, with `path` the element path of its
// steps ("/profile/alias-list/alias"). False, `out` empty, for any other.
bool simple_path_elements(xmlDocPtr doc, const char *xpath, std::vector<xmlNodePtr> &out, std::string &path);

// An XPath that is not of that form, from its longest leading run of plain
// steps and steps keyed by an indexed name
// ("/profile/proxy-action-list/proxy-action[proxy-name='x']"), walked as
// above; the rest ("/http/trusted-hosts/rule[name='a'][1]") is evaluated by
// the engine from each node the run selects, so that it costs the depth and
// the matches, not the list. nullptr when the run holds no keyed step, when
// the rest is not a relative location path that keeps to the subtree of
// those nodes (a union, "//", another axis, ".." above them, an operator or
// function), or when an evaluation fails: the caller evaluates the XPath
// over the whole document, and reports. "(X)[n]" is the n-th node of X
// answered so or by the walk above.
xmlXPathObjectPtr prefix_path_select(xmlDocPtr doc, const char *xpath, xmlXPathContextPtr context);

// The two dispatch tables through which the public operations hand a section
// to the code that owns it: the abstract-object table (a user-level object
// stored as several concrete ones) and the section hook table (a section kept
// in step with the rest of the configuration). Rows are fixed here; handlers
// register their callbacks against a row's key from their own files.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct abs_object_ops {
    const char *xpath_key;
    int (*add)(int session_id, const char *xml);
    char *(*get)(int session_id, const char *xpath);
    int (*del)(int session_id, const char *xpath);
    int (*update)(int session_id, const char *xpath, const char *xml);
    int (*exist)(int session_id, const char *xpath);
};

struct section_hook_ops {
    const char *xpath_key;
    int (*add)(int session_id, char **xml);
    char *(*get)(int session_id, const char *xpath);
    int (*del)(int session_id, const char *xpath);
    int (*update)(int session_id, const char *xpath, char **xml);
};

// Row index for the operation ("ADD", "GET", "DELETE", "UPDATE", "EXIST"), or
// -1, for a plain XPath (see plain_xpath_path): the row whose key is its path
// or an ancestor of it. Any other XPath answers -1: its rows come from the
// nodes it selects (section_routes.h).
int object_table_lookup(const char *xpath, const char *operation);
int hook_table_lookup(const char *xpath, const char *operation);
// The row of an index returned by a lookup; nullptr for -1.
const abs_object_ops *object_table_row(int index);
const section_hook_ops *hook_table_row(int index);

// Gives the row whose key is `callbacks.xpath_key` the callbacks that are
// set; false, and recorded among the registration failures, when no row has
// that key or one of them is set already (nothing is taken then).
bool object_table_register(const abs_object_ops &callbacks);
bool hook_table_register(const section_hook_ops &callbacks);

// Replaces the tables (both ended by a row without key); nullptr restores
// the built-in ones. For tests.
void dispatch_tables_override(const abs_object_ops *objects, const section_hook_ops *hooks);

// ---- Rows by element path
// A row's key is the element-name path of its section from the root. A
// section is reached by the element path of a node a call touches: the row
// whose key is that path or an ancestor of it (the first in table order).

// The element-name path of an element from the root, "/profile/x/y"; for
// another node, that of its parent element.
std::string element_path(xmlNodePtr node);
// The element path of a plain XPath: "/" steps of element names from the
// root, each with any predicates, the last one possibly text() or an
// attribute (then left out); nullopt for any other XPath (descendant steps,
// ".", wildcards, axes, unions, functions).
std::optional<std::string> plain_xpath_path(const char *xpath);
// Whether plain_xpath_path answers a path, with none made.
bool plain_xpath(const char *xpath);
// The row of `path` (index), or -1.
int object_row_at(const std::string &path);
int hook_row_at(const std::string &path);
// True when `path` is a proper ancestor of a key of either table.
bool path_holds_rows(const std::string &path);
// A section stored only through its row: the last step of its key starts
// with "abs-".
bool object_row_abstract(int index);
// Whether a row holds the callback of an operation (as the lookups name it).
bool object_row_has(int index, const char *operation);
bool hook_row_has(int index, const char *operation);

// ---- Registration failures
// A registration that did not take (row key or element, and why), kept for
// the life of the process: the test programs refuse to start while it holds
// one.
struct registration_failure {
    std::string row;
    std::string reason;
};
const std::vector<registration_failure> &registration_failures();
void registration_failure_record(const char *row, const char *reason);

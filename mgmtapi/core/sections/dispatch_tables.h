// The two dispatch tables through which the public operations hand a section
// to the code that owns it: the abstract-object table (a user-level object
// stored as several concrete ones) and the section hook table (a section kept
// in step with the rest of the configuration). Rows are fixed here; handlers
// register their callbacks against a row's key from their own files.
#pragma once

#include <cstddef>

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
// -1. The first row whose key occurs in the XPath decides.
int object_table_lookup(const char *xpath, const char *operation);
int hook_table_lookup(const char *xpath, const char *operation);
// The row of an index returned by a lookup; nullptr for -1.
const abs_object_ops *object_table_row(int index);
const section_hook_ops *hook_table_row(int index);

// Gives the row whose key is `callbacks.xpath_key` the callbacks that are
// set; false when no row has that key or one of them is set already.
bool object_table_register(const abs_object_ops &callbacks);
bool hook_table_register(const section_hook_ops &callbacks);

// Replaces the tables (both ended by a row without key); nullptr restores
// the built-in ones. For tests.
void dispatch_tables_override(const abs_object_ops *objects, const section_hook_ops *hooks);

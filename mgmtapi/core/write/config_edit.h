// Edits of the configuration document.
#pragma once

#include <string>
#include <vector>

#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/core/write/edit_mode.h"

struct request;

int config_add(int session_id, const char *xpath, const char *xml, int pos, edit_mode mode);
// config_add with the fragment as a tree (owned; any document): validated,
// routed, hooked and logged as its serialisation would be by config_add.
// `retexted` (sorted; may be nullptr): elements of the tree whose texts a
// handler gave values their schema types take, the tree otherwise an outer
// request's validated fragment (request.h). `derived`: the tree encodes an
// outer request's validated record with values their types take (request.h).
int config_add_node(int session_id, const char *xpath, unique_doc fragment, int pos, edit_mode mode,
                    const std::vector<xmlNodePtr> *retexted = nullptr, bool derived = false);
int config_update(int session_id, const char *xpath, const char *xml, edit_mode mode);
// config_update with the fragment as a tree handed over (see config_add_node).
int config_update_node(int session_id, const char *xpath, unique_doc fragment, edit_mode mode);
// config_update of `xml` with `tree` handed over: the tree that text reads
// as for the configuration (its names the configuration's), made by the
// caller with the text, which validators, rows and hooks read; the text is
// not parsed.
int config_update_given(int session_id, const char *xpath, const char *xml, unique_doc tree, edit_mode mode);
int config_delete(int session_id, const char *xpath, edit_mode mode);
int config_insert(int session_id, const char *xpath, const char *xml);
// config_insert with the fragment as a tree handed over (see config_add_node).
int config_insert_node(int session_id, const char *xpath, unique_doc fragment);
int config_move(int session_id, const char *xpath, int from, int to);
int config_update_or_add(int session_id, const char *xpath, const char *xml);
// mgmtapi_validate: the write the fragment stands for at the XPath (an
// update of what the XPath selects when the fragment's root has its name, an
// add below it when the root is another, else mgmtapi_update_add), run in a
// journal that is then undone: document, change log and journal stay as
// they were, the error list keeps the write's reasons. 0, 1, or 8 for
// schema errors; -1 for a session that is not open.
int config_validate(int session_id, const char *xpath, const char *xml);

int config_add_internal(int session_id, const char *xpath, const char *xml, int pos);
int mgmtapi_update_convert(int session_id, const char *xpath, const char *xml);
int config_delete_internal(int session_id, const char *xpath);
int config_add_if_absent(int session_id, const char *parent_xpath, const char *node_xpath,
                         const char *xml);
int xpath_check(int session_id, const char *xpath);
// True while the running update is a public one the caller issued itself
// (not one a handler issues inside another edit).
bool edit_is_caller_update();

// The stored elements the running delete selected by this very XPath,
// while nothing changed since; nullptr otherwise (the caller selects them
// itself).
const std::vector<xmlNodePtr> *delete_selection(const char *xpath);
// Whether a request's selection is still what its XPath selects: made
// inside the running transaction, and nothing changed since.
bool selection_current(const request &r);

// The XPath without its last step, cutting only at a "/" outside predicates
// and quotes; empty when there is no such "/".
std::string xpath_parent(const std::string &xpath);

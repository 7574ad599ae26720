// Edits of the configuration document.
#pragma once

#include <string>

// Mode 1 consults the abstract-object and hook tables; modes 2 (direct) and
// 3 (internal, for handlers and conversion) do not.
enum edit_mode { EDIT_PUBLIC = 1, EDIT_DIRECT = 2, EDIT_INTERNAL = 3 };

int config_add(int session_id, const char *xpath, const char *xml, int pos, edit_mode mode);
int config_update(int session_id, const char *xpath, const char *xml, edit_mode mode);
int config_delete(int session_id, const char *xpath, edit_mode mode);

int config_add_internal(int session_id, const char *xpath, const char *xml, int pos);
int mgmtapi_update_convert(int session_id, const char *xpath, const char *xml);
int config_delete_internal(int session_id, const char *xpath);
int config_add_if_absent(int session_id, const char *parent_xpath, const char *node_xpath,
                         const char *xml);
int xpath_check(int session_id, const char *xpath);
// True while the running update is a public one the caller issued itself
// (not one a handler issues inside another edit).
bool edit_is_caller_update();

// The XPath without its last step, cutting only at a "/" outside predicates
// and quotes; empty when there is no such "/".
std::string xpath_parent(const std::string &xpath);

// The validation walk of the feature validators and its two guards.
#pragma once

#include "mgmtapi/core/sections/validator_table.h"

int validate_features(int session_id, const char *xpath, const char *xml);
// 1 when the selection holds the root or a top-level section that may not
// be deleted whole.
int validate_toplevel_delete_guard(const char *xpath);
int validate_property_guard(int session_id, const char *xpath, const char *xml);

#include <cstddef>

#include "mgmtapi/core/write/edit_journal.h"

// Whether the element is a list by its name ("...-list").
bool is_list(xmlNodePtr element);

// The check of a call's end state for the stored items its whole writes
// left out: each, put back for the time of its judgment, is judged as its
// delete at its own XPath would be, with that delete's code and text.
// `count` records of the call from `first`.
int left_out_items_judged(int session_id, const journal_record *first, size_t count);

// The validation walk of the feature validators and its two guards.
#pragma once

#include "mgmtapi/core/sections/validator_table.h"

int validate_features(int session_id, const char *xpath, const char *xml);
// 1 when the selection holds the root or a top-level section that may not
// be deleted whole.
int validate_toplevel_delete_guard(const char *xpath);
int validate_property_guard(int session_id, const char *xpath, const char *xml);

// The feature-validator table and its walk.
#pragma once

#include <cstddef>

enum { VALIDATOR_SCRATCH_SIZE = 128 };

struct feature_validator {
    const char *element;
    int exact;  // 1: the step equals the name; 0: the name occurs in the step
    int (*validate)(int session_id, const char *xpath, const char *step, char *scratch,
                    const char *xml);
};

int validate_features(int session_id, const char *xpath, const char *xml);
int validate_toplevel_delete_guard(const char *xpath);
int validate_property_guard(int session_id, const char *xpath, const char *xml);

// Replaces the table (ended by a row without element); nullptr restores the
// built-in one. For tests.
void validator_table_override(const feature_validator *rows);
const feature_validator *validator_table();

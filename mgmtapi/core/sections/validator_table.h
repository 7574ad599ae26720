// The feature-validator table: the element names the validator walk looks
// for, step by step from the deepest, and the validator of each. Rows are
// fixed here; validators register against their element from their own files.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum { VALIDATOR_SCRATCH_SIZE = 128 };

struct feature_validator {
    const char *element;
    int exact;  // 1: the step equals the name; 0: the name occurs in the step
    int (*validate)(int session_id, const char *xpath, const char *step, char *scratch,
                    const char *xml);
};

// The rows, ended by one without element.
const feature_validator *validator_table();
// The positions in validator_table() of the rows that `step` meets, in table
// order: those whose element the step's element name (the text before any
// predicate) equals (exact rows, never for a step with a predicate) or
// contains (the others). Found once per element name and table.
std::vector<uint16_t> validator_rows_for(std::string_view step);
// The same without a copy: the memo's entry, which stays while the table
// does, or, once the memo is full, `scratch` filled.
const std::vector<uint16_t> &validator_rows_of(std::string_view step, std::vector<uint16_t> &scratch);
// Gives the row of `element` its validator; false (and recorded among the
// registration failures) when no row has that element or it has one already.
bool validator_table_register(const char *element,
                              int (*validate)(int session_id, const char *xpath, const char *step, char *scratch,
                                              const char *xml));
// Replaces the table; nullptr restores the built-in one. For tests.
void validator_table_override(const feature_validator *rows);

// Checks of a whole configuration given at "/profile" before its schema
// validation (an import): fixed rows, each filled from its own file.
struct whole_configuration_check {
    const char *name;
    int (*check)(int session_id, xmlDocPtr candidate);  // 0: accepted
};
// The rows, ended by one without name.
const whole_configuration_check *whole_configuration_checks();
// Gives the row `name` its check; false (and recorded) when no row has that
// name or it has one already.
bool whole_configuration_check_register(const char *name, int (*check)(int session_id, xmlDocPtr candidate));
// Runs every registered check in row order; the first refusal answers.
int whole_configuration_checks_run(int session_id, xmlDocPtr candidate);

// The reverse-reference index: who names each object, from the reference
// tables, built on first use and kept in step by the journal's observer. The
// end-of-call reference check and the in-use rows of deletes read the same
// index, so a delete costs the references of what it removes, not a walk.
#pragma once

#include <string>
#include <vector>

#include "mgmtapi/services/ref_check.h"

// For each of the in-use rows of `outer`, whether a stored element the row
// selects gives `name` (what the row's format, filled with the name, would
// find), from the index: 1 or 0, or -1 where the index does not cover the
// row or cannot answer and the caller evaluates the format.
void reference_index_in_use(const char *outer, const ref_check_row *rows, int row_count, const std::string &name,
                            std::vector<signed char> &answers);

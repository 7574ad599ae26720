// The reverse-reference index: who names each object, from the reference
// tables, built on first use and kept in step by the journal's observer. The
// end-of-call reference check and the in-use rows of deletes read the same
// index, so a delete costs the references of what it removes, not a walk.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/services/ref_check.h"

// Whether a stored element that the in-use row of `outer` selects gives
// `name` (what the row's format, filled with the name, would find), from
// the index; nullopt when the index does not cover the row or cannot answer,
// and the caller evaluates the format.
std::optional<bool> reference_index_in_use(const char *outer, const ref_check_row &row, const std::string &name);

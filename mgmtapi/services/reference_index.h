// The reverse-reference index: who names each object, from the reference
// tables, built on first use and kept in step by the journal's observer
// across calls, commits and undone calls (built again only for a new
// document or root). The end-of-call reference check and the in-use rows of deletes read the same
// index, so a delete costs the references of what it removes, not a walk.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <vector>

#include "mgmtapi/services/ref_check.h"

// For each of the in-use rows of `outer`, whether a stored element the row
// selects gives `name` (what the row's format, filled with the name, would
// find), from the index: 1 or 0, or -1 where the index does not cover the
// row or cannot answer and the caller evaluates the format.
void reference_index_in_use(const char *outer, const ref_check_row *rows, int row_count, const std::string &name,
                            std::vector<signed char> &answers);

// The same in two halves, for callers that keep a table's rows compiled:
// the index's reference of one in-use row of `outer` (-1 where the index
// does not cover it), which depends on the row alone; and, for rows whose
// references are `refs`, the answers for `name` into `answers` (`count` of
// each; -1 where a reference is -1 or the index cannot answer).
int reference_index_row(const char *outer, const ref_check_row &row);
void reference_index_answers(const int *refs, size_t count, const std::string &name, signed char *answers);

// The kind of object a reference names (-1 for none), and whether the index
// holds a hint that something of `name` gives one of that kind: 0 when none
// does (no row of the kind can select the name), 1 when one may, -1 where
// the index cannot answer.
int reference_index_kind(int ref);
int reference_index_hinted(int kind, const std::string &name);

// The reference of a path of the tables given without predicates
// ("/profile/dnat-list/dnat/from-alias"), -1 for none; and the stored
// elements at it that give `name`, in no order, into `users`: false where
// the index cannot answer (no such reference, a name it does not hold)
// and the caller reads the configuration.
int reference_index_path(const char *path);
bool reference_index_users(int ref, const std::string &name, std::vector<xmlNodePtr> &users);

// Whether the kept index holds what a fresh build would (true while it is
// not built): what tests compare after a script of writes.
bool reference_index_matches_fresh();
// How many times the index was built from a walk of the whole configuration.
unsigned long reference_index_builds();

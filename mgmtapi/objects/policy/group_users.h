// Whether anything stored still names an address group, by the rows of the
// group's in-use table: the names the stored items give at each row's
// place, kept in step by the journal, so that the question a policy's delete
// asks of each derived group costs what changed since the last one, not a
// walk of the lists nor the upkeep of the whole reverse-reference index.
#pragma once

#include <string>

#include "mgmtapi/services/ref_check.h"

namespace objects {

// Whether a row of `table` (each "/profile/list/item/.../element[key={}]")
// selects a node for `name`; a row of another form is asked by its XPath.
bool stored_rows_name(int session, const ref_check_table &table, const std::string &name);

}  // namespace objects

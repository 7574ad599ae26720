// Member rules of abstract aliases, shared with the abstract policies'
// source and destination lists.
#pragma once

#include <vector>

#include "mgmtapi/bindings/abs_alias_list.h"

namespace validators {

// Each member in order: a wildcard address with bits outside its mask, a
// wireless interface in drop-in mode, and a member equal to a later one
// (every collision of the first such member reported) refuse; 0 or -1.
int abs_alias_member_rules(int session, const std::vector<Abs_Alias_Member_Type *> &members);

}  // namespace validators

// Abstract DNAT rules: the members a DNAT rule can use through the aliases
// it names, offered to the abstract alias validator and the conversion.
#pragma once

#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/abs_dnat_list.h"

namespace validators {

// 0 when every alias the rule names (followed through nested aliases and
// address groups) holds only members a DNAT rule can use; -1 otherwise
// (a missing rule included), with the reasons recorded.
int abs_dnat_alias_members_check(int session, const Abs_Dnat_Type *rule);

// The aliases and address groups one walk has visited: each is walked once,
// so that rings of aliases or groups end.
struct dnat_walk_seen {
    std::unordered_set<std::string> aliases;
    std::unordered_set<std::string> groups;
};

// The stored alias `alias` (and what it names) as a member of the DNAT
// alias `dnat_alias`, reached through the abstract alias `owner` (nullptr:
// the DNAT rule names it itself). 0 or -1 with the reasons.
int abs_dnat_alias_walk(int session, const std::string &alias, const std::string &dnat_alias, const char *owner,
                        dnat_walk_seen &seen);
// The same for the stored address group `group`.
int abs_dnat_group_walk(int session, const std::string &group, const std::string &dnat_alias, const char *owner,
                        dnat_walk_seen &seen);

}  // namespace validators

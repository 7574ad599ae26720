// Abstract aliases (/profile/abs-alias-list): the caller's view of an alias
// whose members may carry literal addresses. Each one is stored as one alias
// of /profile/alias-list and one derived address group per literal member
// (named alias.n.alm, property 16, or 128 for an owner of property 128);
// nothing is stored under the abstract list itself. The callbacks are
// registered against the list's abstract-object row.
#pragma once

#include <string>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"

namespace objects {

int abs_alias_add_cb(int session, const char *xml);
char *abs_alias_get_cb(int session, const char *xpath);
int abs_alias_delete_cb(int session, const char *xpath);
int abs_alias_update_cb(int session, const char *xpath, const char *xml);

// Writes an abstract alias: its derived address groups first (each put
// first in the address-group list), then the alias at the end of the alias
// list, all through the public add. 0, or -1 with the reason recorded.
int abs_alias_write(int session, const Abs_Alias_Type *abs);

// The concrete member of an abstract one but for a literal address: its
// kind, user, interface, device, or the alias or named group it names.
// 1 when the address is a literal the caller stores as a derived group (and
// names in the member's address), 0 when the member is complete, -1 for a
// member of no known kind.
int abs_member_to_alias_member(const Abs_Alias_Member_Type &from, Alias_Member_Type *to);

// The group member kind of an abstract address form (the choice numbers a
// network before a range, the member kinds the other way round).
int address_member_type(int tag);
// An abstract member's address as a group member's and back (the two
// choices list the same forms in the same order).
void abs_address_to_group_member(Addr_Group_Member_Type_member_choice &to,
                                 const Abs_Alias_Member_Type_group_1_choice &from);
void group_member_to_abs_address(Abs_Alias_Member_Type_group_1_choice &to,
                                 const Addr_Group_Member_Type_member_choice &from);

// True when the address group `group` (name and property) is one that the
// alias `alias` derived for a literal member.
bool is_alias_derived_group(const char *alias, const std::string &group, int property);

// The IKEv2 PRF of an IKE authentication algorithm (1, 2, 5, 6, 7 for 1, 2,
// 4, 5, 6), or -1.
int abs_alias_member_type_map(int value);

}  // namespace objects

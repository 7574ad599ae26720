// Abstract SNAT rules (/profile/abs-snat-list): the caller's view of a
// dynamic or load-balancing source-NAT entry (type 1 or 7) whose members may
// give their external and internal addresses as literal values. A rule is
// stored as one nat entry of the same name, a derived address group
// (name.n.snat) per literal address, and the alias name.snat with one member
// per rule member.
#pragma once

#include "mgmtapi/bindings/abs_snat_list.h"

int abs_snat_add_cb(int session, const char *xml);
// One abs-snat element for an XPath that names one entry by name, the run of
// abs-snat elements for items of the list, the abs-snat-list element for the
// whole list.
char *abs_snat_get_cb(int session, const char *xpath);
int abs_snat_delete_cb(int session, const char *xpath);
// The public delete, then the public add: the rule moves to the end of the
// list.
int abs_snat_update_cb(int session, const char *xpath, const char *xml);

// Orders the members: those with an external IP address, then those on a
// named interface other than "Any-External", then the others, each group in
// its given order. -1 without a rule.
int abs_snat_sort_net_items(int session, Abs_Nat_Type *rule);

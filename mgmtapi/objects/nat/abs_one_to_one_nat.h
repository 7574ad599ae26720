// Abstract one-to-one NAT rules (/profile/abs-one-to-one-nat-list): the real
// and the translated side of a static mapping, each an IPv4 host, a range
// (first address and host count) or a network. A rule is stored as two
// derived address groups, Nat.n.1nat and Real.n.1nat, and one
// one-to-one-nat entry that names them.
#pragma once

int abs_one_to_one_nat_add_cb(int session, const char *xml);
// The whole list as one abs-one-to-one-nat-list element, whatever the XPath
// names; nothing when no rule is stored.
char *abs_one_to_one_nat_get_cb(int session, const char *xpath);
int abs_one_to_one_nat_delete_cb(int session, const char *xpath);
// The delete, then the add: the rule moves to the end of the list.
int abs_one_to_one_nat_update_cb(int session, const char *xpath, const char *xml);

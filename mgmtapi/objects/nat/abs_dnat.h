// Abstract DNAT rules (/profile/abs-dnat-list): each side of a rule is an
// alias by name or an IPv4 address. A rule is stored as one dnat entry; a
// side given as an address becomes a derived address group holding it and a
// derived alias pointing to the group, both named dnat.from.n (dnat.to.n)
// with the same number, and the entry names the alias.
#pragma once

int abs_dnat_add_cb(int session, const char *xml);
// The whole list as one abs-dnat-list element, whatever the XPath names.
char *abs_dnat_get_cb(int session, const char *xpath);
int abs_dnat_delete_cb(int session, const char *xpath);
// The delete, then the add: the rule moves to the end of the list.
int abs_dnat_update_cb(int session, const char *xpath, const char *xml);

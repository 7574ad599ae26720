// Abstract user groups (/profile/abs-user-group-list): a group of local
// accounts with its login settings, stored as one user group of
// /profile/user-group-list and one auth group of /profile/auth-group-list
// whose single item makes it a group of the local domain. The reserved VPN
// groups mirror their members as user items of the reserved auth group and
// stay while the VPN that uses them is enabled. The callbacks are
// registered against the list's abstract-object row.
#pragma once

namespace objects {

int abs_user_group_add_cb(int session, const char *xml);
char *abs_user_group_get_cb(int session, const char *xpath);
int abs_user_group_delete_cb(int session, const char *xpath);
int abs_user_group_update_cb(int session, const char *xpath, const char *xml);

}  // namespace objects

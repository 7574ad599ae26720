// Abstract accounts (/profile/abs-account-list): a local user of the
// appliance's own database with its login settings, stored as one account
// of /profile/account-list (its password encoded by the platform) and one
// auth group of /profile/auth-group-list whose single item makes the
// account a user of the local domain. The callbacks are registered against
// the list's abstract-object row.
#pragma once

namespace objects {

int abs_account_add_cb(int session, const char *xml);
char *abs_account_get_cb(int session, const char *xpath);
int abs_account_delete_cb(int session, const char *xpath);
int abs_account_update_cb(int session, const char *xpath, const char *xml);

}  // namespace objects

// Abstract auth groups (/profile/abs-auth-group-list): one member of the
// authentication world (a user or a group of a domain) as the caller sees
// it, stored as one auth group of /profile/auth-group-list that holds that
// one item under a numbered name, property 0. Reading turns every property-0
// auth group back into an entry. The callbacks are registered against the
// list's abstract-object row.
#pragma once

#include "mgmtapi/bindings/auth_group_list.h"

#include <optional>
#include <string>

namespace objects {

int abs_auth_group_add_cb(int session, const char *xml);
// Adds a group record as the first of the auth-group list (the list made
// first when the configuration lacks it); 0 or -1 with a reason.
int auth_group_add_first(int session, const Auth_Group_Type *group);
char *abs_auth_group_get_cb(int session, const char *xpath);
int abs_auth_group_delete_cb(int session, const char *xpath);
int abs_auth_group_update_cb(int session, const char *xpath, const char *xml);

// The value of the first `name` predicate of an XPath (name='v' or
// name="v", blanks allowed around "="); nullopt when there is none, it is
// not closed, or it holds 512 characters or more.
std::optional<std::string> xpath_name_value(const std::string &xpath);

// The name of the concrete auth group an abstract auth-group XPath
// designates; nullopt when it designates none.
std::optional<std::string> abs_auth_group_object_name(int session, const std::string &xpath);

}  // namespace objects

// The objects an SSL VPN server needs and nobody creates by hand: the
// abstract policies "Quorvane SSLVPN" and "Allow SSLVPN-Users", the virtual
// interface "SSL-VPN" and the groups "SSLVPN-Users". The policies go through
// the public operations; the interface and the groups through the direct
// ones.
#pragma once

#include <libxml/tree.h>

#include <optional>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"

namespace hooks {

extern const char *const kSslvpnServerPolicy;  // "Quorvane SSLVPN"
extern const char *const kSslvpnUsersPolicy;   // "Allow SSLVPN-Users"

// Brings one of the two policies in step with the server; any other name is
// nothing to do. 0, or non-zero after the reasons.
int sslvpn_policy_sync(int session, const Sslvpn_Type *sslvpn, const char *policy_name);
// Adds the interface and the groups the server needs when they are missing;
// 0, or non-zero after the reasons.
int sslvpn_builtin_objects_ensure(int session, const Sslvpn_Type *sslvpn);
// On update, removes what a disabled or non-mobile-VPN server no longer
// needs; 0, or non-zero after the reasons.
int sslvpn_disable_cleanup(int session, const Sslvpn_Type *sslvpn);
// Creates one built-in policy or, where the portal's SAML domains ask for
// it, rewrites the stored one; `stored` (may be nullptr) is the stored
// policy as read, and may be changed. 0, or non-zero after the reasons.
int sslvpn_builtin_policy_put(int session, const char *policy_name, Abs_Policy_Type *stored);

// What "/profile/`list`/`item`[name=`name`]" selects first, found through
// the list's name index with no XPath built: nullptr for nothing, nullopt
// when the index cannot answer (several such lists, several items of the
// name): the caller evaluates the XPath.
std::optional<xmlNodePtr> sslvpn_profile_item(const char *list, const char *item, const char *name);
// The stored access portal section, as the first node "/profile/vpn-portal"
// selects, found with no XPath evaluated; nullptr for none.
xmlNodePtr sslvpn_portal_node();

}  // namespace hooks

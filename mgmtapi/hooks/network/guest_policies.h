// The built-in objects of the wireless guest interface "QV-Wireless-Guest":
// the policy that lets hotspot users out, and the policy, service and alias
// that let guests reach an external authentication web server.
#pragma once

#include "mgmtapi/bindings/interface_list.h"

namespace hooks {

// "Allow Hotspot-Users" added when `enabled` and missing, removed when not.
int hotspot_users_policy_sync(int session, int enabled);
// "Allow External Web Server" (policy, service, alias) in step with the
// interface's external hotspot.
int external_hotspot_policies_sync(int session, const Wireless_If_Type *wireless);

}  // namespace hooks

// The parts of the interface checks on wireless interfaces, MAC access
// control and the IKEv2 pool that other checks may call.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {

// Member lists of the built-in wireless interfaces bind no name or MAC
// address twice (on a request naming one of them).
int wireless_mac_acl_check(int session, const char *xpath, const Interface_Type *interface);
// No enabled wireless interface in drop-in mode.
int wireless_drop_in_check(int session, const Interface_Type *interface);
// The authentication server of an enterprise wireless network exists.
int wireless_auth_server_check(int session, const Interface_Type *interface);
// A wireless interface a branch-office gateway uses stays enabled.
int wireless_disable_check(int session, const Interface_Type *interface);
// The guest hotspot of a wireless item is not turned on while the item is
// off.
int guest_wireless_hotspot_check(int session, const Wireless_If_Type &wireless);
// The stored `enabled` of the wireless hotspot of the interface `name`, or
// -1 when it has none.
int interface_hotspot_enabled_get(int session, const char *name);

}  // namespace validators

// The interface list as an object: its add, read, delete and update
// callbacks (the row of "/profile/interface-list"), which encipher the
// interfaces' secrets in storage, answer them deciphered, normalise a new or
// changed interface and keep every section that names interfaces in step.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

// Roles of an interface item (if-property, vif-property, security-zone).
enum interface_role { ROLE_TRUSTED = 1, ROLE_EXTERNAL = 2, ROLE_OPTIONAL = 3, ROLE_CUSTOM = 8 };

// The row's callbacks. The interface element itself is always written with
// the direct operations, so a callback never re-enters itself for the
// interface it handles.
int interface_add_cb(int session, const char *xml);
char *interface_get_cb(int session, const char *xpath);
int interface_delete_cb(int session, const char *xpath);
int interface_update_cb(int session, const char *xpath, const char *xml);

// Passes every secret of every item through the password cipher in the
// given direction, in place; -1 when the item list cannot be walked or a
// secret cannot be converted.
int interface_secrets_crypt(Interface_Type *interface, kit::cipher_direction direction);

// A disabled wireless interface's addressing on add: 0.0.0.0/24, and no DHCP
// server (roles 1, 3, 8) or no external client (role 2).
void wireless_disabled_addressing(Wireless_If_Type *wireless);

// Every external MAP-E physical item without an address family gets the dual
// stack one.
void interface_items_normalize(Interface_Type *interface);

// -1 with catalogue 152 when an IKE policy uses the interface as its local
// endpoint; else 0.
int bovpn_endpoint_in_use(int session, const char *name);

}  // namespace hooks

// Hotspot services that the configuration conversion shares with the
// hotspot hooks: a TCP port of a service, and the auth group of a hotspot's
// users.
#pragma once

#include "mgmtapi/bindings/service_list.h"

namespace hooks {

// Appends a member {type 1, TCP, server port `port`} to the service's items
// (the caller marks service-item present); 0, or -1 without a record or when
// the binding heap is exhausted.
int service_add_tcp_port(Service_List_Type_service *service, int port);
// The auth group "<hotspot>-Hotspot-Users" ("Hotspot-Users" without a name),
// added with the direct add when missing; 0 or the failing status.
int hotspot_users_group_add(int session, const char *hotspot_name);
// Removes that group (direct delete, as a delete operation) when it exists;
// 0 or the delete's status.
int hotspot_users_group_delete(int session, const char *hotspot_name);

}  // namespace hooks

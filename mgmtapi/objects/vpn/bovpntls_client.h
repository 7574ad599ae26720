// BOVPN-over-TLS clients (/profile/abs-bovpntls-client-list): a remote
// appliance that connects over TLS, stored as a bovpntls-client entry, an
// account "<name>$btls" (through the abstract account handlers), an alias
// named after the client, an address group of its server routes and the
// alias as a member of the BOVPN allow policies.
#pragma once

#include "mgmtapi/bindings/abs_bovpntls_client_list.h"

namespace objects {

enum { BOVPNTLS_CHECK_ADD = 1, BOVPNTLS_CHECK_UPDATE = 2 };

// The name, key and route checks of a client; -1 with the reasons recorded.
// `stored_name`: the client an update rewrites, whose own stored server
// routes never count as another client's (nullptr on an add).
int bovpntls_client_check(int session, const Abs_Bovpntls_Client_Type *client, int mode,
                          const char *stored_name = nullptr);

int abs_bovpntls_client_add_cb(int session, const char *xml);
char *abs_bovpntls_client_get_cb(int session, const char *xpath);
int abs_bovpntls_client_delete_cb(int session, const char *xpath);
int abs_bovpntls_client_update_cb(int session, const char *xpath, const char *xml);

}  // namespace objects

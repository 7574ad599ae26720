// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/interface_object.h"

namespace hooks {

int interface_update_cb(int, const char *, const char *) { return 0; }
void interface_items_normalize(Interface_Type *) {}
int bovpn_endpoint_in_use(int, const char *) { return 0; }

}  // namespace hooks

// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/interface_object.h"

namespace hooks {

int interface_add_cb(int, const char *) { return 0; }
char *interface_get_cb(int, const char *) { return nullptr; }
int interface_delete_cb(int, const char *) { return 0; }
int interface_secrets_crypt(Interface_Type *, kit::cipher_direction) { return 0; }
void wireless_disabled_addressing(Wireless_If_Type *) {}

}  // namespace hooks

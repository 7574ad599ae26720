// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/interface_rename.h"

namespace hooks {

int interface_rename_cascade(int, const char *, const char *) { return 0; }
int alias_members_rename_interface(int, const char *, const char *) { return 0; }
int sdwan_interface_rename(int, const char *, const char *) { return 0; }

}  // namespace hooks

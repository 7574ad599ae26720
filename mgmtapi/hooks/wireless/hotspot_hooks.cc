// PLACEHOLDER
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"

namespace hooks {

int service_add_tcp_port(Service_List_Type_service *, int) { return 0; }
int hotspot_users_group_add(int, const char *) { return 0; }
int hotspot_users_group_delete(int, const char *) { return 0; }

}  // namespace hooks

// PLACEHOLDER: its owner replaces this file with the implementation.
#include "mgmtapi/hooks/network/routing_hooks.h"

namespace hooks {

int ripng_service_add(int, int, kit::write_mode) { return 0; }
int dynamic_routing_policy_ensure(int, const Routing_Protocol_List_Type_routing_protocol *, kit::write_mode) { return 0; }

}  // namespace hooks

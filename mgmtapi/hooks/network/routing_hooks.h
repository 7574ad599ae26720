// Dynamic routing and multicast: the built-in service "RIPng" and the allow
// policies of the enabled protocols.
#pragma once

#include "mgmtapi/bindings/dynamic_routing.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

// Adds the service "RIPng" for protocol type 4 (nothing for other types).
int ripng_service_add(int session, int protocol_type, kit::write_mode mode);
// Enables the stored policy that serves an enabled protocol, or adds the
// built-in one; 0, -1 for a type outside 1..5, or the failing write's result.
int dynamic_routing_policy_ensure(int session, const Routing_Protocol_List_Type_routing_protocol *protocol,
                                  kit::write_mode mode);

}  // namespace hooks

// Policy routing becomes SD-WAN actions: the actions are built from the
// policy routings and the load balancing group, the abstract policies that
// used a policy routing take the SD-WAN action of the same name, and the
// policy-routing list goes.
#pragma once

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/conversion/chain.h"

namespace conversion {

// 0, or the failing result (a section that does not decode, a write that
// fails); nothing to convert is 0 and leaves the configuration alone.
int convert_policy_routing_to_sdwan(int session, conversion_request *request);

// 1 when the policy is to carry the SD-WAN action `action_name`, 0 when not:
// a policy that translates only private internal addresses through an
// abstract SNAT of type 7 needs none, unless the action leads through a
// branch-office virtual interface.
int abs_policy_needs_sdwan_action(int session, const Abs_Policy_Type *policy, const char *action_name);

}  // namespace conversion

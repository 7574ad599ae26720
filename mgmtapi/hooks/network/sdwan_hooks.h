// SD-WAN, multi-WAN and load balancing: the system's SD-WAN action "Global"
// mirrors the load balancing group and the multi-WAN failback period.
#pragma once

#include "mgmtapi/bindings/load_balance_list.h"
#include "mgmtapi/bindings/sdwan_action_list.h"

namespace hooks {

// Fills `action` (initialised here) as the action "Global" of the group;
// -1 when memory runs out or the failback period cannot be read.
int multi_wan_failback_get(int session, const Load_Balance_Type *group, Sdwan_Action_Type *action);
// 0 when the link-monitor probe of the interface may go; -1 or a decoding
// status after the reasons.
int monitord_probe_delete_check(int session, const char *interface_name);

}  // namespace hooks

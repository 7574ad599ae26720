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

// ---- interface reads shared with the SD-WAN action validator
#include <optional>

namespace hooks {

// The item type of the interface's first item, from the stored interface.
std::optional<int> interface_item_type(int session, const char *interface_name);
// The zone of the interface's first item as its type keeps it (vif-property,
// security-zone or if-property).
std::optional<int> interface_item_zone(int session, const char *interface_name, int item_type);

}  // namespace hooks

// The parts of the interface checks against the cluster settings that other
// checks may call.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace validators {

// The cluster management device `device` keeps an interface type the
// cluster can manage through; -1 (with the reason) also when no stored
// interface owns the device.
int cluster_mgmt_if_type_check(int session, const char *device, const If_Item_List_Type_item *item);
// -1 when the cluster is enabled in active/active mode, else 0.
int cluster_mode_active_active(int session);

}  // namespace validators

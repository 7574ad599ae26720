// Checks of an interface by its kind and ports rather than its addresses,
// shared by the interface, modem and whole-configuration validators.
#pragma once

#include "mgmtapi/bindings/interface_list.h"

namespace validators {

// Sets *answer to 1 when interface number 0 or another external interface
// runs IPv4 and IPv6 together (leaves it otherwise); 0, -1 or a decoding
// status.
int is_external_interface_ipv6_enabled(int session, int *answer);
// 0 when the interface is an enabled external interface running IPv4 and
// IPv6 together, else 1.
int is_external_dual_stack_interface(int session, const Interface_Type *interface);
// 0 when the interface's first item carries the device names its kind
// needs; else the configuration-version refusal and -1.
int interface_dev_names_check(int session, const Interface_Type *interface);
// Each item's outgoing bandwidth against its port's link speed; 0 or -1.
int interface_list_feature_validation_max_link_bandwidth_with_linkspeed(int session, const Interface_Type *interface);

}  // namespace validators

namespace validators {

// One item's outgoing bandwidth against its port's link speed (physical
// items with a bandwidth limit); 0 or -1.
int check_max_link_bandwidth_with_linkspeed(int session, const If_Item_List_Type_item *item);

}  // namespace validators

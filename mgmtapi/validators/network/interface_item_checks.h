// Checks of an interface by its kind and ports rather than its addresses,
// shared by the interface, modem and whole-configuration validators.
#pragma once

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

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

namespace validators {

// The device name of the first item when it is a physical, VLAN, bridge,
// aggregation or wireless item (the record's own text), else nullptr.
const char *interface_first_dev_name(int session, const Interface_Type *interface);
// 1 when the first item is an IPsec, SSL VPN, L2TP or branch-office virtual
// interface, else 0.
int is_vpn_virtual_interface(const Interface_Type *interface);
// -1 when an enabled physical item's number is `limit` or more, else 0.
int interface_num_over_limit(const Interface_Type *interface, int limit);
// Counts the interface and the other external dual-stack interfaces of
// `stored` into `count` (and the modem with `include_modem`); 0 or -1.
int interface_list_feature_validation_ipv6_external_number(int session, const interface_summary *stored,
                                                           const Interface_Type *interface, int include_modem,
                                                           int &count);
// The external hotspot of the built-in guest wireless interface.
int guest_hotspot_check(int session, const Interface_Type *interface);
int hotspot_url_check(int session, const char *url);
// Wireless items enabled on an active/active cluster.
int wireless_cluster_mode_check(int session, const Interface_Type *interface);

}  // namespace validators

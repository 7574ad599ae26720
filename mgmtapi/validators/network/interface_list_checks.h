// The checks the interface-list validator runs on an added, updated or
// deleted interface, in the validator's order. Each records its reasons in
// the session's error list and answers 0 to accept; any other answer
// refuses. None writes to the configuration.
#pragma once

#include <vector>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

// The stored interfaces the checks compare with: every stored interface but
// the VPN kinds (IPsec, SSL VPN, L2TP, branch-office virtual) and the
// modem, in document order. On an update it still holds the old version of
// the interface being changed.
using interface_records = std::vector<const Interface_Type *>;
// What the checks compare across those interfaces (interface_summary.h).
class interface_summary;

// The first entry of the interface's item list, or nullptr when the list is
// absent or empty.
const If_Item_List_Type_item *interface_first_item(const Interface_Type *interface);

// Decodes the stored interface `xpath` selects into `record`: 0; -1 without a
// message when there is none; a decode failure records its reason and
// answers the binding status.
int interface_load_stored(int session, kit::record<Interface_Type> &record, const char *xpath);

// The validator of the list (add, update, delete), and its ordered run of
// the checks for an added or updated interface (or a whole list).
int interface_list_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);
int interface_list_feature_validation(int session, const char *xpath, const char *xml);

// ---- state, renaming and type changes
int interface_list_feature_validation_hardware_port(int session, const Interface_Type *interface);
int interface_list_feature_validation_rename(int session, const Interface_Type *interface, const char *xpath);
int interface_list_feature_validation_loopback(int session, const Interface_Type *interface, int transparent);
int interface_list_feature_validation_disable(int session, const Interface_Type *interface, int transparent);
int interface_list_feature_validation_type_change(int session, const Interface_Type *interface);
int interface_list_feature_validation_alias_members(int session, const char *xpath, const Interface_Type *interface);

// ---- PPPoE, MAP-E and secondary PPPoE
int interface_list_feature_validation_pppoe(int session, const interface_summary &stored,
                                            const Interface_Type *interface);
int interface_list_feature_validation_mape(int session, const Interface_Type *interface);
int interface_list_feature_validation_secondary_pppoe(int session, const interface_records &stored,
                                                      const Interface_Type *interface);

// ---- IPv4 DHCP server
// `summary` (of `stored`) finds the pools the incoming ones overlap.
int interface_list_feature_validation_dhcp_server(int session, const Interface_Type *interface,
                                                  const interface_records &stored, const interface_summary &summary);

// ---- IPv4 addresses
int interface_list_feature_validation_mac_ip_binding(int session, const Interface_Type *interface);
int interface_list_feature_validation_secondary_ip(int session, const char *xpath, const interface_records &stored,
                                                   const interface_summary &summary, const Interface_Type *interface);
int interface_list_feature_validation_mixed_routing(int session, const Interface_Type *interface);
int interface_list_feature_validation_address_conflict(int session, const char *xpath,
                                                       const interface_records &stored,
                                                       const interface_summary &summary,
                                                       const Interface_Type *interface);

// ---- VLAN, bridge and link aggregation
// `xpath` names, on an update, the stored interface being replaced.
int interface_list_feature_validation_vlan(int session, const char *xpath, const interface_records &stored,
                                           const Interface_Type *interface);
int interface_list_feature_validation_bridge(int session, const Interface_Type *interface);
int interface_list_feature_validation_link_aggregation(int session, const Interface_Type *interface);

// ---- wireless, MAC access control and the IKEv2 pool
int interface_list_feature_validation_wireless(int session, const char *xpath, const Interface_Type *interface);
int interface_list_feature_validation_guest_wireless(int session, const char *xpath, const Interface_Type *interface);
int interface_list_feature_validation_mac_acl(int session, const Interface_Type *interface);
int interface_list_feature_validation_ikev2_pool(int session, const Interface_Type *interface);

// ---- IPv6 and the addresses branch-office gateways use
int interface_list_feature_validation_ipv6(int session, const interface_records &stored,
                                           const Interface_Type *interface);
int interface_list_feature_validation_bovpn_addresses(int session, const Interface_Type *interface);

// ---- cluster, multicast routing and SD-WAN
int interface_validation_cluster_mgmt_if(int session, const Interface_Type *interface);
int cluster_active_active_external_check(int session, const Interface_Type *interface);
int interface_list_feature_validation_multicast(int session, const Interface_Type *interface);
int interface_list_feature_validation_sdwan(int session, const Interface_Type *interface);

// ---- deletes
// What still names the interface at `xpath` (aliases, gateways, NAT, ...).
int interface_list_delete_reference_check(int session, const char *xpath);
int interface_list_feature_validation_delete(int session, const Interface_Type *stored);

}  // namespace validators

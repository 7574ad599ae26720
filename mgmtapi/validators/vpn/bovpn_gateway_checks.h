// Checks of a branch-office gateway as a caller writes it: its own
// settings (bovpn_gateway_validator.cc) and the addressing and uniqueness of
// its endpoints (bovpn_endpoint_rules.cc).
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_ike_policy_group_list.h"
#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"

namespace validators {

// Each check answers 0 to pass; a refusal has recorded its reasons.

// 1 when the text is non-empty and only hexadecimal digits, else 0.
int is_hex_text(const char *text);
// 1 when some endpoint speaks IKEv1 (no version, or version 1), or for no
// gateway.
int bovpn_gateway_has_ikev1_endpoint(const Abs_Ike_Policy_Group_Type *gateway);
// 1 for DES, 3DES, MD5, SHA-1 or the DH groups 1, 2 and 5.
int ike_transform_is_weak(const Ike_Transform_Type_member *transform);

int bovpn_gateway_psk_hex_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
int bovpn_gateway_interfaces_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
int bovpn_gateway_transform_duplicate_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
int bovpn_gateway_gcm_ikev1_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
// Records an information text per weak transform; never refuses.
int bovpn_gateway_weak_phase1_log(int session, const Abs_Ike_Policy_Group_Type *gateway);
int bovpn_gateway_virtual_if_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
int bovpn_key_length_check(int session, const Abs_Ike_Policy_Group_Type *gateway);

// The endpoint rules.
int bovpn_gateway_l2tp_conflict_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
int bovpn_gateway_endpoints_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
// `replaced` names the stored gateway an update replaces, whose endpoints
// are the fragment's own.
int bovpn_gateway_cross_endpoints_check(int session, const Abs_Ike_Policy_Group_Type *gateway,
                                        const char *replaced = nullptr);
int bovpn_local_if_ip_check(int session, const Abs_Ike_Policy_Group_Type *gateway);
int bovpn_endpoint_address_family_check(int session, const Abs_Ike_Policy_Group_Type *gateway);

// The remote gateway ID both endpoints give, of the same kind and text;
// nullopt otherwise.
std::optional<std::string> endpoint_same_remote_id(const Ike_Policy_Type *a, const Ike_Policy_Type *b);

}  // namespace validators

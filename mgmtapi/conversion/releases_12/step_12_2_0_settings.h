// Release 12.2.0: the VPN, policy and system settings of its step. The
// single SSO agent address joins the agent list, the AES-GCM proposals are
// added, built-in proposals lose their life length, the VPN-portal alias is
// folded into the SSL VPN source alias, every policy gets the geo action
// "Global" and the SNMPv3 and dynamic-DNS passwords are enciphered.
#pragma once

#include "mgmtapi/bindings/alias_member_list.h"
#include "mgmtapi/conversion/chain.h"

namespace conversion {

// Each: 0, or the first failing status (-1 ends the conversion).
int move_sso_agent_ip_to_agent_list(int session, conversion_request *request);
int add_gcm_ipsec_proposals(int session);
int merge_vpn_portal_alias(int session);
int clear_builtin_proposal_life_length(int session);
int set_abs_policy_geo_action_global(int session);
int set_policy_geo_action_global(int session);
int encrypt_snmp_v3_passwords(int session);
int encrypt_ddns_passwords(int session);

// 1 when `member` names an alias and `list` holds an alias-name member of
// the same type naming the same alias (exact); 0 otherwise, also for
// user/address/interface members and missing arguments.
int alias_member_in_list(const Alias_Member_List_Type *list, const Alias_Member_Type *member);

// Removes from `source` every alias-name member naming `portal_name`, then
// appends each member of `portal` that alias_member_in_list does not find
// in it; the number of members removed and appended, or -1 without memory.
int merge_alias_members(const char *portal_name, const Alias_Member_List_Type &portal, Alias_Member_List_Type &source);

}  // namespace conversion

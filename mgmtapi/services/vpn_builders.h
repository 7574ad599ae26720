// Builders and lookups shared by the VPN and policy handlers, hooks and
// validators: the built-in default IKEv2 gateway and its shared IKE action,
// IKE transforms, the auth groups that stand for one user or group, members
// of abstract alias member lists, the defaults of a new abstract policy,
// deletions by name and the lookups of IKE gateways in conflict.
//
// Texts put into records are copies on the binding heap, except the fixed
// texts of the built-in objects. Every XPath is built with kit::xpath, so a
// name holding either quote character selects exactly its object.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"

// Names of the built-in objects.
extern const char *const kDefaultIkev2GatewayName;  // "QV Default IKEv2 Gateway"
extern const char *const kIkev2SharedActionName;    // "ike2_shared_action"

// ---- Built-in IKEv2 objects ---------------------------------------------------

// 0 when the default IKEv2 gateway exists; otherwise adds it (public add at
// the end of the IKE policy list, so validators and hooks see it) and
// answers the encoding's or the add's status. Its pre-shared key is the
// platform's setting, enciphered through the password cipher.
int default_ikev2_gateway_create(int session);

// The stored shared IKE action decoded into `action` (the decoder's status),
// or, when none is stored, `action` initialised and filled with the built-in
// one (0). Writes nothing. -1 without a record.
int ike2_shared_action_get(int session, Ike_Action_Type *action);

// Appends a transform (authentication method 1, lifetime 24 hours) to the
// list: the key length only for encryption 7 and 20, the PRF derived from
// the authentication algorithm. 0, or -1 without a list or when the binding
// heap is exhausted.
int ike_transform_append(Ike_Transform_Type *list, int encryption, int key_length, int dh_group, int auth);

// ---- IKE gateway conflicts -----------------------------------------------------
// Each takes the gateway being written and answers the name of the first
// stored gateway that conflicts with it, after recording a class-1 message;
// nullopt when none does.

// A gateway with dynamic peer ("Any") on another action in main mode with
// fallback to aggressive mode.
std::optional<std::string> ike_gateway_fallback_conflict(int session, const Ike_Policy_Type *policy);
// A gateway on another aggressive-mode action with the same peer identity
// and local interface.
std::optional<std::string> ike_gateway_aggressive_conflict(int session, const Ike_Policy_Type *policy);
// A gateway with dynamic peer on another main-mode action.
std::optional<std::string> ike_gateway_main_dynamic_conflict(int session, const Ike_Policy_Type *policy);

// The stored gateway's vpn-type, or -1 without a name or when none is read.
int ike_policy_vpn_type(int session, const char *name);

// ---- Auth groups and user groups ------------------------------------------------

// Adds (direct add) an auth group holding the one member `name`: kind 1 a
// user, 2 a group of users. 0 when the group exists already; -1 without a
// name or for another kind; else the encoding's or the add's status.
int vpn_auth_group_add(int session, const char *name, int kind);
// Deletes the auth group (direct delete, as a delete operation); 0 without
// a name or when it is absent.
int vpn_auth_group_delete(int session, const char *name);
// Public delete of the auth group and, when that succeeds and the group
// authenticates against the local database, of the user group of the same
// name; the last delete's answer, -1 without a name.
int vpn_groups_delete_by_name(int session, const char *name);
// 0 when the VPN group uses the local database ("L2TP-Users" of the L2TP
// object, "IKEv2-Users" of the IKEv2 mobile VPN group); 1 otherwise.
int vpn_group_uses_local_db(int session, const char *group);
// Public delete of the abstract policy; -1 without a name.
int abs_policy_delete_by_name(int session, const char *name);

// ---- Abstract alias member lists ---------------------------------------------------
// Each appends one member allocated on the binding heap; 0, or -1 without
// list or text or when the heap is exhausted.

// 1 when the list holds an alias-name member equal to `alias`.
int member_list_has_alias(const Abs_Alias_Member_List_Type *list, const char *alias);
// An alias-name member, unless the list holds one of that name already.
int policy_member_list_add(Abs_Alias_Member_List_Type *list, const char *alias);
// A member of user "Any" and host address `address`.
int host_member_list_add(Abs_Alias_Member_List_Type *list, const char *address);
// A member of user "Any" and interface "Any" whose address is a domain name.
int domain_member_list_add(Abs_Alias_Member_List_Type *list, const char *domain);
// The host of a web address as a member: a dotted IPv4 host address (class
// 0 of ipv4_class) is a host member, anything else a domain member.
int web_host_member_list_add(Abs_Alias_Member_List_Type *list, const char *host);
// A member of user (or group) `name`, address "Any" and interface "Any".
int user_member_list_add(Abs_Alias_Member_List_Type *list, const char *name);

// ---- Abstract policies ----------------------------------------------------------

// Fills a new abstract policy with the defaults of a firewall policy that
// allows `service`; the caller fills the addresses. -1 for a missing
// argument.
int abs_policy_defaults_set(Abs_Policy_Type *policy, const char *name, const char *service);

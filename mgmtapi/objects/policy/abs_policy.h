// Abstract policies (/profile/abs-policy-list): the caller's view of one
// firewall rule, stored as a normalised abstract record plus the policy
// entries, aliases, address groups, alarms and NAT rule that enforce it.
// This header holds what the policy handlers, the ordering and the proxy
// handlers use of one another; each group is defined in the file named.
#pragma once

#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"

namespace objects {

// ---- The callbacks of the abstract-object row ------------------------------
// abs_policy_add.cc
int abs_policy_add_cb(int session, const char *xml);
// abs_policy_read.cc
char *abs_policy_get_cb(int session, const char *xpath);
// abs_policy_delete.cc
int abs_policy_delete_cb(int session, const char *xpath);
int abs_policy_update_cb(int session, const char *xpath, const char *xml);

// ---- Built-in policies and services, proxy marks (abs_policy_builtin.cc) ----

// Adds "Quorvane Authentication" when it is missing; 0 or -1.
int auth_policy_add(int session);
// The certificate-portal service and policy, each when missing; 0 or -1.
int cert_portal_add(int session);
// Each of the two alone, when missing; 0 or -1.
int cert_portal_service_add(int session);
int cert_portal_policy_add(int session);
// The PAC-file service and policy when the proxy action's explicit proxy is
// enabled and they are missing; 0 or -1.
int pac_service_policy_add(int session, const char *proxy_name);
// Deletes and re-adds "Any From Kelbryn" so that it takes its place again.
int any_from_policy_rebuild(int session);
// The proxy-referenced mark of a proxy action and of the actions it refers
// to: mark 0 removes it (a policy uses the action), mark 1 writes "false"
// when nothing uses the action any more. 0 or -1.
int proxy_reference_mark(int session, const char *proxy_name, int mark);

// ---- Ordering (policy_sort.cc) -------------------------------------------

// Orders abs-policy-list and policy-list together by score (move_only 0),
// or moves the managed-device policies (move_only 1, mode 0/1/2, anchor).
int policy_sort_all(int session, int move_only, int mode, const char *anchor);
// Where a new stored record belongs under automatic ordering: the name of
// the first policy entry of the abstract policy it sorts before, with that
// abstract policy's name in `anchor_policy`; nullopt for the default place.
std::optional<std::string> abs_policy_auto_position(int session, const Abs_Policy_Type *record,
                                                    std::string *anchor_policy);
// Orders the managed-device branch-office tunnels; 0 or -1.
int ipsec_action_sort_all(int session, int flag);

// ---- Gateway anti-virus switch (proxy_alarms.cc) --------------------------

// Switches the gateway anti-virus scan of the named proxy action; 0 or -1.
int proxy_action_gav_set(int session, const char *proxy_name, int enable);

}  // namespace objects

// The abstract-policy model: how one stored abstract record maps to its
// policy entries, aliases, address groups, alarms and NAT rule, and the
// steps that write them. Used by the add, and by the read, update and
// delete that undo or rebuild what the add made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace objects {

// Values of the enumerations as the records hold them.
enum { TF_TRUE = 0, TF_FALSE = 1 };                                       // true_false
enum { ABS_FIREWALL = 0, ABS_MUVPN = 1 };                                 // type
enum { ACTION_ALLOW = 0, ACTION_BLOCK = 1, ACTION_REJECT = 2, ACTION_PROXY = 3 };  // firewall
enum { NOTIFY_POPUP = 0, NOTIFY_EMAIL = 1 };                              // notification-type
// Entry kinds: one entry, or the two entries of a mobile-VPN policy.
enum { ENTRY_SINGLE = 0, ENTRY_IN = 1, ENTRY_OUT = 2 };

// Names of the built-in objects the policies use.
extern const char *const kUnhandledInternal;  // "Unhandled Internal Packet"
extern const char *const kAuthPolicyName;     // "Quorvane Authentication"
extern const char *const kCertPortalPolicy;   // "Quorvane Certificate Portal"
extern const char *const kAnyMuvpn;           // "Any-MUVPN"
// The sub-list of policy alarms.
extern const char *const kPolicyAlarmsXpath;  // ".../alarm-action-sub-list[alarm-action-type=4]"

inline bool is_true(uint16_t value) { return value == TF_TRUE; }

// The name of a policy's alarm: the policy name, cut so that the name and
// "-py" fit the alarm-name limit, then "-py". Every place that names that
// alarm uses this.
// `kept`: a name the policy's entries already refer to ("" none); `fresh`
// for a policy being written (see derived_alarm_name).
std::string policy_alarm_name(const char *policy_name, const std::string &kept = "", bool fresh = false);
// The name of an entry of the kind.
std::string policy_entry_name(const char *policy_name, int kind);
// The 1-based place among the list's element children of the last item
// whose `name` child is `name`; 0 when there is none. The walk starts at
// the end, where the built-in catch-all items are kept.
int item_position(const char *list_xpath, const std::string &name);
// base.n.ext (base.n without an extension) with the lowest n that no item
// of the list takes, as mgmtapi_get_unique_name answers it, found in one
// walk over the list's items that reads their names in place.
std::optional<std::string> derived_name(const char *list_xpath, const char *base, const char *extension);
// The same within `limit` characters: the base is cut, and the number
// counted for the cut base, when the whole name is longer.
std::optional<std::string> derived_name_within(const char *list_xpath, const char *base, const char *extension,
                                               int limit);
// The same for several extensions of one base, in one walk.
std::vector<std::string> derived_names(const char *list_xpath, const char *base,
                                       const std::vector<const char *> &extensions);
// derived_name_within for several extensions of one base: one walk when
// every name fits, each answer as derived_name_within gives it.
std::vector<std::optional<std::string>> derived_names_within(const char *list_xpath, const char *base,
                                                             const std::vector<const char *> &extensions, int limit);
// True when the stored record wants its policy alarm.
bool policy_alarm_wanted(const Abs_Policy_Type *stored);
// Whether the configuration holds what kPolicyAlarmsXpath selects, found by
// a walk of the few elements on its way.
bool policy_alarms_stored();

// Builds the stored record from the decoded one and writes every concrete
// object but the entries and the policy alarm; 0 or -1 (reason recorded).
int abs_policy_transfer(int session, const Abs_Policy_Type *decoded, Abs_Policy_Type *stored);
// Builds one entry of the kind, names it in the stored record, creates or
// updates the policy alarm and writes the entry (before `insert_xpath` when
// given); 0 or -1.
int abs_policy_to_policy(int session, Abs_Policy_Type *stored, const kit::built_xpath *insert_xpath, int kind,
                         const char *anchor_policy);

// The policy alarm step: creates, updates or leaves the "-py" alarm.
int add_update_alarm_action(int session, const Abs_Policy_Type *stored, const std::string &name);
int policy_alarm_defaults(Alarm_Action_Type *alarm, const std::string &name);
void policy_alarm_block_apply(Alarm_Action_Type *alarm, const Abs_Policy_Type *stored);
void policy_alarm_notify_apply(Alarm_Action_Type *alarm, const Abs_Policy_Type *stored);

// Appends the connection alarm to the policy-alarm sub-list; 0 or -1.
int connection_alarm_add(int session, const std::string &name, const Abs_Alarm_Type *alarm);
// Writes the destination NAT rule; 0 or -1.
int policy_dnat_add(int session, const std::string &name, const char *address);
// Writes an alias (and its address groups) from abstract members; 0 or -1.
int abs_policy_members_alias_add(int session, const char *policy_name, const std::string &alias,
                                 const Abs_Alias_Member_List_Type *members, int property);
// Writes a derived address group with its members at the end of the group
// list through the public add; an encoding failure is recorded with
// `encode_error_class`. 0 or -1.
int address_group_write(int session, const std::string &name, const std::vector<Addr_Group_Member_Type_member *> &members,
                        int property, int encode_error_class);
// Writes the alias of a mobile-VPN policy side (0 source, 1 destination).
int abs_policy_muvpn_alias_add(int session, const std::string &alias, const Abs_Policy_Type *decoded,
                               const Abs_Policy_Type *stored, int direction);

// Removes "Any-External" from the sources of the authentication policy
// where it is not the only member; 0 or a decoding status.
int auth_policy_remove_any_external(int session);

}  // namespace objects

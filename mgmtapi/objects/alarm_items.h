// Alarm actions written one at a time: every handler that keeps alarm
// actions (policies, proxies, blocked sites and ports, DoS prevention)
// adds, replaces and removes them as items of their sub-list's `alarms`,
// through the public writes of one item, so that a write validates and logs
// the alarm it changes and nothing else of the sub-list.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace objects {

// Sub-list kinds (alarm-action-type).
enum alarm_kind { ALARMS_DOS = 2, ALARMS_POLICY = 4, ALARMS_PROXY = 6, ALARMS_BLOCKED_SITES = 8 };
// Alarm-action names are names of the alarm list: 47 characters at most.
enum { ALARM_NAME_MAX = 47 };

// The stored alarm action of that name in a sub-list of the kind (any
// kind for 0), or nullptr.
xmlNodePtr alarm_item_node(int kind, const std::string &name);
// Calls `visit(alarm)` on the first alarm action of that name in each
// `alarms` of the first sub-list (in document order) holding one.
void alarm_items_first_of_each(const std::string &name, void (*visit)(xmlNodePtr alarm, void *data), void *data);
// Replaces the stored alarm action `node` by the record (the public update
// of that one item); -1 when the node is not an alarm action of the list.
int alarm_node_update(int session, xmlNodePtr node, const Alarm_Action_Type &alarm);
// The kind of the first sub-list holding an alarm action of that name, or 0.
int alarm_item_kind(const std::string &name);
// The XPath of that alarm action in a sub-list of the kind (any kind for 0).
kit::built_xpath alarm_item_xpath(int kind, const std::string &name);
// True when the first sub-list of the kind has an `alarms` element.
bool alarm_sub_list_has_alarms(int kind);

// Adds the record as the last alarm action of the first `alarms` (the last
// one with `last_run`) of the first sub-list of the kind; -1 (with a
// reason) when there is none.
int alarm_item_add(int session, int kind, const Alarm_Action_Type &alarm, bool last_run = false);
// Replaces the stored alarm action of the record's name (in a sub-list of
// the kind) by the record, or adds it when none is stored.
int alarm_item_put(int session, int kind, const Alarm_Action_Type &alarm);
// Removes the alarm actions of that name from the sub-lists of the kind (any
// kind for 0); 0 when none is stored.
int alarm_item_remove(int session, int kind, const std::string &name);

// The stored alarm action of that name decoded; nullopt when none is
// stored, a status when it does not decode.
int alarm_item_read(int kind, const std::string &name, Alarm_Action_Type *out, bool *found);

// The remote action an abstract alarm can show for a stored one (1 or 3;
// a stored 4, which the abstract form cannot hold, is shown as 1), and the
// one to store for what a caller wrote back: a value that only says what
// the read showed keeps the stored one.
int abstract_action_type(int stored);
int stored_action_type(int written, int stored);

// "<base>.<n>" with the lowest n no stored alarm action has, cut to the
// alarm-name limit; nullopt when no name can be made.
std::optional<std::string> unique_alarm_name(const std::string &base);

// The name of an alarm action an object derives from its own name, one
// rule for add, update, read and delete: the owner's name and "-<suffix>"
// when it fits the alarm-name limit. Else the name is cut to fit; `kept`
// (may be empty), a name the owner already refers to, is kept when it is
// one this rule gives the owner for any of `suffixes` (the whole set the
// owner derives), so that an update or a delete finds the owner's own
// alarm. Without one, a `fresh` name (an add) is the cut name when no alarm
// action of the set has it, else the name cut to leave room for
// ".<n>-<suffix>" with the lowest such n; a name asked for an existing
// owner that refers to none is the cut name. nullopt when no name can be
// made.
std::optional<std::string> derived_alarm_name(const std::string &owner, const char *suffix,
                                              const std::vector<const char *> &suffixes, const std::string &kept,
                                              bool fresh);
// The stem (everything before "-<suffix>") of a derived alarm name the
// owner may have: "" when `alarm` is none of the owner's names.
std::string derived_alarm_stem(const std::string &owner, const std::string &alarm, const char *suffix);

}  // namespace objects

#include "mgmtapi/objects/system/blocked_sites.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_blocked_ip_list.h"
#include "mgmtapi/bindings/abs_blocked_ports.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/misc_global_setting.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"

namespace objects {

namespace {

const char *const kSites = "/profile/system-parameters/blocked-ip-list";
const char *const kExceptions = "/profile/system-parameters/blocked-ip-exception-list";
const char *const kGlobalSettings = "/profile/system-parameters/misc-global-setting";
const char *const kDurationText = "/profile/system-parameters/misc-global-setting/auto-blocked-duration/text()";
const char *const kAlarmList = "/profile/alarm-action-list";
// The first alarm action of a name, in whichever sub-list it stands.
const char *const kAlarmAnywhere = "(/profile/alarm-action-list/alarm-action-sub-list/alarms/alarm-action[name={}])[1]";
// The sub-lists written here; the first of a kind when a kind repeats.
const char *const kSiteSubList = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=8][1]";
const char *const kPolicySubList = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4][1]";
const char *const kPortsAlarms =
    "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/alarm-action[name='Blocked Ports']";
const char *const kPortsAlarm =
    "(/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/alarm-action[name='Blocked "
    "Ports'])[1]";
const char *const kSiteAlarmName = "Block-Site-Notif";

// Alarm actions whose blocking interval follows the blocking duration, in
// the order they are set.
const char *const kIntervalAlarms[] = {"port_scan_dos", "ip_scan_dos", "Policy", "Unhandled External Packet-py"};

int fail(int session, int error_class, const char *text) {
    kit::error(session, error_class, "%s", text);
    return -1;
}

// Calls `visit` on each item of a generated list until it answers true.
template <typename T, typename Visit>
bool any_item(const mgmt_list &list, Visit visit) {
    for (mgmt_list_node *node = list.head; node != nullptr; node = node->next)
        if (visit(*static_cast<T *>(node->data))) return true;
    return false;
}

bool named(const Alarm_Action_Type &action, const char *name) {
    return action.name.text != nullptr && std::strcmp(action.name.text, name) == 0;
}

// ---- The abstract alarm and an alarm action --------------------------------

void alarm_to_abstract(const Alarm_Action_Type &from, Abs_Alarm_Type &to, bool block_ip_always) {
    to.trap_enable = from.trap_enable;
    to.remote_enable = from.remote_enable;
    to.action_type = from.remote_action.action_type;
    to.launch_interval = from.launch_interval;
    to.repeat_count = from.repeat_count;
    to.presence &= ~(ABS_ALARM_TYPE_HAS_LOG_RATE | ABS_ALARM_TYPE_HAS_BLOCK_IP_ENABLE);
    if (from.presence & ALARM_ACTION_TYPE_HAS_LOG_RATE) {
        to.log_rate = from.log_rate;
        to.presence |= ABS_ALARM_TYPE_HAS_LOG_RATE;
    }
    if ((from.presence & ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE) || block_ip_always) {
        to.block_ip_enable = (from.presence & ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE) ? from.block_ip_enable : 0;
        to.presence |= ABS_ALARM_TYPE_HAS_BLOCK_IP_ENABLE;
    }
}

void abstract_to_alarm(const Abs_Alarm_Type &from, Alarm_Action_Type &to) {
    to.trap_enable = from.trap_enable;
    to.remote_enable = from.remote_enable;
    to.remote_action.action_type = from.action_type;
    to.launch_interval = from.launch_interval;
    to.repeat_count = from.repeat_count;
    to.presence &= ~(ALARM_ACTION_TYPE_HAS_LOG_RATE | ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE);
    if (from.presence & ABS_ALARM_TYPE_HAS_LOG_RATE) {
        to.log_rate = from.log_rate;
        to.presence |= ALARM_ACTION_TYPE_HAS_LOG_RATE;
    }
    if (from.presence & ABS_ALARM_TYPE_HAS_BLOCK_IP_ENABLE) {
        to.block_ip_enable = from.block_ip_enable;
        to.presence |= ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE;
    }
}

// The first alarm action of a name as the abstract alarm; nullopt when there
// is none, false after a message when it cannot be read.
std::optional<bool> alarm_read(int session, const char *name, Abs_Alarm_Type &to, bool block_ip_always) {
    std::optional<std::string> text = kit::get(session, kit::xpath(kAlarmAnywhere, name));
    if (!text) return std::nullopt;
    kit::record<Alarm_Action_Type> action(KIT_BINDING(alarm_action), "alarm-action");
    if (action.decode(*text) != 0) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(alarm_action)");
        return false;
    }
    alarm_to_abstract(*action.get(), to, block_ip_always);
    return true;
}

// ---- The blocking duration -------------------------------------------------------

// A stored number; nullopt for anything else.
std::optional<uint32_t> stored_number(const std::string &text) {
    const char *begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
    if (*begin < '0' || *begin > '9') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(begin, &end, 10);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// In each sub-list, every alarms element's first alarm action of the name;
// the walk ends with the first sub-list where one matched.
void interval_set(Alarm_Action_List_Type &list, const char *name, uint32_t duration) {
    any_item<Alarm_Action_List_Type_alarm_action_sub_list>(
        list._elemList, [&](Alarm_Action_List_Type_alarm_action_sub_list &sub) {
            bool matched = false;
            any_item<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(
                sub.alarms, [&](Alarm_Action_List_Type_alarm_action_sub_list_alarms &alarms) {
                    any_item<Alarm_Action_Type>(alarms._elemList, [&](Alarm_Action_Type &action) {
                        if (!named(action, name)) return false;
                        action.block_ip_interval = duration;
                        action.presence |= ALARM_ACTION_TYPE_HAS_BLOCK_IP_INTERVAL;
                        matched = true;
                        return true;
                    });
                    return false;
                });
            return matched;
        });
}

// The blocking interval of the four alarm actions, in one write of the list.
int intervals_set(int session, uint32_t duration) {
    std::string first_failed = std::string("failed to update block ip interval ") + kIntervalAlarms[0];
    std::optional<std::string> text = kit::get_direct(session, std::string(kAlarmList));
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "failed to get alarm action xpath:%s", kAlarmList);
        return fail(session, kit::ERR_GENERAL, first_failed.c_str());
    }
    kit::record<Alarm_Action_List_Type> list(KIT_BINDING(alarm_action_list), "alarm-action-list");
    if (list.decode(*text) != 0) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(alarm_action_sub_list)");
        return fail(session, kit::ERR_GENERAL, first_failed.c_str());
    }
    for (const char *name : kIntervalAlarms) interval_set(*list.get(), name, duration);
    std::optional<std::string> xml = list.encode();
    if (!xml) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string (alarm_action_list)");
        return fail(session, kit::ERR_GENERAL, first_failed.c_str());
    }
    if (kit::update_direct(session, kAlarmList, *xml) != 0) {
        fail(session, kit::ERR_GENERAL, "failed to update alarm_action");
        return fail(session, kit::ERR_GENERAL, first_failed.c_str());
    }
    return 0;
}

// The duration in the global settings and the four alarm actions; nothing
// when the global settings are missing or already hold it.
int duration_set(int session, uint32_t duration) {
    std::optional<std::string> text = kit::get_direct(session, std::string(kGlobalSettings));
    if (!text) return 0;
    kit::record<Misc_Global_Setting_Type> settings(KIT_BINDING(misc_global_setting), "misc-global-setting");
    if (settings.decode(*text) != 0)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(misc_setting)");
    if ((settings->presence & MISC_GLOBAL_SETTING_TYPE_HAS_AUTO_BLOCKED_DURATION) &&
        settings->auto_blocked_duration == duration) return 0;
    settings->auto_blocked_duration = duration;
    settings->presence |= MISC_GLOBAL_SETTING_TYPE_HAS_AUTO_BLOCKED_DURATION;
    std::optional<std::string> xml = settings.encode();
    if (!xml) return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string (misc_setting)");
    if (kit::update_direct(session, kGlobalSettings, *xml) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update misc_setting");
    return intervals_set(session, duration);
}

// ---- The alarms written --------------------------------------------------------

using sub_list_record = kit::record<Alarm_Action_List_Type_alarm_action_sub_list>;

// The sub-list stored at `xpath`; false after a message.
bool sub_list_read(int session, const char *xpath, sub_list_record &sub) {
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "failed to get alarm action xpath:%s", xpath);
        return false;
    }
    if (sub.decode(*text) != 0) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(alarm_action_sub_list)");
        return false;
    }
    return true;
}

// Writes the sub-list back at `xpath`; 0 or -1 after a message.
int sub_list_write(int session, const char *xpath, const sub_list_record &sub) {
    std::optional<std::string> xml = sub.encode();
    if (!xml)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string (alarm_action_sub_list)");
    if (kit::update_direct(session, xpath, *xml) != 0) return fail(session, kit::ERR_GENERAL, "failed to update alarm_action");
    return 0;
}

// "Block-Site-Notif" of sub-list 8 takes the abstract alarm.
int site_alarm_write(int session, const Abs_Alarm_Type &alarm) {
    sub_list_record sub(KIT_BINDING(alarm_action_sub_list), "alarm-action-sub-list");
    if (!sub_list_read(session, kSiteSubList, sub)) return -1;
    bool found = false;
    any_item<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(
        sub->alarms, [&](Alarm_Action_List_Type_alarm_action_sub_list_alarms &alarms) {
            any_item<Alarm_Action_Type>(alarms._elemList, [&](Alarm_Action_Type &action) {
                if (!named(action, kSiteAlarmName)) return false;
                abstract_to_alarm(alarm, action);
                found = true;
                return true;
            });
            return false;
        });
    // Settings that no alarm action would keep are refused, not dropped.
    if (!found) return fail(session, kit::ERR_GENERAL, "alarm action Block-Site-Notif doesn't exist in alarm sub-list 8");
    return sub_list_write(session, kSiteSubList, sub);
}

// Appends an alarm action to the first alarms element of the first policy
// alarm sub-list.
int policy_alarm_append(int session, Alarm_Action_Type *action) {
    sub_list_record sub(KIT_BINDING(alarm_action_sub_list), "alarm-action-sub-list");
    if (!sub_list_read(session, kPolicySubList, sub)) return -1;
    if (sub->alarms.head == nullptr) return fail(session, kit::ERR_GENERAL, "alarm sub-list 4 has no alarms element");
    auto *alarms = static_cast<Alarm_Action_List_Type_alarm_action_sub_list_alarms *>(sub->alarms.head->data);
    if (kit::list_append(alarm_action_alarms_append, alarms, action) <= 0)
        return fail(session, kit::ERR_NOMEM, "no memory for the alarm action");
    return sub_list_write(session, kPolicySubList, sub);
}

}  // namespace

// ---- Blocked sites -------------------------------------------------------------

char *abs_blocked_ip_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        fail(session, kit::ERR_GENERAL, "The xpath is NULL");
        return nullptr;
    }
    kit::record<abs_blocked_ip_list> answer(KIT_BINDING(abs_blocked_ip_list), "abs-blocked-ip-list");
    if (!answer.valid()) return nullptr;

    std::optional<std::string> sites = kit::get(session, std::string(kSites));
    if (!sites) {
        kit::error(session, kit::ERR_GENERAL, "Fail to get xml string xpath:%s", kSites);
        fail(session, kit::ERR_GENERAL, "failed to get blocked_ip_list");
        return nullptr;
    }
    if (kit::record_decode_into(&answer->blocked_ip_list, KIT_BINDING(blocked_ip_list), "blocked-ip-list", *sites) !=
        0) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(blocked_ip_list)");
        fail(session, kit::ERR_GENERAL, "failed to get blocked_ip_list");
        return nullptr;
    }

    if (std::optional<std::string> exceptions = kit::get(session, std::string(kExceptions))) {
        if (kit::record_decode_into(&answer->blocked_ip_exception_list, KIT_BINDING(blocked_ip_exception_list),
                                    "blocked-ip-exception-list", *exceptions) != 0) {
            fail(session, kit::ERR_HANDLER_RECORD,
                 "failed to convert xml string to C structure(blocked_ip_exception_list)");
            fail(session, kit::ERR_GENERAL, "failed to get allow_ip_list");
            return nullptr;
        }
        answer->presence |= ABS_BLOCKED_IP_LIST_HAS_BLOCKED_IP_EXCEPTION_LIST;
    }

    if (std::optional<std::string> text = kit::get(session, std::string(kDurationText))) {
        if (std::optional<uint32_t> duration = stored_number(*text)) {
            answer->auto_blocked_duration = *duration;
            answer->presence |= ABS_BLOCKED_IP_LIST_HAS_AUTO_BLOCKED_DURATION;
        }
    }

    std::optional<bool> alarm = alarm_read(session, kSiteAlarmName, answer->abs_alarm, true);
    if (alarm && !*alarm) {
        fail(session, kit::ERR_GENERAL, "failed to get alarm action");
        return nullptr;
    }
    if (alarm) answer->presence |= ABS_BLOCKED_IP_LIST_HAS_ABS_ALARM;

    std::optional<std::string> xml = answer.encode();
    if (!xml) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(abs_blocked_ip)");
        return nullptr;
    }
    return text_dup(*xml);
}

int abs_blocked_ip_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    const std::string concrete = without_abs(xpath);
    kit::record<abs_blocked_ip_list> abs(KIT_BINDING(abs_blocked_ip_list), "abs-blocked-ip-list");
    if (abs.decode(xml) != 0)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs_blocked_ip)");

    std::optional<std::string> sites =
        kit::encode_record(&abs->blocked_ip_list, KIT_BINDING(blocked_ip_list), "blocked-ip-list");
    if (!sites) return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(blocked_ip)");
    if (kit::update(session, concrete, *sites) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update blocked_ip list");

    if (abs->presence & ABS_BLOCKED_IP_LIST_HAS_BLOCKED_IP_EXCEPTION_LIST) {
        std::optional<std::string> exceptions = kit::encode_record(
            &abs->blocked_ip_exception_list, KIT_BINDING(blocked_ip_exception_list), "blocked-ip-exception-list");
        if (!exceptions)
            return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(blocked_ip)");
        if (kit::update(session, std::string(kExceptions), *exceptions) != 0)
            return fail(session, kit::ERR_GENERAL, "failed to update blocked_execption_ip list");
    }
    if ((abs->presence & ABS_BLOCKED_IP_LIST_HAS_AUTO_BLOCKED_DURATION) &&
        duration_set(session, abs->auto_blocked_duration) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update block duration");
    if ((abs->presence & ABS_BLOCKED_IP_LIST_HAS_ABS_ALARM) && site_alarm_write(session, abs->abs_alarm) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update alarm action");
    return 0;
}

// ---- Blocked ports ---------------------------------------------------------------

char *abs_blocked_ports_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> text = kit::get(session, without_abs(xpath));
    if (!text) return nullptr;
    kit::record<abs_blocked_ports> answer(KIT_BINDING(abs_blocked_ports), "abs-blocked-ports");
    if (!answer.valid()) return nullptr;
    if (kit::record_decode_into(&answer->blocked_ports, KIT_BINDING(blocked_ports), "blocked-ports", *text) != 0) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(blocked_ports)");
        return nullptr;
    }
    std::optional<bool> alarm = alarm_read(session, text_of(answer->blocked_ports.alarm), answer->abs_alarm, false);
    if (!alarm || !*alarm) return nullptr;
    std::optional<std::string> xml = answer.encode();
    if (!xml) {
        fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(abs_blocked_ports)");
        return nullptr;
    }
    return text_dup(*xml);
}

int abs_blocked_ports_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    kit::record<abs_blocked_ports> abs(KIT_BINDING(abs_blocked_ports), "abs-blocked-ports");
    if (abs.decode(xml) != 0)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs_blocked_ports)");
    std::optional<std::string> ports = kit::encode_record(&abs->blocked_ports, KIT_BINDING(blocked_ports), "blocked-ports");
    if (!ports)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(blocked_ports)");
    if (kit::update(session, without_abs(xpath), *ports) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update blocked_ports");

    std::optional<std::string> text = kit::get(session, std::string(kPortsAlarm));
    if (!text) return fail(session, kit::ERR_GENERAL, "failed to get alarm action Blocked Ports");
    kit::record<Alarm_Action_Type> action(KIT_BINDING(alarm_action), "alarm-action");
    if (action.decode(*text) != 0)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(alarm_action)");
    abstract_to_alarm(abs->abs_alarm, *action.get());
    // The changed alarm action goes to the end of the sub-list's first alarms.
    if (kit::remove_direct(session, std::string(kPortsAlarms)) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to delete alarm action Blocked Ports");
    return policy_alarm_append(session, action.get());
}

}  // namespace objects

KIT_REGISTER(blocked_ports_row, kit::register_object({"/profile/system-parameters/abs-blocked-ports", nullptr,
                                                      objects::abs_blocked_ports_get_cb, nullptr,
                                                      objects::abs_blocked_ports_update_cb, nullptr}))
KIT_REGISTER(blocked_sites_row, kit::register_object({"/profile/system-parameters/abs-blocked-ip-list", nullptr,
                                                      objects::abs_blocked_ip_get_cb, nullptr,
                                                      objects::abs_blocked_ip_update_cb, nullptr}))

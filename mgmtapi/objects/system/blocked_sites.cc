#include "mgmtapi/objects/system/blocked_sites.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_blocked_ip_list.h"
#include "mgmtapi/bindings/abs_blocked_ports.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/misc_global_setting.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/alarm_items.h"

namespace objects {

namespace {

const char *const kSites = "/profile/system-parameters/blocked-ip-list";
const char *const kExceptions = "/profile/system-parameters/blocked-ip-exception-list";
const char *const kGlobalSettings = "/profile/system-parameters/misc-global-setting";
const char *const kDurationText = "/profile/system-parameters/misc-global-setting/auto-blocked-duration/text()";
const char *const kPortsAlarm = "Blocked Ports";
const char *const kSiteAlarmName = "Block-Site-Notif";

// Alarm actions whose blocking interval follows the blocking duration, in
// the order they are set.
const char *const kIntervalAlarms[] = {"port_scan_dos", "ip_scan_dos", "Policy", "Unhandled External Packet-py"};

int fail(int session, int error_class, const char *text) {
    kit::error(session, error_class, "%s", text);
    return -1;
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
    kit::record<Alarm_Action_Type> action(KIT_BINDING(alarm_action), "alarm-action");
    bool found = false;
    int status = action.valid() ? alarm_item_read(0, name, action.get(), &found) : -1;
    if (status == 0 && !found) return std::nullopt;
    if (status != 0) {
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

// The blocking interval of the four alarm actions: in the first sub-list
// where a name stands, the first of that name in each alarms element, each
// written as the item it is.
int intervals_set(int session, uint32_t duration) {
    if (!kit::exists(session, std::string("/profile/alarm-action-list"))) {
        kit::error(session, kit::ERR_GENERAL, "failed to get alarm action xpath:%s", "/profile/alarm-action-list");
        return fail(session, kit::ERR_GENERAL, (std::string("failed to update block ip interval ") + kIntervalAlarms[0]).c_str());
    }
    for (const char *name : kIntervalAlarms) {
        std::vector<xmlNodePtr> nodes;
        alarm_items_first_of_each(name, [](xmlNodePtr node, void *out) { static_cast<std::vector<xmlNodePtr> *>(out)->push_back(node); },
                                  &nodes);
        for (xmlNodePtr node : nodes) {
            const std::string failed = std::string("failed to update block ip interval ") + name;
            kit::record<Alarm_Action_Type> action(KIT_BINDING(alarm_action), "alarm-action");
            if (!action.valid() || action.decode(node) != 0) {
                fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(alarm_action)");
                return fail(session, kit::ERR_GENERAL, failed.c_str());
            }
            if ((action->presence & ALARM_ACTION_TYPE_HAS_BLOCK_IP_INTERVAL) && action->block_ip_interval == duration) continue;
            action->block_ip_interval = duration;
            action->presence |= ALARM_ACTION_TYPE_HAS_BLOCK_IP_INTERVAL;
            if (alarm_node_update(session, node, *action.get()) != 0) {
                fail(session, kit::ERR_GENERAL, "failed to update alarm_action");
                return fail(session, kit::ERR_GENERAL, failed.c_str());
            }
        }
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
    if ((settings->presence & MISC_GLOBAL_SETTING_TYPE_HAS_AUTO_BLOCKED_DURATION) && settings->auto_blocked_duration == duration) return 0;
    settings->auto_blocked_duration = duration;
    settings->presence |= MISC_GLOBAL_SETTING_TYPE_HAS_AUTO_BLOCKED_DURATION;
    std::optional<std::string> xml = settings.encode();
    if (!xml) return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string (misc_setting)");
    if (kit::update_direct(session, kGlobalSettings, *xml) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update misc_setting");
    return intervals_set(session, duration);
}

// ---- The alarms written --------------------------------------------------------

// "Block-Site-Notif" of sub-list 8 takes the abstract alarm.
int site_alarm_write(int session, const Abs_Alarm_Type &alarm) {
    kit::record<Alarm_Action_Type> action(KIT_BINDING(alarm_action), "alarm-action");
    bool found = false;
    if (!action.valid() || alarm_item_read(ALARMS_BLOCKED_SITES, kSiteAlarmName, action.get(), &found) != 0)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(alarm_action)");
    // Settings that no alarm action would keep are refused, not dropped.
    if (!found) return fail(session, kit::ERR_GENERAL, "alarm action Block-Site-Notif doesn't exist in alarm sub-list 8");
    abstract_to_alarm(alarm, *action.get());
    if (alarm_item_put(session, ALARMS_BLOCKED_SITES, *action.get()) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update alarm_action");
    return 0;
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
    if ((abs->presence & ABS_BLOCKED_IP_LIST_HAS_AUTO_BLOCKED_DURATION) && duration_set(session, abs->auto_blocked_duration) != 0)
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
    std::optional<std::string> ports =
        kit::encode_record(&abs->blocked_ports, KIT_BINDING(blocked_ports), "blocked-ports");
    if (!ports)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(blocked_ports)");
    if (kit::update(session, without_abs(xpath), *ports) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to update blocked_ports");

    kit::record<Alarm_Action_Type> action(KIT_BINDING(alarm_action), "alarm-action");
    bool found = false;
    int status = action.valid() ? alarm_item_read(ALARMS_POLICY, kPortsAlarm, action.get(), &found) : -1;
    if (status == 0 && !found) return fail(session, kit::ERR_GENERAL, "failed to get alarm action Blocked Ports");
    if (status != 0)
        return fail(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(alarm_action)");
    abstract_to_alarm(abs->abs_alarm, *action.get());
    // The changed alarm action goes to the end of the sub-list's first alarms.
    if (alarm_item_remove(session, ALARMS_POLICY, kPortsAlarm) != 0)
        return fail(session, kit::ERR_GENERAL, "failed to delete alarm action Blocked Ports");
    if (alarm_item_add(session, ALARMS_POLICY, *action.get()) != 0)
        return fail(session, kit::ERR_GENERAL, "alarm sub-list 4 has no alarms element");
    return 0;
}

}  // namespace objects

KIT_REGISTER(blocked_ports_row, kit::register_object({"/profile/system-parameters/abs-blocked-ports", nullptr,
                                                      objects::abs_blocked_ports_get_cb, nullptr,
                                                      objects::abs_blocked_ports_update_cb, nullptr}))
KIT_REGISTER(blocked_sites_row, kit::register_object({"/profile/system-parameters/abs-blocked-ip-list", nullptr,
                                                      objects::abs_blocked_ip_get_cb, nullptr,
                                                      objects::abs_blocked_ip_update_cb, nullptr}))

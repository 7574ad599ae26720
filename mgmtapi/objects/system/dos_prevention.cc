#include "mgmtapi/objects/system/dos_prevention.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_dos_prevention.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/misc_global_setting.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/alarm_items.h"

namespace {

using kit::items;
using kit::set_copy;
using kit::text_of;

const char *const kRowKey = "/profile/system-parameters/abs-dos-prevention";
const char *const kGlobal = "/profile/system-parameters/misc-global-setting";
const char *const kExternal = "Unhandled External Packet";
const char *const kInternal = "Unhandled Internal Packet";
const char *const kExternalAlarm = "Unhandled External Packet-py";
const char *const kDosAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=2]";
const char *const kPolicyAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]";
const char *const kPhysicalInterfaces = "/profile/interface-list/interface[if-item-list/item/physical-if]";

enum { DOS_ALARMS = 2, POLICY_ALARMS = 4 };
// The port zone (if-property) whose anti-spoofing is mode 1.
enum { ZONE_MODE_ONE = 2 };
enum { DEFAULT_BLOCK_SECONDS = 1200 };

int failed(int session, int error_class, const char *text) {
    kit::error(session, error_class, "%s", text);
    return -1;
}

uint16_t enum_value(int (*from_text)(const char *, int, uint16_t *), const char *text) {
    uint16_t value = 0;
    from_text(text, -1, &value);
    return value;
}

kit::built_xpath policy_xpath(const char *name) {
    return kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name);
}

// ---- Reading ------------------------------------------------------------------

// The DoS alarm actions as abstract alarms; false when sub-list 2 holds none.
bool alarms_read(int session, Abs_Alarm_List_Type *list) {
    xmlNodePtr stored = kit::first_node(kit::built_xpath(kDosAlarms));
    kit::record<Alarm_Action_List_Type_alarm_action_sub_list> sub(KIT_BINDING(alarm_action_sub_list),
                                                                  "alarm-action-sub-list");
    if (stored == nullptr || !sub.valid() || sub.decode(stored) != 0) return false;
    int found = 0;
    for (const auto *alarms : items<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(sub->alarms)) {
        for (const Alarm_Action_Type *action : items<Alarm_Action_Type>(alarms->_elemList)) {
            ++found;
            auto *alarm = kit::item_new<Abs_Alarm_Type>(Abs_Alarm_Type_init);
            if (alarm == nullptr) {
                failed(session, kit::ERR_NOMEM, "allocate memory failed");
                return false;
            }
            if (!set_copy(alarm->name, text_of(action->name))) return false;
            alarm->trap_enable = action->trap_enable;
            alarm->remote_enable = action->remote_enable;
            // A stored remote action the abstract alarm cannot hold (4).
            alarm->action_type = objects::abstract_action_type(action->remote_action.action_type);
            alarm->launch_interval = action->launch_interval;
            alarm->repeat_count = action->repeat_count;
            alarm->block_ip_enable = action->block_ip_enable;
            alarm->presence |= ABS_ALARM_TYPE_HAS_NAME | ABS_ALARM_TYPE_HAS_BLOCK_IP_ENABLE;
            if (action->presence & ALARM_ACTION_TYPE_HAS_LOG_RATE) {
                alarm->log_rate = action->log_rate;
                alarm->presence |= ABS_ALARM_TYPE_HAS_LOG_RATE;
            }
            if (kit::item_append(Abs_Alarm_List_Type_append, list, alarm) <= 0) return false;
        }
    }
    return found > 0;
}

// ---- Writing ------------------------------------------------------------------

// One unhandled-packet policy through the public read and update, so that
// its concrete objects follow.
int policy_write(int session, const char *name, const Abs_Dos_Prevention_Type *dos, bool external) {
    kit::built_xpath xpath = policy_xpath(name);
    std::optional<std::string> stored = kit::get(session, xpath);
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!stored || !policy.valid() || policy.decode(*stored) != 0) return -1;
    policy->firewall = enum_value(abs_policy_firewall_from_text, dos->send_error_to_client != 0 ? "Reject" : "Block");
    if (external)
        policy->settings.auto_block_enabled =
            enum_value(true_false_from_text, dos->auto_block_enabled != 0 ? "true" : "false");
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    return kit::update(session, xpath, *xml);
}

// The policy alarm of the external policy, made when it is missing.
int external_alarm_ensure(int session) {
    if (kit::exists(session, kit::xpath("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/"
                                        "alarm-action[name={}]",
                                        kExternalAlarm)))
        return 0;
    // Where the policy alarms have an alarms element the action is added as
    // one item; else the sub-list is written with it.
    const bool as_item = objects::alarm_sub_list_has_alarms(POLICY_ALARMS);
    kit::record<Alarm_Action_List_Type_alarm_action_sub_list> sub(KIT_BINDING(alarm_action_sub_list),
                                                                  "alarm-action-sub-list");
    if (!sub.valid()) return -1;
    xmlNodePtr stored = as_item ? nullptr : kit::first_node(kit::built_xpath(kPolicyAlarms));
    if (stored != nullptr) {
        if (sub.decode(stored) != 0) return -1;
    } else {
        sub->alarm_action_type = POLICY_ALARMS;
    }

    auto *action = kit::item_new<Alarm_Action_Type>(alarm_action_init);
    if (action == nullptr || !set_copy(action->name, kExternalAlarm) || !set_copy(action->email_addr, "") ||
        !set_copy(action->email_subject, "") || !set_copy(action->email_from, ""))
        return -1;
    action->property = 0;
    action->enable = 1;
    action->severity = 7;
    action->trap_enable = 0;
    action->block_ip_enable = 1;
    action->block_ip_interval = DEFAULT_BLOCK_SECONDS;
    if (std::optional<std::string> duration =
            kit::get_direct(session, std::string(kGlobal) + "/auto-blocked-duration/text()")) {
        char *end = nullptr;
        unsigned long seconds = std::strtoul(duration->c_str(), &end, 10);
        if (end != duration->c_str() && seconds <= UINT32_MAX)
            action->block_ip_interval = static_cast<uint32_t>(seconds);
    }
    action->block_ip_violation = 1;
    action->remote_enable = 0;
    action->remote_action.action_type = 1;
    action->launch_interval = 900;
    action->repeat_count = 10;
    action->presence |= ALARM_ACTION_TYPE_HAS_PROPERTY | ALARM_ACTION_TYPE_HAS_SEVERITY |
        ALARM_ACTION_TYPE_HAS_EMAIL_ADDR | ALARM_ACTION_TYPE_HAS_EMAIL_SUBJECT |
                        ALARM_ACTION_TYPE_HAS_EMAIL_FROM | ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE |
                            ALARM_ACTION_TYPE_HAS_BLOCK_IP_INTERVAL |
                        ALARM_ACTION_TYPE_HAS_BLOCK_IP_VIOLATION;
    if (as_item) return objects::alarm_item_add(session, POLICY_ALARMS, *action);

    // A sub-list without an alarms element gets one for the new action.
    auto *alarms = sub->alarms.head != nullptr
                       ? static_cast<Alarm_Action_List_Type_alarm_action_sub_list_alarms *>(sub->alarms.head->data)
                       : nullptr;
    if (alarms == nullptr) {
        alarms = kit::item_new<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(alarm_action_alarms_init);
        if (alarms == nullptr || kit::item_append(alarm_action_alarms_append, &sub->alarms, alarms) <= 0) return -1;
    }
    if (kit::item_append(alarm_action_alarms_append, alarms, action) <= 0) return -1;
    std::optional<std::string> xml = sub.encode();
    if (!xml) return -1;
    return kit::update_or_add(session, kPolicyAlarms, *xml);
}

// Sub-list 2 becomes exactly the stored alarm actions the abstract list
// names, in its order, each carrying the abstract alarm's settings.
int alarms_write(int session, const Abs_Alarm_List_Type *list) {
    if (list->_elemList.count == 0) return -1;
    kit::record<Alarm_Action_List_Type_alarm_action_sub_list> sub(KIT_BINDING(alarm_action_sub_list),
                                                                  "alarm-action-sub-list");
    if (!sub.valid()) return -1;
    sub->alarm_action_type = DOS_ALARMS;
    auto *alarms = kit::item_new<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(alarm_action_alarms_init);
    if (alarms == nullptr || kit::item_append(alarm_action_alarms_append, &sub->alarms, alarms) <= 0) return -1;

    for (const Abs_Alarm_Type *alarm : items<Abs_Alarm_Type>(list->_elemList)) {
        if (!(alarm->presence & ABS_ALARM_TYPE_HAS_NAME)) continue;
        xmlNodePtr stored = objects::alarm_item_node(DOS_ALARMS, text_of(alarm->name));
        if (stored == nullptr) continue;
        auto *action = static_cast<Alarm_Action_Type *>(kit::heap_alloc(sizeof(Alarm_Action_Type)));
        if (action == nullptr || kit::record_init(action, alarm_action_init) != 0 ||
            kit::detail::record_decode_node(action, KIT_BINDING(alarm_action), "alarm-action", stored, -1) != 0)
            return failed(session, kit::ERR_HANDLER_RECORD, "failed to convert xml");
        const int stored_type = action->remote_action.action_type;
        action->trap_enable = alarm->trap_enable;
        action->launch_interval = alarm->launch_interval;
        action->remote_enable = alarm->remote_enable;
        action->repeat_count = alarm->repeat_count;
        action->block_ip_enable = alarm->block_ip_enable;
        action->remote_action.action_type = objects::stored_action_type(alarm->action_type, stored_type);
        action->log_rate = alarm->log_rate;
        if (alarm->presence & ABS_ALARM_TYPE_HAS_LOG_RATE)
            action->presence |= ALARM_ACTION_TYPE_HAS_LOG_RATE;
        else
            action->presence &= ~ALARM_ACTION_TYPE_HAS_LOG_RATE;
        if (kit::item_append(alarm_action_alarms_append, alarms, action) <= 0) return -1;
    }
    std::optional<std::string> xml = sub.encode();
    if (!xml) return -1;
    return kit::update_direct(session, kDosAlarms, *xml);
}

// Anti-spoofing of every interface whose first item is a physical port: off
// with spoof blocking off, else 1 in zone 2 and 2 in any other zone.
int interfaces_write(int session, int block_spoof) {
    std::optional<std::string> stored = kit::get_direct(session, kPhysicalInterfaces);
    if (!stored) return 0;
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    if (!list.valid() || list.decode("<interface-list>" + *stored + "</interface-list>") != 0) return -1;
    for (Interface_Type *interface : items<Interface_Type>(list->_elemList)) {
        if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) ||
            interface->if_item_list._elemList.head == nullptr)
            continue;
        auto *first = static_cast<If_Item_List_Type_item *>(interface->if_item_list._elemList.head->data);
        if (first == nullptr || first->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) continue;
        Physical_If_Type &port = first->choice.u.physical_if;
        port.anti_spoof = block_spoof == 0 ? 0 : (port.if_property == ZONE_MODE_ONE ? 1 : 2);
        port.presence |= PHYSICAL_IF_TYPE_HAS_ANTI_SPOOF;
        std::optional<std::string> xml = kit::encode_record(interface, KIT_BINDING(interface), "interface");
        if (!xml) return failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");
        kit::built_xpath xpath = kit::xpath("/profile/interface-list/interface[name={}]", text_of(interface->name));
        if (!xpath || kit::update_direct(session, *xpath, *xml) != 0) return -1;
    }
    return 0;
}

}  // namespace

char *abs_dos_prevention_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> items_xml =
        kit::get_direct(session, kit::without_abs(xpath));
    if (!items_xml) return nullptr;
    kit::record<Abs_Dos_Prevention_Type> dos(KIT_BINDING(abs_dos_prevention), "abs-dos-prevention");
    if (!dos.valid()) {
        failed(session, kit::ERR_NOMEM, "allocate memory failed");
        return nullptr;
    }
    if (kit::record_decode_into(&dos->dos_prevention, KIT_BINDING(dos_prevention), "dos-prevention", *items_xml) != 0) {
        failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");
        return nullptr;
    }

    std::optional<std::string> global_xml = kit::get_direct(session, kGlobal);
    if (!global_xml) return nullptr;
    kit::record<Misc_Global_Setting_Type> global(KIT_BINDING(misc_global_setting), "misc-global-setting");
    if (!global.valid() || global.decode(*global_xml) != 0) {
        failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");
        return nullptr;
    }
    dos->block_spoof_enabled = global->block_spoof_enabled;
    dos->arp_spoof_enabled = global->arp_spoof_enabled;
    dos->presence |= ABS_DOS_PREVENTION_TYPE_HAS_ARP_SPOOF_ENABLED;
    dos->log_in_out_broadcast = global->log_in_out_broadcast;

    std::optional<std::string> policy_xml = kit::get_direct(session, policy_xpath(kExternal));
    if (!policy_xml) return nullptr;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || policy.decode(*policy_xml) != 0) {
        failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");
        return nullptr;
    }
    dos->auto_block_enabled = policy->settings.auto_block_enabled == enum_value(true_false_from_text, "true");
    dos->send_error_to_client = policy->firewall == enum_value(abs_policy_firewall_from_text, "Reject");

    if (!alarms_read(session, &dos->abs_alarm_list)) {
        failed(session, kit::ERR_GENERAL, "get alarm failed");
        return nullptr;
    }
    std::optional<std::string> xml = dos.encode();
    if (!xml) {
        failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");
        return nullptr;
    }
    return kit::answer(*xml);
}

int abs_dos_prevention_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    const std::string items_xpath = kit::without_abs(xpath);
    kit::record<Abs_Dos_Prevention_Type> dos(KIT_BINDING(abs_dos_prevention), "abs-dos-prevention");
    if (!dos.valid() || dos.decode(xml) != 0) return failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");

    std::optional<std::string> items_xml =
        kit::encode_record(&dos->dos_prevention, KIT_BINDING(dos_prevention), "dos-prevention");
    if (!items_xml) return failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");
    // A refused write of the items fails the whole update.
    if (kit::update(session, items_xpath, *items_xml) != 0)
        return failed(session, kit::ERR_GENERAL, "update dos-prevention failed");

    std::optional<std::string> global_xml = kit::get_direct(session, kGlobal);
    if (!global_xml) return failed(session, kit::ERR_GENERAL, "failed to get misc-global-setting");
    kit::record<Misc_Global_Setting_Type> global(KIT_BINDING(misc_global_setting), "misc-global-setting");
    if (!global.valid() || global.decode(*global_xml) != 0)
        return failed(session, kit::ERR_HANDLER_RECORD, "failed to parse xml");
    global->block_spoof_enabled = dos->block_spoof_enabled;
    global->log_in_out_broadcast = dos->log_in_out_broadcast;
    global->arp_spoof_enabled = dos->arp_spoof_enabled;
    global->presence |= MISC_GLOBAL_SETTING_TYPE_HAS_BLOCK_SPOOF_ENABLED |
        MISC_GLOBAL_SETTING_TYPE_HAS_ARP_SPOOF_ENABLED;
    std::optional<std::string> written = global.encode();
    if (!written || kit::update_direct(session, kGlobal, *written) != 0)
        return failed(session, kit::ERR_HANDLER_RECORD, "failed to convert c to xml");

    if (policy_write(session, kInternal, dos.get(), false) != 0 || external_alarm_ensure(session) != 0 ||
        policy_write(session, kExternal, dos.get(), true) != 0)
        return failed(session, kit::ERR_GENERAL, "update policy failed");
    if (alarms_write(session, &dos->abs_alarm_list) != 0)
        return failed(session, kit::ERR_GENERAL, "update alarm failed");
    if (interfaces_write(session, dos->block_spoof_enabled) != 0)
        return failed(session, kit::ERR_GENERAL, "update interface failed");
    return 0;
}

KIT_REGISTER(dos_prevention_row, kit::register_object({kRowKey, nullptr, abs_dos_prevention_get_cb, nullptr,
                                                       abs_dos_prevention_update_cb, nullptr}))

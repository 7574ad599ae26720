// IPsec pass-through: while it is on, the built-in policy "Quorvane IPSec"
// lets trusted and optional networks reach IPsec peers, and the alarm
// "bovpn event" reports branch-office tunnel events. Switching it on adds
// whichever is missing (an existing one is never rewritten); switching it
// off removes both, the policy first. The section's fragment is left as it is.
#include <libxml/tree.h>

#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/vpn_global_setting.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/alarm_items.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

namespace {

const char *const kPolicyName = "Quorvane IPSec";
const char *const kAlarmName = "bovpn event";
const int kTunnelAlarms = 7;  // the sub-list of branch-office tunnel alarms
const char *const kTunnelSubList = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=7]";

kit::built_xpath policy_xpath() { return kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kPolicyName); }

bool alarm_fill(Alarm_Action_Type &alarm) {
    if (!kit::set_copy(alarm.name, kAlarmName) || !kit::set_copy(alarm.email_addr, "") ||
        !kit::set_copy(alarm.email_subject, "") || !kit::set_copy(alarm.email_from, ""))
        return false;
    alarm.property = 0;
    alarm.enable = 1;
    alarm.severity = 1;
    alarm.event_type = 3;
    alarm.trap_enable = 0;
    alarm.email_enable = 0;
    alarm.block_ip_enable = 0;
    alarm.remote_enable = 0;
    alarm.remote_action.action_type = 1;
    alarm.launch_interval = 900;
    alarm.repeat_count = 10;
    alarm.presence |= ALARM_ACTION_TYPE_HAS_PROPERTY | ALARM_ACTION_TYPE_HAS_SEVERITY |
                      ALARM_ACTION_TYPE_HAS_EVENT_TYPE | ALARM_ACTION_TYPE_HAS_EMAIL_ENABLE |
                      ALARM_ACTION_TYPE_HAS_EMAIL_ADDR | ALARM_ACTION_TYPE_HAS_EMAIL_SUBJECT | ALARM_ACTION_TYPE_HAS_EMAIL_FROM |
                      ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE;
    return true;
}

// The alarm goes into the first `alarms` of the tunnel sub-list; a sub-list
// stored without one gets an empty one first.
int alarm_ensure(int session) {
    if (kit::exists(session, objects::alarm_item_xpath(kTunnelAlarms, kAlarmName))) return 0;
    if (!kit::exists(session, std::string(kTunnelSubList)))
        return kit::fail(session, "Failed to get alarm-action-sub-list.");
    const std::string sub_list = std::string(kTunnelSubList) + "[1]";
    if (kit::add_if_absent(session, sub_list, sub_list + "/alarms", "<alarms/>") != 0)
        return kit::fail(session, "Failed to add the alarms of alarm-action-sub-list.");
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    if (!alarm.valid() || !alarm_fill(*alarm.get())) {
        kit::error(session, kit::ERR_NOMEM, "Failed to allocate memory for alarm-action(bovpn event)");
        return -1;
    }
    return objects::alarm_item_add(session, kTunnelAlarms, *alarm.get());
}

int policy_add(int session) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kPolicyName, "IPSec") != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Trusted") != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Optional") != 0 ||
        policy_member_list_add(&policy->abs_to_alias_member_list, "Any") != 0) {
        kit::error(session, kit::ERR_NOMEM, "Failed to allocate memory for abs-policy(Quorvane IPSec)");
        return -1;
    }
    policy->traffic_type = 3;
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    std::optional<std::string> text = policy.encode();
    if (!text || text->empty()) return kit::fail(session, "Failed to convert C structure to xml string(abs-policy)");
    if (kit::add(session, "/profile/abs-policy-list", *text, -1) != 0)
        return kit::fail(session, "failed to add Quorvane IPSec abs-policy");
    return 0;
}

int builtin_objects_ensure(int session) {
    if (alarm_ensure(session) != 0) return kit::fail(session, "Failed to add Quorvane IPSec alarm.");
    if (kit::exists(session, policy_xpath())) return 0;
    if (policy_add(session) != 0) return kit::fail(session, "Failed to add Quorvane IPSec abs-policy.");
    return 0;
}

int builtin_objects_remove(int session) {
    if (kit::exists(session, policy_xpath()) && kit::remove(session, policy_xpath()) != 0)
        return kit::fail(session, "Failed to delete Quorvane IPSec abs-policy.");
    const kit::built_xpath alarm = objects::alarm_item_xpath(kTunnelAlarms, kAlarmName);
    if (kit::exists(session, alarm) && kit::remove_direct(session, alarm) != 0)
        return kit::fail(session, "Failed to delete Quorvane IPSec alarm.");
    return 0;
}

int pass_through_apply(int session, bool on) {
    if (on) {
        if (builtin_objects_ensure(session) != 0) return kit::fail(session, "Failed to add Quorvane IPSec policy.");
    } else if (builtin_objects_remove(session) != 0) {
        return kit::fail(session, "Failed to delete Quorvane IPSec policy.");
    }
    return 0;
}

int vpn_global_setting_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return kit::fail(session, "Xpath or input xml is NULL.");
    const std::string root = kit::root_name(*xml);
    if (root == "ipsec-pass-through") {
        // The switch written on its own.
        kit::owned_doc fragment = kit::parse(*xml);
        xmlNodePtr node = fragment ? xmlDocGetRootElement(fragment.get()) : nullptr;
        long long value = 0;
        if (node == nullptr || !svc::whole_number(svc::node_text(node), &value)) {
            kit::error(session, kit::ERR_BRIDGE_RECORD, "Failed to convert xml string to C structure.");
            return -1;
        }
        return pass_through_apply(session, value != 0);
    }
    if (root != "vpn-global-setting") return 0;  // a part that holds no switch
    kit::record<Vpn_Global_Setting_Type> setting(KIT_BINDING(vpn_global_setting), "vpn-global-setting");
    if (!setting.valid() || setting.decode(*xml) != 0) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "Failed to convert xml string to C structure.");
        return -1;
    }
    return pass_through_apply(session, setting->ipsec_pass_through != 0);
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(vpn_global_setting_hooks,
             kit::register_hook({"/profile/system-parameters/vpn-global-setting", nullptr, nullptr, nullptr,
                                 hooks::vpn_global_setting_update_cb}))

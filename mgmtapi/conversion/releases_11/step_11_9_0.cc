// Release 11.9.0: the single remote syslog server becomes an entry of the
// remote logging servers, traffic management leaves the policies, the
// built-in SSL VPN, RIPng service and wireless guest network take their new
// forms, bridged devices become bridge interfaces and a boot alarm is added.
#include "mgmtapi/conversion/releases_11/step_11_9_0.h"

#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/hotspot_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/log_conf.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/network/routing_hooks.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/vpn_builders.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

const char *const kGuest = "QV-Wireless-Guest";
const char *const kAbsPolicyItem = "/profile/abs-policy-list/abs-policy[name={}]";

// ---- 1. remote syslog --------------------------------------------------------

// The old server as the first entry of the remote logging servers.
int logging_entry_append(Remote_Logging_List_Type &list, const Remote_Syslog_Type &old) {
    auto *entry = kit::item_new<Logging_Entry_Type>(logging_entry_init);
    if (entry == nullptr || !kit::set_copy(entry->server_ip, text_of(old.remote_syslog_server_ip))) return -1;
    entry->property = 0;
    entry->presence |= LOGGING_ENTRY_TYPE_HAS_PROPERTY;
    entry->server_port = (old.presence & REMOTE_SYSLOG_TYPE_HAS_REMOTE_SYSLOG_SERVER_PORT)
                             ? old.remote_syslog_server_port
                             : 514;
    entry->format = 1;
    entry->choice.tag = LOGGING_ENTRY_FORMAT_TYPE_TAG_SYSLOG;
    Syslog_Format_Type &syslog = entry->choice.u.syslog;
    syslog.timestamp = (old.presence & REMOTE_SYSLOG_TYPE_HAS_REMOTE_SYSLOG_TIMESTAMP) ? old.remote_syslog_timestamp : 0;
    syslog.serial = (old.presence & REMOTE_SYSLOG_TYPE_HAS_REMOTE_SYSLOG_SERIAL) ? old.remote_syslog_serial : 0;
    for (const Remote_Syslog_Entry_Type *old_entry : items<Remote_Syslog_Entry_Type>(old.remote_syslog_entry)) {
        auto *map = kit::item_new<Facility_Map_Type>(facility_map_init);
        if (map == nullptr) return -1;
        map->log_type = old_entry->remote_syslog_type;
        map->log_facility = old_entry->remote_syslog_facility;
        if (kit::item_append(facility_map_list_append, &syslog.facility_map_list, map) <= 0) return -1;
    }
    return kit::item_append(remote_logging_list_append, &list, entry) <= 0 ? -1 : 0;
}

int convert_remote_syslog(int session) {
    const std::string at = "/profile/system-parameters/log-conf";
    kit::record<Log_Conf_Type> conf(KIT_BINDING(log_conf), "log-conf");
    if (int read = read_stored(session, at, conf); read <= 0) return read;
    if (!(conf->presence & LOG_CONF_TYPE_HAS_REMOTE_SYSLOG)) return 0;
    const Remote_Syslog_Type &old = conf->remote_syslog;
    // A disabled server without an address was never configured.
    if (old.remote_syslog_enabled || std::strcmp(text_of(old.remote_syslog_server_ip), "0.0.0.0") != 0) {
        Remote_Logging_Type &logging = conf->remote_logging;
        logging.enabled = old.remote_syslog_enabled;
        logging.presence |= REMOTE_LOGGING_TYPE_HAS_REMOTE_LOGGING_LIST;
        conf->presence |= LOG_CONF_TYPE_HAS_REMOTE_LOGGING;
        if (logging_entry_append(logging.remote_logging_list, old) != 0) return -1;
    }
    conf->presence &= ~LOG_CONF_TYPE_HAS_REMOTE_SYSLOG;
    std::optional<std::string> xml = conf.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- 2-4. traffic management ---------------------------------------------------

int remove_abs_policy_traffic_mgmt(int session) {
    // Only the policies that hold it are decoded and written back.
    auto policies = kit::read_records<Abs_Policy_Type>(
        kit::xpath("/profile/abs-policy-list/abs-policy[settings/traffic-mgmt]"), KIT_BINDING(abs_policy),
        "abs-policy");
    if (!policies) return -1;
    for (auto &policy : *policies) {
        (*policy)->settings.presence &= ~SETTINGS_TYPE_HAS_TRAFFIC_MGMT;
        std::optional<std::string> xml = policy->encode();
        if (!xml) return -1;
        const std::string name = text_of((*policy)->name);
        if (int written = kit::update(session, kit::write_mode::INTERNAL, kit::xpath(kAbsPolicyItem, name), *xml);
            written != 0)
            return written;
    }
    return 0;
}

int remove_policy_traffic_mgmt(int session) {
    const std::string at = "/profile/policy-list";
    kit::record<Policy_List_Type> list(KIT_BINDING(policy_list), "policy-list");
    if (int read = read_stored(session, at, list); read <= 0) return read;
    // The elements removed from the stored policies; the list written back
    // whole gives the same document.
    if (current_step_road() == step_road::CHEAPER) {
        const std::string held = at + "/policy/traffic-mgmt";
        return kit::exists(session, held) ? kit::remove_internal(session, held) : 0;
    }
    for (Policy_List_Type_policy *policy : items<Policy_List_Type_policy>(list->_elemList))
        policy->presence &= ~POLICY_LIST_TYPE_POLICY_HAS_TRAFFIC_MGMT;
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

int clear_traffic_mgmt_list(int session) {
    const std::string at = "/profile/traffic-mgmt-list";
    // A configuration without the list has nothing to clear.
    if (!kit::exists(session, at)) return 0;
    return kit::update_convert(session, at, "<traffic-mgmt-list/>");
}

// ---- 6. RIPng ------------------------------------------------------------------

int add_ripng_service(int session) {
    kit::built_xpath at = kit::xpath("/profile/service-list/service[name={} and property=2]", "RIPng");
    if (!at) return -1;
    // Without a service list there is no list to restore the service into.
    if (kit::exists(session, at) || !kit::exists(session, std::string("/profile/service-list"))) return 0;
    return hooks::ripng_service_add(session, 4, kit::write_mode::INTERNAL);
}

// ---- 7. guest wireless -----------------------------------------------------------

std::optional<std::string> guest_policy() {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kGuest, "Any") != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, kGuest) != 0 ||
        policy_member_list_add(&policy->abs_to_alias_member_list, "Any-External") != 0)
        return std::nullopt;
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    // The guest network's own policy applies no one-to-one NAT (true_false: 1 is "false").
    policy->settings.apply_one_to_one_nat_rules = 1;
    return policy.encode();
}

int guest_policy_add(int session) {
    kit::built_xpath at = kit::xpath(kAbsPolicyItem, kGuest);
    if (!at) return -1;
    if (kit::exists(session, at)) return 0;
    std::optional<std::string> xml = guest_policy();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(abs-policy).");
    return kit::add(session, "/profile/abs-policy-list", *xml, -1);
}

int convert_guest_wireless(int session) {
    kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", kGuest);
    if (!at) return -1;
    kit::record<Interface_Type> guest(KIT_BINDING(interface), "interface");
    if (int read = read_stored(session, at, guest); read <= 0) return read;
    const mgmt_list_node *first =
        (guest->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) ? guest->if_item_list._elemList.head : nullptr;
    auto *item = first ? static_cast<If_Item_List_Type_item *>(first->data) : nullptr;
    if (item == nullptr || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) return -1;
    Wireless_If_Type &wireless = item->choice.u.wireless_if;
    wireless.if_property = 8;
    wireless.if_num = 3;
    if (!kit::set_copy(wireless.if_dev_name, "ath3")) return -1;
    wireless.presence |= WIRELESS_IF_TYPE_HAS_IF_PROPERTY | WIRELESS_IF_TYPE_HAS_IF_NUM | WIRELESS_IF_TYPE_HAS_IF_DEV_NAME;
    const bool enabled = wireless.enable != 0;
    std::optional<std::string> xml = guest.encode();
    if (!xml) return -1;
    if (int written = kit::update(session, at, *xml); written != 0) return written;
    if (!enabled) return 0;
    if (int added = guest_policy_add(session); added != 0) return added;
    return hotspot_rename_interface(session, "ath6", "ath3");
}

// The first entry of a hotspot's interface list, renamed; true when it changed.
bool first_entry_rename(If_Name_List_Type &list, const char *old_device, const char *new_device, bool &failed) {
    mgmt_list_node *first = list._elemList.head;
    auto *entry = first ? static_cast<mgmt_text *>(first->data) : nullptr;
    if (entry == nullptr || std::strcmp(text_of(*entry), old_device) != 0) return false;
    if (!kit::set_copy(*entry, new_device)) failed = true;
    return true;
}

// ---- 9. boot alarm ---------------------------------------------------------------

int add_bootup_alarm(int session) { return add_system_alarm_if_absent(session, {"bootup", 0, 7, 2, 1, 0}); }

int convert_step_11_9_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = convert_remote_syslog(session); result != 0) return result;
    if (int result = remove_abs_policy_traffic_mgmt(session); result != 0) return result;
    if (int result = remove_policy_traffic_mgmt(session); result != 0) return result;
    if (int result = clear_traffic_mgmt_list(session); result != 0) return result;
    if (int result = update_sslvpn_settings_for_version(session, request, "11.9.0"); result != 0) return result;
    if (int result = add_ripng_service(session); result != 0) return result;
    if (int result = convert_guest_wireless(session); result != 0) return result;
    if (int result = convert_bridged_devices_11_9_0(session, request); result != 0) return result;
    return add_bootup_alarm(session);
}

}  // namespace

int hotspot_rename_interface(int session, const char *old_device, const char *new_device) {
    if (old_device == nullptr || new_device == nullptr) return -1;
    kit::built_xpath at = kit::xpath("/profile/hotspot-list/hotspot[name={}]", "Hotspot");
    if (!at) return -1;
    std::optional<std::string> stored = kit::get(session, at);
    if (!stored) return 0;
    kit::record<Hotspot_Type> hotspot(KIT_BINDING(hotspot), "hotspot");
    if (!hotspot.valid()) return -1;
    if (int status = hotspot.decode(*stored); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml string to Hotspot_Type C structure.");
        return status;
    }
    bool changed = false, failed = false;
    if ((hotspot->presence & HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT) &&
        (hotspot->wireless_hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_IF_NAME_LIST))
        changed |= first_entry_rename(hotspot->wireless_hotspot.if_name_list, old_device, new_device, failed);
    if ((hotspot->presence & HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT) &&
        (hotspot->wireless_external_hotspot.presence & WIRELESS_EXTERNAL_HOTSPOT_TYPE_HAS_IF_NAME_LIST))
        changed |= first_entry_rename(hotspot->wireless_external_hotspot.if_name_list, old_device, new_device, failed);
    if (failed) return kit::fail(session, "failed to allocate memory(hotspot)");
    if (!changed) return 0;
    std::optional<std::string> xml = hotspot.encode();
    if (!xml) return kit::fail(session, "Fail to convert Hotspot_Type C structure to xml string.");
    // The hotspot handler finds the interfaces of the stored devices, and the
    // old device may have left its interface already (the guest network is
    // renumbered first): the stored hotspot names the new device before the
    // public write.
    if (int written = kit::update_convert(session, *at, *xml); written != 0) return written;
    // The hotspot's users policy follows its interface: the hotspot handler
    // adds it again for the renamed device.
    kit::built_xpath users = kit::xpath(kAbsPolicyItem, "Allow Hotspot-Users");
    if (!users) return -1;
    if (kit::exists(session, users) && kit::remove(session, users) != 0)
        return kit::fail(session, "Fail to delete the policy Allow Hotspot-Users.");
    return kit::update(session, at, *xml);
}

}  // namespace conversion

KIT_REGISTER(step_11_9_0, conversion::register_step("11.9.0", conversion::convert_step_11_9_0));

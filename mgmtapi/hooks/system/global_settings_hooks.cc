// Singleton sections kept present (IPS, logon banner) and the built-in
// "Any From Kelbryn" kept in step with the global settings: switching the
// control of the appliance's own traffic changes its property and puts it
// in its place again, switching automatic ordering on sorts every policy.
#include "mgmtapi/hooks/system/global_settings_hooks.h"

#include <cstdlib>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/ips.h"
#include "mgmtapi/bindings/misc_global_setting.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"

namespace objects {

namespace {

const char *const kAnyFromXpath = "/profile/abs-policy-list/abs-policy[name='Any From Kelbryn']";
const char *const kGlobal = "/profile/system-parameters/misc-global-setting";

int ips_default_add(int session) {
    kit::record<Ips_Type> ips(KIT_BINDING(ips), "ips");
    if (!ips.valid()) return -1;
    ips->enabled = 0;
    std::optional<std::string> xml = ips.encode();
    if (!xml) return -1;
    return kit::add_direct(session, "/profile/system-parameters", *xml, -1);
}

int ips_hook(int session) {
    if (kit::get(session, "/profile/system-parameters/ips/enabled")) return 0;
    // A section without its switch is the caller's to replace; a second one
    // would make the singleton two.
    if (kit::exists(session, "/profile/system-parameters/ips")) return 0;
    return ips_default_add(session);
}

int ips_add_cb(int session, char **) { return ips_hook(session); }
int ips_update_cb(int session, const char *, char **) { return ips_hook(session); }

// The stored switch as a number whose base follows its prefix; `fallback`
// when it does not read.
long stored_number(int session, const char *xpath, long fallback) {
    std::optional<std::string> text = kit::get(session, xpath);
    if (!text) return fallback;
    std::string value = *text;
    size_t start = value.find_first_not_of(" \t\r\n"), end = value.find_last_not_of(" \t\r\n");
    if (start == std::string::npos) return fallback;
    value = value.substr(start, end - start + 1);
    char *stop = nullptr;
    long number = std::strtol(value.c_str(), &stop, 0);
    return stop != nullptr && *stop == '\0' ? number : fallback;
}

int misc_global_setting_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    kit::record<Misc_Global_Setting_Type> given(KIT_BINDING(misc_global_setting), "misc-global-setting");
    int status = given.valid() ? given.decode(*xml) : -1;
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to convert xml string to Misc_Global_Setting_Type structure.");
        return status;
    }
    bool old_hostout = kit::exists(session, std::string(kGlobal) + "[control-hostout-traffic=1]");
    bool new_hostout = (given->presence & MISC_GLOBAL_SETTING_TYPE_HAS_CONTROL_HOSTOUT_TRAFFIC) != 0 &&
        given->control_hostout_traffic != 0;
    bool hostout_changed = old_hostout != new_hostout;
    if (hostout_changed && any_from_policy_property_set(session, new_hostout ? 0 : 32) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Fail to set new property for 'Any From Kelbryn' policy.");
        return -1;
    }
    bool old_auto = stored_number(session, "/profile/system-parameters/misc-global-setting/auto-order-enabled/text()",
                                  1) != 0;
    bool new_auto = !((given->presence & MISC_GLOBAL_SETTING_TYPE_HAS_AUTO_ORDER_ENABLED) != 0 &&
        given->auto_order_enabled == 0);
    if ((!old_auto && new_auto) || (old_auto && new_auto && hostout_changed))
        return policy_sort_all(session, 0, 1, nullptr);
    if (hostout_changed) return any_from_policy_rebuild(session);
    return 0;
}

int logon_banner_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    if (!kit::get(session, xpath)) {
        if (kit::add_if_absent(session, "/profile", "/profile/logon-banner",
                               "<logon-banner><enable>0</enable></logon-banner>") != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to add default logon_banner.");
            return -1;
        }
    }
    return kit::update_direct(session, xpath, xml);
}

}  // namespace

int any_from_policy_property_set(int session, int value) {
    std::optional<std::string> stored = kit::get_direct(session, kAnyFromXpath);
    if (!stored) return 0;
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || policy.decode(*stored) != 0) return -1;
    policy->property = value;
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY;
    std::optional<std::string> xml = policy.encode();
    if (!xml) return -1;
    if (kit::remove_direct(session, kAnyFromXpath) != 0) return -1;
    return kit::add_direct(session, "/profile/abs-policy-list", *xml, -1);
}

}  // namespace objects

KIT_REGISTER(ips_row, kit::register_hook({"/profile/system-parameters/ips", objects::ips_add_cb, nullptr, nullptr,
                                          objects::ips_update_cb}))
KIT_REGISTER(misc_global_setting_row,
             kit::register_hook({"/profile/system-parameters/misc-global-setting", nullptr, nullptr, nullptr,
                                 objects::misc_global_setting_update_cb}))
KIT_REGISTER(logon_banner_row, kit::register_object({"/profile/logon-banner", nullptr, nullptr, nullptr,
                                                      objects::logon_banner_update_cb, nullptr}))

// Release 12.4.0: remote-desktop applications resize by display update, the
// former Wi-Fi cloud service's exceptions go, two HTTPS exception override
// ids go, HTTP content actions get their default destination ports, TLS
// profiles demand at least TLS 1.0 and abstract policies drop SD-WAN
// actions they do not need.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/app_group_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/tls_profile_list.h"
#include "mgmtapi/conversion/releases_12/sdwan_from_policy_routing.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

// The former Wi-Fi cloud service's two domains, as wildcard patterns.
const char *const kWifiCloudPatterns[] = {"*.skywave-cloud.example", "*.skywave-ap.example"};

// ---- 1. remote-desktop resize method ------------------------------------------------------

int update_rdp_resize_method_12_4_0(int session) {
    const std::string at = "/profile/clientless-vpn/app-group-list";
    kit::record<App_Group_List_Type> groups(KIT_BINDING(app_group_list), "app-group-list");
    if (int read = read_stored(session, at, groups); read <= 0) return read;
    uint16_t reconnect = 0, display_update = 0;
    if (rdp_resize_method_from_text("reconnect", 9, &reconnect) != 0 ||
        rdp_resize_method_from_text("display-update", 14, &display_update) != 0)
        return -1;
    for (App_Group_Type *group : items<App_Group_Type>(groups->_elemList)) {
        if (!(group->presence & APP_GROUP_TYPE_HAS_APP_LIST)) continue;
        for (App_List_Type_app *app : items<App_List_Type_app>(group->app_list._elemList)) {
            if (app->choice.tag != APP_LIST_TYPE_APP_CHOICE_TAG_RDP_APP) continue;
            Rdp_App_Type &rdp = app->choice.u.rdp_app;
            if ((rdp.presence & RDP_APP_TYPE_HAS_RESIZE_METHOD) && rdp.resize_method == reconnect)
                rdp.resize_method = display_update;
        }
    }
    std::optional<std::string> xml = groups.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- 2, 3. former Wi-Fi cloud exceptions ----------------------------------------------------

// Deletes what the XPath selects; nothing there is nothing to do.
int remove_if_present(int session, const kit::built_xpath &at) {
    if (!at) return -1;
    if (!kit::exists(session, at)) return 0;
    return kit::remove(session, kit::write_mode::INTERNAL, at);
}

int delete_wifi_cloud_blocked_site_exceptions(int session) {
    for (const char *pattern : kWifiCloudPatterns) {
        int removed = remove_if_present(
            session, kit::xpath("/profile/system-parameters/blocked-ip-exception-list/exception-ip[ip-type=7 and "
                                "domain={}]",
                                pattern));
        if (removed != 0) return removed;
    }
    return 0;
}

int delete_wifi_cloud_proxy_exception_rules(int session) {
    for (const char *action : {"Explicit-Web.Standard", "HTTP-Client.Standard", "HTTPS-Client.Standard"}) {
        for (const char *pattern : kWifiCloudPatterns) {
            int removed = remove_if_present(
                session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={} and property=4]/http/"
                                    "trusted-hosts/rule[name={} and pattern={}]",
                                    action, pattern, pattern));
            if (removed == 0)
                removed = remove_if_present(
                    session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={} and property=4]/https/"
                                        "domain-name/rules/rule[name={} and pattern={}]",
                                        action, pattern, pattern));
            if (removed != 0) return removed;
        }
    }
    return 0;
}

// ---- 4. HTTPS exception override ids ----------------------------------------------------------

int delete_https_override_ids_12_4_0(int session) {
    // Only the ids of that value go; the other ids of the entry stay.
    for (int id : {123, 125}) {
        int removed = remove_if_present(
            session, kit::xpath("/profile/https-exception-override-list//override-id-list/id[.={}]", id));
        if (removed != 0) return removed;
    }
    return 0;
}

int delete_https_override_ids_for_release(int session, const char *release) {
    if (release == nullptr) return -1;
    if (std::string(release) != "12.4.0") return 0;
    return delete_https_override_ids_12_4_0(session);
}

// ---- 5. HTTP content actions -------------------------------------------------------------------

const char *const kContentFunction = "update_convert_content_action";

int update_convert_content_action(int session, proxy_action &action) {
    const std::string name = kit::message_text(text_of(action.proxy_name));
    if (action.config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) {
        kit::error(session, kit::ERR_GENERAL, "%s: Action %s is not HTTP", kContentFunction, name.c_str());
        return 0;
    }
    httpConfigType &http = action.config.u.http;
    if (!(http.presence & HTTPCONFIGTYPE_HAS_CONTENT_RULES)) {
        kit::error(session, kit::ERR_GENERAL, "%s: Action %s has no content rules", kContentFunction, name.c_str());
        return 0;
    }
    content_ruleset_fallthrough &fallthrough = http.content_rules.fallthrough;
    content_actions &actions = fallthrough.content_actions;
    bool changed = false;
    if (!(fallthrough.presence & CONTENT_RULESET_FALLTHROUGH_HAS_CONTENT_ACTIONS)) {
        fallthrough.presence |= CONTENT_RULESET_FALLTHROUGH_HAS_CONTENT_ACTIONS;
        changed = true;
    }
    if (!(actions.presence & CONTENT_ACTIONS_HAS_DEST_PORT)) {
        actions.dest_port = 80;
        actions.presence |= CONTENT_ACTIONS_HAS_DEST_PORT;
        changed = true;
    }
    if (!(actions.presence & CONTENT_ACTIONS_HAS_TLS_DEST_PORT)) {
        actions.tls_dest_port = 443;
        actions.presence |= CONTENT_ACTIONS_HAS_TLS_DEST_PORT;
        changed = true;
    }
    if (!changed) return 0;
    std::optional<std::string> xml = kit::encode_record(&action, KIT_BINDING(proxy_action), "proxy-action");
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "%s: c2xml failed for %s", kContentFunction, name.c_str());
        return -1;
    }
    int written = kit::update(
        session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", text_of(action.proxy_name)),
        *xml);
    if (written != 0)
        kit::error(session, kit::ERR_GENERAL, "%s: mgmtapi_update failed for %s", kContentFunction, name.c_str());
    return written;
}

int update_content_actions_12_4_0(int session) {
    // One snapshot of the names: each write replaces its action's node.
    std::vector<std::string> names = kit::snapshot_texts(kit::xpath(
        "/profile/proxy-action-list/proxy-action[proxy-type={} and proxy-type-attr={}]/proxy-name", 1,
        "server, CONTENT"));
    for (const std::string &name : names) {
        std::optional<std::string> stored =
            kit::get(session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", name));
        if (!stored) return kit::fail(session, "Failed to read proxy-action.");
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (int status = action.decode(*stored); status != 0) return status;
        if (int result = update_convert_content_action(session, *action.get()); result != 0) return result;
    }
    return 0;
}

// ---- 6. TLS profiles' minimum protocol version --------------------------------------------------

// 0 when nothing was to change or the profile was written back; else the
// failing result.
int convert_min_tls_protocol_version(int session, kit::record<Tls_Profile_Type> &profile) {
    const char *function = "convert_min_tls_protocol_version";
    uint16_t tls_v1 = 0;
    if (ssl_version_from_text("TLS_V1", 6, &tls_v1) != 0) return -1;
    const std::string name = kit::message_text(text_of(profile->name));
    SSLFilter &filter = profile->sslfilter;
    bool changed = false;
    // A side without a type takes the schema's default, TLS 1.0: nothing to raise.
    if ((profile->presence & TLS_PROFILE_TYPE_HAS_SSLFILTER) && (filter.presence & SSLFILTER_HAS_CLIENT) &&
        (filter.client.presence & SSLFILTER_CLIENT_HAS_TYPE) && filter.client.type < tls_v1) {
        filter.client.type = tls_v1;
        changed = true;
    }
    if ((profile->presence & TLS_PROFILE_TYPE_HAS_SSLFILTER) && (filter.presence & SSLFILTER_HAS_SERVER) &&
        (filter.server.presence & SSLFILTER_SERVER_HAS_TYPE) && filter.server.type < tls_v1) {
        filter.server.type = tls_v1;
        changed = true;
    }
    if (!changed) {
        kit::error(session, kit::ERR_GENERAL, "%s: No need to update TLS Profile %s", function, name.c_str());
        return 0;
    }
    kit::error(session, kit::ERR_GENERAL, "%s: Updating TLS Profile %s", function, name.c_str());
    std::optional<std::string> xml = profile.encode();
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "%s: Error converting TLS Profile %s to xml", function, name.c_str());
        return -1;
    }
    int written = kit::update(session, kit::write_mode::INTERNAL,
                              kit::xpath("/profile/tls-profile-list/tls-profile[name={}]", text_of(profile->name)),
                              *xml);
    if (written != 0)
        kit::error(session, kit::ERR_GENERAL, "%s: Error updating TLS Profile %s", function, name.c_str());
    return written;
}

int proxy_update_tls_profiles_protocol_version(int session) {
    const char *function = "proxy_update_tls_profiles_protocol_version";
    std::vector<std::string> names = kit::snapshot_texts(kit::xpath("/profile/tls-profile-list/tls-profile/name"));
    int result = 0;
    for (const std::string &name : names) {
        const std::string shown = kit::message_text(name);
        kit::error(session, kit::ERR_GENERAL, "%s: Found TLS Profile %s, fetching", function, shown.c_str());
        kit::record<Tls_Profile_Type> profile(KIT_BINDING(tls_profile), "tls-profile");
        if (!profile.valid()) return -1;
        const int read =
            read_stored(session, kit::xpath("/profile/tls-profile-list/tls-profile[name={}]", name), profile);
        if (read == 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to fetch TLS Profile %s", shown.c_str());
            return -1;
        }
        if (read < 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert TLS Profile %s", shown.c_str());
            return read;
        }
        SSLFilter &filter = profile->sslfilter;
        if ((filter.presence & SSLFILTER_HAS_CLIENT) && (filter.client.presence & SSLFILTER_CLIENT_HAS_CUSTOMCERT)) {
            kit::error(session, kit::ERR_GENERAL, "TLS Profile %s has client custom cert present flag set!",
                       shown.c_str());
            filter.client.presence &= ~SSLFILTER_CLIENT_HAS_CUSTOMCERT;
        }
        // The later profiles are still handled; the first failure is the result.
        if (int converted = convert_min_tls_protocol_version(session, profile); converted != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to update TLS Profile %s", shown.c_str());
            if (result == 0) result = converted;
        }
    }
    return result;
}

// ---- 7. SD-WAN actions the policies do not need ---------------------------------------------------

int remove_unneeded_sdwan_actions(int session) {
    std::vector<std::string> names =
        kit::snapshot_texts(kit::xpath("/profile/abs-policy-list/abs-policy[settings/sdwan-action]/name"));
    for (const std::string &name : names) {
        kit::built_xpath at = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name);
        std::optional<std::string> stored = kit::get(session, at);
        if (!stored) return -1;
        kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
        if (!policy.valid() || policy.decode(*stored) != 0) return -1;
        Settings_Type &settings = policy->settings;
        if (!(settings.presence & SETTINGS_TYPE_HAS_SDWAN_ACTION)) continue;
        if (abs_policy_needs_sdwan_action(session, policy.get(), text_of(settings.sdwan_action)) != 0) continue;
        settings.presence &= ~SETTINGS_TYPE_HAS_SDWAN_ACTION;
        std::optional<std::string> xml = policy.encode();
        if (!xml) return -1;
        if (int written = kit::update(session, at, *xml); written != 0) return written;
    }
    return 0;
}

int convert_step_12_4_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = update_rdp_resize_method_12_4_0(session); result != 0) return result;
    if (int result = delete_wifi_cloud_blocked_site_exceptions(session); result != 0) return result;
    if (int result = delete_wifi_cloud_proxy_exception_rules(session); result != 0) return result;
    if (int result = delete_https_override_ids_for_release(session, "12.4.0"); result != 0) return result;
    if (int result = update_content_actions_12_4_0(session); result != 0) return result;
    if (int result = proxy_update_tls_profiles_protocol_version(session); result != 0) return result;
    return remove_unneeded_sdwan_actions(session);
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_12_4_0, conversion::register_step("12.4.0", conversion::convert_step_12_4_0));

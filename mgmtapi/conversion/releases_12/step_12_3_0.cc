// Release 12.3.0: IMAP proxy actions get STARTTLS settings, the web-filter
// global exception list exists, every link-monitor probe has a measured
// target, geolocation blocking becomes the geo action "Global", policy
// routing becomes SD-WAN actions and the built-in SSL VPN takes its 12.3.0
// settings.
#include <strings.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/geolocation_blocking.h"
#include "mgmtapi/bindings/monitord.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/conversion/releases_12/sdwan_from_policy_routing.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

// ---- 1. IMAP STARTTLS ------------------------------------------------------------

// The stored proxy actions of `type`, decoded before any is written back; 0
// or the first binding status.
int stored_proxy_actions(int type, kit::record_list<proxy_action> &out) {
    kit::built_xpath at = kit::xpath("/profile/proxy-action-list/proxy-action[proxy-type={}]", type);
    if (!at) return -1;
    kit::selection nodes(kit::document(), *at);
    for (int i = 0; i < nodes.size(); ++i) {
        out.push_back(std::make_unique<kit::record<proxy_action>>(KIT_BINDING(proxy_action), "proxy-action"));
        if (!out.back()->valid()) return -1;
        if (int status = out.back()->decode(nodes[i]); status != 0) return status;
    }
    return 0;
}

int update_imap_starttls_12_3_0(int session) {
    // The stored actions, not the caller's view of them: that view shows
    // alarms as on or off and secrets in clear, and this write stores what
    // it is given.
    kit::record_list<proxy_action> actions;
    if (int status = stored_proxy_actions(19, actions); status != 0) return status;
    for (auto &action : actions) {
        if ((*action)->config.tag != PROXY_ACTION_CONFIG_TAG_IMAP) continue;
        const char *direction = text_of((*action)->proxy_type_attr);
        const char *profile = strcasecmp(direction, "client") == 0   ? "TLS-Client.Standard"
                              : strcasecmp(direction, "server") == 0 ? "TLS-Server.Standard"
                                                                     : nullptr;
        if (profile == nullptr) continue;
        imapConfigType_protocol &protocol = (*action)->config.u.imap.protocol;
        protocol.presence |= IMAPCONFIGTYPE_PROTOCOL_HAS_STARTTLS;
        protocol.starttls.enabled = 0;
        protocol.starttls.presence |= IMAPCONFIGTYPE_PROTOCOL_STARTTLS_HAS_ENABLED;
        if (!kit::set_copy(protocol.starttls.tls_profile, profile)) return -1;
        std::optional<std::string> xml = action->encode();
        if (!xml) return -1;
        kit::built_xpath at =
            kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", text_of((*action)->proxy_name));
        if (int written = kit::update(session, kit::write_mode::INTERNAL, at, *xml); written != 0) return written;
    }
    return 0;
}

// ---- 2. web-filter global exceptions ----------------------------------------------------

// Every host below the maker's own domain passes the web filter.
const char *const kGlobalExceptions =
    "<sitegate-global-exception-list><sitegate-global-exception>"
    "<name>QV-Global-SG-Exceptions</name>"
    "<rule><name>Quorvane</name><regexp>^[0-9a-zA-Z_\\-.]{1,256}\\.quorvane\\.com/</regexp><allow/>"
    "<log>false</log></rule>"
    "</sitegate-global-exception></sitegate-global-exception-list>";

int add_sitegate_global_exception_list(int session) {
    const std::string at = "/profile/sitegate-global-exception-list";
    if (kit::get(session, at)) return 0;
    return kit::add_if_absent(session, "/profile", at, kGlobalExceptions);
}

// ---- 3. link-monitor measured target ------------------------------------------------------

int update_link_monitor_measured_target(int session) {
    const std::string at = "/profile/system-parameters/monitord";
    kit::record<Monitord_Type> monitord(KIT_BINDING(monitord), "monitord");
    if (int read = read_stored(session, at, monitord); read <= 0) return read;
    for (Probe_Type *probe : items<Probe_Type>(monitord->probe_list._elemList)) {
        Target_Type *greatest = nullptr;
        bool measured = false;
        for (Target_Type *target : items<Target_Type>(probe->target_list._elemList)) {
            if (greatest == nullptr || target->protocol > greatest->protocol) greatest = target;
            if ((target->presence & TARGET_TYPE_HAS_MEASURED) && target->measured != 0) measured = true;
        }
        if (measured || greatest == nullptr) continue;
        greatest->measured = 1;
        greatest->presence |= TARGET_TYPE_HAS_MEASURED;
    }
    std::optional<std::string> xml = monitord.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- 4. geolocation blocking -------------------------------------------------------------

int add_geolocation_blocking_default(int session) {
    const int added = kit::add_if_absent(session, "/profile", "/profile/geolocation-blocking", "<geolocation-blocking/>");
    if (added != 0) kit::error(session, kit::ERR_GENERAL, "Failed to add geolocation default configuration.");
    return added;
}

int convert_geolocation_blocking(int session, conversion_request *request) {
    const std::string at = "/profile/geolocation-blocking";
    kit::record<Geolocation_Blocking_Type> blocking(KIT_BINDING(geolocation_blocking), "geolocation-blocking");
    if (!blocking.valid()) return -1;
    // The section has no read handler: the stored node is what its public
    // read answers.
    if (const int read = read_stored(session, at, blocking); read < 0) {
        kit::conversion_error(request, "failed to convert Geolocation_Blocking_Type from xml\n");
        return read;
    } else if (read == 0) {
        blocking->enabled = 1;
        blocking->presence |= GEOLOCATION_BLOCKING_TYPE_HAS_ENABLED;
        // Without the element the replacement below fails and says so.
        (void)add_geolocation_blocking_default(session);
    }
    auto *global = kit::item_new<Geo_Action_Type>(geo_action_init);
    if (global == nullptr || !kit::set_copy(global->name, "Global") ||
        !kit::set_copy(global->description, "Config Conversion")) {
        kit::conversion_error(request, "failed to malloc geo_action\n");
        return -1;
    }
    global->property = 4;
    global->presence |= GEO_ACTION_TYPE_HAS_DESCRIPTION | GEO_ACTION_TYPE_HAS_GEO_LIST;
    if (blocking->presence & GEOLOCATION_BLOCKING_TYPE_HAS_BLOCK_LIST) {
        for (const Geo_Location_Type *old : items<Geo_Location_Type>(blocking->block_list._elemList)) {
            if (!(old->presence & GEO_LOCATION_TYPE_HAS_COUNTRY)) continue;
            auto *geo = kit::item_new<Geo_Location_Type>(geo_init);
            if (geo == nullptr || !kit::set_copy(geo->country, text_of(old->country)) ||
                kit::item_append(geo_list_append, &global->geo_list, geo) <= 0) {
                kit::conversion_error(request, "failed to malloc geo_location_type\n");
                return -1;
            }
            geo->presence |= GEO_LOCATION_TYPE_HAS_COUNTRY;
        }
    }
    // The old geo actions give way to the one built from the block list.
    blocking->geo_action_list._elemList = mgmt_list{};
    blocking->presence &= ~GEOLOCATION_BLOCKING_TYPE_HAS_BLOCK_LIST;
    blocking->presence |= GEOLOCATION_BLOCKING_TYPE_HAS_GEO_ACTION_LIST;
    if (kit::item_append(geo_action_list_append, &blocking->geo_action_list, global) <= 0) {
        kit::conversion_error(request, "failed to malloc geo_action\n");
        return -1;
    }
    std::optional<std::string> xml = blocking.encode();
    if (!xml) {
        kit::conversion_error(request, "failed to convert Geolocation_Blocking_Type to xml\n");
        return -1;
    }
    if (int written = kit::update_convert(session, at, *xml); written != 0) {
        kit::conversion_error(request, "failed in mgmtapi_update_convert\n");
        return written;
    }
    return 0;
}

int convert_step_12_3_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = update_imap_starttls_12_3_0(session); result != 0) return result;
    if (int result = add_sitegate_global_exception_list(session); result != 0) return result;
    if (int result = update_link_monitor_measured_target(session); result != 0) return result;
    if (int result = convert_geolocation_blocking(session, request); result != 0) return result;
    if (int result = convert_policy_routing_to_sdwan(session, request); result != 0) return result;
    return update_sslvpn_settings_for_version(session, request, "12.3.0");
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_12_3_0, conversion::register_step("12.3.0", conversion::convert_step_12_3_0));

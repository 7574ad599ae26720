// Release 11.12.2: the blocked-sites list lets the maker's and its partner
// services' hosts through, the built-in local domain takes its property,
// transparent mode runs spanning tree, the wireless controller of a cluster
// stops trusting and uses the global passphrase, and the SSL filters of the
// built-in HTTPS and SMTP actions offer ECDHE on every model.
#include <optional>
#include <string>

#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/bindings/global_settings.h"
#include "mgmtapi/bindings/transparent_mode.h"
#include "mgmtapi/conversion/releases_11/step_11_10.h"
#include "mgmtapi/conversion/releases_11/step_11_11_4.h"
#include "mgmtapi/conversion/releases_12/step_12_5_5.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"

namespace conversion {

namespace {

// Applies six edits of release 11.12.2 to the stored profile in a fixed order and ends at the
// first non-zero result. The local domain, transparent mode and controller edits decode a stored
// node, change the record and write it back in convert mode; the exception and ECDHE edits pass
// their work to helpers shared with other steps. Absence is handled in two ways: a missing local
// domain fails the step, while missing transparent mode or controller settings are simply skipped.
const char kLocalDomain[] = "Kelbryn-DB";
const char kTransparentMode[] = "/profile/system-parameters/transparent-mode";
const char kControllerSettings[] = "/profile/gateway-wireless-controller/global-settings";

// ---- 1. default blocked-site exceptions

struct default_exception {
    const char *domain;
    const char *description;
};

const char kWifiCloudException[] = "Default exception for Quorvane Wi-Fi Cloud";
const char kSandboxException[] = "Default exception for Sandmoat";

// The two analysis hosts are literal names without a wildcard, so each needs a row of its own.
// Rows are processed from top to bottom.
const default_exception kDefaultExceptions[] = {
    {kMakerServicesPattern, "Default exception for services hosted by Quorvane"},
    {kWifiCloudDomainPattern, kWifiCloudException},
    {"*.junkfence.example", "Default exception for junkFence"},
    {"rating.sitegate.quorvane.com", "Default exception for Sitegate"},
    {"eu.analysis.sandcastle-labs.example", kSandboxException},
    {"analysis.sandcastle-labs.example", kSandboxException},
    {kWifiCloudRedirectorHost, kWifiCloudException},
};

int add_default_blocked_site_exceptions(int session, conversion_request *request) {
    if (int result = require_section(session, request, "11.12.2", "blocked-site exception list",
                                     "/profile/system-parameters/blocked-ip-exception-list");
        result != 0)
        return result;
    // A failing row ends the loop at once; the rows before it have already been handed to the
    // helper.
    for (const default_exception &row : kDefaultExceptions)
        if (int result = add_domain_exception_if_absent(session, row.domain, row.description); result != 0)
            return result;
    return 0;
}

// ---- 2. the built-in local domain

int set_builtin_auth_domain_property(int session, conversion_request *request) {
    if (int result = require_section(session, request, "11.12.2", "authentication domain list", "/profile/auth-domain-list");
        result != 0)
        return result;
    const kit::built_xpath at = kit::xpath("/profile/auth-domain-list/auth-domain[name={}]", kLocalDomain);
    xmlNodePtr node = kit::first_node(at);
    // This domain is expected in every configuration, so its absence is reported and fails the
    // step, unlike the optional settings in the edits below.
    if (node == nullptr) {
        kit::conversion_error_if_none(request, "The authentication domain Kelbryn-DB is missing.");
        return -1;
    }
    kit::record<Auth_Domain_Type> domain(KIT_BINDING(auth_domain), "auth-domain");
    if (!domain.valid()) return -1;
    if (int status = domain.decode(node, session); status != 0) return status;
    // Only a property that is already present is overwritten; a domain stored without one does not
    // gain it. The record is written back in both cases.
    if (domain->presence & AUTH_DOMAIN_TYPE_HAS_PROPERTY) domain->property = 2;
    std::optional<std::string> xml = domain.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(auth-domain).");
    return kit::update_convert(session, *at, *xml);
}

// ---- 3. spanning tree in transparent mode

int enable_transparent_bridge_stp(int session, conversion_request *) {
    xmlNodePtr node = kit::first_node(kit::xpath(kTransparentMode));
    if (node == nullptr) return 0;
    kit::record<Transparent_Mode_Type> mode(KIT_BINDING(transparent_mode), "transparent-mode");
    if (!mode.valid()) return -1;
    if (int status = mode.decode(node, session); status != 0) return status;
    // A non-zero drop-in mode leaves here before anything is changed or written. A drop-in mode
    // that is absent or 0 goes on to get spanning tree.
    if ((mode->presence & TRANSPARENT_MODE_TYPE_HAS_DROP_IN_MODE) && mode->drop_in_mode != 0) return 0;
    mode->presence |= TRANSPARENT_MODE_TYPE_HAS_BR_PROTOS;
    mode->br_protos.stp_enabled = 1;
    std::optional<std::string> xml = mode.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(transparent-mode).");
    return kit::update_convert(session, kTransparentMode, *xml);
}

// ---- 4, 6. the wireless controller

// The stored controller settings edited by `change` and written back when it
// answers true; absent settings are nothing to do.
template <typename Change>
int edit_controller_settings(int session, Change change) {
    xmlNodePtr node = kit::first_node(kit::xpath(kControllerSettings));
    if (node == nullptr) return 0;
    kit::record<Gwc_Global_Settings> settings(KIT_BINDING(gwc_global_settings), "global-settings");
    if (!settings.valid()) return -1;
    if (int status = settings.decode(node, session); status != 0) return status;
    // An answer of false skips both the encode and the update, so settings that are already right
    // cause no write.
    if (!change(*settings.get())) return 0;
    std::optional<std::string> xml = settings.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(global-settings).");
    return kit::update_convert(session, kControllerSettings, *xml);
}

// Compares with 0 and not for a positive answer, because a test for greater than 0 would take an
// enabled cluster for a disabled one.
int set_gwc_cluster_settings(int session, conversion_request *) {
    // The query answers -1 for an enabled cluster.
    if (::cluster_enabled(session) == 0) return 0;
    return edit_controller_settings(session, [](Gwc_Global_Settings &settings) {
        settings.disable_trust = 1;
        settings.enable_global_passphrase = 1;
        settings.presence |= GWC_GLOBAL_SETTINGS_HAS_DISABLE_TRUST | GWC_GLOBAL_SETTINGS_HAS_ENABLE_GLOBAL_PASSPHRASE;
        return true;
    });
}

// Applies with or without a cluster. On a cluster, set_gwc_cluster_settings has already stored the
// passphrase flag, so this reads it back as set and writes nothing.
int enable_gwc_global_passphrase(int session, conversion_request *) {
    return edit_controller_settings(session, [](Gwc_Global_Settings &settings) {
        // Both the presence bit and a non-zero value are needed to count as enabled; a value
        // without its bit is treated as unset and gets written.
        if ((settings.presence & GWC_GLOBAL_SETTINGS_HAS_ENABLE_GLOBAL_PASSPHRASE) &&
            settings.enable_global_passphrase != 0)
            return false;
        settings.enable_global_passphrase = 1;
        settings.presence |= GWC_GLOBAL_SETTINGS_HAS_ENABLE_GLOBAL_PASSPHRASE;
        return true;
    });
}

// ---- 5. ECDHE on every model

int enable_ssl_filter_ecdhe(int session, conversion_request *) {
    // No model is consulted here, so this replaces the ECDHE_NO that step 11.11.4 gives to models
    // outside its table. Names without a built-in action behind them are skipped by
    // set_builtin_action_ecdhe.
    for (const char *name : {"HTTPS-Server.Standard", "HTTPS-Client.Standard", "SMTP-Incoming.Standard",
                             "SMTP-Outgoing.Standard", "HTTPS-Server", "HTTPS-Client", "SMTP-Incoming",
                             "SMTP-Outgoing"})
        if (int result = set_builtin_action_ecdhe(session, name, ECDHE_OPTIONAL); result != 0) return result;
    return 0;
}

int convert_step_11_12_2(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    // The cluster edit comes before the general passphrase edit, which then finds its work done on
    // a cluster and does not write the controller settings a second time.
    for (int (*worker)(int, conversion_request *) :
         {add_default_blocked_site_exceptions, set_builtin_auth_domain_property, enable_transparent_bridge_stp,
          set_gwc_cluster_settings, enable_ssl_filter_ecdhe, enable_gwc_global_passphrase})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_11_12_2, conversion::register_step("11.12.2", conversion::convert_step_11_12_2))

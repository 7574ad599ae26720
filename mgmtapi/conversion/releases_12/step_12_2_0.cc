// Release 12.2.0: the web filter moves to the cloud service, the SMTP and
// POP3 proxies get TLS, the VPN, policy and system settings take their new
// forms, anti-virus gets its scan mode and the IAV signatures their switch,
// the certificate portal policy follows the proxy policies, and the outside
// services the appliance reaches are let through.
#include <strings.h>

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/antivirus.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/signature_update.h"
#include "mgmtapi/conversion/releases_11/exception_rules.h"
#include "mgmtapi/conversion/releases_12/sitegate_renumbering.h"
#include "mgmtapi/conversion/releases_12/step_12_2_0_settings.h"
#include "mgmtapi/conversion/releases_12/step_12_5_5.h"
#include "mgmtapi/conversion/releases_12/tls_profiles.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/services/policy_queries.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

// The host that serves the web-filter database.
const char kSitegateDatabaseHost[] = "db.sitegate.quorvane.com";
const char kBlockedExceptions[] = "/profile/system-parameters/blocked-ip-exception-list";
const char kCertPortalPolicy[] = "Quorvane Certificate Portal";

// ---- 9. anti-virus scan mode ----------------------------------------------------------

int add_antivirus_scan_mode(int session) {
    const std::string at = "/profile/system-parameters/antivirus";
    if (kit::exists(session, at + "/scan-mode")) return 0;
    if (!kit::exists(session, std::string("/profile/system-parameters"))) return 0;
    kit::record<Antivirus_Type> antivirus(KIT_BINDING(antivirus), "antivirus");
    if (!antivirus.valid()) return -1;
    // The section is one of a kind: an existing one gains the mode.
    const int read = read_stored(session, at, antivirus, session);
    if (read < 0) return read;
    antivirus->scan_mode = 1;
    antivirus->presence |= ANTIVIRUS_TYPE_HAS_SCAN_MODE;
    const std::optional<std::string> xml = antivirus.encode();
    if (!xml) return -1;
    if (read == 1) return kit::update_convert(session, at, *xml);
    return kit::add(session, "/profile/system-parameters", *xml, -1);
}

// ---- 10. IAV signature service ----------------------------------------------------------

int add_signature_update_iav(int session) {
    const std::string at = "/profile/signature-update";
    if (kit::exists(session, at + "/services/IAV")) return 0;
    // Without signature updates there is no service list to switch.
    kit::record<Signature_Update_Type> update(KIT_BINDING(signature_update), "signature-update");
    if (const int read = read_stored(session, at, update, session); read <= 0) return read;
    update->services.IAV = 0;
    update->services.presence |= SIGNATURE_UPDATE_SERVICES_TYPE_HAS_IAV;
    const std::optional<std::string> xml = update.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- 17. certificate portal policy ------------------------------------------------------

int update_cert_portal_policy(int session) {
    const kit::built_xpath policy_at = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kCertPortalPolicy);
    if (!policy_at) return -1;
    const bool present = kit::exists(session, policy_at);
    bool needed = false;
    for (const std::string &name : kit::snapshot_texts(
             kit::xpath("/profile/abs-policy-list/abs-policy[enabled='true' and firewall='Proxy']/settings/proxy"))) {
        if (proxy_action_needs_cert_portal_by_name(session, name.c_str()) == 1) {
            needed = true;
            break;
        }
    }
    if (needed && !present) return objects::cert_portal_add(session);
    if (!needed && present) return kit::remove(session, policy_at);
    return 0;
}

// ---- 19, 21. blocked-site exceptions -------------------------------------------------------

int add_domain_exceptions(int session, std::initializer_list<const char *> hosts, const char *description) {
    // Without the exception list there is no list to add to.
    if (!kit::exists(session, std::string(kBlockedExceptions))) return 0;
    for (const char *host : hosts)
        if (const int result = add_domain_exception_if_absent(session, host, description); result != 0) return result;
    return 0;
}

int add_cloud_iot_exceptions_12_2_0(int session) {
    return add_domain_exceptions(session, {"iot.us.qvc.quorvane.com", "iot.eu.qvc.quorvane.com", "iot.ap.qvc.quorvane.com"},
                                 "Default exception for Quorvane Cloud (QVC) IoT endpoints");
}

int add_sitegate_db_exception(int session) {
    return add_domain_exceptions(session, {kSitegateDatabaseHost}, "Default exception for Sitegate server database");
}

// ---- 20. web-filter database trusted host ---------------------------------------------------

int add_sitegate_db_trusted_host(int session, proxy_action &action) {
    const char *const hosts[] = {kSitegateDatabaseHost};
    if (action.config.tag == PROXY_ACTION_CONFIG_TAG_HTTP)
        return add_trusted_host_allow_rules(session, &action.config.u.http, 1, hosts);
    if (action.config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS)
        return add_domain_name_allow_rules(session, &action.config.u.https, 1, hosts);
    return 0;
}

int add_sitegate_db_trusted_host_user(int session) {
    const std::string at = "/profile/proxy-action-list";
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/proxy-action-list"));
    if (node == nullptr) return 0;
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    if (const int status = list.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(proxy-action-list)");
        return status;
    }
    // The new rules added to each stored action, the others left as stored
    // (names of their own: a write by name reaches one action).
    const bool in_place = current_step_road() == step_road::CHEAPER && proxy_action_names_unique(*list.get());
    bool changed = false;
    for (proxy_action *action : items<proxy_action>(list->_elemList)) {
        const char *attr = text_of(action->proxy_type_attr);
        if (strcasecmp(attr, "client, EXPLICIT") != 0 && strcasecmp(attr, "client") != 0) continue;
        if (action->property == 4) continue;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP && action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTPS)
            continue;
        const size_t kept = action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTP
                                ? items<string_ruleset_rule>(action->config.u.http.trusted_hosts.rule).size()
                                : 0;
        if (const int result = add_sitegate_db_trusted_host(session, *action); result != 0) return result;
        changed = true;
        if (!in_place) continue;
        int written = add_trusted_host_rules_in_place(session, *action, kept);
        if (written == 1) written = write_proxy_action(session, *action);
        if (written != 0) return written;
    }
    if (!changed || in_place) return 0;
    // The list is written back whole: one pass, whatever the number of actions.
    const std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

int add_sitegate_db_trusted_host_builtin(int session) {
    for (const char *name : {"Explicit-Web.Standard", "HTTP-Client.Standard", "HTTPS-Client.Standard"}) {
        const kit::built_xpath at =
            kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={} and property=4]", name);
        // The stored action, not the caller's view of it: that view shows
        // alarms as switches and secrets in clear.
        xmlNodePtr node = kit::first_node(at);
        if (node == nullptr) continue;
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (const int status = action.decode(node, session); status != 0) return status;
        if (const int result = add_sitegate_db_trusted_host(session, *action.get()); result != 0) return result;
        const std::optional<std::string> xml = action.encode();
        if (!xml) return -1;
        if (const int written = kit::update_convert(session, *at, *xml); written != 0) return written;
    }
    return add_sitegate_db_trusted_host_user(session);
}

int convert_step_12_2_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = renumber_sitegate_categories(session, request); result != 0) return result;
    if (int result = move_sso_agent_ip_to_agent_list(session, request); result != 0) return result;
    if (int result = add_outgoing_protocol_rule(session, kProxyTypeSmtp); result != 0) return result;
    if (int result = add_tls_service_port(session, kProxyTypeSmtp); result != 0) return result;
    if (int result = set_mail_proxy_tls_profiles(session, kProxyTypeSmtp, request); result != 0) return result;
    for (int (*worker)(int) : {add_gcm_ipsec_proposals, merge_vpn_portal_alias, clear_builtin_proposal_life_length,
                               add_antivirus_scan_mode, add_signature_update_iav})
        if (int result = worker(session); result != 0) return result;
    if (int result = add_outgoing_protocol_rule(session, kProxyTypePop3); result != 0) return result;
    if (int result = add_tls_service_port(session, kProxyTypePop3); result != 0) return result;
    if (int result = set_mail_proxy_tls_profiles(session, kProxyTypePop3, request); result != 0) return result;
    for (int (*worker)(int) : {set_abs_policy_geo_action_global, set_policy_geo_action_global, encrypt_snmp_v3_passwords,
                               update_cert_portal_policy, encrypt_ddns_passwords, add_cloud_iot_exceptions_12_2_0,
                               add_sitegate_db_trusted_host_builtin, add_sitegate_db_exception})
        if (int result = worker(session); result != 0) return result;
    return 0;
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_12_2_0, conversion::register_step("12.2.0", conversion::convert_step_12_2_0))

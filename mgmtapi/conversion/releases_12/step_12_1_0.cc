// Release 12.1.0: an enabled modem joins multi-WAN load balancing and its IKE
// policies name the new modem interface, the IMAP proxy gets TLS, the
// standard TLS profiles appear, HTTPS actions get the deep-inspection
// exception override, SMTP actions without ESMTP stop inspecting TLS, client
// HTTP actions trust the maker's services, and the Wi-Fi cloud service gains
// its two new ports.
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/https_exception_override_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/modem.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/releases_11/https_bypass_rules.h"
#include "mgmtapi/conversion/releases_11/step_11_10.h"
#include "mgmtapi/conversion/releases_12/tls_profiles.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

const char kModem[] = "/profile/system-parameters/modem";
const char kActionList[] = "/profile/proxy-action-list";
const char kDpiOverride[] = "DPIExceptionOverrides";
const char kWifiCloudService[] = "QV-Cloud-Managed-WiFi";

// ---- 1. modem and load balancing

// 1 when the IKE policy leaves by the old modem interface.
bool leaves_by_old_modem(const Ike_Policy_Type &policy) {
    const Ike_Policy_Type_local_cert &local = policy.local_cert;
    return (local.presence & IKE_POLICY_TYPE_LOCAL_CERT_HAS_LOCAL_MODEM) != 0 && local.local_modem != 0 &&
           std::string(kit::text_of(local.local_if)) == "QV-Modem";
}

int rename_ike_modem_interfaces(int session) {
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/ike-policy-list"));
    if (node == nullptr) return 0;
    kit::record<Ike_Policy_List_Type> list(KIT_BINDING(ike_policy_list), "ike-policy-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    bool changed = false;
    for (Ike_Policy_Type *policy : kit::items<Ike_Policy_Type>(list->_elemList)) {
        if (!leaves_by_old_modem(*policy)) continue;
        if (!kit::set_copy(policy->local_cert.local_if, "Modem")) return -1;
        changed = true;
    }
    if (!changed) return 0;
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, "/profile/ike-policy-list", *xml);
}

int update_modem_load_balance(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    xmlNodePtr node = kit::first_node(kit::xpath(kModem));
    if (node == nullptr) return 0;
    kit::record<Modem_Type> modem(KIT_BINDING(modem), "modem");
    if (!modem.valid()) return -1;
    if (int status = modem.decode(node, session); status != 0) return status;
    if (modem->enabled == 0) return 0;
    if (!kit::exists(session, "/profile/load-balance-list"))
        if (int result = kit::add(session, kit::write_mode::INTERNAL, "/profile", "<load-balance-list/>", -1);
            result != 0)
            return result;
    // The modem's own read and update so that its hook runs: the read
    // answers the password deciphered and the update enciphers it again, so
    // the stored secret is not enciphered twice.
    std::optional<std::string> settings = kit::get(session, kModem);
    if (!settings) return kit::fail(session, "Failed to read the modem settings.");
    if (int result = kit::update(session, kModem, *settings); result != 0) return result;
    return rename_ike_modem_interfaces(session);
}

// ---- 6, 7. deep-inspection exception override

int add_dpi_exception_override(int session) {
    if (kit::exists(session,
                    kit::xpath("/profile/https-exception-override-list/https-exception-override[name={}]", kDpiOverride)))
        return 0;
    kit::record<Https_Exception_Override_Type> override_(KIT_BINDING(https_exception_override),
                                                        "https-exception-override");
    if (!override_.valid() || !kit::set_copy(override_->name, kDpiOverride)) return -1;
    override_->presence |= HTTPS_EXCEPTION_OVERRIDE_TYPE_HAS_NAME | HTTPS_EXCEPTION_OVERRIDE_TYPE_HAS_OVERRIDE_ID_LIST;
    std::optional<std::string> xml = override_.encode();
    if (!xml) return -1;
    return kit::add(session, "/profile/https-exception-override-list", *xml, -1);
}

void set_dpi_exception_client(httpsConfigType &https) {
    https.presence |= HTTPSCONFIGTYPE_HAS_DPI_EXCEPTION;
    https.dpi_exception.presence |= HTTPSCONFIGTYPE_DPI_EXCEPTION_HAS_OVERRIDE;
}

void set_dpi_exception_server(httpsConfigType &https) {
    https.presence |= HTTPSCONFIGTYPE_HAS_DPI_EXCEPTION;
    https.dpi_exception.presence |= HTTPSCONFIGTYPE_DPI_EXCEPTION_HAS_ENABLED | HTTPSCONFIGTYPE_DPI_EXCEPTION_HAS_OVERRIDE;
    https.dpi_exception.enabled = 0;
}

// The proxy-action list decoded; nullopt-like empty pointer for none, with
// the status in `status` (0 when the list is absent).
std::unique_ptr<kit::record<proxy_action_list>> read_action_list(int session, int &status) {
    status = 0;
    xmlNodePtr node = kit::first_node(kit::xpath(kActionList));
    if (node == nullptr) return nullptr;
    auto list = std::make_unique<kit::record<proxy_action_list>>(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list->valid()) {
        status = -1;
        return nullptr;
    }
    if ((status = list->decode(node, session)) != 0) return nullptr;
    return list;
}

int write_action_list(int session, const kit::record<proxy_action_list> &list) {
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, kActionList, *xml);
}

// Each pass edits the decoded proxy-action list; 0 or a failure.
int set_https_dpi_exception_overrides(int, proxy_action_list &list) {
    for (proxy_action *action : kit::items<proxy_action>(list._elemList)) {
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTPS ||
            (action->presence & PROXY_ACTION_HAS_PROXY_TYPE_ATTR) == 0)
            continue;
        httpsConfigType &https = action->config.u.https;
        const std::string attr = kit::text_of(action->proxy_type_attr);
        if (attr == "client") {
            set_dpi_exception_client(https);
            if (!kit::set_copy(https.dpi_exception.override, kDpiOverride)) return -1;
        } else if (attr == "server") {
            set_dpi_exception_server(https);
        }
    }
    return 0;
}

// ---- 9. SMTP without ESMTP

int disable_smtp_tls_without_esmtp(int, proxy_action_list &list) {
    for (proxy_action *action : kit::items<proxy_action>(list._elemList)) {
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_SMTP) continue;
        smtpConfigType &smtp = action->config.u.smtp;
        // An absent switch holds its default, enabled.
        if (smtp.envelope.esmtp_options.enabled == 0) smtp.sslfilter.active = tls::SSL_NO;
    }
    return 0;
}

// ---- 10. trusted host of the maker's services

int add_trusted_host_if_missing(httpConfigType &http, const char *pattern) {
    // An action without trusted hosts has no ruleset to extend.
    if ((http.presence & HTTPCONFIGTYPE_HAS_TRUSTED_HOSTS) == 0) return 0;
    if (ruleset_has_rule_named(&http.trusted_hosts, pattern)) return 0;
    return append_allow_pattern_rule(&http.trusted_hosts, pattern);
}

int add_services_trusted_host(int session, proxy_action_list &list) {
    for (proxy_action *action : kit::items<proxy_action>(list._elemList)) {
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) continue;
        const std::string attr = kit::text_of(action->proxy_type_attr);
        if (attr != "client" && attr != "client, EXPLICIT") continue;
        if (add_trusted_host_if_missing(action->config.u.http, kMakerServicesPattern) != 0)
            return kit::fail(session, "failed to add Quorvane Services trusted host");
    }
    return 0;
}

using list_pass = int (*)(int session, proxy_action_list &list);

// The passes on the list read from its node, written back once; an absent
// list is nothing to edit. Decoding and encoding again change nothing, so
// one write gives what a write after each pass gives.
int edit_action_list(int session, std::initializer_list<list_pass> passes) {
    int status;
    auto list = read_action_list(session, status);
    if (!list) return status;
    for (list_pass pass : passes)
        if (const int result = pass(session, *list->get()); result != 0) return result;
    return write_action_list(session, *list);
}

// The three passes with each changed action written alone: the HTTPS and
// SMTP actions the first two change written back, the trusted host added
// to each client HTTP action's stored rules; the others stay as stored.
// 1, before any write, when actions share a name (the caller writes the
// list whole).
int edit_actions_in_place(int session) {
    int status;
    auto list = read_action_list(session, status);
    if (!list) return status;
    proxy_action_list &actions = *list->get();
    if (!proxy_action_names_unique(actions)) return 1;
    std::vector<size_t> kept;
    for (proxy_action *action : kit::items<proxy_action>(actions._elemList))
        kept.push_back(action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTP
                           ? kit::items<string_ruleset_rule>(action->config.u.http.trusted_hosts.rule).size()
                           : 0);
    for (list_pass pass :
         {set_https_dpi_exception_overrides, disable_smtp_tls_without_esmtp, add_services_trusted_host})
        if (const int result = pass(session, actions); result != 0) return result;
    size_t i = 0;
    for (proxy_action *action : kit::items<proxy_action>(actions._elemList)) {
        const size_t before = kept[i++];
        const std::string attr = kit::text_of(action->proxy_type_attr);
        int written = 0;
        if (action->config.tag == PROXY_ACTION_CONFIG_TAG_SMTP ||
            (action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS && (attr == "client" || attr == "server"))) {
            written = write_proxy_action(session, *action);
        } else if (action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTP) {
            written = add_trusted_host_rules_in_place(session, *action, before);
            if (written == 1) written = write_proxy_action(session, *action);
        }
        if (written != 0) return written;
    }
    return 0;
}

// ---- 11. Wi-Fi cloud service ports

std::optional<std::string> service_member(int protocol, int port) {
    kit::tree_fragment member("member");
    member.add(nullptr, "type", "1");
    member.add(nullptr, "protocol", std::to_string(protocol));
    member.add(nullptr, "server-port", std::to_string(port));
    return kit::tree_text(member);
}

int add_wifi_cloud_service_ports(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    const kit::built_xpath service = kit::xpath("/profile/service-list/service[name={}]", kWifiCloudService);
    if (!service) return -1;
    if (!kit::exists(session, service)) return 0;  // no service to open ports for
    const std::string items = *service + "/service-item";
    int result = 0;
    if (!kit::exists(session, items + "/member[server-port=80]")) {
        std::optional<std::string> xml = service_member(6, 80);
        if (!xml) {
            kit::conversion_error(request, "Failed to convert the service item member to XML");
            return -1;
        }
        if ((result = kit::add(session, kit::write_mode::INTERNAL, items, *xml, 1)) != 0) {
            kit::conversion_error(request, "Failed to add the new server port TCP:80 for QV-Cloud-Managed-WiFi service.");
            return result;
        }
    }
    if (!kit::exists(session, items + "/member[server-port=3852]")) {
        std::optional<std::string> xml = service_member(17, 3852);
        if (!xml) return -1;
        if ((result = kit::add(session, kit::write_mode::INTERNAL, items, *xml, -1)) != 0) {
            kit::conversion_error(request,
                                  "Failed to add the new server port UDP:3852 for QV-Cloud-Managed-WiFi service.");
            return result;
        }
    }
    return result;
}

int convert_step_12_1_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    int result;
    if ((result = update_modem_load_balance(session, request)) != 0) return result;
    if ((result = add_outgoing_protocol_rule(session, kProxyTypeImap)) != 0) return result;
    if ((result = add_tls_service_port(session, kProxyTypeImap)) != 0) return result;
    if ((result = add_standard_tls_profiles(session)) != 0) return result;
    if ((result = set_mail_proxy_tls_profiles(session, kProxyTypeImap, request)) != 0) return result;
    if ((result = add_dpi_exception_override(session)) != 0) return result;
    if (current_step_road() == step_road::CHEAPER) {
        // The SSL VPN settings read and write no proxy action.
        if ((result = update_sslvpn_settings_for_version(session, request, "12.1.0")) != 0) return result;
        if ((result = edit_actions_in_place(session)) == 1)
            result = edit_action_list(session, {set_https_dpi_exception_overrides, disable_smtp_tls_without_esmtp,
                                                add_services_trusted_host});
        if (result != 0) return result;
    } else {
        if ((result = edit_action_list(session, {set_https_dpi_exception_overrides})) != 0) return result;
        if ((result = update_sslvpn_settings_for_version(session, request, "12.1.0")) != 0) return result;
        if ((result = edit_action_list(session, {disable_smtp_tls_without_esmtp})) != 0) return result;
        if ((result = edit_action_list(session, {add_services_trusted_host})) != 0) return result;
    }
    return add_wifi_cloud_service_ports(session, request);
}

}  // namespace
}  // namespace conversion

KIT_REGISTER(step_12_1_0, conversion::register_step("12.1.0", conversion::convert_step_12_1_0))

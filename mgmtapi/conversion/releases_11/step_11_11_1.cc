// Releases 11.11.1 and 11.11.2: SSL filters give up the SSLv2 and mixed
// protocol versions, the standard HTTP actions let unknown headers through
// with their header rules disabled unless set, and HTTPS inspection brings
// the certificate portal.
#include "mgmtapi/conversion/releases_11/step_11_11_1.h"

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy.h"

namespace conversion {

namespace {

using proxy_action_record = kit::record<proxy_action>;

const char kActionByName[] = "/profile/proxy-action-list/proxy-action[proxy-name={}]";

// SSL filter protocol versions (their schema order).
const uint16_t SSL_NO = 0, SSL_V2 = 1, SSL_V3 = 2, SSL_V23 = 3, SSL_V23i = 4;

// SSLv2 and the mixed versions that still offer it become SSLv3.
uint16_t upgraded_version(uint16_t type) {
    return type == SSL_V2 || type == SSL_V23 || type == SSL_V23i ? SSL_V3 : type;
}

// ---- 11.11.1, SSL filter versions

// The action's SSL filter, or nullptr for a configuration without one.
SSLFilter *ssl_filter_of(proxy_action &action, bool &other_configuration) {
    other_configuration = false;
    if (action.config.tag == PROXY_ACTION_CONFIG_TAG_SMTP)
        return (action.config.u.smtp.presence & SMTPCONFIGTYPE_HAS_SSLFILTER) ? &action.config.u.smtp.sslfilter
                                                                                : nullptr;
    if (action.config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS)
        return (action.config.u.https.presence & HTTPSCONFIGTYPE_HAS_SSLFILTER) ? &action.config.u.https.sslfilter
                                                                                  : nullptr;
    other_configuration = true;
    return nullptr;
}

// True when the filter inspects and one of its sides names a version.
bool upgrade_filter(SSLFilter &filter) {
    if (!(filter.presence & SSLFILTER_HAS_ACTIVE) || filter.active == SSL_NO) return false;
    bool changed = false;
    if ((filter.presence & SSLFILTER_HAS_CLIENT) && (filter.client.presence & SSLFILTER_CLIENT_HAS_TYPE)) {
        filter.client.type = upgraded_version(filter.client.type);
        changed = true;
    }
    if ((filter.presence & SSLFILTER_HAS_SERVER) && (filter.server.presence & SSLFILTER_SERVER_HAS_TYPE)) {
        filter.server.type = upgraded_version(filter.server.type);
        changed = true;
    }
    return changed;
}

int upgrade_ssl_filter_versions(int session, conversion_request *request) {
    // The actions by their names (each is required and a key), taken once:
    // the writes change no proxy type, and a read by position would search
    // the list again each time.
    const std::vector<std::string> names = kit::snapshot_texts(
        kit::built_xpath("/profile/proxy-action-list/proxy-action[proxy-type=2 or proxy-type=18]/proxy-name"));
    for (const std::string &selected : names) {
        xmlNodePtr node = kit::first_node(kit::xpath(kActionByName, selected));
        if (node == nullptr) break;
        proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (int status = action.decode(node, session); status != 0) return status;
        bool other_configuration = false;
        SSLFilter *filter = ssl_filter_of(*action.get(), other_configuration);
        const std::string name = kit::text_of(action->proxy_name);
        if (other_configuration) {
            kit::conversion_error_if_none(request, "The proxy action " + kit::message_text(name) +
                                                       " holds neither SMTP nor HTTPS settings.");
            return -1;
        }
        if (filter == nullptr || !upgrade_filter(*filter)) continue;
        std::optional<std::string> xml = action.encode();
        if (!xml) return -1;
        if (int written = kit::update(session, kit::xpath(kActionByName, name), *xml); written != 0) return written;
    }
    return 0;
}

// ---- 11.11.1, header rules of the standard HTTP actions

// Rules without their own switch are disabled; what no rule matches is let
// through.
void relax_header_rules(stringRulesetType &rules) {
    for (string_ruleset_rule *rule : kit::items<string_ruleset_rule>(rules.rule))
        if (!(rule->presence & STRING_RULESET_RULE_HAS_ENABLED)) {
            rule->enabled = 0;
            rule->presence |= STRING_RULESET_RULE_HAS_ENABLED;
        }
    string_ruleset_fallthrough_group_1_choice &choice = rules.fallthrough.action.choice;
    choice = string_ruleset_fallthrough_group_1_choice{};
    choice.tag = STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION;
    choice.u.action.tag = STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
}

int adjust_http_standard_header_rules(int session, conversion_request *request, const char *name) {
    // A configuration without proxy actions has nothing to convert; one
    // that has them must hold the standard actions.
    if (!kit::exists(session, std::string("/profile/proxy-action-list"))) return 0;
    xmlNodePtr node = kit::first_node(kit::xpath(kActionByName, name));
    if (node == nullptr) {
        kit::conversion_error_if_none(request, std::string("The standard proxy action ") + name + " is missing.");
        return -1;
    }
    proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (int status = action.decode(node, session); status != 0) return status;
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) return 0;
    httpConfigType &http = action->config.u.http;
    httpConfigType_response_header_known &known = http.response.header.known;
    if (!(known.presence & HTTPCONFIGTYPE_RESPONSE_HEADER_KNOWN_HAS_RULES)) {
        kit::conversion_error_if_none(request, std::string("The standard proxy action ") + name +
                                                   " has no rules for known response headers.");
        return -1;
    }
    relax_header_rules(known.rules);
    httpConfigType_request_header_anonymize &anonymize = http.request.header.anonymize;
    if (anonymize.presence & HTTPCONFIGTYPE_REQUEST_HEADER_ANONYMIZE_HAS_RULES) relax_header_rules(anonymize.rules);
    std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    return kit::update_convert(session, *kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name = {}]", name),
                               *xml);
}

// ---- 11.11.2, certificate portal

// A referenced proxy action that inspects HTTPS on both sides.
bool has_active_ssl_inspection(int session) {
    return kit::exists(session, std::string("/profile/proxy-action-list/proxy-action/proxy-name[(not(../proxy-referenced) "
                                            "or ../proxy-referenced='true') and ../https/sslfilter/active='SSL_YES']"));
}

int convert_step_11_11_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = upgrade_ssl_filter_versions(session, request); result != 0) return result;
    for (const char *name : {"Explicit-Web.Standard", "HTTP-Client.Standard"})
        if (int result = adjust_http_standard_header_rules(session, request, name); result != 0) return result;
    return 0;
}

int convert_step_11_11_2(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return add_cert_portal_objects(session, request);
}

}  // namespace

int add_cert_portal_objects(int session, conversion_request *) {
    // Without a service list there is nothing to add the service to.
    if (!kit::exists(session, std::string("/profile/service-list"))) return 0;
    if (int result = objects::cert_portal_service_add(session); result != 0) return result;
    return has_active_ssl_inspection(session) ? objects::cert_portal_policy_add(session) : 0;
}

}  // namespace conversion

KIT_REGISTER(step_11_11_1, conversion::register_step("11.11.1", conversion::convert_step_11_11_1))
KIT_REGISTER(step_11_11_2, conversion::register_step("11.11.2", conversion::convert_step_11_11_2))

// Releases 12.5.5, 12.5.10 and 12.8.1: the endpoint-security services and
// the certificate and anti-spam services they rely on are let through the
// web filter and the blocked-site list, and the Tor blocking settings take
// their switch from the botnet detection.
#include "mgmtapi/conversion/releases_12/step_12_5_5.h"

#include <optional>
#include <string>

#include "mgmtapi/bindings/botnet_detection.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/proxy_common_types.h"
#include "mgmtapi/bindings/tor_blocking.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

const sitegate_exception_rule kSitegateExceptionRules[] = {
    {"Lemmox Security", "*.lemmox.com/*", "lemmox.com"},
    {"Lemmox Security (Services)", "lemmoxcloud.servicebus.lemmox.net/*", nullptr},
    {"Lemmox Security (Notifications)", "lemmoxnotify.table.lemmox.net/*", nullptr},
    {"Lemmox Security (Path Management)", "patch.lemmoxcontent.com/*", nullptr},
    {"certavia.com", "*.certavia.com/*", "certavia.com"},
    {"certavia.net", "*.certavia.net/*", "certavia.net"},
    {"trustmarkca.com", "*.trustmarkca.com/*", "trustmarkca.com"},
    {"spamgrade.org", "*.spamgrade.org/*", "spamgrade.org"},
};
const size_t kSitegateExceptionRuleCount = sizeof kSitegateExceptionRules / sizeof kSitegateExceptionRules[0];

namespace {

const char kException[] = "/profile/sitegate-global-exception-list/sitegate-global-exception";
const char kExceptionRule[] =
    "/profile/sitegate-global-exception-list/sitegate-global-exception/rule[name={} and pattern={}]";
const char kBlockedExceptions[] = "/profile/system-parameters/blocked-ip-exception-list";
const char kSystemParameters[] = "/profile/system-parameters";

// The same services as the rules, as blocked-site domain exceptions.
const char *const kEndpointDomains[] = {
    "*.lemmox.com",   "lemmoxcloud.servicebus.lemmox.net", "lemmoxnotify.table.lemmox.net", "patch.lemmoxcontent.com",
    "*.certavia.com", "*.certavia.net",                    "*.trustmarkca.com",             "*.spamgrade.org",
};

std::optional<std::string> allow_rule_xml(const sitegate_exception_rule &row) {
    kit::record<proxy_rule> rule(KIT_BINDING(proxy_rule), "rule");
    if (!rule.valid() || !kit::set_copy(rule->name, row.name)) return std::nullopt;
    rule->presence |= PROXY_RULE_HAS_NAME | PROXY_RULE_HAS_LOG;
    rule->match.tag = PROXY_RULE_MATCH_TAG_PATTERN;
    if (!kit::set_copy(rule->match.u.pattern, row.pattern)) return std::nullopt;
    rule->action.tag = PROXY_RULE_ACTION_TAG_ALLOW;
    rule->log = 1;
    return rule.encode();
}

}  // namespace

// Exceptions the blocked-site list lacks, by domain; shared with the cloud
// endpoint exceptions of 12.5.2.
int add_domain_exception_if_absent(int session, const char *domain, const char *description) {
    if (!kit::exists(session, std::string(kBlockedExceptions))) return 0;  // no list to complete
    if (kit::exists(session, kit::xpath("/profile/system-parameters/blocked-ip-exception-list/exception-ip[ip-type=7 and domain={}]",
                                        domain)))
        return 0;
    kit::record<Exception_Ip_Type> exception(KIT_BINDING(exception_ip), "exception-ip");
    if (!exception.valid()) return -1;
    exception->ip_type = 7;
    exception->address.tag = EXCEPTION_IP_ADDRESS_TAG_DOMAIN;
    if (!kit::set_copy(exception->address.u.domain.domain, domain) || !kit::set_copy(exception->description, description))
        return -1;
    exception->reason = 0;
    exception->presence |= EXCEPTION_IP_TYPE_HAS_DESCRIPTION | EXCEPTION_IP_TYPE_HAS_REASON;
    std::optional<std::string> xml = exception.encode();
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kBlockedExceptions, *xml, -1);
}

int add_sitegate_exception_rules(int session, conversion_request *request, const char *release) {
    if (int result = require_section(session, request, release, "web-filter global exception", kException);
        result != 0)
        return result;
    for (const sitegate_exception_rule &row : kSitegateExceptionRules) {
        if (kit::exists(session, kit::xpath(kExceptionRule, row.name, row.pattern)))
            continue;
        std::optional<std::string> xml = allow_rule_xml(row);
        if (!xml) return -1;
        if (int result = kit::add(session, kit::write_mode::INTERNAL, kException, *xml, -1); result != 0)
            return result;
    }
    return 0;
}

int add_endpoint_product_exceptions(int session, conversion_request *request, const char *release) {
    if (int result = require_section(session, request, release, "blocked-site exception list", kBlockedExceptions);
        result != 0)
        return result;
    for (const char *domain : kEndpointDomains)
        if (int result =
                add_domain_exception_if_absent(session, domain, "Default exception for Lemmox products and services");
            result != 0)
            return result;
    return 0;
}

int convert_tor_blocking(int session, conversion_request *request, const char *release) {
    const char at[] = "/profile/system-parameters/tor-blocking";
    if (kit::exists(session, at)) return 0;
    if (int result = require_section(session, request, release, "system-parameters settings", kSystemParameters);
        result != 0)
        return result;
    int enabled = 1;
    if (xmlNodePtr node = kit::first_node(kit::xpath("/profile/system-parameters/botnet-detection")); node != nullptr) {
        kit::record<Botnet_Detection_Type> botnet(KIT_BINDING(botnet_detection), "botnet-detection");
        if (!botnet.valid()) return -1;
        if (int status = botnet.decode(node, session); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to convert xml to Botnet_Detection_Type structure");
            return status;
        }
        if (botnet->presence & BOTNET_DETECTION_TYPE_HAS_ENABLED) enabled = botnet->enabled;
    }
    kit::record<Tor_Blocking_Type> tor(KIT_BINDING(tor_blocking), "tor-blocking");
    if (!tor.valid()) return -1;
    tor->enabled = enabled;
    tor->presence |= TOR_BLOCKING_TYPE_HAS_ENABLED;
    std::optional<std::string> xml = tor.encode();
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert to xml for Tor_Blocking_Type structure");
        return -1;
    }
    const int result = kit::add(session, kit::write_mode::INTERNAL, kSystemParameters, *xml, -1);
    if (result != 0)
        kit::error(session, kit::ERR_GENERAL, "%s failed to convert , return %d ", "convert_tor_blocking", result);
    else
        kit::error(session, kit::ERR_INFO, "%s succeed to convert ", "convert_tor_blocking");
    return result;
}

int convert_step_12_5_5(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = add_sitegate_exception_rules(session, request, "12.5.5"); result != 0) return result;
    return add_endpoint_product_exceptions(session, request, "12.5.5");
}

int convert_step_12_5_10(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return convert_tor_blocking(session, request, "12.5.10");
}

int convert_step_12_8_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return convert_tor_blocking(session, request, "12.8.1");
}

}  // namespace conversion

KIT_REGISTER(step_12_5_5, conversion::register_step("12.5.5", conversion::convert_step_12_5_5))
KIT_REGISTER(step_12_5_10, conversion::register_step("12.5.10", conversion::convert_step_12_5_10))
KIT_REGISTER(step_12_8_1, conversion::register_step("12.8.1", conversion::convert_step_12_8_1))

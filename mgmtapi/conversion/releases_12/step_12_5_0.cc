// Releases 12.5.0 and 12.5.2: HTTP proxy actions get the warning page of the
// release, web-filter helpers whose override is on get its type and flag
// their deny rules, and the cloud IoT endpoints are let through the
// blocked-site list.
#include <strings.h>

#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/proxy_helper_list.h"
#include "mgmtapi/conversion/releases_12/step_12_5_5.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

// ---- warning pages

// The warning page of a proxy: "%CRLF%" stands for a line break and
// "%(reason)%" is filled in by the proxy.
std::string proxy_warning_page(const char *proxy) {
    const std::string heading = std::string("Warning by Quorvane ") + proxy;
    const std::string lines[] = {
        "<body>",
        "  <title>" + heading + "</title>",
        "  <div id=\"wrap\">",
        "    <div class=\"band\"></div>",
        "    <div class=\"box\" style=\"word-wrap:break-word;\">",
        "      <p class=\"red\">" + heading + "</p>",
        "      <p>%(reason)%<br/>You can either continue to the site or go back to the previous page.</p>",
        "      <br>",
        "      <button style=\"display: inline;margin-right:10px;color:maroon;\" onclick=\"continueToSite()\">"
        "Continue to site</button>",
        "      <button style=\"color:navy;\" onclick=\"goBack()\">Go back</button>",
        "    </div>",
        "    <div class=\"band\">Quorvane</div>",
        "  </div>",
        "</body>",
    };
    std::string page;
    for (const std::string &line : lines) {
        if (!page.empty()) page += "%CRLF%";
        page += line;
    }
    return page;
}

// The warning page written in the stored HTTP action: its element
// replaced, or added last where the action had none (a member the encoder
// writes after those it read). 1, before any write, when the action of
// that name is not one stored HTTP action.
int write_warning_page(int session, const proxy_action &action, const std::string &page) {
    const kit::built_xpath http =
        kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/http", kit::text_of(action.proxy_name));
    const std::optional<std::string> xml = kit::element_text("warn-message", page);
    if (!http || !xml) return -1;
    const kit::selection found(kit::document(), *http);
    if (found.size() != 1) return 1;
    if (element_child(found[0], "warn-message") != nullptr)
        return kit::update_convert(session, *http + "/warn-message", *xml);
    return kit::add_internal(session, *http, *xml, -1);
}

int update_proxy_warning_pages(int session, conversion_request *) {
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/proxy-action-list"));
    if (node == nullptr) return 0;
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(proxy-action-list)");
        return status;
    }
    const std::string explicit_page = proxy_warning_page("Explicit Proxy");
    const std::string http_page = proxy_warning_page("HTTP Proxy");
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<proxy_action *>(item->data);
        if (action == nullptr) return -1;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) continue;
        const char *attr = kit::text_of(action->proxy_type_attr);
        if (strcasecmp(attr, "server, CONTENT") == 0) continue;
        httpConfigType &http = action->config.u.http;
        const std::string &page = std::strcmp(attr, "client, EXPLICIT") == 0 ? explicit_page : http_page;
        if (!kit::set_copy(http.warn_message, page)) return -1;
        http.presence |= HTTPCONFIGTYPE_HAS_WARN_MESSAGE;
        if (current_step_road() == step_road::CHEAPER) {
            const int written = write_warning_page(session, *action, page);
            if (written == 0) continue;
            if (written != 1) return written;
        }
        if (int result = write_proxy_action(session, *action); result != 0) return result;
    }
    return 0;
}

// ---- web-filter override

void flag_deny_rules(named_ruleset &categories) {
    for (named_ruleset_rule *rule : kit::items<named_ruleset_rule>(categories.rule)) {
        if (rule->action.tag != NAMED_RULESET_RULE_CHOICE_2_TAG_DENY) continue;
        rule->presence |= NAMED_RULESET_RULE_HAS_LOG_ALARM_FLAG;
        rule->log_alarm_flag.presence |= NAMED_RULESET_RULE_GROUP_1_HAS_FLAG;
        rule->log_alarm_flag.flag = 1;
    }
    named_ruleset_fallthrough &fallthrough = categories.fallthrough;
    if (fallthrough.action.tag == NAMED_RULESET_FALLTHROUGH_CHOICE_TAG_DENY) {
        fallthrough.presence |= NAMED_RULESET_FALLTHROUGH_HAS_LOG_ALARM_FLAG;
        fallthrough.log_alarm_flag.presence |= NAMED_RULESET_FALLTHROUGH_GROUP_1_HAS_FLAG;
        fallthrough.log_alarm_flag.flag = 1;
    }
}

int update_sitegate_override_12_5_0(int session, conversion_request * /*request*/) {
    const char at[] = "/profile/proxy-helper-list";
    xmlNodePtr node = kit::first_node(kit::xpath(at));
    if (node == nullptr) return 0;  // no helper to convert
    kit::record<proxy_helper_list> list(KIT_BINDING(proxy_helper_list), "proxy-helper-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    bool qualified = false;
    for (proxy_helper *helper : kit::items<proxy_helper>(list->_elemList)) {
        if (helper->proxy_type != 6 || helper->config.tag != PROXY_HELPER_CONFIG_TAG_SITEGATE) continue;
        sitegateConfigType &sitegate = helper->config.u.sitegate;
        sitegateConfigType_override &override_ = sitegate.override;
        if ((sitegate.presence & SITEGATECONFIGTYPE_HAS_OVERRIDE) == 0 ||
            (override_.presence & SITEGATECONFIGTYPE_OVERRIDE_HAS_ENABLED) == 0 || override_.enabled == 0)
            continue;
        qualified = true;
        override_.presence |= SITEGATECONFIGTYPE_OVERRIDE_HAS_TYPE;
        override_.type = 1;
        if (sitegate.presence & SITEGATECONFIGTYPE_HAS_CATEGORIES) flag_deny_rules(sitegate.categories);
    }
    if (!qualified) return 0;
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- cloud IoT endpoints

int add_cloud_iot_exceptions(int session) {
    for (const char *host : {"iot.us.qvc.quorvane.com", "iot.eu.qvc.quorvane.com", "iot.ap.qvc.quorvane.com"})
        if (int result = add_domain_exception_if_absent(session, host,
                                                        "Default exception for Quorvane Cloud (QVC) IoT endpoints");
            result != 0)
            return result;
    return 0;
}

}  // namespace

int convert_step_12_5_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = update_proxy_warning_pages(session, request); result != 0) return result;
    return update_sitegate_override_12_5_0(session, request);
}

int convert_step_12_5_2(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return add_cloud_iot_exceptions(session);
}

}  // namespace conversion

KIT_REGISTER(step_12_5_0, conversion::register_step("12.5.0", conversion::convert_step_12_5_0))
KIT_REGISTER(step_12_5_2, conversion::register_step("12.5.2", conversion::convert_step_12_5_2))

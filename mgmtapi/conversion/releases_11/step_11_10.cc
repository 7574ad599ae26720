// Releases 11.9.5, 11.10.1, 11.10.5 and 11.10.7.
#include "mgmtapi/conversion/releases_11/step_11_10.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/ssid_list.h"
#include "mgmtapi/conversion/releases_11/exception_rules.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy_stored.h"

namespace conversion {

const char *const kMakerServicesRule = "Quorvane Services";
const char *const kMakerServicesPattern = "*.quorvane.example";

// ---- 11.9.5: the deny page ---------------------------------------------------

std::string proxy_deny_page(const char *proxy_label, bool single_blank_indent) {
    const std::string denied = std::string("%(transaction)% denied by Quorvane ") + proxy_label;
    // Each line with its nesting depth.
    const std::vector<std::pair<int, std::string>> lines = {
        {0, "Content-type: text/html; charset=\"utf-8\""},
        {0, ""},
        {0, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"},
        {0, "<html lang=\"en\" xml:lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\">"},
        {0, "<head>"},
        {1, "<title>" + denied + "</title>"},
        {1, "<style type=\"text/css\">"},
        {2, "body {font-family: Arial, Helvetica, Verdana, Sans-Serif; font-size: small; font-weight: normal; "
            "color: #000000;}"},
        {2, "div {margin-left: auto; margin-right: auto; text-align: center;}"},
        {2, ".box {width: 600px; background-color: #F2F2F2; border-left: solid 1px #C2C2C2; "
            "border-right: solid 1px #C2C2C2; vertical-align: middle; padding: 20px 10px 20px 10px;}"},
        {2, "p {text-align: left;}"},
        {2, ".red {font-weight: bold; color: Red; text-align: center;}"},
        {2, ".band {height: 20px; color: White; background: #333333; width: 600px; "
            "border-left: solid 1px #333333; border-right: solid 1px #333333; padding: 3px 10px 0px 10px;}"},
        {2, "div#wrap {margin-top: 50px;}"},
        {1, "</style>"},
        {0, "</head>"},
        {0, "<body>"},
        {1, "<div id=\"wrap\">"},
        {2, "<div class=\"band\"></div>"},
        {2, "<div class=\"box\" style=\"word-wrap:break-word;\">"},
        {3, "<p class=\"red\">" + denied + ".</p>"},
        {3, "<p><b>Reason:</b> %(reason)%</p>"},
        {3, "<p>Please contact your administrator for assistance.</p>"},
        {3, "<p>More Details:</p>"},
        {3, "<p><b>Method:</b> %(method)%</p>"},
        {3, "<p><b>Host:</b> %(url-host)%</p>"},
        {3, "<p><b>Path:</b> %(url-path)%</p>"},
        {2, "</div>"},
        {2, "<div class=\"band\">Quorvane</div>"},
        {1, "</div>"},
        {0, "</body>"},
        {0, "</html>"},
    };
    std::string page;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) page += "%CRLF%";
        const int depth = lines[i].first;
        if (depth > 0) page.append(single_blank_indent ? 1 : static_cast<size_t>(2 * depth), ' ');
        page += lines[i].second;
    }
    return page;
}

namespace {

// The text of an element of the document replaced in place; the node is not
// kept past this call.
void replace_text(xmlNodePtr node, const std::string &text) {
    xmlNodeSetContent(node, nullptr);
    xmlNodeAddContentLen(node, BAD_CAST text.data(), static_cast<int>(text.size()));
}

}  // namespace

int set_http_deny_message_template(int) {
    if (kit::document() == nullptr) return -1;
    kit::selection pages(kit::document(),
                         "/profile/proxy-action-list/proxy-action[proxy-type=1 and property=4]/http/deny-message");
    if (pages.empty()) return 0;
    const std::string page = proxy_deny_page("HTTP Proxy", false);
    for (int i = 0; i < pages.size(); ++i) replace_text(pages[i], page);
    return 0;
}

// ---- 11.10.1: the alarm for expired services -----------------------------------

int add_service_expired_alarm(int session) {
    return add_system_alarm_if_absent(session, {"Service-Expired", 2, 2, 0, 0, 1});
}

// ---- 11.10.5: SSIDs and the log for report ------------------------------------------

int reset_ssid_encryption_one(int session, conversion_request *request) {
    if (request == nullptr) return 0;
    const std::string at = "/profile/gateway-wireless-controller/ssid-list";
    const std::optional<std::string> stored = kit::get_direct(session, at);
    if (!stored || stored->empty()) return 0;
    kit::record<Ssid_List_Type> list(KIT_BINDING(ssid_list), "ssid-list");
    if (!list.valid()) return -1;
    if (const int status = list.decode(*stored, session); status != 0) return status;
    std::vector<std::string> changed;
    for (Ssid_Type *ssid : kit::items<Ssid_Type>(list->_elemList)) {
        if ((ssid->presence2 & SSID_TYPE_HAS2_ENCRYPTION) == 0 || ssid->encryption != 1) continue;
        ssid->encryption = 0;
        changed.push_back(kit::text_of(ssid->name));
    }
    if (changed.empty()) return 0;
    const std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    if (const int written = kit::update_direct(session, at, *xml); written != 0) return written;
    for (const std::string &name : changed)
        kit::conversion_info_line(request, "The encryption of SSID '" + kit::message_text(name) +
                                               "' was changed from 1 to 0.");
    return 0;
}

namespace {

// The log-for-report setting a policy takes: on for an allowing policy
// that does not log.
void set_log_for_report(Abs_Policy_Type *policy) {
    const int kAllow = 0;
    const int kFalse = 1;  // true_false
    Settings_Type &settings = policy->settings;
    settings.log_for_report = policy->firewall == kAllow && settings.log_enabled == kFalse ? 1 : 0;
    settings.presence |= SETTINGS_TYPE_HAS_LOG_FOR_REPORT;
}

bool placed(const Abs_Policy_Type *policy) {
    return (policy->presence & ABS_POLICY_TYPE_HAS_PROPERTY) != 0 && policy->property == 8;
}

// The policies as the read answers them, edited and written back as
// trees: the records the read is made of, without its text.
int log_for_report_from_records(int session, Abs_Policy_List_Type *list) {
    for (Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list->_elemList)) {
        if (placed(policy)) continue;
        set_log_for_report(policy);
        // The text the row reads and the tree it reads as, neither made from the other.
        const std::optional<std::string> xml = kit::encode_record(policy, KIT_BINDING(abs_policy), "abs-policy");
        kit::owned_doc tree = xml ? kit::encode_tree(policy, KIT_BINDING(abs_policy), "abs-policy") : nullptr;
        if (!tree) return kit::fail(session, "Failed to convert C structure to xml string(abs-policy).");
        const int result = kit::update(
            session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kit::text_of(policy->name)), *xml,
            std::move(tree));
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace

int update_abs_policy_log_for_report(int session, Abs_Policy_Type *policy) {
    if (policy == nullptr) return -1;
    set_log_for_report(policy);
    const std::optional<std::string> xml = kit::encode_record(policy, KIT_BINDING(abs_policy), "abs-policy");
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(abs-policy).");
    return kit::update(session,
                       kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kit::text_of(policy->name)), *xml);
}

// Each policy is read in the caller's form (its aliases turned back into
// members) and written back through the public update, which makes it
// again: its aliases, its entries (every member they derive), its place in
// the order and the built-in companions it needs. An edit of the stored
// flag alone gives another document, so the policies take this road. The
// whole list is read before the first update, as one read of it answers.
int set_abs_policies_log_for_report(int session) {
    {
        kit::record<Abs_Policy_List_Type> stored(KIT_BINDING(abs_policy_list), "abs-policy-list");
        kit::record<Abs_Policy_List_Type> answer(KIT_BINDING(abs_policy_list), "abs-policy-list");
        const int read = objects::abs_policy_list_read_records(session, stored, answer);
        if (read == 1) return 0;
        if (read == 0) return log_for_report_from_records(session, answer.get());
    }
    // A list the records cannot hold: the read's text, and its reasons.
    const std::optional<std::string> stored = kit::get(session, std::string("/profile/abs-policy-list"));
    if (!stored || stored->empty()) return 0;
    kit::record<Abs_Policy_List_Type> list(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!list.valid()) return -1;
    if (const int status = list.decode(*stored, session); status != 0) return status;
    for (Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list->_elemList)) {
        if (placed(policy)) continue;
        if (const int result = update_abs_policy_log_for_report(session, policy); result != 0) return result;
    }
    return 0;
}

// ---- 11.10.7: the maker services rule ---------------------------------------------

int content_ruleset_has_rule_named(const contentRulesetType *ruleset, const char *name) {
    if (ruleset == nullptr || name == nullptr) return 0;
    for (const content_ruleset_rule *rule : kit::items<content_ruleset_rule>(ruleset->rule))
        if (rule->name.text != nullptr && std::strcmp(rule->name.text, name) == 0) return 1;
    return 0;
}

int add_services_domain_rule(int, httpsConfigType *configuration) {
    if (configuration == nullptr) return -1;
    contentRulesetType &rules = configuration->domain_name.rules;
    if (content_ruleset_has_rule_named(&rules, kMakerServicesRule)) return 0;
    return append_domain_name_rule(&rules, kMakerServicesRule, kMakerServicesPattern);
}

int add_services_rule_to_https_action(int session, const char *name) {
    if (name == nullptr) return -1;
    const kit::built_xpath at = kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", name);
    if (!at) return -1;
    const std::optional<std::string> stored = kit::get(session, at);
    if (!stored || stored->empty()) return 0;
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (const int status = action.decode(*stored, session); status != 0) return status;
    const char *attr = action->proxy_type_attr.text;
    const bool client = (action->presence & PROXY_ACTION_HAS_PROXY_TYPE_ATTR) == 0 || attr == nullptr ||
                        attr[0] == '\0' || std::strcmp(attr, "client") == 0;
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTPS || action->property != 4 || !client) return 0;
    if (const int result = add_services_domain_rule(session, &action->config.u.https); result != 0) return result;
    const std::optional<std::string> xml = action.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(proxy-action).");
    return kit::update(session, at, *xml);
}

int add_services_rule_to_https_clients(int session) {
    for (const char *name : {"HTTPS-Client", "HTTPS-Client.Standard"})
        if (const int result = add_services_rule_to_https_action(session, name); result != 0) return result;
    return 0;
}

namespace {

int convert_step_11_9_5(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return set_http_deny_message_template(session);
}

int convert_step_11_10_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return add_service_expired_alarm(session);
}

int convert_step_11_10_5(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (const int result = reset_ssid_encryption_one(session, request); result != 0) return result;
    return set_abs_policies_log_for_report(session);
}

int convert_step_11_10_7(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return add_services_rule_to_https_clients(session);
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_11_9_5, conversion::register_step("11.9.5", conversion::convert_step_11_9_5));
KIT_REGISTER(step_11_10_1, conversion::register_step("11.10.1", conversion::convert_step_11_10_1));
KIT_REGISTER(step_11_10_5, conversion::register_step("11.10.5", conversion::convert_step_11_10_5));
KIT_REGISTER(step_11_10_7, conversion::register_step("11.10.7", conversion::convert_step_11_10_7));

// Releases 11.9.5 to 11.10.7: the deny page of the built-in HTTP actions,
// the alarm for expired services, the wireless SSIDs, the log for report of
// the abstract policies and the maker services rule of the client HTTPS
// actions; the deny page is shared with the explicit proxy of 11.11.0.
#pragma once

#include <string>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/conversion/chain.h"

namespace conversion {

// The deny page a proxy serves, its lines joined by "%CRLF%", naming the
// proxy `proxy_label` ("HTTP Proxy", "Explicit Proxy"). `single_blank_indent`
// indents each nested line by one blank instead of two per level.
std::string proxy_deny_page(const char *proxy_label, bool single_blank_indent);

// 11.9.5: the built-in HTTP actions' deny page; 0, or -1 without a document.
int set_http_deny_message_template(int session);

// 11.10.1: the system alarm "Service-Expired", added once.
int add_service_expired_alarm(int session);

// 11.10.5: SSIDs of encryption 1 take encryption 0 (each reported in the
// request's information text); then the abstract policies' log for report.
int reset_ssid_encryption_one(int session, conversion_request *request);
int set_abs_policies_log_for_report(int session);
int update_abs_policy_log_for_report(int session, Abs_Policy_Type *policy);

// 11.10.7: the maker services rule in "HTTPS-Client" and
// "HTTPS-Client.Standard".
int add_services_rule_to_https_clients(int session);
int add_services_rule_to_https_action(int session, const char *name);
int add_services_domain_rule(int session, httpsConfigType *configuration);
// 1 when a rule of the ruleset is named `name` (rules without a name are
// skipped), else 0, also for a missing argument.
int content_ruleset_has_rule_named(const contentRulesetType *ruleset, const char *name);

// The maker's services, as the rule's name and its domain pattern.
extern const char *const kMakerServicesRule;
extern const char *const kMakerServicesPattern;

}  // namespace conversion

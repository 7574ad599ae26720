// Release 11.9.4: the IPv4 bypass list of HTTPS proxy actions becomes allow
// rules of their domain-name rules, the hotspot's users get their
// authentication group, and the HTTP client actions trust the operating
// system vendor's update domains instead of its one update host.
#include "mgmtapi/conversion/releases_11/https_bypass_rules.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

int ruleset_has_rule_named(const stringRulesetType *ruleset, const char *name) {
    if (ruleset == nullptr || name == nullptr) return 0;
    for (const string_ruleset_rule *rule : kit::items<string_ruleset_rule>(ruleset->rule))
        if ((rule->presence & STRING_RULESET_RULE_HAS_NAME) && std::strcmp(kit::text_of(rule->name), name) == 0)
            return 1;
    return 0;
}

int append_allow_pattern_rule(stringRulesetType *ruleset, const char *text) {
    if (ruleset == nullptr || text == nullptr) return -1;
    auto *rule = kit::item_new<string_ruleset_rule>(string_ruleset_rule_init);
    if (rule == nullptr || !kit::set_copy(rule->name, text)) return -1;
    rule->presence |= STRING_RULESET_RULE_HAS_NAME;
    rule->match.tag = STRING_RULE_MATCH_TAG_MATCH;
    rule->match.u.match.tag = STRING_RULE_MATCH_CHOICE_TAG_PATTERN;
    if (!kit::set_copy(rule->match.u.match.u.pattern, text)) return -1;
    rule->action.choice.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION;
    rule->action.choice.u.action.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
    rule->action.presence |= STRING_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG;
    rule->action.log_alarm_flag.presence |= STRING_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG;
    rule->action.log_alarm_flag.log = 0;
    return kit::list_push(ruleset->rule, rule) ? 0 : -1;
}

namespace {

using kit::items;
using kit::text_of;

const char *const kActionItem = "/profile/proxy-action-list/proxy-action[proxy-name={}]";

// The operating system vendor's update host, replaced by its two domains.
const char *const kUpdateHostPattern = "*windowsupdate.microsoft.com";
const char *const kVendorDomainPattern = "*.microsoft.com";
const char *const kUpdateDomainPattern = "*.windowsupdate.com";

// ---- 1. HTTPS bypass lists -------------------------------------------------------

// The match text of a content rule ("" for none).
const char *match_text(const content_ruleset_rule &rule) {
    if (rule.match.tag != CONTENT_RULE_MATCH_TAG_MATCH) return "";
    switch (rule.match.u.match.tag) {
    case CONTENT_RULE_MATCH_CHOICE_TAG_STRING: return text_of(rule.match.u.match.u.string);
    case CONTENT_RULE_MATCH_CHOICE_TAG_PATTERN: return text_of(rule.match.u.match.u.pattern);
    case CONTENT_RULE_MATCH_CHOICE_TAG_REGEXP: return text_of(rule.match.u.match.u.regexp);
    default: return "";
    }
}

// An allow rule for a bypassed address, logging and alarming as the
// fallthrough does; nullptr when the heap is exhausted.
content_ruleset_rule *bypass_rule(const char *address, const content_ruleset_fallthrough_group_1 &fallthrough) {
    auto *rule = kit::item_new<content_ruleset_rule>(content_ruleset_rule_init);
    if (rule == nullptr || !kit::set_copy(rule->name, address)) return nullptr;
    rule->enabled = 1;
    rule->presence |= CONTENT_RULESET_RULE_HAS_ENABLED | CONTENT_RULESET_RULE_HAS_NAME;
    rule->match.tag = CONTENT_RULE_MATCH_TAG_MATCH;
    rule->match.u.match.tag = CONTENT_RULE_MATCH_CHOICE_TAG_PATTERN;
    if (!kit::set_copy(rule->match.u.match.u.pattern, address)) return nullptr;
    rule->action.choice.tag = CONTENT_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION;
    rule->action.choice.u.action.tag = CONTENT_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
    if (fallthrough.presence & CONTENT_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG) {
        const content_ruleset_fallthrough_group_1_group_1 &from = fallthrough.log_alarm_flag;
        content_ruleset_rule_group_1_group_1 &to = rule->action.log_alarm_flag;
        if (from.presence & CONTENT_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG) {
            to.log = from.log;
            to.presence |= CONTENT_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG;
        }
        if (from.presence & CONTENT_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_ALARM) {
            if (!kit::set_copy(to.alarm, text_of(from.alarm))) return nullptr;
            to.presence |= CONTENT_RULESET_RULE_GROUP_1_GROUP_1_HAS_ALARM;
        }
        if (to.presence != 0) rule->action.presence |= CONTENT_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG;
    }
    return rule;
}

// With SSL filtering active, the fallthrough that allowed now inspects
// through the redirection, and each bypassed address no rule matches yet
// gets an allow rule; 0, or -1 when the heap is exhausted.
int move_bypass_list_to_domain_rules(httpsConfigType &https) {
    if (!(https.presence & HTTPSCONFIGTYPE_HAS_SSLFILTER) || !(https.sslfilter.presence & SSLFILTER_HAS_ACTIVE) ||
        https.sslfilter.active == 0)
        return 0;
    contentRulesetType &rules = https.domain_name.rules;
    content_ruleset_fallthrough_group_1 &fallthrough = rules.fallthrough.action;
    if (fallthrough.choice.tag == CONTENT_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION &&
        fallthrough.choice.u.action.tag == CONTENT_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW) {
        fallthrough.choice.u.action.tag = CONTENT_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_INSPECT;
        if (!kit::set_copy(fallthrough.choice.u.action.u.inspect, text_of(https.redirect_to))) return -1;
    }
    if (!(https.presence & HTTPSCONFIGTYPE_HAS_BYPASS_LIST)) return 0;
    std::unordered_set<std::string> matched;
    for (const content_ruleset_rule *rule : items<content_ruleset_rule>(rules.rule)) matched.insert(match_text(*rule));
    for (const mgmt_text *bypass : items<mgmt_text>(https.bypass_list._elemList)) {
        const char *address = text_of(*bypass);
        if (!matched.insert(address).second) continue;
        content_ruleset_rule *rule = bypass_rule(address, fallthrough);
        if (rule == nullptr || !kit::list_push(rules.rule, rule)) return -1;
    }
    return 0;
}

int convert_https_bypass_lists(int session, conversion_request *request) {
    // The names taken once: each write replaces the node it read.
    for (const std::string &name : kit::snapshot_texts(
             kit::xpath("/profile/proxy-action-list/proxy-action[proxy-type={}]/proxy-name", 18))) {
        kit::built_xpath at = kit::xpath(kActionItem, name);
        std::optional<std::string> stored = kit::get(session, at);
        if (!stored) return -1;
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (int status = action.decode(*stored); status != 0) return status;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTPS) {
            kit::conversion_error(request,
                                  "The HTTPS proxy action " + kit::message_text(name, 128) + " has no HTTPS settings.");
            return -1;
        }
        httpsConfigType &https = action->config.u.https;
        if (move_bypass_list_to_domain_rules(https) != 0)
            return kit::fail(session, "failed to allocate memory(proxy-action)");
        https.presence &= ~HTTPSCONFIGTYPE_HAS_BYPASS_LIST;
        std::optional<std::string> xml = action.encode();
        if (!xml) return -1;
        if (int written = kit::update(session, at, *xml); written != 0) return written;
    }
    return 0;
}

// ---- 2. hotspot users group ------------------------------------------------------

int add_hotspot_users_group_if_enabled(int session) {
    for (const char *kind : {"wireless-hotspot", "wireless-external-hotspot"}) {
        const std::string at = std::string("/profile/hotspot-list/hotspot[name='Hotspot' and ") + kind + "/enabled=1]";
        if (kit::exists(session, at)) return hooks::hotspot_users_group_add(session, nullptr);
    }
    return 0;
}

// ---- 3. trusted hosts ---------------------------------------------------------------

// Removes the first rule named `name` from the ruleset's list.
void remove_first_rule_named(stringRulesetType &ruleset, const char *name) {
    mgmt_list &list = ruleset.rule;
    for (mgmt_list_node *node = list.head; node != nullptr; node = node->next) {
        auto *rule = static_cast<const string_ruleset_rule *>(node->data);
        if (rule == nullptr || !(rule->presence & STRING_RULESET_RULE_HAS_NAME) ||
            std::strcmp(text_of(rule->name), name) != 0)
            continue;
        (node->prev ? node->prev->next : list.head) = node->next;
        (node->next ? node->next->prev : list.tail) = node->prev;
        --list.count;
        return;
    }
}

int update_trusted_hosts(int session, const char *name) {
    kit::built_xpath at = kit::xpath(kActionItem, name);
    if (!at) return -1;
    std::optional<std::string> stored = kit::get(session, at);
    if (!stored) return 0;
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (int status = action.decode(*stored); status != 0) return status;
    // Only an HTTP action has trusted hosts: any other is left as it is.
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) return 0;
    httpConfigType &http = action->config.u.http;
    if (http.presence & HTTPCONFIGTYPE_HAS_TRUSTED_HOSTS) {
        stringRulesetType &hosts = http.trusted_hosts;
        remove_first_rule_named(hosts, kUpdateHostPattern);
        for (const char *pattern : {kVendorDomainPattern, kUpdateDomainPattern})
            if (!ruleset_has_rule_named(&hosts, pattern) && append_allow_pattern_rule(&hosts, pattern) != 0)
                return kit::fail(session, "failed to allocate memory(proxy-action)");
    }
    std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    return kit::update(session, at, *xml);
}

int update_http_client_trusted_hosts(int session) {
    for (const char *name : {"HTTP-Client", "HTTP-Client.Standard"})
        if (int result = update_trusted_hosts(session, name); result != 0) return result;
    return 0;
}

int convert_step_11_9_4(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = convert_https_bypass_lists(session, request); result != 0) return result;
    if (int result = add_hotspot_users_group_if_enabled(session); result != 0) return result;
    return update_http_client_trusted_hosts(session);
}

}  // namespace
}  // namespace conversion

KIT_REGISTER(step_11_9_4, conversion::register_step("11.9.4", conversion::convert_step_11_9_4));

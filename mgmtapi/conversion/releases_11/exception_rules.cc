// Allow rules for outside services in the built-in proxy actions.
#include "mgmtapi/conversion/releases_11/exception_rules.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

// The names of the rules as they stand (rules without a name are left out).
template <typename Rule>
std::unordered_set<std::string_view> rule_names(const mgmt_list &rules) {
    std::unordered_set<std::string_view> names;
    names.reserve(rules.count);
    for (const Rule *rule : kit::items<Rule>(rules))
        if (rule->name.text != nullptr) names.insert(rule->name.text);
    return names;
}

// Appends, in order, each text that no rule named before the call; a text
// given twice is appended twice.
template <typename Rule, typename Ruleset, typename Append>
int add_missing(Ruleset &ruleset, size_t count, const char *const *names, Append append) {
    if (count == 0 || names == nullptr) return -1;
    // The names are taken before the first append: the appended texts live
    // on the binding heap, so the views stay valid, but they must not count.
    const std::unordered_set<std::string_view> existing = rule_names<Rule>(ruleset.rule);
    for (size_t i = 0; i < count; ++i) {
        if (names[i] == nullptr) return -1;
        if (existing.count(names[i]) != 0) continue;
        if (const int result = append(&ruleset, names[i], names[i]); result != 0) return result;
    }
    return 0;
}

}  // namespace

int append_trusted_host_rule(stringRulesetType *ruleset, const char *name, const char *pattern) {
    if (ruleset == nullptr || name == nullptr || pattern == nullptr) return -1;
    auto *rule = kit::item_new<string_ruleset_rule>(string_ruleset_rule_init);
    if (rule == nullptr || !kit::set_copy(rule->name, name)) return -1;
    rule->presence |= STRING_RULESET_RULE_HAS_NAME;
    rule->match.tag = STRING_RULE_MATCH_TAG_MATCH;
    rule->match.u.match.tag = STRING_RULE_MATCH_CHOICE_TAG_PATTERN;
    if (!kit::set_copy(rule->match.u.match.u.pattern, pattern)) return -1;
    rule->action.choice.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION;
    rule->action.choice.u.action.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
    rule->action.presence |= STRING_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG;
    rule->action.log_alarm_flag.log = 0;
    rule->action.log_alarm_flag.presence |= STRING_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG;
    return kit::list_push(ruleset->rule, rule) ? 0 : -1;
}

int append_domain_name_rule(contentRulesetType *ruleset, const char *name, const char *pattern) {
    if (ruleset == nullptr || name == nullptr || pattern == nullptr) return -1;
    auto *rule = kit::item_new<content_ruleset_rule>(content_ruleset_rule_init);
    if (rule == nullptr || !kit::set_copy(rule->name, name)) return -1;
    rule->enabled = 1;
    rule->presence |= CONTENT_RULESET_RULE_HAS_ENABLED | CONTENT_RULESET_RULE_HAS_NAME;
    rule->match.tag = CONTENT_RULE_MATCH_TAG_MATCH;
    rule->match.u.match.tag = CONTENT_RULE_MATCH_CHOICE_TAG_PATTERN;
    if (!kit::set_copy(rule->match.u.match.u.pattern, pattern)) return -1;
    rule->action.choice.tag = CONTENT_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION;
    rule->action.choice.u.action.tag = CONTENT_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
    rule->action.presence |= CONTENT_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG;
    rule->action.log_alarm_flag.log = 0;
    rule->action.log_alarm_flag.presence |= CONTENT_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG;
    return kit::list_push(ruleset->rule, rule) ? 0 : -1;
}

int add_trusted_host_allow_rules(int, httpConfigType *configuration, size_t count, const char *const *names) {
    if (configuration == nullptr) return -1;
    return add_missing<string_ruleset_rule>(configuration->trusted_hosts, count, names, append_trusted_host_rule);
}

int add_domain_name_allow_rules(int, httpsConfigType *configuration, size_t count, const char *const *names) {
    if (configuration == nullptr) return -1;
    return add_missing<content_ruleset_rule>(configuration->domain_name.rules, count, names, append_domain_name_rule);
}

int disable_domain_rule_log(contentRulesetType *rules, const char *name) {
    if (rules == nullptr || name == nullptr) return -1;
    for (content_ruleset_rule *rule : kit::items<content_ruleset_rule>(rules->rule)) {
        if (rule->name.text == nullptr || std::strcmp(rule->name.text, name) != 0) continue;
        rule->action.log_alarm_flag.log = 0;
        return 0;
    }
    return 0;
}

}  // namespace conversion

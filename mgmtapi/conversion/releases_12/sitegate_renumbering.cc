// The web-filter helpers of release 12.2.0 use the cloud service: their
// category rules are renumbered from the old categories to the cloud's.
#include "mgmtapi/conversion/releases_12/sitegate_renumbering.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "mgmtapi/bindings/proxy_helper_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

struct category_row {
    int old_number;
    std::initializer_list<int> new_numbers;
};

// Old category number -> the cloud's numbers, in row order; each old number
// occurs once and every new number is below 256.
const category_row kCategories[] = {
    {0, {153}},           {10, {18, 107}},           {11, {20}},
    {12, {103}},          {13, {13}},                {9101, {164}},
    {14, {27, 88, 89}},   {20, {5}},                 {25, {68, 96}},
    {9501, {7}},          {40, {4, 72}},             {50, {69}},
    {1202, {14}},         {51, {12, 210}},           {3001, {79, 98}},
    {3003, {7, 85}},      {3004, {84}},              {60, {16}},
    {3006, {6, 82, 83}},  {3010, {102}},             {70, {97, 209}},
    {9801, {115}},        {9802, {150, 148}},        {75, {9, 138, 100}},
    {9803, {125, 123}},   {76, {29}},                {9804, {99}},
    {7501, {70, 99, 156}}, {1101, {21}},             {9805, {164}},
    {9806, {73}},         {7503, {76}},              {7504, {80, 206, 205, 128, 214}},
    {80, {17, 101}},      {7505, {154}},             {2002, {204}},
    {1490, {94}},         {7507, {74, 195, 196}},    {7509, {114, 108, 109}},
    {9301, {19}},         {7001, {121}},             {90, {1, 66, 67, 65}},
    {91, {15}},           {7003, {118}},             {92, {25, 26}},
    {93, {22}},           {94, {23}},                {95, {95}},
    {96, {86}},           {97, {113}},               {98, {75, 28}},
    {99, {78}},           {100, {2}},                {1403, {24, 90, 111}},
    {1404, {87}},
};

const category_row *category_of(const named_ruleset_rule &rule) {
    if ((rule.presence & NAMED_RULESET_RULE_HAS_VALUE) == 0 || rule.value.tag != NAMED_RULE_VALUE_TAG_VALUE)
        return nullptr;
    for (const category_row &row : kCategories)
        if (row.old_number == rule.value.u.value) return &row;
    return nullptr;
}

// How a report names a rule: its name when it has one, its number or
// range, and its action.
std::string rule_label(const named_ruleset_rule &rule) {
    static const char *const kActions[] = {"no action", "allow",      "strip", "deny",    "drop",   "block",
                                           "lock",      "scan",       "quarantine", "warn", "replace", "inspect"};
    std::string label;
    if ((rule.presence & NAMED_RULESET_RULE_HAS_NAME) != 0 && kit::has_text(rule.name))
        label = kit::message_text(rule.name.text) + " ";
    if ((rule.presence & NAMED_RULESET_RULE_HAS_VALUE) == 0) {
        label += "without a category";
    } else if (rule.value.tag == NAMED_RULE_VALUE_TAG_VALUE) {
        label += "of category " + std::to_string(rule.value.u.value);
    } else {
        const named_rule_range &range = rule.value.u.range;
        label += "of categories " +
                 ((range.presence & NAMED_RULE_RANGE_HAS_LOWER) != 0 ? std::to_string(range.lower) : std::string()) +
                 "-" +
                 ((range.presence & NAMED_RULE_RANGE_HAS_UPPER) != 0 ? std::to_string(range.upper) : std::string());
    }
    const auto action = static_cast<size_t>(rule.action.tag);
    return label + " (" + (action < std::size(kActions) ? kActions[action] : "no action") + ")";
}

// A rule of category `number` with the old rule's action (without its
// text), log switch and alarm.
named_ruleset_rule *new_rule(const named_ruleset_rule &old_rule, int number) {
    auto *rule = kit::item_new<named_ruleset_rule>(named_ruleset_rule_init);
    if (rule == nullptr) return nullptr;
    rule->presence = NAMED_RULESET_RULE_HAS_VALUE | NAMED_RULESET_RULE_HAS_LOG_ALARM_FLAG;
    rule->value.tag = NAMED_RULE_VALUE_TAG_VALUE;
    rule->value.u.value = number;
    rule->action = named_ruleset_rule_choice_2{};
    rule->action.tag = old_rule.action.tag;
    if (rule->action.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_REPLACE && !kit::set_copy(rule->action.u.replace, ""))
        return nullptr;
    if (rule->action.tag == NAMED_RULESET_RULE_CHOICE_2_TAG_INSPECT && !kit::set_copy(rule->action.u.inspect, ""))
        return nullptr;
    const bool grouped = (old_rule.presence & NAMED_RULESET_RULE_HAS_LOG_ALARM_FLAG) != 0;
    const named_ruleset_rule_group_1 &old_group = old_rule.log_alarm_flag;
    named_ruleset_rule_group_1 &group = rule->log_alarm_flag;
    group = named_ruleset_rule_group_1{};
    group.presence = NAMED_RULESET_RULE_GROUP_1_HAS_LOG;
    group.log = grouped && (old_group.presence & NAMED_RULESET_RULE_GROUP_1_HAS_LOG) != 0 ? old_group.log : 0;
    if (grouped && (old_group.presence & NAMED_RULESET_RULE_GROUP_1_HAS_ALARM) != 0) {
        if (!kit::set_copy(group.alarm, kit::text_of(old_group.alarm))) return nullptr;
        group.presence |= NAMED_RULESET_RULE_GROUP_1_HAS_ALARM;
    }
    return rule;
}

}  // namespace

int map_sitegate_category_rule(named_ruleset *rules, const named_ruleset_rule *old_rule,
                               sitegate_category_marks &marks) {
    if (rules == nullptr || old_rule == nullptr) return -1;
    const category_row *row = category_of(*old_rule);
    if (row == nullptr) return 1;
    for (int number : row->new_numbers) {
        if (marks.test(static_cast<size_t>(number))) continue;
        named_ruleset_rule *rule = new_rule(*old_rule, number);
        if (rule == nullptr || !kit::list_push(rules->rule, rule)) return -1;
        marks.set(static_cast<size_t>(number));
    }
    return 0;
}

int renumber_sitegate_categories(int session, conversion_request *request) {
    const char list_xpath[] = "/profile/proxy-helper-list";
    xmlNodePtr node = kit::first_node(kit::xpath(list_xpath));
    if (node == nullptr) return 0;
    kit::record<proxy_helper_list> helpers(KIT_BINDING(proxy_helper_list), "proxy-helper-list");
    if (!helpers.valid()) return -1;
    if (int status = helpers.decode(node, session); status != 0) return status;
    std::vector<std::string> removed;
    for (proxy_helper *helper : kit::items<proxy_helper>(helpers->_elemList)) {
        if (helper->config.tag != PROXY_HELPER_CONFIG_TAG_SITEGATE) continue;
        sitegateConfigType &sitegate = helper->config.u.sitegate;
        if ((sitegate.presence & SITEGATECONFIGTYPE_HAS_USE_CLOUD_SERVICE) != 0 && sitegate.use_cloud_service != 0)
            continue;
        sitegate.presence |= SITEGATECONFIGTYPE_HAS_USE_CLOUD_SERVICE;
        sitegate.use_cloud_service = 1;
        if ((sitegate.presence & SITEGATECONFIGTYPE_HAS_CATEGORIES) == 0) continue;
        // The list is built again: each old rule in its place gives its new
        // numbers not given yet. A rule with none goes: the cloud numbers
        // categories otherwise, so kept as it is it would allow or deny
        // others (a deny of 1-5000 would deny them all).
        named_ruleset &categories = sitegate.categories;
        const std::vector<named_ruleset_rule *> old_rules = kit::items<named_ruleset_rule>(categories.rule);
        categories.rule.head = categories.rule.tail = nullptr;
        categories.rule.count = 0;
        sitegate_category_marks marks;
        for (named_ruleset_rule *old_rule : old_rules) {
            const int mapped = map_sitegate_category_rule(&categories, old_rule, marks);
            if (mapped < 0) return kit::fail(session, "failed to renumber the web-filter categories");
            if (mapped == 0) continue;
            removed.push_back("The web-filter category rule " + rule_label(*old_rule) + " of the proxy helper " +
                              kit::message_text(kit::text_of(helper->proxy_name)) +
                              " has no category of the cloud service; it is removed.");
        }
    }
    std::optional<std::string> xml = helpers.encode();
    if (!xml) return -1;
    if (int result = kit::update_convert(session, list_xpath, *xml); result != 0) return result;
    if (request != nullptr)
        for (const std::string &line : removed) kit::conversion_info_line(request, line);
    return 0;
}

}  // namespace conversion

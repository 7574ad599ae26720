// The standard IMAP proxy actions of release 12.0.0: one proxy-action record
// filled with the IMAP defaults, written first as the client action and then,
// renamed, as the server action, each through the proxy-action handler.
#include "mgmtapi/conversion/releases_12/imap_standard_actions.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

const char kActionList[] = "/profile/proxy-action-list";
const char kActionByName[] = "/profile/proxy-action-list/proxy-action[proxy-name={}]";

const char kDenyMessage[] =
    "The Quorvane Kelbryn that protects your network has detected a message that may not be safe.%CRLF%%CRLF%"
    "Cause : %(reason)%%CRLF%Content type : %(type)%%CRLF%File name    : %(filename)%%CRLF%"
    "Virus status : %(virus)%%CRLF%Action       : The Kelbryn %(action)% %(filename)%.%CRLF%"
    "Recovery     : %(recovery)%%CRLF%%CRLF%";

const char *const kHeaderRules[] = {
    "From:*",          "To:*",
    "Cc:*",            "Bcc:*",
    "Resent-To:*",     "Received:*",
    "Resent-Cc:*",     "Resent-Bcc:*",
    "Resent-Message-ID:*", "Resent-Reply-To:*",
    "Resent-From:*",   "Resent-Date:*",
    "Message-ID:*",    "In-Reply-To:*",
    "References:*",    "Keywords:*",
    "Subject:*",       "Comments:*",
    "Encrypted:*",     "Date:*",
    "Reply-To:*",      "MIME-Version:*",
    "Content-Type:*",  "Content-Language:*",
    "Content-Length:*", "Content-Disposition:*",
    "Content-Transfer-Encoding:*", "Content-ID:*",
    "Content-Description:*", "Content-MD5:*",
    "Encoding:*",      "Precedence:*",
    "Approved-By:*",   "Status:*",
    "Priority:*",      "Return-Receipt-To:*",
    "X-Quorvane-Spam-ID:*", "X-Quorvane-Mail-From:*",
    "X-Quorvane-Mail-Recipients:*", "X-Quorvane-Mail-Exception:*",
    "X-Quorvane-Spam-Score:*", "X-Quorvane-Mail-Client-IP:*",
    "X-Mailer:*",
};

struct named_pattern {
    const char *name;
    const char *pattern;  // nullptr: an empty pattern
};
const named_pattern kContentTypes[] = {
    {"All text types:*", "text/*"},         {"All image types", "image/*"},
    {"All audio types", "audio/*"},         {"All video types", "video/*"},
    {"All multipart types", "multipart/*"}, {"All encapsulated message types", "message/*"},
    {"Missing or empty", nullptr},
};
const named_pattern kFilePatterns[] = {
    {"Text files", "*.txt"},
    {"Word documents", "*.doc"},
    {"Excel spreadsheets", "*.xls"},
    {"Missing or empty", nullptr},
};

// An action element of the limits kind with its log switch.
void set_limits(proxy_limits &limits, int action, bool log) {
    limits.action.tag = PROXY_LIMITS_ACTION_TAG_ACTION;
    limits.action.u.action = proxy_limits_action_choice{};
    limits.action.u.action.tag = static_cast<uint16_t>(action);
    limits.presence |= PROXY_LIMITS_HAS_LOG_ALARM_FLAG;
    limits.log_alarm_flag.presence |= PROXY_LIMITS_GROUP_1_HAS_LOG;
    limits.log_alarm_flag.log = log ? 1 : 0;
}

bool set_replace(proxy_limits &limits, const char *text) {
    set_limits(limits, PROXY_LIMITS_ACTION_CHOICE_TAG_REPLACE, true);
    return kit::set_copy(limits.action.u.action.u.replace, text);
}

// A ruleset's fall-through: allow, not logged.
void set_allow_fallthrough(stringRulesetType &rules) {
    string_ruleset_fallthrough_group_1 &action = rules.fallthrough.action;
    action.choice.tag = STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION;
    action.choice.u.action = string_ruleset_fallthrough_group_1_choice_choice{};
    action.choice.u.action.tag = STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
    action.presence |= STRING_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG;
    action.log_alarm_flag.presence |= STRING_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG;
    action.log_alarm_flag.log = 0;
}

int fill_rules(stringRulesetType &rules, const named_pattern *begin, const named_pattern *end) {
    for (const named_pattern *rule = begin; rule != end; ++rule)
        if (append_pattern_allow_rule(&rules.rule, rule->name, rule->pattern) != 0) return -1;
    set_allow_fallthrough(rules);
    return 0;
}

// The client action's values; the server's differ only in its texts.
int fill_imap_action(proxy_action &action) {
    if (!kit::set_copy(action.proxy_name, "IMAP-Client.Standard") ||
        !kit::set_copy(action.proxy_description,
                       "Quorvane recommended standard configuration for IMAP-Client with logging enabled") ||
        !kit::set_copy(action.proxy_type_attr, "client"))
        return -1;
    action.property = 4;
    action.proxy_type = 19;
    action.proxy_referenced = 0;
    action.presence |= PROXY_ACTION_HAS_PROXY_TYPE | PROXY_ACTION_HAS_PROXY_TYPE_ATTR | PROXY_ACTION_HAS_PROXY_REFERENCED;
    action.config.tag = PROXY_ACTION_CONFIG_TAG_IMAP;
    imapConfigType &imap = action.config.u.imap;
    if (kit::record_init(&imap, imapConfigType_init) != 0) return -1;
    // protocol, message, anti-virus, transaction (apt-enabled is not written)
    const uint8_t imap_order[] = {0, 1, 4, 2, 3};
    static_assert(sizeof imap_order == sizeof imap.order, "the IMAP settings' members");
    std::copy(std::begin(imap_order), std::end(imap_order), imap.order);
    imap.protocol.timeout = 60;

    imapConfigType_message &message = imap.message;
    // maximum-line-length, spam, headers, content-checking, limits, format
    const uint8_t message_order[] = {3, 2, 0, 1, 4, 5, 6, 7};
    static_assert(sizeof message_order == sizeof message.order, "the IMAP message members");
    std::copy(std::begin(message_order), std::end(message_order), message.order);
    message.maximum_line_length = 1000;
    if (set_imap_spam_defaults(&message.spam) != 0 || add_imap_header_rules(&message.headers) != 0 ||
        set_imap_content_checking_defaults(&message.content_checking) != 0)
        return -1;
    set_limits(message.limits, PROXY_LIMITS_ACTION_CHOICE_TAG_DENY, true);
    set_limits(message.format, PROXY_LIMITS_ACTION_CHOICE_TAG_DENY, true);
    message.presence |= IMAPCONFIGTYPE_MESSAGE_HAS_LIMITS | IMAPCONFIGTYPE_MESSAGE_HAS_FORMAT;

    if (set_imap_antivirus_defaults(&imap.anti_virus) != 0) return -1;
    set_limits(imap.transaction, PROXY_LIMITS_ACTION_CHOICE_TAG_ALLOW, true);
    imap.presence |= IMAPCONFIGTYPE_HAS_TRANSACTION;
    return 0;
}

bool action_exists(int session, const char *name) {
    return kit::exists(session, kit::xpath(kActionByName, name));
}

}  // namespace

int append_pattern_allow_rule(mgmt_list *rules, const char *name, const char *pattern) {
    if (rules == nullptr || name == nullptr) return -1;
    auto *rule = kit::item_new<string_ruleset_rule>(string_ruleset_rule_init);
    if (rule == nullptr || !kit::set_copy(rule->name, name) || !kit::set_copy(rule->match.u.match.u.pattern, pattern ? pattern : ""))
        return -1;
    rule->presence |= STRING_RULESET_RULE_HAS_NAME;
    rule->match.tag = STRING_RULE_MATCH_TAG_MATCH;
    rule->match.u.match.tag = STRING_RULE_MATCH_CHOICE_TAG_PATTERN;
    string_ruleset_rule_group_1 &action = rule->action;
    action.choice.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION;
    action.choice.u.action = string_ruleset_rule_group_1_choice_choice{};
    action.choice.u.action.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
    action.presence |= STRING_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG;
    action.log_alarm_flag.presence |= STRING_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG;
    action.log_alarm_flag.log = 0;
    return kit::list_push(*rules, rule) ? 0 : -1;
}

int set_imap_spam_defaults(imapConfigType_message_spam *spam) {
    if (spam == nullptr) return -1;
    // enabled, helper, confirmed, bulk, suspect, clean, not-scored,
    // log-exception, exceptions
    const uint8_t order[] = {0, 1, 2, 3, 4, 5, 6, 8, 7};
    static_assert(sizeof order == sizeof spam->order, "the IMAP spam members");
    std::copy(std::begin(order), std::end(order), spam->order);
    spam->enabled = 0;
    if (!kit::set_copy(spam->helper, "ctspam") || !set_replace(spam->confirmed, "***SPAM***") ||
        !set_replace(spam->bulk, "***BULK***") || !set_replace(spam->suspect, "***SUSPECT***"))
        return -1;
    set_limits(spam->clean, PROXY_LIMITS_ACTION_CHOICE_TAG_ALLOW, true);
    set_limits(spam->not_scored, PROXY_LIMITS_ACTION_CHOICE_TAG_ALLOW, true);
    set_limits(spam->log_exception, PROXY_LIMITS_ACTION_CHOICE_TAG_ALLOW, true);
    spam->exceptions._elemList = mgmt_list{};
    spam->presence |= IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_ENABLED | IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_HELPER |
                      IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_CONFIRMED | IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_BULK |
                      IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_SUSPECT | IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_CLEAN |
                      IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_NOT_SCORED | IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_LOG_EXCEPTION |
                      IMAPCONFIGTYPE_MESSAGE_SPAM_HAS_EXCEPTIONS;
    return 0;
}

int add_imap_header_rules(stringRulesetType *headers) {
    if (headers == nullptr) return -1;
    for (const char *header : kHeaderRules)
        if (append_pattern_allow_rule(&headers->rule, header, header) != 0) return -1;
    set_allow_fallthrough(*headers);
    return 0;
}

int set_imap_content_checking_defaults(imapConfigType_message_content_checking *checking) {
    if (checking == nullptr) return -1;
    if (!kit::set_copy(checking->deny_message, kDenyMessage)) return -1;
    checking->autodetect = 1;
    checking->presence |= IMAPCONFIGTYPE_MESSAGE_CONTENT_CHECKING_HAS_DENY_MESSAGE |
                          IMAPCONFIGTYPE_MESSAGE_CONTENT_CHECKING_HAS_AUTODETECT;
    checking->presence &= ~IMAPCONFIGTYPE_MESSAGE_CONTENT_CHECKING_HAS_MESSAGES;
    if (fill_rules(checking->content_types, std::begin(kContentTypes), std::end(kContentTypes)) != 0) return -1;
    return fill_rules(checking->file_patterns, std::begin(kFilePatterns), std::end(kFilePatterns));
}

int set_imap_antivirus_defaults(imapConfigType_anti_virus *anti_virus) {
    if (anti_virus == nullptr) return -1;
    anti_virus->enabled = 0;
    set_limits(anti_virus->virus_found, PROXY_LIMITS_ACTION_CHOICE_TAG_STRIP, true);
    set_limits(anti_virus->error, PROXY_LIMITS_ACTION_CHOICE_TAG_STRIP, true);
    anti_virus->scan_limit = 1048576;
    anti_virus->buffer_size = 102400;
    anti_virus->presence |= IMAPCONFIGTYPE_ANTI_VIRUS_HAS_ENABLED | IMAPCONFIGTYPE_ANTI_VIRUS_HAS_VIRUS_FOUND |
                            IMAPCONFIGTYPE_ANTI_VIRUS_HAS_ERROR | IMAPCONFIGTYPE_ANTI_VIRUS_HAS_SCAN_LIMIT |
                            IMAPCONFIGTYPE_ANTI_VIRUS_HAS_BUFFER_SIZE;
    return 0;
}

int add_default_imap_proxy_actions(int session) {
    // Without a proxy-action list there is no list to add the actions to.
    if (!kit::exists(session, std::string(kActionList))) return 0;
    if (action_exists(session, "IMAP-Client.Standard")) return 0;
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid() || fill_imap_action(*action.get()) != 0)
        return kit::fail(session, "Failed to build the standard IMAP proxy actions");
    std::optional<std::string> xml = action.encode();
    if (!xml) return kit::fail(session, "Failed to convert c2xml");
    if (int result = kit::add(session, kActionList, *xml, -1); result != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to add default IMAP client action");
        return result;
    }
    if (action_exists(session, "IMAP-Server.Standard")) return 0;
    if (!kit::set_copy(action->proxy_name, "IMAP-Server.Standard") ||
        !kit::set_copy(action->proxy_description,
                       "Quorvane recommended standard configuration for IMAP-Server with logging enabled") ||
        !kit::set_copy(action->proxy_type_attr, "server"))
        return kit::fail(session, "Failed to build the standard IMAP proxy actions");
    xml = action.encode();
    if (!xml) return kit::fail(session, "Failed to convert c2xml");
    if (int result = kit::add(session, kActionList, *xml, -1); result != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to add default IMAP server action");
        return result;
    }
    return 0;
}

}  // namespace conversion

// Release 12.2.1: the L2TP objects and remote-access user groups manage
// DNS, the built-in SSL VPN takes its 12.2.1 settings, and the MIME
// content-type rules of the built-in HTTP, SMTP, POP3 and IMAP actions
// become the standard list.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "mgmtapi/bindings/l2tp_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/ras_user_group_list.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

using kit::items;
using kit::text_of;

// ---- DNS handling of the remote-access objects -------------------------------------------

int set_l2tp_dns_mgmt(int session, conversion_request *request, const char *release) {
    if (request == nullptr) return -1;
    const std::string at = "/profile/l2tp-list";
    kit::record<L2tp_List_Type> list(KIT_BINDING(l2tp_list), "l2tp-list");
    if (const int read = read_stored(session, at, list, session); read <= 0) return read;
    if (release == nullptr || std::strcmp(release, "12.2.1") != 0) return 0;
    bool changed = false;
    for (L2tp_Type *l2tp : items<L2tp_Type>(list->_elemList)) {
        l2tp->dns_mgmt = 1;
        l2tp->presence |= L2TP_TYPE_HAS_DNS_MGMT;
        changed = true;
    }
    if (!changed) return 0;
    const std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

int set_ras_user_group_dns_mgmt(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    const std::string at = "/profile/ras-user-group-list";
    kit::record<Ras_User_Group_List_Type> list(KIT_BINDING(ras_user_group_list), "ras-user-group-list");
    if (const int read = read_stored(session, at, list, session); read <= 0) return read;
    for (Ras_User_Group_Type *group : items<Ras_User_Group_Type>(list->_elemList)) {
        group->dns_mgmt = 1;
        group->presence |= RAS_USER_GROUP_TYPE_HAS_DNS_MGMT;
    }
    const std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

int convert_vpn_settings_12_2_1(int session, conversion_request *request) {
    if (request == nullptr) return -1;
    if (int result = update_sslvpn_settings_for_version(session, request, "12.2.1"); result != 0) return result;
    if (int result = set_l2tp_dns_mgmt(session, request, "12.2.1"); result != 0) return result;
    return set_ras_user_group_dns_mgmt(session, request);
}

// ---- MIME content-type rules ---------------------------------------------------------------

constexpr int kMatchPattern = 0, kMatchString = 1, kMatchRegexp = 2;

// The tags of one rule shape (message, string and inline rulesets share
// their layout, not their enumerations).
struct rule_tags {
    mgmt_init_fn init;
    uint16_t match, string, pattern, regexp, action, allow;
    uint32_t has_enabled, has_name, has_log_group, has_log;
};

template <typename Rule, typename Ruleset>
int append_mime_rule(const rule_tags &tags, Ruleset *ruleset, const char *name, const char *text, int kind,
                     int keep_enabled) {
    if (ruleset == nullptr || name == nullptr || text == nullptr) return -1;
    if (kind != kMatchPattern && kind != kMatchString && kind != kMatchRegexp) return -1;
    auto *rule = kit::item_new<Rule>(tags.init);
    if (rule == nullptr || !kit::set_copy(rule->name, name)) return -1;
    rule->presence |= tags.has_name;
    if (keep_enabled == 0) {
        rule->enabled = 0;
        rule->presence |= tags.has_enabled;
    }
    rule->match.tag = tags.match;
    auto &match = rule->match.u.match;
    match.tag = kind == kMatchPattern ? tags.pattern : kind == kMatchString ? tags.string : tags.regexp;
    mgmt_text &field = kind == kMatchPattern ? match.u.pattern : kind == kMatchString ? match.u.string : match.u.regexp;
    if (!kit::set_copy(field, text)) return -1;
    rule->action.choice.tag = tags.action;
    rule->action.choice.u.action.tag = tags.allow;
    rule->action.presence |= tags.has_log_group;
    rule->action.log_alarm_flag.log = 0;
    rule->action.log_alarm_flag.presence |= tags.has_log;
    return kit::list_push(ruleset->rule, rule) ? 0 : -1;
}

const rule_tags kMessageTags{message_ruleset_rule_init,
                             MESSAGE_RULE_MATCH_TAG_MATCH,
                             MESSAGE_RULE_MATCH_CHOICE_TAG_STRING,
                             MESSAGE_RULE_MATCH_CHOICE_TAG_PATTERN,
                             MESSAGE_RULE_MATCH_CHOICE_TAG_REGEXP,
                             MESSAGE_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION,
                             MESSAGE_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW,
                             MESSAGE_RULESET_RULE_HAS_ENABLED,
                             MESSAGE_RULESET_RULE_HAS_NAME,
                             MESSAGE_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG,
                             MESSAGE_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG};
const rule_tags kStringTags{string_ruleset_rule_init,
                            STRING_RULE_MATCH_TAG_MATCH,
                            STRING_RULE_MATCH_CHOICE_TAG_STRING,
                            STRING_RULE_MATCH_CHOICE_TAG_PATTERN,
                            STRING_RULE_MATCH_CHOICE_TAG_REGEXP,
                            STRING_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION,
                            STRING_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW,
                            STRING_RULESET_RULE_HAS_ENABLED,
                            STRING_RULESET_RULE_HAS_NAME,
                            STRING_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG,
                            STRING_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG};
const rule_tags kInlineTags{inline_ruleset_rule_init,
                            INLINE_RULESET_MATCH_TAG_MATCH,
                            INLINE_RULESET_MATCH_CHOICE_TAG_STRING,
                            INLINE_RULESET_MATCH_CHOICE_TAG_PATTERN,
                            INLINE_RULESET_MATCH_CHOICE_TAG_REGEXP,
                            INLINE_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION,
                            INLINE_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW,
                            INLINE_RULESET_RULE_HAS_ENABLED,
                            INLINE_RULESET_RULE_HAS_NAME,
                            INLINE_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG,
                            INLINE_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG};

int append_message_ruleset_mime_rule(messageRulesetType *ruleset, const char *name, const char *text, int kind,
                                     int keep_enabled) {
    return append_mime_rule<message_ruleset_rule>(kMessageTags, ruleset, name, text, kind, keep_enabled);
}
int append_string_ruleset_mime_rule(stringRulesetType *ruleset, const char *name, const char *text, int kind,
                                    int keep_enabled) {
    return append_mime_rule<string_ruleset_rule>(kStringTags, ruleset, name, text, kind, keep_enabled);
}
int append_inline_ruleset_mime_rule(inlineRulesetType *ruleset, const char *name, const char *text, int kind,
                                    int keep_enabled) {
    return append_mime_rule<inline_ruleset_rule>(kInlineTags, ruleset, name, text, kind, keep_enabled);
}

struct mime_row {
    const char *name;
    const char *text;
    int kind;
    int keep_enabled;
};

// The standard media types; the first rule of the mail list stays off.
const mime_row kMailTypes[] = {
    {"Quorvane application types", "application/x-quorvane-locked", kMatchString, 0},
    {"All application types", "application/*", kMatchPattern, 1},
    {"All audio types", "audio/*", kMatchPattern, 1},
    {"All font types", "font/*", kMatchPattern, 1},
    {"All image types", "image/*", kMatchPattern, 1},
    {"All encapsulated message types", "message/*", kMatchPattern, 1},
    {"All model types", "model/*", kMatchPattern, 1},
    {"All multipart types", "multipart/*", kMatchPattern, 1},
    {"All text types", "text/*", kMatchPattern, 1},
    {"All video types", "video/*", kMatchPattern, 1},
};
const char kMissingOrEmpty[] = "Missing or empty";

// Empties the ruleset and appends the mail list (`missing_kind` for its
// last rule); 0, or -1 at the first append that fails.
template <typename Ruleset, typename Append>
int rebuild_mail_rules(Ruleset &ruleset, Append append, int missing_kind) {
    ruleset.rule.head = ruleset.rule.tail = nullptr;
    ruleset.rule.count = 0;
    for (const mime_row &row : kMailTypes)
        if (append(&ruleset, row.name, row.text, row.kind, row.keep_enabled) != 0) return -1;
    return append(&ruleset, kMissingOrEmpty, "", missing_kind, 1);
}

int rebuild_http_rules(inlineRulesetType &ruleset) {
    ruleset.rule.head = ruleset.rule.tail = nullptr;
    ruleset.rule.count = 0;
    if (append_inline_ruleset_mime_rule(&ruleset, "HTTP-tunnelled RTSP stream types", "application/x-rtsp-tunnelled",
                                        kMatchString, 1) != 0 ||
        append_inline_ruleset_mime_rule(&ruleset, "All XML application types", "application/*xml*", kMatchPattern, 1) !=
            0)
        return -1;
    for (const mime_row &row : kMailTypes) {
        if (row.keep_enabled == 0) continue;
        if (append_inline_ruleset_mime_rule(&ruleset, row.name, row.text, kMatchPattern, 1) != 0) return -1;
    }
    return append_inline_ruleset_mime_rule(&ruleset, kMissingOrEmpty, "", kMatchString, 0);
}

// The first place of `word` in `text`, letters compared without regard to
// case; the text itself for an empty word, nullptr when absent.
const char *find_text_nocase(const char *text, const char *word) {
    if (text == nullptr || word == nullptr) return nullptr;
    const std::string_view haystack(text), needle(word);
    const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (at == haystack.end() && !needle.empty()) return nullptr;
    return text + (at - haystack.begin());
}

int convert_mime_type_names(int session, proxy_action *action) {
    if (action == nullptr) return -1;
    int rebuilt = 0;
    switch (action->config.tag) {
    case PROXY_ACTION_CONFIG_TAG_SMTP:
        rebuilt = rebuild_mail_rules(action->config.u.smtp.message.content_checking.content_types,
                                     append_message_ruleset_mime_rule, kMatchString);
        break;
    case PROXY_ACTION_CONFIG_TAG_POP3:
        rebuilt = rebuild_mail_rules(action->config.u.pop3.message.content_checking.content_types,
                                     append_string_ruleset_mime_rule, kMatchPattern);
        break;
    case PROXY_ACTION_CONFIG_TAG_IMAP:
        rebuilt = rebuild_mail_rules(action->config.u.imap.message.content_checking.content_types,
                                     append_string_ruleset_mime_rule, kMatchPattern);
        break;
    case PROXY_ACTION_CONFIG_TAG_HTTP: {
        httpConfigType_response_header_content_type &content_type = action->config.u.http.response.header.content_type;
        if (!(content_type.presence & HTTPCONFIGTYPE_RESPONSE_HEADER_CONTENT_TYPE_HAS_RULES)) {
            // A ruleset made here lets through what its rules do not name.
            inline_ruleset_fallthrough_group_1 &fallthrough = content_type.rules.fallthrough.action;
            fallthrough.choice.tag = INLINE_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION;
            fallthrough.choice.u.action.tag = INLINE_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
            content_type.presence |= HTTPCONFIGTYPE_RESPONSE_HEADER_CONTENT_TYPE_HAS_RULES;
        }
        rebuilt = rebuild_http_rules(content_type.rules);
        break;
    }
    default:
        break;
    }
    if (rebuilt != 0) return -1;
    const std::optional<std::string> xml = kit::encode_record(action, KIT_BINDING(proxy_action), "proxy-action");
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "%s: Failed to convert c2xml", "convert_mime_type_names");
        return -1;
    }
    const char *name = text_of(action->proxy_name);
    const int written =
        kit::update(session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", name), *xml);
    if (written != 0)
        kit::error(session, kit::ERR_GENERAL, "%s: mgmtapi_update failed with rc = %d for proxy [%s]",
                   "convert_mime_type_names", written, kit::message_text(name).c_str());
    return written;
}

// A built-in action whose content types take the standard list.
bool takes_standard_mime_types(const proxy_action &action) {
    if (action.property != 4 || !(action.presence & PROXY_ACTION_HAS_PROXY_TYPE)) return false;
    const char *attr = (action.presence & PROXY_ACTION_HAS_PROXY_TYPE_ATTR) ? action.proxy_type_attr.text : nullptr;
    switch (action.proxy_type) {
    case 1:
        return find_text_nocase(attr, "client") != nullptr;
    case 2:
        return find_text_nocase(attr, "incoming") != nullptr;
    case 10:
    case 19:
        return true;
    default:
        return false;
    }
}

int mgmtapi_convert_mime_type_names(int session, conversion_request *) {
    // The names are taken once: each action is read and written through
    // the proxy-action handler, which the caller's view goes through.
    std::unordered_set<std::string> seen;
    for (const std::string &name :
         kit::snapshot_texts(kit::xpath("/profile/proxy-action-list/proxy-action[property=4]/proxy-name"))) {
        if (!seen.insert(name).second) continue;
        const std::optional<std::string> text =
            kit::get(session, kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", name));
        if (!text) continue;
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (const int status = action.decode(*text, session); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "%s: Failed to convert xml2c", "mgmtapi_convert_mime_type_names");
            return status;
        }
        if (!takes_standard_mime_types(*action.get())) continue;
        kit::error(session, kit::ERR_GENERAL, "%s: Calling convert_mime_type_names for %s\n",
                   "mgmtapi_convert_mime_type_names", kit::message_text(name).c_str());
        if (const int result = convert_mime_type_names(session, action.get()); result != 0) return result;
    }
    return 0;
}

int convert_step_12_2_1(int session, conversion_request *request, const char *) {
    if (int result = convert_vpn_settings_12_2_1(session, request); result != 0) return result;
    return mgmtapi_convert_mime_type_names(session, request);
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_12_2_1, conversion::register_step("12.2.1", conversion::convert_step_12_2_1))

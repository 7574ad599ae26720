// Release 11.9.3: the radio thresholds leave the wireless interfaces for the
// default radio, the built-in "<base>.Standard" proxy actions are added (a
// user's action of such a name moves aside first, with every reference to
// it), and abstract DNAT rules whose aliases hold members a DNAT rule cannot
// use are removed.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_dnat_list.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/wireless_radio.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/proxy/proxy_actions.h"
#include "mgmtapi/validators/policy/abs_dnat_validator.h"

namespace conversion {
namespace {

using kit::items;
using kit::text_of;

const char *const kActionList = "/profile/proxy-action-list";
const char *const kActionItem = "/profile/proxy-action-list/proxy-action[proxy-name={}]";
const int kDefaultThreshold = 2346;

// ---- 1. radio thresholds -------------------------------------------------------

// The value the radio takes: one that every enabled wireless interface carries.
struct threshold_vote {
    int candidate = kDefaultThreshold;
    int run = 0;
    void see(bool present, int value) {
        if (!present) return;
        if (value == candidate) {
            ++run;
        } else {
            run = 1;
            candidate = value;
        }
    }
    int result(int enabled) const { return run < enabled ? kDefaultThreshold : candidate; }
};

int set_default_radio_thresholds(int session, int threshold, int rts_threshold) {
    const std::string at = "/profile/system-parameters/wireless-radio";
    kit::record<Wireless_Radio_Type> radio(KIT_BINDING(wireless_radio), "wireless-radio");
    if (int read = read_stored(session, at, radio); read <= 0) return read;
    if (!(radio->presence & WIRELESS_RADIO_TYPE_HAS_DEFAULT)) return 0;
    radio->default_.threshold = static_cast<uint16_t>(threshold);
    radio->default_.rts_threshold = static_cast<uint16_t>(rts_threshold);
    radio->default_.presence |= DEFAULT_RADIO_TYPE_HAS_THRESHOLD | DEFAULT_RADIO_TYPE_HAS_RTS_THRESHOLD;
    std::optional<std::string> xml = radio.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

int move_wireless_thresholds_to_radio(int session) {
    auto interfaces = kit::read_records<Interface_Type>(
        kit::xpath("/profile/interface-list/interface[if-item-list/item/wireless-if]"), KIT_BINDING(interface),
        "interface");
    if (!interfaces) return -1;
    if (interfaces->empty()) return 0;
    threshold_vote threshold, rts;
    int enabled = 0;
    for (auto &entry : *interfaces) {
        Interface_Type &interface = *entry->get();
        const mgmt_list_node *first =
            (interface.presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) ? interface.if_item_list._elemList.head : nullptr;
        auto *item = first ? static_cast<If_Item_List_Type_item *>(first->data) : nullptr;
        if (item == nullptr || item->choice.tag != IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF) continue;
        Wireless_If_Type &wireless = item->choice.u.wireless_if;
        if (wireless.enable) {
            ++enabled;
            threshold.see(wireless.presence & WIRELESS_IF_TYPE_HAS_THRESHOLD, wireless.threshold);
            rts.see(wireless.presence & WIRELESS_IF_TYPE_HAS_RTS_THRESHOLD, wireless.rts_threshold);
        }
        wireless.presence &= ~(WIRELESS_IF_TYPE_HAS_THRESHOLD | WIRELESS_IF_TYPE_HAS_RTS_THRESHOLD);
        std::optional<std::string> xml = entry->encode();
        if (!xml) return -1;
        if (int written = kit::update(session, kit::write_mode::INTERNAL,
                                      kit::xpath("/profile/interface-list/interface[name={}]", text_of(interface.name)),
                                      *xml);
            written != 0)
            return written;
    }
    return set_default_radio_thresholds(session, threshold.result(enabled), rts.result(enabled));
}

// ---- 2. freeing a standard name ------------------------------------------------

// The alarm actions of the renamed proxy take its new derived names; only
// this proxy's own alarm actions are matched, by the one naming rule.
int rename_proxy_alarm_actions(int session, const std::vector<std::pair<std::string, std::string>> &renames) {
    kit::built_xpath at = kit::xpath("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type={}]", 6);
    if (!at) return -1;
    kit::record<Alarm_Action_List_Type_alarm_action_sub_list> sub_list(KIT_BINDING(alarm_action_sub_list),
                                                                       "alarm-action-sub-list");
    if (int read = read_stored(session, at, sub_list); read <= 0) return read;
    if (sub_list->alarms.count == 0) return 0;
    for (auto *alarms : items<Alarm_Action_List_Type_alarm_action_sub_list_alarms>(sub_list->alarms))
        for (Alarm_Action_Type *alarm : items<Alarm_Action_Type>(alarms->_elemList))
            for (const auto &rename : renames)
                if (rename.first != rename.second && rename.first == text_of(alarm->name)) {
                    if (!kit::set_copy(alarm->name, rename.second)) return -1;
                    break;
                }
    std::optional<std::string> xml = sub_list.encode();
    if (!xml) return -1;
    return kit::update(session, kit::write_mode::INTERNAL, at, *xml);
}

// Every item `select` finds naming the old proxy (its names taken once)
// gets the new name at `target`.
int rename_item_refs(int session, const char *select, const char *target, const std::string &old_name,
                     const std::string &new_name) {
    std::optional<std::string> xml = kit::element_text("proxy", new_name);
    if (!xml) return -1;
    for (const std::string &owner : kit::snapshot_texts(kit::xpath(select, old_name)))
        if (int written = kit::update(session, kit::write_mode::INTERNAL, kit::xpath(target, owner), *xml);
            written != 0)
            return written;
    return 0;
}

// The actions whose HTTPS redirection names the old name, through the
// public update as the proxy handler keeps them.
int rename_https_redirect_refs(int session, const std::string &old_name, const std::string &new_name) {
    for (const std::string &owner : kit::snapshot_texts(kit::xpath(
             "/profile/proxy-action-list/proxy-action[https/redirect-to={}]/proxy-name", old_name))) {
        kit::built_xpath at = kit::xpath(kActionItem, owner);
        std::optional<std::string> stored = kit::get(session, at);
        if (!stored) return -1;
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (int status = action.decode(*stored); status != 0) return status;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTPS) return -1;
        if (!kit::set_copy(action->config.u.https.redirect_to, new_name)) return -1;
        std::optional<std::string> xml = action.encode();
        if (!xml) return -1;
        if (int written = kit::update(session, at, *xml); written != 0) return written;
    }
    return 0;
}

// Every outgoing protocol rule naming the old name is renamed (the stored
// action, written back as it is stored).
int rename_outgoing_protocol_refs(int session, const std::string &old_name, const std::string &new_name) {
    for (const std::string &owner : kit::snapshot_texts(kit::xpath(
             "/profile/proxy-action-list/proxy-action[outgoing/protocols/rule/name={}]/proxy-name", old_name))) {
        kit::built_xpath at = kit::xpath(kActionItem, owner);
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (int read = read_stored(session, at, action); read <= 0) return read == 0 ? -1 : read;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_OUTGOING) return -1;
        for (string_ruleset_rule *rule : items<string_ruleset_rule>(action->config.u.outgoing.protocols.rule))
            if ((rule->presence & STRING_RULESET_RULE_HAS_NAME) && old_name == text_of(rule->name) &&
                !kit::set_copy(rule->name, new_name))
                return -1;
        std::optional<std::string> xml = action.encode();
        if (!xml) return -1;
        if (int written = kit::update(session, kit::write_mode::INTERNAL, at, *xml); written != 0) return written;
    }
    return 0;
}

// 0 when `name` is free (or was freed), 1 when the built-in action holds
// it, else a failure.
int free_standard_proxy_action_name(int session, const std::string &name) {
    kit::built_xpath at = kit::xpath(kActionItem, name);
    if (!at) return -1;
    std::optional<std::string> stored = kit::get(session, at);
    if (!stored) return 0;
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (int status = action.decode(*stored); status != 0) return status;
    if ((action->presence & PROXY_ACTION_HAS_PROXY_TYPE) && action->property == 4) return 1;
    std::optional<std::string> renamed = objects::unique_name(session, kActionList, name.c_str(), nullptr);
    if (!renamed) return kit::fail(session, "Failed to get a unique name for the proxy action.");
    // The alarm names the proxy owns now, fixed before its name changes.
    // Its proxy and anti-virus alarms, and whatever else its type owns (the
    // IPS alarm), so that none is left behind under the old name.
    std::vector<const char *> suffixes = {"px", "av"};
    if (action->presence & PROXY_ACTION_HAS_PROXY_TYPE)
        for (const char *suffix : objects::proxy_alarm_suffixes(action->proxy_type))
            if (std::strcmp(suffix, "px") != 0 && std::strcmp(suffix, "av") != 0) suffixes.push_back(suffix);
    std::vector<std::pair<std::string, std::string>> alarms;
    for (const char *suffix : suffixes) {
        std::optional<std::string> old_alarm = objects::proxy_alarm_name(name, suffix, kit::first_node(at));
        if (!old_alarm) return -1;
        alarms.emplace_back(*old_alarm, "");
    }
    if (!kit::set_copy(action->proxy_name, *renamed)) return -1;
    std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    if (int written = kit::update(session, at, *xml); written != 0) return written;
    kit::built_xpath moved = kit::xpath(kActionItem, *renamed);
    for (size_t i = 0; i < alarms.size(); ++i) {
        std::optional<std::string> new_alarm = objects::proxy_alarm_name(*renamed, suffixes[i], kit::first_node(moved));
        if (!new_alarm) return -1;
        alarms[i].second = *new_alarm;
    }
    if (int result = rename_proxy_alarm_actions(session, alarms); result != 0) return result;
    if (int result = rename_item_refs(session, "/profile/abs-policy-list/abs-policy[settings/proxy={}]/name",
                                      "/profile/abs-policy-list/abs-policy[name={}]/settings/proxy", name, *renamed);
        result != 0)
        return result;
    if (int result = rename_item_refs(session, "/profile/policy-list/policy[proxy={}]/name",
                                      "/profile/policy-list/policy[name={}]/proxy", name, *renamed);
        result != 0)
        return result;
    if (int result = rename_https_redirect_refs(session, name, *renamed); result != 0) return result;
    return rename_outgoing_protocol_refs(session, name, *renamed);
}

// ---- 3. building a standard action ---------------------------------------------

// The generated action groups share one shape: a choice whose first
// alternative is the action choice (allow first), then the log group.
static_assert(STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION == 1 &&
                  STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW == 1 &&
                  INLINE_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION == 1 &&
                  INLINE_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW == 1 &&
                  MESSAGE_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION == 1 &&
                  MESSAGE_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW == 1 &&
                  STRING_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION == 1 &&
                  STRING_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW == 1,
              "action groups take allow as their first alternative");
static_assert(STRING_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG == 1 &&
                  STRING_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG == 1 &&
                  INLINE_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG == 1 &&
                  INLINE_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG == 1 &&
                  MESSAGE_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG == 1 &&
                  MESSAGE_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG == 1 && PROXY_LIMITS_HAS_LOG_ALARM_FLAG == 1 &&
                  PROXY_LIMITS_GROUP_1_HAS_LOG == 1,
              "log groups mark their presence and their log with the first bit");

template <typename G>
void group_allow(G &group) {
    group.choice.tag = 1;
    group.choice.u.action.tag = 1;
}
template <typename G>
void group_log(G &group, bool on) {
    group.presence |= 1u;
    group.log_alarm_flag.presence |= 1u;
    group.log_alarm_flag.log = on ? 1 : 0;
}
// A fallthrough that allows, and logs when asked.
template <typename F>
void fallthrough_allow(F &fallthrough, bool log) {
    group_allow(fallthrough.action);
    if (log) group_log(fallthrough.action, true);
}
// An optional settings block's log, where the block is there.
void limits_log(proxy_limits &limits, bool present) {
    if (present) {
        limits.presence |= PROXY_LIMITS_HAS_LOG_ALARM_FLAG;
        limits.log_alarm_flag.presence |= PROXY_LIMITS_GROUP_1_HAS_LOG;
        limits.log_alarm_flag.log = 1;
    }
}

void http_client_settings(httpConfigType &http) {
    httpConfigType_request &request = http.request;
    request.uri.max_length.value = 4096;
    request.presence |= HTTPCONFIGTYPE_REQUEST_HAS_RANGE;
    request.range.enabled = 1;
    request.range.log = 1;
    request.log.enable = 1;
    request.method.presence |= HTTPCONFIGTYPE_REQUEST_METHOD_HAS_RULES;
    fallthrough_allow(request.method.rules.fallthrough, true);
    http.response.header.content_type.presence |= HTTPCONFIGTYPE_RESPONSE_HEADER_CONTENT_TYPE_HAS_RULES;
    fallthrough_allow(http.response.header.content_type.rules.fallthrough, true);
    // Body rules are only disabled: a rule list made up here would have no
    // fallthrough action to write.
    httpConfigType_response_body_content_type &body = http.response.body.content_type;
    if (!(body.presence & HTTPCONFIGTYPE_RESPONSE_BODY_CONTENT_TYPE_HAS_RULES)) return;
    for (inline_ruleset_rule *rule : items<inline_ruleset_rule>(body.rules.rule)) {
        if ((rule->presence & INLINE_RULESET_RULE_HAS_NAME) && std::string(text_of(rule->name)) == "Windows EXE/DLL")
            continue;
        rule->enabled = 0;
        rule->presence |= INLINE_RULESET_RULE_HAS_ENABLED;
    }
}

void smtp_settings(smtpConfigType &smtp) {
    smtpConfigType_message &message = smtp.message;
    message.maximum_size = 20000000;
    message.content_checking.uuencode = 1;
    message.content_checking.binhex = 1;
    message.content_checking.presence |=
        SMTPCONFIGTYPE_MESSAGE_CONTENT_CHECKING_HAS_UUENCODE | SMTPCONFIGTYPE_MESSAGE_CONTENT_CHECKING_HAS_BINHEX;
    fallthrough_allow(message.content_checking.content_types.fallthrough, true);
    fallthrough_allow(message.headers.fallthrough, false);
    limits_log(smtp.envelope.esmtp_options.unknown_options,
               smtp.envelope.esmtp_options.presence & SMTPCONFIGTYPE_ENVELOPE_ESMTP_OPTIONS_HAS_UNKNOWN_OPTIONS);
    limits_log(smtp.transaction, smtp.presence & SMTPCONFIGTYPE_HAS_TRANSACTION);
}

void pop3_settings(pop3ConfigType &pop3) {
    pop3ConfigType_message &message = pop3.message;
    message.content_checking.uuencode = 1;
    message.content_checking.binhex = 1;
    message.content_checking.presence |=
        POP3CONFIGTYPE_MESSAGE_CONTENT_CHECKING_HAS_UUENCODE | POP3CONFIGTYPE_MESSAGE_CONTENT_CHECKING_HAS_BINHEX;
    fallthrough_allow(message.content_checking.content_types.fallthrough, false);
    fallthrough_allow(message.content_checking.file_patterns.fallthrough, false);
    fallthrough_allow(message.headers.fallthrough, true);
    limits_log(pop3.transaction, pop3.presence & POP3CONFIGTYPE_HAS_TRANSACTION);
}

void ftp_settings(ftpConfigType &ftp, bool client) {
    if (client) {
        for (string_ruleset_rule *rule : items<string_ruleset_rule>(ftp.request.download.rule)) group_allow(rule->action);
    } else {
        string_ruleset_fallthrough_group_1 &fallthrough = ftp.request.commands.fallthrough.action;
        group_allow(fallthrough);
        if ((fallthrough.presence & STRING_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG) &&
            (fallthrough.log_alarm_flag.presence & STRING_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG))
            fallthrough.log_alarm_flag.log = 0;
    }
    limits_log(ftp.transaction, true);
}

struct standard_kind {
    const char *base;
    uint16_t config;
};
// The standard actions of kinds 0 to 9, in the order they are created.
const standard_kind kStandardKinds[] = {
    {"HTTP-Client", PROXY_ACTION_CONFIG_TAG_HTTP},   {"HTTP-Server", PROXY_ACTION_CONFIG_TAG_HTTP},
    {"HTTPS-Client", PROXY_ACTION_CONFIG_TAG_HTTPS}, {"HTTPS-Server", PROXY_ACTION_CONFIG_TAG_HTTPS},
    {"SMTP-Incoming", PROXY_ACTION_CONFIG_TAG_SMTP}, {"SMTP-Outgoing", PROXY_ACTION_CONFIG_TAG_SMTP},
    {"POP3-Client", PROXY_ACTION_CONFIG_TAG_POP3},   {"POP3-Server", PROXY_ACTION_CONFIG_TAG_POP3},
    {"FTP-Server", PROXY_ACTION_CONFIG_TAG_FTP},     {"FTP-Client", PROXY_ACTION_CONFIG_TAG_FTP},
};
const int kCreationOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8};
const char *const kTcpUdpBase = "TCP-UDP-Proxy";

std::string standard_name(const char *base) { return std::string(base) + ".Standard"; }

// The settings of the standard copy of `base`, whose configuration is the
// expected one; false when the binding heap is exhausted.
bool apply_standard_settings(proxy_action &action, const char *base) {
    proxy_action_config &config = action.config;
    switch (config.tag) {
    case PROXY_ACTION_CONFIG_TAG_HTTP:
        if (std::string(base) == "HTTP-Client")
            http_client_settings(config.u.http);
        else
            config.u.http.request.log.enable = 1;
        break;
    case PROXY_ACTION_CONFIG_TAG_HTTPS:
        limits_log(config.u.https.transaction, config.u.https.presence & HTTPSCONFIGTYPE_HAS_TRANSACTION);
        break;
    case PROXY_ACTION_CONFIG_TAG_SMTP: smtp_settings(config.u.smtp); break;
    case PROXY_ACTION_CONFIG_TAG_POP3: pop3_settings(config.u.pop3); break;
    case PROXY_ACTION_CONFIG_TAG_FTP: ftp_settings(config.u.ftp, std::string(base) == "FTP-Client"); break;
    case PROXY_ACTION_CONFIG_TAG_OUTGOING: {
        outgoingConfigType &outgoing = config.u.outgoing;
        outgoing.log = 1;
        for (string_ruleset_rule *rule : items<string_ruleset_rule>(outgoing.protocols.rule)) {
            const std::string name = text_of(rule->name);
            if (!(rule->presence & STRING_RULESET_RULE_HAS_NAME) ||
                (name != "HTTP-Client" && name != "HTTPS-Client" && name != "FTP-Client"))
                continue;
            if (!kit::set_copy(rule->name, standard_name(name.c_str()))) return false;
        }
        break;
    }
    default: break;
    }
    return true;
}

// Adds "<base>.Standard", a copy of the built-in `base` with the standard
// settings of its protocol, once its name is free.
int add_standard_copy(int session, conversion_request *request, const char *base, uint16_t expected) {
    const std::string name = standard_name(base);
    const int freed = free_standard_proxy_action_name(session, name);
    if (freed == 1) return 0;
    if (freed != 0) return freed;
    // The stored form is copied: its secrets stay enciphered and its alarm
    // references name alarm actions that exist (the copy is added as stored).
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    const int read = read_stored(session, kit::xpath(kActionItem, base), action);
    if (read == 0) {
        kit::conversion_error(request, "The built-in proxy action " + kit::message_text(base) + " is missing.");
        return -1;
    }
    if (read < 0) return read;
    // An HTTPS or TCP-UDP base of another configuration gets no standard
    // copy; the other protocols are copied without their settings.
    if (action->config.tag != expected) {
        if (expected == PROXY_ACTION_CONFIG_TAG_HTTPS || expected == PROXY_ACTION_CONFIG_TAG_OUTGOING) return 0;
    } else if (!apply_standard_settings(*action.get(), base)) {
        return kit::fail(session, "failed to allocate memory(proxy-action)");
    }
    const std::string description =
        "Quorvane recommended standard configuration for " + std::string(base) + " with logging enabled";
    if (!kit::set_copy(action->proxy_name, name) || !kit::set_copy(action->proxy_description, description)) return -1;
    std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kActionList, *xml, -1);
}

int add_standard_proxy_actions(int session, conversion_request *request) {
    // A configuration without proxy actions has no bases to copy.
    if (!kit::exists(session, std::string(kActionList))) return 0;
    for (int kind : kCreationOrder)
        if (int result = add_standard_copy(session, request, kStandardKinds[kind].base, kStandardKinds[kind].config);
            result != 0)
            return result;
    return add_standard_copy(session, request, kTcpUdpBase, PROXY_ACTION_CONFIG_TAG_OUTGOING);
}

// ---- 4. abstract DNAT rules ----------------------------------------------------

int remove_invalid_abs_dnat_rules(int session) {
    const std::string at = "/profile/abs-dnat-list";
    std::optional<std::string> stored = kit::get(session, at);
    if (!stored) return 0;
    kit::record<Abs_Dnat_List_Type> list(KIT_BINDING(abs_dnat_list), "abs-dnat-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(*stored); status != 0) return status;
    // The rules that pass stay linked, in order.
    mgmt_list &rules = list->_elemList;
    mgmt_list_node *kept_tail = nullptr;
    uint32_t kept = 0;
    for (mgmt_list_node *node = rules.head; node != nullptr;) {
        mgmt_list_node *next = node->next;
        if (validators::abs_dnat_alias_members_check(session, static_cast<const Abs_Dnat_Type *>(node->data)) == 0) {
            node->prev = kept_tail;
            node->next = nullptr;
            if (kept_tail != nullptr)
                kept_tail->next = node;
            else
                rules.head = node;
            kept_tail = node;
            ++kept;
        }
        node = next;
    }
    if (kept_tail == nullptr) rules.head = nullptr;
    rules.tail = kept_tail;
    rules.count = kept;
    // A list without rules is no list: its rules are deleted.
    if (kept == 0) return kit::remove(session, at);
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update(session, at, *xml);
}

int convert_step_11_9_3(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = move_wireless_thresholds_to_radio(session); result != 0) return result;
    if (int result = add_standard_proxy_actions(session, request); result != 0) return result;
    return remove_invalid_abs_dnat_rules(session);
}

}  // namespace
}  // namespace conversion

KIT_REGISTER(step_11_9_3, conversion::register_step("11.9.3", conversion::convert_step_11_9_3));

// Releases 12.13.0, 2026.2.1 and 2026.4.0: HTTP client actions deny a
// response whose transfer encoding no rule matched, DNS proxy actions time
// out after 10 seconds, the exception rules of an outside security-awareness
// vendor leave the client proxy actions, and the built-in RDP service takes
// UDP port 3389. Each worker is harmless when a conversion runs it again.
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

const char kAction[] = "/profile/proxy-action-list/proxy-action[proxy-name={}]";
const char kVendorPattern[] = "*.knowbe4.com";

// ---- transfer encoding

using fallthrough_group = string_ruleset_fallthrough_group_1;

bool denies_and_logs(const fallthrough_group &action) {
    return action.choice.tag == STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION &&
           action.choice.u.action.tag == STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_DENY &&
           (action.presence & STRING_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG) &&
           (action.log_alarm_flag.presence & STRING_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_LOG) &&
           action.log_alarm_flag.log != 0;
}

// The fallthrough as deny with logging on, its alarm and flag kept.
std::optional<std::string> deny_fallthrough(const fallthrough_group &action) {
    kit::tree_fragment fallthrough("fallthrough");
    fallthrough.add(nullptr, "deny");
    fallthrough.add(nullptr, "log", "true");
    const auto &extra = action.log_alarm_flag;
    if ((action.presence & STRING_RULESET_FALLTHROUGH_GROUP_1_HAS_LOG_ALARM_FLAG) != 0) {
        if (extra.presence & STRING_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_ALARM)
            fallthrough.add(nullptr, "alarm", kit::text_of(extra.alarm));
        if (extra.presence & STRING_RULESET_FALLTHROUGH_GROUP_1_GROUP_1_HAS_FLAG)
            fallthrough.add(nullptr, "flag", std::to_string(extra.flag));
    }
    return kit::tree_text(fallthrough);
}

int update_transfer_encoding_rules_fallthrough(int session, const proxy_action &action) {
    const char kFunction[] = "update_transfer_encoding_rules_fallthrough";
    if (!kit::has_text(action.proxy_name)) {
        kit::error(session, kit::ERR_GENERAL, "%s: missing proxy action name", kFunction);
        return -1;
    }
    if (action.config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) return 0;
    const auto &encoding = action.config.u.http.response.header.transfer_encoding;
    // Without rules there is no fallthrough to set.
    if (!(encoding.presence & HTTPCONFIGTYPE_RESPONSE_HEADER_TRANSFER_ENCODING_HAS_RULES)) return 0;
    const fallthrough_group &current = encoding.rules.fallthrough.action;
    if (denies_and_logs(current)) return 0;
    // The whole fallthrough is written, whatever action and switches it held.
    std::optional<std::string> xml = deny_fallthrough(current);
    kit::built_xpath at = kit::xpath(
        "/profile/proxy-action-list/proxy-action[proxy-name={}]/http/response/header/transfer-encoding/rules/fallthrough",
        action.proxy_name.text);
    const int result = xml && at ? kit::update_convert(session, *at, *xml) : -1;
    if (result != 0)
        kit::error(session, kit::ERR_GENERAL, "%s: failed to update fallthrough strip for proxy %s", kFunction,
                   kit::message_text(action.proxy_name.text).c_str());
    return result;
}

int update_http_client_actions_transfer_encoding(int session) {
    // Selected once: the writes change fallthroughs, never which actions
    // match, and no action node leaves the list.
    kit::selection actions(kit::document(),
                           "/profile/proxy-action-list/proxy-action[proxy-type=1 and (proxy-type-attr='client' or "
                           "proxy-type-attr='client, EXPLICIT')]");
    for (int i = 0; i < actions.size(); ++i) {
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (int status = action.decode(actions[i], session); status != 0) return status;
        if (int result = update_transfer_encoding_rules_fallthrough(session, *action.get()); result != 0)
            return result;
    }
    return 0;
}

// ---- DNS time-outs

int update_dns_proxy_idle_timeouts(int session, const std::string &name, int n) {
    const char kFunction[] = "update_dns_proxy_idle_timeouts";
    struct part {
        const char *xpath;
        const char *message;
    } parts[] = {
        {"/profile/proxy-action-list/proxy-action[proxy-name={}]/dns/request/timeout/value",
         "%s: failed to update DNS request timeout index %d"},
        {"/profile/proxy-action-list/proxy-action[proxy-name={}]/dns/response/timeout/value",
         "%s: failed to update DNS response timeout index %d"},
    };
    for (const part &p : parts)
        if (int result = kit::update(session, kit::write_mode::INTERNAL, kit::xpath(p.xpath, name), "<value>10</value>");
            result != 0) {
            kit::error(session, kit::ERR_GENERAL, p.message, kFunction, n);
            return result;
        }
    return 0;
}

int adjust_dns_proxy_timeout_values(int session) {
    // The DNS actions by their names (each is required and a key), taken
    // once: a write by position would search the list again each time.
    const std::vector<std::string> names =
        kit::snapshot_texts(kit::xpath("/profile/proxy-action-list/proxy-action[proxy-type={}]/proxy-name", 4));
    for (size_t i = 0; i < names.size(); ++i)
        if (int result = update_dns_proxy_idle_timeouts(session, names[i], static_cast<int>(i) + 1); result != 0)
            return result;
    return 0;
}

// ---- the outside vendor's exception rules

int remove_knowbe4_proxy_exceptions(int session) {
    const char kFunction[] = "remove_knowbe4_proxy_exceptions";
    // Names first: each delete may free nodes.
    const std::string lowered = "translate(proxy-type-attr, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')";
    const std::vector<std::string> names = kit::snapshot_texts(kit::built_xpath(
        "/profile/proxy-action-list/proxy-action[" + lowered + "='client, explicit' or " + lowered + "='client']/proxy-name"));
    for (const std::string &name : names) {
        kit::built_xpath action = kit::xpath(kAction, name);
        if (!action) continue;
        for (const char *rules : {"/http/trusted-hosts/rule", "/https/domain-name/rules/rule"}) {
            kit::built_xpath rule = kit::xpath("[name={} and pattern={}]", kVendorPattern, kVendorPattern);
            if (!rule) continue;
            const std::string target = *action + rules + *rule;
            // Every such rule goes, the first one left each time.
            for (int left = kit::count(session, target); left > 0; --left)
                if (kit::remove(session, kit::write_mode::INTERNAL, "(" + target + ")[1]") != 0) {
                    kit::error(session, kit::ERR_GENERAL, "%s: failed to delete %s from proxy action %s", kFunction,
                               kVendorPattern, kit::message_text(name).c_str());
                    break;
                }
        }
    }
    return 0;
}

// ---- the built-in RDP service

int convert_rdp_default_service_add_udp_3389(int session) {
    const std::string items = *kit::xpath("/profile/service-list/service[name={} and property=2]/service-item", "RDP");
    if (kit::exists(session, items + "/member[protocol=17 and server-port=3389]")) return 0;
    kit::record<Service_Item_Type_member> member(KIT_BINDING(service_member), "member");
    if (!member.valid()) return -1;
    member->type = 1;
    member->choice.tag = SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP;
    Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
    group.protocol = 17;
    group.port_choice.tag = SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT;
    group.port_choice.u.icmp_or_port.tag = SERVICE_MEMBER_ICMP_OR_PORT_TAG_SERVER_PORT;
    group.port_choice.u.icmp_or_port.u.server_port = 3389;
    std::optional<std::string> xml = member.encode();
    if (!xml) return kit::fail(session, "Failed to convert RDP UDP 3389 service member to XML");
    if (int result = kit::add(session, kit::write_mode::INTERNAL, items, *xml, -1); result != 0) {
        kit::fail(session, "Failed to add UDP 3389 to built-in RDP service");
        return result;
    }
    kit::error(session, kit::ERR_INFO, "Added UDP 3389 to built-in RDP service during conversion");
    return 0;
}

}  // namespace

int convert_step_12_13_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = update_http_client_actions_transfer_encoding(session); result != 0) return result;
    if (int result = adjust_dns_proxy_timeout_values(session); result != 0) return result;
    if (remove_knowbe4_proxy_exceptions(session) != 0)
        kit::error(session, kit::ERR_GENERAL, "remove_knowbe4_proxy_exceptions failed; continue conversion");
    return 0;
}

int convert_step_2026_2_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = update_http_client_actions_transfer_encoding(session); result != 0) return result;
    return adjust_dns_proxy_timeout_values(session);
}

int convert_step_2026_4_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    // Every part is reported and the conversion goes on.
    if (convert_rdp_default_service_add_udp_3389(session) != 0)
        kit::error(session, kit::ERR_GENERAL, "convert_rdp_default_service_add_udp_3389 failed; continue conversion");
    if (adjust_dns_proxy_timeout_values(session) != 0)
        kit::error(session, kit::ERR_GENERAL, "adjust_dns_proxy_timeout_values failed; continue conversion");
    if (remove_knowbe4_proxy_exceptions(session) != 0)
        kit::error(session, kit::ERR_GENERAL, "remove_knowbe4_proxy_exceptions failed; continue conversion");
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_12_13_0, conversion::register_step("12.13.0", conversion::convert_step_12_13_0))
KIT_REGISTER(step_2026_2_1, conversion::register_step("2026.2.1", conversion::convert_step_2026_2_1))
KIT_REGISTER(step_2026_4_0, conversion::register_step("2026.4.0", conversion::convert_step_2026_4_0))

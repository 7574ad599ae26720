// The final conversion step: what every converted configuration must hold,
// whatever release it came from, and the Ping service of the target.
#include "mgmtapi/conversion/final_step.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/global_settings.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"

namespace conversion {

namespace {


// ---- HTTP transfer-encoding rules

const char *const kEncodings[] = {"binary", "gzip", "deflate"};

// An allow rule matching the encoding's own name, not logged.
string_ruleset_rule *encoding_rule(const char *encoding) {
    kit::tree_fragment rule("rule");
    rule.add(nullptr, "name", encoding);
    rule.add(nullptr, "string", encoding);
    rule.add(nullptr, "allow");
    rule.add(nullptr, "log", "false");
    const std::optional<std::string> xml = kit::tree_text(rule);
    if (!xml) return nullptr;
    auto *item = kit::item_new<string_ruleset_rule>(string_ruleset_rule_init);
    if (item == nullptr ||
        kit::record_decode_into(item, KIT_BINDING(string_ruleset_rule), "rule", *xml) != 0)
        return nullptr;
    return item;
}

bool has_rule_named(const stringRulesetType &rules, const char *name) {
    for (const string_ruleset_rule *rule : kit::items<string_ruleset_rule>(rules.rule))
        if (rule->name.text != nullptr && std::strcmp(rule->name.text, name) == 0) return true;
    return false;
}

int add_http_transfer_encoding_rules(int session, conversion_request *) {
    if (kit::exists(session,
                    std::string("/profile/proxy-action-list/proxy-action[proxy-name='HTTP-Client' or "
                                "proxy-name='HTTP-Server']/http/response/header/transfer-encoding/rules/"
                                "rule[name='binary' or name='gzip' or name='deflate']")))
        return 0;
    // Every action is decoded before the first write frees any node.
    std::vector<std::unique_ptr<kit::record<proxy_action>>> actions;
    {
        kit::selection nodes(kit::document(), "/profile/proxy-action-list/proxy-action[proxy-type=1]");
        for (int i = 0; i < nodes.size(); ++i) {
            actions.push_back(std::make_unique<kit::record<proxy_action>>(KIT_BINDING(proxy_action), "proxy-action"));
            if (!actions.back()->valid()) return -1;
            if (const int status = actions.back()->decode(nodes[i], session); status != 0) return status;
        }
    }
    for (auto &action : actions) {
        proxy_action &record = *action->get();
        if (record.config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) return -1;
        httpConfigType_response_header_transfer_encoding &encoding =
            record.config.u.http.response.header.transfer_encoding;
        // A rule list holds a fall-through action of its own: one that is
        // not there is not made up.
        if ((encoding.presence & HTTPCONFIGTYPE_RESPONSE_HEADER_TRANSFER_ENCODING_HAS_RULES) == 0) continue;
        bool changed = false;
        for (const char *name : kEncodings) {
            if (has_rule_named(encoding.rules, name)) continue;
            string_ruleset_rule *rule = encoding_rule(name);
            if (rule == nullptr || !kit::list_push(encoding.rules.rule, rule)) return -1;
            changed = true;
        }
        if (!changed) continue;
        kit::owned_doc tree = kit::encode_tree(&record, KIT_BINDING(proxy_action), "proxy-action");
        if (!tree) return -1;
        const int result = kit::update_node(session, kit::write_mode::INTERNAL,
                                            kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]",
                                                       kit::text_of(record.proxy_name)),
                                            std::move(tree));
        if (result != 0) return result;
    }
    return 0;
}

// ---- secondary addresses of items of interface property 6

int remove_if_property6_secondary_ips(int session, conversion_request *) {
    if (kit::document() == nullptr) return -1;
    const std::string lists = "/profile/interface-list/interface/if-item-list/item/*[if-property=6]/secondary-ip-list";
    if (!kit::exists(session, lists)) return 0;
    return kit::remove(session, kit::write_mode::INTERNAL, lists);
}

// ---- the wireless controller's global passphrase

int encrypt_gwc_global_passphrase(int session, conversion_request *) {
    const std::string at = "/profile/gateway-wireless-controller/global-settings";
    kit::record<Gwc_Global_Settings> settings(KIT_BINDING(gwc_global_settings), "global-settings");
    if (const int read = read_stored(session, at, settings, session); read <= 0) return read;
    const char *passphrase = settings->global_passphrase.text;
    if (passphrase == nullptr || passphrase[0] == '\0') return 0;
    if (passphrase[0] == '+' && kit::password_crypt(passphrase, kit::DECIPHER)) return 0;
    const std::optional<std::string> stored_form = kit::password_crypt(passphrase, kit::ENCIPHER);
    if (!stored_form || !kit::set_copy(settings->global_passphrase, *stored_form)) return -1;
    const std::optional<std::string> xml = settings.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- the Ping service of the target

int update_ping_service_for_target(int session, conversion_request *request) {
    const std::optional<std::string> target = version_add_patch(request->target_version);
    if (!target) return 0;
    if (compare_versions("12.6.2", target->c_str()) > 0) return 0;
    return update_ping_service_icmpv6(session, request);
}

bool icmp_member(Service_Item_Type_member &member) {
    return member.choice.tag == SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP &&
           member.choice.u.protocol_group.port_choice.tag == SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT &&
           member.choice.u.protocol_group.port_choice.u.icmp_or_port.tag == SERVICE_MEMBER_ICMP_OR_PORT_TAG_ICMP;
}

}  // namespace

int update_ping_service_icmpv6(int session, conversion_request *) {
    const kit::built_xpath at = kit::xpath("/profile/service-list/service[name={} and property=2]", "Ping");
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (const int read = read_stored(session, at, service, session); read <= 0) return read;
    bool changed = false;
    bool icmpv6 = false;
    for (Service_Item_Type_member *member : kit::items<Service_Item_Type_member>(service->service_item._elemList)) {
        if (member->choice.tag != SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP) continue;
        Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
        if (group.protocol == 58) icmpv6 = true;
        if (icmp_member(*member) && group.port_choice.u.icmp_or_port.u.icmp.icmp_code != 0) {
            group.port_choice.u.icmp_or_port.u.icmp.icmp_code = 0;
            changed = true;
        }
    }
    if (!icmpv6) {
        auto *member = kit::item_new<Service_Item_Type_member>(service_member_init);
        if (member == nullptr) return -1;
        member->type = 1;
        member->choice.tag = SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP;
        Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
        group.protocol = 58;
        group.port_choice.tag = SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT;
        group.port_choice.u.icmp_or_port.tag = SERVICE_MEMBER_ICMP_OR_PORT_TAG_ICMP;
        group.port_choice.u.icmp_or_port.u.icmp.icmp_type = 128;
        group.port_choice.u.icmp_or_port.u.icmp.icmp_code = 0;
        if (kit::item_append(Service_Item_Type_append, &service->service_item, member) <= 0) return -1;
        service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
        changed = true;
    }
    if (!changed) return 0;
    const std::optional<std::string> xml = service.encode();
    if (!xml || !at) return -1;
    return kit::update_direct(session, *at, *xml);
}

int convert_step_final(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    struct sub_step {
        int (*run)(int, conversion_request *);
        const char *what;
    };
    static const sub_step steps[] = {
        {add_http_transfer_encoding_rules, "the transfer-encoding rules of the HTTP proxy actions"},
        {remove_if_property6_secondary_ips, "the secondary addresses of the interface items"},
        {encrypt_gwc_global_passphrase, "the wireless controller's global passphrase"},
        {update_ping_service_for_target, "the Ping service"},
    };
    for (const sub_step &step : steps) {
        const int result = step.run(session, request);
        if (result == 0) continue;
        // The driver saves nothing after a failure: say what stopped it.
        kit::conversion_error_if_none(request, std::string("The final conversion step failed on ") + step.what +
                                                   " (" + std::to_string(result) + ").");
        return result;
    }
    return 0;
}

}  // namespace conversion

KIT_REGISTER(final_step, conversion::register_final_step(conversion::convert_step_final));

// Releases 11.12 and 11.12.1: the standard SMTP actions take the new class
// of characters an address may not hold and stop logging clean messages,
// the authentication policy no longer admits "Any-External" beside other
// sources, policy routing always fails over when a gateway goes down, and
// the host sensor of hazard zone response gets its built-in service.
#include <optional>
#include <string>

#include "mgmtapi/bindings/policy_routing_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"

namespace conversion {

namespace {

using proxy_action_record = kit::record<proxy_action>;

const char kActionByName[] = "/profile/proxy-action-list/proxy-action[proxy-name={}]";
const char kIncoming[] = "SMTP-Incoming.Standard";
const char kNonAllowedRule[] = "Non-allowed characters";
const char kNonAllowedClass[] = "[^-_'.+=%*/#$^`{|}~!&@?0-9a-zA-Z]";
const char kHostSensorService[] = "QV-HZR-Host-Sensor";

// Every rule of the name gets the class, so that a copy of the rule never
// keeps the old one; -1 for an empty list node or no memory.
int set_non_allowed_class(stringRulesetType &rules) {
    for (mgmt_list_node *node = rules.rule.head; node != nullptr; node = node->next) {
        if (node->data == nullptr) return -1;
        auto *rule = static_cast<string_ruleset_rule *>(node->data);
        if (std::string(kit::text_of(rule->name)) != kNonAllowedRule) continue;
        mgmt_text *text = string_rule_match_text(*rule);
        if (text != nullptr && !kit::set_copy(*text, kNonAllowedClass)) return -1;
    }
    return 0;
}

// ---- 11.12, SMTP address rules

int fix_smtp_non_allowed_characters(int session, conversion_request *) {
    kit::built_xpath at = kit::xpath(kActionByName, kIncoming);
    // The stored action, not the caller's view of it: that one shows alarms
    // as switches and secrets in clear, and the write below stores as given.
    xmlNodePtr node = kit::first_node(at);
    if (node == nullptr) return 0;
    proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (int status = action.decode(node, session); status != 0) return status;
    if (action->config.tag == PROXY_ACTION_CONFIG_TAG_SMTP) {
        smtpConfigType_envelope_addresses &addresses = action->config.u.smtp.envelope.addresses;
        if (set_non_allowed_class(addresses.from) != 0 || set_non_allowed_class(addresses.to) != 0) return -1;
    }
    std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    return kit::update_convert(session, *at, *xml);
}

// ---- 11.12, clean-message log of the standard SMTP actions

int disable_smtp_standard_clean_log(int session, conversion_request *request) {
    for (const char *name : {kIncoming, "SMTP-Outgoing.Standard"}) {
        kit::built_xpath at = kit::xpath(kActionByName, name);
        xmlNodePtr node = kit::first_node(at);
        if (node == nullptr) continue;
        proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (int status = action.decode(node, session); status != 0) return status;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_SMTP) {
            kit::conversion_error_if_none(request,
                                          std::string("The standard proxy action ") + name + " holds no SMTP settings.");
            return -1;
        }
        smtpConfigType_message_spam &spam = action->config.u.smtp.message.spam;
        if (spam.presence & SMTPCONFIGTYPE_MESSAGE_SPAM_HAS_CLEAN) {
            proxy_limits &clean = spam.clean;
            if ((clean.presence & PROXY_LIMITS_HAS_LOG_ALARM_FLAG) &&
                (clean.log_alarm_flag.presence & PROXY_LIMITS_GROUP_1_HAS_LOG))
                clean.log_alarm_flag.log = 0;
        }
        std::optional<std::string> xml = action.encode();
        if (!xml) return -1;
        if (int written = kit::update_convert(session, *at, *xml); written != 0) return written;
    }
    return 0;
}

// ---- 11.12, built-in authentication policy

int remove_auth_policy_any_external(int session, conversion_request *) {
    return objects::auth_policy_remove_any_external(session);
}

// ---- 11.12, policy routing

int set_policy_routing_gateway_down_action(int session, conversion_request *) {
    const char at[] = "/profile/policy-routing-list";
    xmlNodePtr node = kit::first_node(kit::xpath(at));
    if (node == nullptr) return 0;
    kit::record<Policy_Routing_List_Type> list(KIT_BINDING(policy_routing_list), "policy-routing-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    bool changed = false;
    for (Policy_Routing_Type *routing : kit::items<Policy_Routing_Type>(list->_elemList))
        if (routing->gateway_down_action != 1) {
            routing->gateway_down_action = 1;
            changed = true;
        }
    if (!changed) return 0;
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- 11.12.1, host sensor service

std::optional<std::string> host_sensor_service_xml() {
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kHostSensorService) ||
        !kit::set_copy(service->description, "Quorvane Hazard Zone Response") || !kit::set_copy(service->proxy_type, ""))
        return std::nullopt;
    service->property = 2;
    service->idle_timeout = 0;
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_DESCRIPTION | SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY |
                         SERVICE_LIST_TYPE_SERVICE_HAS_PROXY_TYPE | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    if (hooks::service_add_tcp_port(service.get(), 443) != 0) return std::nullopt;
    return service.encode();
}

int add_hzr_host_sensor_service(int session, conversion_request *) {
    if (kit::exists(session, kit::xpath("/profile/service-list/service[name={}]", kHostSensorService))) return 0;
    // Without a service list there is nothing to add the service to.
    if (!kit::exists(session, std::string("/profile/service-list"))) return 0;
    std::optional<std::string> xml = host_sensor_service_xml();
    if (!xml) return kit::fail(session, "Failed to build the service QV-HZR-Host-Sensor");
    return kit::add(session, kit::write_mode::INTERNAL, "/profile/service-list", *xml, -1);
}

int convert_step_11_12(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    for (int (*worker)(int, conversion_request *) :
         {fix_smtp_non_allowed_characters, disable_smtp_standard_clean_log, remove_auth_policy_any_external,
          set_policy_routing_gateway_down_action})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

int convert_step_11_12_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return add_hzr_host_sensor_service(session, request);
}

}  // namespace

}  // namespace conversion

KIT_REGISTER(step_11_12, conversion::register_step("11.12", conversion::convert_step_11_12))
KIT_REGISTER(step_11_12_1, conversion::register_step("11.12.1", conversion::convert_step_11_12_1))

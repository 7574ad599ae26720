// Release 11.11.0: the explicit web proxy's service and standard action,
// the built-in device groups, new trace types, the built-in hotspot in its
// single form and the scan limit of the built-in DLP sensors by model.
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/auth_global_setting.h"
#include "mgmtapi/bindings/hotspot_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/quota_rule_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/bindings/trace_conf.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/releases_11/step_11_10.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

// The built-in device group `name` of `property`, added with the public add
// unless a group of that name exists; -1 for no name. A configuration
// without the device group list has nowhere to hold it (0).
int add_device_group_if_absent(int session, const char *name, int property);
// The trace type in the trace settings (level 1 unless there); 0 without
// trace settings.
int add_trace_type(int session, int type);
// The scan limit in kilobytes of the built-in DLP sensors of `model` (0 for
// a model the table lacks, or none); -1 when the tables cannot be read.
long long model_dlp_scan_limit(conversion_request *request, const char *model);

namespace {

const char *const kProxyAction = "/profile/proxy-action-list/proxy-action[proxy-name={}]";
const char *const kTraceConf = "/profile/system-parameters/trace-conf";
const char *const kHotspotUsers = "Hotspot-Users";

// ---- 1. the Explicit-proxy service ----------------------------------------------

int add_explicit_proxy_service(int session) {
    const char *const kName = "Explicit-proxy";
    const kit::built_xpath at = kit::xpath("/profile/service-list/service[name={}]", kName);
    if (!at) return -1;
    if (kit::exists(session, at) || !kit::exists(session, std::string("/profile/service-list"))) return 0;
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kName) ||
        !kit::set_copy(service->description, "Explicit Web Proxy") || !kit::set_copy(service->proxy_type, "EXPLICIT"))
        return kit::fail(session, "Failed to allocate the service Explicit-proxy");
    service->property = 2;
    service->idle_timeout = 0;
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_DESCRIPTION | SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY |
                         SERVICE_LIST_TYPE_SERVICE_HAS_PROXY_TYPE | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    if (hooks::service_add_tcp_port(service.get(), 3128) != 0)
        return kit::fail(session, "Failed to allocate the service Explicit-proxy");
    const std::optional<std::string> xml = service.encode();
    if (!xml) return kit::fail(session, "Failed to convert the service Explicit-proxy to xml");
    return kit::add_direct(session, "/profile/service-list", *xml, -1);
}

// ---- 2. Explicit-Web.Standard ------------------------------------------------------

bool has_rule_named(const stringRulesetType &rules, const char *name) {
    for (const string_ruleset_rule *rule : kit::items<string_ruleset_rule>(rules.rule))
        if (rule->name.text != nullptr && std::strcmp(rule->name.text, name) == 0) return true;
    return false;
}

// The rule that lets the explicit proxy's CONNECT requests through.
bool append_connect_rule(stringRulesetType &rules) {
    auto *rule = kit::item_new<string_ruleset_rule>(string_ruleset_rule_init);
    if (rule == nullptr || !kit::set_copy(rule->name, "CONNECT")) return false;
    rule->presence |= STRING_RULESET_RULE_HAS_NAME;
    rule->match.tag = STRING_RULE_MATCH_TAG_MATCH;
    rule->match.u.match.tag = STRING_RULE_MATCH_CHOICE_TAG_STRING;
    if (!kit::set_copy(rule->match.u.match.u.string, "CONNECT")) return false;
    rule->action.choice.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_TAG_ACTION;
    rule->action.choice.u.action.tag = STRING_RULESET_RULE_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
    rule->action.presence |= STRING_RULESET_RULE_GROUP_1_HAS_LOG_ALARM_FLAG;
    rule->action.log_alarm_flag.log = 0;
    rule->action.log_alarm_flag.presence |= STRING_RULESET_RULE_GROUP_1_GROUP_1_HAS_LOG;
    return kit::list_push(rules.rule, rule);
}

// A child element holding `text` (escaped by the tree API).
xmlNodePtr child(xmlNodePtr parent, const char *name, const char *text = nullptr) {
    return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text);
}

// The explicit proxy settings from their initial state, in schema order.
xmlNodePtr explicit_settings(xmlDocPtr doc) {
    xmlNodePtr settings = xmlNewDocNode(doc, nullptr, BAD_CAST "explicit", nullptr);
    if (settings == nullptr) return nullptr;
    bool ok = child(settings, "enabled", "true") != nullptr;
    xmlNodePtr via = ok ? child(child(settings, "httpRules"), "via") : nullptr;
    ok = via != nullptr && child(via, "use-alias", "false") && child(via, "alias", "");
    xmlNodePtr ports = ok ? child(child(settings, "connect"), "ports") : nullptr;
    xmlNodePtr https = ports ? child(ports, "rule") : nullptr;
    ok = https != nullptr && child(https, "name", "HTTPS") && child(https, "value", "443") && child(https, "allow") &&
         child(https, "log", "true");
    xmlNodePtr fallthrough = ok ? child(ports, "fallthrough") : nullptr;
    ok = fallthrough != nullptr && child(fallthrough, "deny") && child(fallthrough, "log", "true");
    xmlNodePtr ftp = ok ? child(settings, "ftp") : nullptr;
    ok = ftp != nullptr && child(ftp, "enabled", "false") && child(ftp, "username", "anonymous") &&
         child(ftp, "password", "") && child(ftp, "redirect-to", "");
    ok = ok && child(child(settings, "authentication"), "enabled", "false");
    if (!ok) {
        xmlFreeNode(settings);
        return nullptr;
    }
    return settings;
}

// The encoded action with its explicit settings rebuilt; nullptr when it
// cannot be made.
kit::owned_doc with_explicit_settings(const std::string &action) {
    kit::owned_doc doc = kit::parse(action);
    xmlNodePtr http = doc ? element_child(xmlDocGetRootElement(doc.get()), "http") : nullptr;
    xmlNodePtr request = element_child(http, "request");
    if (request == nullptr) return nullptr;
    if (xmlNodePtr old = element_child(http, "explicit"); old != nullptr) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    xmlNodePtr settings = explicit_settings(doc.get());
    if (settings == nullptr) return nullptr;
    if (xmlAddPrevSibling(request, settings) == nullptr) {
        xmlFreeNode(settings);
        return nullptr;
    }
    return doc;
}

int add_explicit_web_standard_action(int session, conversion_request *request) {
    const char *const kName = "Explicit-Web.Standard";
    const kit::built_xpath base = kit::xpath(kProxyAction, "HTTP-Client.Standard");
    const kit::built_xpath own = kit::xpath(kProxyAction, kName);
    if (!base || !own) return -1;
    // Made once: a second copy would hold the same name.
    if (kit::exists(session, own)) return 0;
    // A configuration without proxy actions has no explicit proxy to serve.
    if (!kit::exists(session, std::string("/profile/proxy-action-list"))) return 0;
    const std::optional<std::string> stored = kit::get(session, base);
    if (!stored || stored->empty()) {
        kit::conversion_error(request, "failed to find the proxy action HTTP-Client.Standard.");
        return -1;
    }
    kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (const int status = action.decode(*stored, session); status != 0) return status;
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) {
        kit::conversion_error(request, "failed to copy the proxy action HTTP-Client.Standard.");
        return -1;
    }
    httpConfigType &http = action->config.u.http;
    if (!kit::set_copy(action->proxy_name, kName) || !kit::set_copy(action->proxy_type_attr, "client, EXPLICIT") ||
        !kit::set_copy(action->proxy_description,
                       "Quorvane recommended standard configuration for Explicit-Web with logging enabled") ||
        !kit::set_copy(http.deny_message, proxy_deny_page("Explicit Proxy", true)))
        return kit::fail(session, "failed to allocate memory(proxy-action)");
    action->presence |= PROXY_ACTION_HAS_PROXY_TYPE_ATTR;
    stringRulesetType &methods = http.request.method.rules;
    if ((http.request.method.presence & HTTPCONFIGTYPE_REQUEST_METHOD_HAS_RULES) == 0) {
        // A method list without rules let every method pass; its new rules
        // keep that for the methods they do not name.
        methods.fallthrough.action.choice.tag = STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_TAG_ACTION;
        methods.fallthrough.action.choice.u.action.tag = STRING_RULESET_FALLTHROUGH_GROUP_1_CHOICE_CHOICE_TAG_ALLOW;
        http.request.method.presence |= HTTPCONFIGTYPE_REQUEST_METHOD_HAS_RULES;
    }
    if (!has_rule_named(methods, "CONNECT") && !append_connect_rule(methods))
        return kit::fail(session, "failed to allocate memory(proxy-action)");
    const std::optional<std::string> xml = action.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(proxy-action).");
    kit::owned_doc fragment = with_explicit_settings(*xml);
    if (!fragment) return kit::fail(session, "failed to allocate memory(proxy-action)");
    return kit::add_node(session, "/profile/proxy-action-list", std::move(fragment), -1);
}

// ---- 4. trace types --------------------------------------------------------------

// ---- 5. the built-in hotspot ---------------------------------------------------------

// Every member of the aliases and every user of the quota rules that names
// the hotspot users' group names `group` instead.
int rename_hotspot_user_references(int session, const std::string &group) {
    auto aliases = kit::read_records<Alias_Type>(
        kit::xpath("/profile/alias-list/alias[alias-member-list/alias-member/user={}]", kHotspotUsers),
        KIT_BINDING(alias), "alias", session);
    if (!aliases) return kit::fail(session, "Failed to convert xml string to C structure(alias).");
    for (auto &alias : *aliases) {
        bool changed = false;
        for (Alias_Member_Type *member : kit::items<Alias_Member_Type>((*alias)->alias_member_list._elemList)) {
            if (member->member.tag != ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) continue;
            mgmt_text &user = member->member.u.tuple.user;
            if (std::strcmp(kit::text_of(user), kHotspotUsers) != 0) continue;
            if (!kit::set_copy(user, group)) return kit::fail(session, "failed to allocate memory(alias)");
            changed = true;
        }
        if (!changed) continue;
        const std::optional<std::string> xml = alias->encode();
        if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(alias).");
        const int written = kit::update(session, kit::write_mode::INTERNAL,
                                        kit::xpath("/profile/alias-list/alias[name={}]", kit::text_of((*alias)->name)),
                                        *xml);
        if (written != 0) return written;
    }
    auto rules = kit::read_records<Quota_Rule_Type>(
        kit::xpath("/profile/quota-rule-list/quota-rule[user-list/user={}]", kHotspotUsers), KIT_BINDING(quota_rule),
        "quota-rule", session);
    if (!rules) return kit::fail(session, "Failed to convert xml string to C structure(quota-rule).");
    for (auto &rule : *rules) {
        for (mgmt_text *user : kit::items<mgmt_text>((*rule)->user_list._elemList))
            if (std::strcmp(kit::text_of(*user), kHotspotUsers) == 0 && !kit::set_copy(*user, group))
                return kit::fail(session, "failed to allocate memory(quota-rule)");
        const std::optional<std::string> xml = rule->encode();
        if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(quota-rule).");
        const int written = kit::update(
            session, kit::write_mode::INTERNAL,
            kit::xpath("/profile/quota-rule-list/quota-rule[name={}]", kit::text_of((*rule)->name)), *xml);
        if (written != 0) return written;
    }
    return 0;
}

// The hotspot users' group takes the name "<prefix>-Hotspot-Users", and
// what named the old group follows it.
int rename_hotspot_users_group(int session, const char *prefix) {
    if (const int added = hooks::hotspot_users_group_add(session, prefix); added != 0) return added;
    if (const int renamed = rename_hotspot_user_references(session, std::string(prefix) + "-" + kHotspotUsers);
        renamed != 0)
        return renamed;
    return hooks::hotspot_users_group_delete(session, nullptr);
}

int set_hotspot_max_guest_num(int session, conversion_request *request, unsigned value) {
    const std::string at = "/profile/system-parameters/auth-global-setting";
    kit::record<Auth_Global_Setting_Type> settings(KIT_BINDING(auth_global_setting), "auth-global-setting");
    if (!settings.valid()) return -1;
    const int read = read_stored(session, at, settings, session);
    if (read == 0) {
        kit::conversion_error(request, "failed in auth-global-setting.");
        return -1;
    }
    if (read < 0) return read;
    settings->hotspot_max_guest_num = static_cast<uint16_t>(value);
    settings->presence |= AUTH_GLOBAL_SETTING_TYPE_HAS_HOTSPOT_MAX_GUEST_NUM;
    const std::optional<std::string> xml = settings.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

int convert_builtin_hotspot(int session, conversion_request *request) {
    const kit::built_xpath at = kit::xpath("/profile/hotspot-list/hotspot[name={}]", "Hotspot");
    if (!at) return -1;
    kit::record<Hotspot_Type> hotspot(KIT_BINDING(hotspot), "hotspot");
    if (const int read = read_stored(session, at, hotspot, session); read <= 0) return read;
    Hotspot_Type &spot = *hotspot.get();
    const auto has = [&spot](uint32_t bit) { return (spot.presence & bit) != 0; };
    if (has(HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT) && spot.wireless_external_hotspot.enabled != 0) {
        spot.presence &= ~HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT;
        if (const int renamed = rename_hotspot_users_group(session, "External-Auth"); renamed != 0) return renamed;
    } else if (has(HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT) &&
               (spot.wireless_hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) != 0 &&
               spot.wireless_hotspot.enabled != 0) {
        spot.presence &= ~HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT;
        if (const int renamed = rename_hotspot_users_group(session, kit::text_of(spot.name)); renamed != 0)
            return renamed;
    }
    if (has(HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT)) {
        spot.presence &= ~HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT;
        Wireless_Hotspot_Type &wireless = spot.wireless_hotspot;
        if ((wireless.presence & WIRELESS_HOTSPOT_TYPE_HAS_WEB_PAGE_CUSTOM_LOGO) != 0) {
            if (!kit::set_copy(wireless.web_page_logo_name, "custom_logo_original"))
                return kit::fail(session, "failed to allocate memory(hotspot)");
            wireless.presence |= WIRELESS_HOTSPOT_TYPE_HAS_WEB_PAGE_LOGO_NAME;
        }
        if ((wireless.presence & WIRELESS_HOTSPOT_TYPE_HAS_GUEST_SERVICE) != 0) {
            const int set = set_hotspot_max_guest_num(session, request, wireless.guest_service.max_guest_num);
            if (set != 0) return set;
        }
    }
    if (has(HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT) && !kit::set_copy(spot.name, "External-Auth"))
        return kit::fail(session, "failed to allocate memory(hotspot)");
    const std::optional<std::string> xml = hotspot.encode();
    if (!xml) return kit::fail(session, "Fail to convert Hotspot_Type C structure to xml string.");
    return kit::update(session, kit::write_mode::INTERNAL, at, *xml);
}

// ---- 6. DLP scan limits ----------------------------------------------------------------

int set_dlp_scan_limit_by_model(conversion_request *request) {
    if (request == nullptr) return -1;
    const long long limit = model_dlp_scan_limit(request, request->model);
    if (limit < 0) return -1;
    if (limit == 0) return 0;
    if (kit::document() == nullptr) return -1;
    kit::selection limits(kit::document(), "/profile/dlp-sensor-list/dlp-sensor[property=2]/scan-limit");
    const std::string bytes = std::to_string(limit * 1024);
    // The text is replaced in place; no node is kept past this loop.
    for (int i = 0; i < limits.size(); ++i) {
        xmlNodeSetContent(limits[i], nullptr);
        xmlNodeAddContentLen(limits[i], BAD_CAST bytes.data(), static_cast<int>(bytes.size()));
    }
    return 0;
}

int convert_step_11_11_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (const int result = add_explicit_proxy_service(session); result != 0) return result;
    if (const int result = add_explicit_web_standard_action(session, request); result != 0) return result;
    const struct {
        const char *name;
        int property;
    } groups[] = {{"Any-Mobile", 4}, {"Any-iOS", 4}, {"Any-Android", 4}, {"Approved", 2}};
    for (const auto &group : groups)
        if (const int result = add_device_group_if_absent(session, group.name, group.property); result != 0)
            return result;
    for (int type = 40; type <= 49; ++type) {
        if (const int result = add_trace_type(session, type); result != 0) {
            if (result == -1) kit::conversion_error(request, "failed in trace-conf.");
            return result;
        }
    }
    if (const int result = convert_builtin_hotspot(session, request); result != 0) return result;
    return set_dlp_scan_limit_by_model(request);
}

}  // namespace

int add_device_group_if_absent(int session, const char *name, int property) {
    if (name == nullptr) return -1;
    const kit::built_xpath at = kit::xpath("/profile/device-group-list/device-group[name={}]", name);
    if (!at) return -1;
    if (kit::exists(session, at) || !kit::exists(session, std::string("/profile/device-group-list"))) return 0;
    kit::tree_fragment group("device-group");
    group.add(nullptr, "name", name);
    group.add(nullptr, "property", std::to_string(property));
    const std::optional<std::string> xml = kit::tree_text(group);
    if (!xml) return kit::fail(session, "failed to allocate memory(device-group)");
    return kit::add(session, "/profile/device-group-list", *xml, -1);
}

int add_trace_type(int session, int type) {
    kit::record<Trace_Conf_Type> settings(KIT_BINDING(trace_conf), "trace-conf");
    // No trace settings: nothing to add to (as in the earlier releases).
    if (const int read = read_stored(session, std::string(kTraceConf), settings, session); read <= 0) return read;
    if (add_trace_item_if_absent(settings.get(), type) != 0) return -1;
    const std::optional<std::string> xml = settings.encode();
    if (!xml) return -1;
    return kit::update_convert(session, kTraceConf, *xml);
}

long long model_dlp_scan_limit(conversion_request *request, const char *model) {
    if (model == nullptr) return 0;
    const kit::model_table *table = kit::model_table_for(request, "dlp-scan-limit");
    if (table == nullptr) return -1;
    return table->exact(model).value_or(0);
}

}  // namespace conversion

KIT_REGISTER(step_11_11_0, conversion::register_step("11.11.0", conversion::convert_step_11_11_0));

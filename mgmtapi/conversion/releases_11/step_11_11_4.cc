// Release 11.11.4: the Wi-Fi cloud gets its built-in service and its hosts
// pass the standard web proxy actions, the standard mail actions spell the
// return-receipt header rule as the header is written, and the SSL filters
// of the built-in HTTPS and SMTP actions offer ECDHE where the model does.
#include "mgmtapi/conversion/releases_11/step_11_11_4.h"

#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/conversion/releases_11/exception_rules.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

// Applies the 11.11.4 changes to the stored profile as four edits run in a fixed order, ending at
// the first non-zero result. The proxy action edits share one path: read_stored_action decodes the
// stored node into a record, the edit changes that record in memory, and write_action encodes it
// and stores it in convert mode. An absent action is skipped and does not fail the step. The two
// host constants, the model lookup and the ECDHE setter have external linkage because other
// release steps use them; the rest stays in the unnamed namespace.
const char kWifiCloudDomainPattern[] = "*.wificloud.quorvane.example";
// The header declares this constant extern, and that declaration has to be seen before the
// definition: a namespace-scope const would otherwise get internal linkage and other steps could
// not link to it.
const char kWifiCloudRedirectorHost[] = "redirector.skywave-cloud.example";

namespace {

using proxy_action_record = kit::record<proxy_action>;

const char kActionByName[] = "/profile/proxy-action-list/proxy-action[proxy-name={}]";
// The property test narrows the match to built-in actions, so an action that merely carries the
// same name is not selected; kActionByName goes by the name alone.
const char kBuiltinActionByName[] = "/profile/proxy-action-list/proxy-action[proxy-name={} and property=4]";
const char kWifiCloudService[] = "QV-Cloud-Managed-WiFi";
// The two spellings differ only in letter case and the rule search uses strcmp, so a rule that
// already has the new spelling is not matched again on a second run.
const char kOldReceiptRule[] = "return-receipt-to:*";
const char kReceiptRule[] = "Return-Receipt-To:*";

// Reads the stored action at `at` into `action` (the caller's view of an
// action shows alarms as switches and secrets in clear; the convert-mode
// write stores what it is given). 0, `found` telling whether it was there,
// else the decode status.
int read_stored_action(int session, const kit::built_xpath &at, proxy_action_record &action, bool &found) {
    found = false;
    // An xpath that could not be built is an error, while a missing node further down is a normal
    // outcome reported as 0 with `found` false.
    if (!at) return -1;
    xmlNodePtr node = kit::first_node(at);
    if (node == nullptr) return 0;
    if (!action.valid()) return -1;
    // Set before the decode, so a failed decode returns with `found` true. Callers therefore have
    // to test the status before they look at `found`.
    found = true;
    return action.decode(node, session);
}

// Dereferences `at` without testing it, so it must follow a read_stored_action call that accepted
// the same xpath and reported the action as found.
int write_action(int session, const kit::built_xpath &at, const proxy_action_record &action) {
    std::optional<std::string> xml = action.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(proxy-action).");
    return kit::update_convert(session, *at, *xml);
}

// ---- 1. the Wi-Fi cloud service

// A member {type 1, `protocol`, server port `port`} after the service's items.
int service_add_port(Service_List_Type_service &service, int protocol, int port) {
    auto *member = kit::item_new<Service_Item_Type_member>(service_member_init);
    if (member == nullptr) return -1;
    member->type = 1;
    // Two nested unions are filled here, and each tag has to name the arm that is written: the
    // member is a protocol group, and its port is a server port rather than an ICMP value.
    member->choice.tag = SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP;
    Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
    group.protocol = static_cast<uint16_t>(protocol);
    group.port_choice.tag = SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT;
    group.port_choice.u.icmp_or_port.tag = SERVICE_MEMBER_ICMP_OR_PORT_TAG_SERVER_PORT;
    group.port_choice.u.icmp_or_port.u.server_port = static_cast<uint16_t>(port);
    // The append reports success as a positive number; this turns it into the 0 or -1 that the
    // caller tests.
    return kit::list_append(Service_Item_Type_append, &service.service_item, member) > 0 ? 0 : -1;
}

// Builds the whole service in memory and touches nothing stored. Any failed allocation, copy or
// encode comes back as nullopt, which the caller turns into one error message.
std::optional<std::string> wifi_cloud_service_xml() {
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kWifiCloudService) ||
        !kit::set_copy(service->description, "The Quorvane Wi-Fi Cloud policy enables Quorvane AP devices to "
                                             "communicate with Wi-Fi Cloud servers.") ||
        !kit::set_copy(service->proxy_type, ""))
        return std::nullopt;
    service->property = 2;
    service->idle_timeout = 0;
    // Optional fields carry a presence bit beside their value, so a field added to this service
    // later needs its bit set here as well.
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_DESCRIPTION | SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY |
                         SERVICE_LIST_TYPE_SERVICE_HAS_PROXY_TYPE | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    // Protocol numbers 6 and 17 are TCP and UDP, so the service covers TCP port 443 and UDP port
    // 3851.
    if (service_add_port(*service.get(), 6, 443) != 0 || service_add_port(*service.get(), 17, 3851) != 0)
        return std::nullopt;
    return service.encode();
}

int add_cloud_managed_wifi_service(int session, conversion_request *) {
    // A stored service of this name ends the edit whatever it contains, so a repeated run adds no
    // duplicate and leaves the existing definition alone.
    if (kit::exists(session, kit::xpath("/profile/service-list/service[name={}]", kWifiCloudService))) return 0;
    // Without a service list there is nothing to add the service to.
    if (!kit::exists(session, std::string("/profile/service-list"))) return 0;
    std::optional<std::string> xml = wifi_cloud_service_xml();
    if (!xml) return kit::fail(session, "Failed to build the service QV-Cloud-Managed-WiFi");
    return kit::add(session, kit::write_mode::INTERNAL, "/profile/service-list", *xml, -1);
}

// ---- 2. the return-receipt header rule

// Every rule of the old spelling takes the new one, name and match, so that
// no copy keeps a rule the header never matches.
int capitalise_receipt_rules(stringRulesetType &headers) {
    for (string_ruleset_rule *rule : kit::items<string_ruleset_rule>(headers.rule)) {
        if (rule->name.text == nullptr || std::strcmp(rule->name.text, kOldReceiptRule) != 0) continue;
        if (!kit::set_copy(rule->name, kReceiptRule)) return -1;
        // Only the rule name was compared, so the match text is replaced whatever it held. A rule
        // may have no match text, in which case the name alone changes.
        mgmt_text *text = string_rule_match_text(*rule);
        if (text != nullptr && !kit::set_copy(*text, kReceiptRule)) return -1;
    }
    return 0;
}

int capitalise_return_receipt_rule(int session, conversion_request *) {
    for (const char *name : {"SMTP-Incoming.Standard", "SMTP-Outgoing.Standard", "POP3-Client.Standard"}) {
        const kit::built_xpath at = kit::xpath(kActionByName, name);
        proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
        bool found = false;
        if (int status = read_stored_action(session, at, action, found); status != 0) return status;
        if (!found) continue;
        // Stays null for an action that holds neither SMTP nor POP3 settings. Such an action skips
        // the rule change but is still written back below.
        stringRulesetType *headers = nullptr;
        if (action->config.tag == PROXY_ACTION_CONFIG_TAG_SMTP) headers = &action->config.u.smtp.message.headers;
        if (action->config.tag == PROXY_ACTION_CONFIG_TAG_POP3) headers = &action->config.u.pop3.message.headers;
        if (headers != nullptr && capitalise_receipt_rules(*headers) != 0) return -1;
        if (int written = write_action(session, at, action); written != 0) return written;
    }
    return 0;
}

// ---- 3. the Wi-Fi cloud exceptions

const char *const kWifiCloudHosts[] = {kWifiCloudDomainPattern, kWifiCloudRedirectorHost};

// Picks the edit by the kind of settings the action holds, not by its name. Settings that are
// neither HTTP nor HTTPS are left unchanged and count as success.
int add_wifi_cloud_exceptions_to_action(int session, proxy_action &action) {
    // Derived from the array, so a host added to kWifiCloudHosts reaches both helpers without
    // another change.
    const size_t count = sizeof kWifiCloudHosts / sizeof kWifiCloudHosts[0];
    if (action.config.tag == PROXY_ACTION_CONFIG_TAG_HTTP)
        return add_trusted_host_allow_rules(session, &action.config.u.http, count, kWifiCloudHosts);
    if (action.config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS) {
        httpsConfigType &https = action.config.u.https;
        // The maker's services rule stops logging now that the cloud's own rules follow it.
        if (int result = disable_domain_rule_log(&https.domain_name.rules, "Quorvane Services"); result != 0)
            return result;
        return add_domain_name_allow_rules(session, &https, count, kWifiCloudHosts);
    }
    return 0;
}

int add_wifi_cloud_proxy_exceptions(int session, conversion_request *) {
    for (const char *name : {"Explicit-Web.Standard", "HTTP-Client.Standard", "HTTPS-Client.Standard"}) {
        const kit::built_xpath at = kit::xpath(kBuiltinActionByName, name);
        proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
        bool found = false;
        if (int status = read_stored_action(session, at, action, found); status != 0) return status;
        if (!found) continue;
        // Edits the decoded record in place, so it has to come before write_action, which encodes
        // that same record.
        if (int result = add_wifi_cloud_exceptions_to_action(session, *action.get()); result != 0) return result;
        if (int written = write_action(session, at, action); written != 0) return written;
    }
    return 0;
}

// ---- 4. ECDHE by model

int set_ssl_filter_ecdhe_by_model(int session, conversion_request *request) {
    // Starts at 0 because is_model_in_feature_table leaves it alone when the request has no model.
    // Such a request gets ECDHE_NO, as does a model outside the table; a listed model sets it to 1
    // and the four actions get ECDHE_OPTIONAL.
    int found = 0;
    if (int result = is_model_in_feature_table(request, &found); result != 0) return result;
    const uint16_t ecdhe = found ? ECDHE_OPTIONAL : ECDHE_NO;
    for (const char *name :
         {"HTTPS-Server.Standard", "HTTPS-Client.Standard", "SMTP-Incoming.Standard", "SMTP-Outgoing.Standard"})
        if (int result = set_builtin_action_ecdhe(session, name, ecdhe); result != 0) return result;
    return 0;
}

int convert_step_11_11_4(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    // Two of the edits change SMTP-Incoming.Standard and SMTP-Outgoing.Standard. Each reads the
    // action afresh, so the ECDHE edit builds on the header rules already written; a record kept
    // from before that write would undo them.
    for (int (*worker)(int, conversion_request *) : {add_cloud_managed_wifi_service, capitalise_return_receipt_rule,
                                                     add_wifi_cloud_proxy_exceptions, set_ssl_filter_ecdhe_by_model})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace

int is_model_in_feature_table(conversion_request *request, int *found) {
    if (request == nullptr || found == nullptr) return -1;
    if (request->model == nullptr) return 0;
    // An unreadable table is an error and not the same as an unlisted model: answering 0 here
    // would make the caller turn ECDHE off for a model that may offer it.
    const kit::model_table *table = kit::model_table_for(request, "ecdhe-optional");
    if (table == nullptr) return -1;
    *found = table->exact(request->model) ? 1 : 0;
    return 0;
}

int set_builtin_action_ecdhe(int session, const char *name, uint16_t ecdhe) {
    if (name == nullptr) return -1;
    const kit::built_xpath at = kit::xpath(kBuiltinActionByName, name);
    proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
    bool found = false;
    if (int status = read_stored_action(session, at, action, found); status != 0) return status;
    if (!found) return 0;
    // Stays null unless the action holds HTTPS or SMTP settings whose presence bit says a filter
    // is there. No filter is created for an action that lacks one.
    SSLFilter *filter = nullptr;
    if (action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS &&
        (action->config.u.https.presence & HTTPSCONFIGTYPE_HAS_SSLFILTER))
        filter = &action->config.u.https.sslfilter;
    if (action->config.tag == PROXY_ACTION_CONFIG_TAG_SMTP &&
        (action->config.u.smtp.presence & SMTPCONFIGTYPE_HAS_SSLFILTER))
        filter = &action->config.u.smtp.sslfilter;
    if (filter != nullptr) {
        // Both sides are marked present before their fields are set, so a filter stored with one
        // side only comes out with ECDHE on both.
        filter->presence |= SSLFILTER_HAS_CLIENT | SSLFILTER_HAS_SERVER;
        filter->client.presence |= SSLFILTER_CLIENT_HAS_ECDHE;
        filter->client.ecdhe = ecdhe;
        filter->server.presence |= SSLFILTER_SERVER_HAS_ECDHE;
        filter->server.ecdhe = ecdhe;
    }
    return write_action(session, at, action);
}

}  // namespace conversion

// The step function has internal linkage, so this registration is how code outside this file
// reaches it.
KIT_REGISTER(step_11_11_4, conversion::register_step("11.11.4", conversion::convert_step_11_11_4))

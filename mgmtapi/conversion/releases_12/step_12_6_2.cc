// Release 12.6.2: application categories renumbered, small anti-virus scan
// limits of the proxy actions raised by appliance model, the built-in web
// filter bypassing an unreachable server, the exception rules of 12.5.5
// completed and the built-in Ping service given its ICMPv6 member.
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/app_action_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/proxy_helper_list.h"
#include "mgmtapi/conversion/final_step.h"
#include "mgmtapi/conversion/releases_12/step_12_5_5.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

constexpr long long kSmallScanLimit = 1048576;
constexpr long long kDefaultScanLimit = 10485760;

// ---- application categories

// The categories of the release: 18 to 20 become 19, the applications of 19
// and 20 moving up by 256 and 512; every other category moves up by one.
void renumber_app_category(App_Action_App_Type &app) {
    const bool has_app = (app.presence & APP_ACTION_APP_TYPE_HAS_APP_ID) != 0;
    switch (app.cat_id) {
        case 18: app.cat_id = 19; break;
        case 19:
            if (has_app) app.app_id += 256;
            break;
        case 20:
            app.cat_id = 19;
            if (has_app) app.app_id += 512;
            break;
        default: app.cat_id += 1; break;
    }
}

int renumber_app_action_categories(int session, conversion_request *) {
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/app-action-list"));
    if (node == nullptr) return 0;
    kit::record<App_Action_List_Type> list(KIT_BINDING(app_action_list), "app-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(app-action-list)");
        return status;
    }
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<App_Action_Type *>(item->data);
        if (action == nullptr) return -1;
        if (action->presence & APP_ACTION_TYPE_HAS_ALLOW_LIST)
            for (App_Action_App_Type *app : kit::items<App_Action_App_Type>(action->allow_list._elemList))
                renumber_app_category(*app);
        if (action->presence & APP_ACTION_TYPE_HAS_BLOCK_LIST)
            for (App_Action_App_Type *app : kit::items<App_Action_App_Type>(action->block_list._elemList))
                renumber_app_category(*app);
        std::optional<std::string> xml = kit::encode_record(action, KIT_BINDING(app_action), "app-action");
        if (!xml) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C to xml string(app-action)");
            return -1;
        }
        if (int result = kit::update(session, kit::write_mode::INTERNAL,
                                     kit::xpath("/profile/app-action-list/app-action[name={}]",
                                                kit::text_of(action->name)),
                                     *xml);
            result != 0)
            return result;
    }
    return 0;
}

// ---- anti-virus scan limits

// The scan limit of the request's model: the first prefix of the table it
// begins with, else the default; without a model the default too, which
// the information text reports. nullopt when the table cannot be read.
std::optional<long long> model_proxy_scan_limit(conversion_request *request) {
    const kit::model_table *table = kit::model_table_for(request, "proxy-scan-limit");
    if (table == nullptr) return std::nullopt;
    if (request->model == nullptr || request->model[0] == '\0') {
        kit::conversion_info_line(request, "No appliance model was given: proxy anti-virus scan limits below 1048576 "
                                           "bytes were raised to the default of 10485760 bytes.");
        return kDefaultScanLimit;
    }
    return table->prefix(request->model).value_or(kDefaultScanLimit);
}

// True when it raised the limit.
bool raise(uint32_t presence, uint32_t bit, uint32_t &limit, long long value) {
    if ((presence & bit) == 0 || limit >= kSmallScanLimit) return false;
    limit = static_cast<uint32_t>(value);
    return true;
}

int update_proxy_scan_limits_by_model(int session, conversion_request *request) {
    const char at[] = "/profile/proxy-action-list";
    xmlNodePtr node = kit::first_node(kit::xpath(at));
    if (node == nullptr) return 0;  // no action to raise
    const std::optional<long long> limit = model_proxy_scan_limit(request);
    if (!limit) return -1;
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(node, session); status != 0) return status;
    std::vector<const proxy_action *> changed;
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        auto *action = static_cast<proxy_action *>(item->data);
        if (action == nullptr) break;
        auto &u = action->config.u;
        bool raised = false;
        switch (action->config.tag) {
            case PROXY_ACTION_CONFIG_TAG_SMTP:
                raised = raise(u.smtp.anti_virus.presence, SMTPCONFIGTYPE_ANTI_VIRUS_HAS_SCAN_LIMIT,
                               u.smtp.anti_virus.scan_limit, *limit);
                break;
            case PROXY_ACTION_CONFIG_TAG_POP3:
                raised = raise(u.pop3.anti_virus.presence, POP3CONFIGTYPE_ANTI_VIRUS_HAS_SCAN_LIMIT,
                               u.pop3.anti_virus.scan_limit, *limit);
                break;
            case PROXY_ACTION_CONFIG_TAG_IMAP:
                raised = raise(u.imap.anti_virus.presence, IMAPCONFIGTYPE_ANTI_VIRUS_HAS_SCAN_LIMIT,
                               u.imap.anti_virus.scan_limit, *limit);
                break;
            case PROXY_ACTION_CONFIG_TAG_HTTP:
                raised = raise(u.http.anti_virus.presence, HTTPCONFIGTYPE_ANTI_VIRUS_HAS_SCAN_LIMIT,
                               u.http.anti_virus.scan_limit, *limit);
                break;
            case PROXY_ACTION_CONFIG_TAG_FTP:
                raised = raise(u.ftp.anti_virus.presence, FTPCONFIGTYPE_ANTI_VIRUS_HAS_SCAN_LIMIT,
                               u.ftp.anti_virus.scan_limit, *limit);
                break;
            default: break;
        }
        if (raised) changed.push_back(action);
    }
    // Only the actions whose limit was raised change: the others stay as
    // stored.
    if (current_step_road() == step_road::CHEAPER) {
        const int written = write_changed_proxy_actions(session, *list.get(), changed);
        if (written <= 0) return written;
    }
    std::optional<std::string> xml = list.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// ---- the built-in web filter

int enable_sitegate_server_bypass(int session, conversion_request *request) {
    const kit::built_xpath at = kit::xpath("/profile/proxy-helper-list/proxy-helper[proxy-name={}]", "Sitegate");
    xmlNodePtr node = kit::first_node(at);
    if (node == nullptr) return 0;  // no built-in web filter to set
    kit::record<proxy_helper> helper(KIT_BINDING(proxy_helper), "proxy-helper");
    if (!helper.valid() || helper.decode(node, session) != 0 ||
        helper->config.tag != PROXY_HELPER_CONFIG_TAG_SITEGATE) {
        kit::conversion_error_if_none(request, "The built-in web-filter helper Sitegate is missing or not a web filter.");
        return -1;
    }
    helper->config.u.sitegate.server_bypass = 1;
    std::optional<std::string> xml = helper.encode();
    if (!xml) return -1;
    return kit::update(session, kit::write_mode::INTERNAL, at, *xml);
}

int add_sitegate_exception_rules_12_6_2(int session, conversion_request *request) {
    return add_sitegate_exception_rules(session, request, "12.6.2");
}
int add_endpoint_product_exceptions_12_6_2(int session, conversion_request *request) {
    return add_endpoint_product_exceptions(session, request, "12.6.2");
}

}  // namespace

int convert_step_12_6_2(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    for (int (*worker)(int, conversion_request *) :
         {renumber_app_action_categories, update_proxy_scan_limits_by_model, enable_sitegate_server_bypass,
          add_sitegate_exception_rules_12_6_2, add_endpoint_product_exceptions_12_6_2, update_ping_service_icmpv6})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace conversion

KIT_REGISTER(step_12_6_2, conversion::register_step("12.6.2", conversion::convert_step_12_6_2))

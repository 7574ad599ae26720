// Release 12.0.1: the Wi-Fi cloud service of 11.11.4 gets its corrected
// description, and the standard proxy actions scan for viruses up to the
// limit the appliance model can afford.
#include <optional>
#include <string>

#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"

namespace conversion {

namespace {

const char kWifiCloudService[] = "QV-Cloud-Managed-WiFi";
const char kScanLimitWorker[] = "update_gav_default_scan_size_limit_12_0_1";
// A model the table does not name scans up to 10 MiB.
const long long kDefaultScanLimit = 10485760;

// The standard proxy actions and the element that holds their settings.
const struct {
    const char *name;
    const char *element;
} kStandardActions[] = {
    {"Explicit-Web.Standard", "http"},  {"HTTP-Client.Standard", "http"},   {"HTTP-Server.Standard", "http"},
    {"FTP-Client.Standard", "ftp"},     {"FTP-Server.Standard", "ftp"},     {"SMTP-Outgoing.Standard", "smtp"},
    {"SMTP-Incoming.Standard", "smtp"}, {"POP3-Client.Standard", "pop3"},   {"POP3-Server.Standard", "pop3"},
    {"IMAP-Client.Standard", "imap"},   {"IMAP-Server.Standard", "imap"},
};

// A file of 11.11.4 or later holds the service with its description: one
// without them fails the conversion.
int update_wifi_cloud_service_description(int session, conversion_request *request) {
    int result = -1;
    std::optional<std::string> xml = kit::element_text(
        "description",
        "The Quorvane Wi-Fi Cloud policy enables Quorvane AP devices to communicate with Wi-Fi Cloud servers.");
    kit::built_xpath at = kit::xpath("/profile/service-list/service[name={}]/description", kWifiCloudService);
    if (xml && at) result = kit::update_convert(session, *at, *xml);
    if (result != 0) kit::conversion_error(request, "Failed when updating the description of QV-Cloud-Managed-WiFi service.");
    return result;
}

// The scan limit of the model in bytes: the table's value, the default for
// a model it does not name; nullopt (the reason in the request) when the
// table cannot be read.
std::optional<long long> model_gav_scan_limit(conversion_request *request) {
    const kit::model_table *table = kit::model_table_for(request, "gav-scan-limit");
    if (table == nullptr) return std::nullopt;
    return table->exact(request->model).value_or(kDefaultScanLimit);
}

// Without a model no limit can be chosen. A missing standard action (all
// of them without a proxy-action list), or one without a scan limit, keeps
// its settings: the others are still set and the step passes, the last
// failure named in the request.
int update_gav_default_scan_size_limit_12_0_1(int session, conversion_request *request) {
    if (request->model == nullptr) {
        kit::conversion_error(request, std::string(kScanLimitWorker) + ": model information is not set");
        return -1;
    }
    std::optional<long long> limit = model_gav_scan_limit(request);
    if (!limit) return -1;
    std::optional<std::string> xml = kit::element_text("scan-limit", std::to_string(*limit));
    if (!xml) return -1;
    for (const auto &standard : kStandardActions) {
        const std::string pattern =
            std::string("/profile/proxy-action-list/proxy-action[proxy-name={}]/") + standard.element + "/anti-virus/scan-limit";
        kit::built_xpath at = kit::xpath(pattern.c_str(), standard.name);
        if (at && kit::update_convert(session, *at, *xml) == 0) continue;
        kit::conversion_error(request, std::string("Failed when updating the default scan limit size for proxy_action='") +
                                           standard.name + "'");
        kit::error(session, kit::ERR_GENERAL, "Failed to converti new gav scan limit");
    }
    return 0;
}

}  // namespace

int convert_step_12_0_1(int session, conversion_request *request, const char *source_release) {
    if (request == nullptr) return -1;
    if (compare_versions("11.11.4", source_release) <= 0)
        if (int result = update_wifi_cloud_service_description(session, request); result != 0) return result;
    return update_gav_default_scan_size_limit_12_0_1(session, request);
}

}  // namespace conversion

KIT_REGISTER(step_12_0_1, conversion::register_step("12.0.1", conversion::convert_step_12_0_1))

// Release step 12.0.1: the Wi-Fi cloud service description and the
// anti-virus scan limit of the standard proxy actions by appliance model,
// through mgmtapi_conversion_main and, for a file older than the Wi-Fi cloud
// service, called in a conversion session.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
int convert_step_12_0_1(int session, conversion_request *request, const char *source_release);
}

namespace {

const char kDescription[] =
    "The Quorvane Wi-Fi Cloud policy enables Quorvane AP devices to communicate with Wi-Fi Cloud servers.";
const std::string kService = "/profile/service-list/service[name='QV-Cloud-Managed-WiFi']";

const struct {
    const char *name;
    const char *element;
} kStandard[] = {
    {"Explicit-Web.Standard", "http"},  {"HTTP-Client.Standard", "http"}, {"HTTP-Server.Standard", "http"},
    {"FTP-Client.Standard", "ftp"},     {"FTP-Server.Standard", "ftp"},   {"SMTP-Outgoing.Standard", "smtp"},
    {"SMTP-Incoming.Standard", "smtp"}, {"POP3-Client.Standard", "pop3"}, {"POP3-Server.Standard", "pop3"},
    {"IMAP-Client.Standard", "imap"},   {"IMAP-Server.Standard", "imap"},
};

std::string scan_limit_xpath(const char *name, const char *element) {
    return std::string("/profile/proxy-action-list/proxy-action[proxy-name='") + name + "']/" + element +
           "/anti-virus/scan-limit";
}

// The standard actions with a scan limit of 1, but those named in `without`
// (left out), and the Wi-Fi cloud service with `service` inside.
std::string body(const std::vector<std::string> &without = {},
                 const std::string &service = "<description>old</description>") {
    std::string actions;
    for (const auto &standard : kStandard) {
        bool skipped = false;
        for (const std::string &name : without) skipped = skipped || name == standard.name;
        if (skipped) continue;
        actions += std::string("<proxy-action>") + el("proxy-name", standard.name) + "<property>4</property><" +
                   standard.element +
                   "><anti-virus><scan-limit>1</scan-limit><scan-limit-list><value>7</value></scan-limit-list>"
                   "<buffer-size>5</buffer-size></anti-virus></" +
                   standard.element + ">" + "</proxy-action>";
    }
    return "<service-list><service><name>QV-Cloud-Managed-WiFi</name>" + service +
           "</service></service-list><proxy-action-list>" + actions + "</proxy-action-list>";
}

}  // namespace

class Step1201Test : public ConversionTest {};

TEST_F(Step1201Test, StandardActionsScanUpToTheLimitOfTheModel) {
    struct row {
        const char *model;
        const char *limit;
    } rows[] = {
        {"ZRNT15", "1048576"},   {"ZRNV-Free", "1048576"}, {"ZRNT35", "2097152"},  {"ZRNC-M", "2097152"},
        {"ZRNM4600", "5242880"}, {"ZRNC-XL", "5242880"},   {"zrnt15", "10485760"}, {"ZRNT15X", "10485760"},
        {"", "10485760"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_body("12.0.0", body(), "12.0.1", r.model), 0) << r.model << ": " << error_text();
        for (const auto &standard : kStandard) {
            const std::string at = scan_limit_xpath(standard.name, standard.element);
            EXPECT_EQ(converted_text(at), r.limit) << r.model << " " << standard.name;
            EXPECT_EQ(converted_text(at + "/../buffer-size"), "5") << standard.name;
            EXPECT_EQ(converted_text(at + "/../scan-limit-list/value"), "7") << standard.name;
        }
        EXPECT_EQ(converted_text(kService + "/description"), kDescription) << r.model;
        EXPECT_EQ(error_text(), "<none>") << r.model;
    }
}

TEST_F(Step1201Test, MissingModelOrDescriptionEndsTheConversion) {
    struct row {
        const char *what;
        std::string body;
        const char *model;
        const char *error;
    } rows[] = {
        {"no model", body(), nullptr, "update_gav_default_scan_size_limit_12_0_1: model information is not set"},
        {"no model and no service: the service is told", "<proxy-action-list/>", nullptr,
         "Failed when updating the description of QV-Cloud-Managed-WiFi service."},
        {"no service", "<service-list/><proxy-action-list/>", "ZRNT15",
         "Failed when updating the description of QV-Cloud-Managed-WiFi service."},
        {"no description", body({}, "<property>2</property>"), "ZRNT15",
         "Failed when updating the description of QV-Cloud-Managed-WiFi service."},
    };
    for (const row &r : rows) {
        EXPECT_EQ(convert_body("12.0.0", r.body, "12.0.1", r.model), -1) << r.what;
        EXPECT_EQ(error_text(), r.error) << r.what;
        EXPECT_EQ(converted_count("/profile"), -1) << r.what;
    }
}

TEST_F(Step1201Test, ActionsWithoutAScanLimitAreNamedAndTheOthersStillSet) {
    struct row {
        std::vector<std::string> without;
        const char *error;
    } rows[] = {
        {{"FTP-Server.Standard"}, "Failed when updating the default scan limit size for proxy_action='FTP-Server.Standard'"},
        {{"FTP-Server.Standard", "IMAP-Server.Standard"},
         "Failed when updating the default scan limit size for proxy_action='IMAP-Server.Standard'"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_body("12.0.0", body(r.without), "12.0.1", "ZRNT35"), 0) << error_text();
        EXPECT_EQ(error_text(), r.error);
        for (const auto &standard : kStandard) {
            bool missing = false;
            for (const std::string &name : r.without) missing = missing || name == standard.name;
            EXPECT_EQ(converted_text(scan_limit_xpath(standard.name, standard.element)), missing ? "<none>" : "2097152")
                << standard.name;
        }
    }
    // An action without the element gains none.
    std::string no_limit = body();
    const std::string first = "<scan-limit>1</scan-limit>";
    no_limit.erase(no_limit.find(first), first.size());
    ASSERT_EQ(convert_body("12.0.0", no_limit, "12.0.1", "ZRNT35"), 0) << error_text();
    EXPECT_EQ(error_text(), "Failed when updating the default scan limit size for proxy_action='Explicit-Web.Standard'");
    EXPECT_EQ(converted_count(scan_limit_xpath("Explicit-Web.Standard", "http")), 0);
}

TEST_F(Step1201Test, ACallersOwnErrorTextIsReplacedNeverReleased) {
    write_source("12.0.0", body({"POP3-Server.Standard"}));
    char own[] = "the caller's own text";
    conversion_request request{};
    request.source_path = source_.c_str();
    request.destination_path = destination_.c_str();
    request.target_version = "12.0.1";
    request.model = "ZRNT20";
    request.error_text = own;
    ASSERT_EQ(mgmtapi_conversion_main(7, &request), 0);
    ASSERT_NE(request.error_text, own);
    EXPECT_STREQ(request.error_text, "Failed when updating the default scan limit size for proxy_action='POP3-Server.Standard'");
    EXPECT_STREQ(own, "the caller's own text");
    mgmtapi_free(request.error_text);
    mgmtapi_free(request.info_text);
}

TEST_F(Step1201Test, FilesOlderThanTheWifiCloudServiceKeepItsDescription) {
    constexpr int kSession = 7;
    write_source("11.11.2", body());
    ASSERT_EQ(kit::conversion_open(kSession, source_.c_str()), 0);
    request_.model = "ZRNT15";
    EXPECT_EQ(conversion::convert_step_12_0_1(kSession, &request_, "11.11.2"), 0);
    const std::string limit = kit::first_text(kit::built_xpath(scan_limit_xpath("FTP-Client.Standard", "ftp"))).value_or("");
    const std::string description = kit::first_text(kit::built_xpath(kService + "/description")).value_or("");
    // A file of 11.11.4 or later has the service of that release.
    EXPECT_EQ(conversion::convert_step_12_0_1(kSession, &request_, "11.11.4"), 0);
    const std::string corrected = kit::first_text(kit::built_xpath(kService + "/description")).value_or("");
    kit::conversion_close(kSession, &request_);
    request_.model = nullptr;
    EXPECT_EQ(limit, "1048576");
    EXPECT_EQ(description, "old");
    EXPECT_EQ(corrected, kDescription);
    EXPECT_EQ(error_text(), "<none>");
}

TEST_F(Step1201Test, UnreadableModelTablesEndTheConversion) {
    setenv("MGMTAPI_MODEL_TABLES_DIR", (::testing::TempDir() + "no-such-model-tables").c_str(), 1);
    EXPECT_EQ(convert_body("12.0.0", body(), "12.0.1", "ZRNT15"), -1);
    setenv("MGMTAPI_MODEL_TABLES_DIR", kModelTablesDir.c_str(), 1);
    EXPECT_NE(error_text(), "<none>");
    EXPECT_EQ(converted_count("/profile"), -1);
}

// Without proxy actions every standard action is missing: the step passes
// and names the last one.
TEST_F(Step1201Test, WithoutProxyActionsTheLastStandardActionIsNamed) {
    const std::string service = "<service-list><service><name>QV-Cloud-Managed-WiFi</name><description>old"
                                "</description></service></service-list>";
    ASSERT_EQ(convert_body("12.0.0", service, "12.0.1", "ZRNT35"), 0) << error_text();
    EXPECT_EQ(error_text(), "Failed when updating the default scan limit size for proxy_action='IMAP-Server.Standard'");
    EXPECT_EQ(converted_text(kService + "/description"), kDescription);
    EXPECT_EQ(converted_text("/profile/for-version"), "12.0.1");
}

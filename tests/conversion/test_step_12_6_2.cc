// Release 12.6.2 through mgmtapi_conversion_main: application categories,
// anti-virus scan limits by appliance model, the built-in web filter's
// server bypass and the exception rules of 12.5.5 run again.
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "web_proxy_builders.h"

namespace {

using web_proxy::action;
using web_proxy::helper;
using web_proxy::http;
using web_proxy::http_action;
using web_proxy::scan_limit;

const std::string kActions = "/profile/proxy-action-list/proxy-action";

std::string sitegate_helper(const std::string &name = "Sitegate") { return helper(name, 6, proxy_test::sitegate()); }
std::string exception_lists() {
    return "<sitegate-global-exception-list><sitegate-global-exception><name>QV-Global-SG-Exceptions</name>"
           "</sitegate-global-exception></sitegate-global-exception-list>"
           "<system-parameters><blocked-ip-exception-list/></system-parameters>";
}
// What the step needs besides the case's sections.
std::string body(const std::string &actions, const std::string &rest = "",
                 const std::string &helpers = sitegate_helper()) {
    return el("proxy-action-list", actions) + el("proxy-helper-list", helpers) + exception_lists() + rest;
}

std::string app(long long category, long long application = -1) {
    return "<app>" + el("cat_id", std::to_string(category)) +
           (application < 0 ? "" : el("app_id", std::to_string(application))) + "</app>";
}
std::string app_action(const std::string &name, const std::string &allowed, const std::string &blocked) {
    return "<app-action>" + el("name", escaped(name)) + "<property>0</property>" +
           (allowed.empty() ? "" : el("allow-list", allowed)) + (blocked.empty() ? "" : el("block-list", blocked)) +
           "<fallthrough>Allow</fallthrough></app-action>";
}
std::string smtp_scanning(long long bytes) {
    std::string settings = proxy_test::smtp();
    settings.replace(settings.find("<anti-virus/>"), 13, el("anti-virus", scan_limit(bytes)));
    return settings;
}
std::string ftp_scanning(long long bytes) {
    std::string settings = proxy_test::ftp();
    settings.insert(settings.find("<anti-virus>") + 12, scan_limit(bytes));
    return settings;
}

}  // namespace

class Step1262Test : public ConversionTest {
protected:
    int convert_1262(const std::string &b, const char *model = "ZRNM370") {
        return convert_body("12.5.10", b, "12.6.2", model);
    }
};

TEST_F(Step1262Test, ApplicationCategoriesAreRenumbered) {
    const std::string apps = el("app-action-list", app_action("it's mine", app(20, 7) + app(19) + app(5) + app(18, 3),
                                                              app(19, 1) + app(0)) +
                                                       app_action("plain", "", ""));
    ASSERT_EQ(convert_1262(body("", apps)), 0) << error_text();
    struct row {
        const char *list;
        int position;
        const char *category, *application;
    } rows[] = {
        {"allow-list", 1, "19", "519"}, {"allow-list", 2, "19", "<none>"}, {"allow-list", 3, "6", "<none>"},
        {"allow-list", 4, "19", "3"},   {"block-list", 1, "19", "257"},    {"block-list", 2, "1", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.list) + " " + std::to_string(r.position));
        const std::string at = "/profile/app-action-list/app-action[name=\"it's mine\"]/" + std::string(r.list) +
                               "/app[" + std::to_string(r.position) + "]";
        EXPECT_EQ(converted_text(at + "/cat_id"), r.category);
        EXPECT_EQ(converted_text(at + "/app_id"), r.application);
    }
    EXPECT_EQ(converted_count("/profile/app-action-list/app-action"), 2);
}

TEST_F(Step1262Test, SmallScanLimitsAreRaisedByModel) {
    const std::string actions = action("smtp", 2, smtp_scanning(524288)) + action("ftp", 4, ftp_scanning(1000)) +
                                http_action("http small", "client", http("", scan_limit(1048575))) +
                                http_action("http kept", "client", http("", scan_limit(1048576))) +
                                http_action("http none", "client") + action("https", 3, proxy_test::https()) +
                                action("outgoing", 9, proxy_test::outgoing());
    struct row {
        const char *model;
        const char *raised;
    } rows[] = {
        {"zrnt35w", "2097152"},  // a 2 MiB prefix in other letter case
        {"ZRNT15", "1048576"},   {"ZRNV-Small", "2097152"}, {"ZRNV-M", "5242880"},
        {"FBXV-1", "5242880"},   {"NoSuchModel", "10485760"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.model);
        ASSERT_EQ(convert_1262(body(actions), r.model), 0) << error_text();
        EXPECT_EQ(converted_text(kActions + "[proxy-name='smtp']/smtp/anti-virus/scan-limit"), r.raised);
        EXPECT_EQ(converted_text(kActions + "[proxy-name='ftp']/ftp/anti-virus/scan-limit"), r.raised);
        EXPECT_EQ(converted_text(kActions + "[proxy-name='http small']/http/anti-virus/scan-limit"), r.raised);
        EXPECT_EQ(converted_text(kActions + "[proxy-name='http kept']/http/anti-virus/scan-limit"), "1048576");
        EXPECT_EQ(converted_count(kActions + "[proxy-name='http none']/http/anti-virus/scan-limit"), 0);
        EXPECT_EQ(converted_count(kActions + "[proxy-name='https']/https/*"), 2);
        // Actions of other kinds go through the list's rewrite as they were.
        EXPECT_EQ(converted_text(kActions + "[proxy-name='outgoing']/outgoing/log"), "false");
        EXPECT_EQ(info_text().find("No appliance model"), std::string::npos);
    }
}

TEST_F(Step1262Test, WithoutAModelTheDefaultLimitIsTakenAndReported) {
    ASSERT_EQ(convert_1262(body(action("smtp", 2, smtp_scanning(1))), nullptr), 0) << error_text();
    EXPECT_EQ(converted_text(kActions + "[proxy-name='smtp']/smtp/anti-virus/scan-limit"), "10485760");
    const std::string info = info_text();
    EXPECT_NE(info.find("Converting configuration from version 12.5.10 to 12.6.2.\n"), std::string::npos) << info;
    EXPECT_NE(info.find("No appliance model was given"), std::string::npos) << info;
}

TEST_F(Step1262Test, TheBuiltInWebFilterBypassesAndExceptionsAreCompleted) {
    ASSERT_EQ(convert_1262(body("", "", sitegate_helper() + sitegate_helper("it's other"))), 0) << error_text();
    const std::string helpers = "/profile/proxy-helper-list/proxy-helper";
    EXPECT_EQ(converted_text(helpers + "[proxy-name='Sitegate']/sitegate/server-bypass"), "true");
    EXPECT_EQ(converted_text(helpers + "[proxy-name=\"it's other\"]/sitegate/server-bypass"), "false");
    EXPECT_EQ(converted_count("/profile/sitegate-global-exception-list/sitegate-global-exception/rule"), 8);
    EXPECT_EQ(converted_count("/profile/system-parameters/blocked-ip-exception-list/exception-ip"), 8);
}

TEST_F(Step1262Test, AbsentListsAndHelpersAreNothingToConvert) {
    for (const std::string &body : {el("proxy-helper-list", sitegate_helper()) + exception_lists(),
                                    body("", "", sitegate_helper("sitegate"))}) {
        ASSERT_EQ(convert_1262(body), 0) << error_text();
        EXPECT_EQ(converted_text("/profile/for-version"), "12.6.2");
    }
}

TEST_F(Step1262Test, Failures) {
    struct row {
        const char *what;
        std::string body;
        const char *error;
    } rows[] = {
        {"a built-in web filter of another kind",
         body("", "", helper("Sitegate", 9, "<ctspam><connection-string/></ctspam>")),
         "The built-in web-filter helper Sitegate is missing or not a web filter."},
        {"an application action that does not decode",
         body("", el("app-action-list", "<app-action><name>a</name></app-action>")),
         "The conversion step of release 12.6.2 failed ("},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_1262(r.body), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
        EXPECT_EQ(error_text().rfind(r.error, 0), 0u) << error_text();
    }
}

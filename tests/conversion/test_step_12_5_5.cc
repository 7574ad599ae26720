// Releases 12.5.5, 12.5.10 and 12.8.1 through mgmtapi_conversion_main: the
// web-filter exception rules and blocked-site exceptions of the
// endpoint-security services, and the Tor blocking settings.
#include <string>
#include <utility>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

const std::string kRules = "/profile/sitegate-global-exception-list/sitegate-global-exception/rule";
const std::string kExceptions = "/profile/system-parameters/blocked-ip-exception-list/exception-ip";

std::string rule(const std::string &name, const std::string &pattern) {
    return "<rule>" + el("name", escaped(name)) + el("pattern", escaped(pattern)) + "<allow/><log>true</log></rule>";
}
std::string exception(const std::string &domain) {
    return "<exception-ip><ip-type>7</ip-type>" + el("domain", escaped(domain)) +
           "<description>mine</description><reason>0</reason></exception-ip>";
}
std::string exception_list(const std::string &rules) {
    return "<sitegate-global-exception-list><sitegate-global-exception><name>QV-Global-SG-Exceptions</name>"
           "<rule><name>Quorvane</name><regexp>^[0-9a-zA-Z_\\-.]{1,256}\\.quorvane\\.com/</regexp><allow/>"
           "<log>false</log></rule>" +
           rules + "</sitegate-global-exception></sitegate-global-exception-list>";
}
std::string system_parameters(const std::string &inside) { return el("system-parameters", inside); }
std::string blocked(const std::string &exceptions) {
    return system_parameters(el("blocked-ip-exception-list", exceptions));
}

}  // namespace

class Step1255Test : public ConversionTest {};

TEST_F(Step1255Test, MissingRulesAndExceptionsAreAddedOnce) {
    const std::string notifications = "lemmoxnotify.table.lemmox.net/*";
    struct row {
        const char *what;
        std::string rules, exceptions;
        int rule_count, notification_rules, exception_count;
    } rows[] = {
        {"none yet", "", "", 9, 1, 8},
        {"rule 3 as it is added", rule("Lemmox Security (Notifications)", notifications), "", 9, 1, 8},
        {"rule 3's pattern under another name", rule("it's \"mine\"", notifications), "", 10, 2, 8},
        {"rule 3's name with another pattern", rule("Lemmox Security (Notifications)", "x/*"), "", 10, 1, 8},
        {"exceptions present", "", exception("*.lemmox.com") + exception("*.spamgrade.org"), 9, 1, 8},
        {"an exception of another domain", "", exception("it's.example"), 9, 1, 9},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("12.5.4", exception_list(r.rules) + blocked(r.exceptions), "12.5.5"), 0)
            << error_text();
        EXPECT_EQ(converted_count(kRules), r.rule_count);
        EXPECT_EQ(converted_count(kRules + "[pattern='" + notifications + "']"), r.notification_rules);
        EXPECT_EQ(converted_count(kRules + "[name='Lemmox Security (Notifications)' and pattern='" + notifications +
                                  "']"),
                  1);
        EXPECT_EQ(converted_count(kExceptions), r.exception_count);
        EXPECT_EQ(converted_count(kExceptions + "[domain='*.lemmox.com']"), 1);
    }
}

TEST_F(Step1255Test, AddedRulesAndExceptionsHaveTheirForm) {
    ASSERT_EQ(convert_body("12.5.4", exception_list("") + blocked(""), "12.5.5"), 0) << error_text();
    struct row {
        int position;
        const char *name, *pattern, *domain;
    } rows[] = {
        {2, "Lemmox Security", "*.lemmox.com/*", "*.lemmox.com"},
        {3, "Lemmox Security (Services)", "lemmoxcloud.servicebus.lemmox.net/*", "lemmoxcloud.servicebus.lemmox.net"},
        {5, "Lemmox Security (Path Management)", "patch.lemmoxcontent.com/*", "patch.lemmoxcontent.com"},
        {6, "certavia.com", "*.certavia.com/*", "*.certavia.com"},
        {9, "spamgrade.org", "*.spamgrade.org/*", "*.spamgrade.org"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string at = kRules + "[" + std::to_string(r.position) + "]";
        EXPECT_EQ(converted_text(at + "/name"), r.name);
        EXPECT_EQ(converted_text(at + "/pattern"), r.pattern);
        EXPECT_EQ(converted_count(at + "/allow"), 1);
        EXPECT_EQ(converted_text(at + "/log"), "true");
        EXPECT_EQ(converted_count(at + "/enabled") + converted_count(at + "/alarm") +
                      converted_count(at + "/common-name"),
                  0);
        const std::string exception = kExceptions + "[" + std::to_string(r.position - 1) + "]";
        EXPECT_EQ(converted_text(exception + "/ip-type"), "7");
        EXPECT_EQ(converted_text(exception + "/domain"), r.domain);
        EXPECT_EQ(converted_text(exception + "/description"), "Default exception for Lemmox products and services");
        EXPECT_EQ(converted_text(exception + "/reason"), "0");
    }
}

TEST_F(Step1255Test, AMissingListIsNamed) {
    const char *const no_exception =
        "12.5.5: the configuration holds no web-filter global exception; add "
        "/profile/sitegate-global-exception-list/sitegate-global-exception.";
    struct row {
        const char *what;
        std::string body;
        const char *reason;
    } rows[] = {
        {"no web-filter exception list", blocked(""), no_exception},
        {"an exception list without its exception", "<sitegate-global-exception-list/>" + blocked(""), no_exception},
        {"no blocked-site exception list", exception_list("") + system_parameters(""),
         "12.5.5: the configuration holds no blocked-site exception list; add "
         "/profile/system-parameters/blocked-ip-exception-list."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body("12.5.4", r.body, "12.5.5"), -1);
        EXPECT_EQ(error_text(), r.reason);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

TEST_F(Step1255Test, TorBlockingTakesTheBotnetSwitchOnce) {
    struct row {
        const char *what;
        std::string inside;
        const char *from, *to, *enabled;
    } rows[] = {
        {"botnet detection off", "<botnet-detection><enabled>0</enabled></botnet-detection>", "12.5.5", "12.5.10",
         "0"},
        {"botnet detection on", "<botnet-detection><enabled>1</enabled></botnet-detection>", "12.5.5", "12.5.10", "1"},
        {"botnet detection without its switch", "<botnet-detection/>", "12.8.0", "12.8.1", "1"},
        {"no botnet detection", "", "12.8.0", "12.8.1", "1"},
        {"Tor blocking already set", "<botnet-detection><enabled>1</enabled></botnet-detection>"
                                     "<tor-blocking><enabled>0</enabled></tor-blocking>",
         "12.5.5", "12.5.10", "0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(r.from, system_parameters(r.inside), r.to), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/system-parameters/tor-blocking"), 1);
        EXPECT_EQ(converted_text("/profile/system-parameters/tor-blocking/enabled"), r.enabled);
    }
}

TEST_F(Step1255Test, TorBlockingMadeBy12510IsKeptBy1281) {
    ASSERT_EQ(convert_body("12.5.5", system_parameters("<botnet-detection><enabled>0</enabled></botnet-detection>"),
                           "12.5.10"),
              0)
        << error_text();
    ASSERT_EQ(converted_count("/profile/system-parameters/tor-blocking[enabled='0']"), 1);
    // The written file converted again, its botnet switch turned on since:
    // the Tor blocking of the first conversion stays as it was.
    for (auto [xpath, text] : {std::pair<const char *, const char *>{"/profile/for-version", "12.8.0"},
                               {"/profile/system-parameters/botnet-detection/enabled", "1"}}) {
        xmlXPathContextPtr context = xmlXPathNewContext(converted_);
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST xpath, context);
        ASSERT_TRUE(found && found->nodesetval && found->nodesetval->nodeNr == 1) << xpath;
        xmlNodeSetContent(found->nodesetval->nodeTab[0], BAD_CAST text);
        xmlXPathFreeObject(found);
        xmlXPathFreeContext(context);
    }
    ASSERT_GT(xmlSaveFile(source_.c_str(), converted_), 0);
    ASSERT_EQ(convert("12.8.1"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/system-parameters/tor-blocking"), 1);
    EXPECT_EQ(converted_text("/profile/system-parameters/tor-blocking/enabled"), "0");
    EXPECT_EQ(converted_text("/profile/system-parameters/botnet-detection/enabled"), "1");
}

TEST_F(Step1255Test, TorBlockingFailures) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"no system parameters", ""},
        {"a botnet switch that does not decode", system_parameters("<botnet-detection><enabled>on</enabled>"
                                                                   "</botnet-detection>")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(convert_body("12.5.5", r.body, "12.5.10"), 0);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

// Releases 12.5.0 and 12.5.2 through mgmtapi_conversion_main: the warning
// pages of the HTTP proxy actions, the override of the web-filter helpers
// and the cloud IoT endpoint exceptions.
#include <string>

#include "conversion_fixture.h"
#include "web_proxy_builders.h"

namespace {

using web_proxy::helper;
using web_proxy::http;
using web_proxy::http_action;

const std::string kActions = "/profile/proxy-action-list/proxy-action";
const std::string kHelpers = "/profile/proxy-helper-list/proxy-helper";
const std::string kExceptions = "/profile/system-parameters/blocked-ip-exception-list/exception-ip";

// `categories` and `override_` are raw markup, and an empty string leaves the element out. They go
// on either side of the exceptions, so the order of the elements stays the same whichever is
// given.
std::string sitegate(const std::string &categories, const std::string &override_) {
    return "<sitegate><server-list/><server-timeout>10</server-timeout><server-bypass>false</server-bypass>"
           "<cache-size>500</cache-size>" +
           categories + "<exceptions><fallthrough><allow/></fallthrough></exceptions>" + override_ + "</sitegate>";
}
// The three rules differ on purpose: r1 denies with its flag at 0, r2 allows and has no flag, r3
// denies with neither log nor flag. A qualifying helper should thus end with two flagged rules, r1
// changed from 0 to 1 and r3 given a flag it did not have.
std::string categories(const char *fallthrough = "deny") {
    return std::string("<categories><rule><name>r1</name><value>5</value><deny/><log>true</log><flag>0</flag></rule>"
                       "<rule><name>r2</name><value>6</value><allow/><log>true</log></rule>"
                       "<rule><name>r3</name><value>7</value><deny/></rule><fallthrough><") +
           fallthrough + "/></fallthrough></categories>";
}
// `enabled` is written as given, so the tests can store a truth value as a word or as a digit.
std::string override_(const char *enabled) { return "<override>" + el("enabled", enabled) + "</override>"; }
std::string helpers(const std::string &inside) { return el("proxy-helper-list", inside); }
// A list that is present but empty, as opposed to a configuration with no list at all, which has a
// test of its own below.
const std::string kNoHelpers = helpers("");

}  // namespace

// Shared by the tests of both releases, 12.5.0 and 12.5.2; each test names its own pair of
// versions.
class Step1250Test : public ConversionTest {};

TEST_F(Step1250Test, HttpActionsGetTheirWarningPage) {
    // The actions differ in their attribute text, and "client" starts with a page of its own,
    // "old", which must be replaced. The mixed case in "client, EXPLICIT" and "Server, content"
    // checks that the words are compared without regard to case.
    const std::string actions =
        el("proxy-action-list",
           http_action("explicit", "client, EXPLICIT") + http_action("client", "client", http("old")) +
               http_action("it's server", "server") + http_action("content", "Server, content", http("keep")) +
               http_action("no attr", "") + web_proxy::action("HTTPS-Client", 3, proxy_test::https()));
    ASSERT_EQ(convert_body("12.4.1", actions + kNoHelpers, "12.5.0"), 0) << error_text();
    struct row {
        const char *name;
        // The words that end the heading, which differ only for an explicit proxy. An action with
        // no attribute text gets the same page as a plain client or server.
        const char *proxy;  // nullptr: the text stays
        const char *kept;
    } rows[] = {
        {"explicit", "Explicit Proxy", nullptr}, {"client", "HTTP Proxy", nullptr},
        {"it's server", "HTTP Proxy", nullptr}, {"no attr", "HTTP Proxy", nullptr},
        {"content", nullptr, "keep"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string page =
            converted_text(kActions + "[proxy-name=" + web_proxy::literal(r.name) + "]/http/warn-message");
        // The content action is the one kind whose page must survive, so its stored text is
        // compared and the built page is skipped.
        if (r.proxy == nullptr) {
            EXPECT_EQ(page, r.kept);
            continue;
        }
        // One heading serves both the title and the red paragraph, so the two cannot disagree in
        // the expected text.
        const std::string heading = std::string("Warning by Quorvane ") + r.proxy;
        // %CRLF% and %(reason)% must be stored literally: the step writes the placeholders and
        // does not expand them. The comparison is exact, so a change of a single space in the page
        // has to be made here too.
        const std::string expected =
            "<body>%CRLF%  <title>" + heading + "</title>%CRLF%  <div id=\"wrap\">%CRLF%    <div class=\"band\"></div>"
            "%CRLF%    <div class=\"box\" style=\"word-wrap:break-word;\">%CRLF%      <p class=\"red\">" + heading +
            "</p>%CRLF%      <p>%(reason)%<br/>You can either continue to the site or go back to the previous page."
            "</p>%CRLF%      <br>%CRLF%      <button style=\"display: inline;margin-right:10px;color:maroon;\" "
            "onclick=\"continueToSite()\">Continue to site</button>%CRLF%      <button style=\"color:navy;\" "
            "onclick=\"goBack()\">Go back</button>%CRLF%    </div>%CRLF%    <div class=\"band\">Quorvane</div>%CRLF%"
            "  </div>%CRLF%</body>";
        EXPECT_EQ(page, expected);
    }
    EXPECT_EQ(converted_count(kActions + "[proxy-name='HTTPS-Client']/https/warn-message"), 0);
    // Five HTTP actions went in and five pages come out, one of them the kept page, so none was
    // skipped or given two.
    EXPECT_EQ(converted_count(kActions + "/http/warn-message"), 5);
}

TEST_F(Step1250Test, WebFilterOverrideGetsItsTypeAndFlagsTheDenyRules) {
    // The helpers differ in whether the override is on, off or absent, and in whether they have
    // categories to flag. One stores its enabled value as 1 to show that the digit counts as on.
    const std::string list =
        helpers(helper("on", 6, sitegate(categories(), override_("true"))) +
                helper("it's off", 6, sitegate(categories(), override_("false"))) +
                helper("on, allowing", 6, sitegate(categories("allow"), override_("1"))) +
                helper("on, no categories", 6, sitegate("", override_("true"))) +
                helper("no override", 6, sitegate(categories(), "")));
    ASSERT_EQ(convert_body("12.4.1", list, "12.5.0"), 0) << error_text();
    struct row {
        const char *name;
        const char *type;
        int flagged_rules;
        const char *fallthrough_flag;
    } rows[] = {
        {"on", "1", 2, "1"},
        {"it's off", "<none>", 0, "<none>"},
        {"on, allowing", "1", 2, "<none>"},
        {"on, no categories", "1", 0, "<none>"},
        {"no override", "<none>", 0, "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Double quotes surround the name because "it's off" holds an apostrophe.
        const std::string sg = kHelpers + "[proxy-name=\"" + r.name + "\"]/sitegate";
        EXPECT_EQ(converted_text(sg + "/override/type"), r.type);
        // Only flags equal to 1 are counted, so r1 of a helper that is off, still at its stored 0,
        // does not add to the number.
        EXPECT_EQ(converted_count(sg + "/categories/rule[flag='1']"), r.flagged_rules);
        // The fallthrough is treated like a rule: it gets the flag when it denies and is left
        // alone when it allows.
        EXPECT_EQ(converted_text(sg + "/categories/fallthrough/flag"), r.fallthrough_flag);
        // An allow rule keeps its log settings as they were.
        EXPECT_EQ(converted_count(sg + "/categories/rule[name='r2']/flag"), 0);
    }
    EXPECT_EQ(converted_text(kHelpers + "[proxy-name='on']/sitegate/categories/rule[name='r1']/log"), "true");
    // Stored as 1 and read back as true, because the list was written back by the encoder. The
    // next test relies on the same effect to tell a written list from an untouched one.
    EXPECT_EQ(converted_text(kHelpers + "[proxy-name='on, allowing']/sitegate/override/enabled"), "true");
}

TEST_F(Step1250Test, WithoutAQualifyingHelperTheListIsNotWritten) {
    // A list written back would come out in the encoder's form ("0" as
    // "false"): the stored text stays as it was when nothing qualifies.
    const std::string list = helpers(helper("off", 6, sitegate(categories(), override_("0"))) +
                                     helper("other", 7, sitegate(categories(), override_("1"))));
    ASSERT_EQ(convert_body("12.4.1", list, "12.5.0"), 0) << error_text();
    EXPECT_EQ(converted_count(kHelpers + "/sitegate/override/type"), 0);
    EXPECT_EQ(converted_count(kHelpers + "/sitegate/categories/rule[flag='1']"), 0);
    // The decisive check: after a needless rewrite this would read false, while the counts above
    // would still be 0.
    EXPECT_EQ(converted_text(kHelpers + "[proxy-name='off']/sitegate/override/enabled"), "0");
}

TEST_F(Step1250Test, Failures) {
    struct row {
        const char *what;
        std::string body;
        const char *error;
    } rows[] = {
        {"a helper that does not decode", helpers(helper("on", 6, "<sitegate><cache-size>x</cache-size></sitegate>")),
         "The conversion step of release 12.5.0 failed"},
        {"an action that does not decode",
         el("proxy-action-list", http_action("a", "", "<http><ips/></http>")) + kNoHelpers,
         "The conversion step of release 12.5.0 failed"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body("12.4.1", r.body, "12.5.0"), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
        EXPECT_EQ(error_text().rfind(r.error, 0), 0u) << error_text();
    }
}

TEST_F(Step1250Test, WithoutHelpersThereIsNoOverrideToSet) {
    // The body is empty, with neither actions nor helpers, and the step must succeed with nothing
    // to change.
    ASSERT_EQ(convert_body("12.4.1", "", "12.5.0"), 0) << error_text();
    // Proves that a file was written and carries the target release, which the return value alone
    // would not show.
    EXPECT_EQ(converted_text("/profile/for-version"), "12.5.0");
}

TEST_F(Step1250Test, CloudIotExceptionsAreAddedOnce) {
    // One of the three endpoints, stored with a description of the user's own. It must count as
    // present by its domain and keep its text.
    const std::string mine = "<exception-ip><ip-type>7</ip-type><domain>iot.eu.qvc.quorvane.com</domain>"
                             "<description>it's mine</description><reason>0</reason></exception-ip>";
    struct row {
        const char *what;
        std::string stored;
        // 3 in both rows: three are added to an empty list, and only two to a list that already
        // holds one.
        int count;
    } rows[] = {{"none yet", "", 3}, {"one present", mine, 3}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("12.5.0",
                               el("system-parameters", el("blocked-ip-exception-list", r.stored)), "12.5.2"),
                  0)
            << error_text();
        EXPECT_EQ(converted_count(kExceptions), r.count);
        // Each host must be found exactly once, so three entries in total with one of them doubled
        // would not pass.
        for (const char *host : {"iot.us.qvc.quorvane.com", "iot.eu.qvc.quorvane.com", "iot.ap.qvc.quorvane.com"})
            EXPECT_EQ(converted_count(kExceptions + "[ip-type='7' and domain='" + host + "']"), 1) << host;
        EXPECT_EQ(converted_text(kExceptions + "[domain='iot.us.qvc.quorvane.com']/description"),
                  "Default exception for Quorvane Cloud (QVC) IoT endpoints");
        EXPECT_EQ(converted_text(kExceptions + "[domain='iot.us.qvc.quorvane.com']/reason"), "0");
    }
    // Reads the result of the loop's last conversion, so the row holding the stored exception has
    // to stay last.
    EXPECT_EQ(converted_text(kExceptions + "[domain='iot.eu.qvc.quorvane.com']/description"), "it's mine");
    // Without the list there is none to complete.
    EXPECT_EQ(convert_body("12.5.0", el("system-parameters", ""), "12.5.2"), 0) << error_text();
    // The empty system-parameters element converts without error, and no list is created in it.
    EXPECT_EQ(converted_count("/profile/system-parameters/blocked-ip-exception-list"), 0);
}

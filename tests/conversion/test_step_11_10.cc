// The conversions to releases 11.9.5, 11.10.1, 11.10.5 and 11.10.7 through
// mgmtapi_conversion_main, each from the release just before: the deny page
// of the built-in HTTP actions, the alarm for expired services, the SSIDs,
// the abstract policies' log for report and the maker services rule.
#include <string>
#include <utility>
#include <vector>

#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_11/step_11_10.h"
#include "mgmtapi/kit/handler_kit.h"
#include "proxy_rules_fixture.h"

using namespace proxy_rules;

namespace {

const char kQuoted[] = "Web's \"own\"";
const char *const kAction = "/profile/proxy-action-list/proxy-action";

std::string action_at(const std::string &name) { return *kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", name); }

// ---- deny page

TEST(ProxyDenyPage, HoldsItsLinesWithoutLineBreaks) {
    const std::string page = conversion::proxy_deny_page("HTTP Proxy", false);
    EXPECT_EQ(page.find('\n'), std::string::npos);
    EXPECT_EQ(page.rfind("Content-type: text/html; charset=\"utf-8\"%CRLF%%CRLF%<!DOCTYPE html PUBLIC "
                         "\"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
                         0),
              0u);
    for (const char *part :
         {"%CRLF%  <title>%(transaction)% denied by Quorvane HTTP Proxy</title>%CRLF%",
          "%CRLF%      <p class=\"red\">%(transaction)% denied by Quorvane HTTP Proxy.</p>%CRLF%",
          "<p><b>Reason:</b> %(reason)%</p>", "<p><b>Method:</b> %(method)%</p>", "<p><b>Host:</b> %(url-host)%</p>",
          "<p><b>Path:</b> %(url-path)%</p>", "%CRLF%    <div class=\"band\">Quorvane</div>%CRLF%",
          "<html lang=\"en\" xml:lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\">"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    // The explicit proxy's page: its own name, one blank for every nesting.
    const std::string explicit_page = conversion::proxy_deny_page("Explicit Proxy", true);
    EXPECT_NE(explicit_page.find("%CRLF% <p class=\"red\">%(transaction)% denied by Quorvane Explicit Proxy.</p>"),
              std::string::npos);
    EXPECT_EQ(explicit_page.find("  "), std::string::npos);
    EXPECT_EQ(explicit_page.find("HTTP Proxy"), std::string::npos);
}

}  // namespace

class Step1110Test : public ConversionTest {};

TEST_F(Step1110Test, BuiltInHttpActionsGetTheDenyPage) {
    const std::string body =
        actions(action(kQuoted, 1, 4, http()) + action("Mine", 1, 0, http()) +
                action("HTTPS-Client", 2, 4, https()));
    ASSERT_EQ(convert_body("11.9.4", body, "11.9.5"), 0) << error_text();
    EXPECT_EQ(converted_text(action_at(kQuoted) + "/http/deny-message"), conversion::proxy_deny_page("HTTP Proxy", false));
    EXPECT_EQ(converted_text(action_at("Mine") + "/http/deny-message"), "Denied");
    // Without proxy actions there is nothing to do.
    ASSERT_EQ(convert_body("11.9.4", "", "11.9.5"), 0) << error_text();
}

TEST_F(Step1110Test, AnActionWithoutADenyPageGetsNone) {
    // A stored HTTP action lacking its page does not decode, so the final
    // step cannot pass it: the step is called in a session of its own.
    write_source("11.9.4", actions(action("Bare", 1, 4, http("", "", ""))));
    ASSERT_EQ(kit::conversion_open(7, source_.c_str()), 0);
    EXPECT_EQ(conversion::set_http_deny_message_template(7), 0);
    EXPECT_FALSE(kit::exists(7, std::string(action_at("Bare") + "/http/deny-message")));
    EXPECT_TRUE(kit::exists(7, std::string(action_at("Bare") + "/http/request")));
    kit::conversion_close(7, &request_);
}

namespace {

std::string alarm(const std::string &name, int severity) {
    return "<alarm-action>" + el("name", name) + "<enable>1</enable>" + el("severity", std::to_string(severity)) +
           "<trap-enable>0</trap-enable><remote-enable>0</remote-enable><remote-action><action-type>1</action-type>"
           "</remote-action><launch-interval>60</launch-interval><repeat-count>1</repeat-count></alarm-action>";
}
std::string alarm_list(int type, const std::string &alarms) {
    return "<alarm-action-list><alarm-action-sub-list>" + el("alarm-action-type", std::to_string(type)) + "<alarms>" +
           alarms + "</alarms></alarm-action-sub-list></alarm-action-list>";
}

}  // namespace

TEST_F(Step1110Test, SystemAlarmsGainServiceExpiredOnce) {
    const std::string alarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=7]/alarms/alarm-action";
    struct row {
        const char *what;
        std::string body;
        int count;
        const char *last, *severity;
    } rows[] = {
        {"added as the last alarm", alarm_list(7, alarm("reboot", 4)), 2, "Service-Expired", "2"},
        {"already there", alarm_list(7, alarm("Service-Expired", 5) + alarm("reboot", 4)), 2, "reboot", "5"},
        {"alarms of another type only", alarm_list(5, alarm("reboot", 4)), 0, "<none>", "<none>"},
        {"no alarm list", "", 0, "<none>", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("11.10.0", r.body, "11.10.1"), 0) << error_text();
        EXPECT_EQ(converted_count(alarms), r.count);
        EXPECT_EQ(converted_text(alarms + "[last()]/name"), r.last);
        EXPECT_EQ(converted_text(alarms + "[name='Service-Expired']/severity"), r.severity);
    }
    // The added action, element by element in schema order.
    ASSERT_EQ(convert_body("11.10.0", alarm_list(7, ""), "11.10.1"), 0) << error_text();
    const std::vector<std::pair<const char *, const char *>> elements = {
        {"name", "Service-Expired"}, {"property", "2"}, {"enable", "1"}, {"severity", "2"}, {"event-type", "0"},
        {"trap-enable", "0"}, {"email-enable", "0"}, {"email-addr", ""}, {"email-subject", ""}, {"email-from", ""},
        {"block-ip-enable", "0"}, {"remote-enable", "1"}, {"remote-action", nullptr}, {"launch-interval", "900"},
        {"repeat-count", "10"}};
    EXPECT_EQ(converted_count(alarms + "/*"), static_cast<int>(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::string child = alarms + "/*[" + std::to_string(i + 1) + "][self::" + elements[i].first + "]";
        EXPECT_EQ(converted_count(child), 1) << elements[i].first;
        if (elements[i].second != nullptr) {
            EXPECT_EQ(converted_text(child), elements[i].second) << elements[i].first;
        }
    }
    EXPECT_EQ(converted_text(alarms + "/remote-action/action-type"), "1");
}

namespace {

std::string ssid(const std::string &name, int encryption) {
    return "<ssid>" + el("name", escaped(name)) + "<vlan-id>1</vlan-id>" +
           (encryption < 0 ? "" : el("encryption", std::to_string(encryption))) + "</ssid>";
}
std::string ssids(const std::string &inside) {
    return "<gateway-wireless-controller><ssid-list>" + inside + "</ssid-list></gateway-wireless-controller>";
}

std::string settings(const char *log) {
    return std::string("<settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
                       "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
                       "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
                       "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
                       "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled>") +
           el("log-enabled", log) +
           "<snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings>";
}
std::string abs_policy(const std::string &name, const char *firewall, const char *log, int property = 0) {
    return "<abs-policy>" + el("name", escaped(name)) + el("property", std::to_string(property)) +
           "<service>HTTP</service><type>Firewall</type><enabled>true</enabled>" + el("firewall", firewall) +
           "<from-alias-list><alias>Any</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list>" +
           settings(log) + "</abs-policy>";
}

}  // namespace

TEST_F(Step1110Test, SsidsOfEncryptionOneTakeZeroAndAreReported) {
    const std::string list = "/profile/gateway-wireless-controller/ssid-list/ssid";
    const std::string body = ssids(ssid(kQuoted, 1) + ssid("zero", 0) + ssid("two", 2) + ssid("none", -1) +
                                   ssid("one", 1));
    ASSERT_EQ(convert_body("11.10.4", body, "11.10.5"), 0) << error_text();
    const std::vector<std::string> expected = {"0", "0", "2", "<none>", "0"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(converted_text(list + "[" + std::to_string(i + 1) + "]/encryption"), expected[i]) << i;
    EXPECT_EQ(info_text(),
              "Converting configuration from version 11.10.4 to 11.10.5.\n"
              "The encryption of SSID 'Web's \"own\"' was changed from 1 to 0.\n"
              "The encryption of SSID 'one' was changed from 1 to 0.");
    // Nothing to lower: nothing reported.
    ASSERT_EQ(convert_body("11.10.4", ssids(ssid("zero", 0)), "11.10.5"), 0) << error_text();
    EXPECT_EQ(info_text(), "Converting configuration from version 11.10.4 to 11.10.5.");
}

TEST_F(Step1110Test, AbstractPoliciesLogForReportWhenAllowedWithoutLogging) {
    const std::string body = "<alias-list/><service-list/><abs-policy-list>" +
                             abs_policy(kQuoted, "Allow", "false") + abs_policy("Logged", "Allow", "true") +
                             abs_policy("Blocked", "Block", "false") + abs_policy("Built-in", "Allow", "false", 8) +
                             "</abs-policy-list><policy-list/>";
    ASSERT_EQ(convert_body("11.10.4", body, "11.10.5"), 0) << error_text();
    const std::string at = "/profile/abs-policy-list/abs-policy";
    struct row {
        std::string name;
        const char *log_for_report;
    } rows[] = {{kQuoted, "1"}, {"Logged", "0"}, {"Blocked", "0"}, {"Built-in", "<none>"}};
    for (const row &r : rows)
        EXPECT_EQ(converted_text(*kit::xpath("/profile/abs-policy-list/abs-policy[name={}]/settings/log-for-report",
                                             r.name)),
                  r.log_for_report)
            << r.name;
    EXPECT_EQ(converted_count(at), 4);
}

TEST_F(Step1110Test, ClientHttpsActionsGainTheMakerServicesRuleOnce) {
    const std::string rules = "/https/domain-name/rules/rule";
    const std::string maker = rules + "[name='Quorvane Services']";
    struct row {
        const char *what;
        std::string actions;
        int client, standard;  // maker rules afterwards
    } rows[] = {
        {"both gain it",
         action("HTTPS-Client", 2, 4, https(ruleset("rules", {rule("x", "x.example")})), "client") +
             action("HTTPS-Client.Standard", 2, 4, https(ruleset("rules", {}))),
         1, 1},
        {"one holding it already, the other still handled",
         action("HTTPS-Client", 2, 4, https(ruleset("rules", {rule("Quorvane Services", "old")})), "") +
             action("HTTPS-Client.Standard", 2, 4, https(ruleset("rules", {}))),
         1, 1},
        {"a server action and a user action are skipped",
         action("HTTPS-Client", 2, 4, https(ruleset("rules", {})), "server") +
             action("HTTPS-Client.Standard", 2, 0, https(ruleset("rules", {}))),
         0, 0},
        {"only the standard action there", action("HTTPS-Client.Standard", 2, 4, https(ruleset("rules", {}))), -1, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("11.10.6", actions(r.actions), "11.10.7"), 0) << error_text();
        if (r.client >= 0) {
            EXPECT_EQ(converted_count(action_at("HTTPS-Client") + maker), r.client);
        }
        EXPECT_EQ(converted_count(action_at("HTTPS-Client.Standard") + maker), r.standard);
    }
    // The rule follows the rules already there.
    ASSERT_EQ(convert_body("11.10.6", actions(rows[0].actions), "11.10.7"), 0) << error_text();
    EXPECT_EQ(converted_text(action_at("HTTPS-Client") + rules + "[2]/name"), "Quorvane Services");
    EXPECT_EQ(converted_text(action_at("HTTPS-Client") + rules + "[2]/pattern"), "*.quorvane.example");
    EXPECT_EQ(converted_text(action_at("HTTPS-Client") + rules + "[2]/enabled"), "true");
    // The existing rule of that name is kept as it was.
    ASSERT_EQ(convert_body("11.10.6", actions(rows[1].actions), "11.10.7"), 0) << error_text();
    EXPECT_EQ(converted_text(action_at("HTTPS-Client") + maker + "/pattern"), "old");
}

TEST_F(Step1110Test, AnUndecodableActionEndsTheStep) {
    const std::string body = actions(action("HTTPS-Client", 2, 4, "<https><filter/></https>"));
    EXPECT_NE(convert_body("11.10.6", body, "11.10.7"), 0);
    EXPECT_EQ(converted_count("/profile"), -1);
}

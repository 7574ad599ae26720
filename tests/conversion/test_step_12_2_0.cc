// The conversion to release 12.2.0 from small configurations of release
// 12.1.1: the anti-virus scan mode, the IAV signature switch, the
// certificate portal policy, the blocked-site exceptions and trusted hosts
// of the outside services, and the step's failures.
#include <cstdio>
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"
#include "proxy_rules_fixture.h"

namespace {

using proxy_rules::action;
using proxy_rules::actions;
using proxy_rules::http;
using proxy_rules::https;
using proxy_rules::ruleset;

const char *const kFrom = "12.1.1";
const char *const kTo = "12.2.0";
const char kDatabaseHost[] = "db.sitegate.quorvane.com";
const std::string kActions = "/profile/proxy-action-list/proxy-action";
const std::string kExceptions = "/profile/system-parameters/blocked-ip-exception-list/exception-ip";

std::string lit(const std::string &value) {
    return value.find('\'') == std::string::npos ? "'" + value + "'" : "\"" + value + "\"";
}
std::string system_parameters(const std::string &inside) { return el("system-parameters", inside); }

std::string signature_update(const std::string &iav) {
    return "<signature-update><server-url>https://u.example/</server-url><auto-interval>60</auto-interval>"
           "<services><IPS>true</IPS><GAV>true</GAV>" +
           iav + "<Engine>true</Engine></services></signature-update>";
}

std::string exception(const std::string &domain) {
    return "<exception-ip><ip-type>7</ip-type>" + el("domain", escaped(domain)) +
           "<description>mine</description><reason>0</reason></exception-ip>";
}

std::string settings(const std::string &proxy) {
    return "<settings>" + el("proxy", escaped(proxy)) +
           "<apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false"
           "</log-enabled><snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings>";
}
std::string proxy_policy(const std::string &name, const std::string &proxy, const char *enabled = "true") {
    return "<abs-policy>" + el("name", escaped(name)) + "<property>0</property><service>HTTPS-proxy</service>"
           "<type>Firewall</type>" + el("enabled", enabled) + "<firewall>Proxy</firewall>"
           "<from-alias-list><alias>Any</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list>" +
           settings(proxy) + "</abs-policy>";
}
std::string portal_policy() {
    return "<abs-policy><name>Quorvane Certificate Portal</name><property>0</property><service>QV-Cert-Portal</service>"
           "<type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
           "<from-alias-list><alias>Any</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list>" +
           settings("") + "</abs-policy>";
}

class Step1220Test : public ConversionTest {};

}  // namespace

TEST_F(Step1220Test, AntivirusGainsItsScanModeOnce) {
    const std::string antivirus = "/profile/system-parameters/antivirus";
    struct row {
        const char *what;
        std::string inside;
        const char *mode;
    } rows[] = {
        {"no section", "", "1"},
        {"a section without a mode", "<antivirus/>", "1"},
        {"a mode of its own", "<antivirus><scan-mode>2</scan-mode></antivirus>", "2"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, system_parameters(r.inside), kTo), 0) << error_text();
        EXPECT_EQ(converted_count(antivirus), 1);
        EXPECT_EQ(converted_text(antivirus + "/scan-mode"), r.mode);
    }
}

TEST_F(Step1220Test, SignatureUpdatesGainTheIavSwitch) {
    const std::string iav = "/profile/signature-update/services/IAV";
    struct row {
        const char *what;
        std::string section;
        const char *value;
    } rows[] = {
        {"no switch", signature_update(""), "false"},
        {"a switch of its own", signature_update("<IAV>true</IAV>"), "true"},
        {"no section", "", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, r.section, kTo), 0) << error_text();
        EXPECT_EQ(converted_text(iav), r.value);
    }
}

TEST_F(Step1220Test, CertificatePortalPolicyFollowsTheProxyPolicies) {
    const std::string portal = "/profile/abs-policy-list/abs-policy[name='Quorvane Certificate Portal']";
    const std::string user_https = action("Mine \"s\"", 3, 0, https());
    const std::string builtin_https = action("HTTPS-Client.Standard", 3, 4, https());
    struct row {
        const char *what;
        std::string actions, policies;
        int portal_left;
        std::string services = "";
    } rows[] = {
        {"only a built-in action is used", user_https + builtin_https,
         proxy_policy("p", "HTTPS-Client.Standard") + proxy_policy("off", "Mine \"s\"", "false") + portal_policy(), 0},
        {"no proxy policy", user_https, portal_policy(), 0},
        {"a user HTTPS action is used", user_https, proxy_policy("p", "Mine \"s\"") + portal_policy(), 1},
        {"a user HTTPS action needs the missing portal", user_https, proxy_policy("p", "Mine \"s\""), 1, "<service-list/>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, actions(r.actions) + el("abs-policy-list", r.policies) + r.services, kTo), 0)
            << error_text();
        EXPECT_EQ(converted_count(portal), r.portal_left);
    }
}

TEST_F(Step1220Test, OutsideServicesAreLetThroughOnce) {
    const std::string body = system_parameters(el("blocked-ip-exception-list", exception("iot.eu.qvc.quorvane.com")));
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    struct row {
        const char *host, *description;
    } rows[] = {
        {"iot.us.qvc.quorvane.com", "Default exception for Quorvane Cloud (QVC) IoT endpoints"},
        {"iot.eu.qvc.quorvane.com", "mine"},
        {"iot.ap.qvc.quorvane.com", "Default exception for Quorvane Cloud (QVC) IoT endpoints"},
        {kDatabaseHost, "Default exception for Sitegate server database"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.host);
        const std::string entry = kExceptions + "[domain='" + r.host + "']";
        EXPECT_EQ(converted_count(entry), 1);
        EXPECT_EQ(converted_text(entry + "/ip-type"), "7");
        EXPECT_EQ(converted_text(entry + "/description"), r.description);
        EXPECT_EQ(converted_text(entry + "/reason"), "0");
    }
    EXPECT_EQ(converted_count(kExceptions), 4);
    EXPECT_EQ(converted_text(kExceptions + "[1]/domain"), "iot.eu.qvc.quorvane.com");
}

TEST_F(Step1220Test, WebFilterDatabaseHostIsTrustedByClientActions) {
    const std::string trusted = http(ruleset("trusted-hosts", {}));
    const std::string domain_rules = https(ruleset("rules", {}));
    const std::string body = actions(
        action("HTTP-Client.Standard", 1, 4, trusted, "client") + action("HTTPS-Client.Standard", 3, 4, domain_rules) +
        action("Explicit-Web.Standard", 1, 4, http(ruleset("trusted-hosts", {proxy_rules::rule(kDatabaseHost, "x")}))) +
        action("User \"up\"", 1, 0, trusted, "CLIENT") + action("User TLS", 3, 0, domain_rules, "Client, Explicit") +
        action("Server side", 1, 0, trusted, "server") + action("Other built-in", 1, 4, trusted, "client"));
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    struct row {
        std::string action, rules;
        int count;
    } rows[] = {
        {"HTTP-Client.Standard", "/http/trusted-hosts/rule", 1},
        {"HTTPS-Client.Standard", "/https/domain-name/rules/rule", 1},
        {"Explicit-Web.Standard", "/http/trusted-hosts/rule", 1},
        {"User \"up\"", "/http/trusted-hosts/rule", 1},
        {"User TLS", "/https/domain-name/rules/rule", 1},
        {"Server side", "/http/trusted-hosts/rule", 0},
        {"Other built-in", "/http/trusted-hosts/rule", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.action);
        const std::string rules = kActions + "[proxy-name=" + lit(r.action) + "]" + r.rules;
        EXPECT_EQ(converted_count(rules + "[name='" + kDatabaseHost + "']"), r.count);
        EXPECT_EQ(converted_count(rules), r.count);
    }
    // The pattern the existing rule carried stays.
    EXPECT_EQ(converted_text(kActions + "[proxy-name='Explicit-Web.Standard']/http/trusted-hosts/rule/pattern"), "x");
    const std::string added = kActions + "[proxy-name='HTTPS-Client.Standard']/https/domain-name/rules/rule";
    EXPECT_EQ(converted_text(added + "/pattern"), kDatabaseHost);
    EXPECT_EQ(converted_count(added + "/allow"), 1);
    EXPECT_EQ(converted_text(added + "/log"), "false");
}

TEST_F(Step1220Test, UndecodableSectionsFailTheStep) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"signature updates", "<signature-update><auto-interval>x</auto-interval></signature-update>"},
        {"single sign-on", system_parameters("<single-sign-on><enabled>x</enabled></single-sign-on>")},
        {"proxy actions", actions("<proxy-action><proxy-name>M</proxy-name><property>x</property></proxy-action>")},
        {"policies", "<policy-list><policy><name>p</name></policy></policy-list>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::remove(destination_.c_str());
        EXPECT_NE(convert_body(kFrom, r.body, kTo), 0);
        EXPECT_NE(error_text().find("The conversion step of release 12.2.0 failed"), std::string::npos)
            << error_text();
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

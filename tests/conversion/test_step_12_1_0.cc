// The conversion to release 12.1.0 through mgmtapi_conversion_main: the
// modem and its IKE policies, the IMAP proxy's TLS, the standard TLS
// profiles, the deep-inspection override of HTTPS actions, SMTP without
// ESMTP, the maker's trusted host and the Wi-Fi cloud service's ports.
#include <string>
#include <vector>

#include "../core/cipher_fixture.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

using proxy_test::action;
using proxy_test::limit;

const char *const kFrom = "12.0.1";
const char *const kTo = "12.1.0";
const std::string kActions = "/profile/proxy-action-list/proxy-action";
const std::string kWifi = "/profile/service-list/service[name='QV-Cloud-Managed-WiFi']/service-item/member";

std::string member(int protocol, int port) {
    return "<member><type>1</type>" + el("protocol", std::to_string(protocol)) +
           el("server-port", std::to_string(port)) + "</member>";
}
std::string service(const std::string &name, const std::string &members) {
    return "<service>" + el("name", name) + "<service-item>" + members + "</service-item><idle-timeout>0</idle-timeout>"
           "</service>";
}
// The service list every source of the release holds, with more services.
std::string services(const std::string &wifi_members = member(6, 443), const std::string &more = "") {
    return "<service-list>" + service("QV-Cloud-Managed-WiFi", wifi_members) + more + "</service-list>";
}
std::string actions(const std::string &list) { return "<proxy-action-list>" + list + "</proxy-action-list>"; }
std::string attr(const char *text) { return el("proxy-type-attr", text); }

std::string http(const std::string &trusted) {
    return "<http><deny-message>Denied</deny-message>" + trusted + "<request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
std::string trusted(const std::string &rules = "") {
    return "<trusted-hosts>" + rules + "<fallthrough><deny/></fallthrough></trusted-hosts>";
}
std::string host_rule(const char *name) {
    return std::string("<rule>") + el("name", name) + el("pattern", name) + "<allow/></rule>";
}
std::string https(const std::string &dpi = "") {
    return "<https>" + dpi + "<filter/><domain-name/></https>";
}
// SMTP settings with or without ESMTP (absent: the default) and an SSL filter.
std::string smtp(const char *esmtp, bool sslfilter) {
    std::string settings = proxy_test::smtp();
    if (esmtp != nullptr) {
        const std::string options = "<esmtp-options>";
        settings.insert(settings.find(options) + options.size(), el("enabled", esmtp));
    }
    if (sslfilter)
        settings.insert(settings.size() - std::string("</smtp>").size(),
                        "<sslfilter><active>SSL_YES</active></sslfilter>");
    return settings;
}
std::string imap() {
    return "<imap><protocol><timeout>60</timeout></protocol><message>" + proxy_test::rules("headers") +
           "<content-checking>" + proxy_test::rules("content-types") + proxy_test::rules("file-patterns") +
           "</content-checking><spam/><maximum-line-length>1000</maximum-line-length></message><anti-virus/></imap>";
}
std::string named(const std::string &name) { return *kit::xpath((kActions + "[proxy-name={}]").c_str(), name); }

std::string modem(int enabled, const std::string &password) {
    return "<modem><debug>0</debug>" + el("enabled", std::to_string(enabled)) +
           "<modem3g4g>1</modem3g4g><baud-rate>115200</baud-rate><retry-count>3</retry-count>"
           "<speaker-volume>1</speaker-volume><dial-timeout>120</dial-timeout><idle-timeout>0</idle-timeout>"
           "<mtu>1500</mtu><primary-dial>*99#</primary-dial>" +
           el("password", password) +
           "<manual-dns>0</manual-dns><primary-dns>0.0.0.0</primary-dns><secondary-dns>0.0.0.0</secondary-dns></modem>";
}
std::string ike_policy(const std::string &name, const std::string &interface, const char *modem_flag) {
    return "<ike-policy>" + el("name", escaped(name)) +
           "<peer-addr>203.0.113.7</peer-addr><ike-action>Phase1-Branch</ike-action>"
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>" +
           el("local-if", escaped(interface)) + (modem_flag ? el("local-modem", modem_flag) : "") +
           "</local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
           "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
           "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}

}  // namespace

class Step1210Test : public ConversionTest {};

TEST_F(Step1210Test, ProxyActionsGetTheirNewSettings) {
    const std::string body =
        services(member(6, 443), service("IMAP-proxy", member(6, 143))) +
        actions(action("IMAP's \"in\"", 19, imap(), attr("client")) +
                action("out", 5, proxy_test::outgoing()) +  // an odd record for the whole-list rewrite
                action("HTTPS \"c\"", 18, https("<dpi-exception><enabled>false</enabled></dpi-exception>"),
                       attr("client")) +
                action("HTTPS's s", 18, https("<dpi-exception><override>mine</override></dpi-exception>"),
                       attr("server")) +
                action("HTTPS explicit", 18, https(), attr("client, EXPLICIT")) +
                action("SMTP off", 2, smtp("false", true)) + action("SMTP off, no filter", 2, smtp("false", false)) +
                action("SMTP on", 2, smtp(nullptr, true)) +
                action("HTTP's \"c\"", 1, http(trusted(host_rule("a"))), attr("client")) +
                action("HTTP explicit", 1, http(trusted(host_rule("*.quorvane.example"))), attr("client, EXPLICIT")) +
                action("HTTP no hosts", 1, http(""), attr("client")) +
                action("HTTP other case", 1, http(trusted()), attr("Client")));
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const std::vector<std::pair<std::string, std::string>> expected = {
        // The IMAP proxy's TLS.
        {named("IMAP's \"in\"") + "/imap/message/imaps/tls-profile", "TLS-Client.Standard"},
        {named("IMAP's \"in\"") + "/imap/message/imaps/action/log", "true"},
        {"count(" + named("out") + "/outgoing/redirect-imaps)", "1"},
        {"count(/profile/service-list/service[name='IMAP-proxy']/service-item/member[server-port=993 and "
         "tls-port='true'])", "1"},
        {"/profile/tls-profile-list/tls-profile[name='TLS-Server.Standard']/allow-non-ssl", "false"},
        // The deep-inspection override.
        {"count(/profile/https-exception-override-list/https-exception-override[name='DPIExceptionOverrides'])", "1"},
        {named("HTTPS \"c\"") + "/https/dpi-exception/override", "DPIExceptionOverrides"},
        {named("HTTPS \"c\"") + "/https/dpi-exception/enabled", "false"},
        {named("HTTPS's s") + "/https/dpi-exception/override", "mine"},
        {named("HTTPS's s") + "/https/dpi-exception/enabled", "false"},
        {"count(" + named("HTTPS explicit") + "/https/dpi-exception)", "0"},
        // SMTP without ESMTP.
        {named("SMTP off") + "/smtp/sslfilter/active", "SSL_NO"},
        {"count(" + named("SMTP off, no filter") + "/smtp/sslfilter)", "0"},
        {named("SMTP on") + "/smtp/sslfilter/active", "SSL_YES"},
        // The maker's trusted host, once, only in client actions.
        {named("HTTP's \"c\"") + "/http/trusted-hosts/rule[2]/pattern", "*.quorvane.example"},
        {named("HTTP's \"c\"") + "/http/trusted-hosts/rule[2]/log", "false"},
        {"count(" + named("HTTP explicit") + "/http/trusted-hosts/rule)", "1"},
        {"count(" + named("HTTP no hosts") + "/http/trusted-hosts)", "0"},
        {"count(" + named("HTTP other case") + "/http/trusted-hosts/rule)", "0"},
    };
    for (const auto &[xpath, value] : expected) {
        const bool counted = xpath.rfind("count(", 0) == 0;
        const std::string got = counted ? std::to_string(converted_count(xpath.substr(6, xpath.size() - 7)))
                                        : converted_text(xpath);
        EXPECT_EQ(got, value) << xpath;
    }
}

TEST_F(Step1210Test, ExistingOverrideIsNotAddedTwice) {
    const std::string body =
        services() + "<https-exception-override-list><https-exception-override><name>DPIExceptionOverrides</name>"
                     "<description>mine</description></https-exception-override></https-exception-override-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const std::string overrides = "/profile/https-exception-override-list/https-exception-override";
    EXPECT_EQ(converted_count(overrides), 1);
    EXPECT_EQ(converted_text(overrides + "/description"), "mine");
}

TEST_F(Step1210Test, WifiCloudServiceGainsItsPorts) {
    struct row {
        const char *what;
        std::string members;
        std::vector<std::string> after;  // protocol:port of the members afterwards
    } rows[] = {
        {"neither", member(6, 443), {"6:80", "6:443", "17:3852"}},
        {"port 80 of another protocol", member(17, 80), {"17:80", "17:3852"}},
        {"both", member(17, 3852) + member(6, 80), {"17:3852", "6:80"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, services(r.members), kTo), 0) << error_text();
        ASSERT_EQ(converted_count(kWifi), static_cast<int>(r.after.size()));
        for (size_t i = 0; i < r.after.size(); ++i) {
            const std::string at = kWifi + "[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(converted_text(at + "/protocol") + ":" + converted_text(at + "/server-port"), r.after[i]);
        }
    }
    // Without the service there are no ports to add.
    EXPECT_EQ(convert_body(kFrom, "<service-list/>", kTo), 0) << error_text();
    EXPECT_EQ(converted_count(kWifi), 0);
}

TEST_F(Step1210Test, EnabledModemJoinsLoadBalancingAndRenamesItsIkePolicies) {
    cipher_scope cipher;
    const std::string ike = "<ike-policy-list>" + ike_policy("it's \"m\"", "QV-Modem", "1") +
                            ike_policy("no flag", "QV-Modem", nullptr) + ike_policy("off", "QV-Modem", "0") +
                            ike_policy("other", "External", "1") + "</ike-policy-list>";
    struct row {
        const char *what;
        int enabled;
        std::string load_balance;
        int lists;               // load-balance lists afterwards
        const char *renamed_if;  // the first policy's interface afterwards
    } rows[] = {
        {"disabled", 0, "", 0, "QV-Modem"},
        {"enabled", 1, "", 1, "Modem"},
        {"enabled, list there", 1, "<load-balance-list><load-balance><name>x</name></load-balance></load-balance-list>",
         1, "Modem"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = "<interface-list/><alias-list/><abs-policy-list/><policy-list/>" + r.load_balance +
                                 services() + ike + "<system-parameters>" + modem(r.enabled, enciphered("it's secret")) +
                                 "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
                                 "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0"
                                 "</failback-grace-period><algorithm>0</algorithm></multi-wan><monitord/><route/>"
                                 "</system-parameters>";
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/load-balance-list"), r.lists);
        EXPECT_EQ(converted_count("/profile/load-balance-list/load-balance"), r.load_balance.empty() ? 0 : 1);
        EXPECT_EQ(converted_count("/profile/interface-list/interface[name='Modem']"), r.enabled);
        EXPECT_EQ(converted_text("/profile/system-parameters/modem/password"), enciphered("it's secret"));
        const std::string policies = "/profile/ike-policy-list/ike-policy";
        EXPECT_EQ(converted_text(policies + "[1]/local-cert/local-if"), r.renamed_if);
        for (int i : {2, 3}) EXPECT_EQ(converted_text(policies + "[" + std::to_string(i) + "]/local-cert/local-if"), "QV-Modem");
        EXPECT_EQ(converted_text(policies + "[4]/local-cert/local-if"), "External");
    }
}

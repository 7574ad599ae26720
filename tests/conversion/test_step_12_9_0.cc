// Release 12.9.0 through mgmtapi_conversion_main: route metrics become
// distances, the BGP and OSPFv3 texts are amended and the enforcement key
// moves into a threat-detection account.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

std::string route_entry(const std::string &name, long long metric, const std::string &distance = "") {
    return "<route-entry>" + el("name", escaped(name)) +
           "<dest-address>10.1.0.0</dest-address><mask>255.255.0.0</mask><gateway-ip>10.0.0.1</gateway-ip>"
           "<port-type>0</port-type>" +
           (distance.empty() ? "" : el("distance", distance)) + el("metric", std::to_string(metric)) +
           "<card-id>0</card-id></route-entry>";
}
std::string route6_entry(long long metric) {
    return "<route6-entry><dest-net6>2001:db8::/32</dest-net6><gateway-ip6>fe80::1</gateway-ip6>" +
           el("metric", std::to_string(metric)) + "</route6-entry>";
}
std::string vpn_route_entry(const std::string &name, long long metric) {
    return "<vpn-route-entry>" + el("name", escaped(name)) +
           "<dest-address>10.2.0.0</dest-address><mask>255.255.0.0</mask>" + el("metric", std::to_string(metric)) +
           "<ike-policy-group>gw</ike-policy-group></vpn-route-entry>";
}
std::string vpn_route6_entry(long long metric) {
    return "<vpn-route6-entry><name>six</name><dest-net6>2001:db8::/32</dest-net6>" +
           el("metric", std::to_string(metric)) + "<ike-policy-group>gw</ike-policy-group></vpn-route6-entry>";
}
std::string tls_route(long long metric) {
    return "<route><ip>10.3.0.0</ip><netmask>255.255.0.0</netmask>" + el("metric", std::to_string(metric)) +
           "</route>";
}
std::string tls_client(const std::string &name, const std::string &local, const std::string &remote) {
    return "<bovpntls-client>" + el("name", escaped(name)) + "<tunnel-id>t</tunnel-id>" +
           (local.empty() ? "" : el("local-routes", local)) + (remote.empty() ? "" : el("remote-routes", remote)) +
           "</bovpntls-client>";
}

std::string protocol(int type, const std::vector<std::string> &lines) {
    std::string conf;
    for (const std::string &line : lines) conf += el("protocol-conf-line", escaped(line));
    return "<routing-protocol>" + el("protocol-type", std::to_string(type)) +
           "<protocol-enabled>0</protocol-enabled>" + el("protocol-conf", conf) + "</routing-protocol>";
}
std::string dynamic_routing(const std::string &protocols) {
    return "<dynamic-routing><dynamic-routing-enabled>0</dynamic-routing-enabled>" +
           el("routing-protocol-list", protocols) + "</dynamic-routing>";
}

std::string enforcement(const std::string &enabled, const std::string &psk, const std::string &accounts = "") {
    return "<mobile-vpn-enforcement>" + (enabled.empty() ? "" : el("enabled", enabled)) +
           (psk.empty() ? "" : el("primary-psk", escaped(psk))) + accounts +
           "<hzr-version>1.2</hzr-version><connect-timeout>30</connect-timeout></mobile-vpn-enforcement>";
}
std::string correlation(const std::string &enabled, const std::string &account) {
    return "<threat-correlation>" + el("enabled", enabled) +
           (account.empty() ? "" : el("account-id", escaped(account))) + "</threat-correlation>";
}

const std::string kEnforcement = "/profile/system-parameters/mobile-vpn-enforcement";

}  // namespace

class Step1290Test : public ConversionTest {
protected:
    int convert_1290(const std::string &body) { return convert_body("12.8.2", body, "12.9.0"); }
};

TEST_F(Step1290Test, RouteMetricsBecomeDistances) {
    const std::string body =
        el("system-parameters", el("route", route_entry("zero", 0) + route_entry("it's twenty", 20, "5") +
                                                route_entry("big", 300) + route6_entry(7))) +
        el("vpn-route", vpn_route_entry("v \"top\"", 255) + vpn_route_entry("v0", 0) + vpn_route6_entry(9)) +
        el("bovpntls-client-list",
           tls_client("both", tls_route(40), tls_route(256)) + tls_client("none", "", ""));
    ASSERT_EQ(convert_1290(body), 0) << error_text();
    struct row {
        std::string at;
        const char *distance;
    } rows[] = {
        {"/profile/system-parameters/route/route-entry[name='zero']", "1"},
        {"/profile/system-parameters/route/route-entry[name=\"it's twenty\"]", "20"},
        {"/profile/system-parameters/route/route-entry[name='big']", "255"},
        {"/profile/system-parameters/route/route6-entry", "7"},
        // VPN routes go up to 254 only.
        {"/profile/vpn-route/vpn-route-entry[name='v \"top\"']", "254"},
        {"/profile/vpn-route/vpn-route-entry[name='v0']", "1"},
        {"/profile/vpn-route/vpn-route6-entry", "9"},
        {"/profile/bovpntls-client-list/bovpntls-client[name='both']/local-routes/route", "40"},
        {"/profile/bovpntls-client-list/bovpntls-client[name='both']/remote-routes/route", "255"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(converted_text(r.at + "/distance"), r.distance);
        EXPECT_EQ(converted_text(r.at + "/metric"), "0");
    }
    EXPECT_EQ(converted_count("/profile/bovpntls-client-list/bovpntls-client[name='none']/*"), 2);
}

TEST_F(Step1290Test, BgpAndOspf6TextsAreAmended) {
    const std::string body = el(
        "system-parameters",
        dynamic_routing(protocol(1, {"router bgp 1"}) +
                        protocol(3, {"! it's <bgp>", "router\tbgp 65000", " neighbor 1.2.3.4", "router bgp 65001"}) +
                        protocol(3, {"router bgp 9"}) +
                        protocol(5, {"router ospf6", "  router-id 10.0.0.1", "router-id 10.0.0.2"})));
    ASSERT_EQ(convert_1290(body), 0) << error_text();
    const std::string protocols = "/profile/system-parameters/dynamic-routing/routing-protocol-list/routing-protocol";
    const std::vector<std::string> bgp = {"! it's <bgp>",    "router\tbgp 65000",          "no bgp ebgp-requires-policy",
                                          "no bgp network import-check", " neighbor 1.2.3.4", "router bgp 65001"};
    const std::string first_bgp = protocols + "[2]/protocol-conf/protocol-conf-line";
    ASSERT_EQ(converted_count(first_bgp), static_cast<int>(bgp.size()));
    for (size_t i = 0; i < bgp.size(); ++i)
        EXPECT_EQ(converted_text(first_bgp + "[" + std::to_string(i + 1) + "]"), bgp[i]);
    // Only the first BGP protocol, and no other protocol, gets the lines.
    EXPECT_EQ(converted_count(protocols + "[1]/protocol-conf/protocol-conf-line"), 1);
    EXPECT_EQ(converted_count(protocols + "[3]/protocol-conf/protocol-conf-line"), 1);
    const std::string ospf6 = protocols + "[4]/protocol-conf/protocol-conf-line";
    EXPECT_EQ(converted_text(ospf6 + "[1]"), "router ospf6");
    EXPECT_EQ(converted_text(ospf6 + "[2]"), "  ospf6 router-id 10.0.0.1");
    EXPECT_EQ(converted_text(ospf6 + "[3]"), "router-id 10.0.0.2");
}

TEST_F(Step1290Test, TheEnforcementKeyMovesIntoAThreatDetectionAccount) {
    const std::string account = "<hzr-account-list><account><uuid>+old-id</uuid><psk>+old-psk</psk></account>"
                                "</hzr-account-list>";
    ASSERT_EQ(convert_1290(el("system-parameters", enforcement("1", "+p&<'k", account)) +
                           correlation("1", "+id \"a&b\"")),
              0)
        << error_text();
    const std::string accounts = kEnforcement + "/hzr-account-list/account";
    EXPECT_EQ(converted_count(accounts), 2);
    EXPECT_EQ(converted_text(accounts + "[1]/uuid"), "+id \"a&b\"");
    EXPECT_EQ(converted_text(accounts + "[1]/psk"), "+p&<'k");
    EXPECT_EQ(converted_text(accounts + "[2]/uuid"), "+old-id");
    EXPECT_EQ(converted_count(kEnforcement + "/primary-psk"), 0);
    EXPECT_EQ(converted_text(kEnforcement + "/enabled"), "1");
    EXPECT_EQ(converted_text(kEnforcement + "/connect-timeout"), "30");
    // Threat correlation is left as the binding's default element.
    EXPECT_EQ(converted_count("/profile/threat-correlation"), 1);
    EXPECT_EQ(converted_count("/profile/threat-correlation/account-id[text()!='']"), 0);
    EXPECT_NE(converted_text("/profile/threat-correlation/enabled"), "1");
}

TEST_F(Step1290Test, EnforcementWithoutAnAccountToMoveIntoIsReset) {
    struct row {
        const char *what;
        std::string enforcement, correlation;
        bool reset;
    } rows[] = {
        {"threat correlation disabled", enforcement("1", "+k"), correlation("0", "+id"), true},
        {"no account id", enforcement("1", "+k"), correlation("1", ""), true},
        {"no primary key", enforcement("1", ""), correlation("1", "+id"), true},
        {"enforcement disabled", enforcement("0", "+k"), correlation("1", "+id"), false},
        {"enforcement without a switch", enforcement("", "+k"), correlation("1", "+id"), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1290(el("system-parameters", r.enforcement) + r.correlation), 0) << error_text();
        EXPECT_EQ(converted_count(kEnforcement), 1);
        EXPECT_EQ(converted_count(kEnforcement + "/hzr-version"), r.reset ? 0 : 1);
        EXPECT_EQ(converted_count(kEnforcement + "/hzr-account-list/account"), 0);
        EXPECT_EQ(converted_count("/profile/threat-correlation/account-id[text()='+id']"), r.reset ? 0 : 1);
    }
}

TEST_F(Step1290Test, TheDnsForwardingPolicyIsRebuiltWhenForwardingIsOn) {
    ASSERT_EQ(convert_1290(el("system-parameters", "<dns-forwarding><enabled>1</enabled></dns-forwarding>") +
                           "<abs-policy-list/><interface-list><interface><name>lan</name><dns-forwarding>1</dns-forwarding>"
                           "<if-item-list><item><item-type>1</item-type><physical-if><if-num>1</if-num>"
                           "<if-property>1</if-property><ip>10.0.1.1</ip><netmask>255.255.255.0</netmask>"
                           "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>100</link-speed>"
                           "<full-duplex>1</full-duplex></physical-if></item></if-item-list></interface>"
                           "</interface-list><alias-list><alias><name>lan</name></alias></alias-list>"),
              0)
        << error_text();
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='Allow DNS-Forwarding']"), 1);
}

TEST_F(Step1290Test, Failures) {
    struct row {
        const char *what;
        std::string body;
        int result;
        const char *error;
    } rows[] = {
        {"enforcement enabled without threat correlation", el("system-parameters", enforcement("1", "+k")), -1,
         "The conversion step of release 12.9.0 failed."},
        {"a route that does not decode", el("system-parameters", el("route", "<route-entry><name>x</name></route-entry>")),
         -1, "The routes of /profile/system-parameters/route could not be read."},
        // Four accounts are the most the list holds: the fifth cannot be
        // written and nothing is replaced.
        {"a full account list",
         el("system-parameters",
            enforcement("1", "+k",
                        "<hzr-account-list><account><uuid>a</uuid><psk>p</psk></account><account><uuid>b</uuid><psk>p</psk></account>"
                            "<account><uuid>c</uuid><psk>p</psk></account><account><uuid>d</uuid><psk>p</psk></account>"
                            "</hzr-account-list>")) +
             correlation("1", "+id"),
         -1, "The conversion step of release 12.9.0 failed."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_1290(r.body), r.result);
        EXPECT_EQ(converted_count("/profile"), -1);
        EXPECT_EQ(error_text().rfind(r.error, 0), 0u) << error_text();
    }
}

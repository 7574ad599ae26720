// The management connections through the C interface: switching one family
// on or off removes the other family's objects, the abstract dxcp client
// writes dxcp-client and the common logging block, and the dvcp server
// passwords pass the cipher both ways without ever reaching a message.
#include "cipher_fixture.h"
#include "abs_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

const char *const kDvcp = "/profile/system-parameters/dvcp-client";
const char *const kDxcp = "/profile/system-parameters/dxcp-client";
const char *const kDaas = "/profile/system-parameters/daas-client";
const char *const kAbsDxcp = "/profile/system-parameters/abs-dxcp-client";
const char *const kLogging = "/profile/system-parameters/common-logging";
const char *const kSecret = "S3cr3t-Pr1mary";
const char *const kBackupSecret = "S3cr3t-B4ckup";

std::string dvcp(int enabled, const std::string &password = kSecret, const std::string &lease = "60") {
    return "<dvcp-client>" + el("enabled", std::to_string(enabled)) +
           "<client-id>fw1</client-id><server-port>4112</server-port><primary-server><ip>203.0.113.1</ip>" +
           el("password", password) + "</primary-server><backup-server-list><backup-server><ip>203.0.113.2</ip>" +
           el("password", kBackupSecret) + "</backup-server></backup-server-list>" + el("lease-interval", lease) +
           "<debug>0</debug><ca-cert/></dvcp-client>";
}
std::string dxcp(int enabled, const char *client_id = "id1") {
    return "<dxcp-client>" + el("enabled", std::to_string(enabled)) + "<server-port>443</server-port>" +
           el("client-id", client_id) +
           "<password>p</password><health-report-interval>15</health-report-interval>"
           "<server-list><server>192.0.2.9</server></server-list></dxcp-client>";
}
std::string daas(int enabled) { return "<daas-client>" + el("enabled", std::to_string(enabled)) + "</daas-client>"; }
const char *const kAuthSetting =
    "<auth-global-setting><auth-user-timeout>7200</auth-user-timeout><auth-user-session-timeout>0"
    "</auth-user-session-timeout></auth-global-setting>";

std::string member(const char *interface) {
    return "<abs-alias-member><user>Any</user><address>Any</address>" + el("interface", interface) +
           "</abs-alias-member>";
}
std::string abs_policy(const std::string &name, int property, const std::string &from, const std::string &to,
                       const std::string &extra = "") {
    return "<abs-policy>" + el("name", name) + el("property", std::to_string(property)) +
           "<service>Any</service><type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>" +
           (from.empty() ? "" : el("abs-from-alias-member-list", from)) +
           (to.empty() ? "" : el("abs-to-alias-member-list", to)) + extra +
           "<settings><proxy/><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>1</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled>"
           "<log-enabled>true</log-enabled><snmp-enabled>false</snmp-enabled>"
           "<notification-enabled>false</notification-enabled><ips-monitor-enabled>false</ips-monitor-enabled>"
           "<idle-timeout>0</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<policy-sticky-timer>0</policy-sticky-timer></settings></abs-policy>";
}
std::string named(const char *tag, const std::string &name, int property) {
    return std::string("<") + tag + ">" + el("name", name) + el("property", std::to_string(property)) + "</" + tag +
           ">";
}
std::string concrete_action(const char *name) {
    return std::string("<ipsec-action>") + el("name", name) + "<use-vif>1</use-vif></ipsec-action>";
}
std::string route(const char *tag, const char *address, int property) {
    return std::string("<") + tag + ">" + el("address", address) + el("property", std::to_string(property)) + "</" +
           tag + ">";
}

// Abstract policies, added through the public add so that each has its
// concrete objects.
std::vector<std::string> policies() {
    return {abs_policy("dvcp-a", 8, member("Trusted"), member("Trusted")),
            abs_policy("dvcp-b", 8, member("Trusted"), member("Trusted")),
            abs_policy("keep", 0, member("Trusted"), member("Trusted")),
            abs_policy("only-managed-source", 0, member("Managed"), member("Trusted")),
            abs_policy("nat-keeps-it", 0, member("Trusted") + member("Managed"), member("Managed"),
                       "<policy-nat>nat1</policy-nat>"),
            abs_policy("loses-destinations", 0, member("Trusted"), member("Managed"))};
}
// A gateway as stored: its group and its one endpoint of the same name.
std::string gateway_group(const std::string &name, int property) {
    return "<ike-policy-group>" + el("name", name) + el("property", std::to_string(property)) +
           "<member-list><member>" + el("ike-policy", name) + "</member></member-list></ike-policy-group>";
}
std::string gateway_endpoint(const std::string &name) {
    return "<ike-policy>" + el("name", name) +
           "<peer-addr>Any</peer-addr><ike-action>ike2_shared_action</ike-action><peer-auth><peer-auth-mask>1"
           "</peer-auth-mask><ip-addr>Any</ip-addr></peer-auth><local-cert><local-id-type>1</local-id-type>"
           "<local-id-data>198.51.100.1</local-id-data><local-if>External</local-if></local-cert>"
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type>"
           "<auto-start>1</auto-start></ike-policy>";
}
// The other objects of both families and the caller's own. (An abstract
// gateway of the dxcp family exists through its concrete group, which its
// own handler deletes with it; none is here.)
std::string objects_body() {
    // The NAT a policy names, a dynamic one; the built-in aliases the
    // management policies name.
    return std::string("<policy-list/><alias-list><alias><name>Any-External</name><property>4</property>"
                       "<alias-member-list><alias-member><type>1</type><user>Any</user><address>Any</address>"
                       "<interface>Any-External</interface></alias-member></alias-member-list></alias>"
                       "<alias><name>Kelbryn</name><property>4</property>"
                       "<alias-member-list><alias-member><type>1</type><user>Any</user><address>Any</address>"
                       "<interface>Kelbryn</interface></alias-member></alias-member-list></alias></alias-list>"
                       "<address-group-list/><nat-list><nat><name>nat1</name><type>2</type>"
                       "</nat></nat-list><abs-policy-list/>"
                       "<alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/>"
                       "</alarm-action-sub-list></alarm-action-list>") +
           "<abs-ipsec-action-list>" + named("abs-ipsec-action", "t8", 8) + named("abs-ipsec-action", "t128", 128) +
           named("abs-ipsec-action", "t128b", 128) + named("abs-ipsec-action", "t0", 0) + "</abs-ipsec-action-list>" +
           // The tunnels' concrete actions, on their gateways' virtual interfaces.
           "<ipsec-action-list>" + concrete_action("t8") + concrete_action("t128") + concrete_action("t128b") +
           concrete_action("t0") + "</ipsec-action-list>" +
           "<ike-policy-group-list>" + gateway_group("g8", 8) + gateway_group("g0", 0) + gateway_group("g128", 128) +
           "</ike-policy-group-list><ike-policy-list>" + gateway_endpoint("g8") + gateway_endpoint("g0") +
           gateway_endpoint("g128") +
           "</ike-policy-list><ipsec-proposal-list>" +
           named("ipsec-proposal", "p128", 128) + named("ipsec-proposal", "p0", 0) +
           "</ipsec-proposal-list><vpn-route>" + route("vpn-route-entry", "10.9.0.0", 128) +
           route("vpn-route-entry", "10.8.0.0", 0) + route("vpn-route6-entry", "fd00::", 128) +
           "</vpn-route><interface-list>" + named("interface", "Managed", 128) + named("interface", "Trusted", 0) +
           // The external interface an enabled SSL VPN serves on.
           "<interface><name>External</name><property>0</property><if-item-list><item><item-type>1</item-type>"
           "<physical-if><if-num>0</if-num><if-dev-name>eth0</if-dev-name><if-property>2</if-property><enabled>1</enabled>"
           "<ip>203.0.113.9</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
           "<link-speed>1000</link-speed><full-duplex>1</full-duplex></physical-if></item>"
           "</if-item-list></interface></interface-list>" +
           "<auth-domain-list><auth-domain><name>Kelbryn-DB</name></auth-domain></auth-domain-list>" +
           // The service the SSL VPN's built-in policy names.
           "<service-list><service><name>SSL-VPN</name><idle-timeout>0</idle-timeout></service></service-list>" +
           "<ssl-client-list><ssl-client><type>1</type><name>Mgmt-SSL-Client</name><server-ip>203.0.113.1</server-ip>"
           "<port>443</port><enabled>1</enabled><username>DVCP-mgmt</username></ssl-client></ssl-client-list>";
}
std::string sslvpn(int server_mode) {
    return "<sslvpn-list><sslvpn><name>SSL-VPN</name><description>managed</description><property>128</property>"
           "<enable>1</enable><networking-mode>1</networking-mode><gateway><ip-domain-list><ip-domain>203.0.113.9</ip-domain>"
           "</ip-domain-list><port>443</port><mtu>1500</mtu><protocol>2</protocol>"
           "<compression>0</compression><reneg-datachannel>28800</reneg-datachannel></gateway><auth><dh>1</dh>"
           "<hash>3</hash><cipher>5</cipher><force-auth-reconnect>0</force-auth-reconnect><domain>Kelbryn-DB</domain>"
           "<require-client-cert>1</require-client-cert>"
           "</auth><peer><local-routes/><pool-list><pool><network>192.168.113.0</network><netmask>255.255.255.0</netmask></pool>"
           "</pool-list><redirect-gateway>0</redirect-gateway><use-kelbryn-routes>1</use-kelbryn-routes></peer><mgmt-tunnel/>" +
           el("server-mode", std::to_string(server_mode)) + "</sslvpn></sslvpn-list>";
}

class MgmtClients : public AbsObjectTest {
protected:
    bool auth_setting = true;  // the configuration holds the authentication settings
    void open_clients(const std::string &clients, int server_mode = 4, const std::string &extra_system = "") {
        std::string config = config_with(objects_body(), (auth_setting ? kAuthSetting : "") + clients + extra_system);
        config.replace(config.find("<sslvpn-list/>"), 14, sslvpn(server_mode));
        ASSERT_EQ(start(config), 0);
        for (const std::string &p : policies())
            ASSERT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", p.c_str(), -1), 0) << messages();
        mgmtapi_free_errs(0);
    }
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    bool has(const std::string &xpath) { return count(xpath) > 0; }
    std::string policy(const char *name) {
        return "/profile/abs-policy-list/abs-policy[name='" + std::string(name) + "']";
    }
    // Which objects of each family are left, as one text.
    std::string left() {
        std::string out;
        for (const char *xpath :
             {"/profile/abs-policy-list/abs-policy[property=8]",
              "/profile/abs-ipsec-action-list/abs-ipsec-action[property=8]",
              "/profile/ike-policy-group-list/ike-policy-group[property=8]",
              "/profile/abs-ipsec-action-list/abs-ipsec-action[property=128]",
              "/profile/ipsec-proposal-list/ipsec-proposal[property=128]",
              "/profile/vpn-route/vpn-route-entry[property=128]", "/profile/vpn-route/vpn-route6-entry[property=128]"})
            out += std::to_string(count(xpath));
        return out;
    }
};

const char *const kAll = "2112111";         // every object of both families
const char *const kNoDvcp = "0002111";      // the property-8 objects gone
const char *const kNoDxcp = "2110000";      // the property-128 objects gone
const char *const kRoutesStay = "2110011";  // the property-128 objects gone but the route entries

// ---- dvcp ----------------------------------------------------------------------------------

TEST_F(MgmtClients, SwitchingDvcpOffRemovesItsObjectsAndReleasesTheManagementConnections) {
    struct {
        int server_mode;
        const char *mode_after, *enable_after;
    } cases[] = {{4, "0", "0"}, {6, "2", "1"}, {1, "1", "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server_mode);
        open_clients(dvcp(1), c.server_mode);
        ASSERT_EQ(mgmtapi_update(0, kDvcp, dvcp(0).c_str()), 0) << messages();
        EXPECT_EQ(left(), kNoDvcp);
        EXPECT_TRUE(has(policy("keep")));
        EXPECT_EQ(text("/profile/ssl-client-list/ssl-client[name='Mgmt-SSL-Client']/enabled"), "0");
        EXPECT_EQ(text("/profile/ssl-client-list/ssl-client[name='Mgmt-SSL-Client']/username"), "DVCP-mgmt");
        EXPECT_EQ(text(kDvcp + std::string("/enabled")), "0");
        const std::string vpn = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";
        EXPECT_EQ(text(vpn + "/server-mode"), c.mode_after);
        EXPECT_EQ(text(vpn + "/enable"), c.enable_after);
        EXPECT_EQ(count(vpn + "/mgmt-tunnel"), 0);
        bool released = c.server_mode & 4;
        EXPECT_EQ(count(vpn + (released ? "/description[.='']" : "/description[.='managed']")), 1);
        // Released, or derived by the SSL VPN update from a mobile VPN or BOVPN mode.
        EXPECT_EQ(text(vpn + "/property"), "0");
        mgmtapi_close(0);
    }
}

TEST_F(MgmtClients, SwitchingDvcpOnRemovesTheOtherFamilysObjectsOnlyWhenItWasOff) {
    struct {
        int stored, given;
        const char *left;
    } cases[] = {{0, 1, kNoDxcp}, {1, 1, kAll}, {0, 0, kNoDvcp}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored * 10 + c.given);
        open_clients(dvcp(c.stored));
        ASSERT_EQ(mgmtapi_update(0, kDvcp, dvcp(c.given).c_str()), 0) << messages();
        EXPECT_EQ(left(), c.left);
        EXPECT_EQ(count("/profile/vpn-route/vpn-route-entry"), c.left == kNoDxcp ? 1 : 2) << "the caller's route stays";
        EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group[name='g128']"), c.left == kNoDxcp ? 0 : 1);
        EXPECT_EQ(text("/profile/ssl-client-list/ssl-client/enabled"), c.given ? "1" : "0");
        mgmtapi_close(0);
    }
}

TEST_F(MgmtClients, PoliciesLoseTheirMembersOnManagedInterfaces) {
    open_clients(dvcp(0));
    ASSERT_EQ(mgmtapi_update(0, kDvcp, dvcp(1).c_str()), 0) << messages();
    // Left without a source, or without destinations and NAT: deleted.
    EXPECT_FALSE(has(policy("only-managed-source")));
    EXPECT_FALSE(has(policy("loses-destinations")));
    // A source and a NAT rule left: rewritten without the managed members.
    ASSERT_TRUE(has(policy("nat-keeps-it")));
    std::string nat = read(policy("nat-keeps-it").c_str());
    EXPECT_EQ(value_in(nat, "count(/abs-policy/abs-from-alias-member-list/abs-alias-member)"), "1") << nat;
    EXPECT_EQ(value_in(nat, "/abs-policy/abs-from-alias-member-list/abs-alias-member/interface"), "Trusted");
    EXPECT_EQ(value_in(nat, "count(//abs-alias-member[interface='Managed'])"), "0");
    EXPECT_EQ(value_in(nat, "/abs-policy/policy-nat"), "nat1");
    EXPECT_EQ(value_in(read(policy("keep").c_str()), "count(//abs-alias-member)"), "2");
    EXPECT_EQ(left(), kNoDxcp) << "the dvcp family's policies are no caller's";
}

TEST_F(MgmtClients, AWalkThatFailsHalfWayLeavesEveryObject) {
    // The SSL VPN entry, rewritten after the deletes, cannot be decoded.
    std::string config = config_with(objects_body(), kAuthSetting + dvcp(1));
    std::string vpn = sslvpn(4);
    vpn.erase(vpn.find("<compression>0</compression>"), 28);
    config.replace(config.find("<sslvpn-list/>"), 14, vpn);
    ASSERT_EQ(start(config), 0);
    for (const std::string &p : policies()) ASSERT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", p.c_str(), -1), 0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kDvcp, dvcp(0).c_str()));
    EXPECT_EQ(left(), kAll);
    EXPECT_EQ(text("/profile/ssl-client-list/ssl-client/enabled"), "1");
}

// ---- dxcp and daas -------------------------------------------------------------------------------

TEST_F(MgmtClients, ADxcpChangeOfSwitchOrClientIdRemovesItsVpnObjectsButNotTheRoutes) {
    struct {
        const char *what;
        std::string stored, given;
        const char *left, *multi_session;
    } cases[] = {
        {"unchanged", dxcp(1), dxcp(1), kAll, "1"},
        {"new client id", dxcp(1), dxcp(1, "id2"), kRoutesStay, "1"},
        {"switched off", dxcp(1), dxcp(0), kRoutesStay, "<null>"},
        {"switched on", dxcp(0), dxcp(1), kRoutesStay, "1"},
        {"client id given where none was", dxcp(0, ""), dxcp(0), kRoutesStay, "<null>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_clients(c.stored);
        ASSERT_EQ(mgmtapi_update(0, kDxcp, c.given.c_str()), 0) << messages();
        EXPECT_EQ(left(), c.left);
        EXPECT_EQ(text("/profile/system-parameters/auth-global-setting/mgmt-multi-rw-session"), c.multi_session);
        mgmtapi_close(0);
    }
}

TEST_F(MgmtClients, ADaasChangeRemovesTheFamilysObjectsOnlyWhileDxcpIsOff) {
    struct {
        const char *what;
        std::string stored;
        int given;
        const char *left;
    } cases[] = {
        {"dxcp on", dxcp(1) + daas(0), 1, kAll},
        {"dxcp off, daas switched", dxcp(0) + daas(0), 1, kNoDxcp},
        {"dxcp off, daas unchanged", dxcp(0) + daas(1), 1, kAll},
        // A missing section is made with the switch off first.
        {"no daas section", dxcp(0), 1, kNoDxcp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_clients(c.stored);
        ASSERT_EQ(mgmtapi_update(0, kDaas, daas(c.given).c_str()), 0) << messages();
        EXPECT_EQ(left(), c.left);
        EXPECT_EQ(count(kDaas), 1);
        EXPECT_EQ(text(kDaas + std::string("/enabled")), "1");
        mgmtapi_close(0);
    }
}

// A client is switched on or off only where the authentication settings
// its management sessions follow are stored.
TEST_F(MgmtClients, WithoutTheAuthenticationSettingsAClientSwitchIsRefused) {
    auth_setting = false;
    for (int enabled : {0, 1}) {
        SCOPED_TRACE(enabled);
        open_clients(daas(1 - enabled));
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kDaas, daas(enabled).c_str()));
        mgmtapi_close(0);
    }
}

TEST_F(MgmtClients, AMissingDxcpSectionIsMadeBeforeItIsUpdated) {
    open_clients("");
    ASSERT_EQ(mgmtapi_update(0, kDxcp, dxcp(1).c_str()), 0) << messages();
    EXPECT_EQ(count(kDxcp), 1);
    EXPECT_EQ(text(kDxcp + std::string("/client-id")), "id1");
    EXPECT_EQ(left(), kRoutesStay) << "off and without a client id before";
}

// ---- The abstract dxcp client ------------------------------------------------------------------

std::string abs_dxcp(const std::string &logging) {
    return "<abs-dxcp-client><enabled>1</enabled><client-id>id9</client-id><password>dxcp-pass</password>"
           "<health-report-interval>30</health-report-interval><server-list><server>192.0.2.7</server>"
           "<server>192.0.2.8</server></server-list>" +
           logging + "</abs-dxcp-client>";
}
std::string ips(int n) {
    std::string out = "<server-ip-list>";
    for (int i = 1; i <= n; ++i) out += el("server", "198.51.100." + std::to_string(i));
    return out + "</server-ip-list>";
}
std::string log_server(const char *tag, const char *host) {
    return std::string("<") + tag + "><host>" + host + "</host><port>4115</port><password>x</password></" + tag + ">";
}
std::string logging_block(int enabled) {
    return "<common-logging>" + el("enabled", std::to_string(enabled)) + "<encryption>1</encryption>" +
           log_server("log-server", "203.0.113.50") + "<backup-log-server-list>" +
           log_server("backup-log-server", "203.0.113.51") + "</backup-log-server-list>" +
           log_server("secondary-log-server", "203.0.113.60") + "</common-logging>";
}

TEST_F(MgmtClients, TheAbstractClientWritesDxcpAndAtMostFiveLogServers) {
    struct {
        const char *what;
        std::string stored, logging;
        int backups, secondary;
        const char *port;
    } cases[] = {
        {"six addresses, a block switched off", logging_block(0),
         "<logging-enabled>1</logging-enabled><log-password>lp</log-password>" + ips(6), 4, 0, "4115"},
        {"one address and a port: the stored backups go", logging_block(1),
         "<logging-enabled>1</logging-enabled><log-server-port>5000</log-server-port><log-password>lp</log-password>" +
             ips(1),
         0, 1, "5000"},
        {"a block switched on keeps its secondary server", logging_block(1),
         "<logging-enabled>1</logging-enabled><log-password>lp</log-password>" + ips(3), 2, 1, "4115"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_clients(dxcp(0), 4, c.stored);
        ASSERT_EQ(mgmtapi_update(0, kAbsDxcp, abs_dxcp(c.logging).c_str()), 0) << messages();
        EXPECT_EQ(count(kAbsDxcp), 0) << "nothing is stored under the abstract name";
        const std::string d = kDxcp;
        EXPECT_EQ(text(d + "/enabled"), "1");
        EXPECT_EQ(text(d + "/client-id"), "id9");
        EXPECT_EQ(text(d + "/health-report-interval"), "30");
        EXPECT_EQ(count(d + "/server-list/server"), 2);
        EXPECT_EQ(count(d + "/server-port"), 0);
        EXPECT_EQ(text("/profile/system-parameters/auth-global-setting/mgmt-multi-rw-session"), "1")
            << "the dxcp-client hook ran";
        const std::string l = kLogging;
        EXPECT_EQ(count(l), 1);
        EXPECT_EQ(text(l + "/enabled"), "1");
        EXPECT_EQ(text(l + "/log-server/host"), "198.51.100.1");
        EXPECT_EQ(text(l + "/log-server/port"), c.port);
        EXPECT_EQ(text(l + "/log-server/password"), "lp");
        EXPECT_EQ(count(l + "/backup-log-server-list"), c.backups > 0 ? 1 : 0);
        EXPECT_EQ(count(l + "/backup-log-server-list/backup-log-server"), c.backups);
        for (int i = 1; i <= c.backups; ++i)
            EXPECT_EQ(text(l + "/backup-log-server-list/backup-log-server[" + std::to_string(i) + "]/host"),
                      "198.51.100." + std::to_string(i + 1));
        EXPECT_EQ(count(l + "//host[.='198.51.100.6']"), 0) << "a sixth address is not used";
        EXPECT_EQ(count(l + "/secondary-log-server"), c.secondary);
        mgmtapi_close(0);
    }
}

TEST_F(MgmtClients, TheAbstractClientStoresEveryPasswordEnciphered) {
    cipher_scope cipher;
    open_clients(dxcp(0), 4, logging_block(1));
    ASSERT_EQ(mgmtapi_update(0, kAbsDxcp,
                             abs_dxcp("<logging-enabled>1</logging-enabled><log-password>lp</log-password>" + ips(2))
                                 .c_str()),
              0)
        << messages();
    const std::string l = kLogging;
    EXPECT_EQ(text(kDxcp + std::string("/password")), enciphered("dxcp-pass"));
    EXPECT_EQ(text(l + "/log-server/password"), enciphered("lp"));
    EXPECT_EQ(text(l + "/backup-log-server-list/backup-log-server/password"), enciphered("lp"));
    EXPECT_EQ(text(l + "/secondary-log-server/password"), enciphered("x")) << "stored in clear, enciphered now";
    const std::string log = take(mgmtapi_get(0, l.c_str()));
    EXPECT_NE(log.find("<password>lp</password>"), std::string::npos) << log;
}

TEST_F(MgmtClients, TheAbstractClientWithoutLoggingLeavesTheBlockAlone) {
    open_clients(dxcp(0), 4, logging_block(0));
    std::string before = get(kLogging);
    ASSERT_EQ(mgmtapi_update(0, kAbsDxcp, abs_dxcp("<logging-enabled>0</logging-enabled>" + ips(2)).c_str()), 0)
        << messages();
    EXPECT_EQ(get(kLogging), before);
    EXPECT_EQ(text(kDxcp + std::string("/client-id")), "id9");
}

TEST_F(MgmtClients, ARefusedLoggingWriteLeavesNothingBehindNotEvenTheDxcpClient) {
    struct {
        const char *what;
        std::string logging;
    } cases[] = {
        {"empty log password", "<logging-enabled>1</logging-enabled><log-password/>" + ips(2)},
        {"no addresses", "<logging-enabled>1</logging-enabled><log-password>lp</log-password>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_clients(dxcp(0));
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kAbsDxcp, abs_dxcp(c.logging).c_str()));
        std::string all = messages();
        EXPECT_NE(all.find("The log password or server IP list is not set"), std::string::npos) << all;
        EXPECT_NE(all.find("Failed to update common logging"), std::string::npos) << all;
        EXPECT_EQ(all.find("dxcp-pass"), std::string::npos) << all;
        mgmtapi_close(0);
    }
}

// ---- Secrets --------------------------------------------------------------------------------------

TEST_F(MgmtClients, DvcpServerPasswordsAreStoredEncipheredAndShownDeciphered) {
    open_clients(dvcp(1));
    ASSERT_EQ(mgmtapi_update(0, kDvcp, dvcp(1).c_str()), 0) << messages();
    const std::string stored_primary = text(kDvcp + std::string("/primary-server/password"));
    EXPECT_EQ(stored_primary, kit::password_crypt(kSecret, kit::ENCIPHER).value_or("<none>"));
    EXPECT_EQ(text(kDvcp + std::string("/backup-server-list/backup-server/password")),
              kit::password_crypt(kBackupSecret, kit::ENCIPHER).value_or("<none>"));
    std::string shown = take(mgmtapi_get(0, kDvcp));
    EXPECT_EQ(value_in(shown, "/response/dvcp-client/primary-server/password"),
              kit::password_crypt(stored_primary.c_str(), kit::DECIPHER).value_or("<none>"));
    EXPECT_EQ(value_in(shown, "/response/dvcp-client/primary-server/ip"), "203.0.113.1");
    EXPECT_EQ(value_in(shown, "/response/dvcp-client/lease-interval"), "60");
    // An XPath below the section reads what is stored.
    EXPECT_EQ(value_in(take(mgmtapi_get(0, "/profile/system-parameters/dvcp-client/primary-server")),
                       "/response/primary-server/password"),
              stored_primary);
}

TEST_F(MgmtClients, ASecretNeverReachesAMessage) {
    const std::string long_secret(200, 'Q');
    struct {
        const char *what;
        const char *xpath;
        std::string xml;
        std::string secret;
    } cases[] = {
        {"dvcp lease out of range", kDvcp, dvcp(0, kSecret, "0"), kSecret},
        {"dvcp password too long", kDvcp, dvcp(0, long_secret), long_secret},
        {"dxcp password too long", kDxcp,
         "<dxcp-client><enabled>1</enabled><client-id>i</client-id>" + el("password", long_secret) +
             "<server-list/></dxcp-client>",
         long_secret},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_clients(dvcp(1) + dxcp(0));
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, c.xpath, c.xml.c_str()));
        std::string all = messages();
        EXPECT_FALSE(all.empty());
        EXPECT_EQ(all.find(c.secret.substr(0, 12)), std::string::npos) << all;
        EXPECT_EQ(all.find(kBackupSecret), std::string::npos) << all;
        mgmtapi_close(0);
    }
}

}  // namespace

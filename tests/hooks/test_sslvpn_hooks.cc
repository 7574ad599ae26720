// SSL VPN servers: what an add or update writes besides the server (mode
// bits, local routes, bridge membership, the access portal, the service
// "SSL-VPN") and the built-in policies, groups and interface that follow it.
#include "../core/policy_fixture.h"
#include "network_fixture.h"

namespace {

// The name "SSL-VPN" is shared by three objects, the default server, its interface and the
// service, and the paths below spell it out. A change to the default name in the struct has to be
// made in these paths too.
const char *const kServer = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";
const char *const kList = "/profile/sslvpn-list";
const char *const kServerPolicy = "/profile/abs-policy-list/abs-policy[name='Quorvane SSLVPN']";
const char *const kUsersPolicy = "/profile/abs-policy-list/abs-policy[name='Allow SSLVPN-Users']";
const char *const kInterface = "/profile/interface-list/interface[name='SSL-VPN']";
const char *const kAuthGroup = "/profile/auth-group-list/auth-group[name='SSLVPN-Users']";
const char *const kUserGroup = "/profile/user-group-list/user-group[name='SSLVPN-Users']";
const char *const kService = "/profile/service-list/service[name='SSL-VPN']";

// The parts of a server that the tests vary.
struct server {
    // The defaults describe an enabled server on port 443 with no bridge. A test sets the fields
    // it cares about, and xml() leaves out the optional elements that were not set.
    std::string name = "SSL-VPN";
    // Protocol 1 is UDP and 2 is TCP, as the expected service members show: the first gives
    // 17/port, the second 6/port.
    int enable = 1, property = 0, protocol = 1, port = 443;
    // A negative value leaves the element out of the text, so the handler has to derive or default
    // it. Zero would be written as a value.
    int config_port = -1, server_mode = -1;
    std::string bridge;  // bridged to this interface when set
    std::string extra;   // further elements of the server
    std::string auth;    // further elements of auth
    std::string listen_to;

    // Builds the text afresh from the current fields at each call, so a test can store one state,
    // change a field and send the same object again as an update.
    std::string xml() const {
        // The description is written for each server on purpose: an added server is stored without
        // it and an updated one keeps it, so its presence tells which of the two ways a server
        // went.
        std::string out = "<sslvpn>" + el("name", name) + "<description>mine</description>" +
                          el("property", std::to_string(property)) + el("enable", std::to_string(enable));
        // The mode and the bridge name go together. Clearing the field drops both elements, which
        // is how a test takes a server out of its bridge.
        if (!bridge.empty()) out += "<networking-mode>2</networking-mode>" + el("bridge-to-if-name", bridge);
        out += "<gateway>" + (listen_to.empty() ? std::string() : el("listen-to", listen_to)) +
               "<ip-domain-list><ip-domain>203.0.113.2</ip-domain></ip-domain-list>" + el("port", std::to_string(port)) +
               (config_port >= 0 ? el("config-port", std::to_string(config_port)) : std::string()) +
               "<mtu>1500</mtu>" + el("protocol", std::to_string(protocol)) +
               "<compression>0</compression><reneg-datachannel>28800</reneg-datachannel></gateway>"
               "<auth><dh>1</dh><hash>3</hash><cipher>5</cipher><force-auth-reconnect>0</force-auth-reconnect>" +
               auth + "<require-client-cert>1</require-client-cert></auth>" + extra;
        // Every server hands out an address pool, empty unless a test gives one.
        if (extra.find("<peer>") == std::string::npos)
            out += "<peer><local-routes/><pool-list/><redirect-gateway>0</redirect-gateway>"
                   "<use-kelbryn-routes>1</use-kelbryn-routes></peer>";
        // Without this element an added server is stored with mode 3. Mode 4 is the one the tests
        // use for mobile VPN off.
        if (server_mode >= 0) out += el("server-mode", std::to_string(server_mode));
        return out + "</sslvpn>";
    }
};

// Goes into the extra field of a server. The "<peer>" tag in it keeps xml() from appending its own
// empty pool as a second peer element.
std::string peer(int redirect, int own_routes, const std::string &routes = "") {
    return "<peer><local-routes>" + routes + "</local-routes><pool-list/>" + el("redirect-gateway", std::to_string(redirect)) +
           el("use-kelbryn-routes", std::to_string(own_routes)) + "</peer>";
}

// A bridge over one port, with further members.
std::string bridge(const std::string &name, const std::string &members = "", const std::string &ip = "10.0.30.1") {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>6</item-type><bridge-if><if-num>30</if-num>"
           "<if-dev-name>br0</if-dev-name><member-list><member><if-num>5</if-num><if-dev-name>eth5</if-dev-name></member>" +
           members + "</member-list>" + el("ip", ip) + "<netmask>255.255.255.0</netmask><security-zone>1</security-zone>"
           "</bridge-if></item></if-item-list></interface>";
}
// The device name sslvpn0 must match the one in tunnel_members(), or the count there would miss
// this member.
const char *const kTunnelMember = "<member><if-num>0</if-num><if-dev-name>sslvpn0</if-dev-name></member>";

// The path matches by device name and not by position, so a count of 1 means joined once, 0 not
// joined, and 2 would mean a duplicate.
std::string tunnel_members(const std::string &bridge_name) {
    return "/profile/interface-list/interface[name='" + bridge_name +
           "']/if-item-list/item/bridge-if/member-list/member[if-dev-name='sslvpn0']";
}

// This service holds one member, which service_members() gives as "6/443". An update that leaves
// the service alone therefore still shows exactly that text.
const char *const kServiceXml =
    "<service><name>SSL-VPN</name><description>SSL VPN</description><property>2</property><service-item><member>"
    "<type>1</type><protocol>6</protocol><server-port>443</server-port></member></service-item>"
    "<idle-timeout>0</idle-timeout></service>";

// open_vpn() starts a configuration, add() and update() send a server's text to the management
// interface, and text(), count() and service_members() look at what was stored. A test that runs
// several cases closes the session after a case and opens a new one.
class SslvpnHookTest : public NetworkHookTest {
protected:
    // Set it before open_vpn(), which copies it into the configuration. It is not cleared there,
    // so it stays in force for later calls in the same test.
    std::string stored_policies;  // policy entries open_vpn stores
    // A configuration with the stored servers (none when empty), the
    // service "SSL-VPN", two bridges and `body`.
    void open_vpn(const std::string &servers, const std::string &body = "", const std::string &system = "",
                  bool service = true) {
        // The servers and policies passed in are part of the starting configuration and do not
        // pass through add(). A test can thus store a state that an add would have altered, such
        // as a server with its description.
        policy_fixture::lists l;
        l.services = service ? kServiceXml : "";
        l.policies = stored_policies;
        // An external interface to serve on and the RADIUS server the servers name.
        // Each bridge on a network of its own: interfaces never share an address.
        l.other = "<interface-list>" + net::physical("Trusted", 1, 1, 1, "10.0.1.1") + bridge("Br") +
                  bridge("Br2", "", "10.0.31.1") + net::physical("External", 0, 2, 1, "203.0.113.2") +
                  "</interface-list><user-group-list/>" + body +
                  (body.find("<auth-domain-list>") == std::string::npos
                       ? "<auth-domain-list><auth-domain><name>RADIUS</name><radius><enabled>1</enabled></radius>"
                         "</auth-domain></auth-domain-list>"
                       : "");
        std::string config = config_with(policy_fixture::configuration(l), net::kNetworkSystem + system);
        // The 14 characters are the length of "<sslvpn-list/>". The base configuration must hold
        // that empty element: if it is not found, replace() throws out_of_range.
        config.replace(config.find("<sslvpn-list/>"), 14, "<sslvpn-list>" + servers + "</sslvpn-list>");
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // without a started configuration. The macro also requires the function to return void.
        ASSERT_EQ(start(config), 0);
        mgmtapi_free_errs(0);
    }
    int add(const server &s) { return mgmtapi_add(0, kList, s.xml().c_str(), -1); }
    int update(const server &s) {
        // The path is built from the server's current name, so the server must already be stored
        // under it. Changing the name between two calls addresses another server and does not
        // rename the first.
        std::string at = "/profile/sslvpn-list/sslvpn[name='" + s.name + "']";
        return mgmtapi_update(0, at.c_str(), s.xml().c_str());
    }
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    // The service's members as "protocol/port" texts.
    std::string service_members() {
        // The texts are joined in stored order with a blank between them, so a comparison checks
        // the order of the members as well. A UDP server on port 1194 gives "17/1194 6/443", and a
        // service without members gives an empty text.
        std::string out;
        int n = count(std::string(kService) + "/service-item/member");
        // XPath positions begin at 1, so the loop runs from 1 up to and including n.
        for (int i = 1; i <= n; ++i) {
            std::string m = std::string(kService) + "/service-item/member[" + std::to_string(i) + "]";
            out += (i > 1 ? " " : "") + text(m + "/protocol") + "/" + text(m + "/server-port");
        }
        return out;
    }
};

// ---- add ---------------------------------------------------------------------------------

TEST_F(SslvpnHookTest, AddedServerIsStoredWithItsDerivedSettingsAndBuiltInObjects) {
    open_vpn("");
    server s;
    // This text has no "<peer>" tag, so xml() still adds the default pool after it.
    s.extra = "<bovpn-local-routes/>";
    s.listen_to = "203.0.113.2";
    s.config_port = 4443;
    s.auth = "<domain>RADIUS</domain>";
    ASSERT_EQ(add(s), 0) << messages();
    // No mode was given, so the 3 is derived by the add.
    EXPECT_EQ(text(std::string(kServer) + "/server-mode"), "3");
    // The next four elements were given but must not stay on the server. The configuration port
    // and the authentication domain reappear in the access portal: 4443 as its port, RADIUS in its
    // list of domains.
    EXPECT_EQ(count(std::string(kServer) + "/description"), 0);
    EXPECT_EQ(count(std::string(kServer) + "/gateway/listen-to"), 0);
    EXPECT_EQ(count(std::string(kServer) + "/gateway/config-port"), 0);
    EXPECT_EQ(count(std::string(kServer) + "/auth/domain"), 0);
    EXPECT_EQ(text("/profile/vpn-portal/port"), "4443");
    // The local database was not named by the server. The add puts it in the portal's list by
    // itself, beside the given domain.
    EXPECT_EQ(count("/profile/vpn-portal/auth-domain-name-list/name[.='Kelbryn-DB']"), 1);
    EXPECT_EQ(count("/profile/vpn-portal/auth-domain-name-list/name[.='RADIUS']"), 1);

    // The built-in objects of a mobile VPN server on the local database.
    std::string policy = read(kServerPolicy);
    EXPECT_EQ(value_in(policy, "/abs-policy/service"), "SSL-VPN");
    EXPECT_EQ(value_in(policy, "/abs-policy/enabled"), "true");
    EXPECT_EQ(value_in(policy, "/abs-policy/abs-from-alias-member-list/abs-alias-member/alias-name"), "Any-External");
    EXPECT_EQ(value_in(policy, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "Kelbryn");
    EXPECT_EQ(value_in(policy, "/abs-policy/settings/apply-one-to-one-nat-rules"), "false");
    std::string users = read(kUsersPolicy);
    EXPECT_EQ(value_in(users, "/abs-policy/service"), "Any");
    EXPECT_EQ(value_in(users, "/abs-policy/abs-from-alias-member-list/abs-alias-member/user"), "SSLVPN-Users");
    EXPECT_EQ(value_in(users, "/abs-policy/abs-from-alias-member-list/abs-alias-member/interface"), "SSL-VPN");
    EXPECT_EQ(text(std::string(kInterface) + "/if-item-list/item/sslvpn"), "SSL-VPN");
    EXPECT_EQ(text(std::string(kAuthGroup) + "/auth-group-item/item/auth-domain"), "Kelbryn-DB");
    EXPECT_EQ(count(kUserGroup), 1);
}

// A built-in policy's entry stored without its abstract policy (switched off
// by hand) is the server's own: the abstract policy is made over it and
// stays off as the entry was.
TEST_F(SslvpnHookTest, ABuiltInEntryStoredAloneIsTakenOverAndKeepsItsSwitch) {
    // The expected switch is kept as text because the abstract policy says "true" or "false" where
    // the stored entry has 1 or 0.
    struct row {
        const char *entry;
        int enable;
        const char *enabled;
    };
    // One row has the server's policy switched off, the other has the users' policy left on.
    // Together they show that the switch is copied from the entry and not set to a fixed value.
    for (const row &r : {row{"Quorvane SSLVPN-00", 0, "false"}, row{"Allow SSLVPN-Users-00", 1, "true"}}) {
        SCOPED_TRACE(r.entry);
        // The entry's name is the abstract policy's name with "-00" after it, and that match is
        // what lets the add take the entry over.
        stored_policies = "<policy>" + el("name", r.entry) +
                          "<property>0</property><from-alias-list><alias>Any-External</alias></from-alias-list>"
                          "<to-alias-list><alias>Kelbryn</alias></to-alias-list><service>SSL-VPN</service>"
                          "<firewall>1</firewall>" + el("enable", std::to_string(r.enable)) + "</policy>";
        open_vpn("");
        server s;
        s.auth = "<domain>RADIUS</domain>";
        ASSERT_EQ(add(s), 0) << messages();
        // rfind() with position 0 can match only at the start, so this is a prefix test: "Quorvane
        // SSLVPN-00" selects the server's policy and "Allow SSLVPN-Users-00" the users' policy.
        const char *abs = std::string(r.entry).rfind("Quorvane", 0) == 0 ? kServerPolicy : kUsersPolicy;
        EXPECT_EQ(value_in(read(abs), "/abs-policy/enabled"), r.enabled);
        const std::string entry = std::string("/profile/policy-list/policy[name='") + r.entry + "']";
        // A count of 1 shows that the add did not write a second entry beside the stored one.
        EXPECT_EQ(count(entry), 1);
        EXPECT_EQ(text(entry + "/enable"), std::to_string(r.enable));
        mgmtapi_close(0);
    }
}

TEST_F(SslvpnHookTest, PortalPortIsTheGatewayPortOverTcp) {
    struct {
        int protocol, config_port;
        const char *portal_port;
    } cases[] = {{1, 4443, "4443"}, {2, 4443, "8443"}, {2, -1, "8443"}};
    // Over UDP the portal takes the configuration port, 4443. Over TCP it shares the gateway port,
    // 8443, whether or not a configuration port is given.
    for (const auto &c : cases) {
        // The trace number packs both inputs: protocol 1 with port 4443 gives 14443, and protocol
        // 2 with no port gives 20000 - 1 = 19999.
        SCOPED_TRACE(c.protocol * 10000 + c.config_port);
        open_vpn("");
        server s;
        s.protocol = c.protocol;
        s.port = 8443;
        s.config_port = c.config_port;
        ASSERT_EQ(add(s), 0) << messages();
        EXPECT_EQ(text("/profile/vpn-portal/port"), c.portal_port);
        mgmtapi_close(0);
    }
}

// ---- bridge membership ----------------------------------------------------------------------

TEST_F(SslvpnHookTest, BridgeMembershipFollowsTheServer) {
    open_vpn("");
    server s;
    s.bridge = "Br";
    ASSERT_EQ(add(s), 0) << messages();
    EXPECT_EQ(count(tunnel_members("Br")), 1);
    ASSERT_EQ(update(s), 0) << messages();
    EXPECT_EQ(count(tunnel_members("Br")), 1) << "an unchanged bridge is not joined again";
    // Moving to another bridge has two halves, leaving the old one and joining the new one, and
    // both counts are checked after the update.
    s.bridge = "Br2";
    ASSERT_EQ(update(s), 0) << messages();
    EXPECT_EQ(count(tunnel_members("Br")), 0);
    EXPECT_EQ(count(tunnel_members("Br2")), 1);
    // This path counts members of any device. The 1 that remains is eth5, so leaving the bridge
    // removed the tunnel device and nothing else.
    EXPECT_EQ(count("/profile/interface-list/interface[name='Br']/if-item-list/item/bridge-if/member-list/member"), 1)
        << "the bridge's own port stays";
    // An empty field takes the bridge elements out of the text, so the update must find the bridge
    // to leave in the stored server.
    s.bridge.clear();
    ASSERT_EQ(update(s), 0) << messages();
    EXPECT_EQ(count(tunnel_members("Br2")), 0);
}

TEST_F(SslvpnHookTest, JoiningABridgeThatHoldsTheDeviceAddsNoSecondMember) {
    open_vpn("", "");
    // The bridge is replaced by one that already lists sslvpn0 while no server is stored. The add
    // must look for the device itself, since no earlier server tells it that the bridge was
    // joined.
    ASSERT_EQ(mgmtapi_update(0, "/profile/interface-list/interface[name='Br']", bridge("Br", kTunnelMember).c_str()), 0)
        << messages();
    server s;
    s.bridge = "Br";
    ASSERT_EQ(add(s), 0) << messages();
    EXPECT_EQ(count(tunnel_members("Br")), 1);
}

// ---- update ---------------------------------------------------------------------------------

TEST_F(SslvpnHookTest, ServiceFollowsPortsProtocolAndMode) {
    // A UDP server needs two members, its own port over protocol 17 and the portal's port over 6,
    // where the portal uses 443 unless a port is given. A TCP server shares one port, so 8443
    // gives just "6/8443". The first row sends the stored values again, and the service keeps
    // "6/443" instead of gaining a UDP member.
    struct {
        const char *what;
        // A lambda called on the spot builds the server for a row, so that the row names just the
        // fields that differ from the defaults.
        server given;
        const char *members;
    } cases[] = {
        {"only the description changes", [] { server s; s.server_mode = 1; return s; }(), "6/443"},
        {"UDP on another port", [] { server s; s.server_mode = 1; s.port = 1194; return s; }(), "17/1194 6/443"},
        {"TCP", [] { server s; s.server_mode = 1; s.protocol = 2; s.port = 8443; return s; }(), "6/8443"},
        {"portal port given", [] { server s; s.server_mode = 1; s.config_port = 4443; return s; }(), "17/443 6/4443"},
        {"no mobile VPN over TCP", [] { server s; s.server_mode = 4; s.protocol = 2; return s; }(), "6/443"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The stored server is a UDP server on port 443 in mode 1. A row's outcome depends on how
        // it differs from these values, so changing them changes what the rows check.
        server stored;
        stored.server_mode = 1;
        open_vpn(stored.xml());
        ASSERT_EQ(update(c.given), 0) << messages();
        EXPECT_EQ(service_members(), c.members);
        mgmtapi_close(0);
    }
}

// The operation kinds the group lists' validator saw.
std::string group_operations;
// Appends one digit for each call and returns 0 so that the write is let through. The table holds
// plain function pointers, which is why the text it collects lives outside the test.
int group_operation_seen(int session, const char *, const char *, char *, const char *) {
    group_operations += std::to_string(kit::operation(session));
    return 0;
}

TEST_F(SslvpnHookTest, MobileVpnOffRemovesItsPolicyAndGroups) {
    open_vpn("");
    server s;
    ASSERT_EQ(add(s), 0) << messages();
    ASSERT_EQ(count(kAuthGroup), 1);
    ASSERT_EQ(count(kUserGroup), 1);
    static feature_validator rows[] = {{"user-group-list", 1, group_operation_seen},
                                       {"auth-group-list", 1, group_operation_seen},
                                       {nullptr, 0, nullptr}};
    // The table is put in place after the add, so the writes that create the groups are not
    // recorded.
    validator_table_override(rows);
    group_operations.clear();
    s.server_mode = 4;
    ASSERT_EQ(update(s), 0) << messages();
    // The override goes before the checks, so that a failing one cannot leave it in force for
    // later tests.
    validator_table_override(nullptr);
    // The digit 4 is the delete kind, once for each of the two group lists. Removing a group by
    // rewriting its list would show another digit.
    EXPECT_EQ(group_operations, "44") << "both groups go as deletes";
    EXPECT_EQ(count(kUsersPolicy), 0);
    EXPECT_EQ(count(kAuthGroup), 0);
    EXPECT_EQ(count(kUserGroup), 0);
    EXPECT_EQ(count(kServerPolicy), 1) << "an enabled server keeps its own policy";
    // The update was sent with property 0, so the 8 is set by the handler when the mobile VPN goes
    // off.
    EXPECT_EQ(text(std::string(kServer) + "/property"), "8");
    EXPECT_EQ(kit::operation(0), kit::OP_NONE) << "the operation kind is put back";
}

TEST_F(SslvpnHookTest, DisabledServerKeepsItsPolicyOnlyWhileThePortalIsOn) {
    // The loop value serves twice: as the switch of the clientless portal and as the expected
    // number of server policies, 0 with the portal off and 1 with it on. The interface goes in
    // both cases.
    for (int portal : {0, 1}) {
        SCOPED_TRACE(portal);
        open_vpn("", "<clientless-vpn><settings>" + el("enabled", std::to_string(portal)) + "</settings></clientless-vpn>");
        server s;
        ASSERT_EQ(add(s), 0) << messages();
        s.enable = 0;
        ASSERT_EQ(update(s), 0) << messages();
        EXPECT_EQ(count(kServerPolicy), portal);
        EXPECT_EQ(count(kInterface), 0);
        mgmtapi_close(0);
    }
}

TEST_F(SslvpnHookTest, SamlDomainOfThePortalOpensTheServerPolicyToInternalNetworks) {
    // The run with 0 uses a RADIUS domain of the same name in the same portal list. The two runs
    // differ in the kind of domain, so a difference in the policy comes from SAML.
    for (int saml : {0, 1}) {
        SCOPED_TRACE(saml);
        // An enabled server, so that the portal may offer the domain.
        const std::string idp = saml ? "<saml><idp-name>i</idp-name><enabled>1</enabled>"
                                          "<hostname>idp.example.com</hostname></saml>"
                                        : "<radius><enabled>1</enabled></radius>";
        // The body brings a domain list of its own, so open_vpn() leaves out its default one and
        // the configuration has a single list.
        open_vpn("", "<auth-domain-list><auth-domain><name>Idp</name>" + el("type", saml ? "4" : "1") + idp +
                         "</auth-domain></auth-domain-list>");
        server s;
        ASSERT_EQ(add(s), 0) << messages();
        const std::string portal =
            "<vpn-portal><session-timeout>0</session-timeout><idle-timeout>0</idle-timeout><custom-logo>0</custom-logo>"
            "<custom-header-logo>0</custom-header-logo><custom-background-image>0</custom-background-image>"
            "<custom-css>0</custom-css><auth-domain-name-list><name>Kelbryn-DB</name><name>Idp</name>"
            "</auth-domain-name-list></vpn-portal>";
        // The portal is written after the server was added and before it is updated, because the
        // update must see the new domain in the portal's list.
        ASSERT_EQ(mgmtapi_update(0, "/profile/vpn-portal", portal.c_str()), 0) << messages();
        ASSERT_EQ(update(s), 0) << messages();
        std::string policy = read(kServerPolicy);
        // With SAML the sources are three, with Any-External still first and Any-Optional last.
        // Without it, Any-External stands alone.
        EXPECT_EQ(value_in(policy, "count(/abs-policy/abs-from-alias-member-list/abs-alias-member)"), saml ? "3" : "1");
        EXPECT_EQ(value_in(policy, "/abs-policy/abs-from-alias-member-list/abs-alias-member[1]/alias-name"),
                  "Any-External");
        if (saml) {
            EXPECT_EQ(value_in(policy, "/abs-policy/abs-from-alias-member-list/abs-alias-member[3]/alias-name"),
                      "Any-Optional");
        }
        ASSERT_EQ(update(s), 0) << messages();
        // This path counts sources and destinations together: 3 + 1 = 4 with SAML and 1 + 1 = 2
        // without. A second update that appended its sources again would raise the first number.
        EXPECT_EQ(value_in(read(kServerPolicy), "count(//abs-alias-member)"), saml ? "4" : "2")
            << "no source is listed twice";
        mgmtapi_close(0);
    }
}

TEST_F(SslvpnHookTest, LocalRoutesAreRecomputedOnlyForSplitTunnels) {
    // No interface lies on this network, so finding it in the result means the given routes were
    // kept, and missing it means they were replaced.
    const std::string given = "<route><ip>192.168.99.0</ip><netmask>255.255.255.0</netmask></route>";
    struct {
        int redirect, own_routes;
        const char *system;
        const char *routes;  // the stored routes' networks
    } cases[] = {
        {0, 1, "", "10.0.1.0 10.0.30.0 10.0.31.0"},
        {1, 1, "", "192.168.99.0"},
        {0, 0, "", "192.168.99.0"},
        {0, 1, "<transparent-mode><drop-in-mode>0</drop-in-mode></transparent-mode>", "192.168.99.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.redirect) + std::to_string(c.own_routes) + c.system);
        open_vpn("", "", c.system);
        server s;
        s.extra = peer(c.redirect, c.own_routes, given);
        ASSERT_EQ(add(s), 0) << messages();
        std::string routes;
        int n = count(std::string(kServer) + "/peer/local-routes/route");
        for (int i = 1; i <= n; ++i)
            routes += (i > 1 ? " " : "") +
                      text(std::string(kServer) + "/peer/local-routes/route[" + std::to_string(i) + "]/ip");
        // The two bridges on one network give it once.
        EXPECT_EQ(routes, c.routes);
        mgmtapi_close(0);
    }
}

TEST_F(SslvpnHookTest, ServerIsReadByItsOwnName) {
    server other;
    other.name = "Other";
    other.server_mode = 4;
    // No server called "SSL-VPN" is stored here, so a handler that looked up that fixed name would
    // find nothing to compare with.
    open_vpn(other.xml());
    other.port = 1194;
    ASSERT_EQ(update(other), 0) << messages();
    EXPECT_EQ(text("/profile/sslvpn-list/sslvpn[name='Other']/gateway/port"), "1194");
}

TEST_F(SslvpnHookTest, AWholeListIsHandledServerByServer) {
    server stored;
    stored.name = "Other";
    stored.server_mode = 4;
    open_vpn(stored.xml());
    // The list pairs a server that is not stored yet with one that is, so a single write has to
    // take both ways. The server "Other" gets a new port to make its update a real change.
    server s;
    s.config_port = 4443;
    stored.port = 1194;
    ASSERT_EQ(mgmtapi_update(0, kList, ("<sslvpn-list>" + s.xml() + stored.xml() + "</sslvpn-list>").c_str()), 0)
        << messages();
    EXPECT_EQ(count(std::string(kServer) + "/gateway/config-port"), 0) << "a new server is added as such";
    EXPECT_EQ(count(std::string(kServer) + "/description"), 0);
    EXPECT_EQ(count("/profile/sslvpn-list/sslvpn[name='Other']/description"), 1) << "a stored one is updated";
    EXPECT_EQ(count(kServerPolicy), 1);
    EXPECT_EQ(text("/profile/vpn-portal/port"), "4443");
}

// ---- failures leave nothing ------------------------------------------------------------------

TEST_F(SslvpnHookTest, FailuresLeaveNothingBehind) {
    {
        SCOPED_TRACE("the bridge to join is missing");
        open_vpn("");
        server s;
        // The name matches no interface of the configuration, so the join cannot succeed and the
        // add as a whole must be refused.
        s.bridge = "Nowhere";
        EXPECT_REFUSED_WITHOUT_TRACE(add(s));
        EXPECT_NE(messages().find("Please select a Trusted/Optional interface to bridge to."), std::string::npos);
        mgmtapi_close(0);
    }
    {
        SCOPED_TRACE("the service is missing");
        server stored;
        stored.server_mode = 1;
        stored.bridge = "Br";
        // The last argument leaves the service out. The update changes both bridge and port, so a
        // partial write would have more than one place to show.
        open_vpn(stored.xml(), "", "", false);
        server s = stored;
        s.bridge = "Br2";
        s.port = 1194;
        EXPECT_REFUSED_WITHOUT_TRACE(update(s));
        // The built-in policy that names the service is written first.
        EXPECT_NE(messages().find("service 'SSL-VPN' does not exist"), std::string::npos) << messages();
        mgmtapi_close(0);
    }
    {
        SCOPED_TRACE("a policy cannot be written");
        open_vpn("");
        // The refusal comes after the session has started, so it meets the add and not the setup.
        // The bridge and the configuration port are set to give the add other things to write,
        // which must be gone afterwards.
        refuse_writes_into("abs-policy-list");
        server s;
        s.bridge = "Br";
        s.config_port = 4443;
        EXPECT_REFUSED_WITHOUT_TRACE(add(s));
        EXPECT_NE(messages().find("add policy(Quorvane SSLVPN) failed"), std::string::npos);
        // The configuration port would have created the portal, so its absence shows that the
        // failed policy took it back or kept it from being written. The bridge below is checked
        // for the same reason.
        EXPECT_EQ(count("/profile/vpn-portal"), 0);
        EXPECT_EQ(count(tunnel_members("Br")), 0);
        // The refusal is an override of the validator table. It has to be lifted here, or it would
        // still be in force in the next block.
        validator_table_override(nullptr);
        mgmtapi_close(0);
    }
    {
        SCOPED_TRACE("the server is not stored");
        open_vpn("");
        // The list is empty, so the path matches no server. An update does not turn into an add
        // but fails with -1.
        EXPECT_EQ(update(server{}), -1);
    }
}

}  // namespace

// Drop-in and bridge mode: the section's hooks keep the default routes, the
// gateways' static bindings and the interfaces in step, and leaving the mode
// takes back only what the mode put there.
#include "network_fixture.h"

namespace {

const char *const kMode = "/profile/system-parameters/transparent-mode";
const char *const kRoutes = "/profile/system-parameters/route";
const char *const kBinds = "/profile/system-parameters/static-bind-ip-list";
const char *const kBinds6 = "/profile/system-parameters/static-bind-ip6-list";

std::string ip6(const std::string &address, const std::string &gateway) {
    return "<system-ip6>" + el("ip6-addr", address) + el("default-gateway", gateway) +
           "<autoconf>0</autoconf><dhcp6-client>0</dhcp6-client><dhcp6-client-rapid-commit>0</dhcp6-client-rapid-commit>"
           "</system-ip6>";
}

// The section: system address /24, gateway (none when empty), drop-in flag.
std::string mode(const std::string &ip, const std::string &gateway, int drop_in = 1, const std::string &v6 = "") {
    return "<transparent-mode><external-type>1</external-type>" + std::string(v6.empty() ? "" : "<ip-node-type>IP4_6</ip-node-type>") +
           v6 + el("system-ip", ip) + "<system-netmask>255.255.255.0</system-netmask>" +
           (gateway.empty() ? "" : el("system-gateway", gateway)) + el("drop-in-mode", std::to_string(drop_in)) +
           "</transparent-mode>";
}

std::string bind(const std::string &ip, int number) {
    return "<static-bind-ip>" + el("ip", ip) + el("if-num", std::to_string(number)) +
           el("if-dev-name", "eth" + std::to_string(number)) + "</static-bind-ip>";
}
std::string bind6(const std::string &ip, int number) {
    return "<static-bind-ip6>" + el("ip6", ip) + el("if-num", std::to_string(number)) +
           el("if-dev-name", "eth" + std::to_string(number)) + "</static-bind-ip6>";
}
std::string route(const std::string &destination, const std::string &mask, const std::string &gateway,
                  int distance = 5) {
    return "<route-entry>" + el("dest-address", destination) + el("mask", mask) + el("gateway-ip", gateway) +
           "<port-type>-1</port-type>" + el("distance", std::to_string(distance)) +
           "<metric>0</metric><card-id>0</card-id></route-entry>";
}
std::string route6(const std::string &gateway) {
    return "<route6-entry><dest-net6>::/0</dest-net6><description>default ipv6 gateway for bridge mode</description>" +
           el("gateway-ip6", gateway) + "<distance>1</distance><metric>0</metric></route6-entry>";
}

std::string wireless(const std::string &name, int enable, const std::string &extra) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>7</item-type><wireless-if>" +
           el("enable", std::to_string(enable)) +
           "<if-num>20</if-num><if-dev-name>ath1</if-dev-name><if-property>1</if-property><ip>10.0.5.1</ip><netmask>255.255.255.0</netmask>" + extra +
           "</wireless-if></item></if-item-list></interface>";
}

const std::string kExternal = net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal);
const std::string kTrusted = net::physical("Trusted", 1, 1, 1, "10.0.2.1");
// A stored section of another network, so that an update rewrites it.
const std::string kElsewhere = mode("10.9.9.2", "10.9.9.1");
const std::string kDhcpServer = "<dhcp-server><server-type>0</server-type></dhcp-server>";

class TransparentModeTest : public NetworkHookTest {
protected:
    // Interfaces, then the stored section, bindings and routes as given.
    void open_mode(const std::string &interfaces, const std::string &stored, const std::string &binds = "",
                   const std::string &routes = "", const std::string &binds6 = "") {
        mgmtapi_close(0);
        validator_table_override(nullptr);
        open_network(interfaces, "", stored + (binds6.empty() ? "" : el("static-bind-ip6-list", binds6)));
        if (!binds.empty()) {
            ASSERT_EQ(mgmtapi_update_direct(0, kBinds, el("static-bind-ip-list", binds).c_str()), 0) << messages();
        }
        if (!routes.empty()) {
            ASSERT_EQ(mgmtapi_update_direct(0, kRoutes, el("route", routes).c_str()), 0) << messages();
        }
        mgmtapi_free_errs(0);
    }
    int update(const std::string &fragment) { return mgmtapi_update(0, kMode, fragment.c_str()); }
    std::string physical_of(const std::string &name, const std::string &field) {
        return get(("/profile/interface-list/interface[name='" + name + "']/if-item-list/item/physical-if/" + field +
                    "/text()")
                       .c_str());
    }
};

TEST_F(TransparentModeTest, GatewayMovedWithinTheNetworkFollowsInOneBindingAndTheDefaultRoute) {
    open_mode(kExternal + kTrusted, mode("10.0.1.2", "10.0.1.1"), bind("10.0.1.1", 0) + bind("10.0.1.9", 1),
              route("0.0.0.0", "0.0.0.0", "10.0.1.1") + route("192.168.5.0", "255.255.255.0", "10.0.1.1"));
    ASSERT_EQ(update(mode("10.0.1.3", "10.0.1.254")), 0) << messages();
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip"), 2);
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip[ip='10.0.1.254' and if-num=0]"), 1);
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip[ip='10.0.1.9']"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry[dest-address='0.0.0.0']"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry[dest-address='0.0.0.0' and gateway-ip='10.0.1.254' and "
                                           "distance=5 and port-type=-1]"),
              1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry[dest-address='192.168.5.0' and gateway-ip='10.0.1.1']"), 1);
    EXPECT_EQ(get("/profile/system-parameters/transparent-mode/system-gateway/text()"), "10.0.1.254");
}

TEST_F(TransparentModeTest, NetworkChangeClearsTheBindingsAndBindsTheNewGateway) {
    open_mode(kExternal + kTrusted, mode("10.0.1.2", "10.0.1.1"), bind("10.0.1.1", 0) + bind("10.0.1.9", 1),
              route("0.0.0.0", "0.0.0.0", "10.0.1.1"));
    ASSERT_EQ(update(mode("192.168.9.2", "192.168.9.1")), 0) << messages();
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip"), 1);
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip[ip='192.168.9.1' and if-dev-name='eth0']"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry[gateway-ip='192.168.9.1']"), 1);
}

TEST_F(TransparentModeTest, NoSystemGatewayRemovesEveryDefaultRoute) {
    open_mode(kExternal, mode("10.0.1.2", "10.0.1.1"), "",
              route("0.0.0.0", "0.0.0.0", "10.0.1.1") + route("0.0.0.0", "0.0.0.0", "10.0.1.7", 6) +
                  route("192.168.5.0", "255.255.255.0", "10.0.1.1"));
    ASSERT_EQ(update(mode("10.0.1.2", "")), 0) << messages();
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry[dest-address='0.0.0.0']"), 0);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry"), 1);
}

TEST_F(TransparentModeTest, EnteringClearsThePhysicalAddressesAndRolesOfTheMode) {
    open_mode(kExternal + net::physical("Custom", 1, 6, 1, "10.0.3.1", "<secondary-ip-list/>" + kDhcpServer) +
                  net::physical("Other", 4, 5, 1, "10.0.4.1"),
              kElsewhere);
    ASSERT_EQ(update(mode("10.0.1.2", "10.0.1.1", 0)), 0) << messages();
    EXPECT_EQ(physical_of("Custom", "if-property"), "1");
    EXPECT_EQ(physical_of("Custom", "enabled"), "0");
    EXPECT_EQ(physical_of("Other", "if-property"), "3");
    EXPECT_EQ(physical_of("Custom", "ip"), "0.0.0.0");
    EXPECT_EQ(physical_of("Custom", "netmask"), "0.0.0.0");
    EXPECT_EQ(physical_of("Custom", "default-gateway"), "0.0.0.0");
    EXPECT_EQ(physical_of("Custom", "auto-host-mapping"), "1");
    // Bridge mode: no DHCP server of its own and no secondary addresses.
    EXPECT_EQ(count("/profile/interface-list/interface[name='Custom']//dhcp-server"), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='Custom']//secondary-ip-list"), 0);
    EXPECT_EQ(physical_of("External", "external-if/external-type"), "1");
    // Drop-in mode keeps them and maps no host on the external interface.
    ASSERT_EQ(update(mode("10.0.1.2", "10.0.1.1", 1)), 0) << messages();
    EXPECT_EQ(physical_of("External", "auto-host-mapping"), "0");
}

TEST_F(TransparentModeTest, WirelessInterfacesFollowTheDropInSwitch) {
    struct row {
        int drop_in;
        int enable;
        int bridged;
        int dhcp;
    };
    for (const row &r : {row{1, 0, 0, 1}, row{0, 1, 1, 0}}) {
        SCOPED_TRACE(r.drop_in);
        open_mode(kExternal + wireless("Wifi", 1, kDhcpServer + "<bridge-to-if-name>Trusted</bridge-to-if-name>"), kElsewhere);
        ASSERT_EQ(update(mode("10.0.1.2", "10.0.1.1", r.drop_in)), 0) << messages();
        const std::string item = "/profile/interface-list/interface[name='Wifi']/if-item-list/item/wireless-if";
        EXPECT_EQ(get((item + "/enable/text()").c_str()), std::to_string(r.enable));
        EXPECT_EQ(count(item + "/bridge-to-if-name"), r.bridged);
        EXPECT_EQ(count(item + "/dhcp-server"), r.dhcp);
    }
}

TEST_F(TransparentModeTest, MovingTheIpv6PrefixRebindsTheNewGateway) {
    open_mode(kExternal, mode("10.0.1.2", "10.0.1.1", 1, ip6("2001:db8:1::2/64", "2001:db8:1::1")), "",
              route6("2001:db8:1::1"), bind6("2001:db8:1::1", 0) + bind6("2001:db8:1::9", 1));
    ASSERT_EQ(update(mode("10.0.1.2", "10.0.1.1", 1, ip6("2001:db8:2::2/64", "2001:db8:2::1"))), 0) << messages();
    EXPECT_EQ(count(std::string(kBinds6) + "/static-bind-ip6"), 1);
    EXPECT_EQ(count(std::string(kBinds6) + "/static-bind-ip6[ip6='2001:db8:2::1' and if-num=0]"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route6-entry"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route6-entry[dest-net6='::/0' and gateway-ip6='2001:db8:2::1']"), 1);
}

TEST_F(TransparentModeTest, AddingTheSectionBindsTheGatewayAndSetsItsDefaultRoute) {
    open_mode(kExternal + kTrusted, "");
    ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters", mode("10.0.1.2", "10.0.1.1").c_str(), -1), 0) << messages();
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip[ip='10.0.1.1' and if-num=0]"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry[dest-address='0.0.0.0' and gateway-ip='10.0.1.1']"), 1);
}

TEST_F(TransparentModeTest, LeavingTakesBackTheRoutesThroughTheGatewayAndItsBindings) {
    open_mode(kExternal + kTrusted, mode("10.0.1.2", "10.0.1.1", 1, ip6("2001:db8:1::2/64", "2001:db8:1::1")),
              bind("10.0.1.1", 0) + bind("10.0.1.9", 1),
              route("0.0.0.0", "0.0.0.0", "10.0.1.1") + route("192.168.5.0", "255.255.255.0", "10.0.1.1") +
                  route("192.168.6.0", "255.255.255.0", "10.0.2.254") + route6("2001:db8:1::1"),
              bind6("2001:db8:1::1", 0));
    ASSERT_EQ(mgmtapi_delete(0, kMode), 0) << messages();
    EXPECT_EQ(count(kMode), 0);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry[dest-address='192.168.6.0' and gateway-ip='10.0.2.254']"), 1);
    EXPECT_EQ(count(std::string(kRoutes) + "/route6-entry"), 0);
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip"), 1);
    EXPECT_EQ(count(std::string(kBinds6) + "/static-bind-ip6"), 0);
    EXPECT_EQ(physical_of("External", "default-gateway"), "10.0.1.254");
    EXPECT_EQ(physical_of("External", "netmask"), "255.255.255.0");
    EXPECT_EQ(count("/profile/interface-list/interface/if-item-list/item/physical-if/auto-host-mapping"), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='Trusted']//default-gateway"), 0);
}

// With no physical or wireless interface there is nothing to give back:
// the mode still goes.
TEST_F(TransparentModeTest, LeavingWithoutAPortOrWirelessInterfaceRemovesTheMode) {
    open_mode(net::vlan("Vlan10", 2, net::kStaticExternal), mode("10.0.1.2", "10.0.1.1"), bind("10.0.1.1", 0),
              route("0.0.0.0", "0.0.0.0", "10.0.1.1"));
    ASSERT_EQ(mgmtapi_delete(0, kMode), 0) << messages();
    EXPECT_EQ(count(kMode), 0);
    EXPECT_EQ(count(std::string(kRoutes) + "/route-entry"), 0);
    EXPECT_EQ(count(std::string(kBinds) + "/static-bind-ip"), 0);
}

TEST_F(TransparentModeTest, RewrittenInterfacesKeepTheirSecretsInStoredForm) {
    cipher_scope cipher;
    const std::string pppoe =
        "<external-if><external-type>3</external-type><pppoe-client><user-name>dialer</user-name>" +
        el("password", enciphered("line-secret")) +
        "<dial-on-demand>0</dial-on-demand><idle-timeout>20</idle-timeout><retry-delay>60</retry-delay>"
        "<retry-enable>1</retry-enable><retry-num>6</retry-num><retry-interval>10</retry-interval><unique>0</unique>"
        "<static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry><auth-timeout>20</auth-timeout></pppoe-client>"
        "<ddns>0</ddns></external-if>";
    open_mode(net::physical("External", 0, 2, 1, "10.0.1.1", pppoe),
              mode("10.0.1.2", "10.0.1.1"));
    ASSERT_EQ(mgmtapi_delete(0, kMode), 0) << messages();
    EXPECT_EQ(physical_of("External", "default-gateway"), "10.0.1.254");
    EXPECT_EQ(physical_of("External", "external-if/pppoe-client/password"), enciphered("line-secret"));
    EXPECT_EQ(saved().find(">line-secret<"), std::string::npos);
}

TEST_F(TransparentModeTest, RefusedHooksLeaveNoTrace) {
    // No physical or wireless interface.
    open_mode(net::vlan("Vlan10", 2, net::kStaticExternal), kElsewhere);
    EXPECT_REFUSED_WITHOUT_TRACE(update(mode("10.0.1.2", "")));
    // No enabled external or internal port: the gateway binds nowhere.
    open_mode(net::physical("External", 0, 2, 0, "10.0.1.1") + net::physical("Custom", 1, 8, 1), kElsewhere);
    EXPECT_REFUSED_WITHOUT_TRACE(update(mode("10.0.1.2", "10.0.1.1")));
    EXPECT_TRUE(has_error(0, "Drop-in/bride mode is not allowed when all interfaces are disabled."));
    EXPECT_TRUE(has_code(0, 28));
    // A second enabled external interface in drop-in mode.
    open_mode(kExternal + net::physical("External2", 2, 2, 1, "10.0.9.1"), kElsewhere);
    EXPECT_REFUSED_WITHOUT_TRACE(update(mode("10.0.1.2", "10.0.1.1")));
    EXPECT_TRUE(has_error(0, "In drop-in mode, there can only be one external interface."));
    // The route section refuses the default route after the bindings were
    // written.
    open_mode(kExternal, mode("10.0.1.2", "10.0.1.1"), bind("10.0.1.1", 0), route("0.0.0.0", "0.0.0.0", "10.0.1.1"));
    refuse_writes_into("route");
    EXPECT_REFUSED_WITHOUT_TRACE(update(mode("192.168.9.2", "192.168.9.1")));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kMode));
    EXPECT_EQ(count(kMode), 1);
}

}  // namespace

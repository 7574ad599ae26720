// The update of an interface through mgmtapi_update: what is stored, the
// refusals that leave no trace, and the cascade's effects on the sections
// that depend on the interface.
#include <algorithm>
#include <regex>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/hooks/network/interface_object.h"
#include "routing_fixture.h"

namespace {

const std::string kCluster =
    "<cluster><enabled>1</enabled><mode>0</mode><mgmt-if-num>1</mgmt-if-num><ha2-enabled>0</ha2-enabled>"
    "<ha1-dev-name>eth8</ha1-dev-name><ha2-dev-name>eth9</ha2-dev-name><mgmt-dev-name>eth1</mgmt-dev-name>"
    "<cluster-id>1</cluster-id><monitor-dev-list><monitor-dev>eth3</monitor-dev></monitor-dev-list>"
    "<progressive-vmac>1</progressive-vmac><member-list>"
    "<member><name>m1</name><ha1-ip>0.0.0.0</ha1-ip><ha1-netmask>0.0.0.0</ha1-netmask><ha2-ip>0.0.0.0</ha2-ip><ha2-netmask>0.0.0.0</ha2-netmask><mgmt-ip>0.0.0.0</mgmt-ip><mgmt-netmask>0.0.0.0</mgmt-netmask><priority>1</priority><member-id>1234567890123</member-id></member>"
    "</member-list></cluster>";
const std::string kTransparentMode = "<transparent-mode><drop-in-mode>1</drop-in-mode></transparent-mode>";
const std::string kIkeEndpoint =
    "<ike-policy-list><ike-policy><name>BranchGw</name><peer-addr>198.51.100.7</peer-addr>"
    "<ike-action>Phase1-Branch</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>198.51.100.7</ip-addr>"
    "</peer-auth><local-cert><local-id-type>1</local-id-type><local-id-data>203.0.113.1</local-id-data>"
    "<local-if>External</local-if></local-cert><keep-alive-interval>30</keep-alive-interval>"
    "<keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
    "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>"
    "</ike-policy-list>";

std::string at(const std::string &name) { return "/profile/interface-list/interface[name='" + name + "']"; }

std::string loopback(const std::string &name, const std::string &ip) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>13</item-type><loopback-if><enabled>1</enabled>" +
           el("ip", ip) + "<netmask>255.255.255.255</netmask></loopback-if></item></if-item-list></interface>";
}

// A VLAN over a port no interface of these tests owns.
std::string vlan(const std::string &name, int role, const std::string &extra = "") {
    return net::vlan(name, role, extra, "eth7");
}

// An external block dialling PPPoE with the given password.
std::string pppoe(const std::string &password) {
    return "<external-if><external-type>3</external-type><pppoe-client><user-name>user</user-name>" +
           el("password", password) +
           "<dial-on-demand>0</dial-on-demand><idle-timeout>20</idle-timeout><retry-delay>60</retry-delay>"
           "<retry-enable>1</retry-enable><retry-num>6</retry-num><retry-interval>10</retry-interval><unique>0</unique>"
           "<static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry><auth-timeout>20</auth-timeout>"
           "</pppoe-client><ddns>0</ddns></external-if>";
}

// A wireless interface, bridged to another one when `bridged_to` is given.
std::string wireless(const std::string &name, int enable, int role, const std::string &bridged_to = "") {
    return "<interface>" + el("name", name) + "<property>0</property><if-item-list><item><item-type>7</item-type>"
           "<wireless-if>" + el("enable", std::to_string(enable)) + el("if-dev-name", "ath1") + el("if-property", std::to_string(role)) +
           (bridged_to.empty() ? "" : el("bridge-to-if-name", bridged_to)) + "</wireless-if></item></if-item-list></interface>";
}

// A bridge over one port, in the given zone.
std::string bridge(const std::string &name, int zone) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>6</item-type><bridge-if><if-num>30</if-num>"
           "<if-dev-name>br0</if-dev-name><member-list><member><if-num>5</if-num><if-dev-name>eth5</if-dev-name></member>"
           "</member-list><ip>10.0.30.1</ip><netmask>255.255.255.0</netmask>" +
           el("security-zone", std::to_string(zone)) + "</bridge-if></item></if-item-list></interface>";
}

// The document without its layout (the stored values hold no blanks).
std::string without_blanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\n'; }), text.end());
    return text;
}

class InterfaceUpdateTest : public NetworkHookTest {
protected:
    int update(const std::string &name, const std::string &fragment) {
        return mgmtapi_update(0, at(name).c_str(), fragment.c_str());
    }
    // The standard set: a trusted, an optional and an external physical
    // interface, a VLAN and a link aggregation interface.
    void open_standard(const std::string &body = "", const std::string &system = "") {
        open_network(net::physical("Trusted", 1, 1, 1, "10.0.1.1") + net::physical("Optional", 3, 3, 1, "10.0.3.1") +
                         net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) +
                         vlan("Vlan10", 1) + net::aggregated("Bond", 1) + wireless("Air", 1, 1) +
                         bridge("Br", 1),
                     body, system);
    }
};

// Each change is stored with the values the update derives from it.
TEST_F(InterfaceUpdateTest, StoresEachKindOfChangeWithItsDerivedValues) {
    struct change {
        const char *label;
        std::string name;
        std::string fragment;
        std::vector<std::string> present;  // XPaths that select something afterwards
        std::vector<std::string> absent;   // and nothing
    };
    const std::string trusted = at("Trusted") + "/if-item-list/item/physical-if";
    const std::string external = at("External") + "/if-item-list/item/physical-if";
    const std::vector<change> changes = {
        {"disable a trusted interface", "Trusted", net::physical("Trusted", 1, 1, 0, "10.0.1.1"),
         {trusted + "[enabled=0 and ip='0.0.0.0' and intra-inspection=0]"}, {trusted + "/dhcp-server"}},
        {"disable the external interface", "External",
         net::physical("External", 0, 2, 0, "203.0.113.2", net::kStaticExternal),
         {external + "[enabled=0 and ip='0.0.0.0' and if-property=3 and netmask='255.255.255.0']"},
         {external + "/external-if"}},
        {"make an interface external", "Optional",
         net::physical("Optional", 3, 2, 1, "198.51.100.2",
                       "<external-if><external-type>2</external-type><ddns>0</ddns></external-if>"),
         {at("Optional") + "/if-item-list/item/physical-if[if-property=2 and intra-inspection=1]/external-if/dhcp-client"},
         {}},
        {"empty static bindings do not restrict traffic", "Trusted",
         net::physical("Trusted", 1, 1, 1, "10.0.1.1", "<static-mac-ip-binds/>"),
         {trusted + "/static-mac-ip-binds[restrict-traffic=0]"}, {}},
        {"rename a physical interface", "Trusted", net::physical("Inside", 1, 1, 1, "10.0.1.1"),
         {at("Inside")}, {at("Trusted")}},
        {"a VLAN becomes external", "Vlan10",
         vlan("Vlan10", 2, "<external-if><external-type>2</external-type><ddns>0</ddns></external-if>"),
         {at("Vlan10") + "/if-item-list/item/vlan-if[vif-property=2]/external-if/dhcp-client"}, {}},
        {"rename a VLAN", "Vlan10", vlan("Vlan20", 1), {at("Vlan20")}, {at("Vlan10")}},
        {"a link aggregation interface becomes optional", "Bond", net::aggregated("Bond", 3),
         {at("Bond") + "/if-item-list/item/la-if[if-property=3 and intra-inspection=0]"}, {}},
        {"disable a wireless interface", "Air", wireless("Air", 0, 1),
         {at("Air") + "/if-item-list/item/wireless-if[enable=0]"}, {}},
        {"a wireless interface becomes optional", "Air", wireless("Air", 1, 3),
         {at("Air") + "/if-item-list/item/wireless-if[enable=1 and if-property=3]"}, {}},
        {"rename a wireless interface", "Air", wireless("Radio", 1, 1), {at("Radio")}, {at("Air")}},
        {"a bridge becomes optional", "Br", bridge("Br", 3), {at("Br") + "/if-item-list/item/bridge-if[security-zone=3]"}, {}},
        {"rename a bridge", "Br", bridge("Bridge2", 1), {at("Bridge2")}, {at("Br")}},
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.label);
        open_standard();
        EXPECT_EQ(update(c.name, c.fragment), 0) << messages();
        for (const std::string &xpath : c.present) EXPECT_EQ(count(xpath), 1) << xpath;
        for (const std::string &xpath : c.absent) EXPECT_EQ(count(xpath), 0) << xpath;
        mgmtapi_close(0);
    }
}

// An interface stored as an update leaves it, written back as read, answers
// 0, leaves every byte of the saved file and logs nothing: given so from
// the start, and after a first write-back has completed what the update
// derives (the inspection flag of its role, the IPv6 addressing mode).
TEST_F(InterfaceUpdateTest, AnInterfaceStoredAsTheUpdateLeavesItIsTakenBackUnchanged) {
    const std::string ip6 =
        "<ip6-if><enabled>1</enabled><static-addr6-list><static-addr6><ip6-addr>2001:db8:2::1/64</ip6-addr>"
        "</static-addr6></static-addr6-list><mtu>1500</mtu></ip6-if>";
    const std::vector<std::string> completed = {
        net::physical("Inside", 4, 1, 1, "10.0.4.1", "<intra-inspection>0</intra-inspection>"),
        net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal + "<intra-inspection>1</intra-inspection>"),
    };
    std::string stored;
    for (const std::string &interface : completed) stored += interface;
    const std::vector<std::string> names = {"Inside", "External", "Trusted", "Optional", "Vlan10", "Bond", "Air", "Br", "Dual"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        open_network(stored + net::physical("Trusted", 1, 1, 1, "10.0.1.1") +
                     net::physical("Optional", 3, 3, 1, "10.0.3.1") + vlan("Vlan10", 1) +
                     net::aggregated("Bond", 1) + wireless("Air", 1, 1) + bridge("Br", 1) +
                     net::physical("Dual", 6, 1, 1, "10.0.6.1", ip6));
        const bool given_completed = name == "Inside" || name == "External";
        if (!given_completed) {
            ASSERT_EQ(update(name, read(at(name).c_str())), 0) << messages();
        }
        const std::string bytes = saved(), log = change_log(), as_read = read(at(name).c_str());
        EXPECT_EQ(update(name, as_read), 0) << messages();
        EXPECT_EQ(saved(), bytes);
        EXPECT_EQ(change_log(), log);
        mgmtapi_close(0);
    }
}

// An interface without a device name keeps no delegated prefix, and a
// single WAN needs no multi-WAN section: such updates pass.
TEST_F(InterfaceUpdateTest, NoDeviceNameAndNoMultiWanSectionAreNoFailure) {
    open("<interface-list>" + net::physical("Trusted", 1, 1, 1, "10.0.1.1") + vlan("Vlan10", 1) +
         "</interface-list><alias-list/>");
    EXPECT_EQ(update("Vlan10", vlan("Vlan10", 3)), 0) << messages();
    EXPECT_EQ(update("Trusted", net::physical("Trusted", 1, 1, 0, "10.0.1.1")), 0) << messages();
    // A VLAN without its device name is a configuration of an older release.
    std::string old_vlan = vlan("Vlan10", 3);
    const std::string device = "<if-dev-name>vlan10</if-dev-name>";
    old_vlan.erase(old_vlan.find(device), device.size());
    EXPECT_REFUSED_WITHOUT_TRACE(update("Vlan10", old_vlan));
    EXPECT_NE(messages().find("Fail to get for-version."), std::string::npos) << messages();
}

// A renamed interface takes the aliases that name it along.
TEST_F(InterfaceUpdateTest, RenameRewritesTheAliasesThatNameTheInterface) {
    open_standard();
    std::string office = policy_fixture::alias_any("Office", "Trusted");
    office.replace(office.find("<property>4</property>"), 22, "<property>0</property>");
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", office.c_str(), -1), 0) << messages();
    ASSERT_EQ(update("Trusted", net::physical("Inside", 1, 1, 1, "10.0.1.1")), 0) << messages();
    EXPECT_EQ(count("/profile/alias-list/alias[name='Office']/alias-member-list/alias-member[interface='Inside']"), 1);
    EXPECT_EQ(count("/profile/alias-list/alias/alias-member-list/alias-member[interface='Trusted']"), 0);
}

// Enabling a port without a number of its own makes it the external one.
TEST_F(InterfaceUpdateTest, EnablingPortZeroMakesItExternalWithADhcpClient) {
    open_network(net::physical("Trusted", 1, 1, 1, "10.0.1.1") + net::physical("Port0", 0, 1, 0));
    ASSERT_EQ(update("Port0", net::physical("Port0", 0, 1, 1)), 0) << messages();
    const std::string item = at("Port0") + "/if-item-list/item/physical-if";
    EXPECT_EQ(count(item + "[if-property=2 and vpn-min-pmtu=576 and vpn-aging-pmtu=600]"), 1) << saved();
    EXPECT_EQ(count(item + "/external-if[external-type=2 and ddns=0]/dhcp-client"), 1);
}

// A loopback interface is stored and nothing else moves.
TEST_F(InterfaceUpdateTest, LoopbackUpdateTouchesNothingElse) {
    open_network(net::physical("Trusted", 1, 1, 1, "10.0.1.1") + loopback("Loop", "10.9.9.9"),
                 "", kCluster);
    std::string before = saved();
    ASSERT_EQ(update("Loop", loopback("Loop", "10.8.8.8")), 0) << messages();
    std::string expected = before;
    expected.replace(expected.find("10.9.9.9"), 8, "10.8.8.8");
    EXPECT_EQ(without_blanks(saved()), without_blanks(expected));
}

// Multi-WAN and the load-balance group follow the active external
// interfaces: built when a second one comes, rebuilt on a rename, gone
// with the second one.
TEST_F(InterfaceUpdateTest, MultiWanAndTheLoadBalanceGroupFollowTheExternalInterfaces) {
    open_standard();
    const std::string group = "/profile/load-balance-list/load-balance[name='LBIG']/gateway-list/gateway/if-name";
    const std::string multi_wan = "/profile/system-parameters/multi-wan";
    ASSERT_EQ(update("Optional", net::physical("Optional", 3, 2, 1, "198.51.100.2", net::kStaticExternal)), 0)
        << messages();
    EXPECT_EQ(count(group), 2);
    EXPECT_EQ(count(group + "[.='Optional']"), 1);
    EXPECT_EQ(count(multi_wan + "[algorithm=2 and tcp-sticky-timer=180]"), 1);

    ASSERT_EQ(update("Optional", net::physical("Wan2", 3, 2, 1, "198.51.100.2", net::kStaticExternal)), 0)
        << messages();
    EXPECT_EQ(count(group), 2);
    EXPECT_EQ(count(group + "[.='Wan2']"), 1) << "the group is rebuilt with the new name";

    ASSERT_EQ(update("Wan2", net::physical("Wan2", 3, 3, 1, "10.0.3.1")), 0) << messages();
    EXPECT_EQ(count("/profile/load-balance-list/load-balance"), 0);
    EXPECT_EQ(count(multi_wan + "[algorithm=0 and tcp-sticky-timer=0]"), 1);
}

// The built-in alias of a port follows its enabled state and its role.
TEST_F(InterfaceUpdateTest, BuiltInAliasFollowsEnabledStateAndRole) {
    open_network(net::physical("Trusted", 1, 1, 1, "10.0.1.1") +
                 net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) +
                 net::physical("Spare", 5, 1, 0));
    const std::string alias = "/profile/alias-list/alias[name='Spare']";
    ASSERT_EQ(update("Spare", net::physical("Spare", 5, 1, 1, "10.0.5.1")), 0) << messages();
    EXPECT_EQ(count(alias + "[property=2 and description='Built-in alias']"), 1);
    EXPECT_EQ(count(at("Spare") + "/if-item-list/item/physical-if/dhcp-server[server-type=0]"), 1)
        << "an enabled trusted port serves DHCP";
    ASSERT_EQ(update("Spare", net::physical("Spare", 5, 5, 1, "10.0.5.1")), 0) << messages();
    EXPECT_EQ(count(alias), 0) << "a role above 3 keeps no alias";
    ASSERT_EQ(update("Spare", net::physical("Spare", 5, 3, 1, "10.0.5.1")), 0) << messages();
    EXPECT_EQ(count(alias + "[property=2]"), 1);
    ASSERT_EQ(update("Spare", net::physical("Spare", 5, 3, 0, "10.0.5.1")), 0) << messages();
    EXPECT_EQ(count(alias), 0);
    // An interface of property 128 gets an alias of that property.
    std::string special = net::physical("Spare", 5, 3, 1, "10.0.5.1");
    special.replace(special.find("<property>0</property>"), 22, "<property>128</property>");
    ASSERT_EQ(update("Spare", special), 0) << messages();
    EXPECT_EQ(count(alias + "[property=128]"), 1);
}

// "Allow DNS-Forwarding" is rebuilt from the marked interfaces that keep an
// alias in a forwarding zone.
TEST_F(InterfaceUpdateTest, DnsForwardingPolicyFollowsTheInterfacesRoles) {
    auto marked = [](std::string xml) {
        return xml.insert(xml.find("</property>") + 11, "<dns-forwarding>1</dns-forwarding>");
    };
    open(routing::body(marked(net::physical("Trusted", 1, 1, 1, "10.0.1.1")) +
                           marked(net::physical("Optional", 3, 3, 1, "10.0.3.1")) +
                           net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal),
                       policy_fixture::alias_any("Trusted", "Trusted") + policy_fixture::alias_any("Optional", "Optional")),
         net::kNetworkSystem);
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/system-parameters/dns-forwarding",
                                    "<dns-forwarding><enabled>1</enabled></dns-forwarding>"),
              0)
        << messages();
    // The interfaces the policy lets query the appliance, as its read shows them.
    auto from = [this] {
        std::string policy = compact(read("/profile/abs-policy-list/abs-policy[name='Allow DNS-Forwarding']"));
        size_t start = policy.find("<abs-from-alias-member-list>"), end = policy.find("</abs-from-alias-member-list>");
        return start == std::string::npos || end == std::string::npos ? std::string("<none>")
                                                                      : policy.substr(start, end - start);
    };
    ASSERT_EQ(update("Optional", marked(net::physical("Optional", 3, 5, 1, "10.0.3.1"))), 0) << messages();
    EXPECT_NE(from().find("<alias-name>Trusted</alias-name>"), std::string::npos) << from();
    EXPECT_EQ(from().find("<alias-name>Optional</alias-name>"), std::string::npos) << from();
    ASSERT_EQ(update("Optional", marked(net::physical("Optional", 3, 3, 1, "10.0.3.1"))), 0) << messages();
    EXPECT_NE(from().find("<alias-name>Trusted</alias-name>"), std::string::npos) << from();
    EXPECT_NE(from().find("<alias-name>Optional</alias-name>"), std::string::npos) << from();
}

// The PPPoE password is stored enciphered and never shown in a message; a
// password the cipher cannot take refuses the update without a trace.
TEST_F(InterfaceUpdateTest, SecretsAreStoredEncipheredAndNeverShown) {
    cipher_scope cipher;
    open_standard();
    const std::string password = at("External") + "/if-item-list/item/physical-if/external-if/pppoe-client/password";
    ASSERT_EQ(update("External", net::physical("External", 0, 2, 1, "203.0.113.2", pppoe("pppoe-s3cret"))), 0)
        << messages();
    EXPECT_EQ(take(_mgmtapi_get_direct(0, (password + "/text()").c_str())), enciphered("pppoe-s3cret"));
    EXPECT_EQ(count(at("External") + "/if-item-list/item/physical-if[ip='0.0.0.0']"), 1) << "a PPPoE port takes its address";
    EXPECT_REFUSED_WITHOUT_TRACE(
        update("External", net::physical("External", 0, 2, 1, "203.0.113.2", pppoe("refused-s3cret"))));
    std::string all = messages();
    EXPECT_NE(all.find("Failed to encrypt password"), std::string::npos) << all;
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
}

// Refusals come before anything is written: document and change log stay.
TEST_F(InterfaceUpdateTest, RefusalsLeaveNoTrace) {
    struct refusal {
        const char *label;
        std::string body, system, name, fragment, message;
        std::string not_message = "";  // a later refusal that must not show
    };
    std::string cluster_on_external = kCluster;
    cluster_on_external.replace(cluster_on_external.find("<mgmt-if-num>1<"), 15, "<mgmt-if-num>0<");
    const std::vector<refusal> refusals = {
        {"the cluster's management interface", "", kCluster, "Trusted",
         net::physical("Trusted", 1, 1, 0, "10.0.1.1"), "cluster management interface"},
        {"an IKE endpoint disabled", kIkeEndpoint, "", "External",
         net::physical("External", 0, 2, 0, "203.0.113.2", net::kStaticExternal),
         "Interface 'External' is in use as a BOVPN gateway or virtual interface."},
        {"an IKE endpoint leaving external", kIkeEndpoint, "", "External",
         net::physical("External", 0, 1, 1, "10.0.5.1"), "Interface 'External' is in use as a bovpn-gateway endpoint."},
        {"only the first refusal in order", kIkeEndpoint, cluster_on_external, "External",
         net::physical("External", 0, 2, 0, "203.0.113.2", net::kStaticExternal),
         "Interface 'External' is in use as a BOVPN gateway or virtual interface.", "cluster management interface"},
        {"a second external interface in drop-in mode", "", kTransparentMode, "Optional",
         net::physical("Optional", 3, 2, 1, "203.0.113.3", net::kStaticExternal), "at most one external interface"},
        {"a VLAN made external in drop-in mode", "", kTransparentMode, "Vlan10",
         vlan("Vlan10", 2, net::kStaticExternal), "at most one external interface"},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.label);
        open_standard(r.body, r.system);
        EXPECT_REFUSED_WITHOUT_TRACE(update(r.name, r.fragment));
        std::string all = messages();
        // The caller reads reasons, never the name of an internal step.
        EXPECT_FALSE(std::regex_search(all, std::regex("[a-z0-9]+_[a-z0-9_]+"))) << all;
        EXPECT_NE(all.find(r.message), std::string::npos) << all;
        if (!r.not_message.empty()) {
            EXPECT_EQ(all.find(r.not_message), std::string::npos) << all;
        }
        mgmtapi_close(0);
    }
}

// The access points bridged to an interface take its role when it swaps
// between trusted and optional.
TEST_F(InterfaceUpdateTest, BridgedAccessPointsFollowTrustedOptionalSwaps) {
    open_standard();
    for (const std::string &fragment : {wireless("QV-Wireless-Access-Point1", 1, 1, "Trusted"),
                                        wireless("QV-Wireless-Access-Point2", 1, 1, "Br")})
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile/interface-list", fragment.c_str(), -1), 0) << messages();
    const std::string ap1 = at("QV-Wireless-Access-Point1") + "/if-item-list/item/wireless-if";
    const std::string ap2 = at("QV-Wireless-Access-Point2") + "/if-item-list/item/wireless-if";
    ASSERT_EQ(update("Trusted", net::physical("Trusted", 1, 3, 1, "10.0.1.1")), 0) << messages();
    EXPECT_EQ(count(ap1 + "[if-property=3]"), 1);
    EXPECT_EQ(count(ap2 + "[if-property=1]"), 1);
    ASSERT_EQ(update("Br", bridge("Br", 3)), 0) << messages();
    EXPECT_EQ(count(ap2 + "[if-property=3]"), 1);
    // A move to another role leaves them as they are.
    ASSERT_EQ(update("Trusted", net::physical("Trusted", 1, 8, 1, "10.0.1.1")), 0) << messages();
    EXPECT_EQ(count(ap1 + "[if-property=3]"), 1);
}

// In drop-in mode without its IPv4 gateway there is no binding to move:
// enabling, disabling or moving a port to or from the external role is
// stored, with the missing gateway said.
TEST_F(InterfaceUpdateTest, DropInModeWithoutItsGatewayStillStoresTheChange) {
    struct row {
        const char *what, *name;
        std::string fragment, stored;
    } rows[] = {
        {"disabled", "Trusted", net::physical("Trusted", 1, 1, 0, "10.0.1.1"), "[name='Trusted']//enabled[.=0]"},
        {"leaving external", "External", net::physical("External", 0, 1, 1, "10.0.5.1"),
         "[name='External']//if-property[.=1]"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_standard("", kTransparentMode);
        EXPECT_EQ(update(r.name, r.fragment), 0) << messages();
        EXPECT_EQ(count("/profile/interface-list/interface" + r.stored), 1);
        EXPECT_NE(messages().find("Fail to get system gateway in transparent mode."), std::string::npos) << messages();
        mgmtapi_close(0);
    }
}

// In drop-in mode each static MAC binding of a port is bound to that port.
TEST_F(InterfaceUpdateTest, DropInModeBindsThePortsStaticAddresses) {
    open_standard("", "<transparent-mode><system-ip>10.0.1.2</system-ip><system-netmask>255.255.255.0</system-netmask>"
                      "<system-gateway>10.0.1.254</system-gateway><drop-in-mode>1</drop-in-mode></transparent-mode>");
    const std::string binds =
        "<static-mac-ip-binds><static-mac-ip-bind-list><static-mac-ip-bind><ip>10.0.1.50</ip>"
        "<mac-address>00:11:22:33:44:55</mac-address></static-mac-ip-bind></static-mac-ip-bind-list></static-mac-ip-binds>";
    ASSERT_EQ(update("Trusted", net::physical("Trusted", 1, 1, 1, "10.0.1.1", binds)), 0) << messages();
    EXPECT_EQ(count("/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip='10.0.1.50' and if-num=1 and "
                    "if-dev-name='eth1']"),
              1);
}

// A bridge that an SSL VPN object bridges to gets the tunnel device once.
TEST_F(InterfaceUpdateTest, BridgeOfAnSslVpnGetsTheTunnelDeviceOnce) {
    open_standard("<sslvpn-list><sslvpn><name>Tunnel</name><bridge-to-if-name>Br</bridge-to-if-name></sslvpn></sslvpn-list>");
    const std::string tunnel = at("Br") + "/if-item-list/item/bridge-if/member-list/member[if-num=0 and if-dev-name='sslvpn0']";
    ASSERT_EQ(update("Br", bridge("Br", 1)), 0) << messages();
    EXPECT_EQ(count(tunnel), 1);
    EXPECT_EQ(count(at("Br") + "/if-item-list/item/bridge-if/member-list/member[if-dev-name='eth5']"), 1);
    ASSERT_EQ(update("Br", bridge("Br", 3)), 0) << messages();
    EXPECT_EQ(count(tunnel), 1);
}

// The cluster watches the devices of enabled interfaces outside role 4.
TEST_F(InterfaceUpdateTest, ClusterMonitorsFollowEnabledStateAndRole) {
    open_standard("", kCluster);
    const std::string devices = "/profile/system-parameters/cluster/monitor-dev-list/monitor-dev";
    ASSERT_EQ(update("Optional", net::physical("Optional", 3, 3, 0, "10.0.3.1")), 0) << messages();
    EXPECT_EQ(count(devices + "[.='eth3']"), 0);
    ASSERT_EQ(update("Optional", net::physical("Optional", 3, 3, 1, "10.0.3.1")), 0) << messages();
    EXPECT_EQ(count(devices + "[.='eth3']"), 1);
    ASSERT_EQ(update("Optional", net::physical("Optional", 3, 4, 1, "10.0.3.1")), 0) << messages();
    EXPECT_EQ(count(devices + "[.='eth3']"), 0);
    // A link aggregation interface's old members come back, its new ones go.
    ASSERT_EQ(update("Bond", net::aggregated("Bond", 1, "bond0", "<member><if-dev-name>eth3</if-dev-name></member>")), 0)
        << messages();
    EXPECT_EQ(count(devices + "[.='eth8']"), 1);
    EXPECT_EQ(count(devices + "[.='eth3']"), 0);
}

// A port stored without its enabled flag was not watched: enabling it adds
// its device.
TEST_F(InterfaceUpdateTest, ClusterWatchesAPortStoredWithoutEnabledOnceEnabled) {
    std::string stored = net::physical("Spare", 5, 3, 1, "10.0.5.1");
    stored.erase(stored.find("<enabled>1</enabled>"), std::string("<enabled>1</enabled>").size());
    open_network(net::physical("Trusted", 1, 1, 1, "10.0.1.1") +
                     net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) + stored,
                 "", kCluster);
    ASSERT_EQ(update("Spare", net::physical("Spare", 5, 3, 1, "10.0.5.1")), 0) << messages();
    EXPECT_EQ(count("/profile/system-parameters/cluster/monitor-dev-list/monitor-dev[.='eth5']"), 1);
}

// The address family of an external MAP-E port is the dual stack one unless
// it is given.
TEST_F(InterfaceUpdateTest, ItemsNormalizeGivesExternalMapePortsTheDualStack) {
    open_standard();
    struct row {
        int role;
        int external_type;
        bool has_family;
        int expected_family;  // -1: stays absent
    };
    const row rows[] = {{2, 4, false, 1}, {2, 4, true, 0}, {1, 4, false, -1}, {2, 2, false, -1}, {2, -1, false, -1}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "role " << r.role << " type " << r.external_type);
        std::string extra = r.external_type < 0 ? ""
                                                : "<external-if><external-type>" + std::to_string(r.external_type) +
                                                      "</external-type><ddns>0</ddns></external-if>";
        std::string fragment = net::physical("Port", 0, r.role, 1, "0.0.0.0", extra);
        if (r.has_family)
            fragment.replace(fragment.find("<ip>"), 0, "<ip-node-type>IP4_ONLY</ip-node-type>");
        kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
        ASSERT_EQ(interface.decode(fragment), 0);
        hooks::interface_items_normalize(interface.get());
        auto *item = kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList).front();
        const Physical_If_Type &physical = item->choice.u.physical_if;
        if (r.expected_family < 0) {
            EXPECT_FALSE(physical.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE);
        } else {
            EXPECT_TRUE(physical.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE);
            EXPECT_EQ(physical.ip_node_type, r.expected_family);
        }
    }
}

// A nested update of the interface being updated stores it without a
// cascade of its own: the drop-in gateway's unbinding writes the interface
// back through the public update while its update runs.
int interface_updates = 0;
int counted_update(int session, const char *xpath, const char *xml) {
    ++interface_updates;
    return hooks::interface_update_cb(session, xpath, xml);
}
int rewrite_trusted_on_unbind(int session, const char *) {
    // Enabled again: its own cascade would unbind the gateway once more.
    return mgmtapi_update(session, at("Trusted").c_str(), net::physical("Trusted", 1, 1, 1, "10.0.1.1").c_str());
}

TEST_F(InterfaceUpdateTest, ANestedUpdateOfTheSameInterfaceRunsNoSecondCascade) {
    const abs_object_ops objects[] = {{"/profile/interface-list", nullptr, nullptr, nullptr, counted_update, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const section_hook_ops hooks[] = {
        {"/profile/system-parameters/static-bind-ip-list", nullptr, nullptr, rewrite_trusted_on_unbind, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr}};
    open_standard("",
                  "<transparent-mode><system-ip>10.0.1.2</system-ip><system-netmask>255.255.255.0</system-netmask>"
                  "<system-gateway>10.0.1.254</system-gateway><drop-in-mode>1</drop-in-mode></transparent-mode>");
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/system-parameters/static-bind-ip-list",
                                    "<static-bind-ip-list><static-bind-ip><ip>10.0.1.254</ip><if-num>1</if-num>"
                                    "<if-dev-name>eth1</if-dev-name></static-bind-ip></static-bind-ip-list>"),
              0)
        << messages();
    dispatch_tables_override(objects, hooks);
    interface_updates = 0;
    ASSERT_EQ(update("Trusted", net::physical("Trusted", 1, 1, 0, "10.0.1.1")), 0) << messages();
    EXPECT_EQ(interface_updates, 2);
    // The gateway's binding was taken once and is bound again to the external port.
    EXPECT_EQ(count("/profile/system-parameters/static-bind-ip-list/static-bind-ip"), 1);
    EXPECT_EQ(count("/profile/system-parameters/static-bind-ip-list/static-bind-ip[ip='10.0.1.254' and if-dev-name='eth0']"),
              1);
    // The nested write came last and is stored as it asked, normalised.
    EXPECT_EQ(count(at("Trusted") + "/if-item-list/item/physical-if[enabled=1 and ip='10.0.1.1' and intra-inspection=0]"),
              1);
    dispatch_tables_override(nullptr, nullptr);
}

}  // namespace

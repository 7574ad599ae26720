// Branch-office gateways: one abstract gateway stored as an IKE action,
// endpoints, address groups for the peers, the group of the endpoints and,
// route-based, a virtual interface; read back, updated and removed whole.
#include "mgmtapi/objects/vpn/bovpn_gateway.h"

#include "abs_fixture.h"
#include "bovpn_fixture.h"
#include "cipher_fixture.h"

namespace {

const char *const kList = "/profile/abs-ike-policy-group-list";

std::string action(const std::string &name, int encryption = 7) { return bovpn::ike_action(name, encryption); }

// An endpoint as a caller gives it; its name and action are the gateway's.
std::string endpoint(const std::string &peer, const std::string &extra = "", int version = 1) {
    return "<ike-policy><name>x</name><version>" + std::to_string(version) + "</version><peer-addr>" + peer +
           "</peer-addr><ike-action>x</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>" + peer +
           "</ip-addr></peer-auth><local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>"
           "<local-if>Any-External</local-if></local-cert>" + extra +
           "<keep-alive-interval>10</keep-alive-interval><keep-alive-max>2</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type>"
           "<auto-start>1</auto-start></ike-policy>";
}

std::string gateway(const std::string &name, const std::string &endpoints, const std::string &psk = "gw-secret",
                    const std::string &ike_action = "", const std::string &extra = "") {
    return "<abs-ike-policy-group><name>" + name + "</name><description>office</description><auth-method>1</auth-method>" +
           (psk.empty() ? "" : "<psk>" + psk + "</psk>") + extra +
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><auto-start>1</auto-start>"
           "<ike-policy-list>" + endpoints + "</ike-policy-list>" +
           (ike_action.empty() ? action(name + "-P1") : ike_action) + "</abs-ike-policy-group>";
}

// The endpoint with a remote ID of a domain name in place of its address.
std::string by_domain(const std::string &endpoint, const std::string &peer, const std::string &domain) {
    std::string out = endpoint;
    const std::string id = "<peer-auth-mask>1</peer-auth-mask><ip-addr>" + peer + "</ip-addr>";
    out.replace(out.find(id), id.size(), "<peer-auth-mask>2</peer-auth-mask><domain-name>" + domain + "</domain-name>");
    return out;
}

const std::string kTwoEndpoints = endpoint("203.0.113.7") + endpoint("203.0.113.8");

class BovpnGatewayTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open_with("<interface-list/>");
    }
    // The configuration of every test with the given interface list.
    void open_with(const std::string &interfaces, const std::string &system = "") {
        open("<alias-list/>" + interfaces + "<address-group-list/><ike-action-list/><ike-policy-list/><ike-policy-group-list/><vpn-route/>",
             system + "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
             "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
             "<algorithm>0</algorithm></multi-wan><monitord/><route/>");
    }
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    std::string item(const std::string &name) {
        return std::string(kList) + "/abs-ike-policy-group[name='" + name + "']";
    }
    int remove(const std::string &name) { return mgmtapi_delete(0, item(name).c_str()); }
    int policies(const std::string &condition = "") { return count("/profile/ike-policy-list/ike-policy" + condition); }
    int groups(const std::string &name) {
        return count("/profile/address-group-list/address-group[name='" + name + "']");
    }
    std::string initial_;
};

// A whole configuration replaces the root in one piece: a gateway in it is
// not stored as given (key in clear, no concrete objects); at its parent it
// goes to its row.
TEST_F(BovpnGatewayTest, AGatewayInAWholeConfigurationIsRefusedAndAtItsParentBuilt) {
    cipher_scope cipher;
    const std::string before = get("/profile");
    const std::string section = "<abs-ike-policy-group-list>" + gateway("gw1", kTwoEndpoints, "Sekr1tPw42") +
                                "</abs-ike-policy-group-list>";
    std::string whole = take(_mgmtapi_get(0, "/profile"));
    whole.insert(whole.rfind("</profile>"), section);
    setenv("SKIP_VALIDATION", "1", 1);  // the test's configuration is not a whole appliance's
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile", whole.c_str()));
    unsetenv("SKIP_VALIDATION");
    EXPECT_NE(messages().find("/profile/abs-ike-policy-group-list"), std::string::npos) << messages();
    EXPECT_EQ(get("/profile"), before);
    EXPECT_EQ(change_log().find("Sekr1tPw42"), std::string::npos);

    ASSERT_EQ(mgmtapi_add(0, "/profile", section.c_str(), -1), 0) << messages();
    EXPECT_EQ(policies("/local-cert[psk='" + enciphered("Sekr1tPw42") + "']"), 2);
    EXPECT_EQ(saved().find("Sekr1tPw42"), std::string::npos);
    EXPECT_EQ(change_log().find("Sekr1tPw42"), std::string::npos);
}

// A concrete endpoint written without its gateway keeps no key in clear.
TEST_F(BovpnGatewayTest, AConcreteEndpointStoresItsKeyEnciphered) {
    cipher_scope cipher;
    setenv("SKIP_VALIDATION", "1", 1);  // the net is the write pipeline's, not a validator's
    std::string item = endpoint("203.0.113.9");
    item.replace(item.find("<local-id-type>"), 0, "<psk>Sekr1tPw42</psk>");
    ASSERT_EQ(mgmtapi_add(0, "/profile/ike-policy-list", item.c_str(), -1), 0) << messages();
    EXPECT_EQ(policies("/local-cert[psk='" + enciphered("Sekr1tPw42") + "']"), 1);
    EXPECT_EQ(saved().find("Sekr1tPw42"), std::string::npos);
    EXPECT_EQ(change_log().find("Sekr1tPw42"), std::string::npos);
    unsetenv("SKIP_VALIDATION");
}

// A secret the cipher cannot take refuses the write whole, by any road, and
// is never shown.
TEST_F(BovpnGatewayTest, AKeyTheCipherRefusesFailsEveryRoadWithoutATrace) {
    cipher_scope cipher;
    std::string item = endpoint("203.0.113.9");
    item.replace(item.find("<local-id-type>"), 0, "<psk>refused-key</psk>");
    const std::string before = get("/profile");
    for (int direct : {0, 1}) {
        SCOPED_TRACE(direct);
        mgmtapi_free_errs(0);
        setenv("SKIP_VALIDATION", "1", 1);
        const int result = direct ? mgmtapi_add_direct(0, "/profile/ike-policy-list", item.c_str(), -1)
                                  : mgmtapi_add(0, "/profile/ike-policy-list", item.c_str(), -1);
        unsetenv("SKIP_VALIDATION");
        EXPECT_EQ(result, -1);
        EXPECT_NE(messages().find("encrypt password failed: the secret at "
                                  "/profile/ike-policy-list/ike-policy/local-cert/psk"),
                  std::string::npos)
            << messages();
        EXPECT_EQ(messages().find("refused-key"), std::string::npos);
        EXPECT_EQ(get("/profile"), before);
    }
}

TEST_F(BovpnGatewayTest, TwoEndpointsAreStoredReadBackAndRemovedWithEveryDerivedObject) {
    cipher_scope cipher;
    std::string initial = saved();
    ASSERT_EQ(add(gateway("gw1", kTwoEndpoints)), 0) << messages();

    EXPECT_EQ(count("/profile/ike-action-list/ike-action[name='gw1-P1']/ike-transform/member[auth-method=1]"), 1);
    EXPECT_EQ(policies("[name='gw1' and ike-action='gw1-P1' and peer-addr='203.0.113.7' and keep-alive-interval=30]"), 1);
    EXPECT_EQ(policies("[name='gw1*1' and peer-addr='203.0.113.8' and enabled=1]"), 1);
    EXPECT_EQ(policies("/local-cert[psk='" + enciphered("gw-secret") + "' and psk-hex=0]"), 2);
    EXPECT_EQ(groups("203.0.113.7"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='203.0.113.8' and property=16]"
                    "/addr-group-member/member[type=1 and host-ip-addr='203.0.113.8']"),
              1);
    const std::string group = "/profile/ike-policy-group-list/ike-policy-group[name='gw1' and description='office']";
    EXPECT_EQ(count(group + "/member-list/member[1][ike-policy='gw1']"), 1);
    EXPECT_EQ(count(group + "/member-list/member[2][ike-policy='gw1*1']"), 1);
    EXPECT_EQ(saved().find("gw-secret"), std::string::npos) << "the key is stored in clear";
    EXPECT_EQ(messages().find("gw-secret"), std::string::npos);

    std::string read_back = read(item("gw1").c_str());
    EXPECT_NE(read_back.find("<psk>gw-secret</psk>"), std::string::npos) << read_back;
    EXPECT_NE(read_back.find("<name>gw1*1</name>"), std::string::npos);
    EXPECT_NE(read_back.find("<name>gw1-P1</name>"), std::string::npos);
    EXPECT_NE(read_back.find("<keep-alive-interval>30</keep-alive-interval>"), std::string::npos);
    std::string whole = read(kList);
    EXPECT_EQ(whole.rfind("<abs-ike-policy-group-list>", 0), 0u) << whole;
    EXPECT_NE(whole.find("<psk>gw-secret</psk>"), std::string::npos);

    ASSERT_EQ(remove("gw1"), 0) << messages();
    EXPECT_EQ(saved(), initial);
}

TEST_F(BovpnGatewayTest, UpdateFromTheReadReplacesTheGatewayAndKeepsItsKeys) {
    cipher_scope cipher;
    ASSERT_EQ(add(gateway("gw1", kTwoEndpoints)), 0) << messages();
    std::string read_back = read(item("gw1").c_str());
    std::string stored = saved();
    ASSERT_EQ(mgmtapi_update(0, item("gw1").c_str(), read_back.c_str()), 0) << messages();
    EXPECT_EQ(saved(), stored);

    // A third endpoint with another peer and a new key.
    ASSERT_EQ(mgmtapi_update(0, item("gw1").c_str(),
                             gateway("gw1", kTwoEndpoints + endpoint("203.0.113.9"), "new-secret").c_str()),
              0)
        << messages();
    EXPECT_EQ(policies("[name='gw1*2' and peer-addr='203.0.113.9']"), 1);
    EXPECT_EQ(policies("/local-cert[psk='" + enciphered("new-secret") + "']"), 3);
    EXPECT_EQ(groups("203.0.113.9"), 1);
    EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group[name='gw1']/member-list/member"), 3);
    EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group"), 1);
}

TEST_F(BovpnGatewayTest, RefusedUpdateLeavesDocumentAndChangeLog) {
    cipher_scope cipher;
    ASSERT_EQ(add(gateway("gw1", kTwoEndpoints)), 0) << messages();
    // The new key cannot be enciphered after the old gateway was removed.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, item("gw1").c_str(), gateway("gw1", kTwoEndpoints, "refused-key").c_str()));
    EXPECT_EQ(messages().find("refused-key"), std::string::npos);
    // A nested write refused half-way.
    refuse_writes_into("ike-policy-group-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, item("gw1").c_str(), gateway("gw1", kTwoEndpoints).c_str()));
}

TEST_F(BovpnGatewayTest, GatewayWithoutEndpointsLeavesNothingBehind) {
    cipher_scope cipher;
    EXPECT_REFUSED_WITHOUT_TRACE(add(gateway("gw1", "")));
    EXPECT_NE(messages().find("Gateway gw1 has no endpoint."), std::string::npos);
}

TEST_F(BovpnGatewayTest, PeerGroupThatCannotGoStaysAndTheGatewayIsRemoved) {
    cipher_scope cipher;
    ASSERT_EQ(add(gateway("gw1", endpoint("203.0.113.7"))), 0) << messages();
    refuse_writes_into("address-group-list");
    ASSERT_EQ(remove("gw1"), 0) << messages();
    EXPECT_NE(messages().find("Failed to remove address-group."), std::string::npos);
    EXPECT_EQ(groups("203.0.113.7"), 1);
    EXPECT_EQ(policies(), 0);
}

TEST_F(BovpnGatewayTest, SharedPeerGroupStaysUntilItsLastGatewayGoes) {
    cipher_scope cipher;
    ASSERT_EQ(add(gateway("gw1", endpoint("203.0.113.7"))), 0) << messages();
    // Another remote ID: one peer address, two gateways.
    ASSERT_EQ(add(gateway("gw2", by_domain(endpoint("203.0.113.7"), "203.0.113.7", "gw2.example.net"))), 0) << messages();
    EXPECT_EQ(groups("203.0.113.7"), 1);
    ASSERT_EQ(remove("gw1"), 0) << messages();
    EXPECT_EQ(groups("203.0.113.7"), 1);
    ASSERT_EQ(remove("gw2"), 0) << messages();
    EXPECT_EQ(groups("203.0.113.7"), 0);
}

TEST_F(BovpnGatewayTest, DifferentEndpointKeysReadBackWithoutAGatewayKey) {
    cipher_scope cipher;
    auto keyed = [](const char *peer, const char *key) {
        return endpoint(peer).replace(endpoint(peer).find("<local-id-type>"), 0, std::string("<psk>") + key + "</psk>");
    };
    ASSERT_EQ(add(gateway("gw1", keyed("203.0.113.7", "k-one") + keyed("203.0.113.8", "k-two"), "")), 0) << messages();
    EXPECT_EQ(policies("[name='gw1']/local-cert[psk='" + enciphered("k-one") + "']"), 1);
    EXPECT_EQ(policies("[name='gw1*1']/local-cert[psk='" + enciphered("k-two") + "']"), 1);
    std::string read_back = read(item("gw1").c_str());
    EXPECT_NE(read_back.find("<psk></psk>"), std::string::npos) << read_back;
    std::string stored = saved();
    ASSERT_EQ(mgmtapi_update(0, item("gw1").c_str(), read_back.c_str()), 0) << messages();
    EXPECT_EQ(saved(), stored) << "the endpoints' keys changed on the way back";
}

TEST_F(BovpnGatewayTest, ModemCopiesFollowTheEndpoints) {
    mgmtapi_close(0);
    // Fail-over needs the modem enabled.
    open_with("<interface-list><interface><name>Modem</name></interface></interface-list>",
              "<modem><debug>0</debug><enabled>1</enabled><baud-rate>115200</baud-rate><retry-count>3</retry-count>"
              "<speaker-volume>1</speaker-volume><dial-timeout>120</dial-timeout><idle-timeout>0</idle-timeout>"
              "<mtu>1500</mtu><primary-dial>*99#</primary-dial><manual-dns>0</manual-dns>"
              "<primary-dns>0.0.0.0</primary-dns><secondary-dns>0.0.0.0</secondary-dns></modem>");
    cipher_scope cipher;
    ASSERT_EQ(add(gateway("gw1", kTwoEndpoints, "gw-secret", "", "<modem>1</modem>")), 0) << messages();
    const std::string members = "/profile/ike-policy-group-list/ike-policy-group[name='gw1']/member-list/member";
    EXPECT_EQ(count(members), 4);
    EXPECT_EQ(count(members + "[3][ike-policy='gw1*2']"), 1);
    EXPECT_EQ(policies("[name='gw1*3']/local-cert[local-if='Modem' and local-modem=1]"), 1);
    EXPECT_EQ(read(item("gw1").c_str()).find("<modem>1</modem>") != std::string::npos, true);
    ASSERT_EQ(remove("gw1"), 0) << messages();
    EXPECT_EQ(policies(), 0);
}

TEST_F(BovpnGatewayTest, LongNamesAreCutForTheEndpoints) {
    cipher_scope cipher;
    const std::string name(63, 'g');
    ASSERT_EQ(add(gateway(name, kTwoEndpoints, "gw-secret", action("P1"))), 0) << messages();
    EXPECT_EQ(policies("[name='" + name.substr(0, 61) + "*1']"), 1);
}

TEST_F(BovpnGatewayTest, SharedActionNameGivesTheGatewayItsOwnCopy) {
    cipher_scope cipher;
    ASSERT_EQ(add(gateway("gw1", endpoint("203.0.113.7"), "gw-secret", action("ike2_shared_action"))), 0) << messages();
    EXPECT_EQ(count("/profile/ike-action-list/ike-action[name='gw1_bo' and description='Created by management API']"), 1);
    EXPECT_EQ(policies("[name='gw1' and ike-action='gw1_bo']"), 1);
    EXPECT_EQ(count("/profile/ike-action-list/ike-action[name='ike2_shared_action']"), 0);
}

// A stored tunnel of gateway gw1, version 1 and enabled, without forward
// secrecy.
const std::string kTunnel =
    "<abs-ipsec-action-list><abs-ipsec-action><name>t1</name><enabled>1</enabled><ike-policy>gw1</ike-policy>"
    "<ipsec-action>t1</ipsec-action><local-remote-pair-list><local-remote-pair><local-addr><type>Host IP</type>"
    "<value>10.0.0.1</value></local-addr><direction>bi-directional</direction><remote-addr><type>Host IP</type><value>10.1.0.1</value>"
    "</remote-addr><one-to-one-nat-enabled>false</one-to-one-nat-enabled><dnat-enabled>false</dnat-enabled>"
    "</local-remote-pair></local-remote-pair-list><allow-all-traffic>0</allow-all-traffic><abs-tunnel><name>t1</name>"
    "<version>1</version><enabled>1</enabled></abs-tunnel></abs-ipsec-action></abs-ipsec-action-list>"
    "<ipsec-action-list><ipsec-action><name>t1</name><pfs>0</pfs><version>1</version><enabled>1</enabled>"
    "</ipsec-action></ipsec-action-list>";

TEST_F(BovpnGatewayTest, TunnelsFollowTheGatewaysSwitchVersionAndAlgorithm) {
    cipher_scope cipher;
    const size_t split = kTunnel.find("<ipsec-action-list>");
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile", kTunnel.substr(0, split).c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile", kTunnel.substr(split).c_str(), -1), 0) << messages();
    ASSERT_EQ(add(gateway("gw1", endpoint("203.0.113.7", "", 2), "gw-secret", action("P1", 65001), "<enabled>0</enabled>")), 0)
        << messages();
    EXPECT_EQ(count("/profile/abs-ipsec-action-list/abs-ipsec-action[name='t1' and enabled=0]"), 1);
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action[name='t1' and enabled=0 and version=2 and pfs=1]"), 1);
}

TEST_F(BovpnGatewayTest, StoredOwnCopyOfTheSharedActionIsReused) {
    cipher_scope cipher;
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/ike-action-list", action("gw1_bo", 5).c_str(), -1), 0) << messages();
    ASSERT_EQ(add(gateway("gw1", endpoint("203.0.113.7"), "gw-secret", action("ike2_shared_action"))), 0) << messages();
    EXPECT_EQ(count("/profile/ike-action-list/ike-action[name='gw1_bo']"), 1);
    EXPECT_EQ(count("/profile/ike-action-list/ike-action[name='gw1_bo']/ike-transform/member[encryp-algm=5]"), 1);
    EXPECT_EQ(policies("[name='gw1' and ike-action='gw1_bo']"), 1);
}

TEST_F(BovpnGatewayTest, DeleteOfTheListRemovesEveryGateway) {
    cipher_scope cipher;
    std::string initial = saved();
    ASSERT_EQ(add("<abs-ike-policy-group-list>" + gateway("gw1", kTwoEndpoints) +
                  gateway("gw2", endpoint("203.0.113.9"), "other", action("P2")) + "</abs-ike-policy-group-list>"),
              0)
        << messages();
    EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group"), 2);
    std::string whole = read(kList);
    EXPECT_NE(whole.find("<psk>other</psk>"), std::string::npos) << whole;
    ASSERT_EQ(mgmtapi_delete(0, kList), 0) << messages();
    EXPECT_EQ(policies(), 0);
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 0);
    EXPECT_EQ(count("/profile/ike-action-list/ike-action"), 0);
    EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group"), 0);
}

TEST_F(BovpnGatewayTest, DynamicIkev2PeerUsesTheSharedActionAndNoPeerGroup) {
    cipher_scope cipher;
    // A dynamic peer is known by a domain name.
    ASSERT_EQ(add(gateway("gw1", by_domain(endpoint("Any", "", 2), "Any", "peer.example.net"))), 0) << messages();
    EXPECT_EQ(policies("[name='gw1' and ike-action='ike2_shared_action']"), 1);
    EXPECT_EQ(count("/profile/ike-action-list/ike-action[name='ike2_shared_action']"), 1);
    EXPECT_EQ(policies("[name='QV Default IKEv2 Gateway']"), 1);
    EXPECT_EQ(groups("Any"), 0);
    EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group[name='gw1' and version=2]"), 1);
}

TEST_F(BovpnGatewayTest, RouteBasedGatewayKeepsItsInterfaceOverAnUpdateAndLosesItOnDelete) {
    cipher_scope cipher;
    // A route-based gateway's endpoints name an interface that exists.
    mgmtapi_close(0);
    open_with("<interface-list><interface><name>External</name><property>0</property><if-item-list><item>"
              "<item-type>1</item-type><physical-if><if-num>0</if-num><if-dev-name>eth0</if-dev-name>"
              "<if-property>2</if-property><enabled>1</enabled><ip>198.51.100.1</ip><netmask>255.255.255.0</netmask>"
              "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
              "<full-duplex>1</full-duplex></physical-if></item></if-item-list></interface></interface-list>");
    auto endpoint = [](const std::string &peer, const std::string &extra) {
        std::string out = ::endpoint(peer, extra);
        out.replace(out.find("Any-External"), 12, "External");
        return out;
    };
    const std::string vif = "<virtual-if><if-dev-name>bvpn</if-dev-name></virtual-if>";
    ASSERT_EQ(add(gateway("gw1", endpoint("203.0.113.7", vif) + endpoint("203.0.113.8", vif))), 0) << messages();
    EXPECT_EQ(policies("[virtual-if/if-dev-name='bvpn1']"), 2);
    const std::string interface = "/profile/interface-list/interface[name='gw1']/if-item-list/item[item-type=11]";
    EXPECT_EQ(count(interface), 1);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/vpn-route",
                                 "<vpn-route-entry><name>r1</name><dest-address>10.20.0.0</dest-address><mask>255.255.0.0</mask>"
                                 "<metric>1</metric><ike-policy-group>gw1</ike-policy-group></vpn-route-entry>",
                                 -1),
              0)
        << messages();
    std::string read_back = read(item("gw1").c_str());
    EXPECT_NE(read_back.find("<use-vif>1</use-vif>"), std::string::npos);
    ASSERT_EQ(mgmtapi_update(0, item("gw1").c_str(), read_back.c_str()), 0) << messages();
    EXPECT_EQ(count(interface), 1);
    EXPECT_EQ(count("/profile/vpn-route/vpn-route-entry[ike-policy-group='gw1']"), 1);
    EXPECT_EQ(policies("[virtual-if/if-dev-name='bvpn1']"), 2);
    // A second route-based gateway takes the next device.
    ASSERT_EQ(add(gateway("gw2", endpoint("203.0.113.9", vif), "gw-secret", action("P2"))), 0) << messages();
    EXPECT_EQ(policies("[name='gw2' and virtual-if/if-dev-name='bvpn2']"), 1);
    ASSERT_EQ(remove("gw1"), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name='gw1']"), 0);
    EXPECT_EQ(count("/profile/vpn-route/vpn-route-entry"), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='gw2']"), 1);
}

TEST_F(BovpnGatewayTest, ServicesAnswerAsTheirCallersExpect) {
    EXPECT_EQ(objects::address_group_exists(0, "2001:db8::1"), 1);
    ASSERT_EQ(objects::address_group_add_single(0, "2001:db8::1", 2, "2001:db8::1", 128), 0) << messages();
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='2001:db8::1' and property=128]"
                    "/addr-group-member/member[type=5 and host-ip6-addr='2001:db8::1']"),
              1);
    EXPECT_EQ(objects::address_group_exists(0, "2001:db8::1"), 0);
    EXPECT_EQ(objects::address_group_exists(0, nullptr), 1);
    EXPECT_EQ(objects::address_group_add_single(0, nullptr, 1, "10.0.0.1", 0), -1);
    EXPECT_EQ(objects::vpn_virtual_interface_add(0, nullptr, 0, 0), 0);
    ASSERT_EQ(objects::vpn_virtual_interface_add(0, "tls1", 0, 1), 0) << messages();
    ASSERT_EQ(objects::vpn_virtual_interface_add(0, "tls1", 0, 1), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name='tls1']/if-item-list/item[item-type=14 and ssl-client='tls1']"), 1);
}

}  // namespace

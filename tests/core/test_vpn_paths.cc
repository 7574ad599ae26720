// A branch-office gateway and its tunnels through their rows together: the
// tunnel takes the gateway's switch, IKE version and PFS rule; the allow
// policies follow the tunnels; removing both restores the configuration.
#include "bovpn_fixture.h"
#include "cipher_fixture.h"
#include "policy_fixture.h"

namespace {

// Rows are added at these list paths, but updated and deleted at one named element below them,
// which gateway_at and tunnel_at spell out.
const char *const kGateways = "/profile/abs-ike-policy-group-list";
const char *const kTunnels = "/profile/abs-ipsec-action-list";

using bovpn::ike_action;

// The peer address goes in twice, as the address to reach and as the identity to authenticate.
// Name and action are the same "x" in each endpoint, so a gateway's two endpoints differ by
// address alone.
std::string endpoint(const std::string &peer, int version) {
    return "<ike-policy><name>x</name><version>" + std::to_string(version) + "</version><peer-addr>" + peer +
           "</peer-addr><ike-action>x</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>" + peer +
           "</ip-addr></peer-auth><local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>"
           "<local-if>Any-External</local-if></local-cert><keep-alive-interval>10</keep-alive-interval>"
           "<keep-alive-max>2</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
           "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}

// The defaults describe the baseline gateway. An update sends the complete row, so a test sets the
// fields it is about and the others go out with their default values, version 1 included.
struct gateway_form {
    int version = 1;
    const char *enabled = "";  // "" leaves the switch out
    // The default must be an algorithm that leaves forward secrecy off, because the PFS test uses
    // this same baseline to show that a tunnel starts without it.
    int encryption = 7;
    // The last test searches a tunnel's read for the word "secret", so a default key without that
    // word would leave the search proving nothing.
    std::string psk = "gw-secret";
    std::string action = "GW-P1";
};

// Both endpoints take the form's version, so a gateway never mixes IKE versions. Values are
// spliced in unescaped and must already be valid XML text.
std::string gateway(const gateway_form &g) {
    // The first character decides: "" writes no element at all, while "0" writes an enabled
    // element holding 0. The pointer is dereferenced, so it must not be null.
    std::string enabled = *g.enabled ? std::string("<enabled>") + g.enabled + "</enabled>" : "";
    return "<abs-ike-policy-group><name>GW</name><description>office</description><auth-method>1</auth-method>"
           "<psk>" + g.psk + "</psk>" + enabled +
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled>"
           "<dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric><auto-start>1</auto-start>"
           "<ike-policy-list>" + endpoint("203.0.113.7", g.version) + endpoint("203.0.113.8", g.version) +
           "</ike-policy-list>" + ike_action(g.action, g.encryption) + "</abs-ike-policy-group>";
}

// The gateway GW and the proposal ESP-AES are referred to by name. The remote network is fixed, so
// the local host address is what makes one tunnel's route differ from another's. The row has no
// pfs element, so any pfs=1 found in a test was derived elsewhere.
std::string tunnel(const std::string &name, const char *local = "10.0.0.1") {
    return "<abs-ipsec-action><name>" + name + "</name><ike-policy>GW</ike-policy><local-remote-pair-list>"
           "<local-remote-pair><local-addr><type>Host IP</type><value>" + local + "</value></local-addr>"
           "<direction>bi-directional</direction><remote-addr><type>Network IP</type><value>10.1.0.0/16</value>"
           "</remote-addr><one-to-one-nat-enabled>false</one-to-one-nat-enabled><dnat-enabled>false</dnat-enabled>"
           "</local-remote-pair></local-remote-pair-list><allow-all-traffic>1</allow-all-traffic><abs-tunnel><name>" +
           name +
           "</name><ike-policy-group>GW</ike-policy-group><dh-group>14</dh-group>"
           "<ipsec-proposal><member>ESP-AES</member></ipsec-proposal></abs-tunnel></abs-ipsec-action>";
}

class VpnPathsTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        policy_fixture::lists l;
        // The lists start out empty apart from the proposal list, which holds the ESP-AES entry
        // that each tunnel names.
        l.other = "<interface-list/><ike-action-list/><ike-policy-list/><ike-policy-group-list/><vpn-route/>"
                  "<ipsec-action-list/><abs-ipsec-action-list/><ipsec-proposal-list><ipsec-proposal><name>ESP-AES</name>"
                  "<type>1</type><esp-transform><member><encryp-algm>12</encryp-algm><auth-algm>5</auth-algm></member>"
                  "</esp-transform></ipsec-proposal></ipsec-proposal-list>";
        open(policy_fixture::configuration(l),
             std::string(policy_fixture::auto_order_off()) +
                 "<multi-wan><tcp-sticky-timer>0</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer>"
                 "<others-sticky-timer>0</others-sticky-timer><failback-grace-period>0</failback-grace-period>"
                 "<algorithm>0</algorithm></multi-wan><monitord/><route/>");
    }
    static std::string gateway_at() { return std::string(kGateways) + "/abs-ike-policy-group[name='GW']"; }
    static std::string tunnel_at(const std::string &name) {
        return std::string(kTunnels) + "/abs-ipsec-action[name='" + name + "']";
    }
    int add_gateway(const gateway_form &g = {}) { return mgmtapi_add(0, kGateways, gateway(g).c_str(), -1); }
    int update_gateway(const gateway_form &g) { return mgmtapi_update(0, gateway_at().c_str(), gateway(g).c_str()); }
    // Each tunnel takes a route of its own: two tunnels cannot share one.
    int add_tunnel(const std::string &name, const char *local = "10.0.0.1") {
        return mgmtapi_add(0, kTunnels, tunnel(name, local).c_str(), -1);
    }
    int remove_tunnel(const std::string &name) { return mgmtapi_delete(0, tunnel_at(name).c_str()); }
    // This is the action derived from a tunnel row, not the row that tunnel_at finds. Tests look
    // at both to see that a change reached the two of them.
    std::string action_at(const std::string &name) {
        return "/profile/ipsec-action-list/ipsec-action[name='" + name + "']";
    }
};

TEST_F(VpnPathsTest, GatewayAndTunnelsAreAddedReadUpdatedAndRemovedToTheLastByte) {
    cipher_scope cipher;
    // Taken before the first add, so that the closing comparison covers whatever the gateway, the
    // tunnels and their policies left behind.
    const std::string before = saved();
    ASSERT_EQ(add_gateway(), 0) << messages();
    // Two members, one for each endpoint that gateway() writes.
    EXPECT_EQ(count("/profile/ike-policy-group-list/ike-policy-group[name='GW']/member-list/member"), 2);

    ASSERT_EQ(add_tunnel("T"), 0) << messages();
    // The first tunnel brings the allow policies, with its interface as member.
    for (const char *policy : {"BOVPN-Allow.in", "BOVPN-Allow.out"})
        EXPECT_EQ(count(std::string("/profile/abs-policy-list/abs-policy[name='") + policy + "']"), 1) << policy;
    // The prefix can match more than one alias, and T may be a member of several, hence at least
    // one rather than exactly one.
    EXPECT_GE(count("/profile/alias-list/alias[starts-with(name,'BOVPN-Allow')]/alias-member-list/"
                    "alias-member[interface='T']"),
              1);
    EXPECT_EQ(count("/profile/interface-list/interface[name='T']/if-item-list/item[ipsec-action='T']"), 1);
    ASSERT_EQ(add_tunnel("U", "10.0.0.2"), 0) << messages();
    // The second tunnel shares the policies of the first: the count stays at one in and one out
    // instead of growing to four.
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name,'BOVPN-Allow')]"), 2);

    const std::string read_back = read(tunnel_at("T").c_str());
    EXPECT_NE(read_back.find("<ike-policy>GW</ike-policy>"), std::string::npos) << read_back << messages();
    EXPECT_NE(read_back.find("<abs-tunnel>"), std::string::npos) << read_back;
    EXPECT_NE(read_back.find("<value>10.0.0.1</value>"), std::string::npos) << read_back;

    // The first tunnel changed keeps the first place in both lists.
    ASSERT_EQ(mgmtapi_update(0, tunnel_at("T").c_str(), tunnel("T", "10.0.0.9").c_str()), 0) << messages();
    // U is still in the lists here, which gives the check its force: an update that removed T and
    // appended it again would leave T at position 2.
    EXPECT_EQ(count(std::string(kTunnels) + "/abs-ipsec-action[1][name='T']"), 1);
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action[1][name='T']"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='T.1.tlc']/addr-group-member/"
                    "member[host-ip-addr='10.0.0.9']"),
              1);
    // The new address must replace the old one, not join it. From a member, ../../name climbs over
    // addr-group-member to the name of the address group.
    EXPECT_EQ(count("/profile/address-group-list/address-group/addr-group-member/member[host-ip-addr='10.0.0.1' "
                    "and ../../name='T.1.tlc']"),
              0);

    // T goes while U remains, so T's own objects must disappear but the shared policies must stay.
    // They go only with U, the last tunnel.
    ASSERT_EQ(remove_tunnel("T"), 0) << messages();
    // The dot in the prefix covers the groups numbered under T, such as T.1.tlc, without catching
    // other names that merely begin with T.
    EXPECT_EQ(count("/profile/address-group-list/address-group[starts-with(name,'T.')]"), 0);
    EXPECT_EQ(count(action_at("T")), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='T']"), 0);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name,'BOVPN-Allow')]"), 2);
    ASSERT_EQ(remove_tunnel("U"), 0) << messages();
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name,'BOVPN-Allow')]"), 0);

    // The gateway goes last, once no tunnel refers to it.
    ASSERT_EQ(mgmtapi_delete(0, gateway_at().c_str()), 0) << messages();
    EXPECT_EQ(saved(), before);
}

TEST_F(VpnPathsTest, GatewaySwitchAndVersionReachItsTunnels) {
    cipher_scope cipher;
    ASSERT_EQ(add_gateway(), 0) << messages();
    ASSERT_EQ(add_tunnel("T"), 0) << messages();
    // The gateway was added without a switch, and the tunnel must read that as switched on.
    EXPECT_EQ(count(tunnel_at("T") + "[enabled=1]"), 1);
    // not(version=2) also holds when the action has no version element, where version!=2 would be
    // false. A fresh version 1 tunnel may therefore leave it out.
    EXPECT_EQ(count(action_at("T") + "[enabled=1 and not(version=2)]"), 1);

    // The steps run in order on one gateway, each starting from the state the last one left. The
    // first changes switch and version together, the second only the switch. The third leaves the
    // switch out and goes back to version 1, which must now be written out in the action.
    const struct {
        int version;
        const char *enabled, *expected_abs, *expected_action;
    } steps[] = {{2, "0", "[enabled=0]", "[enabled=0 and version=2]"},
                 {2, "1", "[enabled=1]", "[enabled=1 and version=2]"},
                 {1, "", "[enabled=1]", "[enabled=1 and version=1]"}};
    for (const auto &s : steps) {
        SCOPED_TRACE(std::to_string(s.version) + "/" + s.enabled);
        gateway_form g;
        g.version = s.version;
        g.enabled = s.enabled;
        ASSERT_EQ(update_gateway(g), 0) << messages();
        EXPECT_EQ(count(tunnel_at("T") + s.expected_abs), 1);
        EXPECT_EQ(count(action_at("T") + s.expected_action), 1);
    }
    // A tunnel added to a switched-off IKEv2 gateway takes both at once.
    gateway_form off;
    off.version = 2;
    off.enabled = "0";
    // This update reaches T as well; U is added afterwards and so has to take its state from the
    // stored gateway, not from an update passing it on.
    ASSERT_EQ(update_gateway(off), 0) << messages();
    ASSERT_EQ(add_tunnel("U", "10.0.0.2"), 0) << messages();
    EXPECT_EQ(count(tunnel_at("U") + "[enabled=0]"), 1);
    EXPECT_EQ(count(action_at("U") + "[enabled=0 and version=2]"), 1);
}

// An algorithm 65001 in the gateway's action needs perfect forward secrecy
// on every tunnel, whichever of the two rows comes last.
TEST_F(VpnPathsTest, AlgorithmNeedingPfsSwitchesItOnThroughEitherRow) {
    cipher_scope cipher;
    gateway_form needs_pfs;
    needs_pfs.encryption = 65001;

    // First order: the gateway already holds the algorithm when the tunnel arrives, so adding the
    // tunnel must set pfs.
    ASSERT_EQ(add_gateway(needs_pfs), 0) << messages();
    ASSERT_EQ(add_tunnel("T"), 0) << messages();
    EXPECT_EQ(count(action_at("T") + "[pfs=1]"), 1) << read(action_at("T").c_str());

    // Start again from nothing for the second order, taking the tunnel away before the gateway it
    // names.
    ASSERT_EQ(remove_tunnel("T"), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, gateway_at().c_str()), 0) << messages();
    ASSERT_EQ(add_gateway(), 0) << messages();
    ASSERT_EQ(add_tunnel("T"), 0) << messages();
    // Without this check, the pfs=1 found after the update could have been there all along.
    EXPECT_EQ(count(action_at("T") + "[pfs=1]"), 0);
    ASSERT_EQ(update_gateway(needs_pfs), 0) << messages();
    EXPECT_EQ(count(action_at("T") + "[pfs=1]"), 1) << read(action_at("T").c_str());
}

TEST_F(VpnPathsTest, UpdatesRefusedHalfWayLeaveNoTrace) {
    cipher_scope cipher;
    ASSERT_EQ(add_gateway(), 0) << messages();
    ASSERT_EQ(add_tunnel("T"), 0) << messages();
    // The gateway is re-added, then the write into its tunnel's action fails.
    refuse_writes_into("ipsec-action-list");
    gateway_form off;
    // Changing the switch forces the gateway's update to rewrite the tunnel's action, which is
    // where the refusal is waiting.
    off.enabled = "0";
    EXPECT_REFUSED_WITHOUT_TRACE(update_gateway(off));
    // The tunnel's old objects are gone when its new action is refused.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, tunnel_at("T").c_str(), tunnel("T", "10.0.0.9").c_str()));
    // The same update again, with the refusal now aimed at the gateway's own group instead of its
    // tunnel's action.
    refuse_writes_into("ike-policy-group-list");
    EXPECT_REFUSED_WITHOUT_TRACE(update_gateway(off));
}

TEST_F(VpnPathsTest, NoSecretReachesAnErrorText) {
    cipher_scope cipher;
    ASSERT_EQ(add_gateway(), 0) << messages();
    ASSERT_EQ(add_tunnel("T"), 0) << messages();
    std::string texts;
    gateway_form refused_key;
    // This update differs from the stored gateway only in its key, and it is refused with no
    // refuse_writes_into call before it.
    refused_key.psk = "refused-key";
    EXPECT_REFUSED_WITHOUT_TRACE(update_gateway(refused_key));
    // Messages are gathered after each refusal, so the search below covers all three failures: the
    // changed key, the switched gateway and the added tunnel.
    texts += messages();
    refuse_writes_into("ipsec-action-list");
    gateway_form off;
    off.enabled = "0";
    EXPECT_REFUSED_WITHOUT_TRACE(update_gateway(off));
    texts += messages();
    EXPECT_REFUSED_WITHOUT_TRACE(add_tunnel("U", "10.0.0.2"));
    texts += messages();
    // Searching an empty text would find no secret and pass, so there must be something to search.
    EXPECT_FALSE(texts.empty());
    // Three forms are looked for: the key just refused, the key already stored, and the stored key
    // in its enciphered form.
    for (const std::string &secret : {std::string("refused-key"), std::string("gw-secret"), enciphered("gw-secret")})
        EXPECT_EQ(texts.find(secret), std::string::npos) << secret << " in\n" << texts;
    // The tunnel's read carries nothing of the gateway's key.
    EXPECT_EQ(read(tunnel_at("T").c_str()).find("secret"), std::string::npos);
}

}  // namespace

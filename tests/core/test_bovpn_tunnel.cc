// Branch-office tunnels as abstract objects: the add makes the address
// groups, NATs, concrete action, interface, GRE plan and multicast route of
// a tunnel; the read gives the tunnel back as the caller wrote it; the
// delete removes every derived object; the update keeps the tunnel's place.
#include <libxml/xmlschemas.h>

#include "mgmtapi/core/state/library.h"
#include "policy_fixture.h"

namespace {

// The list that add() posts to; at() extends it to one tunnel by name, and the GRE test reads it
// whole.
const char *const kTunnels = "/profile/abs-ipsec-action-list";

// The gateway side that the tunnels need: group GW, of version 2, holds only the endpoint GW*1,
// while the endpoint V stands outside the group and is the one with a virtual interface, vif0.
// Both endpoints share GW_bo, whose pfs is 0, so a pfs=1 on a concrete action in the GOST test
// comes from the proposal and not from the gateway.
std::string gateway_objects() {
    return "<ike-action-list><ike-action><name>GW_bo</name><mode>1</mode><pfs>0</pfs><xauth>0</xauth>"
           "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
           "<auth-algm>2</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform>"
           "</ike-action></ike-action-list>"
           "<ike-policy-list><ike-policy><name>GW*1</name><peer-addr>203.0.113.7</peer-addr><ike-action>GW_bo</ike-action>"
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>"
           "<local-if>Any-External</local-if></local-cert><keep-alive-interval>30</keep-alive-interval>"
           "<keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
           "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>"
           "<ike-policy><name>V</name><peer-addr>203.0.113.9</peer-addr><ike-action>GW_bo</ike-action>"
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.9</ip-addr></peer-auth>"
           "<local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>"
           "<local-if>Any-External</local-if></local-cert><virtual-if><if-dev-name>vif0</if-dev-name></virtual-if>"
           "<keep-alive-interval>30</keep-alive-interval>"
           "<keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
           "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>"
           "</ike-policy-list>"
           "<ike-policy-group-list><ike-policy-group><name>GW</name><version>2</version>"
           "<member-list><member><ike-policy>GW*1</ike-policy></member></member-list></ike-policy-group>"
           "</ike-policy-group-list>"
           "<ipsec-proposal-list><ipsec-proposal><name>ESP-AES</name><type>1</type>"
           "<esp-transform><member><encryp-algm>12</encryp-algm><auth-algm>5</auth-algm></member></esp-transform>"
           "</ipsec-proposal><ipsec-proposal><name>GOST-ESP</name><type>1</type>"
           "<esp-transform><member><encryp-algm>249</encryp-algm><auth-algm>5</auth-algm></member></esp-transform>"
           "</ipsec-proposal><ipsec-proposal><name>GOST-AH</name><type>2</type>"
           "<ah-transform><member><auth-algm>250</auth-algm></member></ah-transform>"
           "</ipsec-proposal></ipsec-proposal-list>";
}

// Holds borrowed pointers. A caller that passes c_str() of a local string must keep that string
// alive until pair() or addr() has copied the text into its result.
struct address {
    const char *type, *value;
};

std::string addr(const char *element, const address &a) {
    return std::string("<") + element + "><type>" + a.type + "</type><value>" + a.value + "</value></" + element + ">";
}

// A traffic pair; `nat` holds the NAT elements ("" for none).
std::string pair(const address &local, const address &remote, const std::string &nat = "") {
    // Both flags are derived from the text of `nat`, so they cannot disagree with the elements
    // that follow them. A nat-action on its own turns neither flag on.
    std::string one_to_one = nat.find("<one-to-one-nat-addr>") != std::string::npos ? "true" : "false";
    std::string dnat = nat.find("<dnat-src-ip>") != std::string::npos ? "true" : "false";
    return "<local-remote-pair>" + addr("local-addr", local) + "<direction>bi-directional</direction>" +
           addr("remote-addr", remote) + "<one-to-one-nat-enabled>" + one_to_one + "</one-to-one-nat-enabled>" +
           "<dnat-enabled>" + dnat + "</dnat-enabled>" + nat + "</local-remote-pair>";
}

// Writes a whole tunnel as a caller sends it. The name stands both on the tunnel and in its
// abs-tunnel, and the gateway appears twice as GW, which one test rewrites. `extra` lands after
// abs-tunnel, as a child of the tunnel itself. Tests that expect the BOVPN-Allow policies leave
// `allow` at "1". The dh-group of 30 is sent on purpose, since the concrete action keeps or lowers
// it depending on the proposal.
std::string tunnel(const std::string &name, const std::string &pairs, const std::string &extra = "",
                   const char *allow = "1") {
    return "<abs-ipsec-action><name>" + name + "</name><ike-policy>GW</ike-policy><local-remote-pair-list>" + pairs +
           "</local-remote-pair-list><allow-all-traffic>" + allow + "</allow-all-traffic><abs-tunnel><name>" + name +
           "</name><ike-policy-group>GW</ike-policy-group><dh-group>30</dh-group>"
           "<ipsec-proposal><member>ESP-AES</member></ipsec-proposal></abs-tunnel>" +
           extra + "</abs-ipsec-action>";
}

// Writes a GRE plan together with a multicast route. The device number 7 is a caller's value that
// the add replaces with its own numbering. Origin, group and incoming interface are the same for
// every call that leaves `origin` at its default, which is what lets two tunnels meet in one
// route.
std::string multicast(const char *tunnel, const char *entry, const char *exit, const char *origin = "10.0.0.5") {
    return std::string("<abs-multicast><tunnel-plan-entry><gre-tun-device>7</gre-tun-device><vpn-ref-name>") + tunnel +
           "</vpn-ref-name><gre-tun-entry-ip>" +
           entry + "</gre-tun-entry-ip><gre-tun-exit-ip>" + exit +
           "</gre-tun-exit-ip><source-ip>198.51.100.1</source-ip><destination-ip>203.0.113.7</destination-ip>"
           "</tunnel-plan-entry><mcast-route-entry><origin-ip>" +
           origin +
           "</origin-ip><group-ip>239.1.1.1</group-ip><traffic-direction>0</traffic-direction>"
           "<from-server><mcast-in-interface>Trusted</mcast-in-interface></from-server></mcast-route-entry>"
           "</abs-multicast>";
}

// The trusted interface that multicast routes use and the modem's.
const std::string kTrusted =
    "<interface><name>Trusted</name><if-item-list><item><item-type>1</item-type><physical-if>"
    "<if-property>1</if-property></physical-if></item></if-item-list></interface>"
    "<interface><name>Modem</name></interface>";

// The usual pair of most tests. Where a test keeps several tunnels at once, the later ones take
// another local host, so that no two tunnels claim the same route.
const address kHost{"Host IP", "10.0.0.1"};
const address kNet{"Network IP", "10.1.0.0/16"};

// Opens a new configuration for each test, with the gateway objects, two interfaces and empty
// lists for concrete and abstract tunnels, so whatever a test finds there was put there by its own
// calls.
class BovpnTunnel : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        policy_fixture::lists l;
        // The NAT that pairs name in nat-action. It belongs to no tunnel, so it has to outlive a
        // delete, and the delete test leaves it out of its count for that reason.
        l.nats = "<nat><name>x</name><type>1</type></nat>";
        l.other = gateway_objects() +
                  "<interface-list>" + kTrusted + "</interface-list><ipsec-action-list/><abs-ipsec-action-list/>";
        // The configuration is built from `l`, so every list must be filled in before this call.
        open(policy_fixture::configuration(l), policy_fixture::auto_order_off());
    }
    int add(const std::string &xml) { return mgmtapi_add(0, kTunnels, xml.c_str(), -1); }
    // The name goes between single quotes in the XPath, so it must not contain an apostrophe.
    static std::string at(const std::string &name) {
        return std::string(kTunnels) + "/abs-ipsec-action[name='" + name + "']";
    }
    // Inside the fixture this hides the C library's remove(), so an unqualified call in a test
    // deletes a tunnel and not a file.
    int remove(const std::string &name) { return mgmtapi_delete(0, at(name).c_str()); }
    // Counts the address groups that meet an XPath predicate. The condition is pasted between the
    // brackets unchanged, so it may join several tests with and/or.
    int groups(const std::string &condition) {
        return count("/profile/address-group-list/address-group[" + condition + "]");
    }
};

// Follows two pairs through to the objects made of them. Groups are named after the tunnel, the
// pair's number from 1 and the side, tlc for local and trm for remote, so the second pair's remote
// host is in T.2.trm.
TEST_F(BovpnTunnel, AddMakesEveryConcreteObjectOfThePairs) {
    ASSERT_EQ(add(tunnel("T", pair(kHost, kNet) + pair({"Host Range", "10.0.0.1-10.0.0.9"}, {"Host IP", "10.2.0.1"}))),
              0)
        << messages();
    EXPECT_EQ(groups("name='T.1.tlc' and property=16 and addr-group-member/member[type=1 and host-ip-addr='10.0.0.1']"),
              1);
    EXPECT_EQ(groups("name='T.1.trm' and addr-group-member/member[type=2 and ip-network-addr='10.1.0.0' and ip-mask='255.255.0.0']"),
              1);
    EXPECT_EQ(groups("name='T.2.tlc' and addr-group-member/member[type=3 and start-ip-addr='10.0.0.1' and "
                     "end-ip-addr='10.0.0.9']"),
              1);
    EXPECT_EQ(groups("name='T.2.trm' and addr-group-member/member[type=1 and host-ip-addr='10.2.0.1']"), 1);
    const std::string action = "/profile/ipsec-action-list/ipsec-action[name='T']";
    // The concrete pair refers to the groups by name, not by address, and the caller's
    // "bi-directional" is stored as 0.
    EXPECT_EQ(count(action + "/local-remote-pair-list/local-remote-pair[local-addr='T.1.tlc' and "
                             "remote-addr='T.1.trm' and direction=0]"),
              1);
    EXPECT_EQ(count(action + "/local-remote-pair-list/local-remote-pair"), 2);
    // Not GOST: group 30 becomes 2; the gateway is enabled and of version 2.
    EXPECT_EQ(count(action + "[dh-group=2 and enabled=1 and version=2]"), 1);
    // The stored tunnel keeps a reference to its concrete action in place of the caller's
    // abs-tunnel. A read has to rebuild that section, which the GRE test checks.
    EXPECT_EQ(count(at("T") + "[enabled=1 and ipsec-action='T' and not(abs-tunnel)]"), 1);
    // The tunnel's interface carries the tunnel's name and points to the concrete action through
    // an item of type 4.
    EXPECT_EQ(count("/profile/interface-list/interface[name='T' and property=16]/if-item-list/"
                    "item[item-type=4 and ipsec-action='T']"),
              1);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='BOVPN-Allow.in']"), 1);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='BOVPN-Allow.out']"), 1);
}

// Sends the same dh-group of 30 with three proposals. Without GOST it is stored as 2 and pfs is
// left out; with either GOST proposal, ESP or AH, group 30 stays and pfs is set.
TEST_F(BovpnTunnel, GostProposalsForcePfsWithGroup30) {
    const struct {
        const char *proposal, *expected;
    } cases[] = {{"ESP-AES", "[dh-group=2 and not(pfs)]"},
                 {"GOST-ESP", "[dh-group=30 and pfs=1]"},
                 {"GOST-AH", "[dh-group=30 and pfs=1]"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.proposal);
        // Each tunnel takes a route of its own.
        const std::string local = "10.0.0." + std::to_string(&c - cases + 1);
        std::string xml = tunnel(c.proposal, pair({"Host IP", local.c_str()}, kNet), "", "0");
        // The 7 is the length of "ESP-AES". In the first case the tunnel has that name too, so the
        // match is the name and not the proposal, but there the text is replaced by itself and
        // nothing changes.
        xml.replace(xml.find("ESP-AES"), 7, c.proposal);
        ASSERT_EQ(add(xml), 0) << messages();
        EXPECT_EQ(count(std::string("/profile/ipsec-action-list/ipsec-action[name='") + c.proposal + "']" + c.expected),
                  1);
    }
}

// A gateway whose read-back action (its last endpoint other than a modem
// copy) uses algorithm 65001 gives its tunnels forward secrecy.
TEST_F(BovpnTunnel, GatewayAlgorithm65001ForcesPfs) {
    // Builds a gateway action with the two algorithms under test. Its own pfs is always 0, so
    // forward secrecy on the tunnel can only follow from the algorithms.
    const auto action = [](const std::string &name, const char *encryption, const char *authentication) {
        return "<ike-action><name>" + name + "</name><mode>0</mode><nat-t-config><nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20"
               "</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
               "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth>"
               "<ike-transform><member>"
               "<auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>" + encryption +
               "</encryp-algm><auth-algm>" + authentication +
               "</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform></ike-action>";
    };
    // Builds an endpoint that uses the given action. A modem copy differs in its local interface,
    // Modem, and in the local-modem flag.
    const auto endpoint = [](const std::string &name, const std::string &action, bool modem) {
        return "<ike-policy><name>" + name + "</name><peer-addr>203.0.113.7</peer-addr><ike-action>" + action +
               "</ike-action><peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
               "<local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data><local-if>" +
               (modem ? "Modem</local-if><local-modem>1</local-modem>" : "Any-External</local-if>") +
               "</local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
               "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
               "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
    };
    // E has 65001 as encryption and A has it as authentication; either is enough. N has it in
    // neither place. M has it only in the action of its modem copy, which must not count.
    const struct {
        const char *gateway, *encryption, *authentication;
        bool modem_with_65001, pfs;
    } cases[] = {{"E", "65001", "2", false, true},
                 {"A", "7", "65001", false, true},
                 {"N", "7", "2", false, false},
                 {"M", "7", "2", true, false}};
    // The peer's address group, which an endpoint's peer address names.
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/address-group-list",
                                 "<address-group><name>203.0.113.7</name><property>16</property><addr-group-member>"
                                 "<member><type>1</type><host-ip-addr>203.0.113.7</host-ip-addr></member>"
                                 "</addr-group-member></address-group>",
                                 -1),
              0)
        << messages();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gateway);
        const std::string g = c.gateway;
        // Objects are added before those that name them: the actions, then the endpoints, then the
        // group, and the tunnel last.
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile/ike-action-list", action(g + "_bo", c.encryption, c.authentication).c_str(), -1), 0)
            << messages();
        // This 65001 action is stored in every case, but an endpoint uses it in case M alone. Case
        // N thus also shows that an action nobody refers to has no effect.
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile/ike-action-list", action(g + "_m", "65001", "2").c_str(), -1), 0)
            << messages();
        std::string members = "<member><ike-policy>" + g + "</ike-policy></member>";
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile/ike-policy-list", endpoint(g, g + "_bo", false).c_str(), -1), 0)
            << messages();
        // The modem copy is appended as the last member. If the choice were simply the last
        // endpoint, M would take the 65001 action and the expected absence of pfs would fail.
        if (c.modem_with_65001) {
            ASSERT_EQ(mgmtapi_add_direct(0, "/profile/ike-policy-list", endpoint(g + "*1", g + "_m", true).c_str(), -1), 0)
                << messages();
            members += "<member><ike-policy>" + g + "*1</ike-policy></member>";
        }
        const std::string group = "<ike-policy-group><name>" + g + "</name><member-list>" + members +
                                  "</member-list></ike-policy-group>";
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile/ike-policy-group-list", group.c_str(), -1), 0) << messages();
        const std::string local = "10.0.0." + std::to_string(&c - cases + 1);
        std::string xml = tunnel("t" + g, pair({"Host IP", local.c_str()}, kNet), "", "0");
        // Points both gateway references of the tunnel at this case's group. Searching with the
        // angle brackets avoids other text, and at + 1 with length 2 replaces just the letters.
        // The loop ends because no replacement is itself "GW". The local `at` hides the fixture's
        // at() here.
        for (size_t at; (at = xml.find(">GW<")) != std::string::npos;) xml.replace(at + 1, 2, g);
        ASSERT_EQ(add(xml), 0) << messages();
        const std::string action_path = "/profile/ipsec-action-list/ipsec-action[name='t" + g + "']";
        // Makes sure that the action belongs to the gateway under test, as the pfs count below
        // would otherwise say nothing about it.
        EXPECT_EQ(count(action_path + "[ike-policy-group='" + g + "']"), 1);
        EXPECT_EQ(count(action_path + "[pfs=1]"), c.pfs ? 1 : 0);
    }
}

// Checks how names are shortened, how both kinds of NAT are stored and how property 128 passes
// from the tunnel to its groups, NATs and policies.
TEST_F(BovpnTunnel, NatPairsAliasesAndLongNames) {
    // The longest name a tunnel may have.
    const std::string long_name(58, 'n');
    // The first pair has a one-to-one NAT, the second an alias as its local side and a DNAT. The
    // second also names the existing NAT x, to show that the stored tunnel does not keep that
    // reference.
    const std::string nat_pairs =
        pair(kHost, kNet, addr("one-to-one-nat-addr", {"Host IP", "172.16.0.1"})) +
        pair({"Alias", "Any-Trusted"}, kNet, "<dnat-src-ip>192.0.2.9</dnat-src-ip><nat-action>x</nat-action>");
    ASSERT_EQ(add(tunnel(long_name, nat_pairs, "<property>128</property>")), 0) << messages();
    // Each name is cut for its own suffix, so that it has 63 characters.
    const std::string base = long_name.substr(0, 57), nat = long_name.substr(0, 56);
    EXPECT_EQ(groups("name='" + base + ".1.tlc' and property=128"), 1);
    EXPECT_EQ(groups("name='" + nat + ".1.1nat' and addr-group-member/member[host-ip-addr='172.16.0.1']"), 1);
    // The one-to-one NAT works through groups: addr-name is the group made for the NAT address,
    // and ext-addr-name is the local group of the same pair.
    EXPECT_EQ(count("/profile/nat-list/nat[name='" + nat + ".1.1nat' and type=2 and property=128]/nat-item/"
                    "member[addr-type=4 and addr-name='" + nat + ".1.1nat' and ext-addr-name='" + base + ".1.tlc']"),
              1);
    // The alias side makes no group; the DNAT holds the source address.
    EXPECT_EQ(groups("name='" + base + ".2.tlc'"), 0);
    // The DNAT is numbered 1 although it belongs to the second pair, so its number is not the
    // pair's, unlike that of the address groups.
    EXPECT_EQ(count("/profile/nat-list/nat[name='" + nat + ".1.dnat' and type=4 and proxy-arp=1]/nat-item/"
                    "member[addr-type=1 and ip='192.0.2.9']"),
              1);
    const std::string action = "/profile/ipsec-action-list/ipsec-action[name='" + long_name + "']";
    // An alias has no group to refer to, so the concrete pair holds 'Any' as its local address and
    // takes the generated DNAT by name.
    EXPECT_EQ(count(action + "/local-remote-pair-list/local-remote-pair[local-addr='Any' and nat='" + nat + ".1.dnat']"),
              1);
    // The caller's nat-action of x has given way to the generated name in the stored tunnel as
    // well.
    EXPECT_EQ(count(at(long_name) + "/local-remote-pair-list/local-remote-pair[nat-action='" + nat + ".1.dnat']"), 1);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='BOVPN-Arventis-Allow.in']"), 1);
}

// Takes two tunnels through add, read and delete, then adds the first again from its own read.
TEST_F(BovpnTunnel, GreAndMulticastArePlacedAndReadBack) {
    ASSERT_EQ(add(tunnel("T", pair(kHost, kNet), multicast("T", "192.168.100.1", "192.168.100.2"))), 0) << messages();
    const std::string plan = "/profile/system-parameters/gre-tunnel/tunnel-plan-entry";
    // The caller sent device 7, and the plan is stored with 1, the first number.
    EXPECT_EQ(count(plan + "[gre-tun-device=1 and vpn-ref-name='T']"), 1);
    EXPECT_EQ(count("/profile/system-parameters/multicast-route/mcast-route-entry/from-server[mcast-if-out-entry=1]"), 1);
    // The two GRE end addresses become groups of their own, named after the device number and not
    // after the tunnel, and an additional concrete pair joins them.
    EXPECT_EQ(groups("name='gre.tunnel.1.tlc' and addr-group-member/member[host-ip-addr='192.168.100.1']"), 1);
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action[name='T']/local-remote-pair-list/"
                    "local-remote-pair[local-addr='gre.tunnel.1.tlc' and remote-addr='gre.tunnel.1.trm']"),
              1);
    // The stored tunnel holds the caller's pair and the GRE pair.
    EXPECT_EQ(count(at("T") + "/local-remote-pair-list/local-remote-pair"), 2);

    // A second tunnel with the same source, group and incoming interface
    // joins the route.
    ASSERT_EQ(add(tunnel("U", pair({"Host IP", "10.0.0.2"}, kNet), multicast("U", "192.168.101.1", "192.168.101.2"))), 0)
        << messages();
    EXPECT_EQ(count("/profile/system-parameters/multicast-route/mcast-route-entry"), 1);
    // The shared route now has one outgoing entry for each tunnel, while the GRE plans stay
    // separate, with U on device 2.
    EXPECT_EQ(count("/profile/system-parameters/multicast-route/mcast-route-entry/from-server/mcast-if-out-entry"), 2);
    EXPECT_EQ(count(plan + "[gre-tun-device=2]"), 1);

    // The local string named `read` is in scope from its own declaration on and hides the member,
    // so the call needs this->.
    std::string read = this->read(at("T").c_str());
    ASSERT_FALSE(read.empty()) << messages();
    // The GRE pair is internal and must not show up among the pairs that are read. The closing
    // value tag matters: the same address does appear in the GRE plan, under gre-tun-entry-ip.
    EXPECT_EQ(read.find("192.168.100.1</value>"), std::string::npos) << read;
    EXPECT_NE(read.find("<abs-tunnel>"), std::string::npos) << read;
    EXPECT_NE(read.find("<gre-tun-device>1</gre-tun-device>"), std::string::npos) << read;
    EXPECT_NE(read.find("<mcast-route-entry>"), std::string::npos) << read;
    std::string list = this->read(kTunnels);
    // With a start position of 0, rfind is a prefix test. The list must open with its own element,
    // directly followed by the first tunnel.
    EXPECT_EQ(list.rfind("<abs-ipsec-action-list><abs-ipsec-action>", 0), 0u) << list;

    // The read gives back what the add takes.
    ASSERT_EQ(remove("U"), 0) << messages();
    // Deleting U takes only its own outgoing entry. The route stays for T, and it goes with T's
    // delete, along with the emptied multicast and GRE sections.
    EXPECT_EQ(count("/profile/system-parameters/multicast-route/mcast-route-entry/from-server/mcast-if-out-entry"), 1);
    ASSERT_EQ(remove("T"), 0) << messages();
    EXPECT_EQ(count("/profile/system-parameters/gre-tunnel"), 0);
    EXPECT_EQ(count("/profile/system-parameters/multicast-route"), 0);
    EXPECT_EQ(groups("starts-with(name,'gre.tunnel')"), 0);
    // The read names the concrete action, which went with the tunnel.
    const std::string action = "<ipsec-action>T</ipsec-action>";
    // Has to be an ASSERT: if the text were not found, replace() below would get npos as its
    // position and throw.
    ASSERT_NE(read.find(action), std::string::npos) << read;
    ASSERT_EQ(add(read.replace(read.find(action), action.size(), "")), 0) << messages();
}

// A tunnel over a virtual interface needs neither an interface of its own nor a GRE plan. The
// tunnel is named V like the endpoint that owns vif0, though its gateway element still says GW,
// whose member has no virtual interface.
TEST_F(BovpnTunnel, VirtualInterfaceTunnelsRouteThroughTheGatewayDevice) {
    std::string before = saved();
    const std::string route =
        "<abs-multicast><mcast-route-entry><origin-ip>10.0.0.5</origin-ip><group-ip>239.1.1.1</group-ip>"
        "<traffic-direction>1</traffic-direction><to-client><mcast-if-out-interface>Trusted</mcast-if-out-interface>"
        "</to-client></mcast-route-entry></abs-multicast>";
    std::string xml = tunnel("V", pair(kHost, kNet), "<use-vif>1</use-vif>" + route, "0");
    // A replace of length 0 inserts. The flag is wanted in both places: `extra` puts it on the
    // tunnel, and this puts it at the end of abs-tunnel.
    xml.replace(xml.find("</abs-tunnel>"), 0, "<use-vif>1</use-vif>");
    ASSERT_EQ(add(xml), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name!='Trusted' and name!='Modem']"), 0);
    EXPECT_EQ(count("/profile/system-parameters/gre-tunnel"), 0);
    // The caller named only the outgoing interface; the add supplied vif0 as the incoming device.
    EXPECT_EQ(count("/profile/system-parameters/multicast-route/mcast-route-entry/to-client[mcast-in-dev='vif0']"), 1);
    std::string read = this->read(at("V").c_str());
    EXPECT_NE(read.find("<mcast-in-dev>vif0</mcast-in-dev>"), std::string::npos) << read << messages();
    ASSERT_EQ(remove("V"), 0) << messages();
    // Comparing the whole configuration with its state before the add also catches leftovers that
    // no count above looks for.
    EXPECT_EQ(saved(), before);
}

// Uses a pair of each NAT kind so that the delete has groups, NATs, an action, an interface and
// policies to remove. The counts tell which kind was left behind, and the last comparison covers
// the rest.
TEST_F(BovpnTunnel, DeleteRemovesEveryDerivedObject) {
    std::string before = saved();
    const std::string pairs = pair(kHost, kNet, addr("one-to-one-nat-addr", {"Host IP", "172.16.0.1"})) +
                              pair({"Alias", "Any-Trusted"}, kNet, "<dnat-src-ip>192.0.2.9</dnat-src-ip>");
    ASSERT_EQ(add(tunnel("T", pairs)), 0) << messages();
    ASSERT_EQ(remove("T"), 0) << messages();
    EXPECT_EQ(groups("starts-with(name,'T.')"), 0);
    EXPECT_EQ(count("/profile/nat-list/nat[name!='x']"), 0);
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action"), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name!='Trusted' and name!='Modem']"), 0);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name,'BOVPN-Allow')]"), 0);
    EXPECT_EQ(saved(), before);
}

TEST_F(BovpnTunnel, ADeleteOfSeveralTunnelsRemovesEachWithItsObjects) {
    std::string before = saved();
    ASSERT_EQ(add(tunnel("A", pair(kHost, kNet))), 0) << messages();
    ASSERT_EQ(add(tunnel("B", pair({"Host IP", "10.0.0.2"}, kNet))), 0) << messages();
    // The path has no predicate, so it selects both tunnels in one call. Both allow all traffic,
    // so the BOVPN-Allow policies they share have to be gone as well for the configuration to
    // match.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-ipsec-action-list/abs-ipsec-action"), 0) << messages();
    EXPECT_EQ(saved(), before);
}

// Tunnels stored with the groups they use: shared ones (property 4 or none)
// and one whose remote group is gone.
class StoredBovpnTunnels : public BovpnTunnel {
protected:
    // The stored form of a tunnel, without abs-tunnel, since it goes straight into the
    // configuration and not through the add.
    static std::string stored(const char *name) {
        return std::string("<abs-ipsec-action><name>") + name + "</name><ike-policy>GW</ike-policy>" +
               "<local-remote-pair-list>" + pair(kHost, kNet) + "</local-remote-pair-list>"
               "<allow-all-traffic>0</allow-all-traffic></abs-ipsec-action>";
    }
    // `local` and `remote` are names of address groups, which need not exist; that is how U gets a
    // remote side that cannot be found.
    static std::string action(const char *name, const char *local, const char *remote) {
        return std::string("<ipsec-action><name>") + name + "</name><local-remote-pair-list><local-remote-pair>" +
               "<local-addr>" + local + "</local-addr><remote-addr>" + remote +
               "</remote-addr><direction>0</direction></local-remote-pair></local-remote-pair-list>"
               "<ike-policy-group>GW</ike-policy-group></ipsec-action>";
    }
    // `property` is a complete element or an empty string, so that a group can be stored with no
    // property at all.
    static std::string group(const char *name, const char *property) {
        return std::string("<address-group><name>") + name + "</name>" + property +
               "<addr-group-member><member><type>1</type><host-ip-addr>10.0.0.1</host-ip-addr></member>"
               "</addr-group-member></address-group>";
    }
    static std::string interface(const char *name) {
        return std::string("<interface><name>") + name + "</name><description></description><property>16</property>"
               "<if-item-list><item><item-type>4</item-type><ipsec-action>" + name +
               "</ipsec-action></item></if-item-list></interface>";
    }
    // Calls the setup of AbsObjectTest and not that of BovpnTunnel, which would open its own
    // configuration with empty tunnel lists first.
    void SetUp() override {
        AbsObjectTest::SetUp();
        policy_fixture::lists l;
        l.groups = group("Shared", "<property>4</property>") + group("Plain", "") +
                   group("Own", "<property>16</property>");
        // T uses the groups Shared and Plain, which exist; U names Gone, which is in no list.
        l.other = gateway_objects() + "<interface-list>" + interface("T") + interface("U") +
                  "</interface-list><ipsec-action-list>" + action("T", "Shared", "Plain") +
                  action("U", "Any", "Gone") + "</ipsec-action-list><abs-ipsec-action-list>" +
                  stored("T") + stored("U") + "</abs-ipsec-action-list>";
        open(policy_fixture::configuration(l), policy_fixture::auto_order_off());
    }
};

TEST_F(StoredBovpnTunnels, SharedGroupsSurviveAndMissingGroupsRefuseTheDelete) {
    ASSERT_EQ(remove("T"), 0) << messages();
    // T's own interface is removed, yet its groups stay: one has property 4 and the other none,
    // where the groups an add makes in these tests have 16 or 128.
    EXPECT_EQ(groups("name='Shared' or name='Plain'"), 2);
    EXPECT_EQ(count("/profile/interface-list/interface[name='T']"), 0);
    EXPECT_REFUSED_WITHOUT_TRACE(remove("U"));
    EXPECT_NE(messages().find("delete address failed"), std::string::npos);
}

// An update replaces a tunnel with all its derived objects, so its place in the abstract and the
// concrete list has to be restored; with the name unchanged, C stays third in both.
TEST_F(BovpnTunnel, UpdateKeepsThePlaceInBothLists) {
    int route = 0;
    for (const char *name : {"A", "B", "C", "D", "E"}) {
        const std::string local = "10.0.0." + std::to_string(++route);
        ASSERT_EQ(add(tunnel(name, pair({"Host IP", local.c_str()}, kNet), "", "0")), 0) << name << messages();
    }
    // The tunnels were added with traffic not allowed in general, while this update uses the
    // default of "1", so the allow policies checked below must come from the update.
    ASSERT_EQ(mgmtapi_update(0, at("C").c_str(), tunnel("C", pair({"Host IP", "10.9.9.9"}, kNet)).c_str()), 0)
        << messages();
    EXPECT_EQ(count(std::string(kTunnels) + "/abs-ipsec-action[3][name='C']"), 1);
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action[3][name='C']"), 1);
    EXPECT_EQ(groups("name='C.1.tlc' and addr-group-member/member[host-ip-addr='10.9.9.9']"), 1);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='BOVPN-Allow.in']"), 1);

    // Under a new name it goes last.
    ASSERT_EQ(mgmtapi_update(0, at("B").c_str(), tunnel("Z", pair({"Host IP", "10.0.0.2"}, kNet)).c_str()), 0)
        << messages();
    EXPECT_EQ(count(std::string(kTunnels) + "/abs-ipsec-action[5][name='Z']"), 1);
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action[5][name='Z']"), 1);
    EXPECT_EQ(groups("starts-with(name,'B.')"), 0);
}

TEST_F(BovpnTunnel, RefusedWritesLeaveNoTrace) {
    ASSERT_EQ(add(tunnel("T", pair(kHost, kNet))), 0) << messages();
    // The second pair's remote network cannot be split.
    EXPECT_REFUSED_WITHOUT_TRACE(
        add(tunnel("U", pair({"Host IP", "10.0.0.2"}, kNet) + pair({"Host IP", "10.0.0.3"}, {"Network IP", "10.2.0.0"}))));
    EXPECT_NE(messages().find("add address for remote failed"), std::string::npos);
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, at("T").c_str(), tunnel("T", pair({"Host IP", "10.0.0.7"}, {"Host Range", "10.0.0.1"})).c_str()));
    EXPECT_NE(messages().find("Failed to add bovpn tunnel."), std::string::npos);
    EXPECT_REFUSED_WITHOUT_TRACE(remove("nothing"));
}

// The concrete action, the stored tunnel, its interface, the NATs and the
// address groups are built from the validated tunnel, so the add checks the
// schema of the caller's fragment, of the GRE and multicast sections and of
// a group whose address is not in its plain dotted form alone; what it
// built still passes its schema as stored.
TEST_F(BovpnTunnel, ObjectsBuiltFromTheValidatedTunnelAreNotCheckedAgainstTheSchema) {
    // The project's schema's complaints about the stored `node` in its list.
    const auto schema_errors = [](const char *xsd, const char *list, const std::string &node) {
        // Stays empty when the node is valid, so callers compare with "". Every return gives a
        // std::string, because the lambda's return type is deduced and has to be the same
        // throughout.
        std::string errors;
        xpath_select selected(config_document(), node.c_str());
        if (selected.empty()) return std::string("nothing stored at ") + node;
        xmlNodePtr stored = selected[0];
        xmlSchemaParserCtxtPtr parser =
            xmlSchemaNewParserCtxt((std::string(MGMTAPI_SOURCE_DIR) + "/schema/" + xsd).c_str());
        xmlSchemaPtr schema = xmlSchemaParse(parser);
        // The parser context can be freed before the null check, as the parsed schema does not
        // depend on it. Nothing else is allocated yet, so the early return leaks nothing.
        xmlSchemaFreeParserCtxt(parser);
        if (schema == nullptr) return std::string("the schema does not parse");
        xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
        // The schemas describe whole lists, so the node is put under a new root with the list's
        // name.
        xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST list, nullptr);
        xmlDocSetRootElement(doc, root);
        // Adds a deep copy that the new document owns. Linking the stored node itself would take
        // it out of the live configuration, and xmlFreeDoc would then free it.
        xmlAddChild(root, xmlDocCopyNode(stored, doc, 1));
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        // The handler's `auto *` fits libxml2 headers that declare the error pointer const and
        // those that do not. A lambda without captures converts to the function pointer, so
        // `errors` travels through the context argument. A message may be null.
        xmlSchemaSetValidStructuredErrors(
            valid, [](void *out, auto *e) { *static_cast<std::string *>(out) += e->message ? e->message : "?"; }, &errors);
        // A validation that fails without reporting a message would otherwise look like success.
        if (xmlSchemaValidateDoc(valid, doc) != 0 && errors.empty()) errors = "invalid";
        // The validation context refers to the schema, so it is freed first.
        xmlSchemaFreeValidCtxt(valid);
        xmlFreeDoc(doc);
        xmlSchemaFree(schema);
        return errors;
    };
    // Each tunnel takes routes of its own.
    const std::string nat_pairs =
        pair({"Host IP", "10.0.1.1"}, {"Network IP", "10.4.0.0/16"},
             addr("one-to-one-nat-addr", {"Host IP", "172.16.0.1"})) +
        pair({"Alias", "Any-Trusted"}, {"Network IP", "10.5.0.0/16"},
             "<dnat-src-ip>192.0.2.9</dnat-src-ip><nat-action>x</nat-action>");
    // The tunnel's name is G, so the first match of "ESP-AES" is the proposal member.
    std::string gost = tunnel("G", pair({"Host IP", "10.0.0.4"}, kNet), "", "0");
    gost.replace(gost.find("ESP-AES"), 7, "GOST-ESP");
    const struct {
        const char *what, *name;
        std::string xml;
        // The caller's fragment and each section.
        unsigned long schemas;
    } cases[] = {
        {"two pairs", "T",
         tunnel("T", pair(kHost, kNet) + pair({"Host Range", "10.0.0.1-10.0.0.9"}, {"Host IP", "10.2.0.1"}), "", "0"),
         1},
        {"NAT pairs", "N", tunnel("N", nat_pairs, "<property>128</property>", "0"), 1},
        {"a GOST proposal", "G", gost, 1},
        {"GRE and multicast", "M",
         tunnel("M", pair({"Host IP", "10.0.0.5"}, {"Network IP", "10.3.0.0/16"}),
                multicast("M", "192.168.100.1", "192.168.100.2"), "0"),
         1 + 2},
    };
    // The tunnels stay in the configuration after their turn, which is why the checks after the
    // loop can look at the groups and NATs of several of them together.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter keeps running across calls, so only the difference over one add is compared:
        // 1 for a plain tunnel, and 3 for the one with a GRE and a multicast section.
        const unsigned long before = library().schema_validations;
        ASSERT_EQ(add(c.xml), 0) << messages();
        EXPECT_EQ(library().schema_validations - before, c.schemas);
        const std::string name = c.name;
        EXPECT_EQ(schema_errors("vpn/ipsec-action-list.xsd", "ipsec-action-list",
                                "/profile/ipsec-action-list/ipsec-action[name='" + name + "']"),
                  "");
        EXPECT_EQ(schema_errors("vpn/abs-ipsec-action-list.xsd", "abs-ipsec-action-list", at(name)), "");
        EXPECT_EQ(schema_errors("network/interface-list.xsd", "interface-list",
                                "/profile/interface-list/interface[name='" + name + "']"),
                  "");
    }
    // The gre.tunnel groups come from M. N.2.tlc is missing from the list because the local side
    // of that pair is an alias, which gets no group.
    for (const char *group : {"gre.tunnel.1.tlc", "gre.tunnel.1.trm", "T.1.tlc", "T.1.trm", "T.2.tlc", "T.2.trm",
                              "N.1.tlc", "N.1.trm", "N.1.1nat", "N.2.trm"})
        EXPECT_EQ(schema_errors("policy/address-group-list.xsd", "address-group-list",
                                std::string("/profile/address-group-list/address-group[name='") + group + "']"),
                  "");
    for (const char *nat : {"N.1.1nat", "N.1.dnat"})
        EXPECT_EQ(schema_errors("policy/nat-list.xsd", "nat-list", std::string("/profile/nat-list/nat[name='") + nat + "']"),
                  "");
}

// A pair address the group's types take only in some forms: the plain
// dotted forms stand on the tunnel's validation, every other form goes
// through the group's schema, which judges it as a caller's group.
TEST_F(BovpnTunnel, PairAddressesOutsideThePlainFormsAreCheckedAgainstTheSchema) {
    const struct {
        address remote;
        bool added;
        // The caller's fragment and the remote group.
        unsigned long schemas;
    } cases[] = {
        {{"Host IP", "10.2.0.1"}, true, 1},
        {{"Network IP", "10.3.0.0/255.255.0.0"}, true, 1},
        {{"Host Range", "10.4.0.1-10.4.0.255"}, true, 1},
        {{"Host IP", "10.5.0.01"}, true, 1 + 1},
        {{"Host IP", "10.6.0.256"}, false, 1 + 1},
        {{"Network IP", "10.7.0.0/255.0.255.0"}, false, 1 + 1},
        {{"Host Range", "10.8.0.1-10.8.0.1.1"}, false, 1 + 1},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remote.value);
        const std::string name = "P" + std::to_string(++n);
        const std::string local = "10.0.9." + std::to_string(n);
        const unsigned long before = library().schema_validations;
        if (c.added) {
            EXPECT_EQ(add(tunnel(name, pair({"Host IP", local.c_str()}, c.remote), "", "0")), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(tunnel(name, pair({"Host IP", local.c_str()}, c.remote), "", "0")));
            EXPECT_NE(messages().find("add address for remote failed"), std::string::npos);
        }
        // Checked for refused adds too: a count of 2 shows that the address reached the group's
        // schema and was not turned down before it.
        EXPECT_EQ(library().schema_validations - before, c.schemas);
    }
}

}  // namespace

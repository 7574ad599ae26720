// IKE actions, gateway endpoints, gateways, IPsec actions and branch-office
// tunnels are refused, with their reasons, when they disagree with the
// stored configuration; refusals leave the document and log as they were.
#include <functional>
#include <optional>

#include "../hooks/network_fixture.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/reference_index.h"
#include "mgmtapi/validators/vpn/tunnel_checks.h"

namespace {

bool has_catalogue(int number) {
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
        if (e->line == 0 && e->code == number) return true;
    return false;
}

// A gateway endpoint; `extra` goes after the local settings (a virtual
// interface), `family` before the peer.
std::string endpoint(const std::string &name, const std::string &action = "A1", const std::string &local_if = "External",
                     const std::string &id = "198.51.100.1", const std::string &extra = "",
                     const std::string &family = "") {
    return "<ike-policy>" + el("name", name) + family + "<peer-addr>203.0.113.7</peer-addr>" + el("ike-action", action) +
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><local-id-type>1</local-id-type>" +
           el("local-id-data", id) + el("local-if", local_if) + "</local-cert>" + extra +
           "<keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
           "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
           "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}
std::string vif(const std::string &local, const std::string &remote, const std::string &device = "vif1",
                const std::string &proto = "") {
    return "<virtual-if>" + proto + el("if-dev-name", device) + (local.empty() ? "" : el("local-ip", local)) +
           (remote.empty() ? "" : el("remote-ip", remote)) + "</virtual-if>";
}

struct address {
    const char *type, *value;
};
std::string addr(const char *element, const address &a) {
    return std::string("<") + element + "><type>" + a.type + "</type><value>" + a.value + "</value></" + element + ">";
}
std::string pair(const address &local, const address &remote) {
    return "<local-remote-pair>" + addr("local-addr", local) + "<direction>bi-directional</direction>" +
           addr("remote-addr", remote) +
           "<one-to-one-nat-enabled>false</one-to-one-nat-enabled><dnat-enabled>false</dnat-enabled></local-remote-pair>";
}
// A tunnel of gateway `gateway` with the pairs; `extra` after the abs-tunnel.
std::string tunnel(const std::string &name, const std::string &pairs, const std::string &extra = "",
                   const std::string &gateway = "GW", const std::string &proposals = "<member>ESP</member>") {
    return "<abs-ipsec-action>" + el("name", name) + el("ike-policy", gateway) + "<local-remote-pair-list>" + pairs +
           "</local-remote-pair-list><allow-all-traffic>0</allow-all-traffic><abs-tunnel>" + el("name", name) +
           el("ike-policy-group", gateway) + "<dh-group>14</dh-group><ipsec-proposal>" + proposals +
           "</ipsec-proposal></abs-tunnel>" + extra + "</abs-ipsec-action>";
}
std::string multicast(const std::string &group, const std::string &out) {
    return "<abs-multicast><mcast-route-entry><origin-ip>10.0.0.5</origin-ip>" + el("group-ip", group) +
           "<traffic-direction>1</traffic-direction><to-client>" + out + "</to-client></mcast-route-entry></abs-multicast>";
}

const address kHost{"Host IP", "10.0.0.1"};
const address kNet{"Network IP", "10.1.0.0/16"};

// A stored tunnel (abstract form, as the tunnel object keeps it).
std::string stored_tunnel(const std::string &name, const std::string &gateway, const std::string &pairs) {
    return "<abs-ipsec-action>" + el("name", name) + el("ike-policy", gateway) + "<local-remote-pair-list>" + pairs +
           "</local-remote-pair-list><allow-all-traffic>0</allow-all-traffic></abs-ipsec-action>";
}

class IkeIpsecValidatorTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        const std::string action =
            "<ike-action><name>A1</name><mode>1</mode><nat-t-config><nat-t-enabled>0</nat-t-enabled>"
            "<nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500"
            "</nat-t-to-port><nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs>"
            "<xauth>0</xauth><ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7"
            "</encryp-algm><auth-algm>2</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member>"
            "</ike-transform></ike-action>";
        const std::string group = [](const char *name, const char *property) {
            return std::string("<ike-policy-group><name>") + name + "</name>" + property + "<version>2</version>"
                   "<member-list><member><ike-policy>" + name + "</ike-policy></member></member-list></ike-policy-group>";
        }("GW", "") + "<ike-policy-group><name>GW2</name><version>2</version><member-list><member><ike-policy>GW2"
                      "</ike-policy></member></member-list></ike-policy-group><ike-policy-group><name>Managed</name>"
                      "<property>8</property><version>2</version><member-list><member><ike-policy>Managed</ike-policy>"
                      "</member></member-list></ike-policy-group>";
        open_network(net::physical("External", 0, 2, 1, "198.51.100.1") + net::physical("Trusted", 1, 1, 1, "10.0.0.254") +
                         net::physical("Guest", 2, 2, 1, "192.0.2.1"),
                     "<ike-action-list>" + action + "</ike-action-list><ike-policy-list>" + endpoint("GW") +
                         endpoint("GW2") + endpoint("Managed") +
                         endpoint("Other", "A1", "External", "198.51.100.1", vif("10.9.0.1", "255.255.255.0", "vif9")) +
                         "</ike-policy-list><ike-policy-group-list>" + group +
                         "</ike-policy-group-list><ipsec-proposal-list>"
                         "<ipsec-proposal><name>ESP</name><type>1</type><esp-transform><member><encryp-algm>12"
                         "</encryp-algm><auth-algm>5</auth-algm><encryp-key-length>32</encryp-key-length></member>"
                         "</esp-transform></ipsec-proposal><ipsec-proposal><name>AH</name><type>2</type><ah-transform>"
                         "<member><auth-algm>5</auth-algm></member></ah-transform></ipsec-proposal>"
                         "<ipsec-proposal><name>NoLength</name><type>1</type><esp-transform><member><encryp-algm>20"
                         "</encryp-algm><auth-algm>5</auth-algm></member></esp-transform></ipsec-proposal>"
                         "</ipsec-proposal-list><ipsec-action-list><ipsec-action><name>Named</name>"
                         "<ike-policy>GW</ike-policy></ipsec-action><ipsec-action><name>Grouped</name>"
                         "<ike-policy-group>GW2</ike-policy-group></ipsec-action><ipsec-action><name>Vif</name>"
                         "<ike-policy-group>GW2</ike-policy-group><use-vif>1</use-vif></ipsec-action></ipsec-action-list><abs-ipsec-action-list>" +
                         stored_tunnel("Stored", "GW2", pair({"Host IP", "10.5.0.1"}, {"Network IP", "10.6.0.0/16"})) +
                         stored_tunnel("Near", "GW", pair({"Host IP", "10.7.0.1"}, {"Network IP", "10.8.0.0/16"})) +
                         "<abs-ipsec-action><name>Vif</name><ike-policy>GW</ike-policy><local-remote-pair-list>" +
                         pair({"Host IP", "10.11.0.1"}, {"Network IP", "10.12.0.0/16"}) +
                         "</local-remote-pair-list><allow-all-traffic>0</allow-all-traffic><use-vif>1</use-vif>"
                         "</abs-ipsec-action>"
                         "</abs-ipsec-action-list><one-to-one-nat-list><one-to-one-nat><interface>Vif</interface>"
                         "</one-to-one-nat></one-to-one-nat-list><vpn-route><vpn-route6-entry><name>r6</name>"
                         "<ike-policy-group>GW6</ike-policy-group></vpn-route6-entry></vpn-route>"
                         "<ras-user-group-list/><nat-list/><address-group-list>"
                         // The group the endpoints' peer address names.
                         "<address-group><name>203.0.113.7</name><property>16</property><addr-group-member>"
                         "<member><type>1</type><host-ip-addr>203.0.113.7</host-ip-addr></member>"
                         "</addr-group-member></address-group></address-group-list>");
    }
    int add(const char *list, const std::string &xml) { return mgmtapi_add(0, list, xml.c_str(), -1); }
};

struct refusal {
    const char *label;
    std::string fragment;
    int number;
    const char *text;  // the class-8 text, or nullptr when the refusal has none
};

void expect_refusals(const char *list, const std::vector<refusal> &cases,
                     const std::function<int(const char *, const std::string &)> &add) {
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.label);
        mgmtapi_free_errs(0);
        EXPECT_EQ(add(list, c.fragment), -1);
        EXPECT_TRUE(has_catalogue(c.number)) << ::testing::PrintToString(error_texts(0));
        if (c.text != nullptr) {
            EXPECT_TRUE(has_error(0, c.text)) << ::testing::PrintToString(error_texts(0));
        }
    }
}

TEST_F(IkeIpsecValidatorTest, GatewayEndpointsAreRefusedWithTheirReasons) {
    const std::vector<refusal> cases = {
        {"unknown IKE action", endpoint("E", "Nope"), 100, "Ike action 'Nope' does not exist"},
        {"unknown interface", endpoint("E", "A1", "Nowhere"), 100, "interface 'Nowhere' does not exist"},
        {"peer is its own identity", endpoint("E", "A1", "External", "203.0.113.7"), 403, nullptr},
        {"loopback virtual address", endpoint("E", "A1", "External", "198.51.100.1", vif("127.0.0.1", "10.9.9.9")), 541,
         nullptr},
        {"virtual address of an interface", endpoint("E", "A1", "External", "198.51.100.1", vif("10.0.0.254", "10.9.9.9")),
         420, nullptr},
        {"netmask pair of another endpoint", endpoint("E", "A1", "External", "198.51.100.1", vif("10.9.0.1", "255.255.255.0")),
         420, nullptr},
        {"peer is another endpoint's address", endpoint("E", "A1", "External", "198.51.100.1", vif("10.9.0.2", "10.9.0.1")),
         419, nullptr},
        {"peer is an interface address", endpoint("E", "A1", "External", "198.51.100.1", vif("10.9.0.2", "192.0.2.1")), 421,
         nullptr},
        {"IPv6 routes over an IPv4 cloud endpoint",
         endpoint("GW6", "A1", "External", "198.51.100.1", vif("", "", "vif6", "<vif-proto>2</vif-proto>")), 546,
         "Cloud or third-party Remote Endpoint Type does not support IPv6 VPN routes when the gateway address family is "
         "set to IPv4."},
    };
    expect_refusals("/profile/ike-policy-list", cases,
                    [this](const char *list, const std::string &xml) { return add(list, xml); });
    // The same endpoints in their sound forms pass; "Any-External" is the
    // built-in gateways' binding, no interface.
    for (const std::string &fine :
         {endpoint("E1"), endpoint("E2", "A1", "Any-External"),
          endpoint("E3", "A1", "External", "198.51.100.1", vif("10.9.0.3", "255.255.255.0", "vif9")),
          endpoint("GW6", "A1", "External", "198.51.100.1", vif("", "", "vif6", "<vif-proto>2</vif-proto>"),
                   "<addr-family>2</addr-family>")})
        EXPECT_EQ(add("/profile/ike-policy-list", fine), 0) << messages();
}

TEST_F(IkeIpsecValidatorTest, NamedObjectsStayAndUnnamedOnesGo) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/ike-policy-list/ike-policy[name='GW']"));
    EXPECT_TRUE(has_catalogue(102));
    EXPECT_TRUE(has_error(0, "Ike policy 'GW' is already in use."));
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/ike-policy-group-list/ike-policy-group[name='GW2']"));
    EXPECT_TRUE(has_error(0, "Ike policy group 'GW2' is already in use.")) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/ipsec-action-list/ipsec-action[name='Named']"), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/ike-policy-group-list/ike-policy-group[name='GW']"), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/ike-policy-list/ike-policy[name='GW']"), 0) << messages();
}

// What an object must name exists while it is named: the object's delete
// or rename is refused as in use whatever its own row says, and leaves the
// document as it was; once nothing names it, it goes.
TEST_F(IkeIpsecValidatorTest, WhatAnObjectMustNameStaysWhileNamed) {
    // An IPsec action naming a NAT rule, an IKE action naming a
    // remote-access group, written as an unvalidated caller writes them.
    setenv("SKIP_VALIDATION", "1", 1);
    for (const auto &[list, item] : std::vector<std::pair<const char *, std::string>>{
             {"/profile/nat-list", "<nat><name>n1</name><type>1</type></nat>"},
             {"/profile/ras-user-group-list", "<ras-user-group><name>rg</name></ras-user-group>"},
             {"/profile/ipsec-action-list", "<ipsec-action><name>Natted</name><ike-policy>GW</ike-policy><nat>n1</nat>"
                                            "</ipsec-action>"},
             {"/profile/ike-action-list", "<ike-action><name>A2</name><ras-user-group-name>rg</ras-user-group-name>"
                                          "</ike-action>"}})
        ASSERT_EQ(mgmtapi_add_direct(0, list, item.c_str(), -1), 0) << messages();
    unsetenv("SKIP_VALIDATION");
    std::string renamed = kit::get_direct(0, "/profile/ike-action-list/ike-action[name='A1']").value_or("");
    renamed.replace(renamed.find("<name>A1</name>"), 15, "<name>A9</name>");
    renamed.replace(renamed.find("<xauth>0</xauth>"), 16, "<xauth>1</xauth>");  // as the schema has it
    const struct {
        const char *label;
        std::function<int()> call;
        const char *reason;  // the start of the in-use reason
    } rows[] = {
        {"an IKE action its gateways name",
         [] { return mgmtapi_delete(0, "/profile/ike-action-list/ike-action[name='A1']"); },
         "Ike action 'A1' is already in use by ike-policy '"},
        {"the same action renamed",
         [&] { return mgmtapi_update(0, "/profile/ike-action-list/ike-action[name='A1']", renamed.c_str()); },
         "Ike action 'A1' is already in use by ike-policy '"},
        {"a NAT rule an IPsec action names", [] { return mgmtapi_delete(0, "/profile/nat-list/nat[name='n1']"); },
         "Nat 'n1' is already in use by ipsec-action 'Natted'."},
        {"a remote-access group an IKE action names",
         [] { return mgmtapi_delete(0, "/profile/ras-user-group-list/ras-user-group[name='rg']"); },
         "ras-user-group 'rg' is already in use by ike-action 'A2'."},
        {"the group a gateway's peer address names",
         [] { return mgmtapi_delete(0, "/profile/address-group-list/address-group[name='203.0.113.7']"); },
         "Address group '203.0.113.7' is already in use"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        const std::string before = saved();
        EXPECT_EQ(r.call(), -1);
        EXPECT_TRUE(has_catalogue(102));
        const std::vector<std::string> reasons = error_texts(0);
        bool given = false;
        for (const std::string &reason : reasons) given = given || reason.rfind(r.reason, 0) == 0;
        EXPECT_TRUE(given) << ::testing::PrintToString(reasons);
        EXPECT_TRUE(saved() == before) << "the refused call changed the document";
    }
    EXPECT_TRUE(reference_index_matches_fresh());
    mgmtapi_free_errs(0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/ipsec-action-list/ipsec-action[name='Natted']"), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/nat-list/nat[name='n1']"), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/ike-action-list/ike-action[name='A2']"), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/ras-user-group-list/ras-user-group[name='rg']"), 0) << messages();
}

// A gateway endpoint's peer address names an address group on every road
// that writes it; a group the same call makes is one it names.
TEST_F(IkeIpsecValidatorTest, APeerAddressNamesAStoredGroup) {
    std::string elsewhere = endpoint("E");
    for (size_t at = elsewhere.find("203.0.113.7"); at != std::string::npos; at = elsewhere.find("203.0.113.7"))
        elsewhere.replace(at, 11, "192.0.2.99");
    std::string moved = endpoint("GW");
    moved.replace(moved.find("<peer-addr>203.0.113.7"), 22, "<peer-addr>192.0.2.99");
    const struct {
        const char *label;
        std::function<int()> call;
    } rows[] = {
        {"the public add", [&] { return add("/profile/ike-policy-list", elsewhere); }},
        {"the direct add", [&] { return mgmtapi_add_direct(0, "/profile/ike-policy-list", elsewhere.c_str(), -1); }},
        {"an update of the peer",
         [&] { return mgmtapi_update(0, "/profile/ike-policy-list/ike-policy[name='GW']", moved.c_str()); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        mgmtapi_free_errs(0);
        const std::string before = saved();
        EXPECT_EQ(r.call(), -1);
        EXPECT_TRUE(has_catalogue(100));
        EXPECT_TRUE(has_error(0, "The remote gateway IP address '192.0.2.99' doesn't exist.")) << messages();
        EXPECT_TRUE(saved() == before) << "the refused call changed the document";
    }
    ASSERT_EQ(add("/profile/address-group-list",
                  "<address-group><name>192.0.2.99</name><property>16</property><addr-group-member><member><type>1"
                  "</type><host-ip-addr>192.0.2.99</host-ip-addr></member></addr-group-member></address-group>"),
              0)
        << messages();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.call(), 0) << messages();
        mgmtapi_delete_direct(0, "/profile/ike-policy-list/ike-policy[name='E']");
    }
    EXPECT_TRUE(reference_index_matches_fresh());
}

TEST_F(IkeIpsecValidatorTest, IpsecActionsNameStoredProposalsOfOneType) {
    const auto action = [](const std::string &members) {
        return "<ipsec-action><name>X</name><ike-policy>GW</ike-policy><ipsec-proposal>" + members +
               "</ipsec-proposal></ipsec-action>";
    };
    const std::vector<refusal> cases = {
        {"mixed types", action("<member>ESP</member><member>AH</member>"), 44, nullptr},
        {"unknown proposal", action("<member>Gone</member>"), 100, "Ipsec proposal 'Gone' does not exist"},
    };
    expect_refusals("/profile/ipsec-action-list", cases,
                    [this](const char *list, const std::string &xml) { return add(list, xml); });
    EXPECT_EQ(add("/profile/ipsec-action-list", action("<member>ESP</member><member>NoLength</member>")), 0) << messages();
}

TEST_F(IkeIpsecValidatorTest, TunnelsAreRefusedWithTheirReasons) {
    const char *list = "/profile/abs-ipsec-action-list";
    const std::vector<refusal> cases = {
        {"remote is another route's local",
         tunnel("T", pair({"Network IP", "10.0.1.0/24"}, {"Network IP", "10.0.2.0/24"}) +
                         pair({"Network IP", "10.0.2.0/24"}, {"Network IP", "10.0.3.0/24"})),
         529,
         "The remote IP address in BOVPN tunnel route:10.0.1.0/24-10.0.2.0/24 duplicates the local IP address of another "
         "route in this tunnel."},
        {"the same route twice", tunnel("T", pair(kHost, kNet) + pair(kHost, kNet)), 530,
         "BOVPN tunnel route :10.0.0.1-10.1.0.0/16 duplicates a route that already exists in this tunnel."},
        {"any to any", tunnel("T", pair({"Alias", "Any"}, {"Network IP", "0.0.0.0/0"})), 447,
         "You cannot add a tunnel route with both the local and remote addresses set to 'Any' or '0.0.0.0/0'."},
        {"a route of a tunnel of another gateway",
         tunnel("T", pair({"Host IP", "10.5.0.1"}, {"Network IP", "10.6.0.0/16"})), 533,
         "BOVPN tunnel route :10.5.0.1-10.6.0.0/16 duplicates a route that already exists in BOVPN tunnel:Stored."},
        {"local is a remote of a tunnel of the gateway",
         tunnel("T", pair({"Network IP", "10.8.0.0/16"}, {"Network IP", "10.3.0.0/16"})), 531,
         "The local IP address in BOVPN tunnel route:10.8.0.0/16-10.3.0.0/16 matches the remote IP address of a route in "
         "BOVPN tunnel:Near."},
        {"IPv6 address on an IPv4 gateway", tunnel("T", pair({"Host Range", "10.0.0.1-10.0.0.9"}, {"Host IP6", "fd00::1"})),
         582,
         "The address type of the 'remote' IP address 'fd00::1' does notmatch the address type of the gateway. You must "
         "specify an 'IPv4' address."},
        {"a name of 59 characters", tunnel(std::string(59, 'n'), pair(kHost, kNet)), 94, nullptr},
        {"a group that is no multicast group", tunnel("T", pair(kHost, kNet), multicast("10.0.0.1", "<mcast-if-out-interface>Trusted</mcast-if-out-interface>")), 307,
         "The multicast routing group IP address, 10.0.0.1 is not a valid multicast IP"},
        {"an outgoing interface twice",
         tunnel("T", pair(kHost, kNet),
                multicast("239.1.1.1", "<mcast-if-out-interface>Trusted</mcast-if-out-interface>"
                                       "<mcast-if-out-interface>Trusted</mcast-if-out-interface>")),
         71, "Duplicated Trusted exists."},
        {"an external outgoing interface",
         tunnel("T", pair(kHost, kNet), multicast("239.1.1.1", "<mcast-if-out-interface>External</mcast-if-out-interface>")),
         356, "The interface must be trusted, optional or custom for multicast routing."},
        {"a gateway of the management server", tunnel("T", pair(kHost, kNet), "", "Managed"), 434,
         "Bovpn Gateway 'Managed' is created by management server, you cannot be used by manual.\n"},
        {"the name of an interface", tunnel("Trusted", pair(kHost, kNet)), 429, nullptr},
        {"a proposal twice", tunnel("T", pair(kHost, kNet), "", "GW", "<member>ESP</member><member>ESP</member>"), 306,
         "Duplicated object ESP exists"},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.label);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(add(list, c.fragment));
        EXPECT_TRUE(has_catalogue(c.number)) << messages();
        if (c.text != nullptr) {
            EXPECT_TRUE(has_error(0, c.text)) << messages();
        }
    }
    // The longest name and a route that only mirrors a tunnel of another
    // gateway pass.
    ASSERT_EQ(add(list, tunnel(std::string(58, 'n'), pair(kHost, kNet))), 0) << messages();
    EXPECT_EQ(add(list, tunnel("Mirror", pair({"Network IP", "10.6.0.0/16"}, {"Host IP", "10.5.0.1"}))), 0) << messages();
}

TEST_F(IkeIpsecValidatorTest, TunnelDeletesPassTheirChecksThroughThePublicDelete) {
    const char *list = "/profile/abs-ipsec-action-list";
    ASSERT_EQ(add(list, tunnel("T", pair(kHost, kNet))), 0) << messages();
    ASSERT_EQ(add(list, tunnel("M", pair({"Host IP", "10.0.0.2"}, kNet), "").replace(
                            std::string("<abs-ipsec-action><name>M</name>").size(), 0, "<property>8</property>")),
              0)
        << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-ipsec-action-list/abs-ipsec-action[name='M']"));
    EXPECT_TRUE(has_catalogue(417));
    EXPECT_TRUE(has_error(0, "This managed BOVPN tunnel was created by the Management Server. You cannot delete it."));
    mgmtapi_free_errs(0);
    // A virtual-interface tunnel that a NAT rule names stays.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-ipsec-action-list/abs-ipsec-action[name='Vif']"));
    EXPECT_TRUE(has_catalogue(102));
    EXPECT_TRUE(has_error(0, " 'Vif' is already in use.")) << messages();
    mgmtapi_free_errs(0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-ipsec-action-list/abs-ipsec-action[name='T']"), 0) << messages();
    EXPECT_EQ(count("/profile/abs-ipsec-action-list/abs-ipsec-action[name='T']"), 0);
    EXPECT_EQ(count("/profile/ipsec-action-list/ipsec-action[name='T']"), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='T']"), 0);
}

TEST_F(IkeIpsecValidatorTest, ProposalKeyLengthsRaiseTheMaximum) {
    EXPECT_EQ(validators::key_length_check_enabled(0), 0);
    int maximum = 0;
    EXPECT_EQ(validators::ipsec_proposal_key_length(0, "ESP-AES192-GCM", &maximum, nullptr), 0);
    EXPECT_EQ(maximum, 24);
    EXPECT_EQ(validators::ipsec_proposal_key_length(0, "ESP-AES-MD5", &maximum, nullptr), 0);
    EXPECT_EQ(maximum, 24) << "only ever raised";
    EXPECT_EQ(validators::ipsec_proposal_key_length(0, "Unknown", &maximum, nullptr), 0);
    EXPECT_EQ(maximum, 24);
    EXPECT_EQ(validators::ipsec_proposal_key_length(0, nullptr, &maximum, nullptr), -1);
    EXPECT_EQ(validators::ipsec_proposal_key_length(0, "NoLength", &maximum, nullptr), -1) << "AES without a length";
    maximum = 0;

    kit::owned_doc doc = kit::parse(
        "<profile><ipsec-proposal-list><ipsec-proposal><name>Big</name><type>1</type><esp-transform><member>"
        "<encryp-algm>12</encryp-algm><auth-algm>5</auth-algm><encryp-key-length>32</encryp-key-length></member>"
        "</esp-transform></ipsec-proposal><ipsec-proposal><name>Bare</name><type>1</type><esp-transform><member>"
        "<encryp-algm>20</encryp-algm><auth-algm>5</auth-algm></member></esp-transform></ipsec-proposal>"
        "</ipsec-proposal-list></profile>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(validators::ipsec_proposal_key_length(0, "Big", &maximum, doc.get()), 0);
    EXPECT_EQ(maximum, 32);
    EXPECT_EQ(validators::ipsec_proposal_key_length(0, "Bare", &maximum, doc.get()), -1);
}

}  // namespace

// The stored tunnels' routes the check looks up follow every write: a
// tunnel added, changed, refused or deleted is seen as it stands.
TEST_F(IkeIpsecValidatorTest, TunnelRouteClashesFollowTheStoredTunnels) {
    const char *list = "/profile/abs-ipsec-action-list";
    const std::string at_a = "/profile/abs-ipsec-action-list/abs-ipsec-action[name='A']";
    const std::string route = pair({"Host IP", "10.44.0.1"}, {"Network IP", "10.45.0.0/16"});
    const std::string other = pair({"Host IP", "10.46.0.1"}, {"Network IP", "10.47.0.0/16"});
    ASSERT_EQ(add(list, tunnel("A", route)), 0) << messages();
    const auto clashes = [&](const std::string &pairs) {
        mgmtapi_free_errs(0);
        const bool refused = mgmtapi_validate(0, list, tunnel("B", pairs).c_str()) != 0;
        return refused && has_catalogue(533);
    };
    EXPECT_TRUE(clashes(route)) << messages();
    EXPECT_FALSE(clashes(other)) << messages();
    // A takes the other route: the first is free, the other is not.
    ASSERT_EQ(mgmtapi_update(0, at_a.c_str(), tunnel("A", other).c_str()), 0) << messages();
    EXPECT_FALSE(clashes(route)) << messages();
    EXPECT_TRUE(clashes(other)) << messages();
    // A refused write of A changes nothing the check sees.
    EXPECT_NE(mgmtapi_update(0, at_a.c_str(), tunnel("A", route + route).c_str()), 0);
    EXPECT_TRUE(clashes(other)) << messages();
    EXPECT_FALSE(clashes(route)) << messages();
    // Gone, A clashes with nothing.
    ASSERT_EQ(mgmtapi_delete(0, at_a.c_str()), 0) << messages();
    EXPECT_FALSE(clashes(other)) << messages();
    // Written whole, the list is seen as it stands.
    ASSERT_EQ(add(list, tunnel("C", route)), 0) << messages();
    EXPECT_TRUE(clashes(route)) << messages();
}

// Stored items found by name through the lists' indexes answer as their
// XPaths do: one item, none, a name stored twice (left to the XPath), a
// name with both quote characters and the name it starts with.
class StoredItemTest : public AbsObjectTest {};

TEST_F(StoredItemTest, ItemsByNameAnswerAsTheirXPaths) {
    open("<alias-list>"
         "<alias><name>web</name><description>w</description></alias>"
         "<alias><name>it's &quot;q&quot;</name><description>q</description></alias>"
         "<alias><name>twice</name><description>1</description></alias>"
         "<alias><name>twice</name><description>2</description></alias>"
         "</alias-list><interface-list><interface><name>if1</name></interface></interface-list>");
    const struct {
        const char *name;
        bool stored;
        std::optional<std::string> description;
    } cases[] = {
        {"web", true, "w"},   {"it's \"q\"", true, "q"}, {"it's", false, std::nullopt},
        {"twice", true, "12"}, {"none", false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validators::stored_item_exists(0, "/profile/alias-list", "alias", c.name), c.stored);
        EXPECT_EQ(validators::stored_item_text("/profile/alias-list", "alias", c.name, "description"), c.description);
        // A new tunnel takes no alias's name.
        mgmtapi_free_errs(0);
        EXPECT_EQ(validators::check_abs_ipsec_action_refs(0, c.name), c.stored ? -1 : 0);
        EXPECT_EQ(has_catalogue(430), c.stored);
    }
    EXPECT_FALSE(validators::stored_item("/profile/alias-list", "alias", "twice")) << "their order is the XPath's";
    EXPECT_EQ(validators::stored_item("/profile/no-such-list", "alias", "web"), std::optional<xmlNodePtr>(nullptr));
    EXPECT_FALSE(ref_stored_list("/profile/alias-list[1]")) << "not a path of plain steps";
    mgmtapi_free_errs(0);
    EXPECT_EQ(validators::check_abs_ipsec_action_refs(0, "if1"), -1);
    EXPECT_TRUE(has_catalogue(429));
}

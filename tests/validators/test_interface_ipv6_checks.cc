// The IPv6 rules of an added or updated interface and the addresses of an
// interface that its branch-office gateways use, through the interface list.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

const char *const kList = "/profile/interface-list";
const char *const kExternal = "/profile/interface-list/interface[name='External']";
const char *const kTrusted = "/profile/interface-list/interface[name='Trusted']";

// An `ip6-if` block: the static addresses, then the other settings.
std::string ip6(const std::vector<std::string> &addresses, const std::string &more = "") {
    std::string out = "<ip6-if>";
    if (!addresses.empty()) {
        out += "<static-addr6-list>";
        for (const std::string &a : addresses) out += "<static-addr6>" + el("ip6-addr", escaped(a)) + "</static-addr6>";
        out += "</static-addr6-list>";
    }
    return out + "<mtu>1500</mtu>" + more + "</ip6-if>";
}
// The IPv6 side of an external port: its gateway and, when asked, its
// DHCPv6 client.
std::string external6(bool dhcp_client, const std::string &gateway = "2001:db8:1::fe") {
    return el("default-gateway", gateway) + "<external-if><external-type>0</external-type><autoconf>0</autoconf>" +
           (dhcp_client ? "<dhcp6-client><rapid-commit>0</rapid-commit></dhcp6-client>" : "") + "</external-if>";
}

// A physical port with its IPv4 address, addressing family and MTU, and
// the item's elements after them.
std::string port(const std::string &name, int number, int role, const std::string &ip, const std::string &extra,
                 const std::string &family = "", int mtu = 1500) {
    std::string text = net::physical(name, number, role, 1, ip, extra);
    if (!family.empty()) {
        const std::string enabled = "<enabled>1</enabled>";
        text.replace(text.find(enabled), enabled.size(), enabled + el("ip-node-type", family));
    }
    const std::string standard = "<mtu>1500</mtu>";
    return text.replace(text.find(standard), standard.size(), el("mtu", std::to_string(mtu)));
}
std::string external_port(const std::string &ip6_block, const std::string &secondary = "") {
    return port("External", 0, 2, "203.0.113.1", net::kStaticExternal + secondary + ip6_block);
}
std::string trusted_port(const std::string &ip6_block, const std::string &family = "", int mtu = 1500) {
    return port("Trusted", 1, 1, "10.0.1.1", ip6_block, family, mtu);
}
std::string secondary_ip(const std::string &ip) {
    return "<secondary-ip-list><secondary-ip>" + el("ip", ip) + "<netmask>255.255.255.0</netmask></secondary-ip></secondary-ip-list>";
}

// A gateway endpoint on the External interface, IPv6 when `ip6` is set,
// naming the local address when one is given.
std::string gateway(const std::string &name, bool ip6, const std::string &local_ip = "") {
    const std::string local =
        local_ip.empty() ? "" : el(ip6 ? "local-if-ip6" : "local-if-ip", local_ip);
    return "<ike-policy>" + el("name", name) + (ip6 ? "<addr-family>2</addr-family>" : "") +
           "<peer-addr>" + (ip6 ? "2001:db8:99::1" : "198.51.100.7") +
           "</peer-addr><ike-action>Phase1-Branch</ike-action>"
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>198.51.100.7</ip-addr></peer-auth>"
           "<local-cert><local-id-type>1</local-id-type><local-id-data>203.0.113.1</local-id-data>"
           "<local-if>External</local-if>" +
           local +
           "</local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
           "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
           "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}
std::string gateway_group(const std::string &name, const std::string &policy) {
    return "<ike-policy-group>" + el("name", name) + "<member-list><member>" + el("ike-policy", policy) +
           "</member></member-list></ike-policy-group>";
}

const std::string kPrefixes =
    "<ip6-prefix-list><ip6-prefix><prefix-name>lan</prefix-name><type>2</type><prefix>2001:db8:10::/48</prefix>"
    "</ip6-prefix></ip6-prefix-list>";

// An enabled cluster whose management port is eth1 and whose member has a
// management IPv6 address.
const std::string kCluster =
    "<cluster><enabled>1</enabled><mode>1</mode><ha1-dev-name>eth3</ha1-dev-name><ha2-dev-name>eth4</ha2-dev-name>"
    "<mgmt-dev-name>eth1</mgmt-dev-name><ha2-enabled>1</ha2-enabled><cluster-id>1</cluster-id>"
    "<progressive-vmac>1</progressive-vmac><member-list><member><name>A</name><ha1-ip>10.0.0.1</ha1-ip>"
    "<ha1-netmask>255.255.255.0</ha1-netmask><ha2-ip>10.0.2.1</ha2-ip><ha2-netmask>255.255.255.0</ha2-netmask>"
    "<mgmt-ip>10.0.1.11</mgmt-ip><mgmt-netmask>255.255.255.0</mgmt-netmask><mgmt-ip6>2001:db8:2::11/64</mgmt-ip6>"
    "<priority>1</priority><member-id>1234567890123</member-id></member></member-list></cluster>";

// What a case expects: accepted (no code), or refused with the catalogue
// message and, when given, its text.
struct outcome {
    int code;
    const char *text = nullptr;
};

}  // namespace

class InterfaceIpv6Test : public NetworkHookTest {
protected:
    // External carries 2001:db8:1::1/64 with its gateway, a prefix-based
    // address and a secondary IPv4 address; Trusted 2001:db8:2::1/64.
    void open_two(const std::string &body = "", const std::string &system = "") {
        open_network(external_port(ip6({"2001:db8:1::1/64", "lan|::5/64"}, external6(true)),
                                   secondary_ip("203.0.113.5")) +
                         trusted_port(ip6({"2001:db8:2::1/64"})),
                     body, kPrefixes + system);
    }
    void expect(int result, const outcome &o) {
        if (o.code == 0) {
            EXPECT_EQ(result, 0) << messages();
            return;
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(has_code(0, o.code)) << messages();
        if (o.text != nullptr) {
            EXPECT_TRUE(has_error(0, o.text)) << messages();
        }
    }
};

TEST_F(InterfaceIpv6Test, StaticAddressesOfAnUpdatedInterface) {
    struct row {
        const char *what;
        std::string trusted;
        outcome expected;
    };
    const row rows[] = {
        {"its own network", trusted_port(ip6({"2001:db8:2::1/64", "2001:db8:3::1/64"})), {0}},
        {"the same address twice, whatever the prefix lengths",
         trusted_port(ip6({"2001:db8:3::1/64", "2001:db8:2::7/64", "2001:db8:3::1/48"})),
         {71, "Duplicate object exist"}},
        {"a host of another interface's network", trusted_port(ip6({"2001:db8:1::2/64"})),
         {105, "IP Address conflicts with interface External (2001:db8:1::2/64 and 2001:db8:1::1/64)"}},
        {"a wider network of the same network address", trusted_port(ip6({"2001:db8:1::/48"})), {105}},
        {"a prefix-based address beside the same plain one", trusted_port(ip6({"lan|2001:db8:1::1/64"})), {0}},
        {"a prefix-based address in another interface's prefix network", trusted_port(ip6({"lan|::9/64"})),
         {105, "IP Address conflicts with interface External (lan|::9/64 and lan|::5/64)"}},
        {"an unknown prefix name", trusted_port(ip6({"wan|::9/64"})), {496, "The prefix name wan does not exist."}},
        {"a link-local address", trusted_port(ip6({"fe80::9/64"})), {448}},
        {"a multicast address", trusted_port(ip6({"ff02::9/64"})), {424}},
        {"dual-stack with the smallest IPv4 MTU", trusted_port(ip6({"2001:db8:2::1/64"}), "IP4_6", 1280), {0}},
        {"dual-stack below it", trusted_port(ip6({"2001:db8:2::1/64"}), "IP4_6", 1279),
         {219, "IPv4 MTU should not less than 1280 for IP4-6 interface."}},
        {"IPv4 only below it", trusted_port("", "IP4_ONLY", 1279), {0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_two();
        expect(mgmtapi_update(0, kTrusted, r.trusted.c_str()), r.expected);
    }
}

TEST_F(InterfaceIpv6Test, AddedInterfacesAndTheInterfaceItself) {
    open_two();
    // Its own stored addresses are no conflict.
    expect(mgmtapi_update(0, kExternal,
                          external_port(ip6({"2001:db8:1::1/64", "lan|::5/64"}, external6(true)),
                                        secondary_ip("203.0.113.5"))
                              .c_str()),
           {0});
    const std::string conflicting = port("Optional", 2, 3, "10.0.2.1", ip6({"2001:db8:2::9/64"}));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, conflicting.c_str(), -1));
    EXPECT_TRUE(has_code(0, 105)) << messages();
    mgmtapi_free_errs(0);
    expect(mgmtapi_add(0, kList, port("Optional", 2, 3, "10.0.2.1", ip6({"2001:db8:4::1/64"})).c_str(), -1), {0});
}

TEST_F(InterfaceIpv6Test, ClusterManagementInterfaceKeepsIpv6) {
    struct row {
        const char *what;
        std::string trusted;
        bool cluster;
        outcome expected;
    };
    const row rows[] = {
        {"IPv6 turned off", trusted_port("", "IP4_ONLY"), true,
         {390, "This interface is management interface for Pairhold. Its IPv6 must not be disabled because IPv6 "
               "management IPv6 addresses are used."}},
        {"no family given is IPv4 only", trusted_port(""), true, {390}},
        {"dual-stack", trusted_port(ip6({"2001:db8:2::1/64"}), "IP4_6"), true, {0}},
        {"without a cluster", trusted_port("", "IP4_ONLY"), false, {0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_two("", r.cluster ? kCluster : "");
        expect(mgmtapi_update(0, kTrusted, r.trusted.c_str()), r.expected);
    }
}

TEST_F(InterfaceIpv6Test, AddressesBranchOfficeGatewaysUse) {
    const std::string groups = "<ike-policy-group-list>" + gateway_group("BranchGroup", "Gw4") +
                               gateway_group("BranchGroup6", "Gw6") + "</ike-policy-group-list>";
    const std::string kept = ip6({"2001:db8:1::1/64", "lan|::5/64"}, external6(true));
    struct row {
        const char *what;
        std::string policies;
        std::string external;
        outcome expected;
    };
    const row rows[] = {
        {"everything kept", gateway("Gw4", false, "203.0.113.5") + gateway("Gw6", true, "2001:db8:1::1"),
         external_port(kept, secondary_ip("203.0.113.5")), {0}},
        {"the secondary address a gateway names removed", gateway("Gw4", false, "203.0.113.5"),
         external_port(kept), {565, "Secondary IP '203.0.113.5' is specified in the Gw4 settings."}},
        {"the IPv6 address a gateway names removed", gateway("Gw6", true, "2001:db8:1::1"),
         external_port(ip6({"2001:db8:1::2/64", "lan|::5/64"}, external6(true)), secondary_ip("203.0.113.5")),
         {587, "The IPv6 address 2001:db8:1::1 is used by BOVPN Gateway BranchGroup6. Please remove it from the "
               "Gateway first."}},
        {"another IPv6 address removed", gateway("Gw6", true, "2001:db8:1::1"),
         external_port(ip6({"2001:db8:1::1/64"}, external6(true)), secondary_ip("203.0.113.5")), {0}},
        {"the DHCPv6 client a gateway relies on removed", gateway("Gw6", true),
         external_port(ip6({"2001:db8:1::1/64", "lan|::5/64"}, external6(false)), secondary_ip("203.0.113.5")),
         {588, "The DHCPv6 client is used by BOVPN Gateway BranchGroup6. Please remove it from the Gateway first."}},
        {"the DHCPv6 client removed under a gateway with its own address", gateway("Gw6", true, "2001:db8:1::1"),
         external_port(ip6({"2001:db8:1::1/64", "lan|::5/64"}, external6(false)), secondary_ip("203.0.113.5")),
         {0}},
        {"the DHCPv6 client kept", gateway("Gw6", true), external_port(kept, secondary_ip("203.0.113.5")), {0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_two("<ike-policy-list>" + r.policies + "</ike-policy-list>" + groups);
        expect(mgmtapi_update(0, kExternal, r.external.c_str()), r.expected);
    }
}

TEST_F(InterfaceIpv6Test, GatewaysWithoutDhcpClientOrGroup) {
    // Stored without a DHCPv6 client: an update that keeps it so has no
    // client to take away from the gateway.
    const std::string plain = ip6({"2001:db8:1::1/64"}, external6(false));
    open_network(external_port(plain) + trusted_port(""),
                 "<ike-policy-list>" + gateway("Gw6", true) + "</ike-policy-list><ike-policy-group-list>" +
                     gateway_group("BranchGroup6", "Gw6") + "</ike-policy-group-list>",
                 kPrefixes);
    expect(mgmtapi_update(0, kExternal, external_port(plain).c_str()), {0});

    // A gateway no group lists.
    open_network(external_port(plain) + trusted_port(""),
                 "<ike-policy-list>" + gateway("Gw6", true, "2001:db8:1::1") + "</ike-policy-list>", kPrefixes);
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, kExternal, external_port(ip6({"2001:db8:1::2/64"}, external6(false))).c_str()));
    EXPECT_TRUE(has_error(0, "Failed to get ike-policy-group name")) << messages();
}

// What the interface checks ask of the gateways follows the gateway list:
// a refused update, a delete and an add of a gateway.
TEST_F(InterfaceIpv6Test, GatewayChecksFollowTheGatewayList) {
    const std::string kept = ip6({"2001:db8:1::1/64", "lan|::5/64"}, external6(true));
    const std::string with_secondary = external_port(kept, secondary_ip("203.0.113.5"));
    const std::string without_secondary = external_port(kept);
    const std::string gateway_list = "/profile/ike-policy-list";
    open_two("<ike-policy-list>" + gateway("Gw4", false, "203.0.113.5") +
             "</ike-policy-list><ike-action-list><ike-action><name>Phase1-Branch</name><mode>0</mode>"
             "<nat-t-config><nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20</nat-t-keep-alive>"
             "<nat-t-from-port>4500</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port>"
             "<nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth>"
             "<ike-transform><member><auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm>"
             "<auth-algm>4</auth-algm><lifetime>8</lifetime><life-length>0</life-length></member></ike-transform>"
             "</ike-action></ike-action-list><address-group-list><address-group><name>198.51.100.7</name>"
             "<property>16</property><addr-group-member><member><type>1</type><host-ip-addr>198.51.100.7"
             "</host-ip-addr></member></addr-group-member></address-group></address-group-list>");
    // A trusted port on the gateway's peer address.
    const auto peer_free = [&] {
        mgmtapi_free_errs(0);
        return mgmtapi_validate(0, kList, port("Probe", 9, 1, "198.51.100.7", "").c_str()) == 0;
    };
    EXPECT_FALSE(peer_free());
    expect(mgmtapi_update(0, kExternal, without_secondary.c_str()), {565});
    expect(mgmtapi_update(0, kExternal, without_secondary.c_str()), {565});

    ASSERT_EQ(mgmtapi_delete_direct(0, (gateway_list + "/ike-policy[name='Gw4']").c_str()), 0) << messages();
    EXPECT_TRUE(peer_free()) << messages();
    expect(mgmtapi_update(0, kExternal, without_secondary.c_str()), {0});

    expect(mgmtapi_update(0, kExternal, with_secondary.c_str()), {0});
    ASSERT_EQ(mgmtapi_add_direct(0, gateway_list.c_str(), gateway("Gw4-again", false, "203.0.113.5").c_str(), -1), 0)
        << messages();
    EXPECT_FALSE(peer_free());
    expect(mgmtapi_update(0, kExternal, without_secondary.c_str()), {565});
}

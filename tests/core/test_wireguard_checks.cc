// The address rules of WireGuard interfaces and peers: the value rules of
// one address and the conflicts of a peer's or an interface's addresses
// with the rest of the configuration.
#include "mgmtapi/objects/vpn/wireguard_checks.h"

#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/kit/handler_kit.h"
#include "wireguard_fixture.h"

namespace {

using namespace objects;

// Runs the check functions directly on decoded records, without storing the peer or interface
// under test. The opened configuration supplies the addresses they can collide with.
class WireguardChecks : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open(wg::appliance_interfaces() + wg::stored_wireguard() + wg::other_vpns());
    }

    // The records of a fragment, decoded as the validators decode them.
    struct decoded_interface {
        kit::record<Wireguard_Interface_Type> r{KIT_BINDING(wireguard_interface), "wireguard-interface"};
    };
    struct decoded_peer {
        kit::record<Wireguard_Peer_Type> r{KIT_BINDING(wireguard_peer), "wireguard-peer"};
    };

    // The interface is read from the stored configuration by the name the peer gives, while the
    // peer comes from the arguments alone. A caller can pass a set to carry addresses from one
    // check to the next; without one, each call starts empty.
    int peer_check(const wg::peer_args &args, wg_address_set *shared = nullptr) {
        decoded_interface i;
        decoded_peer p;
        EXPECT_EQ(i.r.decode(kit::get_direct(0, "/profile/wireguard-interface-list/wireguard-interface[name='" +
                                                    args.interface + "']")
                                 .value_or("")),
                  0);
        EXPECT_EQ(p.r.decode(wg::peer(args)), 0);
        wg_address_set own;
        return wg_peer_duplicate_check(0, *i.r.get(), *p.r.get(), shared ? *shared : own, nullptr);
    }

    // Here the interface comes from the arguments, so a test can propose an address that differs
    // from the stored one.
    int tunnel_check(const wg::interface_args &args) {
        decoded_interface i;
        EXPECT_EQ(i.r.decode(wg::interface(args)), 0);
        return wg_interface_tunnel_address_check(0, *i.r.get());
    }

    std::vector<int> codes() { return error_codes(0); }
};

wg_address host(const std::string &text, int type = WG_IPV4_HOST) {
    wg_address a;
    a.type = type;
    a.present = true;
    a.text = text;
    if (type == WG_IPV4_NETWORK) {
        a.text = text.substr(0, text.find('/'));
        a.mask = std::stoi(text.substr(text.find('/') + 1));
    }
    return a;
}

TEST(WireguardAddressRules, HostNames) {
    // A valid name needs at least two labels, may end in a dot, has no empty label and no hyphen
    // at either end of a label. A last label of digits only is refused, as in 'host.123'.
    struct {
        const char *name;
        bool valid;
    } rows[] = {
        {"vpn.example.com", true}, {"vpn.example.com.", true}, {"a-b.c9", true},
        {"localhost", false},      {"-a.example.com", false},  {"a-.example.com", false},
        {"a..com", false},         {"host.123", false},        {"", false},
    };
    for (const auto &r : rows) EXPECT_EQ(wg_domain_name_valid(r.name), r.valid) << r.name;
    // Tests both sides of the DNS limit of 63 characters per label.
    EXPECT_FALSE(wg_domain_name_valid((std::string(64, 'a') + ".com").c_str()));
    EXPECT_TRUE(wg_domain_name_valid((std::string(63, 'a') + ".com").c_str()));
}

TEST(WireguardAddressRules, ReservedAndEqualAddresses) {
    for (const char *reserved : {"255.255.255.255", "169.254.0.1", "169.254.255.255", "240.0.0.0", "250.1.2.3"})
        EXPECT_TRUE(wg_ipv4_reserved(reserved)) << reserved;
    // The first two lie directly below a reserved range. Text that is no IPv4 address is not
    // reported as reserved, so the function doesn't replace a syntax check.
    for (const char *usable : {"169.253.255.255", "239.255.255.255", "10.0.0.1", "nonsense"})
        EXPECT_FALSE(wg_ipv4_reserved(usable)) << usable;
    EXPECT_TRUE(wg_address_equal("10.0.0.1", "10.0.0.1"));
    // IPv6 addresses are compared by value, so a different spelling of the same address is equal.
    EXPECT_TRUE(wg_address_equal("fd00::1", "FD00:0:0::1"));
    // Host names are compared without regard to case.
    EXPECT_TRUE(wg_address_equal("Vpn.Example.com", "vpn.example.COM"));
    EXPECT_FALSE(wg_address_equal("10.0.0.1", "::ffff:10.0.0.1x"));
    // Two empty texts are not equal, which keeps two unset addresses from being taken for a
    // duplicate.
    EXPECT_FALSE(wg_address_equal("", ""));
}

TEST_F(WireguardChecks, ValueRulesOfOneAddress) {
    struct {
        wg_address address;
        int family;
        bool tunnel;
        int expected;
        int catalogue;  // 0: none expected
    } rows[] = {
        {host("10.8.0.1"), WG_IP4_ONLY, true, 0, 0},
        {host("0.1.2.3"), WG_IP4_ONLY, true, -1, 616},
        {host("127.0.0.1"), WG_IP4_ONLY, false, -1, 83},
        {host("169.254.1.1"), WG_IP4_ONLY, true, -1, 616},
        {host("169.254.1.1"), WG_IP4_ONLY, false, 0, 0},
        {host("224.0.0.5"), WG_IP4_ONLY, false, -1, 541},
        {host("10.1.0.0/16", WG_IPV4_NETWORK), WG_IP4_ONLY, false, 0, 0},
        {host("10.1.0.1/16", WG_IPV4_NETWORK), WG_IP4_ONLY, false, -1, 15},
        {host("10.1.0.1/31", WG_IPV4_NETWORK), WG_IP4_ONLY, false, 0, 0},
        {host("fd00::1", WG_IPV6_HOST), WG_IP4_ONLY, true, -1, 0},
        {host("fd00::1", WG_IPV6_HOST), WG_IP6_ONLY, true, 0, 0},
        {host("10.8.0.1"), WG_IP6_ONLY, true, -1, 0},
        {host("fd00::/64", WG_IPV6_NETWORK), WG_IP4_6, false, 0, 0},
        {host("vpn.example.com", WG_DOMAIN), WG_IP6_ONLY, false, 0, 0},
        {host("no_such", WG_DOMAIN), WG_IP4_ONLY, false, -1, 0},
    };
    for (const auto &r : rows) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(wg_address_validate(0, r.family, r.address, r.tunnel, nullptr), r.expected) << r.address.text;
        // A catalogue of 0 leaves the code unchecked. It doesn't mean that the row is accepted, as
        // the refused domain name shows.
        if (r.catalogue != 0) {
            EXPECT_TRUE(has_code(0, r.catalogue)) << r.address.text << "\n" << messages();
        }
    }
}

TEST_F(WireguardChecks, PeerTunnelAddressConflicts) {
    // The rows collide with different holders of an address, and the text tells which rule found
    // it. A result of -1 alone would not show that the intended rule was the one that answered.
    struct {
        const char *tunnel;
        const char *text;  // nullptr: the address is free
    } rows[] = {
        {"198.51.100.1", "wgvpn physical-if duplicate address '198.51.100.1' found"},
        {"10.0.2.1", "wgvpn secondary-ip-list duplicate address '10.0.2.1' found"},
        {"10.0.1.100", "wgvpn dhcp::address-pool-list duplicate address '10.0.1.100' found"},
        {"10.0.1.150", "wgvpn dhcp-server duplicate address '10.0.1.150' found"},
        {"10.0.1.200", "wgvpn dhcp-server duplicate address '10.0.1.200' found"},
        {"10.0.1.50", "wgvpn dhcp::reserved-address-list duplicate address 10.0.1.50 found"},
        {"10.0.3.1", "wgvpn vlan-if duplicate address 10.0.3.1 found"},
        {"10.0.9.1", nullptr},  // a relay's server is not examined
        {"10.6.0.7", "The 10.6.0.7 WireGuard tunnel interface address overlaps with the 10.6.0.0/24 Mobile VPN with "
                     "SSL virtual IP address pool."},
        {"10.9.9.1", "wgvpn tunnel address conflicts with BOVPN virtual interface local IP"},
        {"10.9.9.2", "wgvpn tunnel address conflicts with BOVPN virtual interface remote IP"},
        {"10.8.0.2", "wgvpn peer duplicate tunnel-if-addr '10.8.0.2' found"},
        {"10.8.0.1", "wgvpn peer tunnel-if-addr duplicates WireGuard interface address"},
        {"10.7.0.1", "wgvpn interface duplicate address '10.7.0.1' found"},
        {"10.7.0.2", "wgvpn duplicate address in peer list"},
        {"203.0.113.5", "wgvpn peer duplicate address '203.0.113.5' found"},
        {"10.8.0.3", nullptr},
    };
    for (const auto &r : rows) {
        mgmtapi_free_errs(0);
        wg::peer_args args;
        args.name = "new";
        args.tunnel = r.tunnel;
        int result = peer_check(args);
        if (r.text == nullptr) {
            EXPECT_EQ(result, 0) << r.tunnel << "\n" << messages();
            continue;
        }
        EXPECT_EQ(result, -1) << r.tunnel;
        EXPECT_TRUE(has_error(0, r.text)) << r.tunnel << "\n" << messages();
    }
}

TEST_F(WireguardChecks, EndpointsAndResourcesOfAPeer) {
    struct {
        std::string endpoint;
        std::vector<std::pair<std::string, int>> resources;
        const char *text;
    } rows[] = {
        {"203.0.113.5", {}, "wgvpn peer duplicate address '203.0.113.5' found"},
        {"203.0.113.9", {}, nullptr},
        {"", {{"10.0.1.0/24", 1}}, "wgvpn allowed-resource '10.0.1.0' conflicts with Kelbryn local network"},
        {"", {{"10.8.0.0/24", 1}}, "wgvpn allowed-resource '10.8.0.0' conflicts with WireGuard tunnel interface address"},
        {"", {{"0.0.0.0/0", 1}}, nullptr},
        {"", {{"fd00::/64", 1}}, nullptr},
        {"", {{"10.0.2.0/24", 1}}, "wgvpn allowed-resource '10.0.2.0' conflicts with Kelbryn local network"},
        {"", {{"172.16.0.0/16", 1}, {"172.16.0.0/16", 2}}, "wgvpn duplicate address '172.16.0.0/16' found"},
        // A resource is compared with the other peers' resources by the uniqueness rule, not here.
        {"", {{"192.168.50.0/24", 1}}, nullptr},
    };
    for (const auto &r : rows) {
        mgmtapi_free_errs(0);
        wg::peer_args args;
        args.name = "new";
        // This address is free, so the result depends on the endpoint or the resources alone.
        args.tunnel = "10.8.0.3";
        args.endpoint = r.endpoint;
        args.resources = r.resources;
        int result = peer_check(args);
        // Labels failures with the endpoint and the first resource. The empty test comes first
        // because front() needs at least one element.
        std::string what = r.endpoint + (r.resources.empty() ? "" : r.resources.front().first);
        if (r.text == nullptr) {
            EXPECT_EQ(result, 0) << what << "\n" << messages();
            continue;
        }
        EXPECT_EQ(result, -1) << what;
        EXPECT_TRUE(has_error(0, r.text)) << what << "\n" << messages();
    }
}

TEST_F(WireguardChecks, OneFragmentNeverRepeatsAnAddress) {
    // Shared by both checks: the first call records its addresses here, and the second finds them.
    wg_address_set set;
    wg::peer_args first, second;
    first.name = "a";
    first.tunnel = "10.8.0.20";
    second.name = "b";
    second.tunnel = "10.8.0.20";
    second.public_key = wg::key(9);
    // Nothing is written to the configuration between the two calls, so the second can only fail
    // through the set. The message shows that a host address is recorded with its /32 prefix.
    ASSERT_EQ(peer_check(first, &set), 0) << messages();
    EXPECT_EQ(peer_check(second, &set), -1);
    EXPECT_TRUE(has_error(0, "wgvpn duplicate address '10.8.0.20/32' found")) << messages();
    EXPECT_TRUE(has_code(0, 102));
}

TEST_F(WireguardChecks, NonIpv4TunnelAddressesPassThePoolCheckWithANote) {
    EXPECT_EQ(wg_mobile_vpn_pool_conflict(0, "fd00::8", "WireGuard peer tunnel"), 0);
    // 300 doesn't fit in an octet, so this text isn't IPv4 and takes the same path as an IPv6
    // address.
    EXPECT_EQ(wg_mobile_vpn_pool_conflict(0, "10.0.0.300", "WireGuard peer tunnel"), 0);
    const mgmt_err *e = mgmtapi_get_errs(0);
    ASSERT_NE(e, nullptr);
    // Code 0 marks the message as a note. wg_refusing_messages leaves it out of its count, so a
    // caller can tell it from a reason to refuse.
    EXPECT_EQ(e->code, 0);
    EXPECT_STREQ(e->text, "wgvpn skip Mobile VPN pool check for non-IPv4 WireGuard peer tunnel address");
    EXPECT_EQ(wg_refusing_messages(0), 0);
    // An IPv6 address is never equal to an IPv4 interface address.
    EXPECT_EQ(wg_interface_address_conflict(0, "::ffff:10.0.1.1", "x"), 0);
}

// The mobile VPN pools are kept between checks: they follow every change
// of the SSL VPN (an update, a refused write, an undo, a delete, an add)
// and stay across a change of the WireGuard lists. Debug builds also
// compare the kept pools with a fresh read at every check.
TEST_F(WireguardChecks, KeptMobilePoolsFollowEveryChange) {
    const char *list = "/profile/sslvpn-list";
    const char *stored = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";
    // The stored server with its pool moved to `network`.
    const auto server = [](const std::string &network, const std::string &extra = "") {
        std::string text = wg::sslvpn();
        // Cuts away the list element around the server, because the update path and the list add
        // both take a single sslvpn element.
        text = text.substr(text.find("<sslvpn>"));
        text = text.substr(0, text.rfind("</sslvpn-list>"));
        // The replaced text is 8 characters long. The searched texts have to be present in the
        // fixture, since replace throws when find returned npos.
        text.replace(text.find("10.6.0.0"), 8, network);
        text.replace(text.find("<ip-domain-list/>"), 17, "<ip-domain-list><ip-domain>198.51.100.1</ip-domain></ip-domain-list>");
        // A length of 0 inserts without removing anything, here and for the extra text placed
        // before the end of the pool.
        text.replace(text.find("<cipher>"), 0, "<hash>3</hash>");
        return text.replace(text.find("</pool>"), 0, extra);
    };
    const auto in_pool = [](const char *address) {
        // Clears earlier messages before the check, so the notes and conflicts of repeated probes
        // don't pile up.
        mgmtapi_free_errs(0);
        return wg_mobile_vpn_pool_conflict(0, address, "WireGuard peer tunnel") != 0;
    };
    EXPECT_TRUE(in_pool("10.6.0.7"));
    EXPECT_FALSE(in_pool("10.5.0.7"));

    ASSERT_EQ(mgmtapi_update_direct(0, stored, server("10.5.0.0").c_str()), 0) << messages();
    // Both directions are tested after a change. The new pool has to be seen, and the old one must
    // no longer refuse addresses.
    EXPECT_TRUE(in_pool("10.5.0.7"));
    EXPECT_FALSE(in_pool("10.6.0.7"));

    // A peer written and removed leaves the pools as they were.
    wg::peer_args peer;
    peer.name = "kept";
    peer.tunnel = "10.8.0.30";
    peer.public_key = wg::key(11);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/wireguard-peer-list", wg::peer(peer).c_str(), -1), 0) << messages();
    EXPECT_TRUE(in_pool("10.5.0.7"));
    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/wireguard-peer-list/wireguard-peer[name='kept']"), 0) << messages();
    EXPECT_TRUE(in_pool("10.5.0.7"));

    // A refused write changes nothing.
    EXPECT_NE(mgmtapi_update_direct(0, stored, server("10.4.0.0", "<bogus/>").c_str()), 0);
    EXPECT_TRUE(in_pool("10.5.0.7"));
    EXPECT_FALSE(in_pool("10.4.0.7"));

    // A write the journal takes back.
    {
        edit_transaction edit(true, 0);
        ASSERT_EQ(mgmtapi_update_direct(0, stored, server("10.4.0.0").c_str()), 0) << messages();
        // Within the open transaction the check already sees the new pool, so the kept copy
        // follows writes that are not yet final.
        EXPECT_TRUE(in_pool("10.4.0.7"));
        EXPECT_FALSE(in_pool("10.5.0.7"));
        edit.finish(-1);
    }
    EXPECT_TRUE(in_pool("10.5.0.7"));
    EXPECT_FALSE(in_pool("10.4.0.7"));

    ASSERT_EQ(mgmtapi_delete_direct(0, stored), 0) << messages();
    EXPECT_FALSE(in_pool("10.5.0.7"));
    // After the delete there is no server left to update, so the new one goes in through the list
    // path.
    ASSERT_EQ(mgmtapi_add_direct(0, list, server("10.3.0.0").c_str(), -1), 0) << messages();
    EXPECT_TRUE(in_pool("10.3.0.7"));
    // A disabled server's pools are none.
    std::string off = server("10.3.0.0");
    // The pool stays in the record and only the enable value changes, so it is the server's state
    // that makes the address free.
    off.replace(off.find("<enable>1</enable>"), 18, "<enable>0</enable>");
    ASSERT_EQ(mgmtapi_update_direct(0, stored, off.c_str()), 0) << messages();
    EXPECT_FALSE(in_pool("10.3.0.7"));
}

TEST_F(WireguardChecks, InterfaceTunnelAddresses) {
    struct {
        const char *name, *tunnel;
        const char *text;
    } rows[] = {
        {"WireGuard VPN", "10.8.0.1", nullptr},
        {"WireGuard VPN", "10.0.1.1", "wgvpn interface tunnel-if-addr in use"},
        {"WireGuard VPN", "10.6.0.9", "wgvpn interface tunnel-if-addr conflicts with Mobile VPN pool"},
        {"WireGuard VPN", "10.9.9.1", "wgvpn interface tunnel-if-addr conflicts with BOVPN virtual interface"},
        {"WireGuard VPN", "10.8.0.2", "wgvpn duplicate address in peer list"},
        {"WireGuard VPN", "10.7.0.1", "wgvpn interface duplicate address '10.7.0.1' found"},
        {"WireGuard VPN", "10.7.0.2", "wgvpn duplicate address in peer list"},
        {"WireGuard Mobile VPN", "10.7.0.1", nullptr},
    };
    for (const auto &r : rows) {
        mgmtapi_free_errs(0);
        wg::interface_args args;
        // The remaining arguments keep their defaults in all rows, so name and tunnel address
        // alone decide the outcome.
        args.name = r.name;
        args.tunnel = r.tunnel;
        int result = tunnel_check(args);
        if (r.text == nullptr) {
            EXPECT_EQ(result, 0) << r.tunnel << "\n" << messages();
            continue;
        }
        EXPECT_EQ(result, -1) << r.tunnel;
        EXPECT_TRUE(has_error(0, r.text)) << r.tunnel << "\n" << messages();
    }
}

TEST_F(WireguardChecks, PeerTunnelInTheInterfaceNetwork) {
    struct {
        std::string interface, peer;
        int expected;
    } rows[] = {
        {"10.8.0.1", "10.9.0.2", 0},                // a host interface address with a host peer: /32
        {"10.8.0.0/24", "10.8.0.7", 0},
        {"10.8.0.0/24", "10.8.1.7", -1},
        {"fd00::/64", "fd00::5", -1},             // the networks of both, each with its own prefix
        {"fd00::/64", "fd00::/64", 0},
    };
    for (const auto &r : rows) {
        mgmtapi_free_errs(0);
        auto parse = [](const std::string &text) {
            bool v6 = text.find(':') != std::string::npos, net = text.find('/') != std::string::npos;
            return host(text, v6 ? (net ? WG_IPV6_NETWORK : WG_IPV6_HOST) : (net ? WG_IPV4_NETWORK : WG_IPV4_HOST));
        };
        EXPECT_EQ(wg_peer_tunnel_subnet_check(0, parse(r.interface), parse(r.peer)), r.expected)
            << r.interface << " " << r.peer << "\n" << messages();
    }
}

}  // namespace

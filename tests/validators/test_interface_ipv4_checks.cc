// The IPv4 addressing of an added or updated interface: address conflicts
// with the other interfaces and gateway peers, routed-mode addresses and
// gateways, secondary addresses and static MAC/IP bindings.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

// A physical port with its addressing (role 1 trusted, 2 external).
std::string port(const std::string &name, int number, int role, const std::string &ip,
                 const std::string &mask = "255.255.255.0", const std::string &secondary_list = "",
                 const std::string &gateway = "", bool static_external = false, const std::string &binds = "",
                 const std::string &own_mac = "") {
    const std::string n = std::to_string(number);
    std::string out = "<interface>" + el("name", name) + "<property>0</property><if-item-list><item><item-type>1</item-type>"
                      "<physical-if>" + el("if-num", n) + el("if-dev-name", "eth" + n) +
                      el("if-property", std::to_string(role)) + "<enabled>1</enabled>" + el("ip", ip) +
                      el("netmask", mask) +
                      "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
                      "<full-duplex>1</full-duplex>";
    if (!own_mac.empty()) out += "<mac-address-enable>1</mac-address-enable>" + el("mac-address", own_mac);
    out += secondary_list;
    if (!gateway.empty()) out += el("default-gateway", gateway);
    if (static_external) out += net::kStaticExternal;
    if (!binds.empty())
        out += "<static-mac-ip-binds><static-mac-ip-bind-list>" + binds +
               "</static-mac-ip-bind-list><restrict-traffic>0</restrict-traffic></static-mac-ip-binds>";
    return out + "</physical-if></item></if-item-list></interface>";
}

std::string secondaries(std::initializer_list<std::pair<const char *, const char *>> entries) {
    std::string out = "<secondary-ip-list>";
    for (const auto &[ip, mask] : entries) out += "<secondary-ip>" + el("ip", ip) + el("netmask", mask) + "</secondary-ip>";
    return out + "</secondary-ip-list>";
}

std::string binding(const std::string &ip, const std::string &mac) {
    return "<static-mac-ip-bind>" + el("ip", ip) + el("mac-address", mac) + "</static-mac-ip-bind>";
}

// A VLAN on port 7 with its addressing; `external` is the external-type.
std::string vlan(const std::string &name, int id, int role, const std::string &ip, const std::string &gateway = "",
                 int external = 0) {
    std::string out = "<interface>" + el("name", name) +
                      "<property>0</property><if-item-list><item><item-type>2</item-type><vlan-if>" +
                      el("if-num", std::to_string(id)) + el("if-dev-name", "vlan" + std::to_string(id)) +
                      el("vlan-id", std::to_string(id)) +
                      "<member-list><member><if-num>7</if-num><if-dev-name>eth7</if-dev-name></member></member-list>" +
                      el("ip", ip) + "<netmask>255.255.255.0</netmask>" + el("vif-property", std::to_string(role));
    if (!gateway.empty()) out += el("default-gateway", gateway);
    if (external != 0)
        out += "<external-if>" + el("external-type", std::to_string(external)) + "<ddns>0</ddns></external-if>";
    return out + "</vlan-if></item></if-item-list></interface>";
}

// The stored ports every case starts from: the external port, the trusted
// one and the port VLANs ride on.
std::string base_ports() {
    return port("External", 0, 2, "203.0.113.2", "255.255.255.0", "", "203.0.113.1", true) +
           port("Trusted", 1, 1, "10.0.0.1", "255.255.255.0", secondaries({{"172.16.0.1", "255.255.255.0"}})) +
           port("Port7", 7, 1, "0.0.0.0");
}

struct add_case {
    const char *label;
    std::string fragment;
    std::vector<int> codes;  // catalogue numbers in order; empty: accepted
    const char *text = nullptr;
};

class InterfaceIpv4Test : public NetworkHookTest {
protected:
    void open_ports(const std::string &more = "", const std::string &body = "", const std::string &system = "") {
        open_network(base_ports() + more, body, system);
    }

    // The catalogue numbers of the session's messages (class codes left out).
    std::vector<int> catalogue_codes() {
        std::vector<int> out;
        for (int code : error_codes(0))
            if (code > 15) out.push_back(code);
        return out;
    }

    void run(const std::vector<add_case> &cases) {
        for (const add_case &c : cases) {
            SCOPED_TRACE(c.label);
            mgmtapi_free_errs(0);
            if (c.codes.empty()) {
                EXPECT_EQ(mgmtapi_add(0, "/profile/interface-list", c.fragment.c_str(), -1), 0) << messages();
                const std::string name = c.fragment.substr(c.fragment.find("<name>") + 6,
                                                           c.fragment.find("</name>") - c.fragment.find("<name>") - 6);
                EXPECT_EQ(mgmtapi_delete(0, ("/profile/interface-list/interface[name='" + name + "']").c_str()), 0)
                    << messages();
                continue;
            }
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/interface-list", c.fragment.c_str(), -1));
            EXPECT_EQ(catalogue_codes(), c.codes) << messages();
            if (c.text != nullptr) {
                EXPECT_TRUE(has_error(0, c.text)) << messages();
            }
        }
    }
};

TEST_F(InterfaceIpv4Test, AddressesOfOtherInterfaces) {
    // A gateway off its port's subnet stands alone in the comparison.
    open_ports(port("Wan2", 3, 2, "198.51.100.2", "255.255.255.0", "", "198.18.0.1", true),
               "<ike-policy-list><ike-policy><name>Peer</name><peer-addr>192.0.2.10</peer-addr></ike-policy>"
                   "</ike-policy-list>");
    run({
        {"external ports share their network", port("External2", 2, 2, "203.0.113.3", "255.255.255.0", "", "", true), {}},
        {"the same address of another external port", port("External2", 2, 2, "203.0.113.2"), {124},
         "The IP address 203.0.113.2/24 duplicated with 203.0.113.2/24."},
        {"another interface's gateway", port("Lan", 2, 1, "198.18.0.1"), {124}},
        {"a trusted port on a trusted network", port("Lan", 2, 1, "10.0.0.2"), {126},
         "The IP address 10.0.0.2/24 duplicated with 10.0.0.1/24."},
        // Networks of different prefix lengths are not compared.
        {"a shorter network inside a trusted one", port("Lan", 2, 1, "10.0.0.129", "255.255.255.128"), {}},
        {"a longer network holding a trusted one", port("Lan", 2, 1, "10.0.1.1", "255.255.0.0"), {}},
        {"a longer network holding another's secondary", port("Lan", 2, 1, "172.16.9.1", "255.255.0.0"), {}},
        {"the same address at another prefix length", port("Lan", 2, 1, "10.0.0.1", "255.255.255.128"), {124}},
        {"the secondary address of another", port("Lan", 2, 1, "172.16.0.1"), {125}},
        {"the secondary network of another", port("Lan", 2, 1, "172.16.0.9"), {127}},
        {"a network of its own", port("Lan", 2, 1, "10.9.0.1"), {}},
        {"a gateway peer's address", port("Lan", 2, 1, "192.0.2.10"), {540},
         "The interface IP address cannot be the same as an IP address assigned to a BOVPN remote gateway."},
        {"a VLAN on a trusted network", vlan("Vlan20", 20, 1, "10.0.0.7"), {126}},
        {"a secondary address on another's network",
         port("Lan", 2, 1, "10.9.0.1", "255.255.255.0", secondaries({{"10.0.0.200", "255.255.255.0"}})), {126}},
        {"a secondary network inside another's network",
         port("Lan", 2, 1, "10.9.0.1", "255.255.255.0", secondaries({{"10.0.0.200", "255.255.255.128"}})), {}},
    });
}

TEST_F(InterfaceIpv4Test, UpdateIsNotComparedWithItsStoredCopy) {
    open_ports(vlan("Vlan20", 20, 1, "10.20.0.1"));
    const std::string moved = port("Trusted", 1, 1, "10.0.0.1", "255.255.0.0");
    EXPECT_EQ(mgmtapi_update(0, "/profile/interface-list/interface[name='Trusted']", moved.c_str()), 0) << messages();
    const std::string clash = port("Trusted", 1, 1, "10.20.0.2");
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/interface-list/interface[name='Trusted']", clash.c_str()));
    EXPECT_TRUE(has_code(0, 126)) << messages();
}

TEST_F(InterfaceIpv4Test, RoutedModeAddressesAndGateways) {
    open_ports();
    run({
        {"the network address", port("Lan", 2, 1, "10.5.0.0"), {117}},
        {"the broadcast address", port("Lan", 2, 1, "10.5.0.255"), {118}},
        {"a static external /31 port", port("Wan2", 2, 2, "198.51.100.0", "255.255.255.254", "", "", true), {}},
        {"a static external VLAN with its gateway", vlan("Vlan30", 30, 2, "198.51.100.10", "198.51.100.1", 1), {}},
        {"a gateway off the VLAN's subnet", vlan("Vlan30", 30, 2, "198.51.100.10", "198.51.99.1", 1), {106},
         "Default gateway (198.51.99.1) must be on the same subnet as the interface (198.51.100.10/24)"},
        {"the broadcast address as gateway", vlan("Vlan30", 30, 2, "198.51.100.10", "198.51.100.255", 1), {476},
         "The gateway IP adress cannot be a broadcast IP."},
        {"the network address as gateway", vlan("Vlan30", 30, 2, "198.51.100.10", "198.51.100.0", 1), {475}},
        {"the address as its own gateway", port("Wan2", 2, 2, "198.51.100.10", "255.255.255.0", "", "198.51.100.10", true),
         {477}},
        {"a dynamic external VLAN's gateway is not tested", vlan("Vlan30", 30, 2, "198.51.100.10", "198.51.99.1", 2), {}},
        {"its own address again as secondary",
         port("Lan", 2, 1, "10.5.0.1", "255.255.255.0", secondaries({{"10.5.0.1", "255.255.255.0"}})), {108},
         "The secondary IP Address (10.5.0.1/24) must not be the same as the interface (10.5.0.1)"},
    });
}

TEST_F(InterfaceIpv4Test, ATestedAddressWithoutANetmaskIsRefusedByTheRoutedModeRule) {
    open_ports();
    const std::string lan = port("Lan", 2, 1, "10.5.0.1", "0.0.0.0");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/interface-list", lan.c_str(), -1));
    for (mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) ADD_FAILURE() << e->code << " " << e->text;
}

TEST_F(InterfaceIpv4Test, SecondaryAddresses) {
    open_ports();
    run({
        {"two distinct secondaries",
         port("Lan", 2, 1, "10.5.0.1", "255.255.255.0",
               secondaries({{"10.6.0.1", "255.255.255.0"}, {"10.7.0.1", "255.255.255.0"}})),
         {}},
        {"the same secondary twice",
         port("Lan", 2, 1, "10.5.0.1", "255.255.255.0",
               secondaries({{"10.6.0.1", "255.255.255.0"}, {"10.6.0.1", "255.255.255.0"}})),
         {71}, "The same secondary IP address 10.6.0.1/24 should not be uesd."},
        {"a secondary on another's secondary network",
         port("Lan", 2, 1, "10.5.0.1", "255.255.255.0", secondaries({{"172.16.0.2", "255.255.255.0"}})), {127}},
    });
}

TEST_F(InterfaceIpv4Test, SecondaryAddressOfTheDropInSystem) {
    open_ports("", "",
               "<transparent-mode><system-ip>10.8.0.1</system-ip><system-netmask>255.255.255.0</system-netmask>"
               "<drop-in-mode>1</drop-in-mode></transparent-mode>");
    run({{"the system address as secondary",
          port("Lan", 2, 1, "10.5.0.1", "255.255.255.0", secondaries({{"10.8.0.1", "255.255.255.0"}})), {73},
          "The secondary network IP address 10.8.0.1 is the same as the primary IP."}});
}

TEST_F(InterfaceIpv4Test, StaticMacIpBindings) {
    open_ports();
    const std::string mac1 = "00:11:22:33:44:01", mac2 = "00:11:22:33:44:02";
    auto binding_port = [&](const std::string &binds, const std::string &own_mac = "") {
        return port("Lan", 2, 1, "192.168.1.1", "255.255.255.0", secondaries({{"10.5.0.1", "255.255.255.0"}}), "",
                     false, binds, own_mac);
    };
    run({
        {"bindings on the primary and secondary subnets", binding_port(binding("192.168.1.5", mac1) + binding("10.5.0.5", mac2)),
         {}},
        {"a binding on no subnet of the port", binding_port(binding("172.20.0.5", mac1)), {87},
         "The binding IP Address is not on the same subnet of the interface IP address."},
        {"the primary address bound", binding_port(binding("192.168.1.1", mac1)), {88}},
        {"a secondary address bound", binding_port(binding("10.5.0.1", mac1)), {88}},
        {"one address bound twice", binding_port(binding("192.168.1.5", mac1) + binding("192.168.1.5", mac2)), {103},
         "The same ip-address should not be bound to two or more mac-address"},
        {"one MAC bound twice", binding_port(binding("192.168.1.5", mac1) + binding("192.168.1.6", mac1)), {103},
         "The same mac-address should not be bound with two or more ip-address"},
        {"the port's own MAC bound", binding_port(binding("192.168.1.5", mac1), mac1), {103}},
        // Each binding against the later ones in their order: the first later
        // one sharing its address or its MAC names what is shared.
        {"a MAC shared before an address",
         binding_port(binding("192.168.1.5", mac1) + binding("192.168.1.6", mac1) + binding("192.168.1.5", mac2)),
         {103}, "The same mac-address should not be bound with two or more ip-address"},
        {"an address shared before a MAC",
         binding_port(binding("192.168.1.5", mac1) + binding("192.168.1.5", mac2) + binding("192.168.1.6", mac1)),
         {103}, "The same ip-address should not be bound to two or more mac-address"},
    });
}

TEST_F(InterfaceIpv4Test, DropInBindingsSitOnTheSystemSubnet) {
    open_ports("", "",
               "<transparent-mode><system-ip>10.8.0.1</system-ip><system-netmask>255.255.255.0</system-netmask>"
               "<drop-in-mode>1</drop-in-mode></transparent-mode>");
    auto binding_port = [](const std::string &ip) {
        return port("Lan", 2, 1, "10.5.0.1", "255.255.255.0", "", "", false, binding(ip, "00:11:22:33:44:01"));
    };
    run({
        {"on the system subnet", binding_port("10.8.0.5"), {}},
        {"on the port's own subnet only", binding_port("10.5.0.5"), {87}},
    });
}

}  // namespace

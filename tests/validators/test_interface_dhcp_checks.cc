// The IPv4 DHCP server of an interface: its pools against the interface's
// subnets, each other and the other interfaces' pools, the appliance's
// mode, and its reservations.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_dhcp_checks.h"

namespace {

// The codes of the session's reasons: information and internal texts
// (classes 0 and 1), which checks leave on an accepted write too, are none.
std::vector<int> reasons() {
    std::vector<int> out;
    for (int code : error_codes(0))
        if (code > 1) out.push_back(code);
    return out;
}

const char *const kList = "/profile/interface-list";

struct range {
    std::string start, end;
};
std::string pools(const std::vector<range> &list) {
    std::string out = "<address-pool-list>";
    for (const range &r : list) out += "<address-pool>" + el("start-ip", r.start) + el("end-ip", r.end) + "</address-pool>";
    return out + "</address-pool-list>";
}
struct reservation {
    std::string host, mac, ip;
};
std::string server(const std::vector<range> &list, const std::vector<reservation> &reserved = {}) {
    std::string out = "<dhcp-server><server-type>1</server-type>" + pools(list);
    if (!reserved.empty()) {
        out += "<reserved-address-list>";
        for (const reservation &r : reserved)
            out += "<reserved-address>" + el("host-name", r.host) + el("mac-address", r.mac) + el("reserved-ip", r.ip) +
                   "</reserved-address>";
        out += "</reserved-address-list>";
    }
    return out + "</dhcp-server>";
}
const std::string kRelay = "<dhcp-server><server-type>2</server-type><relay-server-ip>10.9.9.9</relay-server-ip></dhcp-server>";
std::string secondary_ip(const std::string &ip) {
    return "<secondary-ip-list><secondary-ip>" + el("ip", ip) +
           "<netmask>255.255.255.0</netmask></secondary-ip></secondary-ip-list>";
}
// A trusted port at ip/netmask with the given DHCP server and extras.
std::string port(const std::string &name, int number, const std::string &ip, const std::string &extra,
                 const std::string &netmask = "255.255.255.0") {
    std::string text = net::physical(name, number, 1, 1, ip, extra);
    const std::string mask = "<netmask>255.255.255.0</netmask>";
    return text.replace(text.find(mask), mask.size(), el("netmask", netmask));
}
// The transparent-mode section: bridge (drop_in 0) or drop-in mode.
std::string transparent(int drop_in) {
    return "<transparent-mode><external-type>1</external-type><system-ip>10.0.1.1</system-ip>"
           "<system-netmask>255.255.255.0</system-netmask>" +
           el("drop-in-mode", std::to_string(drop_in)) + "</transparent-mode>";
}

}  // namespace

class InterfaceDhcpChecksTest : public NetworkHookTest {
protected:
    int add(const std::string &interface) { return mgmtapi_add(0, kList, interface.c_str(), -1); }
    // A refused add leaves nothing; then the codes and one text of its reasons.
    void expect_add(const std::string &interface, std::vector<int> codes, const std::string &text = "") {
        if (codes.empty()) {
            EXPECT_EQ(add(interface), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(interface));
        }
        EXPECT_EQ(reasons(), codes) << messages();
        if (!text.empty()) {
            EXPECT_TRUE(has_error(0, text)) << messages();
        }
        mgmtapi_free_errs(0);
    }
};

TEST_F(InterfaceDhcpChecksTest, PoolsLieApartInsideTheInterfaceSubnets) {
    struct row {
        const char *what;
        std::string ip;
        std::vector<range> list;
        std::string secondary;
        std::vector<int> codes;
        std::string text;
    } rows[] = {
        {"inside", "192.168.1.1", {{"192.168.1.100", "192.168.1.200"}}, "", {}, ""},
        {"starts on the interface address", "192.168.1.1", {{"192.168.1.1", "192.168.1.50"}}, "", {8, 75},
         "Interface IP address 192.168.1.1 cann't be the start/end IP address of dhcp address pool."},
        {"ends on the broadcast address", "192.168.1.1", {{"192.168.1.100", "192.168.1.255"}}, "", {8, 76},
         "Broadcast IP address 192.168.1.255 cann't be in the address pool."},
        // Only a pool's ends are compared with the interface's address.
        {"around the interface address", "192.168.1.10", {{"192.168.1.2", "192.168.1.254"}}, "", {}, ""},
        {"from the network address around the interface's", "192.168.1.10", {{"192.168.1.0", "192.168.1.254"}}, "",
         {}, ""},
        {"ends before it starts", "10.0.0.1", {{"10.0.0.30", "10.0.0.20"}}, "", {8, 104},
         "End IP address 10.0.0.20 should greater than start IP address 10.0.0.30."},
        {"a later pool inside an earlier", "10.0.0.1", {{"10.0.0.5", "10.0.0.30"}, {"10.0.0.10", "10.0.0.20"}}, "",
         {8, 112}, "Overlaps, range 10.0.0.10-10.0.0.20."},
        {"a later pool around an earlier", "10.0.0.1", {{"10.0.0.10", "10.0.0.20"}, {"10.0.0.5", "10.0.0.30"}}, "",
         {8, 112}, "Overlaps, range 10.0.0.5-10.0.0.30."},
        {"adjacent pools", "10.0.0.1", {{"10.0.0.10", "10.0.0.20"}, {"10.0.0.21", "10.0.0.30"}}, "", {}, ""},
        {"six pools", "10.0.0.1",
         {{"10.0.0.10", "10.0.0.19"}, {"10.0.0.20", "10.0.0.29"}, {"10.0.0.30", "10.0.0.39"},
          {"10.0.0.40", "10.0.0.49"}, {"10.0.0.50", "10.0.0.59"}, {"10.0.0.60", "10.0.0.69"}},
         "", {}, ""},
        {"on a secondary subnet", "192.168.1.1", {{"10.1.1.10", "10.1.1.20"}}, secondary_ip("10.1.1.1"), {}, ""},
        {"on no subnet", "192.168.1.1", {{"10.1.1.10", "10.1.1.20"}}, "", {8, 115},
         "The starting and ending IP addresses must be on the same subnet of the interface IP address."},
        {"starts on a secondary address", "192.168.1.1", {{"10.1.1.1", "10.1.1.20"}}, secondary_ip("10.1.1.1"),
         {8, 75}, "Interface IP address 10.1.1.1 cann't be the start/end IP address of dhcp address pool."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal));
        expect_add(port("Trusted", 1, r.ip, server(r.list) + r.secondary), r.codes, r.text);
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceDhcpChecksTest, PoolsApartFromOtherInterfacesPools) {
    // Stored as they stand: a wide pool reaches past narrower ones that sort
    // after it.
    const std::string stored = port("Trusted", 1, "192.168.1.1", server({{"192.168.1.100", "192.168.1.150"}})) +
                               port("Wide", 3, "172.16.0.1", server({{"172.16.0.10", "172.16.200.0"}}), "255.255.0.0") +
                               port("Narrow", 4, "172.16.5.1", server({{"172.16.5.10", "172.16.5.20"}})) +
                               port("Narrow-2", 5, "172.16.7.1", server({{"172.16.7.10", "172.16.7.20"}}));
    struct row {
        const char *what;
        std::string ip;
        range pool;
        std::vector<int> codes;
        std::string text;
    } rows[] = {
        {"ends where another starts", "192.168.1.1", {"192.168.1.50", "192.168.1.100"}, {603},
         "The address pool overlaps with a pool of interface Trusted (192.168.1.100-192.168.1.150)."},
        {"inside a wide pool", "172.16.9.1", {"172.16.9.10", "172.16.9.20"}, {603},
         "The address pool overlaps with a pool of interface Wide (172.16.0.10-172.16.200.0)."},
        {"over two pools: the first stored is named", "172.16.5.1", {"172.16.5.15", "172.16.5.30"}, {603},
         "The address pool overlaps with a pool of interface Wide (172.16.0.10-172.16.200.0)."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(stored);
        expect_add(port("Optional", 2, r.ip, server({r.pool})), r.codes, r.text);
        mgmtapi_close(0);
    }

    // An update is not compared with the interface's own stored pools.
    open_network(stored);
    const std::string xpath = *kit::xpath("/profile/interface-list/interface[name={}]", "Trusted");
    EXPECT_EQ(mgmtapi_update(0, xpath.c_str(),
                             port("Trusted", 1, "192.168.1.1", server({{"192.168.1.100", "192.168.1.160"}})).c_str()),
              0)
        << messages();
}

TEST_F(InterfaceDhcpChecksTest, BridgeAndDropInModes) {
    struct row {
        const char *what;
        int drop_in;
        std::string extra;
        std::vector<int> codes;
    } rows[] = {
        {"bridge mode: a local server", 0, server({{"10.0.1.100", "10.0.1.150"}}), {56}},
        {"bridge mode: a relay", 0, kRelay, {}},
        {"drop-in mode: no secondary address", 1, server({{"10.0.1.100", "10.0.1.150"}}), {55}},
        {"drop-in mode: on the system subnet", 1, server({{"10.0.1.100", "10.0.1.150"}}) + secondary_ip("10.0.5.1"),
         {}},
        {"drop-in mode: on a secondary subnet", 1,
         server({{"10.0.5.100", "10.0.5.150"}}) + secondary_ip("10.0.5.1"), {}},
        {"drop-in mode: on the port's own subnet only", 1,
         server({{"192.168.1.100", "192.168.1.150"}}) + secondary_ip("10.0.5.1"), {8, 115}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(net::physical("External", 0, 2, 1, "0.0.0.0", net::kStaticExternal), "",
                     transparent(r.drop_in));
        expect_add(port("Trusted", 1, "192.168.1.1", r.extra), r.codes);
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceDhcpChecksTest, ReservationsInsideTheSubnetsAndUnique) {
    struct row {
        const char *what;
        std::vector<reservation> reserved;
        std::vector<int> codes;
        std::string text;
    } rows[] = {
        {"on the primary subnet", {{"a", "00:11:22:33:44:01", "192.168.1.20"}}, {}, ""},
        {"on the secondary subnet", {{"a", "00:11:22:33:44:01", "10.1.1.50"}}, {}, ""},
        {"the broadcast address", {{"a", "00:11:22:33:44:01", "192.168.1.255"}}, {76}, ""},
        {"the interface address", {{"a", "00:11:22:33:44:01", "192.168.1.1"}}, {8, 439},
         "The DHCP reservation IP address cannot be the same as the primary interface IP address."},
        {"the secondary address", {{"a", "00:11:22:33:44:01", "10.1.1.1"}}, {8, 440},
         "The DHCP reservation IP address cannot be the same as a secondary interface IP address."},
        {"on no subnet", {{"a", "00:11:22:33:44:01", "172.16.0.5"}}, {80},
         "The reserved address 172.16.0.5 is not on a subnet of the interface."},
        {"the same MAC address",
         {{"a", "00:11:22:33:44:01", "192.168.1.20"}, {"b", "00:11:22:33:44:01", "192.168.1.21"}},
         {71},
         "'00:11:22:33:44:01' already exists."},
        {"the same host name", {{"a", "00:11:22:33:44:01", "192.168.1.20"}, {"a", "00:11:22:33:44:02", "192.168.1.21"}},
         {71}, "'a' already exists."},
        {"the same address", {{"a", "00:11:22:33:44:01", "192.168.1.20"}, {"b", "00:11:22:33:44:02", "192.168.1.20"}},
         {71}, "'192.168.1.20' already exists."},
        // The first later reservation that repeats a field is the one named.
        {"a MAC address repeated before a host name",
         {{"a", "00:11:22:33:44:01", "192.168.1.20"},
          {"b", "00:11:22:33:44:01", "192.168.1.21"},
          {"a", "00:11:22:33:44:03", "192.168.1.22"}},
         {71},
         "'00:11:22:33:44:01' already exists."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal));
        expect_add(port("Trusted", 1, "192.168.1.1",
                        server({{"192.168.1.100", "192.168.1.150"}}, r.reserved) + secondary_ip("10.1.1.1")),
                   r.codes, r.text);
        mgmtapi_close(0);
    }
}

// The schema and the decoder stop a seventh pool; a record given one is
// refused before any pool is examined.
TEST_F(InterfaceDhcpChecksTest, SevenPoolsAreRefusedFirst) {
    open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal));
    std::vector<range> six;
    for (int i = 1; i <= 6; ++i) six.push_back({"10.0.0." + std::to_string(i * 10), "10.0.0." + std::to_string(i * 10 + 5)});
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    ASSERT_EQ(interface.decode(port("Trusted", 1, "10.0.0.1", server(six)), 0), 0) << messages();
    auto *item = static_cast<If_Item_List_Type_item *>(interface->if_item_list._elemList.head->data);
    Dhcp_Server_Type_3 &settings = item->choice.u.physical_if.dhcp_server.choice.u.group_1;
    const validators::interface_records none;
    EXPECT_EQ(validators::dhcp_address_pool_check(0, &settings.address_pool_list, item, interface.get(), none), 0)
        << messages();

    // The seventh starts on the interface address, which would be refused too.
    auto *seventh = kit::item_new<Dhcp_Server_Type_3_address_pool_list_address_pool>(
        Dhcp_Server_Type_3_address_pool_list_address_pool_init);
    ASSERT_NE(seventh, nullptr);
    ASSERT_TRUE(kit::set_copy(seventh->start_ip, "10.0.0.1") && kit::set_copy(seventh->end_ip, "10.0.0.9"));
    ASSERT_GE(kit::item_append(Dhcp_Server_Type_3_address_pool_list_append, &settings.address_pool_list, seventh), 0);
    mgmtapi_free_errs(0);
    EXPECT_EQ(validators::dhcp_address_pool_check(0, &settings.address_pool_list, item, interface.get(), none), -1);
    EXPECT_EQ(reasons(), std::vector<int>{8}) << messages();
    EXPECT_TRUE(has_error(0, "Address pool cann't have more than 6 members.")) << messages();
}

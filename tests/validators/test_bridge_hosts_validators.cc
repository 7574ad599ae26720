// Related hosts of bridge mode: IPv4 hosts in the bridge's network, unicast,
// with their device, once each; IPv6 hosts only with IPv6 on the bridge, in
// its prefix, and the host of the bridge's default gateway stays.
#include "../hooks/network_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// Starts bridge configurations and sends lists of related hosts against them, checking result,
// message number and text. mode() and ip6() write the bridge settings, while host(), host6() and
// hosts() write the lists. open_bridge() stores the settings and must run before a list is sent,
// because hosts are compared with the stored network or prefix. Table rows open a fresh bridge
// each time, whereas the tests without a table build on what earlier calls stored.
const char *const kBinds = "/profile/system-parameters/static-bind-ip-list";
const char *const kBinds6 = "/profile/system-parameters/static-bind-ip6-list";

// Without `device` the host has no if-dev-name, which the compatibility check further down turns
// into a refusal.
std::string host(const std::string &ip, bool device = true) {
    return "<static-bind-ip>" + el("ip", ip) + "<if-num>1</if-num>" + (device ? el("if-dev-name", "eth1") : "") +
           "</static-bind-ip>";
}
std::string host6(const std::string &ip) {
    return "<static-bind-ip6>" + el("ip6", ip) + "<if-num>1</if-num><if-dev-name>eth1</if-dev-name></static-bind-ip6>";
}
std::string hosts(const std::vector<std::string> &ips) {
    std::string out = "<static-bind-ip-list>";
    for (const std::string &ip : ips) out += host(ip);
    return out + "</static-bind-ip-list>";
}

// Bridge mode on 10.0.1.1/24; `v6` the IPv6 part ("" for none).
std::string mode(const std::string &v6 = "", int drop_in = 0) {
    // The node type IP4_6 is written only together with an IPv6 part, so mode() alone is a bridge
    // without IPv6. The std::string around the choice is needed because two character pointers
    // cannot be joined with +.
    return "<transparent-mode>" + std::string(v6.empty() ? "" : "<ip-node-type>IP4_6</ip-node-type>") + v6 +
           "<system-ip>10.0.1.1</system-ip><system-netmask>255.255.255.0</system-netmask>" +
           el("drop-in-mode", std::to_string(drop_in)) + "</transparent-mode>";
}
// The prefix is 2001:db8:1::/64, so 2001:db8:1::9 lies inside it and 2001:db8:2::9 outside. The
// gateway is a parameter because the related host with that address is protected from deletion.
std::string ip6(const std::string &gateway) {
    return "<system-ip6><ip6-addr>2001:db8:1::2/64</ip6-addr>" + el("default-gateway", gateway) +
           "<autoconf>0</autoconf><dhcp6-client>0</dhcp6-client><dhcp6-client-rapid-commit>0</dhcp6-client-rapid-commit>"
           "</system-ip6>";
}

class BridgeHostsTest : public NetworkHookTest {
protected:
    void open_bridge(const std::string &section, const std::string &binds6 = "<static-bind-ip6-list/>",
                     const std::string &release = "") {
        // Tests open several bridges in turn, so the session of the previous one is closed before
        // the next configuration is started.
        mgmtapi_close(0);
        open_network(net::physical("Port1", 1, 1), release, section + binds6);
    }
};

TEST_F(BridgeHostsTest, Ipv4HostsLieInTheBridgeNetworkOnceEach) {
    struct row {
        const char *what;
        std::vector<std::string> ips;
        int catalogue;  // 0 accepted, -1 refused with a text only
        const char *text;
    };
    const row rows[] = {
        {"hosts of the bridge network", {"10.0.1.9", "10.0.1.10"}, 0, nullptr},
        {"the top unicast octet", {"223.255.255.255"}, 107, "Related hosts must be on the same subnet as 10.0.1.1."},
        {"multicast before the subnet", {"230.1.1.1"}, -1, "IP address should not be multicast type."},
        {"another network", {"10.0.1.9", "10.0.2.5"}, 107, "Related hosts must be on the same subnet as 10.0.1.1."},
        {"the same host twice", {"10.0.1.9", "10.0.1.7", "10.0.1.9"}, 71, "Duplicated IP address found, 10.0.1.9."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Opened anew for each row, so that a list accepted in one row is not stored when the next
        // is sent.
        open_bridge(mode());
        std::string list = hosts(r.ips);
        if (r.catalogue == 0) {
            EXPECT_EQ(mgmtapi_update(0, kBinds, list.c_str()), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kBinds, list.c_str()));
        EXPECT_TRUE(has_error(0, r.text)) << messages();
        // A row with -1 has no catalogue number to look for and is judged by its text alone.
        if (r.catalogue > 0) {
            EXPECT_TRUE(has_code(0, r.catalogue)) << messages();
        }
    }
}

TEST_F(BridgeHostsTest, Ipv4HostsNeedTheirDeviceAndTheStoredSettings) {
    // A host without its device belongs to a configuration of another release.
    open_bridge(mode(), "<static-bind-ip6-list/>", "<for-version>11.9.1</for-version>");
    std::string list = "<static-bind-ip-list>" + host("10.0.1.9", false) + "</static-bind-ip-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kBinds, list.c_str()));
    EXPECT_TRUE(has_error(0, "The configuration is not compatible with Olvestra ZRN OS version 11.9.1.")) << messages();
    EXPECT_TRUE(has_code(0, 350)) << messages();
    // One host added to the list is checked as a list of one.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kBinds, host("10.0.2.9").c_str(), -1));
    EXPECT_TRUE(has_code(0, 107)) << messages();
    // This host stays stored and is the one deleted near the end of the test.
    EXPECT_EQ(mgmtapi_add(0, kBinds, host("10.0.1.9").c_str(), -1), 0) << messages();
    // A text no request parsed for it (a validation on its own) is read too.
    kit::set_operation(0, kit::OP_UPDATE);
    EXPECT_EQ(mgmtapi_validate(0, kBinds, hosts({"10.0.1.8", "10.0.2.9"}).c_str()), MGMTAPI_INVALID);
    EXPECT_TRUE(has_code(0, 107)) << messages();
    // The same path takes a single host as well as a whole list.
    EXPECT_EQ(mgmtapi_validate(0, kBinds, host("10.0.1.8").c_str()), MGMTAPI_OK) << messages();
    kit::set_operation(0, kit::OP_NONE);
    // Without stored settings nothing can be compared; an empty list and a
    // delete need none.
    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/system-parameters/transparent-mode"), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kBinds, hosts({"10.0.1.8"}).c_str()));
    EXPECT_TRUE(has_error(0, "failed to found transparent-mode node in configuration file")) << messages();
    EXPECT_EQ(mgmtapi_delete(0, (std::string(kBinds) + "/static-bind-ip[ip='10.0.1.9']").c_str()), 0) << messages();
    EXPECT_EQ(mgmtapi_update(0, kBinds, "<static-bind-ip-list/>"), 0) << messages();
}

TEST_F(BridgeHostsTest, Ipv6HostsNeedIpv6OnTheBridgeAndItsPrefix) {
    struct row {
        const char *what;
        std::string section;
        std::vector<std::string> ips;
        int catalogue;
        const char *text;
    };
    const char *const off =
        "The Bridge Mode configuration includes IPv6 Related Hosts, but IPv6 is not enabled for Bridge Mode.";
    // Drop-in mode gives 224 even with IPv6 settings present, just as a bridge without them does.
    // fe80::9 is outside the prefix as well, but the row looks for 448 and not for the subnet's
    // 107. Rows with a null text check the number only.
    const row rows[] = {
        {"hosts of the bridge prefix", mode(ip6("2001:db8:1::1")), {"2001:db8:1::9", "2001:db8:1::a"}, 0, nullptr},
        {"no IPv6 settings", mode(), {"2001:db8:1::9"}, 224, off},
        {"drop-in mode", mode(ip6("2001:db8:1::1"), 1), {"2001:db8:1::9"}, 224, off},
        {"another prefix", mode(ip6("2001:db8:1::1")), {"2001:db8:2::9"}, 107,
         "Related hosts must be on the same subnet as 2001:db8:1::2/64."},
        {"a link-local host", mode(ip6("2001:db8:1::1")), {"fe80::9"}, 448, nullptr},
        {"the same host twice", mode(ip6("2001:db8:1::1")), {"2001:db8:1::9", "2001:db8:1::9"}, 71,
         "Duplicated IPv6 address found, 2001:db8:1::9."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_bridge(r.section);
        std::string list = "<static-bind-ip6-list>";
        for (const std::string &ip : r.ips) list += host6(ip);
        list += "</static-bind-ip6-list>";
        if (r.catalogue == 0) {
            EXPECT_EQ(mgmtapi_update(0, kBinds6, list.c_str()), 0) << messages();
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kBinds6, list.c_str()));
        EXPECT_TRUE(has_code(0, r.catalogue)) << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
}

TEST_F(BridgeHostsTest, TheGatewayHostStaysWhileTheGatewayDoes) {
    // The first host has the address of the bridge's default gateway and the second is an ordinary
    // one, so the two deletes differ only in that.
    std::string stored = "<static-bind-ip6-list>" + host6("2001:db8:1::1") + host6("2001:db8:1::9") +
                         "</static-bind-ip6-list>";
    open_bridge(mode(ip6("2001:db8:1::1")), stored);
    std::string gateway_host = std::string(kBinds6) + "/static-bind-ip6[ip6='2001:db8:1::1']";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, gateway_host.c_str()));
    EXPECT_TRUE(has_code(0, 226)) << messages();
    EXPECT_TRUE(has_error(0, "The Related Host added by bridge default gateway cannot be deleted.")) << messages();
    EXPECT_EQ(mgmtapi_delete(0, (std::string(kBinds6) + "/static-bind-ip6[ip6='2001:db8:1::9']").c_str()), 0)
        << messages();
    // The whole list is no single host.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kBinds6));
    EXPECT_TRUE(has_error(0, "Failed to call mgmtapi_xml2c for Static_Bind_Ip6_Type.")) << messages();
    // With IPv6 off on the bridge a delete that leaves IPv6 hosts is refused
    // as that list would be; the last host may go.
    open_bridge(mode(), stored);
    // 2001:db8:1::9 is not the gateway host, and the same delete passed while IPv6 was on. It
    // fails now because 2001:db8:1::1 would remain on a bridge without IPv6.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, (std::string(kBinds6) + "/static-bind-ip6[ip6='2001:db8:1::9']").c_str()));
    EXPECT_TRUE(has_code(0, 224)) << messages();
    // IPv6 is off here through drop-in mode. The single stored host leaves an empty list behind,
    // which has nothing in conflict with the bridge.
    open_bridge(mode(ip6("2001:db8:1::1"), 1), "<static-bind-ip6-list>" + host6("2001:db8:1::9") + "</static-bind-ip6-list>");
    EXPECT_EQ(mgmtapi_delete(0, (std::string(kBinds6) + "/static-bind-ip6[ip6='2001:db8:1::9']").c_str()), 0)
        << messages();
    EXPECT_EQ(count(kBinds6 + std::string("/static-bind-ip6")), 0);
}

}  // namespace

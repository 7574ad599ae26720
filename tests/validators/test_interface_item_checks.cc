// Interface checks by kind and port: outgoing bandwidth against the link
// speed, and one external interface running IPv4 and IPv6 together.
#include "../hooks/interface_object_fixture.h"
#include "interface_checks_fixture.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_item_checks.h"

namespace {

// An external physical interface whose addressing family is `family`.
std::string external(const std::string &name, int number, const std::string &family) {
    std::string text = net::physical(name, number, 2);
    const std::string enabled = "<enabled>1</enabled>";
    return text.replace(text.find(enabled), enabled.size(), enabled + el("ip-node-type", family));
}

// A physical port with a bandwidth limit (kbit/s).
std::string limited(bool auto_negotiation, long limit) {
    std::string text = net::physical("Trusted", 1, 1, 1, "0.0.0.0");
    const std::string negotiation = "<auto-negotiation>1</auto-negotiation>";
    text.replace(text.find(negotiation), negotiation.size(),
                 el("auto-negotiation", auto_negotiation ? "1" : "0"));
    const std::string duplex = "<full-duplex>1</full-duplex>";
    return text.replace(text.find(duplex), duplex.size(),
                        duplex + "<qos>" + el("max-link-bandwidth", std::to_string(limit)) +
                            "<qos-marking><marking-field>0</marking-field><marking-method><marking-type>0"
                            "</marking-type></marking-method><priority-method>0</priority-method></qos-marking></qos>");
}

// An enabled modem of the given addressing family.
std::string modem(const std::string &family) {
    return "<modem><debug>0</debug><enabled>1</enabled><baud-rate>115200</baud-rate><retry-count>3</retry-count>"
           "<speaker-volume>1</speaker-volume><dial-timeout>120</dial-timeout><idle-timeout>0</idle-timeout>" +
           el("ip-node-type", family) +
           "<mtu>1500</mtu><primary-dial>*99#</primary-dial><manual-dns>0</manual-dns><primary-dns>0.0.0.0</primary-dns>"
           "<secondary-dns>0.0.0.0</secondary-dns></modem>";
}

// A wireless interface on ath0; `extra` ends its wireless-if.
std::string wireless_on_ath0(const std::string &name, int enable, const std::string &extra = "") {
    return net::interface_of(name, 7,
                             "<wireless-if>" + el("enable", std::to_string(enable)) +
                                 "<if-dev-name>ath0</if-dev-name><if-property>1</if-property>"
                                 "<ip>10.0.5.1</ip><netmask>255.255.255.128</netmask>" +
                                 extra + "</wireless-if>");
}

}  // namespace

class InterfaceItemChecksTest : public InterfaceChecksTest {};

TEST_F(InterfaceItemChecksTest, BandwidthAgainstLinkSpeed) {
    open_network(net::physical("External", 0, 2));
    struct row {
        bool auto_negotiation;
        long limit;
        int result;
    } rows[] = {
        {true, 1000000, 0},   // a 1 Gbit/s port
        {true, 1000001, -1},
        {false, 1, 0},        // a fixed port's speed is unknown off the appliance: not compared
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.limit) + (r.auto_negotiation ? " auto" : " fixed"));
        kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
        ASSERT_EQ(interface.decode(limited(r.auto_negotiation, r.limit), 0), 0) << messages();
        mgmtapi_free_errs(0);
        EXPECT_EQ(validators::interface_list_feature_validation_max_link_bandwidth_with_linkspeed(0, interface.get()),
                  r.result);
        if (r.result != 0) {
            EXPECT_TRUE(has_code(0, 304));
            EXPECT_TRUE(has_error(0, "The maximum outgoing bandwidth cannot exceed the maximum link speed."));
        }
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(validators::interface_list_feature_validation_max_link_bandwidth_with_linkspeed(0, nullptr), -1);
    EXPECT_TRUE(has_error(
        0, "interface_list_feature_validation_max_link_bandwidth_with_linkspeed:NULL pointer for pinterface"));
}

TEST_F(InterfaceItemChecksTest, OneExternalDualStackInterface) {
    struct row {
        const char *what;
        std::string interfaces;
        int result, answer;
    } rows[] = {
        {"interface 0 alone runs both", external("External", 0, "IP4_6") + net::physical("Trusted", 1), 0, 1},
        {"a second external runs only IPv6", external("External", 0, "IP4_6") + external("Ext-2", 2, "IP6_ONLY"), 0, 1},
        {"two externals run both", external("External", 0, "IP4_6") + external("Ext-2", 2, "IP4_6"), -1, -7},
        {"none runs both", external("External", 0, "IP4_ONLY"), 0, -7},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(r.interfaces);
        int answer = -7;
        EXPECT_EQ(validators::is_external_interface_ipv6_enabled(0, &answer), r.result) << messages();
        EXPECT_EQ(answer, r.answer);
        if (r.result != 0) {
            EXPECT_TRUE(has_code(0, 208));
        }
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceItemChecksTest, GuestHotspotAddresses) {
    struct row {
        const char *what;
        std::string name;
        int enable;
        std::string url;
        int result, code;
    } rows[] = {
        {"an https URL of a dotted address", "QV-Wireless-Guest", 1, "https://10.0.9.9/login", 0, 0},
        {"an explicit port", "QV-Wireless-Guest", 1, "http://10.0.9.9:8080/login", 0, 0},
        {"a host name", "QV-Wireless-Guest", 1, "https://portal.example.net/login", -1, 332},
        {"a multicast address", "QV-Wireless-Guest", 1, "https://224.0.0.9/login", -1, 332},
        {"port 0", "QV-Wireless-Guest", 1, "https://10.0.9.9:0/login", -1, 333},
        {"another scheme", "QV-Wireless-Guest", 1, "ftp://10.0.9.9/login", -1, 52},
        {"a disabled guest wireless interface", "QV-Wireless-Guest", 0, "https://10.0.9.9/login", -1, 53},
        {"another wireless interface is not checked", "Air", 1, "ftp://10.0.9.9/login", 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(net::physical("External", 0, 2, 1, "203.0.113.1"));
        const std::string fragment =
            wireless_on_ath0(r.name, r.enable, net::external_hotspot(1, "guest-secret", r.url, "https://10.0.9.9/failed"));
        EXPECT_EQ(mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1), r.result) << messages();
        if (r.code != 0) {
            EXPECT_TRUE(has_code(0, r.code)) << messages();
        }
        EXPECT_EQ(messages().find("guest-secret"), std::string::npos);
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceItemChecksTest, WirelessOnActiveActiveCluster) {
    struct row {
        const char *what;
        int enable, mode, result;
    } rows[] = {
        {"an enabled wireless interface, active/active", 1, 1, -1},
        {"a disabled wireless interface, active/active", 0, 1, 0},
        {"an enabled wireless interface, active/passive", 1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(net::physical("External", 0, 2, 1, "203.0.113.1"), "",
                     "<cluster><enabled>1</enabled>" + el("mode", std::to_string(r.mode)) +
                         "<ha1-dev-name>eth3</ha1-dev-name><ha2-dev-name>eth4</ha2-dev-name><ha2-enabled>0</ha2-enabled>"
                         "<cluster-id>1</cluster-id><progressive-vmac>1</progressive-vmac><member-list/></cluster>");
        {
            kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
            ASSERT_EQ(interface.decode(wireless_on_ath0("Air", r.enable), 0), 0) << messages();
            EXPECT_EQ(validators::wireless_cluster_mode_check(0, interface.get()), r.result) << messages();
            EXPECT_EQ(has_code(0, 341), r.result != 0);
        }
        mgmtapi_close(0);
    }
}

// The modem runs IPv6 beside one external dual-stack interface: the count
// reaches two after the walk and is refused once.
TEST_F(InterfaceItemChecksTest, ModemCountsAsDualStack) {
    struct row {
        const char *what;
        std::string modem;
        int result;
    } rows[] = {
        {"the modem runs IPv6", modem("IP4_6"), -1},
        {"the modem runs IPv4 only", modem("IP4_ONLY"), 0},
        {"no modem", "", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(net::physical("Trusted", 1, 1, 1, "10.0.1.1"), "", r.modem);
        const std::string fragment = external("External", 0, "IP4_6");
        EXPECT_EQ(mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1), r.result) << messages();
        int refusals = 0;
        for (int code : error_codes(0)) refusals += code == 208;
        EXPECT_EQ(refusals, r.result != 0 ? 1 : 0) << messages();
        mgmtapi_close(0);
    }
}

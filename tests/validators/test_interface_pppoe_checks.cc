// The dynamic external addressing of interfaces: PPPoE static address
// settings, secondary PPPoE interfaces over a PPPoE port, and MAP-E.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_list_checks.h"
#include "mgmtapi/validators/network/interface_pppoe_checks.h"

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

// A PPPoE client with the given static address settings (elements in full).
std::string pppoe_client(const std::string &static_settings = "<static-ip-enable>0</static-ip-enable>") {
    return "<pppoe-client><user-name>wan-user</user-name><password>wan-secret</password>"
           "<dial-on-demand>0</dial-on-demand><idle-timeout>20</idle-timeout><retry-delay>60</retry-delay>"
           "<retry-enable>1</retry-enable><retry-num>6</retry-num><retry-interval>10</retry-interval>"
           "<unique>0</unique>" +
           static_settings + "<auth-retry>3</auth-retry><auth-timeout>20</auth-timeout></pppoe-client>";
}
std::string external_block(int type, const std::string &client) {
    return "<external-if>" + el("external-type", std::to_string(type)) + client + "<ddns>0</ddns></external-if>";
}
// An external physical port of the given external type and client.
std::string port(const std::string &name, int number, int type, const std::string &client,
                 const std::string &extra = "") {
    return net::physical(name, number, 2, 1, "0.0.0.0", external_block(type, client) + extra);
}
std::string pppoe_port(const std::string &name, int number, const std::string &client = pppoe_client()) {
    return port(name, number, 3, client);
}
// A secondary PPPoE interface over the interface `associated`.
std::string secondary(const std::string &name, int number, const std::string &associated,
                      const std::string &client = pppoe_client()) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>12</item-type><secondary-pppoe-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", "ppp" + std::to_string(number)) +
           "<mtu>1492</mtu>" + el("associated-if-name", associated) + client +
           "</secondary-pppoe-if></item></if-item-list></interface>";
}

// A MAP-E client; `timeout` empty leaves the rule request time-out out.
std::string mape_client(const std::string &vendor = "OCN", const std::string &timeout = "") {
    return "<mape-client>" + el("vendor", vendor) +
           "<rule-server>rule.mape.example.net</rule-server><mape-mtu>1460</mape-mtu><renew-period>1440</renew-period>" +
           (timeout.empty() ? "" : el("rule-request-timeout", timeout)) +
           "<skip-ssl-verification>0</skip-ssl-verification></mape-client>";
}
// IPv6 settings: static addresses only, or autoconfiguration.
const std::string kStatic6 =
    "<ip6-if><static-addr6-list><static-addr6><ip6-addr>2001:db8:1::2/64</ip6-addr></static-addr6>"
    "</static-addr6-list><mtu>1500</mtu><default-gateway>2001:db8:1::1</default-gateway></ip6-if>";
const std::string kAutoconf6 =
    "<ip6-if><mtu>1500</mtu><external-if><external-type>0</external-type><autoconf>1</autoconf></external-if></ip6-if>";
std::string node_type(const std::string &type) { return el("ip-node-type", type); }

// An external VLAN over eth1 with the given external block.
std::string vlan(const std::string &name, const std::string &external) { return net::vlan(name, 2, external); }

}  // namespace

class InterfacePppoeChecksTest : public NetworkHookTest {
protected:
    int add(const std::string &interface) { return mgmtapi_add(0, kList, interface.c_str(), -1); }
    int update(const std::string &name, const std::string &interface) {
        const std::string xpath = *kit::xpath("/profile/interface-list/interface[name={}]", name);
        return mgmtapi_update(0, xpath.c_str(), interface.c_str());
    }
    // The result of the write, then its codes and texts in the error list.
    void expect(int result, int expected, std::vector<int> codes, const std::string &text) {
        EXPECT_EQ(result, expected) << messages();
        EXPECT_EQ(reasons(), codes) << messages();
        if (!text.empty()) {
            EXPECT_TRUE(has_error(0, text)) << messages();
        }
        mgmtapi_free_errs(0);
    }
};

TEST_F(InterfacePppoeChecksTest, StaticAddressSettingsOfEveryPppoeClient) {
    const std::string stored = pppoe_port("External", 0);
    struct row {
        const char *what;
        const char *kind;  // "port", "vlan" or "secondary"
        std::string settings;
        int code;
        const char *text;
    } rows[] = {
        {"nothing sent: not checked", "port", "<static-ip-enable>1</static-ip-enable>", 0, ""},
        {"sent and enforced", "port",
         "<static-ip-enable>1</static-ip-enable><static-ip>203.0.113.5</static-ip><no-send-ip>0</no-send-ip>"
         "<enforce-static-ip>1</enforce-static-ip>",
         0, ""},
        {"enforced, not sent", "port",
         "<static-ip-enable>1</static-ip-enable><static-ip>203.0.113.5</static-ip><no-send-ip>1</no-send-ip>"
         "<enforce-static-ip>1</enforce-static-ip>",
         436, "You should send static IP address for negotiation before you can enforce it."},
        {"not sent, not enforced", "port", "<static-ip-enable>0</static-ip-enable><no-send-ip>1</no-send-ip>", 0, ""},
        {"enabled without an address", "port", "<static-ip-enable>1</static-ip-enable><no-send-ip>0</no-send-ip>", 305,
         "The static IP address for PPPoE is not defined."},
        {"a VLAN's client", "vlan",
         "<static-ip-enable>1</static-ip-enable><no-send-ip>1</no-send-ip><enforce-static-ip>1</enforce-static-ip>",
         436, "You should send static IP address for negotiation before you can enforce it."},
        {"a secondary interface's client", "secondary",
         "<static-ip-enable>1</static-ip-enable><no-send-ip>0</no-send-ip>", 305,
         "The static IP address for PPPoE is not defined."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(stored + net::physical("Trusted", 1, 1, 1, "10.0.1.1"));
        const std::string kind = r.kind;
        const std::string fragment =
            kind == "port"   ? pppoe_port("Ext-2", 2, pppoe_client(r.settings))
            : kind == "vlan" ? vlan("Vlan-Ext", external_block(3, pppoe_client(r.settings)))
                             : secondary("Second", 40, "External", pppoe_client(r.settings));
        if (r.code == 0) {
            expect(add(fragment), 0, {}, "");
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(fragment));
            expect(-1, -1, {8, r.code}, r.text);
        }
        mgmtapi_close(0);
    }
}

TEST_F(InterfacePppoeChecksTest, PortOfSecondaryInterfacesStaysExternalPppoe) {
    // A VLAN with a secondary PPPoE interface over it can only be stored.
    open_network(pppoe_port("External", 0) + vlan("Vlan-Ext", external_block(3, pppoe_client())) +
                 secondary("Second", 40, "External") + secondary("Over-Vlan", 41, "Vlan-Ext"));
    struct row {
        const char *what;
        std::string name, fragment;
        int result;
    } rows[] = {
        {"the port stays PPPoE", "External", pppoe_port("External", 0), 0},
        {"the port turns static", "External", port("External", 0, 1, ""), -1},
        {"the port turns trusted", "External", net::physical("External", 0, 1, 1, "10.0.9.1"), -1},
        {"a VLAN is not held this way", "Vlan-Ext", vlan("Vlan-Ext", net::kStaticExternal), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.result == 0) {
            expect(update(r.name, r.fragment), 0, {}, "");
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(update(r.name, r.fragment));
            expect(-1, -1, {400}, "");
        }
    }
}

TEST_F(InterfacePppoeChecksTest, SecondaryInterfaceNeedsAnExternalPppoePort) {
    open_network(pppoe_port("External", 0) + port("Ext-Dhcp", 2, 2, "") +
                 net::aggregated("Bond", 2, "bond0", "<member><if-dev-name>eth8</if-dev-name></member>",
                                 external_block(3, pppoe_client())) +
                 net::physical("Trusted", 1, 1, 1, "10.0.1.1"));
    struct row {
        const char *associated;
        int result;
    } rows[] = {
        {"External", 0}, {"Ext-Dhcp", -1}, {"Bond", -1}, {"Trusted", -1}, {"Missing", -1},
    };
    int number = 40;
    for (const row &r : rows) {
        SCOPED_TRACE(r.associated);
        const std::string fragment = secondary("Second-" + std::to_string(number), number, r.associated);
        ++number;
        if (r.result == 0) {
            expect(add(fragment), 0, {}, "");
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(fragment));
            expect(-1, -1, {398}, "");
        }
    }
}

TEST_F(InterfacePppoeChecksTest, AtMostTwentyFiveSecondaryInterfaces) {
    std::string stored = pppoe_port("External", 0);
    for (int i = 0; i < validators::kSecondaryPppoeMax; ++i)
        stored += secondary("Second-" + std::to_string(i), 40 + i, "External");
    open_network(stored);
    EXPECT_REFUSED_WITHOUT_TRACE(add(secondary("One-Too-Many", 80, "External")));
    EXPECT_EQ(reasons(), std::vector<int>{399}) << messages();
    EXPECT_NE(messages().find("25"), std::string::npos);
    mgmtapi_free_errs(0);
    expect(update("Second-3", secondary("Second-3", 43, "External")), 0, {}, "");
}

TEST_F(InterfacePppoeChecksTest, MapeClientOfAnExternalPort) {
    const std::string dns6 = "<dns-server-list><dns6-entry>2001:db8::53</dns6-entry></dns-server-list>";
    struct row {
        const char *what;
        std::string fragment, system;
        int code;
        const char *text;
    } rows[] = {
        {"autoconfiguration, host name rule server", port("Ext-2", 2, 4, mape_client(), kAutoconf6), "", 0, ""},
        {"dual stack given", port("Ext-2", 2, 4, mape_client(), node_type("IP4_6") + kAutoconf6), "", 0, ""},
        {"a VLAN", vlan("Vlan-Ext", external_block(4, mape_client())), "", 622,
         "MAP-E is supported only on physical external WAN interfaces."},
        {"IPv4 only", port("Ext-2", 2, 4, mape_client(), node_type("IP4_ONLY") + kAutoconf6), "", 618,
         "IPv6 cannot be disabled (IP4_6 required) on this interface while MAP-E is enabled; MAP-E needs IPv6 on the "
         "same interface for rule fetching."},
        {"no client", port("Ext-2", 2, 4, "", kAutoconf6), "", 619,
         "MAP-E configuration is missing or has invalid mape-client parameters."},
        {"another client", port("Ext-2", 2, 4, pppoe_client(), kAutoconf6), "", 619,
         "MAP-E configuration is missing or has invalid mape-client parameters."},
        {"time-out 86400", port("Ext-2", 2, 4, mape_client("OCN", "86400"), kAutoconf6), "", 0, ""},
        {"time-out 0", port("Ext-2", 2, 4, mape_client("OCN", "0"), kAutoconf6), "", 619,
         "MAP-E rule-request-timeout 0 is out of range (1-86400)."},
        {"time-out 86401", port("Ext-2", 2, 4, mape_client("OCN", "86401"), kAutoconf6), "", 619,
         "MAP-E rule-request-timeout 86401 is out of range (1-86400)."},
        {"no IPv6 settings", port("Ext-2", 2, 4, mape_client()), "", 618,
         "MAP-E requires a viable IPv6 configuration on this interface (static IPv6, autoconf, or DHCPv6 client); "
         "removing or disabling IPv6 is not allowed while MAP-E is enabled."},
        {"static IPv6, no IPv6 DNS server", port("Ext-2", 2, 4, mape_client(), kStatic6), "", 621,
         "MAP-E requires an IPv6 DNS server in global DNS settings when not using autoconf or DHCPv6 client DNS."},
        {"static IPv6, an IPv6 DNS server", port("Ext-2", 2, 4, mape_client(), kStatic6), dns6, 0, ""},
        {"a VLAN not using MAP-E", vlan("Vlan-Ext", external_block(1, "")), "", 0, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_network(pppoe_port("External", 0) + net::physical("Trusted", 1, 1, 1, "10.0.1.1"), "", r.system);
        if (r.code == 0) {
            expect(add(r.fragment), 0, {}, "");
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(r.fragment));
            expect(-1, -1, {8, r.code}, r.text);
        }
        mgmtapi_close(0);
    }
}

// Values the schema and the decoder keep out of a request, set in a decoded
// record and checked directly.
TEST_F(InterfacePppoeChecksTest, MapeRangesAndRuleServerAddress) {
    open_network(net::physical("Trusted", 1, 1, 1, "10.0.1.1"));
    struct row {
        unsigned mtu, renew;
        int skip;
        int result;
        const char *text;
    } rows[] = {
        {68, 720, 0, 0, ""},
        {9000, 1440, 1, 0, ""},
        {67, 720, 0, -1, "MAP-E mape-mtu 67 is out of range (68-9000)."},
        {9001, 720, 0, -1, "MAP-E mape-mtu 9001 is out of range (68-9000)."},
        {1460, 719, 0, -1, "MAP-E renew-period 719 is out of range (720-1440)."},
        {1460, 1441, 0, -1, "MAP-E renew-period 1441 is out of range (720-1440)."},
        {1460, 1440, 2, -1, "MAP-E skip-ssl-verification 2 is invalid (expected 0 or 1)."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.mtu) + " " + std::to_string(r.renew) + " " + std::to_string(r.skip));
        kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
        ASSERT_EQ(interface.decode(port("Ext-2", 2, 4, mape_client(), kAutoconf6), 0), 0) << messages();
        auto *item = static_cast<If_Item_List_Type_item *>(interface->if_item_list._elemList.head->data);
        MAPE_Client_Type &client = item->choice.u.physical_if.external_if.choice.u.mape_client;
        client.mape_mtu = static_cast<uint16_t>(r.mtu);
        client.renew_period = static_cast<uint16_t>(r.renew);
        client.skip_ssl_verification = r.skip;
        mgmtapi_free_errs(0);
        EXPECT_EQ(validators::interface_list_feature_validation_mape(0, interface.get()), r.result) << messages();
        EXPECT_EQ(reasons(), (r.result != 0 ? std::vector<int>{8, 619} : std::vector<int>{})) << messages();
        if (r.result != 0) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        mgmtapi_free_errs(0);
    }

    struct server_row {
        const char *server;
        int result;
    } servers[] = {{"192.0.2.10", -1}, {"2001:db8::10", 0}, {"rule.example.net", 0}};
    for (const server_row &s : servers) {
        SCOPED_TRACE(s.server);
        EXPECT_EQ(validators::mape_rule_server_check(0, s.server), s.result);
        // A host name is resolved at run time and leaves no message.
        EXPECT_EQ(reasons(), (s.result != 0 ? std::vector<int>{8, 620} : std::vector<int>{})) << messages();
        if (s.result != 0) {
            EXPECT_TRUE(has_error(0, "MAP-E rule server 192.0.2.10 must be an IPv6 address, not IPv4 (hostname checks "
                                     "occur at runtime)."));
        }
        mgmtapi_free_errs(0);
    }
}

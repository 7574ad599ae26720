// The SSL VPN validator and its port check, through the C interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/policy_fixture.h"
#include "../hooks/network_fixture.h"
#include "mgmtapi/mgmtapi.h"

namespace {

// Adds SSL VPN objects to freshly opened configurations and checks the validator's answer: the
// result, the error number and often the text. A vpn value holds the fields a test varies and
// turns them into XML, open_vpn builds the configuration around it, and add sends the object to
// session 0. The table tests open a configuration for each row and close it afterwards, so an
// object stored by one row cannot disturb the next. Several refused objects have a close neighbour
// that must pass, which pins the limit from both sides.
const char *const kList = "/profile/sslvpn-list";

// The parts of an SSL VPN object the tests vary.
struct vpn {
    // With these defaults the object is accepted as soon as the configuration has an external
    // interface, so a test changes only what it is about. Port 443 is also the port the static NAT
    // cases publish.
    int enable = 1, cipher = 5, protocol = 2, port = 443;
    // Clearing `peer` drops the whole peer element and is refused with 36, whereas an empty
    // `pools` leaves an empty pool-list, which passes.
    bool hash = true, peer = true;
    std::string bridge;                         // bridged to this interface when set
    // This is the address open_vpn gives the External interface. A second ip-domain entry would be
    // the backup server.
    std::string domains = "<ip-domain>203.0.113.2</ip-domain>";
    std::string auth;                           // further elements of auth
    std::string pools;                          // pool entries
    std::string keepalive;                      // interval/timeout pair, "" for none

    // Assembles the object in one fixed element order. `domains`, `auth`, `pools` and `keepalive`
    // go in as raw markup, so they must already be well-formed elements.
    std::string xml() const {
        std::string out = "<sslvpn><name>SSL-VPN</name>" + el("enable", std::to_string(enable));
        // An empty bridge name leaves out both elements, which gives the routed object that the
        // PPTP and L2TP pool tests compare.
        if (!bridge.empty()) out += "<networking-mode>2</networking-mode>" + el("bridge-to-if-name", bridge);
        out += "<gateway><ip-domain-list>" + domains + "</ip-domain-list>" + el("port", std::to_string(port)) +
               "<mtu>1500</mtu>" + el("protocol", std::to_string(protocol)) +
               "<compression>0</compression><reneg-datachannel>28800</reneg-datachannel></gateway><auth><dh>1</dh>" +
               (hash ? "<hash>3</hash>" : "") + el("cipher", std::to_string(cipher)) +
               "<force-auth-reconnect>0</force-auth-reconnect>" + auth + "<require-client-cert>1</require-client-cert></auth>";
        // `pools` and `keepalive` live inside this element, so setting them has no effect when
        // `peer` is false.
        if (peer)
            out += "<peer><local-routes/><pool-list>" + pools +
                   "</pool-list><redirect-gateway>0</redirect-gateway><use-kelbryn-routes>1</use-kelbryn-routes>" +
                   keepalive + "</peer>";
        return out + "</sslvpn>";
    }
};

// Writes the two addresses as given without comparing them, so that a downward range can be built.
std::string range(const std::string &start, const std::string &end) {
    return "<pool><start-ip>" + start + "</start-ip><end-ip>" + end + "</end-ip></pool>";
}
std::string keepalive(int interval, int timeout) {
    return "<keepalive>" + el("interval", std::to_string(interval)) + el("timeout", std::to_string(timeout)) +
           "</keepalive>";
}
std::string bridge(const std::string &name) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>6</item-type><bridge-if><if-num>30</if-num>"
           "<if-dev-name>br0</if-dev-name><member-list><member><if-num>5</if-num><if-dev-name>eth5</if-dev-name></member>"
           "</member-list><ip>10.0.30.1</ip><netmask>255.255.255.0</netmask><security-zone>1</security-zone>"
           "</bridge-if></item></if-item-list></interface>";
}
// A service of one member: protocol with a port or a port range.
std::string service(const std::string &name, int protocol, const std::string &ports) {
    // `ports` is raw markup, either one server-port or a start-server-port and end-server-port
    // pair. `protocol` is the IP protocol number, 6 for TCP and 17 for UDP.
    return "<service>" + el("name", name) + "<service-item><member><type>1</type>" +
           el("protocol", std::to_string(protocol)) + ports + "</member></service-item><idle-timeout>0</idle-timeout></service>";
}

class SslvpnValidator : public NetworkHookTest {
protected:
    // Trusted, a bridge and (unless left out) an enabled external interface,
    // then `interfaces`; the enabled server "RAD"; `l` for the rest.
    void open_vpn(policy_fixture::lists l = {}, bool external = true, const std::string &system = "",
                  const std::string &interfaces = "") {
        // Appending keeps the services a test has already put in `l`, such as "L2TP" or "web",
        // beside this one.
        l.services += service("SSL-VPN", 6, "<server-port>443</server-port>");
        // With `external` false only Trusted and the bridge are left, and neither counts as
        // external, so `interfaces` alone decides whether the service has one.
        l.other += "<interface-list>" + net::physical("Trusted", 1, 1, 1, "10.0.1.1") + bridge("Br") +
                   (external ? net::physical("External", 0, 2, 1, "203.0.113.2") : "") + interfaces +
                   "</interface-list><user-group-list/><auth-domain-list><auth-domain><name>RAD</name><type>1</type>"
                   "<radius><enabled>1</enabled></radius></auth-domain></auth-domain-list>";
        // ASSERT_EQ can only be used in a function returning void, so this helper reports a failed
        // start itself and hands no result back.
        ASSERT_EQ(start(config_with(policy_fixture::configuration(l), net::kNetworkSystem + system)), 0);
        // Errors recorded while starting are dropped, so that has_code and has_error later see
        // those of the add.
        mgmtapi_free_errs(0);
    }
    int add(const vpn &v) { return mgmtapi_add(0, kList, v.xml().c_str(), -1); }
};

// Checks the number and the text of each refusal, then three objects that lie just on the accepted
// side of a rule.
TEST_F(SslvpnValidator, ObjectsAreRefusedForWhatTheServiceCannotRunWith) {
    struct row {
        const char *what;
        vpn v;
        int number;
        std::string text;
    };
    vpn keep_short, reversed, same, no_hash, twice, unknown_off, no_peer, outside;
    // Twice the interval is 20, so 19 misses the limit by one. `long_keep` below uses exactly 20
    // and passes.
    keep_short.keepalive = keepalive(10, 19);
    reversed.bridge = "Br";
    // Both ends lie in the bridge's subnet, so the order of the addresses is the only thing wrong.
    reversed.pools = range("10.0.30.20", "10.0.30.10");
    same.domains = "<ip-domain>203.0.113.2</ip-domain><ip-domain>203.0.113.2</ip-domain>";
    no_hash.hash = false;
    // Cipher 3 needs a hash, while cipher 7 in `gcm` below passes without one. The missing hash
    // alone is therefore no reason to refuse.
    no_hash.cipher = 3;
    // RAD exists and is enabled in open_vpn's configuration, so the repetition is what gets
    // refused.
    twice.auth = "<auth-domain-list><auth-domain>RAD</auth-domain><auth-domain>RAD</auth-domain></auth-domain-list>";
    // Disabling the service does not spare it the server check: the unknown name is still refused
    // with 100.
    unknown_off.enable = 0;
    unknown_off.auth = "<domain>ghost</domain>";
    no_peer.peer = false;
    outside.bridge = "Br";
    // The range runs upwards but lies in 10.0.31.x, next to the bridge's 10.0.30.x, so the subnet
    // rule answers and not the order rule.
    outside.pools = range("10.0.31.10", "10.0.31.20");
    const row rows[] = {
        {"a keep-alive timeout under twice the interval", keep_short, 310,
         "`Keep-alive Timeout` must be at least twice the `Keep-alive Interval`"},
        {"a downward range", reversed, 104,
         "Invalid address range 10.0.30.20-10.0.30.10, the start address must be lower than end address."},
        {"the backup address repeats the primary", same, 563, "The primary and backup server IP addresses are the same."},
        {"a non-GCM cipher without hash", no_hash, 64, "Missing authentication (hash) method for non-GCM encryption."},
        {"a server listed twice", twice, 316, "Authentication server 'RAD' exists in the Mobile VPN with SSL configuration."},
        {"an unknown server, even when disabled", unknown_off, 100, "Authentication server 'ghost' does not exist"},
        {"no address pool", no_peer, 36, "Please enter a valid address pool."},
        {"a bridged range outside the bridge", outside, 34,
         "The starting and ending IP addresses must be on the same subnet of the interface that is bridged to."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_vpn();
        EXPECT_REFUSED_WITHOUT_TRACE(add(r.v));
        EXPECT_TRUE(has_code(0, r.number)) << messages();
        EXPECT_TRUE(has_error(0, r.text)) << messages();
        mgmtapi_close(0);
    }

    vpn gcm, long_keep, wide;
    gcm.hash = false;
    gcm.cipher = 7;
    long_keep.keepalive = keepalive(10, 20);
    // Both ends finish in 5 and differ in the third octet, so the range is upward only when the
    // whole addresses are compared.
    wide.pools = range("10.0.0.5", "10.0.1.5");
    for (const vpn &v : {gcm, long_keep, wide}) {
        open_vpn();
        EXPECT_EQ(add(v), 0) << messages();
        mgmtapi_close(0);
    }
}

TEST_F(SslvpnValidator, AnEnabledServiceNeedsAnExternalInterfaceADisabledOneDoesNot) {
    open_vpn({}, false);
    vpn v;
    EXPECT_REFUSED_WITHOUT_TRACE(add(v));
    EXPECT_TRUE(has_code(0, 35)) << messages();
    EXPECT_TRUE(has_error(0, "Couldn't activate Mobile VPN with SSL. It requires at least one external interface."));
    // The same session is used again: the refused add left no object behind, so one of the same
    // name can still be added.
    v.enable = 0;
    // The server addresses are emptied too, which shows that a disabled object passes with neither
    // an external interface nor an address.
    v.domains = "";
    EXPECT_EQ(add(v), 0) << messages();
}

TEST_F(SslvpnValidator, EachKindOfExternalInterfaceServesAndOthersDoNot) {
    std::string spaced = net::physical("Ext", 0, 2, 1);
    // Puts blanks around the role, so a comparison of the raw text with "2" would miss it. If the
    // fixture stopped writing this exact text, find would return npos and replace would throw.
    spaced.replace(spaced.find("<if-property>2<"), std::strlen("<if-property>2<"), "<if-property> 2 <");
    const std::string modem = "<interface><name>Modem</name><property>0</property><if-item-list><item>"
                              "<item-type>7</item-type><modem>modem0</modem></item></if-item-list></interface>";
    std::string other_modem = modem;
    // The 6 is the length of "modem0". Only the device name changes, so the differing outcome must
    // come from that name.
    other_modem.replace(other_modem.find("modem0"), 6, "modem1");
    const struct {
        const char *what;
        std::string interfaces;
        bool serves;
    } cases[] = {
        {"an enabled external port", net::physical("Ext", 0, 2, 1), true},
        {"a disabled external port", net::physical("Ext", 0, 2, 0), false},
        {"an external role read as a number", spaced, true},
        {"an external VLAN", net::vlan("V", 2), true},
        {"a trusted VLAN", net::vlan("V", 1), false},
        {"an external aggregation", net::aggregated("LA", 2), true},
        {"a trusted aggregation", net::aggregated("LA", 1), false},
        {"the modem", modem, true},
        {"another modem device", other_modem, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The usual external interface is left out, otherwise it would serve in every row and hide
        // the result of the one under test.
        open_vpn({}, false, "", c.interfaces);
        if (c.serves) {
            EXPECT_EQ(add(vpn{}), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(add(vpn{}));
            EXPECT_TRUE(has_code(0, 35)) << messages();
        }
        mgmtapi_close(0);
    }
}

TEST_F(SslvpnValidator, TheRoutedPoolStaysClearOfTheEnabledPptpPool) {
    policy_fixture::lists l;
    l.groups = "<address-group><name>PPTP-Users_pool</name><addr-group-member><member><type>3</type>"
               "<start-ip-addr>10.9.0.1</start-ip-addr><end-ip-addr>10.9.0.50</end-ip-addr></member>"
               "</addr-group-member></address-group>";
    open_vpn(l, true, "<pptp><pptp-enabled>1</pptp-enabled></pptp>");
    vpn v;
    v.pools = range("10.9.0.40", "10.9.0.60");
    EXPECT_REFUSED_WITHOUT_TRACE(add(v));
    EXPECT_TRUE(has_code(0, 151)) << messages();
    v.enable = 0;
    EXPECT_EQ(add(v), 0) << "a disabled object is not compared: " << messages();
}

TEST_F(SslvpnValidator, TheRoutedPoolStaysClearOfTheEnabledL2tpPool) {
    struct {
        const char *what;
        const char *name, *enabled;
        bool refused;
    } cases[] = {
        {"the enabled service", "L2TP", "1", true},
        {"the service switched off", "L2TP", "0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        policy_fixture::lists l;
        l.other = "<ike-action-list/><l2tp-list/>";
        // Plain assignment is enough here because open_vpn appends the SSL-VPN service afterwards.
        l.services = service("L2TP", 17, "<server-port>1701</server-port>");
        open_vpn(l);
        const std::string l2tp =
            std::string("<abs-l2tp>") + el("name", c.name) + el("enabled", c.enabled) +
            "<bind-to-list/><ppp><auth-domain-list><auth-domain>Kelbryn-DB</auth-domain></auth-domain-list></ppp>"
            "<virtual-addr-list><virtual-addr><start-ip-addr>10.9.0.1</start-ip-addr><end-ip-addr>10.9.0.50"
            "</end-ip-addr></virtual-addr></virtual-addr-list><ike-action><name>L2TP-P1</name><mode>2</mode>"
            "<nat-t-config><nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500"
            "</nat-t-from-port><nat-t-to-port>4500</nat-t-to-port><nat-t-udp-checksum-enabled>0"
            "</nat-t-udp-checksum-enabled></nat-t-config><pfs>1</pfs><xauth>1</xauth><ike-transform><member>"
            "<auth-method>1</auth-method><dh-group>14</dh-group><encryp-algm>7</encryp-algm><auth-algm>2</auth-algm>"
            "<lifetime>8</lifetime><life-length>0</life-length></member></ike-transform></ike-action></abs-l2tp>";
        // The L2TP object must really be stored first, or the switched-off row would pass merely
        // because there was no pool to compare.
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-l2tp-list", l2tp.c_str(), -1), 0) << messages();
        mgmtapi_free_errs(0);
        vpn v;
        v.pools = range("10.9.0.40", "10.9.0.60");
        if (c.refused) {
            EXPECT_REFUSED_WITHOUT_TRACE(add(v));
            EXPECT_TRUE(has_code(0, 151)) << messages();
        } else {
            EXPECT_EQ(add(v), 0) << messages();
        }
        mgmtapi_close(0);
    }
}

TEST_F(SslvpnValidator, ThePortMayNotBeOneAStaticNatPolicyPublishes) {
    // `enabled` and `nat` have defaults, so a row names them only to switch the policy off or take
    // its NAT away. Only whether `result` is zero matters below.
    struct {
        const char *what;
        std::string ports;
        int protocol;
        int result;
        const char *enabled = "true";
        const char *nat = "snat1";
    } cases[] = {
        {"the same TCP port", "<server-port>443</server-port>", 6, -1},
        {"a TCP range holding it", "<start-server-port>400</start-server-port><end-server-port>500</end-server-port>", 6, -1},
        {"a UDP member", "<server-port>443</server-port>", 17, 0},
        {"a disabled policy", "<server-port>443</server-port>", 6, 0, "false"},
        {"a policy without NAT", "<server-port>443</server-port>", 6, 0, "true", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        policy_fixture::lists l;
        l.services = service("web", c.protocol, c.ports);
        l.abs_policies = std::string("<abs-policy><name>pub</name><service>web</service><enabled>") + c.enabled +
                         "</enabled><policy-nat>" + c.nat + "</policy-nat></abs-policy>";
        // The NAT object is present in every row, even where the policy does not name it, so it is
        // the policy's link to it that makes the port published.
        l.nats = "<nat><name>snat1</name><type>1</type><nat-item><member><addr-type>1</addr-type>"
                 "<ext-addr-name>Kelbryn</ext-addr-name><interface>External</interface></member></nat-item></nat>";
        open_vpn(l);
        vpn v;
        if (c.result != 0) {
            // The object keeps port 443 and protocol 2, which conflicts with TCP members (6) and
            // not with the UDP one (17). The range 400 to 500 conflicts because it holds 443.
            EXPECT_REFUSED_WITHOUT_TRACE(add(v));
            EXPECT_TRUE(has_code(0, 571)) << messages();
            EXPECT_TRUE(has_error(0, "SSL VPN protocol and port conflict with existing policy"));
        } else {
            EXPECT_EQ(add(v), 0) << messages();
        }
        mgmtapi_close(0);
    }
}

}  // namespace

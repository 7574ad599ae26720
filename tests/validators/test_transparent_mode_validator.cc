// Drop-in and bridge mode settings against the interfaces, the cluster, the
// policies, their own IPv6 settings and the bridge's DHCP server or relay.
#include <cstring>
#include <utility>

#include "../hooks/network_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// Used for the direct validation calls as well as for the public update and delete, so both routes
// address the same section.
const char *const kMode = "/profile/system-parameters/transparent-mode";

// Takes the inner elements as they are, so a test can leave one out, as the cases without a system
// address or a management address do.
std::string tm(const std::string &inner) { return "<transparent-mode>" + inner + "</transparent-mode>"; }

// Bridge (drop-in 0) or drop-in (1) mode on 192.168.1.20/24 through
// 192.168.1.1, with `extra` inside.
std::string on(int drop_in, const std::string &extra = "", const std::string &ip = "192.168.1.20") {
    return tm(el("system-ip", ip) + "<system-netmask>255.255.255.0</system-netmask>"
              "<system-gateway>192.168.1.1</system-gateway>" + el("drop-in-mode", std::to_string(drop_in)) + extra);
}
std::string bridge(const std::string &extra = "") { return on(0, extra); }

std::string v6(const std::string &address, const std::string &gateway, int autoconf = 0, int dhcp6 = 0) {
    // An empty address or gateway drops its element altogether instead of writing an empty one, so
    // a row can test a setting that is absent. The autoconf and dhcp6-client flags are written
    // even when 0.
    return "<ip-node-type>IP4_6</ip-node-type><system-ip6>" + (address.empty() ? "" : el("ip6-addr", address)) +
           (gateway.empty() ? "" : el("default-gateway", gateway)) + el("autoconf", std::to_string(autoconf)) +
           el("dhcp6-client", std::to_string(dhcp6)) + "<dhcp6-client-rapid-commit>0</dhcp6-client-rapid-commit></system-ip6>";
}

// Start and end are not compared or clamped, so pool(50, 40) yields a range running down for the
// row that needs one. The net prefix must end in a dot, because the last number is appended
// directly.
std::string pool(int start, int end, const std::string &net = "192.168.1.") {
    return "<address-pool>" + el("start-ip", net + std::to_string(start)) + el("end-ip", net + std::to_string(end)) +
           "</address-pool>";
}
// A DHCP server with the pools and the settings after them, in schema order.
std::string server(const std::string &pools, const std::string &after = "") {
    // Writes a pool list even when pools is empty, which is why the relay rows spell out their own
    // dhcp-server element with server-type 2.
    return "<dhcp-server><server-type>1</server-type><address-pool-list>" + pools + "</address-pool-list>" + after +
           "</dhcp-server>";
}
// Keeps the order and any duplicates of the texts, which the rows on repeated servers rely on. The
// caller supplies the enclosing list element.
std::string entries(const char *tag, const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &text : texts) out += el(tag, text);
    return out;
}
// Name, type and value are the same for any code, so when option 66 passes and option 51 is
// refused, the code alone makes the difference.
std::string option(int code) {
    return "<custom-option>" + el("code", std::to_string(code)) + "<name>opt</name><type>1</type><value>x</value></custom-option>";
}

// With 0 the interface still stands in the list, so a row can show that the enabled flag decides
// and not the mere presence of a loopback.
std::string loopback(int enabled) {
    return "<interface><name>Loopback</name><property>0</property><if-item-list><item><item-type>13</item-type>"
           "<loopback-if>" + el("enabled", std::to_string(enabled)) + "</loopback-if></item></if-item-list></interface>";
}
// Goes in as the last argument of net::physical, inside the port that is to carry the second
// address.
std::string secondary(const std::string &ip, const std::string &mask) {
    return "<secondary-ip-list><secondary-ip>" + el("ip", ip) + el("netmask", mask) + "</secondary-ip></secondary-ip-list>";
}

const std::string kPorts = net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) +
                           net::physical("Trusted", 1, 1, 1, "10.0.2.1");

// Holds the two steps of a case: open_mode puts a stored configuration in place, then validate
// judges a fragment against it. Everything runs on handle 0, so the steps share one error list and
// one current operation.
class TransparentModeValidatorTest : public NetworkHookTest {
protected:
    // The interfaces, a stored drop-in section of another network, and the
    // extra sections of the profile and of the system settings.
    void open_mode(const std::string &interfaces = kPorts, const std::string &system = "",
                   const std::string &body = "<abs-policy-list/>") {
        // The tests call this once per row on the same handle, so the configuration of the
        // previous row is closed before the next is opened.
        mgmtapi_close(0);
        open("<interface-list>" + interfaces + "</interface-list><alias-list/><policy-list/>" + body,
             net::kNetworkSystem + on(1, "", "10.9.9.2") + system);
    }
    // The validation an update of the section runs, without its hooks.
    int validate(const std::string &fragment) {
        // Clears what an earlier call left behind. Two validations may follow one open_mode, and
        // without this a code or text from the first could satisfy the expectations on the second.
        mgmtapi_free_errs(0);
        // The checks apply to adds and updates, and this direct call bypasses mgmtapi_update, so
        // the operation is set by hand.
        kit::set_operation(0, kit::OP_UPDATE);
        int result = rows_validate(0, kMode, fragment.c_str());
        // Put back before returning, so that later calls on the handle do not run under a leftover
        // update.
        kit::set_operation(0, kit::OP_NONE);
        return result;
    }
};

// One case and its expected outcome, shared by the table tests; those that also vary the stored
// configuration wrap it in a row of their own.
struct refusal {
    // A constructor, not an aggregate: GCC 12 at -O2 takes an array of
    // nested aggregates holding strings for one read before it is written.
    refusal(const char *what_, std::string fragment_, int catalogue_, const char *text_)
        : what(what_), fragment(std::move(fragment_)), catalogue(catalogue_), text(text_) {}
    const char *what;
    // An owned string, since the fragments are assembled from temporaries; what and text are plain
    // pointers and must point at literals that outlive the table.
    std::string fragment;
    int catalogue;     // 0 accepted
    const char *text;  // the class-8 text, or nullptr
};

// Judges one row. The checks are EXPECTs, so a wrong result, a missing code and a missing text are
// all reported together and the loop goes on to the next row.
void expect_case(int result, const refusal &r, const std::string &messages) {
    if (r.catalogue == 0) {
        // For an accepted row the result alone counts; messages left in the error list do not fail
        // it.
        EXPECT_EQ(result, MGMTAPI_OK) << messages;
        return;
    }
    EXPECT_EQ(result, MGMTAPI_INVALID) << messages;
    // Asks whether the code is among those reported, not whether it is the sole one, so a fragment
    // may break further rules without failing its row.
    EXPECT_TRUE(has_code(0, r.catalogue)) << messages;
    if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages;
        }
}

// Pairs fragments with port lists, since here the verdict often depends on the stored interfaces.
TEST_F(TransparentModeValidatorTest, InterfacesAndSystemAddress) {
    struct row {
        refusal r;
        std::string interfaces;
    };
    const row rows[] = {
        {{"a sound bridge", bridge(), 0, nullptr}, kPorts},
        {{"every port disabled", bridge(), 345, "Drop-in/bridge mode is not allowed when all interfaces are disabled."},
         net::physical("External", 0, 2, 0) + net::physical("Trusted", 1, 1, 0)},
        {{"an enabled loopback", bridge(), 537,
          "You cannot set the network mode to Drop-in or Bridge when a loopback interface is enabled."},
         kPorts + loopback(1)},
        {{"a disabled loopback", bridge(), 0, nullptr}, kPorts + loopback(0)},
        {{"the network address", on(0, "", "192.168.1.0"), 117, nullptr}, kPorts},
        {{"the broadcast address", on(0, "", "192.168.1.255"), 118, nullptr}, kPorts},
        {{"a multicast address", on(0, "", "224.0.0.5"), 119, nullptr}, kPorts},
        {{"a management address for external type 2",
          tm("<external-type>2</external-type><management-ip>10.0.1.5</management-ip><drop-in-mode>0</drop-in-mode>"), 0,
          nullptr},
         kPorts},
        {{"drop-in beside a secondary address of its network", on(1), 81,
          "The system IP 192.168.1.20 should not be the same (subnet) as any interface's secondary IP."},
         net::physical("External", 0, 2, 1, "10.0.1.1", secondary("192.168.1.99", "255.255.255.0")) +
             net::physical("Trusted", 1, 1)},
        {{"drop-in beside a secondary address elsewhere", on(1), 0, nullptr},
         net::physical("External", 0, 2, 1, "10.0.1.1", secondary("192.168.2.99", "255.255.255.0")) +
             net::physical("Trusted", 1, 1)},
        {{"bridge beside a secondary address of its network", on(0), 0, nullptr},
         net::physical("External", 0, 2, 1, "10.0.1.1", secondary("192.168.1.99", "255.255.255.0")) +
             net::physical("Trusted", 1, 1)},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.r.what);
        open_mode(c.interfaces);
        // Kept in a variable because C++ leaves the order of evaluating arguments open: with the
        // call written inside expect_case, messages() could run first and show the state before
        // validation.
        int result = validate(c.r.fragment);
        expect_case(result, c.r, messages());
    }
    // External type 2 in bridge mode needs a management address, and says
    // so with the catalogue message alone.
    open_mode();
    // The same fragment as the accepted type 2 row above, less its management-ip.
    EXPECT_EQ(validate(tm("<external-type>2</external-type><drop-in-mode>0</drop-in-mode>")), MGMTAPI_INVALID);
    // Compares the whole list of codes, where has_code would overlook a second message.
    EXPECT_EQ(error_codes(0), std::vector<int>{547}) << messages();
    // Without a system address the refusal still names its reason.
    EXPECT_EQ(validate(tm("<drop-in-mode>0</drop-in-mode>")), MGMTAPI_INVALID);
    // Pins no code or wording, just that a refusal does not come back without a text.
    EXPECT_FALSE(error_texts(0).empty());
}

// The stored configuration is the same for each row, so the fragment alone decides.
TEST_F(TransparentModeValidatorTest, Ipv6SettingsOfTheBridge) {
    // The gateway must share the /64 of the address: 2001:db8:1::1 matches 2001:db8:1::2, while
    // 2001:db8:9::1 differs in the third group and gives 216. fe80::1 is link-local and passes
    // without a shared prefix. 2001:db8:1::/64 has all its host bits zero, which makes it the
    // anycast address, hence 225. The last row repeats the settings refused with 222, but in
    // drop-in mode, where they pass.
    const refusal rows[] = {
        {"a reachable gateway", bridge(v6("2001:db8:1::2/64", "2001:db8:1::1")), 0, nullptr},
        {"a link-local gateway of no prefix", bridge(v6("2001:db8:1::2/64", "fe80::1")), 0, nullptr},
        {"autoconfiguration alone", bridge(v6("", "", 1)), 0, nullptr},
        {"a gateway without an address", bridge(v6("", "2001:db8:1::1")), 222,
         "You must specify an static IPv6 address."},
        {"a link-local address", bridge(v6("fe80::2/64", "")), 448, nullptr},
        {"the anycast address", bridge(v6("2001:db8:1::/64", "2001:db8:1::1")), 225,
         "The IP address cannot be an anycast address."},
        {"DHCPv6 alone", bridge(v6("2001:db8:1::2/64", "", 0, 1)), 497, "497"},
        {"nothing to reach a router", bridge(v6("2001:db8:1::2/64", "")), 497,
         "You must specify an IPv6 default gateway or enable IP address autoconfiguration or enable DHCPv6."},
        {"a gateway of another prefix", bridge(v6("2001:db8:1::2/64", "2001:db8:9::1")), 216,
         "The IPv6 default gateway 2001:db8:9::1 is not reachable from any IP addresses."},
        {"a multicast gateway", bridge(v6("2001:db8:1::2/64", "ff02::1")), 216, nullptr},
        {"drop-in mode leaves IPv6 alone", on(1, v6("", "2001:db8:1::1")), 0, nullptr},
    };
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.what);
        open_mode();
        int result = validate(r.fragment);
        expect_case(result, r, messages());
    }
}

// Crosses both modes with the cluster and the policies. A bridge is refused beside an enabled
// cluster, while drop-in mode passes or fails by the cluster's mode.
TEST_F(TransparentModeValidatorTest, ClusterAndExplicitProxy) {
    struct row {
        refusal r;
        std::string system, body;
    };
    // Mode 1 is active/active and mode 0 active/passive, as the rows that use them show.
    const std::string active = "<cluster><enabled>1</enabled><mode>1</mode></cluster>";
    const std::string passive = "<cluster><enabled>1</enabled><mode>0</mode></cluster>";
    // Differs from the active cluster in the enabled flag alone, so the row that accepts it proves
    // that a configured but disabled cluster does not count.
    const std::string off = "<cluster><enabled>0</enabled><mode>1</mode></cluster>";
    // The policy reaches the proxy type by name: it refers to the service Web-Proxy, and that
    // service carries EXPLICIT. Renaming one without the other would break the link the refusal
    // depends on.
    const std::string proxy = "<service-list><service><name>Web-Proxy</name><proxy-type>EXPLICIT</proxy-type></service>"
                              "</service-list><abs-policy-list><abs-policy><name>P</name><service>Web-Proxy</service>"
                              "</abs-policy></abs-policy-list>";
    const row rows[] = {
        {{"bridge with a cluster", bridge(), 21, "No bridge mode in cluster."}, passive, "<abs-policy-list/>"},
        {{"bridge with a disabled cluster", bridge(), 0, nullptr}, off, "<abs-policy-list/>"},
        {{"drop-in with an active/active cluster", on(1), 57, "Only A/P mode is allowed in drop-in mode."}, active,
         "<abs-policy-list/>"},
        {{"drop-in with an active/passive cluster", on(1), 0, nullptr}, passive, "<abs-policy-list/>"},
        {{"bridge with an explicit proxy policy", bridge(), 518,
          "You cannot configure the network in bridge mode when an explicit web proxy policy is configured."},
         "", proxy},
        {{"drop-in with an explicit proxy policy", on(1), 0, nullptr}, "", proxy},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.r.what);
        open_mode(kPorts, c.system, c.body);
        int result = validate(c.r.fragment);
        expect_case(result, c.r, messages());
    }
}

// The limits count differently. Three IPv4 DNS servers pass beside two IPv6 ones, so the limit of
// 3 is for IPv4 entries, whereas two IPv4 WINS servers and one IPv6 make three and exceed the
// common limit of 2. The repeated relay server stands first and third, so comparing neighbours
// would not find it.
TEST_F(TransparentModeValidatorTest, DhcpServerOfTheBridge) {
    // Reserves the system address itself. The row pairs it with pool 30 to 40, which does not
    // contain .20, so the pool check stays quiet and 439 comes from the reservation.
    const std::string reserved =
        "<reserved-address-list><reserved-address><host-name>h</host-name><mac-address>00:11:22:33:44:55</mac-address>"
        "<reserved-ip>192.168.1.20</reserved-ip></reserved-address></reserved-address-list>";
    // Pool ends are inclusive: 30-40 and 41-60 touch without overlapping. 35-60 starts inside
    // 30-40, while 25-60 encloses it with neither end inside, so a check of the new pool's ends
    // alone would miss it; both messages name the second pool. 10-50 contains the system address
    // .20, 1-9 contains the gateway .1 but not .20, and 200-255 reaches the broadcast address.
    const refusal rows[] = {
        {"pools side by side", bridge(server(pool(30, 40) + pool(41, 60))), 0, nullptr},
        {"the system address in a pool", bridge(server(pool(10, 50))), 75,
         "Interface IP address 192.168.1.20 cann't be in the dhcp address pool."},
        {"the gateway in a pool", bridge(server(pool(1, 9))), 75,
         "Interface gateway address 192.168.1.1 cann't be in the dhcp address pool."},
        {"the broadcast address ends a pool", bridge(server(pool(200, 255))), 76,
         "Broadcast IP address 192.168.1.255 cann't be in the address pool."},
        {"a pool of another network", bridge(server(pool(30, 40, "192.168.2."))), 182,
         "The starting and ending IP addresses must be on the same subnet of the interface IP address."},
        {"a pool running down", bridge(server(pool(50, 40))), 104,
         "End IP address 192.168.1.40 should greater than start IP address 192.168.1.50."},
        {"overlapping pools", bridge(server(pool(30, 40) + pool(35, 60))), 112, "Overlaps, range 192.168.1.35-192.168.1.60."},
        {"a pool around another", bridge(server(pool(30, 40) + pool(25, 60))), 112, "Overlaps, range 192.168.1.25-192.168.1.60."},
        {"a reservation of the system address", bridge(server(pool(30, 40), reserved)), 439,
         "DHCP reservation ip address cannot be same with interface ip address."},
        {"three DNS servers beside IPv6 ones",
         bridge(server(pool(30, 40), "<dns-server-list>" + entries("dns-entry", {"8.8.8.8", "8.8.4.4", "1.1.1.1"}) +
                                         entries("dns6-entry", {"2001:db8::53", "2001:db8::54"}) + "</dns-server-list>")),
         0, nullptr},
        {"four DNS servers",
         bridge(server(pool(30, 40), "<dns-server-list>" +
                                         entries("dns-entry", {"8.8.8.8", "8.8.4.4", "1.1.1.1", "1.0.0.1"}) +
                                         "</dns-server-list>")),
         43, "DNS server can not more than 3."},
        {"a DNS server twice",
         bridge(server(pool(30, 40), "<dns-server-list>" + entries("dns-entry", {"8.8.8.8", "8.8.8.8"}) +
                                         "</dns-server-list>")),
         71, "Duplicated 8.8.8.8 exists."},
        {"a WINS server of each family",
         bridge(server(pool(30, 40), "<wins-server-list>" + entries("wins-server", {"10.1.1.1"}) +
                                         entries("wins6-server", {"2001:db8::1"}) + "</wins-server-list>")),
         0, nullptr},
        {"three WINS servers",
         bridge(server(pool(30, 40), "<wins-server-list>" + entries("wins-server", {"10.1.1.1", "10.1.1.2"}) +
                                         entries("wins6-server", {"2001:db8::1"}) + "</wins-server-list>")),
         20, "WINS server can not more than 2."},
        {"a WINS server twice",
         bridge(server(pool(30, 40), "<wins-server-list>" + entries("wins-server", {"10.1.1.1", "10.1.1.1"}) +
                                         "</wins-server-list>")),
         71, "Duplicated 10.1.1.1 exists."},
        {"four SIP servers",
         bridge(server(pool(30, 40), "<sip-server>" + entries("ip-entry", {"10.2.0.1", "10.2.0.2", "10.2.0.3", "10.2.0.4"}) +
                                         "</sip-server>")),
         387, nullptr},
        {"four CAPWAP controllers",
         bridge(server(pool(30, 40), "<capwap-ac-v4>" +
                                         entries("ip-entry", {"10.2.0.1", "10.2.0.2", "10.2.0.3", "10.2.0.4"}) +
                                         "</capwap-ac-v4>")),
         455, nullptr},
        {"a custom TFTP option", bridge(server(pool(30, 40), option(66))), 0, nullptr},
        {"a custom lease time", bridge(server(pool(30, 40), option(51))), 456, nullptr},
        {"relay servers", bridge("<dhcp-server><server-type>2</server-type>" +
                                 entries("relay-server-ip", {"10.3.0.1", "10.3.0.2"}) + "</dhcp-server>"),
         0, nullptr},
        {"a relay server twice", bridge("<dhcp-server><server-type>2</server-type>" +
                                        entries("relay-server-ip", {"10.3.0.1", "10.3.0.2", "10.3.0.1"}) + "</dhcp-server>"),
         472, "The server 10.3.0.1 was not added. It is already included in the DHCP relay server list."},
    };
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.what);
        open_mode();
        int result = validate(r.fragment);
        expect_case(result, r, messages());
    }
}

// Goes through the public calls instead of the fixture's validate, to show that the same refusals
// reach a caller. The delete at the end succeeds under the very cluster that made the update fail.
TEST_F(TransparentModeValidatorTest, PublicWritesAreRefusedWithoutTrace) {
    // Both ports are disabled, so even a sound bridge is refused with 345.
    open_mode(net::physical("External", 0, 2, 0) + net::physical("Trusted", 1, 1, 0));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kMode, bridge().c_str()));
    EXPECT_TRUE(has_code(0, 345)) << messages();
    open_mode(kPorts,
              "<cluster><enabled>1</enabled><mode>0</mode><mgmt-if-num>1</mgmt-if-num><ha2-enabled>0</ha2-enabled>"
              "<ha1-dev-name>eth8</ha1-dev-name><ha2-dev-name>eth9</ha2-dev-name><mgmt-dev-name>eth1</mgmt-dev-name>"
              "<cluster-id>1</cluster-id><monitor-dev-list/><progressive-vmac>1</progressive-vmac><member-list>"
              "<member><name>m1</name><ha1-ip>0.0.0.0</ha1-ip><ha1-netmask>0.0.0.0</ha1-netmask><ha2-ip>0.0.0.0</ha2-ip>"
              "<ha2-netmask>0.0.0.0</ha2-netmask><mgmt-ip>0.0.0.0</mgmt-ip><mgmt-netmask>0.0.0.0</mgmt-netmask>"
              "<priority>1</priority><member-id>1234567890123</member-id></member></member-list></cluster>");
    // Breaks two rules at once: a bridge beside an enabled cluster, and a pool from .10 to .50
    // around the system address .20. The check that follows asks for the cluster's code 21 and
    // leaves open whether others are reported.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kMode, bridge(server(pool(10, 50))).c_str()));
    EXPECT_TRUE(has_code(0, 21)) << messages();
    // Only adds and updates are checked.
    EXPECT_EQ(mgmtapi_delete(0, kMode), 0) << messages();
}

TEST_F(TransparentModeValidatorTest, AFragmentThatDoesNotDecodeIsRefusedPlainly) {
    open_mode();
    // The table ends with an entry whose element is null, so the walk tests for that before strcmp
    // reads the name.
    const feature_validator *row = validator_table();
    while (row->element != nullptr && std::strcmp(row->element, "transparent-mode") != 0) ++row;
    // An ASSERT, because the pointer is called below and a null one would crash the test program
    // instead of failing this test.
    ASSERT_NE(row->validate, nullptr);
    char scratch[VALIDATOR_SCRATCH_SIZE] = {};
    kit::set_operation(0, kit::OP_UPDATE);
    // The system-ip element is never closed, so the text is not well-formed XML and fails before
    // any setting can be judged. The validator is called straight from its table row, and -1 is
    // its own return value.
    EXPECT_EQ(row->validate(0, kMode, "transparent-mode", scratch, "<transparent-mode><system-ip>"), -1);
    kit::set_operation(0, kit::OP_NONE);
    EXPECT_TRUE(has_error(0, "failed to convert transparent-mode to C structure")) << messages();
    // Nothing of how the library was built, nor of the fragment.
    for (const std::string &text : error_texts(0)) {
        // Searches each reported text, not just the expected one, so an extra message that gives
        // such details away also fails the test.
        EXPECT_EQ(text.find("callbacks"), std::string::npos) << text;
        EXPECT_EQ(text.find("<system-ip>"), std::string::npos) << text;
    }
}

}  // namespace

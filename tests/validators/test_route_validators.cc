// Static routes and BOVPN virtual-interface routes: no route repeats a route
// of its own kind, nor one of the other kind with the same destination and
// distance; IPv6 routes need an IPv6 interface and a network destination.
#include "../hooks/network_fixture.h"

namespace {

const char *const kRoutes = "/profile/system-parameters/route";
const char *const kVpnRoutes = "/profile/vpn-route";

std::string route(const std::string &name, const std::string &dest, const std::string &mask, int distance = 1) {
    return "<route-entry>" + el("name", name) + el("dest-address", dest) + el("mask", mask) +
           "<gateway-ip>10.0.1.254</gateway-ip><port-type>0</port-type>" + el("distance", std::to_string(distance)) +
           "<metric>1</metric><card-id>0</card-id></route-entry>";
}

// `dest`: a whole destination element (dest-host6 or dest-net6).
std::string route6(const std::string &name, const std::string &dest, int distance = 1,
                   const std::string &gateway = "2001:db8:ffff::1", const std::string &link = "") {
    return "<route6-entry>" + dest + el("name", name) + el("gateway-ip6", gateway) + link +
           el("distance", std::to_string(distance)) + "<metric>1</metric></route6-entry>";
}
std::string net6(const std::string &text) { return el("dest-net6", text); }
std::string host6(const std::string &text) { return el("dest-host6", text); }

std::string vpn_route(const std::string &name, const std::string &dest, const std::string &mask, int distance = 1,
                      const std::string &gateway = "Branch") {
    return "<vpn-route-entry>" + el("name", name) + el("dest-address", dest) + el("mask", mask) +
           el("distance", std::to_string(distance)) + "<metric>1</metric>" + el("ike-policy-group", gateway) +
           "</vpn-route-entry>";
}
std::string vpn_route6(const std::string &name, const std::string &dest, int distance = 1,
                       const std::string &gateway = "Branch") {
    return "<vpn-route6-entry>" + el("name", name) + dest + el("distance", std::to_string(distance)) +
           "<metric>1</metric>" + el("ike-policy-group", gateway) + "</vpn-route6-entry>";
}

std::string vif(const std::string &name) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>11</item-type>" + el("ike-policy-group", name) +
           "</item></if-item-list></interface>";
}

// Trusted (eth1) runs IPv4 and IPv6, Optional (eth3) IPv4 only; Branch is an
// IPv4 gateway, Six an IPv6 one, Cloud an IPv4 one with a GRE-over-IPv6
// virtual interface. "Gone" names a gateway without an interface.
const std::string kInterfaces = net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) +
                                net::physical("Trusted", 1, 1, 1, "10.0.0.1", "<ip-node-type>IP4_6</ip-node-type>") +
                                net::physical("Optional", 3, 3, 1, "10.0.3.1") + vif("Branch") + vif("Six") +
                                vif("Cloud");
const std::string kGateways =
    "<ike-policy-list><ike-policy><name>Branch</name><addr-family>1</addr-family></ike-policy>"
    "<ike-policy><name>Six</name><addr-family>2</addr-family></ike-policy>"
    "<ike-policy><name>Cloud</name><addr-family>1</addr-family><virtual-if><vif-proto>2</vif-proto></virtual-if>"
    "</ike-policy></ike-policy-list>";

struct stored {
    std::string routes;  // entries of the static route section
    std::string vpn;     // entries of the VPN route section
    bool vpn_section;
    stored(std::string r = "", std::string v = "", bool section = true)
        : routes(std::move(r)), vpn(std::move(v)), vpn_section(section) {}
};

enum call { ADD, UPDATE, WHOLE };

struct row {
    const char *what;
    stored state;
    call kind;
    std::string fragment;  // for UPDATE: the entry named "r1" (static) or "v1" (VPN) is replaced
    int number;            // expected catalogue number; 0: accepted; -1: refused with no catalogue message
    const char *text;      // expected text, nullptr: none checked
};

class RouteValidatorTest : public NetworkHookTest {
protected:
    void open_routes(const stored &s) {
        std::string system = net::kNetworkSystem;
        system.replace(system.find("<route/>"), 8, "<route>" + s.routes + "</route>");
        open("<interface-list>" + kInterfaces + "</interface-list>" + net::kNetworkBody + kGateways +
                 (s.vpn_section ? "<vpn-route>" + s.vpn + "</vpn-route>" : ""),
             system);
    }
    // The codes a refusal records: its text's class, then its catalogue
    // number (a text alone is of class 8).
    static std::vector<int> expected_codes(int number) {
        if (number < 0) return {8};
        const bool general = number == 71 || number == 215 || number == 445;
        return {general ? 1 : 8, number};
    }

    void run(const row &r, bool vpn) {
        SCOPED_TRACE(r.what);
        open_routes(r.state);
        const std::string list = vpn ? kVpnRoutes : kRoutes;
        int result = -1;
        if (r.kind == ADD) result = mgmtapi_add(0, list.c_str(), r.fragment.c_str(), -1);
        if (r.kind == WHOLE) result = mgmtapi_update(0, list.c_str(), r.fragment.c_str());
        if (r.kind == UPDATE) {
            const std::string tag = r.fragment.substr(1, r.fragment.find('>') - 1);
            const std::string item = list + "/" + tag + "[name='" + (vpn ? "v1" : "r1") + "']";
            result = mgmtapi_update(0, item.c_str(), r.fragment.c_str());
        }
        if (r.number == 0) {
            EXPECT_EQ(result, 0) << messages();
        } else {
            EXPECT_NE(result, 0);
            EXPECT_EQ(error_codes(0), expected_codes(r.number)) << messages();
        }
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        mgmtapi_close(0);
    }
};

const char *const kDuplicate = "Routes can not be duplicated.";
const char *const kMeetsVpn = "The static route cannot be the same as an existing BOVPN virtual interface route";
const char *const kMeetsStatic = "The BOVPN virtual interface route cannot be the same as an existing static route";

TEST_F(RouteValidatorTest, StaticIpv4Routes) {
    const std::string ten = route("r1", "10.0.0.0", "255.0.0.0", 1);
    const row rows[] = {
        {"another distance to the same network", {ten}, ADD, route("r2", "10.0.0.0", "255.0.0.0", 2), 0, nullptr},
        {"the same network and distance", {ten}, ADD, route("r2", "10.0.0.0", "255.0.0.0", 1), 71, kDuplicate},
        {"another mask", {ten}, ADD, route("r2", "10.0.0.0", "255.255.0.0", 1), 0, nullptr},
        {"an update meets its own stored copy", {ten}, UPDATE, route("r1", "10.0.0.0", "255.0.0.0", 1), 0, nullptr},
        {"an update meets another stored route",
         {ten + route("r3", "10.9.0.0", "255.255.0.0")},
         UPDATE,
         route("r1", "10.9.0.0", "255.255.0.0"),
         71,
         kDuplicate},
        {"a BOVPN route of the same destination and distance",
         {"", vpn_route("v1", "10.5.0.0", "255.255.0.0", 3)},
         ADD,
         route("r2", "10.5.0.0", "255.255.0.0", 3),
         402,
         kMeetsVpn},
        {"a BOVPN route of another distance, beside one of another destination with that distance",
         {"", vpn_route("v1", "10.5.0.0", "255.255.0.0", 3) + vpn_route("v2", "10.6.0.0", "255.255.0.0", 1)},
         ADD,
         route("r2", "10.5.0.0", "255.255.0.0", 1),
         0,
         nullptr},
        {"host bits beyond a /31", {}, ADD, route("r2", "10.0.0.1", "255.255.255.254"), 90,
         "IP address 10.0.0.1/31 is not a network address."},
        {"host bits beyond a /24", {}, ADD, route("r2", "10.0.0.7", "255.255.255.0"), 90,
         "IP address 10.0.0.7/24 is not a network address."},
        {"a host route skips the network test", {}, ADD, route("r2", "10.0.0.7", "255.255.255.255"), 0, nullptr},
        {"no stored VPN route section", {ten, "", false}, ADD, route("r2", "10.1.0.0", "255.255.0.0"), 0, nullptr},
    };
    for (const row &r : rows) run(r, false);
}

TEST_F(RouteValidatorTest, StaticIpv6Routes) {
    const std::string db8 = route6("r1", net6("2001:db8::/32"));
    const row rows[] = {
        {"a /48 beside a /32 of the same address", {db8}, ADD, route6("r2", net6("2001:db8::/48")), 0, nullptr},
        {"the same network written otherwise", {db8}, ADD, route6("r2", net6("2001:0db8:0::/32")), 71, kDuplicate},
        {"the same network, another distance", {db8}, ADD, route6("r2", net6("2001:db8::/32"), 2), 0, nullptr},
        {"a host of the network's address is another destination", {db8}, ADD, route6("r2", host6("2001:db8::")), 0,
         nullptr},
        {"an update meets its own stored copy", {db8}, UPDATE, route6("r1", net6("2001:db8::/32")), 0, nullptr},
        {"a link-local gateway without an interface number",
         {},
         ADD,
         route6("r2", net6("2001:db9::/32"), 1, "FE80::1"),
         215,
         "You must specify an interface number for linklocal address."},
        {"a link-local gateway with an interface number", {}, ADD,
         route6("r2", net6("2001:db9::/32"), 1, "FE80::1", "<if-num>1</if-num>"), 0, nullptr},
        {"a device of an IPv6 interface", {}, ADD,
         route6("r2", net6("2001:db9::/32"), 1, "2001:db8:ffff::1", "<if-num>1</if-num><if-dev-name>eth1</if-dev-name>"),
         0, nullptr},
        {"a device of an IPv4-only interface",
         {},
         ADD,
         route6("r2", net6("2001:db9::/32"), 1, "2001:db8:ffff::1", "<if-num>3</if-num><if-dev-name>eth3</if-dev-name>"),
         445,
         "You cannot add interface Optional into route6, You must enable IPv6 first."},
        {"a BOVPN route of the same destination and distance",
         {"", vpn_route6("v1", host6("2001:db8::5"), 4)},
         ADD,
         route6("r2", host6("2001:db8::5"), 4),
         402,
         kMeetsVpn},
        {"a single route's walk over the BOVPN routes ends at one without a gateway",
         {"", vpn_route6("v0", host6("2001:db8::9"), 1, "") + vpn_route6("v1", host6("2001:db8::5"), 4)},
         ADD,
         route6("r2", host6("2001:db8::5"), 4),
         0,
         nullptr},
        {"a BOVPN route of another distance", {"", vpn_route6("v1", host6("2001:db8::5"), 4)}, ADD,
         route6("r2", host6("2001:db8::5"), 1), 0, nullptr},
        {"a stored route whose destination does not parse",
         {route6("r1", net6("pfx|2001:db8::/32"))},
         ADD,
         route6("r2", net6("2001:db9::/32")),
         -1,
         "Fail to convert string pfx|2001:db8::/32 to ipaddr"},
        {"a stored route of the other kind is not parsed", {route6("r1", net6("pfx|2001:db8::/32"))}, ADD,
         route6("r2", host6("2001:db9::1")), 0, nullptr},
        {"a destination that does not parse", {}, ADD, route6("r2", host6("pfx|2001:db8::1")), -1,
         "Fail to convert string pfx|2001:db8::1 to ipaddr"},
    };
    for (const row &r : rows) run(r, false);
}

TEST_F(RouteValidatorTest, WholeRouteSection) {
    auto whole = [](const std::string &entries) { return "<route>" + entries + "</route>"; };
    const row rows[] = {
        {"distinct routes",
         {},
         WHOLE,
         whole(route("a", "10.0.0.0", "255.255.255.0") + route("b", "10.0.0.0", "255.255.255.0", 2) +
               route6("c", net6("2001:db8::/32")) + route6("d", net6("2001:db8::/48"))),
         0,
         nullptr},
        {"a new route with host bits, as its add", {}, WHOLE, whole(route("a", "10.0.0.7", "255.255.255.0")), 90,
         "IP address 10.0.0.7/24 is not a network address."},
        {"a changed route with host bits, as its update",
         {route("r1", "10.0.0.0", "255.255.255.0")},
         WHOLE,
         whole(route("r1", "10.0.0.7", "255.255.255.0")),
         90,
         "IP address 10.0.0.7/24 is not a network address."},
        {"a stored route with host bits kept as stored", {route("r1", "10.0.0.7", "255.255.255.0")}, WHOLE,
         whole(route("r1", "10.0.0.7", "255.255.255.0") + route("r2", "10.1.0.0", "255.255.0.0")), 0, nullptr},
        {"two equal IPv4 routes",
         {},
         WHOLE,
         whole(route("a", "10.0.0.0", "255.0.0.0") + route("b", "10.1.0.0", "255.255.0.0") +
               route("c", "10.0.0.0", "255.0.0.0")),
         71,
         kDuplicate},
        {"an IPv4 route repeating a BOVPN route",
         {"", vpn_route("v1", "10.5.0.0", "255.255.0.0")},
         WHOLE,
         whole(route("a", "10.5.0.0", "255.255.0.0")),
         402,
         kMeetsVpn},
        {"a stored static route is replaced, not compared",
         {route("r1", "10.0.0.0", "255.0.0.0")},
         WHOLE,
         whole(route("a", "10.0.0.0", "255.0.0.0")),
         0,
         nullptr},
        {"an IPv6 network with host bits",
         {},
         WHOLE,
         whole(route6("a", net6("2001:db8::1/64"))),
         452,
         "IP address 2001:db8::1/64 is not a valid IPv6 network address."},
        {"two equal IPv6 routes",
         {},
         WHOLE,
         whole(route6("a", host6("2001:db8::1")) + route6("b", host6("2001:db8::2")) +
               route6("c", host6("2001:db8:0::1"))),
         71,
         kDuplicate},
        {"an IPv6 route repeating a BOVPN route past one without a gateway",
         {"", vpn_route6("v0", host6("2001:db8::9"), 1, "") + vpn_route6("v1", host6("2001:db8::1"))},
         WHOLE,
         whole(route6("a", host6("2001:db8::1"))),
         402,
         kMeetsVpn},
        {"a link-local gateway without an interface number",
         {},
         WHOLE,
         whole(route6("a", host6("2001:db8::1"), 1, "fe80::1")),
         215,
         nullptr},
    };
    for (const row &r : rows) run(r, false);
}

TEST_F(RouteValidatorTest, WholeSectionReportsTheFirstRefusalInEntryOrder) {
    open_routes({});
    // The first entry's later duplicate comes after a destination that does
    // not parse: the parse failure is the first refusal.
    const std::string xml = "<route>" + route6("a", host6("2001:db8::1")) + route6("b", host6("pfx|2001:db8::1")) +
                            route6("c", host6("2001:db8::1")) + "</route>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kRoutes, xml.c_str()));
    EXPECT_TRUE(has_error(0, "Fail to convert string pfx|2001:db8::1 to ipaddr")) << messages();
    EXPECT_FALSE(has_error(0, kDuplicate));
}

// A whole section refuses what it repeats within itself before it reads the
// stored VPN routes; a stored section that does not decode is met only by
// the first entry that needs it.
TEST_F(RouteValidatorTest, WholeSectionRepeatsComeBeforeTheStoredVpnRoutes) {
    const std::string unreadable = "<vpn-route-entry><name>v1</name><distance>many</distance></vpn-route-entry>";
    const struct {
        const char *what;
        std::string entries;
        bool duplicate;  // else: refused for the stored section
    } cases[] = {
        {"two equal IPv4 routes",
         route("a", "10.0.0.0", "255.0.0.0") + route("b", "10.0.0.0", "255.0.0.0"), true},
        {"two equal IPv6 routes", route6("a", host6("2001:db8::1")) + route6("b", host6("2001:db8:0::1")), true},
        {"an IPv4 route repeated after the first entry", route("a", "10.0.0.0", "255.0.0.0") +
                                                              route("b", "10.1.0.0", "255.255.0.0") +
                                                              route("c", "10.1.0.0", "255.255.0.0"),
         false},
        {"distinct IPv6 routes", route6("a", host6("2001:db8::1")) + route6("b", host6("2001:db8::2")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_routes({"", unreadable});
        mgmtapi_free_errs(0);
        const std::string xml = "<route>" + c.entries + "</route>";
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kRoutes, xml.c_str()));
        EXPECT_EQ(has_error(0, kDuplicate), c.duplicate) << messages();
        EXPECT_EQ(has_code(0, 71), c.duplicate) << messages();
        mgmtapi_close(0);
    }
}

TEST_F(RouteValidatorTest, ManyRoutesInOneSection) {
    std::string entries, vpn;
    for (int n = 0; n < 6000; ++n) {
        const std::string dest = "10." + std::to_string(n / 256) + "." + std::to_string(n % 256) + ".0";
        entries += route("r" + std::to_string(n), dest, "255.255.255.0");
        vpn += vpn_route("v" + std::to_string(n), dest, "255.255.255.0", 2);
        entries += route6("s" + std::to_string(n), host6("2001:db8::" + std::to_string(n + 1)));
    }
    open_routes({"", vpn});
    // IPv4 entries come before IPv6 ones in the section.
    std::string v4, v6;
    for (size_t at = 0; at < entries.size();) {
        size_t end = entries.find("</route", at);
        end = entries.find('>', end) + 1;
        (entries.compare(at, 13, "<route6-entry") == 0 ? v6 : v4) += entries.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(mgmtapi_update(0, kRoutes, ("<route>" + v4 + v6 + "</route>").c_str()), 0) << messages();
}

TEST_F(RouteValidatorTest, VpnIpv4Routes) {
    const std::string v1 = vpn_route("v1", "10.5.0.0", "255.255.0.0", 3);
    const row rows[] = {
        {"another gateway and another distance", {"", v1}, ADD, vpn_route("x", "10.5.0.0", "255.255.0.0", 4, "Cloud"), 0,
         nullptr},
        {"the same gateway, another distance", {"", v1}, ADD, vpn_route("x", "10.5.0.0", "255.255.0.0", 4), 374,
         "Duplicated vpn route."},
        {"another gateway, the same distance", {"", v1}, ADD, vpn_route("x", "10.5.0.0", "255.255.0.0", 3, "Cloud"), 374,
         "Duplicated vpn route."},
        {"an update meets its own stored copy", {"", v1}, UPDATE, vpn_route("v1", "10.5.0.0", "255.255.0.0", 3), 0,
         nullptr},
        {"a static route of the same destination and distance",
         {route("r1", "10.7.0.0", "255.255.0.0", 2)},
         ADD,
         vpn_route("x", "10.7.0.0", "255.255.0.0", 2),
         401,
         kMeetsStatic},
        {"a static route of another distance", {route("r1", "10.7.0.0", "255.255.0.0", 2)}, ADD,
         vpn_route("x", "10.7.0.0", "255.255.0.0", 1), 0, nullptr},
        {"a gateway without an interface", {}, ADD, vpn_route("x", "10.8.0.0", "255.255.0.0", 1, "Gone"), 373,
         "BOVPN virtual interface Gone does not exist."},
        {"host bits beyond the mask", {}, ADD, vpn_route("x", "10.8.0.1", "255.255.0.0"), 90,
         "IP address 10.8.0.1/16 is not a network address."},
        {"an IPv6 gateway", {}, ADD, vpn_route("x", "10.8.0.0", "255.255.0.0", 1, "Six"), 584,
         "IPv4 type routes are not supported for BOVPN VIF with IPv6 gateway."},
        {"the whole section is taken unchecked", {"", v1}, WHOLE,
         "<vpn-route>" + v1 + vpn_route("v2", "10.5.0.0", "255.255.0.0", 3) + "</vpn-route>", 0, nullptr},
        {"no VPN route section yet", {"", "", false}, ADD, vpn_route("x", "10.8.0.0", "255.255.0.0"), 0, nullptr},
    };
    for (const row &r : rows) run(r, true);
}

TEST_F(RouteValidatorTest, VpnIpv6Routes) {
    const std::string v1 = vpn_route6("v1", net6("2001:db8::/48"), 3);
    const row rows[] = {
        {"another gateway and another distance", {"", v1}, ADD, vpn_route6("x", net6("2001:db8::/48"), 4, "Six"), 0,
         nullptr},
        {"the same gateway, another distance", {"", v1}, ADD, vpn_route6("x", net6("2001:db8:0::/48"), 4), 374,
         "Duplicated vpn route."},
        {"another prefix length", {"", v1}, ADD, vpn_route6("x", net6("2001:db8::/32"), 3), 0, nullptr},
        {"an update meets its own stored copy", {"", v1}, UPDATE, vpn_route6("v1", net6("2001:db8::/48"), 3), 0,
         nullptr},
        {"a destination that does not parse", {}, ADD, vpn_route6("x", host6("pfx|2001:db8::1")), -1,
         "Fail to convert string pfx|2001:db8::1 to ipaddr"},
        {"host bits beyond the prefix", {}, ADD, vpn_route6("x", net6("2001:db8::1/64")), 452,
         "IP address 2001:db8::1/64 is not a valid IPv6 network address."},
        {"a static route of the same destination and distance", {route6("r1", host6("2001:db8::7"), 2)}, ADD,
         vpn_route6("x", host6("2001:db8::7"), 2), 401, kMeetsStatic},
        {"a static route of another distance", {route6("r1", host6("2001:db8::7"), 2)}, ADD,
         vpn_route6("x", host6("2001:db8::7"), 1), 0, nullptr},
        {"a gateway without an interface", {}, ADD, vpn_route6("x", host6("2001:db8::7"), 1, "Gone"), 373,
         "BOVPN virtual interface Gone does not exist."},
        {"an IPv4 gateway with a GRE-over-IPv6 virtual interface",
         {},
         ADD,
         vpn_route6("x", host6("2001:db8::7"), 1, "Cloud"),
         546,
         "Cloud or third-party Remote Endpoint Type does not support IPv6 VPN routes when the gateway address family "
         "is set to IPv4."},
        {"an IPv6 gateway", {}, ADD, vpn_route6("x", host6("2001:db8::7"), 1, "Six"), 0, nullptr},
    };
    for (const row &r : rows) run(r, true);
}

TEST_F(RouteValidatorTest, RefusalsLeaveNoTraceAndDeletesPass) {
    open_routes({route("r1", "10.0.0.0", "255.0.0.0"), vpn_route("v1", "10.5.0.0", "255.255.0.0")});
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kRoutes, route("r2", "10.0.0.0", "255.0.0.0").c_str(), -1));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kVpnRoutes, vpn_route("x", "10.5.0.0", "255.255.0.0").c_str(), -1));
    EXPECT_EQ(mgmtapi_delete(0, "/profile/system-parameters/route/route-entry[name='r1']"), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/vpn-route/vpn-route-entry[name='v1']"), 0) << messages();
    EXPECT_EQ(count("/profile/system-parameters/route/route-entry"), 0);
}

TEST_F(RouteValidatorTest, NamesInMessagesAreQuotedAsValues) {
    open_routes({});
    // A gateway name holding both quote characters selects by its own text.
    const std::string name = "G'o\"ne";
    EXPECT_NE(mgmtapi_add(0, kVpnRoutes, vpn_route("x", "10.8.0.0", "255.255.0.0", 1, escaped(name)).c_str(), -1), 0);
    EXPECT_TRUE(has_error(0, "BOVPN virtual interface G'o\"ne does not exist.")) << messages();
}

}  // namespace

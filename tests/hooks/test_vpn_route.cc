// VPN routes are named by the system and appended to their own list; the
// settings element is created when the configuration has none.
#include "network_fixture.h"

namespace {

std::string route(const std::string &name, const std::string &dest = "10.1.0.0") {
    return "<vpn-route-entry>" + el("name", name) + el("dest-address", dest) +
           "<mask>255.255.0.0</mask><metric>1</metric><ike-policy-group>Branch</ike-policy-group></vpn-route-entry>";
}
std::string route6(const std::string &name, const std::string &dest = "2001:db8::/64") {
    return "<vpn-route6-entry>" + el("name", name) + el("dest-net6", dest) +
           "<metric>1</metric><ike-policy-group>Branch</ike-policy-group></vpn-route6-entry>";
}

class VpnRouteTest : public NetworkHookTest {
protected:
    // A configuration whose vpn-route element holds `entries` (none: no element).
    void open_routes(const std::optional<std::string> &entries) {
        // The routes' BOVPN virtual interface exists.
        open_network("<interface><name>Branch</name><property>0</property><if-item-list><item><item-type>11</item-type>"
                     "<ike-policy-group>Branch</ike-policy-group></item></if-item-list></interface>",
                     entries ? "<vpn-route>" + *entries + "</vpn-route>" : "");
    }
    // The text nodes come back joined in document order with no separator, so names 1, 3 and 2
    // read as "vpn-route.1vpn-route.3vpn-route.2". One comparison therefore checks numbers, count
    // and order.
    std::string names(const char *list) {
        return read((std::string("/profile/vpn-route/") + list + "/name/text()").c_str());
    }
};

TEST_F(VpnRouteTest, FirstRouteCreatesTheElementAndTakesNumberOne) {
    open_routes(std::nullopt);
    ASSERT_EQ(mgmtapi_add(0, "/profile/vpn-route", route("caller-name").c_str(), 0), 0) << messages();
    EXPECT_EQ(count("/profile/vpn-route"), 1);
    EXPECT_EQ(names("vpn-route-entry"), "vpn-route.1") << "the caller's name is replaced";
    EXPECT_NE(change_log().find("<vpn-route/>"), std::string::npos) << "the new element is logged";
}

TEST_F(VpnRouteTest, NumbersFillTheGapsOfEachListOnItsOwn) {
    // Numbers 1 and 3 are taken, so the lowest free one is 2.
    open_routes(route("vpn-route.1") + route("vpn-route.3", "10.3.0.0"));
    ASSERT_EQ(mgmtapi_add(0, "/profile/vpn-route", route("x", "10.2.0.0").c_str(), 0), 0) << messages();
    // The IPv6 list is still empty and starts at 1, although the other list already holds 1 to 3.
    ASSERT_EQ(mgmtapi_add(0, "/profile/vpn-route", route6("y").c_str(), -1), 0) << messages();
    // This caller's name is already in use by the route just added. It is replaced like any other,
    // giving vpn-route6.2 rather than a clash.
    ASSERT_EQ(mgmtapi_add(0, "/profile/vpn-route", route6("vpn-route6.1", "2001:db9::/64").c_str(), -1), 0) << messages();
    EXPECT_EQ(names("vpn-route-entry"), "vpn-route.1vpn-route.3vpn-route.2") << "appended whatever the position";
    EXPECT_EQ(names("vpn-route6-entry"), "vpn-route6.1vpn-route6.2");
    // The destination shows that number 2 went to the new route and that no stored one was
    // renumbered.
    EXPECT_EQ(read("/profile/vpn-route/vpn-route-entry[name='vpn-route.2']/dest-address/text()"), "10.2.0.0");
}

TEST_F(VpnRouteTest, ElementWithoutEntriesRewritesTheStoredOneUnchanged) {
    open_routes(std::nullopt);
    ASSERT_EQ(mgmtapi_add(0, "/profile/vpn-route", "<vpn-route/>", -1), 0) << messages();
    EXPECT_EQ(count("/profile/vpn-route"), 1) << "created once";
    // Session 0 is closed so that the second half can open it on another configuration.
    EXPECT_EQ(mgmtapi_close(0), 0);
    open_routes(route("vpn-route.4"));
    ASSERT_EQ(mgmtapi_add(0, "/profile/vpn-route", "<vpn-route/>", -1), 0) << messages();
    EXPECT_EQ(names("vpn-route-entry"), "vpn-route.4");
    // Counting children of either kind shows that the empty element neither wiped the stored route
    // nor added one.
    EXPECT_EQ(count("/profile/vpn-route/*"), 1);
}

TEST_F(VpnRouteTest, WholeElementWithAnEntryIsRefusedWithoutTrace) {
    open_routes(std::nullopt);
    // Both are taken before the call, because undoing only the document would still leave an entry
    // in the log.
    std::string before_doc = saved(), before_log = change_log();
    EXPECT_NE(mgmtapi_add(0, "/profile/vpn-route", ("<vpn-route>" + route("a") + "</vpn-route>").c_str(), -1), 0);
    EXPECT_EQ(saved(), before_doc);
    EXPECT_EQ(change_log(), before_log);
    EXPECT_TRUE(has_error(0, "Fail to convert xml to vpn-route type.")) << messages();
    EXPECT_EQ(count("/profile/vpn-route"), 0) << "the element made for the route does not stay";
}

TEST_F(VpnRouteTest, NoFreeNumberRefusesTheRoute) {
    std::string entries;
    // Every number from 1 to 65534 is used, leaving no gap to fill.
    for (int n = 1; n <= 65534; ++n)
        entries += "<vpn-route-entry><name>vpn-route." + std::to_string(n) +
                   "</name><dest-address>10.1.0.0</dest-address><mask>255.255.0.0</mask><metric>1</metric>"
                   "<ike-policy-group>Branch</ike-policy-group></vpn-route-entry>";
    open_routes(entries);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/vpn-route", route("x", "10.2.0.0").c_str(), -1));
    EXPECT_TRUE(has_error(0, "No free name is left for a new vpn-route-entry.")) << messages();
}

}  // namespace

// The built-in objects of the wireless guest interface: the hotspot users'
// policy and the policy, service and alias of an external hotspot server.
#include "interface_object_fixture.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/hooks/network/guest_policies.h"

namespace {

const char *const kHotspotPolicy = "/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']";
const char *const kWebPolicy = "/profile/abs-policy-list/abs-policy[name='Allow External Web Server']";
const char *const kWebService = "/profile/service-list/service[name='Allow External Web Server']";
const char *const kWebAlias = "/profile/abs-alias-list/abs-alias[name='Allow External Web Server']";

// Aliases the guest policies name, and the lists they are written to.
const std::string kGuestBody =
    "<abs-alias-list/><service-list><service><name>Any</name><property>2</property><service-item><member>"
    "<type>1</type><protocol>0</protocol><server-port>0</server-port></member></service-item>"
    "<idle-timeout>0</idle-timeout></service></service-list>";

class GuestPoliciesTest : public InterfaceObjectTest {
protected:
    // Abstract objects are counted in what their rows answer.
    int answered(const char *xpath, const std::string &tag) {
        std::string text = read(xpath);
        int n = 0;
        const std::string open_tag = "<" + tag + ">";
        for (size_t at = text.find(open_tag); at != std::string::npos; at = text.find(open_tag, at + 1)) ++n;
        return n;
    }

    void SetUp() override {
        InterfaceObjectTest::SetUp();
        open_network_aliased(
            net::physical("Trusted", 1) + net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal),
            {"Trusted", "External", "QV-Wireless-Guest", "Any-External", "Kelbryn"}, kGuestBody);
    }

    // The wireless-if of a guest interface, decoded as the update has it.
    int sync_external(const std::string &wireless_extra) {
        std::string fragment = net::wireless("QV-Wireless-Guest", 3, 1, wireless_extra);
        kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
        EXPECT_EQ(interface.decode(fragment), 0);
        auto items = kit::items<If_Item_List_Type_item>(interface->if_item_list._elemList);
        EXPECT_EQ(items.size(), 1u);
        if (items.empty()) return -2;
        return hooks::external_hotspot_policies_sync(0, &items[0]->choice.u.wireless_if);
    }
};

TEST_F(GuestPoliciesTest, TheGuestInterfaceWithItsHotspotOnAddsTheUsersPolicyOnce) {
    ASSERT_EQ(mgmtapi_add(0, "/profile/interface-list",
                          net::wireless("QV-Wireless-Guest", 3, 1, net::hotspot(1)).c_str(), -1),
              0)
        << messages();
    EXPECT_EQ(count(kHotspotPolicy), 1) << read("/profile/abs-policy-list");
    EXPECT_EQ(hooks::hotspot_users_policy_sync(0, 1), 0) << messages();
    EXPECT_EQ(count(kHotspotPolicy), 1);
    EXPECT_NE(read(kHotspotPolicy).find("<alias-name>QV-Wireless-Guest</alias-name>"), std::string::npos)
        << read(kHotspotPolicy);
    EXPECT_NE(read(kHotspotPolicy).find("<alias-name>Any-External</alias-name>"), std::string::npos);
    EXPECT_EQ(hooks::hotspot_users_policy_sync(0, 0), 0) << messages();
    EXPECT_EQ(count(kHotspotPolicy), 0);
    EXPECT_EQ(hooks::hotspot_users_policy_sync(0, 0), 0) << messages();
}

TEST_F(GuestPoliciesTest, AnotherInterfaceOrAHotspotOffAddsNoPolicy) {
    for (const std::string &fragment : {net::wireless("Guest2", 3, 1, net::hotspot(1)),
                                        net::wireless("QV-Wireless-Guest", 3, 1, net::hotspot(0))}) {
        ASSERT_EQ(mgmtapi_add(0, "/profile/interface-list", fragment.c_str(), -1), 0) << messages();
        EXPECT_EQ(count(kHotspotPolicy), 0);
    }
}

TEST_F(GuestPoliciesTest, OneHostAndPortGiveOneMemberEach) {
    ASSERT_EQ(sync_external(net::external_hotspot(1, "s", "http://10.0.0.5/auth", "http://10.0.0.5/fail")), 0)
        << messages();
    EXPECT_EQ(count(std::string(kWebService) + "/service-item/member"), 1);
    EXPECT_EQ(get((std::string(kWebService) + "/service-item/member/server-port/text()").c_str()), "80");
    EXPECT_EQ(answered(kWebAlias, "abs-alias-member"), 1) << read(kWebAlias);
    EXPECT_EQ(count(kWebPolicy), 1);
    // Turning the external hotspot on adds the hotspot users' policy too.
    EXPECT_EQ(count(kHotspotPolicy), 1);
}

TEST_F(GuestPoliciesTest, HostsAndPortsOfBothUrls) {
    struct {
        const char *auth, *failure;
        int ports, address_hosts, domain_hosts;
    } cases[] = {
        {"https://10.0.0.5/a", "http://10.0.0.5:8080/f", 2, 1, 0},
        {"https://auth.example.com/a", "https://fail.example.com:443/f", 1, 0, 2},
        {"http://10.0.0.5:8000/a", "https://auth.example.com/f", 2, 1, 1},
        {"http://10.0.0.5/a", "http://10.0.0.6/f", 1, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.auth) + " " + c.failure);
        ASSERT_EQ(sync_external(net::external_hotspot(1, "s", c.auth, c.failure)), 0) << messages();
        EXPECT_EQ(count(std::string(kWebService) + "/service-item/member"), c.ports);
        EXPECT_EQ(answered(kWebAlias, "host-ip-addr"), c.address_hosts) << read(kWebAlias);
        EXPECT_EQ(answered(kWebAlias, "domain"), c.domain_hosts) << read(kWebAlias);
    }
    // A multicast address is no host address, nor a domain name.
    EXPECT_NE(sync_external(net::external_hotspot(1, "s", "http://224.0.0.1/a", "http://224.0.0.1/f")), 0);
}

TEST_F(GuestPoliciesTest, AUrlOfAnotherSchemeOrAnOverlongHostIsRefusedWithoutTrace) {
    EXPECT_REFUSED_WITHOUT_TRACE(
        sync_external(net::external_hotspot(1, "s", "ftp://10.0.0.5/a", "http://10.0.0.5/f")));
    const std::string long_host = "http://" + std::string(250, 'a') + ".example.com/a";
    EXPECT_REFUSED_WITHOUT_TRACE(sync_external(net::external_hotspot(1, "s", long_host, "http://10.0.0.5/f")));
    EXPECT_TRUE(has_error(0, "The host of an external hotspot URL is longer than 255 bytes")) << messages();
}

TEST_F(GuestPoliciesTest, OffRemovesTheThreeObjectsAndTheUsersPolicyWhenTheHotspotIsOff) {
    const std::string on = net::external_hotspot(1, "s", "http://10.0.0.5/a", "http://10.0.0.6/f");
    const std::string off = net::external_hotspot(0, "s", "http://10.0.0.5/a", "http://10.0.0.6/f");
    ASSERT_EQ(sync_external(on), 0) << messages();
    // The ordinary hotspot still on keeps its policy.
    ASSERT_EQ(sync_external(off + net::hotspot(1)), 0) << messages();
    EXPECT_EQ(count(kWebPolicy) + count(kWebService) + answered(kWebAlias, "abs-alias"), 0);
    EXPECT_EQ(count(kHotspotPolicy), 1);
    ASSERT_EQ(sync_external(on), 0) << messages();
    ASSERT_EQ(sync_external(off + net::hotspot(0)), 0) << messages();
    EXPECT_EQ(count(kWebPolicy) + count(kWebService) + answered(kWebAlias, "abs-alias") + count(kHotspotPolicy), 0);
}

TEST_F(GuestPoliciesTest, ARefusedPolicyFailsTheSync) {
    refuse_writes_into("abs-policy-list");
    EXPECT_EQ(sync_external(net::external_hotspot(1, "s", "http://10.0.0.5/a", "http://10.0.0.5/f")), -1);
    EXPECT_TRUE(has_error(0, "Failed to add abs policy (Allow External Web Server)")) << messages();
    mgmtapi_free_errs(0);
    // The interface add whose hotspot policy is refused stores nothing.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/interface-list",
                                             net::wireless("QV-Wireless-Guest", 3, 1, net::hotspot(1)).c_str(), -1));
}

}  // namespace

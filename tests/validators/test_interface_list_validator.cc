// The interface list's validator as a whole: what passes without checks,
// what is refused before them, the whole-list form and the delete path.
#include <algorithm>
#include <array>

#include "../hooks/interface_object_fixture.h"
#include "../hooks/network_fixture.h"
#include "mgmtapi/validators/network/interface_list_checks.h"

namespace {

const char *const kList = "/profile/interface-list";

std::string at(const std::string &name) { return std::string(kList) + "/interface[name='" + name + "']"; }

// An interface whose only item is of a VPN kind.
std::string vpn_kind(const std::string &name, int type, const std::string &element) {
    return net::interface_of(name, type, "<" + element + "/>");
}

}  // namespace

class InterfaceListValidatorTest : public NetworkHookTest {
protected:
    int add(const std::string &fragment) { return mgmtapi_add(0, kList, fragment.c_str(), -1); }
    int validate_add(const std::string &fragment) {
        mgmtapi_free_errs(0);
        return mgmtapi_validate(0, kList, fragment.c_str());
    }

    // Session 0 on a virtual appliance of `family` with `limit` ports.
    void open_virtual(const char *family, int limit) {
        mgmtapi_close(0);
        const std::string config = config_with("<interface-list/>" + net::kNetworkBody, net::kNetworkSystem);
        mgmtapi_ctx ctx{};
        ctx.session_id = 0;
        ctx.platform_text = family;
        ctx.limit_1 = limit;
        ctx.config_text = config.c_str();
        ctx.catalogue_dir = kCatalogueDir.c_str();
        remember(0);
        ASSERT_EQ(mgmtapi_init_ctx(&ctx), 0);
    }
};

TEST_F(InterfaceListValidatorTest, VpnKindsPassWithoutAnyCheck) {
    open_network(net::physical("External", 0, 2));
    // Each would fail the device-name check if it ran.
    const struct {
        int type;
        const char *element;
    } kinds[] = {{4, "ipsec-action"}, {5, "sslvpn"}, {10, "l2tp"}, {11, "ike-policy-group"}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.element);
        const std::string fragment = vpn_kind("Tunnel", k.type, k.element);
        EXPECT_EQ(mgmtapi_validate(0, kList, fragment.c_str()), 0) << messages();
    }
}

TEST_F(InterfaceListValidatorTest, AnInterfaceWithoutAUsableItemIsRefused) {
    open_network(net::physical("External", 0, 2));
    const struct {
        std::string fragment, text;
    } cases[] = {
        {"<interface><name>Empty</name><property>0</property></interface>",
         "Interface Empty is missing a usable if-item-list/item."},
    };
    // The schema asks for an item: only a caller of the validator itself
    // can hand it such an interface.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        mgmtapi_free_errs(0);
        kit::set_operation(0, kit::OP_ADD);
        const int result = validators::interface_list_validate(0, kList, "interface-list", nullptr, c.fragment.c_str());
        kit::set_operation(0, kit::OP_NONE);
        if (result == 0) {
            ADD_FAILURE() << "accepted";
            continue;
        }
        EXPECT_TRUE(has_error(0, c.text.c_str())) << messages();
        EXPECT_TRUE(has_code(0, 15)) << messages();
    }
}

TEST_F(InterfaceListValidatorTest, VirtualModelsHaveOnlyTheirLicensedPorts) {
    open_virtual("kelbrynv", 4);
    const struct {
        int number, enabled;
        bool refused;
    } cases[] = {{4, 1, true}, {3, 1, false}, {9, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        const std::string port = net::physical("Port", c.number, 1, c.enabled, "10.0.40.1");
        EXPECT_EQ(validate_add(port) != 0, c.refused) << messages();
        if (c.refused) {
            EXPECT_TRUE(has_code(0, 154)) << messages();
            EXPECT_TRUE(has_error(0, "Interface Port is not available.")) << messages();
            EXPECT_NE(messages().find("3"), std::string::npos);
        }
    }
    // Not a virtual model: no limit.
    open_virtual("zx500", 4);
    EXPECT_EQ(validate_add(net::physical("Port", 4, 1, 1, "10.0.40.1")), 0) << messages();
}

TEST_F(InterfaceListValidatorTest, TheFirstInterfaceOfAnEmptyListCanBeAdded) {
    open_network("");
    EXPECT_EQ(add(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal)), 0) << messages();
    EXPECT_EQ(count(at("External")), 1);
}

TEST_F(InterfaceListValidatorTest, AnUpdateOfNoStoredInterfaceIsRefused) {
    open_network(net::physical("External", 0, 2));
    const std::string fragment = net::physical("Ghost", 5, 1, 1, "10.0.50.1");
    EXPECT_NE(mgmtapi_update(0, at("Ghost").c_str(), fragment.c_str()), 0);
    EXPECT_EQ(count(at("Ghost")), 0);
}

TEST_F(InterfaceListValidatorTest, AWholeListIsCheckedInterfaceByInterface) {
    open_network(net::physical("External", 0, 2) + net::physical("Trusted", 1, 1, 1, "10.0.1.1"));
    const std::string good = "<interface-list>" + net::physical("External", 0, 2) +
                             net::physical("Trusted", 1, 1, 1, "10.0.1.1") + "</interface-list>";
    EXPECT_EQ(rows_validate(0, kList, good.c_str()), 0) << messages();
    // The second interface's VLAN has lost its device name.
    std::string vlan = net::vlan("Guests", 3);
    const std::string device = "<if-dev-name>vlan10</if-dev-name>";
    vlan.erase(vlan.find(device), device.size());
    const std::string bad = "<interface-list>" + net::physical("External", 0, 2) + vlan + "</interface-list>";
    mgmtapi_free_errs(0);
    EXPECT_NE(rows_validate(0, kList, bad.c_str()), 0);
    EXPECT_TRUE(has_error(0, "Fail to get for-version.")) << messages();
}

namespace {

// The catalogue numbers among the session's codes (class codes left out).
std::vector<int> catalogue_numbers() {
    std::vector<int> out;
    for (int code : error_codes(0))
        if (code > 15) out.push_back(code);
    return out;
}

// An external port on 203.0.113.0/24 dialling MAP-E without IPv6 (which
// MAP-E needs) and serving DHCP from a pool outside its subnet.
std::string mape_without_ipv6_with_bad_pool() {
    const std::string dhcp =
        "<dhcp-server><server-type>1</server-type><address-pool-list><address-pool><start-ip>10.9.9.10</start-ip>"
        "<end-ip>10.9.9.20</end-ip></address-pool></address-pool-list></dhcp-server>";
    const std::string mape =
        "<external-if><external-type>4</external-type><mape-client><vendor>OCN</vendor>"
        "<rule-server>rule.mape.example.net</rule-server><mape-mtu>1460</mape-mtu><renew-period>1440</renew-period>"
        "<skip-ssl-verification>0</skip-ssl-verification></mape-client><ddns>0</ddns></external-if>";
    return net::physical("Ext-2", 2, 2, 1, "203.0.113.9", dhcp + mape);
}

// A trusted port with IPv6 settings `ip6` (placed after the link settings).
std::string ipv6_port(const std::string &ip6) { return net::physical("Lan6", 3, 1, 1, "10.0.3.1", ip6); }

}  // namespace

TEST_F(InterfaceListValidatorTest, OnlyTheFirstRefusingCheckIsReported) {
    open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal));
    EXPECT_NE(validate_add(mape_without_ipv6_with_bad_pool()), 0);
    const std::vector<int> numbers = catalogue_numbers();
    ASSERT_FALSE(numbers.empty()) << messages();
    // The DHCP server's reason, and none of the MAP-E checks after it.
    for (int mape : {618, 619, 620, 621, 622}) EXPECT_EQ(std::count(numbers.begin(), numbers.end(), mape), 0) << mape;
    EXPECT_NE(messages().find("10.9.9.10"), std::string::npos) << messages();
}

TEST_F(InterfaceListValidatorTest, RoutedModeChecksAreSkippedInTransparentMode) {
    // A second VLAN with the same id is refused by the VLAN check, which
    // concerns routed mode only.
    const std::string stored = net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal) +
                               net::physical("Trusted", 1, 1, 1, "10.0.1.1") + net::vlan("Guests", 3, "", "eth1");
    std::string twin = net::vlan("Guests-2", 3, "", "eth1");
    const std::string device = "<if-dev-name>vlan10</if-dev-name>", address = "<ip>0.0.0.0</ip>";
    twin.replace(twin.find(device), device.size(), "<if-dev-name>vlan11</if-dev-name>");
    twin.replace(twin.find(address), address.size(), "<ip>10.0.11.1</ip>");
    open_network(stored);
    EXPECT_NE(validate_add(twin), 0);
    EXPECT_TRUE(has_code(0, 71)) << messages();
    open_network(stored, "", "<transparent-mode><drop-in-mode>0</drop-in-mode></transparent-mode>");
    EXPECT_FALSE(validate_add(twin) != 0 && has_code(0, 71)) << messages();
}

TEST_F(InterfaceListValidatorTest, Ipv6SettingsReachTheirChecks) {
    open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal));
    const std::string statics =
        "<static-addr6-list><static-addr6><ip6-addr>2001:db8:3::1/64</ip6-addr></static-addr6></static-addr6-list>";
    const auto server = [&](const std::string &pools) {
        return "<ip6-if>" + statics + "<mtu>1500</mtu><dhcp6-server><server-type>1</server-type>" + pools +
               "</dhcp6-server></ip6-if>";
    };
    const auto pool = [](const char *start, const char *end) {
        return "<address6-pool-list><address6-pool>" + el("start-ip6", start) + el("end-ip6", end) +
               "</address6-pool></address6-pool-list>";
    };
    const struct {
        const char *what;
        std::string ip6;
        int number;  // 0: accepted
    } cases[] = {
        {"a multicast static address",
         "<ip6-if><static-addr6-list><static-addr6><ip6-addr>ff02::1/64</ip6-addr></static-addr6></static-addr6-list>"
         "<mtu>1500</mtu></ip6-if>",
         424},
        {"router advertisements with a minimum interval above three quarters of the maximum",
         "<ip6-if>" + statics +
             "<mtu>1500</mtu><advert-conf><send-advert>1</send-advert><max-rtr-adv-interval>1000</max-rtr-adv-interval>"
             "<min-rtr-adv-interval>751</min-rtr-adv-interval></advert-conf></ip6-if>",
         214},
        {"a DHCPv6 pool inside the subnet", server(pool("2001:db8:3::100", "2001:db8:3::1ff")), 0},
        {"a DHCPv6 pool of one address", server(pool("2001:db8:3::100", "2001:db8:3::100")), 384},
        {"a DHCPv6 server without pools", server("<rapid-commit>0</rapid-commit>"), 488},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int result = validate_add(ipv6_port(c.ip6));
        if (c.number == 0) {
            EXPECT_EQ(result, 0) << messages();
        } else {
            EXPECT_NE(result, 0);
            EXPECT_TRUE(has_code(0, c.number)) << messages();
        }
    }
}

// Each reservation meets the later ones right after its own checks, before
// the next reservation's own checks run.
TEST_F(InterfaceListValidatorTest, ReservationRepeatsComeRightAfterTheirOwnChecks) {
    open_network(net::physical("External", 0, 2, 1, "203.0.113.2", net::kStaticExternal));
    const auto server = [](std::initializer_list<std::array<const char *, 3>> entries) {
        std::string reserved = "<reserved-address6-list>";
        for (const auto &e : entries)
            reserved += "<reserved-address6>" + el("host-name", e[0]) + el("dhcp6-duid", e[1]) +
                        el("reserved-ip6", e[2]) + "</reserved-address6>";
        return "<ip6-if><static-addr6-list><static-addr6><ip6-addr>2001:db8:3::1/64</ip6-addr></static-addr6>"
               "</static-addr6-list><mtu>1500</mtu><dhcp6-server><server-type>1</server-type>"
               "<address6-pool-list><address6-pool><start-ip6>2001:db8:3::100</start-ip6><end-ip6>2001:db8:3::1ff"
               "</end-ip6></address6-pool></address6-pool-list>" +
               reserved + "</reserved-address6-list></dhcp6-server></ip6-if>";
    };
    const struct {
        const char *what;
        std::string ip6;
        int number;
        const char *text;
    } cases[] = {
        {"a DUID repeated by a link-local reservation", server({{"a", "00:01", "2001:db8:3::50"}, {"b", "00:01", "fe80::5"}}),
         71, "Duplicate 00:01 exists"},
        {"a link-local reservation of its own DUID", server({{"a", "00:01", "2001:db8:3::50"}, {"b", "00:02", "fe80::5"}}),
         426, nullptr},
        {"the first entry's repeat comes before the second entry's checks",
         server({{"a", "00:01", "2001:db8:3::50"}, {"b", "00:02", "fe80::5"}, {"c", "00:01", "2001:db8:3::51"}}), 71,
         "Duplicate 00:01 exists"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(validate_add(ipv6_port(c.ip6)), 0);
        std::vector<int> numbers;
        for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next)
            if (e->line == 0 && e->column == 0) numbers.push_back(e->code);
        EXPECT_EQ(numbers, std::vector<int>{c.number}) << messages();
        if (c.text != nullptr) {
            EXPECT_TRUE(has_error(0, c.text)) << messages();
        }
    }
}

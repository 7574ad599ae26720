// The interface list's validator as a whole: what passes without checks,
// what is refused before them, the whole-list form and the delete path.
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
    EXPECT_EQ(mgmtapi_validate(0, kList, good.c_str()), 0) << messages();
    // The second interface's VLAN has lost its device name.
    std::string vlan = net::vlan("Guests", 3);
    const std::string device = "<if-dev-name>vlan10</if-dev-name>";
    vlan.erase(vlan.find(device), device.size());
    const std::string bad = "<interface-list>" + net::physical("External", 0, 2) + vlan + "</interface-list>";
    mgmtapi_free_errs(0);
    EXPECT_NE(mgmtapi_validate(0, kList, bad.c_str()), 0);
    EXPECT_TRUE(has_error(0, "Fail to get for-version.")) << messages();
}

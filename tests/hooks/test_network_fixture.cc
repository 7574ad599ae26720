// The fixture's configuration and interfaces are what the schemas accept.
#include "network_fixture.h"

namespace {

TEST_F(NetworkHookTest, FixtureInterfacesValidate) {
    open_network(net::physical("Trusted", 1) + net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal));
    std::string before = saved();
    for (const std::string &fragment : {net::physical("Optional", 3, 3), net::vlan("Vlan10", 2, net::kStaticExternal),
                                        net::aggregated("Bond", 1)}) {
        EXPECT_EQ(mgmtapi_add_direct(0, "/profile/interface-list", fragment.c_str(), -1), 0) << messages();
    }
    EXPECT_NE(saved(), before);
}

}  // namespace

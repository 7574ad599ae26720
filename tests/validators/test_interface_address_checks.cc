// The shared addressing checks: IPv6 host and network texts, and a device
// used as member of another interface.
#include "mgmtapi/validators/network/interface_address_checks.h"

#include "../hooks/network_fixture.h"

namespace {

using validators::check_interface_member_in_use;
using validators::validate_ipv6_cidr_address;
using validators::validate_ipv6_host_address;

class AddressCheckTest : public NetworkHookTest {};

TEST_F(AddressCheckTest, Ipv6HostAddresses) {
    struct row {
        const char *address;
        int link_local_allowed;
        int catalogue;  // 0: accepted; -1: refused with a text only
        const char *text;
    };
    const row rows[] = {
        {"2001:db8::1", 0, 0, nullptr},
        {"2001:db8::1%eth0", 0, 0, nullptr},
        {"lan|::1/64", 0, 0, nullptr},
        {"2002:c000:201::1", 0, 0, nullptr},
        {"2002:7f00::1", 0, 450, nullptr},
        {"2002:e000::1", 0, 450, nullptr},
        {"2002::1", 0, 450, nullptr},
        {"ff02::1", 1, 424, "The IP address must not start with FF, which is used for IPv6 multicast addresses."},
        {"fe80::1", 0, 448, "The IP address must not start with FE80::/10, which is used for IPv6 link-local addresses."},
        {"febf::1", 0, 448, nullptr},
        {"fe80::1", 1, 0, nullptr},
        {"fec0::1", 0, 0, nullptr},
        {"::1", 0, 221, "The IP address cannot be a localhost address."},
        {"0:0::0:1", 0, 221, nullptr},
        {"::", 0, 222, "The IP address cannot be an unspecified address."},
        {"2001:db8::zz", 0, -1, "Failed to convert str 2001:db8::zz to ipaddr"},
    };
    open_network(net::physical("External", 0, 2));
    for (const row &r : rows) {
        SCOPED_TRACE(r.address);
        mgmtapi_free_errs(0);
        int result = validate_ipv6_host_address(0, r.address, r.link_local_allowed);
        if (r.catalogue == 0) {
            EXPECT_EQ(result, 0) << messages();
            EXPECT_TRUE(error_texts(0).empty()) << messages();
            continue;
        }
        EXPECT_EQ(result, -1);
        if (r.catalogue > 0) {
            EXPECT_TRUE(has_code(0, r.catalogue)) << messages();
        }
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(validate_ipv6_host_address(0, nullptr, 0), -1);
    EXPECT_FALSE(error_texts(0).empty()) << "a refusal names its reason";
}

TEST_F(AddressCheckTest, Ipv6NetworksWithHostBits) {
    struct row {
        const char *address;
        int result;
        bool message;
    };
    const row rows[] = {
        {"2001:db8::/64", 0, false},       {"2001:db8::1/64", 1, false},     {"2001:db8:8000::/33", 0, false},
        {"2001:db8:4000::/33", 1, false},  {"2001:db8::/128", 1, false},     {"::/0", 0, false},
        {"10.0.0.1/8", -1, false},         {"2001:db8::", -1, true},         {"2001:db8::zz/64", -1, true},
    };
    open_network(net::physical("External", 0, 2));
    for (const row &r : rows) {
        SCOPED_TRACE(r.address);
        mgmtapi_free_errs(0);
        EXPECT_EQ(validate_ipv6_cidr_address(0, r.address), r.result);
        EXPECT_EQ(has_error(0, std::string("Failed to convert str ") + r.address + " to cidr_addr"), r.message)
            << messages();
    }
    EXPECT_EQ(validate_ipv6_cidr_address(0, nullptr), -1);
}

TEST_F(AddressCheckTest, MemberOfAnotherInterfaceIsInUse) {
    const std::string member = "<member><if-dev-name>eth8</if-dev-name></member>";
    const std::string stray = "<member><if-dev-name>eth7</if-dev-name></member>";
    open_network(net::physical("Port8", 8, 1) + net::aggregated("Bond", 1, "bond0", member) +
                 net::aggregated("Bond2", 1, "bond2", stray));
    struct row {
        const char *owner, *member;
        int result;
        const char *text;
    };
    const row rows[] = {
        {"bond0", "eth8", 0, nullptr},
        {"bond1", "eth8", -1, "Interface 'Port8' has been used by Bond."},
        // No interface carries the device: its name stands for it.
        {"bond0", "eth7", -1, "Interface 'eth7' has been used by Bond2."},
        {"bond0", "eth'8", 0, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.owner) + " " + r.member);
        mgmtapi_free_errs(0);
        EXPECT_EQ(check_interface_member_in_use(0, r.owner, r.member), r.result);
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
            EXPECT_TRUE(has_code(0, 152)) << messages();
        } else {
            EXPECT_FALSE(has_code(0, 152)) << messages();
        }
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(check_interface_member_in_use(0, "bond0", "eth9"), 0);
    EXPECT_TRUE(has_error(0, "Interface name doesn't exist with the if-dev-name eth9.")) << messages();
    EXPECT_EQ(check_interface_member_in_use(0, nullptr, "eth8"), -1);
    EXPECT_TRUE(has_error(0, "NULL pointer for name or member"));
}

}  // namespace

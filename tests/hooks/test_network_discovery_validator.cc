// Network discovery scans distinct, existing interfaces of the zones where
// scanning is allowed, switched on when a schedule runs the scan.
#include "network_fixture.h"

namespace {

const char *const kSection = "/profile/system-parameters/network-discovery";
const std::string kSchedule =
    "<schedule><enabled>true</enabled><schedule><continuous><report-time>01:00</report-time></continuous>"
    "</schedule></schedule>";
const std::string kScheduleOff =
    "<schedule><enabled>false</enabled><schedule><continuous><report-time>01:00</report-time></continuous>"
    "</schedule></schedule>";

std::string discovery(const std::vector<std::string> &devices, const std::string &schedule = "") {
    std::string out = "<network-discovery><enabled>1</enabled><if-list>";
    for (const std::string &device : devices) out += el("if-name", device);
    return out + "</if-list>" + schedule + "</network-discovery>";
}

class NetworkDiscoveryTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_network(net::physical("Trusted", 1) + net::physical("Off", 3, 1, 0) +
                         net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) + net::physical("Optional", 5, 3),
                     "", "<network-discovery><if-list/></network-discovery>");
    }
};

TEST_F(NetworkDiscoveryTest, SectionsByInterfacesAndSchedule) {
    struct row {
        const char *what;
        std::string fragment;
        int refusal;  // 0: accepted
        const char *text;
    };
    const row rows[] = {
        {"trusted and optional, scheduled", discovery({"eth1", "eth5"}, kSchedule), 0, nullptr},
        {"no interfaces, no schedule", discovery({}), 0, nullptr},
        {"no interfaces, schedule off", discovery({}, kScheduleOff), 0, nullptr},
        {"a disabled interface, no schedule", discovery({"eth3"}), 0, nullptr},
        {"the same interface twice", discovery({"eth1", "eth3", "eth1"}), 71, "Duplicate object Trusted exist"},
        {"an unknown device twice", discovery({"eth9", "eth9"}), 71, "Duplicate object eth9 exist"},
        {"no interfaces, scheduled", discovery({}, kSchedule), 524,
         "You must select at least one interface to configure a scanning schedule."},
        {"a disabled interface, scheduled", discovery({"eth1", "eth3"}, kSchedule), 525,
         "You cannot enable a scanning schedule for the Off interface because it is disabled"},
        {"an external interface", discovery({"eth0"}), 523,
         "You cannot enable network scanning on the External interface because the interface must be configured as "
         "Trusted, Custom, or Optional."},
        {"an external interface, scheduled", discovery({"eth0"}, kSchedule), 523, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.refusal == 0) {
            EXPECT_EQ(mgmtapi_update(0, kSection, r.fragment.c_str()), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, r.fragment.c_str()));
            EXPECT_TRUE(has_code(0, r.refusal)) << messages();
            if (r.text != nullptr) {
                EXPECT_TRUE(has_error(0, r.text)) << messages();
            }
        }
        mgmtapi_free_errs(0);
    }
}

TEST_F(NetworkDiscoveryTest, UnknownDeviceIsRefused) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, discovery({"eth1", "eth9"}).c_str()));
    EXPECT_TRUE(has_error(0, "Get interface name failed with if-dev-name eth9")) << messages();
}

TEST_F(NetworkDiscoveryTest, MissingSectionIsCreatedAndChecked) {
    ASSERT_EQ(mgmtapi_delete(0, kSection), 0) << "deleting the section is never refused\n" << messages();
    EXPECT_EQ(count(kSection), 0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, discovery({"eth0"}).c_str()));
    ASSERT_EQ(mgmtapi_update(0, kSection, discovery({"eth1"}, kSchedule).c_str()), 0) << messages();
    EXPECT_EQ(count(kSection), 1);
    EXPECT_EQ(read("/profile/system-parameters/network-discovery/if-list/if-name/text()"), "eth1");
}

}  // namespace

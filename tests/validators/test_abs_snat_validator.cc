// Abstract SNAT rules as the validator sees them: external addresses of the
// appliance, external interfaces, and members that do not repeat.
#include "abs_validator_fixture.h"

namespace {

const char *const kList = "/profile/abs-snat-list";

// A null interface leaves the element out altogether. The sides come first and the port is fixed
// at 0, so members differ just in their addresses and interface.
std::string member(const std::string &sides, const char *interface = nullptr) {
    return "<member>" + sides + (interface ? el("interface", interface) : "") + "<port>0</port></member>";
}
std::string ext_ip(const std::string &external, const std::string &internal) {
    return member(el("ext-ip", external) + el("int-ip", internal));
}
// The interface name is written twice, once as the external side and once as the member's own
// interface element, so the two cannot disagree.
std::string ext_addr(const char *interface, const std::string &internal) {
    return member(el("ext-addr", interface) + el("int-ip", internal), interface);
}
// A type 1 rule with one member is refused with 205, while one with two members passes in the
// drop-in test. Cases of this type that test something else therefore need at least two members.
std::string rule(const std::string &members, int type = 1) {
    return "<abs-snat><name>web</name><property>0</property>" + el("type", std::to_string(type)) + el("nat-item", members) +
           "</abs-snat>";
}

const std::string kDhcp = "<external-if><external-type>2</external-type><dhcp-client><ip>198.51.100.20</ip></dhcp-client>"
                          "<ddns>0</ddns></external-if>";
const std::string kInterfaces =
    net::physical("External", 0, 2, 1, "203.0.113.1", kDhcp) + net::physical("Trusted", 1, 1, 1, "10.0.1.1") +
    "<interface><name>Modem</name><property>0</property><if-item-list><item><item-type>8</item-type>"
    "<modem>modem0</modem></item></if-item-list></interface>";

class AbsSnatValidator : public AbsValidatorTest {
protected:
    // The NAT list starts empty, so a clash reported in these tests comes from the members of the
    // rule being added, not from a stored one.
    void open_with(const std::string &system = "") {
        open_network(kInterfaces, "<nat-list/><address-group-list/>", system);
    }
};

TEST_F(AbsSnatValidator, RefusesForeignAddressesAndRepeatedMembers) {
    struct {
        const char *label;
        std::string fragment;
        // A 0 here skips the number check, as a null text skips the text check, so a row should
        // fill in at least one of them to pin down its reason.
        int catalogue;
        const char *text;
    } cases[] = {
        {"a static rule of one member", rule(ext_ip("203.0.113.1", "10.0.1.5")), 205, nullptr},
        {"an address of no external interface", rule(ext_ip("10.0.1.1", "10.0.1.5") + ext_ip("203.0.113.1", "10.0.1.6")),
         100, "External, Optional, or Loopback IP address '10.0.1.1' does not exist."},
        {"a trusted interface", rule(ext_addr("Trusted", "10.0.1.5") + ext_ip("203.0.113.1", "10.0.1.6")), 100,
         "External or Optional address 'Trusted' does not exist."},
        {"two members on one external address", rule(ext_ip("203.0.113.1", "10.0.1.5") + ext_ip("203.0.113.1", "10.0.1.6"), 7),
         102, "External address '203.0.113.1' is already in use."},
        {"two members on one internal address", rule(ext_ip("203.0.113.1", "10.0.1.5") + ext_addr("Modem", "10.0.1.5")), 71,
         "Duplicate object exist."},
        // Each member meets the later members in order: the repeat comes
        // before the member without an external address, then the other way.
        {"a repeat before a member without an external address",
         rule(ext_ip("203.0.113.1", "10.0.1.5") + ext_ip("203.0.113.1", "10.0.1.6") + member(el("int-ip", "10.0.1.7")), 7),
         102, "External address '203.0.113.1' is already in use."},
        {"a member without an external address before a repeat",
         rule(ext_ip("203.0.113.1", "10.0.1.5") + member(el("int-ip", "10.0.1.7")) + ext_ip("203.0.113.1", "10.0.1.6"), 7),
         0, "Invalid member of Abs_Nat_Item_Member_Type"},
    };
    open_with();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Neighbouring rows expect the same number, 100 twice in a row and later 102, so an error
        // left from the row before could hide a missing one.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, c.fragment.c_str(), -1));
        if (c.catalogue != 0) {
            EXPECT_TRUE(recorded(c.catalogue)) << messages();
        }
        if (c.text != nullptr) {
            EXPECT_TRUE(has_error(0, c.text)) << messages();
        }
    }
}

TEST_F(AbsSnatValidator, AcceptsTheAddressesAndInterfacesOfTheAppliance) {
    open_with();
    // The DHCP address of the external port, its own address, a modem, and the
    // names that stand for every external or optional interface.
    EXPECT_EQ(mgmtapi_add(0, kList,
                          rule(ext_ip("198.51.100.20", "10.0.1.5") + ext_ip("203.0.113.1", "10.0.1.6") +
                               ext_addr("Modem", "10.0.1.7") + ext_addr("Any-External", "10.0.1.8"))
                              .c_str(),
                          -1),
              0)
        << messages();
}

TEST_F(AbsSnatValidator, DropInModeAcceptsTheSystemAddress) {
    open_with("<transparent-mode><drop-in-mode>1</drop-in-mode><system-ip>192.0.2.10</system-ip></transparent-mode>");
    EXPECT_EQ(mgmtapi_add(0, kList, rule(ext_ip("192.0.2.10", "10.0.1.5") + ext_ip("203.0.113.1", "10.0.1.6")).c_str(), -1),
              0)
        << messages();
}

}  // namespace

// Release 12.8.2 through mgmtapi_conversion_main: the optional interfaces of
// the models of the port table.
#include <string>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

const std::string kInterfaces = "/profile/interface-list/interface";

// An enabled trusted port interface.
std::string port_interface(const std::string &name, int port) {
    const std::string n = std::to_string(port);
    return "<interface>" + el("name", escaped(name)) +
           "<property>0</property><if-item-list><item><item-type>1</item-type><physical-if>" + el("if-num", n) +
           el("if-dev-name", "eth" + n) +
           "<if-property>1</if-property><enabled>1</enabled><ip>192.168.1.1</ip><netmask>255.255.255.0</netmask>"
           "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex></physical-if></item></if-item-list></interface>";
}
std::string ports(int from, int to) {
    std::string out;
    for (int n = from; n <= to; ++n) out += port_interface("Port " + std::to_string(n), n);
    return out;
}
// The interfaces and the alias list that the interface's own alias joins.
std::string interfaces(const std::string &items) { return el("interface-list", items) + "<alias-list/>"; }

}  // namespace

class Step1282Test : public ConversionTest {
protected:
    int convert_1282(const std::string &body, const char *model) { return convert_body("12.8.1", body, "12.8.2", model); }
    std::string at(const std::string &name) { return kInterfaces + "[name='" + name + "']"; }
};

TEST_F(Step1282Test, TheMissingPortsOfAModelGetDisabledOptionalInterfaces) {
    ASSERT_EQ(convert_1282(interfaces(ports(0, 7)), "ZRNM695"), 0) << error_text();
    EXPECT_EQ(converted_count(kInterfaces), 18);
    for (int n = 8; n < 18; ++n) {
        const std::string port = std::to_string(n);
        const std::string optional = at("Optional-" + std::to_string(n - 1));
        SCOPED_TRACE(optional);
        ASSERT_EQ(converted_count(optional), 1);
        const std::string physical = optional + "/if-item-list/item[item-type=1]/physical-if";
        EXPECT_EQ(converted_text(physical + "/if-num"), port);
        EXPECT_EQ(converted_text(physical + "/if-dev-name"), "eth" + port);
        EXPECT_EQ(converted_text(physical + "/enabled"), "0");
        EXPECT_EQ(converted_text(physical + "/if-property"), "3");
        EXPECT_EQ(converted_text(physical + "/ip"), "10.0." + port + ".1");
        EXPECT_EQ(converted_text(physical + "/netmask"), "255.255.255.0");
        EXPECT_EQ(converted_text(physical + "/link-speed"), "100");
        EXPECT_EQ(converted_text(physical + "/swap-if/module-type"), "-1");
        EXPECT_EQ(converted_text(physical + "/qos/qos-marking/marking-field"), "2");
    }
    // The stored ports are left as they were.
    EXPECT_EQ(converted_text(at("Port 3") + "/if-item-list/item/physical-if/enabled"), "1");
}

TEST_F(Step1282Test, PortCountsByModel) {
    struct row {
        const char *model;
        int interfaces;
    } rows[] = {
        {"ZRNM495", 16}, {"ZRNM595", 16}, {"ZRNM695", 18}, {"ZRNM795", 20},
        // Exact names only: letter case and longer names count.
        {"zrnm495", 2}, {"ZRNM4950", 2}, {"ZRNM49", 2}, {"ZRNT15", 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.model);
        ASSERT_EQ(convert_1282(interfaces(ports(0, 1)), r.model), 0) << error_text();
        EXPECT_EQ(converted_count(kInterfaces), r.interfaces);
    }
}

TEST_F(Step1282Test, UsedPortsAndTakenNamesAreNeverOverwritten) {
    // Port 9 is used under another name; "Optional-4" is a user's interface
    // on port 1; port 0 has no interface at all.
    const std::string stored = port_interface("it's port nine", 9) + port_interface("Optional-4", 1) + ports(2, 4) +
                               ports(6, 8) + ports(10, 15);
    ASSERT_EQ(convert_1282(interfaces(stored), "ZRNM595"), 0) << error_text();
    EXPECT_EQ(converted_count(kInterfaces), 16);
    EXPECT_EQ(converted_count(kInterfaces + "/if-item-list/item/physical-if[if-num=9]"), 1);
    EXPECT_EQ(converted_text(at("Optional-4") + "/if-item-list/item/physical-if/if-num"), "1");
    EXPECT_EQ(converted_text(at("Optional-4") + "/if-item-list/item/physical-if/enabled"), "1");
    struct row {
        const char *name;
        const char *port;
    } rows[] = {{"Optional", "0"}, {"Optional-4.1", "5"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(converted_text(at(r.name) + "/if-item-list/item/physical-if/if-num"), r.port);
        EXPECT_EQ(converted_text(at(r.name) + "/if-item-list/item/physical-if/enabled"), "0");
    }
    EXPECT_EQ(converted_count(kInterfaces + "[name='Optional--1']"), 0);
}

TEST_F(Step1282Test, WithoutAModelNothingIsAddedAndThatIsReported) {
    ASSERT_EQ(convert_1282(interfaces(ports(0, 1)), nullptr), 0) << error_text();
    EXPECT_EQ(converted_count(kInterfaces), 2);
    EXPECT_NE(info_text().find("\nNo appliance model was given: no optional interfaces were added."),
              std::string::npos)
        << info_text();
}

TEST_F(Step1282Test, WithoutAnInterfaceListNothingIsAdded) {
    ASSERT_EQ(convert_1282("<alias-list/>", "ZRNM495"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/interface-list"), 0);
}

TEST_F(Step1282Test, AFailingAddEndsTheConversion) {
    // The new interface's alias has no list to go into.
    EXPECT_EQ(convert_1282(el("interface-list", ports(0, 1)), "ZRNM495"), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
}

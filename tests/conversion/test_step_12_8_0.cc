// The conversion to release 12.8.0: gratuitous ARP on interfaces, explicit
// SD-WAN members with "Global" rebuilt from the load balancing group, and
// the sandbox-analysis host, each from a small configuration of 12.7.0.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

const char *const kFrom = "12.7.0";
const char *const kTo = "12.8.0";

std::string physical_item(int number) {
    return "<item><item-type>1</item-type><physical-if>" + el("if-num", std::to_string(number)) +
           el("if-dev-name", "eth" + std::to_string(number)) +
           "<if-property>1</if-property><enabled>1</enabled><ip>10.0.1.1</ip><netmask>255.255.255.0</netmask>"
           "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>"
           "</physical-if></item>";
}
const std::string kModemItem = "<item><item-type>8</item-type><modem>modem0</modem></item>";
const std::string kSslvpnItem = "<item><item-type>5</item-type><sslvpn>SSL-VPN</sslvpn></item>";

std::string interface(const std::string &name, const std::string &items) {
    return "<interface>" + el("name", escaped(name)) + "<property>0</property>" + el("if-item-list", items) +
           "</interface>";
}

std::string sdwan_action(const std::string &name, const std::vector<std::string> &interfaces,
                         const std::string &members = "") {
    std::string names;
    for (const std::string &i : interfaces) names += el("if-name", i);
    return "<sdwan-action>" + el("name", escaped(name)) + "<property>16</property><algorithm>2</algorithm>" +
           el("if-list", names) + members + "<failback-grace-period>0</failback-grace-period></sdwan-action>";
}

std::string lbig(int algorithm) {
    return "<load-balance-list><load-balance><name>LBIG</name>" + el("algorithm", std::to_string(algorithm)) +
           "<gateway-list><gateway><if-name>External</if-name><weight>3</weight></gateway>"
           "<gateway><if-name>Ext-2</if-name><weight>5</weight></gateway></gateway-list></load-balance>"
           "</load-balance-list>";
}

const std::string kMultiWan =
    "<system-parameters><multi-wan><failback-grace-period>30</failback-grace-period></multi-wan></system-parameters>";

std::string apt(const std::string &host) {
    return "<system-parameters><apt><enabled>true</enabled><server><enabled>true</enabled>" + host +
           "</server></apt></system-parameters>";
}

class Step1280Test : public ConversionTest {};

}  // namespace

TEST_F(Step1280Test, InterfacesOfTheLastItemsKindAnnounceByGarp) {
    const std::string body = "<interface-list>" + interface("Wired 'one'", physical_item(1)) +
                             interface("Modem", kModemItem) + interface("Late wired", kModemItem + physical_item(2)) +
                             interface("Ends in VPN", physical_item(3) + kSslvpnItem) + "</interface-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    struct row {
        const char *name, *garp;
    } rows[] = {
        {"Wired 'one'", "1"}, {"Modem", "<none>"}, {"Late wired", "1"}, {"Ends in VPN", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(converted_text("/profile/interface-list/interface[name=\"" + std::string(r.name) + "\"]/garp"),
                  r.garp);
    }
    EXPECT_EQ(converted_count("/profile/interface-list/interface"), 4);
}

TEST_F(Step1280Test, SdwanActionsListTheirMembers) {
    struct row {
        int algorithm;
        const char *weight;
    } rows[] = {{1, "5"}, {2, "<none>"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.algorithm);
        const std::string body =
            kMultiWan + lbig(r.algorithm) + "<sdwan-action-list>" +
            sdwan_action("Global", {"Old"}, "<members><member><if-name>Old</if-name></member></members>") +
            sdwan_action("A \"b\"", {"eth0", "eth2"}) +
            sdwan_action("Had", {"eth1"}, "<members><member><if-name>X</if-name><weight>2</weight></member></members>") +
            "</sdwan-action-list>";
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        const std::string actions = "/profile/sdwan-action-list/sdwan-action";
        const std::string a = actions + "[name='A \"b\"']/members/member";
        EXPECT_EQ(converted_count(a), 2);
        EXPECT_EQ(converted_text(a + "[1]/if-name"), "eth0");
        EXPECT_EQ(converted_text(a + "[2]/if-name"), "eth2");
        EXPECT_EQ(converted_count(a + "/weight"), 0);
        EXPECT_EQ(converted_text(actions + "[name='Had']/members/member[1]/if-name"), "X");
        EXPECT_EQ(converted_text(actions + "[name='Had']/members/member[2]/if-name"), "eth1");
        const std::string global = actions + "[name='Global']";
        EXPECT_EQ(converted_count(global + "/members/member"), 2);
        EXPECT_EQ(converted_text(global + "/members/member[1]/if-name"), "External");
        EXPECT_EQ(converted_text(global + "/members/member[2]/weight"), r.weight);
        EXPECT_EQ(converted_text(global + "/failback-grace-period"), "30");
        EXPECT_EQ(converted_text(actions + "[1]/name"), "Global");
    }
}

TEST_F(Step1280Test, SandboxServerMovesOnlyFromTheFormerHost) {
    struct row {
        const char *what;
        std::string host, xpath, expected;
    } rows[] = {
        {"former host", "<hostname>analysis.sandcastle-labs.example</hostname>", "hostname", "sandmoat.quorvane.example"},
        {"another host", "<hostname>sandbox.example</hostname>", "hostname", "sandbox.example"},
        {"address", "<ip-address>192.0.2.8</ip-address>", "ip-address", "192.0.2.8"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, apt(r.host), kTo), 0) << error_text();
        EXPECT_EQ(converted_text("/profile/system-parameters/apt/server/" + r.xpath), r.expected);
    }
}

TEST_F(Step1280Test, FailuresStopBeforeAnythingIsReplaced) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"interface list", "<interface-list><interface><name>I</name><garp>x</garp></interface></interface-list>"},
        {"SD-WAN list", "<sdwan-action-list><sdwan-action><name>A</name><loss>x</loss></sdwan-action>"
                        "</sdwan-action-list>"},
        {"group without Global", kMultiWan + lbig(1) + "<sdwan-action-list>" + sdwan_action("A", {"eth0"}) +
                                     "</sdwan-action-list>"},
        {"no failback period", lbig(1) + "<sdwan-action-list>" + sdwan_action("Global", {"eth0"}) +
                                   "</sdwan-action-list>"},
        {"sandbox settings", "<system-parameters><apt><enabled>x</enabled></apt></system-parameters>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body(kFrom, r.body, kTo), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

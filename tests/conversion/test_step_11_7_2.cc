// Releases 11.7.2 and 11.7.3: the built-in wireless controller and hotspot
// session services, the guest interface's hotspot moved into the hotspot
// list, and the new trace types.
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

const std::string kServices = "/profile/service-list/service";
const std::string kController = kServices + "[name='QV-Gateway-Wireless-Controller']";
const std::string kSession = kServices + "[name='Allow Hotspot Session Mgmt']";
const std::string kGuest = "/profile/interface-list/interface[name='QV-Wireless-Guest']";
const std::string kGuestRadio = kGuest + "/if-item-list/item/wireless-if";
const std::string kHotspot = "/profile/hotspot-list/hotspot[name='Hotspot']";

std::string service(const std::string &name, int protocol, int port) {
    return "<service><name>" + name + "</name><property>0</property><service-item><member><type>1</type><protocol>" +
           std::to_string(protocol) + "</protocol><server-port>" + std::to_string(port) +
           "</server-port></member></service-item><idle-timeout>0</idle-timeout></service>";
}

// A guest interface whose items are `items` (each a whole <item>).
std::string guest(const std::string &items, const std::string &name = "QV-Wireless-Guest") {
    return "<interface-list><interface><name>" + name + "</name><if-item-list>" + items +
           "</if-item-list></interface></interface-list>";
}
std::string wireless_item(const std::string &settings) {
    return "<item><item-type>7</item-type><wireless-if><enable>1</enable><ssid>guest</ssid>" + settings +
           "</wireless-if></item>";
}
const std::string kInternal =
    "<hotspot><enabled>1</enabled><lock-time>30</lock-time><web-page-title>Welcome &amp; \"hi\"</web-page-title>"
    "</hotspot>";
const std::string kDisabled = "<hotspot><enabled>0</enabled><lock-time>30</lock-time></hotspot>";
const std::string kExternal =
    "<external-hotspot><enabled>1</enabled><secret>+stored-form</secret>"
    "<authentication-url>https://auth.example/in</authentication-url>"
    "<failure-url>https://auth.example/no</failure-url></external-hotspot>";
const std::string kExternalOff =
    "<external-hotspot><enabled>0</enabled><secret>+stored-form</secret>"
    "<authentication-url>https://auth.example/in</authentication-url>"
    "<failure-url>https://auth.example/no</failure-url></external-hotspot>";

std::string trace_conf(const std::vector<std::pair<int, int>> &items) {
    std::string out = "<system-parameters><trace-conf>";
    for (const auto &[type, level] : items)
        out += "<trace-item><trace-type>" + std::to_string(type) + "</trace-type><trace-level>" +
               std::to_string(level) + "</trace-level></trace-item>";
    return out + "</trace-conf></system-parameters>";
}

}  // namespace

class Step1172Test : public ConversionTest {};

TEST_F(Step1172Test, BuiltInServicesAreAddedUnlessPresent) {
    const std::string quoted = "it's \"odd\"";
    struct row {
        const char *what;
        std::string body;
        const char *to;
        std::vector<std::pair<std::string, std::string>> texts;  // xpath, expected text
    } rows[] = {
        {"both services added after the others",
         "<service-list>" + service(quoted, 6, 80) + "</service-list>",
         "11.7.3",
         {{"count(" + kServices + ")", "3"},
          {kServices + "[1]/name", quoted},
          {kServices + "[2]/name", "QV-Gateway-Wireless-Controller"},
          {kController + "/description", "Quorvane Gateway Wireless Controller"},
          {kController + "/property", "2"},
          {"count(" + kController + "/proxy-type)", "1"},
          {kController + "/idle-timeout", "0"},
          {"count(" + kController + "/service-item/member)", "1"},
          {kController + "/service-item/member/type", "1"},
          {kController + "/service-item/member/protocol", "17"},
          {kController + "/service-item/member/server-port", "2529"},
          {kServices + "[3]/name", "Allow Hotspot Session Mgmt"},
          {kSession + "/property", "2"},
          {"count(" + kSession + "/description)", "0"},
          {"count(" + kSession + "/proxy-type)", "0"},
          {kSession + "/service-item/member/protocol", "6"},
          {kSession + "/service-item/member/server-port", "4106"}}},
        {"a service already there is kept as it is",
         "<service-list>" + service("QV-Gateway-Wireless-Controller", 6, 1) +
             service("Allow Hotspot Session Mgmt", 17, 2) + "</service-list>",
         "11.7.3",
         {{"count(" + kServices + ")", "2"},
          {kController + "/service-item/member/server-port", "1"},
          {"count(" + kController + "/description)", "0"},
          {kSession + "/service-item/member/server-port", "2"},
          {kSession + "/property", "0"}}},
        {"11.7.2 alone adds only the controller's service",
         "<service-list/>",
         "11.7.2",
         {{"count(" + kServices + ")", "1"}, {"count(" + kController + ")", "1"}}},
        {"no service list: nothing to add to", "<alias-list/>", "11.7.3", {{"count(/profile/service-list)", "0"}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("11.7.0", r.body, r.to), 0) << error_text();
        for (const auto &[xpath, text] : r.texts) {
            if (xpath.rfind("count(", 0) == 0)
                EXPECT_EQ(std::to_string(converted_count(xpath.substr(6, xpath.size() - 7))), text) << xpath;
            else
                EXPECT_EQ(converted_text(xpath), text) << xpath;
        }
    }
}

TEST_F(Step1172Test, TheGuestHotspotMovesIntoTheHotspotList) {
    struct row {
        const char *what;
        std::string body;
        int hotspots;                   // hotspot objects afterwards (-1: no hotspot-list)
        int kept_internal, kept_external;  // settings the interface keeps
        const char *form;               // the form the hotspot takes, or nullptr
    } rows[] = {
        {"an enabled hotspot", guest(wireless_item(kInternal)), 1, 0, 0, "wireless-hotspot"},
        {"an enabled external hotspot", guest(wireless_item(kExternal)), 1, 0, 0, "wireless-external-hotspot"},
        {"both enabled: the internal one wins", guest(wireless_item(kInternal + kExternal)), 1, 0, 0,
         "wireless-hotspot"},
        {"a disabled hotspot is dropped", guest(wireless_item(kDisabled)), -1, 0, 0, nullptr},
        {"a disabled external hotspot is dropped", guest(wireless_item(kExternalOff)), -1, 0, 0, nullptr},
        {"a hotspot without its enabled flag is dropped", guest(wireless_item("<hotspot><lock-time>3</lock-time></hotspot>")),
         -1, 0, 0, nullptr},
        {"a hotspot list already there keeps the settings in place",
         guest(wireless_item(kInternal + kExternal)) + "<hotspot-list/>", 0, 1, 1, nullptr},
        {"another interface's hotspot stays",
         guest(wireless_item(kInternal), "QV-Wireless-Guest'2"), -1, 0, 0, nullptr},
        {"a first item that is not wireless ends the walk",
         guest("<item><item-type>3</item-type><if-name>eth1</if-name></item>" + wireless_item(kInternal)), -1, 1, 0,
         nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("11.7.0", r.body, "11.7.2"), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/hotspot-list"), r.hotspots < 0 ? 0 : 1);
        EXPECT_EQ(converted_count("/profile/hotspot-list/hotspot"), r.hotspots < 0 ? 0 : r.hotspots);
        EXPECT_EQ(converted_count(kGuestRadio + "/hotspot"), r.kept_internal);
        EXPECT_EQ(converted_count(kGuestRadio + "/external-hotspot"), r.kept_external);
        EXPECT_EQ(converted_count(kGuestRadio + "/ssid"), converted_count(kGuest) == 1 ? 1 : 0)
            << "the rest of the interface stays";
        if (r.form == nullptr) continue;
        const std::string form = kHotspot + "/" + r.form;
        EXPECT_EQ(converted_count(form), 1);
        EXPECT_EQ(converted_count(kHotspot + "/*[starts-with(name(), 'wireless-')]"), 1) << "one form only";
        EXPECT_EQ(converted_count(form + "/if-name-list/if-dev-name"), 1);
        EXPECT_EQ(converted_text(form + "/if-name-list/if-dev-name"), "ath6");
        EXPECT_EQ(converted_text(form + "/enabled"), "1");
    }
}

TEST_F(Step1172Test, TheMovedHotspotKeepsEverySetting) {
    ASSERT_EQ(convert_body("11.7.0", guest(wireless_item(kInternal)), "11.7.2"), 0) << error_text();
    EXPECT_EQ(converted_text(kHotspot + "/wireless-hotspot/lock-time"), "30");
    EXPECT_EQ(converted_text(kHotspot + "/wireless-hotspot/web-page-title"), "Welcome & \"hi\"");

    const std::string listed =
        "<hotspot><enabled>1</enabled><if-name-list><if-dev-name>ath1</if-dev-name></if-name-list></hotspot>";
    ASSERT_EQ(convert_body("11.7.0", guest(wireless_item(listed)), "11.7.2"), 0) << error_text();
    EXPECT_EQ(converted_text(kHotspot + "/wireless-hotspot/if-name-list/if-dev-name[1]"), "ath1");
    EXPECT_EQ(converted_text(kHotspot + "/wireless-hotspot/if-name-list/if-dev-name[2]"), "ath6");

    ASSERT_EQ(convert_body("11.7.0", guest(wireless_item(kExternal)), "11.7.2"), 0) << error_text();
    const std::string external = kHotspot + "/wireless-external-hotspot";
    EXPECT_EQ(converted_text(external + "/secret"), "+stored-form") << "a stored secret moves as it is";
    EXPECT_EQ(converted_text(external + "/authentication-url"), "https://auth.example/in");
    EXPECT_EQ(converted_text(external + "/failure-url"), "https://auth.example/no");
}

TEST_F(Step1172Test, TraceTypesOfTheReleaseAreAdded) {
    struct row {
        const char *what;
        std::vector<std::pair<int, int>> stored;
        std::vector<std::pair<int, int>> expected;  // in document order
    } rows[] = {
        {"all five appended at level 1", {{1, 3}}, {{1, 3}, {35, 1}, {36, 1}, {37, 1}, {38, 1}, {39, 1}}},
        {"a type already there is kept with its level",
         {{37, 5}, {2, 0}},
         {{37, 5}, {2, 0}, {35, 1}, {36, 1}, {38, 1}, {39, 1}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("11.7.0", trace_conf(r.stored), "11.7.3"), 0) << error_text();
        const std::string items = "/profile/system-parameters/trace-conf/trace-item";
        ASSERT_EQ(converted_count(items), static_cast<int>(r.expected.size()));
        for (size_t i = 0; i < r.expected.size(); ++i) {
            const std::string item = items + "[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(converted_text(item + "/trace-type"), std::to_string(r.expected[i].first)) << item;
            EXPECT_EQ(converted_text(item + "/trace-level"), std::to_string(r.expected[i].second)) << item;
        }
    }
    // Without trace settings there is nothing to add to.
    ASSERT_EQ(convert_body("11.7.0", "<system-parameters/>", "11.7.3"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/system-parameters/trace-conf"), 0);
}

TEST_F(Step1172Test, AGuestInterfaceThatDoesNotDecodeStopsTheConversion) {
    const std::string broken = guest(wireless_item("<hotspot><enabled>maybe</enabled></hotspot>"));
    EXPECT_EQ(convert_body("11.7.0", broken, "11.7.2"), -1);
    EXPECT_EQ(converted_, nullptr) << "nothing is written";
    EXPECT_EQ(sessions_in_use(), 0);
}

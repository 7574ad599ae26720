// The wireless controller's rows: access points keep unique serial numbers
// that never change, a syslog switch needs its server, a policy domain has
// its own SSID and uses radios that exist once each, and the MAC lists stay
// within their limit and the denied one free of repeats.
#include <cstdio>
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

const char *const kAps = "/profile/gateway-wireless-controller/ap-list";
const char *const kDomains = "/profile/gateway-wireless-controller/policy-domain-list";
const char *const kSettings = "/profile/gateway-wireless-controller/global-settings";

const std::string kSerialA = "SERIALAAAAAAA", kSerialB = "SERIALBBBBBBB", kSerialC = "SERIALCCCCCCC";

std::string radio(const char *tag) {
    return std::string("<") + tag +
           "><band-class>2</band-class><mode>0</mode><channel-ht-mode>2</channel-ht-mode>"
           "<extension-channel>1</extension-channel><channel>0</channel></" +
           tag + ">";
}

// An access point; `radios` and `after` are put after the password and
// after the operating switches.
std::string ap(const std::string &name, const std::string &serial, const std::string &radios = "",
               const std::string &after = "", const std::string &password = "") {
    return "<ap>" + el("name", escaped(name)) + "<model>1</model>" + el("serial", serial) + "<intf-type>2</intf-type>" +
           (password.empty() ? "" : el("password", password)) + radios + after + "</ap>";
}
const std::string kSyslogOnWithout = "<enable-syslog-server>1</enable-syslog-server>";
const std::string kSyslogOnWith = "<enable-syslog-server>1</enable-syslog-server><syslog-server>10.0.0.9</syslog-server>";
const std::string kSyslogOff = "<enable-syslog-server>0</enable-syslog-server>";

// A policy domain serving an SSID on radios "serial/radioN".
std::string domain(const std::string &ssid, const std::vector<std::string> &radios) {
    std::string xml = "<policy-domain>" + el("ssid-name", escaped(ssid)) + "<ap-list>";
    for (const std::string &r : radios) {
        size_t cut = r.find('/');
        xml += "<ap>" + el("ap-serial", r.substr(0, cut)) + el("ap-radio", r.substr(cut + 1)) + "</ap>";
    }
    return xml + "</ap-list></policy-domain>";
}

std::string macs(const char *tag, size_t n, size_t repeat_at = 0) {
    std::string out = std::string("<") + tag + ">";
    for (size_t i = 0; i < n; ++i) {
        size_t v = (repeat_at != 0 && i == repeat_at) ? 0 : i;
        char mac[32];
        std::snprintf(mac, sizeof mac, "00:11:22:33:%02x:%02x", static_cast<unsigned>(v / 256 % 256),
                      static_cast<unsigned>(v % 256));
        out += "<mac-entry>" + el("mac-address", mac) + "</mac-entry>";
    }
    return out + "</" + tag + ">";
}

std::string settings(const std::string &inner) {
    return "<global-settings><gwc-enabled>0</gwc-enabled>" + inner + "</global-settings>";
}

class WirelessControllerValidatorTest : public NetworkHookTest {
protected:
    // Access point a (radio1 only) and b (both radios), the domain "Office"
    // and the switch off.
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_controller();
    }
    void reopen() {
        mgmtapi_close(0);
        open_controller();
    }
    void open_controller() {
        std::string config = config_with("");
        const std::string empty = "<gateway-wireless-controller/>";
        config.replace(config.find(empty), empty.size(),
                       "<gateway-wireless-controller><ap-list>" + ap("a", kSerialA, radio("radio1")) +
                           ap("b", kSerialB, radio("radio1") + radio("radio2")) + "</ap-list><ssid-list/>"
                           "<policy-domain-list>" + domain("Office", {kSerialA + "/radio1"}) +
                           "</policy-domain-list>" + settings("") + "</gateway-wireless-controller>");
        ASSERT_EQ(start(config), 0);
        mgmtapi_free_errs(0);
    }
};

enum class op { ADD, UPDATE, DELETE };

struct write_case {
    const char *what;
    op kind;
    std::string xpath, xml;
    std::vector<int> codes;  // empty: accepted
    std::string text;        // the class-8 text of a refusal, when it has one
};

#define RUN_WRITE_CASES(cases)                                                                                     \
    for (const write_case &c : cases) {                                                                            \
        SCOPED_TRACE(c.what);                                                                                      \
        mgmtapi_free_errs(0);                                                                                      \
        auto call = [&] {                                                                                          \
            return c.kind == op::ADD      ? mgmtapi_add(0, c.xpath.c_str(), c.xml.c_str(), -1)                     \
                   : c.kind == op::UPDATE ? mgmtapi_update(0, c.xpath.c_str(), c.xml.c_str())                      \
                                          : mgmtapi_delete(0, c.xpath.c_str());                                    \
        };                                                                                                         \
        if (c.codes.empty()) {                                                                                     \
            EXPECT_EQ(call(), 0) << messages();                                                                    \
            reopen(); /* the next case starts from the stored controller */                                        \
            continue;                                                                                              \
        }                                                                                                          \
        EXPECT_REFUSED_WITHOUT_TRACE(call());                                                                      \
        EXPECT_EQ(error_codes(0), c.codes) << messages();                                                          \
        if (!c.text.empty()) { EXPECT_TRUE(has_error(0, c.text)) << messages(); }                                    \
    }

const std::string kApA = std::string(kAps) + "/ap[name='a']";

TEST_F(WirelessControllerValidatorTest, AccessPointsKeepTheirOwnSerialNumbers) {
    const std::string same_b = "Access point b also has the same serial :" + kSerialB + ".";
    const std::vector<write_case> cases = {
        {"a new serial", op::ADD, kAps, ap("c", kSerialC), {}, ""},
        {"the serial of another", op::ADD, kAps, ap("c", kSerialB), {8, 358}, same_b},
        {"the syslog switch without a server", op::ADD, kAps, ap("c", kSerialC, "", kSyslogOnWithout), {8, 473},
         "You must enter the Syslog server IP address."},
        {"the syslog switch with a server", op::ADD, kAps, ap("c", kSerialC, "", kSyslogOnWith), {}, ""},
        {"the syslog switch off", op::ADD, kAps, ap("c", kSerialC, "", kSyslogOff), {}, ""},
        {"an update keeping the serial", op::UPDATE, kApA, ap("a", kSerialA, "", "", "pw"), {}, ""},
        {"an update changing the serial", op::UPDATE, kApA, ap("a", kSerialC), {8, 363}, "Changing the serial number"},
        {"a rename to another's name", op::UPDATE, kApA, ap("b", kSerialA), {8, 358}, same_b},
        {"an update without the syslog server", op::UPDATE, kApA, ap("a", kSerialA, "", kSyslogOnWithout), {8, 473},
         ""},
        {"a whole list of distinct serials", op::UPDATE, kAps,
         "<ap-list>" + ap("a", kSerialA) + ap("b", kSerialC) + ap("c", kSerialB) + "</ap-list>", {}, ""},
        {"a whole list repeating a serial", op::UPDATE, kAps,
         "<ap-list>" + ap("x", kSerialC) + ap("y", kSerialA) + ap("z", kSerialC) + "</ap-list>", {8, 358},
         "Access point x also has the same serial :" + kSerialC + "."},
        {"a delete", op::DELETE, kApA, "", {}, ""},
    };
    RUN_WRITE_CASES(cases);
}

TEST_F(WirelessControllerValidatorTest, AnAccessPointToUpdateThatIsNotStoredIsRefusedWithAReason) {
    const std::string missing = std::string(kAps) + "/ap[name='zz']";
    EXPECT_NE(mgmtapi_update(0, missing.c_str(), ap("zz", kSerialC).c_str()), 0);
    EXPECT_FALSE(error_codes(0).empty());
}

TEST_F(WirelessControllerValidatorTest, PolicyDomainsHaveTheirOwnSsidOnRadiosThatExistOnce) {
    const std::string office = std::string(kDomains) + "/policy-domain[ssid-name='Office']";
    const std::string a1 = kSerialA + "/radio1", a2 = kSerialA + "/radio2", b2 = kSerialB + "/radio2",
                      c1 = kSerialC + "/radio1";
    const std::vector<write_case> cases = {
        {"a new SSID on existing radios", op::ADD, kDomains, domain("Lobby", {a1, b2}), {}, ""},
        {"an SSID holding an apostrophe", op::ADD, kDomains, domain("Joe's", {a1}), {}, ""},
        {"the SSID of another domain", op::ADD, kDomains, domain("Office", {b2}), {8, 359},
         "Policy domain with same SSID Office already exists.\n"},
        {"an access point that does not exist", op::ADD, kDomains, domain("Lobby", {a1, c1}), {8, 362},
         "Access point with serial number :" + kSerialC + " does not exist."},
        {"a radio the access point lacks", op::ADD, kDomains, domain("Lobby", {a2}), {8, 361},
         "Radio setting 'radio2' is not configured for access point '" + kSerialA + "'."},
        {"a radio named twice", op::ADD, kDomains, domain("Lobby", {a1, b2, a1}), {8, 360},
         "SSID Lobby is already added to access point " + kSerialA + " with radio1."},
        {"an update keeps its own SSID", op::UPDATE, office, domain("Office", {a1, b2}), {}, ""},
        {"an update naming a radio twice", op::UPDATE, office, domain("Office", {b2, b2}), {8, 360}, ""},
        {"a whole list", op::UPDATE, kDomains,
         "<policy-domain-list>" + domain("Office", {a1}) + domain("Lobby", {b2}) + "</policy-domain-list>", {}, ""},
        {"a whole list repeating an SSID", op::UPDATE, kDomains,
         "<policy-domain-list>" + domain("Lobby", {a1}) + domain("Lobby", {b2}) + "</policy-domain-list>", {8, 359},
         ""},
        {"a delete", op::DELETE, office, "", {}, ""},
    };
    RUN_WRITE_CASES(cases);
}

// An SSID with an apostrophe selects by its own text: a stored one is found.
TEST_F(WirelessControllerValidatorTest, AnSsidWithAnApostropheIsFoundByItsOwnText) {
    ASSERT_EQ(mgmtapi_add(0, kDomains, domain("Joe's", {kSerialA + "/radio1"}).c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kDomains, domain("Joe's", {kSerialB + "/radio1"}).c_str(), -1));
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 359})) << messages();
}

TEST_F(WirelessControllerValidatorTest, MacListsStayWithinTheirLimitAndDeniedAddressesDoNotRepeat) {
    const std::vector<write_case> cases = {
        {"256 denied", op::UPDATE, kSettings, settings(macs("static-deny-mac-acl", 256)), {}, ""},
        {"257 denied", op::UPDATE, kSettings, settings(macs("static-deny-mac-acl", 257)), {8, 474},
         "You cannot add more than 256 Denied MAC Addresses."},
        {"257 allowed", op::UPDATE, kSettings, settings(macs("static-allow-mac-acl", 257)), {8, 474},
         "You cannot add more than 256 Allowed MAC Addresses."},
        {"a repeated denied address", op::UPDATE, kSettings, settings(macs("static-deny-mac-acl", 5, 3)), {8, 71},
         "Duplicated mac address 00:11:22:33:00:00 exists."},
        {"a repeated allowed address", op::UPDATE, kSettings, settings(macs("static-allow-mac-acl", 5, 3)), {}, ""},
        {"the syslog switch without a server", op::UPDATE, kSettings, settings(kSyslogOnWithout), {8, 473},
         "You must enter the Syslog server IP address."},
        {"the syslog switch with a server", op::UPDATE, kSettings, settings(kSyslogOnWith), {}, ""},
        {"a delete", op::DELETE, kSettings, "", {}, ""},
    };
    RUN_WRITE_CASES(cases);
}

// The access point's password is a secret: a refusal never shows it.
TEST_F(WirelessControllerValidatorTest, ARefusedAccessPointNeverShowsItsPassword) {
    cipher_scope cipher;
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, kAps, ap("c", kSerialB, "", "", "hidden-pw").c_str(), -1));
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 358})) << messages();
    EXPECT_EQ(messages().find("hidden-pw"), std::string::npos);
}

}  // namespace

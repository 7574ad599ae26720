// Hotspots: the guest page needs its title and terms, portal URLs their
// scheme and a port in range, and a hotspot's interfaces exist, are enabled,
// are internal and serve no other enabled hotspot.
#include <string>
#include <vector>

#include "../hooks/network_fixture.h"

namespace {

const char *const kHotspots = "/profile/hotspot-list";

// The services the hotspot policies name.
const std::string kHotspotBody =
    "<abs-alias-list/><auth-group-list/><service-list><service><name>Any</name><property>2</property><service-item>"
    "<member><type>1</type><protocol>0</protocol><server-port>0</server-port></member></service-item>"
    "<idle-timeout>0</idle-timeout></service>"
    "<service><name>Allow Hotspot Session Mgmt</name><property>2</property><idle-timeout>0</idle-timeout></service>"
    "</service-list>";

std::string devices(const std::vector<std::string> &names) {
    if (names.empty()) return "";
    std::string out = "<if-name-list>";
    for (const std::string &name : names) out += el("if-dev-name", name);
    return out + "</if-name-list>";
}

// A wireless hotspot; `page` holds its title, terms and redirect elements.
std::string wireless(const std::string &name, int enabled, const std::vector<std::string> &devs,
                     const std::string &page) {
    return "<hotspot>" + el("name", name) + "<wireless-hotspot>" + el("enabled", std::to_string(enabled)) +
           devices(devs) + page + "</wireless-hotspot></hotspot>";
}
std::string page(const std::string &title, const std::string &eula = "Be nice.", const std::string &redirect = "-") {
    return el("web-page-title", title) + el("web-page-eula", eula) +
           (redirect == "-" ? std::string() : el("redirect-url", redirect));
}
const std::string kPage = page("Welcome");

std::string external(const std::string &name, int enabled, const std::vector<std::string> &devs,
                     const std::string &auth_url = "https://10.0.0.5/login",
                     const std::string &failure_url = "https://10.0.0.5/fail", const std::string &secret = "s3cret") {
    return "<hotspot>" + el("name", name) + "<wireless-external-hotspot>" + el("enabled", std::to_string(enabled)) +
           devices(devs) + el("secret", secret) + el("authentication-url", auth_url) + el("failure-url", failure_url) +
           "</wireless-external-hotspot></hotspot>";
}

class HotspotValidatorTest : public NetworkHookTest {
protected:
    // Internal eth1 to eth4 (trusted, trusted, optional, custom), a
    // disabled eth5, the external eth0 and an external VLAN; hotspot Lobby
    // serves eth1 and the external hotspot Guest eth2, both enabled.
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_hotspots();
    }
    void open_hotspots() {
        std::string config = config_with(
            "<interface-list>" + net::physical("Trusted-1", 1) + net::physical("Trusted-2", 2) +
                net::physical("Optional-3", 3, 3) + net::physical("Custom-4", 4, 8) +
                net::physical("Disabled-5", 5, 1, 0) +
                net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) + net::vlan("Outside-VLAN", 2) +
                "</interface-list>" + net::kNetworkBody + kHotspotBody,
            net::kNetworkSystem);
        // The aliases of the interfaces and the built-in ones, which the hotspot
        // policies name.
        std::string aliases;
        for (const char *name : {"Trusted-1", "Trusted-2", "Optional-3", "Custom-4", "Disabled-5", "External",
                                 "Any-External", "Kelbryn"})
            aliases += net::interface_alias(name);
        config.replace(config.find("<alias-list/>"), 13, "<alias-list>" + aliases + "</alias-list>");
        const std::string empty = "<hotspot-list/>";
        config.replace(config.find(empty), empty.size(),
                       "<hotspot-list>" + wireless("Lobby", 1, {"eth1"}, kPage) + external("Guest", 1, {"eth2"}) +
                           "</hotspot-list>");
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

#define RUN_WRITE_CASES(cases)                                                                  \
    for (const write_case &c : cases) {                                                         \
        SCOPED_TRACE(c.what);                                                                   \
        mgmtapi_free_errs(0);                                                                   \
        auto call = [&] {                                                                       \
            return c.kind == op::ADD      ? mgmtapi_add(0, c.xpath.c_str(), c.xml.c_str(), -1)  \
                   : c.kind == op::UPDATE ? mgmtapi_update(0, c.xpath.c_str(), c.xml.c_str())   \
                                          : mgmtapi_delete(0, c.xpath.c_str());                 \
        };                                                                                      \
        if (c.codes.empty()) {                                                                  \
            EXPECT_EQ(call(), 0) << messages();                                                 \
            mgmtapi_close(0); /* the next case starts from the stored hotspots */               \
            open_hotspots();                                                                    \
            continue;                                                                           \
        }                                                                                       \
        EXPECT_REFUSED_WITHOUT_TRACE(call());                                                   \
        EXPECT_EQ(error_codes(0), c.codes) << messages();                                       \
        if (!c.text.empty()) {                                                                  \
            EXPECT_TRUE(has_error(0, c.text)) << messages();                                    \
        }                                                                                       \
    }

TEST_F(HotspotValidatorTest, TheGuestPageNeedsItsTitleAndTerms) {
    const std::vector<write_case> cases = {
        {"disabled with an empty title", op::ADD, kHotspots, wireless("New", 0, {}, page("", "")), {}, ""},
        {"disabled with a title holding '!'", op::ADD, kHotspots, wireless("New", 0, {}, page("Hi!")), {598}, ""},
        {"enabled without terms", op::ADD, kHotspots, wireless("New", 1, {}, page("Welcome", "")), {8, 482},
         "Please enter the terms and conditions for the Hotspot"},
        {"enabled without a title", op::ADD, kHotspots, wireless("New", 1, {}, el("web-page-eula", "x")), {8, 481},
         "Please enter the page title"},
        {"enabled with an empty title", op::ADD, kHotspots, wireless("New", 1, {}, page("")), {8, 481}, ""},
        {"a redirect of another scheme", op::ADD, kHotspots,
         wireless("New", 1, {}, page("Welcome", "Be nice.", "ftp://10.0.0.5/")), {8, 52},
         "The URL should begin with http:// or https://."},
        {"an empty redirect", op::ADD, kHotspots, wireless("New", 1, {}, page("Welcome", "Be nice.", "")), {}, ""},
        {"an https redirect", op::ADD, kHotspots,
         wireless("New", 1, {}, page("Welcome", "Be nice.", "https://example.net/")), {}, ""},
        {"a delete", op::DELETE, std::string(kHotspots) + "/hotspot[name='Lobby']", "", {}, ""},
    };
    RUN_WRITE_CASES(cases);
}

TEST_F(HotspotValidatorTest, PortalUrlsNeedTheirSchemeAndAPortInRange) {
    const std::vector<write_case> cases = {
        {"no port", op::ADD, kHotspots, external("New", 1, {"eth3"}, "http://10.0.0.5/a", "https://10.0.0.5/b"), {}, ""},
        {"port 0 takes the default", op::ADD, kHotspots, external("New", 1, {"eth3"}, "https://10.0.0.5:0/a"), {}, ""},
        {"port 65535", op::ADD, kHotspots, external("New", 1, {"eth3"}, "https://10.0.0.5/a", "http://h.example:65535/"),
         {}, ""},
        {"port 65536", op::ADD, kHotspots, external("New", 1, {}, "https://10.0.0.5:65536/a"), {333}, ""},
        {"a failure URL without scheme", op::ADD, kHotspots, external("New", 1, {}, "https://10.0.0.5/", "10.0.0.5/f"),
         {52}, ""},
        {"disabled: the URLs are not judged", op::ADD, kHotspots, external("New", 0, {}, "10.0.0.5/a"), {}, ""},
    };
    RUN_WRITE_CASES(cases);
}

TEST_F(HotspotValidatorTest, InterfacesExistAreEnabledAndInternal) {
    const std::vector<write_case> cases = {
        {"optional", op::ADD, kHotspots, wireless("New", 1, {"eth3"}, kPage), {}, ""},
        {"custom", op::ADD, kHotspots, external("New", 1, {"eth4"}), {}, ""},
        {"external", op::ADD, kHotspots, wireless("New", 1, {"eth3", "eth0"}, kPage), {8, 364},
         "Interface 'External' must be internal for hotspot."},
        {"an external VLAN", op::ADD, kHotspots, external("New", 1, {"vlan10"}), {8, 364},
         "Interface 'Outside-VLAN' must be internal for hotspot."},
        {"disabled", op::ADD, kHotspots, wireless("New", 1, {"eth5"}, kPage), {8, 365},
         "Interface 'Disabled-5' is not enabled, please enable it first"},
        {"no such device", op::ADD, kHotspots, wireless("New", 1, {"eth9"}, kPage), {8},
         "Get interface name failed with if-dev-name"},
        // The interfaces are judged before the page.
        {"disabled before a missing title", op::ADD, kHotspots, wireless("New", 1, {"eth5"}, ""), {8, 365}, ""},
    };
    RUN_WRITE_CASES(cases);
}

TEST_F(HotspotValidatorTest, AnInterfaceServesOneEnabledHotspotUnlessTheWholeListIsWritten) {
    const std::string lobby = std::string(kHotspots) + "/hotspot[name='Lobby']";
    const std::vector<write_case> cases = {
        {"the interface of another hotspot", op::ADD, kHotspots, wireless("New", 1, {"eth3", "eth1"}, kPage),
         {519, 8}, "The interface Trusted-1 has been bound to hotspot Lobby."},
        {"the interface of the external hotspot", op::ADD, kHotspots, external("New", 1, {"eth2"}), {520, 8},
         "The interface Trusted-2 has been bound to external authentication hotspot."},
        {"a hotspot keeps its own interface", op::UPDATE, lobby, wireless("Lobby", 1, {"eth1"}, kPage), {}, ""},
        {"a disabled hotspot is not judged", op::ADD, kHotspots, wireless("New", 0, {"eth1"}, kPage), {}, ""},
        {"a whole list sharing an interface", op::UPDATE, kHotspots,
         "<hotspot-list>" + wireless("Lobby", 1, {"eth1"}, kPage) + wireless("New", 1, {"eth1"}, kPage) +
             "</hotspot-list>",
         {}, ""},
        {"a whole list still judges each hotspot", op::UPDATE, kHotspots,
         "<hotspot-list>" + wireless("Lobby", 1, {"eth1"}, kPage) + wireless("New", 1, {"eth0"}, kPage) +
             "</hotspot-list>",
         {8, 364}, ""},
    };
    RUN_WRITE_CASES(cases);
}

// A refused external hotspot never shows its shared secret.
TEST_F(HotspotValidatorTest, ARefusedExternalHotspotNeverShowsItsSecret) {
    cipher_scope cipher;
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, kHotspots, external("New", 1, {"eth0"}, "https://a/", "https://b/", "hidden-secret").c_str(), -1));
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 364})) << messages();
    EXPECT_EQ(messages().find("hidden-secret"), std::string::npos);
}

}  // namespace

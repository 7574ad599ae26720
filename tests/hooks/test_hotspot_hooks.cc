// Hotspots and what they keep in step: the hotspot users' policy, the
// objects that reach an external authentication server, the users' auth
// groups, and the enciphered shared secret.
#include <algorithm>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "network_fixture.h"

namespace {

const char *const kUsersPolicy = "/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']";
const char *const kWebPolicy = "/profile/abs-policy-list/abs-policy[name='Allow External Web Server']";
const char *const kSessionPolicy = "/profile/abs-policy-list/abs-policy[name='Allow Hotspot Session Mgmt']";
const char *const kWebService = "/profile/service-list/service[name='Allow External Web Server']";
const char *const kWebAlias = "/profile/abs-alias-list/abs-alias[name='Allow External Web Server']";

const std::string kHotspotBody =
    "<abs-alias-list/><auth-group-list/><service-list><service><name>Any</name><property>2</property><service-item>"
    "<member><type>1</type><protocol>0</protocol><server-port>0</server-port></member></service-item>"
    "<idle-timeout>0</idle-timeout></service>"
    // The appliance's service that the session management policy names.
    "<service><name>Allow Hotspot Session Mgmt</name><property>2</property><idle-timeout>0</idle-timeout></service>"
    "</service-list>";

std::string devices(const std::vector<std::string> &names) {
    std::string out = "<if-name-list>";
    for (const std::string &name : names) out += el("if-dev-name", name);
    return out + "</if-name-list>";
}

std::string hotspot(const std::string &name, int enabled, const std::vector<std::string> &devs) {
    // The guest page an enabled hotspot needs.
    return "<hotspot>" + el("name", name) + "<wireless-hotspot>" + el("enabled", std::to_string(enabled)) +
           (devs.empty() ? "" : devices(devs)) + el("web-page-title", "Welcome") + el("web-page-eula", "Be nice.") +
           "</wireless-hotspot></hotspot>";
}

std::string external(const std::string &name, int enabled, const std::vector<std::string> &devs,
                     const std::string &secret, const std::string &auth_url, const std::string &failure_url) {
    return "<hotspot>" + el("name", name) + "<wireless-external-hotspot>" + el("enabled", std::to_string(enabled)) +
           (devs.empty() ? "" : devices(devs)) + el("secret", secret) + el("authentication-url", auth_url) +
           el("failure-url", failure_url) + "</wireless-external-hotspot></hotspot>";
}

std::string group_xpath(const std::string &hotspot_name) {
    return "/profile/auth-group-list/auth-group[name='" + hotspot_name + "-Hotspot-Users']";
}

class HotspotHookTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_network_aliased(net::physical("Trusted-1", 1) + net::physical("Trusted-2", 2) +
                                 net::physical("Optional-3", 3, 3) +
                                 net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal),
                             {"Trusted-1", "Trusted-2", "Optional-3", "External", "Any-External", "Kelbryn"},
                             kHotspotBody);
    }

    // The alias names and address texts of a policy side as its row answers it.
    std::vector<std::string> side(const char *policy_xpath, bool from) {
        std::vector<std::string> out;
        std::string text = read(policy_xpath);
        if (text == "<null>") return out;
        kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
        EXPECT_EQ(policy.decode(text), 0) << text;
        const auto &list = from ? policy->abs_from_alias_member_list : policy->abs_to_alias_member_list;
        for (const Abs_Alias_Member_Type *member : kit::items<Abs_Alias_Member_Type>(list._elemList)) {
            if (member->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) {
                out.push_back(kit::text_of(member->u.alias_name));
            } else {
                const auto &address = member->u.tuple.address;
                out.push_back(address.tag == ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN
                                  ? "domain " + std::string(kit::text_of(address.u.domain.domain))
                                  : "host " + std::string(kit::text_of(address.u.host_ip_addr)));
            }
        }
        return out;
    }
};

using strings = std::vector<std::string>;

TEST_F(HotspotHookTest, HotspotsShareTheUsersPolicyAndEachHasItsGroup) {
    ASSERT_EQ(mgmtapi_add(0, "/profile/hotspot-list", hotspot("Lobby", 1, {"eth1", "eth2"}).c_str(), -1), 0)
        << messages();
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1", "Trusted-2"}));
    EXPECT_EQ(side(kUsersPolicy, false), (strings{"Any-External"}));
    EXPECT_NE(read(kUsersPolicy).find("<service>Any</service>"), std::string::npos);
    const std::string group = read(group_xpath("Lobby").c_str());
    EXPECT_NE(group.find("<membership-id>Lobby-Hotspot-Users</membership-id>"), std::string::npos) << group;
    EXPECT_NE(group.find("<type>2</type>"), std::string::npos) << group;

    ASSERT_EQ(mgmtapi_add(0, "/profile/hotspot-list", hotspot("Patio", 1, {"eth3"}).c_str(), -1), 0) << messages();
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1", "Trusted-2", "Optional-3"}));

    // An update that drops an interface removes only its member.
    ASSERT_EQ(mgmtapi_update(0, "/profile/hotspot-list/hotspot[name='Lobby']", hotspot("Lobby", 1, {"eth1"}).c_str()),
              0)
        << messages();
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1", "Optional-3"}));

    ASSERT_EQ(mgmtapi_delete(0, "/profile/hotspot-list/hotspot[name='Patio']"), 0) << messages();
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1"}));
    EXPECT_EQ(count(group_xpath("Patio")), 0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/hotspot-list/hotspot[name='Lobby']"), 0) << messages();
    EXPECT_EQ(count(kUsersPolicy), 0) << read("/profile/abs-policy-list");
    EXPECT_EQ(count(group_xpath("Lobby")), 0);
}

TEST_F(HotspotHookTest, AnInterfaceThatLeavesIsRemovedEveryTimeThePolicyNamesIt) {
    ASSERT_EQ(mgmtapi_add(0, "/profile/hotspot-list", hotspot("Lobby", 1, {"eth1", "eth2"}).c_str(), -1), 0)
        << messages();
    std::string policy = read(kUsersPolicy);
    const std::string member = "<abs-alias-member><alias-name>Trusted-1</alias-name></abs-alias-member>";
    const size_t list_end = policy.find("</abs-from-alias-member-list>");
    ASSERT_NE(list_end, std::string::npos) << policy;
    policy.insert(list_end, member);
    // Stored as an older release wrote it: no feature rule refuses the repeat.
    static const feature_validator none[] = {{nullptr, 0, nullptr}};
    validator_table_override(none);
    ASSERT_EQ(mgmtapi_update(0, kUsersPolicy, policy.c_str()), 0) << messages();
    validator_table_override(nullptr);
    ASSERT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1", "Trusted-2", "Trusted-1"}));
    ASSERT_EQ(mgmtapi_update(0, "/profile/hotspot-list/hotspot[name='Lobby']", hotspot("Lobby", 1, {"eth2"}).c_str()),
              0)
        << messages();
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-2"}));
}

TEST_F(HotspotHookTest, TheGroupFollowsTheSwitch) {
    ASSERT_EQ(mgmtapi_add(0, "/profile/hotspot-list", hotspot("Lobby", 1, {"eth1"}).c_str(), -1), 0) << messages();
    const char *item = "/profile/hotspot-list/hotspot[name='Lobby']";
    struct step {
        int enabled;
        int groups;
        strings members;
    };
    for (const step &s : {step{1, 1, {"Trusted-1"}}, step{0, 0, {}}, step{1, 1, {"Trusted-1"}}}) {
        ASSERT_EQ(mgmtapi_update(0, item, hotspot("Lobby", s.enabled, {"eth1"}).c_str()), 0) << messages();
        EXPECT_EQ(count(group_xpath("Lobby")), s.groups) << "enabled " << s.enabled;
        EXPECT_EQ(side(kUsersPolicy, true), s.members) << "enabled " << s.enabled;
    }
}

TEST_F(HotspotHookTest, AnExternalServerGetsItsServiceAliasAndPolicies) {
    struct url_case {
        const char *auth, *failure;
        strings hosts;
        strings ports;
    };
    const url_case cases[] = {
        {"https://10.0.0.5/login", "https://10.0.0.5/fail", {"host 10.0.0.5"}, {"443"}},
        {"http://portal.example.net:8080/a", "http://portal.example.net/f", {"domain portal.example.net"},
         {"8080", "80"}},
        {"https://10.0.0.5/a", "https://10.0.0.6/f", {"host 10.0.0.5", "host 10.0.0.6"}, {"443"}},
    };
    const char *item = "/profile/hotspot-list/hotspot[name='Guest']";
    bool added = false;
    for (const url_case &c : cases) {
        std::string fragment = external("Guest", 1, {"eth1", "eth2"}, "s3cret", c.auth, c.failure);
        mgmtapi_free_errs(0);
        ASSERT_EQ(added ? mgmtapi_update(0, item, fragment.c_str())
                        : mgmtapi_add(0, "/profile/hotspot-list", fragment.c_str(), -1),
                  0)
            << c.auth << "\n" << messages();
        // A write that succeeds leaves no reason of failure behind.
        EXPECT_EQ(messages(), "") << c.auth;
        added = true;
        EXPECT_EQ(side(kWebPolicy, false), c.hosts) << c.auth;
        EXPECT_EQ(side(kWebPolicy, true), (strings{"Trusted-1", "Trusted-2"})) << c.auth;
        EXPECT_EQ(side(kSessionPolicy, true), c.hosts) << c.auth;
        EXPECT_EQ(side(kSessionPolicy, false), (strings{"Kelbryn"})) << c.auth;
        EXPECT_NE(read(kWebAlias).find(c.hosts.size() == 1 ? "" : "10.0.0.6"), std::string::npos) << read(kWebAlias);
        EXPECT_NE(read(kWebAlias), "<null>") << c.auth;
        EXPECT_EQ(count(std::string(kWebService) + "/service-item/member"), static_cast<int>(c.ports.size()));
        for (const std::string &port : c.ports)
            EXPECT_EQ(count(std::string(kWebService) + "/service-item/member[protocol=6 and server-port=" + port + "]"), 1)
                << c.auth << " port " << port;
        EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1", "Trusted-2"})) << c.auth;
        EXPECT_EQ(count(group_xpath("Guest")), 1);
    }
    // Switched off, the server's objects go; the delete of an external
    // hotspot keeps its group.
    ASSERT_EQ(mgmtapi_update(0, item, external("Guest", 0, {"eth1"}, "s3cret", "https://a.example", "https://a.example")
                                          .c_str()),
              0)
        << messages();
    for (const char *gone : {kWebPolicy, kSessionPolicy, kWebService, kWebAlias, kUsersPolicy})
        EXPECT_EQ(count(gone), 0) << gone;
    EXPECT_EQ(count(group_xpath("Guest")), 0);
    ASSERT_EQ(mgmtapi_update(0, item, external("Guest", 1, {"eth1"}, "s3cret", "https://a.example", "https://a.example")
                                          .c_str()),
              0)
        << messages();
    ASSERT_EQ(mgmtapi_delete(0, item), 0) << messages();
    for (const std::string &kept : {std::string(kWebPolicy), std::string(kSessionPolicy), group_xpath("Guest")})
        EXPECT_EQ(count(kept), 1) << kept;
}

// An external hotspot on no interface lets nobody reach its server: it gets
// the server's service and alias and the session policy, but no policy from
// its interfaces until it names some, by a single write or the whole list.
TEST_F(HotspotHookTest, AnExternalServerOnNoInterfaceHasNoPolicyFromIt) {
    const char *item = "/profile/hotspot-list/hotspot[name='Guest']";
    auto guest = [](const std::vector<std::string> &devs) {
        return external("Guest", 1, devs, "s3cret", "https://10.0.0.5/a", "https://10.0.0.5/f");
    };
    struct step {
        const char *what;
        std::string fragment;
        strings sources;
    };
    const step steps[] = {
        {"added on no interface", guest({}), {}},
        {"given an interface", guest({"eth1"}), {"Trusted-1"}},
        {"left on none again", guest({}), {}},
        {"as the whole list", "<hotspot-list>" + guest({}) + "</hotspot-list>", {}},
    };
    bool added = false;
    for (const step &s : steps) {
        const bool list = s.fragment.rfind("<hotspot-list>", 0) == 0;
        ASSERT_EQ(!added ? mgmtapi_add(0, "/profile/hotspot-list", s.fragment.c_str(), -1)
                         : mgmtapi_update(0, list ? "/profile/hotspot-list" : item, s.fragment.c_str()),
                  0)
            << s.what << "\n" << messages();
        added = true;
        EXPECT_EQ(count(kWebPolicy), s.sources.empty() ? 0 : 1) << s.what;
        EXPECT_EQ(side(kWebPolicy, true), s.sources) << s.what;
        EXPECT_EQ(side(kUsersPolicy, true), s.sources) << s.what;
        EXPECT_EQ(side(kSessionPolicy, true), (strings{"host 10.0.0.5"})) << s.what;
        EXPECT_EQ(count(std::string(kWebService) + "/service-item/member[protocol=6 and server-port=443]"), 1)
            << s.what;
        EXPECT_NE(read(kWebAlias), "<null>") << s.what;
        EXPECT_EQ(count(group_xpath("Guest")), 1) << s.what;
    }
}

TEST_F(HotspotHookTest, TheSecretIsStoredEncipheredByEveryRoad) {
    cipher_scope cipher;
    const std::string stored = "/profile/hotspot-list/hotspot[name='Guest']/wireless-external-hotspot/secret";
    auto check = [&](const char *road, const std::string &secret) {
        EXPECT_EQ(count(stored + "[.='" + enciphered(secret) + "']"), 1) << road << "\n" << saved();
        EXPECT_EQ(saved().find(">" + secret + "<"), std::string::npos) << road;
        for (const char *xpath : {"/profile/hotspot-list/hotspot[name='Guest']", "/profile/hotspot-list"})
            EXPECT_NE(read(xpath).find("<secret>" + secret + "</secret>"), std::string::npos) << road << " " << xpath;
    };
    const std::string url = "https://10.0.0.5/a";
    ASSERT_EQ(mgmtapi_add(0, "/profile/hotspot-list", external("Guest", 1, {"eth1"}, "first", url, url).c_str(), -1), 0)
        << messages();
    check("add", "first");
    ASSERT_EQ(mgmtapi_update(0, "/profile/hotspot-list/hotspot[name='Guest']",
                             external("Guest", 1, {"eth1"}, "second", url, url).c_str()),
              0)
        << messages();
    check("update", "second");
    // What a read answers, written back whole, keeps its secret.
    std::string list = read("/profile/hotspot-list");
    ASSERT_EQ(mgmtapi_update(0, "/profile/hotspot-list", list.c_str()), 0) << list << messages();
    check("list read and written back", "second");
    ASSERT_EQ(mgmtapi_update(0, "/profile/hotspot-list",
                             ("<hotspot-list>" + external("Guest", 1, {"eth2"}, "third", url, url) + "</hotspot-list>").c_str()),
              0)
        << messages();
    check("list update", "third");
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-2"}));

    // A refused write names no secret.
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_update(0, "/profile/hotspot-list/hotspot[name='Guest']",
                             external("Guest", 1, {"eth1"}, "fourth", "ftp://10.0.0.5/", url).c_str()),
              -1);
    EXPECT_EQ(messages().find("fourth"), std::string::npos);
}

TEST_F(HotspotHookTest, ASecretTheCipherCannotTakeRefusesTheWrite) {
    const std::string url = "https://10.0.0.5/a";
    {
        cipher_scope cipher;
        ASSERT_EQ(mgmtapi_add(0, "/profile/hotspot-list", external("Guest", 1, {"eth1"}, "kept", url, url).c_str(), -1),
                  0)
            << messages();
    }
    cipher_scope failing(failing_cipher);
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/hotspot-list",
                                             external("Other", 1, {"eth2"}, "lost", url, url).c_str(), -1));
    const std::string all = messages();
    EXPECT_NE(all.find("Failed to encipher the secret of hotspot Other"), std::string::npos) << all;
    EXPECT_EQ(all.find("lost"), std::string::npos) << all;
    // A stored form that cannot be deciphered is not answered.
    EXPECT_EQ(read("/profile/hotspot-list/hotspot[name='Guest']"), "<null>");
}

TEST_F(HotspotHookTest, AWholeListIsKeptInStep) {
    cipher_scope cipher;
    const std::string list = "<hotspot-list>" + hotspot("Lobby", 1, {"eth1"}) + hotspot("Patio", 0, {"eth2"}) +
                             external("Guest", 1, {"eth3"}, "shared", "http://10.0.0.5/", "http://10.0.0.5/") +
                             "</hotspot-list>";
    ASSERT_EQ(mgmtapi_update(0, "/profile/hotspot-list", list.c_str()), 0) << messages();
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1", "Optional-3"}));
    EXPECT_EQ(count(group_xpath("Lobby")), 1);
    EXPECT_EQ(count(group_xpath("Patio")), 0);
    EXPECT_EQ(count(group_xpath("Guest")), 1);
    EXPECT_EQ(count("/profile/hotspot-list/hotspot/wireless-external-hotspot/secret[.='" + enciphered("shared") + "']"), 1);
    // A list with no hotspot on takes the users' policy away.
    ASSERT_EQ(mgmtapi_update(0, "/profile/hotspot-list", ("<hotspot-list>" + hotspot("Lobby", 0, {"eth1"}) +
                                                          "</hotspot-list>").c_str()),
              0)
        << messages();
    EXPECT_EQ(count(kUsersPolicy), 0);
    EXPECT_EQ(count(group_xpath("Lobby")), 0);
}

TEST_F(HotspotHookTest, AFailingStepLeavesNothingBehind) {
    ASSERT_EQ(mgmtapi_add(0, "/profile/hotspot-list", hotspot("Lobby", 1, {"eth1"}).c_str(), -1), 0) << messages();
    const std::string long_host = "http://" + std::string(300, 'h') + ".example/";
    const std::string good = "https://10.0.0.5/";
    struct refusal {
        std::string fragment;
        const char *reason;
    };
    const refusal cases[] = {
        {hotspot("Patio", 1, {"eth2", "eth9"}), "No interface has the device name eth9"},
        {external("Guest", 1, {"eth2"}, "s", "ftp://10.0.0.5/", good), "authentication-url of an external hotspot"},
        {external("Guest", 1, {"eth2"}, "s", good, long_host), "longer than 255 bytes"},
    };
    // The hook's own refusals: no feature rule judges the hotspot first.
    static const feature_validator no_rules[] = {{nullptr, 0, nullptr}};
    validator_table_override(no_rules);
    for (const refusal &c : cases) {
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/hotspot-list", c.fragment.c_str(), -1));
        std::string all = messages();
        EXPECT_NE(all.find(c.reason), std::string::npos) << all;
    }
    // The group add fails after the policy was written: the policy goes too.
    refuse_writes_into("auth-group-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/hotspot-list", hotspot("Patio", 1, {"eth2"}).c_str(), -1));
    EXPECT_EQ(side(kUsersPolicy, true), (strings{"Trusted-1"}));
}

TEST_F(HotspotHookTest, TheConversionServices) {
    // The group of no hotspot, and a long name used whole or refused.
    ASSERT_EQ(hooks::hotspot_users_group_add(0, nullptr), 0) << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='Hotspot-Users']"), 1);
    ASSERT_EQ(hooks::hotspot_users_group_add(0, nullptr), 0);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 1);
    const std::string fits(128 - 14, 'n'), too_long(128 - 13, 'n');
    ASSERT_EQ(hooks::hotspot_users_group_add(0, fits.c_str()), 0) << messages();
    EXPECT_EQ(count(group_xpath(fits)), 1);
    EXPECT_NE(hooks::hotspot_users_group_add(0, too_long.c_str()), 0);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 2);
    ASSERT_EQ(hooks::hotspot_users_group_delete(0, nullptr), 0) << messages();
    EXPECT_EQ(hooks::hotspot_users_group_delete(0, nullptr), 0);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 1);

    EXPECT_EQ(hooks::service_add_tcp_port(nullptr, 80), -1);
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    ASSERT_TRUE(service.valid());
    ASSERT_TRUE(kit::set_copy(service->name, "Web"));
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    ASSERT_EQ(hooks::service_add_tcp_port(service.get(), 8443), 0);
    std::optional<std::string> text = service.encode();
    ASSERT_TRUE(text);
    EXPECT_NE(compact(*text).find("<member><type>1</type><protocol>6</protocol><server-port>8443</server-port></member>"),
              std::string::npos)
        << *text;
}

}  // namespace

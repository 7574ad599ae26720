// The access portal sections: created on first use, the RDP and SSH secrets
// kept enciphered and read back in clear by every road, the gateway policy
// following the portal switch, the port and servers moving from the SSL VPN
// object, and the "SSL-VPN" service keeping the portal port.
#include "portal_fixture.h"

namespace {

using namespace portal;

const std::string kMixed = rdp("desk", "r-pw") + ssh_password("shell", "s-pw") + ssh_key("keyed", "k-pw") + web("wiki");

class PortalHooks : public NetworkHookTest {
protected:
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    std::string app_at(const std::string &group_name, const std::string &app_name) {
        return std::string(kGroups) + "/app-group[name='" + group_name + "']/app-list/app[name='" + app_name + "']";
    }
    // The three secrets of kMixed in group `g` as stored.
    void expect_stored(const std::string &g, const std::string &suffix = "") {
        EXPECT_EQ(text(app_at(g, "desk") + "/rdp-app/password"), enciphered("r-pw" + suffix));
        EXPECT_EQ(text(app_at(g, "shell") + "/ssh-app/password"), enciphered("s-pw" + suffix));
        EXPECT_EQ(text(app_at(g, "keyed") + "/ssh-app/passphrase"), enciphered("k-pw" + suffix));
    }
    cipher_scope cipher_;
};

TEST_F(PortalHooks, TheFirstGroupCreatesTheSectionAndItsSecretsAreStoredEnciphered) {
    open("");
    ASSERT_EQ(mgmtapi_add(0, kGroups, group("g1", kMixed).c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/clientless-vpn"), 1);
    EXPECT_EQ(count("/profile/clientless-vpn/url-mappings[enabled=0]"), 1);
    EXPECT_EQ(count("/profile/clientless-vpn/settings"), 1);
    EXPECT_EQ(count(kUserAccess), 1);
    expect_stored("g1");
    EXPECT_EQ(messages().find("pw"), std::string::npos);

    // The list and a group read back in clear; one field as stored.
    const std::string list = read(kGroups);
    EXPECT_EQ(value_in(list, "/app-group-list/app-group/app-list/app[name='desk']/rdp-app/password"), "r-pw");
    EXPECT_EQ(value_in(list, "/app-group-list/app-group/app-list/app[name='keyed']/ssh-app/passphrase"), "k-pw");
    const std::string one = read((std::string(kGroups) + "/app-group[name='g1']").c_str());
    EXPECT_EQ(value_in(one, "/app-group/app-list/app[name='shell']/ssh-app/password"), "s-pw");
    EXPECT_EQ(value_in(read((app_at("g1", "desk") + "/rdp-app/password").c_str()), "/password"), enciphered("r-pw"));
}

TEST_F(PortalHooks, EveryWriteRoadEnciphersAndAReadWrittenBackKeepsTheSecrets) {
    open("");
    // The whole section at its parent.
    ASSERT_EQ(mgmtapi_add(0, "/profile", section(group("g1", kMixed)).c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/clientless-vpn"), 1);
    expect_stored("g1");

    // The whole list at its XPath, then what a read answers written back.
    ASSERT_EQ(mgmtapi_update(0, kGroups, ("<app-group-list>" + group("g2", kMixed) + "</app-group-list>").c_str()), 0)
        << messages();
    expect_stored("g2");
    ASSERT_EQ(mgmtapi_update(0, kGroups, read(kGroups).c_str()), 0) << messages();
    expect_stored("g2");

    // One group, one application and one secret at their own XPaths.
    const std::string g2 = std::string(kGroups) + "/app-group[name='g2']";
    ASSERT_EQ(mgmtapi_update(0, g2.c_str(),
                             group("g2", rdp("desk", "r-pw2") + ssh_password("shell", "s-pw2") + ssh_key("keyed", "k-pw2"))
                                 .c_str()),
              0)
        << messages();
    expect_stored("g2", "2");
    ASSERT_EQ(mgmtapi_update(0, app_at("g2", "desk").c_str(), rdp("desk", "r-pw3").c_str()), 0) << messages();
    EXPECT_EQ(text(app_at("g2", "desk") + "/rdp-app/password"), enciphered("r-pw3"));
    ASSERT_EQ(mgmtapi_update(0, app_at("g2", "desk").c_str(), read(app_at("g2", "desk").c_str()).c_str()), 0)
        << messages();
    EXPECT_EQ(text(app_at("g2", "desk") + "/rdp-app/password"), enciphered("r-pw3"));
    ASSERT_EQ(mgmtapi_update(0, (g2 + "/app-list").c_str(), ("<app-list>" + ssh_password("shell", "s-pw4") + "</app-list>").c_str()), 0)
        << messages();
    EXPECT_EQ(text(app_at("g2", "shell") + "/ssh-app/password"), enciphered("s-pw4"));
    EXPECT_EQ(value_in(read((g2 + "/app-list").c_str()), "/app-list/app/ssh-app/password"), "s-pw4");
    EXPECT_EQ(messages().find("pw"), std::string::npos);
}

TEST_F(PortalHooks, ASecretThatCannotBeEncipheredRefusesTheWriteWithoutTrace) {
    open("");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kGroups, group("g1", web("w") + rdp("desk", "refused-pw")).c_str(), -1));
    EXPECT_EQ(messages().find("refused-pw"), std::string::npos);
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, "/profile", section(group("g1", ssh_key("k", "refused-pw"))).c_str(), -1));
}

TEST_F(PortalHooks, AStoredFormThatCannotBeDecipheredReadsNothing) {
    open(section(group("g1", rdp("desk", "not-a-stored-form"))));
    EXPECT_EQ(read(kGroups), "<null>");
    EXPECT_EQ(read((std::string(kGroups) + "/app-group[name='g1']").c_str()), "<null>");
    EXPECT_EQ(messages().find("not-a-stored-form"), std::string::npos);
}

TEST_F(PortalHooks, UserAccessAndUrlMappingsCreateTheSectionOnFirstUse) {
    open("");
    ASSERT_EQ(mgmtapi_update(0, kUrlMappings, "<url-mappings><enabled>1</enabled></url-mappings>"), 0) << messages();
    EXPECT_EQ(count("/profile/clientless-vpn/url-mappings[enabled=1]"), 1);
    EXPECT_EQ(count("/profile/clientless-vpn/app-group-list"), 1);
}

}  // namespace

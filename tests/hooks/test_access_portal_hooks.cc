// The access portal sections: created on first use, the RDP and SSH secrets
// kept enciphered and read back in clear by every road, the gateway policy
// following the portal switch, the port and servers moving from the SSL VPN
// object, and the "SSL-VPN" service keeping the portal port.
#include "portal_fixture.h"

namespace {

using namespace portal;

// Drives the portal sections through the management calls and compares two views of the result:
// get, count and text look at what is stored, while read gives what a caller is answered. The
// first fixture deals with application secrets, the second with the policy, service and SSL VPN
// data that a portal write also changes. A test opens its configuration first, then writes, then
// checks; one that needs several configurations runs TearDown and SetUp between them. The constant
// below mixes three applications that carry a secret with one that has none.
const std::string kMixed = rdp("desk", "r-pw") + ssh_password("shell", "s-pw") + ssh_key("keyed", "k-pw") + web("wiki");

// Works on configurations with few sections or none, so that creation on first use can be seen.
class PortalHooks : public NetworkHookTest {
protected:
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    // Gives the path of the application itself; callers append the field, such as
    // "/rdp-app/password".
    std::string app_at(const std::string &group_name, const std::string &app_name) {
        return std::string(kGroups) + "/app-group[name='" + group_name + "']/app-list/app[name='" + app_name + "']";
    }
    // The three secrets of kMixed in group `g` as stored.
    void expect_stored(const std::string &g, const std::string &suffix = "") {
        // The suffix extends each clear secret before it is enciphered, so "2" expects the form of
        // "r-pw2". Comparing for equality relies on enciphered() giving the same result for the
        // same text.
        EXPECT_EQ(text(app_at(g, "desk") + "/rdp-app/password"), enciphered("r-pw" + suffix));
        EXPECT_EQ(text(app_at(g, "shell") + "/ssh-app/password"), enciphered("s-pw" + suffix));
        EXPECT_EQ(text(app_at(g, "keyed") + "/ssh-app/passphrase"), enciphered("k-pw" + suffix));
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the TearDown and SetUp
    // pair inside a test does not renew it.
    cipher_scope cipher_;
};

// Only a group is written, yet the sibling parts of the section must appear with it, with URL
// mappings switched off.
TEST_F(PortalHooks, TheFirstGroupCreatesTheSectionAndItsSecretsAreStoredEnciphered) {
    open("");
    ASSERT_EQ(mgmtapi_add(0, kGroups, group("g1", kMixed).c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/clientless-vpn"), 1);
    EXPECT_EQ(count("/profile/clientless-vpn/url-mappings[enabled=0]"), 1);
    EXPECT_EQ(count("/profile/clientless-vpn/settings"), 1);
    EXPECT_EQ(count(kUserAccess), 1);
    expect_stored("g1");
    // Each clear secret contains "pw", so a single search shows whether one of them reached the
    // messages.
    EXPECT_EQ(messages().find("pw"), std::string::npos);

    // The list and a group read back in clear; one field as stored.
    const std::string list = read(kGroups);
    // Paths into an answer start at the element that was read, not at /profile.
    EXPECT_EQ(value_in(list, "/app-group-list/app-group/app-list/app[name='desk']/rdp-app/password"), "r-pw");
    EXPECT_EQ(value_in(list, "/app-group-list/app-group/app-list/app[name='keyed']/ssh-app/passphrase"), "k-pw");
    const std::string one = read((std::string(kGroups) + "/app-group[name='g1']").c_str());
    EXPECT_EQ(value_in(one, "/app-group/app-list/app[name='shell']/ssh-app/password"), "s-pw");
    // Addressing the secret itself skips the deciphering that reads of the list and the group get.
    EXPECT_EQ(value_in(read((app_at("g1", "desk") + "/rdp-app/password").c_str()), "/password"), enciphered("r-pw"));
}

// Goes from the widest XPath to narrower ones, because a write may carry secrets at different
// depths below its target.
TEST_F(PortalHooks, EveryWriteRoadEnciphersAndAReadWrittenBackKeepsTheSecrets) {
    open("");
    // The whole section at its parent.
    ASSERT_EQ(mgmtapi_add(0, "/profile", section(group("g1", kMixed)).c_str(), -1), 0) << messages();
    // A section added at its parent must not end up there twice, once by the hook and once by the
    // ordinary add.
    EXPECT_EQ(count("/profile/clientless-vpn"), 1);
    expect_stored("g1");

    // The whole list at its XPath, then what a read answers written back.
    ASSERT_EQ(mgmtapi_update(0, kGroups, ("<app-group-list>" + group("g2", kMixed) + "</app-group-list>").c_str()), 0)
        << messages();
    expect_stored("g2");
    // The read answers clear text, so the write has to encipher it anew; enciphering a stored form
    // a second time would fail the check that follows.
    ASSERT_EQ(mgmtapi_update(0, kGroups, read(kGroups).c_str()), 0) << messages();
    expect_stored("g2");

    // One group, one application and one secret at their own XPaths.
    const std::string g2 = std::string(kGroups) + "/app-group[name='g2']";
    // New secrets, ending in 2, tell a real update from one that left the earlier values in place.
    ASSERT_EQ(mgmtapi_update(0, g2.c_str(),
                             group("g2", rdp("desk", "r-pw2") + ssh_password("shell", "s-pw2") + ssh_key("keyed", "k-pw2"))
                                 .c_str()),
              0)
        << messages();
    expect_stored("g2", "2");
    ASSERT_EQ(mgmtapi_update(0, app_at("g2", "desk").c_str(), rdp("desk", "r-pw3").c_str()), 0) << messages();
    EXPECT_EQ(text(app_at("g2", "desk") + "/rdp-app/password"), enciphered("r-pw3"));
    // The same round trip for a single application: what its read answers, written back, must
    // leave the stored form of "r-pw3".
    ASSERT_EQ(mgmtapi_update(0, app_at("g2", "desk").c_str(), read(app_at("g2", "desk").c_str()).c_str()), 0)
        << messages();
    EXPECT_EQ(text(app_at("g2", "desk") + "/rdp-app/password"), enciphered("r-pw3"));
    // The new list holds a single application, which is why the read below can find it without a
    // name in the path.
    ASSERT_EQ(mgmtapi_update(0, (g2 + "/app-list").c_str(), ("<app-list>" + ssh_password("shell", "s-pw4") + "</app-list>").c_str()), 0)
        << messages();
    EXPECT_EQ(text(app_at("g2", "shell") + "/ssh-app/password"), enciphered("s-pw4"));
    EXPECT_EQ(value_in(read((g2 + "/app-list").c_str()), "/app-list/app/ssh-app/password"), "s-pw4");
    EXPECT_EQ(messages().find("pw"), std::string::npos);
}

TEST_F(PortalHooks, ASecretThatCannotBeEncipheredRefusesTheWriteWithoutTrace) {
    open("");
    // The web application comes first, so the refusal arises on a later entry of the group. No
    // section existed before, so none may remain either.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kGroups, group("g1", web("w") + rdp("desk", "refused-pw")).c_str(), -1));
    EXPECT_EQ(messages().find("refused-pw"), std::string::npos);
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, "/profile", section(group("g1", ssh_key("k", "refused-pw"))).c_str(), -1));
}

// The bad form is put in by the opening configuration, since a write through the hooks would
// encipher it.
TEST_F(PortalHooks, AStoredFormThatCannotBeDecipheredReadsNothing) {
    open(section(group("g1", rdp("desk", "+not-a-stored-form"))));
    // One undecipherable secret makes the whole answer null; the list is not returned with that
    // field missing or raw.
    EXPECT_EQ(read(kGroups), "<null>");
    EXPECT_EQ(read((std::string(kGroups) + "/app-group[name='g1']").c_str()), "<null>");
    EXPECT_EQ(messages().find("+not-a-stored-form"), std::string::npos);
}

TEST_F(PortalHooks, UserAccessAndUrlMappingsCreateTheSectionOnFirstUse) {
    open("");
    // A section created by this write must take the given mappings, enabled, and not the disabled
    // ones it gets when a group comes first.
    ASSERT_EQ(mgmtapi_update(0, kUrlMappings, "<url-mappings><enabled>1</enabled></url-mappings>"), 0) << messages();
    EXPECT_EQ(count("/profile/clientless-vpn/url-mappings[enabled=1]"), 1);
    EXPECT_EQ(count("/profile/clientless-vpn/app-group-list"), 1);
    // Drops the section just created, so that user access also starts from a configuration without
    // one.
    TearDown();
    SetUp();

    // The user added below is this auth group, and its item belongs to a domain that the portal
    // lists.
    open("<auth-group-list>" + auth_group("locals", "Kelbryn-DB") + "</auth-group-list>" + vpn_portal("443", {"Kelbryn-DB"}));
    ASSERT_EQ(mgmtapi_add(0, kUserAccess, user_access("locals", {}).c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/clientless-vpn"), 1);
    EXPECT_EQ(count(std::string(kUserAccess) + "/user-access[user='locals']"), 1);
}

}  // namespace

namespace {

using namespace portal;

// Has to equal the name the hook gives the policy it adds, because server_policies() finds the
// policy by it.
const char *const kServer = "Quorvane SSLVPN";

std::string service_with(const std::string &members) {
    return "<service><name>SSL-VPN</name>" + el("service-item", members) + "<idle-timeout>0</idle-timeout></service>";
}
// `protocol` is the IP protocol number, 6 for TCP and 17 for UDP. `ports` is markup: a single
// server-port or a start and end pair.
std::string member(int protocol, const std::string &ports) {
    return "<member><type>1</type>" + el("protocol", std::to_string(protocol)) + ports + "</member>";
}
std::string port(int p) { return el("server-port", std::to_string(p)); }

// Starts from configurations that already hold the policy lists, so the effects of a portal write
// on policies and services can be counted.
class PortalSettings : public NetworkHookTest {
protected:
    // The lists abstract policies need, the server's built-in policy, and
    // `more` (SSL VPN objects, the portal, services).
    void open_portal(const std::string &more, const std::string &services = "") {
        // The server policy is entered in both lists under the same name, as an abstract policy
        // and as its catch-all entry.
        policy_fixture::lists l;
        l.abs_policies = policy_fixture::policy(kServer, policy_fixture::alias_ref("Any"), policy_fixture::alias_ref("Kelbryn"));
        l.policies = policy_fixture::catch_all_entry(kServer, "Any");
        l.services = services;
        open(policy_fixture::configuration(l) + more);
    }
    // Counts abstract policies only, not the entries in the policy list.
    int server_policies() { return count(std::string("/profile/abs-policy-list/abs-policy[name='") + kServer + "']"); }
};

TEST_F(PortalSettings, SwitchingThePortalOffRemovesTheServerPolicyOnlyWhenNoSslVpnNeedsIt) {
    // Passed as the extra body of a disabled SSL VPN, to show that a management tunnel network
    // alone keeps the policy.
    const std::string network =
        "<mgmt-tunnel><mgmt-network-list><network><ip>10.1.0.0</ip><netmask>255.255.0.0</netmask></network>"
        "</mgmt-network-list></mgmt-tunnel>";
    struct row {
        const char *label;
        std::string sslvpns;
        int remaining;
    } rows[] = {
        {"no SSL VPN", "", 0},
        {"a disabled SSL VPN", sslvpn(0, 1), 0},
        {"an enabled SSL VPN", sslvpn(1, 1), 1},
        {"a management tunnel network", sslvpn(0, 1, "", "", network), 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        // section("") is already switched off, so the removal must follow from writing enabled 0,
        // not from a change from 1 to 0.
        open_portal(section("") + r.sslvpns);
        // Makes sure the policy stood before the write; otherwise an expected 0 would prove
        // nothing.
        ASSERT_EQ(server_policies(), 1);
        ASSERT_EQ(mgmtapi_update(0, kSettings, settings(0).c_str()), 0) << messages();
        EXPECT_EQ(server_policies(), r.remaining);
        EXPECT_EQ(count("/profile/clientless-vpn/settings[enabled=0]"), 1);
        TearDown();
        SetUp();
    }
}

// Switched on, the portal needs the server's policy: added when missing,
// kept as it is when it stands and no SAML domain is offered.
TEST_F(PortalSettings, SwitchingThePortalOnAddsTheServerPolicyWhenItIsMissing) {
    // The lists are built here because open_portal would put in the very policy that has to be
    // missing.
    policy_fixture::lists l;
    l.services = service_with(member(6, port(443)));
    open(policy_fixture::configuration(l) + section(""));
    ASSERT_EQ(server_policies(), 0);
    ASSERT_EQ(mgmtapi_update(0, kSettings, settings(1).c_str()), 0) << messages();
    ASSERT_EQ(server_policies(), 1);
    const std::string policy = read((std::string("/profile/abs-policy-list/abs-policy[name='") + kServer + "']").c_str());
    EXPECT_EQ(value_in(policy, "/abs-policy/service"), "SSL-VPN");
    // The added policy comes from Any-External, while the one open_portal stores comes from Any.
    EXPECT_EQ(value_in(policy, "/abs-policy/abs-from-alias-member-list/abs-alias-member/alias-name"), "Any-External");
    EXPECT_EQ(value_in(policy, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "Kelbryn");
    // Marks the end of the log after the first update. The search below starts at that length, so
    // the entries from adding the policy are not mistaken for a second change.
    const std::string log = change_log();
    ASSERT_EQ(mgmtapi_update(0, kSettings, settings(1).c_str()), 0) << messages();
    EXPECT_EQ(server_policies(), 1);
    EXPECT_EQ(change_log().find("abs-policy", log.size()), std::string::npos) << "an existing policy is kept";
}

TEST_F(PortalSettings, ANewPortalPortRewritesTheTcpMemberOfTheSslVpnService) {
    struct row {
        const char *label;
        std::string members;
        // Relative to service-item, the element that must hold the new port: for the range of 400
        // to 443 it is the end port, which becomes 4443.
        const char *tcp_port_xpath;
    } rows[] = {
        {"a single port", member(17, port(53)) + member(6, port(443)), "member[protocol=6]/server-port"},
        {"a range", member(6, "<start-server-port>400</start-server-port><end-server-port>443</end-server-port>"),
         "member[protocol=6]/end-server-port"},
        {"no TCP member", member(17, port(53)), "member[protocol=6]/server-port"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        open_portal(vpn_portal("443", {"Kelbryn-DB"}), service_with(r.members));
        const std::string tcp = std::string("/profile/service-list/service[name='SSL-VPN']/service-item/") + r.tcp_port_xpath;
        // Taken before a write of the unchanged port 443, which must leave the service identical,
        // even in the row that has no TCP member.
        const std::string before = get("/profile/service-list/service[name='SSL-VPN']");
        ASSERT_EQ(mgmtapi_update(0, kPortal, vpn_portal("443", {"Kelbryn-DB"}).c_str()), 0) << messages();
        EXPECT_EQ(get("/profile/service-list/service[name='SSL-VPN']"), before) << "the same port leaves it alone";
        ASSERT_EQ(mgmtapi_update(0, kPortal, vpn_portal("4443", {"Kelbryn-DB"}).c_str()), 0) << messages();
        EXPECT_EQ(get((tcp + "/text()").c_str()), "4443");
        // A UDP member survives the rewrite: the rows that start with one still have it, and the
        // range row expects 0.
        EXPECT_EQ(count("/profile/service-list/service[name='SSL-VPN']/service-item/member[protocol=17]"),
                  r.members.find("<protocol>17") != std::string::npos ? 1 : 0);
        EXPECT_EQ(count("/profile/vpn-portal[port=4443]"), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(PortalSettings, TheServiceIsLeftAloneForATcpServerAndAMissingOneIsOnlyNoted) {
    // Protocol 2 makes the SSL VPN a TCP server, so the service stays at 443 although the portal
    // moves to 4443.
    open_portal(vpn_portal("443", {}) + sslvpn(1, 2), service_with(member(6, port(443))));
    ASSERT_EQ(mgmtapi_update(0, kPortal, vpn_portal("4443", {}).c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/service-list/service[name='SSL-VPN']/service-item/member[server-port=443]"), 1);
    TearDown();
    SetUp();

    // No services are passed, so the portal update must succeed with just a message.
    open_portal("");
    ASSERT_EQ(mgmtapi_update(0, kPortal, vpn_portal("4443", {}).c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/vpn-portal[port=4443]"), 1);
    EXPECT_NE(messages().find("Service object SSL-VPN does not exists"), std::string::npos);
}

TEST_F(PortalSettings, AServiceThatCannotBeRewrittenRefusesThePortalUpdateWithoutTrace) {
    // No portal is stored yet, so the update creates one before the service rewrite fails, and
    // that creation has to be undone too.
    open_portal("", service_with(member(6, port(443))));
    refuse_writes_into("service-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kPortal, vpn_portal("4443", {}).c_str()));
    EXPECT_EQ(count(kPortal), 0) << "the portal created first does not stay";
    EXPECT_NE(messages().find("Failed to update the service SSL-VPN."), std::string::npos);
}

// As with the section, handling by the hook and the ordinary add at /profile must not both leave a
// copy.
TEST_F(PortalSettings, APortalAddedWholeAtItsParentIsStoredOnce) {
    open_portal("");
    ASSERT_EQ(mgmtapi_add(0, "/profile", vpn_portal("443", {"Kelbryn-DB"}).c_str(), -1), 0) << messages();
    EXPECT_EQ(count(kPortal), 1);
}

TEST_F(PortalSettings, TheSslVpnPortAndServersMoveIntoThePortal) {
    // The SSL VPN is disabled and still gives up its data. Its port 4100 wins over the 443 being
    // written, and of its two domains one is already in the portal.
    open_portal(vpn_portal("443", {"Kelbryn-DB"}) +
                sslvpn(0, 1, "<config-port>4100</config-port>",
                       "<auth-domain-list><auth-domain>Norvex</auth-domain><auth-domain>Kelbryn-DB</auth-domain>"
                       "</auth-domain-list>"),
                service_with(member(6, port(443))));
    ASSERT_EQ(mgmtapi_update(0, kPortal, vpn_portal("443", {"Kelbryn-DB"}).c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/vpn-portal[port=4100]"), 1);
    // The portal's own domain stays first and Norvex is appended; the shared Kelbryn-DB is not
    // repeated, which gives two names.
    EXPECT_EQ(get("/profile/vpn-portal/auth-domain-name-list/name[1]/text()"), "Kelbryn-DB");
    EXPECT_EQ(get("/profile/vpn-portal/auth-domain-name-list/name[2]/text()"), "Norvex");
    EXPECT_EQ(count("/profile/vpn-portal/auth-domain-name-list/name"), 2);
    // The moved elements must leave the SSL VPN object, or the next portal update would bring them
    // in again.
    EXPECT_EQ(count("/profile/sslvpn-list/sslvpn/gateway/config-port"), 0);
    EXPECT_EQ(count("/profile/sslvpn-list/sslvpn/auth/auth-domain-list"), 0);
    // Nothing is left to move the next time.
    ASSERT_EQ(mgmtapi_update(0, kPortal, vpn_portal("4100", {"Kelbryn-DB"}).c_str()), 0) << messages();
    // Writing one domain now stores exactly one: Norvex does not return, because its source list
    // is gone.
    EXPECT_EQ(count("/profile/vpn-portal/auth-domain-name-list/name"), 1);
}

}  // namespace

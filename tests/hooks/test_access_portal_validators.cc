// The access portal checks: user access names existing groups and
// applications of servers the portal offers, application and group names
// stay unique, groups in use stay, URL mappings keep unique hosts and paths
// and a valid portal host, and the portal's servers exist and stay while
// users need them.
#include "portal_fixture.h"

namespace {

using namespace portal;

const std::string kAuth =
    "<auth-group-list>" + auth_group("locals", "Kelbryn-DB") + auth_group("staff", "Corp") +
    "</auth-group-list><auth-domain-list>"
    "<auth-domain><name>Corp</name><type>1</type><radius><enabled>1</enabled></radius></auth-domain>"
    "<auth-domain><name>Off</name><type>1</type><radius><enabled>0</enabled></radius></auth-domain>"
    "</auth-domain-list>";

std::string mapping(const std::string &name, const std::string &host, const std::string &paths = "") {
    return "<url-mapping>" + el("name", name) + el("ext-host", host) +
           "<int-host>10.0.0.5</int-host><int-proto>1</int-proto><trust-cert>0</trust-cert>" +
           el("path-mapping-list", paths) + "</url-mapping>";
}
std::string path(const std::string &from, int client_auth = 2) {
    return "<path-mapping>" + el("from", from) + "<to>/</to>" + el("client-auth", std::to_string(client_auth)) +
           "</path-mapping>";
}
std::string mappings(int enabled, const std::string &host, const std::string &list) {
    return "<url-mappings>" + el("enabled", std::to_string(enabled)) + (host.empty() ? "" : el("portal-hostname", host)) +
           el("url-mapping-list", list) + "</url-mappings>";
}

class PortalValidators : public NetworkHookTest {
protected:
    // Groups g1 {desk, wiki} and g2 {term}, `users`, the portal offering
    // `domains`, the auth groups and servers.
    void open_portal(const std::string &users = "", int restrict_users = 1,
                     const std::vector<std::string> &domains = {"Kelbryn-DB"}) {
        open(section(group("g1", web("desk") + web("wiki")) + group("g2", web("term")), users, restrict_users) +
             vpn_portal("443", domains) + kAuth);
    }
    // 0 for an accepted call; else the catalogue number it must record.
    void expect_outcome(int result, int refusal) {
        if (refusal == 0) {
            EXPECT_EQ(result, 0) << messages();
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(has_code(0, refusal)) << messages();
        }
        mgmtapi_free_errs(0);
    }
};

TEST_F(PortalValidators, UserAccessNamesExistingGroupsOfOfferedServersAndExistingApplications) {
    struct row {
        const char *label;
        std::string entry;
        int restrict_users;
        int refusal;
    } rows[] = {
        {"a group", user_access("locals", {"g1"}), 1, 0},
        {"an application inside a group", user_access("locals", {"desk", "term"}), 1, 0},
        {"an unknown user", user_access("nobody", {"g1"}), 1, 550},
        {"a server the portal does not offer", user_access("staff", {"g1"}), 1, 549},
        {"that server without restriction", user_access("staff", {"g1"}), 0, 0},
        {"a name outside the pattern", user_access("locals", {"g1", "bad/name"}), 1, 598},
        {"an unknown application", user_access("locals", {"ghost"}), 1, 550},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        open_portal("", r.restrict_users);
        expect_outcome(mgmtapi_add(0, kUserAccess, r.entry.c_str(), -1), r.refusal);
        TearDown();
        SetUp();
    }
    // A whole list is refused by its one bad entry.
    open_portal();
    const std::string list = "<user-access-list>" + user_access("locals", {"g1"}) + user_access("locals", {"ghost"}) +
                             "</user-access-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kUserAccess, list.c_str()));
    EXPECT_TRUE(has_code(0, 550));
}

TEST_F(PortalValidators, GroupAndApplicationNamesStayUnique) {
    struct row {
        const char *label;
        std::string group;
        int refusal;
    } rows[] = {
        {"a group named like a stored application", group("desk", web("fresh")), 551},
        {"an application named like its group", group("g3", web("g3")), 552},
        {"an application of another group", group("g3", web("wiki")), 383},
        {"an application named like a stored group", group("g3", web("g2")), 552},
        {"an application name outside the pattern", group("g3", web("bad/name")), 598},
        {"fresh names", group("g3", web("fresh")), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        open_portal();
        expect_outcome(mgmtapi_add(0, kGroups, r.group.c_str(), -1), r.refusal);
        TearDown();
        SetUp();
    }
    // A whole list replaces the stored groups: it is checked on its own.
    open_portal();
    const std::string renamed = "<app-group-list>" + group("g3", web("desk") + web("wiki")) + group("g2", web("term")) +
                                "</app-group-list>";
    ASSERT_EQ(mgmtapi_update(0, kGroups, renamed.c_str()), 0) << messages();
    const std::string clash = "<app-group-list>" + group("g1", web("desk")) + group("g2", web("desk")) + "</app-group-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kGroups, clash.c_str()));
    EXPECT_TRUE(has_code(0, 383));
    mgmtapi_free_errs(0);
    // An application named like its own group is that group's fault, not a
    // group named like an application.
    const std::string own = "<app-group-list>" + group("g7", web("g7")) + group("g2", web("term")) + "</app-group-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kGroups, own.c_str()));
    EXPECT_EQ(error_codes(0), std::vector<int>{552}) << messages();
    mgmtapi_free_errs(0);

    // An application written into a group is checked with that group.
    const std::string g3_apps = std::string(kGroups) + "/app-group[name='g3']/app-list";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, g3_apps.c_str(), web("term").c_str(), -1));
    EXPECT_TRUE(has_code(0, 383));
    EXPECT_EQ(mgmtapi_update(0, (g3_apps + "/app[name='desk']").c_str(), web("desk").c_str()), 0) << messages();
    // A group renamed at its own XPath keeps its applications.
    EXPECT_EQ(mgmtapi_update(0, (std::string(kGroups) + "/app-group[name='g2']").c_str(), group("g9", web("term")).c_str()), 0)
        << messages();
}

TEST_F(PortalValidators, AGroupOrApplicationNamedByUserAccessStays) {
    open_portal(user_access("locals", {"g1"}) + user_access("locals", {"term"}));
    const std::string groups = std::string(kGroups) + "/app-group";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, (groups + "[name='g1']").c_str()));
    EXPECT_TRUE(has_code(0, 558));
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, (groups + "[name='g2']").c_str()));
    EXPECT_TRUE(has_code(0, 559));
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, (groups + "[name='g2']/app-list/app[name='term']").c_str()));
    EXPECT_TRUE(has_code(0, 559));
    EXPECT_EQ(mgmtapi_delete(0, (groups + "[name='g1']/app-list/app[name='wiki']").c_str()), 0) << messages();
    ASSERT_EQ(mgmtapi_update(0, kUserAccess, "<user-access-list/>"), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, (groups + "[name='g1']").c_str()), 0) << messages();
}

TEST_F(PortalValidators, UrlMappingsKeepUniqueHostsAndPathsAndAValidPortalHost) {
    const std::string h46 = std::string(42, 'a') + ".com", h47 = std::string(43, 'a') + ".com";
    struct row {
        const char *label;
        std::string fragment;
        int refusal;
    } rows[] = {
        {"an external host of 46 characters", mappings(0, "", mapping("m1", h46)), 0},
        {"an external host of 47 characters", mappings(0, "", mapping("m1", h47)), 600},
        {"a DNS portal host", mappings(0, "portal.example.com", mapping("m1", "a.example.com")), 0},
        {"a canonical IPv4 portal host", mappings(0, "10.0.0.1", ""), 0},
        {"an IPv6 portal host", mappings(0, "fe80::1", ""), 0},
        {"a leading zero in an octet", mappings(0, "10.0.0.01", ""), 15},
        {"a label starting with a hyphen", mappings(0, "-bad.example.com", ""), 15},
        {"a single label", mappings(0, "portal", ""), 15},
        {"an all-digit last label", mappings(0, "portal.123", ""), 15},
        {"an external host equal to the portal host",
         mappings(0, "Portal.Example.com", mapping("m1", "portal.example.COM")), 15},
        {"a repeated external host", mappings(0, "", mapping("m1", "a.example.com") + mapping("m2", "a.example.com")), 71},
        {"a repeated path", mappings(0, "", mapping("m1", "a.example.com", path("/x") + path("/x"))), 71},
        {"portal authentication without a portal host", mappings(1, "", mapping("m1", "a.example.com", path("/x", 1))),
         15},
        {"portal authentication with a portal host",
         mappings(1, "portal.example.com", mapping("m1", "a.example.com", path("/x", 1))), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        open_portal();
        expect_outcome(mgmtapi_update(0, kUrlMappings, r.fragment.c_str()), r.refusal);
        TearDown();
        SetUp();
    }
}

TEST_F(PortalValidators, ThePortalOffersEnabledServersAndKeepsThoseItsUsersNeed) {
    struct row {
        const char *label;
        std::vector<std::string> domains;
        int refusal;
    } rows[] = {
        {"an enabled server", {"Kelbryn-DB", "Corp"}, 0},
        {"a disabled server", {"Off"}, 315},
        {"an unknown server", {"Ghost"}, 315},
        {"the built-in domains", {"Kelbryn-DB", "Norvex"}, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        open_portal();
        expect_outcome(mgmtapi_update(0, kPortal, vpn_portal("443", r.domains).c_str()), r.refusal);
        TearDown();
        SetUp();
    }
    // "staff" is a user of Corp.
    open_portal(user_access("staff", {"g1"}), 1, {"Kelbryn-DB", "Corp"});
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kPortal, vpn_portal("443", {"Kelbryn-DB"}).c_str()));
    EXPECT_TRUE(has_code(0, 564));
    mgmtapi_free_errs(0);
    ASSERT_EQ(mgmtapi_update(0, kUserAccess, "<user-access-list/>"), 0) << messages();
    EXPECT_EQ(mgmtapi_update(0, kPortal, vpn_portal("443", {"Kelbryn-DB"}).c_str()), 0) << messages();
}

TEST_F(PortalValidators, ADeleteIsJudgedAsTheUpdateOfWhatItLeaves) {
    const std::string maps = std::string(kUrlMappings) + "/url-mapping-list/url-mapping";
    const std::string names = std::string(kPortal) + "/auth-domain-name-list/name";
    struct row {
        const char *label;
        int enabled;                       // the stored mappings' switch
        std::vector<std::string> domains;  // the portal's servers
        std::string xpath;
        int refusal;
    } rows[] = {
        {"the portal host of enabled authenticated mappings", 1, {"Kelbryn-DB"},
         std::string(kUrlMappings) + "/portal-hostname", 15},
        {"the portal host of disabled mappings", 0, {"Kelbryn-DB"}, std::string(kUrlMappings) + "/portal-hostname", 0},
        {"the authenticated mapping", 1, {"Kelbryn-DB"}, maps + "[name='m1']", 0},
        {"the authenticated path", 1, {"Kelbryn-DB"}, maps + "[name='m1']/path-mapping-list/path-mapping[from='/x']", 0},
        {"a server a user needs", 0, {"Kelbryn-DB", "Corp"}, names + "[.='Corp']", 564},
        {"a server no user needs", 0, {"Kelbryn-DB", "Corp"}, names + "[.='Kelbryn-DB']", 0},
        {"a server, leaving one that is disabled", 0, {"Kelbryn-DB", "Corp", "Off"}, names + "[.='Kelbryn-DB']", 315},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        const std::string stored =
            mappings(r.enabled, "portal.example.com",
                     mapping("m1", "a.example.com", path("/x", 1)) + mapping("m2", "b.example.com", path("/y")));
        open(section(group("g1", web("desk")), user_access("staff", {"g1"}), 0, stored) +
             vpn_portal("443", r.domains) + kAuth);
        if (r.refusal == 0) {
            EXPECT_EQ(mgmtapi_delete(0, r.xpath.c_str()), 0) << messages();
            EXPECT_EQ(count(r.xpath), 0);
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, r.xpath.c_str()));
            EXPECT_TRUE(has_code(0, r.refusal)) << messages();
        }
        TearDown();
        SetUp();
    }
}

}  // namespace

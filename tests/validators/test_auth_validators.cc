// User group and authentication server validators, through the C interface.
#include <gtest/gtest.h>

#include <string>

#include "../core/abs_fixture.h"
#include "mgmtapi/mgmtapi.h"

namespace {

// The text goes in without escaping, so it may itself be markup, but a special character in a
// plain value would break the document.
std::string el(const std::string &name, const std::string &text) { return "<" + name + ">" + text + "</" + name + ">"; }

// An auth group item: a user (type 1) or a group membership (type 2) of a domain.
std::string item(int type, const std::string &id, const std::string &domain) {
    // Any type other than 1 gets a membership-id. A type 3 item, which names another group, has
    // different children and is written out by hand where a test needs it.
    return "<item>" + el("type", std::to_string(type)) + el(type == 1 ? "user-id" : "membership-id", id) +
           el("auth-domain", domain) + "</item>";
}
// Items are joined by the caller; two calls of item() in a row give a group of two members.
std::string group(const std::string &name, const std::string &items) {
    return "<auth-group>" + el("name", name) + "<auth-group-item>" + items + "</auth-group-item></auth-group>";
}
// The server block is passed in as markup and may hold two blocks one after the other: the first
// is then the primary server and the second the backup.
std::string domain(const std::string &name, const std::string &kind = "") {
    return "<auth-domain>" + el("name", name) + "<type>1</type>" + kind + "</auth-domain>";
}
// The address is an element, not a bare IP, so the caller decides how the server is addressed.
// Method and enabled are parameters because a server in use may change neither freely.
std::string radius(const std::string &address, const std::string &extra = "", int method = 1, int enabled = 1) {
    return "<radius>" + el("enabled", std::to_string(enabled)) + address +
           "<server-port>1812</server-port>" + el("auth-method", std::to_string(method)) +
           "<secret>s</secret><timeout>10</timeout><retry>3</retry><group-attr-type>11</group-attr-type>"
           "<deadtime>600</deadtime>" + extra + "</radius>";
}
// Takes the address as markup too, which lets a test give an IP, a host name or both at once.
std::string ldap(const std::string &address) {
    return "<ldap><enabled>1</enabled>" + address +
           "<server-port>389</server-port><search-base>dc=x</search-base><group-attr-name>memberOf</group-attr-name>"
           "<search-user-dn>cn=a</search-user-dn><search-user-pwd>p</search-user-pwd><login-id-attr>uid</login-id-attr>"
           "<deadtime>180</deadtime></ldap>";
}

const char *const kGroups = "/profile/auth-group-list";
const char *const kDomains = "/profile/auth-domain-list";

class AuthValidators : public AbsObjectTest {
protected:
    // `body` besides the stored servers "RAD" (enabled) and "OFF" (disabled);
    // `l2tp` in place of the empty L2TP list.
    void open_auth(const std::string &body, const std::string &l2tp = "<l2tp-list/>") {
        // Both servers are complete and differ in address and in the enabled flag, so a refusal
        // that concerns OFF but not RAD can be put down to its being disabled or to who names it.
        std::string config = config_with("<auth-domain-list>" + domain("RAD", radius(el("server-ip", "192.0.2.1"))) +
                                         domain("OFF", radius(el("server-ip", "192.0.2.2"), "", 1, 0)) +
                                         "</auth-domain-list>" + body);
        // Swaps the first empty L2TP element, 12 characters long, for the given one. The text has
        // to be present in just this spelling: if find() comes back with npos, replace() throws.
        config.replace(config.find("<l2tp-list/>"), 12, l2tp);
        ASSERT_EQ(start(config), 0);
        // Whatever opening the configuration recorded is dropped, so a test sees the errors of its
        // own calls.
        mgmtapi_free_errs(0);
    }
    // The L2TP object, enabled, with the servers it offers.
    static std::string l2tp(const std::string &domains) {
        // The argument is a run of auth-domain elements. This list decides which servers members
        // of L2TP-Users may come from, and it also keeps those servers from being switched off.
        return "<l2tp-list><l2tp><name>L2TP</name><enabled>1</enabled><ppp><auth-domain-list>" + domains +
               "</auth-domain-list></ppp></l2tp></l2tp-list>";
    }
};

// One refused write: stored is what the configuration holds beforehand and fragment is what the
// call tries to add.
struct refusal {
    const char *what;
    std::string stored, fragment;
    int number;       // catalogue number, 0 for none
    std::string text; // the recorded text
};

// Called right after the refused write and before the errors are freed. Some refusals carry a text
// without a catalogue number, so the number is checked only when the row gives one, the text in
// each case.
void expect_refusal(const refusal &r) {
    if (r.number != 0) {
        EXPECT_TRUE(has_code(0, r.number)) << r.what;
    }
    EXPECT_TRUE(has_error(0, r.text)) << r.what;
}

// ---- abstract user groups ----------------------------------------------------------------

TEST_F(AuthValidators, TheGeneratedManagementGroupIsNeverAddedAndDirectDeletesNameTheList) {
    open_auth("<auth-group-list/><user-group-list/>");
    const std::string mgmt =
        "<abs-user-group><name>SSLVPN-Mgmt-Clients</name></abs-user-group>";
    // The name alone brings the refusal: the group called sales further down has the same shape
    // and is added.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/abs-user-group-list", mgmt.c_str(), -1));
    EXPECT_TRUE(has_code(0, 422)) << messages();
    EXPECT_TRUE(has_error(0, "The SSLVPN-Mgmt-Clients group is an automatically generated group. You cannot add this group."));
    mgmtapi_free_errs(0);

    // Another group is added and goes again through the public delete.
    const std::string sales = "<abs-user-group><name>sales</name></abs-user-group>";
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-user-group-list", sales.c_str(), -1), 0) << messages();
    // The path is valid and the group exists; it is the direct call that is refused. The ordinary
    // delete of the same path below succeeds, which also shows that this attempt left the group in
    // place.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete_direct(0, "/profile/abs-user-group-list/abs-user-group[name='sales']"));
    EXPECT_TRUE(has_error(0, "abs-user-group-list: a user group is removed through its abstract object, never directly"))
        << messages();
    mgmtapi_free_errs(0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-user-group-list/abs-user-group[name='sales']"), 0) << messages();
}

// ---- auth groups: add ----------------------------------------------------------------------

TEST_F(AuthValidators, AddsAreRefusedForUnknownServersRepeatedMembersAndReservedMemberships) {
    // In the third row the new group has a name of its own, SSLVPN-Users.2, but holds the same
    // membership in the same domain as the stored group, and that pair is what may not repeat. In
    // the last row the new group names no server itself: the check follows the type 3 item into
    // inner and finds the unknown server there.
    const refusal rows[] = {
        {"a server that is not stored", "", group("g", item(2, "staff", "NOPE")), 92,
         "Authentication server NOPE is not configured"},
        {"two members in one group", "", group("g", item(1, "a", "RAD") + item(2, "b", "RAD")), 0,
         "There're more than one auth user/group in one object(g)."},
        {"a reserved membership another group holds", group("SSLVPN-Users", item(2, "SSLVPN-Users", "Kelbryn-DB")),
         group("SSLVPN-Users.2", item(2, "SSLVPN-Users", "Kelbryn-DB")), 71,
         "Duplicate auth user/group found(SSLVPN-Users/Kelbryn-DB)."},
        {"the group named gives an unknown server", group("inner", item(2, "x", "NOPE")),
         group("g", "<item><type>3</type><auth-group-name>inner</auth-group-name></item>"), 92,
         "Authentication server NOPE is not configured"},
    };
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets a configuration of its own, closed again at the end of the round, because
        // the stored groups differ from row to row.
        open_auth("<auth-group-list>" + r.stored + "</auth-group-list>");
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kGroups, r.fragment.c_str(), -1));
        expect_refusal(r);
        mgmtapi_close(0);
    }
    // The accepted side of the same rules: a different membership is not hindered by the reserved
    // one, and the group local may use a server that open_auth does not put into the list.
    open_auth("<auth-group-list>" + group("SSLVPN-Users", item(2, "SSLVPN-Users", "Kelbryn-DB")) + "</auth-group-list>");
    EXPECT_EQ(mgmtapi_add(0, kGroups, group("g", item(2, "staff", "RAD")).c_str(), -1), 0) << messages();
    EXPECT_EQ(mgmtapi_add(0, kGroups, group("local", item(1, "u", "Kelbryn-DB")).c_str(), -1), 0) << messages();
}

// ---- auth groups: update -------------------------------------------------------------------

TEST_F(AuthValidators, UpdatesRefuseRepeatedMembersAndServersTheVpnDoesNotOffer) {
    const std::string l2tp_group = "/profile/auth-group-list/auth-group[name='L2TP-Users']";
    // L2TP offers a single server here and RAD is not it, although RAD is stored and enabled. The
    // refusals for L2TP-Users below rest on that difference.
    open_auth("<auth-group-list>" + group("L2TP-Users", item(1, "a", "Kelbryn-DB")) + group("g", item(1, "a", "RAD")) +
                  group("SSLVPN-Users", item(1, "a", "Kelbryn-DB")) + "</auth-group-list>",
              l2tp(el("auth-domain", "Kelbryn-DB")));
    const std::string g = "/profile/auth-group-list/auth-group[name='g']";
    // An update may hold several members, where an add may not, but the same user of the same
    // server twice is a repeat. User and server together identify a member, so the next call, with
    // u in two servers, passes.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, g.c_str(), group("g", item(1, "u", "RAD") + item(1, "u", "RAD")).c_str()));
    EXPECT_TRUE(has_code(0, 71)) << messages();
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_update(0, g.c_str(), group("g", item(1, "u", "RAD") + item(1, "u", "Kelbryn-DB")).c_str()), 0)
        << "the same user in two servers is two members: " << messages();

    // RAD would do for an ordinary group, as the update of g has just shown. For L2TP-Users it
    // must also be among the servers the L2TP object offers, hence 343.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, l2tp_group.c_str(), group("L2TP-Users", item(1, "r", "RAD")).c_str()));
    EXPECT_TRUE(has_code(0, 343)) << messages();
    EXPECT_TRUE(has_error(0, "Authentication server 'RAD' is not configured for Mobile VPN with L2TP, please configure it first"));
    mgmtapi_free_errs(0);
    // OFF is not offered by L2TP either, yet the expected number is 92, the one an unknown server
    // gets: being disabled is enough to be treated as not configured.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, l2tp_group.c_str(), group("L2TP-Users", item(1, "r", "OFF")).c_str()));
    EXPECT_TRUE(has_code(0, 92)) << "a disabled server: " << messages();
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_update(0, l2tp_group.c_str(), group("L2TP-Users", item(1, "b", "Kelbryn-DB")).c_str()), 0)
        << messages();

    // Neither the portal nor the SSL VPN object is stored: refused with a reason.
    const std::string ssl = "/profile/auth-group-list/auth-group[name='SSLVPN-Users']";
    // The member's server is acceptable elsewhere in this test; what is lacking is any object that
    // says which servers SSL VPN offers. No particular text is required, just that one is
    // recorded.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, ssl.c_str(), group("SSLVPN-Users", item(1, "b", "Kelbryn-DB")).c_str()));
    EXPECT_FALSE(error_texts(0).empty());
}

TEST_F(AuthValidators, SslVpnMembersUseTheServersThePortalOrTheObjectOffers) {
    // Only the portal is stored, not the SSL VPN object, and its list alone is enough to make RAD
    // an offered server.
    open_auth("<auth-group-list>" + group("SSLVPN-Users", item(1, "a", "Kelbryn-DB")) + "</auth-group-list>" +
              "<vpn-portal><auth-domain-name-list><name>RAD</name></auth-domain-name-list></vpn-portal>");
    const std::string ssl = "/profile/auth-group-list/auth-group[name='SSLVPN-Users']";
    EXPECT_EQ(mgmtapi_update(0, ssl.c_str(), group("SSLVPN-Users", item(1, "b", "RAD")).c_str()), 0) << messages();
    // OFF is disabled as well as not offered. For this group 312 is expected, where the L2TP test
    // expects 92 for the same server.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, ssl.c_str(), group("SSLVPN-Users", item(1, "b", "OFF")).c_str()));
    EXPECT_TRUE(has_code(0, 312)) << messages();
    EXPECT_TRUE(has_error(0, "Authentication server 'OFF' is not configured for Mobile VPN with SSL, please configure it first"));
}

// ---- auth groups: delete ---------------------------------------------------------------------

TEST_F(AuthValidators, DeletesAreRefusedWhileAnObjectStillNamesTheGroup) {
    // Three relations are set up: the alias staff names the group sales, the user alice is in both
    // alice.1 and SSLVPN-Users, and guest is in both the hotspot group and IKEv2-Users. The first
    // two block a delete, the third does not.
    open_auth("<auth-group-list>" + group("sales", item(2, "sales", "RAD")) + group("alice.1", item(1, "alice", "RAD")) +
              group("SSLVPN-Users", item(1, "alice", "RAD")) + group("Guest-Hotspot-Users", item(1, "guest", "RAD")) +
              group("IKEv2-Users", item(1, "guest", "RAD")) + "</auth-group-list>"
              "<alias-list><alias><name>staff</name><alias-member-list><alias-member><user>sales</user></alias-member>"
              "</alias-member-list></alias></alias-list>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/auth-group-list/auth-group[name='sales']"));
    EXPECT_TRUE(has_code(0, 478)) << messages();
    EXPECT_TRUE(has_error(0, "Authorized user group sales cannot be deleted because it is used by staff."));
    mgmtapi_free_errs(0);
    // The member's user is also a member of a VPN group.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/auth-group-list/auth-group[name='alice.1']"));
    // The text names alice, the user inside the group, and not alice.1, the group being deleted.
    EXPECT_TRUE(has_error(0, "Authorized user group alice cannot be deleted because it is used by SSLVPN-Users."));
    mgmtapi_free_errs(0);
    // A hotspot group's members are not looked up.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/auth-group-list/auth-group[name='Guest-Hotspot-Users']"), 0) << messages();
    // A direct delete is refused as well when the group does not exist.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete_direct(0, "/profile/auth-group-list/auth-group[name='nobody']"));
}

// Each kind of user written after the first check is seen by the next one,
// and one taken away no longer keeps the group.
TEST_F(AuthValidators, DeletesSeeTheUsersWrittenSinceTheLastCheck) {
    // The lists are stored empty so that the loop has a parent to add to, and nothing names sales
    // at the start. The group self is for the last part of the test.
    open_auth("<auth-group-list>" + group("spare", item(1, "x", "RAD")) + group("sales", item(2, "sales", "RAD")) +
              group("self", item(2, "self", "RAD")) + "</auth-group-list><alias-list/><quota-rule-list/>"
              "<proxy-helper-list/>");
    // The first check reads the lists as they stand.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/auth-group-list/auth-group[name='spare']"), 0) << messages();
    // One row for each kind of object that can name a group: parent and user say where and what to
    // write, item is the path to take it away again, and shown is the name expected in the
    // refusal. A proxy helper is known by its proxy-name, so that row shows web.
    const struct {
        const char *parent, *user, *item, *shown;
    } users[] = {
        {"/profile/alias-list", "<alias><name>staff</name><alias-member-list><alias-member><user>sales</user>"
                                "</alias-member></alias-member-list></alias>",
         "/profile/alias-list/alias[name='staff']", "staff"},
        {"/profile/auth-group-list", "<auth-group><name>all</name><auth-group-item><item><auth-group-name>sales"
                                     "</auth-group-name></item></auth-group-item></auth-group>",
         "/profile/auth-group-list/auth-group[name='all']", "all"},
        {"/profile/quota-rule-list", "<quota-rule><name>q</name><user-list><user>sales</user></user-list></quota-rule>",
         "/profile/quota-rule-list/quota-rule[name='q']", "q"},
        {"/profile/proxy-helper-list", "<proxy-helper><proxy-name>web</proxy-name><sitegate><override>"
                                       "<sg-user-group-list><sg-user-group>sales</sg-user-group></sg-user-group-list>"
                                       "</override></sitegate></proxy-helper>",
         "/profile/proxy-helper-list/proxy-helper[proxy-name='web']", "web"},
    };
    const char *const kSales = "/profile/auth-group-list/auth-group[name='sales']";
    for (const auto &u : users) {
        SCOPED_TRACE(u.shown);
        // The variable is set for the write alone and unset before the delete, because the delete
        // is the call whose validation is under test.
        setenv("SKIP_VALIDATION", "1", 1);
        ASSERT_EQ(mgmtapi_add_direct(0, u.parent, u.user, -1), 0) << messages();
        unsetenv("SKIP_VALIDATION");
        // Leaves the error list empty, so the text found below comes from the delete.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kSales));
        EXPECT_TRUE(has_error(0, std::string("Authorized user group sales cannot be deleted because it is used by ") +
                                     u.shown + "."))
            << messages();
        setenv("SKIP_VALIDATION", "1", 1);
        // The user is gone before the next one is written, so at any time a single object names
        // sales and the refusal has to name that one.
        ASSERT_EQ(mgmtapi_delete_direct(0, u.item), 0) << messages();
        unsetenv("SKIP_VALIDATION");
    }
    // A group that names itself is not kept by that.
    setenv("SKIP_VALIDATION", "1", 1);
    // The stored item held a membership called self; now it names the group itself, the same shape
    // that blocked the delete of sales when it stood in the group all.
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/auth-group-list/auth-group[name='self']",
                                    "<auth-group><name>self</name><auth-group-item><item><auth-group-name>self"
                                    "</auth-group-name></item></auth-group-item></auth-group>"),
              0)
        << messages();
    unsetenv("SKIP_VALIDATION");
    EXPECT_EQ(mgmtapi_delete(0, "/profile/auth-group-list/auth-group[name='self']"), 0) << messages();
    // After four users have come and gone, this passes only if none of them is still remembered.
    EXPECT_EQ(mgmtapi_delete(0, kSales), 0) << messages();
}

// ---- authentication servers -------------------------------------------------------------------

TEST_F(AuthValidators, ServerEntriesMustBeUsable) {
    const std::string ip = el("server-ip", "192.0.2.9");
    // Each fragment breaks one rule. Two radius blocks with the same IP make the backup equal to
    // the primary. An LDAP server takes an IP or a name, not both, and a name by itself needs a
    // DNS server, which this configuration does not have.
    const refusal rows[] = {
        {"an unspecified address", "", domain("N", radius(el("server-ip", "0.0.0.0"))), 113,
         "the server ip can not be 0.0.0.0."},
        {"the backup repeats the primary", "", domain("N", radius(ip) + radius(ip)), 581,
         "The backup IP must be different than the primary IP."},
        {"LDAP with both address and name", "", domain("N", ldap(ip + el("server-name", "ldap.example"))), 59,
         "only one of server ip and server name is allow to have valid value."},
        {"LDAP by name without a DNS server", "", domain("N", ldap(el("server-name", "ldap.example"))), 577,
         "You must configure at least one DNS server before you can specify a host name as the server address of "
         "the authentication server:'N;"},
        {"a SAML identity provider of a bad name", "",
         domain("N", "<saml><idp-name>bad/name</idp-name><enabled>1</enabled><hostname>idp.example</hostname></saml>"),
         598, ""},
    };
    for (const refusal &r : rows) {
        SCOPED_TRACE(r.what);
        open_auth("");
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kDomains, r.fragment.c_str(), -1));
        // The row for the bad provider name gives no text, so it is judged by its number alone.
        if (r.text.empty()) {
            EXPECT_TRUE(has_code(0, r.number)) << messages();
        } else {
            expect_refusal(r);
        }
        mgmtapi_close(0);
    }
    open_auth("");
    EXPECT_EQ(mgmtapi_add(0, kDomains, domain("N", radius(ip) + radius(el("server-ip", "192.0.2.10"))).c_str(), -1), 0)
        << messages();
}

TEST_F(AuthValidators, ServersInUseCannotGoOffChangeMethodOrBeDeleted) {
    // Each server is held by something different: OFF by a member of the group g, RAD by the L2TP
    // object. The two IPSec groups name IK and MU and so have no part in the refusals below.
    open_auth("<auth-group-list>" + group("g", item(2, "staff", "OFF")) + "</auth-group-list>"
              "<ras-user-group-list><ras-user-group><name>QV IKEv2 MVPN</name><auth-domain>IK</auth-domain>"
              "</ras-user-group><ras-user-group><name>road</name><auth-domain>MU</auth-domain></ras-user-group>"
              "</ras-user-group-list>",
              l2tp(el("auth-domain", "RAD")));
    const std::string rad = "/profile/auth-domain-list/auth-domain[name='RAD']";
    const std::string ip = el("server-ip", "192.0.2.1");
    // Same name and address as stored; the enabled flag going from 1 to 0 is the single change,
    // and it is refused because L2TP offers this server.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, rad.c_str(), domain("RAD", radius(ip, "", 1, 0)).c_str()));
    EXPECT_TRUE(has_code(0, 116)) << "switched off: " << messages();
    EXPECT_TRUE(has_error(0, "Auth-server RAD is used by Mobile VPN with L2TP"));
    mgmtapi_free_errs(0);
    // Now the server stays enabled and the authentication method goes from 1 to 3, which has a
    // number of its own, 110.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, rad.c_str(), domain("RAD", radius(ip, "", 3)).c_str()));
    EXPECT_TRUE(has_code(0, 110)) << "method change: " << messages();
    mgmtapi_free_errs(0);
    // Being in use does not freeze the entry: writing it back with the same method and still
    // enabled is accepted.
    EXPECT_EQ(mgmtapi_update(0, rad.c_str(), domain("RAD", radius(ip, "", 1)).c_str()), 0) << messages();

    // A disabled server can still be in use, since the member of g names it whether or not it is
    // switched on.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/auth-domain-list/auth-domain[name='OFF']"));
    EXPECT_TRUE(has_code(0, 102)) << messages();
    EXPECT_TRUE(has_error(0, "Auth Server 'OFF' is already in use."));
    mgmtapi_free_errs(0);
    // A missing server is refused with a text, not passed over as already gone.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/auth-domain-list/auth-domain[name='ghost']"));
    EXPECT_TRUE(has_error(0, "Auth-server doesn't exist.")) << messages();
}

TEST_F(AuthValidators, MobileVpnWithIpsecGroupsKeepTheirServerExceptTheIkev2One) {
    // The two groups have the same shape and differ in name and server. The name decides which
    // refusal the server gets, so RAD and OFF can be compared directly.
    open_auth("<ras-user-group-list><ras-user-group><name>QV IKEv2 MVPN</name><auth-domain>RAD</auth-domain>"
              "</ras-user-group><ras-user-group><name>road</name><auth-domain>OFF</auth-domain></ras-user-group>"
              "</ras-user-group-list>");
    // The IKEv2 group still counts as a group that uses its server.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/auth-domain-list/auth-domain[name='RAD']"));
    EXPECT_TRUE(has_code(0, 102)) << messages();
    // The group is left out of the check that speaks of Mobile VPN with IPSec, so the general
    // answer that the server is in use is the one given.
    EXPECT_FALSE(has_error(0, "Auth-server RAD is used by Mobile VPN with IPSec"));
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/auth-domain-list/auth-domain[name='OFF']"));
    // For an ordinary IPSec group the specific refusal is given: 116, with a text that names the
    // feature using the server.
    EXPECT_TRUE(has_code(0, 116)) << messages();
    EXPECT_TRUE(has_error(0, "Auth-server OFF is used by Mobile VPN with IPSec"));
}

}  // namespace

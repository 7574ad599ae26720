// A delete of a whole abstract list on the shipped sample: it answers 0 and
// takes every object the list stands for with all each one owns, in one
// edit, as the item deletes would; also after an add and a move. User
// groups go one by one. And the reasons a failed abstract delete leaves are
// its own.
#include <fstream>
#include <sstream>

#include "abs_fixture.h"

namespace {


const char *const kSettings =
    "<settings><proxy/><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
    "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
    "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>1</marking-field><marking-method>"
    "<marking-type>0</marking-type><dscp-value>0</dscp-value></marking-method><priority-method>0"
    "</priority-method></qos-marking><schedule>Always On</schedule><auto-block-enabled>false"
    "</auto-block-enabled><log-enabled>false</log-enabled><snmp-enabled>false</snmp-enabled>"
    "<notification-enabled>false</notification-enabled><ips-monitor-enabled>false</ips-monitor-enabled>"
    "<idle-timeout>0</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting>"
    "<policy-sticky-timer>0</policy-sticky-timer></settings>";

std::string abs_policy() {
    return std::string("<abs-policy><name>Allow-SMTP</name><service>SMTP</service><type>Firewall</type>"
                       "<enabled>true</enabled><firewall>Allow</firewall><abs-from-alias-member-list>"
                       "<abs-alias-member><alias-name>Any-External</alias-name></abs-alias-member>"
                       "</abs-from-alias-member-list><abs-to-alias-member-list><abs-alias-member><user>Any</user>"
                       "<host-ip-addr>10.0.1.25</host-ip-addr><interface>Any</interface></abs-alias-member>"
                       "</abs-to-alias-member-list>") +
           kSettings + "</abs-policy>";
}

// One abstract list: what to add and which concrete list to move its new
// item in, the XPaths that must select nothing once the list is gone, and
// the lists whose objects name its objects: it goes only after them.
struct list_case {
    const char *list;
    std::string added;
    const char *moved;  // concrete list whose last item moves first; nullptr: none
    std::vector<const char *> gone;
    std::vector<const char *> users = {};
};

const std::vector<list_case> &list_cases() {
    static const std::vector<list_case> cases = {
        {"/profile/abs-alias-list",
         "<abs-alias><name>mail</name><description>d</description><property>0</property><abs-alias-member-list>"
         "<abs-alias-member><user>Any</user><host-ip-addr>192.0.2.25</host-ip-addr><interface>Any</interface>"
         "</abs-alias-member></abs-alias-member-list></abs-alias>",
         "/profile/alias-list",
         {"/profile/alias-list/alias[name='web-servers' or name='lan-clients' or name='mail']",
          "/profile/address-group-list/address-group[contains(name, '.alm')]"},
         {"/profile/abs-policy-list/abs-policy[name='Allow-Web']", "/profile/abs-dnat-list"}},
        {"/profile/abs-dnat-list",
         "<abs-dnat><from><host-ip-addr>203.0.113.40</host-ip-addr></from><to><host-ip-addr>10.0.1.40"
         "</host-ip-addr></to></abs-dnat>",
         "/profile/dnat-list",
         {"/profile/dnat-list/dnat", "/profile/alias-list/alias[starts-with(name, 'dnat.')]",
          "/profile/address-group-list/address-group[starts-with(name, 'dnat.')]"}},
        {"/profile/abs-snat-list",
         "<abs-snat><name>outbound-web</name><property>0</property><type>7</type><nat-item><member>"
         "<ext-addr>Any-External</ext-addr><int-ip>10.0.1.41</int-ip><interface>Any-External</interface><port>0</port>"
         "</member></nat-item></abs-snat>",
         "/profile/nat-list",
         {"/profile/nat-list/nat[type=1 or type=7]", "/profile/alias-list/alias[contains(name, '.snat')]",
          "/profile/address-group-list/address-group[contains(name, '.snat')]"}},
        {"/profile/abs-one-to-one-nat-list",
         "<abs-one-to-one-nat><abs-real-address><host-ip-addr>10.0.1.42</host-ip-addr></abs-real-address>"
         "<abs-nat-address><host-ip-addr>203.0.113.42</host-ip-addr></abs-nat-address><interface>External"
         "</interface></abs-one-to-one-nat>",
         "/profile/one-to-one-nat-list",
         {"/profile/one-to-one-nat-list/one-to-one-nat",
          "/profile/address-group-list/address-group[contains(name, '.1nat')]"}},
        {"/profile/abs-auth-group-list",
         "<abs-auth-group><name>helpdesk</name><description>d</description><type>2</type>"
         "<auth-domain>RADIUS</auth-domain></abs-auth-group>",
         "/profile/auth-group-list",
         {"/profile/auth-group-list/auth-group[name='staff.1' or name='helpdesk.1']"}},
        {"/profile/abs-account-list",
         "<abs-account><id>carol</id><password>Secret-Pa55-w0rd</password><idle-timeout>60</idle-timeout>"
         "<session-timeout>0</session-timeout><role-list><role>end user</role></role-list></abs-account>",
         "/profile/account-list",
         {"/profile/account-list/account", "/profile/auth-group-list/auth-group[name='carol.1']"}},
    };
    return cases;
}

class AbsListDelete : public AbsObjectTest {
protected:
    void open_sample() {
        ASSERT_EQ(start(sample_text()), 0) << messages();
        mgmtapi_free_errs(0);
    }

    void expect_deleted_whole(const list_case &c) {
        if (!c.users.empty()) {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, c.list));
            EXPECT_TRUE(has_code(0, 102)) << messages();
            for (const char *users : c.users) ASSERT_EQ(mgmtapi_delete(0, users), 0) << messages();
        }
        // A list the sample holds nothing of (accounts) is deleted as nothing to do.
        const bool held = xpath_count(0, (std::string(c.moved) + "/*").c_str()) > 0;
        ASSERT_EQ(mgmtapi_delete(0, c.list), 0) << messages();
        for (const char *xpath : c.gone) EXPECT_EQ(count(xpath), 0) << "left after the delete: " << xpath;
        if (held) {
            EXPECT_NE(change_log().find("<command"), std::string::npos);
            EXPECT_EQ(mgmtapi_commit(0), 0) << messages();
        }
    }
};

TEST_F(AbsListDelete, TheWholeListGoesWithEverythingItsItemsOwn) {
    for (const list_case &c : list_cases()) {
        SCOPED_TRACE(c.list);
        open_sample();
        expect_deleted_whole(c);
        mgmtapi_close(0);
    }
}

TEST_F(AbsListDelete, TheWholeListGoesAfterAnAddAndAMove) {
    for (const list_case &c : list_cases()) {
        SCOPED_TRACE(c.list);
        open_sample();
        ASSERT_EQ(mgmtapi_add(0, c.list, c.added.c_str(), MGMTAPI_LAST_POSITION), 0) << messages();
        int items = xpath_count(0, (std::string(c.moved) + "/*").c_str());
        if (items > 1) {
            ASSERT_EQ(mgmtapi_move(0, c.moved, items, 1), 0) << messages();
        }
        expect_deleted_whole(c);
        mgmtapi_close(0);
    }
}

// A refused whole-list delete takes back everything it removed on the way.
TEST_F(AbsListDelete, ARefusedWholeListDeleteLeavesNoTrace) {
    open_sample();
    // The aliases go first, then their groups: the groups' delete is refused.
    for (const char *users : {"/profile/abs-policy-list/abs-policy[name='Allow-Web']", "/profile/abs-dnat-list"})
        ASSERT_EQ(mgmtapi_delete(0, users), 0) << messages();
    refuse_writes_into("address-group", 0);
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-alias-list"));
    EXPECT_TRUE(has_error(0, "refused for the test")) << messages();
}

// Abstract policies go one by one: one call never empties the firewall, its
// built-in pair included.
TEST_F(AbsListDelete, TheAbstractPoliciesAreNeverDeletedSeveralAtOnce) {
    open_sample();
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", abs_policy().c_str(), MGMTAPI_LAST_POSITION), 0) << messages();
    for (const char *xpath : {"/profile/abs-policy-list", "/profile/abs-policy-list/abs-policy",
                              "/profile/abs-policy-list/abs-policy[name='Allow-Web' or name='Allow-SMTP']"}) {
        SCOPED_TRACE(xpath);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, xpath));
        EXPECT_TRUE(has_error(0, "failed to convert xml string to C structure")) << messages();
    }
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy"), 4);
    EXPECT_EQ(count("/profile/policy-list/policy[name='Unhandled Internal Packet-00' or "
                    "name='Unhandled External Packet-00']"),
              2);
    // One at a time, each goes with what it owns.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='Allow-SMTP']"), 0) << messages();
    EXPECT_EQ(count("/profile/policy-list/policy[name='Allow-SMTP-00']"), 0);
    EXPECT_EQ(count("/profile/alias-list/alias[name='Allow-SMTP.1.from' or name='Allow-SMTP.1.to']"), 0);
}

// User groups go one by one: a delete of their whole list would empty the
// section every account's membership is kept in, and is refused.
TEST_F(AbsListDelete, TheUserGroupsAreNeverDeletedAsAWholeList) {
    open_sample();
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-user-group-list",
                          "<abs-user-group><name>support</name><member-list><member>dave</member></member-list>"
                          "</abs-user-group>",
                          -1),
              0)
        << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-user-group-list"));
    EXPECT_EQ(count("/profile/user-group-list/user-group[name='support']"), 1);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='support.1']"), 1);
}

// Each failed abstract delete shows the reasons of that call alone.
TEST_F(AbsListDelete, AFailedDeleteShowsOnlyItsOwnReasons) {
    open_sample();
    const char *const missing[] = {
        "/profile/abs-policy-list/abs-policy[name='none']",
        "/profile/abs-snat-list/abs-snat[name='none']",
        "/profile/abs-alias-list/abs-alias[name='none']",
    };
    EXPECT_EQ(mgmtapi_delete(0, missing[0]), -1);
    const int first = mgmtapi_getErrCnt(0);
    ASSERT_GT(first, 0);
    for (const char *xpath : missing) {
        SCOPED_TRACE(xpath);
        EXPECT_EQ(mgmtapi_delete(0, xpath), -1);
        const std::string own = messages();
        EXPECT_EQ(mgmtapi_delete(0, xpath), -1);
        EXPECT_EQ(messages(), own) << "a second failure repeats the first's reasons, no more";
    }
    EXPECT_EQ(mgmtapi_delete(0, missing[0]), -1);
    EXPECT_EQ(mgmtapi_getErrCnt(0), first);
}

}  // namespace

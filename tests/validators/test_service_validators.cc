// Objects other objects name: services, accounts, IPsec proposals,
// schedules and traffic-management actions cannot go while named; a
// schedule's periods and an action's bandwidths must hold together.
#include <string>
#include <vector>

#include "../core/abs_fixture.h"
#include "../core/markup_helpers.h"
#include "../core/stored_policy_markup.h"

namespace {

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A stored abstract policy running `service` on `schedule`, owning the
// concrete policy "<name>-00", with `extra` members (mobile VPN users).
std::string abs_policy(const std::string &name, const std::string &service, const std::string &schedule = "Always On",
                       const std::string &extra = "") {
    std::string policy = stored::policy(name, {"Any"}, {"Any"}, extra);
    policy = replaced(policy, "<service>HTTP</service>", el("service", service));
    return replaced(policy, "<schedule>Always On</schedule>", el("schedule", schedule));
}

std::string service(const std::string &name, const std::string &members = "") {
    return "<service>" + el("name", name) + (members.empty() ? "" : "<service-item>" + members + "</service-item>") +
           "</service>";
}
std::string group_member(const std::string &name) {
    return "<member><type>2</type>" + el("service-group-name", name) + "</member>";
}

std::string account(const std::string &id) {
    return "<account>" + el("id", id) +
           "<password>x</password><idle-timeout>0</idle-timeout><session-timeout>0</session-timeout>"
           "<role-list><role>admin</role></role-list></account>";
}
std::string auth_group(const std::string &name, const std::string &user, const std::string &domain = "Kelbryn-DB") {
    return "<auth-group>" + el("name", name) + "<auth-group-item><item><type>1</type>" + el("user-id", user) +
           el("auth-domain", domain) + "</item></auth-group-item></auth-group>";
}

std::string proposal(const std::string &name, int property = 0) {
    return "<ipsec-proposal>" + el("name", name) + el("property", std::to_string(property)) + "</ipsec-proposal>";
}

struct span {
    int from_hour, to_hour;
};
std::string schedule(const std::string &name, const std::vector<span> &periods = {{8, 12}}) {
    std::string out = "<schedule>" + el("name", name) + "<type>0</type><schedule><member><day-of-week>1</day-of-week><period>";
    for (const span &p : periods)
        out += "<member><on-flag>1</on-flag>" + el("from-hour", std::to_string(p.from_hour)) + "<from-min>0</from-min>" +
               el("to-hour", std::to_string(p.to_hour)) + "<to-min>0</to-min></member>";
    return out + "</period></member></schedule></schedule>";
}

// An action whose bandwidth block holds the given minimum and maximum
// (negative: left out).
std::string traffic(const std::string &name, long min = -1, long max = -1) {
    std::string conf = "<bandwidth-conf><type>1</type>";
    if (min >= 0) conf += el("min-bandwidth", std::to_string(min));
    if (max >= 0) conf += el("max-bandwidth", std::to_string(max));
    return "<traffic-mgmt>" + el("name", name) + conf + "</bandwidth-conf></traffic-mgmt>";
}

std::string concrete_policy(const std::string &name, const std::string &traffic_mgmt) {
    return "<policy>" + el("name", name) + el("forward-traffic-mgmt", traffic_mgmt) + "</policy>";
}

std::string in_use(const std::string &label, const std::string &name) {
    return label + " '" + name + "' is already in use.";
}

class NamedObjectsTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open("<service-list>" + service("Web") + service("Grouped") + service("Group", group_member("Grouped")) +
             service("Free") + "</service-list>" +
             "<account-list>" + account("alice") + account("bob") + account("carol") + account("dave") +
             account("erin") + account("frank") + account("loner") + "</account-list>" +
             "<auth-group-list>" + auth_group("alice", "alice") + auth_group("bob", "bob") +
             auth_group("carol", "carol") + auth_group("dave", "dave") + auth_group("erin", "erin") +
             auth_group("frank", "frank") + auth_group("SSLVPN-Users", "bob") +
             auth_group("IKEv2-Users", "loner") + auth_group("L2TP-Users", "frank", "Other-DB") + "</auth-group-list>" +
             "<user-group-list><user-group><name>staff</name><member-list><member>alice</member></member-list>"
             "</user-group></user-group-list>" +
             "<alias-list><alias><name>dave-alias</name><alias-member-list><alias-member><type>1</type>"
             "<user>dave</user><address>Any</address><interface>Any</interface></alias-member></alias-member-list>"
             "</alias></alias-list>" +
             "<ipsec-proposal-list>" + proposal("Builtin", 2) + proposal("a]b", 2) + proposal("Used") + proposal("Spare") +
             "</ipsec-proposal-list>" +
             "<ipsec-action-list><ipsec-action><name>tunnel</name><ipsec-proposal><member>Used</member>"
             "</ipsec-proposal></ipsec-action></ipsec-action-list>" +
             "<schedule-list>" + schedule("Office") + schedule("Night", {{20, 23}}) + "</schedule-list>" +
             "<traffic-mgmt-list>" + traffic("ByPolicy") + traffic("ByOrphan") + traffic("ByApp") +
             traffic("ByAppRule") + traffic("Idle") + "</traffic-mgmt-list>" +
             "<abs-policy-list>" +
             abs_policy("WebOut", "Web", "Office",
                        "<muvpn-users-list><muvpn-user><user>erin</user><auth-server>Kelbryn-DB</auth-server>"
                        "</muvpn-user><muvpn-user><user>frank</user><auth-server>Other-DB</auth-server></muvpn-user>"
                        "<muvpn-user><user>x</user><auth-server>Kelbryn-DB</auth-server></muvpn-user>"
                        "</muvpn-users-list>") +
             "</abs-policy-list>" +
             "<policy-list>" + concrete_policy("WebOut-00", "ByPolicy") + concrete_policy("orphan", "ByOrphan") +
             "</policy-list>" +
             "<app-action-list><app-action><name>apps</name><fallthrough-traffic-mgmt>ByApp</fallthrough-traffic-mgmt>"
             "</app-action><app-action><name>rules</name><allow-list><app><name>a</name>"
             "<traffic-mgmt>ByAppRule</traffic-mgmt></app></allow-list></app-action></app-action-list>");
    }
};

TEST_F(NamedObjectsTest, DeletesOfNamedObjects) {
    struct row {
        const char *what;
        std::string xpath;
        int catalogue;  // 0: accepted
        std::string text;
    };
    auto used_by = [](const std::string &id, const std::string &by) {
        return "Authorized user group " + id + " cannot be deleted because it is used by " + by;
    };
    const row rows[] = {
        {"a service in a group", "/profile/service-list/service[name='Grouped']", 102, in_use("Policy type", "Grouped")},
        {"a service a policy runs", "/profile/service-list/service[name='Web']", 102, in_use("Policy type", "Web")},
        {"a free service", "/profile/service-list/service[name='Free']", 0, ""},
        {"an account in a user group", "/profile/account-list/account[id='alice']", 102, in_use("Account", "alice")},
        {"an account of a reserved group", "/profile/account-list/account[id='bob']", 478,
         used_by("bob", "SSLVPN-Users")},
        {"an account of a policy's mobile users", "/profile/account-list/account[id='erin']", 478,
         used_by("erin", "WebOut")},
        {"an account another server's user shares a name with", "/profile/account-list/account[id='frank']", 0, ""},
        {"an account whose group an alias names", "/profile/account-list/account[id='dave']", 478,
         used_by("dave", "dave-alias")},
        {"a free account", "/profile/account-list/account[id='carol']", 0, ""},
        {"a predefined proposal", "/profile/ipsec-proposal-list/ipsec-proposal[name='Builtin']", 41, ""},
        {"a proposal a tunnel uses", "/profile/ipsec-proposal-list/ipsec-proposal[name='Used']", 102,
         in_use("IPSec proposal", "Used")},
        {"a free proposal", "/profile/ipsec-proposal-list/ipsec-proposal[name='Spare']", 0, ""},
        {"a schedule a policy runs on", "/profile/schedule-list/schedule[name='Office']", 102,
         in_use("Schedule", "Office")},
        {"a free schedule", "/profile/schedule-list/schedule[name='Night']", 0, ""},
        {"an action an abstract policy's policy runs", "/profile/traffic-mgmt-list/traffic-mgmt[name='ByPolicy']", 435,
         "Traffic management ByPolicy cannot be deleted because it is used by WebOut."},
        {"an action only a policy without owner runs", "/profile/traffic-mgmt-list/traffic-mgmt[name='ByOrphan']", 0,
         ""},
        {"an application action's fallthrough", "/profile/traffic-mgmt-list/traffic-mgmt[name='ByApp']", 435,
         "Traffic management ByApp cannot be deleted because it is used by apps."},
        {"an application's action", "/profile/traffic-mgmt-list/traffic-mgmt[name='ByAppRule']", 435,
         "Traffic management ByAppRule cannot be deleted because it is used by rules."},
        {"a free action", "/profile/traffic-mgmt-list/traffic-mgmt[name='Idle']", 0, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.catalogue == 0) {
            EXPECT_EQ(mgmtapi_delete(0, r.xpath.c_str()), 0) << messages();
            EXPECT_EQ(count(r.xpath), 0);
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, r.xpath.c_str()));
            EXPECT_TRUE(has_code(0, r.catalogue)) << messages();
            if (!r.text.empty()) {
                EXPECT_TRUE(has_error(0, r.text)) << messages();
            }
            EXPECT_EQ(count(r.xpath), 1);
        }
        mgmtapi_free_errs(0);
    }
}

TEST_F(NamedObjectsTest, PredefinedProposalAloneAndWithoutPredicate) {
    // Catalogue 41 stands alone: no class-8 text goes with it.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/ipsec-proposal-list/ipsec-proposal[name='Builtin']"));
    EXPECT_EQ(error_codes(0), std::vector<int>{41}) << messages();
    mgmtapi_free_errs(0);
    // A "]" inside a literal belongs to the name, not to the predicate.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/ipsec-proposal-list/ipsec-proposal[name='a]b']"));
    EXPECT_EQ(error_codes(0), std::vector<int>{41}) << messages();
    mgmtapi_free_errs(0);
    // Without a predicate the predefined test does not apply; the stored
    // proposals are then checked for use.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/ipsec-proposal-list/ipsec-proposal"));
    EXPECT_TRUE(has_error(0, in_use("IPSec proposal", "Used"))) << messages();
}

TEST_F(NamedObjectsTest, AccountWithoutAuthorizedGroupOrAsAWholeListIsRefusedWithAReason) {
    // Only the reserved IKEv2 group holds it.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/account-list/account[id='loner']"));
    EXPECT_TRUE(has_error(0, "account delete check: the account belongs to no authorized user group")) << messages();
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/account-list"));
    EXPECT_FALSE(messages().empty());
}

TEST_F(NamedObjectsTest, AbstractAccountDeleteIsCheckedLikeTheAccount) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-account-list/abs-account[id='bob']"));
    EXPECT_TRUE(has_error(0, "Authorized user group bob cannot be deleted because it is used by SSLVPN-Users"))
        << messages();
    mgmtapi_free_errs(0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-account-list/abs-account[id='carol']"), 0) << messages();
    EXPECT_EQ(count("/profile/account-list/account[id='carol']"), 0);
}

TEST_F(NamedObjectsTest, TrafficActionDeletesNeedOneStoredAction) {
    // Deleting nothing refuses here, unlike the other lists.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/traffic-mgmt-list/traffic-mgmt[name='None']"), -1);
    EXPECT_TRUE(has_error(0, "Traffic managment action doesn't exist.")) << messages();
    mgmtapi_free_errs(0);
    // Anything but one action does not read as one.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/traffic-mgmt-list/traffic-mgmt[name='Idle']/name"));
    EXPECT_TRUE(has_error(0, "traffic-mgmt-list: a delete must name one traffic management action")) << messages();
}

TEST_F(NamedObjectsTest, MissingObjectsAreNotedAndNotRefusedByTheirChecks) {
    struct {
        const char *xpath;
        const char *text;
    } rows[] = {
        {"/profile/service-list/service[name='None']", "Policy type doesn't exist."},
        {"/profile/account-list/account[id='None']", "Account doesn't exist."},
        {"/profile/ipsec-proposal-list/ipsec-proposal[name='None']", "IPSec proposal doesn't exist."},
        {"/profile/schedule-list/schedule[name='None']", "Schedule doesn't exist."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.xpath);
        // The delete itself then finds nothing to remove.
        EXPECT_EQ(mgmtapi_delete(0, r.xpath), -1);
        EXPECT_TRUE(has_error(0, r.text)) << messages();
        mgmtapi_free_errs(0);
    }
}

TEST_F(NamedObjectsTest, TrafficActionBandwidths) {
    const char *kLower = "The Maximum bandwidth setting cannot be lower than the Guaranteed bandwidth setting";
    struct {
        const char *what;
        std::string fragment;
        bool refused;
    } rows[] = {
        {"maximum below minimum", traffic("New", 100, 50), true},
        {"maximum of 0", traffic("New", 100, 0), false},
        {"minimum of 0", traffic("New", 0, 50), false},
        {"maximum equal to minimum", traffic("New", 100, 100), false},
        {"only a minimum", traffic("New", 100), false},
        {"no bandwidth block", "<traffic-mgmt><name>New</name></traffic-mgmt>", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.refused) {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/traffic-mgmt-list", r.fragment.c_str(), -1));
            // The catalogue message comes before the text.
            std::vector<int> codes = error_codes(0);
            ASSERT_FALSE(codes.empty()) << messages();
            EXPECT_EQ(codes.front(), 438) << messages();
            EXPECT_TRUE(has_error(0, kLower)) << messages();
            mgmtapi_free_errs(0);
            EXPECT_REFUSED_WITHOUT_TRACE(
                mgmtapi_update(0, "/profile/traffic-mgmt-list/traffic-mgmt[name='Idle']",
                               replaced(r.fragment, "<name>New</name>", "<name>Idle</name>").c_str()));
            EXPECT_TRUE(has_code(0, 438)) << messages();
        } else {
            // No platform capacity is given here, so no count limits the add.
            EXPECT_EQ(mgmtapi_add(0, "/profile/traffic-mgmt-list", r.fragment.c_str(), -1), 0) << messages();
            EXPECT_EQ(mgmtapi_delete(0, "/profile/traffic-mgmt-list/traffic-mgmt[name='New']"), 0) << messages();
        }
        mgmtapi_free_errs(0);
    }
}

TEST_F(NamedObjectsTest, SchedulePeriodsDecideAddsAndUpdates) {
    ASSERT_EQ(mgmtapi_add(0, "/profile/schedule-list", schedule("Lunch", {{12, 13}}).c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/schedule-list", schedule("Bad", {{8, 12}, {11, 13}}).c_str(), -1));
    EXPECT_TRUE(has_code(0, 24)) << messages();
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/schedule-list/schedule[name='Night']", schedule("Night", {{23, 20}}).c_str()));
    EXPECT_TRUE(has_code(0, 23)) << messages();
}

}  // namespace

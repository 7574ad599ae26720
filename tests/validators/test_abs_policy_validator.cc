// Abstract policies as the validator sees them: the built-in policy that
// stays, objects that must exist, mobile VPN users, tags, members and the
// settings the appliance cannot run together.
#include "abs_validator_fixture.h"

#include "../core/policy_lists.h"

namespace {

using absv::stored_alias;

const char *const kList = "/profile/abs-policy-list";

// The defaults describe a policy whose service and aliases are stored by kStored, so a case
// changes just the fields it is about and is refused for that reason alone. The from, to,
// settings_extra and extra fields hold ready XML, while the others are plain values that policy
// wraps in elements.
struct policy_parts {
    std::string name = "web";
    std::string firewall = "Allow";
    std::string from = "<abs-alias-member><alias-name>Any</alias-name></abs-alias-member>";
    std::string to = "<abs-alias-member><alias-name>Any</alias-name></abs-alias-member>";
    std::string schedule = "Any";
    std::string proxy;
    std::string dnat_all = "false";
    std::string settings_extra;  // optional settings
    std::string extra;           // optional elements of the policy
};

// Placement matters when adding a case: settings_extra lands at the end of the settings element,
// and extra follows after that element closes. Quota and logging for report therefore go in the
// first, and tag lists, the NAT name and mobile VPN users in the second.
std::string policy(const policy_parts &p) {
    return "<abs-policy>" + el("name", p.name) + "<service>p80</service><type>Firewall</type><enabled>true</enabled>" +
           el("firewall", p.firewall) + el("abs-from-alias-member-list", p.from) + el("abs-to-alias-member-list", p.to) +
           "<settings>" + el("proxy", p.proxy) +
           "<apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules><apply-dnat-global>true</apply-dnat-global>" +
           el("apply-dnat-all-traffic", p.dnat_all) +
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>" +
           el("schedule", p.schedule) +
           "<auto-block-enabled>false</auto-block-enabled><log-enabled>false</log-enabled>"
           "<snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>" +
           p.settings_extra + "</settings>" + p.extra + "</abs-policy>";
}

// This lets a row of a case table start from the defaults and change a few fields in place. The
// parameter is a plain function pointer, so a lambda passed here cannot capture; values from the
// test body have to be written inside the lambda.
policy_parts with(void (*change)(policy_parts &)) {
    policy_parts p;
    change(p);
    return p;
}

// The address argument replaces the whole address element, not its text, so a caller can put a
// domain or a wildcard address with its mask in its place. Such a member states its user directly
// instead of through an alias name.
std::string user_member(const std::string &user, const std::string &address = "<address>Any</address>") {
    return "<abs-alias-member>" + el("user", user) + address + "<interface>Any</interface></abs-alias-member>";
}

// The alias no-users holds an Any member and the name no-users-2, which points back to no-users.
// Following either one finds no user, and the walk has to stop at the repeat. An object that the
// default policy names must stay in this list, or the cases would meet a missing object before
// their own reason.
const std::string kStored =
    "<service-list>" + policy_lists::service("p80", policy_lists::tcp(80)) +
    policy_lists::service("QV-Auth", policy_lists::tcp(4100)) + "</service-list>" +
    "<proxy-action-list><proxy-action><proxy-name>HTTP-Client</proxy-name></proxy-action></proxy-action-list>" +
    // The built-in aliases the authentication policy names.
    "<alias-list>" + stored_alias("Any", {{"Any", "Any", "Any", ""}}) +
    stored_alias("Any-Trusted", {{"Any", "Any", "Any-Trusted", ""}}) +
    stored_alias("Any-Optional", {{"Any", "Any", "Any-Optional", ""}}) +
    stored_alias("Kelbryn", {{"Any", "Any", "Kelbryn", ""}}) +
    stored_alias("no-users", {{"Any", "Any", "Any", ""}, {"", "", "", "no-users-2"}}) +
    stored_alias("no-users-2", {{"", "", "", "no-users"}}) + "</alias-list><address-group-list/>"
    "<nat-list><nat><name>static</name><type>1</type></nat></nat-list>"
    // Auth groups: one without a property (the schema's 0), one of property 8.
    "<auth-group-list><auth-group><name>staff</name><auth-group-item><item><type>1</type><user-id>dave</user-id>"
    "<auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item></auth-group>"
    "<auth-group><name>hidden</name><property>8</property><auth-group-item><item><type>1</type>"
    "<user-id>carol</user-id><auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item></auth-group>"
    "</auth-group-list>";

// Of the names used in the tests, dave is in the staff group, which has no property, carol is just
// in hidden, which has property 8, and bob is in neither. That is why dave is accepted while carol
// and bob both lead to 317.
std::string muvpn_users(const char *user) {
    return std::string("<muvpn-users-list><muvpn-user><type>Auth User</type><user>") + user +
           "</user><auth-server>Kelbryn-DB</auth-server></muvpn-user></muvpn-users-list>";
}

class AbsPolicyValidator : public AbsValidatorTest {
protected:
    // The configuration is opened here, after the base class has set up, so the test bodies can
    // add policies straight away and must not rely on anything stored by another test.
    void SetUp() override {
        AbsValidatorTest::SetUp();
        open_network(net::physical("Trusted", 1), kStored);
    }
};

// The cases run in one open configuration and share the policy name web, so they count on a
// refused add leaving no policy behind for the next case to collide with.
TEST_F(AbsPolicyValidator, RefusesWhatThePolicyCannotRun) {
    struct {
        const char *label;
        policy_parts parts;
        // Both lists hold what must be present, and further errors do not fail a case. An empty
        // texts list means the catalogue number is checked alone.
        std::vector<int> catalogue;
        std::vector<std::string> texts;
    } cases[] = {
        {"a schedule that is not stored", with([](policy_parts &p) { p.schedule = "Nights"; }), {100},
         {"Schedule 'Nights' does not exist"}},
        {"an unknown mobile VPN user",
         with([](policy_parts &p) {
             p.extra = "<muvpn-users-list><muvpn-user><type>Auth User</type><user>bob</user>"
                       "<auth-server>Kelbryn-DB</auth-server></muvpn-user></muvpn-users-list>";
         }),
         {317},
         {}},
        {"a mobile VPN user of a property-8 group only", with([](policy_parts &p) { p.extra = muvpn_users("carol"); }),
         {317},
         {}},
        {"quota without a user in the source",
         with([](policy_parts &p) {
             // Two sources without a user are combined: the ring of aliases, and a direct member
             // whose user is Any. The expected 479 shows that Any does not count as a user for
             // quota.
             p.from = "<abs-alias-member><alias-name>no-users</alias-name></abs-alias-member>" + user_member("Any");
             p.settings_extra = "<quota-enabled>true</quota-enabled>";
         }),
         {479},
         {"There must be one user at least in the from field when quota is enabled."}},
        {"a source member twice", with([](policy_parts &p) { p.from += p.from; }), {71},
         {"The alias member Any already exists"}},
        {"a destination wildcard outside its mask",
         with([](policy_parts &p) {
             p.to = user_member("Any", "<wildcard-ip-addr>10.0.0.1</wildcard-ip-addr><wildcard-ip-mask>255.255.255.0"
                                       "</wildcard-ip-mask>");
         }),
         {557},
         {}},
        {"a tag twice", with([](policy_parts &p) { p.extra = "<tag-list><tag>red</tag><tag>red</tag></tag-list>"; }),
         {71},
         {"Duplicated red exists."}},
        {"a tag that is not stored", with([](policy_parts &p) { p.extra = "<tag-list><tag>blue</tag></tag-list>"; }),
         {100},
         {"Policy tag:blue does not exists"}},
        {"logging for report of a blocking proxy policy",
         with([](policy_parts &p) {
             // Two reasons apply at once, the named proxy and the firewall action Block. Both
             // numbers and both texts are expected, so a validator that stopped at the first
             // reason would fail this case.
             p.firewall = "Block";
             p.proxy = "HTTP-Client";
             p.settings_extra = "<log-for-report>1</log-for-report>";
         }),
         {535, 536},
         {"Logging for report cannot be enabled for proxy policy.",
          "Logging for report cannot be enabled because the firewall action is not allowed."}},
    };
    // A stored policy of that name uses the static NAT; one tag is stored.
    ASSERT_EQ(mgmtapi_add(0, "/profile/policy-tag-list", "<policy-tag><name>red</name></policy-tag>", -1), 0) << messages();
    // This policy is the target of the update at the end of the test. Its name differs from the
    // web of the cases, so they do not clash with it.
    policy_parts stored;
    stored.name = "stored";
    stored.extra = "<policy-nat>static</policy-nat>";
    ASSERT_EQ(mgmtapi_add_direct(0, kList, policy(stored).c_str(), -1), 0) << messages();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Some numbers are expected by more than one case, such as 71 for a repeated member and
        // for a repeated tag, so an error left from an earlier case could let a later one pass
        // wrongly.
        mgmtapi_free_errs(0);
        const std::string fragment = policy(c.parts);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, fragment.c_str(), -1));
        for (int number : c.catalogue) EXPECT_TRUE(recorded(number)) << number << messages();
        for (const std::string &text : c.texts) EXPECT_TRUE(has_error(0, text)) << messages();
    }
    // DNAT for all traffic is refused where the stored policy uses a static NAT.
    mgmtapi_free_errs(0);
    stored.settings_extra.clear();
    // The extra field still names the static NAT, so the update turns on DNAT for all traffic in a
    // policy that keeps its static action. The name must stay the same as the one in the update
    // path.
    stored.dnat_all = "true";
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/abs-policy-list/abs-policy[name='stored']", policy(stored).c_str()));
    EXPECT_TRUE(recorded(375)) << messages();
    EXPECT_TRUE(has_error(0, "You cannot enable dynamic NAT for all traffic in this policy because this policy uses a "
                             "static NAT action."))
        << messages();
}

// Both policies come from the same defaults and differ in name alone, so the refusal with 16
// depends on the name Any From Kelbryn and not on the policy's content.
TEST_F(AbsPolicyValidator, TheBuiltInPolicyStaysAndOthersGo) {
    for (const char *name : {"Any From Kelbryn", "other"}) {
        policy_parts p;
        p.name = name;
        ASSERT_EQ(mgmtapi_add_direct(0, kList, policy(p).c_str(), -1), 0) << messages();
    }
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='Any From Kelbryn']"));
    EXPECT_TRUE(recorded(16)) << messages();
    mgmtapi_free_errs(0);
    // A path that matches no policy must fail with -1 and leave a reason; it must not count as a
    // successful delete of nothing.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='missing']"), -1);
    EXPECT_FALSE(error_texts(0).empty());
    // The ordinary policy is deleted last, which also shows that the two failed deletes before it
    // leave the list usable.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='other']"), 0) << messages();
}

TEST_F(AbsPolicyValidator, AcceptsAPlainPolicyAndEndsOnARingOfAliases) {
    policy_parts p;
    // The alias ring gives no user, so the member for staff is what satisfies quota. It comes
    // second, which means the check has to get past the ring to find it.
    p.from = "<abs-alias-member><alias-name>no-users</alias-name></abs-alias-member>" + user_member("staff");
    p.schedule = "Always On";  // built in: not looked up
    p.settings_extra = "<quota-enabled>true</quota-enabled>";
    // The global dynamic NAT is no stored rule; a group without a property holds the user.
    p.extra = "<policy-nat>Dynamic-NAT</policy-nat>" + muvpn_users("dave");
    EXPECT_EQ(mgmtapi_add(0, kList, policy(p).c_str(), -1), 0) << messages();
    // These are the numbers that the refused cases expect for repeats, missing objects, quota and
    // wildcards. Checking them separately catches one that is recorded even though the add returns
    // 0.
    for (int refusal : {71, 100, 479, 557}) EXPECT_FALSE(recorded(refusal)) << messages();
}

// Domain members of both lists beyond the recommended number: a trace line,
// no refusal.
TEST_F(AbsPolicyValidator, DomainMembersBeyondTheRecommendedNumberAreTracedNotRefused) {
    // The object is a local of the test body, so it lives until the end and covers both the loop
    // and the final write.
    absv::fqdn_limit limit(2);
    // The counter and the prefix keep the domains distinct, for example s0.example.com and
    // s1.example.com in the source and d0.example.com in the destination, so no case trips over a
    // repeated member.
    auto domains = [](int n, const std::string &prefix) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += user_member("Any", el("domain", prefix + std::to_string(i) + ".example.com"));
        return out;
    };
    // The members of both lists are added up and compared strictly with the limit of 2: 2 + 1 = 3
    // is traced, 1 + 1 = 2 is not, and 0 + 3 = 3 is traced. The first row would stay silent if
    // each list were counted alone.
    struct {
        const char *label;
        int from, to;
        bool traced;
    } cases[] = {
        {"two in the source, one in the destination", 2, 1, true},
        {"one in each list", 1, 1, false},
        {"three in the destination", 0, 3, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        policy_parts p;
        p.name = std::string("fqdn-") + std::to_string(c.from) + "-" + std::to_string(c.to);
        // A count of zero keeps the default Any member, so the list is never empty and adds no
        // domain to the total.
        if (c.from > 0) p.from = domains(c.from, "s");
        if (c.to > 0) p.to = domains(c.to, "d");
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_validate(0, kList, policy(p).c_str()), 0) << messages();
        // The comparison works both ways, so a line that appears at exactly the limit also fails.
        // This needs the errors cleared before the validation, since the row before has left a
        // trace line.
        EXPECT_EQ(has_error(0, absv::kFqdnTrace), c.traced) << messages();
    }
    // A write of such a policy goes through, with the line.
    policy_parts p;
    // Three domains in the source and the default Any in the destination make 3, which is above
    // the limit of 2.
    p.from = domains(3, "w");
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_add(0, kList, policy(p).c_str(), -1), 0) << messages();
    EXPECT_TRUE(has_error(0, absv::kFqdnTrace)) << messages();
}

}  // namespace

// The built-in BOVPN allow policies: created with their first member,
// shared by later members through their concrete aliases, removed with the
// last member, one pair per flavour.
#include "mgmtapi/objects/vpn/bovpn_allow_policies.h"

#include "policy_fixture.h"

namespace {

using objects::bovpn_policy_add_member;
using objects::bovpn_policy_remove_member;

class BovpnAllowPolicies : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open(policy_fixture::configuration() + "<interface-list/>", policy_fixture::auto_order_off());
    }
    int add_both(const char *member, int property = 0, int kind = 0) {
        int in = bovpn_policy_add_member(0, 0, member, property, kind);
        return in != 0 ? in : bovpn_policy_add_member(0, 1, member, property, kind);
    }
    int remove_both(const char *member, int property = 0, int kind = 0) {
        int in = bovpn_policy_remove_member(0, 0, member, property, kind);
        return in != 0 ? in : bovpn_policy_remove_member(0, 1, member, property, kind);
    }
    std::string abs_policy(const std::string &name) {
        return get(("/profile/abs-policy-list/abs-policy[name='" + name + "']").c_str());
    }
    std::string alias_of(const std::string &policy, const char *side) {
        return get(("/profile/abs-policy-list/abs-policy[name='" + policy + "']/" + side + "/alias/text()").c_str());
    }
    int members(const std::string &alias) {
        return count("/profile/alias-list/alias[name='" + alias + "']/alias-member-list/alias-member");
    }
    int interface_members(const std::string &alias, const std::string &name) {
        return count("/profile/alias-list/alias[name='" + alias + "']/alias-member-list/alias-member[interface='" +
                     name + "']");
    }
};

TEST_F(BovpnAllowPolicies, FirstMemberCreatesBothPoliciesAndLaterOnesJoinTheirAliases) {
    ASSERT_EQ(add_both("tun1"), 0) << messages();
    const std::string in = "/profile/abs-policy-list/abs-policy[name='BOVPN-Allow.in']";
    const std::string out = "/profile/abs-policy-list/abs-policy[name='BOVPN-Allow.out']";
    const char *tunnel = "/alias-member-list/alias-member[type=1 and user='Any' and address='Any' and interface='tun1']";
    const char *any = "/alias-member-list/alias-member[type=2 and alias-name='Any']";
    auto alias = [&](const char *policy, const char *side) {
        return "/profile/alias-list/alias[name='" + alias_of(policy, side) + "']";
    };
    EXPECT_EQ(count(alias("BOVPN-Allow.in", "from-alias-list") + tunnel), 1);
    EXPECT_EQ(count(alias("BOVPN-Allow.in", "to-alias-list") + any), 1);
    EXPECT_EQ(count(alias("BOVPN-Allow.out", "to-alias-list") + tunnel), 1);
    EXPECT_EQ(count(alias("BOVPN-Allow.out", "from-alias-list") + any), 1);
    EXPECT_EQ(count(in + "[traffic-type=2 and property=0 and service='Any' and firewall='Allow']"), 1);
    EXPECT_EQ(count(in + "/settings[schedule='Always On' and apply-one-to-one-nat-rules='true']"), 1);
    std::string stored_in = abs_policy("BOVPN-Allow.in");
    EXPECT_EQ(count("/profile/policy-list/policy[name='BOVPN-Allow.in-00']"), 1);
    EXPECT_EQ(count("/profile/policy-list/policy[name='BOVPN-Allow.out-00']"), 1);

    ASSERT_EQ(add_both("tun2"), 0) << messages();
    std::string from = alias_of("BOVPN-Allow.in", "from-alias-list");
    std::string to = alias_of("BOVPN-Allow.out", "to-alias-list");
    EXPECT_EQ(members(from), 2);
    EXPECT_EQ(interface_members(from, "tun2"), 1);
    EXPECT_EQ(interface_members(to, "tun2"), 1);
    // The stored abstract policies keep their first member.
    EXPECT_EQ(abs_policy("BOVPN-Allow.in"), stored_in);
}

TEST_F(BovpnAllowPolicies, LastMemberTakesThePoliciesTheirEntriesAndAllFourAliases) {
    std::string initial = saved();
    ASSERT_EQ(add_both("tun1"), 0) << messages();
    ASSERT_EQ(add_both("tun2"), 0) << messages();
    std::string in_from = alias_of("BOVPN-Allow.in", "from-alias-list");
    std::string in_to = alias_of("BOVPN-Allow.in", "to-alias-list");
    std::string out_from = alias_of("BOVPN-Allow.out", "from-alias-list");
    std::string out_to = alias_of("BOVPN-Allow.out", "to-alias-list");

    ASSERT_EQ(remove_both("tun1"), 0) << messages();
    EXPECT_EQ(members(in_from), 1);
    EXPECT_EQ(interface_members(in_from, "tun2"), 1);
    EXPECT_EQ(interface_members(out_to, "tun2"), 1);

    // A member the aliases do not hold changes nothing.
    std::string before = saved();
    EXPECT_EQ(remove_both("tun9"), 0);
    EXPECT_EQ(saved(), before);

    ASSERT_EQ(remove_both("tun2"), 0) << messages();
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'BOVPN-Allow')]"), 0);
    EXPECT_EQ(count("/profile/policy-list/policy[starts-with(name, 'BOVPN-Allow')]"), 0);
    for (const std::string &alias : {in_from, in_to, out_from, out_to})
        EXPECT_EQ(count("/profile/alias-list/alias[name='" + alias + "']"), 0) << alias;
    EXPECT_EQ(saved(), initial) << "the policies left something behind";
    // Nothing to remove from is a success.
    EXPECT_EQ(remove_both("tun2"), 0);
}

TEST_F(BovpnAllowPolicies, FlavoursNeverShareMembers) {
    struct row {
        int property, kind;
        const char *member, *policy;
    } rows[] = {
        {0, 0, "tun", "BOVPN-Allow"},
        {128, 0, "managed", "BOVPN-Arventis-Allow"},
        {0, 3, "wg", "Wireguard-BOVPN-Allow"},
        {128, 3, "wg-managed", "Wireguard-BOVPN-Arventis-Allow"},
    };
    for (const row &r : rows) ASSERT_EQ(add_both(r.member, r.property, r.kind), 0) << r.policy << messages();
    for (const row &r : rows) {
        std::string from = alias_of(std::string(r.policy) + ".in", "from-alias-list");
        EXPECT_EQ(members(from), 1) << r.policy;
        EXPECT_EQ(interface_members(from, r.member), 1) << r.policy;
        EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='" + std::string(r.policy) +
                        ".out' and property=" + std::to_string(r.property) + "]"),
                  1)
            << r.policy;
    }
    ASSERT_EQ(remove_both("wg", 0, 3), 0) << messages();
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'Wireguard-BOVPN-Allow')]"), 0);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'Wireguard-BOVPN-Arventis')]"), 2);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'BOVPN-')]"), 4);
}

TEST_F(BovpnAllowPolicies, ClientAliasesAreAliasNameMembers) {
    ASSERT_EQ(count("/profile/alias-list/alias[name='client$btls']"), 0);
    ASSERT_EQ(add_both("Any-Trusted", 0, 2), 0) << messages();
    EXPECT_EQ(count("/profile/alias-list/alias[name='" + alias_of("BOVPN-Allow.in", "from-alias-list") +
                    "']/alias-member-list/alias-member[type=2 and alias-name='Any-Trusted']"),
              1);
    ASSERT_EQ(add_both("Any-Optional", 0, 2), 0) << messages();
    std::string from = alias_of("BOVPN-Allow.in", "from-alias-list");
    EXPECT_EQ(count("/profile/alias-list/alias[name='" + from +
                    "']/alias-member-list/alias-member[type=2 and alias-name='Any-Optional']"),
              1);
    ASSERT_EQ(remove_both("Any-Optional", 0, 2), 0) << messages();
    EXPECT_EQ(members(from), 1);
}

TEST_F(BovpnAllowPolicies, OtherDirectionsAreRefused) {
    EXPECT_EQ(bovpn_policy_add_member(0, 2, "tun1", 0, 0), -1);
    EXPECT_EQ(bovpn_policy_remove_member(0, 2, "tun1", 0, 0), -1);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'BOVPN-')]"), 0);
}

}  // namespace

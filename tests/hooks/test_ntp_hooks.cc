// Answering NTP queries needs an enabled policy of service NTP that leads to
// the appliance: an existing one is kept, a disabled one that leads only to
// the appliance is re-enabled, or "NTP Server" is added.
#include "../core/policy_fixture.h"
#include "../core/stored_policy_markup.h"
#include "network_fixture.h"

namespace {

const char *const kSection = "/profile/system-parameters/ntp-conf";
const char *const kNtpPolicies = "/profile/abs-policy-list/abs-policy[service='NTP']";

std::string ntp_conf(int enabled, int query = -1) {
    return "<ntp-conf>" + el("ntp-enabled", std::to_string(enabled)) +
           (query >= 0 ? el("ntp-query-enabled", std::to_string(query)) : std::string()) +
           // NTP switched on needs a server.
           (enabled ? "<ntp-server-list><ntp-server-ip>pool.example.net</ntp-server-ip></ntp-server-list>"
                    : "<ntp-server-list/>") +
           "</ntp-conf>";
}

// A policy of service NTP to the given aliases.
std::string ntp_policy(const std::string &name, const std::vector<const char *> &to, const char *enabled = "true",
                       const char *action = "Allow") {
    std::string members;
    for (const char *alias : to) members += policy_fixture::alias_ref(alias);
    std::string xml = policy_fixture::policy(name, policy_fixture::alias_ref("Any-Trusted"), members, {}, "", action,
                                             enabled);
    const std::string http = "<service>HTTP</service>";
    xml.replace(xml.find(http), http.size(), "<service>NTP</service>");
    return xml;
}

class NtpHookTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        reset();
    }
    void reset() {
        policy_fixture::lists l;
        l.services = "<service><name>NTP</name><idle-timeout>0</idle-timeout></service>"
                     "<service><name>HTTP</name><idle-timeout>0</idle-timeout></service>";
        l.aliases = stored::alias_of_aliases("KelOnly", {"Kelbryn"}) +
                    stored::alias_of_aliases("KelAndMore", {"Kelbryn", "Any-Trusted"});
        open(policy_fixture::configuration(l), ntp_conf(0));
    }
    void add_policy(const std::string &xml) {
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", xml.c_str(), -1), 0) << messages();
    }
    int switch_on(int query = 1) { return mgmtapi_update(0, kSection, ntp_conf(1, query).c_str()); }
    std::string policy_field(const char *name, const char *field) {
        return read(("/profile/abs-policy-list/abs-policy[name='" + std::string(name) + "']/" + field + "/text()")
                        .c_str());
    }
};

TEST_F(NtpHookTest, QueriesOnWithoutPolicyAddsNtpServer) {
    ASSERT_EQ(switch_on(), 0) << messages();
    ASSERT_EQ(count(kNtpPolicies), 1);
    EXPECT_EQ(policy_field("NTP Server", "enabled"), "true");
    EXPECT_EQ(policy_field("NTP Server", "firewall"), "Allow");
    EXPECT_EQ(policy_field("NTP Server", "property"), "0");
    std::string policy = read("/profile/abs-policy-list/abs-policy[name='NTP Server']");
    size_t optional = policy.find("Any-Optional"), trusted = policy.find("Any-Trusted");
    EXPECT_NE(optional, std::string::npos);
    EXPECT_LT(optional, trusted) << "the sources are Any-Optional then Any-Trusted";
    EXPECT_NE(policy.find("Kelbryn"), std::string::npos);

    ASSERT_EQ(switch_on(), 0) << messages();
    EXPECT_EQ(count(kNtpPolicies), 1) << "an enabled policy to the appliance is kept";
}

TEST_F(NtpHookTest, NothingWrittenUnlessBothSwitchesAreOn) {
    for (const std::string &conf : {ntp_conf(1), ntp_conf(1, 0)}) {
        ASSERT_EQ(mgmtapi_update(0, kSection, conf.c_str()), 0) << messages();
        EXPECT_EQ(count(kNtpPolicies), 0) << conf;
    }
    // Serving time with NTP off is refused before the hook runs.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, ntp_conf(0, 1).c_str()));
    EXPECT_EQ(count(kNtpPolicies), 0);
}

TEST_F(NtpHookTest, ExistingPoliciesDecideWhatIsWritten) {
    struct Case {
        const char *label;
        std::vector<std::string> policies;
        const char *reenabled;  // the policy switched on, or nullptr
        int ntp_policies;       // policies of service NTP afterwards
    } cases[] = {
        {"enabled to Any", {ntp_policy("P", {"Any"})}, nullptr, 1},
        {"enabled to an alias holding the appliance", {ntp_policy("P", {"KelAndMore"})}, nullptr, 1},
        {"disabled to an alias of the appliance alone", {ntp_policy("P", {"KelOnly"}, "false")}, "P", 1},
        {"disabled to the appliance", {ntp_policy("P", {"Kelbryn"}, "false")}, "P", 1},
        {"disabled with two destinations", {ntp_policy("P", {"Kelbryn", "Any-Trusted"}, "false")}, nullptr, 2},
        {"disabled to an alias of more than the appliance", {ntp_policy("P", {"KelAndMore"}, "false")}, nullptr, 2},
        {"a block policy is ignored", {ntp_policy("P", {"Kelbryn"}, "true", "Block")}, nullptr, 2},
        {"only the first disabled candidate", {ntp_policy("P", {"Kelbryn"}, "false"), ntp_policy("Q", {"Kelbryn"}, "false")},
         "P", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        for (const std::string &policy : c.policies) add_policy(policy);
        ASSERT_EQ(switch_on(), 0) << messages();
        EXPECT_EQ(count(kNtpPolicies), c.ntp_policies);
        if (c.reenabled != nullptr) {
            EXPECT_EQ(policy_field(c.reenabled, "enabled"), "true");
            EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='NTP Server']"), 0);
        }
    }
}

TEST_F(NtpHookTest, TakenNameGivesTheNewPolicyAUniqueName) {
    std::string other = policy_fixture::policy("NTP Server", policy_fixture::alias_ref("Any"),
                                                policy_fixture::alias_ref("Any"));
    add_policy(other);
    ASSERT_EQ(switch_on(), 0) << messages();
    ASSERT_EQ(count(kNtpPolicies), 1);
    EXPECT_EQ(read("/profile/abs-policy-list/abs-policy[service='NTP']/name/text()"), "NTP Server.1");
}

TEST_F(NtpHookTest, UndecodableSectionIsRefusedWithoutTrace) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, "<ntp-conf><ntp-enabled>x</ntp-enabled></ntp-conf>"));
}

}  // namespace

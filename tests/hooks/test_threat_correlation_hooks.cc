// Threat correlation: the account identifier is stored enciphered and read
// in clear, and the built-in response policy follows the section's switch.
#include "../core/cipher_fixture.h"
#include "../core/policy_fixture.h"

namespace {

const char *const kSection = "/profile/threat-correlation";
const char *const kPolicy = "/profile/abs-policy-list/abs-policy[name='Quorvane Hazard Zone Response']";

std::string section(const std::string &inner) { return "<threat-correlation>" + inner + "</threat-correlation>"; }
std::string on(const std::string &more = "") { return section("<enabled>1</enabled>" + more); }
std::string off() { return section("<enabled>0</enabled>"); }

class ThreatCorrelationTest : public AbsObjectTest {
protected:
    void open_with(const std::string &stored, const std::string &abs_policies = "") {
        policy_fixture::lists l;
        l.services = "<service><name>QV-HZR-Host-Sensor</name><idle-timeout>0</idle-timeout></service>";
        l.abs_policies = abs_policies;
        l.other = stored;
        open(policy_fixture::configuration(l));
    }
    std::string stored(const char *xpath) { return take(_mgmtapi_get_direct(0, xpath)); }
};

TEST_F(ThreatCorrelationTest, SwitchingOnAddsThePolicyOnceAndOffRemovesIt) {
    cipher_scope cipher;
    open_with("");
    ASSERT_EQ(mgmtapi_update(0, kSection, on().c_str()), 0) << messages();
    EXPECT_EQ(count(kPolicy), 1);
    EXPECT_EQ(stored("/profile/abs-policy-list/abs-policy[name='Quorvane Hazard Zone Response']/service/text()"),
              "QV-HZR-Host-Sensor");
    // The abstract form: the trusted networks to the ten regional endpoints.
    std::string policy = read(kPolicy);
    size_t domains = 0;
    for (size_t at = policy.find("<domain>"); at != std::string::npos; at = policy.find("<domain>", at + 1)) ++domains;
    EXPECT_EQ(domains, 10u) << policy;
    EXPECT_NE(policy.find("<alias-name>Any-Trusted</alias-name>"), std::string::npos) << policy;
    ASSERT_EQ(mgmtapi_update(0, kSection, on().c_str()), 0) << messages();
    EXPECT_EQ(count(kPolicy), 1) << "still on: nothing added";
    ASSERT_EQ(mgmtapi_update(0, kSection, off().c_str()), 0) << messages();
    EXPECT_EQ(count(kPolicy), 0);
    ASSERT_EQ(mgmtapi_update(0, kSection, off().c_str()), 0) << messages();
    EXPECT_EQ(count(kPolicy), 0);
    // No switch at all counts as off.
    ASSERT_EQ(mgmtapi_update(0, kSection, on().c_str()), 0) << messages();
    ASSERT_EQ(mgmtapi_update(0, kSection, section("").c_str()), 0) << messages();
    EXPECT_EQ(count(kPolicy), 0);
}

TEST_F(ThreatCorrelationTest, MissingSectionIsCreatedAndAddTakesTheSameRoad) {
    cipher_scope cipher;
    open_with("");
    ASSERT_EQ(mgmtapi_add(0, "/profile", on("<account-id>acct-7</account-id>").c_str(), -1), 0) << messages();
    EXPECT_EQ(count(kSection), 1);
    EXPECT_EQ(count(kPolicy), 1);
    EXPECT_EQ(stored("/profile/threat-correlation/account-id/text()"), enciphered("acct-7"));
}

TEST_F(ThreatCorrelationTest, AccountIdIsStoredEncipheredAndReadInClear) {
    cipher_scope cipher;
    open_with(off());
    ASSERT_EQ(mgmtapi_update(0, kSection, section("<enabled>0</enabled><account-id>acct-1</account-id>").c_str()),
              0)
        << messages();
    EXPECT_EQ(stored("/profile/threat-correlation/account-id/text()"), enciphered("acct-1"));
    EXPECT_NE(read(kSection).find("<account-id>acct-1</account-id>"), std::string::npos) << read(kSection);
    ASSERT_EQ(mgmtapi_update(0, kSection, section("<enabled>0</enabled><account-id></account-id>").c_str()), 0)
        << messages();
    EXPECT_EQ(count("/profile/threat-correlation/account-id[.='']"), 1) << "an empty one is stored as written";
}

TEST_F(ThreatCorrelationTest, AnExistingPolicyOfTheNameIsLeftAlone) {
    cipher_scope cipher;
    const std::string mine = "<abs-policy><name>Quorvane Hazard Zone Response</name><property>0</property>"
                             "<service>HTTP</service><type>Firewall</type><enabled>true</enabled>"
                             "<firewall>Allow</firewall><from-alias-list><alias>Any-Trusted</alias></from-alias-list>"
                             "<to-alias-list><alias>Any</alias></to-alias-list></abs-policy>";
    open_with(off(), mine);
    ASSERT_EQ(mgmtapi_update(0, kSection, on().c_str()), 0) << messages();
    EXPECT_EQ(stored("/profile/abs-policy-list/abs-policy[name='Quorvane Hazard Zone Response']/service/text()"),
              "HTTP");
}

TEST_F(ThreatCorrelationTest, FailuresLeaveNoTrace) {
    open_with(off());
    {
        cipher_scope cipher(failing_cipher);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, on("<account-id>acct</account-id>").c_str()));
    }
    cipher_scope cipher;
    // The secret never reaches the document past the cipher, even by a write of its own element.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/threat-correlation/account-id", "<account-id>acct</account-id>") < 0 ? -1 : 0);
    refuse_writes_into("abs-policy-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, on().c_str()));
    EXPECT_EQ(count(kPolicy), 0);
}

}  // namespace

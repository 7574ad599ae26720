// Endpoint security keeps its exception policy in step with its switch and
// global compliance enforcement with that switch; each mobile platform names
// an OS version at most once.
#include "../core/policy_fixture.h"
#include "mgmtapi/kit/handler_kit.h"
#include "network_fixture.h"

namespace hooks {
int endpoint_security_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);
}

namespace {

const char *const kSection = "/profile/endpoint-security";
const char *const kPolicy = "/profile/abs-policy-list/abs-policy[name='QV-Endpoint-Security-Exception']";
const char *const kDevices = "/profile/abs-alias-list/abs-alias[name='QV-Mobile-Security']";
const char *const kExceptions = "/profile/abs-alias-list/abs-alias[name='QV-Exception-List']";

std::string versions(const std::vector<std::string> &list) {
    std::string out = "<os-ver-list>";
    for (const std::string &v : list) out += el("os-ver", v);
    return out + "</os-ver-list>";
}

std::string section(int enabled, int global = -1, const std::vector<std::string> &android = {"4.4"},
                    const std::vector<std::string> &ios = {}) {
    return "<endpoint-security>" + el("enabled", std::to_string(enabled)) +
           (global >= 0 ? el("global-compliance-enforcement", std::to_string(global)) : std::string()) +
           "<agent-setting><android><keep-alive-interval>30</keep-alive-interval>"
           "<compliance-check-interval>14400</compliance-check-interval><sdk-update-interval>86400</sdk-update-interval>"
           "</android><ios><keep-alive-interval>3600</keep-alive-interval>"
           "<compliance-check-interval>3600</compliance-check-interval></ios></agent-setting>"
           "<compliance><android><compliance-check-enabled>1</compliance-check-enabled><rooted>1</rooted>" +
           versions(android) +
           "<app-threat><malware>1</malware><adware>0</adware><riskware>1</riskware></app-threat>"
           "<unknown-source-app>1</unknown-source-app><usb-debug>0</usb-debug></android>"
           "<ios><compliance-check-enabled>0</compliance-check-enabled><jail-broken>1</jail-broken>" +
           versions(ios) +
           "</ios></compliance>"
           "<endpoint-profile-list><endpoint-profile><name>Default</name><android><app-protection>"
           "<monitor-installation>1</monitor-installation><monitor-folder>0</monitor-folder></app-protection>"
           "<password-policy><enabled>1</enabled><min-length>8</min-length><complex-required>1</complex-required>"
           "<expiration-days>90</expiration-days><history-restriction>1</history-restriction>"
           "<max-failed-attempts>10</max-failed-attempts></password-policy></android><ios/></endpoint-profile>"
           "</endpoint-profile-list><device-authorization-agreement-list><device-authorization-agreement>"
           "<name>Terms</name><version>3</version><timestamp>2026-12-01</timestamp>"
           "<content>Use of this device is monitored.</content></device-authorization-agreement>"
           "</device-authorization-agreement-list></endpoint-security>";
}

std::string abs_alias(const char *name) {
    return std::string("<abs-alias><name>") + name +
           "</name><description>d</description><property>0</property><abs-alias-member-list><abs-alias-member><user>Any</user>"
           "<host-ip-addr>10.0.0.1</host-ip-addr><interface>Any</interface></abs-alias-member>"
           "</abs-alias-member-list></abs-alias>";
}

class EndpointSecurityTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        open(policy_fixture::configuration());
        for (const char *name : {"QV-Mobile-Security", "QV-Exception-List"})
            ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias(name).c_str(), -1), 0) << messages();
    }
    int write(const std::string &xml) { return mgmtapi_update(0, kSection, xml.c_str()); }
};

TEST_F(EndpointSecurityTest, SwitchingOnAddsThePolicyOnce) {
    ASSERT_EQ(write(section(1)), 0) << messages();
    ASSERT_EQ(count(kPolicy), 1);
    EXPECT_EQ(read((std::string(kPolicy) + "/property/text()").c_str()), "32");
    std::string policy = read(kPolicy);
    EXPECT_LT(policy.find("QV-Mobile-Security"), policy.find("QV-Exception-List"));
    EXPECT_EQ(read((std::string(kPolicy) + "/settings/log-enabled/text()").c_str()), "true");
    EXPECT_EQ(read((std::string(kPolicy) + "/settings/log-for-report/text()").c_str()), "1");

    std::string log = change_log();
    ASSERT_EQ(write(section(1)), 0) << messages();
    EXPECT_EQ(change_log().find("abs-policy", log.size()), std::string::npos) << "the second write adds nothing";
    EXPECT_EQ(count(kPolicy), 1);
}

TEST_F(EndpointSecurityTest, SwitchingOffRemovesThePolicyAndBothAliases) {
    ASSERT_EQ(write(section(1)), 0) << messages();
    ASSERT_EQ(write(section(0)), 0) << messages();
    EXPECT_EQ(count(kPolicy), 0);
    EXPECT_EQ(count(kDevices), 0);
    EXPECT_EQ(count(kExceptions), 0);
    std::string doc = saved();
    ASSERT_EQ(write(section(0)), 0) << messages();
    EXPECT_EQ(saved(), doc) << "switching off again changes nothing";
}

TEST_F(EndpointSecurityTest, GlobalEnforcementFollowsTheSwitch) {
    struct Case {
        int enabled, written;
        const char *stored;
    } cases[] = {{1, 0, "1"}, {1, -1, "1"}, {0, 1, "0"}, {0, -1, "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + "/" + std::to_string(c.written));
        ASSERT_EQ(write(section(c.enabled, c.written)), 0) << messages();
        EXPECT_EQ(read("/profile/endpoint-security/global-compliance-enforcement/text()"), c.stored);
    }
}

TEST_F(EndpointSecurityTest, RepeatedVersionOfOnePlatformIsRefused) {
    EXPECT_REFUSED_WITHOUT_TRACE(write(section(0, -1, {"9", "10", "9"})));
    EXPECT_NE(messages().find("Duplicate endpoint security 9 exists."), std::string::npos) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(write(section(0, -1, {"9"}, {"16", "16"})));
    EXPECT_EQ(write(section(0, -1, {"9", "10"}, {"9", "10"})), 0) << messages();
}

TEST_F(EndpointSecurityTest, DeleteIsNeverRefusedByTheValidator) {
    kit::set_operation(0, kit::OP_DELETE);
    EXPECT_EQ(hooks::endpoint_security_validate(0, kSection, "endpoint-security", nullptr, nullptr), 0);
    kit::set_operation(0, kit::OP_UPDATE);
    EXPECT_EQ(hooks::endpoint_security_validate(0, kSection, "endpoint-security", nullptr, nullptr), -1);
    kit::set_operation(0, kit::OP_NONE);
}

TEST_F(EndpointSecurityTest, RefusedSwitchOnLeavesNoPolicy) {
    EXPECT_REFUSED_WITHOUT_TRACE(write(section(1, -1, {"9", "9"})));
    EXPECT_EQ(count(kPolicy), 0);
}

TEST_F(EndpointSecurityTest, EnforcementWrittenInSchemaOrder) {
    ASSERT_EQ(write(section(1)), 0) << messages();
    EXPECT_EQ(count("/profile/endpoint-security/enabled/following-sibling::*[1][self::global-compliance-enforcement]"),
              1);
}

}  // namespace

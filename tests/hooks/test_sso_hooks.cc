// Single sign-on settings: the single sign-on read shows excluded addresses
// as exceptions; terminal services keep the group "Backend-Service"; RADIUS
// single sign-on keeps its group and two policies in step with its switch
// and accounting client, and stores its secret enciphered.
#include "../core/policy_fixture.h"
#include "network_fixture.h"

namespace {

const char *const kSystem = "/profile/system-parameters";
const char *const kRadius = "/profile/system-parameters/radius-sso";
const char *const kTerminal = "/profile/system-parameters/terminal-service";
const char *const kServicePolicy = "/profile/abs-policy-list/abs-policy[name='Allow RADIUS SSO Service']";
const char *const kUsersPolicy = "/profile/abs-policy-list/abs-policy[name='Allow RADIUS SSO Users']";
const char *const kRadiusGroup = "/profile/auth-group-list/auth-group[name='RADIUS-SSO-Users']";
const char *const kBackendGroup = "/profile/auth-group-list/auth-group[name='Backend-Service']";

std::string radius(int enabled, const std::string &client, const std::string &secret) {
    return "<radius-sso>" + el("enabled", std::to_string(enabled)) + el("accounting-client-ip", client) +
           el("secret", secret) + "<group-attr-type>25</group-attr-type></radius-sso>";
}

std::string terminal(int enabled) {
    return "<terminal-service>" + el("enabled", std::to_string(enabled)) +
           "<session-idle-timeout>600</session-idle-timeout></terminal-service>";
}

class SsoHookTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        reset();
    }
    void reset(const std::string &system = "") {
        policy_fixture::lists l;
        l.services = "<service><name>RADIUS-Acct-RFC</name><idle-timeout>0</idle-timeout></service>"
                     "<service><name>TCP-UDP</name><idle-timeout>0</idle-timeout></service>";
        open(policy_fixture::configuration(l), system);
    }
    std::string stored(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    int commands() { return std::stoi(value_in(change_log(), "count(/partial-update/command)")); }
    cipher_scope cipher_;
};

// Every road that switches RADIUS single sign-on on: the group and both
// policies appear once, the section once, its secret enciphered.
TEST_F(SsoHookTest, SwitchingOnBuildsTheGroupAndBothPoliciesOnEveryRoad) {
    struct {
        const char *road;
        std::string stored;
        bool add;
    } cases[] = {
        {"added whole at its parent", "", true},
        {"updated while missing", "", false},
        {"updated while off", radius(0, "10.1.1.9", enciphered("old")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        reset(c.stored);
        const std::string xml = radius(1, "10.1.1.5", "s3cret");
        ASSERT_EQ(c.add ? mgmtapi_add(0, kSystem, xml.c_str(), -1) : mgmtapi_update(0, kRadius, xml.c_str()), 0)
            << messages();
        EXPECT_EQ(count(kRadius), 1);
        EXPECT_EQ(stored(std::string(kRadius) + "/secret"), enciphered("s3cret"));
        EXPECT_EQ(value_in(read(kRadius), "/radius-sso/secret"), "s3cret");
        if (c.stored.empty() && !c.add) {
            EXPECT_EQ(value_in(change_log(), "count(/partial-update/command[1]/data/radius-sso[not(*)])"), "1")
                << "the empty section is created first";
        }

        const std::string service = read(kServicePolicy);
        EXPECT_EQ(value_in(service, "/abs-policy/service"), "RADIUS-Acct-RFC");
        EXPECT_EQ(value_in(service, "count(/abs-policy/abs-from-alias-member-list/abs-alias-member)"), "1");
        EXPECT_EQ(value_in(service, "/abs-policy/abs-from-alias-member-list/abs-alias-member/host-ip-addr"),
                  "10.1.1.5");
        EXPECT_EQ(value_in(service, "/abs-policy/abs-from-alias-member-list/abs-alias-member/user"), "Any");
        EXPECT_EQ(value_in(service, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "Kelbryn");
        const std::string users = read(kUsersPolicy);
        EXPECT_EQ(value_in(users, "/abs-policy/service"), "TCP-UDP");
        EXPECT_EQ(value_in(users, "/abs-policy/abs-from-alias-member-list/abs-alias-member/user"), "RADIUS-SSO-Users");
        EXPECT_EQ(value_in(users, "/abs-policy/abs-from-alias-member-list/abs-alias-member/address"), "Any");
        EXPECT_EQ(value_in(users, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "Any-External");
        EXPECT_EQ(count(std::string(kRadiusGroup) + "/auth-group-item/item[type=2][membership-id='RADIUS-SSO-Users']"),
                  1);
        mgmtapi_close(0);
    }
}

TEST_F(SsoHookTest, ResendingTheSwitchKeepsTheObjectsAndSwitchingOffRemovesThem) {
    ASSERT_EQ(mgmtapi_update(0, kRadius, radius(1, "10.1.1.5", "s3cret").c_str()), 0) << messages();
    const std::string service = read(kServicePolicy), users = read(kUsersPolicy);
    const int before = commands();
    ASSERT_EQ(mgmtapi_update(0, kRadius, radius(1, "10.1.1.5", "other").c_str()), 0) << messages();
    EXPECT_EQ(commands(), before + 1) << "only the section is written";
    EXPECT_EQ(read(kServicePolicy), service);
    EXPECT_EQ(read(kUsersPolicy), users);
    EXPECT_EQ(stored(std::string(kRadius) + "/secret"), enciphered("other"));

    ASSERT_EQ(mgmtapi_update(0, kRadius, radius(0, "10.1.1.5", "other").c_str()), 0) << messages();
    EXPECT_EQ(count(kServicePolicy), 0);
    EXPECT_EQ(count(kUsersPolicy), 0);
    EXPECT_EQ(count(kRadiusGroup), 0);
    EXPECT_EQ(count("/profile/policy-list/policy[starts-with(name, 'Allow RADIUS SSO')]"), 0);
}

// A new accounting client takes the place of every member of the old host
// in the service policy; other members and the users policy stay.
TEST_F(SsoHookTest, ANewAccountingClientReplacesEveryMemberOfTheOldHost) {
    ASSERT_EQ(mgmtapi_update(0, kRadius, radius(1, "10.1.1.5", "s3cret").c_str()), 0) << messages();
    std::string policy = read(kServicePolicy);
    const std::string from = "<abs-from-alias-member-list>";
    policy.insert(policy.find(from) + from.size(), policy_fixture::host("10.1.1.5", "Any", "Any-External") +
                                                       policy_fixture::host("10.9.9.9"));
    ASSERT_EQ(mgmtapi_update(0, kServicePolicy, policy.c_str()), 0) << messages();
    const std::string users = read(kUsersPolicy);

    ASSERT_EQ(mgmtapi_update(0, kRadius, radius(1, "10.1.1.6", "s3cret").c_str()), 0) << messages();
    const std::string moved = read(kServicePolicy);
    const std::string members = "/abs-policy/abs-from-alias-member-list/abs-alias-member";
    EXPECT_EQ(value_in(moved, "count(" + members + ")"), "2") << moved;
    EXPECT_EQ(value_in(moved, members + "[1]/host-ip-addr"), "10.9.9.9");
    EXPECT_EQ(value_in(moved, members + "[2]/host-ip-addr"), "10.1.1.6");
    EXPECT_EQ(read(kUsersPolicy), users);
}

// A failing step refuses the whole write: no section, policy or group made
// on the way stays, and no secret is named.
TEST_F(SsoHookTest, AFailingStepRefusesTheWholeWriteWithoutTrace) {
    struct {
        const char *what;
        std::string stored, xml;
        const char *refused_step, *message;
    } cases[] = {
        {"secret the cipher refuses", "", radius(1, "10.1.1.5", "refused-secret"), nullptr, "secret"},
        {"secret beyond its length", "", radius(1, "10.1.1.5", std::string(40, 'x') + "s3cret" + std::string(160, 'x')),
         nullptr, "secret"},
        {"no accounting client", "", radius(1, "", "s3cret"), nullptr, "accounting-client-ip"},
        {"policy refused", "", radius(1, "10.1.1.5", "s3cret"), "abs-policy-list", "refused for the test"},
        {"group refused", "", radius(1, "10.1.1.5", "s3cret"), "auth-group-list", "RADIUS-SSO-Users"},
        {"move refused", "on", radius(1, "10.1.1.6", "s3cret"), "abs-policy-list", "refused for the test"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (!c.stored.empty()) {
            ASSERT_EQ(mgmtapi_update(0, kRadius, radius(1, "10.1.1.5", "s3cret").c_str()), 0) << messages();
        }
        messages();
        mgmtapi_free_errs(0);
        if (c.refused_step) refuse_writes_into(c.refused_step);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kRadius, c.xml.c_str()));
        validator_table_override(nullptr);
        const std::string all = messages();
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
        EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
        EXPECT_EQ(all.find("refused-secret"), std::string::npos) << all;
        mgmtapi_close(0);
    }
}

TEST_F(SsoHookTest, AStoredSecretTheCipherCannotReadAnswersNothingAndIsNotShown) {
    reset(radius(1, "10.1.1.5", "+clear-stored"));
    EXPECT_EQ(read(kRadius), "<null>");
    const std::string all = messages();
    EXPECT_NE(all.find("Failed to decrypt the radius-sso secret"), std::string::npos) << all;
    EXPECT_EQ(all.find("+clear-stored"), std::string::npos) << all;
}

TEST_F(SsoHookTest, TerminalServicesKeepTheBackendGroupInStepWithTheirSwitch) {
    ASSERT_EQ(mgmtapi_update(0, kTerminal, terminal(1).c_str()), 0) << messages();
    EXPECT_EQ(count(std::string(kBackendGroup) + "/auth-group-item/item[type=1][user-id='Backend-Service']"), 1);
    const int before = commands();
    ASSERT_EQ(mgmtapi_update(0, kTerminal, terminal(1).c_str()), 0) << messages();
    // Given as stored, the section is kept as it is and logs nothing.
    EXPECT_EQ(commands(), before) << "the group is not written again";
    ASSERT_EQ(mgmtapi_update(0, kTerminal, terminal(0).c_str()), 0) << messages();
    EXPECT_EQ(count(kBackendGroup), 0);

    // The start-up form of the section, as a whole configuration written
    // back holds it, carries no switch: it reads as off.
    ASSERT_EQ(mgmtapi_update(0, kTerminal, terminal(1).c_str()), 0) << messages();
    setenv("SKIP_VALIDATION", "1", 1);
    const int stand_in =
        mgmtapi_update(0, kTerminal, "<terminal-service><enabled/><session-idle-timeout/></terminal-service>");
    unsetenv("SKIP_VALIDATION");
    ASSERT_EQ(stand_in, 0) << messages();
    EXPECT_EQ(count(kBackendGroup), 0);
    ASSERT_EQ(mgmtapi_update(0, kTerminal, terminal(0).c_str()), 0) << messages();

    refuse_writes_into("auth-group-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kTerminal, terminal(1).c_str()));
    EXPECT_NE(messages().find("Failed to add/remove default group for terminal-service"), std::string::npos);
}

TEST_F(SsoHookTest, TheSingleSignOnReadShowsExcludedAddressesAsExceptions) {
    const std::string section =
        "<single-sign-on><enabled>1</enabled><exclude-ip-list><exclude-ip>10.0.0.7</exclude-ip>"
        "<exclude-ip>10.0.0.8</exclude-ip></exclude-ip-list><sso-exception-list><sso-exception><ip-type>1</ip-type>"
        "<host-ip-addr>10.0.0.1</host-ip-addr><description>kept</description></sso-exception></sso-exception-list>"
        "</single-sign-on>";
    reset(section);
    const std::string answer = read("/profile/system-parameters/single-sign-on");
    const std::string exceptions = "/single-sign-on/sso-exception-list/sso-exception";
    EXPECT_EQ(value_in(answer, "count(" + exceptions + ")"), "3") << answer;
    EXPECT_EQ(value_in(answer, exceptions + "[1]/description"), "kept");
    EXPECT_EQ(value_in(answer, exceptions + "[2]/host-ip-addr"), "10.0.0.7");
    EXPECT_EQ(value_in(answer, exceptions + "[3]/host-ip-addr"), "10.0.0.8");
    EXPECT_EQ(value_in(answer, exceptions + "[3]/ip-type"), "1");
    EXPECT_EQ(value_in(answer, "count(/single-sign-on/exclude-ip-list)"), "0");
    EXPECT_EQ(count("/profile/system-parameters/single-sign-on/exclude-ip-list/exclude-ip"), 2)
        << "the stored section is not changed";

    reset();
    EXPECT_EQ(read("/profile/system-parameters/single-sign-on"), "<null>");
    EXPECT_NE(messages().find("config file can't find the node."), std::string::npos);
}

}  // namespace

// Abstract-policy reads through the C interface: the stored record answered
// in the caller's form in three shapes, the road on the tree and the road
// through the records giving the same text wherever both answer, and the
// member lists rebuilt from aliases, derived groups, auth groups and alarms.
#include "abs_fixture.h"
#include "mgmtapi/objects/policy/abs_policy_stored.h"
#include "stored_policy_markup.h"

namespace {

using stored::alias_of_aliases;
using stored::alias_of_tuple;
using stored::policy;
using stored::settings;

size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char *const kOne = "/profile/abs-policy-list/abs-policy[name='P']";
const char *const kRun = "/profile/abs-policy-list/abs-policy";
const char *const kList = "/profile/abs-policy-list";

class AbsPolicyReadTest : public AbsObjectTest {
protected:
    void open_with(const std::string &policies, const std::string &aliases, const std::string &more = "") {
        open("<abs-policy-list>" + policies + "</abs-policy-list><alias-list>" + aliases + "</alias-list>" + more);
    }
};

// Stored forms both roads answer; each must give the same text in every
// shape of the read.
struct same_answer_case {
    const char *what;
    std::string policies;
    std::string aliases;
};

TEST_F(AbsPolicyReadTest, BothRoadsGiveTheSameTextWhereBothAnswer) {
    const std::string two_aliases = alias_of_aliases("P.1.from", {"lan", "dmz"}) + alias_of_aliases("P.1.to", {"web"});
    const same_answer_case cases[] = {
        {"plain", policy("P", {"P.1.from"}, {"P.1.to"}), two_aliases},
        {"every optional member, texts with markup characters",
         "<abs-policy><name>P</name><common-name>cn</common-name><property>0</property><service>HTTP</service>"
         "<tls-setting>TLS_REQUIRED</tls-setting><description>a &amp; b &lt;c&gt; 'q' \"d\"</description>"
         "<type>Firewall</type><enabled>false</enabled><firewall>Reject</firewall>"
         "<reject-action>ICMP_HOST</reject-action><traffic-type>2</traffic-type>"
         "<from-alias-list><alias>P.1.from</alias></from-alias-list><to-alias-list><alias>P.1.to</alias>"
         "</to-alias-list><source-port-enabled>1</source-port-enabled><source-port-list><port>"
         "<single-port>80</single-port></port></source-port-list><policy-nat>nat1</policy-nat>" +
             settings("<traffic-mgmt>tm</traffic-mgmt><log-for-report>1</log-for-report>"
                      "<notification-type>Email</notification-type><launch-interval>900</launch-interval>"
                      "<repeat-count>10</repeat-count>") +
             "<policy-list><policy>P-00</policy></policy-list><app-action>apps</app-action>"
             "<tag-list><tag>t1</tag><tag>t2</tag></tag-list></abs-policy>",
         two_aliases},
        {"empty policy-nat, traffic-mgmt and connection alarm are left out, empty lists kept",
         policy("P", {"P.1.from"}, {"P.1.to"},
                "<source-port-list/><policy-nat></policy-nat><tag-list/>",
                settings("<traffic-mgmt></traffic-mgmt><connection-rate-alarm></connection-rate-alarm>")),
         two_aliases},
        {"a source-NAT alias is not a member; an empty destination list is left out",
         policy("P", {"P.1.from"}, {"P.1.to"}),
         alias_of_aliases("P.1.from", {"lan"}) + alias_of_aliases("P.1.to", {"P.1.snat"})},
        {"an alias without members gives no source list",
         policy("P", {"P.1.from"}, {"P.1.to"}), alias_of_aliases("P.1.from", {}) + alias_of_aliases("P.1.to", {"web"})},
        {"a placed policy names Any without an alias", policy("P", {"Any"}, {"Any"}, "", settings(), 8), ""},
        {"members stored out of schema order",
         "<abs-policy><settings><schedule>Always On</schedule><proxy></proxy>"
         "<apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules><apply-dnat-global>true</apply-dnat-global>"
         "<apply-dnat-all-traffic>false</apply-dnat-all-traffic><dnat-src-ip>0.0.0.0</dnat-src-ip>"
         "<qos-marking><priority-method>0</priority-method><marking-field>0</marking-field><marking-method>"
         "<marking-type>0</marking-type><dscp-value>0</dscp-value></marking-method></qos-marking>"
         "<auto-block-enabled>false</auto-block-enabled><log-enabled>true</log-enabled>"
         "<snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
         "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
         "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
         "</settings><to-alias-list><alias>P.1.to</alias></to-alias-list><firewall>Block</firewall>"
         "<enabled>true</enabled><type>Firewall</type><service>HTTP</service><name>P</name>"
         "<from-alias-list><alias>P.1.from</alias></from-alias-list></abs-policy>",
         two_aliases},
        {"several policies",
         policy("P", {"P.1.from"}, {"P.1.to"}) + policy("Q", {"P.1.to"}, {"P.1.from"}), two_aliases},
    };
    for (const same_answer_case &c : cases) {
        SCOPED_TRACE(c.what);
        open_with(c.policies, c.aliases);
        for (const char *xpath : {kOne, kRun, kList}) {
            SCOPED_TRACE(xpath);
            std::optional<std::string> fast = objects::abs_policy_read_fast(0, xpath);
            std::optional<std::string> full = objects::abs_policy_read_full(0, xpath);
            ASSERT_TRUE(fast.has_value());
            ASSERT_TRUE(full.has_value()) << messages();
            EXPECT_EQ(*fast, *full);
            EXPECT_EQ(read(xpath), *full);
        }
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyReadTest, TheTreeRoadLeavesAddressMembersAndAlarmsToTheRecords) {
    const struct {
        const char *what;
        std::string policies, aliases;
    } cases[] = {
        {"a connection alarm", policy("P", {"P.1.from"}, {"P.1.to"}, "", settings("<connection-rate-alarm>P.1</connection-rate-alarm>")),
         alias_of_aliases("P.1.from", {"lan"}) + alias_of_aliases("P.1.to", {"web"})},
        {"an address member", policy("P", {"P.1.from"}, {"P.1.to"}),
         alias_of_tuple("P.1.from", "Any", "Any") + alias_of_aliases("P.1.to", {"web"})},
        {"a missing alias", policy("P", {"P.1.from"}, {"P.1.to"}), alias_of_aliases("P.1.to", {"web"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_with(c.policies, c.aliases, stored::policy_alarms({"P.1"}));
        EXPECT_FALSE(objects::abs_policy_read_fast(0, kOne).has_value());
        EXPECT_TRUE(objects::abs_policy_read_full(0, kOne).has_value()) << messages();
        mgmtapi_close(0);
    }
}

// The records of the whole list are what the full road's text of it reads
// as, on either road of the policies; no list, no records.
TEST_F(AbsPolicyReadTest, TheListsRecordsAreWhatTheFullRoadsTextReadsAs) {
    const struct {
        const char *what;
        std::string policies, aliases;
    } cases[] = {
        {"aliases of aliases", policy("P", {"P.1.from"}, {"P.1.to"}) + policy("Q", {"P.1.to"}, {"P.1.from"}),
         alias_of_aliases("P.1.from", {"lan", "dmz"}) + alias_of_aliases("P.1.to", {"web"})},
        {"an address member and a connection alarm",
         policy("P", {"P.1.from"}, {"P.1.to"}, "", settings("<connection-rate-alarm>P.1</connection-rate-alarm>")),
         alias_of_tuple("P.1.from", "Any", "Any") + alias_of_aliases("P.1.to", {"web", "P.1.snat"})},
        {"a missing alias, a placed policy",
         policy("P", {"P.1.from"}, {"P.1.to"}) + policy("A", {"Any"}, {"Any"}, "", settings(), 8),
         alias_of_aliases("P.1.to", {"web"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_with(c.policies, c.aliases, stored::policy_alarms({"P.1"}));
        std::optional<std::string> full = objects::abs_policy_read_full(0, kList);
        ASSERT_TRUE(full.has_value()) << messages();
        {
            // Released before the close, which releases what records hold.
            kit::record<Abs_Policy_List_Type> stored(KIT_BINDING(abs_policy_list), "abs-policy-list");
            kit::record<Abs_Policy_List_Type> answer(KIT_BINDING(abs_policy_list), "abs-policy-list");
            ASSERT_EQ(objects::abs_policy_list_read_records(0, stored, answer), 0);
            EXPECT_EQ(answer.encode(), full);
        }
        mgmtapi_close(0);
    }
    open("<alias-list/>");
    kit::record<Abs_Policy_List_Type> stored(KIT_BINDING(abs_policy_list), "abs-policy-list");
    kit::record<Abs_Policy_List_Type> answer(KIT_BINDING(abs_policy_list), "abs-policy-list");
    EXPECT_EQ(objects::abs_policy_list_read_records(0, stored, answer), 1);
}

TEST_F(AbsPolicyReadTest, ReadsAnswerOneElementTheListOrTheRunOfElements) {
    open_with(policy("P", {"P.1.from"}, {"P.1.to"}) + policy("Q", {"P.1.from"}, {"P.1.to"}),
              alias_of_aliases("P.1.from", {"lan"}) + alias_of_aliases("P.1.to", {"web"}));
    std::string one = read(kOne);
    EXPECT_EQ(one.rfind("<abs-policy>", 0), 0u) << one;
    EXPECT_EQ(occurrences(one, "<abs-policy>"), 1u);
    std::string list = read(kList);
    EXPECT_EQ(list.rfind("<abs-policy-list>", 0), 0u) << list;
    EXPECT_EQ(occurrences(list, "<abs-policy>"), 2u);
    std::string run = read(kRun);
    EXPECT_EQ(run.find("abs-policy-list"), std::string::npos) << run;
    EXPECT_EQ(occurrences(run, "<abs-policy>"), 2u) << run;
    // The caller's form: members in place of alias names, no entry names.
    EXPECT_EQ(value_in(one, "/abs-policy/abs-from-alias-member-list/abs-alias-member/alias-name"), "lan");
    EXPECT_EQ(value_in(one, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "web");
    EXPECT_EQ(value_in(one, "count(/abs-policy/from-alias-list | /abs-policy/to-alias-list | /abs-policy/policy-list)"),
              "0");
    EXPECT_EQ(take(mgmtapi_get(0, "/profile/abs-policy-list/abs-policy[name='none']")), "<response>\n\n</response>\n");
    // A member of a policy has no abstract form: it is answered as stored.
    EXPECT_EQ(read("/profile/abs-policy-list/abs-policy[name='P']/firewall"), "<firewall>Allow</firewall>");
    EXPECT_EQ(messages(), "") << "no timing line without SHOW_ABS_POLICY_PERF";
}

TEST_F(AbsPolicyReadTest, TheRecordsRebuildAddressesUsersAndTheConnectionAlarm) {
    open_with(policy("P", {"P.1.from"}, {"P.1.to"}, "",
                     settings("<connection-rate-alarm>P.1</connection-rate-alarm>")),
              "<alias><name>P.1.from</name><property>16</property><alias-member-list>"
              "<alias-member><type>1</type><user>staff</user><address>P.1.from.1.pcy</address>"
              "<interface>Trusted</interface><device>d1</device></alias-member>"
              "<alias-member><type>1</type><user>Any</user><address>lan</address><interface>Any</interface></alias-member>"
              "<alias-member><type>1</type><user>Any</user><address>Any</address><interface>Any</interface></alias-member>"
              "</alias-member-list></alias>" +
                  alias_of_aliases("P.1.to", {"web", "P.1.snat"}),
              "<address-group-list>" + stored::host_group("P.1.from.1.pcy", "10.0.0.1") +
                  stored::host_group("lan", "192.168.1.1", 0) +
                  "</address-group-list><auth-group-list><auth-group><name>staff</name><auth-group-item><item>"
                  "<type>2</type><membership-id>staff-g</membership-id><auth-domain>RADIUS</auth-domain></item>"
                  "</auth-group-item></auth-group></auth-group-list>" +
                  stored::policy_alarms({"P.1"}));
    std::string one = read(kOne);
    const std::string from = "/abs-policy/abs-from-alias-member-list/abs-alias-member";
    EXPECT_EQ(value_in(one, from + "[1]/host-ip-addr"), "10.0.0.1") << one;
    EXPECT_EQ(value_in(one, from + "[1]/interface"), "Trusted");
    EXPECT_EQ(value_in(one, from + "[1]/device"), "d1");
    EXPECT_EQ(value_in(one, from + "[1]/abs-user/name"), "staff-g");
    EXPECT_EQ(value_in(one, from + "[1]/abs-user/type"), "2");
    EXPECT_EQ(value_in(one, from + "[1]/abs-user/auth-domain"), "RADIUS");
    EXPECT_EQ(value_in(one, from + "[2]/address"), "lan") << "a caller's group stays named";
    EXPECT_EQ(value_in(one, from + "[3]/address"), "Any");
    EXPECT_EQ(value_in(one, "count(" + from + "/abs-user)"), "1");
    EXPECT_EQ(value_in(one, "count(/abs-policy/abs-to-alias-member-list/abs-alias-member)"), "1");
    EXPECT_EQ(value_in(one, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "web");
    const std::string alarm = "/abs-policy/abs-connection-alarm";
    EXPECT_EQ(value_in(one, alarm + "/trap-enable"), "1");
    EXPECT_EQ(value_in(one, alarm + "/remote-enable"), "0");
    EXPECT_EQ(value_in(one, alarm + "/action-type"), "3");
    EXPECT_EQ(value_in(one, alarm + "/launch-interval"), "900");
    EXPECT_EQ(value_in(one, alarm + "/repeat-count"), "10");
    EXPECT_EQ(value_in(one, alarm + "/block-ip-enable"), "1");
    EXPECT_EQ(value_in(one, "count(/abs-policy/settings/connection-rate-alarm)"), "0");
}

// The switch is read once per process: each case runs in a fresh one.
TEST_F(AbsPolicyReadTest, TheTimingLineIsRecordedForTheFullRoadOnlyWhenAsked) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const struct {
        const char *value;
        bool line;
    } cases[] = {{"1", true}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(
            {
                setenv("SHOW_ABS_POLICY_PERF", c.value, 1);
                open_with(policy("P", {"P.1.from"}, {"P.1.to"}) + policy("Q", {"Q.1.from"}, {"P.1.to"}),
                          alias_of_aliases("P.1.from", {"lan"}) + alias_of_tuple("Q.1.from", "Any", "Any") +
                              alias_of_aliases("P.1.to", {"web"}));
                read(kOne);  // answered on the tree
                bool quiet = messages().empty();
                read("/profile/abs-policy-list/abs-policy[name='Q']");
                std::string line = messages();
                bool recorded =
                    line.rfind("PERF abs_policy_get_cb xpath=/profile/abs-policy-list/abs-policy[name='Q'] policies=1 "
                               "total_ms=",
                               0) == 0 &&
                    line.find("lookups_alias/addr/auth=2/0/0\n") != std::string::npos &&
                    error_codes(0) == std::vector<int>{0};
                // A long XPath is cut to 128 characters, its control characters escaped.
                const std::string lead = "/profile/abs-policy-list/abs-policy[name='Q' or name='\t";
                read((lead + std::string(150, 'x') + "']").c_str());
                std::string cut = messages();
                const std::string shown = "/profile/abs-policy-list/abs-policy[name='Q' or name='\\x09" +
                                          std::string(128 - (lead.size()), 'x') + "... policies=1";
                recorded = recorded && (cut.empty() || cut.find(shown) != std::string::npos);
                std::_Exit(quiet && (c.line ? recorded : line.empty()) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(AbsPolicyReadTest, MissingObjectsLeaveAPartialAnswer) {
    // The second source alias is missing and the alarm is gone: the members
    // read before it stay, the alarm is left out with its reason.
    open_with(policy("P", {"P.1.from", "gone", "P.1.to"}, {"P.1.to"}, "",
                     settings("<connection-rate-alarm>P.1</connection-rate-alarm>")),
              alias_of_aliases("P.1.from", {"lan"}) + alias_of_aliases("P.1.to", {"web"}));
    std::string one = read(kOne);
    EXPECT_EQ(value_in(one, "count(/abs-policy/abs-from-alias-member-list/abs-alias-member)"), "1") << one;
    EXPECT_EQ(value_in(one, "count(/abs-policy/abs-connection-alarm)"), "0");
    EXPECT_NE(messages().find("failed to convert alarm to abs-alarm"), std::string::npos);
}

}  // namespace

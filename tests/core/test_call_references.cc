// References at the end of a call: every name that an element the call
// wrote gives names a stored object, whichever road or handler wrote it, and
// nothing that stays names an object the call removed; a configuration that
// passes its whole validation passes it after every accepted call.
#include <functional>
#include <string>

#include "mgmtapi/services/reference_index.h"
#include "policy_fixture.h"

namespace {

using namespace policy_fixture;

std::string abs_alias(const std::string &name, const std::string &members) {
    return "<abs-alias><name>" + name + "</name><description>d</description><property>0</property>"
           "<abs-alias-member-list>" + members + "</abs-alias-member-list></abs-alias>";
}
std::string alias(const std::string &name, const std::string &named) {
    return "<alias><name>" + name + "</name><property>0</property><alias-member-list><alias-member><type>2</type>"
           "<alias-name>" + named + "</alias-name></alias-member></alias-member-list></alias>";
}
// A policy entry as the sample stores one.
std::string entry(const std::string &name, const std::string &service) {
    return "<policy><name>" + name + "</name><description>d</description><property>0</property><from-alias-list>"
           "<alias>Any-Trusted</alias></from-alias-list><to-alias-list><alias>Any-External</alias></to-alias-list>"
           "<service>" + service + "</service><firewall>1</firewall><proxy/><user-firewall>0</user-firewall>"
           "<qos-marking><marking-field>1</marking-field><marking-method><marking-type>0</marking-type>"
           "<dscp-value>0</dscp-value></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><policy-sticky-timer>0</policy-sticky-timer>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>0</log>"
           "<idle-timeout>0</idle-timeout><ips-monitor-enabled>0</ips-monitor-enabled><send-tcp-reset>1</send-tcp-reset>"
           "<policy-routing/><global-dnat>1</global-dnat><global-1to1-nat>1</global-1to1-nat></policy>";
}
const char *const kGhostAlias = "<alias><name>ghost</name><property>0</property><alias-member-list><alias-member>"
                                "<type>1</type><user>Any</user><address>Any</address><interface>Any</interface>"
                                "</alias-member></alias-member-list></alias>";

class CallReferencesTest : public AbsObjectTest {
protected:
    // The shipped sample, whole, with an abstract alias naming a stored one.
    void open_fixture() {
        ASSERT_EQ(start(sample_text()), 0);
        mgmtapi_free_errs(0);
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("kept", alias_ref("Any-Trusted")).c_str(), -1),
                  0)
            << messages();
        ASSERT_TRUE(whole_valid()) << messages();
    }
    // The whole configuration as read passes the whole validation.
    bool whole_valid() {
        const std::string whole = read("/profile");
        mgmtapi_free_errs(0);
        return mgmtapi_validate(0, "/profile", whole.c_str()) == 0;
    }
};

// A name that selects nothing is refused at the end of the call with the
// text of the row that gives the relation, whichever write gave it, and
// leaves the document as it was; with the object stored the same write is
// accepted and the configuration stays whole.
TEST_F(CallReferencesTest, ANameAnyWriteGivesNamesAStoredObject) {
    const struct {
        const char *label;
        std::function<int()> write;
        const char *refusal;
        const char *list, *object;  // what the name names, stored for the second try
    } rows[] = {
        {"an abstract alias's member, written by its handler",
         [] { return mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web", alias_ref("ghost")).c_str(), -1); },
         "Alias 'ghost' doesn't exist.", "/profile/alias-list", kGhostAlias},
        {"an abstract alias updated to name it",
         [] {
             return mgmtapi_update(0, "/profile/abs-alias-list/abs-alias[name='kept']",
                                   abs_alias("kept", alias_ref("ghost")).c_str());
         },
         "Alias 'ghost' doesn't exist.", "/profile/alias-list", kGhostAlias},
        {"an abstract policy's source",
         [] {
             return mgmtapi_add(0, "/profile/abs-policy-list", policy("P", alias_ref("ghost"), alias_ref("Any")).c_str(),
                                -1);
         },
         "Alias 'ghost' doesn't exist.", "/profile/alias-list", kGhostAlias},
        {"an abstract policy's destination",
         [] {
             return mgmtapi_add(0, "/profile/abs-policy-list",
                                policy("P", alias_ref("Any-Trusted"), alias_ref("ghost")).c_str(), -1);
         },
         "Alias 'ghost' doesn't exist.", "/profile/alias-list", kGhostAlias},
        {"a policy entry's service",
         [] { return mgmtapi_add(0, "/profile/policy-list", entry("E-00", "ghost").c_str(), -1); },
         "Service 'ghost' doesn't exist.", "/profile/service-list",
         "<service><name>ghost</name><idle-timeout>0</idle-timeout></service>"},
        {"a caller's own alias, refused by its row",
         [] { return mgmtapi_add(0, "/profile/alias-list", alias("db", "ghost").c_str(), -1); },
         "Alias 'ghost' does not exist", "/profile/alias-list", kGhostAlias},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        open_fixture();
        const std::string before = saved(), log = change_log();
        EXPECT_EQ(r.write(), -1);
        EXPECT_TRUE(has_error(0, r.refusal)) << messages();
        EXPECT_TRUE(has_code(0, 100));
        EXPECT_TRUE(saved() == before) << "the refused call changed the document";
        EXPECT_EQ(change_log(), log);
        ASSERT_EQ(mgmtapi_add(0, r.list, r.object, -1), 0) << messages();
        EXPECT_EQ(r.write(), 0) << messages();
        EXPECT_TRUE(whole_valid()) << messages();
        EXPECT_TRUE(reference_index_matches_fresh());
        mgmtapi_close(0);
    }
}

// The service "Any" is an object like another to the whole configuration's
// rows: while a policy entry names it, its delete is refused as in use, on
// the shipped sample (which stays whole) as on a small configuration.
TEST_F(CallReferencesTest, AStoredAnyServiceStaysWhileAPolicyNamesIt) {
    for (bool sample : {true, false}) {
        SCOPED_TRACE(sample ? "the shipped sample" : "the fixture");
        if (sample) {
            ASSERT_EQ(start(sample_text()), 0);
            mgmtapi_free_errs(0);
            ASSERT_TRUE(whole_valid()) << messages();
        } else {
            open(configuration(), auto_order_off());
        }
        const std::string before = saved();
        EXPECT_EQ(mgmtapi_delete(0, "/profile/service-list/service[name='Any']"), -1);
        EXPECT_TRUE(has_code(0, 102));
        const std::string reasons = messages();
        EXPECT_NE(reasons.find("Service 'Any' is already in use by policy '"), std::string::npos) << reasons;
        EXPECT_TRUE(saved() == before);
        if (sample) {
            EXPECT_TRUE(whole_valid()) << messages();
        }
        EXPECT_TRUE(reference_index_matches_fresh());
        mgmtapi_close(0);
    }
}

}  // namespace

// Alarm actions that objects derive from their names: written one at a
// time as items of their alarms, with names no two owners share, through
// the C interface.
#include <gtest/gtest.h>

#include "mgmtapi/kit/handler_kit.h"
#include "policy_fixture.h"
#include "proxy_fixture.h"

namespace {

// The path ends at the alarm item, so a test narrows it by appending a predicate: "[name='x']"
// picks by name, "[3]" by position. Used bare in a count, it gives the size of this one sub-list.
const std::string kPolicyAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/alarm-action";

// Builds an alarm that stands in the configuration before any call is made. Its launch interval of
// 900 differs from the 60 a test asks for later, so a value read back shows which alarm it came
// from.
std::string stored_alarm(const std::string &name, int action_type = 1) {
    return "<alarm-action>" + el("name", name) + "<enable>1</enable><trap-enable>0</trap-enable>"
           "<remote-enable>0</remote-enable><remote-action>" + el("action-type", std::to_string(action_type)) +
           "</remote-action><launch-interval>900</launch-interval><repeat-count>10</repeat-count></alarm-action>";
}

// ---- Abstract policies ----------------------------------------------------------------

class PolicyAlarmNames : public AbsObjectTest {
protected:
    void open_lists(const policy_fixture::lists &l = {}) { open(policy_fixture::configuration(l)); }
    // Turns snmp on for each policy, and the tests then expect an alarm derived from its name, as
    // "Old" gives "Old-py". `extra` carries further XML into the policy, such as a connection
    // alarm.
    int add(const std::string &name, const std::string &extra = "") {
        policy_fixture::settings s;
        s.snmp = "true";
        return mgmtapi_add(0, "/profile/abs-policy-list",
                           policy_fixture::policy(name, policy_fixture::alias_ref("Any-Trusted"),
                                                  policy_fixture::alias_ref("Any"), s, extra)
                               .c_str(),
                           -1);
    }
    // Reads the name from the stored policy entry, "<name>-00", instead of working it out here. A
    // policy whose first choice of name is taken gets one that the test cannot predict.
    std::string entry_alarm(const std::string &name) {
        return get(("/profile/policy-list/policy[name='" + name + "-00']/alarm/text()").c_str());
    }
    // 0 means the alarm is gone, 1 that it has a single item, 2 that a name was doubled. The name
    // is put between single quotes unescaped, so it must not hold one.
    int alarms_named(const std::string &name) { return count(kPolicyAlarms + "[name='" + name + "']"); }
};

TEST_F(PolicyAlarmNames, PoliciesSharingTheFirst44CharactersOwnDistinctAlarms) {
    open_lists();
    // The names run to 50 and 51 characters. Cut to 44 and given the 3 characters of "-py", both
    // would come to the same 47-character name.
    const std::string a = std::string(44, 'p') + "-first", b = std::string(44, 'p') + "-second";
    ASSERT_EQ(add(a), 0) << messages();
    ASSERT_EQ(add(b), 0) << messages();
    const std::string alarm_a = entry_alarm(a), alarm_b = entry_alarm(b);
    EXPECT_EQ(alarm_a, std::string(44, 'p') + "-py") << "the first keeps the cut name";
    EXPECT_NE(alarm_a, alarm_b);
    // Only the bound and the difference from the first are fixed; how the second name is made
    // distinct is left open.
    EXPECT_LE(alarm_b.size(), 47u);
    EXPECT_EQ(alarms_named(alarm_a), 1);
    EXPECT_EQ(alarms_named(alarm_b), 1);
    // An update of the second refreshes its own alarm, not the first's.
    ASSERT_EQ(mgmtapi_update(0, ("/profile/abs-policy-list/abs-policy[name='" + b + "']").c_str(),
                             policy_fixture::policy(b, policy_fixture::alias_ref("Any-Trusted"),
                                                    policy_fixture::alias_ref("Any"), [] {
                                                        policy_fixture::settings s;
                                                        s.snmp = "true";
                                                        // Notify is the one setting that differs from the
                                                        // add. It moves remote-enable from 0 to 1, which
                                                        // makes visible which of the two alarms the update
                                                        // wrote.
                                                        s.notify = "true";
                                                        return s;
                                                    }())
                                 .c_str()),
              0)
        << messages();
    EXPECT_EQ(get((kPolicyAlarms + "[name='" + alarm_a + "']/remote-enable/text()").c_str()), "0");
    // The name is read again because the update may have given the second policy's alarm another
    // one.
    EXPECT_EQ(get((kPolicyAlarms + "[name='" + entry_alarm(b) + "']/remote-enable/text()").c_str()), "1");
    // A third item here would mean that the update made a new alarm and left the old one behind.
    EXPECT_EQ(count(kPolicyAlarms), 2);
    // Deleting the first leaves the second's alarm.
    ASSERT_EQ(mgmtapi_delete(0, ("/profile/abs-policy-list/abs-policy[name='" + a + "']").c_str()), 0) << messages();
    EXPECT_EQ(alarms_named(alarm_a), 0);
    EXPECT_EQ(alarms_named(entry_alarm(b)), 1);
}

// The path selects "Old" while the body carries "New", so the alarm to remove has to be found from
// the stored policy, not from the incoming one.
TEST_F(PolicyAlarmNames, ARenamingUpdateTakesTheOldAlarmAway) {
    open_lists();
    ASSERT_EQ(add("Old"), 0) << messages();
    ASSERT_EQ(alarms_named("Old-py"), 1);
    policy_fixture::settings s;
    s.snmp = "true";
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-policy-list/abs-policy[name='Old']",
                             policy_fixture::policy("New", policy_fixture::alias_ref("Any-Trusted"),
                                                    policy_fixture::alias_ref("Any"), s)
                                 .c_str()),
              0)
        << messages();
    EXPECT_EQ(alarms_named("Old-py"), 0);
    EXPECT_EQ(alarms_named("New-py"), 1);
}

TEST_F(PolicyAlarmNames, AConnectionAlarmNameIsUniqueAmongEveryStoredAlarm) {
    policy_fixture::lists l;
    // "Cx.1" is taken by an alarm that no policy added here owns, so the numbering has to look at
    // the whole stored list and go on to "Cx.2".
    l.alarms = stored_alarm("Cx.1");
    open_lists(l);
    const std::string alarm = "<abs-connection-alarm><trap-enable>1</trap-enable><remote-enable>0</remote-enable>"
                              "<action-type>1</action-type><launch-interval>60</launch-interval>"
                              "<repeat-count>2</repeat-count></abs-connection-alarm>";
    ASSERT_EQ(add("Cx", alarm), 0) << messages();
    EXPECT_EQ(alarms_named("Cx.1"), 1) << "the stored one is not doubled";
    EXPECT_EQ(get("/profile/abs-policy-list/abs-policy[name='Cx']/settings/connection-rate-alarm/text()"), "Cx.2");
    // 60 is the requested interval; 900 would mean the stored alarm's values had been used.
    EXPECT_EQ(get((kPolicyAlarms + "[name='Cx.2']/launch-interval/text()").c_str()), "60");
}

TEST_F(PolicyAlarmNames, AnAddWritesItsAlarmAsOneItemAndLeavesTheOthersStanding) {
    policy_fixture::lists l;
    l.alarms = stored_alarm("a-py") + stored_alarm("b-py");
    open_lists(l);
    kit::selection before(kit::document(), kPolicyAlarms);
    ASSERT_EQ(before.size(), 2);
    // Node pointers are kept, not texts: a sub-list rewritten with equal content would read the
    // same. They are only compared later, never followed.
    xmlNodePtr first = before[0], second = before[1];
    ASSERT_EQ(add("W"), 0) << messages();
    kit::selection after(kit::document(), kPolicyAlarms);
    ASSERT_EQ(after.size(), 3);
    // The stored alarm actions are the very nodes they were: nothing of the
    // sub-list was written but the new item.
    EXPECT_EQ(after[0], first);
    EXPECT_EQ(after[1], second);
    // XPath positions start at 1, so [3] is the item after the two stored ones: the new alarm is
    // appended.
    EXPECT_EQ(get((kPolicyAlarms + "[3]/name/text()").c_str()), "W-py");
    // The change log holds the one item.
    char *log = _mgmtapi_get_change_log(0);
    // The text is copied before the log is freed. A null log becomes an empty string, which the
    // search for "W-py" below then reports.
    std::string text = log ? log : "";
    mgmtapi_free(log);
    // A log entry holding the whole sub-list would carry this stored name too.
    EXPECT_EQ(text.find("a-py"), std::string::npos) << text;
    EXPECT_NE(text.find("W-py"), std::string::npos) << text;
}

// ---- Proxy actions ----------------------------------------------------------------------

using namespace proxy_test;

class ProxyAlarmNames : public ProxyTest {
protected:
    // Joins the text of every alarm element at any depth below the action with "|", so one
    // comparison covers number, names and order. An action without alarms gives an empty string.
    std::string refs(const std::string &name) {
        std::string out;
        kit::selection nodes(kit::document(), "/profile/proxy-action-list/proxy-action[proxy-name='" + name + "']//alarm");
        for (int i = 0; i < nodes.size(); ++i) out += (out.empty() ? "" : "|") + svc_text(nodes[i]);
        return out;
    }
};

TEST_F(ProxyAlarmNames, ActionsSharingTheFirst44CharactersOwnDistinctAlarms) {
    open_proxies("", "", "");
    // Proxy names hold 47 characters: these differ in the 45th only.
    const std::string a = std::string(44, 'x') + "one", b = std::string(44, 'x') + "two";
    ASSERT_EQ(mgmtapi_add(0, kActions, action(a, 3, ftp(ftp_rule("scan"))).c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, kActions, action(b, 3, ftp(ftp_rule("scan"))).c_str(), -1), 0) << messages();
    // Alarms shared through the cut name would leave 3 here instead of 6.
    EXPECT_EQ(proxy_alarm_count(), 6) << "three alarms each";
    const std::string cut = std::string(44, 'x');
    EXPECT_EQ(refs(a), cut + "-px|" + cut + "-is|" + cut + "-av");
    const std::string refs_b = refs(b);
    // None of the second action's references may be 44 x's followed directly by a hyphen, which is
    // the form of all three names of the first.
    EXPECT_EQ(refs_b.find(cut + "-"), std::string::npos) << refs_b;
    for (const char *suffix : {"-px", "-is", "-av"}) EXPECT_EQ(alarms_named(cut + suffix), 1) << suffix;
    // The second's view reads its own alarms; deleting it takes only them.
    ASSERT_EQ(mgmtapi_delete(0, ("/profile/proxy-action-list/proxy-action[proxy-name='" + b + "']").c_str()), 0)
        << messages();
    EXPECT_EQ(proxy_alarm_count(), 3);
    for (const char *suffix : {"-px", "-is", "-av"}) EXPECT_EQ(alarms_named(cut + suffix), 1) << suffix;
}

TEST_F(ProxyAlarmNames, AnUpdateThatChangesTheTypeReplacesTheAlarmSet) {
    open_proxies("", "", "");
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Files", 3, ftp(ftp_rule("scan"))).c_str(), -1), 0) << messages();
    ASSERT_EQ(proxy_alarm_count(), 3);
    // FTP (px, is, av) to an outgoing proxy (px only).
    ASSERT_EQ(mgmtapi_update(0, "/profile/proxy-action-list/proxy-action[proxy-name='Files']",
                             action("Files", 9, outgoing()).c_str()),
              0)
        << messages();
    // The alarm name comes from the action's name, which the update keeps, so the px alarm has to
    // be there once under the same name, whether kept or made anew.
    EXPECT_EQ(alarms_named("Files-px"), 1);
    EXPECT_EQ(alarms_named("Files-is"), 0);
    EXPECT_EQ(alarms_named("Files-av"), 0);
    // And back: the scanning type's alarms are made again.
    ASSERT_EQ(mgmtapi_update(0, "/profile/proxy-action-list/proxy-action[proxy-name='Files']",
                             action("Files", 3, ftp(ftp_rule("scan"))).c_str()),
              0)
        << messages();
    // The total also guards the px alarm: adding all three again beside the one that stayed would
    // give 4.
    EXPECT_EQ(proxy_alarm_count(), 3);
    EXPECT_EQ(alarms_named("Files-av"), 1);
}

TEST_F(ProxyAlarmNames, AnAddLeavesTheStoredAlarmActionsAsTheyStood) {
    open_proxies("", "", alarm_action("Other-px") + alarm_action("Other-is"));
    kit::selection before(kit::document(), std::string(kProxyAlarms) + "/alarm-action");
    ASSERT_EQ(before.size(), 2);
    // Kept to compare identity after the add, since equal names alone would not show that the
    // stored items were left in place.
    xmlNodePtr first = before[0], second = before[1];
    ASSERT_EQ(mgmtapi_add(0, kActions, action("Files", 3, ftp(ftp_rule("scan"))).c_str(), -1), 0) << messages();
    kit::selection after(kit::document(), std::string(kProxyAlarms) + "/alarm-action");
    // Two stored alarms and the three of the new action; the checks below need the stored ones to
    // stay in front.
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(after[0], first);
    EXPECT_EQ(after[1], second);
}

}  // namespace

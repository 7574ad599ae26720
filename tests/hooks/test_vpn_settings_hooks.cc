// IPsec pass-through keeps the built-in policy "Quorvane IPSec" and the
// branch-office alarm "bovpn event": on adds whichever is missing, off
// removes both, and a failure anywhere leaves nothing behind.
#include "../core/policy_fixture.h"
#include "network_fixture.h"

namespace {

const char *const kSection = "/profile/system-parameters/vpn-global-setting";
const std::string kPolicy = "/profile/abs-policy-list/abs-policy[name='Quorvane IPSec']";
// The sub-list is picked by its type, 7, which is the type tunnel_sub_list writes. The two have to
// stay in step or the alarm checks would look in the wrong place.
const std::string kAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=7]/alarms";
const std::string kAlarm = kAlarms + "/alarm-action[name='bovpn event']";

// Only the pass-through switch varies. The other two fields stay 0, so what a test observes comes
// from that switch.
std::string setting(int pass_through) {
    return "<vpn-global-setting><ipsec-pass-through>" + std::to_string(pass_through) +
           "</ipsec-pass-through><auto-start-tunnel>0</auto-start-tunnel><tos-tunnel-flag>0</tos-tunnel-flag>"
           "</vpn-global-setting>";
}

// These values differ on purpose from those of an added alarm: enable is 0 against 1, the interval
// 60 against 900 and the repeat count 1 against 10. A rewrite of the stored alarm would therefore
// show.
std::string stored_alarm() {
    return "<alarm-action><name>bovpn event</name><enable>0</enable><trap-enable>0</trap-enable>"
           "<remote-enable>0</remote-enable><remote-action><action-type>1</action-type></remote-action>"
           "<launch-interval>60</launch-interval><repeat-count>1</repeat-count></alarm-action>";
}

// `tunnel_sub_list`: the stored sub-list of tunnel alarms, or "" for none.
std::string configuration(const std::string &tunnel_sub_list) {
    policy_fixture::lists l;
    // The policy that switching on adds refers to this service by name, so the configuration has
    // to define it.
    l.services = "<service><name>IPSec</name><idle-timeout>0</idle-timeout></service>";
    std::string xml = policy_fixture::configuration(l);
    // The sub-list goes in just before the closing tag, as the last child. The fixture's text must
    // contain that tag, since inserting at npos throws std::out_of_range.
    xml.insert(xml.find("</alarm-action-list>"), tunnel_sub_list);
    return xml;
}

// The default gives an empty alarms element, while passing "" leaves the element out altogether.
std::string tunnel_sub_list(const std::string &alarms = "<alarms/>") {
    return "<alarm-action-sub-list><alarm-action-type>7</alarm-action-type>" + alarms + "</alarm-action-sub-list>";
}

class VpnSettingsHooks : public NetworkHookTest {
protected:
    // Pass-through starts at 0 unless told otherwise, so a following switch_to(1) is a real
    // change.
    void open_vpn(const std::string &body, int pass_through = 0) { open(body, setting(pass_through)); }
    // The result code is returned unchecked, which lets the same helper serve the refusal test.
    int switch_to(int on) { return mgmtapi_update(0, kSection, setting(on).c_str()); }
    std::string field(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
};

TEST_F(VpnSettingsHooks, SwitchingOnAddsThePolicyAndTheAlarmByEveryRoad) {
    struct {
        const char *road;
        bool unvalidated;
        const char *xpath;
        std::string fragment;
        bool section_stored;
    } cases[] = {
        {"the section at its XPath", false, kSection, setting(1), true},
        {"the switch on its own", true, "/profile/system-parameters/vpn-global-setting/ipsec-pass-through",
         "<ipsec-pass-through>1</ipsec-pass-through>", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        open_vpn(configuration(tunnel_sub_list()));
        // Validation is skipped only for the road that writes the bare switch.
        if (c.unvalidated) setenv("SKIP_VALIDATION", "1", 1);
        const int rc = mgmtapi_update(0, c.xpath, c.fragment.c_str());
        // The variable belongs to the whole process, so it is removed before the assertion. A
        // failed ASSERT leaves the test at once and would carry the setting into later tests.
        unsetenv("SKIP_VALIDATION");
        ASSERT_EQ(rc, 0) << messages();
        EXPECT_EQ(field(std::string(kSection) + "/ipsec-pass-through"), "1") << "the fragment is stored as given";

        const std::string policy = read(kPolicy.c_str());
        EXPECT_EQ(value_in(policy, "/abs-policy/service"), "IPSec") << policy;
        EXPECT_EQ(value_in(policy, "/abs-policy/firewall"), "Allow");
        EXPECT_EQ(value_in(policy, "/abs-policy/enabled"), "true");
        EXPECT_EQ(value_in(policy, "/abs-policy/traffic-type"), "3");
        EXPECT_EQ(value_in(policy, "/abs-policy/property"), "0");
        // The exact count rules out a third source beside the two named below.
        EXPECT_EQ(value_in(policy, "count(/abs-policy/abs-from-alias-member-list/*)"), "2");
        EXPECT_EQ(value_in(policy, "/abs-policy/abs-from-alias-member-list/*[1]/alias-name"), "Any-Trusted");
        EXPECT_EQ(value_in(policy, "/abs-policy/abs-from-alias-member-list/*[2]/alias-name"), "Any-Optional");
        EXPECT_EQ(value_in(policy, "/abs-policy/abs-to-alias-member-list/*/alias-name"), "Any");
        EXPECT_EQ(value_in(policy, "/abs-policy/settings/schedule"), "Always On");

        EXPECT_EQ(count(kAlarm), 1);
        EXPECT_EQ(field(kAlarm + "/enable"), "1");
        EXPECT_EQ(field(kAlarm + "/severity"), "1");
        EXPECT_EQ(field(kAlarm + "/event-type"), "3");
        EXPECT_EQ(field(kAlarm + "/launch-interval"), "900");
        EXPECT_EQ(field(kAlarm + "/repeat-count"), "10");
        EXPECT_EQ(field(kAlarm + "/remote-action/action-type"), "1");
        // The predicate matches only an email-addr that exists and is empty, so a missing element
        // fails here.
        EXPECT_EQ(count(kAlarm + "/email-addr[.='']"), 1);
        mgmtapi_close(0);
    }
}

TEST_F(VpnSettingsHooks, SwitchingOnAddsOnlyWhatIsMissingAndNeverRewrites) {
    // The alarm is already stored and the policy is not, so only the policy has to be added.
    open_vpn(configuration(tunnel_sub_list("<alarms>" + stored_alarm() + "</alarms>")));
    ASSERT_EQ(switch_to(1), 0) << messages();
    EXPECT_EQ(count(kAlarm), 1);
    EXPECT_EQ(field(kAlarm + "/launch-interval"), "60") << "the stored alarm is kept as it is";
    EXPECT_EQ(count(kPolicy), 1);

    const std::string before = saved();
    // With both parts now in place, the same request must leave the saved document identical.
    ASSERT_EQ(switch_to(1), 0) << messages();
    EXPECT_EQ(saved(), before) << "nothing is written again";
}

TEST_F(VpnSettingsHooks, SwitchingOffRemovesBothAndWritesNothingWhenNeitherIsThere) {
    open_vpn(configuration(tunnel_sub_list()));
    ASSERT_EQ(switch_to(1), 0) << messages();
    // This proves the policy was there, so the zero counts after switching off mean a removal.
    ASSERT_EQ(count(kPolicy), 1);
    ASSERT_EQ(switch_to(0), 0) << messages();
    EXPECT_EQ(count(kPolicy), 0);
    // The name has to be absent from policy-list as well as from abs-policy-list.
    EXPECT_EQ(count("/profile/policy-list/policy[name='Quorvane IPSec']"), 0);
    EXPECT_EQ(count(kAlarm), 0);

    const std::string document = saved();
    // The switch is already off and both parts are gone, so this call has nothing to remove and
    // must still succeed.
    ASSERT_EQ(switch_to(0), 0) << messages();
    EXPECT_EQ(saved(), document);
}

// A sub-list of tunnel alarms stored without an `alarms` element gets one.
TEST_F(VpnSettingsHooks, ASubListWithoutAlarmsGetsOneForTheAlarm) {
    // The sub-list of type 7 exists here but has no alarms child, unlike the default, which has an
    // empty one.
    open_vpn(configuration(tunnel_sub_list("")));
    ASSERT_EQ(switch_to(1), 0) << messages();
    EXPECT_EQ(count(kAlarms), 1);
    EXPECT_EQ(count(kAlarm), 1);
}

TEST_F(VpnSettingsHooks, AFailingStepLeavesNothingBehind) {
    struct {
        const char *what;
        std::string body;
        // A null refused_step means that the configuration itself makes the step fail. Otherwise
        // it names the list whose writes are refused.
        const char *refused_step, *said;
    } cases[] = {
        {"no sub-list of tunnel alarms", configuration(""), nullptr, "Failed to get alarm-action-sub-list."},
        {"a policy the add refuses", configuration(tunnel_sub_list()), "abs-policy-list",
         "failed to add Quorvane IPSec abs-policy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_vpn(c.body);
        if (c.refused_step) refuse_writes_into(c.refused_step);
        // Earlier errors are dropped, so the text examined below comes from the refused call.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(switch_to(1));
        const std::string said = messages();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // Both cases must end in this general message as well as giving their own cause, whichever
        // step failed.
        EXPECT_NE(said.find("Failed to add Quorvane IPSec policy."), std::string::npos) << said;
        EXPECT_EQ(count(kAlarm), 0) << "the alarm does not stay";
        // The override is cleared before the next case opens, so a refusal arranged for one case
        // cannot reach another.
        validator_table_override(nullptr);
        mgmtapi_close(0);
    }
}

}  // namespace

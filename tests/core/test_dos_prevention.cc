// DoS prevention through the C interface: one abstract view read from and
// written to the DoS items, the global switches, the two unhandled-packet
// policies, the DoS alarm actions and the interfaces' anti-spoofing.
#include "abs_fixture.h"
#include "markup_helpers.h"

namespace {

// The abstract view's path. The configurations built here never store an element of this name; its
// content comes from the other places and goes back to them.
const char *const kRow = "/profile/system-parameters/abs-dos-prevention";

// Item 1 is enabled and has a threshold, while item 4 is disabled and has none. Stored items use
// 100 and the view uses 250, so a completed write is visible.
std::string items(int threshold = 100) {
    return "<dos-prevention><dos-item><dos-type>1</dos-type><dos-enable>1</dos-enable><dos-threshold>" +
           std::to_string(threshold) + "</dos-threshold></dos-item><dos-item><dos-type>4</dos-type><dos-enable>0" +
           "</dos-enable></dos-item></dos-prevention>";
}

const char *const kDuration = "<auto-blocked-duration>900</auto-blocked-duration>";
// The optional elements go in through extra. Passing "" leaves out the blocking duration, and a
// caller that passes its own extra also replaces the default duration. Spoof blocking is stored as
// 0 by default, the opposite of what the default view writes.
std::string global(const std::string &extra = kDuration, const char *block_spoof = "0") {
    return "<misc-global-setting><syn-checking-enable>1</syn-checking-enable><qos-enable>0</qos-enable>"
           "<log-in-out-broadcast>1</log-in-out-broadcast>" +
           el("block-spoof-enabled", block_spoof) + extra + "</misc-global-setting>";
}

// Only the name, the firewall action and auto-block vary. Auto-block is stored as the words true
// and false here, while the abstract view carries 1 and 0.
std::string policy(const std::string &name, const char *firewall, const char *auto_block) {
    return "<abs-policy>" + el("name", name) +
           "<property>32</property><service>Any</service><type>Firewall</type><enabled>true</enabled>" +
           el("firewall", firewall) +
           "<settings><proxy/><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>1</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule>" +
           el("auto-block-enabled", auto_block) +
           "<log-enabled>true</log-enabled><snmp-enabled>false</snmp-enabled>"
           "<notification-enabled>false</notification-enabled><ips-monitor-enabled>false</ips-monitor-enabled>"
           "<idle-timeout>0</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<policy-sticky-timer>0</policy-sticky-timer></settings></abs-policy>";
}
// Added through the public add, so that each has its concrete objects.
const std::vector<std::string> kPolicies = {policy("Unhandled External Packet", "Reject", "true"),
                                            policy("Unhandled Internal Packet", "Reject", "false")};
// The lists an abstract policy writes into.
const char *const kPolicyLists = "<policy-list/><alias-list/><address-group-list/><nat-list/><abs-policy-list/>";

// The stored form of an alarm, with the action type nested in remote-action. The abstract form in
// abs_alarm is flat and has other values for the remote fields, interval and repeat count, so a
// copied field can be told from an untouched one.
std::string alarm_action(const std::string &name, const std::string &extra = "") {
    return "<alarm-action>" + el("name", name) +
           "<property>0</property><enable>1</enable><trap-enable>0</trap-enable>" + extra +
           "<remote-enable>0</remote-enable><remote-action><action-type>1</action-type></remote-action>"
           "<launch-interval>900</launch-interval><repeat-count>10</repeat-count></alarm-action>";
}
// Sub-list 2, then sub-list 4 unless its alarms are "".
std::string alarms(const std::string &dos_alarms, const std::string &policy_alarms = "<alarms/>") {
    return "<alarm-action-list><alarm-action-sub-list><alarm-action-type>2</alarm-action-type>" + dos_alarms +
           "</alarm-action-sub-list>" +
           (policy_alarms.empty() ? ""
                                  : "<alarm-action-sub-list><alarm-action-type>4</alarm-action-type>" + policy_alarms +
                                        "</alarm-action-sub-list>") +
           "</alarm-action-list>";
}
// The three actions cover each state of block-ip-enable: 1 on SYN-Flood, absent on UDP-Flood and 0
// on ICMP-Flood. The tests need absent and 0 to stay distinct, because reading and writing treat
// them differently.
const std::string kDosAlarms = "<alarms>" + alarm_action("SYN-Flood", "<block-ip-enable>1</block-ip-enable>") +
                               alarm_action("UDP-Flood") +
                               alarm_action("ICMP-Flood", "<block-ip-enable>0</block-ip-enable>") + "</alarms>";

// The zone number is stored as if-property. There is no anti-spoof element unless extra brings
// one.
std::string port(int zone, const std::string &extra = "") {
    return "<physical-if><if-num>1</if-num><if-dev-name>eth1</if-dev-name>" + el("if-property", std::to_string(zone)) +
           "<ip>10.0.0.1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu><auto-negotiation>1</auto-negotiation>"
           "<link-speed>1000</link-speed><full-duplex>1</full-duplex>" +
           extra + "</physical-if>";
}
std::string interface(const std::string &name, const std::string &items_xml) {
    return "<interface>" + el("name", name) + "<if-item-list>" + items_xml + "</if-item-list></interface>";
}
// The type has to fit the body: type 1 is used here with a physical-if, and type 3 with the name
// of another interface.
std::string item(int type, const std::string &body) {
    return "<item>" + el("item-type", std::to_string(type)) + body + "</item>";
}
// External has zone 2, Trusted zone 1 and Optional zone 3. The first two have no anti-spoof
// element, so an update has to create it; Optional has one at 0 to be overwritten.
const std::string kInterfaces =
    "<interface-list>" + interface("External", item(1, port(2))) + interface("Trusted", item(1, port(1))) +
    interface("Optional", item(1, port(3, "<anti-spoof>0</anti-spoof>"))) +
    // Its first item is no physical port: left alone.
    interface("Bound", item(3, el("if-name", "Trusted")) + item(1, port(1, "<anti-spoof>0</anti-spoof>"))) +
    "</interface-list>";

// The remote side is always enabled here, with action type 3, an interval of 120 and a repeat
// count of 3, against 0, 1, 900 and 10 in the stored actions.
std::string abs_alarm(const std::string &name, int trap, const std::string &extra = "") {
    return "<abs-alarm>" + el("name", name) + el("trap-enable", std::to_string(trap)) +
           "<remote-enable>1</remote-enable><action-type>3</action-type><launch-interval>120</launch-interval>"
           "<repeat-count>3</repeat-count>" +
           extra + "</abs-alarm>";
}

// What an update sends; a test changes single fields before calling update(). Spoof blocking,
// broadcast and the threshold differ from the stored defaults. Auto-block and send-error agree
// with the default external policy, so a test of those two has to set them.
struct view {
    int block_spoof = 1, auto_block = 1, send_error = 1, arp_spoof = 0, broadcast = 2;
    // Names the alarms in another order than the stored one, adds one that is not stored and
    // leaves out ICMP-Flood. UDP-Flood carries a block-ip-enable that its stored action lacks, and
    // SYN-Flood lacks the one its stored action has.
    std::string alarm_list = abs_alarm("UDP-Flood", 1, "<log-rate>5</log-rate><block-ip-enable>1</block-ip-enable>") +
                             abs_alarm("Missing", 1) + abs_alarm("SYN-Flood", 0);
    std::string dos_items = items(250);
};
std::string abstract(const view &v) {
    return "<abs-dos-prevention>" + v.dos_items + el("block-spoof-enabled", std::to_string(v.block_spoof)) +
           el("auto-block-enabled", std::to_string(v.auto_block)) +
           el("send-error-to-client", std::to_string(v.send_error)) +
           el("arp-spoof-enabled", std::to_string(v.arp_spoof)) +
           el("log-in-out-broadcast", std::to_string(v.broadcast)) + "<abs-alarm-list>" + v.alarm_list +
           "</abs-alarm-list></abs-dos-prevention>";
}

class DosPrevention : public AbsObjectTest {
protected:
    // Stores the lists first and adds the policies afterwards, because the public add needs a
    // started session and the lists that it writes into. An ASSERT in here ends only this helper,
    // not the test that called it.
    void open_all(const std::string &system = items() + global(), const std::string &alarm_list = alarms(kDosAlarms),
                  const std::vector<std::string> &policies = kPolicies) {
        open_with(system, kPolicyLists + alarm_list + kInterfaces);
        for (const std::string &p : policies)
            ASSERT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", p.c_str(), -1), 0) << messages();
        // Drops whatever the adds recorded, so that messages() in a test speaks only of the call
        // under test.
        mgmtapi_free_errs(0);
    }
    void open_with(const std::string &system, const std::string &body) {
        ASSERT_EQ(start(config_with(body, system)), 0);
        mgmtapi_free_errs(0);
    }
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    int update(const view &v) { return mgmtapi_update(0, kRow, abstract(v).c_str()); }

    // Has no trailing slash, since tests append a name predicate to it directly; global_ ends in a
    // slash because an element name follows.
    const std::string policies_ = "/profile/abs-policy-list/abs-policy";
    const std::string global_ = "/profile/system-parameters/misc-global-setting/";
    const std::string dos_alarms_ = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=2]";
    // The alarm that belongs to the external policy: its name is the policy's name with "-py"
    // added, and it lives in sub-list 4, apart from the DoS alarms in sub-list 2.
    const std::string py_ =
        "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/"
        "alarm-action[name='Unhandled External Packet-py']";
};

// ---- Reading ------------------------------------------------------------------------

TEST_F(DosPrevention, AReadGathersEveryPlaceIntoOneElement) {
    // Stores 0 for ARP spoofing and 1 for spoof blocking. The answer must then show the stored 0,
    // not the 1 that a missing element reads as.
    open_all(items() + global("<arp-spoof-enabled>0</arp-spoof-enabled>", "1"));
    std::string answer = read(kRow);
    const std::string d = "/abs-dos-prevention/";
    // Alarms keep their stored order, so the third is ICMP-Flood. Its type 1 comes from inside
    // remote-action and appears directly under the abstract alarm. The 1 for send-error-to-client
    // stems from the external policy's Reject.
    for (const auto &[path, value] : std::vector<std::pair<std::string, std::string>>{
             {"count(" + d + "dos-prevention/dos-item)", "2"},
             {d + "dos-prevention/dos-item[1]/dos-threshold", "100"},
             {d + "log-in-out-broadcast", "1"},
             {d + "arp-spoof-enabled", "0"},
             {d + "auto-block-enabled", "1"},
             {d + "send-error-to-client", "1"},
             {"count(" + d + "abs-alarm-list/abs-alarm)", "3"},
             {d + "abs-alarm-list/abs-alarm[1]/name", "SYN-Flood"},
             {d + "abs-alarm-list/abs-alarm[1]/block-ip-enable", "1"},
             // Always present on reading, whether the action has one or not.
             {d + "abs-alarm-list/abs-alarm[2]/block-ip-enable", "0"},
             {d + "abs-alarm-list/abs-alarm[3]/action-type", "1"},
             {d + "abs-alarm-list/abs-alarm[3]/launch-interval", "900"}}) {
        EXPECT_EQ(value_in(answer, path), value) << path << "\n" << answer;
    }
}

TEST_F(DosPrevention, ReadSwitchesFollowTheExternalPolicyAndTheGlobalSettings) {
    // The first four members are what is stored, the last four what the read must answer. Only
    // Reject gives send-error 1; Block and Allow both give 0. Auto-block follows the policy's true
    // or false independently of that, as the Allow row shows with 0 and 1.
    struct {
        const char *firewall, *auto_block, *global_extra, *stored_block_spoof;
        const char *send_error, *auto_block_read, *block_spoof, *arp_spoof;
    } cases[] = {
        {"Reject", "true", "", "0", "1", "1", "0", "1"},  // no arp-spoof element: its default, always written
        {"Block", "false", "", "1", "0", "0", "1", "1"},
        {"Allow", "true", "<arp-spoof-enabled>0</arp-spoof-enabled>", "0", "0", "1", "0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firewall);
        // Only the external policy is added. A read must manage without the internal one, although
        // an update fails when that is missing.
        open_all(
            items() + global(c.global_extra, c.stored_block_spoof), alarms(kDosAlarms),
            {policy("Unhandled External Packet", c.firewall, c.auto_block)});
        std::string answer = read(kRow);
        const std::string d = "/abs-dos-prevention/";
        EXPECT_EQ(value_in(answer, d + "send-error-to-client"), c.send_error) << answer;
        EXPECT_EQ(value_in(answer, d + "auto-block-enabled"), c.auto_block_read);
        EXPECT_EQ(value_in(answer, d + "block-spoof-enabled"), c.block_spoof);
        EXPECT_EQ(value_in(answer, d + "arp-spoof-enabled"), c.arp_spoof);
        // Ends the session so that the next case can start again from its own configuration.
        mgmtapi_close(0);
    }
}

TEST_F(DosPrevention, AReadWithoutAnyDosAlarmActionAnswersNothing) {
    // The alarms can be lacking in two ways: the sub-list is absent, or it is there but empty.
    // Both make the whole read fail, rather than answer with an empty alarm list.
    struct {
        const char *what;
        std::string alarm_list;
    } cases[] = {
        {"no sub-list 2",
         "<alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/>"
         "</alarm-action-sub-list></alarm-action-list>"},
        {"an empty alarms element", alarms("<alarms/>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_all(items() + global(), c.alarm_list);
        // The failure shows as the literal text <null>, with the reason left in the error list.
        EXPECT_EQ(take(_mgmtapi_get(0, kRow)), "<null>");
        EXPECT_NE(messages().find("get alarm failed"), std::string::npos);
        mgmtapi_close(0);
    }
}

// ---- Writing ------------------------------------------------------------------------

TEST_F(DosPrevention, AnUpdateWritesItemsSwitchesAndBothPolicies) {
    // A send_error of 1 becomes Reject and 0 becomes Block, on both policies. Auto-block reaches
    // the external policy only. The third case, 0 and 1, keeps the two switches apart: the
    // firewall is Block while auto-block is true.
    struct {
        int send_error, auto_block;
        const char *firewall, *external_auto_block;
    } cases[] = {{1, 1, "Reject", "true"}, {0, 0, "Block", "false"}, {0, 1, "Block", "true"}};
    for (const auto &c : cases) {
        // Puts both switches into one number for the trace: 1 and 1 give 11, 0 and 1 give 1.
        SCOPED_TRACE(c.send_error * 10 + c.auto_block);
        open_all();
        view v;
        v.send_error = c.send_error;
        v.auto_block = c.auto_block;
        ASSERT_EQ(update(v), 0) << messages();
        EXPECT_EQ(text("/profile/system-parameters/dos-prevention/dos-item[1]/dos-threshold"), "250");
        // Stored as 0, so the 1 can only come from the update. The arp-spoof-enabled element
        // checked next was not stored at all and has to be created.
        EXPECT_EQ(text(global_ + "block-spoof-enabled"), "1");
        EXPECT_EQ(text(global_ + "arp-spoof-enabled"), "0");
        EXPECT_EQ(text(global_ + "log-in-out-broadcast"), "2");
        EXPECT_EQ(text(global_ + "auto-blocked-duration"), "900") << "the rest stays";
        EXPECT_EQ(text(policies_ + "[name='Unhandled External Packet']/firewall"), c.firewall);
        EXPECT_EQ(text(policies_ + "[name='Unhandled Internal Packet']/firewall"), c.firewall);
        EXPECT_EQ(text(policies_ + "[name='Unhandled External Packet']/settings/auto-block-enabled"),
                  c.external_auto_block);
        EXPECT_EQ(text(policies_ + "[name='Unhandled Internal Packet']/settings/auto-block-enabled"), "false")
            << "only the external policy blocks";
        // What was written reads back.
        std::string answer = read(kRow);
        // Closes the loop: the policy words written above have to turn back into the same 1 or 0
        // that the view sent.
        EXPECT_EQ(value_in(answer, "/abs-dos-prevention/send-error-to-client"), std::to_string(c.send_error));
        EXPECT_EQ(value_in(answer, "/abs-dos-prevention/auto-block-enabled"), std::to_string(c.auto_block));
        mgmtapi_close(0);
    }
}

TEST_F(DosPrevention, TheExternalPolicyAlarmExistsOnceAndBlocks) {
    // The last member is the number of actions expected in sub-list 4 afterwards: the new one
    // alone, or the new one beside Web-py.
    struct {
        const char *what;
        std::string policy_alarms;
        int actions;
    } cases[] = {
        {"an empty sub-list", "<alarms/>", 1},
        {"a sub-list with another action", "<alarms>" + alarm_action("Web-py") + "</alarms>", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without a blocking duration of its own it blocks for 1200 seconds.
        open_all(items() + global(""), alarms(kDosAlarms, c.policy_alarms));
        // The second round meets the alarm that the first one made. It has to reuse it, for a
        // second action of the same name would make the count 2.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(update(view()), 0) << messages();
            EXPECT_EQ(count(py_), 1) << round;
        }
        for (const auto &[element, value] : std::vector<std::pair<const char *, const char *>>{
                 {"enable", "1"}, {"severity", "7"}, {"block-ip-enable", "1"}, {"block-ip-interval", "1200"},
                 {"block-ip-violation", "1"}})
            EXPECT_EQ(text(py_ + "/" + element), value) << element;
        EXPECT_EQ(count("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/alarm-action"),
                  c.actions)
            << "the others stay";
        mgmtapi_close(0);
    }
}

TEST_F(DosPrevention, TheDosAlarmsBecomeExactlyTheNamedExistingOnesInTheGivenOrder) {
    open_all();
    ASSERT_EQ(update(view()), 0) << messages();
    const std::string a = dos_alarms_ + "/alarms/alarm-action";
    // The alarms element must be replaced; a second one added beside the old would also spoil the
    // positions used below.
    EXPECT_EQ(count(dos_alarms_ + "/alarms"), 1);
    EXPECT_EQ(count(a), 2) << "ICMP-Flood was not named, Missing does not exist";
    // Stored order was SYN-Flood, UDP-Flood, ICMP-Flood. The view names UDP-Flood, Missing,
    // SYN-Flood, so skipping the unknown one leaves UDP-Flood first and SYN-Flood second.
    EXPECT_EQ(text(a + "[1]/name"), "UDP-Flood");
    EXPECT_EQ(text(a + "[2]/name"), "SYN-Flood");
    for (const auto &[element, value] :
         std::vector<std::pair<const char *, const char *>>{{"trap-enable", "1"},
                                                            {"remote-enable", "1"},
                                                            {"remote-action/action-type", "3"},
                                                            {"launch-interval", "120"},
                                                            {"repeat-count", "3"},
                                                            {"log-rate", "5"}})
        EXPECT_EQ(text(a + "[1]/" + element), value) << element;
    // block-ip-enable keeps its stored presence: none on UDP-Flood.
    EXPECT_EQ(count(a + "[1]/block-ip-enable"), 0);
    // SYN-Flood was stored with 1 and the abstract alarm says nothing, so the element stays but
    // falls to 0. UDP-Flood is the reverse: the abstract alarm says 1, yet no element appears.
    EXPECT_EQ(count(a + "[2]/block-ip-enable"), 1);
    EXPECT_EQ(text(a + "[2]/block-ip-enable"), "0") << "its value comes from the abstract alarm (none: 0)";
    EXPECT_EQ(count(a + "[2]/log-rate"), 0);
    EXPECT_EQ(text(a + "[2]/trap-enable"), "0");
}

TEST_F(DosPrevention, AntiSpoofingFollowsSpoofBlockingAndTheZone) {
    // With blocking on, the value depends on the zone: External, zone 2, gets 1, while Trusted and
    // Optional, zones 1 and 3, get 2. With blocking off all three get 0, which is written even
    // where no element was stored.
    for (int block : {1, 0}) {
        SCOPED_TRACE(block);
        open_all();
        view v;
        v.block_spoof = block;
        ASSERT_EQ(update(v), 0) << messages();
        const std::string i = "/profile/interface-list/interface";
        EXPECT_EQ(text(i + "[name='External']/if-item-list/item/physical-if/anti-spoof"), block ? "1" : "0");
        EXPECT_EQ(text(i + "[name='Trusted']/if-item-list/item/physical-if/anti-spoof"), block ? "2" : "0");
        EXPECT_EQ(text(i + "[name='Optional']/if-item-list/item/physical-if/anti-spoof"), block ? "2" : "0");
        // The port sits in the second item here. Its 0 is telling only in the round with blocking
        // on, where a zone 1 port that was not skipped would read 2.
        EXPECT_EQ(text(i + "[name='Bound']/if-item-list/item[2]/physical-if/anti-spoof"), "0");
        EXPECT_EQ(text(i + "[name='Trusted']/if-item-list/item/physical-if/mtu"), "1500") << "the rest stays";
        mgmtapi_close(0);
    }
}

// ---- Refusals -------------------------------------------------------------------------

TEST_F(DosPrevention, AnUpdateThatFailsAnywhereLeavesNothingBehind) {
    const std::vector<std::string> no_internal = {policy("Unhandled External Packet", "Reject", "true")};
    const std::string no_dos_sub_list =
        "<alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/>"
        "</alarm-action-sub-list></alarm-action-list>";
    // Each case takes away one thing the update needs while the view itself stays valid. The
    // message tells which step gave up, and the later that step comes, the more earlier writes
    // have to be undone.
    struct {
        const char *what;
        std::string system, alarm_list;
        std::vector<std::string> policies;
        const char *message;
    } cases[] = {
        // The item write is refused: nothing to replace.
        {"no stored items", global(), alarms(kDosAlarms), kPolicies, "update dos-prevention failed"},
        {"no global settings", items(), alarms(kDosAlarms), kPolicies, "failed to get misc-global-setting"},
        {"no internal policy", items() + global(), alarms(kDosAlarms), no_internal, "update policy failed"},
        // Written after the items, the settings and both policies.
        {"no DoS alarm sub-list", items() + global(), no_dos_sub_list, kPolicies, "update alarm failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_all(c.system, c.alarm_list, c.policies);
        // A fresh default view differs from the stored data in several places, so a write left
        // behind would change the configuration.
        EXPECT_REFUSED_WITHOUT_TRACE(update(view()));
        EXPECT_NE(messages().find(c.message), std::string::npos) << c.what;
        mgmtapi_close(0);
    }
}

TEST_F(DosPrevention, AnEmptyAlarmListIsRefusedBeforeAnyWrite) {
    // Runs the same refusal twice, with validation and without it, since the two are caught at
    // different points.
    for (bool validated : {true, false}) {
        SCOPED_TRACE(validated);
        // Without validation the record's own decoding refuses it.
        if (!validated) setenv("SKIP_VALIDATION", "1", 1);
        open_all();
        view v;
        v.alarm_list = "";
        EXPECT_REFUSED_WITHOUT_TRACE(update(v));
        // The environment belongs to the whole process, so the variable is removed at once;
        // otherwise later tests would run without validation too.
        unsetenv("SKIP_VALIDATION");
        // The view asks for 1, so the stored 0 shows that the global settings were not reached.
        EXPECT_EQ(text(global_ + "block-spoof-enabled"), "0");
        mgmtapi_close(0);
    }
}

}  // namespace

namespace {

// A stored remote action of type 4 (the alarm list allows it, the abstract
// alarm does not): the read shows 1, a write-back of that 1 keeps the 4,
// and another value written replaces it.
TEST_F(DosPrevention, ARemoteActionTheAbstractAlarmCannotHoldReadsAsOneAndStays) {
    // Works on a copy, because kDosAlarms is shared by the other tests.
    std::string stored = kDosAlarms;
    const std::string one = "<alarm-action><name>UDP-Flood</name>";
    const size_t at = stored.find(one);
    const std::string type = "<action-type>1</action-type>";
    // The search for the type starts at the UDP-Flood action. From the beginning of the text it
    // would hit SYN-Flood, which comes first and has the same element.
    stored.replace(stored.find(type, at), type.size(), "<action-type>4</action-type>");
    open_all(items() + global(), alarms(stored));
    const std::string answer = read(kRow);
    ASSERT_NE(answer, "<null>") << messages();
    EXPECT_EQ(value_in(answer, "//abs-alarm[name='UDP-Flood']/action-type"), "1") << answer;
    const std::string a = dos_alarms_ + "/alarms/alarm-action";
    // Both rounds run in one session, so the order counts. Writing 1, the value the read showed,
    // must leave the 4 in place; the second round then starts from that 4 and replaces it with 3.
    // Swapped, the 4 would already be gone when the 1 arrives.
    for (const auto &[written, kept] : std::vector<std::pair<const char *, const char *>>{{"1", "4"}, {"3", "3"}}) {
        SCOPED_TRACE(written);
        view v;
        v.alarm_list = "<abs-alarm><name>UDP-Flood</name><trap-enable>0</trap-enable><remote-enable>0</remote-enable>" +
                       el("action-type", written) +
                       "<launch-interval>900</launch-interval><repeat-count>10</repeat-count></abs-alarm>";
        ASSERT_EQ(update(v), 0) << messages();
        // Selects by name rather than position, as the first update leaves UDP-Flood as the only
        // action in the sub-list.
        EXPECT_EQ(text(a + "[name='UDP-Flood']/remote-action/action-type"), kept);
    }
}

}  // namespace

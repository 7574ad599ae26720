// Blocked sites and blocked ports through the C interface, on the project's
// schemas: one view each of lists, the blocking duration and alarm actions
// stored in several sections.
#include <string>
#include <vector>

#include "abs_fixture.h"
#include "compact_markup.h"
#include "markup_helpers.h"

namespace {

// Both paths name views with no storage of their own. Data read or written through them lives in
// sections such as blocked-ip-list, misc-global-setting and the alarm action list, so checks of
// stored data use those real paths.
const char *const kSites = "/profile/system-parameters/abs-blocked-ip-list";
const char *const kPorts = "/profile/system-parameters/abs-blocked-ports";
// Has no predicate on the sub-list, so a name predicate appended to it searches all sub-lists at
// once. Tests that care where an alarm stands add a predicate on alarm-action-type.
const std::string kAlarm = "/profile/alarm-action-list/alarm-action-sub-list";
const char *const kSiteAlarm = "Block-Site-Notif";

// An alarm action with its required elements and `extra`.
std::string alarm(const std::string &name, const std::string &extra = "", int trap = 0) {
    // These values differ on purpose from the defaults of abs_alarm(): trap 0 against 1, action
    // type 1 against 3, launch interval 900 against 120, repeat count 10 against 3. A check for
    // 120 therefore shows that an update was written, and 900 that the stored alarm was read.
    return "<alarm-action>" + el("name", name) + "<enable>1</enable>" + el("trap-enable", std::to_string(trap)) +
           "<remote-enable>0</remote-enable><remote-action><action-type>1</action-type></remote-action>"
           "<launch-interval>900</launch-interval><repeat-count>10</repeat-count>" +
           extra + "</alarm-action>";
}
// An empty `alarms` gives a sub-list that exists but holds no alarm, which the read test uses for
// its case without a site alarm.
std::string sub_list(int type, const std::string &alarms) {
    return "<alarm-action-sub-list>" + el("alarm-action-type", std::to_string(type)) + el("alarms", alarms) +
           "</alarm-action-sub-list>";
}
// Every alarm action the handlers touch, in their usual sub-lists.
std::string alarm_list() {
    // The positions matter to the tests. "Blocked Ports" stands first in sub-list 4 so that its
    // move to the end shows, "web-py" is the neighbour that must not receive an interval, and the
    // site alarm carries a log rate so that its removal can be seen.
    return "<alarm-action-list>" + sub_list(2, alarm("port_scan_dos") + alarm("ip_scan_dos")) +
           sub_list(4, alarm("Blocked Ports") + alarm("Policy") + alarm("Unhandled External Packet-py") +
                           alarm("web-py")) +
           sub_list(8, alarm(kSiteAlarm, "<log-rate>5</log-rate>")) + "</alarm-action-list>";
}

std::string host(const char *address) { return "<blocked-ip><ip-type>1</ip-type>" + el("host-ip-addr", address) + "</blocked-ip>"; }
std::string exception(const char *address) {
    return "<exception-ip><ip-type>1</ip-type>" + el("host-ip-addr", address) + "</exception-ip>";
}
// Passing an empty `extra` keeps the section but leaves out the duration. That is a different case
// from leaving out the section: with the section present a duration can be added, without it the
// duration is dropped.
std::string global(const std::string &extra = "<auto-blocked-duration>1200</auto-blocked-duration>") {
    return "<misc-global-setting><syn-checking-enable>1</syn-checking-enable><qos-enable>0</qos-enable>"
           "<log-in-out-broadcast>0</log-in-out-broadcast>" +
           extra + "</misc-global-setting>";
}
// `alarm_name` is the link that the ports read follows to find its alarm, so a test can point it
// at another alarm or at one that does not exist.
std::string ports(const std::string &list = "<blocked-port>111</blocked-port>", const char *alarm_name = "Blocked Ports") {
    return "<blocked-ports>" + el("blocked-port-list", list) + "<log>1</log>" + el("alarm", alarm_name) +
           "</blocked-ports>";
}
// Stored entries use other addresses than the updates do, so a check can tell a replaced list from
// one left alone.
const std::string kSitesStored = el("blocked-ip-list", host("192.0.2.1"));
const std::string kExceptionsStored = el("blocked-ip-exception-list", exception("192.0.2.9"));

// The view's form of an alarm is flatter than the stored one: action-type stands directly under
// abs-alarm, not inside remote-action, and there is no name or enable element. `extra` comes last,
// where the read also puts log-rate and block-ip-enable.
std::string abs_alarm(const std::string &extra = "", int trap = 1, int launch = 120) {
    return "<abs-alarm>" + el("trap-enable", std::to_string(trap)) +
           "<remote-enable>0</remote-enable><action-type>3</action-type>" +
           el("launch-interval", std::to_string(launch)) + "<repeat-count>3</repeat-count>" + extra + "</abs-alarm>";
}

// The tests share handle 0 for the open configuration. A test that runs several rows closes it at
// the end of each row, so the next row starts from its own document and not from the changes of
// the last one.
class BlockedSites : public AbsObjectTest {
protected:
    // A configuration with each section unless it is left out.
    void open_with(const std::string &system, const std::string &alarms = alarm_list()) {
        // A failed ASSERT in a helper returns from the helper alone, so the calling test still
        // runs on. The error list is cleared afterwards so that later message checks concern the
        // call under test.
        ASSERT_EQ(start(config_with(alarms, system)), 0);
        mgmtapi_free_errs(0);
    }
    void open_all() { open_with(kSitesStored + kExceptionsStored + global() + ports()); }

    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    // Looks the alarm up by name in all sub-lists, which is unambiguous with alarm_list() because
    // each name occurs there once.
    std::string interval(const char *name) {
        return text(kAlarm + "/alarms/alarm-action[name='" + name + "']/block-ip-interval");
    }
    // The answer of the dispatched read without the layout's blanks.
    std::string answer(const char *xpath) { return compact(take(_mgmtapi_get(0, xpath))); }
};

// ---- Blocked sites: read --------------------------------------------------------

TEST_F(BlockedSites, TheReadGathersTheListsTheDurationAndTheSiteAlarm) {
    // Each expected value comes from a different stored place: the two address lists, 1200 from
    // the global settings, and 900 and 5 from the site alarm. The stored alarm has no
    // block-ip-enable, yet the read answers 0 for it.
    open_all();
    std::string read = answer(kSites);
    const std::string a = "/abs-blocked-ip-list";
    EXPECT_EQ(value_in(read, a + "/blocked-ip-list/blocked-ip/host-ip-addr"), "192.0.2.1") << read;
    EXPECT_EQ(value_in(read, a + "/blocked-ip-exception-list/exception-ip/host-ip-addr"), "192.0.2.9");
    EXPECT_EQ(value_in(read, a + "/auto-blocked-duration"), "1200");
    EXPECT_EQ(value_in(read, a + "/abs-alarm/launch-interval"), "900");
    EXPECT_EQ(value_in(read, a + "/abs-alarm/log-rate"), "5");
    EXPECT_EQ(value_in(read, a + "/abs-alarm/block-ip-enable"), "0") << "always answered for the site alarm";
}

// Everything but the site list is optional. A missing part drops just its own element, and a
// missing global section has the same effect as a missing duration. In the last row the site alarm
// stands in sub-list 4 and is still found, so the read does not depend on sub-list 8.
TEST_F(BlockedSites, TheReadLeavesOutWhatIsNotStored) {
    struct row {
        const char *what;
        std::string system, alarms;
        bool exceptions, duration, alarm;
    } rows[] = {
        {"everything", kSitesStored + kExceptionsStored + global(), alarm_list(), true, true, true},
        {"no exception list", kSitesStored + global(), alarm_list(), false, true, true},
        {"no duration", kSitesStored + kExceptionsStored + global(""), alarm_list(), true, false, true},
        {"no global settings", kSitesStored + kExceptionsStored, alarm_list(), true, false, true},
        {"no site alarm", kSitesStored + kExceptionsStored + global(), "<alarm-action-list>" + sub_list(8, "") + "</alarm-action-list>", true, true, false},
        {"site alarm in another sub-list", kSitesStored + global(),
         "<alarm-action-list>" + sub_list(4, alarm(kSiteAlarm)) + "</alarm-action-list>", false, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(r.system, r.alarms);
        std::string read = answer(kSites);
        const std::string a = "/abs-blocked-ip-list";
        EXPECT_EQ(value_in(read, a + "/blocked-ip-list/blocked-ip/host-ip-addr"), "192.0.2.1") << read;
        // Counting elements separates an absent element from an empty one, which a comparison of
        // text could not do.
        EXPECT_EQ(value_in(read, "count(" + a + "/blocked-ip-exception-list)"), r.exceptions ? "1" : "0");
        EXPECT_EQ(value_in(read, "count(" + a + "/auto-blocked-duration)"), r.duration ? "1" : "0");
        EXPECT_EQ(value_in(read, "count(" + a + "/abs-alarm)"), r.alarm ? "1" : "0");
        mgmtapi_close(0);
    }
}

TEST_F(BlockedSites, WithoutTheSiteListThereIsNoAnswer) {
    // The site list is the one part the read cannot do without. The stored duration and site alarm
    // are not returned as a partial answer.
    open_with(global());
    EXPECT_EQ(answer(kSites), "<null>");
    EXPECT_NE(messages().find("failed to get blocked_ip_list"), std::string::npos);
}

// ---- Blocked sites: update -----------------------------------------------------------

TEST_F(BlockedSites, AnUpdateWritesEachPartWhereItIsStoredAndReadsBackTheSame) {
    open_all();
    // The parts are written in the order in which the read emits them, because the last check of
    // this test compares the whole text. Swapping two elements here would break that check even if
    // the same data were stored.
    std::string update = "<abs-blocked-ip-list>" + el("blocked-ip-list", host("198.51.100.1") + host("198.51.100.2")) +
                         el("blocked-ip-exception-list", exception("198.51.100.9")) +
                         "<auto-blocked-duration>3600</auto-blocked-duration>" +
                         abs_alarm("<log-rate>7</log-rate><block-ip-enable>1</block-ip-enable>") +
                         "</abs-blocked-ip-list>";
    ASSERT_EQ(mgmtapi_update(0, kSites, update.c_str()), 0) << messages();
    // Two entries and not three: the stored list is replaced, not extended.
    EXPECT_EQ(count("/profile/system-parameters/blocked-ip-list/blocked-ip"), 2);
    EXPECT_EQ(text("/profile/system-parameters/blocked-ip-exception-list/exception-ip/host-ip-addr"), "198.51.100.9");
    EXPECT_EQ(text("/profile/system-parameters/misc-global-setting/auto-blocked-duration"), "3600");
    // The duration is copied as block-ip-interval to these four alarms, which lie in sub-lists 2
    // and 4. The check after the loop uses "web-py", a neighbour of two of them, to show that the
    // copy goes by name and not to the whole sub-list.
    for (const char *name : {"port_scan_dos", "ip_scan_dos", "Policy", "Unhandled External Packet-py"})
        EXPECT_EQ(interval(name), "3600") << name;
    EXPECT_EQ(count(kAlarm + "/alarms/alarm-action[name='web-py']/block-ip-interval"), 0);
    const std::string site = kAlarm + "[alarm-action-type=8]/alarms/alarm-action[name='Block-Site-Notif']";
    EXPECT_EQ(text(site + "/trap-enable"), "1");
    // The flat action-type of the update has to land inside the stored remote-action element.
    EXPECT_EQ(text(site + "/remote-action/action-type"), "3");
    EXPECT_EQ(text(site + "/launch-interval"), "120");
    EXPECT_EQ(text(site + "/log-rate"), "7");
    EXPECT_EQ(text(site + "/block-ip-enable"), "1");
    EXPECT_EQ(count(kSites), 0) << "nothing is stored under the abstract name";

    // This also covers block-ip-enable: once 1 is stored, the read returns it in place of the 0
    // given when the element is absent.
    EXPECT_EQ(answer(kSites), update) << "read back as written";
}

TEST_F(BlockedSites, AnAbsentLogRateIsTakenOffTheSiteAlarm) {
    open_all();
    // An element missing inside abs-alarm means removal, so the stored log rate of 5 must go. A
    // whole part missing from the update, such as the duration here, means that the stored one is
    // left alone.
    std::string update = "<abs-blocked-ip-list>" + kSitesStored + abs_alarm() + "</abs-blocked-ip-list>";
    ASSERT_EQ(mgmtapi_update(0, kSites, update.c_str()), 0) << messages();
    EXPECT_EQ(count(kAlarm + "/alarms/alarm-action[name='Block-Site-Notif']/log-rate"), 0);
}

// The update carries 600 in each row. Stored 1200 or nothing differs from it, so the settings and
// the four alarms are written. Stored 600 is equal, so the duration step does nothing, and the
// alarms get no interval even though they have none yet.
TEST_F(BlockedSites, TheDurationReachesTheGlobalSettingsAndFourAlarmsUnlessItIsStoredAlready) {
    struct row {
        const char *what;
        std::string global;
        bool written;
    } rows[] = {
        {"a new duration", global(), true},
        {"no duration stored", global(""), true},
        {"the stored duration", global("<auto-blocked-duration>600</auto-blocked-duration>"), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(kSitesStored + r.global);
        std::string before_global = get("/profile/system-parameters/misc-global-setting");
        // Sub-list 8 is left out of the snapshot because the site alarm is rewritten in each row,
        // and its change would hide whether the duration step touched the others.
        std::string before_alarms = get("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type!=8]");
        std::string update = "<abs-blocked-ip-list>" + kSitesStored +
                             "<auto-blocked-duration>600</auto-blocked-duration>" + abs_alarm() +
                             "</abs-blocked-ip-list>";
        ASSERT_EQ(mgmtapi_update(0, kSites, update.c_str()), 0) << messages();
        EXPECT_EQ(text("/profile/system-parameters/misc-global-setting/auto-blocked-duration"), "600");
        if (r.written) {
            for (const char *name : {"port_scan_dos", "ip_scan_dos", "Policy", "Unhandled External Packet-py"})
                EXPECT_EQ(interval(name), "600") << name;
        } else {
            EXPECT_EQ(get("/profile/system-parameters/misc-global-setting"), before_global);
            EXPECT_EQ(get("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type!=8]"), before_alarms);
        }
        EXPECT_EQ(text(kAlarm + "/alarms/alarm-action[name='Block-Site-Notif']/launch-interval"), "120")
            << "the alarm is written either way";
        mgmtapi_close(0);
    }
}

// A missing global section is no error: the update succeeds and the list is written, but the
// duration goes neither to the settings nor to the alarms. Sub-list 4 is compared because it holds
// two of the alarms that would otherwise get an interval.
TEST_F(BlockedSites, WithoutGlobalSettingsTheDurationIsNotStoredAndTheRestIs) {
    open_with(kSitesStored);
    std::string before_alarms = get("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]");
    std::string update = "<abs-blocked-ip-list>" + el("blocked-ip-list", host("198.51.100.1")) +
                         "<auto-blocked-duration>600</auto-blocked-duration></abs-blocked-ip-list>";
    ASSERT_EQ(mgmtapi_update(0, kSites, update.c_str()), 0) << messages();
    EXPECT_EQ(text("/profile/system-parameters/blocked-ip-list/blocked-ip/host-ip-addr"), "198.51.100.1");
    EXPECT_EQ(get("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]"), before_alarms);
}

TEST_F(BlockedSites, AnIntervalGoesToEachAlarmsElementOfTheFirstSubListWhereTheNameStands) {
    // "Policy" stands in sub-list 2 (two alarms elements) and in sub-list 4.
    std::string alarms = "<alarm-action-list><alarm-action-sub-list><alarm-action-type>2</alarm-action-type>" +
                         el("alarms", alarm("Policy") + alarm("Policy", "", 1)) + el("alarms", alarm("Policy")) +
                         "</alarm-action-sub-list>" + sub_list(4, alarm("Policy")) + sub_list(8, alarm(kSiteAlarm)) +
                         "</alarm-action-list>";
    // Of the four alarm names that take the duration, just "Policy" exists in this document. The
    // update still returns 0, so a name found nowhere is skipped and does not cause a refusal.
    open_with(kSitesStored + global(), alarms);
    std::string update = "<abs-blocked-ip-list>" + kSitesStored +
                         "<auto-blocked-duration>700</auto-blocked-duration></abs-blocked-ip-list>";
    ASSERT_EQ(mgmtapi_update(0, kSites, update.c_str()), 0) << messages();
    // Of the four "Policy" alarms, two get 700: the first in each alarms element of sub-list 2.
    // The second one in the first element and the one in sub-list 4 stay without an interval.
    const std::string two = kAlarm + "[alarm-action-type=2]/alarms";
    EXPECT_EQ(text(two + "[1]/alarm-action[1]/block-ip-interval"), "700");
    EXPECT_EQ(count(two + "[1]/alarm-action[2]/block-ip-interval"), 0) << "only the first of an alarms element";
    EXPECT_EQ(text(two + "[2]/alarm-action[1]/block-ip-interval"), "700");
    EXPECT_EQ(count(kAlarm + "[alarm-action-type=4]/alarms/alarm-action/block-ip-interval"), 0)
        << "the walk ends with the first sub-list that matched";
}

// Parts absent from the update keep their stored content, including the exception list, which is
// not emptied.
TEST_F(BlockedSites, AnUpdateWithOnlyTheListsWritesOnlyTheLists) {
    open_all();
    std::string before_global = get("/profile/system-parameters/misc-global-setting");
    std::string before_alarms = get("/profile/alarm-action-list");
    std::string update = "<abs-blocked-ip-list>" + el("blocked-ip-list", host("198.51.100.1")) + "</abs-blocked-ip-list>";
    ASSERT_EQ(mgmtapi_update(0, kSites, update.c_str()), 0) << messages();
    EXPECT_EQ(text("/profile/system-parameters/blocked-ip-list/blocked-ip/host-ip-addr"), "198.51.100.1");
    EXPECT_EQ(text("/profile/system-parameters/blocked-ip-exception-list/exception-ip/host-ip-addr"), "192.0.2.9");
    EXPECT_EQ(get("/profile/system-parameters/misc-global-setting"), before_global);
    EXPECT_EQ(get("/profile/alarm-action-list"), before_alarms);
}

TEST_F(BlockedSites, AnUpdateRefusedAtAnyStepLeavesNothingOfTheEarlierOnes) {
    // The update carries all parts, so in the rows that fail at the exception list, the duration
    // or the alarm, new sites have been supplied ahead of the failing part. Those must be gone
    // again after the refusal.
    const std::string full = "<abs-blocked-ip-list>" + el("blocked-ip-list", host("198.51.100.1")) +
                             el("blocked-ip-exception-list", exception("198.51.100.9")) +
                             "<auto-blocked-duration>3600</auto-blocked-duration>" + abs_alarm() +
                             "</abs-blocked-ip-list>";
    // The duration needs an alarm list but not all four names: with "port_scan_dos" alone that
    // step passes, and the refusal comes from the site alarm. The two variants separate a sub-list
    // 8 without the site alarm from no sub-list 8 at all.
    const std::string no_site_alarm = "<alarm-action-list>" + sub_list(2, alarm("port_scan_dos")) +
                                      sub_list(8, alarm("other")) + "</alarm-action-list>";
    const std::string no_sub_list_8 = "<alarm-action-list>" + sub_list(2, alarm("port_scan_dos")) + "</alarm-action-list>";
    struct row {
        const char *what;
        std::string system, alarms, update, message;
    } rows[] = {
        {"exception list missing", kSitesStored + global(), alarm_list(), full, "failed to update blocked_execption_ip list"},
        {"alarm list missing for the duration", kSitesStored + kExceptionsStored + global(), "", full,
         "failed to update block duration"},
        {"no sub-list 8", kSitesStored + kExceptionsStored + global(), no_sub_list_8, full, "failed to update alarm action"},
        {"no site alarm", kSitesStored + kExceptionsStored + global(), no_site_alarm, full, "failed to update alarm action"},
        // Without its site list the abstract section is not there to update.
        {"site list missing", kExceptionsStored + global(), alarm_list(), full,
         "Can't locate the xpath /profile/system-parameters/abs-blocked-ip-list"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(r.system, r.alarms);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSites, r.update.c_str()));
        // The message tells which step refused. Without this check a row could pass because of a
        // failure at a different step.
        EXPECT_NE(messages().find(r.message), std::string::npos);
        mgmtapi_close(0);
    }
}

// ---- Blocked ports ---------------------------------------------------------------------

TEST_F(BlockedSites, PortsAreReadWithTheAlarmTheyName) {
    struct row {
        const char *what;
        std::string ports, alarms;
        const char *launch;  // nullptr: no answer
    } rows[] = {
        {"Blocked Ports", ports(), alarm_list(), "900"},
        {"an alarm of another sub-list", ports("", "ip_scan_dos"), alarm_list(), "900"},
        {"a named alarm that is missing", ports("", "gone"), alarm_list(), nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(r.ports, r.alarms);
        std::string read = answer(kPorts);
        // The null case needs its own branch, since comparing a std::string with a null pointer is
        // undefined.
        if (r.launch == nullptr) {
            EXPECT_EQ(read, "<null>");
        } else {
            EXPECT_EQ(value_in(read, "/abs-blocked-ports/abs-alarm/launch-interval"), r.launch) << read;
            // Unlike the site alarm, a ports alarm without a stored block-ip-enable is answered
            // without one, not with 0.
            EXPECT_EQ(value_in(read, "count(/abs-blocked-ports/abs-alarm/block-ip-enable)"), "0");
            EXPECT_EQ(value_in(read, "/abs-blocked-ports/blocked-ports/log"), "1");
        }
        mgmtapi_close(0);
    }
}

TEST_F(BlockedSites, APortsUpdateWritesThePortsAndMovesBlockedPortsToTheEnd) {
    open_with(ports());
    // Port 23 is given twice, with 445 between, so that sorting or dropping duplicates would
    // change the result.
    std::string update = "<abs-blocked-ports>" +
                         ports("<blocked-port>23</blocked-port><blocked-port>445</blocked-port><blocked-port>23</blocked-port>") +
                         abs_alarm("<block-ip-enable>1</block-ip-enable>", 1, 300) + "</abs-blocked-ports>";
    ASSERT_EQ(mgmtapi_update(0, kPorts, update.c_str()), 0) << messages();
    EXPECT_EQ(compact(get("/profile/system-parameters/blocked-ports/blocked-port-list")),
              "<blocked-port-list><blocked-port>23</blocked-port><blocked-port>445</blocked-port>"
              "<blocked-port>23</blocked-port></blocked-port-list>")
        << "in order, repeats kept";
    const std::string four = kAlarm + "[alarm-action-type=4]/alarms";
    // "Blocked Ports" started as the first of four alarms in sub-list 4. It is now last, "Policy"
    // has moved up to first, and the count of 1 shows that no old copy stayed behind.
    EXPECT_EQ(text(four + "/alarm-action[last()]/name"), "Blocked Ports");
    EXPECT_EQ(count(four + "/alarm-action[name='Blocked Ports']"), 1);
    EXPECT_EQ(text(four + "/alarm-action[1]/name"), "Policy");
    EXPECT_EQ(text(four + "/alarm-action[name='Blocked Ports']/launch-interval"), "300");
    EXPECT_EQ(text(four + "/alarm-action[name='Blocked Ports']/block-ip-enable"), "1");
    EXPECT_EQ(answer(kPorts), update) << "read back as written";
}

// The update is stricter than the read: an alarm named "Blocked Ports" in sub-list 2 does not
// count, it must stand in sub-list 4. The last row shows that blocked-ports must already be
// stored, as the update does not create it.
TEST_F(BlockedSites, APortsUpdateRefusedAtAnyStepLeavesTheDocumentAsItWas) {
    const std::string update = "<abs-blocked-ports>" + ports("<blocked-port>23</blocked-port>") + abs_alarm() +
                               "</abs-blocked-ports>";
    struct row {
        const char *what;
        std::string ports, alarms, message;
    } rows[] = {
        {"no Blocked Ports alarm", ports(), "<alarm-action-list>" + sub_list(4, alarm("Policy")) + "</alarm-action-list>",
         "failed to get alarm action Blocked Ports"},
        {"Blocked Ports outside sub-list 4", ports(),
         "<alarm-action-list>" + sub_list(2, alarm("Blocked Ports")) + "</alarm-action-list>",
         "failed to get alarm action Blocked Ports"},
        {"no stored ports", "", alarm_list(), "failed to update blocked_ports"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(r.ports, r.alarms);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kPorts, update.c_str()));
        EXPECT_NE(messages().find(r.message), std::string::npos);
        mgmtapi_close(0);
    }
}

}  // namespace

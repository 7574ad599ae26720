// The abstract proxy alarm and the gateway anti-virus switch through the
// C interface: which alarm actions make up a proxy's alarm view, what an
// update rewrites, and the allow and scan rules the switch turns.
#include <gtest/gtest.h>

#include "mgmtapi/objects/policy/abs_policy.h"
#include "proxy_fixture.h"

namespace {

using namespace proxy_test;

// Every test opens its own configuration on session 0. Tests that loop over rows call
// mgmtapi_close(0) at the end of each row, so the next open starts afresh.
class ProxyAlarms : public ProxyTest {
protected:
    // A configuration holding one proxy and the alarm actions named.
    void open_with(const std::string &actions, const std::string &helpers, const std::vector<std::string> &alarms) {
        std::string stored;
        // The n-th alarm: trap n % 2, launch interval 600 + 60 n, repeat n.
        int n = 0;
        // The order of the names decides the stored values that the tests check. The first alarm
        // gets trap 0, interval 660 and repeat 1; the second gets trap 1, interval 720 and repeat
        // 2.
        for (const std::string &name : alarms) {
            ++n;
            stored += alarm_action(name, (n - 1) % 2, 600 + 60 * n, n);
        }
        open_proxies(actions, helpers, stored);
    }
    // The name goes between single quotes as it stands, so it must not hold an apostrophe itself.
    // A view that cannot be made comes back as the text "<null>".
    std::string alarm_view(const char *name) {
        return read((std::string("/profile/abs-proxy-alarm[name='") + name + "']").c_str());
    }
};

// Builds one alarm part of the view, with remote-enable 1 and action-type 3 fixed. The extra text
// lands after repeat-count, just before the closing tag, which is where the update test puts
// log-rate and block-ip-enable.
std::string abs_alarm(const char *tag, int trap, int launch, int repeat, const std::string &extra = "") {
    return std::string("<") + tag + ">" + el("trap-enable", std::to_string(trap)) + "<remote-enable>1</remote-enable>" +
           "<action-type>3</action-type>" + el("launch-interval", std::to_string(launch)) +
           el("repeat-count", std::to_string(repeat)) + extra + "</" + tag + ">";
}
// The name written here is only the body's. The proxy an update is meant for is named in the
// XPath, which is why the refusal test can send the body "X" for other proxies.
std::string view(const char *name, const std::string &alarms) {
    return "<abs-proxy-alarm>" + el("name", name) + alarms + "</abs-proxy-alarm>";
}
// Overwrites the 11 characters of "<property>0" and leaves the closing tag alone. Only the first
// match changes, and text without one makes replace throw std::out_of_range, because find then
// answers npos.
std::string built_in(std::string xml) { return xml.replace(xml.find("<property>0"), 11, "<property>4"); }
std::string ips_settings(bool on) { return std::string("<outgoing><log>false</log><ips>") + el("enabled", on ? "true" : "false") + "</ips></outgoing>"; }

// The rows separate three conditions. The ips part needs IPS switched on and a type that has it:
// type 4 shows it, type 18 does not, though T-is is stored. An action with property 4 has no view
// at all. A needed alarm that is absent voids the whole view instead of leaving a part out.
TEST_F(ProxyAlarms, TheViewIsMadeOfTheAlarmActionsOfTheProxyType) {
    struct row {
        const char *what;
        std::string actions, helpers;
        const char *name;
        std::vector<std::string> alarms;
        // with_ips counts only where shown is true, because a row without a view ends before it is
        // looked at.
        bool shown, with_ips;
    } rows[] = {
        {"helper", "", helper("Filter", 6, sitegate()), "Filter", {"Filter-ph"}, true, false},
        {"IPS on", action("Web", 4, ips_settings(true)), "", "Web", {"Web-px", "Web-is"}, true, true},
        {"IPS off", action("Web", 4, ips_settings(false)), "", "Web", {"Web-px", "Web-is"}, true, false},
        {"type 18", action("T", 18, ips_settings(true)), "", "T", {"T-px", "T-is"}, true, false},
        {"built in", built_in(action("B", 4, ips_settings(true))), "", "B", {"B-px", "B-is"}, false, false},
        {"alarm missing", action("Web", 4, ips_settings(true)), "", "Web", {"Web-px"}, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(r.actions, r.helpers, r.alarms);
        const std::string answer = alarm_view(r.name);
        if (!r.shown) {
            EXPECT_EQ(answer, "<null>");
            // The early exit has to close the session too, or the next row would open over a live
            // one.
            mgmtapi_close(0);
            continue;
        }
        EXPECT_EQ(value_in(answer, "//abs-proxy-alarm/name"), r.name);
        // The first stored alarm is the proxy's own one.
        EXPECT_EQ(value_in(answer, "//px-av/trap-enable"), "0") << answer;
        // 660 is 600 + 60 * 1, the interval of the alarm named first in the row, so px-av was not
        // filled from the -is alarm with its 720.
        EXPECT_EQ(value_in(answer, "//px-av/launch-interval"), "660");
        // The union counts either element, so zero means that px-av shows neither of them.
        EXPECT_EQ(value_in(answer, "count(//px-av/log-rate | //px-av/block-ip-enable)"), "0");
        EXPECT_EQ(value_in(answer, "count(//ips)"), r.with_ips ? "1" : "0") << answer;
        if (r.with_ips) {
            // Repeat 2 belongs to the second name of the row, which is the -is alarm.
            EXPECT_EQ(value_in(answer, "//ips/repeat-count"), "2");
        }
        mgmtapi_close(0);
    }
}

// Each row sends the same two parts and differs in which stored alarms take them. Types 1 and 2
// also have their -av alarm rewritten, from px-av. The ips part reaches the -is alarm only with
// IPS on and a type that uses it, so type 9 leaves O-is alone.
TEST_F(ProxyAlarms, AnUpdateRewritesTheAlarmActionsOfTheType) {
    struct row {
        const char *what;
        std::string actions, helpers;
        const char *name;
        // rewritten and kept together name every alarm of the row, so each stored one is checked
        // one way or the other.
        std::vector<std::string> alarms, rewritten, kept;
    } rows[] = {
        {"HTTP, IPS off", action("Web", 1, ips_settings(false)), "", "Web", {"Web-px", "Web-is", "Web-av"},
         {"Web-px", "Web-av"}, {"Web-is"}},
        {"SMTP, IPS on", action("Mail", 2, ips_settings(true)), "", "Mail", {"Mail-px", "Mail-is", "Mail-av"},
         {"Mail-px", "Mail-is", "Mail-av"}, {}},
        {"type 4, IPS on", action("P", 4, ips_settings(true)), "", "P", {"P-px", "P-is"}, {"P-px", "P-is"}, {}},
        {"other type", action("O", 9, ips_settings(true)), "", "O", {"O-px", "O-is"}, {"O-px"}, {"O-is"}},
        {"helper", "", helper("Filter", 6, sitegate()), "Filter", {"Filter-ph"}, {"Filter-ph"}, {}},
        // A name both kinds bear is the proxy action's.
        {"both", action("Both", 18, outgoing()), helper("Both", 6, sitegate()), "Both", {"Both-px", "Both-ph"},
         {"Both-px"}, {"Both-ph"}},
    };
    // The two parts carry different intervals, 3600 and 7200, so a stored alarm shows which part
    // it was written from. log-rate and block-ip-enable are sent to prove that they are not
    // stored.
    const std::string update =
        abs_alarm("px-av", 1, 3600, 7, "<log-rate>5</log-rate><block-ip-enable>1</block-ip-enable>") +
        abs_alarm("ips", 1, 7200, 9);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with(r.actions, r.helpers, r.alarms);
        const std::string xpath = std::string("/profile/abs-proxy-alarm[name='") + r.name + "']";
        ASSERT_EQ(mgmtapi_update(0, xpath.c_str(), view(r.name, update).c_str()), 0) << messages();
        for (const std::string &name : r.rewritten) {
            const std::string at = std::string(kProxyAlarms) + "/alarm-action[name='" + name + "']";
            // Exactly one action of the name must remain: an update replaces the stored one and
            // does not add a second beside it.
            ASSERT_EQ(count(at), 1) << name;
            EXPECT_EQ(value(at + "/trap-enable"), "1") << name;
            // The view holds action-type directly in the alarm part, while the stored action keeps
            // it under remote-action.
            EXPECT_EQ(value(at + "/remote-action/action-type"), "3") << name;
            // Names ending in "-is" take the interval of the ips part and the others that of
            // px-av. The size test comes first because size() - 3 would wrap round for a shorter
            // name.
            EXPECT_EQ(value(at + "/launch-interval"), name.size() > 3 && name.substr(name.size() - 3) == "-is" ? "7200" : "3600");
            EXPECT_EQ(count(at + "/log-rate | " + at + "/block-ip-enable | " + at + "/property"), 0) << name;
        }
        for (const std::string &name : r.kept) {
            const std::string at = std::string(kProxyAlarms) + "/alarm-action[name='" + name + "']";
            // The kept alarms stand second in their rows, so they were stored with 600 + 60 * 2 =
            // 720.
            EXPECT_NE(value(at + "/launch-interval"), "3600") << name;
        }
        mgmtapi_close(0);
    }
}

TEST_F(ProxyAlarms, UpdatesThatCannotApplyChangeNothing) {
    const std::string update = view("X", abs_alarm("px-av", 1, 3600, 7));
    // Fixed-px is stored, so the refusal for type 15 does not come from that alarm being absent.
    open_with(action("Fixed", 15, outgoing()), "", {"Fixed-px"});
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-proxy-alarm[name='Fixed']", update.c_str()));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-proxy-alarm[name='Nobody']", update.c_str()));
    // The message names the helper list although a proxy action could bear the name as well: a
    // name that is no proxy action is looked up among the helpers before the update gives up.
    EXPECT_NE(messages().find("Can't get content of xpath: "
                              "/profile/proxy-helper-list/proxy-helper[proxy-name='Nobody']"),
              std::string::npos);
}

TEST_F(ProxyAlarms, ARemoteActionTheViewCannotHoldReadsAsOneAndStays) {
    // The stored alarm's remote action is 4, which the alarm list allows
    // and the abstract alarm does not.
    std::string stored = alarm_action("T-px");
    const std::string type = "<action-type>1</action-type>";
    // The swap is made in the text before the configuration opens, so the 4 is there from the
    // start and does not pass through an update.
    stored.replace(stored.find(type), type.size(), "<action-type>4</action-type>");
    open_proxies(action("T", 18, outgoing()), "", stored);
    const std::string answer = alarm_view("T");
    ASSERT_NE(answer, "<null>") << messages();
    EXPECT_EQ(value_in(answer, "//px-av/action-type"), "1") << answer;
    const std::string at = std::string(kProxyAlarms) + "/alarm-action[name='T-px']/remote-action/action-type";
    // What the view showed, written back, keeps the stored action.
    std::string shown = "<px-av><trap-enable>0</trap-enable><remote-enable>0</remote-enable><action-type>1</action-type>"
                        "<launch-interval>900</launch-interval><repeat-count>10</repeat-count></px-av>";
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-proxy-alarm[name='T']", view("T", shown).c_str()), 0) << messages();
    // The update sent 1, the very value the view had shown for the stored 4, so it counts as no
    // change of the action.
    EXPECT_EQ(value(at), "4");
    // abs_alarm sends action-type 3, which differs from the 1 that was shown, so this time the
    // stored 4 gives way.
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-proxy-alarm[name='T']", view("T", abs_alarm("px-av", 0, 900, 10)).c_str()),
              0)
        << messages();
    EXPECT_EQ(value(at), "3");
}

// ---- The gateway anti-virus switch ---------------------------------------------------------

TEST_F(ProxyAlarms, TheSwitchTurnsTheContentRulesOfAnFtpAction) {
    struct row {
        int enable;
        const char *from, *to, *av;
    } rows[] = {{1, "allow", "scan", "true"}, {0, "scan", "allow", "false"}};
    const char *item = "/profile/proxy-action-list/proxy-action[proxy-name='Files']";
    for (const row &r : rows) {
        SCOPED_TRACE(r.enable);
        // The anti-virus flag starts as the opposite of what the row asks for, so the rules and
        // the flag both have to move.
        open_proxies(action("Files", 3, ftp(ftp_rule(r.from), r.enable ? "false" : "true")));
        std::string before = saved();
        ASSERT_EQ(objects::proxy_action_gav_set(0, "Files", r.enable), 0) << messages();
        const std::string at = std::string(item) + "/ftp/request";
        // Counting both names at each place shows that the old action was replaced: one of the new
        // kind, none of the old.
        for (const char *place : {"/download/rule/", "/download/fallthrough/", "/upload/fallthrough/"}) {
            EXPECT_EQ(count(at + place + r.to), 1) << place;
            EXPECT_EQ(count(at + place + r.from), 0) << place;
        }
        // Commands are no content rule.
        EXPECT_EQ(count(at + "/commands/fallthrough/allow"), 1);
        EXPECT_EQ(value(std::string(item) + "/ftp/anti-virus/enabled"), r.av);
        EXPECT_NE(saved(), before);
        mgmtapi_close(0);
    }
}

TEST_F(ProxyAlarms, TheSwitchOnOtherActionsAndItsRefusals) {
    // Another type: no rule turns, the anti-virus flag still does.
    open_proxies(action("Names", 5, ftp(ftp_rule("allow"), "false")) + action("Bare", 5, outgoing()));
    // Names has an FTP body but type 5, so the type and not the presence of FTP rules decides
    // whether the rules turn.
    ASSERT_EQ(objects::proxy_action_gav_set(0, "Names", 1), 0) << messages();
    EXPECT_EQ(value("/profile/proxy-action-list/proxy-action[proxy-name='Names']/ftp/anti-virus/enabled"), "true");
    EXPECT_EQ(count("/profile/proxy-action-list/proxy-action[proxy-name='Names']//scan"), 0);
    // Bare exists but its flag cannot be set, while the other two are not found at all. The name
    // O'Brien must reach the XPath as a concat, since an apostrophe cannot stand inside a
    // single-quoted literal.
    struct row {
        const char *name;
        const char *message;
    } rows[] = {
        {"Bare", "failed to update proxy anti-virus/enabled setting"},
        {"Nobody", "failed to get proxy configuration: /profile/proxy-action-list/proxy-action[proxy-name='Nobody']"},
        {"O'Brien", "failed to get proxy configuration: /profile/proxy-action-list/proxy-action"
                    "[proxy-name=concat('O',\"'\",'Brien')]"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_REFUSED_WITHOUT_TRACE(objects::proxy_action_gav_set(0, r.name, 1));
        EXPECT_TRUE(has_error(0, r.message)) << messages();
        // Clearing the errors keeps a message of one row from satisfying the check of the next.
        mgmtapi_free_errs(0);
    }
}

}  // namespace

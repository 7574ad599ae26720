// Settings that must hold together on write: distinct log servers, spam
// thresholds in order, a quarantine without address that nothing sends to,
// probes on interfaces that can be monitored, a short list of time servers.
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "../hooks/network_fixture.h"

namespace {

const char *const kLogConf = "/profile/system-parameters/log-conf";
const char *const kCommon = "/profile/system-parameters/common-logging";
const char *const kMonitord = "/profile/system-parameters/monitord";
const char *const kNtp = "/profile/system-parameters/ntp-conf";

struct endpoint {
    const char *ip;
    int port;
};
// An empty vector yields an empty remote-logging-list with remote logging still enabled, which is
// the state the test of distinct servers starts from.
std::string log_conf(const std::vector<endpoint> &servers) {
    std::string entries;
    for (const endpoint &e : servers)
        entries += "<logging-entry>" + el("server-ip", e.ip) + el("server-port", std::to_string(e.port)) +
                   "<format>1</format><syslog><timestamp>0</timestamp><serial>0</serial><facility-map-list/>"
                   "</syslog></logging-entry>";
    return "<log-conf><ike-decryp-pkt-trace>0</ike-decryp-pkt-trace><remote-logging><enabled>1</enabled>"
           "<remote-logging-list>" +
           entries + "</remote-logging-list></remote-logging></log-conf>";
}

// Port and password are the same for all servers built here, so the host is all that tells two of
// them apart.
std::string server(const char *tag, const std::string &host) {
    return std::string("<") + tag + ">" + el("host", host) + "<port>4115</port><password>p</password></" + tag + ">";
}
// Builds the two sides in order: the main server with its backups, then the secondary server with
// its own backups. Either backup vector may be empty, which leaves an empty list element in place.
std::string common_logging(const std::string &main, const std::vector<std::string> &backups,
                           const std::string &secondary, const std::vector<std::string> &secondary_backups) {
    std::string out = "<common-logging><enabled>1</enabled><encryption>1</encryption>" + server("log-server", main) +
                      "<backup-log-server-list>";
    for (const std::string &host : backups) out += server("backup-log-server", host);
    out += "</backup-log-server-list>" + server("secondary-log-server", secondary) + "<secondary-backup-log-server-list>";
    for (const std::string &host : secondary_backups) out += server("secondary-backup-log-server", host);
    return out + "</secondary-backup-log-server-list></common-logging>";
}

// The two flags are independent on purpose, so that a fragment can ask for serving time while NTP
// itself is off.
std::string ntp(int enabled, int serving, const std::vector<std::string> &servers) {
    std::string list;
    for (const std::string &s : servers) list += el("ntp-server-ip", s);
    return "<ntp-conf>" + el("ntp-enabled", std::to_string(enabled)) + el("ntp-query-enabled", std::to_string(serving)) +
           "<ntp-server-list>" + list + "</ntp-server-list></ntp-conf>";
}

class SettingsTest : public NetworkHookTest {};

TEST_F(SettingsTest, RemoteLoggingServersAreDistinct) {
    open_network("", "", log_conf({}));
    // The numbers in the report are positions in the list counted from 1, and the text ends in a
    // space that belongs to the expected message.
    const std::string pair = "Syslog server 1 and 3 cannot both be configured for IP=10.0.0.5 and Port=514 ";
    // Accepted although entries 1 and 2 share an address and entries 1 and 3 share a port, because
    // no pair shares both.
    ASSERT_EQ(mgmtapi_update(0, kLogConf, log_conf({{"10.0.0.5", 514}, {"10.0.0.5", 515}, {"10.0.0.6", 514}}).c_str()),
              0)
        << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, kLogConf, log_conf({{"10.0.0.5", 514}, {"10.0.0.6", 514}, {"10.0.0.5", 514}}).c_str()));
    EXPECT_TRUE(has_error(0, pair)) << messages();
    // The whole list is compared, in order: the general code 8 comes first, then 580 for the
    // repeated server.
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 580})) << messages();
    mgmtapi_free_errs(0);
    // Every entry is paired with its next repeat: three of a kind give two
    // reports, another repeated server a third.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(
        0, kLogConf,
        log_conf({{"10.0.0.5", 514}, {"10.0.0.7", 1}, {"10.0.0.5", 514}, {"10.0.0.7", 1}, {"10.0.0.5", 514}}).c_str()));
    // The session's errors also hold other messages, so the reports are picked out by their
    // prefix; rfind with position 0 matches at the start of the text only.
    std::vector<std::string> reports;
    for (const std::string &text : error_texts(0))
        if (text.rfind("Syslog server ", 0) == 0) reports.push_back(text);
    // Entries 1, 3 and 5 are the same server and so are 2 and 4. The reports are 1 with 3, 2 with
    // 4 and 3 with 5, ordered by the earlier entry. There is no report for 1 with 5, as entry 3 is
    // the next repeat of entry 1.
    EXPECT_EQ(reports, (std::vector<std::string>{
                           pair, "Syslog server 2 and 4 cannot both be configured for IP=10.0.0.7 and Port=1 ",
                           "Syslog server 3 and 5 cannot both be configured for IP=10.0.0.5 and Port=514 "}))
        << messages();
    mgmtapi_free_errs(0);
    // The section can be deleted outright, so the comparison of servers must not stand in the way
    // of a write that brings no entries.
    EXPECT_EQ(mgmtapi_delete(0, kLogConf), 0) << messages();
}

TEST_F(SettingsTest, LogServersAreDistinctOnEachSide) {
    open_network("", "", common_logging("10.0.0.1", {}, "10.0.0.2", {}));
    struct {
        const char *what;
        std::string fragment;
        std::vector<const char *> texts;  // empty: accepted
    } rows[] = {
        {"distinct", common_logging("10.0.0.1", {"10.0.0.3"}, "10.0.0.2", {"10.0.0.4"}), {}},
        {"one host on both sides", common_logging("10.0.0.1", {}, "10.0.0.1", {}), {}},
        {"the primary as a backup", common_logging("10.0.0.1", {"10.0.0.3", "10.0.0.1"}, "10.0.0.2", {}),
         {"Duplicated primary log server address 10.0.0.1 exists."}},
        {"two equal secondary backups", common_logging("10.0.0.1", {}, "10.0.0.2", {"10.0.0.4", "10.0.0.4"}),
         {"Duplicated secondary log server address 10.0.0.4 exists."}},
        {"both sides at once", common_logging("10.0.0.1", {"10.0.0.1"}, "10.0.0.2", {"10.0.0.2"}),
         {"Duplicated primary log server address 10.0.0.1 exists.",
          "Duplicated secondary log server address 10.0.0.2 exists."}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.texts.empty()) {
            EXPECT_EQ(mgmtapi_update(0, kCommon, r.fragment.c_str()), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kCommon, r.fragment.c_str()));
            // With duplicates on both sides a single refusal must carry both texts, so the check
            // may not stop after the primary side.
            for (const char *text : r.texts) EXPECT_TRUE(has_error(0, text)) << messages();
            EXPECT_TRUE(has_code(0, 71)) << messages();
        }
        // All rows share one session. Without this, the texts and the code 71 of an earlier row
        // could satisfy the expectations of a later one.
        mgmtapi_free_errs(0);
    }
}

TEST_F(SettingsTest, TimeServers) {
    open_network("", "", ntp(0, 0, {}));
    // The refused rows break one rule at a time. Serving with NTP off still lists a server, and
    // the four servers have different names, so the count of 3 is the limit that is hit. An empty
    // list is accepted while NTP is off and refused with 17 once it is on.
    struct {
        const char *what;
        std::string fragment;
        int catalogue;  // 0: accepted
        const char *text;
    } rows[] = {
        {"three servers", ntp(1, 0, {"a.example", "b.example", "10.0.0.1"}), 0, nullptr},
        {"off without servers", ntp(0, 0, {}), 0, nullptr},
        {"serving time with NTP off", ntp(0, 1, {"a.example"}), 480,
         "Before you can enable the device as an NTP server, you must enable the NTP feature first."},
        {"a server twice", ntp(1, 0, {"a.example", "b.example", "a.example"}), 71, "Duplicate NTP server found (a.example)"},
        {"on without servers", ntp(1, 0, {}), 17, "At least one NTP server is required"},
        {"four servers", ntp(1, 0, {"a", "b", "c", "d"}), 18, "The maximum number of NTP servers is 3"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.catalogue == 0) {
            EXPECT_EQ(mgmtapi_update(0, kNtp, r.fragment.c_str()), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kNtp, r.fragment.c_str()));
            // An exact comparison, so a row that broke a second rule as well would fail here. It
            // also depends on the errors being freed after each row.
            EXPECT_EQ(error_codes(0), (std::vector<int>{8, r.catalogue})) << messages();
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        mgmtapi_free_errs(0);
    }
}

// ---- link monitor

std::string probe_on(const std::string &interface, const std::string &targets = "") {
    // Without targets the target-list element is left out entirely instead of being written empty.
    return "<probe>" + el("if-name", interface) +
           "<probe-interval>5</probe-interval><deactivate-count>3</deactivate-count><reactivate-count>3</reactivate-count>" +
           (targets.empty() ? "" : "<target-list>" + targets + "</target-list>") + "</probe>";
}
// The address may be a dotted address or a host name; which of the two it is decides whether the
// probe needs a resolver.
std::string target(const std::string &address) {
    return "<target><protocol>1</protocol>" + el("address", address) + "</target>";
}
std::string monitord(const std::string &probes) { return "<monitord><probe-list>" + probes + "</probe-list></monitord>"; }

// An interface item of type 8 with an empty modem element. The link monitor tests accept a probe
// on it, and its presence makes host name targets acceptable without a DNS server.
const std::string kModem =
    "<interface><name>Modem</name><property>0</property><if-item-list><item><item-type>8</item-type><modem/></item>"
    "</if-item-list></interface>";

class LinkMonitorTest : public NetworkHookTest {
protected:
    // A modem counts as a dynamic external interface, which resolves names.
    void open_monitor(const std::string &system = "", bool modem = true) {
        // OffExternal is like External but has the enable flag 0, and Dmz has type 4, so each
        // gives the probe test a different ground for refusal. Leaving out the modem removes the
        // one interface here that resolves names.
        open_network(net::physical("Trusted", 1) + net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) +
                         net::physical("OffExternal", 2, 2, 0, "10.0.2.1", net::kStaticExternal) +
                         net::physical("Dmz", 3, 4) + net::vlan("Vlan", 3) + (modem ? kModem : ""),
                     "", system);
    }
};

TEST_F(LinkMonitorTest, ProbesNeedMonitoredInterfaces) {
    open_monitor();
    // Missing is not stored at all, yet it is refused with the same wording as the disabled and
    // the wrongly typed interface.
    struct {
        const char *interface;
        bool accepted;
    } rows[] = {
        {"Trusted", true}, {"External", true}, {"Vlan", true}, {"Modem", true},
        {"OffExternal", false}, {"Dmz", false}, {"Missing", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.interface);
        std::string fragment = monitord(probe_on(r.interface));
        if (r.accepted) {
            EXPECT_EQ(mgmtapi_update(0, kMonitord, fragment.c_str()), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kMonitord, fragment.c_str()));
            // The refusal is reported in two wordings, one with the name bare and one with it in
            // quotes, and both have to be present.
            EXPECT_TRUE(has_error(0, std::string("Valid monitor interface ") + r.interface + " doesn't exist"))
                << messages();
            EXPECT_TRUE(has_error(0, std::string("Valid monitor interface '") + r.interface + "' does not exist."))
                << messages();
        }
        mgmtapi_free_errs(0);
    }
}

TEST_F(LinkMonitorTest, HostNameTargetsNeedAResolver) {
    // Opened without a modem and without DNS servers, so nothing can resolve a name. The external
    // interface is static and does not count.
    open_monitor("", false);
    const std::string dotted = monitord(probe_on("External", target("8.8.8.8")));
    // The host name comes second, after a dotted address, so a check that looked at the first
    // target alone would let this probe through.
    const std::string named = monitord(probe_on("External", target("8.8.8.8") + target("probe.example.net")));
    EXPECT_EQ(mgmtapi_update(0, kMonitord, dotted.c_str()), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kMonitord, named.c_str()));
    EXPECT_TRUE(has_error(0, "Multi-WAN link monitor requires at least one DNS server")) << messages();
    EXPECT_TRUE(has_code(0, 19)) << messages();
    mgmtapi_free_errs(0);
    // Neither is "1.2.3.256" an address, nor "1.2.3".
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kMonitord, monitord(probe_on("External", target("1.2.3.256"))).c_str()));
    mgmtapi_free_errs(0);
    // The session has to go before the loop, which opens configurations of its own with a resolver
    // in them.
    mgmtapi_close(0);
    // A DNS server and a modem are tried separately, and either one is enough for the fragment
    // that was refused above.
    for (bool modem : {false, true}) {
        SCOPED_TRACE(modem ? "a modem" : "a DNS server");
        open_monitor(modem ? "" : "<dns-server-list><dns-entry><ip>10.0.0.53</ip></dns-entry></dns-server-list>", modem);
        EXPECT_EQ(mgmtapi_update(0, kMonitord, named.c_str()), 0) << messages();
        mgmtapi_close(0);
    }
}

TEST_F(LinkMonitorTest, OnlyWholeProbesCanBeDeleted) {
    open_monitor();
    ASSERT_EQ(mgmtapi_update(0, kMonitord, monitord(probe_on("Trusted") + probe_on("External")).c_str()), 0)
        << messages();
    // Removes one of the two probes. The one on External stays, so the refusal that follows
    // concerns deleting a list that still has an entry.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/system-parameters/monitord/probe-list/probe[if-name='Trusted']"), 0)
        << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/system-parameters/monitord/probe-list"));
    EXPECT_TRUE(has_error(0, "monitord: a delete must name one probe of the probe-list")) << messages();
    mgmtapi_free_errs(0);
    // The path has the right form but matches no probe. It must be refused with some message,
    // whose wording is left open.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/system-parameters/monitord/probe-list/probe[if-name='None']"));
    EXPECT_FALSE(messages().empty());
}

// ---- proxy helpers

using proxy_test::helper;

std::string spam(int confirmed, int suspected) {
    return helper("ctspam", 9,
                  "<ctspam><connection-string/>" + el("confirmed-spam-threshold", std::to_string(confirmed)) +
                      el("suspected-spam-threshold", std::to_string(suspected)) + "</ctspam>");
}
// An empty argument stands for a quarantine without address, which is what clear_quarantine sends.
std::string quarantine(const std::string &address) {
    return helper("quarantine", 10, "<quarantine>" + el("address", address) + "</quarantine>");
}

std::string apt_levels(const char *high) {
    return std::string("<apt><high><action>") + high + "</action><log>0</log><alarm/></high></apt>";
}
// Just the SMTP action varies; the general action stays at allow, so a sensor can quarantine
// through its SMTP action alone.
std::string dlp_action(const char *smtp) {
    return std::string("<smtp-action>") + smtp + "</smtp-action><action>allow</action><log>0</log><alarm/>";
}
// The quarantining choice is placed in the error action, while the unscannable and too-large
// actions stay at allow. A sensor counts as a user of the quarantine even when one of its three
// actions sends there.
std::string sensor(const std::string &name, const char *error_smtp) {
    return "<dlp-sensor>" + el("name", name) + "<scan-limit>1</scan-limit><error-action>" + dlp_action(error_smtp) +
           "</error-action><unscannable-action>" + dlp_action("allow") + "</unscannable-action><too-large-action>" +
           dlp_action("allow") + "</too-large-action></dlp-sensor>";
}

class ProxyHelperTest : public proxy_test::ProxyTest {
protected:
    void open_helpers(const std::string &more = "", const std::string &system = "", const std::string &actions = "") {
        open("<proxy-action-list>" + actions + "</proxy-action-list><proxy-helper-list>" + proxy_test::ctspam_helper() + quarantine("10.0.0.9") +
                 "</proxy-helper-list><abs-policy-list/><policy-list/>" + more,
             system);
    }
    int clear_quarantine() {
        return mgmtapi_update(0, "/profile/proxy-helper-list/proxy-helper[proxy-name='quarantine']",
                              quarantine("").c_str());
    }
};

TEST_F(ProxyHelperTest, SpamThresholdsRunDownwards) {
    open_helpers();
    const char *spam_xpath = "/profile/proxy-helper-list/proxy-helper[proxy-name='ctspam']";
    EXPECT_EQ(mgmtapi_update(0, spam_xpath, spam(90, 80).c_str()), 0) << messages();
    // The comparison is strict: with a confirmed threshold of 90, a suspected threshold of 80
    // passes, and both the equal 90 and the higher 95 are refused.
    for (int suspected : {90, 95}) {
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, spam_xpath, spam(90, suspected).c_str()));
        EXPECT_TRUE(has_error(0, "The confirmed spam threshold must be higher than suspected spam threshold."))
            << messages();
        EXPECT_TRUE(has_code(0, 63)) << messages();
        mgmtapi_free_errs(0);
    }
}

TEST_F(ProxyHelperTest, AQuarantineWithoutAddressMustBeUnused) {
    std::string smtp = proxy_test::smtp();
    // The 7 is the length of the empty spam element being replaced. The stock SMTP settings must
    // contain it in exactly that form; otherwise find returns npos and replace throws
    // std::out_of_range.
    smtp.replace(smtp.find("<spam/>"), 7, "<spam><confirmed><quarantine/></confirmed></spam>");
    // Mail quarantines confirmed spam and Plain does not, so the refusal has to list Mail and
    // leave Plain out.
    const std::string quarantining_smtp = proxy_test::action("Mail", 1, smtp) + proxy_test::action("Plain", 1, proxy_test::smtp());
    struct {
        const char *what;
        std::string body, system;
        int catalogue;  // 0: accepted
    } rows[] = {
        {"nothing quarantines", "<dlp-sensor-list>" + sensor("Quiet", "allow") + "</dlp-sensor-list>",
         apt_levels("Block"), 0},
        {"the sandbox's high level", "", apt_levels("Quarantine"), 573},
        {"a DLP sensor", "<dlp-sensor-list>" + sensor("Quiet", "allow") + sensor("Keep", "quarantine") +
             sensor("Hold", "quarantine") + "</dlp-sensor-list>", "", 574},
        {"an SMTP action's confirmed spam", "", "", 572},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The row for 572 is recognised by its code and is the one that gets the SMTP actions, as
        // they go into another part of the configuration than the body.
        open_helpers(r.body, r.system, r.catalogue == 572 ? quarantining_smtp : "");
        if (r.catalogue == 0) {
            EXPECT_EQ(clear_quarantine(), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(clear_quarantine());
            // The catalogue message alone.
            EXPECT_EQ(error_codes(0).front(), r.catalogue) << messages();
        }
        // Both sensors that quarantine are listed, in stored order and separated by a comma. Quiet
        // is stored ahead of them and must not show up.
        if (r.catalogue == 574) {
            EXPECT_TRUE(has_error(0, "The quarantine server is used by the DLP sensors Keep, Hold.")) << messages();
        }
        if (r.catalogue == 572) {
            EXPECT_TRUE(has_error(0, "The quarantine server is used by the SMTP proxy actions Mail.")) << messages();
        }
        // Clears the refusal before the second update. The users of the quarantine are still
        // stored at that point, so its success shows that they matter just when the address is
        // missing.
        mgmtapi_free_errs(0);
        // With an address the quarantine may be used.
        EXPECT_EQ(mgmtapi_update(0, "/profile/proxy-helper-list/proxy-helper[proxy-name='quarantine']",
                                 quarantine("10.0.0.8").c_str()),
                  0)
            << messages();
        mgmtapi_close(0);
    }
}

}  // namespace

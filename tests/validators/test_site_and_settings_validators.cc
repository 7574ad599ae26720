// Blocked sites and their exceptions, the management clients, SNMP, DNS
// servers, dynamic routing and the device settings.
#include <algorithm>

#include "../core/abs_fixture.h"
#include "../core/markup_helpers.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/validators/security/blocked_site_validators.h"

namespace {

// The address is ready markup set between ip-type and reason as it stands, so one builder serves
// hosts, ranges, domains and alias references. An empty reason leaves the whole element out
// instead of writing an empty one.
std::string site(const std::string &address, const std::string &reason = "") {
    return "<blocked-ip><ip-type>1</ip-type>" + address + (reason.empty() ? "" : el("reason", reason)) + "</blocked-ip>";
}
// Keep the parameter list equal to that of site: the domain-name test passes either builder
// through the same function pointer type.
std::string exception_site(const std::string &address, const std::string &reason = "") {
    return "<exception-ip><ip-type>1</ip-type>" + address + (reason.empty() ? "" : el("reason", reason)) +
           "</exception-ip>";
}
std::string domain(const std::string &name) { return el("domain", name); }
std::string alias_ref(const std::string &name) { return el("alias", name); }

// An alias built on this member may be listed among the sites, because it carries
// custom-dynamic-addrs. The host member below makes the opposite case, an alias that exists but is
// refused with code 15.
const std::string kCustomMember =
    "<abs-alias-member><user>Any</user><custom-dynamic-addrs><server-url>https://feed.example/list</server-url>"
    "<update-interval>60</update-interval><auth-type>1</auth-type></custom-dynamic-addrs><interface>Any</interface>"
    "</abs-alias-member>";
const std::string kHostMember =
    "<abs-alias-member><user>Any</user><host-ip-addr>10.0.0.1</host-ip-addr><interface>Any</interface>"
    "</abs-alias-member>";
std::string abs_alias(const std::string &name, const std::string &members) {
    return "<abs-alias>" + el("name", name) + "<description>d</description><property>0</property><abs-alias-member-list>" +
           members + "</abs-alias-member-list></abs-alias>";
}

// Every test starts from one stored blocked domain, an empty exception list and the two aliases
// "feed" and "hosts". The row tables below run against that profile, and a derived fixture may
// open another one over it.
class SettingsValidatorTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open("<alias-list/><address-group-list/><auth-group-list/>",
             "<blocked-ip-list>" + site(domain("kept.example.com")) + "</blocked-ip-list><blocked-ip-exception-list/>");
        // The aliases are added through the API after opening, and a failed add is fatal: a fatal
        // failure in SetUp keeps the test body from running, so no row is judged against a missing
        // alias.
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("feed", kCustomMember).c_str(), -1), 0)
            << messages();
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("hosts", kHostMember).c_str(), -1), 0)
            << messages();
        // Drops whatever the set-up recorded, so a test that reads messages at once sees just its
        // own.
        mgmtapi_free_errs(0);
    }

    // Compares whole texts, not parts of them, so an expected text must match to the last full
    // stop.
    bool recorded(const std::string &text) {
        std::vector<std::string> all = error_texts(0);
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // Rows are filled by position, so the order of these members is part of every table below. The
    // first member names the row in a failure message.
    struct row {
        const char *what;
        std::string fragment;
        int code;          // 0 accepted; -1 refused without a catalogue message to check
        // With nullptr the text is not checked. Rows with code 0 never reach the check, so a text
        // given there would have no effect.
        const char *text;  // a text recorded with the refusal
    };
    // Validated only, for sections whose hooks want more than these tests hold.
    void validates(const char *xpath, const std::vector<row> &rows) {
        for (const row &r : rows) {
            SCOPED_TRACE(r.what);
            // Messages pile up between calls. Without clearing them, a code recorded by an earlier
            // row could satisfy has_code for this one.
            mgmtapi_free_errs(0);
            int result = rows_validate(0, xpath, r.fragment.c_str());
            if (r.code == 0) {
                EXPECT_EQ(result, 0) << messages();
                continue;
            }
            EXPECT_NE(result, 0);
            // A row with -1 stops at the non-zero result above; only positive codes are looked up
            // among the recorded messages.
            if (r.code > 0) {
                EXPECT_TRUE(has_code(0, r.code)) << testing::PrintToString(error_texts(0));
            }
            if (r.text != nullptr) {
                EXPECT_TRUE(recorded(r.text)) << testing::PrintToString(error_texts(0));
            }
        }
    }
    // Runs the same tables as validates, but through mgmtapi_update, so an accepted row can change
    // what the next row starts from. For that reason each fragment brings its complete list and
    // does not count on earlier rows.
    void updates(const char *xpath, const std::vector<row> &rows) {
        for (const row &r : rows) {
            SCOPED_TRACE(r.what);
            mgmtapi_free_errs(0);
            if (r.code == 0) {
                EXPECT_EQ(mgmtapi_update(0, xpath, r.fragment.c_str()), 0) << messages();
                continue;
            }
            // The recorded messages must still be there after this macro, since the code and text
            // checks below read them.
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, xpath, r.fragment.c_str()));
            if (r.code > 0) {
                EXPECT_TRUE(has_code(0, r.code)) << testing::PrintToString(error_texts(0));
            }
            if (r.text != nullptr) {
                EXPECT_TRUE(recorded(r.text)) << testing::PrintToString(error_texts(0));
            }
        }
    }
};

// What an alias holds decides its fate, not just its presence: "feed" passes, "hosts" is refused
// with 15 and the unknown "ghost" with 100. The range running from .9 down to .3 has -1, so only
// its refusal is fixed and not the message.
TEST_F(SettingsValidatorTest, BlockedSitesAreSoundAddressesCustomAliasesAndDistinctDomains) {
    auto list = [](const std::string &sites) { return "<blocked-ip-list>" + sites + "</blocked-ip-list>"; };
    updates("/profile/system-parameters/blocked-ip-list",
            {
                {"a custom dynamic alias and domains", list(site(alias_ref("feed")) + site(domain("a.example.com"))), 0,
                 nullptr},
                {"an alias with a host member", list(site(alias_ref("hosts"))), 15,
                 "Alias 'hosts' is not a custom dynamic alias; only aliases with custom-dynamic-addrs members are "
                 "supported in blocked/exception sites"},
                {"a missing alias", list(site(alias_ref("ghost"))), 100, "Alias 'ghost' does not exist in alias list"},
                {"a domain twice", list(site(domain("a.example.com")) + site(domain("a.example.com"))), 71,
                 "Duplicate a.example.com exists."},
                {"a backward range",
                 list(site("<start-ip-addr>10.0.0.9</start-ip-addr><end-ip-addr>10.0.0.3</end-ip-addr>")), -1, nullptr},
            });
    // One entry added on its own is checked as well.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, "/profile/system-parameters/blocked-ip-list", site(alias_ref("ghost")).c_str(), -1));
    // The same code as for the "ghost" row above, reached here through an add of a single entry
    // instead of an update of the list.
    EXPECT_TRUE(has_code(0, 100));
}

// Both kinds of duplicate share code 71, so only the text tells them apart. Entries without a
// reason are reported as blocked site exceptions, entries with reason 2 as geolocation exceptions.
TEST_F(SettingsValidatorTest, ExceptionDuplicatesNameTheirReason) {
    auto list = [](const std::string &sites) {
        return "<blocked-ip-exception-list>" + sites + "</blocked-ip-exception-list>";
    };
    updates("/profile/system-parameters/blocked-ip-exception-list",
            {
                {"distinct entries", list(exception_site(domain("a.example.com")) + exception_site(alias_ref("feed"))), 0,
                 nullptr},
                {"a blocked-site exception twice",
                 list(exception_site(domain("a.example.com")) + exception_site(domain("a.example.com"))), 71,
                 "Duplicate blocked site exception a.example.com exists."},
                {"a geolocation exception twice",
                 list(exception_site(domain("g.example.com"), "2") + exception_site(domain("g.example.com"), "2")), 71,
                 "Duplicate geolocation site exception g.example.com exists."},
                {"an alias of hosts", list(exception_site(alias_ref("hosts"))), 15, nullptr},
            });
}

// Domain names beyond the platform's recommended number leave a trace line
// and refuse nothing; at the number, no line.
TEST_F(SettingsValidatorTest, DomainNamesBeyondTheRecommendedNumberAreTracedNotRefused) {
    // Sets the limit for this test alone. The destructor hands over -1 on every way out, including
    // the early return of a failing ASSERT_EQ further down, so the limit of 2 does not stay behind
    // for tests that run later in the same process.
    struct limit_stand_in {
        explicit limit_stand_in(int limit) { fqdn_limit_stand_in(limit); }
        ~limit_stand_in() { fqdn_limit_stand_in(-1); }
    } limit(2);
    // The number at the end is the limit set just above; change both together, or the exact
    // comparison in recorded fails.
    const std::string trace = "The number of FQDNs exceeds the recommended maximum of 2";
    // Puts one host address before the domains, which shows that names are counted and not
    // entries: with domains = 2 the list has three entries and still leaves no trace. The index
    // keeps the names distinct, so the duplicate check does not interfere. Defaults are lost
    // through a function pointer, hence the explicit empty reason.
    auto sites = [](int domains, std::string (*entry)(const std::string &, const std::string &)) {
        std::string out = entry("<host-ip-addr>10.0.0.1</host-ip-addr>", "");
        for (int i = 0; i < domains; ++i) out += entry(domain("d" + std::to_string(i) + ".example.com"), "");
        return out;
    };
    // Each of the three lists is tried on both sides of the limit: three names are traced, two are
    // not.
    struct {
        const char *what;
        const char *xpath;
        std::string fragment;
        bool traced;
    } cases[] = {
        {"three blocked domains", "/profile/system-parameters/blocked-ip-list",
         "<blocked-ip-list>" + sites(3, site) + "</blocked-ip-list>", true},
        {"two blocked domains", "/profile/system-parameters/blocked-ip-list",
         "<blocked-ip-list>" + sites(2, site) + "</blocked-ip-list>", false},
        {"three excepted domains", "/profile/system-parameters/blocked-ip-exception-list",
         "<blocked-ip-exception-list>" + sites(3, exception_site) + "</blocked-ip-exception-list>", true},
        {"two excepted domains", "/profile/system-parameters/blocked-ip-exception-list",
         "<blocked-ip-exception-list>" + sites(2, exception_site) + "</blocked-ip-exception-list>", false},
        {"three domains of the abstract list", "/profile/system-parameters/abs-blocked-ip-list",
         "<abs-blocked-ip-list><blocked-ip-list>" + sites(3, site) + "</blocked-ip-list></abs-blocked-ip-list>", true},
        {"two domains of the abstract list", "/profile/system-parameters/abs-blocked-ip-list",
         "<abs-blocked-ip-list><blocked-ip-list>" + sites(2, site) + "</blocked-ip-list></abs-blocked-ip-list>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mgmtapi_free_errs(0);
        // The result is 0 with and without the trace, so only the recorded texts can tell the
        // cases apart.
        EXPECT_EQ(mgmtapi_validate(0, c.xpath, c.fragment.c_str()), 0) << messages();
        EXPECT_EQ(recorded(trace), c.traced) << messages();
    }
    // The line is a trace: class 0, beside no refusal.
    mgmtapi_free_errs(0);
    // Goes through an update this time, to see that a complete change still records the line just
    // once. The joined string is a temporary that lives until the call has returned, so handing
    // over its c_str is sound.
    ASSERT_EQ(mgmtapi_update(0, "/profile/system-parameters/blocked-ip-list",
                             ("<blocked-ip-list>" + sites(3, site) + "</blocked-ip-list>").c_str()),
              0)
        << messages();
    int traces = 0;
    // Walks the error list itself because error_texts yields only texts, while the code and line
    // of the entry matter here.
    for (const mgmt_err *e = mgmtapi_get_errs(0); e != nullptr; e = e->next) {
        if (e->text != trace) continue;
        ++traces;
        EXPECT_EQ(e->code, MGMT_ERR_INFO);
        EXPECT_EQ(e->line, -1);
    }
    // The checks in the loop run only on a match, so without this count a missing line would pass
    // unnoticed.
    EXPECT_EQ(traces, 1) << messages();
}

TEST_F(SettingsValidatorTest, SitesAreNeverDeletedEntryByEntry) {
    // The first path picks the entry stored by SetUp through its domain; the second names the
    // whole exception list, which SetUp left empty. Both deletes are refused.
    for (const char *xpath : {"/profile/system-parameters/blocked-ip-list/blocked-ip[domain='kept.example.com']",
                              "/profile/system-parameters/blocked-ip-exception-list"}) {
        SCOPED_TRACE(xpath);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, xpath));
        // Only the presence of a reason is required, so its wording may change freely.
        EXPECT_FALSE(error_texts(0).empty()) << "a refusal records its reason";
    }
}

TEST_F(SettingsValidatorTest, RangeCheckOrdersAndSubnets) {
    struct {
        const char *start, *end, *mask;
        int result, code;
    } const cases[] = {
        {"10.0.0.3", "10.0.0.9", nullptr, 0, 0},       {"10.0.0.9", "10.0.0.3", nullptr, 1, 104},
        {"10.0.0.3", "10.0.1.9", nullptr, 1, 195},     {"10.0.0.3", "10.0.0.3", nullptr, 1, 104},
        {"10.0.0.3", "10.0.1.9", "255.255.0.0", 0, 0}, {nullptr, "10.0.0.3", nullptr, 1, 0},
    };
    for (const auto &c : cases) {
        // The last case has no start, and building a std::string from a null pointer is undefined,
        // so a placeholder is printed.
        SCOPED_TRACE(std::string(c.start ? c.start : "(none)") + " " + c.end);
        mgmtapi_free_errs(0);
        EXPECT_EQ(validators::ipv4_range_check(0, c.start, c.end, c.mask), c.result);
        if (c.code != 0) {
            EXPECT_TRUE(has_code(0, c.code));
        } else {
            // This also covers the missing start, which is refused with 1 yet leaves no message.
            EXPECT_TRUE(error_texts(0).empty());
        }
    }
}

// ---- management clients, SNMP, DNS servers, routing, device settings

const std::string kDvcp =
    "<dvcp-client><enabled>0</enabled><client-id>fw</client-id><server-port>4110</server-port><primary-server>"
    "<ip>10.0.0.5</ip><password>pw</password></primary-server><lease-interval>60</lease-interval><debug>0</debug>"
    "<ca-cert/></dvcp-client>";
// Overwrites the ten characters of "<enabled>0" in a copy and leaves the closing tag alone. The
// constant must go on containing that exact text: otherwise find returns npos and replace throws
// std::out_of_range.
std::string dvcp(int enabled) {
    std::string text = kDvcp;
    return text.replace(text.find("<enabled>0"), 10, "<enabled>" + std::to_string(enabled));
}
// Servers are written in the given order with repeats kept, which lets a test build a list with
// duplicates.
std::string dxcp(int enabled, const std::vector<std::string> &servers) {
    std::string out = "<dxcp-client>" + el("enabled", std::to_string(enabled)) +
                      "<client-id>fw</client-id><password>pw</password><server-list>";
    for (const std::string &s : servers) out += el("server", s);
    return out + "</server-list></dxcp-client>";
}

std::string dns(const std::vector<std::string> &v4, const std::vector<std::string> &v6) {
    std::string out = "<dns-server-list>";
    for (const std::string &a : v4) out += el("dns-entry", a);
    for (const std::string &a : v6) out += el("dns6-entry", a);
    return out + "</dns-server-list>";
}
// Only the protocol type varies; the configuration line is the same for each type.
std::string routing(const std::string &type) {
    return "<dynamic-routing><dynamic-routing-enabled>1</dynamic-routing-enabled><routing-protocol-list>"
           "<routing-protocol>" +
           el("protocol-type", type) +
           "<protocol-enabled>1</protocol-enabled><protocol-conf><protocol-conf-line>router rip</protocol-conf-line>"
           "</protocol-conf></routing-protocol></routing-protocol-list></dynamic-routing>";
}
std::string snmp(const std::vector<std::string> &managers) {
    std::string out = "<snmp-conf><snmp-protocol><snmp-version>2</snmp-version></snmp-protocol><snmp-trap>"
                      "<snmp-trap-version>0</snmp-trap-version></snmp-trap><mgr-station-list>";
    for (const std::string &m : managers) out += el("mgr-ip", m);
    return out + "</mgr-station-list></snmp-conf>";
}
const std::string kDevice =
    "<device-conf><for-model>T20</for-model><system-contact>ops</system-contact><system-name>fw1</system-name>"
    "<location>lab</location><email>ops@example.com</email><time-zone>3</time-zone><domain-name>example.com"
    "</domain-name></device-conf>";

class ClientValidatorTest : public SettingsValidatorTest {
protected:
    // Opens a new profile over the one from SetUp, and a test may call it more than once to switch
    // the clients. The two flags decide which management client is on; the other sections give the
    // later tests something stored to change or delete.
    void open_clients(int dvcp_enabled, int dxcp_enabled) {
        open("", dvcp(dvcp_enabled) + dxcp(dxcp_enabled, {"a.example.com"}) + dns({}, {}) + routing("1") +
                     snmp({"10.0.0.1"}) + kDevice);
    }
};

// The two directions differ. A dxcp-client fragment is refused only when it is itself switched on
// beside an enabled dvcp-client, while a dvcp-client fragment is refused even when switched off as
// long as the dxcp-client is on.
TEST_F(ClientValidatorTest, OneManagementKindAtATime) {
    const char *dv = "/profile/system-parameters/dvcp-client", *dx = "/profile/system-parameters/dxcp-client";
    open_clients(1, 0);
    validates(dx, {
                      {"switched off beside an enabled server", dxcp(0, {"a.example.com", "b.example.com"}), 0, nullptr},
                      {"a server twice, even switched off", dxcp(0, {"a.example.com", "a.example.com"}), 71,
                       "Duplicated arventis server address a.example.com exists."},
                      {"switched on beside an enabled server", dxcp(1, {"a.example.com"}), 501,
                       "You cannot select to manage this device with Arventis Command because it is already managed "
                       "by a Management Server"},
                  });
    // Nothing was stored by the rows above, so the profile still has the dxcp-client off and this
    // row is accepted.
    validates(dv, {{"beside a switched-off Arventis client", dvcp(1), 0, nullptr}});
    open_clients(0, 1);
    validates(dv, {
                      {"even switched off", dvcp(0), 502,
                       "You cannot select to manage this device with Management Server because it is already managed "
                       "by an instance of Arventis Command."},
                  });
}

// Both address families count towards one maximum of three: 2 + 1 passes, 3 + 1 gives 212. IPv6
// entries are compared as addresses and not as text, so upper case and a written-out zero group do
// not hide a duplicate.
TEST_F(ClientValidatorTest, DnsServersAndRoutingProtocols) {
    open_clients(0, 0);
    updates("/profile/system-parameters/dns-server-list",
            {
                {"three servers", dns({"10.0.0.1", "10.0.0.2"}, {"2001:db8::1"}), 0, nullptr},
                {"four servers", dns({"10.0.0.1", "10.0.0.1", "10.0.0.2"}, {"2001:db8::1"}), 212, nullptr},
                {"an IPv4 address twice", dns({"10.0.0.1", "10.0.0.1"}, {}), 71, nullptr},
                {"one IPv6 address written twice differently", dns({}, {"2001:db8::1", "2001:DB8:0::1"}), 71, nullptr},
            });
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/system-parameters/dns-server-list"));
    EXPECT_FALSE(error_texts(0).empty());
    validates("/profile/system-parameters/dynamic-routing", {{"ospf", routing("2"), 0, nullptr}});
}

// The repeated manager stands first and third with another between them, so comparing neighbours
// alone would not find it.
TEST_F(ClientValidatorTest, SnmpManagersAreDistinctAndDeviceSettingsStay) {
    open_clients(0, 0);
    validates("/profile/system-parameters/snmp-conf",
              {
                  {"distinct managers", snmp({"10.0.0.1", "10.0.0.2"}), 0, nullptr},
                  {"a manager twice", snmp({"10.0.0.1", "10.0.0.2", "10.0.0.1"}), 71, nullptr},
              });
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/system-parameters/device-conf"));
    EXPECT_TRUE(recorded("device-conf cannot be deleted"));
}

}  // namespace

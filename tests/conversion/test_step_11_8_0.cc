// Release steps 11.8.0 and 11.8.3 through mgmtapi_conversion_main: the
// default DLP sensors, trace levels split into trace and debug levels, DHCP
// reservation host names without "_", and no TLS re-signing in server-side
// SMTP and HTTPS proxy actions.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"

namespace {

const char kQuoted[] = "it's \"lan\"";

// An XPath literal of a text holding both quote characters.
std::string literal(const std::string &text) {
    // Without an apostrophe, single quotes can enclose the whole text, even if it holds double
    // quotes.
    if (text.find('\'') == std::string::npos) return "'" + text + "'";
    // XPath 1.0 has no escape inside a literal, so the text is cut at each apostrophe and the
    // pieces are joined again by concat(). The value of kQuoted becomes concat('it', "'", 's
    // "lan"').
    std::string out = "concat(";
    std::string part;
    for (char c : text) {
        if (c == '\'') {
            out += "'" + part + "', \"'\", ";
            part.clear();
        } else {
            part += c;
        }
    }
    // The last piece is added even when it is empty, as for a text ending in an apostrophe. That
    // keeps the argument list well formed after the trailing comma.
    return out + "'" + part + "')";
}

// Hosts keep the order of the vector, which host_xpath relies on when it picks a reservation by
// its position.
std::string reservations(const std::vector<std::string> &hosts) {
    std::string out = "<reserved-address-list>";
    // Counting from 10 gives two digits for up to 90 hosts, so the number fits both the last MAC
    // octet and the last IP octet. The third host gets 00:11:22:33:44:12 and 10.0.0.12.
    int i = 10;
    for (const std::string &host : hosts) {
        out += "<reserved-address>" + el("host-name", host) +
               "<mac-address>00:11:22:33:44:" + std::to_string(i) + "</mac-address><reserved-ip>10.0.0." +
               std::to_string(i) + "</reserved-ip></reserved-address>";
        ++i;
    }
    return out + "</reserved-address-list>";
}

std::string dhcp_server(const std::vector<std::string> &hosts) {
    return "<dhcp-server><server-type>1</server-type><address-pool-list><address-pool><start-ip>10.0.0.100</start-ip>"
           "<end-ip>10.0.0.200</end-ip></address-pool></address-pool-list>" +
           reservations(hosts) + "</dhcp-server>";
}

// The role becomes if-property; the host name test uses 1 for the trusted, 2 for the external and
// 3 for the optional port. The extra markup lands directly under the interface, between its name
// and the item list, not inside physical-if.
std::string physical(const std::string &name, int role, const std::string &server, const std::string &extra = "") {
    return "<interface>" + el("name", name) + extra +
           "<if-item-list><item><item-type>1</item-type><physical-if><if-num>1</if-num><if-dev-name>eth1</if-dev-name>"
           "<if-property>" +
           std::to_string(role) + "</if-property><ip>10.0.0.1</ip><netmask>255.255.255.0</netmask><mtu>1500</mtu>"
           "<auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>" +
           server +
           "</physical-if></item></if-item-list></interface>";
}

// What each item form must hold besides its DHCP server.
std::string item_required(int type) {
    const std::string members = "<member-list><member><if-num>1</if-num><if-dev-name>eth1</if-dev-name></member></member-list>";
    const std::string link = "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
                             "<full-duplex>1</full-duplex>";
    const std::string address = "<ip>10.0.1.1</ip><netmask>255.255.255.0</netmask>";
    // The case labels are the item-type numbers that item_interface writes. Any number without a
    // case gets the link aggregation form, which the tests reach with 9.
    switch (type) {
    case 2: return "<vlan-id>10</vlan-id>" + members + address + "<vif-property>1</vif-property>";
    case 6: return members + address + "<security-zone>1</security-zone>";
    case 7: return "<enable>1</enable>";
    default: return "<if-num>20</if-num><if-dev-name>bond0</if-dev-name><mode>2</mode><if-property>1</if-property>" +
                    address + link + members;
    }
}

// The type and the element name must belong together, such as 2 with vlan-if: the number selects
// the required children and is written as item-type, while the element encloses them. Nothing here
// checks the pair.
std::string item_interface(const std::string &name, int type, const char *element, const std::string &server) {
    return "<interface>" + el("name", name) + "<if-item-list><item><item-type>" + std::to_string(type) +
           "</item-type><" + element + ">" + item_required(type) + server + "</" +
           element + "></item></if-item-list></interface>";
}

// The position n counts from 1. It is unique within an interface because these builders write one
// reservation list for each.
std::string host_xpath(const std::string &interface, int n) {
    return "/profile/interface-list/interface[name=" + literal(interface) + "]//reserved-address[" +
           std::to_string(n) + "]/host-name";
}

// A null attr leaves the proxy-type-attr element out altogether, which the resigning test needs
// for the action that ends the walk. The settings are the protocol element, such as https or smtp.
std::string action(const std::string &name, const char *attr, const std::string &settings) {
    return "<proxy-action>" + el("proxy-name", name) + "<proxy-description>d</proxy-description><property>0</property>" +
           (attr ? el("proxy-type-attr", attr) : std::string()) + settings + "</proxy-action>";
}

// The name goes through literal() because one action is named with both kinds of quote.
std::string action_xpath(const std::string &name) {
    return "/profile/proxy-action-list/proxy-action[proxy-name=" + literal(name) + "]";
}

}  // namespace

class Step1180Test : public ConversionTest {};

// What counts is whether the list element exists, not whether it holds anything: a missing list
// gets the 2 default sensors, an empty one stays at 0, and a list with one sensor keeps just that
// one.
TEST_F(Step1180Test, DefaultDlpSensorsOnlyWhereThereIsNoList) {
    struct row {
        const char *what, *body;
        int sensors;
    } rows[] = {
        {"no list", "", 2},
        {"an empty list", "<dlp-sensor-list/>", 0},
        {"a list of its own", "<dlp-sensor-list><dlp-sensor><name>Mine</name></dlp-sensor></dlp-sensor-list>", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body("11.7.3", r.body, "11.8.0"), 0) << error_text();
        // One list in each row shows that a stored list, even an empty one, is neither dropped nor
        // doubled.
        EXPECT_EQ(converted_count("/profile/dlp-sensor-list"), 1);
        EXPECT_EQ(converted_count("/profile/dlp-sensor-list/dlp-sensor"), r.sensors);
    }
    // Another section is needed here to show that the new list is appended as the last child of
    // the profile. The checks below read this conversion, since the last row of the table left a
    // document without the default sensors.
    ASSERT_EQ(convert_body("11.7.3", "<alias-list/>", "11.8.0"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/*[last()][self::dlp-sensor-list]"), 1);
    // The positions in these two paths also fix the order: the HIPAA sensor comes before the PCI
    // sensor.
    const std::string hipaa = "/profile/dlp-sensor-list/dlp-sensor[1]";
    const std::string pci = "/profile/dlp-sensor-list/dlp-sensor[2]";
    EXPECT_EQ(converted_text(hipaa + "/name"), "HIPAA Audit Sensor");
    EXPECT_EQ(converted_text(hipaa + "/description"),
              "Default HIPAA Audit Sensor; detects and logs attempts to send or receive healthcare-related "
              "information");
    EXPECT_EQ(converted_text(hipaa + "/property"), "2");
    EXPECT_EQ(converted_text(hipaa + "/scan-limit"), "1048576");
    for (const char *a : {"error-action", "unscannable-action", "too-large-action"}) {
        EXPECT_EQ(converted_text(hipaa + "/" + a + "/smtp-action"), "allow") << a;
        EXPECT_EQ(converted_text(hipaa + "/" + a + "/action"), "allow") << a;
        EXPECT_EQ(converted_text(hipaa + "/" + a + "/log"), "1") << a;
    }
    const char *hipaa_rules[] = {"SocialsecuritynumberswithqualifyingtermsUSA",
                                 "CreditordebitcardnumberswithqualifyingtermsGlobal",
                                 "NPI",
                                 "MedicalPatientFormsUSA",
                                 "phi",
                                 "DEANumber"};
    // The loop below looks at six positions only, so this count is what would catch a seventh
    // rule.
    EXPECT_EQ(converted_count(hipaa + "/content-rule-list/content-rule"), 6);
    // Array index i belongs to XPath position i + 1, so the order of the rules is checked along
    // with their names.
    for (int i = 0; i < 6; ++i) {
        const std::string rule = hipaa + "/content-rule-list/content-rule[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(converted_text(rule + "/ccl-name"), hipaa_rules[i]);
        EXPECT_EQ(converted_text(rule + "/enabled"), "true");
    }
    EXPECT_EQ(converted_count(hipaa + "/filter-list/filter"), 1);
    for (const char *end : {"source", "destination"}) {
        EXPECT_EQ(converted_text(hipaa + "/filter-list/filter/" + end + "/type"), "6") << end;
        EXPECT_EQ(converted_count(hipaa + "/filter-list/filter/" + end + "/any"), 1) << end;
    }
    EXPECT_EQ(converted_text(hipaa + "/filter-list/filter/enabled"), "true");
    EXPECT_EQ(converted_text(hipaa + "/filter-list/filter/dlp-action/action"), "allow");
    EXPECT_EQ(converted_text(pci + "/name"), "PCI Audit Sensor");
    EXPECT_EQ(converted_text(pci + "/description"),
              "Default Payment Card Industry (PCI) Audit Sensor; detects and logs attempts to send or receive credit "
              "card information");
    EXPECT_EQ(converted_count(pci + "/content-rule-list/content-rule"), 3);
    EXPECT_EQ(converted_text(pci + "/content-rule-list/content-rule[3]/ccl-name"), "CCMagStripeTrack2");
}

// A level above 4 is stored as trace level 4 with the rest as debug level: 7 becomes 4 and 3, and
// 5 becomes 4 and 1. Levels 4 and 0 keep their value and get no debug-level element at all, which
// is not the same as a debug level of 0.
TEST_F(Step1180Test, TraceLevelsAboveFourSplitIntoADebugLevel) {
    struct row {
        int level;
        const char *trace_level, *debug_level;
    } rows[] = {{7, "4", "3"}, {5, "4", "1"}, {4, "4", "<none>"}, {0, "0", "<none>"}};
    std::string body = "<system-parameters><trace-conf>";
    // The trace-type is the row number plus one and serves as the key by which the second loop
    // finds the item again, wherever it stands.
    for (size_t i = 0; i < std::size(rows); ++i)
        body += "<trace-item><trace-type>" + std::to_string(i + 1) + "</trace-type><trace-level>" +
                std::to_string(rows[i].level) + "</trace-level></trace-item>";
    body += "</trace-conf></system-parameters>";
    ASSERT_EQ(convert_body("11.7.3", body, "11.8.0"), 0) << error_text();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string item =
            "/profile/system-parameters/trace-conf/trace-item[trace-type=" + std::to_string(i + 1) + "]";
        EXPECT_EQ(converted_text(item + "/trace-level"), rows[i].trace_level) << rows[i].level;
        EXPECT_EQ(converted_text(item + "/debug-level"), rows[i].debug_level) << rows[i].level;
    }
}

// Underscores are replaced one for one, so "a__b" becomes "a--b" and not "a-b". The change reaches
// each kind of interface item in the table and transparent mode, but not the external port, where
// "keep_me" stays.
TEST_F(Step1180Test, DhcpReservationHostNamesLoseTheirUnderscores) {
    struct row {
        const char *what;
        std::string interface;
        std::string name;
        std::vector<std::string> before, after;
    } rows[] = {
        {"a trusted port", "", kQuoted, {"print_server_1", "plain", "a__b"}, {"print-server-1", "plain", "a--b"}},
        {"an optional port", "", "opt", {"o_1"}, {"o-1"}},
        {"an external port", "", "ext", {"keep_me"}, {"keep_me"}},
        {"a VLAN", "", "vlan", {"v_1"}, {"v-1"}},
        {"a bridge", "", "bridge", {"b_1"}, {"b-1"}},
        {"a wireless interface", "", "wifi", {"w_1"}, {"w-1"}},
        {"an aggregation", "", "bond", {"l_1"}, {"l-1"}},
    };
    // The markup is filled in after the array exists because it is built from the name and host
    // list of the same row.
    rows[0].interface = physical(rows[0].name, 1, dhcp_server(rows[0].before));
    rows[1].interface = physical(rows[1].name, 3, dhcp_server(rows[1].before));
    // Role 2 marks the external port. The XML comment is no setting, so finding it after the
    // conversion shows that the interface element was not written anew.
    rows[2].interface = physical(rows[2].name, 2, dhcp_server(rows[2].before), "<!--as stored-->");
    rows[3].interface = item_interface(rows[3].name, 2, "vlan-if", dhcp_server(rows[3].before));
    rows[4].interface = item_interface(rows[4].name, 6, "bridge-if", dhcp_server(rows[4].before));
    rows[5].interface = item_interface(rows[5].name, 7, "wireless-if", dhcp_server(rows[5].before));
    rows[6].interface = item_interface(rows[6].name, 9, "la-if", dhcp_server(rows[6].before));
    std::string body = "<interface-list>";
    for (const row &r : rows) body += r.interface;
    // Transparent mode has its own DHCP server outside the interface list. One host needs the
    // change and the other does not.
    body += "</interface-list><system-parameters><transparent-mode>" + dhcp_server({"t_1", "t2"}) +
            "</transparent-mode></system-parameters>";
    ASSERT_EQ(convert_body("11.7.3", body, "11.8.0"), 0) << error_text();
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The loop runs over the expected names, and the XPath position is one more than the
        // vector index.
        for (size_t i = 0; i < r.after.size(); ++i)
            EXPECT_EQ(converted_text(host_xpath(r.name, static_cast<int>(i) + 1)),
                      r.after[i].empty() ? "<none>" : r.after[i]);
    }
    // An interface with nothing to change is left as it was stored.
    EXPECT_EQ(converted_count("/profile/interface-list/interface[name='ext']/comment()"), 1);
    const std::string transparent = "/profile/system-parameters/transparent-mode/dhcp-server//reserved-address";
    EXPECT_EQ(converted_text(transparent + "[1]/host-name"), "t-1");
    EXPECT_EQ(converted_text(transparent + "[2]/host-name"), "t2");
}

// The first three bodies hold a word where a number belongs ("high", "many", "big"), and the last
// is a proxy action with nothing but a name. Each must make the conversion return -1 and name the
// release whose step failed.
TEST_F(Step1180Test, UndecodableSettingsFailTheConversion) {
    struct row {
        const char *what, *from, *to, *body, *error;
    } rows[] = {
        {"trace settings", "11.7.3", "11.8.0",
         "<system-parameters><trace-conf><trace-item><trace-type>1</trace-type>"
         "<trace-level>high</trace-level></trace-item></trace-conf></system-parameters>",
         nullptr},
        {"an interface", "11.7.3", "11.8.0",
         "<interface-list><interface><name>x</name><id>many</id></interface></interface-list>",
         "The conversion step of release 11.8.0 failed."},
        {"transparent mode", "11.7.3", "11.8.0",
         "<system-parameters><transparent-mode><vlan-id>big</vlan-id></transparent-mode></system-parameters>",
         "The conversion step of release 11.8.0 failed."},
        {"a proxy action", "11.8.0", "11.8.3",
         "<proxy-action-list><proxy-action><proxy-name>odd</proxy-name></proxy-action></proxy-action-list>",
         "The conversion step of release 11.8.3 failed."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body(r.from, r.body, r.to), -1);
        // A count of 0 would mean a document without a profile; -1 means that there is no
        // document.
        EXPECT_EQ(converted_count("/profile"), -1) << "nothing is written";
        // A null error marks the row whose message goes on with a detail in parentheses. There
        // rfind with start position 0 tests only how the message begins.
        if (r.error != nullptr)
            EXPECT_EQ(error_text(), r.error);
        else
            EXPECT_EQ(error_text().rfind("The conversion step of release 11.8.0 failed (", 0), 0u) << error_text();
    }
}

// HTTPS and SMTP actions marked as server or incoming end with SSL_RESIGN_NO, in whatever case the
// attribute is written and even if they had no filter before. Client actions and the FTP action
// keep what they had.
TEST_F(Step1180Test, ServerSideInspectionStopsResigningCertificates) {
    const std::string resign_yes = "<sslfilter><resign>SSL_RESIGN_YES</resign></sslfilter>";
    const std::string https = proxy_test::https("helper");
    // Cutting 7 characters removes the opening <https> tag, which is then written again with the
    // filter as its first child. The line below does the same with the 6 characters of <smtp>.
    // Both need helper markup that starts with exactly that tag.
    const std::string https_filter = "<https>" + resign_yes + https.substr(7);
    const std::string smtp_filter = "<smtp>" + resign_yes + proxy_test::smtp().substr(6);
    struct row {
        const char *what;
        std::string name;
        const char *attr;
        std::string settings;
        const char *resign;
    } rows[] = {
        {"HTTPS, server in lower case, no filter yet", kQuoted, "server", https, "SSL_RESIGN_NO"},
        {"HTTPS, incoming", "in", "INCOMING", https_filter, "SSL_RESIGN_NO"},
        {"SMTP, server", "mail", "Server", smtp_filter, "SSL_RESIGN_NO"},
        {"HTTPS, client", "client", "Client", https_filter, "SSL_RESIGN_YES"},
        {"HTTPS, client, no filter", "client2", "Client", https, "<none>"},
        {"FTP, server", "ftp", "Server", proxy_test::ftp(), "<none>"},
        {"no attribute ends the walk", "bare", nullptr, https_filter, "SSL_RESIGN_YES"},
        {"after the end", "late", "Server", https_filter, "SSL_RESIGN_YES"},
    };
    std::string body = "<proxy-action-list>";
    // The order of the rows matters. The walk over the actions stops at the first one without an
    // attribute, so "late" keeps SSL_RESIGN_YES only because it stands after "bare", and the
    // actions to be changed must stand before it.
    for (const row &r : rows) body += action(r.name, r.attr, r.settings);
    body += "</proxy-action-list>";
    ASSERT_EQ(convert_body("11.8.0", body, "11.8.3"), 0) << error_text();
    // The wildcard in the path covers https, smtp and ftp alike, so one expression serves the
    // whole table.
    for (const row &r : rows)
        EXPECT_EQ(converted_text(action_xpath(r.name) + "/*/sslfilter/resign"), r.resign) << r.what;
    // Adding a filter where there was none must leave the rest of the protocol settings in place.
    EXPECT_EQ(converted_text(action_xpath(kQuoted) + "/https/filter/helper-name"), "helper");
    // Ending the walk early must not drop the actions that come after it.
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action"), static_cast<int>(std::size(rows)));
}

// The body has none of the sections the two steps work on, so this also shows that their absence
// is no error.
TEST_F(Step1180Test, BothStepsRunInReleaseOrderAndAbsentSectionsPass) {
    ASSERT_EQ(convert_body("11.7.3", "<alias-list/>", "11.8.3"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/dlp-sensor-list/dlp-sensor"), 2);
    EXPECT_EQ(info_text(), "Converting configuration from version 11.7.3 to 11.8.3.");
    EXPECT_EQ(error_text(), "<none>");
    // A file of 11.8.0 runs only the later step.
    ASSERT_EQ(convert_body("11.8.0", "<alias-list/>", "11.8.3"), 0) << error_text();
    // The default sensors come from the 11.8.0 step, so a missing list proves that this step did
    // not run.
    EXPECT_EQ(converted_count("/profile/dlp-sensor-list"), 0);
}

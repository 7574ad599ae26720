// The release steps that write a field of stored objects in place give the
// document that decoding, changing, encoding and writing back the objects
// gives: the realistic configuration, grown with policies of every kind the
// steps tell apart, converted both ways. The edits keep each stored node's
// layout where the objects written back take the encoder's, so the files
// are compared without their blank text nodes.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_12/step_12_2_0_settings.h"
#include "mgmtapi/conversion/shared_steps.h"

namespace {

const std::string kInput = std::string(MGMTAPI_TEST_DATA) + "/conversion/release-11.3.2.xml";

// Where two texts part, with some text around it; "" when they are equal.
std::string first_difference(const std::string &a, const std::string &b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return "";
    const size_t from = at > 300 ? at - 300 : 0;
    return "at byte " + std::to_string(at) + "\n  edited: ..." + a.substr(from, 600) + "\n  written back: ..." +
           b.substr(from, 600);
}

struct grown_policy {
    std::string name;
    const char *firewall;    // Allow, Block, Reject
    const char *log_enabled;  // true, false
    int property;
    const char *geo_action;  // nullptr: none
};

std::string geo(const grown_policy &p) {
    return p.geo_action == nullptr ? "" : std::string("<geo-action>") + p.geo_action + "</geo-action>";
}

// An abstract policy of release 11.3.2 and its concrete policy, as the file
// holds the others.
std::string abstract_policy(const grown_policy &p) {
    return "<abs-policy><name>" + p.name + "</name><property>" + std::to_string(p.property) +
           "</property><service>HTTP</service><type>Firewall</type><enabled>true</enabled><firewall>" + p.firewall +
           "</firewall><from-alias-list><alias>Büro-Netz</alias></from-alias-list><to-alias-list><alias>Any-External"
           "</alias></to-alias-list><settings><proxy></proxy><apply-one-to-one-nat-rules>true"
           "</apply-one-to-one-nat-rules><apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false"
           "</apply-dnat-all-traffic><dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field>"
           "<marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method>"
           "</qos-marking><schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>" +
           p.log_enabled +
           "</log-enabled><snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>" +
           geo(p) + "</settings><policy-list><policy>" +
           p.name + "-00</policy></policy-list></abs-policy>";
}

std::string concrete_policy(const grown_policy &p) {
    const std::string firewall = std::string(p.firewall) == "Allow" ? "1" : std::string(p.firewall) == "Block" ? "2" : "3";
    return "<policy><name>" + p.name + "-00</name><property>" + std::to_string(p.property) +
           "</property><from-alias-list><alias>Büro-Netz</alias></from-alias-list><to-alias-list><alias>Any-External"
           "</alias></to-alias-list><service>HTTP</service><firewall>" + firewall +
           "</firewall><user-firewall>0</user-firewall><qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>" +
           (std::string(p.log_enabled) == "true" ? "1" : "0") + "</log>" + geo(p) + "</policy>";
}

// The realistic configuration with the policies inserted at the end of
// both lists, in the file's layout.
std::string grown_configuration(const std::vector<grown_policy> &policies) {
    std::string text = file_text(kInput);
    std::string abstract, concrete;
    for (const grown_policy &p : policies) {
        abstract += "    " + abstract_policy(p) + "\n";
        concrete += "    " + concrete_policy(p) + "\n";
    }
    const size_t abs_end = text.find("  </abs-policy-list>");
    if (abs_end == std::string::npos) return "";
    text.insert(abs_end, abstract);
    const size_t entries_end = text.find("  </policy-list>");
    if (entries_end == std::string::npos) return "";
    text.insert(entries_end, concrete);
    return text;
}

}  // namespace

class ConversionRoadsTest : public ConversionTest {
protected:
    void TearDown() override {
        conversion::set_step_road(conversion::step_road::CHEAPER);
        ConversionTest::TearDown();
    }
    // The converted file of the source on the road given, without its
    // layout; "" when the conversion failed.
    std::string converted_on(conversion::step_road road, const char *target) {
        conversion::set_step_road(road);
        const int result = convert(target, "ZRNM590");
        conversion::set_step_road(conversion::step_road::CHEAPER);
        EXPECT_EQ(result, 0) << target << ": " << error_text();
        return result == 0 ? layout_free(file_text(destination_)) : "";
    }
};

TEST_F(ConversionRoadsTest, TheGeoActionWrittenInPlaceGivesTheDocumentOfTheListsWrittenBack) {
    // Without a geo action, with "Global" already, with another one; a
    // built-in policy; and concrete policies of one name twice, which the
    // edits leave to the lists written back.
    const std::vector<grown_policy> grown = {
        {"Erlaubt ohne Protokoll", "Allow", "false", 0, nullptr},
        {"Erlaubt mit Protokoll", "Allow", "true", 0, "Global"},
        {"Gesperrt ohne Protokoll", "Block", "false", 0, "Streng"},
        {"Abgewiesen", "Reject", "true", 8, nullptr},
    };
    std::string twice;
    for (const char *action : {"Streng", "Global"})
        twice += "<policy><name>Doppelt-00</name><from-alias-list><alias>Any</alias></from-alias-list><to-alias-list>"
                 "<alias>Any</alias></to-alias-list><service>HTTP</service><firewall>1</firewall><user-firewall>0"
                 "</user-firewall><qos-marking><marking-field>0</marking-field><marking-method><marking-type>0"
                 "</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
                 "<using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>0</log>"
                 "<geo-action>" + std::string(action) + "</geo-action></policy>";
    struct row {
        const char *what, *from;
        std::string source;
        std::vector<const char *> targets;
    } rows[] = {
        {"the realistic configuration", "11.3.2", grown_configuration(grown), {"12.2.0", "2026.5.0"}},
        {"a name held twice", "12.1.1",
         "<profile><for-version>12.1.1</for-version><policy-list>" + twice + "</policy-list></profile>", {"12.2.0"}},
    };
    for (const row &r : rows) {
        ASSERT_FALSE(r.source.empty()) << r.what;
        for (const char *target : r.targets) {
            SCOPED_TRACE(std::string(r.what) + " to " + target);
            std::ofstream(source_, std::ios::binary) << r.source;
            const std::string edited = converted_on(conversion::step_road::CHEAPER, target);
            const std::string written_back = converted_on(conversion::step_road::WRITTEN_BACK, target);
            ASSERT_FALSE(edited.empty());
            EXPECT_TRUE(edited == written_back) << first_difference(edited, written_back);
            EXPECT_EQ(converted_count("/profile/policy-list/policy[not(geo-action='Global')]"), 0);
        }
    }
    // Every abstract and concrete policy of the realistic one takes "Global",
    // the built-in one too.
    std::ofstream(source_, std::ios::binary) << rows[0].source;
    ASSERT_EQ(convert("12.2.0", "ZRNM590"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[not(settings/geo-action='Global')]"), 0);
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='Abgewiesen']/settings/geo-action"), 1);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[name='Gesperrt ohne Protokoll-00']/geo-action"), 1);
}

TEST_F(ConversionRoadsTest, TheCheaperRoadsGiveTheDocumentOfTheObjectsWrittenBackByEachPass) {
    // The IPS flag of 11.4.1 and the traffic management 11.9.0 removes,
    // edited in the stored policies: on policies with and without the
    // element, an IPS proxy's policy, and a built-in one the later rebuild of
    // abstract policies leaves as stored. The proxy actions of 12.1.0,
    // written once for its three passes, and of 12.10.0 once for two; the
    // outgoing actions 12.1.0 and 12.2.0 give their mail rules and the
    // actions whose small scan limit 12.6.2 raises, each written alone; the
    // trusted hosts 12.1.0, 12.2.0 and 12.4.1 add to the client HTTP
    // actions, after their stored rules, and the warning page of 12.5.0.
    std::vector<grown_policy> grown = {
        {"Mit Verkehr", "Allow", "false", 0, nullptr},
        {"Ohne Verkehr", "Block", "true", 0, nullptr},
        {"Eingebaut mit Verkehr", "Reject", "true", 8, nullptr},
    };
    std::string source = grown_configuration(grown);
    ASSERT_FALSE(source.empty());
    // Traffic management in the first and the built-in concrete policy, an
    // IPS flag already set in the second.
    for (const char *name : {"Mit Verkehr-00</name>", "Eingebaut mit Verkehr-00</name>"}) {
        const size_t at = source.find("<service>HTTP</service>", source.find(name));
        ASSERT_NE(at, std::string::npos);
        source.insert(at + 23, "<traffic-mgmt>Office-Bandwidth</traffic-mgmt>");
    }
    const size_t log = source.find("<log>", source.find("Ohne Verkehr-00</name>"));
    ASSERT_NE(log, std::string::npos);
    source.insert(log, "<ips-monitor-enabled>1</ips-monitor-enabled>");
    // A reputation lookup in the client HTTP action.
    const size_t ips = source.find("<ips>", source.find("<proxy-name>HTTP-Client</proxy-name>"));
    ASSERT_NE(ips, std::string::npos);
    source.insert(ips, "<reputation-authority><bypass><enable>true</enable></bypass><block><enable>true</enable>"
                       "</block></reputation-authority>");
    // Small scan limits in a mail and a file-transfer action; the others
    // keep theirs. A second outgoing action, without protocol rules.
    for (const char *name : {"<proxy-name>SMTP-Incoming</proxy-name>", "<proxy-name>FTP-Server</proxy-name>"}) {
        const size_t limit = source.find("<scan-limit>1048576</scan-limit>", source.find(name));
        ASSERT_NE(limit, std::string::npos) << name;
        source.replace(limit, 32, "<scan-limit>524288</scan-limit>");
    }
    const size_t actions_end = source.find("</proxy-action-list>");
    ASSERT_NE(actions_end, std::string::npos);
    source.insert(actions_end, "<proxy-action><proxy-name>Ausgang ohne Regeln</proxy-name><proxy-description>"
                               "Ausgang</proxy-description><property>0</property><proxy-type>7</proxy-type>"
                               "<proxy-type-attr>client</proxy-type-attr><outgoing><log>false</log><ips/></outgoing>"
                               "</proxy-action>");
    std::ofstream(source_, std::ios::binary) << source;
    for (const char *target : {"11.6.0", "11.9.0", "12.1.0", "12.2.0", "12.4.1", "12.5.0", "12.6.2", "12.10.0",
                               "2026.5.0"}) {
        SCOPED_TRACE(target);
        const std::string edited = converted_on(conversion::step_road::CHEAPER, target);
        const std::string written_back = converted_on(conversion::step_road::WRITTEN_BACK, target);
        ASSERT_FALSE(edited.empty());
        EXPECT_TRUE(edited == written_back) << first_difference(edited, written_back);
    }
    ASSERT_EQ(convert("11.9.0", "ZRNM590"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/policy-list/policy/traffic-mgmt"), 0);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[not(ips-monitor-enabled)]"), 0);
    EXPECT_EQ(converted_text("/profile/policy-list/policy[name='Ohne Verkehr-00']/ips-monitor-enabled"), "0");
    ASSERT_EQ(convert("12.6.2", "ZRNM590"), 0) << error_text();
    // Every outgoing action takes the redirections, those with protocol
    // rules the mail rules too.
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action/outgoing[not(redirect-smtps) or "
                              "not(redirect-pop3s) or not(redirect-imaps)]"),
              0);
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action/outgoing/protocols[not(rule[name="
                              "'SMTP-Outgoing.Standard' and pattern='smtp']) or not(rule[pattern='pop3'])]"),
              0);
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action[proxy-name='Ausgang ohne Regeln']/outgoing/"
                              "redirect-pop3s"),
              1);
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action/*/anti-virus/scan-limit[. < 1048576]"), 0);
    EXPECT_EQ(converted_text("/profile/proxy-action-list/proxy-action[proxy-name='FTP-Server']/ftp/anti-virus/"
                             "scan-limit"),
              "5242880");
    EXPECT_EQ(converted_text("/profile/proxy-action-list/proxy-action[proxy-name='FTP-Client']/ftp/anti-virus/"
                             "scan-limit"),
              "1048576");
    ASSERT_EQ(convert("12.10.0", "ZRNM590"), 0) << error_text();
    EXPECT_EQ(converted_text("/profile/proxy-action-list/proxy-action[proxy-name='HTTP-Client']/http/"
                             "reputation-authority/block/enable"),
              "false");
}

// Release steps 11.12 and 11.12.1 through mgmtapi_conversion_main: the SMTP
// address rules and clean-message log of the standard actions, the gateway
// down action of policy routing and the host sensor service.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"

namespace {

// The text expected in the rules named "Non-allowed characters" after the step. It is compared as
// a whole, so one character added, dropped or moved in the step's own text fails the case.
const char kClass[] = "[^-_'.+=%*/#$^`{|}~!&@?0-9a-zA-Z]";
// Holds an apostrophe and double quotes, so it needs escaping in the markup and cannot be written
// as one XPath 1.0 literal. The routing entry with this name is therefore found by its position.
const char kQuoted[] = "it's \"route\"";

std::string action_xpath(const std::string &name) {
    return "/profile/proxy-action-list/proxy-action[proxy-name='" + name + "']";
}
// Gives the property 4 to whatever action it builds, so in this file the name and the settings are
// what tell the actions apart. Type and settings are independent, which lets a case store FTP
// settings under the SMTP type 2.
std::string action(const std::string &name, int type, const std::string &settings) {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           "<property>4</property>" + el("proxy-type", std::to_string(type)) + settings + "</proxy-action>";
}
// An address rule matching with `kind`; its alarm names a stored alarm action.
std::string address_rule(const char *name, const char *kind, const char *text) {
    return std::string("<rule>") + el("name", name) + el(kind, text) +
           "<deny/><log>true</log><alarm>SMTP-Incoming.Standard.smtp</alarm></rule>";
}
// SMTP settings with the given address rules and spam settings.
std::string smtp_with(const std::string &from, const std::string &to, const std::string &spam = "<spam/>") {
    // Starts from the shared SMTP settings and changes just the places under test. The new rules
    // go directly behind the opening tags, so they keep the order given and precede what the lists
    // already hold.
    std::string smtp = proxy_test::smtp();
    // The first entry spells out the pair type, and the braced second one takes its type from it.
    // Both tags must occur in the settings, as the result of find is not checked.
    for (const auto &[tag, rules] : {std::pair<std::string, std::string>{"<from>", from}, {"<to>", to}})
        smtp.insert(smtp.find(tag) + tag.size(), rules);
    // The 7 is the length of <spam/>, which is cut out and replaced by the given settings; the
    // default puts back the same text. Settings without that exact tag would make replace throw
    // out_of_range.
    smtp.replace(smtp.find("<spam/>"), 7, spam);
    return smtp;
}
// A null log leaves the switch out altogether. That is a different input from "false", since the
// step must not add a switch that was not stored.
std::string clean_spam(const char *log) {
    return std::string("<spam><clean><allow/>") + (log ? el("log", log) : "") + "</clean></spam>";
}

// The gateway-down action is the value under test; the rest is a full entry that the step can
// read. The gateway address is there so that a case can see the other settings survive.
std::string routing(const std::string &name, int down) {
    return "<policy-routing>" + el("name", escaped(name)) + "<algorithm>1</algorithm><if-type-match>1</if-type-match>" +
           el("gateway-down-action", std::to_string(down)) +
           "<gateway-list><gateway><if-name>External</if-name><ip>203.0.113.1</ip></gateway></gateway-list>"
           "</policy-routing>";
}

}  // namespace

// Starts at 11.11.4 and ends at 11.12, so the 11.12 step is due. The case for 11.12.1 needs
// another start and calls convert_body itself.
class Step1112Test : public ConversionTest {
protected:
    int convert_11_12(const std::string &body) { return convert_body("11.11.4", body, "11.12"); }
};

TEST_F(Step1112Test, IncomingStandardActionTakesTheNewAddressCharacterClass) {
    // Two rules share the name the step looks for, one stored as a pattern and one as a regexp,
    // with an unrelated rule between them. This shows that the search goes on after its first hit
    // and that the kind of match does not matter.
    const std::string from = address_rule("Non-allowed characters", "pattern", "*[()]*") +
                             address_rule("Other", "pattern", "*x*") +
                             address_rule("Non-allowed characters", "regexp", "[()]");
    const std::string to = address_rule("Other", "string", "y");
    // The outgoing action gets the same from rules as the incoming one. It is the control: its
    // first pattern must still read *[()]* after the step.
    ASSERT_EQ(convert_11_12("<proxy-action-list>" + action("SMTP-Incoming.Standard", 2, smtp_with(from, to)) +
                            action("SMTP-Outgoing.Standard", 2, smtp_with(from, "")) + "</proxy-action-list>"),
              0)
        << error_text();
    const std::string incoming = action_xpath("SMTP-Incoming.Standard") + "/smtp/envelope/addresses";
    const std::string outgoing = action_xpath("SMTP-Outgoing.Standard") + "/smtp/envelope/addresses";
    // Rules 1 and 3 take the new text inside the pattern or regexp element they already had, so
    // the kind of match is kept while its text changes. Rule 2 and the to list are left alone.
    struct row {
        std::string xpath;
        const char *value;
    } rows[] = {
        {incoming + "/from/rule[1]/pattern", kClass},
        {incoming + "/from/rule[2]/pattern", "*x*"},
        // A second rule of the name is no exception.
        {incoming + "/from/rule[3]/regexp", kClass},
        {incoming + "/to/rule/string", "y"},
        {outgoing + "/from/rule[1]/pattern", "*[()]*"},
        // The stored alarm names stay as they were.
        {incoming + "/from/rule[1]/alarm", "SMTP-Incoming.Standard.smtp"},
    };
    for (const row &r : rows) EXPECT_EQ(converted_text(r.xpath), r.value) << r.xpath;
}

TEST_F(Step1112Test, StandardSmtpActionsStopLoggingCleanMessages) {
    struct row {
        const char *what;
        std::string incoming, outgoing;
        const char *incoming_log, *outgoing_log;
    } rows[] = {
        {"logging on and off", clean_spam("true"), clean_spam("false"), "false", "false"},
        {"no log switch, no clean settings", clean_spam(nullptr), "<spam/>", "<none>", "<none>"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_11_12("<proxy-action-list>" + action("SMTP-Incoming.Standard", 2, smtp_with("", "", r.incoming)) +
                                action("SMTP-Outgoing.Standard", 2, smtp_with("", "", r.outgoing)) +
                                "</proxy-action-list>"),
                  0)
            << r.what << ": " << error_text();
        EXPECT_EQ(converted_text(action_xpath("SMTP-Incoming.Standard") + "/smtp/message/spam/clean/log"), r.incoming_log)
            << r.what;
        EXPECT_EQ(converted_text(action_xpath("SMTP-Outgoing.Standard") + "/smtp/message/spam/clean/log"), r.outgoing_log)
            << r.what;
    }
}

TEST_F(Step1112Test, StandardSmtpActionsWithOtherSettingsFailTheConversion) {
    // The outgoing row also holds a proper incoming action, so that the error can come from the
    // outgoing one alone. The incoming row needs no second action, because the step fails on the
    // first.
    struct row {
        const char *what;
        std::string actions;
        const char *error;
    } rows[] = {
        {"incoming", action("SMTP-Incoming.Standard", 2, proxy_test::ftp()),
         "The standard proxy action SMTP-Incoming.Standard holds no SMTP settings."},
        {"outgoing",
         action("SMTP-Incoming.Standard", 2, smtp_with("", "")) + action("SMTP-Outgoing.Standard", 2, proxy_test::ftp()),
         "The standard proxy action SMTP-Outgoing.Standard holds no SMTP settings."},
    };
    for (const row &r : rows) {
        // Type 2 is stored in both rows, but the settings beside it are FTP. The expected error
        // names the action, and there is no converted document afterwards, not even a partly
        // changed one.
        EXPECT_EQ(convert_11_12("<proxy-action-list>" + r.actions + "</proxy-action-list>"), -1) << r.what;
        EXPECT_EQ(error_text(), r.error) << r.what;
        EXPECT_EQ(converted_count("/profile"), -1) << r.what;
    }
}

TEST_F(Step1112Test, PolicyRoutingAlwaysFailsOverWhenAGatewayGoesDown) {
    // The three entries start with the values 2, 3 and 1, so the case covers two that change and
    // one that is already right.
    ASSERT_EQ(convert_11_12("<policy-routing-list>" + routing(kQuoted, 2) + routing("b", 3) + routing("c", 1) +
                            "</policy-routing-list>"),
              0)
        << error_text();
    // The two counts belong together: 3 entries in all and 3 with the value 1 mean that none was
    // lost and none was missed.
    EXPECT_EQ(converted_count("/profile/policy-routing-list/policy-routing"), 3);
    EXPECT_EQ(converted_count("/profile/policy-routing-list/policy-routing[gateway-down-action='1']"), 3);
    EXPECT_EQ(converted_text("/profile/policy-routing-list/policy-routing[1]/name"), kQuoted);
    EXPECT_EQ(converted_text("/profile/policy-routing-list/policy-routing[1]/gateway-list/gateway/ip"), "203.0.113.1");
}

TEST_F(Step1112Test, AbsentSectionsPassAndAnOddRoutingListStopsTheStep) {
    // The body has neither proxy actions nor routing entries. The step must treat that as nothing
    // to do and leave no error text behind.
    ASSERT_EQ(convert_11_12("<alias-list/>"), 0) << error_text();
    EXPECT_EQ(error_text(), "<none>");
    // The entry has a name but none of the other fields that routing() writes. An entry like this
    // ends the conversion; it is not skipped or filled with defaults.
    EXPECT_EQ(convert_11_12("<policy-routing-list><policy-routing><name>x</name></policy-routing></policy-routing-list>"),
              -1);
    EXPECT_EQ(error_text().rfind("The conversion step of release 11.12 failed", 0), 0u) << error_text();
}

TEST_F(Step1112Test, HostSensorServiceIsAddedOnceByTheLaterRelease) {
    const std::string service = "/profile/service-list/service[name='QV-HZR-Host-Sensor']";
    // Stored with port 8443 while the step adds 443, so the port tells whether the user's service
    // was kept or overwritten.
    const std::string present = "<service><name>QV-HZR-Host-Sensor</name><property>2</property><service-item><member>"
                                "<type>1</type><protocol>6</protocol><server-port>8443</server-port></member>"
                                "</service-item><idle-timeout>0</idle-timeout></service>";
    struct row {
        const char *what;
        const char *from;
        std::string body;
        int services;
        const char *port;
    } rows[] = {
        {"added", "11.12", "<service-list/>", 1, "443"},
        {"already there", "11.12", "<service-list>" + present + "</service-list>", 1, "8443"},
        {"no service list", "11.12", "<alias-list/>", 0, "<none>"},
    };
    for (const row &r : rows) {
        // The routing entry with the value 2 is a marker. Had the 11.12 step run as well, it would
        // have turned the 2 into 1.
        ASSERT_EQ(convert_body(r.from, r.body + "<policy-routing-list>" + routing("r", 2) + "</policy-routing-list>",
                               "11.12.1"),
                  0)
            << r.what << ": " << error_text();
        EXPECT_EQ(converted_count(service), r.services) << r.what;
        EXPECT_EQ(converted_text(service + "/service-item/member/server-port"), r.port) << r.what;
        // 11.12 itself is not due for a file of 11.12.
        EXPECT_EQ(converted_text("/profile/policy-routing-list/policy-routing/gateway-down-action"), "2") << r.what;
    }
    // The loop ended on a body without a service list, so the added service has to be produced
    // again before its fields can be read.
    ASSERT_EQ(convert_body("11.12", "<service-list/>", "11.12.1"), 0);
    EXPECT_EQ(converted_text(service + "/description"), "Quorvane Hazard Zone Response");
    EXPECT_EQ(converted_text(service + "/property"), "2");
    EXPECT_EQ(converted_text(service + "/service-item/member/protocol"), "6");
    EXPECT_EQ(converted_text(service + "/idle-timeout"), "0");
    // Counted rather than read: the element has to be present once, and its text is not checked
    // here.
    EXPECT_EQ(converted_count(service + "/proxy-type"), 1);
}

namespace {

// The policy does not list its sources itself; it names the alias Auth's.from. What the step
// changes is therefore found in the alias list and not in the policy.
std::string auth_policy() {
    return "<abs-policy><name>Quorvane Authentication</name><property>0</property><service>QV-Auth</service>"
           "<type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
           "<from-alias-list><alias>Auth's.from</alias></from-alias-list><to-alias-list><alias>Any</alias>"
           "</to-alias-list><settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false</log-enabled>"
           "<snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings></abs-policy>";
}
// The alias name has to equal the one in auth_policy(), as the name is the link between the two.
// Each member refers to another alias by name, and the members keep the given order.
std::string source_alias(const std::vector<std::string> &members) {
    std::string out = "<alias><name>Auth's.from</name><alias-member-list>";
    for (const std::string &member : members)
        out += "<alias-member><type>2</type>" + el("alias-name", member) + "</alias-member>";
    return out + "</alias-member-list></alias>";
}

}  // namespace

TEST_F(Step1112Test, AuthenticationPolicyAdmitsAnyExternalOnlyAsItsOnlySource) {
    // The alias name contains an apostrophe, so the XPath literal is put in double quotes.
    const std::string members = "/profile/alias-list/alias[name=\"Auth's.from\"]/alias-member-list/alias-member";
    // With Any-Trusted and Any-External stored, the second is taken out and one member is left.
    // Where Any-External stands alone it stays, since removing it would leave the policy's source
    // alias empty.
    struct row {
        std::vector<std::string> before;
        int after;
        int external;
    } rows[] = {
        {{"Any-Trusted", "Any-External"}, 1, 0},
        {{"Any-External"}, 1, 1},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_11_12("<alias-list>" + source_alias(r.before) + "</alias-list><abs-policy-list>" +
                                auth_policy() + "</abs-policy-list>"),
                  0)
            << error_text();
        EXPECT_EQ(converted_count(members), r.after);
        EXPECT_EQ(converted_count(members + "[alias-name='Any-External']"), r.external);
    }
}

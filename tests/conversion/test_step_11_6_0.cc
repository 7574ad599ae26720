// Release 11.6.0 through mgmtapi_conversion_main: the report server's
// service, the proxy defaults, the pruned address groups and the refreshed
// routing policies, each read back from the written file.
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"

namespace {

using proxy_test::action;
using proxy_test::limit;
using proxy_test::smtp;

// Matches the exact name, so a user's service moved aside to the same name with ".1" behind it is
// not counted.
const std::string kReport = "/profile/service-list/service[name='QV-LogViewer-ReportMgr']";

// Gives one TCP member per port, in the order listed. The property is 0, while the built-in report
// service is expected with 2, so reading the property shows which of the two is in the file.
std::string service(const std::string &name, const std::vector<int> &ports) {
    std::string members;
    for (int port : ports)
        members += "<member><type>1</type><protocol>6</protocol><server-port>" + std::to_string(port) +
                   "</server-port></member>";
    return "<service>" + el("name", escaped(name)) + "<property>0</property><service-item>" + members +
           "</service-item><idle-timeout>0</idle-timeout></service>";
}
// Wraps a single policy in a complete list of its own. Calling it twice for the same list would
// put that list in the body twice.
std::string policy(const char *list, const char *item, const std::string &name, const std::string &svc) {
    return std::string("<") + list + "><" + item + ">" + el("name", escaped(name)) + el("service", escaped(svc)) +
           "</" + item + "></" + list + ">";
}

// The smallest HTTP settings that decode.
std::string http_settings() {
    // The deny message is the single word "Denied", so a page put in by the step cannot be
    // mistaken for the source's.
    return "<http><deny-message>Denied</deny-message><explicit>" + el("enabled", "false") +
           "<httpRules><via/></httpRules><connect></connect><ftp></ftp><authentication>" + el("enabled", "false") +
           "</authentication></explicit><request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
// The timeout is the value that varies between cases. Its action is a plain drop without a log
// element, so a log found under regTimeout later was written by the step.
std::string sip_settings(int timeout) {
    return "<sip><enable-normalization>true</enable-normalization><enable-dirharvesting>false</enable-dirharvesting>"
           "<user-agent>Phone/1.0</user-agent><timeout><value>" +
           std::to_string(timeout) +
           "</value><action><drop/></action></timeout><denied-codecs><fallthrough><allow/></fallthrough>"
           "</denied-codecs><acl><enabled>true</enabled></acl></sip>";
}
// Starts from the shared SMTP settings and turns their denied limits into allowed, logged ones,
// which is the state the step has to change. The text searched for must be part of those settings,
// or replace() throws.
std::string smtp_allowing() {
    std::string settings = smtp();
    const std::string deny = "<limits><deny/></limits>";
    settings.replace(settings.find(deny), deny.size(), "<limits><allow/><log>true</log></limits>");
    return settings;
}

// Members of type 4 refer to other groups by name, which is how one group keeps another in use.
// The property mostly serves to recognise a group, or one of several with the same name, after the
// conversion.
std::string group(const std::string &name, const std::vector<std::string> &named = {}, int property = 0) {
    std::string members;
    for (const std::string &n : named)
        members += "<member><type>4</type>" + el("addr-group-name", escaped(n)) + "</member>";
    return "<address-group>" + el("name", escaped(name)) + "<property>" + std::to_string(property) +
           "</property><addr-group-member>" + members + "</addr-group-member></address-group>";
}
// The address is the name of a group, or of something that is no group, as in the "nowhere" row
// further down.
std::string alias_naming(const std::string &address) {
    return "<alias-list><alias><name>a</name><alias-member-list><alias-member>" + el("address", escaped(address)) +
           "</alias-member></alias-member-list></alias></alias-list>";
}

}  // namespace

class Step1160Test : public ConversionTest {
protected:
    // A service list and an address-group list (empty where the body has
    // none) keep the step from failing on their absence in cases about
    // other sections.
    int convert_1160(const std::string &body) {
        // The search text has no closing bracket, so both "<service-list>" and an empty
        // "<service-list/>" count as present and no second list is added. Cases that need a list
        // to be absent cannot go through here.
        std::string whole = body;
        for (const char *section : {"service-list", "address-group-list"})
            if (body.find(std::string("<") + section) == std::string::npos) whole += std::string("<") + section + "/>";
        return convert_body("11.5.0", whole, "11.6.0");
    }
};

// A user's service under the built-in name is replaced if its ports are 4121 and 4122, or those
// with 4130 in any order. With other ports, or an extra one such as 9, it is the user's own: it
// moves to the first free numbered name and the built-in service is added beside it.
TEST_F(Step1160Test, ReportServiceIsAddedReplacedOrMovedAside) {
    const std::string user = "QV-LogViewer-ReportMgr";
    std::string all_taken = service(user, {80});
    // Takes the plain name and the numbers 1 to 46, 47 services in all. The next free name is .47,
    // and with the built-in one added the list has 48.
    for (int n = 1; n <= 46; ++n) all_taken += service(user + "." + std::to_string(n), {81});
    struct row {
        const char *what;
        std::string body;
        // `builtin_last` set to 1 asks that the built-in service ends the list. With 0 its place
        // is not checked.
        int services, builtin_last;
        const char *moved;  // the user's service's new name, or nullptr
    } rows[] = {
        {"absent", "<service-list>" + service("HTTP", {80}) + "</service-list>", 2, 1, nullptr},
        {"two ports", "<service-list>" + service(user, {4121, 4122}) + service("HTTP", {80}) + "</service-list>", 2, 0,
         nullptr},
        {"three ports", "<service-list>" + service(user, {4130, 4122, 4121}) + "</service-list>", 1, 1, nullptr},
        {"other ports", "<service-list>" + service(user, {80}) + "</service-list>", 2, 1, "QV-LogViewer-ReportMgr.1"},
        {"four ports", "<service-list>" + service(user, {4121, 4122, 4130, 9}) + "</service-list>", 2, 1,
         "QV-LogViewer-ReportMgr.1"},
        {"a third member", "<service-list>" + service(user, {4121, 4122, 9}) + "</service-list>", 2, 1,
         "QV-LogViewer-ReportMgr.1"},
        {".1 taken", "<service-list>" + service(user, {80}) + service(user + ".1", {81}) + "</service-list>", 3, 1,
         "QV-LogViewer-ReportMgr.2"},
        {"every number to 46 taken", "<service-list>" + all_taken + "</service-list>", 48, 1,
         "QV-LogViewer-ReportMgr.47"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1160(r.body), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/service-list/service"), r.services);
        EXPECT_EQ(converted_count(kReport), 1);
        EXPECT_EQ(converted_text(kReport + "/property"), "2");
        // Three members are expected whatever the source had. The row with two ports gains 4130,
        // and the one listing 4130 first ends up with it in third place.
        EXPECT_EQ(converted_count(kReport + "/service-item/member"), 3);
        EXPECT_EQ(converted_text(kReport + "/service-item/member[3]/server-port"), "4130");
        if (r.builtin_last) {
            EXPECT_EQ(converted_text("/profile/service-list/service[last()]/name"), user);
        }
        // The moved service must keep its own ports. The rows with a move start either with port
        // 80 or with 4121, and the body tells which.
        if (r.moved) {
            EXPECT_EQ(converted_text(std::string("/profile/service-list/service[name='") + r.moved +
                                     "']/service-item/member[1]/server-port"),
                      r.body.find("<server-port>80<") != std::string::npos ? "80" : "4121");
        }
    }
}

// A policy refers to its service by name, so a move that missed one policy would leave it using
// the built-in service instead of the user's. Both lists are covered, and the abstract policy's
// name holds both kinds of quotes, so finding it by an XPath literal would not work.
TEST_F(Step1160Test, MovedServiceIsFollowedByEveryPolicy) {
    const std::string name = "QV-LogViewer-ReportMgr";
    const std::string body =
        "<service-list>" + service(name, {80}) + "</service-list>" + "<policy-list><policy><name>p1</name><service>" +
        name + "</service></policy><policy><name>p2</name><service>" + name + "</service></policy></policy-list>" +
        policy("abs-policy-list", "abs-policy", "it's \"quoted\"", name);
    ASSERT_EQ(convert_1160(body), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/policy-list/policy[service='QV-LogViewer-ReportMgr.1']"), 2);
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy/service"), "QV-LogViewer-ReportMgr.1");
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy/name"), "it's \"quoted\"");
}

// "SIP odd" has type 15 but not the settings from sip_settings. It is not checked afterwards, and
// its part is that the conversion still succeeds with it in the list.
TEST_F(Step1160Test, ProxyActionsGetTheReleaseDefaults) {
    const std::string actions =
        std::string("<proxy-action-list>") + action("SMTP-Outgoing", 2, smtp_allowing()) +
        action("HTTP-Client", 1, http_settings()) + action("SIP-Client", 15, sip_settings(300)) +
        action("SIP odd", 15, proxy_test::outgoing()) + action("SIP short", 15, sip_settings(180)) +
        action("SIP it's", 15, sip_settings(300)) + "</proxy-action-list>";
    ASSERT_EQ(convert_1160(actions), 0) << error_text();
    const std::string list = "/profile/proxy-action-list/proxy-action";
    // The action turns from allow to deny, while the log setting beside it is kept.
    EXPECT_EQ(converted_count(list + "[proxy-name='SMTP-Outgoing']/smtp/message/limits/deny"), 1);
    EXPECT_EQ(converted_count(list + "[proxy-name='SMTP-Outgoing']/smtp/message/limits/allow"), 0);
    EXPECT_EQ(converted_text(list + "[proxy-name='SMTP-Outgoing']/smtp/message/limits/log"), "true");
    const std::string page = converted_text(list + "[proxy-name='HTTP-Client']/http/deny-message");
    // Calling rfind with position 0 tests for a prefix: it can match at the very start and nowhere
    // else.
    EXPECT_EQ(page.rfind("Content-type: text/html; charset=\"utf-8\"%CRLF%%CRLF%<!DOCTYPE html", 0), 0u) << page;
    for (const char *part : {"%(transaction)% denied by Quorvane HTTP Proxy.", "%(reason)%", "%(method)%",
                             "%(url-host)%", "%(url-path)%", "</html>%CRLF%"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    // The exact length guards the text between the parts looked for above. The 13 on the next line
    // is "</html>" with 7 characters and "%CRLF%" with 6.
    EXPECT_EQ(page.size(), 2222u);
    EXPECT_EQ(page.substr(page.size() - 13), "</html>%CRLF%");
    struct sip_row {
        const char *name;
        int reg_timeouts;
        const char *value;
    } sips[] = {{"SIP-Client", 0, "<none>"}, {"SIP short", 0, "<none>"}, {"SIP it's", 1, "300"}};
    for (const sip_row &s : sips) {
        SCOPED_TRACE(s.name);
        const std::string sip = list + "[proxy-name=\"" + s.name + "\"]/sip/regTimeout";
        EXPECT_EQ(converted_count(sip), s.reg_timeouts);
        EXPECT_EQ(converted_text(sip + "/value"), s.value);
        EXPECT_EQ(converted_count(sip + "/action/drop"), s.reg_timeouts);
        EXPECT_EQ(converted_count(sip + "/action[log='true']"), s.reg_timeouts);
    }
}

// The HTTP action is the same as in the case before, where its page was replaced. Without the SMTP
// action beside it the source's message stays.
TEST_F(Step1160Test, DenyPageWaitsForTheSmtpLimits) {
    const std::string actions =
        "<proxy-action-list>" + action("HTTP-Client", 1, http_settings()) + "</proxy-action-list>";
    ASSERT_EQ(convert_1160(actions), 0) << error_text();
    EXPECT_EQ(converted_text("/profile/proxy-action-list/proxy-action/http/deny-message"), "Denied");
}

// Use is followed through groups: the alias names "it's used", which in turn keeps inner and
// inner2.alm, and only "unused" goes. Groups named directly come first in the result and those
// reached through them after. Of the two names ending in .alm, direct.alm changes its property
// from 1 to 16, while inner2.alm, reached through a group, keeps 8.
TEST_F(Step1160Test, AddressGroupsNothingUsesArePruned) {
    const std::string body = "<address-group-list>" + group("unused") + group("inner", {}, 2) +
                             group("it's used", {"inner", "inner2.alm"}, 4) + group("inner2.alm", {}, 8) +
                             group("direct.alm", {}, 1) + "</address-group-list>" +
                             "<alias-list><alias><name>a</name><alias-member-list><alias-member><address>it's used"
                             "</address></alias-member><alias-member><address>direct.alm</address></alias-member>"
                             "</alias-member-list></alias></alias-list>";
    ASSERT_EQ(convert_1160(body), 0) << error_text();
    const std::string groups = "/profile/address-group-list/address-group";
    EXPECT_EQ(converted_count(groups), 4);
    struct row {
        int position;
        const char *name, *property;
    } rows[] = {{1, "it's used", "4"}, {2, "direct.alm", "16"}, {3, "inner", "2"}, {4, "inner2.alm", "8"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(converted_text(groups + "[" + std::to_string(r.position) + "]/name"), r.name);
        EXPECT_EQ(converted_text(groups + "[" + std::to_string(r.position) + "]/property"), r.property);
    }
}

// The group "g" is named from one place per row. A place the step did not know would get a group
// removed that is still in use.
TEST_F(Step1160Test, AddressGroupUsePlaces) {
    struct row {
        const char *what;
        std::string section;
    } rows[] = {
        {"user group",
         "<ras-user-group-list><ras-user-group><addr-grp-name>g</addr-grp-name></ras-user-group>"
         "</ras-user-group-list>"},
        {"one-to-one NAT",
         "<one-to-one-nat-list><one-to-one-nat><nat-address>g</nat-address></one-to-one-nat>"
         "</one-to-one-nat-list>"},
        {"tunnel pair",
         "<ipsec-action-list><ipsec-action><local-remote-pair-list><local-remote-pair><remote-addr>g"
         "</remote-addr></local-remote-pair></local-remote-pair-list></ipsec-action></ipsec-action-list>"},
        {"gateway peer",
         "<ike-policy-list><ike-policy><peer-auth><ip-addr>g</ip-addr></peer-auth></ike-policy>"
         "</ike-policy-list>"},
        {"NAT member",
         "<nat-list><nat><nat-item><member><ext-addr-name>g</ext-addr-name></member></nat-item></nat>"
         "</nat-list>"},
        {"nowhere", alias_naming("other")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1160("<address-group-list>" + group("g") + "</address-group-list>" + r.section), 0)
            << error_text();
        // The row text decides the expected count, so renaming "nowhere" would change the test. It
        // is made a std::string because comparing two char pointers would compare addresses.
        EXPECT_EQ(converted_count("/profile/address-group-list/address-group[name='g']"),
                  std::string(r.what) == "nowhere" ? 0 : 1);
    }
}

TEST_F(Step1160Test, RoutingPoliciesFollowTheSwitch) {
    struct row {
        const char *what, *enabled;
        int policies;
    } rows[] = {{"enabled", "1", 1}, {"disabled", "0", 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The routing protocol is enabled in both rows, so the difference in the result comes from
        // the outer switch alone. The empty abstract policy list gives the new policy a place to
        // go.
        const std::string body = std::string(
                                     "<abs-policy-list/><system-parameters><dynamic-routing>"
                                     "<dynamic-routing-enabled>") +
                                 r.enabled +
                                 "</dynamic-routing-enabled><routing-protocol-list><routing-protocol>"
                                 "<protocol-type>1</protocol-type><protocol-enabled>1</protocol-enabled>"
                                 "</routing-protocol></routing-protocol-list></dynamic-routing></system-parameters>";
        ASSERT_EQ(convert_1160(body), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[starts-with(name, 'DR-')]"), r.policies);
    }
}

TEST_F(Step1160Test, UndecodableSectionsEndTheConversion) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"address groups",
         "<address-group-list><address-group><property>x</property></address-group>"
         "</address-group-list>"},
        {"SIP action",
         "<proxy-action-list><proxy-action><proxy-name>s</proxy-name><proxy-type>15</proxy-type>"
         "</proxy-action></proxy-action-list>"},
        {"dynamic routing", "<system-parameters><dynamic-routing><x/></dynamic-routing></system-parameters>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The service list is passed in empty and an address-group list is added where the row has
        // none, so the failure comes from the section under test and not from a missing one.
        EXPECT_EQ(convert_1160("<service-list/>" + r.body), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

TEST_F(Step1160Test, ASectionTheStepNeedsIsNamedWhenMissing) {
    struct row {
        const char *missing, *reason;
    } rows[] = {
        {"service-list", "11.6.0: the configuration holds no service list; add /profile/service-list."},
        {"address-group-list", "11.6.0: the configuration holds no address group list; add /profile/address-group-list."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.missing);
        const std::string other = std::string(r.missing) == "service-list" ? "address-group-list" : "service-list";
        // Written directly and not through convert_1160, which would fill in the very list that
        // has to be missing. The other list is given, so the message can only concern the one
        // named in the row.
        write_source("11.5.0", "<" + other + "/>");
        EXPECT_EQ(convert("11.6.0"), -1);
        // Compared as a whole: the message is the complete error text, with nothing before or
        // after it.
        EXPECT_EQ(error_text(), r.reason);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

// Of used groups that share a name the first stays, and the info text says
// which were removed.
TEST_F(Step1160Test, GroupsSharingAKeptNameAreReported) {
    // The properties differ within each name, so reading "1" back shows that the first group was
    // the one kept. "unused" is listed twice as well but named by no alias.
    const std::string body = "<address-group-list>" + group("twice", {}, 1) + group("twice", {}, 2) +
                             group("three", {}, 1) + group("three", {}, 2) + group("three", {}, 4) +
                             group("unused") + group("unused") + "</address-group-list>" +
                             "<alias-list><alias><name>a</name><alias-member-list><alias-member><address>twice"
                             "</address></alias-member><alias-member><address>three</address></alias-member>"
                             "</alias-member-list></alias></alias-list>";
    ASSERT_EQ(convert_1160(body), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/address-group-list/address-group"), 2);
    EXPECT_EQ(converted_text("/profile/address-group-list/address-group[name='twice']/property"), "1");
    EXPECT_EQ(converted_text("/profile/address-group-list/address-group[name='three']/property"), "1");
    // Comparing the full text also shows what is not reported: both "unused" groups go without a
    // line. The wording depends on the number, "the second" for two groups and "the 2 others" for
    // three.
    EXPECT_EQ(info_text(),
              "Converting configuration from version 11.5.0 to 11.6.0.\n"
              "The address group 'twice' was listed 2 times: the first was kept, the second removed.\n"
              "The address group 'three' was listed 3 times: the first was kept, the 2 others removed.");
}

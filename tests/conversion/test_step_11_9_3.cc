// The conversion to release 11.9.3 through mgmtapi_conversion_main: the
// radio thresholds, the standard proxy actions with a user's action moved
// aside, and the abstract DNAT rules, each from a small configuration of
// release 11.9.0.
#include <string>
#include <vector>

#include "../core/cipher_fixture.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"

namespace {

using proxy_test::action;
using proxy_test::limit;
using proxy_test::rules;

// Every conversion here starts from kFrom and ends at kTo, so the bodies have to be valid for the
// older release and the assertions describe the newer one.
const char *const kFrom = "11.9.0";
const char *const kTo = "11.9.3";
// Absolute path of the actions. Tests append either a position, as in kActions + "[12]", or the
// name predicate that named() builds.
const std::string kActions = "/profile/proxy-action-list/proxy-action";

// The predicate quotes the name with double quotes, so a name with an apostrophe such as "it's
// out" works as it is. A name that itself holds a double quote would break the expression.
std::string named(const std::string &name) { return kActions + "[proxy-name=\"" + name + "\"]"; }

// The smallest HTTP settings that decode; `body_rules` go into the
// response body's content-type rules.
std::string http(const std::string &body_rules = "", const std::string &explicit_proxy = "") {
    // The values set here are the "before" side of later assertions: URI max-length 8192 and
    // request logging false have to differ from the 4096 and true expected in the standard copy,
    // or those checks would prove nothing. With empty body_rules the body's content-type has no
    // rules element at all, not an empty one. The explicit_proxy markup is inserted unescaped,
    // ahead of the request.
    return "<http><deny-message>Denied</deny-message>" + explicit_proxy + "<request>" + limit("timeout", "600") +
           "<log><enable>false</enable><uri><max-length>2048</max-length></uri></log><protocol><version/><pipelining>" +
           limit("backlog", "5", "drop") + "</pipelining></protocol><method/><uri>" + limit("max-length", "8192") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type>" +
           (body_rules.empty() ? "" : "<rules>" + body_rules + "<fallthrough><deny/></fallthrough></rules>") +
           "</content-type></body></response><ips/><anti-virus/></http>";
}
std::string body_rule(const std::string &name) {
    // Each rule starts enabled, so a disabled one in the result was switched off by the
    // conversion. An empty name leaves the name element out entirely, which gives the case of a
    // rule without a name.
    return "<rule><enabled>true</enabled>" + (name.empty() ? "" : el("name", name)) +
           "<pattern>x/*</pattern><allow/></rule>";
}
std::string https() {
    // Transaction logging starts as false so that a true in the standard copy can only come from
    // the conversion.
    return "<https><transaction><allow/><log>false</log></transaction><filter/><domain-name/></https>";
}
std::string pop3() {
    // The content checking holds no uuencode element and the transaction no log element. The tests
    // that expect both to be true in the standard copies therefore also show that missing elements
    // get added, not just changed.
    return "<pop3><protocol><timeout>600</timeout><password><allow/></password><readonly>false</readonly>"
           "<auth-enabled>true</auth-enabled>" +
           rules("auth") + "<masquerade><server-replies>false</server-replies></masquerade></protocol><message>" +
           rules("headers", "", "deny") + "<content-checking>" + rules("content-types", "", "deny") +
           rules("file-patterns", "", "deny") +
           "</content-checking><spam/><maximum-line-length>1000</maximum-line-length></message>"
           "<transaction><allow/></transaction><anti-virus/><ips/></pop3>";
}
std::string outgoing(const std::vector<std::string> &protocols) {
    std::string rule_list;
    // All rules share one pattern and verdict and differ only in name, because the name is what
    // refers to another proxy action. Names are escaped here, so callers pass them as plain text;
    // repeated names are allowed and give repeated rules.
    for (const std::string &p : protocols) rule_list += "<rule>" + el("name", escaped(p)) + "<string>x</string><allow/></rule>";
    return "<outgoing><protocols>" + rule_list + "<fallthrough><deny/></fallthrough></protocols><log>false</log><ips/>"
           "</outgoing>";
}
std::string builtin(const std::string &name, int type, const std::string &settings) {
    std::string a = action(name, type, settings);
    // The literal is 22 characters long and has to match what action() writes, character for
    // character. If that text changes, find() returns npos and replace() throws std::out_of_range,
    // so the test fails instead of running on with a user's action. Property 4 marks an action as
    // built in, while 0 marks a user's own.
    a.replace(a.find("<property>0</property>"), 22, "<property>4</property>");
    return a;
}

// The eleven built-in bases the standard actions are copied from.
std::string bases(const std::string &http_client = http()) {
    // The order matters: the standard copies are expected behind these in the same sequence, and
    // the position checks count on it. Only HTTP-Client can be given other settings; HTTP-Server
    // keeps the defaults. "SIP" in the last action names no action of this list, so it is the one
    // rule without a standard counterpart.
    return builtin("HTTP-Client", 1, http_client) + builtin("HTTP-Server", 1, http()) +
           builtin("HTTPS-Client", 18, https()) + builtin("HTTPS-Server", 18, https()) +
           builtin("SMTP-Incoming", 2, proxy_test::smtp()) + builtin("SMTP-Outgoing", 2, proxy_test::smtp()) +
           builtin("POP3-Client", 10, pop3()) + builtin("POP3-Server", 10, pop3()) +
           builtin("FTP-Client", 3, proxy_test::ftp()) + builtin("FTP-Server", 3, proxy_test::ftp()) +
           builtin("TCP-UDP-Proxy", 4, outgoing({"HTTP-Client", "HTTPS-Client", "FTP-Client", "SIP"}));
}
std::string action_list(const std::string &more = "", const std::string &http_client = http()) {
    // Extra actions go behind the bases, so the bases stay at positions 1 to 11 whatever a test
    // adds.
    return "<proxy-action-list>" + bases(http_client) + more + "</proxy-action-list>";
}

std::string wireless(const std::string &name, int enable, const std::string &thresholds) {
    // Each interface holds exactly one wireless-if, which lets a test compare the two counts. The
    // name is escaped here, but the thresholds are markup and go in as they are.
    return "<interface>" + el("name", escaped(name)) +
           "<property>0</property><if-item-list><item><item-type>7</item-type><wireless-if>" +
           el("enable", std::to_string(enable)) + "<if-dev-name>ath0</if-dev-name><if-property>1</if-property>" +
           thresholds + "</wireless-if></item></if-item-list></interface>";
}
std::string thresholds(int threshold, int rts) {
    // A zero means the element is left out, not that it is written with the value 0. For example,
    // thresholds(2000, 0) gives a threshold and no rts-threshold.
    return (threshold ? el("threshold", std::to_string(threshold)) : "") +
           (rts ? el("rts-threshold", std::to_string(rts)) : "");
}
std::string radio(bool with_default) {
    // The default radio has a threshold of 300 but no rts-threshold, so the conversion has to
    // replace one value and add the other. Without the default, the wireless-radio element is
    // still there but empty.
    return std::string("<system-parameters><wireless-radio>") +
           (with_default ? "<default><channel>0</channel><mode>2</mode><threshold>300</threshold></default>" : "") +
           "</wireless-radio></system-parameters>";
}

}  // namespace

// Adds nothing to ConversionTest; it gives the tests of this step a suite name of their own.
class Step1193Test : public ConversionTest {};

// A threshold moves to the radio only if all enabled interfaces agree on it; otherwise the radio
// gets 2346. The two values are settled separately, and one that no interface sets also becomes
// 2346, as the rts-threshold in "2000 and 2300" shows. In "back and forth" the interfaces have
// 2000, 2346 and 2000: the last agrees with the first again, but the mismatch between them still
// decides.
TEST_F(Step1193Test, RadioTakesTheThresholdAllEnabledInterfacesShare) {
    struct row {
        const char *what;
        std::string interfaces;
        const char *threshold, *rts;
    } rows[] = {
        {"both 2000", wireless("w1", 1, thresholds(2000, 500)) + wireless("it's w2", 1, thresholds(2000, 500)), "2000",
         "500"},
        {"2000 and 2300", wireless("w1", 1, thresholds(2000, 0)) + wireless("w2", 1, thresholds(2300, 0)), "2346",
         "2346"},
        {"one without", wireless("w1", 1, "") + wireless("w2", 1, thresholds(2000, 0)), "2346", "2346"},
        {"disabled one ignored", wireless("w1", 0, thresholds(1000, 900)) + wireless("w2", 1, thresholds(2000, 800)),
         "2000", "800"},
        {"back and forth", wireless("a", 1, thresholds(2000, 0)) + wireless("b", 1, thresholds(2346, 0)) +
                               wireless("c", 1, thresholds(2000, 0)),
         "2346", "2346"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // This is an ASSERT because the queries below need a converted document. A failure ends
        // the whole test, so the rows after it don't run.
        ASSERT_EQ(convert_body(kFrom, "<interface-list>" + r.interfaces + "</interface-list>" + radio(true), kTo), 0)
            << error_text();
        const std::string radio_at = "/profile/system-parameters/wireless-radio/default";
        EXPECT_EQ(converted_text(radio_at + "/threshold"), r.threshold);
        EXPECT_EQ(converted_text(radio_at + "/rts-threshold"), r.rts);
        // The mode was 2 before, so this shows that the default radio is edited in place and not
        // rebuilt.
        EXPECT_EQ(converted_text(radio_at + "/mode"), "2");
        // Every wireless interface loses both, enabled or not.
        EXPECT_EQ(converted_count("//wireless-if/threshold | //wireless-if/rts-threshold"), 0);
        // Backs up the zero count above, which would also hold if the conversion had dropped the
        // wireless-if elements altogether.
        EXPECT_EQ(converted_count("//wireless-if"), converted_count("/profile/interface-list/interface"));
    }
}

// The fallback of 2346 applies only where there are wireless interfaces: without them the radio
// keeps its 300. Where the default radio is missing, none is created to hold the value, yet the
// interfaces still lose theirs.
TEST_F(Step1193Test, RadioWithoutWirelessInterfacesOrDefaultStaysAsItIs) {
    struct row {
        const char *what;
        std::string body;
        int thresholds;
        const char *value;
    } rows[] = {
        {"no wireless interface", "<interface-list/>" + radio(true), 1, "300"},
        {"no default radio", "<interface-list>" + wireless("w", 1, thresholds(2000, 0)) + "</interface-list>" +
                                 radio(false),
         0, "<none>"},
        {"no radio settings", "<interface-list>" + wireless("w", 1, thresholds(2000, 0)) + "</interface-list>", 0,
         "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, r.body, kTo), 0) << error_text();
        EXPECT_EQ(converted_count("//default/threshold"), r.thresholds);
        EXPECT_EQ(converted_text("//default/threshold"), r.value);
        EXPECT_EQ(converted_count("//wireless-if/threshold"), 0);
    }
}

TEST_F(Step1193Test, StandardActionsAreCopiesWithLoggingOn) {
    // All three rules start enabled. In the standard copy only the first stays on; "Images" and
    // the rule without a name are both switched off.
    const std::string body_rules = body_rule("Windows EXE/DLL") + body_rule("Images") + body_rule("");
    ASSERT_EQ(convert_body(kFrom, action_list("", http(body_rules)), kTo), 0) << error_text();
    // Same sequence as in bases(). The index gives the expected position of each copy, so the two
    // lists have to be changed together.
    const char *const order[] = {"HTTP-Client", "HTTP-Server", "HTTPS-Client", "HTTPS-Server", "SMTP-Incoming",
                                 "SMTP-Outgoing", "POP3-Client", "POP3-Server", "FTP-Client", "FTP-Server",
                                 "TCP-UDP-Proxy"};
    // Eleven bases plus eleven copies: the originals stay, and nothing else is added.
    EXPECT_EQ(converted_count(kActions), 22);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(order[i]);
        const std::string standard = std::string(order[i]) + ".Standard";
        // XPath positions start at 1 and the bases fill 1 to 11, so copy i sits at 12 + i.
        // HTTPS-Client, with i = 2, has its copy at position 14.
        EXPECT_EQ(converted_text(kActions + "[" + std::to_string(12 + i) + "]/proxy-name"), standard);
        EXPECT_EQ(converted_text(named(standard) + "/proxy-description"),
                  std::string("Quorvane recommended standard configuration for ") + order[i] + " with logging enabled");
        EXPECT_EQ(converted_text(named(standard) + "/property"), "4");
        // The type is compared with that of the base in the same output, which avoids a second
        // table of type numbers.
        EXPECT_EQ(converted_text(named(standard) + "/proxy-type"), converted_text(named(order[i]) + "/proxy-type"));
    }
    // Each xpath starts in the middle of a predicate, with the action's name, the closing quote
    // and the bracket; the loop below puts the opening part in front. Rows without ".Standard"
    // look at the base and show that it keeps its old value, such as 8192 beside the copy's 4096.
    // The outgoing rules of the copy point to the standard actions, except for "SIP", which has
    // none.
    struct setting {
        const char *xpath, *value;
    } settings[] = {
        {"HTTP-Client.Standard\"]/http/request/uri/max-length/value", "4096"},
        {"HTTP-Client\"]/http/request/uri/max-length/value", "8192"},
        {"HTTP-Client.Standard\"]/http/request/range/enabled", "true"},
        {"HTTP-Client.Standard\"]/http/request/range/log", "true"},
        {"HTTP-Client.Standard\"]/http/request/log/enable", "true"},
        {"HTTP-Client.Standard\"]/http/request/method/rules/fallthrough/log", "true"},
        {"HTTP-Client.Standard\"]/http/response/header/content-type/rules/fallthrough/log", "true"},
        {"HTTP-Client.Standard\"]/http/response/body/content-type/rules/rule[1]/enabled", "true"},
        {"HTTP-Client.Standard\"]/http/response/body/content-type/rules/rule[2]/enabled", "false"},
        {"HTTP-Client.Standard\"]/http/response/body/content-type/rules/rule[3]/enabled", "false"},
        {"HTTP-Server.Standard\"]/http/request/log/enable", "true"},
        {"HTTP-Server\"]/http/request/log/enable", "false"},
        {"HTTPS-Server.Standard\"]/https/transaction/log", "true"},
        {"SMTP-Incoming.Standard\"]/smtp/message/maximum-size", "20000000"},
        {"SMTP-Outgoing.Standard\"]/smtp/message/content-checking/binhex", "true"},
        {"SMTP-Outgoing.Standard\"]/smtp/message/content-checking/content-types/fallthrough/log", "true"},
        {"POP3-Client.Standard\"]/pop3/message/content-checking/uuencode", "true"},
        {"POP3-Server.Standard\"]/pop3/message/headers/fallthrough/log", "true"},
        {"POP3-Server.Standard\"]/pop3/transaction/log", "true"},
        {"FTP-Client.Standard\"]/ftp/transaction/log", "true"},
        {"FTP-Server.Standard\"]/ftp/transaction/log", "true"},
        {"TCP-UDP-Proxy.Standard\"]/outgoing/log", "true"},
        {"TCP-UDP-Proxy.Standard\"]/outgoing/protocols/rule[1]/name", "HTTP-Client.Standard"},
        {"TCP-UDP-Proxy.Standard\"]/outgoing/protocols/rule[2]/name", "HTTPS-Client.Standard"},
        {"TCP-UDP-Proxy.Standard\"]/outgoing/protocols/rule[3]/name", "FTP-Client.Standard"},
        {"TCP-UDP-Proxy.Standard\"]/outgoing/protocols/rule[4]/name", "SIP"},
        {"TCP-UDP-Proxy\"]/outgoing/protocols/rule[1]/name", "HTTP-Client"},
    };
    for (const setting &s : settings) {
        SCOPED_TRACE(s.xpath);
        EXPECT_EQ(converted_text(kActions + "[proxy-name=\"" + s.xpath), s.value);
    }
    // These verdicts are empty elements with no text to compare, so their presence is counted. The
    // HTTP method and header content-type rules have no fallthrough in http(), so there the
    // conversion has to create it.
    for (const char *allowed : {"HTTP-Client.Standard\"]/http/request/method/rules/fallthrough/allow",
                                "HTTP-Client.Standard\"]/http/response/header/content-type/rules/fallthrough/allow",
                                "SMTP-Incoming.Standard\"]/smtp/message/headers/fallthrough/allow",
                                "POP3-Client.Standard\"]/pop3/message/content-checking/file-patterns/fallthrough/allow",
                                "FTP-Server.Standard\"]/ftp/request/commands/fallthrough/allow",
                                "FTP-Client.Standard\"]/ftp/request/download/rule/allow"}) {
        SCOPED_TRACE(allowed);
        EXPECT_EQ(converted_count(kActions + "[proxy-name=\"" + allowed), 1);
    }
}

// A user's action, with property 0, that already holds a standard name gives the name up: it
// becomes "HTTP-Client.Standard.1", and whatever referred to it has to follow.
TEST_F(Step1193Test, UsersActionOfAStandardNameMovesAsideWithEveryReference) {
    const std::string user = "HTTP-Client.Standard";
    // One action takes the standard name, one refers to it through a redirect, and one names it in
    // two outgoing rules with "SIP" between them. The repeated name checks that the renaming
    // doesn't stop at the first match.
    const std::string more = action(user, 1, http()) +
                             action("redirecting", 18, "<https><redirect-to>" + user +
                                                           "</redirect-to><filter/><domain-name/></https>") +
                             action("it's out", 4, outgoing({user, "SIP", user}));
    // Alarms are tied to an action by name plus suffix. "HTTP-Client-px" and the policy p3 belong
    // to the base, whose name is the beginning of the renamed one, so both have to stay as they
    // are. The quotes in the policy names show that such names don't disturb the conversion.
    const std::string body =
        "<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms>" +
        proxy_test::alarm_action(user + "-px") + proxy_test::alarm_action(user + "-av") +
        proxy_test::alarm_action("HTTP-Client-px") + "</alarms></alarm-action-sub-list></alarm-action-list>" +
        action_list(more) + "<policy-list><policy><name>p'1</name><proxy>" + user +
        "</proxy></policy><policy><name>p2</name><proxy>" + user +
        "</proxy></policy><policy><name>p3</name><proxy>HTTP-Client</proxy></policy></policy-list>"
        "<abs-policy-list><abs-policy><name>a \"1\"</name><settings><proxy>" +
        user + "</proxy></settings></abs-policy></abs-policy-list>";
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const std::string moved = user + ".1";
    // The property tells the two actions apart: 0 is the user's action under its new name, 4 the
    // new standard copy under the old one.
    EXPECT_EQ(converted_text(named(moved) + "/property"), "0");
    EXPECT_EQ(converted_text(named(user) + "/property"), "4");
    EXPECT_EQ(converted_count(named(user)), 1);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[proxy='" + moved + "']"), 2);
    EXPECT_EQ(converted_text("/profile/policy-list/policy[name='p3']/proxy"), "HTTP-Client");
    EXPECT_EQ(converted_text("/profile/abs-policy-list/abs-policy/settings/proxy"), moved);
    EXPECT_EQ(converted_text(named("redirecting") + "/https/redirect-to"), moved);
    EXPECT_EQ(converted_count(named("it's out") + "/outgoing/protocols/rule[name='" + moved + "']"), 2);
    const std::string alarms = "/profile/alarm-action-list/alarm-action-sub-list/alarms/alarm-action";
    EXPECT_EQ(converted_count(alarms + "[name='" + moved + "-px']"), 1);
    EXPECT_EQ(converted_count(alarms + "[name='" + moved + "-av']"), 1);
    // The old alarm name has to be gone, which shows that the alarm was renamed and not
    // duplicated.
    EXPECT_EQ(converted_count(alarms + "[name='" + user + "-px']"), 0);
    EXPECT_EQ(converted_count(alarms + "[name='HTTP-Client-px']"), 1);
}

// An action with the standard name and property 4 counts as the standard action already, so it is
// neither overwritten nor moved aside.
TEST_F(Step1193Test, BuiltInStandardActionIsKept) {
    std::string kept = builtin("HTTP-Client.Standard", 1, http());
    // The changed description identifies the action afterwards, since a fresh copy would carry the
    // generated text. The 21 characters are the opening tag, the "d" that action() writes and the
    // next "<".
    kept.replace(kept.find("<proxy-description>d<"), 21, "<proxy-description>mine<");
    ASSERT_EQ(convert_body(kFrom, action_list(kept), kTo), 0) << error_text();
    EXPECT_EQ(converted_count(named("HTTP-Client.Standard")), 1);
    EXPECT_EQ(converted_text(named("HTTP-Client.Standard") + "/proxy-description"), "mine");
    EXPECT_EQ(converted_count(named("HTTP-Client.Standard.1")), 0);
    EXPECT_EQ(converted_count(named("HTTP-Server.Standard")), 1);
    // Eleven bases, the kept action and ten new copies; HTTP-Client gets no second one.
    EXPECT_EQ(converted_count(kActions), 22);
}

// Here bases have settings of another protocol than their name and type suggest. HTTPS and TCP-UDP
// bases of that kind get no standard copy, while an SMTP base is copied with its settings
// unchanged.
TEST_F(Step1193Test, OtherConfigurationsOfABase) {
    std::string list = action_list();
    // An HTTPS base that is not HTTPS, a TCP-UDP base that is not outgoing.
    list.replace(list.find(builtin("HTTPS-Server", 18, https())), builtin("HTTPS-Server", 18, https()).size(),
                 builtin("HTTPS-Server", 18, http()));
    // The search is for the exact text of the base, so the arguments have to repeat those in
    // bases(). If they drift apart, find() returns npos and replace() throws.
    const std::string tcp = builtin("TCP-UDP-Proxy", 4, outgoing({"HTTP-Client", "HTTPS-Client", "FTP-Client", "SIP"}));
    list.replace(list.find(tcp), tcp.size(), builtin("TCP-UDP-Proxy", 4, http()));
    const std::string smtp = builtin("SMTP-Outgoing", 2, proxy_test::smtp());
    list.replace(list.find(smtp), smtp.size(), builtin("SMTP-Outgoing", 2, http()));
    ASSERT_EQ(convert_body(kFrom, list, kTo), 0) << error_text();
    EXPECT_EQ(converted_count(named("HTTPS-Server.Standard")), 0);
    EXPECT_EQ(converted_count(named("TCP-UDP-Proxy.Standard")), 0);
    // Other protocols are still copied, without their settings.
    EXPECT_EQ(converted_count(named("SMTP-Outgoing.Standard") + "/http"), 1);
    // False is the value http() starts with, so logging was not switched on in this copy.
    EXPECT_EQ(converted_text(named("SMTP-Outgoing.Standard") + "/http/request/log/enable"), "false");
}

// A list that lacks one of the bases makes the conversion fail with -1 and an error naming the
// missing action. A configuration with no list at all is accepted.
TEST_F(Step1193Test, MissingBaseActionEndsTheConversion) {
    std::string list = action_list();
    const std::string pop3_server = builtin("POP3-Server", 10, pop3());
    list.erase(list.find(pop3_server), pop3_server.size());
    EXPECT_EQ(convert_body(kFrom, list, kTo), -1);
    // The count of -1 stands for no converted document, unlike 0, which means a document without a
    // match. The last check of this test relies on that difference.
    EXPECT_EQ(converted_count("/profile"), -1);
    EXPECT_NE(error_text().find("POP3-Server"), std::string::npos) << error_text();
    // Without any proxy action list there is nothing to add to.
    EXPECT_EQ(convert_body(kFrom, "<policy-list/>", kTo), 0) << error_text();
    EXPECT_EQ(converted_count(kActions), 0);
}

namespace {

// Stored aliases of one address group each, and the groups.
std::string alias_of(const std::string &name, const std::string &group) {
    // The only link from alias to group is the group's name in the address element, so it has to
    // equal the name given to group_of().
    return "<alias>" + el("name", escaped(name)) +
           "<property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>" +
           el("address", escaped(group)) + "<interface>Any</interface></alias-member></alias-member-list></alias>";
}
std::string group_of(const std::string &name, const std::string &member) {
    // The member is markup and goes in unescaped; only the group's name is plain text.
    return "<address-group>" + el("name", escaped(name)) + "<property>0</property><addr-group-member><member>" +
           member + "</member></addr-group-member></address-group>";
}
// "it's v4" and "out" both lead to the group with an IPv4 host, "six" to the one with an IPv6
// host. That makes "six" the alias that gets a rule refused.
const std::string kDnatObjects =
    "<alias-list>" + alias_of("it's v4", "v4") + alias_of("six", "v6") + alias_of("out", "v4") +
    "</alias-list><address-group-list>" + group_of("v4", "<type>1</type><host-ip-addr>10.0.0.9</host-ip-addr>") +
    group_of("v6", "<type>5</type><host-ip6-addr>2001:db8::1</host-ip6-addr>") + "</address-group-list>";
std::string dnat(const std::string &from, const std::string &to) {
    return "<dnat>" + el("from-alias", escaped(from)) + el("to-alias", escaped(to)) + "</dnat>";
}

}  // namespace

// A rule goes if either of its aliases is refused: "all refused" has "six" once as the source and
// once as the target. The kept_from column lists the from-alias of the surviving rules in their
// original order.
TEST_F(Step1193Test, DnatRulesTheAliasCheckRefusesAreRemoved) {
    struct row {
        const char *what;
        std::string rules;
        std::vector<const char *> kept_from;
    } rows[] = {
        {"all pass", dnat("it's v4", "out") + dnat("out", "it's v4"), {"it's v4", "out"}},
        {"one refused", dnat("six", "out") + dnat("it's v4", "out"), {"it's v4"}},
        {"all refused", dnat("six", "out") + dnat("out", "six"), {}},
        {"no rules", "", {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, kDnatObjects + "<dnat-list>" + r.rules + "</dnat-list>", kTo), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/dnat-list/dnat"), static_cast<int>(r.kept_from.size()));
        // Survivors move up, so positions are counted anew from 1: in "one refused" the second
        // rule of the input is found at dnat[1].
        for (size_t i = 0; i < r.kept_from.size(); ++i)
            EXPECT_EQ(converted_text("/profile/dnat-list/dnat[" + std::to_string(i + 1) + "]/from-alias"),
                      r.kept_from[i]);
        // The list element itself remains, even when its last rule is removed or it had none.
        EXPECT_EQ(converted_count("/profile/dnat-list"), 1);
        // Only rules are removed; the three aliases stay, including the refused one.
        EXPECT_EQ(converted_count("/profile/alias-list/alias"), 3);
    }
}

// With ".1" already taken by another of the user's actions, the moved action has to become
// "FTP-Client.Standard.2".
TEST_F(Step1193Test, MovedActionTakesTheNextFreeNumberAndItsWholeAlarmSet) {
    const std::string user = "FTP-Client.Standard";
    std::string alarms;
    for (const char *suffix : {"-px", "-is", "-av"}) alarms += proxy_test::alarm_action(user + suffix);
    // This alarm belongs to the other action, but its name also begins with the name of the moved
    // one. Renaming by prefix alone would wrongly change it, so the match has to cover the name
    // together with the suffix.
    alarms += proxy_test::alarm_action(user + ".1-px");
    const std::string body =
        "<alarm-action-list><alarm-action-sub-list><alarm-action-type>6</alarm-action-type><alarms>" + alarms +
        "</alarms></alarm-action-sub-list></alarm-action-list>" +
        action_list(action(user, 3, proxy_test::ftp()) + action(user + ".1", 3, proxy_test::ftp()));
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const std::string moved = user + ".2";
    EXPECT_EQ(converted_text(named(moved) + "/property"), "0");
    EXPECT_EQ(converted_text(named(user) + "/property"), "4");
    const std::string names = "/profile/alarm-action-list/alarm-action-sub-list/alarms/alarm-action/name";
    for (const char *suffix : {"-px", "-is", "-av"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(converted_count(names + "[.='" + moved + suffix + "']"), 1);
        EXPECT_EQ(converted_count(names + "[.='" + user + suffix + "']"), 0);
    }
    // The other numbered action keeps its own alarm, and the moved action
    // names its renamed ones.
    EXPECT_EQ(converted_count(names + "[.='" + user + ".1-px']"), 1);
    EXPECT_EQ(converted_text(named(moved) + "/ftp/request/download/rule/alarm"), moved + "-px");
    EXPECT_EQ(converted_text(named(moved) + "/ftp/anti-virus/virus-found/alarm"), moved + "-av");
}

TEST_F(Step1193Test, StandardCopyKeepsTheStoredSecretsAndAlarms) {
    // Declared first so that it is in place before enciphered() is called and lasts until the end
    // of the test, across the conversion and the comparisons.
    cipher_scope cipher;
    const std::string explicit_proxy =
        "<explicit><enabled>false</enabled><httpRules><via/></httpRules><connect/><ftp>" +
        el("password", enciphered("it's secret")) +
        "</ftp><authentication><enabled>false</enabled></authentication></explicit>";
    std::string client = http("", explicit_proxy);
    // Replaces the first plain deny action, which is the one of the request timeout, as the path
    // checked below shows; the explicit part ahead of it contains none. The 24 characters are the
    // length of the text searched for.
    client.replace(client.find("<action><deny/></action>"), 24, "<action><deny/><alarm>HTTP-Client-px</alarm></action>");
    ASSERT_EQ(convert_body(kFrom, action_list("", client), kTo), 0) << error_text();
    // Base and copy are held to the same values. The password has to come through as the same
    // enciphered text, and the copy goes on naming "HTTP-Client-px" instead of an alarm derived
    // from its own new name.
    for (const char *name : {"HTTP-Client", "HTTP-Client.Standard"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(converted_text(named(name) + "/http/explicit/ftp/password"), enciphered("it's secret"));
        EXPECT_EQ(converted_text(named(name) + "/http/request/timeout/action/alarm"), "HTTP-Client-px");
    }
}

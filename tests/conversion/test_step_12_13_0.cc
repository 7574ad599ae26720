// Releases 12.13.0, 2026.2.1 and 2026.4.0 through mgmtapi_conversion_main:
// the transfer-encoding fallthrough of HTTP client actions, the DNS proxy
// time-outs, the outside vendor's exception rules and the RDP service.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

std::string limit(const char *tag, const char *value) {
    return std::string("<") + tag + "><value>" + value + "</value><action><deny/></action></" + tag + ">";
}

// HTTP settings that decode: `head` before the request, `fallthrough` the
// transfer-encoding rules' fallthrough ("" for no rules).
std::string http(const std::string &fallthrough, const std::string &head = "") {
    // Without a fallthrough the transfer-encoding element stays empty and has no rules element at
    // all, which is the case where the conversion has nothing to change.
    const std::string encoding = fallthrough.empty() ? "" : "<rules><fallthrough>" + fallthrough + "</fallthrough></rules>";
    return "<http><deny-message>Denied</deny-message>" + head +
           "<request>" + limit("timeout", "600") +
           "<log><enable>true</enable><uri><max-length>2048</max-length></uri></log><protocol><version/>"
           "<pipelining>" +
           limit("backlog", "5") + "</pipelining></protocol><method/><uri>" + limit("max-length", "4096") +
           "<path/><filter/></uri><header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
           "<anonymize/><authorization/></header></request><response>" + limit("timeout", "600") + "<header>" +
           limit("max-total-length", "16384") + limit("max-line-length", "4096") + "<known/><transfer-encoding>" +
           encoding +
           "</transfer-encoding><content-type/><cookies><domains/></cookies></header><body><content-type/>"
           "</body></response><ips/><anti-virus/></http>";
}
// An empty argument writes a bare timeout element with neither value nor action. Otherwise the
// time-out gets the value and a drop action, which the conversion must keep.
std::string dns(const std::string &request, const std::string &response) {
    auto timeout = [](const std::string &value) {
        return value.empty() ? std::string("<timeout/>") : "<timeout>" + el("value", value) + "<action><drop/></action></timeout>";
    };
    return "<dns><request>" + timeout(request) + "</request><response>" + timeout(response) + "</response></dns>";
}
// The name is escaped because tests put quotes into it; the settings are pasted in as markup. An
// empty attr leaves proxy-type-attr out. In this file type 1 goes with HTTP settings, 3 with HTTPS
// and 4 with DNS.
std::string action(const std::string &name, int type, const std::string &attr, const std::string &settings) {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<proxy-description>d</proxy-description>" +
           "<property>0</property>" + el("proxy-type", std::to_string(type)) +
           (attr.empty() ? "" : el("proxy-type-attr", attr)) + settings + "</proxy-action>";
}
std::string actions(const std::string &inside) { return "<proxy-action-list>" + inside + "</proxy-action-list>"; }
// The name as an XPath literal, quotes of both kinds among its characters.
std::string literal(const std::string &text) {
    // Text without a single quote can simply be wrapped in single quotes, even if it has double
    // ones.
    if (text.find('\'') == std::string::npos) return "'" + text + "'";
    std::string out = "concat(";
    // Each character becomes its own argument, a single quote being wrapped in double quotes. D'1
    // gives concat('D',"'",'1',''); the closing empty literal is there because every character
    // leaves a comma behind it.
    for (char c : text) out += c == '\'' ? std::string("\"'\",") : "'" + std::string(1, c) + "',";
    return out + "'')";
}
// Selects an action by its name, so the names within one body must differ or the counts would
// cover several actions.
std::string at(const std::string &name) {
    return "/profile/proxy-action-list/proxy-action[proxy-name=" + literal(name) + "]";
}

const std::string kVendor = "*.knowbe4.com";
const std::string kFallthrough = "/http/response/header/transfer-encoding/rules/fallthrough";

// Name and pattern hold the same text. The action can be varied to show that removal does not
// depend on it.
std::string vendor_rule(const char *action_tag = "allow") {
    return "<rule>" + el("name", kVendor) + el("pattern", kVendor) + "<" + action_tag + "/></rule>";
}
// Here the rules are direct children of trusted-hosts, whereas the HTTPS domain names below have a
// rules element in between. The paths in the checks differ accordingly.
std::string trusted(const std::string &rules) {
    return "<trusted-hosts>" + rules + "<fallthrough><allow/></fallthrough></trusted-hosts>";
}
std::string https_domains(const std::string &rules) {
    return "<https><filter/><domain-name><rules>" + rules + "<fallthrough><allow/></fallthrough></rules></domain-name></https>";
}

std::string rdp(const std::string &members) {
    return "<service-list><service><name>RDP</name><property>2</property><service-item>" + members +
           "</service-item><idle-timeout>0</idle-timeout></service></service-list>";
}
// The protocol is the IP protocol number: 6 for TCP and 17 for UDP.
std::string member(int protocol, int port) {
    return "<member><type>1</type>" + el("protocol", std::to_string(protocol)) + el("server-port", std::to_string(port)) +
           "</member>";
}

}  // namespace

class Step12130Test : public ConversionTest {};

TEST_F(Step12130Test, ClientFallthroughDeniesAndLogs) {
    const std::string quoted = "Web 'client' \"one\"";
    // The cases differ in attribute and in starting action. Explicit shows that an attribute with
    // more than the word client counts as a client action too; Done is already in the wanted
    // state; Allowing has no log element, so one has to be added.
    const std::string body = actions(
        action(quoted, 1, "client", http("<strip/><log>false</log><alarm>1</alarm>")) +
        action("Explicit", 1, "client, EXPLICIT", http("<strip/><log>false</log>")) +
        action("Done", 1, "client", http("<deny/><log>true</log>")) +
        action("Allowing", 1, "client", http("<allow/>")) +
        action("Server", 1, "server", http("<strip/><log>false</log>")) + action("No rules", 1, "client", http("")));
    struct row {
        const char *label;
        const char *from;
        const char *to;
    } runs[] = {{"12.13.0", "12.12.0", "12.13.0"}, {"2026.2.1", "2026.2.0", "2026.2.1"}};
    // The same body goes through both releases separately, so each has to make the change by
    // itself rather than rely on the other.
    for (const row &run : runs) {
        SCOPED_TRACE(run.label);
        ASSERT_EQ(convert_body(run.from, body, run.to), 0) << error_text();
        struct expected {
            std::string name;
            int denied;  // a fallthrough of deny, logged, and nothing else of its action
            const char *alarm;
        } cases[] = {{quoted, 1, "1"}, {"Explicit", 1, "<none>"}, {"Done", 1, "<none>"}, {"Allowing", 1, "<none>"},
                     {"Server", 0, "<none>"}, {"No rules", 0, "<none>"}};
        for (const expected &e : cases) {
            SCOPED_TRACE(e.name);
            const std::string fallthrough = at(e.name) + kFallthrough;
            // Requires deny and a true log, and also that the former strip or allow is gone, since
            // two actions side by side would satisfy a check for deny alone. The alarm is compared
            // separately because it must survive the change of action.
            EXPECT_EQ(converted_count(fallthrough + "[deny and log='true' and not(strip) and not(allow)]"), e.denied);
            EXPECT_EQ(converted_text(fallthrough + "/alarm"), e.alarm);
        }
        // A denied count of 0 would also result if the server action had lost its fallthrough. The
        // strip element still being there shows that it was left alone.
        EXPECT_EQ(converted_count(at("Server") + kFallthrough + "/strip"), 1);
    }
}

TEST_F(Step12130Test, DnsTimeoutsBecomeTen) {
    // The starting values lie below, at and above the target: 5, 10, 30 and 600. An HTTP action
    // stands between the two DNS actions, so the conversion has to pass over it and carry on.
    const std::string body = actions(action("D'1", 4, "client", dns("30", "5")) + action("W", 1, "client", http("")) +
                                     action("D2", 4, "server", dns("10", "600")));
    for (const char *to : {"12.13.0", "2026.2.1", "2026.4.0"}) {
        SCOPED_TRACE(to);
        // Each target gets its own starting release, so that none of the three is reached by way
        // of another that would already have set the values.
        const char *from = std::string(to) == "12.13.0" ? "12.12.0" : std::string(to) == "2026.2.1" ? "2026.2.0" : "2026.3.2";
        ASSERT_EQ(convert_body(from, body, to), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action/dns/*/timeout/value"), 4);
        // Two DNS actions with a request and a response each make four time-outs. As the total is
        // 4 as well, none has kept another value or lost its drop action.
        EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action/dns/*/timeout[value=10 and action/drop]"), 4);
    }
}

TEST_F(Step12130Test, DnsActionWithoutTimeoutValueFailsOnlyBefore2026_4) {
    // The request has a value but the response time-out is empty. The two earlier releases reject
    // the whole file for that, while 2026.4.0 accepts it and still sets the request to 10.
    const std::string body = actions(action("D1", 4, "client", dns("30", "")));
    EXPECT_EQ(convert_body("12.12.0", body, "12.13.0"), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
    EXPECT_EQ(convert_body("2026.2.0", body, "2026.2.1"), -1);
    ASSERT_EQ(convert_body("2026.3.2", body, "2026.4.0"), 0) << error_text();
    EXPECT_EQ(converted_text("/profile/proxy-action-list/proxy-action/dns/request/timeout/value"), "10");
}

TEST_F(Step12130Test, VendorExceptionsLeaveClientActions) {
    // Has the vendor's pattern under a different name and must stay, so a rule is to be recognised
    // by its name and not by the pattern alone.
    const std::string other = "<rule><name>keep</name><pattern>" + kVendor + "</pattern><allow/></rule>";
    // The first action holds the vendor rule twice, once with allow and once with deny, around the
    // rule to keep; both must go. Explicit writes its attribute with capitals and still counts as
    // a client, and the server action keeps its rule.
    const std::string body =
        actions(action("H'ttp", 1, "client", http("", trusted(vendor_rule() + other + vendor_rule("deny")))) +
                action("Explicit", 1, "Client, Explicit", http("", trusted(vendor_rule()))) +
                action("Server", 1, "server", http("", trusted(vendor_rule()))) +
                action("Https", 3, "client", https_domains(vendor_rule() + other)));
    for (const char *to : {"12.13.0", "2026.4.0"}) {
        SCOPED_TRACE(to);
        ASSERT_EQ(convert_body(std::string(to) == "12.13.0" ? "12.12.0" : "2026.3.2", body, to), 0) << error_text();
        const std::string vendor = "rule[name='" + kVendor + "']";
        EXPECT_EQ(converted_count(at("H'ttp") + "/http/trusted-hosts/" + vendor), 0);
        EXPECT_EQ(converted_count(at("H'ttp") + "/http/trusted-hosts/rule[name='keep']"), 1);
        EXPECT_EQ(converted_count(at("Explicit") + "/http/trusted-hosts/" + vendor), 0);
        EXPECT_EQ(converted_count(at("Server") + "/http/trusted-hosts/" + vendor), 1);
        // HTTPS actions lose the vendor rule from their domain names, one level deeper than the
        // trusted hosts of HTTP, and keep the neighbouring rule there too.
        EXPECT_EQ(converted_count(at("Https") + "/https/domain-name/rules/" + vendor), 0);
        EXPECT_EQ(converted_count(at("Https") + "/https/domain-name/rules/rule[name='keep']"), 1);
    }
}

TEST_F(Step12130Test, RdpServiceTakesUdp3389Once) {
    const std::string items = "/profile/service-list/service[name='RDP']/service-item/member";
    struct row {
        const char *label;
        std::string body;
        // Members expected afterwards. Both services end with two, one by gaining the UDP member
        // and one because it had it before; -1 marks the row without a service.
        int members;
    } rows[] = {
        {"TCP only", rdp(member(6, 3389)), 2},
        {"UDP there", rdp(member(6, 3389) + member(17, 3389)), 2},
        {"no service", "<service-list/>", -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(convert_body("2026.3.2", r.body, "2026.4.0"), 0) << error_text();
        if (r.members < 0) {
            // An absent service is not created, so there are no members to look at and the
            // remaining checks are skipped.
            EXPECT_EQ(converted_count("/profile/service-list/service"), 0);
            continue;
        }
        EXPECT_EQ(converted_count(items), r.members);
        EXPECT_EQ(converted_count(items + "[type=1 and protocol=17 and server-port=3389]"), 1);
        // The TCP member is still first, so the UDP member was placed behind it and did not
        // replace it.
        EXPECT_EQ(converted_count(items + "[1][protocol=6]"), 1);
    }
}

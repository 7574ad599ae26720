// Release step 12.4.1 through mgmtapi_conversion_main: range starts stored
// with "00" as their last part, and the security-awareness exception of the
// client web proxy actions.
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_12/step_12_4_1.h"
#include "proxy_rules_fixture.h"

namespace {

using proxy_rules::rule;
using proxy_rules::ruleset;

// Serves as both the name and the pattern of the rule the step adds, and the predicate in the test
// compares both.
const char kPattern[] = "*.knowbe4.com";
// With both kinds of quote in it, this text fits neither form of a plain XPath literal. Names
// built from it must be looked up through web_literal.
const char kQuoted[] = "it's \"web\"";

// A text as an XPath literal, quote characters and all.
std::string web_literal(const std::string &text) {
    // An apostrophe closes the running literal, is passed as "'" by itself, and opens the next
    // one: it's becomes concat('it', "'", 's', ''). The empty last argument is needed because
    // concat takes at least two, which a text without apostrophes would not supply.
    std::string out = "concat('";
    for (char c : text) out += c == '\'' ? std::string("', \"'\", '") : std::string(1, c);
    return out + "', '')";
}

// Both addresses are written just as given, so a last part of 00 reaches the conversion without
// being normalised first.
std::string range(const std::string &start, const std::string &end) {
    return "<member><type>2</type>" + el("start-ip-addr", start) + el("end-ip-addr", end) + "</member>";
}
std::string group(const std::string &name, const std::string &members) {
    return "<address-group>" + el("name", escaped(name)) + "<addr-group-member>" + members +
           "</addr-group-member></address-group>";
}
std::string groups(const std::string &inside) { return "<address-group-list>" + inside + "</address-group-list>"; }
// Takes the plain name, not the escaped one, since XPath compares with the decoded text.
std::string group_xpath(const std::string &name) {
    return "/profile/address-group-list/address-group[name=" + web_literal(name) + "]";
}
std::string action_xpath(const std::string &name) {
    return "/profile/proxy-action-list/proxy-action[proxy-name=" + web_literal(name) + "]";
}

}  // namespace

// Keeps both release numbers in one place: the body is stored as 12.4.0 and converted to 12.4.1,
// so this step is the one under test.
class Step1241Test : public ConversionTest {
protected:
    int convert_12_4_1(const std::string &body) { return convert_body("12.4.0", body, "12.4.1"); }
};

TEST_F(Step1241Test, RangeStartsEndingInDoubleZeroEndInZero) {
    // Only a last part of exactly 00 is rewritten. 000 and 100 end in the same two digits and
    // stay, as does 00 in the third part, so a plain test of the text's ending would fail here.
    struct row {
        const char *start, *expected;
    } rows[] = {
        {"10.1.2.00", "10.1.2.0"},
        {"10.1.2.000", "10.1.2.000"},
        {"10.1.2.100", "10.1.2.100"},
        {"10.0.00.1", "10.0.00.1"},
        {"10.1.2.0", "10.1.2.0"},
    };
    std::string inside;
    for (size_t i = 0; i < std::size(rows); ++i)
        inside += group("g" + std::to_string(i), range(rows[i].start, "10.1.2.00"));
    // Only the second range needs the repair; the host member stays.
    inside += group(kQuoted, range("10.9.9.1", "10.9.9.9") + "<member><type>1</type><host-ip-addr>10.0.0.00"
                                                               "</host-ip-addr></member>" +
                                 range("10.8.8.00", "10.8.8.9"));
    // One conversion handles all six groups, so a rewrite in one of them must not disturb its
    // neighbours.
    ASSERT_EQ(convert_12_4_1(groups(inside)), 0) << error_text();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string member = group_xpath("g" + std::to_string(i)) + "/addr-group-member/member";
        EXPECT_EQ(converted_text(member + "/start-ip-addr"), rows[i].expected) << rows[i].start;
        // End addresses are not range starts.
        EXPECT_EQ(converted_text(member + "/end-ip-addr"), "10.1.2.00") << rows[i].start;
    }
    const std::string members = group_xpath(kQuoted) + "/addr-group-member/member";
    // XPath positions count from 1. With the total known to be 3, the indexed checks below also
    // prove that the members kept their order.
    EXPECT_EQ(converted_count(members), 3);
    EXPECT_EQ(converted_text(members + "[1]/start-ip-addr"), "10.9.9.1");
    // A host address ending in 00 is kept too: the rewrite is confined to the starts of ranges.
    EXPECT_EQ(converted_text(members + "[2]/host-ip-addr"), "10.0.0.00");
    EXPECT_EQ(converted_text(members + "[3]/start-ip-addr"), "10.8.8.0");
    EXPECT_EQ(converted_text(members + "[3]/end-ip-addr"), "10.8.8.9");
}

TEST_F(Step1241Test, RangeStartsThatDoNotDecodeEndTheConversion) {
    // The stored address type admits neither a prefix length nor odd parts.
    for (const char *start : {"10.1.2.00/24", "10.1.2", "a.b.c.00"}) {
        // The end address is well formed in each case, so the start alone makes the list
        // undecodable.
        EXPECT_EQ(convert_12_4_1(groups(group("g", range(start, "10.1.2.9")))), -1) << start;
        // The whole text is compared, not just its beginning, so the message may carry no further
        // detail.
        EXPECT_EQ(error_text(), "The conversion step of release 12.4.1 failed.") << start;
        EXPECT_EQ(converted_count("/profile"), -1) << start;
    }
}

// The result is 1 when the text was rewritten, 0 when it parses and needs nothing, and -1 when it
// does not parse. A part has one to three digits, so 1234 and 0000 fail, and a prefix length has
// one or two, so /8 passes while /123 and a bare slash fail.
TEST(RewriteZeroLastOctetTest, ParsesFourBoundedPartsAndAnOptionalPrefixLength) {
    struct row {
        const char *text;
        int result;
        const char *after;
    } rows[] = {
        {"10.1.2.00", 1, "10.1.2.0"},
        {"10.1.2.00/24", 1, "10.1.2.0/24"},
        {"10.1.2.00/8", 1, "10.1.2.0/8"},
        {"10.1.2.000", 0, "10.1.2.000"},
        {"10.1.2.0", 0, "10.1.2.0"},
        {"00.00.00.1", 0, "00.00.00.1"},
        {"10.1.2.100/24", 0, "10.1.2.100/24"},
        {"10.1.2", -1, "10.1.2"},
        {"10.1.2.", -1, "10.1.2."},
        {"1234.1.2.00", -1, "1234.1.2.00"},
        {"10.1.2.0000", -1, "10.1.2.0000"},
        {"10..2.00", -1, "10..2.00"},
        {"10.1.2.00.7", -1, "10.1.2.00.7"},
        {"10.1.2.00/123", -1, "10.1.2.00/123"},
        {"10.1.2.00/", -1, "10.1.2.00/"},
        {"10.1.2.00/2x", -1, "10.1.2.00/2x"},
        {"a.b.c.00", -1, "a.b.c.00"},
        {"", -1, ""},
    };
    for (const row &r : rows) {
        // The function rewrites its argument in place, so each row works on a fresh string.
        std::string text = r.text;
        EXPECT_EQ(conversion::rewrite_zero_last_octet(text), r.result) << r.text;
        EXPECT_EQ(text, r.after) << r.text;
    }
}

TEST_F(Step1241Test, ClientWebActionsLetTheAwarenessVendorThrough) {
    const std::string hosts = ruleset("trusted-hosts", {rule("a", "a.example")});
    const std::string rules = ruleset("rules", {rule("b", "b.example")});
    // Each action varies one condition: the built-in name, the property, the attribute text, the
    // section, or the rules already stored. "CLIENT, explicit" shows that the word client is found
    // whatever its case and with another word beside it.
    const std::string actions =
        proxy_rules::action("HTTP-Client.Standard", 1, 4, proxy_rules::http(hosts), "client") +
        proxy_rules::action("HTTPS-Client.Standard", 18, 4, proxy_rules::https(rules), "client") +
        proxy_rules::action(kQuoted, 1, 0, proxy_rules::http(ruleset("trusted-hosts", {})), "client") +
        proxy_rules::action("explicit", 1, 0, proxy_rules::http(hosts), "CLIENT, explicit") +
        proxy_rules::action("server", 1, 0, proxy_rules::http(hosts), "server") +
        proxy_rules::action("has", 1, 0, proxy_rules::http(ruleset("trusted-hosts", {rule(kPattern, kPattern)})),
                            "client") +
        proxy_rules::action("secure", 18, 0, proxy_rules::https(rules), "client") +
        proxy_rules::action("bare", 1, 0, proxy_rules::http(), "client") +
        proxy_rules::action("no attr", 1, 0, proxy_rules::http(hosts)) +
        proxy_rules::action("HTTP-Client", 1, 4, proxy_rules::http(hosts), "client") +
        proxy_rules::action("ftp", 3, 0, proxy_test::ftp(), "client");
    ASSERT_EQ(convert_12_4_1(proxy_rules::actions(actions)), 0) << error_text();
    // Appended to a rules path, this keeps only rules that match in both name and pattern, so a
    // rule with just one of them right is not counted.
    const std::string vendor = "[name='" + std::string(kPattern) + "' and pattern='" + kPattern + "']";
    struct row {
        std::string action, rules;
        // `count` covers the whole ruleset and `vendor_rules` just the added rule. For "has" both
        // are 1, since a rule already there is not added twice; for the quoted name both are 1
        // because its ruleset started empty.
        int count, vendor_rules;
    } rows[] = {
        // Explicit-Web.Standard is absent: the others are converted all the same.
        {"HTTP-Client.Standard", "/http/trusted-hosts/rule", 2, 1},
        {"HTTPS-Client.Standard", "/https/domain-name/rules/rule", 2, 1},
        {kQuoted, "/http/trusted-hosts/rule", 1, 1},
        {"explicit", "/http/trusted-hosts/rule", 2, 1},
        {"server", "/http/trusted-hosts/rule", 1, 0},
        {"has", "/http/trusted-hosts/rule", 1, 1},
        {"secure", "/https/domain-name/rules/rule", 2, 1},
        // A ruleset the action does not carry is not written.
        {"bare", "/http/trusted-hosts", 0, 0},
        {"no attr", "/http/trusted-hosts/rule", 1, 0},
        // A built-in action other than the three is not a user's.
        {"HTTP-Client", "/http/trusted-hosts/rule", 1, 0},
    };
    for (const row &r : rows) {
        EXPECT_EQ(converted_count(action_xpath(r.action) + r.rules), r.count) << r.action;
        EXPECT_EQ(converted_count(action_xpath(r.action) + r.rules + vendor), r.vendor_rules) << r.action;
    }
    // Position 2 shows that the new rule goes after the one already stored.
    EXPECT_EQ(converted_text(action_xpath("HTTPS-Client.Standard") + "/https/domain-name/rules/rule[2]/enabled"),
              "true");
    EXPECT_EQ(converted_text(action_xpath("HTTP-Client.Standard") + "/http/trusted-hosts/rule[2]/allow"), "");
    // The FTP action gets no rule, but it shares the list that is written back and must come
    // through with its section intact.
    EXPECT_EQ(converted_count(action_xpath("ftp") + "/ftp"), 1);
}

TEST_F(Step1241Test, AnActionListThatDoesNotDecodeStopsTheStep) {
    EXPECT_NE(convert_12_4_1(proxy_rules::actions("<proxy-action><proxy-name>x</proxy-name></proxy-action>")), 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test that allows
    // detail to follow.
    EXPECT_EQ(error_text().rfind("The conversion step of release 12.4.1 failed", 0), 0u) << error_text();
    EXPECT_EQ(converted_count("/profile"), -1);
}

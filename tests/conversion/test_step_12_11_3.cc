// Releases 12.11.3 and 12.11.9 through mgmtapi_conversion_main: the
// web-filter cloud host's exceptions and the OSPFv3 interface areas.
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

std::string el(const std::string &name, const std::string &text) { return "<" + name + ">" + text + "</" + name + ">"; }

const std::string kHost = "cloud.sitegate.quorvane.com";
const std::string kExceptions = "/profile/system-parameters/blocked-ip-exception-list/exception-ip";
const std::string kRules = "/profile/sitegate-global-exception-list/sitegate-global-exception/rule";
const std::string kRuleName = "Lemmox Security (Web Cloud Access Control)";

// Has the same type, description and reason that the test requires of an added entry. An entry
// that was there before and a new one thus match the same predicate, and a count of 1 means no
// duplicate.
std::string exception_ip(const std::string &domain) {
    return "<exception-ip><ip-type>7</ip-type>" + el("domain", domain) +
           "<description>Default exception for Sitegate</description><reason>0</reason></exception-ip>";
}
std::string blocked(const std::string &inner) {
    return "<system-parameters><blocked-ip-exception-list>" + inner + "</blocked-ip-exception-list></system-parameters>";
}
std::string rule(const std::string &name, const std::string &pattern) {
    return "<rule>" + el("name", name) + el("pattern", pattern) + "<allow/><log>true</log></rule>";
}
std::string exceptions(const std::string &rules) {
    return "<sitegate-global-exception-list><sitegate-global-exception><name>G</name>" + rules +
           "</sitegate-global-exception></sitegate-global-exception-list>";
}

// Each string becomes one configuration line, in order and with its leading blanks. Type 5 is the
// protocol whose lines the conversion rewrites; another type lets a test show that the same text
// is left alone elsewhere.
std::string routing(const std::vector<std::string> &lines, int type = 5) {
    std::string conf;
    for (const std::string &line : lines) conf += el("protocol-conf-line", line);
    return "<system-parameters><dynamic-routing><dynamic-routing-enabled>1</dynamic-routing-enabled>"
           "<routing-protocol-list><routing-protocol>" +
           el("protocol-type", std::to_string(type)) + "<protocol-enabled>1</protocol-enabled><protocol-conf>" + conf +
           "</protocol-conf></routing-protocol></routing-protocol-list></dynamic-routing></system-parameters>";
}

}  // namespace

class Step12113Test : public ConversionTest {
protected:
    // Reads the converted lines back in document order, one position at a time from 1. If the
    // count is 0 or -1 the loop does not run and the result is empty, so a lost configuration
    // shows up as a mismatch with the expected lines.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string at = "/profile/system-parameters/dynamic-routing/routing-protocol-list/routing-protocol/"
                               "protocol-conf/protocol-conf-line";
        for (int i = 1; i <= converted_count(at); ++i) out.push_back(converted_text(at + "[" + std::to_string(i) + "]"));
        return out;
    }
};

// A file without the web filter's global exceptions gets an empty list (not
// the default rules it never had); a list without a ruleset has nothing to
// take the rule, and the conversion goes on.
TEST_F(Step12113Test, CloudHostExceptionsAreAddedOnce) {
    struct row {
        const char *label;
        std::string body;
        int exceptions;  // exception-ip entries of the host afterwards (-1: no list)
        int rules;       // the host's rule afterwards
        int others;      // other rules kept
    } rows[] = {
        {"neither", blocked("") + exceptions(rule("Other 'x\"", "a.example/*")), 1, 1, 1},
        {"both", blocked(exception_ip(kHost)) + exceptions(rule(kRuleName, kHost + "/*")), 1, 1, 0},
        {"no lists", "", -1, 0, 0},
        {"a list without a ruleset", "<sitegate-global-exception-list/>", -1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(convert_body("12.11.0", r.body, "12.11.3"), 0) << error_text();
        // A negative expectation stands for a blocked-IP list that was absent before and must not
        // be created, where a plain count of entries could not tell an absent list from an empty
        // one.
        if (r.exceptions < 0)
            EXPECT_EQ(converted_count("/profile/system-parameters/blocked-ip-exception-list"), 0);
        else
            EXPECT_EQ(converted_count(kExceptions + "[ip-type=7 and domain='" + kHost +
                                      "' and description='Default exception for Sitegate' and reason=0]"),
                      r.exceptions);
        // Exactly one list in every row: an existing one is reused, and the row without lists
        // gains one.
        EXPECT_EQ(converted_count("/profile/sitegate-global-exception-list"), 1);
        EXPECT_EQ(converted_count(kRules + "[name='" + kRuleName + "' and pattern='" + kHost + "/*' and allow]"), r.rules);
        EXPECT_EQ(converted_count(kRules + "[name!='" + kRuleName + "']"), r.others);
    }
    // Looks at the last row's result, the list without a ruleset, and shows that the conversion
    // put nothing into it. That row has to stay last for this check to mean what it does.
    EXPECT_EQ(converted_count("/profile/sitegate-global-exception-list/*"), 0);
}

TEST_F(Step12113Test, Ospf6InterfaceLinesNameTheirAreas) {
    // Forty interface lines behind the router line, to show that the rewrite has no small upper
    // limit. The 41 lines become 81, since each interface line turns into two and the router line
    // remains one.
    std::vector<std::string> many = {"router ospf6"};
    for (int i = 0; i < 40; ++i) many.push_back("interface eth" + std::to_string(i) + " area 0.0.0." + std::to_string(i));
    std::vector<std::string> many_out;
    for (int i = 0; i < 40; ++i) {
        many_out.push_back("interface eth" + std::to_string(i));
        many_out.push_back(" ipv6 ospf6 area 0.0.0." + std::to_string(i));
    }
    many_out.push_back("router ospf6");
    struct row {
        const char *label;
        // In the first row the lines that are not interface lines keep their order, and the blanks
        // before eth2 are dropped. Where an ipv6 ospf6 area line already stands before the router
        // line nothing changes, not even the old-style eth2 line after it.
        std::vector<std::string> before, after;
        int type;
    } rows[] = {
        {"two interfaces",
         {"!", "router ospf6", " router-id 1.1.1.1", "interface eth1 area 0.0.0.0", "  \tinterface eth2 area 0.0.0.1"},
         {"!", "interface eth1", " ipv6 ospf6 area 0.0.0.0", "interface eth2", " ipv6 ospf6 area 0.0.0.1", "router ospf6",
          " router-id 1.1.1.1"},
         5},
        {"every interface line, past the thirty-second", many, many_out, 5},
        {"no router line", {"interface eth1 area 0.0.0.0"}, {"interface eth1 area 0.0.0.0"}, 5},
        {"already converted",
         {"interface eth1", " ipv6 ospf6 area 0.0.0.0", "router ospf6", "interface eth2 area 0.0.0.1"},
         {"interface eth1", " ipv6 ospf6 area 0.0.0.0", "router ospf6", "interface eth2 area 0.0.0.1"},
         5},
        {"another daemon", {"router ospf6", "interface eth1 area 0.0.0.0"}, {"router ospf6", "interface eth1 area 0.0.0.0"}, 3},
        {"interface line without area", {"router ospf6", "interface eth1 area"}, {"router ospf6", "interface eth1 area"}, 5},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(convert_body("12.11.3", routing(r.before, r.type), "12.11.9"), 0) << error_text();
        // Compares the whole sequence, so a line that is lost, doubled, out of order or
        // differently indented fails the row.
        EXPECT_EQ(lines(), r.after);
    }
}

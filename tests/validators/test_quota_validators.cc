// Quota rules name their users once and an existing quota action; a quota
// action named by a rule cannot go; quota exceptions are sound and never
// overlap; RADIUS single sign-on exceptions are sound addresses.
#include <string>
#include <vector>

#include "abs_validator_fixture.h"

namespace {

// The rule list can be updated whole or extended by one rule, and the tests do both. The
// exceptions under kConf are always sent as a whole configuration.
const char *const kRules = "/profile/quota-rule-list";
const char *const kConf = "/profile/system-parameters/quota-conf";

// Users are written in the given order with repeats kept, which the duplicate rows need.
std::string rule(const std::string &name, const std::vector<std::string> &users, const std::string &action) {
    std::string out = "<quota-rule>" + el("name", name) + "<enable>1</enable><user-list>";
    for (const std::string &u : users) out += el("user", u);
    return out + "</user-list>" + el("quota-action", action) + "</quota-rule>";
}

// The two actions play different parts: SetUp() adds a rule that names daily, while spare starts
// with no rule naming it and can be deleted.
const std::string kActions =
    "<quota-action-list><quota-action><name>daily</name></quota-action>"
    "<quota-action><name>spare</name></quota-action></quota-action-list>";

// Exception entries in their stored form.
std::string host(const std::string &a) { return "<quota-exception><type>1</type>" + el("host-ip-addr", a) + "</quota-exception>"; }
// Each builder ties a type number to its own elements: 1 to 3 are host, network and range for
// IPv4, 4 to 6 the same for IPv6, and 7 is a domain.
std::string net4(const std::string &a, const std::string &mask) {
    return "<quota-exception><type>2</type>" + el("ip-network-addr", a) + el("ip-mask", mask) + "</quota-exception>";
}
std::string range4(const std::string &s, const std::string &e) {
    return "<quota-exception><type>3</type>" + el("start-ip-addr", s) + el("end-ip-addr", e) + "</quota-exception>";
}
std::string host6(const std::string &a) { return "<quota-exception><type>4</type>" + el("host-ip6-addr", a) + "</quota-exception>"; }
// The prefix length is part of the address text, as in 2001:db8::/64, so there is no separate mask
// element as in net4().
std::string net6(const std::string &a) { return "<quota-exception><type>5</type>" + el("ip6-network-addr", a) + "</quota-exception>"; }
// An end may carry a prefix name before a bar, as in lan|::1. Ranges under different names do not
// overlap even where their addresses would.
std::string range6(const std::string &s, const std::string &e) {
    return "<quota-exception><type>6</type>" + el("start-ip6-addr", s) + el("end-ip6-addr", e) + "</quota-exception>";
}
std::string domain(const std::string &d) { return "<quota-exception><type>7</type>" + el("domain", d) + "</quota-exception>"; }

// Entry order is significant, since it decides which overlap is reported and, for several kinds,
// which code and text go with it.
std::string conf(const std::vector<std::string> &entries) {
    std::string out = "<quota-conf><quota-enabled>1</quota-enabled><quota-exception-list>";
    for (const std::string &e : entries) out += e;
    return out + "</quota-exception-list></quota-conf>";
}

}  // namespace

// Takes the entries as one ready-joined string, and an empty one gives an empty exception list.
// The secret is a fixed text so that the last test can search the messages for it.
std::string sso(const std::string &entries) {
    return "<radius-sso><enabled>1</enabled><accounting-client-ip>10.0.0.2</accounting-client-ip>"
           "<secret>s3cret-value</secret><group-attr-type>25</group-attr-type><exception-list>" +
           entries + "</exception-list></radius-sso>";
}

class QuotaValidatorTest : public AbsValidatorTest {
protected:
    // gtest calls just this override, so the base class setup has to be called by hand, and before
    // open().
    void SetUp() override {
        AbsValidatorTest::SetUp();
        // The stored rule staff puts daily in use from the start. Quotas begin disabled and the
        // single sign-on list empty, so the first update in a test meets no earlier exceptions.
        open(kActions + "<quota-rule-list>" + rule("staff", {"alice"}, "daily") + "</quota-rule-list>",
             "<quota-conf><quota-enabled>0</quota-enabled></quota-conf>" + sso(""));
    }
    // Class codes stay in, unlike in the NAT tests, so a refusal is expected as a pair with the
    // class first, such as {8, 71}.
    std::vector<int> codes() { return error_codes(0); }
};

TEST_F(QuotaValidatorTest, RulesNameEachUserOnceAndAnExistingAction) {
    // The repeated bob is split by carol, so the check must look beyond neighbours. The name it's
    // holds an apostrophe, which would end a single-quoted XPath string, yet the row expects the
    // ordinary code 100 for an unknown action.
    struct row {
        const char *what;
        std::string fragment;
        std::vector<int> codes;  // empty: accepted
        const char *text;
    } rows[] = {
        {"distinct users, known action", rule("guests", {"bob", "carol"}, "spare"), {}, nullptr},
        {"a user twice", rule("guests", {"bob", "carol", "bob"}, "spare"), {8, 71}, "Duplicate object bob exist"},
        {"an unknown action", rule("guests", {"bob"}, "weekly"), {8, 100}, "Quota action 'weekly' doesn't exist."},
        {"a quoted action name selects by its own text", rule("guests", {"bob"}, "it's"), {8, 100}, nullptr},
        {"the whole list, every rule sound",
         "<quota-rule-list>" + rule("a", {"x"}, "daily") + rule("b", {"y"}, "spare") + "</quota-rule-list>", {}, nullptr},
        {"the whole list, its second rule names a user twice",
         "<quota-rule-list>" + rule("a", {"x"}, "daily") + rule("b", {"y", "y"}, "spare") + "</quota-rule-list>",
         {8, 71}, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The codes are compared exactly, so errors left from the row before would make this one
        // fail.
        mgmtapi_free_errs(0);
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test. A single rule begins with <quota-rule> and does not match.
        const bool whole = r.fragment.rfind("<quota-rule-list>", 0) == 0;
        if (r.codes.empty()) {
            EXPECT_EQ(whole ? mgmtapi_update(0, kRules, r.fragment.c_str())
                            : mgmtapi_add(0, kRules, r.fragment.c_str(), -1),
                      0)
                << messages();
            // The rows that add a single rule all use the name guests, so an accepted one is
            // removed before the next. A whole-list update replaces what was there and needs no
            // such step.
            if (!whole) mgmtapi_delete(0, "/profile/quota-rule-list/quota-rule[name='guests']");
            continue;
        }
        if (whole) {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kRules, r.fragment.c_str()));
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kRules, r.fragment.c_str(), -1));
        }
        EXPECT_EQ(codes(), r.codes) << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
}

TEST_F(QuotaValidatorTest, AnActionARuleNamesCannotBeDeleted) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/quota-action-list/quota-action[name='daily']"));
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // arguments at the comma inside the braces.
    EXPECT_EQ(codes(), (std::vector<int>{8, 102}));
    EXPECT_TRUE(has_error(0, "Quota action 'daily' is already in use.")) << messages();
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_delete(0, "/profile/quota-action-list/quota-action[name='spare']"), 0) << messages();
    // The refused delete left daily in place and the accepted one removed spare, so one action
    // remains.
    EXPECT_EQ(count("/profile/quota-action-list/quota-action"), 1);
    // Deleting a rule is never refused by the rule check.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/quota-rule-list/quota-rule[name='staff']"), 0) << messages();
    // The same delete that was refused at the start now passes, because staff, the one rule that
    // named daily, has just been removed.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/quota-action-list/quota-action[name='daily']"), 0) << messages();
}

TEST_F(QuotaValidatorTest, ExceptionsOfEveryKindMayNotOverlap) {
    // For IPv4 the order of a mixed pair shows in the code: 192 when the range comes second, 193
    // when it comes first. For IPv6 both orders give 192, with the range named last. Two ranges
    // give 194; IPv4 names the earlier one first, IPv6 the later one.
    struct row {
        const char *what;
        std::vector<std::string> entries;
        std::vector<int> codes;  // empty: accepted
        const char *text;        // the class-1 text, when one is checked
    } rows[] = {
        {"separate entries of every kind",
         {host("10.0.1.5"), net4("10.0.2.0", "255.255.255.0"), range4("10.0.3.1", "10.0.3.9"), host6("2001:db8::1"),
          net6("2001:db8:1::/64"), range6("2001:db8:2::1", "2001:db8:2::9"), domain("a.example.com")},
         {}, nullptr},
        {"host, host", {host("10.0.0.5"), host("10.0.0.5")}, {1, 191}, "10.0.0.5 overlaps with 10.0.0.5"},
        {"host, network", {host("10.0.0.5"), net4("10.0.0.0", "255.255.255.0")}, {1, 191}, "10.0.0.5 overlaps with 10.0.0.0"},
        {"network, host", {net4("10.0.0.0", "255.255.255.0"), host("10.0.0.5")}, {1, 191}, "10.0.0.0 overlaps with 10.0.0.5"},
        {"host, range", {host("10.0.0.5"), range4("10.0.0.1", "10.0.0.9")}, {1, 192}, "10.0.0.5 overlaps with 10.0.0.1-10.0.0.9"},
        {"range, host", {range4("10.0.0.1", "10.0.0.9"), host("10.0.0.9")}, {1, 193}, "10.0.0.1-10.0.0.9 overlaps with 10.0.0.9"},
        {"network, network", {net4("10.0.0.0", "255.255.0.0"), net4("10.0.4.0", "255.255.255.0")}, {1, 191},
         "10.0.0.0 overlaps with 10.0.4.0"},
        {"networks side by side", {net4("10.0.0.0", "255.255.255.0"), net4("10.0.1.0", "255.255.255.0")}, {}, nullptr},
        {"network, range", {net4("10.0.0.0", "255.255.255.0"), range4("10.0.0.200", "10.0.0.250")}, {1, 192},
         "10.0.0.0 overlaps with 10.0.0.200-10.0.0.250"},
        {"range, network", {range4("10.0.0.200", "10.0.0.250"), net4("10.0.0.0", "255.255.255.0")}, {1, 193},
         "10.0.0.200-10.0.0.250 overlaps with 10.0.0.0"},
        {"range, range", {range4("10.0.0.1", "10.0.0.9"), range4("10.0.0.9", "10.0.0.20")}, {1, 194},
         "10.0.0.1-10.0.0.9 overlaps with 10.0.0.9-10.0.0.20"},
        {"ranges side by side", {range4("10.0.0.1", "10.0.0.9"), range4("10.0.0.10", "10.0.0.20")}, {}, nullptr},
        {"IPv6 host, host", {host6("2001:db8::1"), host6("2001:db8:0::1")}, {1, 71}, "Duplicate 2001:db8::1 exists."},
        {"IPv6 host, network", {host6("2001:db8::1"), net6("2001:db8::/64")}, {1, 191}, "2001:db8::1 overlaps with 2001:db8::/64"},
        {"IPv6 network, host", {net6("2001:db8::/64"), host6("2001:db8::1")}, {1, 191}, "2001:db8::/64 overlaps with 2001:db8::1"},
        {"IPv6 host, range", {host6("2001:db8::5"), range6("2001:db8::1", "2001:db8::9")}, {1, 192},
         "2001:db8::5 overlaps withs range(2001:db8::1-2001:db8::9)"},
        {"IPv6 range, host", {range6("2001:db8::1", "2001:db8::9"), host6("2001:db8::5")}, {1, 192},
         "2001:db8::5 overlaps withs range(2001:db8::1-2001:db8::9)"},
        {"IPv6 network, network", {net6("2001:db8::/48"), net6("2001:db8:0:5::/64")}, {1, 191},
         "2001:db8::/48 overlaps with 2001:db8:0:5::/64"},
        {"IPv6 network, range", {net6("2001:db8::/64"), range6("2001:db8::5", "2001:db8::9")}, {1, 192},
         "2001:db8::/64 overlaps withs range(2001:db8::5-2001:db8::9)"},
        {"IPv6 range, network", {range6("2001:db8::5", "2001:db8::9"), net6("2001:db8::/64")}, {1, 192},
         "2001:db8::/64 overlaps withs range(2001:db8::5-2001:db8::9)"},
        {"IPv6 range, range", {range6("2001:db8::1", "2001:db8::9"), range6("2001:db8::5", "2001:db8::20")}, {1, 194},
         "range(2001:db8::5-2001:db8::20) overlaps withs range(2001:db8::1-2001:db8::9)"},
        {"the same domain twice", {domain("a.example.com"), domain("a.example.com")}, {1, 71}, "Duplicate a.example.com exists."},
        {"domains differing in letter case", {domain("a.example.com"), domain("A.example.com")}, {}, nullptr},
        {"an IPv4 host and an IPv6 network are never compared", {host("10.0.0.5"), net6("::/0")}, {}, nullptr},
        {"an IPv6 range of one address", {range6("2001:db8::1", "2001:db8::1")}, {1, 104},
         " 2001:db8::1 should be smaller than 2001:db8::1"},
        {"an IPv4 range over two subnets", {range4("10.0.0.1", "10.0.1.5")}, {1, 195}, nullptr},
        {"an IPv4 range backwards", {range4("10.0.0.9", "10.0.0.1")}, {1, 104}, nullptr},
        {"a later entry is checked before it is compared", {host("10.9.9.9"), range4("10.0.0.1", "10.0.1.5")}, {1, 195}, nullptr},
        {"the first overlapping entry in order is the one reported",
         {host("10.0.7.1"), host("10.0.8.1"), net4("10.0.9.0", "255.255.255.0"), host("10.0.8.1"), host("10.0.9.7")},
         {1, 191}, "10.0.8.1 overlaps with 10.0.8.1"},
        // Past the first entry a sort picks the pairs to compare: it reads
        // addresses as the pair tests do (leading zeros octal, an empty
        // text all ones; prefix-named ranges by their names and addresses).
        {"a leading-zero host twice", {host("10.9.9.9"), host("10.0.0.01"), host("10.0.0.01")}, {1, 191},
         "10.0.0.01 overlaps with 10.0.0.01"},
        {"an octal host beside its decimal twin", {host("10.9.9.9"), host("10.0.0.010"), host("10.0.0.8")}, {1, 191},
         "10.0.0.010 overlaps with 10.0.0.8"},
        {"a leading-zero host inside a later network",
         {host("10.9.9.9"), host("10.0.0.05"), net4("10.0.0.0", "255.255.255.0")}, {1, 191},
         "10.0.0.05 overlaps with 10.0.0.0"},
        {"two empty host texts", {host("10.9.9.9"), host(""), host("")}, {1, 191}, nullptr},
        {"ranges of one prefix name",
         {host6("2001:db8::9"), range6("lan|::1", "lan|::5"), range6("lan|::3", "lan|::9")}, {1, 194},
         "range(lan|::3-lan|::9) overlaps withs range(lan|::1-lan|::5)"},
        {"a named range running downwards from where another starts",
         {host6("2001:db8::9"), range6("lan|::9", "lan|::1"), range6("lan|::9", "lan|::f")}, {1, 194}, nullptr},
        {"ranges of two prefix names", {host6("2001:db8::9"), range6("lan|::1", "lan|::5"), range6("dmz|::3", "dmz|::9")},
         {}, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        mgmtapi_free_errs(0);
        // Each row sends a complete configuration, so exceptions stored by an accepted row are
        // replaced and not compared with those of the next.
        const std::string fragment = conf(r.entries);
        if (r.codes.empty()) {
            EXPECT_EQ(mgmtapi_update(0, kConf, fragment.c_str()), 0) << messages();
            // Accepted rows stop here, because the checks below expect a refusal.
            continue;
        }
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kConf, fragment.c_str()));
        EXPECT_EQ(codes(), r.codes) << messages();
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
    }
}

// Many exceptions are judged by a sort: the pair found late in a long list
// is the one reported.
TEST_F(QuotaValidatorTest, ALongExceptionListFindsItsOnlyOverlap) {
    std::vector<std::string> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back(host("10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1"));
    // The hosts must pass by themselves first, so that the refusal further down can be put down to
    // the network added after them.
    EXPECT_EQ(mgmtapi_update(0, kConf, conf(entries).c_str()), 0) << messages();
    entries.push_back(net4("10.11.0.0", "255.255.0.0"));  // holds 10.11.x.1 of entries 2750..2999
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kConf, conf(entries).c_str()));
    // The network holds 250 of the hosts, and the text must name the earliest of them in list
    // order, entry 2750.
    EXPECT_TRUE(has_error(0, "10.11.0.1 overlaps with 10.11.0.0")) << messages();
}

TEST_F(QuotaValidatorTest, RadiusSingleSignOnExceptionsAreSoundAddresses) {
    // Wraps one exception, and the calls below join the results with + to form the string that
    // sso() expects.
    auto entry = [](const std::string &body) { return "<rsso-exception>" + body + "</rsso-exception>"; };
    const std::string a = entry("<ip-type>7</ip-type><domain>x.example.com</domain>");
    const std::string b = entry("<ip-type>1</ip-type><host-ip-addr>10.0.0.8</host-ip-addr>");
    const char *xpath = "/profile/system-parameters/radius-sso";
    EXPECT_EQ(mgmtapi_update(0, xpath, sso(a + b).c_str()), 0) << messages();
    mgmtapi_free_errs(0);
    // The domain entry a comes twice with the host between, and that repeat is the sole difference
    // from the list accepted above.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, xpath, sso(a + b + a).c_str()));
    // Asks for some recorded error without fixing its number, so this test does not depend on
    // which code the duplicate gets.
    EXPECT_FALSE(error_codes(0).empty()) << messages();
    // The refused fragment carried the secret, and no error text may repeat it.
    EXPECT_EQ(messages().find("s3cret-value"), std::string::npos);
}

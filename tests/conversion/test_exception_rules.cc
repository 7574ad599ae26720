// The allow rules for outside services on decoded proxy actions: added once
// by name, after the rules already there, in the shape the proxies read.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/conversion/releases_11/exception_rules.h"
#include "mgmtapi/kit/handler_kit.h"
#include "proxy_rules_fixture.h"

using namespace proxy_rules;

namespace {

// Holds both kinds of quote character. An XPath 1.0 string literal has no escapes, so neither kind
// of quoting could enclose this text whole.
const char kQuoted[] = "it's \"quoted\".example";

// Each test decodes an action into the one record, calls the conversion functions on the decoded
// structure, then encodes the record and queries the resulting XML. What is checked is therefore
// what would be written, not the fields in memory.
class ExceptionRulesTest : public ConversionTest {
protected:
    // Records live in an open session.
    void SetUp() override {
        ConversionTest::SetUp();
        write_source("11.9.0", "");
        // A failed assertion leaves SetUp here with open_ still false and no record, so TearDown
        // does not close a session that was never opened.
        ASSERT_EQ(kit::conversion_open(7, source_.c_str()), 0);
        open_ = true;
        record_ = std::make_unique<kit::record<proxy_action>>(KIT_BINDING(proxy_action), "proxy-action");
    }
    void TearDown() override {
        // The record goes before its session is closed, and the base teardown comes last; this
        // reverses the order of SetUp.
        record_.reset();
        if (open_) kit::conversion_close(7, &request_);
        ConversionTest::TearDown();
    }
    // The action decoded into the record; false when it does not decode.
    bool decode(const std::string &xml) {
        // An invalid record is not decoded at all. Errors logged for session 7 count as test
        // failures even when decoding returned 0.
        const bool ok = record_->valid() && record_->decode(xml, 7) == 0;
        for (const std::string &e : error_texts(7)) ADD_FAILURE() << e;
        return ok;
    }
    proxy_action *record() { return record_->get(); }
    // A failed encoding yields a marker text instead of reading an empty optional.
    std::string encoded() { return record_->encode().value_or("<unencoded>"); }
    // The names of the rules at `rules` in the encoded action, in order.
    std::vector<std::string> names(const std::string &rules) {
        const std::string xml = encoded();
        std::vector<std::string> out;
        for (int i = 1; i <= count_in(xml, rules + "/rule"); ++i)
            out.push_back(text_in(xml, rules + "/rule[" + std::to_string(i) + "]/name"));
        return out;
    }
    std::unique_ptr<kit::record<proxy_action>> record_;
    bool open_ = false;
};

// One call: the rules stored before it, the texts passed in and the names expected after it, in
// order.
struct add_case {
    const char *what;
    std::vector<std::string> existing;  // rules already there
    std::vector<const char *> texts;
    std::vector<std::string> expected;  // rule names afterwards
};

// Both adding tests run these rows. The stored rule names decide what is missing: in the first row
// "a.example" is found and only "b.example" is appended, while in the second a matching pattern
// under another name does not count. In the fourth, the text added first does not stop its
// repetition, so two rules result. The quote row must stay last, because both tests inspect the
// rule it adds once their loop is over.
const std::vector<add_case> kAddCases = {
    {"the first text already a rule's name", {rule("a.example", "*")}, {"a.example", "b.example"},
     {"a.example", "b.example"}},
    {"a rule matching the text under another name", {rule("other", "a.example")}, {"a.example"},
     {"other", "a.example"}},
    {"a rule without a name is not compared", {rule("", "a.example")}, {"a.example"}, {"<none>", "a.example"}},
    {"a text given twice and found nowhere", {}, {"a.example", "a.example"}, {"a.example", "a.example"}},
    {"names with quote characters", {rule(kQuoted, "*")}, {kQuoted, "b'\"c"}, {kQuoted, "b'\"c"}},
};

}  // namespace

TEST_F(ExceptionRulesTest, TrustedHostsGainTheMissingNamesAfterTheirRules) {
    const std::string rules = "/proxy-action/http/trusted-hosts";
    for (const add_case &c : kAddCases) {
        SCOPED_TRACE(c.what);
        // Decoding again for each row gives it a fresh action, so rules added for one row do not
        // reach the next.
        ASSERT_TRUE(decode(action("HTTP-Client", 1, 4, http(ruleset("trusted-hosts", c.existing)))));
        ASSERT_EQ(conversion::add_trusted_host_allow_rules(7, &record()->config.u.http, c.texts.size(), c.texts.data()),
                  0);
        EXPECT_EQ(names(rules), c.expected);
    }
    // A new rule: named and matching the text, allowed, logged off, no
    // enabled switch, no alarm.
    const std::string xml = encoded();
    // The record still holds the last row's action, and new rules go to the end, so last() is the
    // rule made for the text b'"c.
    const std::string added = rules + "/rule[last()]";
    EXPECT_EQ(text_in(xml, added + "/pattern"), "b'\"c");
    EXPECT_EQ(count_in(xml, added + "/allow"), 1);
    EXPECT_EQ(text_in(xml, added + "/log"), "false");
    EXPECT_EQ(count_in(xml, added + "/enabled | " + added + "/alarm"), 0);
}

// Same rows and same naming rule as for trusted hosts, but a rule added here carries an enabled
// element set to true.
TEST_F(ExceptionRulesTest, DomainNameRulesGainTheMissingNamesEnabled) {
    const std::string rules = "/proxy-action/https/domain-name/rules";
    for (const add_case &c : kAddCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(decode(action("HTTPS-Client", 2, 4, https(ruleset("rules", c.existing)))));
        ASSERT_EQ(conversion::add_domain_name_allow_rules(7, &record()->config.u.https, c.texts.size(), c.texts.data()),
                  0);
        EXPECT_EQ(names(rules), c.expected);
    }
    const std::string xml = encoded();
    const std::string added = rules + "/rule[last()]";
    EXPECT_EQ(text_in(xml, added + "/enabled"), "true");
    EXPECT_EQ(text_in(xml, added + "/pattern"), "b'\"c");
    EXPECT_EQ(count_in(xml, added + "/allow"), 1);
    EXPECT_EQ(text_in(xml, added + "/log"), "false");
    // The union counts the nodes of all four paths together, so 0 means that none of these
    // elements was written.
    EXPECT_EQ(count_in(xml, added + "/alarm | " + added + "/content-actions | " + added + "/rule-source | " + added +
                                "/content-action-replace"),
              0);
}

// The call returns 0 here too: an absent ruleset is no error, and adding a text does not make it
// appear in the encoded action.
TEST_F(ExceptionRulesTest, AnActionWithoutTheRulesetIsWrittenWithoutIt) {
    const char *texts[] = {"a.example"};
    ASSERT_TRUE(decode(action("HTTP-Client", 1, 4, http())));
    ASSERT_EQ(conversion::add_trusted_host_allow_rules(7, &record()->config.u.http, 1, texts), 0);
    EXPECT_EQ(count_in(encoded(), "/proxy-action/http/trusted-hosts"), 0);
    ASSERT_TRUE(decode(action("HTTPS-Client", 2, 4, https())));
    ASSERT_EQ(conversion::add_domain_name_allow_rules(7, &record()->config.u.https, 1, texts), 0);
    EXPECT_EQ(count_in(encoded(), "/proxy-action/https/domain-name/rules"), 0);
}

TEST_F(ExceptionRulesTest, MissingArgumentsAreRefused) {
    const char *texts[] = {"a.example"};
    // An array that is itself present but whose single text is null.
    const char *missing[] = {nullptr};
    // The ruleset is present and empty, so a rule slipped in by a refused call would show in the
    // final comparison of names.
    ASSERT_TRUE(decode(action("HTTP-Client", 1, 4, http(ruleset("trusted-hosts", {})))));
    httpConfigType *http_config = &record()->config.u.http;
    EXPECT_EQ(conversion::add_trusted_host_allow_rules(7, nullptr, 1, texts), -1);
    EXPECT_EQ(conversion::add_trusted_host_allow_rules(7, http_config, 0, texts), -1);
    EXPECT_EQ(conversion::add_trusted_host_allow_rules(7, http_config, 1, nullptr), -1);
    EXPECT_EQ(conversion::add_trusted_host_allow_rules(7, http_config, 1, missing), -1);
    EXPECT_EQ(conversion::add_domain_name_allow_rules(7, nullptr, 1, texts), -1);
    EXPECT_EQ(conversion::append_trusted_host_rule(&http_config->trusted_hosts, nullptr, "p"), -1);
    EXPECT_EQ(conversion::append_trusted_host_rule(nullptr, "n", "p"), -1);
    EXPECT_EQ(conversion::append_domain_name_rule(nullptr, "n", "p"), -1);
    EXPECT_EQ(conversion::disable_domain_rule_log(nullptr, "n"), -1);
    EXPECT_EQ(names("/proxy-action/http/trusted-hosts"), std::vector<std::string>{});
}

// Names need not be unique in a ruleset, so the two "twin" rules differ in pattern to show that
// only the earlier one changes.
TEST_F(ExceptionRulesTest, OnlyTheFirstRuleOfTheNameStopsLogging) {
    ASSERT_TRUE(decode(action(
        "HTTPS-Client", 2, 4,
        https(ruleset("rules", {rule("twin", "a", "<log>true</log>"), rule("twin", "b", "<log>true</log>"),
                                rule("bare", "c"), rule("other", "d", "<log>true</log>")})))));
    contentRulesetType *rules = &record()->config.u.https.domain_name.rules;
    EXPECT_EQ(conversion::disable_domain_rule_log(rules, "twin"), 0);
    EXPECT_EQ(conversion::disable_domain_rule_log(rules, "bare"), 0);
    // A name that no rule has still gives 0, unlike the null ruleset above, which gives -1.
    EXPECT_EQ(conversion::disable_domain_rule_log(rules, "nobody"), 0);
    const std::string xml = encoded();
    const std::string at = "/proxy-action/https/domain-name/rules/rule";
    EXPECT_EQ(text_in(xml, at + "[1]/log"), "false");
    EXPECT_EQ(text_in(xml, at + "[2]/log"), "true");
    EXPECT_EQ(count_in(xml, at + "[3]/log"), 0);  // an absent log stays absent
    EXPECT_EQ(text_in(xml, at + "[4]/log"), "true");
}

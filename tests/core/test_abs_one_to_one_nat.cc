// Abstract one-to-one NAT rules through the C interface, on the project's
// schemas.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "abs_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// Adds, reads and deletes of the whole list use this path. Deletes and updates of one rule spell
// out the item path with a position.
const char *const kList = "/profile/abs-one-to-one-nat-list";

// One side of a rule is a host, a range or a network. This helper and the next two build the
// children for a side, and rule() wraps them.
std::string host(const char *address) { return el("host-ip-addr", address); }
// A range is given by its start and its number of hosts, not by an end address. The start is not
// checked, so a test can pass "" to get a side that the object refuses.
std::string hosts(const char *start, int count) {
    return el("start-ip-addr", start) + el("host-num", std::to_string(count));
}
std::string network(const char *address, const char *mask) {
    return el("ip-network-addr", address) + el("ip-mask", mask);
}
// The real side comes first and the translated side second. Both are strings of markup, so
// swapping them by mistake would still compile.
std::string rule(const std::string &real, const std::string &nat, const char *interface = "External") {
    return "<abs-one-to-one-nat>" + el("abs-real-address", real) + el("abs-nat-address", nat) +
           el("interface", interface) + "</abs-one-to-one-nat>";
}
// Builds a stored address group with one member. The tests pass 16 as the property to imitate a
// derived group, which is the value an add gives its own groups, and 0 for a caller's group.
std::string group(const std::string &name, int property, const std::string &member) {
    return "<address-group>" + el("name", name) + el("property", std::to_string(property)) +
           "<addr-group-member><member>" + member + "</member></addr-group-member></address-group>";
}
// Unlike a rule, a stored entry holds no addresses: its two sides are names of address groups.
std::string entry(const char *real, const char *nat) {
    return std::string("<one-to-one-nat>") + el("real-address", real) + el("nat-address", nat) +
           "<interface>External</interface></one-to-one-nat>";
}

// The rule checks refuse a rule the object cannot write before the object
// sees it; without them the object's own refusal half-way is what is tested.
void validators_off() {
    // The table consists of its terminating row alone, so no validator is found. It is static and
    // therefore still exists after this function has returned.
    static const feature_validator none[1] = {{nullptr, 0, nullptr}};
    // The override outlasts this call. Passing nullptr instead of a table brings the full set of
    // validators back.
    validator_table_override(none);
}

// Rules go in through the abstract list, and the tests look at the address groups and entries they
// turn into. For a refused call a test takes saved() before and after: equal strings mean that
// neither the document nor the change log moved.
class AbsOneToOneNat : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Points the schema lookup at the source tree, replacing any value already set. This has
        // to happen before a test starts a configuration.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        // The process id keeps test processes that run side by side from writing the same file.
        path_ = ::testing::TempDir() + "abs-1to1-" + std::to_string(getpid()) + ".xml";
    }
    void TearDown() override {
        // Tests that never save have no file here. The removal then just fails, and its result is
        // ignored.
        std::remove(path_.c_str());
        CoreTest::TearDown();
    }
    void start_lists(const std::string &groups = "", const std::string &entries = "", bool with_entries = true) {
        std::string body = "<address-group-list>" + groups + "</address-group-list>";
        if (with_entries) body += "<one-to-one-nat-list>" + entries + "</one-to-one-nat-list>";
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // run on without a configuration.
        ASSERT_EQ(start(config_with(body)), 0);
        mgmtapi_free_errs(0);
    }
    std::string saved() {
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(mgmtapi_save_file(0, path_.c_str(), 0), 0);
        std::ifstream in(path_, std::ios::binary);
        // The change log is appended to the file's text, so comparing two results covers both at
        // once.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + change_log();
    }
    int count(const std::string &xpath) { return kit::count(0, xpath); }
    std::string read() { return take(mgmtapi_get(0, kList)); }
    std::string errors() { return ::testing::PrintToString(error_texts(0)); }

    std::string path_;
};

TEST_F(AbsOneToOneNat, RangesAreStoredByTheirEndsAndReadBackByTheirCount) {
    struct {
        const char *start;
        int hosts;
        const char *end;
    } cases[] = {
        {"203.0.113.10", 5, "203.0.113.14"}, {"203.0.113.10", 1, "203.0.113.10"},
        {"10.0.0.250", 10, "10.0.1.3"},      {"255.255.255.254", 4, "0.0.0.1"},  // past 255.255.255.255 it wraps
        {"0.0.0.0", 99999, "0.1.134.158"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + std::to_string(c.hosts));
        // A new configuration for each case, so the rule's groups get number 1 again and the fixed
        // name below fits.
        start_lists();
        ASSERT_EQ(mgmtapi_add(0, kList, rule(hosts("192.168.0.1", c.hosts), hosts(c.start, c.hosts)).c_str(), -1), 0)
            << errors();
        const std::string member =
            "/profile/address-group-list/address-group[name='Nat.1.1nat']/addr-group-member/member";
        EXPECT_EQ(get((member + "/type/text()").c_str()), "3");
        EXPECT_EQ(get((member + "/start-ip-addr/text()").c_str()), c.start);
        EXPECT_EQ(get((member + "/end-ip-addr/text()").c_str()), c.end);
        std::string answer = read();
        EXPECT_EQ(value_in(answer, "/response/abs-one-to-one-nat-list/abs-one-to-one-nat/abs-nat-address/host-num"),
                  std::to_string(c.hosts))
            << answer;
        EXPECT_EQ(
            value_in(answer, "/response/abs-one-to-one-nat-list/abs-one-to-one-nat/abs-nat-address/start-ip-addr"),
            c.start);
    }
}

TEST_F(AbsOneToOneNat, ARuleIsTwoAppendedGroupsAndAnEntry) {
    start_lists(group("office", 0, "<type>1</type><host-ip-addr>192.0.2.1</host-ip-addr>"));
    ASSERT_EQ(
        mgmtapi_add(0, kList, rule(network("10.0.0.0", "255.255.255.0"), network("203.0.113.0", "255.255.255.0"), "Ext-1").c_str(), -1), 0)
        << errors();
    // New groups are appended behind the stored "office", the translated side's before the real
    // side's.
    const char *const order[] = {"office", "Nat.1.1nat", "Real.1.1nat"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get(("/profile/address-group-list/address-group[" + std::to_string(i + 1) + "]/name/text()").c_str()),
                  order[i]);
    EXPECT_EQ(get("/profile/address-group-list/address-group[name='Nat.1.1nat']/property/text()"), "16");
    // Without text() the query returns the element itself, which shows that the description is
    // present but empty.
    EXPECT_EQ(get("/profile/address-group-list/address-group[name='Nat.1.1nat']/description"), "<description/>");
    EXPECT_EQ(get("/profile/address-group-list/address-group[name='Real.1.1nat']/addr-group-member/member/type/text()"),
              "2");
    EXPECT_EQ(get("/profile/one-to-one-nat-list/one-to-one-nat/real-address/text()"), "Real.1.1nat");
    EXPECT_EQ(get("/profile/one-to-one-nat-list/one-to-one-nat/nat-address/text()"), "Nat.1.1nat");
    // The change log has to list the writes in the same order as the document: translated group,
    // real group, then the entry that names both.
    std::string log = change_log();
    EXPECT_LT(log.find("Nat.1.1nat"), log.find("<name>Real.1.1nat"));
    EXPECT_LT(log.find("<name>Real.1.1nat"), log.find("<one-to-one-nat>")) << log;

    std::string answer = read();
    const std::string r = "/response/abs-one-to-one-nat-list/abs-one-to-one-nat/";
    EXPECT_EQ(value_in(answer, r + "abs-real-address/ip-network-addr"), "10.0.0.0");
    EXPECT_EQ(value_in(answer, r + "abs-real-address/ip-mask"), "255.255.255.0");
    EXPECT_EQ(value_in(answer, r + "abs-nat-address/ip-network-addr"), "203.0.113.0");
    EXPECT_EQ(value_in(answer, r + "interface"), "Ext-1");

    // A list fragment: each rule takes the next numbers.
    std::string list = "<abs-one-to-one-nat-list>" + rule(host("10.0.0.2"), host("203.0.113.2")) +
                       rule(host("10.0.0.3"), host("203.0.113.3")) + "</abs-one-to-one-nat-list>";
    ASSERT_EQ(mgmtapi_add(0, kList, list.c_str(), -1), 0) << errors();
    // The first rule holds number 1, so the two rules of the list get 2 and 3.
    EXPECT_EQ(get("/profile/one-to-one-nat-list/one-to-one-nat[3]/nat-address/text()"), "Nat.3.1nat");
    EXPECT_EQ(value_in(read(), "count(/response/abs-one-to-one-nat-list/abs-one-to-one-nat)"), "3");
}

// The read lists every entry whose sides name groups of the rule's words
// (whoever made them) with a host, a range of at most 99999 hosts or a
// network; the whole list's delete removes exactly those, with the groups
// the rules derived, and the others stay, as does an entry an XPath of the
// abstract list selects that the read does not show.
TEST_F(AbsOneToOneNat, TheReadShowsWhatTheDeleteRemoves) {
    const std::string range = "<type>3</type><start-ip-addr>10.0.0.0</start-ip-addr><end-ip-addr>10.2.0.0</end-ip-addr>";
    start_lists(group("Nat.1.1nat", 0, "<type>1</type><host-ip-addr>192.0.2.1</host-ip-addr>") +
                    group("MyNat", 0, "<type>1</type><host-ip-addr>192.0.2.2</host-ip-addr>") +
                    group("Real.5.1nat", 0, "<type>1</type><host-ip-addr>10.0.5.1</host-ip-addr>") +
                    group("Nat.5.1nat", 0, "<type>1</type><host-ip-addr>192.0.2.5</host-ip-addr>") +
                    group("Real.6.1nat", 16, range) + group("Nat.6.1nat", 16, range),
                // Sides of other names; a caller's groups of the rule's words;
                // a range of 131073 hosts.
                entry("Nat.1.1nat", "MyNat") + entry("Real.5.1nat", "Nat.5.1nat") + entry("Real.6.1nat", "Nat.6.1nat"));
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("203.0.113.1")).c_str(), -1), 0) << errors();
    const std::string answer = read();
    // Four entries are stored at this point. The two shown are the one over the caller's groups
    // numbered 5 and the rule just added.
    EXPECT_EQ(value_in(answer, "count(/response/abs-one-to-one-nat-list/abs-one-to-one-nat)"), "2") << answer;
    EXPECT_EQ(value_in(answer, "/response/abs-one-to-one-nat-list/abs-one-to-one-nat[1]/abs-nat-address/host-ip-addr"),
              "192.0.2.5");

    const std::string before = saved(), log = change_log();
    // The position counts all stored entries, not the rules that the read shows. So [1] means the
    // first stored entry, which is no rule, and the delete is refused rather than moved on to the
    // next one.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]"), -1);
    EXPECT_TRUE(has_error(0, "/profile/one-to-one-nat-list/one-to-one-nat[1] selects a one-to-one NAT entry that is "
                             "no abstract rule: delete it in /profile/one-to-one-nat-list"))
        << errors();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(change_log(), log);

    ASSERT_EQ(mgmtapi_delete(0, kList), 0) << errors();
    // Of four entries the two shown are gone, and the next two checks name those that stay.
    EXPECT_EQ(count("/profile/one-to-one-nat-list/one-to-one-nat"), 2);
    EXPECT_EQ(count("/profile/one-to-one-nat-list/one-to-one-nat[real-address='Nat.1.1nat']"), 1);
    EXPECT_EQ(count("/profile/one-to-one-nat-list/one-to-one-nat[real-address='Real.6.1nat']"), 1);
    // The answer is empty although two entries are still stored, because neither of them can be
    // shown as a rule.
    EXPECT_EQ(read(), "<response>\n\n</response>\n");
    // The caller's groups stay; of the derived ones, those of the rule shown.
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='Real.5.1nat' or name='Nat.5.1nat']"), 2);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='Real.6.1nat' or name='Nat.6.1nat']"), 2);
    // Six groups were stored at the start and the add derived two more. Only those two are
    // removed.
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 6);
}

// A group of the rule that another object names stays; the rule goes.
TEST_F(AbsOneToOneNat, AGroupNamedElsewhereStaysWhenItsRuleGoes) {
    validator_table_override(nullptr);  // every validator, the in-use rows among them
    // Started directly because start_lists() provides no alias list, which the alias below needs.
    ASSERT_EQ(start(config_with("<alias-list/><address-group-list/><one-to-one-nat-list/>")), 0);
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("203.0.113.1")).c_str(), -1), 0) << errors();
    // The alias uses the rule's translated group as its member's address, so that group is now
    // named outside the rule.
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list",
                          "<alias><name>uses</name><description/><property>0</property><alias-member-list>"
                          "<alias-member><type>1</type><user>Any</user><address>Nat.1.1nat</address>"
                          "<interface>Any</interface></alias-member></alias-member-list></alias>",
                          -1),
              0)
        << errors();
    // The group still in use does not make the delete fail: it returns 0 and leaves that one group
    // behind.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]"), 0) << errors();
    EXPECT_EQ(count("/profile/one-to-one-nat-list/one-to-one-nat"), 0);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='Nat.1.1nat']"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='Real.1.1nat']"), 0);
}

TEST_F(AbsOneToOneNat, DeletingOneRuleRemovesItsGroupsThenItsEntry) {
    start_lists();
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("203.0.113.1")).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.2"), host("203.0.113.2")).c_str(), -1), 0);
    // The commit comes between the adds and the delete, whose records are the ones searched for
    // below.
    ASSERT_EQ(mgmtapi_commit(0), 0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]"), 0) << errors();
    std::string log = change_log();
    size_t nat = log.find("Nat.1.1nat"), real = log.find("Real.1.1nat"), one = log.find("one-to-one-nat[1]");
    // A failed find() gives the largest size_t, and the second comparison below would then pass
    // without any match.
    ASSERT_NE(one, std::string::npos) << log;
    EXPECT_LT(nat, real);
    EXPECT_LT(real, one);
    EXPECT_EQ(count("/profile/one-to-one-nat-list/one-to-one-nat"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 2);
    // The remaining rule moves up to the first position but keeps its number, so its groups are
    // not renamed.
    EXPECT_EQ(get("/profile/address-group-list/address-group[1]/name/text()"), "Nat.2.1nat");
}

TEST_F(AbsOneToOneNat, AnUpdateReplacesTheRuleAtTheEnd) {
    start_lists();
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("203.0.113.1")).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.2"), host("203.0.113.2")).c_str(), -1), 0);
    // An update takes the old rule away and adds the new one behind the rest, so the changed rule
    // is at [2] afterwards and the untouched one at [1].
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]",
                             rule(hosts("10.0.0.9", 3), hosts("203.0.113.20", 3)).c_str()),
              0)
        << errors();
    EXPECT_EQ(get("/profile/one-to-one-nat-list/one-to-one-nat[2]/nat-address/text()"), "Nat.1.1nat")
        << "the freed number is taken again";
    std::string answer = read();
    EXPECT_EQ(value_in(answer, "/response/abs-one-to-one-nat-list/abs-one-to-one-nat[2]/abs-nat-address/host-num"),
              "3");
    // Still two groups for each of two rules: the replaced rule's old groups did not stay behind.
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 4);
}

TEST_F(AbsOneToOneNat, AddsRefusedHalfWayLeaveTheDocumentAsItWas) {
    struct {
        const char *label;
        bool with_entries;
        std::string fragment;
        // Set only for the case whose bad range start would otherwise be caught by the rule checks
        // before anything is written.
        bool without_validators = false;
    } cases[] = {
        // Both groups are written, then the entry is refused.
        {"the entry cannot be written", false, rule(host("10.0.0.1"), host("203.0.113.1"))},
        // The first rule and the second one's translated side are written
        // before its real side is refused (no IPv4 range start).
        {"second of three rules", true,
         "<abs-one-to-one-nat-list>" + rule(host("10.0.0.1"), host("203.0.113.1")) +
             rule(hosts("", 2), host("203.0.113.2")) + rule(host("10.0.0.3"), host("203.0.113.3")) +
             "</abs-one-to-one-nat-list>",
         true},
        {"a root with a namespace declaration", true,
         "<abs-one-to-one-nat xmlns:x=\"urn:x\">" + el("abs-real-address", host("10.0.0.1")) +
             el("abs-nat-address", host("203.0.113.1")) + "<interface>External</interface></abs-one-to-one-nat>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        start_lists(group("Nat.1.1nat", 16, "<type>1</type><host-ip-addr>192.0.2.1</host-ip-addr>"), "", true);
        // `with_entries` false: the entry list refuses the entry.
        if (!c.with_entries) refuse_writes_into("one-to-one-nat-list");
        if (c.without_validators) validators_off();
        // Taken after all preparation and right before the add, so any difference found later was
        // made by the add itself.
        std::string before = saved();
        EXPECT_EQ(mgmtapi_add(0, kList, c.fragment.c_str(), -1), -1);
        // The cases fail for different reasons: the write blocked by the test reports its own
        // text, the others the code.
        EXPECT_TRUE(has_code(0, 11) || has_error(0, "refused for the test")) << errors();
        EXPECT_TRUE(has_error(0, "Failed to add the configuration object."));
        EXPECT_EQ(saved(), before);
        // Puts the validators back, so that the next case does not run without them.
        validator_table_override(nullptr);
    }
}

TEST_F(AbsOneToOneNat, AnUpdateRefusedHalfWayLeavesTheDocumentAsItWas) {
    // The old rule is deleted and the new translated side written before the
    // real side is refused: its range start is no IPv4 address.
    start_lists();
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("203.0.113.1")).c_str(), -1), 0);
    validators_off();
    // This state contains the old rule, which the update deletes before it fails. The comparison
    // at the end therefore proves that the rule came back with its groups and its place.
    std::string before = saved();
    EXPECT_EQ(mgmtapi_update(0, "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]",
                             rule(hosts("", 2), host("203.0.113.9")).c_str()),
              -1);
    // The add records no message of its own; the update's failure is the core's.
    EXPECT_FALSE(has_error(0, "The start-ip-addr of a one-to-one NAT range is not an IPv4 address")) << errors();
    // A failed update is reported with 13, not with the 11 that the refused adds are checked for.
    EXPECT_TRUE(has_code(0, 13));
    EXPECT_EQ(saved(), before);
}

TEST_F(AbsOneToOneNat, TheSchemaRefusesARuleBeforeAnythingIsWritten) {
    start_lists();
    std::string before = saved();
    // 100000 is the first count above the allowed 99999.
    EXPECT_EQ(mgmtapi_add(0, kList, rule(hosts("10.0.0.1", 100000), host("203.0.113.1")).c_str(), -1), -1);
    // The whole list of messages is compared, so the schema's refusal must be the only one and no
    // general failure message may follow it.
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"The element 'host-num' has a value of '100000' which is "
                                                       "greater than the maximum value allowed of '99999'"});
    EXPECT_EQ(saved(), before);
}

TEST_F(AbsOneToOneNat, EmptyListsAreNothingToReadAndNothingToDelete) {
    start_lists();
    EXPECT_EQ(read(), "<response>\n\n</response>\n");
    // Deleting the whole list succeeds when there is nothing in it, while the next call, which
    // asks for one particular rule, fails.
    EXPECT_EQ(mgmtapi_delete(0, kList), 0);
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[1]"), -1);
    // The message names the path in the plain list, because the abstract path is translated before
    // the lookup.
    EXPECT_TRUE(has_error(0, "failed to get xml: xpath=/profile/one-to-one-nat-list/one-to-one-nat[1]")) << errors();
}

}  // namespace

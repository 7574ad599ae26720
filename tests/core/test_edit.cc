/*
 * Exercises the configuration editing calls (add, update, delete, move, insert, update-or-add, and
 * their direct, conversion and parsed-tree forms) against a small document held in memory. A
 * fixture test starts session 0 from the same lists, issues edits, then checks three things: the
 * names left in the document, the commands written to the change log, and the messages and codes
 * on the error list. Hooks, validators and object callbacks are put in through override tables,
 * and what they see comes back through globals that a test resets before the call it measures.
 * Tests that loop over cases start the session again or free the error list, because edits and
 * errors otherwise pile up from one case to the next.
 */
#include <cstring>
#include <fstream>

#include "core_fixture.h"
#include "mgmtapi/core/write/config_edit.h"
#include "mgmtapi/core/read/config_read.h"

namespace {

// The policies have five items so that moves in both directions have room, and the two twins share
// one name so that a predicate on the name selects more than one node.
const std::string kLists = config_with(
    "<alias-list><alias><name>a1</name></alias><alias><name>a2</name></alias>"
    "<alias><name>a3</name></alias></alias-list>"
    "<policy-list><policy><name>p1</name></policy><policy><name>p2</name></policy>"
    "<policy><name>p3</name></policy><policy><name>p4</name></policy>"
    "<policy><name>p5</name></policy></policy-list>"
    "<twin-list><twin><name>t</name></twin><twin><name>t</name></twin></twin-list>");

// The names of a list's items, in order.
std::string names(const char *items) {
    // Returns an empty string when nothing is selected, so a comparison with "" covers both a
    // missing list and an emptied one.
    std::string joined;
    xpath_select nodes(config_document(), items);
    for (int i = 0; i < nodes.size(); ++i) {
        // xmlNodeGetContent returns a fresh allocation, so each name is copied into the string
        // before xmlFree releases it.
        xmlChar *name = xmlNodeGetContent(nodes[i]);
        joined += (joined.empty() ? "" : ",") + std::string(reinterpret_cast<char *>(name));
        xmlFree(name);
    }
    return joined;
}

// Builds one item without escaping, so the name must not hold markup characters; quotes and
// slashes are fine.
std::string alias(const std::string &name) { return "<alias><name>" + name + "</name></alias>"; }

// A fatal failure in SetUp keeps the test body from running, so each test may rely on the three
// lists being loaded and on the log holding no command.
class EditTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(start(kLists), 0);
        // A commit answers -2 when there are no commands to commit, which shows that loading the
        // lists logged nothing. Once an edit is logged the answer is 0.
        ASSERT_EQ(mgmtapi_commit(0), -2);
    }
    // Counts the commands in the change log: a successful edit call adds one, however many nodes
    // it touched.
    int log_size() { return xpath_select(change_log_document(), "/partial-update/command").size(); }
};

TEST_F(EditTest, AddPlacesTheElementAtItsPosition) {
    // Positions count from 1 and name the place the new item takes: 2 puts n2 where a2 stood and
    // pushes a2 to 3.
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("n2").c_str(), 2), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,n2,a2,a3");
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("last").c_str(), -1), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,n2,a2,a3,last");
    EXPECT_EQ(log_size(), 2);
}

TEST_F(EditTest, ARefusedAddLeavesTheDocumentAndTheLogAsTheyWere) {
    // One good add first, so the refusal is measured against a log that already has a command in
    // it.
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("ok").c_str(), -1), 0);
    std::string log_before = change_log();
    // The list now holds four items, so 5 is one past the end. A number never means append; only
    // -1 does.
    EXPECT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("x").c_str(), 5), -1);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"Failed to add xml string",
                                                         "Position 5 names no item: /profile/alias-list holds 4, so "
                                                         "give 1 to 4, or MGMTAPI_LAST_POSITION (-1) to append",
                                                         "Failed to add the configuration object."}));
    // The codes run parallel to the texts, and the last one belongs to the outermost message, here
    // the failed add.
    EXPECT_EQ(error_codes(0).back(), 11);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3,ok");
    EXPECT_EQ(change_log(), log_before);

    // Later edits and the commit go on as if the refused add never came.
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[1]", alias("u").c_str()), 0);
    // The earlier good add and this update make two; the refused add left no command behind.
    EXPECT_EQ(log_size(), 2);
    EXPECT_EQ(mgmtapi_commit(0), 0);
}

TEST_F(EditTest, AddRefusals) {
    // Kept in a named string because the table stores only the pointer from c_str(), which must
    // stay valid through the loop.
    const std::string zero = alias("zero");
    // An empty message list means that only the result is checked, since the wording of a parse
    // error comes from the parser.
    struct {
        const char *xpath;
        const char *xml;
        int pos;
        std::vector<std::string> messages;
    } cases[] = {
        {nullptr, "<alias/>", -1, {"Empty xpath", "Invalid argument."}},
        {"/profile/alias-list", nullptr, -1, {"Empty XML input string", "Invalid argument."}},
        {"/profile/nothing", "<x><name>n</name></x>", -1,
         {"Get node is NULL(/profile/nothing)",
          "The configuration has no /profile/nothing: create it first with mgmtapi_update_add(session, "
          "\"/profile/nothing\", \"<nothing/>\"), then add into it"}},
        {"/profile/alias-list", "<alias><name>", -1, {}},  // libxml2's own report comes first
        {"/profile/alias-list", zero.c_str(), 0,
         {"Failed to add xml string",
          "Position 0 names no item: /profile/alias-list holds 3, so give 1 to 3, or MGMTAPI_LAST_POSITION (-1) "
          "to append",
          "Failed to add the configuration object."}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(join(0), 0);  // a fresh change log each time
        // The error list accumulates, so it is emptied before the call to make the comparison
        // cover this case alone.
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_add_direct(0, c.xpath, c.xml, c.pos), -1);
        if (!c.messages.empty()) {
            EXPECT_EQ(error_texts(0), c.messages);
        }
    }
    // Reads what the last case left, the one with position 0, because each pass frees the errors
    // of the pass before.
    EXPECT_EQ(error_texts(0).back(), "Failed to add the configuration object.");
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3");
}

TEST_F(EditTest, MalformedFragmentIsRefusedWithoutTouchingTheDocument) {
    setenv("SKIP_VALIDATION", "1", 1);  // the schema check would refuse it first
    mgmtapi_free_errs(0);
    // The closing tag does not match the open name element, so the parser rejects the text before
    // any node could be linked into the list.
    EXPECT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", "<alias><name>x</alias>", -1), -1);
    EXPECT_TRUE(has_error(0, "Failed to copy xml node"));
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3");
}

TEST_F(EditTest, OverlongXPathIsRefused) {
    // Trailing blanks change the length of an XPath but not what it selects, so length is the only
    // reason for the refusal. This one is 19 + 2048 = 2067 characters long.
    std::string xpath = "/profile/alias-list" + std::string(2048, ' ');
    EXPECT_EQ(mgmtapi_add(0, xpath.c_str(), alias("x").c_str(), -1), -1);
    EXPECT_EQ(error_texts(0).front(), "xpath is invalid");
    // The path itself is 19 characters, so the padding brings the total to exactly 2047, which is
    // still accepted.
    std::string fits = "/profile/alias-list" + std::string(2047 - 19, ' ');
    EXPECT_EQ(xpath_check(0, fits.c_str()), 0);
}

TEST_F(EditTest, AuthGroupKeysAreLengthChecked) {
    // One character past the limit of 128 for an auth group's name.
    std::string long_name(129, 'n');
    std::string group = "/profile/abs-auth-group-list/abs-auth-group[name='" + long_name + "']";
    mgmtapi_free_errs(0);
    EXPECT_EQ(xpath_check(0, group.c_str()), -1);
    EXPECT_EQ(error_texts(0).front(),
              "The element \"name\" has a length of 129, which exceeds the maximum length of 128.");
    EXPECT_EQ(error_codes(0), (std::vector<int>{MGMT_ERR_VALUE, 15}));

    // The same overlong name passes in a policy predicate, because the limit belongs to the auth
    // group lists and not to every key called name.
    std::string policy = "/profile/policy-list/policy[name='" + long_name + "']";
    EXPECT_EQ(xpath_check(0, policy.c_str()), 0);
    // The domain has a smaller limit, which 65 characters exceed. The value stands in double
    // quotes here, so the check must read both kinds of quote.
    std::string domain = "/profile/auth-group-list/auth-group[auth-domain=\"" + std::string(65, 'd') + "\"]";
    EXPECT_EQ(xpath_check(0, domain.c_str()), -1);
    // The key ends in "name", so a search for that text without looking at where the key begins
    // would wrongly apply the limit.
    std::string longer_key = "/profile/auth-group-list/auth-group[my-name='" + long_name + "']";
    EXPECT_EQ(xpath_check(0, longer_key.c_str()), 0) << "my-name is another key";
}

TEST_F(EditTest, UpdateReplacesOnlyTheFirstSelectedNode) {
    // No schema of the test set describes twin-list: the direct form.
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/twin-list/twin[name='t']", "<twin><name>new</name></twin>"), 0);
    EXPECT_EQ(names("/profile/twin-list/twin/name"), "new,t");
    // The log keeps the caller's XPath with its predicate rather than a resolved position, and an
    // update carries no pos attribute.
    xpath_select logged(change_log_document(),
                       "/partial-update/command[@action='update'][not(@pos)]"
                       "[xpath=\"/profile/twin-list/twin[name='t']\"]/data/twin");
    EXPECT_EQ(logged.size(), 1);
}

TEST_F(EditTest, UpdateRefusals) {
    // An empty `first` leaves the message unchecked and tests only the result and the last code.
    struct {
        const char *xpath;
        const char *xml;
        std::string first;
    } cases[] = {
        {nullptr, "<a/>", "Empty XPath"},
        {"/profile/alias-list", nullptr, "Empty XML input string"},
        {"/profile/none", "<a/>", "Get node is NULL(/profile/none)"},
        {"/profile/alias-list/alias[1]", "<a>", ""},
        {"/profile/alias-list/alias[1]/@x", "<a/>", ""},
    };
    setenv("SKIP_VALIDATION", "1", 1);  // the update body's own refusals
    for (const auto &c : cases) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_update_direct(0, c.xpath, c.xml), -1);
        // A missing argument ends with code 15, while an update that was tried and failed ends
        // with 13.
        EXPECT_EQ(error_codes(0).back(), c.xpath && c.xml ? 13 : 15);
        if (!c.first.empty()) {
            EXPECT_EQ(error_texts(0).front(), c.first);
        }
    }
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3");
    EXPECT_NE(change_log_document(), nullptr) << "a failed update keeps the log";
}

TEST_F(EditTest, DeleteOfNothingFailsWithItsReason) {
    mgmtapi_free_errs(0);
    // The single message is the whole error list: a delete that finds nothing adds no outer
    // message of its own, unlike a failed add.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/alias-list/alias[name='zz']"), -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Get node is NULL(/profile/alias-list/alias[name='zz'])"});
}

TEST_F(EditTest, DeleteRemovesEverySelectedNodeOnce) {
    // Ancestors and descendants selected together: each node is freed once.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/policy-list//*"), 0);
    EXPECT_EQ(xpath_count(0, "/profile/policy-list/*"), 0);
    // Both names go, while the two twin elements stay behind empty.
    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/twin-list/twin/name"), 0);
    EXPECT_EQ(xpath_count(0, "/profile/twin-list/twin/*"), 0);
    xpath_select logged(change_log_document(), "/partial-update/command[@action='delete'][not(data)]");
    // Two calls give two commands, although each call removed several nodes, and neither command
    // carries data.
    EXPECT_EQ(logged.size(), 2);
}

// Every form of a delete's XPath selects what the engine would: plain ones
// through the name index (a name held twice, blanks and either quote),
// any other by the engine.
TEST_F(EditTest, DeleteFormsSelectAsTheEngineDoes) {
    // A case gives what must remain in both lists, so a delete that selects too much shows up as
    // clearly as one that selects too little.
    struct {
        const char *xpath;
        const char *aliases;  // the names left
        int twins;            // the twins left
    } cases[] = {
        {"/profile/alias-list/alias[name='a2']", "a1,a3", 2},
        {"/profile/alias-list/alias[ name = \"a3\" ]", "a1,a2", 2},
        {"/profile/alias-list/alias[name='a1']/name", "a2,a3", 2},
        {"/profile/twin-list/twin[name='t']", "a1,a2,a3", 0},
        {"/profile/alias-list/alias[2]", "a1,a3", 2},
        {"/profile/alias-list/alias[name='a1' or name='a3']", "a2", 2},
        {"/profile/alias-list/alias[name='a2' and name!='x']", "a1,a3", 2},
        {"(/profile/alias-list/alias)[3]", "a1,a2", 2},
    };
    for (const auto &c : cases) {
        // Each case removes something, so the lists are loaded afresh; otherwise a later case
        // would start from what an earlier one left.
        ASSERT_EQ(start(kLists), 0);
        ASSERT_EQ(mgmtapi_commit(0), -2);
        ASSERT_EQ(mgmtapi_delete(0, c.xpath), 0) << c.xpath;
        EXPECT_EQ(names("/profile/alias-list/alias/name"), c.aliases) << c.xpath;
        EXPECT_EQ(xpath_count(0, "/profile/twin-list/twin"), c.twins) << c.xpath;
        // XPath 1.0 has no escape inside a string literal, so the literal is wrapped in whichever
        // quote the path does not contain. The case with \"a3\" gets single quotes, the others
        // double.
        const std::string logged = "/partial-update/command[@action='delete'][xpath=" +
                                   std::string(std::strchr(c.xpath, '"') ? "'" : "\"") + c.xpath +
                                   (std::strchr(c.xpath, '"') ? "'" : "\"") + "]";
        // The logged path must equal the caller's text exactly, blanks included, even where the
        // name index did the selecting.
        EXPECT_EQ(xpath_select(change_log_document(), logged.c_str()).size(), 1) << c.xpath;
    }
    // A malformed XPath names nothing, whatever plain steps it begins with.
    ASSERT_EQ(start(kLists), 0);
    ASSERT_EQ(mgmtapi_commit(0), -2);
    // One path ends in a bare slash and the other has a bracket too many. Both begin with steps
    // that would select something, so stopping at the valid part would delete aliases.
    for (const char *malformed : {"/profile/alias-list/", "/profile/alias-list/alias[name='a1']]"})
        EXPECT_EQ(mgmtapi_delete_direct(0, malformed), -1) << malformed;
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3");
}

// Returns 0 if its delete fails, which lets the update succeed and so breaks the test's
// expectation of -1. The -1 therefore proves that the delete worked before the hook refused.
int delete_then_fail(int session, const char *, char **) {
    if (mgmtapi_delete(session, "/profile/alias-list/alias[name='a2']") != 0) return 0;
    return -1;
}

// Removes the very node that the public delete calling this hook is about to remove. The direct
// form skips the hooks, so it does not call itself again.
int delete_target_first(int session, const char *xpath) { return mgmtapi_delete_direct(session, xpath); }

// A delete taken back with the call that issued it leaves the list and its
// name index as they were; a row that removes the target first leaves the
// delete nothing to remove twice.
TEST_F(EditTest, DeletesTakenBackOrForestalledLeaveTheListWhole) {
    const char *a2 = "/profile/alias-list/alias[name='a2']";
    // A hook table ends with a row whose path is null. The last slot of a row runs for updates,
    // the second for adds and the fourth for deletes.
    const section_hook_ops failing[] = {
        {"/profile/twin-list", nullptr, nullptr, nullptr, delete_then_fail},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, failing);
    setenv("SKIP_VALIDATION", "1", 1);  // the twin-list has no schema
    EXPECT_EQ(mgmtapi_update(0, "/profile/twin-list", "<twin-list/>"), -1);
    unsetenv("SKIP_VALIDATION");
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3");
    // Deleting by name goes through the name index, so this succeeds only if the restored a2 is
    // found there again.
    ASSERT_EQ(mgmtapi_delete(0, a2), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a3");
    // A new item under a name just deleted must enter the index as well, or the next delete would
    // find nothing.
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("a2").c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_delete(0, a2), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a3");

    // Starting again discards the edits made so far, so the second half sees all three aliases.
    ASSERT_EQ(start(kLists), 0);
    ASSERT_EQ(mgmtapi_commit(0), -2);
    const section_hook_ops forestalling[] = {
        {"/profile/alias-list", nullptr, nullptr, delete_target_first, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, forestalling);
    mgmtapi_free_errs(0);
    // The hook has already removed a2, so the outer delete selects nothing and fails. That failure
    // also takes back the hook's own delete, which is why a2 is still listed below.
    EXPECT_EQ(mgmtapi_delete(0, a2), -1);
    EXPECT_TRUE(has_error(0, "Get node is NULL(/profile/alias-list/alias[name='a2'])"));
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3");
}

TEST_F(EditTest, MoveTable) {
    // `to` is the place the item has after the move. For 1 to 3, p1 is taken out, leaving
    // p2,p3,p4,p5, and then becomes the third item: p2,p3,p1,p4,p5. A move onto its own place
    // succeeds, but only if that place exists, so 3 to 3 gives 0 and 6 to 6 gives -1.
    struct {
        int from, to, result;
        const char *order;
    } cases[] = {
        {2, 5, 0, "p1,p3,p4,p5,p2"},
        {5, 1, 0, "p5,p1,p2,p3,p4"},
        {1, 3, 0, "p2,p3,p1,p4,p5"},
        {3, 3, 0, "p1,p2,p3,p4,p5"},
        {6, 6, -1, "p1,p2,p3,p4,p5"},
        {2, 6, -1, "p1,p2,p3,p4,p5"},
        {6, 2, -1, "p1,p2,p3,p4,p5"},
        {0, 2, -1, "p1,p2,p3,p4,p5"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(start(kLists), 0);
        EXPECT_EQ(mgmtapi_move(0, "/profile/policy-list", c.from, c.to), c.result) << c.from << "->" << c.to;
        EXPECT_EQ(names("/profile/policy-list/policy/name"), c.order) << c.from << "->" << c.to;
    }
}

TEST_F(EditTest, MoveIsLoggedWithBothPlaces) {
    // Both places are logged as the item path with a position, built from the list's path and the
    // name of its items.
    ASSERT_EQ(mgmtapi_move(0, "/profile/policy-list", 2, 4), 0);
    xpath_select logged(change_log_document(),
                       "/partial-update/command[@action='move'][from-xpath='/profile/policy-list/policy[2]']"
                       "[to-xpath='/profile/policy-list/policy[4]']");
    EXPECT_EQ(logged.size(), 1);
}

TEST_F(EditTest, MoveInAMissingListFails) {
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_move(0, "/profile/no-such-list", 1, 2), -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Nodes is empty"});
    // The error comes from the missing list and not from the numbers: the same kind of call on an
    // existing list succeeds.
    EXPECT_EQ(mgmtapi_move(0, "/profile/policy-list", 1, 1), 0);
}

TEST_F(EditTest, InsertGoesBeforeTheSiblingAndLogsItsPosition) {
    // The new item takes the place of the sibling named by the XPath, so i becomes third and a3
    // moves to fourth.
    ASSERT_EQ(mgmtapi_insert(0, "/profile/alias-list/alias[3]", alias("i").c_str()), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,i,a3");
    // An insert is logged as an add: its position is the one the sibling had, and the XPath loses
    // its predicate.
    xpath_select logged(change_log_document(),
                       "/partial-update/command[@action='add'][@pos='3'][xpath='/profile/alias-list/alias']");
    EXPECT_EQ(logged.size(), 1);
    mgmtapi_free_errs(0);
    // No ninth alias exists, so there is no sibling to insert before; the call does not fall back
    // to appending.
    EXPECT_EQ(mgmtapi_insert(0, "/profile/alias-list/alias[9]", alias("j").c_str()), -1);
    EXPECT_EQ(error_texts(0).back(), "Could not get nodes: /profile/alias-list/alias[9]");
    EXPECT_EQ(mgmtapi_insert(0, nullptr, alias("j").c_str()), -1);
    EXPECT_EQ(error_texts(0).back(), "invliad argument.xpath = (null),xmlstr = (given)") << "never the fragment";
}

TEST_F(EditTest, AddIfAbsent) {
    // The arguments are the parent, the path to look for, and the fragment to add when that path
    // selects nothing. An existing node counts as success and is left alone.
    EXPECT_EQ(config_add_if_absent(0, "/profile", "/profile/alias-list", "<alias-list/>"), 0);
    EXPECT_EQ(xpath_count(0, "/profile/alias-list"), 1);
    EXPECT_EQ(config_add_if_absent(0, "/profile", "/profile/new-list", "<new-list/>"), 0);
    EXPECT_EQ(xpath_count(0, "/profile/new-list"), 1);
    // The parent is not created on the way: if it is missing, the call fails.
    EXPECT_EQ(config_add_if_absent(0, "/profile/none", "/profile/none/x", "<x/>"), -1);
    EXPECT_EQ(config_add_if_absent(0, "/profile", "/profile/bad", "<bad>"), -1);
    EXPECT_EQ(xpath_count(0, "/profile/bad"), 0);
    // The command names the new node's own path, not the parent's, and position -1 marks an
    // append.
    xpath_select logged(change_log_document(),
                       "/partial-update/command[@pos='-1'][xpath='/profile/new-list']/data/new-list");
    EXPECT_EQ(logged.size(), 1);
}

// Runs without the fixture, since the function works on the text alone and needs no loaded
// configuration.
TEST(XpathParent, CutsOutsidePredicatesAndQuotes) {
    // The cut falls at the last slash outside brackets and quotes. In the third case the quoted ]
    // must not close the predicate, or the slash after it would count as a step. A path without a
    // slash has an empty parent.
    struct {
        const char *xpath, *parent;
    } cases[] = {
        {"/profile/alias-list/alias[name='a']", "/profile/alias-list"},
        {"/profile/alias-list/alias[name='a/b']", "/profile/alias-list"},
        {"/profile/x[a=\"]/\"]/y-list/y[n=1]", "/profile/x[a=\"]/\"]/y-list"},
        {"/profile/system-parameters/modem", "/profile/system-parameters"},
        {"profile", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(xpath_parent(c.xpath), c.parent) << c.xpath;
}

// ---- operation kinds, conversion sessions and dispatch ----------------------

std::vector<int> seen_kinds;
// Accepts everything and notes the operation kind in force while it runs, so the order of
// seen_kinds is the order in which validations took place.
int record_kind(int session, const char *, const char *, char *, const char *) {
    seen_kinds.push_back(session_get_operation(session));
    return 0;
}

// Ignores the results of its deletes, so the update goes on whether or not they found a target.
int delete_inside_update(int session, const char *, char **) {
    mgmtapi_delete(session, "/profile/alias-list/alias[name='a1']");
    mgmtapi_delete(session, "/profile/auth-group-list/auth-group[name='PPTP-Users']");
    return 0;
}

TEST_F(EditTest, DeleteIssuedByAnUpdateRunsAsKindFiveWithoutValidation) {
    // The group is put in with a direct add, before the recording validator is installed, so this
    // step leaves no entry in seen_kinds.
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile",
                                 "<auth-group-list><auth-group><name>PPTP-Users</name></auth-group>"
                                 "</auth-group-list>",
                                 -1),
              0);
    const feature_validator rows[] = {{"-list", 0, record_kind}, {nullptr, 0, nullptr}};
    // From here on, the validations of a list go to record_kind, which replaces the regular rows
    // for this test.
    validator_table_override(rows);
    const section_hook_ops hooks[] = {
        {"/profile/twin-list", nullptr, nullptr, nullptr, delete_inside_update},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, hooks);
    setenv("SKIP_VALIDATION", "1", 1);  // the twin-list has no schema
    seen_kinds.clear();
    // The update's own validation is skipped; only the two deletes could run.
    ASSERT_EQ(mgmtapi_update(0, "/profile/twin-list", "<twin-list/>"), 0);
    EXPECT_TRUE(seen_kinds.empty());
    unsetenv("SKIP_VALIDATION");

    seen_kinds.clear();
    const section_hook_ops schema_hooks[] = {
        {"/profile/alias-list", nullptr, nullptr, nullptr, delete_inside_update},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // Moves the hook to a list that has a schema, so the update can now be validated and the kinds
    // of outer and nested operations can be told apart.
    dispatch_tables_override(nullptr, schema_hooks);
    ASSERT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[name='a2']", alias("a2").c_str()), 0);
    // The update validates (kind 2: at its list step, then the list row's
    // look at the item once the walk has passed), the nested alias delete
    // does not (kind 5), the PPTP-Users delete does (kind 4).
    EXPECT_EQ(seen_kinds, (std::vector<int>{MGMT_OP_UPDATE, MGMT_OP_UPDATE, MGMT_OP_DELETE}));
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a2,a3");
    EXPECT_EQ(xpath_count(0, "/profile/auth-group-list/auth-group"), 0);
    // Nested operations change the session's kind while they run, so it must be back to none once
    // the outermost call returns.
    EXPECT_EQ(session_get_operation(0), MGMT_OP_NONE) << "the kind is restored";
}

TEST_F(EditTest, ConversionSessionsSkipChecksValidationAndLog) {
    std::string path = ::testing::TempDir() + "conversion.xml";
    // The temporary stream is closed at the end of this statement, so the text is complete on disk
    // before the session opens the file.
    std::ofstream(path) << kLists;
    remember(9);
    ASSERT_EQ(conversion_session_open(9, path.c_str()), 0);
    ASSERT_EQ(mgmtapi_commit(9), -2);
    // 3000 characters, far over what a normal session accepts; a conversion session must take it
    // all the same.
    std::string xpath = "/profile/alias-list" + std::string(3000 - 19, ' ');
    EXPECT_EQ(config_add_internal(9, xpath.c_str(), alias("conv").c_str(), -1), 0);
    EXPECT_EQ(mgmtapi_update_convert(9, "/profile/alias-list/alias[1]", alias("first").c_str()), 0);
    EXPECT_EQ(config_delete_internal(9, "/profile/alias-list/alias[2]"), 0);
    // After the add the list is a1,a2,a3,conv; the update turns a1 into first, and deleting the
    // second item removes a2.
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "first,a3,conv");
    EXPECT_EQ(mgmtapi_commit(9), -2) << "conversion writes no commands";
    // A missing parent is still an error here: conversion skips the checks on the arguments, not
    // the need for a target.
    EXPECT_EQ(config_add_internal(9, "/profile/none", alias("x").c_str(), -1), -1);
    EXPECT_NE(change_log_document(), nullptr) << "a failed conversion add keeps the log";

    std::string saved = ::testing::TempDir() + "converted.xml";
    conversion_request request{};
    // The request holds only a pointer, so `saved` must outlive both the save and the close.
    request.destination_path = saved.c_str();
    EXPECT_EQ(conversion_session_save(9, &request), 0);
    EXPECT_EQ(conversion_session_close(9, &request), 0);
    // Reading the file back shows that the edits reached the destination and not just the document
    // in memory.
    std::ifstream in(saved);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<name>conv</name>"), std::string::npos);
    std::remove(path.c_str());
    std::remove(saved.c_str());
    EXPECT_EQ(conversion_session_open(9, "/nonexistent.xml"), -1);
}

// Counts of hook runs, shared by the two counting hooks and reset by the test that reads them.
int hook_adds = 0, hook_updates = 0;
int counting_add(int, char **) {
    ++hook_adds;
    return 0;
}
int counting_update(int, const char *, char **) {
    ++hook_updates;
    return 0;
}

TEST_F(EditTest, UpdateOrAddOfAMissingModemAddsThenUpdates) {
    const section_hook_ops hooks[] = {
        {"/profile/system-parameters/modem", counting_add, nullptr, nullptr, counting_update},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, hooks);
    setenv("SKIP_VALIDATION", "1", 1);
    hook_adds = hook_updates = 0;
    // The modem does not exist yet, so the call first adds it under its parent and then updates
    // it, which makes each hook run once.
    ASSERT_EQ(mgmtapi_update_add(0, "/profile/system-parameters/modem", "<modem><on>1</on></modem>"), 0);
    // The add at the parent writes a modem, which reaches the modem hook;
    // the update that follows reaches it too.
    EXPECT_EQ(hook_adds, 1);
    EXPECT_EQ(hook_updates, 1);
    EXPECT_EQ(xpath_count(0, "/profile/system-parameters/modem/on"), 1);

    // Now the node exists, so the add step is left out and only the update hook runs again.
    ASSERT_EQ(mgmtapi_update_add(0, "/profile/system-parameters/modem", "<modem><on>0</on></modem>"), 0);
    EXPECT_EQ(hook_adds, 1) << "an existing node is updated";
    EXPECT_EQ(hook_updates, 2);
    EXPECT_EQ(mgmtapi_update_add(0, nullptr, "<a/>"), -1);
}

TEST_F(EditTest, UpdateOrAddFindsTheParentOutsideQuotes) {
    setenv("SKIP_VALIDATION", "1", 1);
    // The parent must come out as /profile/alias-list. Cutting at the slash inside the quoted name
    // would leave half a predicate.
    ASSERT_EQ(mgmtapi_update_add(0, "/profile/alias-list/alias[name='x/y']", alias("x/y").c_str()), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3,x/y");
}

// Swaps the fragment in place: it frees the text it was given and leaves another heap copy in the
// same pointer, so what the pointer holds can still be released with free().
int replacing_add(int, char **xml) {
    free(*xml);
    *xml = text_dup("<alias><name>replaced</name></alias>");
    return 0;
}
// Any result other than 0 cancels the add. 7 is distinct from the usual -1, so the test can see
// that the hook's own value reaches the caller.
int refusing_add(int, char **) { return 7; }

TEST_F(EditTest, HooksMayReplaceTheFragmentOrCancel) {
    const section_hook_ops hooks[] = {
        {"/profile/alias-list", replacing_add, nullptr, nullptr, nullptr},
        {"/profile/policy-list", refusing_add, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, hooks);
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias("given").c_str(), -1), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,a2,a3,replaced");
    // The log must hold what was stored rather than what the caller passed, or replaying it would
    // give a different document.
    xpath_select logged(change_log_document(), "/partial-update/command/data/alias[name='replaced']");
    EXPECT_EQ(logged.size(), 1);

    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_add(0, "/profile/policy-list", "<policy><name>p</name></policy>", -1), 7);
    EXPECT_EQ(error_codes(0).back(), 11);
    EXPECT_EQ(xpath_count(0, "/profile/policy-list/policy"), 5);

    ASSERT_EQ(join(0), 0);
    // If the hook ran here, the alias would be called replaced and the count by name would be 0.
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", alias("direct").c_str(), -1), 0);
    EXPECT_EQ(xpath_count(0, "/profile/alias-list/alias[name='direct']"), 1) << "direct adds skip hooks";
}

}  // namespace

namespace {

// A handler of its own: several nested writes, one of them through a second
// hook, and a failure after the write numbered `fail_after`.
int fail_after = 0;
// Counts the nested writes of both hooks together, so fail_after can point at a write on either
// level.
int nested_writes = 0;

// The count is raised before the comparison and so is at least 1, which means that a fail_after of
// 0 never stops anything.
bool stop_here() { return ++nested_writes == fail_after; }

// Makes two writes, the sixth and seventh of the whole run when called from outer_hook. They are
// direct, so they do not come back to the hook on twin-list.
int inner_hook(int session, const char *, char **) {
    if (mgmtapi_add_direct(session, "/profile/twin-list", "<twin><name>inner</name></twin>", 1) != 0) return -1;
    if (stop_here()) return -1;
    if (mgmtapi_delete_direct(session, "/profile/twin-list/twin[name='t']") != 0) return -1;
    return stop_here() ? -1 : 0;
}

// Makes five writes itself, has inner_hook make two through the update of twin-list, and counts
// that update as the eighth. Any change to the number of writes must be matched by `writes` in the
// test.
int outer_hook(int session, const char *, char **) {
    if (mgmtapi_add_direct(session, "/profile/alias-list", "<alias><name>n1</name></alias>", 1) != 0) return -1;
    if (stop_here()) return -1;
    if (mgmtapi_update_direct(session, "/profile/policy-list/policy[1]", "<policy><name>p1u</name></policy>") != 0)
        return -1;
    if (stop_here()) return -1;
    if (mgmtapi_delete_direct(session, "/profile/policy-list/policy[name='p3']") != 0) return -1;
    if (stop_here()) return -1;
    if (mgmtapi_move(session, "/profile/policy-list", 1, 3) != 0) return -1;
    if (stop_here()) return -1;
    if (mgmtapi_insert(session, "/profile/alias-list/alias[2]", "<alias><name>i1</name></alias>") != 0) return -1;
    if (stop_here()) return -1;
    // A public write that meets a hook of its own: one level deeper.
    if (mgmtapi_update(session, "/profile/twin-list", "<twin-list/>") != 0) return -1;
    return stop_here() ? -1 : 0;
}

}  // namespace

TEST_F(EditTest, AFailingHandlerLeavesNothingOfItsNestedWrites) {
    const section_hook_ops hooks[] = {
        {"/profile/twin-list", nullptr, nullptr, nullptr, inner_hook},
        {"/profile/alias-list", nullptr, nullptr, nullptr, outer_hook},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, hooks);
    setenv("SKIP_VALIDATION", "1", 1);  // the twin-list has no schema
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    std::string path = ::testing::TempDir() + "atomic-" + std::to_string(getpid()) + ".xml";
    // Returns the saved configuration as raw bytes, so a comparison also catches differences in
    // layout. The lambda returns a value, and therefore uses EXPECT, as ASSERT needs a void
    // function.
    auto saved = [&] {
        EXPECT_EQ(mgmtapi_save_file(0, path.c_str(), 0), 0);
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Every write of the handler, first to last, is the one after which it fails.
    const int writes = 8;
    for (fail_after = 1; fail_after <= writes; ++fail_after) {
        ASSERT_EQ(start(kLists), 0);
        // An edit made before the failing call, so that taking back the handler's writes must stop
        // at this point and not return to the loaded state.
        ASSERT_EQ(mgmtapi_add(0, "/profile/policy-list", "<policy><name>before</name></policy>", -1), 0);
        std::string document = saved(), log = change_log();
        nested_writes = 0;
        EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[1]", alias("a1").c_str()), -1) << fail_after;
        // Equality shows that the handler stopped exactly at the chosen write and that no later
        // one ran.
        EXPECT_EQ(nested_writes, fail_after);
        EXPECT_EQ(saved(), document) << "failing after write " << fail_after;
        EXPECT_EQ(change_log(), log) << "failing after write " << fail_after;
        // The add of the policy called before is still in the log, so there is something to
        // commit.
        EXPECT_EQ(mgmtapi_commit(0), 0);
    }
    // Without a failure every write stays.
    fail_after = 0;
    // nested_writes goes on from the last pass, which does no harm, since no count equals 0.
    ASSERT_EQ(start(kLists), 0);
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[1]", alias("a1").c_str()), 0);
    // The update itself replaces what the handler left first: n1.
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "a1,i1,a1,a2,a3");
    // p1 becomes p1u, p3 goes, leaving p1u,p2,p4,p5, and moving the first to third gives
    // p2,p4,p1u,p5.
    EXPECT_EQ(names("/profile/policy-list/policy/name"), "p2,p4,p1u,p5");
    // The update of twin-list itself comes after inner_hook and writes an empty element, so the
    // inner twin goes too.
    EXPECT_EQ(names("/profile/twin-list/twin/name"), "");
    std::remove(path.c_str());
}

// ---- positions of a list kept in order through many edits

#include <random>

namespace {

// Positional adds, moves and deletes of one list, with reads by position in
// between (which keep the list's order indexed), past the count of edits at
// which the order is rebuilt instead of followed: every item's position and
// the n-th item agree with a model.
TEST_F(EditTest, PositionsFollowPositionalEditsAndBulkMoves) {
    // The expected order of the list, changed in step with each edit; index i here is position i +
    // 1 in the document.
    std::vector<std::string> model = {"a1", "a2", "a3"};
    // A fixed seed gives the same sequence of edits in each run, so a failing step can be
    // reproduced.
    std::mt19937 random(11);
    int made = 0;
    // Compares both directions: the position found for each name, and the names in document order.
    // An ASSERT in here leaves only the lambda, so the caller has to test for a fatal failure
    // itself.
    auto check = [&](int step) {
        for (size_t i = 0; i < model.size(); ++i) {
            std::string by_name = "/profile/alias-list/alias[name='" + model[i] + "']";
            // The last item is reported as MGMTAPI_LAST_POSITION instead of its number. With three
            // items the answers are 1, 2 and -1.
            int expected = i + 1 == model.size() ? MGMTAPI_LAST_POSITION : static_cast<int>(i) + 1;
            ASSERT_EQ(mgmtapi_get_position(0, by_name.c_str()), expected) << step << " " << model[i];
        }
        ASSERT_EQ(names("/profile/alias-list/alias/name"), [&] {
            std::string joined;
            for (const std::string &n : model) joined += (joined.empty() ? "" : ",") + n;
            return joined;
        }()) << step;
    };
    for (int step = 0; step < 300; ++step) {
        int size = static_cast<int>(model.size());
        unsigned what = random() % 4;
        // Half of the draws add, and a list shorter than three always gets an add. The list thus
        // never falls below two items, and the remainders taken by its size never divide by zero.
        if (what < 2 || size < 3) {
            // Falls in 1 to size, so the add puts its item before an existing one and never
            // appends.
            int pos = static_cast<int>(random() % static_cast<unsigned>(size)) + 1;
            // The counter never repeats, so each name is unique and a lookup by name finds one
            // item.
            std::string name = "n" + std::to_string(made++);
            ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias(name).c_str(), pos), 0) << step;
            model.insert(model.begin() + pos - 1, name);
        } else if (what == 2) {
            int from = static_cast<int>(random() % static_cast<unsigned>(size)) + 1;
            int to = static_cast<int>(random() % static_cast<unsigned>(size)) + 1;
            ASSERT_EQ(mgmtapi_move(0, "/profile/alias-list", from, to), 0) << step;
            std::string moving = model[static_cast<size_t>(from - 1)];
            model.erase(model.begin() + from - 1);
            // The target is applied after the item was taken out, just as the document's move
            // does. `to` is at most the old size, so the insertion point is at most end().
            model.insert(model.begin() + to - 1, moving);
        } else {
            size_t at = random() % model.size();
            std::string xpath = "/profile/alias-list/alias[name='" + model[at] + "']";
            ASSERT_EQ(mgmtapi_delete(0, xpath.c_str()), 0) << step;
            model.erase(model.begin() + static_cast<long>(at));
        }
        // Checks only every tenth step, so several edits follow one another between two reads of
        // the positions.
        if (step % 10 == 0) check(step);
        // Covers the assertions inside `check` as well; going on after a mismatch would only
        // report the same error again and again.
        if (HasFatalFailure()) return;
    }
    // The last check in the loop is at step 290, so this one covers the nine steps after it.
    check(300);
}

}  // namespace

// ---- the fragment an edit parsed, as its callbacks see it

#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// A plain validated add, update or insert parses its text once: the schema,
// the built-in guard and the document take the same tree.
TEST_F(EditTest, AValidatedEditParsesItsFragmentOnce) {
    struct {
        const char *what;
        std::function<int()> edit;
    } cases[] = {
        {"add", [] { return mgmtapi_add(0, "/profile/alias-list", alias("n").c_str(), -1); }},
        {"update", [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='a1']", alias("a1").c_str()); }},
        {"insert", [] { return mgmtapi_insert(0, "/profile/alias-list/alias[1]", alias("i").c_str()); }},
    };
    for (const auto &c : cases) {
        // The counter runs on for the whole library, so it is set to zero right before the edit it
        // measures.
        library().text_parses = 0;
        EXPECT_EQ(c.edit(), 0) << c.what;
        EXPECT_EQ(library().text_parses, 1u) << c.what;
    }
}

// Findings of alias_add_row, kept in a global because the callback can return only an int. The
// test asserts on them after the add.
struct seen_by_callback {
    std::string root, name;
    bool same_record = false, other_text_refused = false;
    unsigned long parses = 0;
} seen;

// Alias adds go to `row` until the dispatch tables are set again.
void route_alias_adds(int (*row)(int, const char *)) {
    // Static, so that the rows are still valid when an add reaches them after this function has
    // returned. A later call fills the same two rows again.
    static abs_object_ops rows[2];
    rows[0] = {"/profile/alias-list", row, nullptr, nullptr, nullptr, nullptr};
    rows[1] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    dispatch_tables_override(rows, nullptr);
}

int alias_add_row(int, const char *xml) {
    seen = {};
    if (xmlNodePtr root = kit::request_fragment(xml)) seen.root = reinterpret_cast<const char *>(root->name);
    const Alias_Type *record = kit::request_record<Alias_Type>(KIT_BINDING(alias), "alias", xml);
    if (record != nullptr && record->name.text != nullptr) seen.name = record->name.text;
    // The same pointer on the second request shows that the record was decoded once and kept.
    seen.same_record = record != nullptr && kit::request_record<Alias_Type>(KIT_BINDING(alias), "alias", xml) == record;
    // Holds the same characters at another address. The request must refuse it, because it
    // recognises its fragment by the pointer and not by the content.
    const std::string equal_text = xml;
    seen.other_text_refused = kit::request_fragment(equal_text.c_str()) == nullptr &&
                              kit::request_record<Alias_Type>(KIT_BINDING(alias), "alias", equal_text.c_str()) == nullptr;
    // Read after all the lookups, so the value includes any parse they might have caused. The
    // add's own parse accounts for the expected 1.
    seen.parses = library().text_parses;
    return 0;
}

// An object callback takes the parsed fragment and its record decoded once
// from the request, for the text it received only; outside a callback there
// is none.
TEST_F(EditTest, CallbacksTakeTheParsedFragmentAndItsRecord) {
    route_alias_adds(alias_add_row);
    library().text_parses = 0;
    const std::string whole = "<alias><name>it's</name><alias-member-list/></alias>";
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", whole.c_str(), -1), 0);
    EXPECT_EQ(seen.root, "alias");
    EXPECT_EQ(seen.name, "it's");
    EXPECT_TRUE(seen.same_record);
    EXPECT_TRUE(seen.other_text_refused);
    EXPECT_EQ(seen.parses, 1u) << "neither the node nor the record parsed the text again";
    const std::string text = alias("x");
    EXPECT_EQ(kit::request_fragment(text.c_str()), nullptr);
}

// Findings of alias_take_row, asserted on by the test once the add has returned.
struct taken_by_callback {
    bool taken_is_decoded = false, taken_once = false, decoded_anew = false, other_text_kept = false;
} taken;

// Tells the owners apart by address: `own` takes the record that the request decoded, `again`
// comes too late, and a further lookup must give a separate record.
int alias_take_row(int, const char *xml) {
    taken = {};
    const Alias_Type *decoded = kit::request_record<Alias_Type>(KIT_BINDING(alias), "alias", xml);
    kit::record<Alias_Type> own(KIT_BINDING(alias), "alias"), again(KIT_BINDING(alias), "alias");
    const std::string equal_text = xml;
    // Comes before the real take, so it also shows that a refused attempt leaves `own` able to
    // take the record afterwards.
    taken.other_text_kept = !own.take_request_record(equal_text.c_str());
    taken.taken_is_decoded = decoded != nullptr && own.take_request_record(xml) && own.get() == decoded;
    taken.taken_once = !again.take_request_record(xml);
    // The request holds it no more: a later reader decodes its own.
    const Alias_Type *later = kit::request_record<Alias_Type>(KIT_BINDING(alias), "alias", xml);
    // `own` still holds the first record, so its address cannot have been reused, and a different
    // pointer proves a new decoding. The equal names show that both came from the same fragment.
    taken.decoded_anew = later != nullptr && later != own.get() && later->name.text != nullptr &&
                         own->name.text != nullptr && std::string(later->name.text) == own->name.text;
    return 0;
}

// A callback takes the record decoded from its request's fragment as its
// own, once; the request then decodes another for whoever asks next.
TEST_F(EditTest, ACallbackTakesTheRequestsRecordOnce) {
    route_alias_adds(alias_take_row);
    const std::string whole = "<alias><name>t</name><alias-member-list/></alias>";
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", whole.c_str(), -1), 0);
    EXPECT_TRUE(taken.other_text_kept) << "an equal text is not the request's fragment";
    EXPECT_TRUE(taken.taken_is_decoded);
    EXPECT_TRUE(taken.taken_once);
    EXPECT_TRUE(taken.decoded_anew);
}

}  // namespace

namespace {

// The stored configuration, the change log, the answer and the reasons an
// add leaves: what the tree form must leave exactly as the text form does.
struct add_outcome {
    // One is filled for the text form and one for the tree form of the same case, and the two are
    // compared field by field.
    int result;
    std::vector<std::string> messages;
    std::string stored, log;
};

}  // namespace

TEST_F(EditTest, TheTreeFormOfAnAddLeavesWhatItsTextLeaves) {
    // One hook swaps the text and the other cancels. Both take text, so the hooked cases hold the
    // tree form to the same result when a hook steps in.
    const section_hook_ops hooks[] = {
        {"/profile/twin-list", replacing_add, nullptr, nullptr, nullptr},
        {"/profile/policy-list", refusing_add, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    // An insert (a public add before the item its XPath selects) as well.
    struct {
        const char *xpath;
        const char *xml;
        int pos;
        edit_mode mode;
        bool hooked;
        // Rows that leave this out are adds. An insert takes neither position nor mode, so those
        // two fields of its rows are not used.
        bool insert = false;
    } cases[] = {
        {"/profile/alias-list", "<alias><name>n&amp;2</name><description>d</description></alias>", 2, EDIT_PUBLIC,
         false},
        {"/profile/alias-list", "<alias><name>last</name></alias>", -1, EDIT_DIRECT, false},
        {"/profile/alias-list", "<alias><name>x</name></alias>", 5, EDIT_PUBLIC, false},
        {"/profile/alias-list", "<alias><name>x</name><nonsense/></alias>", -1, EDIT_PUBLIC, false},
        {"/profile/nothing", "<x><name>n</name></x>", -1, EDIT_PUBLIC, false},
        {"/profile/alias-list", "<twin><name>misplaced</name></twin>", -1, EDIT_PUBLIC, false},
        {"/profile/twin-list", "<twin><name>given</name></twin>", -1, EDIT_PUBLIC, true},
        {"/profile/policy-list", "<policy><name>p</name></policy>", 1, EDIT_PUBLIC, true},
        {"/profile/alias-list/alias[name='a2']", "<alias><name>n&amp;2</name><description>d</description></alias>",
         0, EDIT_PUBLIC, false, true},
        {"/profile/alias-list/alias[name='none']", "<alias><name>x</name></alias>", 0, EDIT_PUBLIC, false, true},
        {"/profile/alias-list/alias[1]", "<alias><name>x</name><nonsense/></alias>", 0, EDIT_PUBLIC, false, true},
        {"/profile/alias-list/alias[1]", "<twin><name>misplaced</name></twin>", 0, EDIT_PUBLIC, false, true},
        {"/profile/alias-list/alias[name='a1']", "<alias><name>a1</name></alias>", 0, EDIT_PUBLIC, false, true},
        {"/profile/twin-list/twin[1]", "<twin><name>given</name></twin>", 0, EDIT_PUBLIC, true, true},
        {"/profile/policy-list/policy[name='p2']", "<policy><name>p</name></policy>", 0, EDIT_PUBLIC, true, true},
    };
    // Among the cases, the name n&amp;2 is held as n&2 in a parsed tree, so equal documents and
    // logs also show that both forms escape it alike.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.xpath) + " " + c.xml);
        add_outcome outcomes[2];
        for (int tree = 0; tree < 2; ++tree) {
            // Closing and starting again gives both forms the same document and an empty log;
            // otherwise the second would build on the first.
            mgmtapi_close(0);
            ASSERT_EQ(start(kLists), 0);
            dispatch_tables_override(nullptr, c.hooked ? hooks : nullptr);
            const std::string before = get("/profile");
            mgmtapi_free_errs(0);
            int result;
            if (tree) {
                // The parsed document is owned here and then moved into the call, so it must not
                // be used after that.
                unique_doc parsed = xml_parse_text(c.xml, std::strlen(c.xml), 0, nullptr);
                ASSERT_TRUE(parsed);
                result = c.insert ? config_insert_node(0, c.xpath, std::move(parsed))
                                  : config_add_node(0, c.xpath, std::move(parsed), c.pos, c.mode);
            } else {
                result = c.insert ? config_insert(0, c.xpath, c.xml) : config_add(0, c.xpath, c.xml, c.pos, c.mode);
            }
            // Braced initialisers are evaluated from left to right, so the messages are copied
            // before the reads of the document and the log.
            outcomes[tree] = {result, error_texts(0), get("/profile"), change_log()};
            if (result != 0) {
                EXPECT_EQ(outcomes[tree].stored, before) << "a refused add leaves the document";
            }
        }
        EXPECT_EQ(outcomes[1].result, outcomes[0].result);
        EXPECT_EQ(outcomes[1].messages, outcomes[0].messages);
        EXPECT_EQ(outcomes[1].stored, outcomes[0].stored);
        EXPECT_EQ(outcomes[1].log, outcomes[0].log);
    }
    // The kit's form is the core's.
    mgmtapi_close(0);
    ASSERT_EQ(start(kLists), 0);
    ASSERT_EQ(kit::add_node(0, "/profile/alias-list", kit::parse("<alias><name>kit</name></alias>"), 1), 0);
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "kit,a1,a2,a3");
    EXPECT_EQ(log_size(), 1);
    mgmtapi_free_errs(0);
    // A null tree is refused with -1 and a message, just as a null text is.
    EXPECT_EQ(kit::add_node(0, "/profile/alias-list", nullptr), -1);
    mgmtapi_free_errs(0);
    EXPECT_EQ(config_add_node(0, "/profile/alias-list", nullptr, -1, EDIT_PUBLIC), -1);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"Empty XML input string", "Invalid argument."}));
    mgmtapi_free_errs(0);
    EXPECT_EQ(kit::insert_node(0, "/profile/alias-list/alias[1]", nullptr), -1);
    // Still the order from the one good add, so none of the three refused calls changed the list.
    EXPECT_EQ(names("/profile/alias-list/alias/name"), "kit,a1,a2,a3");
}

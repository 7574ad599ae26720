/*
 * Exercises the read side of the C interface against a small configuration on session 0: wrapped,
 * plain and direct reads, sibling positions, counts, existence checks and the defaults file. Most
 * failures show up in two places, the return value and the error list of the session. Errors pile
 * up there, so a test that counts or lists them calls mgmtapi_free_errs first. Quoting literals
 * for XPath is tested both as plain text and through real look-ups. The last test needs no session
 * and holds the document order index against an ordinary vector.
 */
#include <cstdio>
#include <chrono>
#include <fstream>
#include <thread>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"

namespace {

// Five policies give a first, a middle and a last sibling, and the single alias has no siblings at
// all; the position test needs each case. The nat "out" is what the abstract SNAT path must
// resolve to.
const std::string kPolicies = config_with(
    "<policy-list><policy><name>p1</name></policy><policy><name>p2</name></policy>"
    "<policy><name>p3</name></policy><policy><name>p4</name></policy>"
    "<policy><name>p5</name></policy></policy-list>"
    "<alias-list><alias><name>only</name></alias></alias-list>"
    "<nat-list><nat><name>out</name></nat></nat-list>");

class ReadTest : public CoreTest {
protected:
    // The base set-up has to run before start. A failed ASSERT here makes gtest skip the test
    // body, so no test reads from a session that did not open.
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(start(kPolicies), 0);
    }
};

TEST_F(ReadTest, ResponseWrappers) {
    EXPECT_EQ(take(mgmtapi_get(0, "/profile/policy-list/policy[name='p2']/name")),
              "<response>\n<name>p2</name>\n</response>\n");
    // A path that selects nothing still gets the wrapper, with an empty line in it, whereas the
    // plain read answers null. A null XPath gets no wrapper from either.
    EXPECT_EQ(take(mgmtapi_get(0, "/profile/nothing")), "<response>\n\n</response>\n");
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/nothing")), "<null>");
    EXPECT_EQ(take(mgmtapi_get(0, nullptr)), "<null>");
    EXPECT_TRUE(has_error(0, "xpath is NULL"));
}

TEST_F(ReadTest, ReadOfSeveralNodesConcatenatesTheirDumps) {
    // The dumps follow each other with no separator, so a caller cannot split them at line breaks.
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/policy-list/policy[position()<3]/name")),
              "<name>p1</name><name>p2</name>");
    // Inner lines are indented by their depth in the whole document, not in the answer: alias sits
    // two levels below the root and gets four spaces, while the opening tag gets none.
    EXPECT_EQ(take(_mgmtapi_get_direct(0, "/profile/alias-list")),
              "<alias-list>\n    <alias>\n      <name>only</name>\n    </alias>\n  </alias-list>");
}

TEST_F(ReadTest, InvalidXPathReadsNothing) {
    mgmtapi_free_errs(0);
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/[")), "<null>");
    EXPECT_EQ(take(_mgmtapi_get_direct(0, nullptr)), "<null>");
    EXPECT_TRUE(has_error(0, "xpath is NULL"));
}

// One bad XPath is one entry, however many look-ups the read makes of it;
// an expression that answers a value says that a read answers nodes.
TEST_F(ReadTest, AnXPathThatSelectsNoNodesSaysWhy) {
    const struct {
        const char *xpath, *reason;
    } cases[] = {
        {"/profile/[", "XPath error: Invalid expression"},
        {"count(/profile/policy-list/policy)", "a read answers the nodes an XPath selects"},
        {"/profile/policy-list/policy[1]/name = 'p1'", "a read answers the nodes an XPath selects"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xpath);
        // The three reads share one signature, so each XPath runs through all of them as a
        // function pointer.
        for (auto read : {mgmtapi_get, _mgmtapi_get, _mgmtapi_get_direct}) {
            // Emptied before every read, so that found counts the entries of one read alone.
            mgmtapi_free_errs(0);
            take(read(0, c.xpath));
            int found = 0;
            // Each comparison adds 0 or 1. The total must be exactly 1, which catches a missing
            // reason as well as a repeated one.
            for (const std::string &text : error_texts(0)) found += text.find(c.reason) != std::string::npos;
            EXPECT_EQ(found, 1) << testing::PrintToString(error_texts(0));
        }
    }
}

TEST_F(ReadTest, NullXPathOfTheDispatchedReadAddsCatalogueMessage) {
    mgmtapi_free_errs(0);
    EXPECT_EQ(_mgmtapi_get(0, nullptr), nullptr);
    // The vectors are compared in order: the general error comes first and the catalogue message
    // 15 after it.
    EXPECT_EQ(error_codes(0), (std::vector<int>{MGMT_ERR_GENERAL, 15}));
}

// Positions count from 1, but the last sibling answers -1, and so does an only child, which is
// also the last. An XPath that selects several nodes is judged by the first: all five policies
// together answer 1, the place of p1.
TEST_F(ReadTest, PositionsAmongElementSiblings) {
    struct {
        const char *xpath;
        int position;
    } cases[] = {
        {"/profile/policy-list/policy[name='p1']", 1},
        {"/profile/policy-list/policy[name='p3']", 3},
        {"/profile/policy-list/policy[name='p5']", -1},
        {"/profile/alias-list/alias", -1},
        {"/profile/policy-list/policy", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(mgmtapi_get_position(0, c.xpath), c.position) << c.xpath;

    mgmtapi_free_errs(0);
    // The same -1 also means that no node was found. What marks this case is the pair of errors
    // checked below, MGMT_ERR_XPATH and then 13.
    EXPECT_EQ(mgmtapi_get_position(0, "/profile/policy-list/policy[name='zz']"), -1);
    EXPECT_EQ(error_texts(0).front(), "Get node is NULL(/profile/policy-list/policy[name='zz'])");
    EXPECT_EQ(error_codes(0), (std::vector<int>{MGMT_ERR_XPATH, 13}));
}

TEST_F(ReadTest, RememberedPolicyPositions) {
    EXPECT_EQ(_get_policy_position(0, 0), -1);
    session_set_positions(0, 1, 7);
    session_set_positions(0, 3, 9);
    EXPECT_EQ(_get_policy_position(0, 1), 7);
    // Index 3 reads back -1 even after 9 was set for it, and the 7 at index 1 is not disturbed.
    EXPECT_EQ(_get_policy_position(0, 3), -1);
    EXPECT_EQ(_get_policy_position(0, -1), -1);
    // An unknown session answers -1 like an unset position, so the value alone does not tell them
    // apart.
    EXPECT_EQ(_get_policy_position(99, 0), -1);
}

TEST_F(ReadTest, CountsAndExistence) {
    EXPECT_EQ(xpath_count(0, "/profile/policy-list/policy"), 5);
    EXPECT_EQ(xpath_count(0, nullptr), 0);
    // Existence is answered as 0 for found and -1 for not found, so the result must not be used as
    // a truth value.
    EXPECT_EQ(xpath_exists(0, "/profile/policy-list"), 0);
    EXPECT_EQ(xpath_exists(0, "/profile/none"), -1);
}

TEST_F(ReadTest, ExistenceOfAbstractObjectsTestsTheirConcreteForm) {
    // The configuration holds no abs-snat element. The path is turned into that of the nat list,
    // where "out" is found.
    EXPECT_EQ(object_exists(0, "/profile/abs-snat-list/abs-snat[name='out']"), 0);
    EXPECT_EQ(object_exists(0, "/profile/abs-alias-list/abs-alias[name='only']"), 0);
    EXPECT_EQ(object_exists(0, "/profile/abs-alias-list/abs-alias[name='none']"), -1);
    // A path without an abstract step is tested as it stands.
    EXPECT_EQ(object_exists(0, "/profile/policy-list/policy[name='p4']"), 0);
    EXPECT_EQ(object_exists(0, nullptr), -1);

    mgmtapi_free_errs(0);
    // The alias list does exist, yet the callback answers -1, because it accepts abstract paths
    // only and reports any other as wrong.
    EXPECT_EQ(abs_exist_cb(0, "/profile/alias-list"), -1);
    EXPECT_TRUE(has_error(0, "wrong xpath(/profile/alias-list)"));
}

// Shared by the two stubs below, so the test sets it to zero before it counts.
int get_calls = 0;
char *answer_get(int, const char *) {
    ++get_calls;
    return text_dup("<x/>");
}
char *empty_get(int, const char *) {
    ++get_calls;
    return nullptr;
}

TEST_F(ReadTest, ExistenceThroughAGetOnlyRow) {
    // Only the get function is filled in, so existence has to be judged by whether it answers text
    // or null. A row serves the paths below its own, as "/profile/yes-list/y" shows, and the row
    // of nulls ends the table.
    const abs_object_ops rows[] = {
        {"/profile/yes-list", nullptr, answer_get, nullptr, nullptr, nullptr},
        {"/profile/no-list", nullptr, empty_get, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(rows, nullptr);
    get_calls = 0;
    EXPECT_EQ(object_exists(0, "/profile/yes-list/y"), 0);
    EXPECT_EQ(object_exists(0, "/profile/no-list/y"), -1);
    // Two questions, two calls: the object is fetched once for each check.
    EXPECT_EQ(get_calls, 2);
}

TEST_F(ReadTest, DefaultsFileIsReadAfreshOnEveryCall) {
    std::string path = ::testing::TempDir() + "defaults.xml";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(path) << "<profile><ntp><enabled>1</enabled></ntp></profile>";
    platform_set_location(LOCATION_DEFAULTS_FILE, path.c_str());
    // Unlike mgmtapi_get, the wrapper for defaults puts no line break between the content and the
    // closing tag.
    EXPECT_EQ(take(mgmtapi_get_default("/profile/ntp/enabled")),
              "<response>\n<enabled>1</enabled></response>\n");
    std::ofstream(path) << "<profile><ntp><enabled>0</enabled></ntp></profile>";
    EXPECT_EQ(take(_mgmtapi_get_default("/profile/ntp/enabled")), "<enabled>0</enabled>");
    EXPECT_EQ(take(mgmtapi_get_default("/profile/none")), "<response>\n</response>\n");
    EXPECT_EQ(take(_mgmtapi_get_default(nullptr)), "<null>");
    std::remove(path.c_str());
    // Once the file is gone the read answers null and does not fall back on the text read earlier.
    EXPECT_EQ(take(_mgmtapi_get_default("/profile")), "<null>");
}

// A settled defaults file is parsed once for many reads; any rewrite of
// it, of the same size too, is read anew.
TEST_F(ReadTest, ASettledDefaultsFileIsParsedOnceUntilItChanges) {
    std::string path = ::testing::TempDir() + "settled-defaults.xml";
    std::ofstream(path) << "<profile><ntp><enabled>1</enabled></ntp></profile>";
    platform_set_location(LOCATION_DEFAULTS_FILE, path.c_str());
    // The wait makes the file more than a second old before its first read. In the test above the
    // reads follow the write at once, and there every rewrite must be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(take(_mgmtapi_get_default("/profile/ntp/enabled")), "<enabled>1</enabled>");
    // The read before this line did the parsing. From here the counter must stay at zero, also for
    // a path that selects nothing.
    library().text_parses = 0;
    EXPECT_EQ(take(_mgmtapi_get_default("/profile/ntp/enabled")), "<enabled>1</enabled>");
    EXPECT_EQ(take(_mgmtapi_get_default("/profile/none")), "<null>");
    EXPECT_EQ(library().text_parses, 0u);
    // Changing 1 to 0 keeps the length, so the file size alone could not reveal the rewrite.
    std::ofstream(path) << "<profile><ntp><enabled>0</enabled></ntp></profile>";
    EXPECT_EQ(take(_mgmtapi_get_default("/profile/ntp/enabled")), "<enabled>0</enabled>");
    std::remove(path.c_str());
}

// Only the quote character asked for forces a concat: it's stays whole between double quotes but
// is split between single ones. Each such character becomes a piece of its own in the other kind
// of quotes, and empty pieces are kept, so two apostrophes give five pieces.
TEST(XpathQuoteLiteral, QuotesEveryText) {
    struct {
        const char *text;
        char quote;
        const char *literal;
    } cases[] = {
        {"plain", '\'', "'plain'"},
        {"", '\'', "''"},
        {"it's", '\'', "concat('it',\"'\",'s')"},
        {"it's", '"', "\"it's\""},
        {"a\"b", '"', "concat(\"a\",'\"',\"b\")"},
        {"''", '\'', "concat('',\"'\",'',\"'\",'')"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take(xpath_quote_literal(c.text, c.quote)), c.literal) << c.text;
    EXPECT_EQ(xpath_quote_literal(nullptr, '\''), nullptr);
    // Only the two quote characters of XPath are accepted; any other one answers null, like a null
    // text.
    EXPECT_EQ(xpath_quote_literal("x", '`'), nullptr);
}

TEST(XpathQuoteLiteral, LongTextsFullOfQuotesAreSizedExactly) {
    std::string text(5000, '\'');
    std::string literal = take(xpath_quote_literal(text.c_str(), '\''));
    // With n apostrophes there are n + 1 empty pieces of 2 characters, n quoted ones of 3 and 2n
    // commas, which makes 7n + 2. Adding "concat(" and the closing bracket gives 35010 for n =
    // 5000.
    EXPECT_EQ(literal.size(), std::string("concat(").size() + 2 + 1 + 7 * text.size());
}

TEST_F(ReadTest, QuotedLiteralsSelectWhatTheyName) {
    // The name holds both kinds of quotes, so no single literal can express it and the look-up
    // works only through concat.
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", "<alias><name>it's \"x\"</name></alias>", -1), 0);
    std::string literal;
    ASSERT_TRUE(xpath_literal("it's \"x\"", literal));
    std::string xpath = "/profile/alias-list/alias[name=" + literal + "]";
    EXPECT_EQ(xpath_count(0, xpath.c_str()), 1);
    // The length is passed because the constructor would otherwise stop at the zero byte. A text
    // with such a byte is refused.
    EXPECT_FALSE(xpath_literal(std::string("a\0b", 3), literal));
}

// The sections a path goes through are found from the root's own index:
// they follow sections that come and go, and one of another namespace is
// not the section named.
TEST_F(ReadTest, SectionsAreFoundAsTheyComeAndGo) {
    setenv("SKIP_VALIDATION", "1", 1);  // a second list of a section, as an unvalidated caller writes it
    const struct {
        const char *write;  // a section added at the root, or the XPath of one deleted
        bool add;
        const char *names;  // then read below every alias-list
    } steps[] = {
        {nullptr, false, "<name>only</name>"},
        {"<alias-list><alias><name>second</name></alias></alias-list>", true, "<name>only</name><name>second</name>"},
        {"<x:alias-list xmlns:x='urn:x'><alias><name>x</name></alias></x:alias-list>", true,
         "<name>only</name><name>second</name>"},
        {"/profile/alias-list[1]", false, "<name>second</name>"},
        {"/profile/alias-list", false, "<null>"},
    };
    // The steps build on one another, so their order matters: deleting alias-list[1] removes the
    // loaded section and leaves the second, and the last step removes that too. The section in the
    // namespace urn:x is still there at the end, and the read answers null all the same.
    for (const auto &step : steps) {
        if (step.write != nullptr) {
            const int written =
                step.add ? mgmtapi_add_direct(0, "/profile", step.write, -1) : mgmtapi_delete_direct(0, step.write);
            ASSERT_EQ(written, 0) << step.write;
        }
        EXPECT_EQ(take(_mgmtapi_get_direct(0, "/profile/alias-list/alias/name")), step.names)
            << (step.write ? step.write : "as loaded");
    }
    // The variable belongs to the whole process, so left set it would reach the tests that run
    // afterwards.
    unsetenv("SKIP_VALIDATION");
}

}  // namespace

namespace {

// Runs without the fixture, so it sets the schema location, opens session 0 and closes it itself.
// Both names contain text that looks like an abstract step.
TEST(AbstractExistence, OnlyStepsAreRewrittenNeverValues) {
    setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    ASSERT_EQ(mgmtapi_init(0, config_with("<alias-list><alias><name>a/abs-b</name></alias></alias-list>"
                                          "<nat-list><nat><name>x/abs-snat</name></nat></nat-list>").c_str(),
                           kCatalogueDir.c_str()),
              0);
    // If the value were rewritten along with the steps, the look-up would be for "a/b" and miss
    // this alias.
    EXPECT_EQ(abs_exist_cb(0, "/profile/abs-alias-list/abs-alias[name='a/abs-b']"), 0);
    EXPECT_EQ(abs_exist_cb(0, "/profile/abs-alias-list/abs-alias[name='a/b']"), -1) << "the value is not rewritten";
    // The same rule has to hold for a value in double quotes.
    EXPECT_EQ(abs_snat_exist_cb(0, "/profile/abs-snat-list/abs-snat[name=\"x/abs-snat\"]"), 0);
    // The text "/abs-" inside a value does not make a path abstract, so this one is refused.
    EXPECT_EQ(abs_exist_cb(0, "/profile/alias-list/alias[name='/abs-']"), -1);
    mgmtapi_close(0);
}

}  // namespace

// ---- document order of an indexed list

#include <random>

#include "mgmtapi/core/read/document_order.h"

namespace {

// Random inserts and erases against a vector: position, n-th item and the
// materialised run agree after every step.
TEST(DocumentOrder, FollowsAVectorThroughRandomEdits) {
    std::vector<xmlNode> pool(2400);  // an erased item never comes back
    std::vector<xmlNodePtr> model;
    document_order order;
    std::vector<xmlNodePtr> first(200);
    // The order keeps pointers into pool, which stays valid because pool has its full size from
    // the start and never grows.
    for (size_t i = 0; i < first.size(); ++i) first[i] = &pool[i];
    order.assign(first);
    model = first;
    size_t next = first.size();
    // The fixed seed repeats the same edits on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        // About two steps in three insert, so the list grows while unused nodes remain. An empty
        // model always inserts, as there is nothing to erase.
        bool insert = next < pool.size() && (model.empty() || random() % 3 != 0);
        if (insert) {
            // The + 1 allows the place behind the last item, so appending is covered too.
            size_t at = random() % (model.size() + 1);
            order.insert(at, &pool[next]);
            model.insert(model.begin() + static_cast<long>(at), &pool[next]);
            ++next;
        } else if (!model.empty()) {
            size_t at = random() % model.size();
            // The order erases by item and the model by index. The order must therefore go first,
            // while model[at] still names the item.
            order.erase(model[at]);
            model.erase(model.begin() + static_cast<long>(at));
        }
        ASSERT_EQ(order.size(), model.size());
        if (!model.empty()) {
            size_t probe = random() % model.size();
            ASSERT_EQ(order.rank(model[probe]), probe) << step;
            ASSERT_EQ(order.at(probe), model[probe]) << step;
        }
        // Comparing the whole run costs time in proportion to its length, so it is done on every
        // 97th step, while a single random place is probed on each.
        if (step % 97 == 0) {
            ASSERT_EQ(order.items(), model) << step;
        }
    }
    EXPECT_EQ(order.items(), model);
    // An item that is not in the list ranks as npos, and a place just past the end answers null.
    EXPECT_EQ(order.rank(nullptr), document_order::npos);
    EXPECT_EQ(order.at(model.size()), nullptr);
}

}  // namespace

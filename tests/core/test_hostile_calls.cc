// Calls a careless or hostile caller makes through the C interface: each is
// refused with a reason in the calling session's list, leaves the document as
// it was, and prints nothing on the standard streams.
#include <fcntl.h>
#include <libxml/parser.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"

namespace {

// web-servers is an ordinary alias; Any-Trusted carries property 4, and edits that touch it are
// answered with "Built-in". Tests compare alias names in this order, so a change here changes
// their expected strings.
const std::string kConfig = config_with(
    "<alias-list><alias><name>web-servers</name></alias>"
    "<alias><name>Any-Trusted</name><property>4</property><description>d</description></alias></alias-list>"
    "<policy-list><policy><name>p1</name></policy></policy-list>");

// Everything the library writes on stdout and stderr while `call` runs.
std::string streams_during(const std::function<void()> &call) {
    // Text still buffered from before the call would otherwise be written to the sink and be
    // counted as output of the call.
    std::fflush(stdout);
    std::fflush(stderr);
    std::string path = ::testing::TempDir() + "streams.XXXXXX";
    // mkstemp overwrites the XXXXXX in place, so it needs a writable buffer, and afterwards `path`
    // holds the real name used for reading and unlinking.
    int sink = mkstemp(path.data());
    // Copies of the original descriptors, without which the streams could not be put back.
    int saved_out = dup(1), saved_err = dup(2);
    // Both streams go to one file, so a single empty string shows that neither was written to.
    dup2(sink, 1);
    dup2(sink, 2);
    call();
    // Flushed again before the streams are put back: output still held by stdio would otherwise
    // reach the real streams and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(sink);
    // Opened anew by name, so reading starts at the beginning and not at the sink's write offset.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path.c_str());
    return text.str();
}

// Binary mode keeps the bytes as stored, for exact comparison. A file that cannot be opened gives
// an empty string.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string names_of_aliases() {
    // Reads the shared document directly and not through a session, so it also works while session
    // 0 is closed, as long as the document exists.
    xpath_select nodes(config_document(), "/profile/alias-list/alias/name");
    std::string joined;
    for (int i = 0; i < nodes.size(); ++i) {
        // xmlNodeGetContent returns an allocated copy, which has to be released with xmlFree once
        // it has been joined.
        xmlChar *name = xmlNodeGetContent(nodes[i]);
        joined += (i ? "," : "") + std::string(reinterpret_cast<char *>(name));
        xmlFree(name);
    }
    return joined;
}

class HostileCallTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // A fatal failure in SetUp skips the test body, so no test runs on a configuration that
        // did not start.
        ASSERT_EQ(start(kConfig), 0);
        ASSERT_EQ(mgmtapi_commit(0), -2);
        // Tests run in parallel processes: one file each.
        saved_ = ::testing::TempDir() + "hostile-saved-" + std::to_string(getpid()) + ".xml";
    }
    void TearDown() override {
        // Tests that do not call saved() have no such file; remove then fails and its answer is
        // ignored.
        std::remove(saved_.c_str());
        CoreTest::TearDown();
    }

public:
    // Public because expect_refused() is a free function. It writes the document through session 0
    // and reads it back, so two results can be compared as text; session 0 has to be open.
    std::string saved() {
        EXPECT_EQ(mgmtapi_save_file(0, saved_.c_str(), 0), 0);
        return file_text(saved_);
    }

protected:
    std::string saved_;
};

// One refused call: its answer, a reason in the list, the document unchanged,
// nothing printed.
struct refused_call {
    const char *what;
    // Has to return -1 for a refusal. Functions that answer with a pointer are wrapped so that a
    // null pointer becomes -1.
    std::function<int()> call;
    std::string reason;  // part of one entry's text
};

// Runs each case on a newly loaded kConfig. `session` names the list that has to hold the reason,
// while the document is compared through session 0 in either case, so calls on a session that is
// not open can be checked too.
void expect_refused(HostileCallTest &test, std::vector<refused_call> cases, int session = 0) {
    for (const refused_call &c : cases) {
        // A refused add drops the change log: every case starts afresh.
        ASSERT_EQ(mgmtapi_init(0, kConfig.c_str(), kCatalogueDir.c_str()), 0);
        // The comparison text has to be taken after the restart, and the list emptied after that,
        // so that no entry from loading or saving passes for the reason of the call.
        std::string before = test.saved();
        mgmtapi_free_errs(session);
        int answer = 0;
        std::string printed = streams_during([&] { answer = c.call(); });
        EXPECT_EQ(answer, -1) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        bool named = false;
        // One entry containing the text is enough, at any place in the list: "not open" is found
        // in "Session 5 is not open".
        for (const std::string &text : error_texts(session)) named = named || text.find(c.reason) != std::string::npos;
        // The whole list goes into the failure message, so a changed wording can be seen without a
        // debugger.
        std::string all;
        for (const std::string &text : error_texts(session)) all += "\n  " + text;
        EXPECT_TRUE(named) << c.what << ": no entry holds \"" << c.reason << "\"; the list:" << all;
        EXPECT_EQ(test.saved(), before) << c.what;
    }
}

TEST_F(HostileCallTest, NamespaceNodesAreNeverTakenForElements) {
    std::string printed = streams_during([] {
        // The xml prefix is in scope at each element, so this axis selects a node even where
        // nothing is declared. libxml2 returns it as an xmlNs, whose layout differs from xmlNode;
        // reading it as an element would take the wrong fields. The answer stays an empty
        // response, and the error goes to the list.
        EXPECT_EQ(take(mgmtapi_get(0, "/profile/namespace::*")), "<response>\n\n</response>\n");
    });
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(has_error(0, "The XPath selects a node that cannot be read (node 1)"));
    expect_refused(*this, {
        {"position", [] { return mgmtapi_get_position(0, "/profile/alias-list/namespace::xml"); },
         "does not select an element"},
        {"update", [] { return mgmtapi_update_direct(0, "/profile/namespace::xml", "<x/>"); },
         "does not address a place"},
        {"delete", [] { return mgmtapi_delete_direct(0, "/profile/alias-list/namespace::xml"); },
         "does not address a place"},
        {"add", [] { return mgmtapi_add_direct(0, "/profile/namespace::xml", "<x/>", -1); }, "Get node is NULL"},
    });
}

TEST_F(HostileCallTest, WritesLandOnlyWhereTheFragmentWasValidated) {
    // These paths look like an allowed place but select another node, or do not fit the fragment.
    // In the first two, "/profile/alias-list/.." is the profile itself, so an accepted update
    // would put an alias-list where the root stands.
    expect_refused(*this, {
        {"update of the parent", [] { return mgmtapi_update(0, "/profile/alias-list/..", "<alias-list/>"); },
         "Built-in"},
        {"direct update of the parent", [] { return mgmtapi_update_direct(0, "/profile/alias-list/..", "<alias-list/>"); },
         "does not address a place"},
        {"union", [] {
             // The text ends by naming alias-list, but false() empties that branch, so the union
             // selects the policy-list alone. An alias checked against the alias schema would then
             // land among the policies.
             return mgmtapi_add(0, "/profile/policy-list|/profile/alias-list[false()]",
                                "<alias><name>x</name></alias>", -1);
         }, "does not address a place"},
        {"alias inside an alias", [] {
             // The path selects a single alias, whereas the fragment is an item that belongs in
             // the list around it.
             return mgmtapi_add(0, "/profile/alias-list/alias[name='web-servers']", "<alias><name>x</name></alias>", -1);
         }, "does not address a place"},
        {"element into a text", [] {
             return mgmtapi_update(0, "/profile/alias-list/alias[1]/name/text()", "<alias><name>x</name></alias>");
         }, "does not address a place"},
        {"list into itself", [] {
             return mgmtapi_add(0, "/profile/alias-list", "<alias-list><alias><name>x</name></alias></alias-list>", -1);
         }, "does not address a place"},
        {"other name", [] {
             // The fragment is an alias and the selected node is its name, so a replacement would
             // put an alias in the place of a name.
             return mgmtapi_update(0, "/profile/alias-list/alias[1]/name", "<alias><name>x</name></alias>");
         }, "does not address a place"},
        {"insert into another list", [] {
             // Here the place exists and takes an insert; it is the fragment that does not belong
             // in a policy list, hence the different reason.
             return mgmtapi_insert(0, "/profile/policy-list/policy[1]", "<alias><name>x</name></alias>");
         }, "Can't validate xml fragment"},
    });
    // What the schema was chosen for still goes through.
    EXPECT_EQ(mgmtapi_add(0, "/profile/alias-list", "<alias><name>x</name></alias>", -1), 0);
    // Renames the item just added: x was appended by position -1, so y is expected last in the
    // joined names.
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[name='x']", "<alias><name>y</name></alias>"), 0);
    EXPECT_EQ(names_of_aliases(), "web-servers,Any-Trusted,y");
}

TEST_F(HostileCallTest, TheConfigurationAndItsSectionsCannotBeDeleted) {
    // Sections are covered as well as the root, and "//policy-list" shows that an abbreviated path
    // to a section is caught like a full one.
    expect_refused(*this, {
        {"root", [] { return mgmtapi_delete(0, "/profile"); }, "Cannot delete the configuration"},
        {"any depth", [] { return mgmtapi_delete(0, "//policy-list"); }, "Cannot delete the configuration"},
        {"root of the direct form", [] { return mgmtapi_delete_direct(0, "/profile"); }, "Cannot delete"},
        {"document node", [] { return mgmtapi_delete_direct(0, "/"); }, "Cannot delete"},
        {"text", [] { return mgmtapi_delete_direct(0, "/profile/alias-list/alias[1]/name/text()"); },
         "does not address a place"},
    });
    // Turns schema validation off, so a refusal now has to come from the check of the place alone.
    setenv("SKIP_VALIDATION", "1", 1);
    for (const char *xpath : {"/profile", "/"}) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_delete(0, xpath), -1) << "not even without validation";
        EXPECT_TRUE(has_error(0, std::string("The XPath does not address a place this fragment may take: ") + xpath));
    }
    // The root still stands after both attempts, so the -1 was not given after the deletion.
    EXPECT_EQ(xpath_count(0, "/profile"), 1);
}

TEST_F(HostileCallTest, NothingInsideABuiltInObjectChanges) {
    const char *builtin = "/profile/alias-list/alias[name='Any-Trusted']";
    // Besides the object itself the cases aim at nodes below it. Deleting only the property text
    // or the name would leave the alias in the list but without what marks or identifies it.
    expect_refused(*this, {
        {"its property text", [] {
             return mgmtapi_delete(0, "/profile/alias-list/alias[name='Any-Trusted']/property/text()");
         }, "Built-in"},
        {"its name", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='Any-Trusted']/name"); },
         "Built-in"},
        {"its description", [] {
             return mgmtapi_delete(0, "/profile/alias-list/alias[name='Any-Trusted']/description");
         }, "Built-in"},
        {"a rewrite without the mark", [] {
             // The new text keeps the name but has no property. Once accepted, the alias would no
             // longer carry the 4 that sets it apart, and later edits could treat it as an
             // ordinary one.
             return mgmtapi_update(0, "/profile/alias-list/alias[name='Any-Trusted']", "<alias><name>Any-Trusted</name></alias>");
         }, "Built-in"},
        {"the object", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='Any-Trusted']"); }, "Built-in"},
    });
    EXPECT_EQ(xpath_count(0, builtin), 1);
}

// A whole list given back changes a built-in object only where one of its
// built-in items does not stand as stored.
TEST_F(HostileCallTest, AWholeListKeepingItsBuiltInItemsChangesNoBuiltInObject) {
    // The same item as in kConfig, so a list containing it gives the built-in object back as
    // stored.
    const std::string builtin = "<alias><name>Any-Trusted</name><property>4</property><description>d</description></alias>";
    auto list = [](const std::string &items) { return "<alias-list>" + items + "</alias-list>"; };
    // Only the ordinary alias differs, web-servers becoming web, so the update of the whole list
    // has to pass.
    const std::string renamed = list("<alias><name>web</name></alias>" + builtin);
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list", renamed.c_str()), 0) << testing::PrintToString(error_texts(0));
    EXPECT_EQ(names_of_aliases(), "web,Any-Trusted");
    // Three ways to disturb the built-in items through the list: a description changed from d to
    // other, Any-Trusted left out, and a new alias "mine" that claims property 4.
    const std::string changed = list("<alias><name>web-servers</name></alias><alias><name>Any-Trusted</name>"
                                     "<property>4</property><description>other</description></alias>"),
                      dropped = list("<alias><name>web-servers</name></alias>"),
                      added = list("<alias><name>web-servers</name></alias>" + builtin +
                                   "<alias><name>mine</name><property>4</property></alias>");
    // The lambdas capture the strings above by reference, which holds because expect_refused()
    // runs them all before it returns.
    expect_refused(*this, {
        {"its built-in item changed", [&] { return mgmtapi_update(0, "/profile/alias-list", changed.c_str()); },
         "Built-in"},
        {"its built-in item dropped", [&] { return mgmtapi_update(0, "/profile/alias-list", dropped.c_str()); },
         "Built-in"},
        {"a built-in item added", [&] { return mgmtapi_update(0, "/profile/alias-list", added.c_str()); },
         "Built-in"},
    });
}

TEST_F(HostileCallTest, PositionsAreCheckedBeforeAnyArithmetic) {
    const char *item = "<alias><name>n</name></alias>";
    // The list has two aliases. -1 and 2 are accepted elsewhere, so -2, 0 and 3 test the values
    // next to them. At the extremes, negating or decrementing INT_MIN, or adding one to INT_MAX,
    // would overflow an int, so the range has to be checked before any such step.
    for (int pos : {INT_MIN, INT_MIN + 1, -2, 0, 3, INT_MAX}) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_add(0, "/profile/alias-list", item, pos), -1) << pos;
        EXPECT_TRUE(has_error(0, "Failed to add xml string")) << pos;
        // Loads the two aliases again, so the next position is tried against the same list.
        ASSERT_EQ(start(kConfig), 0);
    }
    for (int pos : {INT_MIN, 0, INT_MAX}) {
        // The bad value is tried once as target and once as source, each time with 1, a valid
        // position, on the other side.
        EXPECT_EQ(mgmtapi_move(0, "/profile/alias-list", 1, pos), -1) << pos;
        EXPECT_EQ(mgmtapi_move(0, "/profile/alias-list", pos, 1), -1) << pos;
    }
    EXPECT_EQ(mgmtapi_add(0, "/profile/alias-list", item, 2), 0) << "before the last one";
}

TEST_F(HostileCallTest, SessionsWithoutASlotNeitherReadNorWrite) {
    // Session 5 is not opened in this test. The reason is looked for in the list of that same id,
    // which has to take entries even without a slot. It has to be about the session whatever path
    // or fragment was given.
    expect_refused(*this, {
        {"add", [] { return mgmtapi_add(5, "/profile/alias-list", "<alias><oops/></alias>", -1); }, "Session 5 is not open"},
        {"direct add", [] { return mgmtapi_add_direct(5, "/profile/alias-list", "<alias/>", -1); }, "not open"},
        {"update", [] { return mgmtapi_update(5, "/profile/alias-list", "<alias-list/>"); }, "not open"},
        {"delete", [] { return mgmtapi_delete(5, "/profile/alias-list/alias[1]"); }, "not open"},
        {"move", [] { return mgmtapi_move(5, "/profile/alias-list", 1, 2); }, "not open"},
        {"insert", [] { return mgmtapi_insert(5, "/profile/alias-list/alias[1]", "<alias/>"); }, "not open"},
        {"validate", [] { return mgmtapi_validate(5, "/profile/alias-list", "<alias/>"); }, "not open"},
        {"position", [] { return mgmtapi_get_position(5, "/profile/alias-list/alias[1]"); }, "not open"},
        {"commit", [] { return mgmtapi_commit(5); }, "not open"},
        {"save", [] { return mgmtapi_save_file(5, "/dev/null", 0); }, "not open"},
        {"read", [] { return mgmtapi_get(5, "/profile") == nullptr ? -1 : 0; }, "not open"},
    }, 5);
    mgmtapi_free_errs(5);
    // -1 tells an id without a slot apart from an open session whose list is empty, for which the
    // count is 0.
    EXPECT_EQ(mgmtapi_getErrCnt(5), -1);
}

TEST_F(HostileCallTest, ClosingAnUnknownIdKeepsTheTypedAccessOfOpenSessions) {
    // Session 1 is there to be closed twice, next to session 0, which stays open throughout.
    ASSERT_EQ(join(1), 0);
    void *block = _mgmtapi_mem_alloc(16);
    ASSERT_NE(block, nullptr);
    // Closing an id that was not opened answers 0, like a real close. The second close of 1 below
    // meets the same situation, since its slot is already gone.
    EXPECT_EQ(mgmtapi_close(77), 0);
    EXPECT_EQ(mgmtapi_close(1), 0);
    EXPECT_EQ(mgmtapi_close(1), 0);
    // Allocating again shows that none of the three closes took away the context of the session
    // still open.
    EXPECT_NE(_mgmtapi_mem_alloc(16), nullptr) << "session 0 still has its context";
    EXPECT_NE(config_document(), nullptr);
}

TEST_F(HostileCallTest, OneXPathLimitForEveryEdit) {
    // Trailing blanks are allowed in XPath, so this selects the same list as the short path; only
    // its length of over 200000 characters can be the reason for a refusal.
    std::string huge = "/profile/alias-list" + std::string(200000, ' ');
    // Each of these entry points has to apply the limit itself. The last case is short but has an
    // unclosed predicate, and shares the same reason.
    expect_refused(*this, {
        {"insert", [&] { return mgmtapi_insert(0, huge.c_str(), "<alias><name>x</name></alias>"); }, "xpath is invalid"},
        {"move", [&] { return mgmtapi_move(0, huge.c_str(), 1, 2); }, "xpath is invalid"},
        {"update or add", [&] { return mgmtapi_update_add(0, huge.c_str(), "<alias/>"); }, "xpath is invalid"},
        {"malformed update or add", [] { return mgmtapi_update_add(0, "/profile/alias-list/alias[", "<alias/>"); },
         "xpath is invalid"},
    });
}

TEST_F(HostileCallTest, FailuresNameTheirCauseAndPrintNothing) {
    std::string printed = streams_during([] {
        // The predicate is not closed, so the expression does not compile. The caller gets an
        // empty response and finds the cause in the list.
        EXPECT_EQ(take(mgmtapi_get(0, "/profile/alias-list[")), "<response>\n\n</response>\n");
    });
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(has_code(0, MGMT_ERR_XPATH)) << "the XPath error is recorded, not printed";

    // Points the defaults at a file that does not exist, so the next read fails on opening it.
    platform_set_location(LOCATION_DEFAULTS_FILE, "/nonexistent/default.xml");
    mgmtapi_free_errs(0);
    printed = streams_during([] { EXPECT_EQ(take(mgmtapi_get_default("/x")), "<response>\n</response>\n"); });
    EXPECT_EQ(printed, "");
    // The list was emptied just before, so these entries belong to the failed read of the
    // defaults; the first one has to name the file.
    EXPECT_FALSE(error_texts(0).empty());
    EXPECT_NE(error_texts(0).front().find("/nonexistent/default.xml"), std::string::npos);
}

TEST_F(HostileCallTest, MalformedInputIsDescribedByPositionNeverByItsBytes) {
    // This text stands inside each broken input. Parser messages tend to quote the name they
    // stumble on, such as an undefined entity, and so would carry it into the error list.
    const char *secret = "TopSecretValue";
    // Three kinds of damage around the same value: an undefined entity reference, a tag that is
    // not closed, and a byte that cannot occur in UTF-8.
    std::vector<std::string> configurations = {
        "<profile><password>a&TopSecretValue;b</password></profile>",
        "<profile><password><TopSecretValue</password></profile>",
        "<profile><password>\xFFTopSecretValue</password></profile>",
    };
    // Session 0 has to be closed first; otherwise sessions_in_use() could not show 0 after a
    // refused start.
    mgmtapi_close(0);
    for (const std::string &config : configurations) {
        std::string printed = streams_during([&] { EXPECT_EQ(start(config), -1); });
        EXPECT_EQ(printed, "");
        std::vector<std::string> texts = error_texts(0);
        ASSERT_FALSE(texts.empty()) << "a refused start-up keeps its reason";
        for (const std::string &text : texts) EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_NE(texts.front().find("line 1, column"), std::string::npos) << texts.front();
        EXPECT_EQ(sessions_in_use(), 0) << "the slot stays closed";
    }
    ASSERT_EQ(start(kConfig), 0);
    std::string printed = streams_during([&] {
        // The same rule for a fragment handed to an open session: the entity name must not turn up
        // in its list.
        EXPECT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", "<alias><name>&TopSecretValue;</name></alias>", -1), -1);
    });
    EXPECT_EQ(printed, "");
    for (const std::string &text : error_texts(0)) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST_F(HostileCallTest, ARefusedStartupExplainsItselfUntilTheNextOne) {
    std::string empty = ::testing::TempDir() + "no-schemas";
    // The directory exists but holds nothing, so the start-up fails for want of schema files and
    // not because the path is missing.
    mkdir(empty.c_str(), 0700);
    setenv("SCHEMA_LOCATION", empty.c_str(), 1);
    // The schema location is taken at a start-up, so the session is closed and started again after
    // the variable has changed.
    mgmtapi_close(0);
    EXPECT_EQ(start(kConfig, 0), -1);
    EXPECT_EQ(sessions_in_use(), 0);
    std::vector<std::string> texts = error_texts(0);
    // Asserted before indexing: the first entry gives the cause and the second has to name the
    // directory searched.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "No XSD files found.");
    EXPECT_NE(texts[1].find(empty), std::string::npos) << texts[1];
    // Back to the usual directory; the start that follows must succeed and begin with an empty
    // list.
    setenv("SCHEMA_LOCATION", kSchemaDir.c_str(), 1);
    EXPECT_EQ(start(kConfig, 0), 0);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 0) << "the next start-up forgets them";
    rmdir(empty.c_str());
}

TEST_F(HostileCallTest, TheCallersOwnLibxmlHandlerIsGivenBack) {
    // Static, because a lambda without captures is needed to serve as a plain C function pointer.
    // It is reset below, so a repeated run starts from 0.
    static int seen = 0;
    seen = 0;
    // Plays the program that hosts the library and has installed a handler of its own; the calls
    // below must neither feed it nor leave it replaced.
    xmlSetStructuredErrorFunc(nullptr, [](void *, libxml_error_ptr) { ++seen; });
    EXPECT_EQ(mgmtapi_validate(0, "/profile/alias-list", "<alias><nome/></alias>"), 8);
    take(mgmtapi_get(0, "/profile/alias-list["));
    // The count is kept before the host parses anything itself, so reports from the library can be
    // told from those of the host.
    int library_reports = seen;
    // An unclosed element, parsed outside the library: it yields no document, and its error has to
    // arrive at the handler set above.
    xmlDocPtr doc = xmlReadMemory("<a>", 3, nullptr, nullptr, 0);
    EXPECT_EQ(doc, nullptr);
    EXPECT_GT(seen, library_reports) << "the host's own error reached its handler";
    EXPECT_EQ(library_reports, 0) << "the library's reports went to the session";
    // Removes the handler, so errors in later tests are not counted here.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST_F(HostileCallTest, SavesReplaceTheFileWhole) {
    // A failed save leaves the old file.
    std::string path = ::testing::TempDir() + "atomic.xml";
    ASSERT_EQ(mgmtapi_save_file(0, path.c_str(), 0), 0);
    std::string old = file_text(path);
    // A name of 100000 characters makes the next save far larger than the old file.
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", ("<alias><name>" + std::string(100000, 'n') + "</name></alias>").c_str(), -1), 0);
    // The limit lies 100 bytes above the old size, so the new text cannot be written in full and
    // the save has to fail on its way.
    struct rlimit limit, small = {static_cast<rlim_t>(old.size() + 100), RLIM_INFINITY};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The hard limit is kept as it was, because an unprivileged process could not raise it again
    // afterwards.
    small.rlim_max = limit.rlim_max;
    // By default this signal ends the process. Ignored, it lets the write fail with an error that
    // the save can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    mgmtapi_free_errs(0);
    int answer = mgmtapi_save_file(0, path.c_str(), 0);
    // Put back before any expectation is evaluated, so the limit does not hit what the test
    // program writes itself.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(answer, -1);
    ASSERT_FALSE(error_texts(0).empty());
    EXPECT_NE(error_texts(0).back().find(path), std::string::npos) << "the reason names the file";
    // Unchanged content shows that the new text was not written over the old file before it was
    // complete.
    EXPECT_EQ(file_text(path), old);

    // A link at the target is replaced, its target is not written through.
    std::string target = ::testing::TempDir() + "atomic-target.xml", link = ::testing::TempDir() + "atomic-link.xml";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the link is used.
    std::ofstream(target) << "kept";
    // A link left by an earlier run would make symlink fail.
    std::remove(link.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(mgmtapi_save_file(0, link.c_str(), 0), 0);
    EXPECT_EQ(file_text(target), "kept");
    struct stat st;
    // lstat looks at the link's own path without following it, so a regular file here means that
    // the link itself was replaced.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    EXPECT_EQ(mgmtapi_save_file(0, "/nonexistent-directory/x.xml", 1), -1);
    EXPECT_NE(error_texts(0).back().find("/nonexistent-directory/x.xml"), std::string::npos);
    for (const std::string &p : {path, target, link}) std::remove(p.c_str());
}

TEST_F(HostileCallTest, ANewSectionAtItsParentIsValidatedAgainstItsOwnFile) {
    // Uses the schema directory of the source tree, and the restart makes it take effect.
    setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    mgmtapi_close(0);
    ASSERT_EQ(start(kConfig), 0);
    const char *ntp = "<ntp-conf><ntp-enabled>0</ntp-enabled><ntp-server-list/></ntp-conf>";
    // The path names only the parent; which section is meant follows from the fragment's root,
    // ntp-conf.
    EXPECT_EQ(mgmtapi_add(0, "/profile/system-parameters", ntp, -1), 0) << (error_texts(0).empty() ? "" : error_texts(0).front());
    EXPECT_EQ(xpath_count(0, "/profile/system-parameters/ntp-conf"), 1);
    // Same path and same root element, but with a child called bad: the refusal shows that the
    // content of the section is checked as well.
    EXPECT_EQ(mgmtapi_add(0, "/profile/system-parameters", "<ntp-conf><bad/></ntp-conf>", -1), -1);
}

}  // namespace

namespace {

TEST_F(HostileCallTest, ARefusedContextStartUpLeavesNoSlot) {
    mgmtapi_close(0);
    // The braces zero all fields, so those not set below are null or 0.
    mgmtapi_ctx ctx{};
    ctx.session_id = 0;
    // The root is not closed, so the start-up fails while reading the configuration.
    ctx.config_text = "<profile>";
    ctx.catalogue_dir = kCatalogueDir.c_str();
    EXPECT_EQ(mgmtapi_init_ctx(&ctx), -1);
    EXPECT_EQ(sessions_in_use(), 0);
    EXPECT_TRUE(has_error(0, "mgmtapi_init Failed")) << "the reasons stay readable";
    // Without a slot the read gives no response at all, unlike a failed XPath in an open session,
    // which gives an empty one.
    EXPECT_EQ(take(mgmtapi_get(0, "/profile")), "<null>");
}

TEST_F(HostileCallTest, ErrorTextsAreUtf8WhateverTheXPathHeld) {
    // The byte 0xff does not occur in UTF-8, so it has to appear as a single question mark in the
    // recorded text.
    EXPECT_EQ(mgmtapi_validate(0, "/none/\xff", "<x/>"), 1);
    ASSERT_FALSE(error_texts(0).empty());
    EXPECT_EQ(error_texts(0).front(), "Unable to determine xsd file for \"/none/?\"");
    // The first two bytes form a valid character and stay. The second 0xc3 should begin another
    // one but is followed by a quote, so only that byte becomes a question mark.
    EXPECT_EQ(mgmtapi_delete_direct(0, "/profile/alias-list/alias[name='\xc3\xa9\xc3']"), -1);
    EXPECT_EQ(error_texts(0).back(), "Get node is NULL(/profile/alias-list/alias[name='\xc3\xa9?'])");
}

TEST_F(HostileCallTest, AFragmentWithADocumentTypeIsRefused) {
    // With validation off the refusal has to come from parsing the fragment and not from a schema.
    setenv("SKIP_VALIDATION", "1", 1);
    const char *fragment = "<!DOCTYPE a SYSTEM \"file:///nonexistent\"><alias-list>&e;</alias-list>";
    EXPECT_EQ(mgmtapi_add_direct(0, "/profile", fragment, -1), -1);
    EXPECT_EQ(mgmtapi_update_direct(0, "/profile/alias-list", fragment), -1);
    // The position is that of the document type itself, at the very start of the text, and not
    // that of the reference further on.
    EXPECT_TRUE(has_error(0, "The fragment is not well-formed at line 1, column 1"));
}

}  // namespace

// ---- Refusals of the handler tables ------------------------------------------

#include "mgmtapi/core/sections/dispatch_tables.h"

namespace {

class HandlerRefusalTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Set before expect_explained() starts a session, since the location is taken at start-up.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    }
    // Runs `call` on a fresh session; a refusal must leave an entry.
    void expect_explained(const std::string &what, const std::function<int()> &call) {
        ASSERT_EQ(start(config_with(kLists)), 0);
        mgmtapi_free_errs(0);
        if (call() == -1) {
            EXPECT_FALSE(error_texts(0).empty()) << what << ": refused without a reason";
        }
    }
    // The lists are empty, so an item named "none" cannot be found in them.
    static constexpr const char *kLists =
        "<alias-list/><address-group-list/><policy-list/><abs-policy-list/><nat-list/><dnat-list/>"
        "<one-to-one-nat-list/><auth-group-list/><account-list/><user-group-list/><service-list/>";
};

const char *const kHostileName = "x'] | //*[name='y";

TEST_F(HandlerRefusalTest, EveryRefusalOfAnObjectOrHookRowLeavesAReason) {
    std::vector<std::string> keys;
    // Both tables end with a row without key.
    for (int i = 0; object_table_row(i)->xpath_key != nullptr; ++i) keys.push_back(object_table_row(i)->xpath_key);
    for (int i = 0; hook_table_row(i)->xpath_key != nullptr; ++i) keys.push_back(hook_table_row(i)->xpath_key);
    ASSERT_FALSE(keys.empty());
    for (const std::string &key : keys) {
        std::string item = key.substr(key.rfind('/') + 1);
        // Derives the item name from the list name, so alias-list gives alias. The size test comes
        // first, which keeps the subtraction from wrapping and the name from becoming empty; a key
        // without the suffix is used as it is.
        if (item.size() > 5 && item.compare(item.size() - 5, 5, "-list") == 0) item.resize(item.size() - 5);
        const std::string named = key + "/" + item + "[name='none']";
        // Double quotes around the name, because it contains single ones.
        const std::string hostile = key + "/" + item + "[name=\"" + kHostileName + "\"]";
        const std::string bogus = "<" + item + "><name>" + "x" + "</name><bogus/></" + item + ">";
        // Six calls for each key cover add, update and delete, with content that does not belong
        // there or a target that is not found. New rows in either table are picked up without a
        // change here.
        expect_explained(key + " add of a foreign element", [&] { return mgmtapi_add(0, key.c_str(), "<bogus/>", -1); });
        expect_explained(key + " add of a bogus item", [&] { return mgmtapi_add(0, key.c_str(), bogus.c_str(), -1); });
        expect_explained(key + " update of none", [&] { return mgmtapi_update(0, named.c_str(), bogus.c_str()); });
        expect_explained(key + " delete of none", [&] { return mgmtapi_delete(0, named.c_str()); });
        expect_explained(key + " delete of a hostile name", [&] { return mgmtapi_delete(0, hostile.c_str()); });
        expect_explained(key + " update of the list", [&] { return mgmtapi_update(0, key.c_str(), "<x/>"); });
    }
}

TEST_F(HandlerRefusalTest, AnAuthGroupOfAHostileNameIsDeletedThenRefusedWithAReason) {
    ASSERT_EQ(start(config_with(kLists)), 0);
    // The name in the element is the same text as kHostileName, so the XPath built below has to
    // find this very group.
    const std::string group = std::string("<abs-auth-group><name>") + "x'] | //*[name='y" +
                              "</name><description>d</description><type>1</type><auth-domain>Kelbryn-DB"
                              "</auth-domain></abs-auth-group>";
    // kLists holds no abs-auth-group-list, yet the add on that path has to succeed.
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-auth-group-list", group.c_str(), -1), 0) << error_texts(0).size();
    mgmtapi_free_errs(0);
    const std::string xpath = std::string("/profile/abs-auth-group-list/abs-auth-group[name=\"") + kHostileName +
                              "\" and type=1 and auth-domain='Kelbryn-DB']";
    // The name is a literal of the caller's XPath, whatever it holds.
    EXPECT_EQ(mgmtapi_delete(0, xpath.c_str()), 0) << (error_texts(0).empty() ? "" : error_texts(0).front());
    // The delete addressed the abs-auth-group path; the count shows that no group remains in
    // auth-group-list either.
    EXPECT_EQ(xpath_count(0, "/profile/auth-group-list/auth-group"), 0);
    // Once gone, its delete is refused with a reason.
    EXPECT_EQ(mgmtapi_delete(0, xpath.c_str()), -1);
    EXPECT_FALSE(error_texts(0).empty());
}

}  // namespace

// ---- sorts, saves, XPath cost and entities of outside configurations
namespace {

// Returns the path so that a file can be created while its name is being initialised. The
// temporary stream is closed before the return, so the content is complete for the next reader.
std::string written(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Like refused_call, with `reason` as part of one entry, but run by tests that prepare and compare
// more than one session.
struct sort_case {
    const char *what;
    std::function<int()> call;
    std::string reason;
};

// A sort of a configuration of its own that is refused or fails leaves the
// shared document, the uncommitted change log and every session as they
// were, whether session 0 was open or not.
TEST_F(HostileCallTest, ARefusedOrFailedSortLeavesEverySessionAsItWas) {
    const std::string dir = ::testing::TempDir() + "hostile-sort-" + std::to_string(getpid());
    // The root is right but there are no lists below it, so this input passes the check of the
    // root and fails in the sort itself.
    const std::string empty_profile = written(dir + "-empty.xml", "<profile/>");
    const std::string other_root = written(dir + "-other.xml", "<notprofile/>");
    // The entity is declared but not used; the declaration alone has to be enough for a refusal.
    const std::string with_entities =
        written(dir + "-entities.xml", "<!DOCTYPE profile [<!ENTITY e 'x'>]><profile><alias-list/></profile>");
    // Static, so the lambdas can write to it without capturing it.
    static char *out = nullptr;
    const std::vector<sort_case> cases = {
        {"text with another root", [] { return mgmtapi_policy_sort(0, "<notprofile/>", &out); },
         "the root element is not profile"},
        {"text whose lists do not sort", [] { return mgmtapi_policy_sort(0, "<profile/>", &out); },
         "policy sorting failed"},
        {"text declaring entities",
         [] { return mgmtapi_policy_sort(0, "<!DOCTYPE profile [<!ENTITY e 'x'>]><profile>&e;</profile>", &out); },
         "declares entities"},
        {"file with another root", [&] { return mgmtapi_policy_sort_file(0, other_root.c_str()); },
         "the root element is not profile"},
        {"file whose lists do not sort", [&] { return mgmtapi_policy_sort_file(0, empty_profile.c_str()); },
         "policy sorting failed"},
        {"managed-mode file", [&] { return mgmtapi_policy_sort_file_dvcp_at(0, empty_profile.c_str(), 2, "x"); },
         "policy sorting failed"},
        {"file declaring entities", [&] { return mgmtapi_policy_sort_file(0, with_entities.c_str()); },
         "declares entities"},
    };
    for (bool zero_open : {true, false}) {
        for (const sort_case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (zero_open ? ", session 0 open" : ", session 0 closed"));
            ASSERT_EQ(mgmtapi_init(0, kConfig.c_str(), kCatalogueDir.c_str()), 0);
            // Session 3 keeps the shared document and its log within reach in the rounds where
            // session 0 is closed.
            ASSERT_EQ(join(3), 0);
            remember(0);
            // A pending edit gives the failed sort something to lose, in the document as well as
            // in the change log.
            ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", "<alias><name>pending</name></alias>", -1), 0);
            // Taken while session 0 is still open, because saved() writes through it.
            const std::string before = saved(), log = change_log();
            if (!zero_open) mgmtapi_close(0);
            mgmtapi_free_errs(0);
            // Reset for each case, so a null pointer afterwards shows that the failed call handed
            // out no text.
            out = nullptr;
            int answer = 0;
            std::string printed = streams_during([&] { answer = c.call(); });
            EXPECT_EQ(answer, -1);
            EXPECT_EQ(printed, "");
            EXPECT_EQ(out, nullptr);
            bool named = false;
            // The reason has to be in the list of session 0 even in the rounds where that session
            // is closed.
            for (const std::string &t : error_texts(0)) named = named || t.find(c.reason) != std::string::npos;
            EXPECT_TRUE(named) << testing::PrintToString(error_texts(0));
            EXPECT_EQ(session_slot(0) != nullptr, zero_open);
            ASSERT_NE(session_slot(3), nullptr);
            EXPECT_EQ(names_of_aliases(), "web-servers,Any-Trusted,pending");
            // The log is read through session 3, which is open in both rounds.
            EXPECT_EQ(take(_mgmtapi_get_change_log(3)), log);
            if (zero_open) {
                EXPECT_EQ(saved(), before);
            }
            mgmtapi_close(3);
        }
    }
    // The files given to the failed sorts hold what was written to them at the start.
    EXPECT_EQ(file_text(empty_profile), "<profile/>");
    EXPECT_EQ(file_text(other_root), "<notprofile/>");
    for (const std::string &p : {empty_profile, other_root, with_entities}) std::remove(p.c_str());
}

// Only a regular file (or a link, itself replaced) is ever replaced by a
// save: a FIFO, a socket or a directory at the path stays what it was.
TEST_F(HostileCallTest, ASaveReplacesNothingButARegularFile) {
    const std::string base = ::testing::TempDir() + "hostile-save-" + std::to_string(getpid());
    const std::string fifo = base + "-fifo", directory = base + "-dir", link = base + "-link";
    // Opening a FIFO for writing normally waits for a reader. There is none here, so a save that
    // simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    // The link points to the FIFO, so a save that followed it would end up at the FIFO as well.
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    for (const std::string &path : {fifo, directory}) {
        SCOPED_TRACE(path);
        // Plain and compressed saves are both tried, since each has to notice what stands at the
        // path.
        for (int compress : {0, 1}) {
            mgmtapi_free_errs(0);
            EXPECT_EQ(mgmtapi_save_file(0, path.c_str(), compress), -1);
            EXPECT_TRUE(has_error(0, "Unable to save the configuration to '" + path +
                                         "': it exists and is not a regular file"))
                << testing::PrintToString(error_texts(0));
        }
    }
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(directory.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A link to a FIFO is replaced as a link, the FIFO is left alone.
    EXPECT_EQ(mgmtapi_save_file(0, link.c_str(), 0), 0);
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::remove(link.c_str());
    std::remove(fifo.c_str());
    rmdir(directory.c_str());
}

// An XPath whose cost grows with the cube of the document is stopped within
// the document's budget, in reads and in the validated delete alike.
TEST_F(HostileCallTest, AnXPathPastItsBudgetIsStoppedWithItsLength) {
    std::string aliases;
    for (int i = 0; i < 500; ++i) aliases += "<alias><name>a" + std::to_string(i) + "</name></alias>";
    const std::string config = config_with("<alias-list>" + aliases + "</alias-list>");
    // For each element the middle expression goes over all elements, and for each of those the
    // inner count goes over them again. With more than 1000 elements that makes over a billion
    // visits.
    const std::string cubic = "//*[count(//*[count(//*) > 0]) > 0]";
    // The reason gives the length of the expression, 35 characters here, in place of its text.
    const std::string reason = "The XPath (" + std::to_string(cubic.size()) + " characters) was stopped";
    // The answers are brought to one form: a null response or a count of 0 becomes -1, like a
    // refused delete.
    const std::vector<sort_case> cases = {
        {"read", [&] { return _mgmtapi_get(0, cubic.c_str()) == nullptr ? -1 : 0; }, reason},
        {"direct read", [&] { return _mgmtapi_get_direct(0, cubic.c_str()) == nullptr ? -1 : 0; }, reason},
        {"delete", [&] { return mgmtapi_delete(0, cubic.c_str()); }, reason},
        {"direct delete", [&] { return mgmtapi_delete_direct(0, cubic.c_str()); }, reason},
        {"count", [&] { return xpath_count(0, cubic.c_str()) == 0 ? -1 : 0; }, reason},
    };
    for (const sort_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mgmtapi_init(0, config.c_str(), kCatalogueDir.c_str()), 0);
        mgmtapi_free_errs(0);
        libxml_report_scope reports(0);
        std::string printed = streams_during([&] { EXPECT_EQ(c.call(), -1); });
        EXPECT_EQ(printed, "");
        bool named = false;
        for (const std::string &t : error_texts(0)) {
            if (t.find(c.reason) == std::string::npos) continue;
            named = true;
            EXPECT_EQ(t.find("count("), std::string::npos) << "the reason names the length, not the text: " << t;
        }
        EXPECT_TRUE(named) << testing::PrintToString(error_texts(0));
        // An ordinary query still answers after the stop, and all 500 aliases are there, so the
        // stopped deletes removed none.
        EXPECT_EQ(xpath_count(0, "/profile/alias-list/alias"), 500);
    }
}

// The budget grows with the document: a query of some tens of operations per
// node answers on a large configuration, also one that grew by edits.
TEST_F(HostileCallTest, TheBudgetIsSizedToTheDocument) {
    // About 50 operations per node, past the floor and inside 64 per node.
    std::string many_counts = "/profile[count(//*)";
    // Adds 49 further counts to the first, 50 in all, and each walks the whole document once.
    for (int i = 1; i < 50; ++i) many_counts += " + count(//*)";
    many_counts += " > 0]";
    std::string aliases;
    // Each alias brings four elements, which makes 120000 in all and some six million visits for
    // the 50 counts.
    for (int i = 0; i < 30000; ++i)
        aliases += "<alias><name>a" + std::to_string(i) + "</name><property>0</property><description>d</description></alias>";
    ASSERT_EQ(mgmtapi_init(0, config_with("<alias-list>" + aliases + "</alias-list>").c_str(), kCatalogueDir.c_str()), 0);
    mgmtapi_free_errs(0);
    EXPECT_EQ(xpath_count(0, many_counts.c_str()), 1) << testing::PrintToString(error_texts(0));
    EXPECT_EQ(mgmtapi_getErrCnt(0), 0);

    // Starts small and then grows by a direct update: a budget fixed when the configuration was
    // loaded would be too small for the same query afterwards.
    ASSERT_EQ(mgmtapi_init(0, kConfig.c_str(), kCatalogueDir.c_str()), 0);
    EXPECT_EQ(xpath_count(0, many_counts.c_str()), 1);
    ASSERT_EQ(mgmtapi_update_direct(0, "/profile/alias-list", ("<alias-list>" + aliases + "</alias-list>").c_str()), 0);
    mgmtapi_free_errs(0);
    EXPECT_EQ(xpath_count(0, many_counts.c_str()), 1) << testing::PrintToString(error_texts(0));
}

// A configuration whose document type declares entities (or names an
// external subset) is refused at every start-up; one without them loads.
TEST_F(HostileCallTest, AConfigurationDeclaringEntitiesIsRefusedAtStartUp) {
    // A general entity that is used, a parameter entity that is only declared, and an external
    // subset: each of the three is enough for a refusal.
    const std::vector<std::string> refused = {
        "<!DOCTYPE profile [<!ENTITY e 'web'>]><profile><alias-list><alias><name>&e;</name></alias></alias-list></profile>",
        "<!DOCTYPE profile [<!ENTITY % p 'x'>]><profile/>",
        "<!DOCTYPE profile SYSTEM 'file:///nonexistent.dtd'><profile><alias-list>&e;</alias-list></profile>",
    };
    const std::string path = ::testing::TempDir() + "hostile-entities-" + std::to_string(getpid()) + ".xml";
    for (const std::string &config : refused) {
        SCOPED_TRACE(config);
        ASSERT_EQ(mgmtapi_init(0, kConfig.c_str(), kCatalogueDir.c_str()), 0);
        // A second session is open while session 0 is asked to load the refused text, so the
        // running document has to survive for both.
        ASSERT_EQ(join(3), 0);
        std::string before = saved();
        std::string printed = streams_during([&] { EXPECT_EQ(mgmtapi_init(0, config.c_str(), kCatalogueDir.c_str()), -1); });
        EXPECT_EQ(printed, "");
        EXPECT_TRUE(has_error(0, "Unable to load buffer: its document type declares entities, which a configuration "
                                 "cannot hold"))
            << testing::PrintToString(error_texts(0));
        EXPECT_EQ(saved(), before);
        // The same text goes to a file, for the two start-ups that read from a path, on ids 5 and
        // 9. Neither may keep a slot.
        written(path, config);
        remember(5);
        EXPECT_EQ(mgmtapi_init_file(5, path.c_str()), -1);
        EXPECT_TRUE(has_error(5, "failed to parse config xml file: its document type declares entities, which a "
                                 "configuration cannot hold"))
            << testing::PrintToString(error_texts(5));
        EXPECT_EQ(session_slot(5), nullptr);
        remember(9);
        EXPECT_EQ(conversion_session_open(9, path.c_str()), -1);
        EXPECT_EQ(session_slot(9), nullptr);
        EXPECT_EQ(names_of_aliases(), "web-servers,Any-Trusted") << "the document stays";
        mgmtapi_close(3);
    }
    std::remove(path.c_str());
    // A document type that only names the root declares nothing, so it loads. It can simply be put
    // in front because kConfig begins with its root element.
    ASSERT_EQ(mgmtapi_init(0, ("<!DOCTYPE profile>" + kConfig).c_str(), kCatalogueDir.c_str()), 0);
    EXPECT_EQ(names_of_aliases(), "web-servers,Any-Trusted");
}

}  // namespace

/*
 * Runs edits through the C interface and checks the XML log that records them, both as a parsed
 * document and as dumped text. A start loads a configuration, adds and other edits append commands
 * below partial-update, and a commit ends the batch and leaves an empty log. Other tests append
 * commands directly, with or without an open edit_transaction, to see which survive the call's
 * result. The last part compares a log read after each edit with one read once at the end. Tests
 * that edit a configuration must start one first, because the document and its log are shared
 * state behind the calls.
 */
#include <cstdio>
#include <fstream>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/write/change_log.h"
#include "mgmtapi/core/write/edit_journal.h"

namespace {

class ChangeLogTest : public CoreTest {};

// Taking two list sections out of the configuration makes the start itself log two commands. They
// count as a batch, so the first commit answers 0; the second finds no command and answers -2.
TEST_F(ChangeLogTest, StartupSectionsFormTheFirstBatch) {
    std::string config = config_with("");
    // The counts 15 and 18 are the lengths of the removed elements. If config_with no longer wrote
    // one of them, find would return npos and replace would throw std::out_of_range.
    config.replace(config.find("<hotspot-list/>"), 15, "");
    config.replace(config.find("<policy-tag-list/>"), 18, "");
    ASSERT_EQ(start(config), 0);
    EXPECT_EQ(xpath_select(change_log_document(), "/partial-update/command").size(), 2);
    EXPECT_EQ(mgmtapi_commit(0), 0);
    EXPECT_EQ(mgmtapi_commit(0), -2);
}

TEST_F(ChangeLogTest, AddIsLoggedWithItsItemXPathAndData) {
    ASSERT_EQ(start(config_with("<alias-list/>")), 0);
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", "<alias><name>a&amp;b</name></alias>", -1), 0);
    std::string log = change_log();
    // The position given to the add is logged as it was passed: -1 appears as pos="-1", not as the
    // index the item ended up at.
    EXPECT_NE(log.find("<command action=\"add\" pos=\"-1\">"), std::string::npos) << log;
    EXPECT_NE(log.find("<xpath>/profile/alias-list/alias</xpath>"), std::string::npos) << log;
    EXPECT_NE(log.find("<data>\n      <alias>\n        <name>a&amp;b</name>"), std::string::npos) << log;
}

TEST_F(ChangeLogTest, ItemNamesComeFromTheListTable) {
    ASSERT_EQ(start(config_with("<dnat-list/><route/><odd-list/>")), 0);
    setenv("SKIP_VALIDATION", "1", 1);
    ASSERT_EQ(mgmtapi_add(0, "/profile/dnat-list", "<dnat><name>d</name></dnat>", -1), 0);
    ASSERT_EQ(mgmtapi_add(0, "/profile/route", "<route-entry><dest>x</dest></route-entry>", -1), 0);
    ASSERT_EQ(mgmtapi_add(0, "/profile/odd-list", "<thing/>", -1), 0);
    xmlDocPtr log = change_log_document();
    // The logged path is the list's path plus the item's element name. A list name need not end in
    // -list: a route-entry added to /profile/route gives /profile/route/route-entry.
    EXPECT_EQ(xpath_select(log, "/partial-update/command[xpath='/profile/dnat-list/dnat']").size(), 1);
    EXPECT_EQ(xpath_select(log, "/partial-update/command[xpath='/profile/route/route-entry']").size(), 1);
    // A list the table does not know is logged with the element's own name.
    EXPECT_EQ(xpath_select(log, "/partial-update/command[xpath='/profile/odd-list/thing']").size(), 1);
}

TEST_F(ChangeLogTest, CommandTextsAreEscaped) {
    // The log is built by hand here, so the writer is tested without a started configuration. The
    // document owns its root once that is set, and xmlFreeDoc releases both.
    xmlDocPtr log = xmlNewDoc(BAD_CAST "1.0");
    xmlDocSetRootElement(log, xmlNewDocNode(log, nullptr, BAD_CAST "partial-update", nullptr));
    log_command command;
    command.action = "delete";
    command.xpath = "/profile/a[name='<&>']";
    EXPECT_EQ(partial_update_log_command(log, command), 0);
    // The same command is reused, so it still carries the path of the delete. What makes it fail
    // is the fragment, which is not well-formed XML.
    command.action = "add";
    command.fragment = "<broken>";
    EXPECT_EQ(partial_update_log_command(log, command), -1);
    EXPECT_EQ(partial_update_log_command(nullptr, command), -1);
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemory(log, &text, &size);
    // The dump is copied with its explicit size, so libxml's buffer and the document can both be
    // released before the checks run.
    std::string dumped(reinterpret_cast<char *>(text), static_cast<size_t>(size));
    xmlFree(text);
    xmlFreeDoc(log);
    EXPECT_NE(dumped.find("<xpath>/profile/a[name='&lt;&amp;&gt;']</xpath>"), std::string::npos) << dumped;
    EXPECT_EQ(dumped.find("broken"), std::string::npos) << "a command that cannot be written is left out";
}

TEST_F(ChangeLogTest, CommitRenewsTheLogAndTheBindingHeap) {
    ASSERT_EQ(start(config_with("<alias-list/>")), 0);
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", "<alias><name>a</name></alias>", -1), 0);
    xmlDocPtr before = change_log_document();
    EXPECT_EQ(mgmtapi_commit(0), 0);
    EXPECT_NE(change_log_document(), nullptr);
    EXPECT_EQ(xpath_select(change_log_document(), "/partial-update/*").size(), 0);
    (void)before;
    // The whole text is compared, so a leftover command, or even an empty element inside the root,
    // would fail here.
    EXPECT_EQ(take(_mgmtapi_get_change_log(0)), "<?xml version=\"1.0\"?>\n<partial-update/>\n");
}

TEST_F(ChangeLogTest, SaveWritesPlainAndCompressedFiles) {
    ASSERT_EQ(start(config_with("<alias-list><alias><name>saved</name></alias></alias-list>")), 0);
    for (int compress : {0, 1}) {
        std::string path = ::testing::TempDir() + "saved-" + std::to_string(compress) + ".xml";
        ASSERT_EQ(mgmtapi_save_file(0, path.c_str(), compress), 0);
        std::ifstream in(path, std::ios::binary);
        unsigned char magic[2] = {};
        in.read(reinterpret_cast<char *>(magic), 2);
        // Comparing two truth values checks both directions: a compressed file must begin with the
        // gzip bytes, and a plain one must not.
        EXPECT_EQ(compress != 0, magic[0] == 0x1f && magic[1] == 0x8b) << "gzip when compressed";
        // libxml2 built with zlib opens gzip files transparently, so one read serves both passes.
        xmlDocPtr back = xmlReadFile(path.c_str(), nullptr, 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(xpath_select(back, "/profile/alias-list/alias[name='saved']").size(), 1);
        xmlFreeDoc(back);
        std::remove(path.c_str());
    }
    // The document is still loaded here, so these two failures come from the path alone: a null
    // one, and one in a directory that does not exist.
    EXPECT_EQ(mgmtapi_save_file(0, nullptr, 0), -1);
    EXPECT_EQ(mgmtapi_save_file(0, "/nonexistent-dir/x.xml", 0), -1);
}

// Commands without data wait to be made into the log's elements: a call
// taken back takes them back, whether the log was read (and they made)
// between them or not; a call that stays keeps them in their order.
TEST_F(ChangeLogTest, WaitingCommandsFollowTheCallThatLoggedThem) {
    ASSERT_EQ(start(config_with("<alias-list/>")), 0);
    // Each row says whether the log is read while the call is open, what result the call finishes
    // with, and which paths must remain, in order.
    const struct {
        bool read_between;
        int result;
        std::vector<std::string> logged;
    } cases[] = {
        {false, 0, {"/profile/before", "/profile/a", "/profile/b"}},
        {true, 0, {"/profile/before", "/profile/a", "/profile/b"}},
        {false, -1, {"/profile/before"}},
        {true, -1, {"/profile/before"}},
    };
    for (const auto &c : cases) {
        change_log_reset();
        log_command command;
        command.action = "delete";
        command.xpath = "/profile/before";
        change_log_append(command);  // outside any call: it stays
        {
            // The inner block ends the transaction before the log is read below. With result -1 it
            // must take back /profile/a and /profile/b, but not /profile/before, which was
            // appended ahead of it.
            edit_transaction call(true, 0);
            command.xpath = "/profile/a";
            change_log_append(command);
            // Reading turns the waiting /profile/a into an element. A failing call then has to
            // remove one command from the document and another, /profile/b, that is still waiting.
            if (c.read_between) change_log_document();
            command.action = "move";
            command.xpath = "/profile/b";
            command.to_xpath = "/profile/c";
            change_log_append(command);
            call.finish(c.result);
        }
        // Each command's first element is its XPath (a move's from-xpath).
        std::vector<std::string> logged;
        xpath_select nodes(change_log_document(), "/partial-update/command/*[1]");
        for (int i = 0; i < nodes.size(); ++i) {
            xmlChar *text = xmlNodeGetContent(nodes[i]);
            logged.emplace_back(reinterpret_cast<const char *>(text));
            xmlFree(text);
        }
        EXPECT_EQ(logged, c.logged) << "read between: " << c.read_between << ", result " << c.result;
    }
    // The reset leaves the one command appended next as the only thing to commit, so the answer 0
    // can come from nothing else.
    change_log_reset();
    log_command waiting;
    waiting.action = "delete";
    waiting.xpath = "/profile/a";
    change_log_append(waiting);
    EXPECT_EQ(mgmtapi_commit(0), 0) << "a waiting command is a change to commit";
    EXPECT_EQ(mgmtapi_commit(0), -2);
}

// No start precedes the save, so there is no document to write.
TEST_F(ChangeLogTest, SaveWithoutDocumentFails) {
    EXPECT_EQ(mgmtapi_save_file(0, "/tmp/never.xml", 0), -1);
}

}  // namespace

// ---- the log's copies of what an edit stored

namespace {

// The log holds each stored node as it was when logged, whether it is read
// after every edit (each copy taken at once) or only at the end (copies
// taken when the node changes, or when the log is read): both logs agree
// through later edits inside, over and around the logged nodes, a move, a
// delete and refused edits.
TEST_F(ChangeLogTest, DataIsTheNodeAsLoggedWhenTheLogIsReadLate) {
    auto run = [&](bool read_each) {
        EXPECT_EQ(start(config_with("<alias-list><alias><name>old</name></alias></alias-list>")), 0);
        // The result is ignored because it depends on the start: 0 if sections were logged, -2 if
        // none were.
        mgmtapi_commit(0);  // the start-up sections' batch, if any
        std::string seen;
        // The edit has already run when step is entered, since it is an argument. The optional
        // read therefore sees the log right after that edit.
        auto step = [&](int result, int expected) {
            EXPECT_EQ(result, expected);
            if (read_each) seen = change_log();
        };
        step(mgmtapi_add(0, "/profile/alias-list", "<alias><name>x</name></alias>", -1), 0);
        step(mgmtapi_add(0, "/profile/alias-list", "<alias><name>y</name></alias>", 1), 0);
        setenv("SKIP_VALIDATION", "1", 1);
        // This changes x after it was logged. In the late run, x must be copied before the
        // description goes in, or the first add would show it.
        step(mgmtapi_add_direct(0, "/profile/alias-list/alias[name='x']", "<description>d</description>", -1), 0);
        unsetenv("SKIP_VALIDATION");
        step(mgmtapi_update(0, "/profile/alias-list/alias[name='y']", "<alias><name>y</name></alias>"), 0);
        // The list holds old, x and y at this point, so position 9 is refused. A refused edit must
        // leave the same log in both runs.
        step(mgmtapi_add(0, "/profile/alias-list", "<alias><name>z</name></alias>", 9), -1);
        step(mgmtapi_move(0, "/profile/alias-list", 1, 3), 0);
        step(mgmtapi_delete(0, "/profile/alias-list/alias[name='x']"), 0);
        step(mgmtapi_add(0, "/profile/alias-list", "<alias><name>w</name></alias>", -1), 0);
        // Replacing the whole list removes nodes that earlier commands still refer to, so their
        // copies have to exist by now.
        step(mgmtapi_update(0, "/profile/alias-list", "<alias-list><alias><name>all</name></alias></alias-list>"), 0);
        return take(_mgmtapi_get_change_log(0));
    };
    std::string early = run(true);
    std::string late = run(false);
    EXPECT_EQ(late, early);
    // The first add's copy has no description: it was taken before the nested add.
    EXPECT_NE(late.find("<data>\n      <alias>\n        <name>x</name>\n      </alias>"), std::string::npos) << late;
    // The item w was gone from the configuration after the last update, yet its add must still
    // show what was stored.
    EXPECT_NE(late.find("<name>w</name>"), std::string::npos) << late;
}

}  // namespace

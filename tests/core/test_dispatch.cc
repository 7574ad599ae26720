/*
 * Checks how an XPath is routed to a callback row, first through the lookup functions alone and
 * then through the public read and write calls on a started session. The override tables are plain
 * arrays closed by a row of null pointers. Counters raised inside the callbacks, and the distinct
 * text each one returns, show which row answered. Session tests that swap tables do so before
 * start(), and then compare what the callback did with what the stored configuration holds.
 */
#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"

namespace {

// Walks the table by index until row() gives null or a row with a null key, so either kind of end
// stops it.
template <typename Row>
std::vector<std::string> keys(const Row *(*row)(int), int (*lookup)(const char *, const char *)) {
    (void)lookup;
    std::vector<std::string> k;
    for (int i = 0; row(i) && row(i)->xpath_key; ++i) k.push_back(row(i)->xpath_key);
    return k;
}

TEST(DispatchTables, BuiltInRowsAndOrder) {
    auto objects = keys(object_table_row, object_table_lookup);
    auto hooks = keys(hook_table_row, hook_table_lookup);
    // The sizes are asserted, not just expected, because the fixed indexes below would run past
    // the end of a shorter vector.
    ASSERT_EQ(objects.size(), 26u);
    ASSERT_EQ(hooks.size(), 65u);
    // Positions matter as well as counts: a lookup answers with the row's index, and the first
    // matching row wins, so moving a row can change which callback serves a path.
    EXPECT_EQ(objects[0], "/profile/abs-dnat-list");
    EXPECT_EQ(objects[14], "/profile/abs-policy-list");
    EXPECT_EQ(objects[25], "/profile/wireguard-peer-list");
    EXPECT_EQ(hooks[0], "/profile/sslvpn-list");
    EXPECT_EQ(hooks[28], "/profile/system-parameters/ddns-service-list");
    EXPECT_EQ(hooks[64], "/profile/system-parameters/dns-forwarding");
    // The existence tests that exist already answer through their rows.
    EXPECT_EQ(object_table_lookup("/profile/abs-snat-list/abs-snat[name='a']", "EXIST"), 17);
    // A row without an exists callback answers existence through its get.
    EXPECT_EQ(object_table_lookup("/profile/abs-auth-group-list/abs-auth-group", "EXIST"), 3);
    EXPECT_EQ(object_table_lookup("/profile/system-parameters/abs-pptp", "DELETE"), -1);
}

// Shared by the callbacks below. get_b and del_b raise the same counter, so a test that reads
// these must zero them first.
int calls_a = 0, calls_b = 0;
char *get_a(int, const char *) {
    ++calls_a;
    return text_dup("<from-a/>");
}
char *get_b(int, const char *) {
    ++calls_b;
    return text_dup("<from-b/>");
}
int del_b(int, const char *) {
    ++calls_b;
    return 0;
}
int exist_b(int, const char *) { return 0; }

// The slots after the key are add, get, delete, update and exists. The parent key stands before
// its child, so row 0 catches every path under /profile/first and row 1 is never reached, although
// only row 1 has a delete.
const abs_object_ops kRows[] = {
    {"/profile/first", nullptr, get_a, nullptr, nullptr, nullptr},
    {"/profile/first/second", nullptr, get_b, del_b, nullptr, exist_b},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

TEST(DispatchTables, TheFirstRowWhoseKeyIsThePathOrAnAncestorDecidesWithoutFallThrough) {
    dispatch_tables_override(kRows, nullptr);
    EXPECT_EQ(object_table_lookup("/profile/first/second/x", "GET"), 0);
    EXPECT_EQ(object_table_lookup("/profile/first/second/x", "DELETE"), -1) << "row 0 decides";
    EXPECT_EQ(object_table_lookup("/profile/first[a='b']/second[1]/text()", "GET"), 0) << "predicates and text()";
    EXPECT_EQ(object_table_lookup("/x[y='/profile/first']", "GET"), -1) << "a key inside a literal is no step";
    EXPECT_EQ(object_table_lookup("/profile/firs", "GET"), -1);
    EXPECT_EQ(object_table_lookup("/profile/first-x", "GET"), -1) << "keys match whole steps";
    EXPECT_EQ(object_table_lookup("/profile/first", "EXIST"), 0) << "a get callback answers existence";
    EXPECT_EQ(object_table_lookup("/profile/first", "RENAME"), -1);
    EXPECT_EQ(object_table_lookup(nullptr, "GET"), -1);
    // Other XPaths name their rows through the nodes they select.
    for (const char *xpath : {"/profile//first", "/profile/./first", "/profile/*", "/profile/first | /profile/x",
                              "/profile/self::node()/first", "first"})
        EXPECT_EQ(object_table_lookup(xpath, "GET"), -1) << xpath;
    // This is a plain TEST without a fixture, so it drops its own override. The checks above are
    // all EXPECTs, which do not leave the test, so this line runs even after a failure.
    dispatch_tables_override(nullptr, nullptr);
}

TEST(DispatchTables, PlainPathsAndElementPaths) {
    // A null second member means that no plain path exists. Predicates vanish, even nested ones or
    // ones with a slash inside a literal, and a trailing attribute or text() step falls back to
    // its element: /profile/x[y[z='1']][2]/@name gives /profile/x.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/profile/alias-list/alias[name='a/b']/name", "/profile/alias-list/alias/name"},
        {"/profile/x[y[z='1']][2]/@name", "/profile/x"},
        {"/profile/x/text()", "/profile/x"},
        {"/profile//x", nullptr},
        {"/profile/x/..", nullptr},
        {"/profile/x[", nullptr},
        {"/", nullptr},
        {"/profile/ns:x", nullptr},
        {"/profile/x/text()/y", nullptr},
    };
    for (const auto &[xpath, path] : cases) {
        std::optional<std::string> got = plain_xpath_path(xpath);
        EXPECT_EQ(got.has_value(), path != nullptr) << xpath;
        // Guards both sides: an empty result must not be dereferenced, nor a null expectation
        // compared as a string.
        if (got && path) {
            EXPECT_EQ(*got, path) << xpath;
        }
    }
}

class DispatchTest : public CoreTest {
protected:
    // The rows under test get stand-in fragments: no feature rule reads them.
    void without_feature_validators() {
        // Holds nothing but the end row. It is static so that the array outlives this function
        // while the override refers to it.
        static const feature_validator none[] = {{nullptr, 0, nullptr}};
        validator_table_override(none);
    }
};

char *hook_get(int, const char *) { return text_dup("<from-hook/>"); }

TEST_F(DispatchTest, ReadsGoToTheObjectTableThenTheHookTable) {
    // /profile/first is in both tables, with get_b here, so a read that wrongly preferred the
    // hooks would show <from-b/> and raise calls_b.
    const section_hook_ops hooks[] = {
        {"/profile/first", nullptr, get_b, nullptr, nullptr},
        {"/profile/hooked", nullptr, hook_get, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(kRows, hooks);
    ASSERT_EQ(start(config_with("<hooked><x/></hooked><plain><x/></plain>")), 0);
    calls_a = calls_b = 0;
    EXPECT_EQ(take(mgmtapi_get(0, "/profile/first/second")), "<response>\n<from-a/>\n</response>\n");
    EXPECT_EQ(calls_b, 0);
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/hooked")), "<from-hook/>");
    EXPECT_EQ(take(_mgmtapi_get_direct(0, "/profile/hooked/x")), "<x/>") << "direct reads skip both";
    // No row covers /profile/plain, so the answer is the stored element.
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/plain/x")), "<x/>");
    EXPECT_EQ(take(config_get_for_validation(0, "/profile/hooked")), "<from-hook/>");
}

TEST_F(DispatchTest, RowWithoutTheOperationLeavesItToTheGenericCode) {
    ASSERT_EQ(start(config_with("<wireguard-interface-list><wg><name>wg0</name></wg>"
                                "</wireguard-interface-list>")),
              0);
    EXPECT_EQ(take(_mgmtapi_get(0, "/profile/wireguard-interface-list/wg/name")), "<name>wg0</name>");
}

int object_adds = 0;
int object_add(int, const char *) {
    ++object_adds;
    return 0;
}
// Returns 3, a value easily told from success, so the test can see that the callback's own status
// reaches the caller.
int object_update(int, const char *, const char *) { return 3; }

TEST_F(DispatchTest, ObjectRowsTakeOverPublicWritesOnly) {
    const abs_object_ops rows[] = {
        {"/profile/abs-policy-list", object_add, nullptr, nullptr, object_update, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(rows, nullptr);
    without_feature_validators();
    ASSERT_EQ(start(config_with("<abs-policy-list/>")), 0);
    object_adds = 0;
    const char *policy = "<abs-policy><name>p</name></abs-policy>";
    EXPECT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", policy, -1), 0);
    EXPECT_EQ(object_adds, 1);
    EXPECT_EQ(xpath_count(0, "/profile/abs-policy-list/abs-policy"), 0) << "the callback did the whole job";

    // The direct add passes the rows by: the counter stays at 1 and the policy now really lands in
    // the configuration.
    EXPECT_EQ(mgmtapi_add_direct(0, "/profile/abs-policy-list", policy, -1), 0);
    EXPECT_EQ(object_adds, 1);
    EXPECT_EQ(xpath_count(0, "/profile/abs-policy-list/abs-policy"), 1);

    // Empties the error list so that the comparison below sees only what the update records.
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_update(0, "/profile/abs-policy-list/abs-policy[name='p']", policy), 3);
    EXPECT_EQ(error_codes(0), std::vector<int>{13});
}

// A handler that notes something and then writes through a validated
// operation: the note must survive the nested write's validation.
int noting_add(int session, const char *) {
    mgmt_err_printf(session, 0, "noted before the nested write");
    // The nested status becomes the handler's own result. The test's table has no row for the
    // alias list.
    return mgmtapi_add_direct(session, "/profile/alias-list", "<alias><name>made</name></alias>", -1);
}

TEST_F(DispatchTest, ANestedValidatedWriteKeepsWhatTheHandlerRecordedBefore) {
    const abs_object_ops rows[] = {
        {"/profile/abs-policy-list", noting_add, nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(rows, nullptr);
    without_feature_validators();
    ASSERT_EQ(start(config_with("<abs-policy-list/><alias-list/>")), 0);
    // Plants a stale entry. The exact comparison at the end then proves two things at once: this
    // entry is gone and the handler's note is still there.
    mgmt_err_printf(0, 0, "left by an earlier call");
    EXPECT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", "<abs-policy><name>p</name></abs-policy>", -1), 0);
    EXPECT_EQ(xpath_count(0, "/profile/alias-list/alias[name='made']"), 1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"noted before the nested write"})
        << "the caller's call starts the list afresh, the nested write does not";
}

}  // namespace

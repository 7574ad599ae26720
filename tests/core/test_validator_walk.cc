#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"

namespace {

std::vector<std::string> calls;

int recorder(const char *name, const char *step, char *scratch) {
    calls.push_back(std::string(name) + "@" + step + (scratch[0] ? "+" : ""));
    scratch[0] = 'x';
    return 0;
}

#define RECORDING(fn, name) \
    int fn(int, const char *, const char *step, char *scratch, const char *) { return recorder(name, step, scratch); }
RECORDING(any_list, "-list")
RECORDING(abs_policy, "abs-policy-list")
RECORDING(cluster, "cluster")
RECORDING(profile, "profile")
RECORDING(alias_list, "alias-list")
#undef RECORDING

int refuse(int, const char *, const char *, char *, const char *) {
    calls.push_back("refuse");
    return 5;
}

const feature_validator kRows[] = {
    {"-list", 0, any_list},     {"abs-policy-list", 1, abs_policy}, {"cluster", 1, cluster},
    {"profile", 1, profile},    {"alias-list", 1, alias_list},      {"refused-list", 1, refuse},
    {"never", 1, refuse},       {nullptr, 0, nullptr},
};

class ValidatorWalkTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(start(config_with(
                      "<alias-list><alias><name>builtin</name><property>4</property></alias>"
                      "<alias><name>nested</name><members><m><property>4</property></m></members></alias>"
                      "<alias><name>plain</name><property>0</property></alias></alias-list>"
                      "<geolocation-blocking><property>4</property></geolocation-blocking>"
                      "<policy-list/><abs-dnat-list/><abs-object-list/>")),
                  0);
        validator_table_override(kRows);
        calls.clear();
    }
    int walk(int operation, const char *xpath, const char *xml = "<x/>") {
        session_set_operation(0, operation);
        int r = validate_features(0, xpath, xml);
        session_set_operation(0, MGMT_OP_NONE);
        return r;
    }
};

TEST_F(ValidatorWalkTest, StepsAreTriedFromTheDeepestUpToTheFirstExactMatch) {
    struct {
        const char *xpath;
        std::vector<std::string> calls;
    } cases[] = {
        {"/profile/abs-policy-list", {"-list@abs-policy-list", "abs-policy-list@abs-policy-list+"}},
        {"/profile/abs-policy-list/abs-policy[name='a']",
         {"-list@abs-policy-list", "abs-policy-list@abs-policy-list+"}},
        {"/profile/system-parameters/cluster", {"cluster@cluster"}},
        {"/profile/some-section", {}},
        {"/profile/some-list", {"-list@some-list"}},
        {"/profile/some-list/x/y-list", {"-list@y-list", "-list@some-list+"}},
        {"/profile", {"profile@profile"}},
        {"/profile/alias-list/alias[name='a-list']/x", {"-list@alias-list", "alias-list@alias-list+"}},
        {"/profile/x/y-list[1]", {"-list@y-list[1]"}},
    };
    for (const auto &c : cases) {
        calls.clear();
        EXPECT_EQ(walk(MGMT_OP_ADD, c.xpath), 0);
        EXPECT_EQ(calls, c.calls) << c.xpath;
    }
}

// A row that validates another path while its own walk goes on: each walk
// keeps to the steps of its own path, whichever it walked last.
bool nest_once = false;
int nesting_list(int session, const char *, const char *step, char *scratch, const char *xml) {
    recorder("-list", step, scratch);
    if (!nest_once) return 0;
    nest_once = false;
    return validate_features(session, "/profile/abs-policy-list/abs-policy[name='a/b-list']", xml);
}
const feature_validator kNestingRows[] = {
    {"-list", 0, nesting_list}, {"abs-policy-list", 1, abs_policy}, {nullptr, 0, nullptr}};

TEST_F(ValidatorWalkTest, AWalkNestedInARowKeepsEachWalkToItsOwnSteps) {
    validator_table_override(kNestingRows);
    for (int round = 0; round < 3; ++round) {
        calls.clear();
        nest_once = true;
        EXPECT_EQ(walk(MGMT_OP_ADD, "/profile/some-list/x[name='p/q']/y-list"), 0);
        EXPECT_EQ(calls, (std::vector<std::string>{"-list@y-list", "-list@abs-policy-list",
                                                   "abs-policy-list@abs-policy-list+", "-list@some-list+"}))
            << round;
    }
    validator_table_override(kRows);
}

// Rows are chosen by element names: data inside a predicate, even one that
// names another row's element or holds a "/", selects nothing.
TEST_F(ValidatorWalkTest, PredicateValuesSelectNoRow) {
    struct {
        const char *xpath;
        std::vector<std::string> calls;
    } cases[] = {
        {"/profile/some-section/item[name='alias-list']", {}},
        {"/profile/some-section/item[name='cluster']", {}},
        {"/profile/some-section/item[name='x/y-list']", {}},
        {"/profile/some-section/item[name=\"x/cluster\"]", {}},
        {"/profile/some-section/item[name='x]/y-list']", {}},
        {"/profile/some-list/item[name='cluster']", {"-list@some-list"}},
        {"/profile/abs-policy-list/abs-policy[name='a/alias-list']",
         {"-list@abs-policy-list", "abs-policy-list@abs-policy-list+"}},
    };
    for (const auto &c : cases) {
        calls.clear();
        EXPECT_EQ(walk(MGMT_OP_ADD, c.xpath), 0);
        EXPECT_EQ(calls, c.calls) << c.xpath;
    }
}

// The rows of a step are remembered by element name: deleting object after
// object keeps what is remembered the same size.
TEST_F(ValidatorWalkTest, RememberedStepsDoNotGrowWithObjects) {
    walk(MGMT_OP_ADD, "/profile/abs-policy-list/abs-policy[name='p0']");
    const size_t remembered = library().validator_step_memo.rows.size();
    for (int i = 1; i < 50; ++i) {
        const std::string xpath = "/profile/abs-policy-list/abs-policy[name='p" + std::to_string(i) + "']";
        walk(MGMT_OP_ADD, xpath.c_str());
    }
    EXPECT_EQ(library().validator_step_memo.rows.size(), remembered);
}

// A validator receives its step's text whole, whatever its length.
TEST_F(ValidatorWalkTest, EachStepIsHandedOnWhole) {
    for (size_t length : {1, 60, 89, 90, 91, 95, 96, 97, 200, 1000}) {
        const std::string item = "item[name='" + std::string(length, 'n') + "']";
        const std::string list = std::string(length, 'l') + "-list";
        calls.clear();
        EXPECT_EQ(walk(MGMT_OP_ADD, ("/profile/" + list + "/" + item).c_str()), 0);
        EXPECT_EQ(calls, (std::vector<std::string>{"-list@" + list})) << length;
        calls.clear();
        EXPECT_EQ(walk(MGMT_OP_ADD, ("/profile/some-list/" + list + "[name='a']").c_str()), 0);
        EXPECT_EQ(calls, (std::vector<std::string>{"-list@" + list + "[name='a']", "-list@some-list+"})) << length;
    }
}

// Rows put in place where the last ones stood, with other contents, are
// the rows the next write's steps are judged by.
TEST_F(ValidatorWalkTest, RowsRefilledInPlaceAreTheOnesRead) {
    static feature_validator rows[] = {{"alias-list", 1, alias_list}, {nullptr, 0, nullptr}};
    for (const char *element : {"alias-list", "cluster", "alias-list"}) {
        rows[0].element = element;
        validator_table_override(rows);
        for (const char *xpath : {"/profile/alias-list/alias[name='a']", "/profile/alias-list"}) {
            calls.clear();
            EXPECT_EQ(walk(MGMT_OP_ADD, xpath), 0);
            EXPECT_EQ(calls, std::string(element) == "alias-list" ? std::vector<std::string>{"alias-list@alias-list"}
                                                                 : std::vector<std::string>{})
                << element << " " << xpath;
        }
    }
    validator_table_override(kRows);
}

TEST_F(ValidatorWalkTest, RefusalEndsTheWalk) {
    EXPECT_EQ(walk(MGMT_OP_ADD, "/profile/refused-list"), 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"-list@refused-list", "refuse"}));
    session_set_operation(0, MGMT_OP_ADD);
    EXPECT_EQ(mgmtapi_validate(0, "/profile/refused-list", "<profile/>"), 1) << "the front end answers 1";
    session_set_operation(0, MGMT_OP_NONE);
}

TEST_F(ValidatorWalkTest, ArgumentsAreChecked) {
    mgmtapi_free_errs(0);
    EXPECT_EQ(walk(MGMT_OP_ADD, "/profile/alias-list", nullptr), -1);
    EXPECT_EQ(walk(MGMT_OP_ADD, nullptr), -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>(2, "invalid parameters for validation callback function"));
    EXPECT_EQ(walk(MGMT_OP_DELETE, "/profile/alias-list/alias[name='plain']", nullptr), 0);
}

TEST_F(ValidatorWalkTest, WholeSectionsCannotBeDeleted) {
    struct {
        const char *xpath;
        bool refused;
    } cases[] = {
        {"/profile/policy-list", true},         {"/profile/abs-dnat-list", false},
        {"/profile/abs-one-to-one-nat-list", false}, {"/profile/abs-object-list", false},
        {"/profile", true},                     {"/profile/alias-list/alias", false},
        {"//alias-list", true},                 {"/profile/alias-list/..", true},
        {"/", true},                            {"/profile/none-list", false},
    };
    for (const auto &c : cases) EXPECT_EQ(validate_toplevel_delete_guard(c.xpath) != 0, c.refused) << c.xpath;

    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_delete(0, "/profile/alias-list"), -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Cannot delete the configuration: /profile/alias-list"});
    EXPECT_EQ(error_codes(0), std::vector<int>{MGMT_ERR_XPATH});
    EXPECT_EQ(xpath_count(0, "/profile/alias-list"), 1);
}

TEST_F(ValidatorWalkTest, BuiltInObjectsCannotBeDeleted) {
    EXPECT_EQ(walk(MGMT_OP_DELETE, "/profile/alias-list/alias[name='builtin']", nullptr), -1);
    EXPECT_EQ(error_codes(0), std::vector<int>{16});
    EXPECT_EQ(walk(MGMT_OP_DELETE, "/profile/alias-list/alias[name='nested']", nullptr), -1);
    EXPECT_EQ(walk(MGMT_OP_DELETE, "/profile/alias-list/alias[name='plain']", nullptr), 0);
    EXPECT_EQ(walk(MGMT_OP_DELETE, "/profile/alias-list/alias[name='absent']", nullptr), 0);
    EXPECT_EQ(mgmtapi_delete(0, "/profile/alias-list/alias[name='builtin']"), -1);
    EXPECT_EQ(xpath_count(0, "/profile/alias-list/alias[name='builtin']"), 1);
}

// A mark is read whatever nodes hold its text.
TEST_F(ValidatorWalkTest, BuiltInMarkSplitAcrossNodesIsRead) {
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list",
                                 "<alias><name>split</name><property><!--kept--> 4</property></alias>", -1),
              0);
    ASSERT_EQ(take(_mgmtapi_get_direct(0, "/profile/alias-list/alias[name='split']/property")),
              "<property><!--kept--> 4</property>");
    EXPECT_EQ(walk(MGMT_OP_DELETE, "/profile/alias-list/alias[name='split']", nullptr), -1);
    EXPECT_EQ(mgmtapi_delete(0, "/profile/alias-list/alias[name='split']"), -1);
    EXPECT_EQ(xpath_count(0, "/profile/alias-list/alias[name='split']"), 1);
}

// An entry with many children is read through its index past the first
// ones: a mark after them still counts, and none is not invented.
TEST_F(ValidatorWalkTest, BuiltInMarkAfterManyChildrenIsRead) {
    std::string members;
    for (int i = 0; i < 200; ++i) members += "<m>" + std::to_string(i) + "</m>";
    for (const char *mark : {"4", "0"}) {
        const std::string name = std::string("long-") + mark;
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list",
                                     ("<alias><name>" + name + "</name>" + members + "<property>" + mark +
                                      "</property><note/></alias>")
                                         .c_str(),
                                     -1),
                  0);
        const std::string note = "/profile/alias-list/alias[name='" + name + "']/note";
        EXPECT_EQ(walk(MGMT_OP_DELETE, note.c_str(), nullptr), mark[0] == '4' ? -1 : 0) << name;
        EXPECT_EQ(walk(MGMT_OP_DELETE, (note + "/../m[7]").c_str(), nullptr), mark[0] == '4' ? -1 : 0) << name;
    }
}

// A mark reads as the integer 4 in every way the number may be written.
TEST_F(ValidatorWalkTest, BuiltInMarkIsReadAsAnInteger) {
    struct {
        const char *mark;
        bool builtin;
    } cases[] = {{"4", true},   {"04", true},  {"4x", true},   {" 4", true},  {"+4", true},
                 {"40", false}, {"14", false}, {"-4", false},  {"0", false},  {"", false},
                 {"x4", false}, {"44444444444444444444", false}};
    int n = 0;
    for (const auto &c : cases) {
        const std::string name = "m" + std::to_string(++n);
        const std::string item = "<alias><name>" + name + "</name><property>" + c.mark + "</property></alias>";
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", item.c_str(), -1), 0) << c.mark;
        const std::string xpath = "/profile/alias-list/alias[name='" + name + "']";
        EXPECT_EQ(walk(MGMT_OP_DELETE, xpath.c_str(), nullptr), c.builtin ? -1 : 0) << c.mark;
    }
}

TEST_F(ValidatorWalkTest, FragmentsMarkedBuiltInAreRefusedOnUpdate) {
    struct {
        const char *xpath;
        const char *xml;
        int result;
    } cases[] = {
        {"/profile/abs-policy-list/abs-policy[name='Any From Kelbryn']",
         "<abs-policy><property>4</property></abs-policy>", -1},
        {"/profile/abs-policy-list/abs-policy[name='x']", "<abs-policy><property> 4</property></abs-policy>", -1},
        {"/profile/abs-policy-list/abs-policy[name='x']", "<abs-policy><property>0</property></abs-policy>", 0},
        {"/profile/abs-policy-list/abs-policy[name='x']", "<abs-policy><property></property><property>4</property></abs-policy>", -1},
        {"/profile/proxy-action-list/proxy-action[name='p']", "<p><property>4</property></p>", 0},
        {"/profile/app-action-list/app-action[name='Global']", "<a><property>4</property></a>", 0},
        {"/profile/app-action-list/app-action[name=\"Global\"]", "<a><property>4</property></a>", 0},
        {"/profile/geolocation-blocking", "<g><property>4</property></g>", 0},
        {"/profile", "<profile><property>4</property></profile>", 0},
    };
    for (const auto &c : cases) {
        mgmtapi_free_errs(0);
        EXPECT_EQ(walk(MGMT_OP_UPDATE, c.xpath, c.xml) != 0 ? -1 : 0, c.result) << c.xpath << " " << c.xml;
        if (c.result != 0) {
            EXPECT_EQ(error_codes(0), std::vector<int>{16});
        }
    }
    EXPECT_EQ(walk(MGMT_OP_ADD, "/profile/abs-policy-list", "<abs-policy><property>4</property></abs-policy>"), 0);
}

int keep_builtin_in_step(int session, const char *, char **) {
    // The library's own upkeep of a built-in object.
    return mgmtapi_update(session, "/profile/alias-list/alias[name='builtin']",
                          "<alias><name>builtin</name><description>kept</description></alias>");
}

TEST_F(ValidatorWalkTest, CallersMayNotRewriteStoredBuiltInObjects) {
    const char *rewrite = "<alias><name>builtin</name><property>0</property></alias>";
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[name='builtin']", rewrite), -1);
    EXPECT_TRUE(has_code(0, 16));
    EXPECT_EQ(take(_mgmtapi_get_direct(0, "/profile/alias-list/alias[name='builtin']/property")),
              "<property>4</property>");
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[name='plain']",
                             "<alias><name>plain</name><description>d</description></alias>"),
              0);

    const section_hook_ops hooks[] = {
        {"/profile/geolocation-blocking", nullptr, nullptr, nullptr, keep_builtin_in_step},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(nullptr, hooks);
    EXPECT_EQ(mgmtapi_update(0, "/profile/geolocation-blocking", "<geolocation-blocking/>"), 0);
    EXPECT_EQ(take(_mgmtapi_get_direct(0, "/profile/alias-list/alias[name='builtin']/description")),
              "<description>kept</description>");
}

TEST(ValidatorTable, BuiltInRowsInOrder) {
    validator_table_override(nullptr);
    const feature_validator *rows = validator_table();
    int n = 0;
    while (rows[n].element != nullptr) ++n;
    ASSERT_EQ(n, 86);
    EXPECT_STREQ(rows[0].element, "-list");
    EXPECT_EQ(rows[0].exact, 0);
    for (int i = 1; i < n; ++i) EXPECT_EQ(rows[i].exact, 1) << rows[i].element;
    EXPECT_STREQ(rows[51].element, "profile");
    EXPECT_STREQ(rows[85].element, "wireguard-peer-list");
}

}  // namespace

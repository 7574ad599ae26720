#include "mgmtapi/services/ref_check.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstring>

#include "core_fixture.h"
#include "mgmtapi/core/state/library.h"

namespace {

// An alias whose name holds both quote characters, and one that differs
// from it only by what follows the apostrophe.
const char *const kBothQuotes = "it's \"q\"";

class RefCheckTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        ASSERT_EQ(start(config_with(
                      "<service-list><service><name>HTTP</name></service></service-list>"
                      "<alias-list>"
                      "<alias><name>web</name></alias>"
                      "<alias><name>it's &quot;q&quot;</name></alias>"
                      "<alias><name>it's</name></alias>"
                      "<alias><name>a&amp;b</name></alias>"
                      "<alias><name>unused</name></alias>"
                      "<alias><name>twice</name></alias>"
                      "<alias><name>twice</name></alias>"
                      "</alias-list>"
                      "<abs-policy-list><abs-policy><name>allow web</name><service>HTTP</service>"
                      "<from-alias-list><alias>web</alias></from-alias-list></abs-policy></abs-policy-list>"
                      "<dnat-list><dnat><from-alias>it's &quot;q&quot;</from-alias></dnat></dnat-list>"
                      "<proxy-action-list><proxy-action><proxy-name>px</proxy-name></proxy-action></proxy-action-list>"
                      "<alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms>"
                      "<alarm-action><name>al</name></alarm-action></alarms></alarm-action-sub-list>"
                      "</alarm-action-list>")),
                  0);
    }

    int check(const char *outer, int mode, const std::string &fragment) {
        mgmtapi_free_errs(0);
        return ref_check_by_table(0, outer, mode, fragment.c_str());
    }
};

std::string abs_policy(const std::string &aliases, const std::string &service = "HTTP", const std::string &more = "") {
    return "<abs-policy><name>p</name><service>" + service + "</service><from-alias-list>" + aliases +
           "</from-alias-list>" + more + "</abs-policy>";
}

TEST_F(RefCheckTest, NamedObjectsMustExist) {
    struct {
        std::string fragment;
        const char *missing;  // nullptr: passes
    } cases[] = {
        {abs_policy("<alias>Any</alias><alias>web</alias>"), nullptr},
        {abs_policy("<alias>a&amp;b</alias>"), nullptr},  // the value, not its escaped text
        {abs_policy("<alias>it's &quot;q&quot;</alias>"), nullptr},
        {abs_policy("<alias><![CDATA[]]></alias><alias></alias><alias>web</alias>"), nullptr},
        {abs_policy("<alias>missing</alias>"), "missing"},
        {abs_policy("<alias>it's \"</alias>"), "it's \""},
        // Names after an empty one are tested too.
        {abs_policy("<alias/><alias>gone</alias>"), "gone"},
        // Every occurrence of the outer element, as a read hands several out.
        {abs_policy("<alias>web</alias>") + abs_policy("<alias>later</alias>"), "later"},
        {"<?xml version=\"1.0\"?>" + abs_policy("<alias>decl</alias>"), "decl"},
    };
    for (const auto &c : cases) {
        int result = check("abs-policy", REF_MUST_EXIST, c.fragment);
        if (c.missing == nullptr) {
            EXPECT_EQ(result, 0) << c.fragment;
            EXPECT_TRUE(error_texts(0).empty()) << c.fragment;
            continue;
        }
        EXPECT_EQ(result, -1) << c.fragment;
        EXPECT_TRUE(has_error(0, std::string("alias '") + c.missing + "' does not exist")) << c.fragment;
        EXPECT_TRUE(has_error(0, std::string("alias '") + c.missing + "' does not exist.")) << "catalogue 100";
        EXPECT_TRUE(has_code(0, 100));
    }
}

// What a must-exist check inside an add answered for the request's text.
struct checked_in_request {
    int result = 0;
    std::vector<std::string> errors;
    unsigned long parses = 0;
} in_request;

int abs_policy_check_row(int session, const char *xml) {
    const unsigned long before = library().text_parses;
    mgmtapi_free_errs(session);
    in_request.result = ref_check_by_table(session, "abs-policy", REF_MUST_EXIST, xml);
    in_request.errors = error_texts(session);
    in_request.parses = library().text_parses - before;
    return 0;
}

// Inside a request the check reads the fragment the request parsed and
// answers from the lists' name indexes: the same answers and messages as
// from the text, with no parse of its own.
TEST_F(RefCheckTest, TheRequestsFragmentIsCheckedAsItsText) {
    const abs_object_ops rows[] = {
        {"/profile/abs-policy-list", abs_policy_check_row, nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    dispatch_tables_override(rows, nullptr);
    const std::string cases[] = {
        abs_policy("<alias>web</alias>"),
        abs_policy("<alias>twice</alias>"),  // a name stored twice exists
        abs_policy("<alias>twic</alias>"),
        abs_policy("<alias>it's &quot;q&quot;</alias>"),
        abs_policy("<alias>it's &quot;</alias>"),
        abs_policy("<alias>web</alias><alias>absent</alias>"),
        abs_policy("<alias>web</alias>", "FTP"),
        abs_policy("<alias>Any</alias><alias/>"),
        abs_policy("<alias>web</alias>", "HTTP", "<proxy>px</proxy>"),  // keyed by its proxy name
        abs_policy("<alias>web</alias>", "HTTP", "<proxy>web</proxy>"),
        abs_policy("<alias>web</alias>", "HTTP", "<connection-rate-alarm>al</connection-rate-alarm>"),
        abs_policy("<alias>web</alias>", "HTTP", "<connection-rate-alarm>px</connection-rate-alarm>"),
    };
    for (const std::string &fragment : cases) {
        const int as_text = check("abs-policy", REF_MUST_EXIST, fragment);
        const std::vector<std::string> text_errors = error_texts(0);
        setenv("SKIP_VALIDATION", "1", 1);
        in_request = {};
        in_request.result = 7;
        EXPECT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", fragment.c_str(), -1), 0) << fragment;
        unsetenv("SKIP_VALIDATION");
        EXPECT_EQ(in_request.result, as_text) << fragment;
        EXPECT_EQ(in_request.errors, text_errors) << fragment;
        EXPECT_EQ(in_request.parses, 0u) << fragment;
    }
    // The answers as they should be, not only alike.
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[1]), 0);
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[3]), 0);
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[4]), -1);
    EXPECT_TRUE(has_error(0, "alias 'it's \"' does not exist"));
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[6]), -1);
    EXPECT_TRUE(has_error(0, "service 'FTP' does not exist"));
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[8]), 0);
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[9]), -1);
    EXPECT_TRUE(has_error(0, "proxy 'web' does not exist"));
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[10]), 0) << "a list below a tested step";
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, cases[11]), -1);
    EXPECT_TRUE(has_error(0, "alarm action 'px' does not exist"));
}

TEST_F(RefCheckTest, RowsAreTriedInOrderAndTheFirstFailureEndsTheCheck) {
    EXPECT_EQ(check("abs-policy", REF_MUST_EXIST, abs_policy("<alias>nope</alias>", "NoService")), -1);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"service 'NoService' does not exist",
                                                         "service 'NoService' does not exist."}));
    EXPECT_EQ(error_codes(0), (std::vector<int>{kit::ERR_VALUE, 100}));
}

TEST_F(RefCheckTest, ObjectsStillNamedMayNotGo) {
    struct {
        std::string stored;
        const char *used;
    } cases[] = {
        {"<alias><name>unused</name></alias>", nullptr},
        {"<alias><name>it's</name></alias>", nullptr},  // only the alias with both quotes is named
        {"<alias><name>web</name></alias>", "web"},
        {"<alias><name>it's &quot;q&quot;</name></alias>", kBothQuotes},
        {"<alias><name>unused</name></alias>\n<alias><name>web</name></alias>", "web"},
    };
    for (const auto &c : cases) {
        int result = check("alias", REF_MUST_NOT_BE_USED, c.stored);
        if (c.used == nullptr) {
            EXPECT_EQ(result, 0) << c.stored;
            continue;
        }
        EXPECT_EQ(result, -1) << c.stored;
        EXPECT_TRUE(has_error(0, std::string("Alias '") + c.used + "' is already in use.")) << c.stored;
        EXPECT_TRUE(has_code(0, 102));
    }
}

// Rows of a caller's own: those of a table answer as the table's do, and
// one no table holds is asked by its XPath, beside them or alone. Every
// name the occurrence gives is tested, one given twice too.
TEST_F(RefCheckTest, InUseRowsOfACallersOwn) {
    const ref_check_row rows[] = {
        {"name", "/profile/abs-policy-list/abs-policy/from-alias-list[alias={}]", "Alias"},
        {"name", "/profile/abs-policy-list/abs-policy[name={}]", "Policy name"},
    };
    const struct {
        int first, count;
        std::string fragment;
        const char *used;  // the reason's label and name; nullptr: passes
    } cases[] = {
        {0, 2, "<alias><name>unused</name></alias>", nullptr},
        {0, 2, "<alias><name>web</name></alias>", "Alias 'web'"},
        {0, 2, "<alias><name>allow web</name></alias>", "Policy name 'allow web'"},
        {1, 1, "<alias><name>allow web</name></alias>", "Policy name 'allow web'"},
        {1, 1, "<alias><name>web</name></alias>", nullptr},
        {0, 1, "<alias><name>unused</name><x><name>web</name></x></alias>", "Alias 'web'"},
        {0, 1, "<alias><name>web</name><name>web</name></alias>", "Alias 'web'"},
        {0, 2, "<alias><name>unused</name></alias><alias><name>allow web</name></alias>", "Policy name 'allow web'"},
    };
    for (const auto &c : cases) {
        mgmtapi_free_errs(0);
        const int result = ref_check_in_use(0, rows + c.first, c.count, "alias", c.fragment.c_str());
        if (c.used == nullptr) {
            EXPECT_EQ(result, 0) << c.fragment;
            continue;
        }
        EXPECT_EQ(result, -1) << c.fragment;
        EXPECT_TRUE(has_error(0, std::string(c.used) + " is already in use.")) << c.fragment;
    }
}

TEST_F(RefCheckTest, AbstractObjectsExistThroughTheirConcreteForm) {
    const ref_check_row rows[] = {{"member", "/profile/abs-alias-list/abs-alias[name={}]", nullptr}};
    EXPECT_EQ(ref_check_exists(0, rows, 1, "m", "<m><member>web</member></m>"), 0);
    EXPECT_EQ(ref_check_exists(0, rows, 1, "m", "<m><member>none</member></m>"), -1);
    EXPECT_TRUE(has_error(0, " 'none' does not exist")) << "a row without label";
}

// Rows at one address that read other elements from one call to the next
// are checked as they now stand.
TEST_F(RefCheckTest, RowsReusedForOtherElementsAreCheckedAsGiven) {
    const struct {
        const char *element, *format;
        int result;
    } cases[] = {
        {"member", "/profile/alias-list/alias[name={}]", 0},
        {"service", "/profile/alias-list/alias[name={}]", -1},
        {"member", nullptr, 0},
        {"service", "/profile/service-list/service[name={}]", 0},
        {"member", "/profile/service-list/service[name={}]", -1},
    };
    ref_check_row rows[1];
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.element) + (c.format ? c.format : " (no format)"));
        rows[0] = {c.element, c.format, nullptr};
        mgmtapi_free_errs(0);
        EXPECT_EQ(ref_check_exists(0, rows, 1, "m", "<m><member>web</member><service>HTTP</service></m>"), c.result);
    }
}

TEST_F(RefCheckTest, RefusesWhatItCannotCheck) {
    const ref_check_row rows[] = {{"alias", "/profile/alias-list/alias[name={}]", "alias"}};
    EXPECT_EQ(ref_check(0, nullptr, 1, "x", "<x/>", REF_MUST_EXIST), -1);
    EXPECT_EQ(ref_check(0, rows, 1, nullptr, "<x/>", REF_MUST_EXIST), -1);
    EXPECT_EQ(ref_check(0, rows, 1, "x", nullptr, REF_MUST_EXIST), -1);
    EXPECT_EQ(ref_check(0, rows, 1, "x", "<x/>", 7), -1);
    mgmtapi_free_errs(0);
    EXPECT_EQ(ref_check(0, rows, 1, "x", "<x><alias>web</x>", REF_MUST_EXIST), -1);
    EXPECT_FALSE(error_texts(0).empty()) << "a fragment that does not parse is refused with a reason";
    EXPECT_EQ(check("no-such-outer", REF_MUST_EXIST, "<x/>"), -1);
}

TEST_F(RefCheckTest, EveryTableIsFoundByItsElementAndMode) {
    for (int i = 0; i < ref_check_table_count; ++i) {
        const ref_check_table &t = ref_check_tables[i];
        EXPECT_EQ(ref_check_table_find(t.outer, t.mode), &t) << t.outer;
        for (int r = 0; r < t.row_count; ++r) {
            std::string format = t.rows[r].format;
            EXPECT_EQ(format.find("%s"), std::string::npos) << format;
            EXPECT_EQ(format.find("{}"), format.rfind("{}")) << "one place for the name: " << format;
            kit::built_xpath filled = kit::xpath(t.rows[r].format, kBothQuotes);
            ASSERT_TRUE(filled) << format;
            xmlXPathCompExprPtr compiled = xmlXPathCompile(BAD_CAST filled->c_str());
            EXPECT_NE(compiled, nullptr) << *filled;
            xmlXPathFreeCompExpr(compiled);
        }
    }
    EXPECT_EQ(ref_check_table_find("service", REF_MUST_EXIST), nullptr);
}

TEST_F(RefCheckTest, TheFirstFailingValueOfOneOccurrence) {
    EXPECT_EQ(ref_check_values(0, "alias", "<alias>web</alias><alias>x</alias><alias>y</alias>",
                               "/profile/alias-list/alias[name={}]", REF_MUST_EXIST),
              std::optional<std::string>("x"));
    EXPECT_EQ(ref_check_values(0, "alias", "<alias>web</alias>", "/profile/alias-list/alias[name={}]",
                               REF_MUST_NOT_BE_USED),
              std::optional<std::string>("web"));
    EXPECT_FALSE(ref_check_values(0, "alias", "<alias>Any</alias>", "/profile/alias-list/alias[name={}]",
                                  REF_MUST_EXIST));
}

// ---- Whole-document check ------------------------------------------------------

kit::owned_doc document(const std::string &body) { return kit::parse("<profile>" + body + "</profile>"); }

struct DocCase {
    const char *what;
    std::string body;
    const char *message;  // nullptr: the document passes
};

class RefObjectsTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(start(config_with("")), 0);
    }
};

TEST_F(RefObjectsTest, EveryNameMustBeABaseName) {
    const std::string services = "<service-list><service><name>HTTP</name></service></service-list>";
    const std::string aliases =
        "<alias-list><alias><name>web</name></alias><alias><name>it's \"q\"</name></alias></alias-list>";
    DocCase cases[] = {
        {"consistent", services + aliases +
                           "<policy-list><policy><name>p</name><service>HTTP</service>"
                           "<from-alias-list><alias>web</alias></from-alias-list>"
                           "<to-alias-list><alias>it's \"q\"</alias></to-alias-list></policy></policy-list>",
         nullptr},
        {"empty reference", services + "<policy-list><policy><name>p</name><service/></policy></policy-list>",
         nullptr},
        {"missing service", services + "<policy-list><policy><name>p</name><service>FTP</service></policy>"
                                       "</policy-list>",
         "Service 'FTP' doesn't exist."},
        {"aliases named, none stored",
         "<alias-list/><dnat-list><dnat><from-alias>web</from-alias><to-alias>db</to-alias></dnat></dnat-list>",
         "Alias 'web' doesn't exist."},
        {"a quote of difference", aliases + "<dnat-list><dnat><to-alias>it's</to-alias></dnat></dnat-list>",
         "Alias 'it's' doesn't exist."},
        {"rows in table order",
         "<policy-list><policy><name>p</name><service>FTP</service><schedule>night</schedule></policy>"
         "</policy-list>",
         "Service 'FTP' doesn't exist."},
        {"no peer addresses", "<ike-policy-list><ike-policy><name>g</name></ike-policy></ike-policy-list>",
         nullptr},
        {"a peer address group", "<ike-policy-list><ike-policy><peer-addr>peers</peer-addr></ike-policy>"
                                 "</ike-policy-list>",
         "The remote gateway IP address 'peers' doesn't exist."},
        {"namespaced elements are not the configuration's",
         "<policy-list xmlns='urn:x'><policy><service>FTP</service></policy></policy-list>", nullptr},
    };
    for (const DocCase &c : cases) {
        kit::owned_doc doc = document(c.body);
        ASSERT_TRUE(doc) << c.what;
        mgmtapi_free_errs(0);
        int all = ref_objects_check_all(0, doc.get());
        // Row by row as the validator of a whole configuration walks them.
        int by_row = 0;
        for (int r = 0; r < ref_object_row_count && by_row == 0; ++r)
            by_row = ref_objects_check(0, ref_object_rows[r], doc.get());
        if (c.message == nullptr) {
            EXPECT_EQ(all, 0) << c.what;
            EXPECT_EQ(by_row, 0) << c.what;
            EXPECT_TRUE(error_texts(0).empty()) << c.what;
            continue;
        }
        EXPECT_EQ(all, -1) << c.what;
        EXPECT_EQ(by_row, -1) << c.what;
        std::string catalogue = std::string(c.message);
        catalogue.replace(catalogue.size() - std::strlen("doesn't exist."), std::string::npos, "does not exist.");
        EXPECT_EQ(error_texts(0), (std::vector<std::string>{c.message, catalogue, c.message, catalogue}))
            << c.what;
        EXPECT_EQ(error_codes(0), (std::vector<int>{kit::ERR_VALUE, 100, kit::ERR_VALUE, 100})) << c.what;
    }
}

TEST_F(RefObjectsTest, RowsOutsidePlainChildPathsUseTheEvaluator) {
    kit::owned_doc doc = document("<a><b>x</b><b>y</b></a><c><d n='1'>x</d><d>z</d></c>");
    ref_object_row row = {"/profile/a/b", {"//d[@n]"}, "D"};
    EXPECT_EQ(ref_objects_check(0, row, doc.get()), 0);
    ref_object_row strict = {"/profile/a/b", {"/profile/c/d[last()]"}, "D"};
    EXPECT_EQ(ref_objects_check(0, strict, doc.get()), -1);
    EXPECT_TRUE(has_error(0, "D 'z' doesn't exist."));
    EXPECT_EQ(ref_objects_check(0, row, nullptr), -1);
    EXPECT_EQ(ref_objects_check_all(0, nullptr), -1);
}

TEST_F(RefObjectsTest, NameSetsAndDumps) {
    kit::owned_doc doc = document(
        "<alias-list><alias><name>b</name></alias><alias><name>a</name></alias><alias><name>b</name></alias>"
        "<alias><name/></alias></alias-list>"
        "<policy-list><policy><from-alias-list><alias>a</alias><alias/></from-alias-list></policy></policy-list>");
    ref_names base;
    EXPECT_EQ(get_all_base_objects(0, base, ref_object_rows[2], doc.get()), 0);
    ASSERT_EQ(base.size(), 3u) << "each text once, the empty one included";
    EXPECT_EQ(base[0], "b");
    EXPECT_EQ(base[1], "a");
    EXPECT_EQ(check_duplicate_objects(0, base, "a"), 1);
    EXPECT_EQ(check_duplicate_objects(0, base, "c"), 0);
    EXPECT_EQ(append_objects(0, base, {"c", "a"}), 4);
    free_objects(0, base);
    EXPECT_EQ(base.size(), 0u);

    ref_names refs;
    get_all_ref_objects(0, refs, ref_object_rows[2], doc.get());
    ASSERT_EQ(refs.size(), 1u) << "empty references are no names";

    std::optional<std::string> dump = xpath_nodes_dump(0, "/profile/alias-list/alias/name", doc.get());
    ASSERT_TRUE(dump);
    ref_names parsed;
    EXPECT_EQ(parse_the_objects_list(0, dump->c_str(), "/profile/alias-list/alias/name", parsed), 3);
    EXPECT_FALSE(xpath_nodes_dump(0, "/profile/none", doc.get()));

    char tag[5];
    EXPECT_EQ(get_xpath_tag_name(0, "/profile/a/name", tag, sizeof tag), 0);
    EXPECT_STREQ(tag, "name");
    EXPECT_EQ(get_xpath_tag_name(0, "/profile/a/names", tag, sizeof tag), -1) << "bounded by the buffer";
    EXPECT_STREQ(tag, "");
    EXPECT_EQ(get_xpath_tag_name(0, nullptr, tag, sizeof tag), -1);

    EXPECT_TRUE(get_doc_by_xml(0, "<a/>"));
    EXPECT_FALSE(get_doc_by_xml(0, "<a>"));
    EXPECT_FALSE(get_doc_by_xml(0, nullptr));
}

}  // namespace

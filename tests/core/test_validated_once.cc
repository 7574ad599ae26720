// One validation per fragment per call: a handler's nested write of the
// fragment its caller's write has just validated, at the same place, does
// not run the schema and the rows again; anything else is validated.
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/write/config_edit.h"

namespace {

const std::string kAliases = config_with("<alias-list><alias><name>a1</name></alias></alias-list>");

const char *const kList = "/profile/alias-list";

// What the object row does with the text its add received.
std::function<void(const char *xml)> nested;
// Calls of the alias-list validator row; it refuses an alias named "refused".
int row_calls = 0;

int counting_row(int, const char *, const char *, char *, const char *xml) {
    ++row_calls;
    return xml != nullptr && std::strstr(xml, "<name>refused</name>") != nullptr ? 1 : 0;
}

int alias_add(int, const char *xml) {
    nested(xml);
    return 0;
}

class ValidatedOnceTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_EQ(start(kAliases), 0);
        dispatch_tables_override(kRows, nullptr);
        validator_table_override(kValidators);
    }
    void TearDown() override {
        validator_table_override(nullptr);
        dispatch_tables_override(nullptr, nullptr);
        CoreTest::TearDown();
    }
    // The caller's add of `xml`, with the schema stages and row calls it ran.
    struct runs {
        int result;
        unsigned long schemas, walks;
        int rows;
    };
    runs add(const std::string &xml) {
        library().schema_validations = library().feature_validations = 0;
        row_calls = 0;
        int result = mgmtapi_add(0, kList, xml.c_str(), -1);
        return {result, library().schema_validations, library().feature_validations, row_calls};
    }
    static int count(const char *xpath) { return xpath_select(config_document(), xpath).size(); }
    // Back to the one stored alias.
    static void clear() {
        if (count("/profile/alias-list/alias") > 1) {
            ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/alias-list/alias[name != 'a1']"), 0);
        }
    }

    static inline const abs_object_ops kRows[] = {{kList, alias_add, nullptr, nullptr, nullptr, nullptr},
                                                  {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    static inline const feature_validator kValidators[] = {{"alias-list", 1, counting_row}, {nullptr, 0, nullptr}};
};

const std::string kGiven = "<alias><name>n</name><description>d</description></alias>";

int nested_add(const char *xpath, const std::string &xml) { return mgmtapi_add_direct(0, xpath, xml.c_str(), -1); }

TEST_F(ValidatedOnceTest, ANestedWriteOfTheValidatedFragmentAtItsPlaceIsNotValidatedAgain) {
    struct {
        const char *what;
        std::function<void(const char *)> handler;
        unsigned long schemas, walks;
        std::string given = kGiven;
    } cases[] = {
        {"the same text", [](const char *xml) { EXPECT_EQ(nested_add(kList, xml), 0); }, 1, 1},
        {"the same tree, laid out otherwise",
         [](const char *) {
             EXPECT_EQ(nested_add(kList, "<alias>\n  <name>n</name>\n  <!-- c -->\n  <description>d</description>\n"
                                         "</alias>"),
                       0);
         },
         1, 1},
        // A changed value, a blank value for an empty one, another place
        // naming the same list: validated again.
        {"a changed fragment",
         [](const char *) { EXPECT_EQ(nested_add(kList, "<alias><name>n</name><description>e</description></alias>"), 0); },
         2, 2},
        {"a blank value",
         [](const char *) {
             EXPECT_EQ(nested_add(kList, "<alias><name>n</name><description> </description></alias>"), 0);
         },
         2, 2, "<alias><name>n</name><description/></alias>"},
        {"another place", [](const char *xml) { EXPECT_EQ(nested_add("//alias-list", xml), 0); }, 2, 2},
        // The configuration changed in between: the schema's answer stands,
        // the rows judge again.
        {"after another write",
         [](const char *xml) {
             EXPECT_EQ(nested_add(kList, "<alias><name>other</name></alias>"), 0);
             EXPECT_EQ(nested_add(kList, xml), 0);
         },
         2, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nested = c.handler;
        const runs r = add(c.given);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.schemas, c.schemas);
        EXPECT_EQ(r.walks, c.walks);
        EXPECT_EQ(r.rows, static_cast<int>(c.walks));
        EXPECT_EQ(count("/profile/alias-list/alias[name='n']"), 1);
        clear();
    }
}

// A validation that refused marks nothing: the same fragment written again
// in the call is judged again, and refused again.
TEST_F(ValidatedOnceTest, ARefusedValidationIsNotTakenForAPass) {
    struct {
        const char *what, *fragment;
        unsigned long schemas, walks;
    } cases[] = {
        {"refused by a row", "<alias><name>refused</name></alias>", 3, 3},
        {"refused by the schema", "<alias><description>x</description></alias>", 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fragment = c.fragment;
        nested = [&](const char *) {
            EXPECT_EQ(nested_add(kList, fragment), -1);
            EXPECT_EQ(nested_add(kList, fragment), -1);
        };
        const runs r = add(kGiven);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.schemas, c.schemas);
        EXPECT_EQ(r.walks, c.walks);
        EXPECT_EQ(count("/profile/alias-list/alias"), 1);
        clear();
    }
}

// A handler's direct write of a copy of the request's fragment in which it
// gave some elements other texts: the schema stage stands for it only when
// those elements, named as retexted, are all that differ and still hold
// text alone.
TEST_F(ValidatedOnceTest, ACopyWithRetextedElementsTakesTheSchemaStageOfItsFragment) {
    // Edits the copy's root; fills the elements it names as retexted.
    using edit = std::function<void(xmlNodePtr root, std::vector<xmlNodePtr> &retexted)>;
    auto element = [](xmlNodePtr root, const char *name) {
        for (xmlNodePtr child = root->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST name)) return child;
        return static_cast<xmlNodePtr>(nullptr);
    };
    auto retext = [&](xmlNodePtr root, const char *name, const char *text) {
        xmlNodePtr node = element(root, name);
        xmlNodeSetContent(node, BAD_CAST text);
        return node;
    };
    struct {
        const char *what;
        edit change;
        bool write_between;
        unsigned long schemas, walks;
        bool retexted_e = true;  // the stored description reads "e"
    } cases[] = {
        {"a named element retexted",
         [&](xmlNodePtr root, std::vector<xmlNodePtr> &named) { named.push_back(retext(root, "description", "e")); },
         false, 1, 1},
        // The configuration changed in between: the rows judge again.
        {"after another write",
         [&](xmlNodePtr root, std::vector<xmlNodePtr> &named) { named.push_back(retext(root, "description", "e")); },
         true, 2, 3},
        {"another element retexted",
         [&](xmlNodePtr root, std::vector<xmlNodePtr> &named) {
             retext(root, "description", "e");
             named.push_back(element(root, "name"));
         },
         false, 2, 2},
        {"a named element given an element",
         [&](xmlNodePtr root, std::vector<xmlNodePtr> &named) {
             xmlNodePtr node = element(root, "description");
             xmlNewChild(node, nullptr, BAD_CAST "x", nullptr);
             named.push_back(node);
         },
         false, 2, 2, false},
        {"an element added",
         [&](xmlNodePtr root, std::vector<xmlNodePtr> &named) {
             named.push_back(retext(root, "description", "e"));
             xmlNewChild(root, nullptr, BAD_CAST "x", nullptr);
         },
         false, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nested = [&](const char *) {
            const request *r = current_request();
            ASSERT_NE(r, nullptr);
            ASSERT_NE(r->fragment, nullptr);
            unique_doc copy(xmlNewDoc(BAD_CAST "1.0"));
            xmlNodePtr root = xmlDocCopyNode(r->fragment, copy.get(), 1);
            xmlDocSetRootElement(copy.get(), root);
            std::vector<xmlNodePtr> named;
            c.change(root, named);
            std::sort(named.begin(), named.end());
            if (c.write_between) {
                EXPECT_EQ(nested_add(kList, "<alias><name>other</name></alias>"), 0);
            }
            EXPECT_EQ(config_add_node(0, kList, std::move(copy), -1, EDIT_DIRECT, &named), 0);
        };
        const runs r = add(kGiven);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.schemas, c.schemas);
        EXPECT_EQ(r.walks, c.walks);
        EXPECT_EQ(count("/profile/alias-list/alias[name='n']"), 1);
        EXPECT_EQ(count("/profile/alias-list/alias[name='n'][description='e']"), c.retexted_e ? 1 : 0);
        clear();
    }
}

// A handler's tree built from its request's validated record with values
// their types take: the request's schema stage stands for it, its rows
// judge it; with no validated request to rest on it is validated in full.
TEST_F(ValidatedOnceTest, ATreeDerivedFromTheValidatedRecordTakesItsSchemaStageAndRunsItsRows) {
    auto derived_add = [](const char *xml) {
        unique_doc tree(xmlReadMemory(xml, static_cast<int>(std::strlen(xml)), nullptr, nullptr, 0));
        return config_add_node(0, kList, std::move(tree), -1, EDIT_DIRECT, nullptr, true);
    };
    struct {
        const char *what, *derived;
        int answer;
        unsigned long schemas, walks;
    } cases[] = {
        {"passed by its row", "<alias><name>d</name></alias>", 0, 1, 2},
        {"refused by its row", "<alias><name>refused</name></alias>", -1, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int answer = 1;
        nested = [&](const char *) { answer = derived_add(c.derived); };
        const runs r = add(kGiven);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(r.schemas, c.schemas);
        EXPECT_EQ(r.walks, c.walks);
        EXPECT_EQ(r.rows, static_cast<int>(c.walks));
        EXPECT_EQ(count("/profile/alias-list/alias[name='d']"), c.answer == 0 ? 1 : 0);
        clear();
    }
    // A caller's own write of such a tree rests on nothing.
    library().schema_validations = 0;
    EXPECT_EQ(derived_add("<alias><description>x</description></alias>"), -1);
    EXPECT_EQ(library().schema_validations, 1u);
    EXPECT_EQ(count("/profile/alias-list/alias"), 1);
}

}  // namespace

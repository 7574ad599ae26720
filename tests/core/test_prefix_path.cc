// An XPath the plain-path walk cannot answer is answered from its longest
// prefix of plain and keyed steps, through the name index, with the engine
// evaluating the rest from the nodes the prefix selects: the same nodes in
// the same order as the engine over the whole document, which answers
// whatever that rest could change the meaning of.
#include <libxml/xpath.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"

namespace {

std::string rule(const std::string &name, const std::string &pattern) {
    return "<rule><name>" + name + "</name><pattern>" + pattern + "</pattern></rule>";
}

std::string action(const std::string &name, int property, const std::string &rules) {
    return "<proxy-action><proxy-name>" + name + "</proxy-name><property>" + std::to_string(property) +
           "</property><http><trusted-hosts>" + rules + "</trusted-hosts><rules>" + rule("r", "p") +
           "</rules></http></proxy-action>";
}

// Two actions of one name (several prefix nodes), rules of one name twice.
const std::string kActions = config_with(
    "<proxy-action-list>" +
    action("HTTP-Client", 4, rule("a", "*.x") + rule("k", "*.k") + rule("b", "*.k") + rule("k", "*.k")) +
    action("Other", 0, rule("k", "*.k")) + action("Twice", 0, rule("k", "1") + rule("m", "2")) +
    action("Twice", 4, rule("k", "3")) + "</proxy-action-list>");

const std::string kAction = "/profile/proxy-action-list/proxy-action";

std::vector<xmlNodePtr> library_nodes(const std::string &xpath) {
    xpath_select nodes(config_document(), xpath.c_str());
    std::vector<xmlNodePtr> out;
    for (int i = 0; i < nodes.size(); ++i) out.push_back(nodes[i]);
    return out;
}

// The engine over the whole document, in a context of its own.
std::vector<xmlNodePtr> engine_nodes(const std::string &xpath) {
    xmlXPathContextPtr context = xmlXPathNewContext(config_document());
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), context);
    std::vector<xmlNodePtr> out;
    if (found != nullptr && found->nodesetval != nullptr)
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) out.push_back(found->nodesetval->nodeTab[i]);
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    return out;
}

class PrefixPathTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        setenv("SKIP_VALIDATION", "1", 1);
        ASSERT_EQ(start(kActions), 0);
    }
    void TearDown() override {
        unsetenv("SKIP_VALIDATION");
        CoreTest::TearDown();
    }
    // Whole-document evaluations during `call`.
    template <class F>
    unsigned long document_evaluations(F call) {
        const unsigned long before = library().xpath_document_evaluations;
        call();
        return library().xpath_document_evaluations - before;
    }
};

TEST_F(PrefixPathTest, ReadsAndCountsSelectWhatTheEngineSelects) {
    struct {
        std::string xpath;
        size_t count;
        bool through_prefix;
    } cases[] = {
        // The prefix walked through the index, the rest from its nodes.
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[name='k' and pattern='*.k'][1]", 1, true},
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[name='k'][last()]/pattern", 1, true},
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[2]", 1, true},
        {kAction + "[proxy-name='HTTP-Client']/http/*/rule[name='k' or name='r']", 3, true},
        {kAction + "[proxy-name='HTTP-Client' and property=4]/http/trusted-hosts/rule[pattern='*.k'][2]/name", 1, true},
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[name='k'][2]/pattern/text()", 1, true},
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[name='b']/../rule[1]", 1, true},
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[name='b']/..", 1, true},
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[../rule/name='a'][3]", 1, true},
        // Several nodes of one name: their answers one after another.
        {kAction + "[proxy-name='Twice']/http/trusted-hosts/rule[1]/pattern", 2, true},
        {kAction + "[proxy-name='Twice']/http/*/rule[name!='m']", 4, true},
        {kAction + "[proxy-name='none']/http/trusted-hosts/rule[name='k'][1]", 0, true},
        // The n-th node of such a path, or of a plain one, in document order.
        {"(" + kAction + "[proxy-name='Twice']/http/trusted-hosts/rule)[2]", 1, true},
        {"(" + kAction + "[proxy-name='Twice']/http/*/rule[name='k' or name='r'][1])[3]", 1, true},
        {"(" + kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[name='k' and pattern='*.k'])[1]", 1, true},
        {"(" + kAction + "[proxy-name='Twice']/http/trusted-hosts/rule)[9]", 0, true},
        {"(" + kAction + "/proxy-name)[3]", 1, true},
        // What the prefix would answer otherwise goes to the whole document.
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[1] | " + kAction +
             "[proxy-name='Other']/http/trusted-hosts/rule",
         2, false},
        {kAction + "[proxy-name='none']/http/rules/rule | /profile/proxy-action-list/proxy-action[1]/proxy-name", 1,
         false},
        {kAction + "[proxy-name='Twice']//rule[1]", 4, false},
        {kAction + "[proxy-name='Twice']/http/trusted-hosts/rule[1]/../../..", 2, true},
        {kAction + "[proxy-name='Twice']/http/trusted-hosts/rule[1]/../../../..", 1, false},
        {kAction + "[proxy-name='Twice']/../proxy-action[proxy-name='Other']/http/trusted-hosts/rule[1]", 1, false},
        {kAction + "[proxy-name='Twice']/http/trusted-hosts/rule[2]/ancestor::proxy-action", 1, false},
        {kAction + "[proxy-name='Twice'][2]/http/trusted-hosts/rule[1]/pattern", 1, false},
        {kAction + "[proxy-name='Twice'][last()]/http/trusted-hosts/rule", 1, false},
        {"(" + kAction + "[proxy-name='Twice']/http/trusted-hosts/rule)[last()]", 1, false},
        {"(" + kAction + "[proxy-name='Twice']/http/trusted-hosts/rule | " + kAction + "[proxy-name='Other'])[1]", 1,
         false},
        {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[1]/following::rule[name='k'][1]", 1, false},
        {"/profile//proxy-action[proxy-name='Other']/http/trusted-hosts/rule[1]", 1, false},
        {kAction + "[position()=3]/http/trusted-hosts/rule[name='m']", 1, false},
    };
    for (const auto &c : cases) {
        std::vector<xmlNodePtr> answered;
        const unsigned long whole = document_evaluations([&] { answered = library_nodes(c.xpath); });
        EXPECT_EQ(answered.size(), c.count) << c.xpath;
        EXPECT_EQ(answered, engine_nodes(c.xpath)) << c.xpath;
        EXPECT_EQ(whole, c.through_prefix ? 0u : 1u) << c.xpath;
        int counted = 0;
        EXPECT_EQ(document_evaluations([&] { counted = xpath_count(0, c.xpath.c_str()); }), whole) << c.xpath;
        EXPECT_EQ(counted, static_cast<int>(c.count)) << c.xpath;
    }
    // The caller's read, wrapped, through the prefix.
    EXPECT_EQ(document_evaluations([] {
                  EXPECT_EQ(take(_mgmtapi_get(0, (kAction + "[proxy-name='Twice']/http/trusted-hosts/rule[2]/pattern")
                                                     .c_str())),
                            "<pattern>2</pattern>");
              }),
              0u);
}

TEST_F(PrefixPathTest, FailuresAreTheEngines) {
    // A rest the engine refuses fails on the whole document, which reports.
    for (const std::string &bad : {kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[",
                                   kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[nosuch()][1]",
                                   kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[$v]",
                                   "(" + kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule[$v])[1]"}) {
        xpath_select nodes(config_document(), bad.c_str());
        EXPECT_TRUE(nodes.failed()) << bad;
        mgmtapi_free_errs(0);
        EXPECT_EQ(take(_mgmtapi_get(0, bad.c_str())), "<null>") << bad;
        EXPECT_TRUE(has_code(0, MGMT_ERR_XPATH)) << bad;
    }
}

TEST_F(PrefixPathTest, DeletesAndUpdatesTargetWhatThePrefixSelects) {
    const std::string rules = kAction + "[proxy-name='HTTP-Client']/http/trusted-hosts/rule";
    EXPECT_EQ(document_evaluations([&] {
                  ASSERT_EQ(mgmtapi_update_direct(0, (rules + "[name='k'][2]/pattern").c_str(),
                                                  "<pattern>*.new</pattern>"),
                            0);
                  ASSERT_EQ(mgmtapi_delete_direct(0, (rules + "[name='k' and pattern='*.k'][1]").c_str()), 0);
              }),
              0u);
    EXPECT_EQ(take(_mgmtapi_get(0, (rules + "/pattern").c_str())),
              "<pattern>*.x</pattern><pattern>*.k</pattern><pattern>*.new</pattern>");
    // The other actions' rules are untouched.
    EXPECT_EQ(xpath_count(0, (kAction + "/http/trusted-hosts/rule[name='k']").c_str()), 4);
}

// The indexes of lists inside what a delete removes go with it, whether the
// removed subtree is smaller than the set of indexes or larger: a list
// added in its place is looked up afresh, never through a freed node.
TEST_F(PrefixPathTest, IndexesInsideARemovedSubtreeGoWithIt) {
    const std::string other = kAction + "[proxy-name='Other']";
    const std::string fresh_hosts = "<trusted-hosts>" + rule("k", "*.fresh") + "</trusted-hosts>";
    const struct {
        std::string removed, into, xml;
    } cases[] = {
        {other + "/http/trusted-hosts", other + "/http", fresh_hosts},
        {"/profile/proxy-action-list", "/profile",
         "<proxy-action-list>" + action("Other", 0, rule("k", "*.fresh")) + "</proxy-action-list>"},
    };
    for (const auto &c : cases) {
        mgmtapi_close(0);
        ASSERT_EQ(start(kActions), 0);
        // Index every action's nested rules list.
        for (const char *name : {"HTTP-Client", "Other", "Twice"})
            ASSERT_NE(take(_mgmtapi_get(0, (kAction + "[proxy-name='" + name + "']/http/trusted-hosts/rule[name='k']")
                                              .c_str())),
                      "<null>");
        ASSERT_EQ(mgmtapi_delete_direct(0, c.removed.c_str()), 0) << c.removed;
        ASSERT_EQ(mgmtapi_add_direct(0, c.into.c_str(), c.xml.c_str(), -1), 0) << c.removed;
        const std::string query = other + "/http/trusted-hosts/rule[name='k']/pattern";
        EXPECT_EQ(library_nodes(query), engine_nodes(query)) << c.removed;
        EXPECT_EQ(take(_mgmtapi_get(0, query.c_str())), "<pattern>*.fresh</pattern>") << c.removed;
    }
}

}  // namespace

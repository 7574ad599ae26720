// The web-filter helpers moved to the cloud service: their category rules
// renumbered in a conversion session opened on a small configuration, as
// the 12.2.0 step calls it.
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_12/sitegate_renumbering.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

using proxy_test::helper;

constexpr int kSession = 7;
const std::string kHelper = "/profile/proxy-helper-list/proxy-helper";

std::string rule(int value, const char *action = "allow", const std::string &tail = "") {
    return "<rule><value>" + std::to_string(value) + "</value><" + action + "/>" + tail + "</rule>";
}
std::string sitegate(const std::string &rules, const char *cloud = nullptr, bool categories = true) {
    return std::string("<sitegate><server-list/>") + (cloud ? el("use-cloud-service", cloud) : "") +
           "<server-timeout>10</server-timeout><server-bypass>false</server-bypass><cache-size>500</cache-size>" +
           (categories ? "<categories>" + rules + "<fallthrough><deny/><log>true</log></fallthrough></categories>"
                       : "") +
           "<exceptions><fallthrough><allow/></fallthrough></exceptions></sitegate>";
}
std::string helpers(const std::string &items) { return "<proxy-helper-list>" + items + "</proxy-helper-list>"; }

// Each child element of a node as "name" or "name=text" when it holds text.
std::string shown(xmlNodePtr node) {
    std::string out;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        xmlChar *text = xmlNodeGetContent(c);
        const std::string content = text ? reinterpret_cast<const char *>(text) : "";
        xmlFree(text);
        if (!out.empty()) out += " ";
        out += reinterpret_cast<const char *>(c->name);
        if (!content.empty()) out += "=" + content;
    }
    return out;
}

class SitegateRenumberingTest : public ConversionTest {
protected:
    void TearDown() override {
        close();
        ConversionTest::TearDown();
    }
    void open(const std::string &body) {
        close();
        write_source("12.1.1", body);
        ASSERT_EQ(kit::conversion_open(kSession, source_.c_str()), 0);
        open_ = true;
    }
    void close() {
        if (open_) kit::conversion_close(kSession, &request_);
        kit::conversion_texts_handed_over();
        open_ = false;
        release();
    }
    // The category rules of the helper, one shown per rule.
    std::vector<std::string> rules_of(const std::string &name) {
        std::vector<std::string> out;
        kit::selection nodes(kit::document(),
                             *kit::xpath("/profile/proxy-helper-list/proxy-helper[proxy-name={}]/sitegate/categories/rule",
                                         name));
        for (int i = 0; i < nodes.size(); ++i) out.push_back(shown(nodes[i]));
        return out;
    }
    std::string stored(const std::string &xpath) {
        return kit::first_text(kit::built_xpath(xpath)).value_or("<none>");
    }
    bool open_ = false;
};

using rules = std::vector<std::string>;

TEST_F(SitegateRenumberingTest, CategoryRulesTakeTheCloudsNumbers) {
    struct row {
        const char *label;
        std::string categories;
        rules expected;
        int reports;  // lines of the information text
    };
    const row rows[] = {
        {"two old numbers of one new number: the first rule's action and log",
         rule(9101, "deny", "<log>true</log>") + rule(9805, "allow", "<log>false</log><alarm>A</alarm>"),
         {"value=164 deny log=true"}, 0},
        {"one old number of five", rule(7504, "allow", "<log>false</log><alarm>Web</alarm>"),
         {"value=80 allow log=false alarm=Web", "value=206 allow log=false alarm=Web",
          "value=205 allow log=false alarm=Web", "value=128 allow log=false alarm=Web",
          "value=214 allow log=false alarm=Web"},
         0},
        {"in the order of the old rules", rule(13) + rule(93, "deny"), {"value=13 allow log=false", "value=22 deny log=false"},
         0},
        {"name, switch, text and flag are not carried over",
         "<rule><name>it's \"mine\"</name><enabled>true</enabled><value>0</value><replace>x</replace><log>true</log>"
         "<flag>3</flag></rule>",
         {"value=153 replace log=true"}, 0},
        {"rules without a new number go",
         rule(10) + rule(55, "deny", "<log>true</log>") + "<rule><lower>1</lower><upper>5000</upper><deny/></rule>" +
             rule(0),
         {"value=18 allow log=false", "value=107 allow log=false", "value=153 allow log=false"}, 2},
        {"no rules", "", {}, 0},
    };
    for (const row &r : rows) {
        open(helpers(helper("Web \"filter\"", 7, sitegate(r.categories))));
        ASSERT_EQ(conversion::renumber_sitegate_categories(kSession, &request_), 0) << r.label;
        EXPECT_EQ(rules_of("Web \"filter\""), r.expected) << r.label;
        const std::string at = kHelper + "/sitegate";
        EXPECT_EQ(stored(at + "/use-cloud-service"), "true") << r.label;
        EXPECT_EQ(shown(kit::first_node(kit::built_xpath(at + "/categories/fallthrough"))), "deny log=true");
        const std::string info = request_.info_text ? request_.info_text : "";
        size_t lines = 0;
        for (size_t at_line = info.find("it is removed."); at_line != std::string::npos;
             at_line = info.find("it is removed.", at_line + 1))
            ++lines;
        EXPECT_EQ(lines, static_cast<size_t>(r.reports)) << r.label << ": " << info;
        if (r.reports > 0) {
            EXPECT_EQ(info,
                      "The web-filter category rule of category 55 (deny) of the proxy helper Web \"filter\" has no "
                      "category of the cloud service; it is removed.\n"
                      "The web-filter category rule of categories 1-5000 (deny) of the proxy helper Web \"filter\" has "
                      "no category of the cloud service; it is removed.");
        }
    }
}

TEST_F(SitegateRenumberingTest, HelpersOnTheCloudOrOfOtherKindsStayAsTheyWere) {
    open(helpers(helper("cloud", 7, sitegate(rule(9101), "true")) + helper("local", 7, sitegate(rule(9101), "false")) +
                 helper("bare", 7, sitegate("", nullptr, false)) + proxy_test::ctspam_helper()));
    ASSERT_EQ(conversion::renumber_sitegate_categories(kSession, &request_), 0);
    EXPECT_EQ(rules_of("cloud"), rules{"value=9101 allow"});
    EXPECT_EQ(rules_of("local"), rules{"value=164 allow log=false"});
    EXPECT_EQ(stored(kHelper + "[proxy-name='local']/sitegate/use-cloud-service"), "true");
    EXPECT_EQ(stored(kHelper + "[proxy-name='bare']/sitegate/use-cloud-service"), "true");
    EXPECT_EQ(kit::selection(kit::document(), kHelper + "[proxy-name='bare']/sitegate/categories").size(), 0);
    EXPECT_EQ(kit::selection(kit::document(), kHelper + "/ctspam").size(), 1);
    EXPECT_EQ(kit::selection(kit::document(), "//use-cloud-service").size(), 3);

    open("");
    EXPECT_EQ(conversion::renumber_sitegate_categories(kSession, &request_), 0);
    EXPECT_EQ(kit::selection(kit::document(), "/profile/proxy-helper-list").size(), 0);
}

TEST_F(SitegateRenumberingTest, OneRuleMapsToTheNumbersNotMarkedYet) {
    open("");
    kit::record<named_ruleset> list(KIT_BINDING(named_ruleset), "categories");
    kit::record<named_ruleset_rule> old_rule(KIT_BINDING(named_ruleset_rule), "rule");
    ASSERT_EQ(old_rule.decode(rule(75, "block")), 0);
    conversion::sitegate_category_marks marks;
    marks.set(138);
    EXPECT_EQ(conversion::map_sitegate_category_rule(list.get(), old_rule.get(), marks), 0);
    std::vector<int> values;
    for (const auto *r : kit::items<named_ruleset_rule>(list->rule)) values.push_back(r->value.u.value);
    EXPECT_EQ(values, (std::vector<int>{9, 100}));
    EXPECT_TRUE(marks.test(9) && marks.test(100));
    EXPECT_EQ(conversion::map_sitegate_category_rule(list.get(), old_rule.get(), marks), 0);
    EXPECT_EQ(list->rule.count, 2u);

    kit::record<named_ruleset_rule> unknown(KIT_BINDING(named_ruleset_rule), "rule");
    ASSERT_EQ(unknown.decode(rule(56)), 0);
    EXPECT_EQ(conversion::map_sitegate_category_rule(list.get(), unknown.get(), marks), 1);
    EXPECT_EQ(list->rule.count, 2u);
    EXPECT_EQ(conversion::map_sitegate_category_rule(nullptr, old_rule.get(), marks), -1);
    EXPECT_EQ(conversion::map_sitegate_category_rule(list.get(), nullptr, marks), -1);
}

}  // namespace

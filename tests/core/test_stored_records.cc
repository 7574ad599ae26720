// Typed reads of stored nodes: a record decoded from the node itself says
// what the text form says, a list read by XPath gives the records of the
// selected nodes in order, and failures are those of the text form.
#include <gtest/gtest.h>

#include "abs_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

class StoredRecords : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open("<alias-list>" + alias("a", "first") + alias("b", "second") + alias("c", "third") + "</alias-list>");
    }
    static std::string alias(const char *name, const char *description) {
        return "<alias>" + el("name", name) + el("description", description) +
               "<property>0</property><alias-member-list/></alias>";
    }
};

TEST_F(StoredRecords, ANodeDecodesAsItsTextDoes) {
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/alias-list/alias[name={}]", "b"));
    ASSERT_NE(node, nullptr);
    kit::record<Alias_Type> from_node(KIT_BINDING(alias), "alias");
    kit::record<Alias_Type> from_text(KIT_BINDING(alias), "alias");
    ASSERT_EQ(from_node.decode(node), 0);
    ASSERT_EQ(from_text.decode(get("/profile/alias-list/alias[name='b']")), 0);
    EXPECT_EQ(from_node.encode(), from_text.encode());
    EXPECT_STREQ(from_node->description.text, "second");
}

TEST_F(StoredRecords, AListReadGivesTheSelectedRecordsInOrder) {
    auto all = kit::read_records<Alias_Type>(kit::xpath("/profile/alias-list/alias"), KIT_BINDING(alias), "alias");
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_STREQ((*all)[0]->get()->name.text, "a");
    EXPECT_STREQ((*all)[2]->get()->description.text, "third");
    auto none = kit::read_records<Alias_Type>(kit::xpath("/profile/alias-list/alias[name={}]", "z"), KIT_BINDING(alias),
                                              "alias");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    // A node of another element fails as the text form fails.
    auto wrong = kit::read_records<Alias_Type>(kit::xpath("/profile/alias-list"), KIT_BINDING(alias), "alias");
    EXPECT_FALSE(wrong.has_value());
    EXPECT_TRUE(has_error(0, "failed to match roottag(alias)")) << messages();
    EXPECT_FALSE(kit::read_records<Alias_Type>(kit::built_xpath(), KIT_BINDING(alias), "alias").has_value());
}

}  // namespace

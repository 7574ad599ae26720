#include "mgmtapi/kit/handler_kit.h"

#include "core_fixture.h"
#include "mgmtapi/bindings/alias_list.h"

namespace {

TEST(KitXpath, ValuesAreQuotedByConstruction) {
    struct {
        kit::built_xpath built;
        const char *expected;  // nullptr: refused
    } cases[] = {
        {kit::xpath("/profile/alias-list/alias[name={}]", "web"), "/profile/alias-list/alias[name='web']"},
        {kit::xpath("/a[name={}]", "it's"), "/a[name=concat('it',\"'\",'s')]"},
        {kit::xpath("/a[name={}]", "say \"it's\""), "/a[name=concat('say \"it',\"'\",'s\"')]"},
        {kit::xpath("/a[name={}]/b[{}]", std::string("x"), 3), "/a[name='x']/b[3]"},
        {kit::xpath("/a[name={}] | /b", "'] | //*[name='"), "/a[name=concat('',\"'\",'] | //*[name=',\"'\",'')] | /b"},
        {kit::xpath("/profile/policy-list"), "/profile/policy-list"},
        {kit::xpath("/a[name={}]"), nullptr},
        {kit::xpath("/a", "extra"), nullptr},
        {kit::xpath("/a[name={}]", std::string("nul\0byte", 8)), nullptr},
        {kit::xpath("/a[name={}]", static_cast<const char *>(nullptr)), nullptr},
    };
    for (const auto &c : cases) {
        if (c.expected == nullptr) {
            EXPECT_FALSE(c.built.has_value()) << *c.built;
        } else {
            ASSERT_TRUE(c.built.has_value()) << c.expected;
            EXPECT_EQ(*c.built, c.expected);
        }
    }
}

class KitTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        ASSERT_EQ(start(config_with("<alias-list><alias><name>it's \"here\"</name><property>0</property><alias-member-list/></alias>"
                                    "</alias-list>")),
                  0);
    }
};

TEST_F(KitTest, AValueWithBothQuotesSelectsExactlyItsObject) {
    kit::built_xpath xpath = kit::xpath("/profile/alias-list/alias[name={}]", "it's \"here\"");
    ASSERT_TRUE(xpath);
    EXPECT_TRUE(kit::exists(0, *xpath));
    EXPECT_EQ(kit::count(0, *kit::xpath("/profile/alias-list/alias[name={}]", "it's")), 0);
    EXPECT_EQ(kit::remove(0, kit::xpath("/profile/alias-list/alias[name={}]")), -1) << "an XPath that was not built";
    EXPECT_TRUE(has_error(0, "An XPath could not be built from its values"));
    EXPECT_EQ(kit::count(0, "/profile/alias-list/alias"), 1);
}

TEST_F(KitTest, TypedRecordsRoundTripThroughTheStoredConfiguration) {
    std::optional<std::string> stored = kit::get_direct(0, "/profile/alias-list");
    ASSERT_TRUE(stored);
    kit::record<Alias_List_Type> list(KIT_BINDING(alias_list), "alias-list");
    ASSERT_TRUE(list.valid());
    ASSERT_EQ(list.decode(*stored, 0), 0);
    EXPECT_EQ(list->_elemList.count, 1u);
    std::optional<std::string> encoded = list.encode();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->rfind("<alias-list>", 0), 0u) << *encoded;
    EXPECT_EQ(kit::update(0, "/profile/alias-list", *encoded), 0);
    EXPECT_TRUE(kit::exists(0, *kit::xpath("/profile/alias-list/alias[name={}]", "it's \"here\"")));

    kit::record<Alias_List_Type> bad(KIT_BINDING(alias_list), "alias-list");
    mgmtapi_free_errs(0);
    EXPECT_NE(bad.decode("<policy-list/>", 0), 0);
    EXPECT_FALSE(error_texts(0).empty()) << "the reason is in the session's list";
}

TEST_F(KitTest, SecretsPassTheCipherEntry) {
    EXPECT_EQ(kit::password_crypt("s3cret", kit::ENCIPHER), std::optional<std::string>("s3cret"));
    EXPECT_EQ(kit::password_encode("s3cret"), std::optional<std::string>("s3cret"));
    EXPECT_FALSE(kit::password_encode(nullptr));
    char small[4];
    EXPECT_EQ(config_password_encode_buf("s3cret", small, sizeof small), -1) << "bounded by the buffer";
    char fits[16];
    EXPECT_EQ(config_password_encode_buf("s3cret", fits, sizeof fits), 0);
    EXPECT_STREQ(fits, "s3cret");
}

}  // namespace

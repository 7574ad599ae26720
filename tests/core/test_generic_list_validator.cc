// The list check every add and update passes: a second object of a key is
// refused, and so is an update of what does not exist.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "abs_fixture.h"
#include "policy_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

std::string service(const std::string &name) {
    return "<service><name>" + name + "</name><idle-timeout>0</idle-timeout></service>";
}

const std::string kLongName = std::string(600, 'n');

class GenericListCheck : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open("<service-list>" + service("web") + service("o'web") + service("t\tab") + service(kLongName) +
             "</service-list><alias-list><alias><name>a</name><property>0</property><alias-member-list/></alias>"
             "</alias-list><abs-policy-list/>"
             "<proxy-action-list><proxy-action><proxy-name>p1</proxy-name></proxy-action></proxy-action-list>"
             "<proxy-helper-list><proxy-helper><proxy-name>h1</proxy-name></proxy-helper></proxy-helper-list>");
    }
    // Row 0 called as the validator walk calls it, outside any edit.
    int validate(int kind, const char *xpath, const char *xml) {
        kit::set_operation(0, kind);
        char scratch[VALIDATOR_SCRATCH_SIZE] = {};
        int result = validator_table()[0].validate(0, xpath, "-list", scratch, xml);
        kit::set_operation(0, kit::OP_NONE);
        return result;
    }
};

TEST_F(GenericListCheck, ASecondObjectOfAKeyIsRefusedWithoutTrace) {
    struct {
        std::string name, lookup;
    } rows[] = {
        {"web", "/profile/service-list/service[name='web']"},
        {"o'web", "/profile/service-list/service[name=concat('o',\"'\",'web')]"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/service-list", service(r.name).c_str(), -1));
        EXPECT_EQ(error_texts(0), (std::vector<std::string>{"duplicate name " + r.lookup + "\n",
                                                             "'" + r.name + "' already exists."}));
        EXPECT_TRUE(has_code(0, 71));
    }
    ASSERT_EQ(mgmtapi_add(0, "/profile/service-list", service("o'web2").c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/service-list/service"), 5);
}

TEST_F(GenericListCheck, AnUpdateOfWhatDoesNotExistIsRefusedWithItsXPathOnly) {
    const struct {
        const char *xpath;
        std::string fragment;
    } missing[] = {
        // The list step above the item's runs the check.
        {"/profile/service-list/service[name='nope']", service("nope")},
        {"/profile/alias-list/alias[name='nope']/alias-member-list", "<alias-member-list/>"},
        // An abstract object is looked for by its own row.
        {"/profile/abs-policy-list/abs-policy[name='nope']",
         policy_fixture::policy("nope", policy_fixture::host("10.0.0.1"), policy_fixture::alias_ref("Any"))},
    };
    for (const auto &m : missing) {
        SCOPED_TRACE(m.xpath);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, m.xpath, m.fragment.c_str()));
        EXPECT_EQ(error_texts(0), std::vector<std::string>{"Can't locate the xpath " + std::string(m.xpath) + "\n"});
    }
    mgmtapi_free_errs(0);
    const std::string changed = "<service><name>web</name><idle-timeout>5</idle-timeout></service>";
    ASSERT_EQ(mgmtapi_update(0, "/profile/service-list/service[name='web']", changed.c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/service-list/service[name='web' and idle-timeout=5]"), 1);
}

TEST_F(GenericListCheck, KeysRootsAndKindsDecideWhatIsCompared) {
    const std::string long_root(600, 'r');
    struct {
        const char *what;
        int kind;
        const char *xpath;
        std::string xml;
        int result;
        std::string text;  // the class-8 text, "" for none
    } rows[] = {
        {"proxy actions by proxy name", kit::OP_ADD, "/profile/proxy-action-list",
         "<proxy-action><proxy-name>p1</proxy-name></proxy-action>", 1,
         "duplicate name /profile/proxy-action-list/proxy-action[proxy-name='p1']\n"},
        {"proxy helpers by name", kit::OP_ADD, "/profile/proxy-helper-list",
         "<proxy-helper><proxy-name>h1</proxy-name></proxy-helper>", 0, ""},
        {"no key", kit::OP_ADD, "/profile/service-list", "<service><idle-timeout>0</idle-timeout></service>", 0, ""},
        {"no document", kit::OP_ADD, "/profile/service-list", "<service><name>web</name>", 0, ""},
        {"the last key counts", kit::OP_ADD, "/profile/service-list", "<service><name>x</name><name>web</name></service>",
         1, "duplicate name /profile/service-list/service[name='web']\n"},
        {"an earlier key does not", kit::OP_ADD, "/profile/service-list",
         "<service><name>web</name><name>x</name></service>", 0, ""},
        {"a long key whole", kit::OP_ADD, "/profile/service-list", service(kLongName), 1,
         "duplicate name /profile/service-list/service[name='" + kLongName + "']\n"},
        {"a long key differing at its end", kit::OP_ADD, "/profile/service-list", service(kLongName + "x"), 0, ""},
        {"a long root", kit::OP_ADD, "/profile/service-list", "<" + long_root + "><name>web</name></" + long_root + ">",
         0, ""},
        {"control characters escaped", kit::OP_ADD, "/profile/service-list", service("t\tab"), 1,
         "duplicate name /profile/service-list/service[name='t\\x09ab']\n"},
        // The key step follows a whole union, not its last path.
        {"a union", kit::OP_ADD, "/profile/alias-list|/profile/service-list", "<alias><name>zzz</name></alias>", 0, ""},
        {"a union holding the key", kit::OP_ADD, "/profile/alias-list|/profile/service-list",
         "<alias><name>a</name></alias>", 1, "duplicate name (/profile/alias-list|/profile/service-list)/alias[name='a']\n"},
        {"a predicate with a union", kit::OP_ADD, "/profile/service-list[service|name]",
         "<service><name>web</name></service>", 1,
         "duplicate name /profile/service-list[service|name]/service[name='web']\n"},
        {"a delete passes", kit::OP_DELETE, "/profile/service-list/service[name='nope']", "", 0, ""},
        {"a delete inside an update passes", kit::OP_DELETE_IN_UPDATE, "/profile/service-list/service[name='web']",
         service("web"), 0, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        mgmtapi_free_errs(0);
        EXPECT_EQ(validate(r.kind, r.xpath, r.kind == kit::OP_DELETE ? nullptr : r.xml.c_str()), r.result);
        std::vector<std::string> texts = error_texts(0);
        if (r.text.empty()) {
            EXPECT_TRUE(texts.empty()) << messages();
        } else {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.front(), r.text);
            EXPECT_TRUE(has_code(0, 71));
        }
    }
}

TEST_F(GenericListCheck, MissingArgumentsAreRefused) {
    EXPECT_EQ(validate(kit::OP_ADD, "/profile/service-list", nullptr), 1);
    EXPECT_EQ(validate(kit::OP_UPDATE, nullptr, "<service/>"), 1);
    EXPECT_EQ(validate(kit::OP_DELETE, nullptr, nullptr), 1);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>(3, "invalid argument")));
}

}  // namespace

// Items keyed by `proxy-name` are found through the list's index like those
// keyed by `name`, and follow adds, deletes and renames in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core_fixture.h"

namespace {

class KeyIndexTest : public CoreTest {};

std::string action(const std::string &name, int property) {
    return "<proxy-action><proxy-name>" + name + "</proxy-name><property>" + std::to_string(property) +
           "</property></proxy-action>";
}

TEST_F(KeyIndexTest, ProxyActionsAreFoundByTheirNameThroughEveryChange) {
    setenv("SKIP_VALIDATION", "1", 1);
    ASSERT_EQ(start(config_with("<proxy-action-list>" + action("a", 0) + action("it's", 4) + action("a", 4) +
                                "</proxy-action-list>")),
              0);
    const std::string list = "/profile/proxy-action-list/proxy-action";
    // Two items of one name come in document order, with a test after the key.
    EXPECT_EQ(get((list + "[proxy-name='a']/property").c_str()), "<property>0</property><property>4</property>");
    EXPECT_EQ(get((list + "[proxy-name='a' and property=4]/property").c_str()), "<property>4</property>");
    EXPECT_EQ(get((list + "[proxy-name=\"it's\"]/property").c_str()), "<property>4</property>");

    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/proxy-action-list", action("b", 0).c_str(), -1), 0);
    EXPECT_EQ(get((list + "[proxy-name='b']/property").c_str()), "<property>0</property>");
    // A key changed in place: the old name selects nothing, the new one the item.
    ASSERT_EQ(mgmtapi_update_direct(0, (list + "[proxy-name='b']/proxy-name").c_str(), "<proxy-name>c</proxy-name>"), 0);
    EXPECT_EQ(get((list + "[proxy-name='b']").c_str()), "<null>");
    EXPECT_EQ(get((list + "[proxy-name='c']/property").c_str()), "<property>0</property>");
    ASSERT_EQ(mgmtapi_delete_direct(0, (list + "[proxy-name='a' and property=0]").c_str()), 0);
    EXPECT_EQ(get((list + "[proxy-name='a']/property").c_str()), "<property>4</property>");
}

}  // namespace

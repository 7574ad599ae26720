// Release order of version texts.
#include <gtest/gtest.h>

#include "mgmtapi/services/policy_queries.h"

namespace {

TEST(Versions, ComponentsCompareAsNumbersFromTheLeft) {
    struct {
        const char *left, *right;
        int order;
    } rows[] = {
        {"11.12", "11.12.0", -1},       // the left runs out of components first
        {"11.12.0", "11.12.00", 0},
        {"12.5.10", "12.5.5", 1},       // as numbers, not as texts
        {"2026.2.0", "12.13.0", 1},
        {"12.5.4B", "12.5.4", 0},       // what follows the digits is ignored
        {"abc", "def", 0},
        {"abc", "1", -1},
        {nullptr, "", 0},
        {"", "11.4.1", -1},
        {"11.4.1", nullptr, 1},
        {"11.4.1", "11.4.1.5", -1},
        {" 12.1", "12.1", 0},           // a leading blank is skipped
        {"12.-1", "12.0", -1},          // a sign is read
        {"12.5", "12.5", 0},
        {"99999999999999999999", "1", 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.left ? r.left : "(none)") + " / " + (r.right ? r.right : "(none)"));
        EXPECT_EQ(compare_versions(r.left, r.right), r.order);
        EXPECT_EQ(compare_versions(r.right, r.left), -r.order);
    }
}

}  // namespace

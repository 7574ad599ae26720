// Release 2026.5.0 through mgmtapi_conversion_main: update intervals of
// custom dynamic address members are moved into 20 to 43200.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

std::string custom(const std::string &interval) {
    // el() inserts its content as markup, so an interval must not hold characters that need
    // escaping.
    return "<custom-dynamic-addrs><server-url>https://lists.example/a?x=1&amp;y=2</server-url>" +
           el("update-interval", interval) + "<auth-type>1</auth-type></custom-dynamic-addrs>";
}
std::string group(const std::string &name, const std::string &interval) {
    return "<address-group>" + el("name", escaped(name)) + "<addr-group-member><member><type>11</type>" +
           custom(interval) + "</member></addr-group-member></address-group>";
}
std::string alias(const std::string &name, const std::string &interval) {
    // Holds the same element as group() but under another path and without a member type, so both
    // places are covered.
    return "<abs-alias>" + el("name", escaped(name)) + "<abs-alias-member-list><abs-alias-member>" +
           custom(interval) + "<interface>Any</interface></abs-alias-member></abs-alias-member-list></abs-alias>";
}

}  // namespace

class Step202650Test : public ConversionTest {};

TEST_F(Step202650Test, IntervalsOutsideTheRangeMoveToTheNearestBound) {
    // Both bounds are inclusive. A number in range keeps its text, spaces included ("  300 "),
    // while one outside is replaced as a whole, so " \t15\n " becomes "20". Numbers too large for
    // 32 or 64 bits still go to the bound on their side. Text that is not a single number stays,
    // and so does a number behind 65 spaces, though 64 on either side are accepted.
    struct row {
        std::string stored, converted;
    } rows[] = {
        {" \t15\n ", "20"},
        {"43201", "43200"},
        {"-7", "20"},
        {"+0", "20"},
        {"20", "20"},
        {"43200", "43200"},
        {"  300 ", "  300 "},
        {"99999999999999999999", "43200"},
        {"-99999999999999999999", "20"},
        {"2147483648", "43200"},
        {"-2147483649", "20"},
        {"12abc", "12abc"},
        {"", ""},
        {"-", "-"},
        {"abc", "abc"},
        {"1 2", "1 2"},
        {std::string(65, ' ') + "5", std::string(65, ' ') + "5"},
        {std::string(64, ' ') + "5" + std::string(64, ' '), "20"},
    };
    std::string groups, aliases;
    // All rows go into one configuration, so a single conversion handles them side by side; the
    // index in each name finds the row again.
    for (size_t i = 0; i < std::size(rows); ++i) {
        groups += group("it's group " + std::to_string(i), rows[i].stored);
        aliases += alias("alias \"" + std::to_string(i) + "\"", rows[i].stored);
    }
    ASSERT_EQ(convert_body("2026.4.0", el("address-group-list", groups) + el("abs-alias-list", aliases), "2026.5.0"), 0)
        << error_text();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": '" + rows[i].stored + "'");
        const std::string n = std::to_string(i);
        // The name holds an apostrophe, so the XPath literal needs double quotes; the alias names
        // hold double quotes and need the reverse.
        EXPECT_EQ(converted_text("/profile/address-group-list/address-group[name=\"it's group " + n +
                                 "\"]/addr-group-member/member/custom-dynamic-addrs/update-interval"),
                  rows[i].converted);
        EXPECT_EQ(converted_text("/profile/abs-alias-list/abs-alias[name='alias \"" + n +
                                 "\"']/abs-alias-member-list/abs-alias-member/custom-dynamic-addrs/update-interval"),
                  rows[i].converted);
    }
    // The rest of the member stays as it was.
    EXPECT_EQ(converted_text("/profile/address-group-list/address-group[1]//server-url"),
              "https://lists.example/a?x=1&y=2");
}

TEST_F(Step202650Test, AConfigurationWithoutCustomMembersConverts) {
    ASSERT_EQ(convert_body("2026.4.0", "<address-group-list/>", "2026.5.0"), 0) << error_text();
    // The empty list must survive, not be dropped for having nothing to change.
    EXPECT_EQ(converted_count("/profile/address-group-list"), 1);
}

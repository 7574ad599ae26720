/*
 * Checks how names are cut to 63 characters and how numbered names are made from them. Cutting
 * counts UTF-8 characters, not bytes, and leaves room for a suffix. The numbering tests start a
 * session whose alias list already holds names, then ask for the lowest number still free, one
 * name at a time or through a table made for a batch. Reserved VPN group names are matched without
 * a session.
 */
#include "mgmtapi/objects/names.h"

#include "core_fixture.h"

namespace {

using objects::truncated_name;

class NamesTest : public CoreTest {
protected:
    // The fatal assertion ends only this helper, so a failed start is reported but the calling
    // test carries on.
    void start_with(const std::string &aliases) { ASSERT_EQ(start(config_with("<alias-list>" + aliases + "</alias-list>")), 0); }
    // The blanks around the name are deliberate: the numbers below count as taken only if stored
    // names are trimmed before they are compared.
    static std::string alias(const std::string &name) { return "<alias><name> " + name + " </name></alias>"; }
};

TEST(Names, CharactersAndCuts) {
    std::string ten_two_byte;
    for (int i = 0; i < 10; ++i) ten_two_byte += "\xC3\xA9";
    EXPECT_EQ(objects::utf8_strlen(ten_two_byte.c_str()), 10u);
    EXPECT_EQ(objects::utf8_strlen(""), 0u);
    std::string seventy(70, 'a');
    // The second argument is the room kept for a suffix: 63 - 5 leaves 58 characters. Keeping 63
    // leaves an empty name, which is still an answer, while 64 leaves less than nothing and gives
    // none.
    EXPECT_EQ(truncated_name(seventy.c_str(), 5), std::string(58, 'a'));
    EXPECT_EQ(truncated_name("short-name", 5), std::string("short-name"));
    EXPECT_EQ(truncated_name("x", 64), std::nullopt);
    EXPECT_EQ(truncated_name(seventy.c_str(), 63), std::string());
    // A two-byte character at the cut goes whole.
    std::string mixed = std::string(57, 'a') + "\xC3\xA9" + "bbbbbbbb";
    // Keeping 5 allows 58 characters: 57 letters and the two-byte one, 59 bytes in all. Keeping 6
    // allows 57, so that character drops out with both of its bytes.
    EXPECT_EQ(truncated_name(mixed.c_str(), 5), std::string(57, 'a') + "\xC3\xA9");
    EXPECT_EQ(truncated_name(mixed.c_str(), 6), std::string(57, 'a'));
    char out[512];
    EXPECT_EQ(mgmtapi_get_truncated_name(seventy.c_str(), 5, out), 0);
    EXPECT_EQ(std::string(out), std::string(58, 'a'));
    EXPECT_EQ(mgmtapi_get_truncated_name("x", 64, out), -1);
}

TEST_F(NamesTest, LowestFreeNumberOfTheBaseAndExtension) {
    start_with(alias("P.1.from") + alias("P.3.from") + alias("P.1.to") + alias("other"));
    // With an extension, only names of the same base and extension take up numbers: 1 and 3 are
    // gone for "from", 1 for "to", none for "snat". Without one, numbers under any extension
    // count, so 1 and 3 are gone and 2 is the answer.
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/alias-list", "P", "from")), "P.2.from");
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/alias-list", "P", "to")), "P.2.to");
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/alias-list", "P", "snat")), "P.1.snat");
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/alias-list", "P", nullptr)), "P.2")
        << "P.1.to and P.1.from hold number 1 of the base P";
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/no-such-list", "P", nullptr)), "<null>");
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/address-group-list", "P", "from")), "P.1.from")
        << "a list the configuration lacks holds no name";
}

TEST_F(NamesTest, PlainBaseCountsNothingAndLargeNumbersAreIgnored) {
    start_with(alias("P") + alias("P.9"));
    // The bare "P" carries no number and takes none up, and "P.9" does not push the answer past
    // the gap at 1. An empty extension adds no trailing dot, just like a null one.
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/alias-list", "P", "")), "P.1");
    start_with("");
    EXPECT_EQ(take(mgmtapi_get_unique_name(0, "/profile/alias-list", "web", nullptr)), "web.1");
}

TEST_F(NamesTest, BatchNamesFitTheLimit) {
    std::string long_base(62, 'b');
    start_with(alias(long_base + ".1.alm"));
    auto table = objects::unique_number_table_new(0, "/profile/alias-list", long_base.c_str(), "alm", 2);
    ASSERT_TRUE(table);
    std::optional<std::string> first = objects::unique_number_take(*table, long_base.c_str(), "alm");
    ASSERT_TRUE(first);
    // The suffix ".2.alm" has 6 characters, so the base is cut from 62 to 57. Number 1 counts as
    // taken although the stored name carries the uncut base.
    EXPECT_EQ(*first, std::string(57, 'b') + ".2.alm");
    EXPECT_EQ(objects::utf8_strlen(first->c_str()), 63u);
    EXPECT_TRUE(objects::unique_number_take(*table, long_base.c_str(), "alm"));
    EXPECT_FALSE(objects::unique_number_take(*table, long_base.c_str(), "alm")) << "the table is used up";
}

TEST(Names, ReservedVpnGroups) {
    // A reserved name matches by itself or followed by a dot and digits only, with case respected.
    // A bare dot, or a letter after the digits, gives no base.
    struct {
        const char *name;
        const char *base;
    } cases[] = {
        {"SSLVPN-Users", "SSLVPN-Users"}, {"SSLVPN-Users.12", "SSLVPN-Users"}, {"L2TP-Users.1", "L2TP-Users"},
        {"SSLVPN-Users.", nullptr},       {"SSLVPN-Users.1a", nullptr},        {"sslvpn-users", nullptr},
        {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const char *base = objects::reserved_vpn_group_base(c.name);
        EXPECT_STREQ(base, c.base) << (c.name ? c.name : "(none)");
    }
    EXPECT_TRUE(objects::is_reserved_vpn_group("IKEv2-Users"));
    // Unlike the base lookup, this test accepts only the exact name, so a numbered one is not
    // reserved.
    EXPECT_FALSE(objects::is_reserved_vpn_group("IKEv2-Users.2"));
}

}  // namespace

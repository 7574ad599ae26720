// Abstract auth groups through the C interface: one numbered auth group per
// entry, put first; the reserved VPN names; duplicate entries refused with
// their messages; reads of every property-0 group; deletes by entry, by
// reserved name and of the whole list.
#include "abs_fixture.h"

namespace {

std::string entry(const std::string &name, int type, const std::string &domain, const std::string &description = "") {
    return "<abs-auth-group><name>" + name + "</name><description>" + description + "</description><type>" +
           std::to_string(type) + "</type><auth-domain>" + domain + "</auth-domain></abs-auth-group>";
}
std::string entries(const std::string &items) { return "<abs-auth-group-list>" + items + "</abs-auth-group-list>"; }

std::string group(const std::string &name, int property, const std::string &items) {
    return "<auth-group><name>" + name + "</name><property>" + std::to_string(property) +
           "</property><auth-group-item>" + items + "</auth-group-item></auth-group>";
}
std::string membership(const std::string &id, const std::string &domain) {
    return "<item><type>2</type><membership-id>" + id + "</membership-id><auth-domain>" + domain +
           "</auth-domain></item>";
}
std::string user(const std::string &id, const std::string &domain) {
    return "<item><type>1</type><user-id>" + id + "</user-id><auth-domain>" + domain + "</auth-domain></item>";
}

const char *const kList = "/profile/abs-auth-group-list";

class AbsAuthGroupTest : public AbsObjectTest {
protected:
    std::string names() { return get("/profile/auth-group-list/auth-group/name"); }
};

// The authentication servers the groups of these tests name.
const std::string kDomains =
    "<auth-domain-list><auth-domain><name>RADIUS</name></auth-domain><auth-domain><name>AD</name></auth-domain>"
    "<auth-domain><name>R</name></auth-domain><auth-domain><name>z</name></auth-domain>"
    "<auth-domain><name>y|1|z</name></auth-domain><auth-domain><name>d'om</name></auth-domain></auth-domain-list>";

TEST_F(AbsAuthGroupTest, EachEntryBecomesOneNumberedGroupPutFirst) {
    open("<auth-group-list>" + group("other", 0, user("x", "AD")) + group("bob.1", 4, user("y", "AD")) +
         "</auth-group-list>" + kDomains);
    ASSERT_EQ(mgmtapi_add(0, kList, entry("alice", 1, "RADIUS").c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[1][name='alice.1' and property=0 and "
                    "count(auth-group-item/item)=1]/auth-group-item/item[type=1 and user-id='alice' and "
                    "auth-domain='RADIUS']"),
              1);
    ASSERT_EQ(mgmtapi_add(0, kList, entry("bob", 2, "RADIUS").c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[1][name='bob.2']/auth-group-item/item[type=2 and "
                    "membership-id='bob']"),
              1)
        << "bob.1 is taken";
    // The whole name limit is usable: the base is cut for its number.
    const std::string long_name(128, 'n');
    ASSERT_EQ(mgmtapi_add(0, kList, entry(long_name, 2, "RADIUS").c_str(), -1), 0) << messages();
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[1]/name/text()"), std::string(126, 'n') + ".1");
}

TEST_F(AbsAuthGroupTest, RefusalsLeaveTheirTextsAndCatalogueNumbers) {
    std::string two_byte_name;
    for (int i = 0; i < 65; ++i) two_byte_name += "\xC3\xA9";  // 65 characters, 130 bytes
    struct {
        std::string fragment;
        std::vector<std::string> texts;
        int number;
    } cases[] = {
        {entry("SSLVPN-Users.3", 2, "RADIUS"),
         {"Auth group name SSLVPN-Users.3 matches reserved VPN group unique-name pattern",
          "SSLVPN-Users.3 is a reserved VPN group name."},
         596},
        {entry("staff", 2, "RADIUS"),
         {"auth-group of same name, type and domain exists staff::RADIUS", "staff::RADIUS already exists."},
         383},
        {entries(entry("alice", 2, "RADIUS") + entry("bob", 1, "AD") + entry("alice", 2, "RADIUS")),
         {"duplicate auth-group-entry in add list  alice|2|RADIUS", "alice::RADIUS already exists.",
          "invalid auth-group list for add"},
         383},
        {entries(entry("bob", 1, "AD") + entry("staff", 2, "RADIUS")),
         {"auth-group 'staff|2|RADIUS' with same name, type and domain already exists", "staff::RADIUS already exists.",
          "invalid auth-group list for add"},
         383},
        {entry(two_byte_name, 2, "RADIUS"),
         {"The element \"name\" has a length of 130, which exceeds the maximum length of 128.", "Invalid argument."},
         15},
        // Lengths are counted in bytes: 64 two-byte characters are 128 bytes.
        {entry("d", 2, "RADIUS", two_byte_name.substr(2)),
         {"The element \"description\" has a length of 128, which exceeds the maximum length of 127.",
          "Invalid argument."},
         15},
        {entry("carol", 3, "RADIUS"), {"An abstract auth group of type 3 cannot be stored"}, 11},
    };
    for (const auto &c : cases) {
        open("<auth-group-list>" + group("g", 0, membership("staff", "RADIUS")) + "</auth-group-list>");
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, c.fragment.c_str(), -1));
        std::vector<std::string> texts = error_texts(0);
        size_t at = 0;
        for (const std::string &expected : c.texts) {
            while (at < texts.size() && texts[at] != expected) ++at;
            EXPECT_LT(at, texts.size()) << "missing or out of order: " << expected << "\n" << messages();
        }
        EXPECT_TRUE(has_code(0, c.number)) << c.number;
        EXPECT_TRUE(has_code(0, 11)) << "the core's own number for a failed add";
        mgmtapi_close(0);
    }
}

TEST_F(AbsAuthGroupTest, ReservedNamesThemselvesPassAndListsAreAddedInReverse) {
    open("<auth-group-list/>" + kDomains);
    ASSERT_EQ(mgmtapi_add(0, kList, entry("SSLVPN-Users", 2, "RADIUS").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, kList, entries(entry("a", 2, "R") + entry("b", 1, "R")).c_str(), -1), 0) << messages();
    EXPECT_EQ(names(), "<name>b.1</name><name>a.1</name><name>SSLVPN-Users.1</name>");
    // Two entries whose shown keys read alike are still two.
    ASSERT_EQ(mgmtapi_add(0, kList, entries(entry("x|2|y", 1, "z") + entry("x", 2, "y|1|z")).c_str(), -1), 0)
        << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 5);
}

TEST_F(AbsAuthGroupTest, AListRefusedHalfWayLeavesNothing) {
    open("<auth-group-list/>" + kDomains);
    // The first entry is written before the second one is refused.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, kList, entries(entry("alice", 2, "R") + entry("IKEv2-Users.2", 2, "R")).c_str(), -1));
    EXPECT_TRUE(has_code(0, 596)) << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 0);
}

TEST_F(AbsAuthGroupTest, ReadsReportEveryPropertyZeroGroup) {
    open("<auth-group-list>" + group("SSLVPN-Users", 0, membership("SSLVPN-Users", "") + user("u", "Kelbryn-DB")) +
         group("Guest-Hotspot-Users", 0, user("g", "X")) + group("alice.1", 0, user("alice", "RADIUS")) +
         group("fixed", 4, membership("m", "AD")) + group("bob.1", 0, membership("bob", "AD")) + "</auth-group-list>");
    std::string all = read(kList);
    EXPECT_EQ(all.rfind("<abs-auth-group-list>", 0), 0u) << all;
    for (const char *part :
         {"<name>SSLVPN-Users</name>", "<name>Guest-Hotspot-Users</name>", "<name>alice</name>", "<name>bob</name>",
          "<object-name>alice.1</object-name>", "<auth-domain>RADIUS</auth-domain>"})
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
    EXPECT_EQ(all.find("fixed"), std::string::npos) << "another property is not reported";

    std::string one = read("/profile/abs-auth-group-list/abs-auth-group[name='alice' and type=1 and "
                           "auth-domain='RADIUS']");
    EXPECT_EQ(one.rfind("<abs-auth-group>", 0), 0u) << one;
    EXPECT_NE(one.find("<object-name>alice.1</object-name>"), std::string::npos) << one;
    EXPECT_EQ(one.find("bob"), std::string::npos) << one;
}

TEST_F(AbsAuthGroupTest, DeletesByEntryByReservedNameAndOfTheWholeList) {
    const std::string config =
        "<auth-group-list>" + group("L2TP-Users", 0, membership("L2TP-Users", "")) +
        group("L2TP-Users.1", 0, membership("L2TP-Users", "")) + group("L2TP-Users.x", 0, membership("L2TP-Users", "")) +
        group("L2TP-Users.2", 0, user("u", "Kelbryn-DB")) + group("SSLVPN-Users.2", 0, membership("s", "R")) +
        group("alice.1", 0, user("alice", "RADIUS")) + group("fixed", 4, membership("m", "AD")) + "</auth-group-list>";
    struct {
        const char *xpath;
        const char *left;
    } cases[] = {
        {"/profile/abs-auth-group-list/abs-auth-group[name='L2TP-Users']",
         "<name>L2TP-Users.x</name><name>L2TP-Users.2</name><name>SSLVPN-Users.2</name><name>alice.1</name>"
         "<name>fixed</name>"},
        {"/profile/abs-auth-group-list/abs-auth-group[name='SSLVPN-Users.2']",
         "<name>L2TP-Users</name><name>L2TP-Users.1</name><name>L2TP-Users.x</name><name>L2TP-Users.2</name>"
         "<name>alice.1</name><name>fixed</name>"},
        {"/profile/abs-auth-group-list/abs-auth-group[name='alice']",
         "<name>L2TP-Users</name><name>L2TP-Users.1</name><name>L2TP-Users.x</name><name>L2TP-Users.2</name>"
         "<name>SSLVPN-Users.2</name><name>fixed</name>"},
        {"/profile/abs-auth-group-list", "<name>fixed</name>"},
    };
    for (const auto &c : cases) {
        open(config);
        EXPECT_EQ(mgmtapi_delete(0, c.xpath), 0) << c.xpath << "\n" << messages();
        EXPECT_EQ(names(), c.left) << c.xpath;
        mgmtapi_close(0);
    }
    open(config);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-auth-group-list/abs-auth-group[name='nobody']"));
}

TEST_F(AbsAuthGroupTest, NamesWithBothQuotesSelectOnlyTheirGroup) {
    open("<auth-group-list>" + group("o", 0, membership("o", "d")) + "</auth-group-list>" + kDomains);
    const std::string name = "o'neil \"x\"";
    ASSERT_EQ(mgmtapi_add(0, kList, entry(name, 2, "d'om").c_str(), -1), 0) << messages();
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[1]/name/text()"), name + ".1");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, entry(name, 2, "d'om").c_str(), -1));
    EXPECT_TRUE(has_code(0, 383)) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-auth-group-list/abs-auth-group[name=concat('o',\"'\",'neil \"x\"')]"), 0)
        << messages();
    EXPECT_EQ(names(), "<name>o</name>") << "only the quoted entry goes";
}

TEST_F(AbsAuthGroupTest, UpdateRewritesTheEntrysGroupUnderItsName) {
    open("<auth-group-list>" + group("bob.1", 0, membership("bob", "AD")) + group("carol.1", 0, membership("carol", "AD")) +
         group("SSLVPN-Users", 0, membership("SSLVPN-Users", "AD")) + "</auth-group-list>" + kDomains);
    // The entry is named by its fields, the form the object's read answers.
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-auth-group-list/abs-auth-group[name='bob' and type=2 and auth-domain='AD']",
                             entry("bob", 2, "AD", "new").c_str()),
              0)
        << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='bob.1' and description='new']"), 1);

    struct {
        const char *xpath;
        std::string fragment;
        const char *text;
        bool handler;  // refused by the object's update, not before it
    } refused[] = {
        // The second entry's membership is another group's: the first was
        // written already.
        {"/profile/abs-auth-group-list/abs-auth-group[name='bob' and type=2 and auth-domain='AD']",
         entries(entry("bob", 2, "AD", "x") + entry("carol", 2, "AD", "y")), "auth-group 'carol::AD' already exists", true},
        // A reserved VPN group, though stored, is no abstract entry.
        {"/profile/abs-auth-group-list/abs-auth-group[name='SSLVPN-Users' and type=2 and auth-domain='AD']",
         entry("SSLVPN-Users", 2, "AD"),
         "Can't locate the xpath /profile/abs-auth-group-list/abs-auth-group[name='SSLVPN-Users' and type=2 and "
         "auth-domain='AD']\n",
         false},
        {"/profile/abs-auth-group-list/abs-auth-group[name='nobody' and type=2 and auth-domain='AD']",
         entry("nobody", 2, "AD"),
         "Can't locate the xpath /profile/abs-auth-group-list/abs-auth-group[name='nobody' and type=2 and "
         "auth-domain='AD']\n",
         false},
        {"/profile/abs-auth-group-list", entry("bob", 2, "AD"), "An auth group update names one entry of the list", true},
    };
    for (const auto &c : refused) {
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, c.xpath, c.fragment.c_str()));
        EXPECT_TRUE(has_error(0, c.text)) << c.text << "\n" << messages();
        EXPECT_EQ(has_code(0, 13), c.handler);
    }
}

}  // namespace

// A key quoted in an XPath of the auth groups is limited in bytes.
TEST_F(AbsAuthGroupTest, AnXPathKeyIsLimitedInBytes) {
    open("<auth-group-list/>" + kDomains);
    std::string name;
    for (int i = 0; i < 64; ++i) name += "\xC3\xA9";
    EXPECT_EQ(mgmtapi_delete(0, (std::string(kList) + "/abs-auth-group[name='" + name + "a']").c_str()), -1);
    EXPECT_TRUE(has_error(0, "The element \"name\" has a length of 129, which exceeds the maximum length of 128."))
        << messages();
    EXPECT_TRUE(has_code(0, 15));
}

// The fragment's schema limits the name before the handler sees it, with
// the same words.
TEST_F(AbsAuthGroupTest, AnOverLongNameIsRefusedWithItsLengthAndLimit) {
    open("<auth-group-list/>" + kDomains);
    for (const std::string &items : {entry(std::string(129, 'n'), 2, "RADIUS"),
                                     entries(entry("a", 2, "RADIUS") + entry(std::string(129, 'n'), 2, "RADIUS"))}) {
        EXPECT_NE(mgmtapi_add(0, kList, items.c_str(), -1), 0);
        EXPECT_TRUE(has_error(0, "The element \"name\" has a length of 129, which exceeds the maximum length of 128."))
            << messages();
        EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 0);
    }
}

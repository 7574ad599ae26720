// Abstract aliases through the C interface: one alias plus one derived
// address group per literal member, read back in the three shapes, deleted
// with the groups the alias derived and no others.
#include "abs_fixture.h"

namespace {

const char *const kLists = "<alias-list/><address-group-list/><auth-group-list/>";

std::string member(const std::string &address, const std::string &user = "Any") {
    return "<abs-alias-member><user>" + user + "</user>" + address + "<interface>Any</interface></abs-alias-member>";
}
std::string alias_member(const std::string &alias) {
    return "<abs-alias-member><alias-name>" + alias + "</alias-name></abs-alias-member>";
}
std::string abs_alias(const std::string &name, const std::string &members, int property = 0) {
    return "<abs-alias><name>" + name + "</name><description>d</description><property>" + std::to_string(property) +
           "</property><abs-alias-member-list>" + members + "</abs-alias-member-list></abs-alias>";
}
const std::string kHost = "<host-ip-addr>10.0.0.1</host-ip-addr>";
const std::string kDomain = "<domain>example.com</domain>";

size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class AbsAliasTest : public AbsObjectTest {};

TEST_F(AbsAliasTest, LiteralMembersBecomeDerivedGroupsWrittenBeforeTheAlias) {
    // The alias a member names is stored.
    open("<alias-list><alias><name>lan</name><property>0</property><alias-member-list><alias-member><type>1</type>"
         "<user>Any</user><address>Any</address><interface>Any</interface></alias-member></alias-member-list></alias>"
         "</alias-list><address-group-list/><auth-group-list/>");
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web", member(kHost) + member(kDomain) +
                                                                           alias_member("lan")).c_str(), -1),
              0)
        << messages();
    // Each group goes first: the later one ends up ahead of the earlier.
    EXPECT_EQ(count("/profile/address-group-list/address-group[1][name='web.2.alm' and property=16]"
                    "/addr-group-member/member[type=8 and domain='example.com']"),
              1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[2][name='web.1.alm' and property=16]"
                    "/addr-group-member/member[type=1 and host-ip-addr='10.0.0.1']"),
              1);
    const std::string alias = "/profile/alias-list/alias[name='web' and property=0 and description='d']";
    EXPECT_EQ(count(alias + "/alias-member-list/alias-member[1][type=1 and address='web.1.alm' and user='Any']"), 1);
    EXPECT_EQ(count(alias + "/alias-member-list/alias-member[2][type=1 and address='web.2.alm']"), 1);
    EXPECT_EQ(count(alias + "/alias-member-list/alias-member[3][type=2 and alias-name='lan']"), 1);
    EXPECT_EQ(count("/profile/abs-alias-list"), 0) << "nothing is stored under the abstract list";
    // Every concrete write went through the public add and was logged, groups first.
    std::string log = change_log();
    size_t first = log.find("web.1.alm</name>"), second = log.find("web.2.alm</name>"), last = log.find("<alias>");
    EXPECT_TRUE(first < second && second < last && last != std::string::npos) << log;
}

TEST_F(AbsAliasTest, ReadsAnswerOneElementTheListOrTheRunOfElements) {
    open(kLists);
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web", member(kHost) + member(kDomain)).c_str(), -1), 0);
    std::string one = read("/profile/abs-alias-list/abs-alias[name='web']");
    EXPECT_EQ(one.rfind("<abs-alias>", 0), 0u) << one;
    EXPECT_NE(one.find("<host-ip-addr>10.0.0.1</host-ip-addr>"), std::string::npos) << one;
    EXPECT_NE(one.find("<domain>example.com</domain>"), std::string::npos) << one;
    EXPECT_EQ(read("/profile/abs-alias-list").rfind("<abs-alias>", 0), 0u) << "one alias: one element, not a list";

    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("db", alias_member("web")).c_str(), -1), 0);
    std::string list = read("/profile/abs-alias-list");
    EXPECT_EQ(list.rfind("<abs-alias-list>", 0), 0u) << list;
    EXPECT_EQ(occurrences(list, "<abs-alias>"), 2u);
    std::string run = read("/profile/abs-alias-list/abs-alias");
    EXPECT_EQ(run.find("abs-alias-list"), std::string::npos) << "the list's own tags are cut: " << run;
    EXPECT_EQ(occurrences(run, "<abs-alias>"), 2u) << run;
    EXPECT_EQ(take(mgmtapi_get(0, "/profile/abs-alias-list/abs-alias[name='none']")), "<response>\n\n</response>\n");
}

TEST_F(AbsAliasTest, StoredGroupsReadBackByWhatTheyHold) {
    open(std::string("<alias-list>"
                     "<alias><name>n</name><property>0</property><alias-member-list>"
                     "<alias-member><type>1</type><user>staff</user><address>n.1.alm</address><interface>Any</interface>"
                     "<device>d1</device></alias-member>"
                     "<alias-member><type>1</type><user>Any</user><address>builtin</address><interface>Any</interface></alias-member>"
                     "<alias-member><type>1</type><user>Any</user><address>Any</address><interface>Any</interface></alias-member>"
                     "</alias-member-list></alias>"
                     "<alias><name>hidden</name><alias-member-list/></alias>"
                     "<alias><name>placed</name><property>8</property><alias-member-list/></alias>"
                     "</alias-list><address-group-list>"
                     "<address-group><name>n.1.alm</name><property>16</property><addr-group-member><member><type>2</type>"
                     "<ip-network-addr>10.1.0.0</ip-network-addr><ip-mask>255.255.0.0</ip-mask></member></addr-group-member>"
                     "</address-group>"
                     "<address-group><name>builtin</name><property>4</property><addr-group-member><member><type>1</type>"
                     "<host-ip-addr>10.9.9.9</host-ip-addr></member></addr-group-member></address-group>"
                     "</address-group-list><auth-group-list><auth-group><name>staff</name><auth-group-item><item><type>2</type>"
                     "<membership-id>staff-g</membership-id><auth-domain>RADIUS</auth-domain></item></auth-group-item>"
                     "</auth-group></auth-group-list>"));
    // Three aliases are stored; only the one with an owner mark that no
    // management connection placed is reported.
    std::string answer = read("/profile/abs-alias-list");
    EXPECT_EQ(answer.rfind("<abs-alias-list>", 0), 0u) << answer;
    EXPECT_EQ(occurrences(answer, "<abs-alias>"), 1u) << answer;
    EXPECT_NE(answer.find("<ip-network-addr>10.1.0.0</ip-network-addr>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<ip-mask>255.255.0.0</ip-mask>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<address>builtin</address>"), std::string::npos) << "a group it did not derive: " << answer;
    EXPECT_NE(answer.find("<address>Any</address>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<device>d1</device>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<abs-user>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<name>staff-g</name>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<auth-domain>RADIUS</auth-domain>"), std::string::npos) << answer;
}

TEST_F(AbsAliasTest, NamedMembersKeepTheirGroupAndOnlyDerivedGroupsAreDeleted) {
    // "lan" is the caller's group; "web.1.alm" has the derived form but not
    // the derived property, so it is the caller's too.
    open("<alias-list/><auth-group-list/><address-group-list>"
         "<address-group><name>lan</name><property>0</property><addr-group-member><member><type>1</type>"
         "<host-ip-addr>192.168.1.1</host-ip-addr></member></addr-group-member></address-group>"
         "<address-group><name>web.1.alm</name><property>0</property></address-group>"
         "</address-group-list>");
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list",
                          abs_alias("web", member("<address>lan</address>") + member("<address>web.1.alm</address>") +
                                               member(kHost)).c_str(),
                          -1),
              0)
        << messages();
    EXPECT_EQ(count("/profile/alias-list/alias[name='web']/alias-member-list/alias-member[address='lan']"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.2.alm' and property=16]"), 1)
        << "the name in use is skipped";

    // A read followed by a write of what was read changes nothing.
    std::string read_back = read("/profile/abs-alias-list/abs-alias[name='web']");
    EXPECT_NE(read_back.find("<address>lan</address>"), std::string::npos) << read_back;
    EXPECT_NE(read_back.find("<address>web.1.alm</address>"), std::string::npos) << read_back;
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-alias-list/abs-alias[name='web']", read_back.c_str()), 0) << messages();
    EXPECT_EQ(read("/profile/abs-alias-list/abs-alias[name='web']"), read_back);
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 3);

    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-alias-list/abs-alias[name='web']"), 0) << messages();
    EXPECT_EQ(count("/profile/alias-list/alias"), 0);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='lan' or name='web.1.alm']"), 2);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.2.alm']"), 0);
}

TEST_F(AbsAliasTest, DerivedNamesFitTheNameLimitWithoutRepeatingOneInUse) {
    open(kLists);
    const std::string prefix(57, 'a');
    struct {
        std::string alias;
        std::string group;
    } cases[] = {
        {prefix + "bbbbbb", prefix + ".1.alm"},  // 63 characters: cut to 57 plus ".1.alm"
        {prefix + "cccccc", prefix + ".2.alm"},  // the same cut base takes the next number
        {std::string(56, 'x') + "\xC3\xA9\xC3\xA9" + "zzzz", std::string(56, 'x') + "\xC3\xA9.1.alm"},
        {"it's \"q\"", "it's \"q\".1.alm"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias(c.alias, member(kHost)).c_str(), -1), 0)
            << c.alias << "\n" << messages();
        std::string names = get("/profile/address-group-list/address-group[1]/name/text()");
        EXPECT_EQ(names, c.group);
    }
    // The quoted name selects exactly its alias and groups.
    const char *quoted = "/profile/abs-alias-list/abs-alias[name=concat('it',\"'\",'s \"q\"')]";
    EXPECT_EQ(read(quoted).rfind("<abs-alias>", 0), 0u);
    ASSERT_EQ(mgmtapi_delete(0, quoted), 0) << messages();
    EXPECT_EQ(count("/profile/alias-list/alias"), 3);
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 3);
}

TEST_F(AbsAliasTest, DeletingTheListKeepsBuiltInAliasesAndTheGroupsOfOtherOwners) {
    open("<alias-list>"
         "<alias><name>builtin</name><property>4</property><alias-member-list/></alias>"
         "<alias><name>pol</name><property>16</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
         "<address>pol.1.alm</address><interface>Any</interface></alias-member></alias-member-list></alias>"
         "</alias-list><auth-group-list/><address-group-list>"
         "<address-group><name>pol.1.alm</name><property>16</property></address-group>"
         "<address-group><name>other</name><property>0</property></address-group></address-group-list>");
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web", member(kHost)).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-alias-list"), 0) << messages();
    EXPECT_EQ(get("/profile/alias-list/alias/name/text()"), "builtin");
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.1.alm']"), 0);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='pol.1.alm' or name='other']"), 2);
}

// The whole list goes only while nothing it leaves names one of the aliases
// it removes; an alias and its only user removed together go.
TEST_F(AbsAliasTest, DeletingTheListIsRefusedWhileWhatStaysNamesOneOfItsAliases) {
    const std::string owned = "<alias><name>P2.1.from</name><property>16</property><alias-member-list/></alias>";
    const struct {
        const char *label;
        std::string aliases;
        std::string users;
        const char *named;  // nullptr: the delete passes
    } cases[] = {
        {"an abstract policy", owned,
         "<abs-policy-list><abs-policy><name>P2</name><from-alias-list><alias>P2.1.from</alias></from-alias-list>"
         "</abs-policy></abs-policy-list>",
         "Alias 'P2.1.from' is already in use by abs-policy 'P2'."},
        {"the abstract policy's entry", owned,
         "<policy-list><policy><name>P2-00</name><from-alias-list><alias>P2.1.from</alias></from-alias-list>"
         "</policy></policy-list>",
         "Alias 'P2.1.from' is already in use by policy 'P2-00'."},
        {"a destination NAT rule", owned, "<dnat-list><dnat><to-alias>P2.1.from</to-alias></dnat></dnat-list>",
         "Alias 'P2.1.from' is already in use by dnat."},
        {"an alias removed with it", owned +
             "<alias><name>db</name><property>0</property><alias-member-list><alias-member><type>2</type>"
             "<alias-name>P2.1.from</alias-name></alias-member></alias-member-list></alias>",
         "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        open("<alias-list>" + c.aliases + "</alias-list><address-group-list/><auth-group-list/>" + c.users);
        if (c.named == nullptr) {
            ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-alias-list"), 0) << messages();
            EXPECT_EQ(count("/profile/alias-list/alias[property!=4]"), 0);
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-alias-list"));
            EXPECT_TRUE(has_code(0, 102));
            EXPECT_TRUE(has_error(0, "Alias 'P2.1.from' is already in use.")) << messages();
            EXPECT_TRUE(has_error(0, c.named)) << messages();
        }
        mgmtapi_close(0);
    }
}

const char *const kWeb =
    "<alias><name>web</name><property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
    "<address>Any</address><interface>Any</interface></alias-member></alias-member-list></alias>";
std::string alias_naming(const std::string &name, const std::string &named) {
    return "<alias><name>" + name + "</name><property>0</property><alias-member-list><alias-member><type>2</type>"
           "<alias-name>" + named + "</alias-name></alias-member></alias-member-list></alias>";
}

// A rename leaves no name behind that another object still gives, whichever
// road renames; the name an update gives back is no rename.
TEST_F(AbsAliasTest, ARenameIsRefusedWhileAnotherObjectGivesTheOldName) {
    const char *const abstract = "/profile/abs-alias-list/abs-alias[name='web']";
    std::string renamed = kWeb;
    renamed.replace(renamed.find("web"), 3, "www");
    const struct {
        const char *label;
        const char *xpath;
        std::string fragment;
        bool validated;
        bool refused;
    } cases[] = {
        {"abstract update to another name", abstract, abs_alias("www", member(kHost)), true, true},
        {"abstract update that keeps the name", abstract, abs_alias("web", member(kHost)), true, false},
        {"update of the alias", "/profile/alias-list/alias[name='web']", renamed, true, true},
        {"validation off", abstract, abs_alias("www", member(kHost)), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        open("<alias-list>" + std::string(kWeb) + alias_naming("db", "web") +
             "</alias-list><address-group-list/><auth-group-list/>");
        if (!c.validated) setenv("SKIP_VALIDATION", "1", 1);
        if (c.refused) {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, c.xpath, c.fragment.c_str()));
            EXPECT_TRUE(has_code(0, 102));
            EXPECT_TRUE(has_error(0, "Alias 'web' is already in use by alias 'db'.")) << messages();
        } else {
            EXPECT_EQ(mgmtapi_update(0, c.xpath, c.fragment.c_str()), 0) << messages();
        }
        unsetenv("SKIP_VALIDATION");
        mgmtapi_close(0);
    }
}

// Who names what is followed as the configuration changes between calls:
// users added, rewritten or removed after an earlier check count as they
// now stand.
TEST_F(AbsAliasTest, NamesGivenAreFollowedAsTheyChange) {
    open("<alias-list>" + std::string(kWeb) + alias_naming("spare", "Any") +
         "</alias-list><address-group-list/><auth-group-list/>");
    const char *const abstract = "/profile/abs-alias-list/abs-alias[name='web']";
    ASSERT_EQ(mgmtapi_delete(0, "/profile/alias-list/alias[name='spare']"), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias_naming("db", "web").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_update(0, "/profile/alias-list/alias[name='db']", alias_naming("db", "Any").c_str()), 0)
        << messages();
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias_naming("db2", "web").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/alias-list/alias[name='db2']"), 0) << messages();
    ASSERT_EQ(mgmtapi_update(0, abstract, abs_alias("www", member(kHost)).c_str()), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", alias_naming("db3", "www").c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-alias-list/abs-alias[name='www']",
                                                abs_alias("w3", member(kHost)).c_str()));
    EXPECT_TRUE(has_error(0, "Alias 'www' is already in use by alias 'db3'.")) << messages();
}

TEST_F(AbsAliasTest, UpdateReplacesTheAliasAndItsGroups) {
    open(kLists);
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web", member(kHost)).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-alias-list/abs-alias[name='web']",
                             abs_alias("web", member("<host-ip-addr>10.0.0.2</host-ip-addr>") +
                                                  member("<start-ip-addr>10.0.1.1</start-ip-addr>"
                                                         "<end-ip-addr>10.0.1.9</end-ip-addr>"))
                                 .c_str()),
              0)
        << messages();
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 2);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.1.alm']/addr-group-member/member"
                    "[type=1 and host-ip-addr='10.0.0.2']"),
              1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.2.alm']/addr-group-member/member"
                    "[type=3 and start-ip-addr='10.0.1.1' and end-ip-addr='10.0.1.9']"),
              1);
    EXPECT_EQ(count("/profile/alias-list/alias"), 1);
}

TEST_F(AbsAliasTest, ARefusedAddLeavesTheDocumentAsItWas) {
    // The name is another alias's: the list check finds it through the
    // abstract row, nothing of the new one is written, and a configuration
    // without the group list is not given one.
    open("<alias-list><alias><name>web</name><property>0</property><alias-member-list/></alias></alias-list>"
         "<auth-group-list/>");
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web", member(kHost) + member(kDomain)).c_str(), -1));
    EXPECT_TRUE(has_error(0, "duplicate name /profile/abs-alias-list/abs-alias[name='web']\n")) << messages();
    EXPECT_TRUE(has_code(0, 71));
    EXPECT_EQ(count("/profile/address-group-list"), 0);
}

TEST_F(AbsAliasTest, AnUpdateRefusedHalfWayLeavesTheDocumentAsItWas) {
    // A rename onto another alias's name: the old alias is deleted, then
    // the new one is refused.
    open("<alias-list><alias><name>web</name><property>0</property><alias-member-list><alias-member><type>2</type>"
         "<alias-name>lan</alias-name></alias-member></alias-member-list></alias><alias><name>lan</name>"
         "<property>0</property><alias-member-list/></alias></alias-list><address-group-list/><auth-group-list/>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-alias-list/abs-alias[name='web']",
                                                abs_alias("lan", member(kHost)).c_str()));
    EXPECT_TRUE(has_error(0, "abs-alias: the name 'lan' is already taken by an alias")) << messages();
    EXPECT_TRUE(has_code(0, 13));
    EXPECT_EQ(count("/profile/alias-list/alias[name='web']/alias-member-list/alias-member[alias-name='lan']"), 1);
}

TEST_F(AbsAliasTest, DeletingWhatIsNotThereIsRefused) {
    open(kLists);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-alias-list/abs-alias[name='none']"));
    EXPECT_TRUE(has_error(0, "Could not find the alias!")) << messages();
}

}  // namespace

namespace {

std::string group(const std::string &name, int property) {
    return "<address-group><name>" + name + "</name><property>" + std::to_string(property) +
           "</property><addr-group-member><member><type>1</type><host-ip-addr>10.9.9.9</host-ip-addr></member>"
           "</addr-group-member></address-group>";
}

}  // namespace

// A name in use is passed over whether the list holds it once or twice
// (the name index answers the one, the list's XPath the other), and the
// delete removes only the group the alias derived.
TEST_F(AbsAliasTest, DerivedNamesPassOverGroupsInUseHeldOnceOrTwice) {
    struct {
        std::string groups;
        int held;
    } cases[] = {
        {group("web.1.alm", 0), 1},
        {group("web.1.alm", 0) + group("web.1.alm", 0), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        open("<alias-list/><address-group-list>" + c.groups + "</address-group-list><auth-group-list/>");
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("web", member(kHost)).c_str(), -1), 0)
            << messages();
        EXPECT_EQ(count("/profile/alias-list/alias[name='web']/alias-member-list/alias-member[address='web.2.alm']"),
                  1);
        EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.2.alm' and property=16]"), 1);
        EXPECT_EQ(read("/profile/abs-alias-list/abs-alias[name='web']").find("10.0.0.1") != std::string::npos, true)
            << "the derived group reads back as the literal address";
        ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-alias-list/abs-alias[name='web']"), 0) << messages();
        EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.2.alm']"), 0);
        EXPECT_EQ(count("/profile/address-group-list/address-group[name='web.1.alm']"), c.held);
        mgmtapi_close(0);
    }
}

// The delete reads a stored group's property as its record does (blanks
// around the number) and removes a derived group whose name another group
// holds too only where that one is no built-in object.
TEST_F(AbsAliasTest, DeleteRemovesTheDerivedGroupsTheStoredPropertiesName) {
    const std::string alias = "<alias><name>web</name><property>0</property><alias-member-list><alias-member>"
                              "<type>1</type><user>Any</user><address>web.1.alm</address><interface>Any</interface>"
                              "</alias-member></alias-member-list></alias>";
    auto stored = [](const std::string &property) {
        return "<address-group><name>web.1.alm</name><property>" + property + "</property></address-group>";
    };
    struct {
        const char *label;
        std::string groups;
        const char *left;  // what stays of the groups named web.1.alm
    } cases[] = {
        {"derived", stored("16"), ""},
        {"derived, blanks around", stored(" 16 "), ""},
        {"of a management connection", stored("128"), ""},
        {"the caller's own", stored("0"), "0"},
        {"derived, a built-in twin", stored("16") + stored("4"), "4"},
        {"a built-in one first", stored("4") + stored("16"), "416"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        open("<alias-list>" + alias + "</alias-list><address-group-list>" + c.groups +
             "</address-group-list><auth-group-list/>");
        ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-alias-list/abs-alias[name='web']"), 0) << messages();
        EXPECT_EQ(count("/profile/alias-list/alias"), 0);
        std::string left;
        for (int i = 1; i <= count("/profile/address-group-list/address-group"); ++i)
            left += get(("/profile/address-group-list/address-group[" + std::to_string(i) + "]/property/text()").c_str());
        EXPECT_EQ(left, c.left);
        mgmtapi_close(0);
    }
}

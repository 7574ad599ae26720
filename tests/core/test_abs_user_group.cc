// Abstract user groups through the C interface: the user group with its own
// auth group of the local domain; the reserved VPN groups, their refusals
// and the mirror of their members; failures leave nothing behind.
#include "abs_fixture.h"

namespace {

// Checks how an abstract user group is split into a user group, which holds the members, and an
// auth group, which holds the login settings and description. The two are tied by an auth group
// item of type 2 whose membership-id is the group's name. Tests open a configuration built from
// the helpers, make one or more calls, and look at both stored lists by XPath or at the abstract
// answer. Errors stay recorded until they are freed, which matters where a test looks for the same
// code more than once.
const char *const kList = "/profile/abs-user-group-list";

// An empty members string leaves the member-list element out altogether. The name is inserted
// without escaping, so it may contain quotes but not markup characters such as < or &.
std::string abs_group(const std::string &name, const std::string &members = "", const std::string &extra = "") {
    std::string list;
    if (!members.empty()) list = "<member-list>" + members + "</member-list>";
    return "<abs-user-group><name>" + name + "</name>" + list + extra + "</abs-user-group>";
}
std::string members(std::initializer_list<const char *> names) {
    std::string out;
    for (const char *name : names) out += std::string("<member>") + name + "</member>";
    return out;
}
// The group's name and the membership are separate arguments, so a test can make them disagree.
// For example, local_group("sales.1", "elsewhere") has the name expected for sales but belongs to
// another group.
std::string local_group(const std::string &name, const std::string &membership, const std::string &extra = "") {
    return "<auth-group><name>" + name + "</name><property>0</property><auth-group-item><item><type>2</type>"
           "<membership-id>" + membership + "</membership-id><auth-domain>Kelbryn-DB</auth-domain></item>"
           "</auth-group-item>" + extra + "</auth-group>";
}
std::string user_group(const std::string &name) {
    return "<user-group><name>" + name + "</name></user-group>";
}
// Given with an abstract group, these elements are expected in its auth group and not in its user
// group. The limit of 2 is the value the tests look for afterwards.
const std::string kLogin = "<enable-login-setting>1</enable-login-setting><login-setting><login-limit>2</login-limit>"
                           "</login-setting>";

class AbsUserGroupTest : public AbsObjectTest {
protected:
    // The path ends at the element and not at its text, so the tags come along and one comparison
    // checks which names exist and in what order.
    std::string auth_names() { return get("/profile/auth-group-list/auth-group/name"); }
};

TEST_F(AbsUserGroupTest, AddWritesTheAuthGroupFirstThenTheUserGroup) {
    // One group is already in each list, which makes the positions visible: the new auth group
    // goes to the front, the new user group to the end.
    open("<auth-group-list><auth-group><name>other</name></auth-group></auth-group-list><user-group-list>" +
         user_group("first") + "</user-group-list>");
    ASSERT_EQ(mgmtapi_add(0, kList, abs_group("sales", members({"alice", "bob"}), kLogin).c_str(), -1), 0)
        << messages();
    // The conditions are joined in a single predicate, so the count is 1 only if they hold for the
    // same auth group. The name sales.1 is the user group's name with a number added.
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[1][name='sales.1' and property=0 and enable-login-setting=1 "
                    "and count(auth-group-item/item)=1]/auth-group-item/item[type=2 and membership-id='sales' and "
                    "auth-domain='Kelbryn-DB']"),
              1);
    // The members keep the order they were given in, and the login setting must not show up on
    // this side.
    EXPECT_EQ(count("/profile/user-group-list/user-group[2][name='sales' and member-list/member[1]='alice' and "
                    "member-list/member[2]='bob' and not(enable-login-setting)]"),
              1);
    ASSERT_EQ(mgmtapi_add(0, kList, abs_group("PPTP-Users").c_str(), -1), 0) << messages();
    // This name is stored as it is, unlike sales, which became sales.1. Its auth group is in first
    // place now, ahead of the one just added.
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[1]/name/text()"), "PPTP-Users") << "kept without a number";

    std::string one = read("/profile/abs-user-group-list/abs-user-group[name='sales']");
    // rfind with position 0 tests the beginning of the string alone. A single group is returned as
    // the element itself, the whole list inside its list element.
    EXPECT_EQ(one.rfind("<abs-user-group>", 0), 0u) << one;
    EXPECT_NE(one.find("<login-limit>2</login-limit>"), std::string::npos) << one;
    std::string all = read(kList);
    EXPECT_EQ(all.rfind("<abs-user-group-list>", 0), 0u) << all;
}

TEST_F(AbsUserGroupTest, ReservedNamesAreRefusedWithTheirNumber) {
    struct {
        // Two forms are refused: the reserved SSL VPN name itself, and a reserved name followed by
        // a dot and a number, as in L2TP-Users.10. Their first messages differ, while the second
        // message and the number are shared.
        const char *name;
        const char *text;
    } cases[] = {
        {"SSLVPN-Users", "SSLVPN-Users is a reserved name"},
        {"SSLVPN-Users.2", "Auth group name SSLVPN-Users.2 matches reserved VPN group unique-name pattern"},
        {"L2TP-Users.10", "Auth group name L2TP-Users.10 matches reserved VPN group unique-name pattern"},
    };
    open("<auth-group-list/><user-group-list/>");
    for (const auto &c : cases) {
        // Code 596 is expected in each round, so one left over from the round before would satisfy
        // the check without the call having reported it.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, abs_group(c.name).c_str(), -1));
        EXPECT_TRUE(has_error(0, c.text)) << messages();
        EXPECT_TRUE(has_error(0, std::string(c.name) + " is a reserved VPN group name.")) << messages();
        EXPECT_TRUE(has_code(0, 596));
    }
    ASSERT_EQ(mgmtapi_add(0, kList, abs_group("L2TP-Users").c_str(), -1), 0) << "the reserved name itself may be added";
    // The plain L2TP name is numbered like an ordinary one. Getting .1 and being alone in the list
    // also shows that the refused adds left no auth group behind.
    EXPECT_EQ(auth_names(), "<name>L2TP-Users.1</name>");
}

TEST_F(AbsUserGroupTest, UpdatingAReservedGroupMirrorsItsMembers) {
    // The items differ in what the update may touch: the group's own item of type 2, a local user,
    // and a user of another domain. The user group itself starts without members.
    open("<auth-group-list><auth-group><name>SSLVPN-Users</name><property>0</property><auth-group-item>"
         "<item><type>2</type><membership-id>SSLVPN-Users</membership-id><auth-domain>Kelbryn-DB</auth-domain></item>"
         "<item><type>1</type><user-id>old</user-id><auth-domain>Kelbryn-DB</auth-domain></item>"
         "<item><type>1</type><user-id>ext</user-id><auth-domain>RADIUS</auth-domain></item>"
         "</auth-group-item></auth-group></auth-group-list><user-group-list>" +
         user_group("SSLVPN-Users") + "</user-group-list>" +
         // The portal offers the RADIUS server its members use.
         "<vpn-portal><auth-domain-name-list><name>RADIUS</name></auth-domain-name-list></vpn-portal>");
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-user-group-list/abs-user-group[name='SSLVPN-Users']",
                             abs_group("SSLVPN-Users", members({"alice", "bob"}), kLogin).c_str()),
              0)
        << messages();
    const std::string items = "/profile/auth-group-list/auth-group[name='SSLVPN-Users']/auth-group-item/item";
    // From three items to four: the local user old is dropped, the group's own item and the RADIUS
    // user stay, and alice and bob are appended in the order given.
    EXPECT_EQ(count(items), 4);
    EXPECT_EQ(count(items + "[1][type=2 and membership-id='SSLVPN-Users']"), 1);
    EXPECT_EQ(count(items + "[2][type=1 and user-id='ext' and auth-domain='RADIUS']"), 1) << "other items stay";
    EXPECT_EQ(count(items + "[3][type=1 and user-id='alice' and auth-domain='Kelbryn-DB']"), 1);
    EXPECT_EQ(count(items + "[4][type=1 and user-id='bob' and auth-domain='Kelbryn-DB']"), 1);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='SSLVPN-Users' and login-setting/login-limit=2]"), 1);
    // The members are stored twice, here in the user group and as items in the auth group. This
    // mirror is checked for a reserved group; the ordinary group sales was stored with a single
    // item.
    EXPECT_EQ(count("/profile/user-group-list/user-group[name='SSLVPN-Users']/member-list/member"), 2);
}

TEST_F(AbsUserGroupTest, ReservedGroupsStayWhileTheirVpnUsesThem) {
    // The variants separate name from membership. SSLVPN-Users.2 has a foreign membership but a
    // numbered name, SSLVPN-Users.x has no number after the dot, and the last SSL VPN group is the
    // bare reserved name.
    const std::string groups = "<auth-group-list>" + local_group("SSLVPN-Users.1", "SSLVPN-Users") +
                               local_group("SSLVPN-Users.2", "x") + local_group("SSLVPN-Users.x", "y") +
                               local_group("SSLVPN-Users", "SSLVPN-Users") + local_group("L2TP-Users.1", "L2TP-Users") +
                               "</auth-group-list>";
    const std::string users = "<user-group-list>" + user_group("SSLVPN-Users") + user_group("L2TP-Users") + "</user-group-list>";
    struct {
        // vpn is the section that switches on the VPN belonging to name. Two texts are expected
        // for each refusal, so both are listed next to the number.
        const char *vpn;
        const char *name;
        const char *text;
        int number;
        const char *message;
    } refused[] = {
        {"<sslvpn-list><sslvpn><enable>1</enable></sslvpn></sslvpn-list>", "SSLVPN-Users",
         "SSLVPN-Usres will not be removed since it is the predefined mobile SSLVPN user group.", 597,
         "SSLVPN-Users is the predefined mobile SSL VPN user group; it cannot be removed while SSL VPN is enabled."},
        {"<l2tp-list><l2tp><enabled>1</enabled></l2tp></l2tp-list>", "L2TP-Users",
         "L2TP-Users will not be removed since it is the predefined mobile L2TP user group.", 591,
         "The L2TP-Users group is the predefined mobile L2TP user group; it cannot be removed while that VPN uses it."},
    };
    for (const auto &c : refused) {
        // The VPN sections replace the empty ones every start-up adds.
        std::string config = config_with(groups + users);
        // The number decides which empty element is replaced: 597 belongs to SSL VPN, the other
        // case to L2TP. If the element were absent, find would give npos and replace would throw
        // std::out_of_range.
        std::string empty = std::string("<") + (c.number == 597 ? "sslvpn-list/>" : "l2tp-list/>");
        config.replace(config.find(empty), empty.size(), c.vpn);
        ASSERT_EQ(start(config), 0);
        std::string xpath = std::string("/profile/abs-user-group-list/abs-user-group[name='") + c.name + "']";
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, xpath.c_str()));
        EXPECT_TRUE(has_error(0, c.text)) << messages();
        EXPECT_TRUE(has_error(0, c.message)) << messages();
        EXPECT_TRUE(has_code(0, c.number));
        // Closes the document so that the next round, and the open after the loop, can load their
        // own configuration on handle 0.
        mgmtapi_close(0);
    }
    // With no VPN enabled: the numbered variants go, not the reserved group
    // or a name that only starts like one.
    open(groups + users);
    // This removes SSLVPN-Users.1 and SSLVPN-Users.2, the second one because of its name alone.
    // The L2TP group is untouched although it is reserved as well.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-user-group-list/abs-user-group[name='SSLVPN-Users']"), 0) << messages();
    EXPECT_EQ(auth_names(), "<name>SSLVPN-Users.x</name><name>SSLVPN-Users</name><name>L2TP-Users.1</name>");
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-user-group-list/abs-user-group[name='L2TP-Users']"), 0) << messages();
    EXPECT_EQ(auth_names(), "<name>SSLVPN-Users.x</name><name>SSLVPN-Users</name>");
    EXPECT_EQ(count("/profile/user-group-list/user-group"), 0);
    // The tag is compared without its closing bracket, so an empty list matches whether it is
    // written as a pair of tags or as one self-closing tag.
    EXPECT_EQ(read(kList).rfind("<abs-user-group-list", 0), 0u) << "the whole list, empty";
}

TEST_F(AbsUserGroupTest, TheAuthGroupIsFoundByItsItemWhateverItsNumber) {
    // The numbers are misleading on purpose: sales.2 carries the item for sales, while sales.1
    // belongs to elsewhere. A lookup by the name sales.1 would pick the wrong group and find no
    // login limit.
    open("<auth-group-list>" + local_group("sales.2", "sales", kLogin) + local_group("sales.1", "elsewhere") +
         "</auth-group-list><user-group-list>" + user_group("sales") + user_group("lost") + "</user-group-list>");
    std::string one = read("/profile/abs-user-group-list/abs-user-group[name='sales']");
    EXPECT_NE(one.find("<login-limit>2</login-limit>"), std::string::npos) << one;
    // A user group without an auth group can still be read. The answer has the normal shape, and
    // the gap is reported as a message.
    std::string lost = read("/profile/abs-user-group-list/abs-user-group[name='lost']");
    EXPECT_EQ(lost.rfind("<abs-user-group>", 0), 0u) << lost;
    EXPECT_TRUE(has_error(0, "Kelbryn-DB group 'lost' is not in the authorized users/groups list.")) << messages();

    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-user-group-list/abs-user-group[name='sales']",
                             abs_group("sales", members({"carol"}), "<description>d</description>").c_str()),
              0)
        << messages();
    // The auth group keeps its name sales.2 and is not renumbered. The new description is there
    // and the old login setting is gone, because the update replaces the settings and the fragment
    // gave none.
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='sales.2' and description='d' and not(login-setting)]"), 1);
    EXPECT_EQ(count("/profile/user-group-list/user-group[name='sales' and member-list/member='carol']"), 1);

    // Without its auth group a changed group is refused (given back as read,
    // it changes nothing); a delete removes the group.
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-user-group-list/abs-user-group[name='lost']",
                                                abs_group("lost", members({"carol"})).c_str()));
    EXPECT_TRUE(has_error(0, "The auth group of user group lost is missing")) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-user-group-list/abs-user-group[name='lost']"), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-user-group-list/abs-user-group[name='sales']"), 0) << messages();
    // sales.2 went with its user group. sales.1 stays because its item names another group, even
    // though its own name fits.
    EXPECT_EQ(auth_names(), "<name>sales.1</name>") << "another group's auth group stays";
    EXPECT_EQ(count("/profile/user-group-list/user-group"), 0);
}

// An auth group that holds further items besides the group's own is still
// the group's: read with it, and deleted with it.
TEST_F(AbsUserGroupTest, AnAuthGroupOfSeveralItemsIsStillTheGroups) {
    // The second item, of type 1, is what distinguishes this auth group from the ones an add
    // writes for ordinary groups. If the search accepted single-item groups only, the read would
    // lack the login limit and the delete would leave sales.1 behind.
    open("<auth-group-list><auth-group><name>sales.1</name><property>0</property><auth-group-item><item><type>2"
         "</type><membership-id>sales</membership-id><auth-domain>Kelbryn-DB</auth-domain></item><item><type>1</type>"
         "<user-id>alice</user-id><auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item>" + kLogin +
         "</auth-group></auth-group-list><user-group-list>" + user_group("sales") + "</user-group-list>");
    std::string one = read("/profile/abs-user-group-list/abs-user-group[name='sales']");
    EXPECT_NE(one.find("<login-limit>2</login-limit>"), std::string::npos) << one << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-user-group-list/abs-user-group[name='sales']"), 0) << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 0);
    EXPECT_EQ(count("/profile/user-group-list/user-group"), 0);
}

TEST_F(AbsUserGroupTest, FailuresHalfWayLeaveTheDocumentAsItWas) {
    // The auth group is written, then the user group is refused.
    open("<auth-group-list/><user-group-list/>");
    // Refusing the user group list and not the auth group list makes the failure come late. The
    // auth group is written first, so there is already something to undo when the second write
    // fails.
    refuse_writes_into("user-group-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, abs_group("sales").c_str(), -1));
    EXPECT_TRUE(has_error(0, "refused for the test"));
    // Ends the refusal before the next document is opened, so that the second half starts under
    // normal conditions and sets its own refusal again.
    validator_table_override(nullptr);
    mgmtapi_close(0);
    // The auth group is rewritten, then the user group is refused.
    open("<auth-group-list>" + local_group("sales.1", "sales") + "</auth-group-list><user-group-list>" +
         user_group("sales") + "</user-group-list>");
    refuse_writes_into("user-group-list");
    // Here the undo has to bring back the earlier auth group without the description, where in the
    // first half it had to remove a new one.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-user-group-list/abs-user-group[name='sales']",
                                                abs_group("sales", "", "<description>d</description>").c_str()));
    EXPECT_TRUE(has_error(0, "refused for the test"));
    EXPECT_TRUE(has_code(0, 13));
    validator_table_override(nullptr);
}

TEST_F(AbsUserGroupTest, NamesWithBothQuotesSelectOnlyTheirGroup) {
    // The group o is named like the part of the other name before its apostrophe. A selection that
    // stopped at that quote would hit it instead.
    open("<auth-group-list/><user-group-list>" + user_group("o") + "</user-group-list>");
    const std::string name = "o'neil \"x\"";
    ASSERT_EQ(mgmtapi_add(0, kList, abs_group(name, members({"alice"})).c_str(), -1), 0) << messages();
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[1]/name/text()"), name + ".1");
    // XPath 1.0 has no escape inside a literal, so the name is joined from three pieces, each in
    // the kind of quotes it does not contain: o, the apostrophe, and neil "x".
    const char *xpath = "/profile/abs-user-group-list/abs-user-group[name=concat('o',\"'\",'neil \"x\"')]";
    ASSERT_EQ(mgmtapi_update(0, xpath, abs_group(name, members({"bob"}), kLogin).c_str()), 0) << messages();
    EXPECT_NE(read(xpath).find("<member>bob</member>"), std::string::npos);
    ASSERT_EQ(mgmtapi_delete(0, xpath), 0) << messages();
    // o is the one user group left, so the update and the delete both hit the intended one. It was
    // opened without an auth group, which is why the count below is 0.
    EXPECT_EQ(get("/profile/user-group-list/user-group/name/text()"), "o");
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 0);
}

}  // namespace

// Aliases and address groups: what a written object names exists, a group
// lists each address once, and what other configuration names stays.
#include <algorithm>
#include <cstring>
#include <functional>

#include "../core/abs_fixture.h"
#include "../core/markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/policy/alias_validators.h"

namespace {

// The address and interface are fixed at Any, which leaves the user and the device as the names a
// test can get wrong. An empty device leaves its element out instead of writing an empty one.
std::string user_member(const std::string &user, const std::string &device = "") {
    return "<alias-member><type>1</type>" + el("user", user) + "<address>Any</address><interface>Any</interface>" +
           (device.empty() ? "" : el("device", device)) + "</alias-member>";
}
std::string alias_member(const std::string &alias) {
    return "<alias-member><type>2</type>" + el("alias-name", alias) + "</alias-member>";
}
// The members are finished markup and go in as they stand, so two member helpers joined with +
// give an alias of two members.
std::string alias(const std::string &name, const std::string &members) {
    return "<alias>" + el("name", name) + "<property>0</property><alias-member-list>" + members +
           "</alias-member-list></alias>";
}
std::string group(const std::string &name, const std::string &members) {
    return "<address-group>" + el("name", name) + "<property>0</property><addr-group-member>" + members +
           "</addr-group-member></address-group>";
}
std::string host(const std::string &ip) { return "<member><type>1</type>" + el("host-ip-addr", ip) + "</member>"; }
std::string range(const std::string &from, const std::string &to) {
    return "<member><type>3</type>" + el("start-ip-addr", from) + el("end-ip-addr", to) + "</member>";
}
std::string network(const std::string &ip, const std::string &mask) {
    return "<member><type>2</type>" + el("ip-network-addr", ip) + el("ip-mask", mask) + "</member>";
}
std::string group_member(const std::string &name) {
    return "<member><type>4</type>" + el("addr-group-name", name) + "</member>";
}

// Gives the name staff something to refer to: user_member("staff") is accepted because of this
// group, while "nobody", which is not in it, is refused with 100.
const std::string kAuthGroups =
    "<auth-group-list><auth-group><name>staff</name><description/><property>0</property><auth-group-item><item>"
    "<type>1</type><user-id>staff</user-id><auth-domain/></item></auth-group-item></auth-group></auth-group-list>";

// One row of a run_cases table. The code picks the path through the loop as well as the expected
// number: 0 is validated, anything else is written and has to fail.
struct refusal_case {
    const char *what;
    const char *xpath;
    std::string fragment;
    int code;  // 0: accepted
    // Compared whole with the recorded texts; null leaves the text unchecked.
    const char *text;
};

class AliasValidatorTest : public AbsObjectTest {
protected:
    // The tests lean on who names whom here: grp names lan and the policy gw names peers, so
    // neither can be deleted, while nothing names free or spare.
    void SetUp() override {
        AbsObjectTest::SetUp();
        open("<alias-list>" + alias("lan", user_member("Any")) + alias("grp", alias_member("lan")) +
                 alias("free", user_member("staff")) + "</alias-list><address-group-list>" +
                 group("peers", host("10.1.0.1")) + group("spare", host("10.2.0.1")) +
                 "</address-group-list><ike-policy-list><ike-policy><name>gw</name><peer-addr>peers</peer-addr>"
                 "</ike-policy></ike-policy-list>" +
                 kAuthGroups);
    }

    bool recorded(const std::string &text) {
        std::vector<std::string> all = error_texts(0);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    void run_cases(const std::vector<refusal_case> &cases);
};

// Each case is validated where it is accepted and written where it is
// refused, so that a refusal is seen to leave nothing behind.
void AliasValidatorTest::run_cases(const std::vector<refusal_case> &cases) {
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Errors left by the previous case could otherwise satisfy the code and text checks of
        // this one.
        mgmtapi_free_errs(0);
        if (c.code == 0) {
            EXPECT_EQ(mgmtapi_validate(0, c.xpath, c.fragment.c_str()), 0) << testing::PrintToString(error_texts(0));
            continue;
        }
        // A path that ends in a bracket, such as alias[name='lan'], selects one stored object and
        // the fragment replaces it; a path that ends in the list's name takes the fragment as a
        // new child. The path must not be empty, as the index would then fall before its start.
        bool update = c.xpath[std::strlen(c.xpath) - 1] == ']';
        EXPECT_REFUSED_WITHOUT_TRACE(update ? mgmtapi_update(0, c.xpath, c.fragment.c_str())
                                            : mgmtapi_add(0, c.xpath, c.fragment.c_str(), -1));
        EXPECT_TRUE(has_code(0, c.code));
        if (c.text != nullptr) {
            EXPECT_TRUE(recorded(c.text)) << testing::PrintToString(error_texts(0));
        }
    }
}

TEST_F(AliasValidatorTest, MembersNameExistingObjects) {
    const char *list = "/profile/alias-list";
    // The rows that add can all use the name a because none of them leaves an alias stored. The
    // self-reference needs an update of the stored lan: that name exists, so the answer is 72 and
    // not the 100 of a missing alias.
    run_cases({
                  {"an alias member of a stored alias", list, alias("a", alias_member("lan")), 0, nullptr},
                  {"the built-in Any", list, alias("a", alias_member("Any") + user_member("Any", "Any")), 0, nullptr},
                  {"a stored user group", list, alias("a", user_member("staff")), 0, nullptr},
                  {"a missing alias", list, alias("a", alias_member("ghost")), 100, "Alias 'ghost' does not exist"},
                  {"a missing user group", list, alias("a", user_member("nobody")), 100,
                   "Authorized user 'nobody' does not exist"},
                  {"a missing device group", list, alias("a", user_member("Any", "phones")), 100,
                   "Device group 'phones' does not exist"},
                  {"an alias naming itself", "/profile/alias-list/alias[name='lan']",
                   alias("lan", alias_member("lan")), 72, "Alias member 'lan' referenced alias itself."},
    });
    // The same member written into the member list alone has no owner to compare with.
    EXPECT_EQ(mgmtapi_add(0, "/profile/alias-list/alias[name='lan']/alias-member-list", alias_member("lan").c_str(), -1),
              0)
        << messages();
    // Without an owner just the comparison with itself falls away; whether the named alias exists
    // is still checked at this depth.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, "/profile/alias-list/alias[name='lan']/alias-member-list", alias_member("ghost").c_str(), -1));
    EXPECT_TRUE(has_code(0, 100));
}

TEST_F(AliasValidatorTest, AWholeListMayNameItsOwnAliasesInACycle) {
    std::string list = "<alias-list>" + alias("a", alias_member("b")) + alias("b", alias_member("a")) +
                       alias("lan", user_member("Any")) + "</alias-list>";
    // Neither a nor b is stored yet, so both names can be resolved only within the list being
    // written.
    EXPECT_EQ(mgmtapi_update(0, "/profile/alias-list", list.c_str()), 0) << messages();
    // Here c is neither in the new list nor among the stored a, b and lan, so the whole
    // replacement is refused.
    std::string missing = "<alias-list>" + alias("a", alias_member("c")) + "</alias-list>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/alias-list", missing.c_str()));
    EXPECT_TRUE(recorded("Alias 'c' does not exist"));
}

TEST_F(AliasValidatorTest, ANamedAliasIsNotDeleted) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/alias-list/alias[name='lan']"));
    EXPECT_TRUE(has_code(0, 102));
    EXPECT_TRUE(recorded("Alias 'lan' is already in use."));
    // Removing grp takes away the one reference to lan, so the delete refused above now succeeds.
    // The order of these two deletes matters.
    EXPECT_EQ(mgmtapi_delete(0, "/profile/alias-list/alias[name='grp']"), 0) << messages();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/alias-list/alias[name='lan']"), 0) << messages();
}

TEST_F(AliasValidatorTest, TheInUseAnswerForAnotherValidator) {
    // The validator is called directly here, without an API call around it, so the test has to put
    // the handle into the delete operation itself and take it out again at the end.
    kit::set_operation(0, kit::OP_DELETE);
    EXPECT_NE(validators::alias_list_validate(0, "/profile/alias-list/alias[name='lan']", "alias-list", nullptr, nullptr),
              0);
    EXPECT_TRUE(has_code(0, 102));
    mgmtapi_free_errs(0);
    EXPECT_EQ(validators::alias_list_validate(0, "/profile/alias-list/alias[name='free']", "alias-list", nullptr, nullptr),
              0);
    // A missing alias is not in use, so the answer is 0, yet a text is recorded. The return value
    // alone does not tell this case from an unused alias.
    EXPECT_EQ(validators::alias_list_validate(0, "/profile/alias-list/alias[name='gone']", "alias-list", nullptr, nullptr),
              0);
    EXPECT_TRUE(recorded("Alias doesn't exist."));
    kit::set_operation(0, kit::OP_NONE);
}

TEST_F(AliasValidatorTest, AGroupListsEachAddressOnceAndNamesStoredGroups) {
    const char *list = "/profile/address-group-list";
    run_cases({
                  {"distinct members", list, group("g", host("10.0.0.1") + range("10.0.0.2", "10.0.0.9") +
                                                            network("10.9.0.0", "255.255.255.0") + group_member("peers")),
                   0, nullptr},
                  {"one address written twice differently", list, group("g", host("10.0.0.1") + host("10.0.0.01")), 0,
                   nullptr},
                  {"a host twice", list, group("g", host("10.0.0.1") + range("10.0.0.2", "10.0.0.3") + host("10.0.0.1")),
                   71, "Duplicate host address 10.0.0.1"},
                  {"a range twice", list, group("g", range("10.0.0.2", "10.0.0.3") + range("10.0.0.2", "10.0.0.3")), 71,
                   "Duplicate range address 10.0.0.2-10.0.0.3"},
                  {"a network twice", list, group("g", network("10.9.0.0", "255.255.255.0") + network("10.9.0.0", "255.255.255.0")), 71,
                   "Duplicate network address 10.9.0.0/24"},
                  {"a missing group", list, group("g", group_member("ghost")), 100,
                   "address group 'ghost' does not exist"},
    });
}

TEST_F(AliasValidatorTest, AGroupInUseStaysAndACycleOfGroupsIsAccepted) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/address-group-list/address-group[name='peers']"));
    EXPECT_TRUE(has_code(0, 102));
    EXPECT_TRUE(recorded("Address group 'peers' is already in use."));
    EXPECT_EQ(mgmtapi_delete(0, "/profile/address-group-list/address-group[name='spare']"), 0) << messages();
    // The group g2 is not stored, so it has to be found in the list being written. The list keeps
    // a group called peers, which the policy gw still names.
    std::string cycle = "<address-group-list>" + group("peers", group_member("g2")) + group("g2", group_member("peers")) +
                        "</address-group-list>";
    EXPECT_EQ(mgmtapi_update(0, "/profile/address-group-list", cycle.c_str()), 0) << messages();
}

}  // namespace

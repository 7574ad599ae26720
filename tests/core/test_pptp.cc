// The abstract PPTP settings through the C interface: switching the service
// on and off spreads the element over the settings block, the users' groups,
// pool and policy, the element reads back from them, a write at the parent
// section takes the same way, and refused writes leave no trace.
#include "abs_fixture.h"
#include "markup_helpers.h"

namespace {

// The name is used twice, for the alias and for the interface of its one member, whose user and
// address are both Any.
std::string builtin_alias(const char *name) {
    return std::string("<alias><name>") + name + "</name><property>4</property><alias-member-list><alias-member>"
           "<type>1</type><user>Any</user><address>Any</address><interface>" + name +
           "</interface></alias-member></alias-member-list></alias>";
}
// What the service's policy refers to has to be stored already: the aliases Any and Kelbryn it
// runs between and the PPTP service. policy-list starts empty, so entries found there later come
// from the update.
const std::string kPolicyLists =
    "<alias-list>" + builtin_alias("Any") + builtin_alias("Kelbryn") +
    "</alias-list><service-list><service><name>Any</name><idle-timeout>0</idle-timeout></service><service>"
    "<name>PPTP</name><idle-timeout>0</idle-timeout></service></service-list><policy-list/><alarm-action-list>"
    "<alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/></alarm-action-sub-list>"
    "</alarm-action-list><nat-list/>";

// The timeouts 100 and 50 and the domain Kelbryn-DB differ from those in kMobile, so a test can
// tell a stored value from a written one. addr-grp-name ties the group to the pool below.
const char *const kUsersRas =
    "<ras-user-group><name>PPTP-Users</name><addr-mgmt>0</addr-mgmt><auth-domain>Kelbryn-DB</auth-domain>"
    "<addr-grp-name>PPTP-Users_pool</addr-grp-name><expiry>100</expiry><global-idle-timeout>50</global-idle-timeout>"
    "</ras-user-group>";
const char *const kHostMember = "<member><type>1</type><host-ip-addr>10.8.0.1</host-ip-addr></member>";

// An empty argument gives a pool that exists but has no members, which is a different case from
// having no pool.
std::string pool(const std::string &members) {
    return "<address-group><name>PPTP-Users_pool</name><description>users</description><property>0</property>"
           "<addr-group-member>" + members + "</addr-group-member></address-group>";
}
// The defaults give a complete store without the dependants: no auth group, no user group and no
// policy. Passing an empty string for a part leaves its list in place but empty.
std::string lists(const std::string &ras = kUsersRas, const std::string &groups = pool(kHostMember),
                  const std::string &auth = "") {
    return kPolicyLists + "<ras-user-group-list>" + ras + "</ras-user-group-list><address-group-list>" + groups +
           "</address-group-list><auth-group-list>" + auth +
           "</auth-group-list><user-group-list/><abs-policy-list/>";
}
// Switched off, and with encryption option and sizes that differ from those abs_pptp() writes, so
// an update that left the block alone is noticed.
const char *const kStoredSettings =
    "<pptp><pptp-enabled>0</pptp-enabled><pptp-mppe-encryption-option>1</pptp-mppe-encryption-option>"
    "<pptp-ras-user-group>PPTP-Users</pptp-ras-user-group><pptp-mtu>1400</pptp-mtu><pptp-mru>1400</pptp-mru></pptp>";

// Spread over the users' remote-access group: the session timeout becomes its expiry, the idle
// timeout its global-idle-timeout, and the domain its auth-domain.
const char *const kMobile =
    "<abs-pptp-mobile-group><auth-domain>RADIUS</auth-domain><xauth-session-timeout>3600</xauth-session-timeout>"
    "<xauth-idle-timeout>600</xauth-idle-timeout></abs-pptp-mobile-group>";
// One address and one range, the two forms the update turns into pool members: type 1 with a host
// address, type 3 with a start and an end.
const char *const kAddresses =
    "<abs-pptp-addr-list><abs-pptp-addr><host-ip-addr>10.9.0.1</host-ip-addr></abs-pptp-addr>"
    "<abs-pptp-addr><start-ip-addr>10.9.0.10</start-ip-addr><end-ip-addr>10.9.0.20</end-ip-addr></abs-pptp-addr>"
    "</abs-pptp-addr-list>";

// Without extra parts the element carries neither the mobile group nor addresses, and the update
// then leaves what belongs to them as it was. The mtu argument exists for the cases that go
// outside the allowed range.
std::string abs_pptp(const char *enabled, const std::string &extra = "", const char *mtu = "1500") {
    return std::string("<abs-pptp><pptp-enabled>") + enabled +
           "</pptp-enabled><pptp-mppe-encryption-option>2</pptp-mppe-encryption-option><pptp-mtu>" + mtu +
           "</pptp-mtu><pptp-mru>1300</pptp-mru>" + extra + "</abs-pptp>";
}

// The path the tests write and read. It is not a stored element: each answer is put together from
// the objects the paths below lead to.
const char *const kObject = "/profile/system-parameters/abs-pptp";
const char *const kSettings = "/profile/system-parameters/pptp";
const char *const kAuthGroup = "/profile/auth-group-list/auth-group[name='PPTP-Users']";
const char *const kUserGroup = "/profile/user-group-list/user-group[name='PPTP-Users']";
const char *const kPolicy = "/profile/abs-policy-list/abs-policy[name='Quorvane PPTP']";
// The predicate asks for the description too, so a pool that was replaced by a new one without its
// description would count zero members, not just different ones.
const char *const kPoolMembers =
    "/profile/address-group-list/address-group[name='PPTP-Users_pool' and description='users']/addr-group-member/member";

class PptpTest : public AbsObjectTest {
protected:
    // The defaults are a store in which switching on succeeds; a test changes the one part it
    // wants missing or different.
    void open_pptp(const std::string &body = lists(), const std::string &system = kStoredSettings) {
        // The RADIUS server the mobile group names is a stored one.
        open(body + "<auth-domain-list><auth-domain><name>RADIUS</name></auth-domain></auth-domain-list>", system);
    }
    int update(const std::string &xml) { return mgmtapi_update(0, kObject, xml.c_str()); }
    // Which of the auth group, user group and policy the service has, in that order.
    std::string dependants() {
        // "111" means one of each and "000" none. A duplicate shows as well: two policies would
        // give "112".
        return std::to_string(count(kAuthGroup)) + std::to_string(count(kUserGroup)) + std::to_string(count(kPolicy));
    }
};

// One update has to reach six stored objects. Each is checked in the store first and then through
// the abstract element, so a mistake in writing cannot hide behind a matching mistake in reading.
TEST_F(PptpTest, SwitchingOnSpreadsTheSettingsAndReadsThemBack) {
    open_pptp();
    ASSERT_EQ(update(abs_pptp("1", std::string(kMobile) + kAddresses)), 0) << messages();
    // The element does not carry pptp-ras-user-group, so finding it here shows that the update
    // changes single fields and does not replace the block.
    EXPECT_EQ(count(std::string(kSettings) + "[pptp-enabled=1 and pptp-mppe-encryption-option=2 and pptp-mtu=1500 and "
                                             "pptp-mru=1300 and pptp-ras-user-group='PPTP-Users']"),
              1);
    EXPECT_EQ(count("/profile/ras-user-group-list/ras-user-group[name='PPTP-Users' and auth-domain='RADIUS' and "
                    "expiry=3600 and global-idle-timeout=600 and addr-grp-name='PPTP-Users_pool']"),
              1);
    EXPECT_EQ(count(kPoolMembers), 2);
    EXPECT_EQ(count(std::string(kPoolMembers) + "[1][type=1 and host-ip-addr='10.9.0.1']"), 1);
    EXPECT_EQ(count(std::string(kPoolMembers) + "[2][type=3 and start-ip-addr='10.9.0.10' and end-ip-addr='10.9.0.20']"),
              1);
    // The auth group did not exist before. Its item points to the remote-access group by name and
    // takes the domain from the mobile group.
    EXPECT_EQ(count(std::string(kAuthGroup) + "[description='' and property=0]/auth-group-item/item[type=2 and "
                                              "membership-id='PPTP-Users' and auth-domain='RADIUS']"),
              1);
    EXPECT_EQ(count(std::string(kUserGroup) + "[description='']"), 1);
    std::string policy = read(kPolicy);
    EXPECT_EQ(value_in(policy, "/abs-policy/service"), "PPTP") << policy;
    EXPECT_EQ(value_in(policy, "/abs-policy/abs-from-alias-member-list/abs-alias-member/alias-name"), "Any");
    EXPECT_EQ(value_in(policy, "/abs-policy/abs-to-alias-member-list/abs-alias-member/alias-name"), "Kelbryn");
    EXPECT_EQ(value_in(policy, "/abs-policy/settings/apply-dnat-global"), "false");
    EXPECT_EQ(value_in(policy, "/abs-policy/settings/schedule"), "Always On");
    EXPECT_EQ(count("/profile/system-parameters/abs-pptp"), 0) << "nothing is stored under the abstract element";

    std::string answer = read(kObject);
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the answer begins with the element.
    EXPECT_EQ(answer.rfind("<abs-pptp>", 0), 0u) << answer;
    EXPECT_EQ(value_in(answer, "/abs-pptp/pptp-enabled"), "1") << answer;
    EXPECT_EQ(value_in(answer, "/abs-pptp/pptp-mppe-encryption-option"), "2");
    EXPECT_EQ(value_in(answer, "/abs-pptp/pptp-mtu"), "1500");
    EXPECT_EQ(value_in(answer, "/abs-pptp/pptp-mru"), "1300");
    EXPECT_EQ(value_in(answer, "/abs-pptp/abs-pptp-mobile-group/auth-domain"), "RADIUS");
    EXPECT_EQ(value_in(answer, "/abs-pptp/abs-pptp-mobile-group/xauth-session-timeout"), "3600");
    EXPECT_EQ(value_in(answer, "/abs-pptp/abs-pptp-mobile-group/xauth-idle-timeout"), "600");
    EXPECT_EQ(value_in(answer, "/abs-pptp/abs-pptp-addr-list/abs-pptp-addr[1]/host-ip-addr"), "10.9.0.1");
    EXPECT_EQ(value_in(answer, "/abs-pptp/abs-pptp-addr-list/abs-pptp-addr[2]/start-ip-addr"), "10.9.0.10");
    EXPECT_EQ(value_in(answer, "/abs-pptp/abs-pptp-addr-list/abs-pptp-addr[2]/end-ip-addr"), "10.9.0.20");

    // A second switch-on rewrites the policy in place and adds nothing twice.
    ASSERT_EQ(update(abs_pptp("1", kMobile)), 0) << messages();
    EXPECT_EQ(dependants(), "111");
    // The second update gave no addresses, so the two members of the first one stay.
    EXPECT_EQ(count(kPoolMembers), 2);
}

// The reverse of switching on, but not a full undo: what the service created goes, while the
// settings block, the remote-access group and the pool remain. That is why the element can still
// be read afterwards.
TEST_F(PptpTest, SwitchingOffRemovesTheGroupsAndThePolicy) {
    open_pptp();
    ASSERT_EQ(update(abs_pptp("1", kMobile)), 0) << messages();
    ASSERT_EQ(dependants(), "111");
    ASSERT_EQ(update(abs_pptp("0")), 0) << messages();
    EXPECT_EQ(dependants(), "000");
    EXPECT_EQ(count(std::string(kSettings) + "[pptp-enabled=0]"), 1);
    // The users' remote-access group and pool are not the service's to remove.
    EXPECT_EQ(count("/profile/ras-user-group-list/ras-user-group[name='PPTP-Users']"), 1);
    // One member is the stored host, because the switch-on above gave no addresses.
    EXPECT_EQ(count(kPoolMembers), 1);
    EXPECT_EQ(value_in(read(kObject), "/abs-pptp/pptp-enabled"), "0");
    // Off when nothing is there to remove.
    ASSERT_EQ(update(abs_pptp("0")), 0) << messages();
    EXPECT_EQ(dependants(), "000");
}

TEST_F(PptpTest, WhatTheUpdateRewritesDependsOnTheGivenParts) {
    // Two items of different kinds in the same domain: a group item (type 2) and a user item (type
    // 1). An update that set the domain on every item would change the user's as well.
    const std::string stored_auth =
        "<auth-group><name>PPTP-Users</name><auth-group-item><item><type>2</type><membership-id>PPTP-Users"
        "</membership-id><auth-domain>Kelbryn-DB</auth-domain></item><item><type>1</type><user-id>alice</user-id>"
        "<auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item></auth-group>";
    // The mobile group decides most of it: without it the pool and a stored auth group stay as
    // they are, even when addresses are given. Each case starts from a freshly opened store.
    struct {
        const char *what;
        std::string auth;
        std::string extra;
        int pool_members;    // in the pool afterwards
        const char *domains; // of the auth group's items, in order
    } cases[] = {
        {"addresses without the mobile group leave the pool", "", kAddresses, 1, "<null>"},
        {"one range replaces every member", "",
         std::string(kMobile) + "<abs-pptp-addr-list><abs-pptp-addr><start-ip-addr>10.9.1.1</start-ip-addr>"
                                "<end-ip-addr>10.9.1.9</end-ip-addr></abs-pptp-addr></abs-pptp-addr-list>",
         1, "RADIUS"},
        {"a stored auth group takes the domain on its group items", stored_auth, kMobile, 1, "RADIUSKelbryn-DB"},
        {"without the mobile group a stored auth group stays", stored_auth, "", 1, "Kelbryn-DBKelbryn-DB"},
    };
    for (const auto &c : cases) {
        open_pptp(lists(kUsersRas, pool(kHostMember), c.auth));
        ASSERT_EQ(update(abs_pptp("1", c.extra)), 0) << c.what << "\n" << messages();
        // In the first case two addresses were offered, so a count of 1 proves the pool untouched.
        // In the second the count is 1 either way, and the content is checked after the loop.
        EXPECT_EQ(count(kPoolMembers), c.pool_members) << c.what;
        std::string domains;
        // The domains are joined without a separator in item order: "RADIUSKelbryn-DB" means the
        // group item was changed and the user's was not. An item without a domain adds "<null>".
        // XPath positions start at 1.
        for (int i = 1; i <= count(std::string(kAuthGroup) + "/auth-group-item/item"); ++i)
            domains += get((std::string(kAuthGroup) + "/auth-group-item/item[" + std::to_string(i) +
                            "]/auth-domain/text()").c_str());
        EXPECT_EQ(domains, c.domains) << c.what;
        EXPECT_EQ(dependants(), "111") << c.what;
        mgmtapi_close(0);
    }
    // The range read back as it was written.
    open_pptp();
    ASSERT_EQ(update(abs_pptp("1", cases[1].extra)), 0) << messages();
    EXPECT_EQ(count(std::string(kPoolMembers) + "[type=3 and start-ip-addr='10.9.1.1' and end-ip-addr='10.9.1.9']"), 1);
}

// The read needs the settings block, the remote-access group and the pool; if one is missing there
// is no answer at all, not a partial one. An empty pool is fine and merely leaves the address list
// out.
TEST_F(PptpTest, TheReadAnswersOnlyWhatItsObjectsGive) {
    struct {
        const char *what;
        std::string body;
        std::string system;
        // False stands for a null answer. A pool member of type 2 has no form in the abstract
        // element, so the whole read gives nothing and does not skip the member.
        bool answered;
        bool addresses;
    } cases[] = {
        {"everything there", lists(), kStoredSettings, true, true},
        {"a pool without members", lists(kUsersRas, pool("")), kStoredSettings, true, false},
        {"no settings block", lists(), "", false, false},
        {"no remote-access group", lists(""), kStoredSettings, false, false},
        {"no pool", lists(kUsersRas, ""), kStoredSettings, false, false},
        {"a pool member of another kind",
         lists(kUsersRas, pool("<member><type>2</type><ip-network-addr>10.8.0.0</ip-network-addr>"
                               "<ip-mask>24</ip-mask></member>")),
         kStoredSettings, false, false},
    };
    for (const auto &c : cases) {
        open_pptp(c.body, c.system);
        // The plain call is used because the null pointer itself is what is tested here.
        char *answer = _mgmtapi_get(0, kObject);
        EXPECT_EQ(answer != nullptr, c.answered) << c.what;
        std::string text = take(answer);
        if (c.answered) {
            EXPECT_EQ(value_in(text, "/abs-pptp/pptp-mtu"), "1400") << c.what << text;
            EXPECT_EQ(value_in(text, "/abs-pptp/abs-pptp-mobile-group/xauth-session-timeout"), "100") << c.what;
            // Counting the list element tells a list that was left out from one that is there but
            // empty.
            EXPECT_EQ(value_in(text, "count(/abs-pptp/abs-pptp-addr-list)"), c.addresses ? "1" : "0") << c.what;
            EXPECT_EQ(value_in(text, "/abs-pptp/abs-pptp-addr-list/abs-pptp-addr/host-ip-addr"),
                      c.addresses ? "10.8.0.1" : "")
                << c.what;
        }
        mgmtapi_close(0);
    }
}

// The element is written as a child of its parent section here, not at its own path. It must be
// recognised there and spread in the same way, with nothing stored under its own name.
TEST_F(PptpTest, AWriteAtTheParentSectionTakesTheSameWay) {
    open_pptp();
    ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters", abs_pptp("1", std::string(kMobile) + kAddresses).c_str(), -1),
              0)
        << messages();
    EXPECT_EQ(count(std::string(kSettings) + "[pptp-enabled=1 and pptp-mtu=1500]"), 1);
    EXPECT_EQ(count(kPoolMembers), 2);
    EXPECT_EQ(dependants(), "111");
    EXPECT_EQ(count("/profile/system-parameters/abs-pptp"), 0);
    EXPECT_EQ(value_in(read(kObject), "/abs-pptp/abs-pptp-mobile-group/auth-domain"), "RADIUS");

    // Adding the element a second time acts as an update: the switch goes to 0 and the dependants
    // are removed.
    ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters", abs_pptp("0").c_str(), -1), 0) << messages();
    EXPECT_EQ(dependants(), "000");
    EXPECT_EQ(count(std::string(kSettings) + "[pptp-enabled=0]"), 1);
}

// The update writes several objects one after another, so a refusal can come when some of them are
// already changed. Each case stops at a different step and checks that the earlier ones were taken
// back.
TEST_F(PptpTest, ARefusedWriteLeavesNoTrace) {
    // No remote-access group of the users' name.
    open_pptp(lists("<ras-user-group><name>Others</name><addr-mgmt>0</addr-mgmt><auth-domain>Kelbryn-DB</auth-domain>"
                    "<addr-grp-name>PPTP-Users_pool</addr-grp-name><expiry>1</expiry>"
                    "<global-idle-timeout>1</global-idle-timeout></ras-user-group>"));
    EXPECT_REFUSED_WITHOUT_TRACE(update(abs_pptp("1", kMobile)));
    EXPECT_TRUE(has_error(0, "update ras-user-group[name='PPTP-Users'] failed\n")) << messages();
    EXPECT_TRUE(has_code(0, 13)) << messages();
    EXPECT_EQ(dependants(), "000");
    mgmtapi_close(0);

    // Refusals half-way, each with its reason; nothing that ran before stays.
    struct {
        const char *what;
        std::string body;
        std::string system;
        // Null where the stored data itself causes the refusal, as with the missing pool;
        // otherwise the list whose writes the validator is made to refuse.
        const char *refused_list;  // validator refusal, or nullptr
        // Needed for the removal case, where an auth group must exist before its removal can be
        // refused.
        bool on_first;             // switched on (with its objects) before the refused write
        std::string fragment;
        const char *reason;
    } cases[] = {
        {"no pool to rewrite", lists(kUsersRas, ""), kStoredSettings, nullptr, false,
         abs_pptp("1", std::string(kMobile) + kAddresses), "failed handing address group"},
        {"the auth group refused", lists(), kStoredSettings, "auth-group-list", false, abs_pptp("1", kMobile),
         "failed handing auth group"},
        // Its removal inside the update is validated as a plain delete.
        {"the auth group's removal refused", lists(), kStoredSettings, "auth-group-list", true, abs_pptp("0"),
         "failed handing auth group"},
    };
    for (const auto &c : cases) {
        open_pptp(c.body, c.system);
        // This has to come before the validator is changed, because switching on writes into the
        // same list and would be refused itself.
        if (c.on_first) {
            ASSERT_EQ(update(abs_pptp("1", kMobile)), 0) << c.what << "\n" << messages();
        }
        if (c.refused_list) refuse_writes_into(c.refused_list);
        // Drops the messages of the steps so far, so the reason found below comes from the refused
        // update.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(update(c.fragment));
        EXPECT_TRUE(has_error(0, c.reason)) << c.what << "\n" << messages();
        // The switch must have the value from before the refused update: 1 where the service had
        // been switched on, 0 as stored elsewhere. The settings are thus rolled back with the
        // rest.
        EXPECT_EQ(count(std::string(kSettings) + (c.on_first ? "[pptp-enabled=1]" : "[pptp-enabled=0]")), 1) << c.what;
        // The override would otherwise stay for the next case, whose own switch-on writes an auth
        // group and has to succeed.
        validator_table_override(nullptr);
        mgmtapi_close(0);
    }

    // A size outside the schema's range.
    for (const char *mtu : {"499", "1501"}) {
        open_pptp();
        EXPECT_REFUSED_WITHOUT_TRACE(update(abs_pptp("1", "", mtu)));
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/system-parameters", abs_pptp("1", "", mtu).c_str(), -1));
        mgmtapi_close(0);
    }

    // The user group refused after the remote-access group, the pool, the
    // auth group and the policy were written: none of them stays.
    open_pptp();
    refuse_writes_into("user-group-list");
    EXPECT_REFUSED_WITHOUT_TRACE(update(abs_pptp("1", std::string(kMobile) + kAddresses)));
    EXPECT_TRUE(has_error(0, "failed handing user group")) << messages();
    // The same refusal at the parent section, which must take back as much as the write at the
    // element's own path.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, "/profile/system-parameters", abs_pptp("1", std::string(kMobile) + kAddresses).c_str(), -1));
    // The stored host alone: the two addresses given were written before the refusal and have been
    // undone.
    EXPECT_EQ(count(kPoolMembers), 1);
    EXPECT_EQ(dependants(), "000");
}

}  // namespace

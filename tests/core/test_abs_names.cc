// Names of abstract objects and of what they derive: a name another object
// holds is refused, a delete takes only what its object owns, and every
// derived name fits the limit of the list it is written into.
#include "abs_fixture.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"
#include "policy_fixture.h"

namespace {

namespace pf = policy_fixture;

// Adds take the list's own path, while the two item paths below get a predicate such as
// [name='P1'] appended and serve the counts, updates and deletes.
const char *const kAbsPolicies = "/profile/abs-policy-list";
const std::string kAbs = "/profile/abs-policy-list/abs-policy";
const std::string kEntries = "/profile/policy-list/policy";

// Builds an entry of the plain policy list as a caller would have stored it, with no abstract
// policy behind it. Only the name and the from alias vary, so the from alias is what tells entries
// of one name apart. Both go into the markup unescaped, so they must not contain markup
// characters.
std::string caller_entry(const std::string &name, const std::string &from) {
    return "<policy><name>" + name + "</name><property>0</property><from-alias-list><alias>" + from +
           "</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list><service>Any</service>"
           "<firewall>1</firewall><enable>1</enable></policy>";
}

// Each test first loads a configuration, then works through the C interface on handle 0 and judges
// the result by counting nodes in the abstract list and in the plain lists behind it. Counting
// both sides is what shows whether a refused or deleted policy left anything over.
class AbsNamesTest : public AbsObjectTest {
protected:
    // Returns the result of mgmtapi_add, 0 on success. Apart from the name every policy is the
    // same, so two calls can only collide through names.
    int add_policy(const std::string &name) {
        return mgmtapi_add(0, kAbsPolicies, pf::policy(name, pf::host("10.0.0.1"), pf::alias_ref("Any")).c_str(), -1);
    }
    // Looks for a part of the collected messages, so that a test can pin the reason without fixing
    // the full wording around it.
    bool said(const std::string &part) { return messages().find(part) != std::string::npos; }
};

TEST_F(AbsNamesTest, PolicyNamesHeldByAnotherObjectAreRefusedWithoutTrace) {
    pf::lists l;
    // A policy's entry gets the policy's name with "-00" appended, so the stored "Web-00" stands
    // in the way of a policy "Web" although no abstract policy has that name.
    l.policies = caller_entry("Web-00", "Any-Trusted");
    open(pf::configuration(l));
    // The entry "Web-00" is the caller's: the add would double it.
    EXPECT_REFUSED_WITHOUT_TRACE(add_policy("Web"));
    // The reason names the derived name that is taken, not the "Web" that was asked for.
    EXPECT_TRUE(said("'Web-00' is already taken"));

    ASSERT_EQ(add_policy("P1"), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(add_policy("P1"));
    // Here the abstract name itself is the duplicate, and the reason gives the XPath of the policy
    // that holds it.
    EXPECT_TRUE(said("duplicate name " + kAbs + "[name='P1']"));
    EXPECT_EQ(count(kAbs + "[name='P1']"), 1);
    EXPECT_EQ(count(kEntries + "[name='P1-00']"), 1);

    // A rename onto a name in use is refused too; the old version stays.
    ASSERT_EQ(add_policy("P2"), 0) << messages();
    // The path selects P2 while the fragment carries the name P1, which is what makes this update
    // a rename.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, (kAbs + "[name='P2']").c_str(),
                                                pf::policy("P1", pf::host("10.0.0.2"), pf::alias_ref("Any")).c_str()));
    // The handler's own delete then takes one policy and what it owns.
    ASSERT_EQ(mgmtapi_delete(0, (kAbs + "[name='P1']").c_str()), 0) << messages();
    EXPECT_EQ(count(kAbs + "[name='P1']"), 0);
    EXPECT_EQ(count(kAbs + "[name='P2']"), 1);
    EXPECT_EQ(count(kEntries + "[name='P2-00']"), 1);
    // No abstract policy owns this entry, so it has to outlive every add, refusal and delete
    // above.
    EXPECT_EQ(count(kEntries + "[name='Web-00']"), 1);
}

TEST_F(AbsNamesTest, StoredTwinsAreDeletedEachWithWhatItOwns) {
    // Written before names were kept apart: two "P1", and a caller's entry
    // that has the name of one's entry.
    auto stored = [](const char *from) {
        // Both twins claim an entry by the same name, "P1-00", in their policy-list. Their from
        // alias is the only difference, so it alone can tell which of the stored entries belongs
        // to which twin.
        return std::string("<abs-policy><name>P1</name><property>0</property><service>HTTP</service>"
                           "<type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
                           "<from-alias-list><alias>") +
               from + "</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list>"
                      "<policy-list><policy>P1-00</policy></policy-list>" + pf::settings_xml({}) + "</abs-policy>";
    };
    pf::lists l;
    l.abs_policies = stored("Any-Trusted") + stored("Any-Optional");
    // The caller's entry stands first on purpose of the check: a delete that simply took the first
    // "P1-00" would remove the wrong one.
    l.policies = caller_entry("P1-00", "Any-External") + caller_entry("P1-00", "Any-Trusted") +
                 caller_entry("P1-00", "Any-Optional");
    open(pf::configuration(l));
    // One call takes one policy: an XPath selecting both is refused.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, (kAbs + "[name='P1']").c_str()));
    // The position [1] is evaluated anew in each call. Once the first twin is gone the second one
    // moves up to [1], so the same XPath deletes both in turn.
    for (int twin = 0; twin < 2; ++twin) ASSERT_EQ(mgmtapi_delete(0, (kAbs + "[name='P1'][1]").c_str()), 0) << messages();
    EXPECT_EQ(count(kAbs + "[name='P1']"), 0);
    EXPECT_EQ(count(kEntries + "[name='P1-00']"), 1);
    // The count by name alone would also be 1 if a twin's entry had survived in place of the
    // caller's, so the from alias is checked as well.
    EXPECT_EQ(count(kEntries + "[name='P1-00']/from-alias-list[alias='Any-External']"), 1)
        << "the caller's entry stays";
}

TEST_F(AbsNamesTest, AliasNamesHeldByAnAliasAreRefused) {
    open("<alias-list/><address-group-list/><auth-group-list/>");
    const std::string alias = "<abs-alias><name>A2</name><description/><property>0</property><abs-alias-member-list>"
                              "<abs-alias-member><alias-name>Any</alias-name></abs-alias-member>"
                              "</abs-alias-member-list></abs-alias>";
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", alias.c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/abs-alias-list", alias.c_str(), -1));
    EXPECT_TRUE(said("duplicate name /profile/abs-alias-list/abs-alias[name='A2']"));
    // The add also writes an alias into the plain list. One node there shows that the refused
    // second add did not write its copy.
    EXPECT_EQ(count("/profile/alias-list/alias[name='A2']"), 1);
    // The name in the reason is valid UTF-8 with its control characters escaped.
    std::string tabbed = alias;
    // Swaps the two characters of the name for four bytes: an "A", a tab and the two bytes that
    // encode one accented letter in UTF-8.
    tabbed.replace(tabbed.find("A2"), 2, "A\t\xc3\xa9");
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", tabbed.c_str(), -1), 0) << messages();
    EXPECT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", tabbed.c_str(), -1), -1);
    // The tab appears as the four characters \x09, while the two bytes of the accented letter pass
    // through unchanged.
    EXPECT_TRUE(said("abs-alias[name='A\\x09\xc3\xa9']"));
}

TEST_F(AbsNamesTest, LongPolicyNamesDeriveNamesWithinTheLimitAndApart) {
    open(pf::configuration());
    // 51 to 63 characters: the derived group, alias and entry names are cut.
    const std::string shared(60, 'L');
    // The pair built on "shared" is the hard case. A name of 63 characters plus "-00" makes 66,
    // three over the limit, and plainly cutting both names to 60 to make room would leave the same
    // 60 letters and so the same entry name twice.
    for (const std::string &name : {std::string(51, 'a'), std::string(57, 'b'), std::string(63, 'c'),
                                    shared + "one", shared + "two"}) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(add_policy(name), 0) << messages();
        EXPECT_EQ(count(kAbs + "[name='" + name + "']"), 1);
    }
    for (const char *items : {"/profile/policy-list/policy", "/profile/alias-list/alias",
                              "/profile/address-group-list/address-group"}) {
        const std::string list = std::string(items).substr(0, std::string(items).rfind('/'));
        // The check covers the whole list and not just the names added above. The names of the
        // loop are plain ASCII, so characters and bytes are the same number here.
        EXPECT_EQ(count(std::string(items) + "[string-length(name) > 63]"), 0) << items;
        // No two items of a list share a name.
        EXPECT_EQ(count(std::string(items) + "[name = preceding-sibling::*/name]"), 0) << items;
    }
    // The two that share their first 60 characters have entries of their own.
    const std::string one = kAbs + "[name='" + shared + "one']/policy-list/policy";
    // How a long name is shortened is not assumed here: the entry's name is read from the policy's
    // own policy-list and then looked up in the plain list.
    const std::string two = kAbs + "[name='" + shared + "two']/policy-list/policy";
    EXPECT_EQ(count(kEntries + "[name=" + "'" + get((one + "/text()").c_str()) + "']"), 1);
    EXPECT_NE(get((one + "/text()").c_str()), get((two + "/text()").c_str()));
    // And each delete takes its own.
    ASSERT_EQ(mgmtapi_delete(0, (kAbs + "[name='" + shared + "one']").c_str()), 0) << messages();
    EXPECT_EQ(count(kAbs + "[name='" + shared + "two']"), 1);
    // The entry name is read after the delete from the policy that remains, so this also fails if
    // that policy lost its reference.
    EXPECT_EQ(count(kEntries + "[name='" + get((two + "/text()").c_str()) + "']"), 1);
}

// A table test of the escaping alone, without a configuration. Control characters and bytes that
// are not part of valid UTF-8 turn into \x and two uppercase hex digits. The row that starts with
// \xed is an encoded surrogate, which UTF-8 forbids, so all three of its bytes are escaped.
TEST(NameTexts, MessageTextIsValidUtf8WithControlCharactersEscaped) {
    struct row {
        std::string in;
        // With 0 the text is not cut. Otherwise this is the number of characters, not bytes, kept
        // before "...": the last row keeps two letters, which are four bytes.
        size_t limit;
        std::string out;
    } rows[] = {
        {"plain", 0, "plain"},
        {"a\nb\tc\x7f", 0, "a\\x0Ab\\x09c\\x7F"},
        {"caf\xc3\xa9", 0, "caf\xc3\xa9"},
        {"bad\xff\xc3", 0, "bad\\xFF\\xC3"},
        {"\xed\xa0\x80", 0, "\\xED\\xA0\\x80"},
        {"abcdef", 3, "abc..."},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},
    };
    for (const row &r : rows) EXPECT_EQ(kit::message_text(r.in, r.limit), r.out) << r.in;
}

}  // namespace

namespace {

// Both sides are passed empty, yet the stored policy must name an alias on each side. The loop
// checks that this alias exists once and that the derived entry names the same one.
TEST_F(AbsNamesTest, AFirewallPolicyWithoutMembersNamesOnlyAliasesThatAreThere) {
    open(pf::configuration());
    ASSERT_EQ(mgmtapi_add(0, kAbsPolicies, pf::policy("Bare", "", "").c_str(), -1), 0) << messages();
    for (const char *side : {"from-alias-list", "to-alias-list"}) {
        const std::string alias = get((kAbs + "[name='Bare']/" + side + "/alias/text()").c_str());
        // An empty name would make the two lookups below meaningless, so the test stops here.
        ASSERT_FALSE(alias.empty()) << side;
        EXPECT_EQ(count("/profile/alias-list/alias[name='" + alias + "']"), 1) << alias;
        EXPECT_EQ(count(kEntries + "[name='Bare-00']/" + side + "[alias='" + alias + "']"), 1) << alias;
    }
    ASSERT_EQ(mgmtapi_delete(0, (kAbs + "[name='Bare']").c_str()), 0) << messages();
    // No alias whose name starts with the policy's name and a dot may be left once the policy is
    // deleted.
    EXPECT_EQ(count("/profile/alias-list/alias[starts-with(name, 'Bare.')]"), 0);
}

}  // namespace

// ---- Configurations that lack a list, and stored objects of no abstract form

#include <fstream>
#include <sstream>

namespace {


TEST_F(AbsNamesTest, TheShippedSampleTakesAbstractAliasesAndPoliciesAndReadsWhatItCan) {
    ASSERT_EQ(start(sample_text()), 0);
    // Drops whatever loading the sample recorded, so that later messages come from the calls under
    // test.
    mgmtapi_free_errs(0);
    const std::string alias = "<abs-alias><name>lan</name><description/><property>0</property><abs-alias-member-list>"
                              "<abs-alias-member><user>Any</user><host-ip-addr>10.0.0.1</host-ip-addr>"
                              "<interface>Any</interface></abs-alias-member></abs-alias-member-list></abs-alias>";
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", alias.c_str(), -1), 0) << messages();
    // The member's host address is stored as an address group of its own, named after the alias
    // and the member.
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='lan.1.alm']"), 1);
    ASSERT_EQ(add_policy("Web"), 0) << messages();
    EXPECT_EQ(count(kAbs + "[name='Web']"), 1);
    EXPECT_EQ(count(kEntries + "[name='Web-00']"), 1);

    // An alias without members has no abstract form: the read answers the
    // rest and names it.
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list",
                          "<alias><name>bare-servers</name><description>none yet</description><property>0</property>"
                          "<alias-member-list/></alias>",
                          -1),
              0)
        << messages();
    // The messages are examined after the read below, so those of the adds have to go first.
    mgmtapi_free_errs(0);
    std::string list = read("/profile/abs-alias-list");
    EXPECT_NE(list.find("<name>lan</name>"), std::string::npos) << list;
    // This test never adds "web-servers": it comes from the sample and shows that stored aliases
    // are read in abstract form too.
    EXPECT_NE(list.find("<name>web-servers</name>"), std::string::npos) << list;
    EXPECT_EQ(list.find("bare-servers"), std::string::npos) << list;
    std::vector<std::string> texts = error_texts(0);
    std::vector<int> codes = error_codes(0);
    bool named = false;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Texts and codes are parallel lists, matched by index. Being named is not enough: the
        // message must carry the informational code, as the read still answers. If several
        // messages name the alias, the last one decides.
        if (texts[i].find("'bare-servers'") != std::string::npos) named = codes[i] == kit::ERR_INFO;
    }
    EXPECT_TRUE(named) << ::testing::PrintToString(texts);
}

}  // namespace

namespace {

// Kinds keyed by a name of their own: a second add of a name is refused
// without trace, with a reason that names it.
TEST_F(AbsNamesTest, ASecondAccountOrUserGroupOfANameIsRefused) {
    struct row {
        // "items" selects what the add writes into the plain list, and "reason" is the part of the
        // message expected from the second add.
        const char *list, *fragment, *items, *reason;
    } rows[] = {
        {"/profile/abs-account-list",
         "<abs-account><id>alice</id><password>Pa55-w0rd</password><idle-timeout>7200</idle-timeout><session-timeout>0"
         "</session-timeout><role-list><role>end user</role></role-list></abs-account>",
         "/profile/account-list/account[id='alice']", "'alice' is already taken by an account"},
        {"/profile/abs-user-group-list", "<abs-user-group><name>g</name><description>d</description></abs-user-group>",
         "/profile/user-group-list/user-group[name='g']",
         "duplicate name /profile/abs-user-group-list/abs-user-group[name='g']"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.list);
        // Every row loads a new configuration with empty lists, so the counts below cover that
        // row's adds alone.
        open("<auth-group-list/><account-list/><user-group-list/>");
        ASSERT_EQ(mgmtapi_add(0, r.list, r.fragment, -1), 0) << messages();
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, r.list, r.fragment, -1));
        EXPECT_TRUE(said(r.reason));
        EXPECT_EQ(count(r.items), 1);
        // Both kinds also write an auth-group beside their own item. A count of 1 shows that the
        // refused add left no second one.
        EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 1);
    }
}

TEST_F(AbsNamesTest, AnAccountRenamedOntoAnotherIdIsRefused) {
    open("<auth-group-list/><account-list/>");
    // Just the id differs between two accounts, so updating alice with bob's fragment changes
    // nothing but the name.
    auto account = [](const char *id) {
        return std::string("<abs-account><id>") + id + "</id><password>Pa55-w0rd</password><idle-timeout>60"
               "</idle-timeout><session-timeout>0</session-timeout><role-list><role>end user</role></role-list>"
               "</abs-account>";
    };
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-account-list", account("alice").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-account-list", account("bob").c_str(), -1), 0) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/abs-account-list/abs-account[id='alice']", account("bob").c_str()));
    EXPECT_TRUE(said("'bob' is already taken by an account"));
}

}  // namespace

namespace {

// A configuration without any of the lists the handlers write into: each
// kind makes the lists it needs in the same edit.
TEST_F(AbsNamesTest, EveryKindMakesTheListsItWritesInto) {
    struct row {
        // "written" selects, in the plain list, the item that the add must have created along with
        // the list around it.
        const char *list, *fragment, *written;
    } rows[] = {
        {"/profile/abs-alias-list",
         "<abs-alias><name>lan</name><description/><property>0</property><abs-alias-member-list><abs-alias-member>"
         "<user>Any</user><host-ip-addr>10.0.0.1</host-ip-addr><interface>Any</interface></abs-alias-member>"
         "</abs-alias-member-list></abs-alias>",
         "/profile/alias-list/alias[name='lan']"},
        {"/profile/abs-dnat-list",
         "<abs-dnat><from><host-ip-addr>10.0.0.1</host-ip-addr></from><to><host-ip-addr>10.0.0.2</host-ip-addr></to>"
         "</abs-dnat>",
         "/profile/dnat-list/dnat"},
        {"/profile/abs-one-to-one-nat-list",
         "<abs-one-to-one-nat><abs-real-address><host-ip-addr>10.0.0.1</host-ip-addr></abs-real-address>"
         "<abs-nat-address><host-ip-addr>203.0.113.1</host-ip-addr></abs-nat-address><interface>External"
         "</interface></abs-one-to-one-nat>",
         "/profile/one-to-one-nat-list/one-to-one-nat"},
        {"/profile/abs-snat-list",
         "<abs-snat><name>web</name><property>0</property><type>7</type><nat-item><member><ext-addr>Any-External"
         "</ext-addr><int-ip>10.0.0.5</int-ip><interface>Any-External</interface><port>0</port></member></nat-item>"
         "</abs-snat>",
         "/profile/nat-list/nat[name='web']"},
        {"/profile/abs-auth-group-list",
         "<abs-auth-group><name>alice</name><description>d</description><type>1</type><auth-domain>Kelbryn-DB"
         "</auth-domain></abs-auth-group>",
         "/profile/auth-group-list/auth-group[name='alice.1']"},
        {"/profile/abs-account-list",
         "<abs-account><id>alice</id><password>Pa55-w0rd</password><idle-timeout>60</idle-timeout><session-timeout>0"
         "</session-timeout><role-list><role>end user</role></role-list></abs-account>",
         "/profile/account-list/account[id='alice']"},
        {"/profile/abs-user-group-list", "<abs-user-group><name>g</name><description>d</description></abs-user-group>",
         "/profile/user-group-list/user-group[name='g']"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.list);
        // The configuration starts without any list, so the item counted below can only come from
        // this row's add.
        open("");
        ASSERT_EQ(mgmtapi_add(0, r.list, r.fragment, -1), 0) << messages();
        EXPECT_EQ(count(r.written), 1);
        // Closes the handle so that the next row begins without the lists this one made.
        mgmtapi_close(0);
    }
}

}  // namespace

// Abstract-policy delete and update through the C interface: every object
// made for the policy goes and nothing else, the policy's alarm goes
// whatever its settings, built-in companions go once nothing needs them,
// and an update that is refused half-way leaves the document as it was.
#include "abs_fixture.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"
#include "policy_fixture.h"
#include "stored_policy_markup.h"

namespace {

using stored::alias_of_aliases;
using stored::entry;
using stored::policy;
using stored::settings;

// The policy the tests around it delete or update. The name stands between single quotes in the
// XPath, so this form suits names without an apostrophe.
const std::string kP = "/profile/abs-policy-list/abs-policy[name='P']";

// Builds a NAT rule with one address member. `member` is put in as ready markup, so the caller
// picks the element that names the address: `ip`, `addr-name` or `ext-addr-name`. Property 16
// marks the rule P owns and 0 the caller's rules.
std::string nat(const std::string &name, int property, const std::string &member) {
    return "<nat>" + el("name", name) + el("property", std::to_string(property)) +
           "<type>4</type><nat-item><member><addr-type>1</addr-type>" + member + "</member></nat-item></nat>";
}

// P owns its entry, two aliases, a derived group, a NAT rule, its alarm
// and a connection alarm; Q and the caller's objects must stay.
std::string owned_objects_config(const std::string &p_settings) {
    // P names its NAT rule and takes the caller's settings, which may name a connection alarm as
    // well. Q has aliases of its own, so nothing P owns is needed by Q.
    const std::string p = policy("P", {"P.1.from"}, {"P.1.to"}, "<policy-nat>P.1.dnat</policy-nat>", p_settings);
    const std::string q = policy("Q", {"Q.1.from"}, {"Q.1.to"});
    // A member that names its address directly, unlike the members `alias_of_aliases` writes,
    // which name other aliases. The delete looks at such addresses to decide which address groups
    // go.
    auto tuple = [](const std::string &address) {
        return "<alias-member><type>1</type><user>Any</user>" + el("address", address) +
               "<interface>Any</interface></alias-member>";
    };
    // Each address in P.1.from has a different fate. P.1.from.1.pcy is derived; lan is a caller's
    // group no other member names as an address; natted is used by the rule `keep`; managed has
    // property 128; shared is also named by the alias office; Any has no stored group. The alias
    // web carries the name lan too, but as an alias, and the expected result shows that this does
    // not hold the group.
    return "<abs-policy-list>" + p + q + "</abs-policy-list><policy-list>" + entry("P-00", "P.1.from", "P.1.to") +
           entry("Q-00", "Q.1.from", "Q.1.to") +
           "</policy-list><alias-list><alias><name>P.1.from</name><property>16</property><alias-member-list>" +
           tuple("P.1.from.1.pcy") + tuple("lan") + tuple("natted") + tuple("managed") + tuple("shared") +
           tuple("Any") + "</alias-member-list></alias>" +
           "<alias><name>office</name><property>0</property><alias-member-list>" + tuple("shared") +
           "</alias-member-list></alias>" + alias_of_aliases("P.1.to", {"web"}) +
           alias_of_aliases("Q.1.from", {"web"}) + alias_of_aliases("Q.1.to", {"web"}) +
           alias_of_aliases("web", {"lan"}, 0) + "</alias-list><address-group-list>" +
           stored::host_group("P.1.from.1.pcy", "10.0.0.1") + stored::host_group("lan", "10.0.0.2", 0) +
           stored::host_group("natted", "10.0.0.3", 0) + stored::host_group("managed", "10.0.0.4", 128) +
           stored::host_group("shared", "10.0.0.5", 0) +
           "</address-group-list><nat-list>" + nat("P.1.dnat", 16, "<ip>10.1.1.1</ip>") +
           nat("keep", 0, "<addr-name>natted</addr-name>") + "</nat-list>" +
           stored::policy_alarms({"P-py", "P.1", "Q-py"}) +
           "<service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service></service-list>";
}

// Built once, before any test runs. The connection alarm is named P.1 and DNAT is switched to all
// traffic by replacing the element text. The search text must match what `settings` writes
// exactly, because `replace` at a position that was not found throws.
const std::string kDnatSettings = [] {
    std::string s = settings("<connection-rate-alarm>P.1</connection-rate-alarm>");
    const std::string off = "<apply-dnat-all-traffic>false</apply-dnat-all-traffic>";
    return s.replace(s.find(off), off.size(), "<apply-dnat-all-traffic>true</apply-dnat-all-traffic>");
}();

// A valid fragment that the add of an update refuses once the delete is
// done: another abstract policy has its name.
std::string refused_fragment() {
    // The name Q is what makes the add fail, since `owned_objects_config` stores a policy of that
    // name. The rest has to stay valid, with web being a stored alias; otherwise the update could
    // be refused before its delete has run and the rollback would go untested.
    return "<abs-policy>" + el("name", "Q") +
           "<service>HTTP</service><type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
           "<abs-from-alias-member-list><abs-alias-member><alias-name>web</alias-name></abs-alias-member>"
           "</abs-from-alias-member-list><abs-to-alias-member-list><abs-alias-member><alias-name>web</alias-name>"
           "</abs-alias-member></abs-to-alias-member-list>" +
           settings() + "</abs-policy>";
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AbsPolicyDeleteTest : public AbsObjectTest {};

// Works through one stored configuration in which owned, shared and foreign objects lie side by
// side, then compares the count of each with its expected fate.
TEST_F(AbsPolicyDeleteTest, DeleteRemovesEveryOwnedObjectAndNothingElseThenCommits) {
    // With these settings P refers to a connection alarm, P.1, besides its policy alarm, P-py, so
    // both have to be found and removed.
    open(owned_objects_config(kDnatSettings));
    ASSERT_EQ(mgmtapi_delete(0, kP.c_str()), 0) << messages();
    EXPECT_EQ(count(kP), 0);
    // Expected is the number of nodes the XPath selects after the delete. A row that joins names
    // with `or` checks several objects at once: 0 means that all of them went, 3 that all three
    // stayed.
    const struct {
        const char *xpath;
        int expected;
    } objects[] = {
        {"/profile/policy-list/policy[name='P-00']", 0},
        {"/profile/alias-list/alias[name='P.1.from' or name='P.1.to']", 0},
        {"/profile/address-group-list/address-group[name='P.1.from.1.pcy']", 0},
        // A caller's group named by a member goes unless a NAT rule uses it;
        // a managed one stays.
        {"/profile/address-group-list/address-group[name='lan']", 0},
        {"/profile/address-group-list/address-group[name='natted']", 1},
        {"/profile/address-group-list/address-group[name='managed']", 1},
        // A caller's group that another alias still names stays with it.
        {"/profile/address-group-list/address-group[name='shared']", 1},
        {"/profile/nat-list/nat[name='P.1.dnat']", 0},
        {"/profile/nat-list/nat[name='keep']", 1},
        {"//alarm-action[name='P-py' or name='P.1']", 0},
        {"//alarm-action[name='Q-py']", 1},
        {"/profile/abs-policy-list/abs-policy[name='Q']", 1},
        {"/profile/policy-list/policy[name='Q-00']", 1},
        {"/profile/alias-list/alias[name='Q.1.from' or name='Q.1.to' or name='web']", 3},
    };
    // A plain expectation, so that one wrong row does not hide the others; the XPath in the
    // message tells which row it was.
    for (const auto &o : objects) EXPECT_EQ(count(o.xpath), o.expected) << o.xpath;
    // The document that is left must still be one the commit accepts, not merely one with the
    // right counts.
    EXPECT_EQ(mgmtapi_commit(0), 0);
}

// A derived group the policy's alias names goes with it unless another
// object still names it, at any place the group's in-use rows name; the
// answer follows the deletes made since the last question.
TEST_F(AbsPolicyDeleteTest, ADerivedGroupStaysExactlyWhileAnotherObjectNamesIt) {
    // The same member form as in `owned_objects_config`, whose helper is local to that function.
    auto tuple = [](const std::string &address) {
        return "<alias-member><type>1</type><user>Any</user>" + el("address", address) +
               "<interface>Any</interface></alias-member>";
    };
    // Policy `name` whose derived source alias names the group G.
    auto owner = [&](const std::string &name) {
        // Policy and alias are returned apart because they belong in different lists of the
        // document. The destination is the caller's alias web, so the source alias is the one
        // derived object of each owner.
        return std::make_pair(policy(name, {name + ".1.from"}, {"web"}),
                              "<alias>" + el("name", name + ".1.from") + "<property>16</property><alias-member-list>" +
                                  tuple("G") + "</alias-member-list></alias>");
    };
    // Each row adds at most one further object beside P and Q. `left` is the count of G once both
    // policies are deleted, so 1 means that the extra object counts as a user of G and 0 that it
    // does not.
    const struct {
        const char *what;
        std::string lists;  // what else is stored
        int left;
    } cases[] = {
        {"nothing else names it", "", 0},
        {"another group holds it", "<address-group-list><address-group><name>H</name><property>0</property>"
                                   "<addr-group-member><member><addr-group-name>G</addr-group-name></member>"
                                   "</addr-group-member></address-group></address-group-list>", 1},
        {"a caller's alias names it", "<alias-list><alias><name>office</name><property>0</property>"
                                      "<alias-member-list>" + tuple("G") + "</alias-member-list></alias></alias-list>", 1},
        {"a caller's alias names another", "<alias-list><alias><name>office</name><property>0</property>"
                                           "<alias-member-list>" + tuple("G2") + "</alias-member-list></alias>"
                                           "</alias-list>", 0},
        {"a gateway's peer", "<ike-policy-list><ike-policy><name>i</name><peer-addr>G</peer-addr></ike-policy>"
                             "</ike-policy-list>", 1},
        {"a gateway's peer authentication", "<ike-policy-list><ike-policy><name>i</name><peer-auth><ip-addr>G"
                                            "</ip-addr></peer-auth></ike-policy></ike-policy-list>", 1},
        {"a tunnel's local side", "<ipsec-action-list><ipsec-action><name>t</name><local-remote-pair-list>"
                                  "<local-remote-pair><local-addr>G</local-addr></local-remote-pair>"
                                  "</local-remote-pair-list></ipsec-action></ipsec-action-list>", 1},
        {"a tunnel's remote side", "<ipsec-action-list><ipsec-action><name>t</name><local-remote-pair-list>"
                                   "<local-remote-pair><remote-addr>G</remote-addr></local-remote-pair>"
                                   "</local-remote-pair-list></ipsec-action></ipsec-action-list>", 1},
        {"a NAT rule's address", "<nat-list>" + nat("n", 0, "<addr-name>G</addr-name>") + "</nat-list>", 1},
        {"a NAT rule's external address", "<nat-list>" + nat("n", 0, "<ext-addr-name>G</ext-addr-name>") +
                                              "</nat-list>", 1},
        {"a one-to-one rule's real address", "<one-to-one-nat-list><one-to-one-nat><real-address>G</real-address>"
                                             "</one-to-one-nat></one-to-one-nat-list>", 1},
        {"a one-to-one rule's NAT address", "<one-to-one-nat-list><one-to-one-nat><nat-address>G</nat-address>"
                                            "</one-to-one-nat></one-to-one-nat-list>", 1},
        {"a mobile user group", "<ras-user-group-list><ras-user-group><addr-grp-name>G</addr-grp-name>"
                                "</ras-user-group></ras-user-group-list>", 1},
    };
    // Both policies reach the same group through aliases of their own, so the first delete finds G
    // still in use and the second finds Q's reference gone.
    const auto p = owner("P"), q = owner("Q");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The lists a case gives take the place of the stored ones of their name.
        std::string aliases = p.second + q.second + alias_of_aliases("web", {"lan"}, 0);
        // G has to exist in every case; a row that brings groups of its own has them appended
        // after it.
        std::string groups = stored::host_group("G", "10.0.0.1");
        std::string rest = c.lists;
        // Moves the content of a list out of the row's text and into the stored list of the same
        // name, so that the document does not get two lists of one kind. For the row with group H,
        // H ends up behind G in `groups` and `rest` becomes empty.
        auto take = [&](const std::string &list, std::string &into) {
            const std::string open_tag = "<" + list + ">", close_tag = "</" + list + ">";
            const size_t at = rest.find(open_tag);
            // A row that does not give this list leaves the stored one as it is.
            if (at == std::string::npos) return;
            const size_t end = rest.find(close_tag, at);
            into += rest.substr(at + open_tag.size(), end - at - open_tag.size());
            // The length runs from the opening tag to the end of the closing tag, so the tags go
            // along with the content and no empty list stays in `rest`.
            rest.erase(at, end + close_tag.size() - at);
        };
        // Both calls must come before the document is put together, since `rest` is appended to it
        // as it then stands.
        take("alias-list", aliases);
        take("address-group-list", groups);
        open("<abs-policy-list>" + p.first + q.first + "</abs-policy-list><policy-list>" +
             entry("P-00", "P.1.from", "web") + entry("Q-00", "Q.1.from", "web") + "</policy-list><alias-list>" +
             aliases + "</alias-list><address-group-list>" + groups + "</address-group-list>" + rest);
        // Q's alias names G still: it stays, whatever else does.
        ASSERT_EQ(mgmtapi_delete(0, kP.c_str()), 0) << messages();
        // This holds for every row, also for those with `left` 0, because Q.1.from is still stored
        // at this point.
        EXPECT_EQ(count("/profile/address-group-list/address-group[name='G']"), 1);
        // Runs on the same open document. An answer about G kept from the first delete would still
        // count Q's alias, and the rows that expect 0 would fail.
        ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='Q']"), 0) << messages();
        EXPECT_EQ(count("/profile/address-group-list/address-group[name='G']"), c.left);
        // Each row opens a document of its own, so the last one is closed before the next is
        // opened.
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyDeleteTest, APlainDeleteRemovesThePolicyAlarmWhateverTheSettingsSay) {
    // Long enough that the alarm name cannot be the whole policy name plus its suffix. The
    // expected name comes from `policy_alarm_name`, so the rule for cutting is not repeated here.
    const std::string long_name(62, 'L');
    // The settings differ in what they say about notification and blocking, and the expected alarm
    // goes in each case. The third row varies the policy name instead.
    const struct {
        const char *what;
        std::string name, settings_block, alarm;
    } cases[] = {
        {"no notification, no block", "P", settings(), "P-py"},
        {"auto-block with Allow", "P",
         [] {
             // Turns one element of the default settings from false to true; the rest of the block
             // is the same as in the first row, so a different result could come from this switch
             // alone.
             std::string s = settings();
             const std::string off = "<auto-block-enabled>false</auto-block-enabled>";
             return s.replace(s.find(off), off.size(), "<auto-block-enabled>true</auto-block-enabled>");
         }(),
         "P-py"},
        {"a name cut for the alarm's suffix", long_name, settings(), objects::policy_alarm_name(long_name.c_str())},
    };
    // Stores the policy and its alarm directly instead of adding them, so the alarm exists even
    // where the settings would not call for one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without entries: a long name has none.
        std::string stored_policy = policy(c.name, {"web"}, {"web"}, "", c.settings_block);
        // Cuts the whole list of entry names out of the stored policy, tags included. The delete
        // then has no concrete policies to look up and the test needs none in its document.
        size_t entries = stored_policy.find("<policy-list>");
        // 14 is the length of the closing tag. With the list opening at 100 and its closing tag at
        // 160, 160 + 14 - 100 = 74 characters are removed.
        stored_policy.erase(entries, stored_policy.find("</policy-list>") + 14 - entries);
        // The second alarm has the same suffix but belongs to no stored policy; it shows that the
        // delete goes by the full name and not by the ending.
        open("<abs-policy-list>" + stored_policy + "</abs-policy-list><alias-list>" + alias_of_aliases("web", {"lan"}, 0) + "</alias-list>" +
             stored::policy_alarms({c.alarm, "other-py"}));
        ASSERT_EQ(mgmtapi_delete(0, ("/profile/abs-policy-list/abs-policy[name='" + c.name + "']").c_str()), 0)
            << messages();
        EXPECT_EQ(count("//alarm-action[name='" + c.alarm + "']"), 0);
        // The neighbour has to survive in every row, including the one with the cut name.
        EXPECT_EQ(count("//alarm-action[name='other-py']"), 1);
        EXPECT_EQ(count("/profile/alias-list/alias[name='web']"), 1) << "a caller's alias stays";
        mgmtapi_close(0);
    }
}

// The built-in PAC policy is a companion: it is not owned by P, yet P's delete may take it along.
// Whether it does depends on the services left in use.
TEST_F(AbsPolicyDeleteTest, ThePacPolicyGoesWithTheLastPolicyOfAnExplicitProxy) {
    // Writes a limit as a value and an action, the action being an empty element. For example,
    // `timeout` with 600 gives a value of 600 and the action `deny`; `backlog` passes `drop`
    // instead.
    auto limit = [](const char *tag, const char *value, const char *action = "deny") {
        return std::string("<") + tag + "><value>" + value + "</value><action><" + action + "/></action></" + tag + ">";
    };
    // An HTTP proxy action with its explicit proxy on and the required rest.
    const std::string proxy =
        "<proxy-action-list><proxy-action><proxy-name>px</proxy-name><proxy-description>d</proxy-description>"
        "<property>0</property><http><deny-message>Denied</deny-message><explicit><enabled>true</enabled><httpRules><via/></httpRules>"
        "<connect></connect><ftp></ftp><authentication><enabled>false</enabled></authentication></explicit>"
        "<request>" + limit("timeout", "600") + "<log><enable>true</enable><uri><max-length>2048</max-length></uri>"
        "</log><protocol><version/><pipelining>" + limit("backlog", "5", "drop") + "</pipelining></protocol><method/>"
        "<uri>" + limit("max-length", "4096") + "<path/><filter/></uri><header>" + limit("max-total-length", "16384") +
        limit("max-line-length", "4096") + "<anonymize/><authorization/></header></request><response>" +
        limit("timeout", "600") + "<header>" + limit("max-total-length", "16384") + limit("max-line-length", "4096") +
        "<known/><transfer-encoding/><content-type/><cookies><domains/></cookies></header><body><content-type/></body>"
        "</response><ips/><anti-virus/></http></proxy-action></proxy-action-list>";
    // Stored like any other abstract policy. Its name is what the delete has to recognise it by,
    // so the spelling matters here and in the check below.
    const std::string pac = policy("QV-PAC-File-Download", {"Any-Trusted"}, {"Kelbryn"});
    // The rows differ in the service list alone. In the second one the HTTP service has the proxy
    // type EXPLICIT, which keeps the PAC policy in place.
    const struct {
        const char *what;
        std::string services;
        int pac_left;
    } cases[] = {
        {"no explicit-proxy service in use", "<service-list/>", 0},
        {"another policy uses an explicit-proxy service",
         "<service-list><service><name>HTTP</name><proxy-type>EXPLICIT</proxy-type></service></service-list>", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // P names the proxy action px in its settings and Q names none, so after the delete no
        // stored policy refers to px in either row.
        open("<abs-policy-list>" + policy("P", {"web"}, {"web"}, "", settings("", "px")) + pac +
             policy("Q", {"web"}, {"web"}) + "</abs-policy-list><alias-list>" + alias_of_aliases("web", {"lan"}, 0) +
             "</alias-list>" + proxy + c.services);
        ASSERT_EQ(mgmtapi_delete(0, kP.c_str()), 0) << messages();
        EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='QV-PAC-File-Download']"), c.pac_left);
        // Counts the action by name and flag together, so 1 proves two things: the proxy action
        // itself was kept, and its referenced flag is now false.
        EXPECT_EQ(count("/profile/proxy-action-list/proxy-action[proxy-name='px' and proxy-referenced='false']"), 1)
            << "nothing uses the proxy action any more";
        // An ordinary policy must not be swept up with the companion.
        EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='Q']"), 1);
        mgmtapi_close(0);
    }
}

TEST_F(AbsPolicyDeleteTest, TheCertificatePortalGoesWhenNoEnabledProxyPolicyNeedsIt) {
    // Has no part but an `outgoing` one; the portal rows need an action that a policy can refer
    // to, not a working HTTP proxy as in the test above.
    auto proxy_action = [](const std::string &name) {
        return "<proxy-action>" + el("proxy-name", name) +
               "<proxy-description>d</proxy-description><property>0</property><outgoing><log>false</log><ips/>"
               "</outgoing></proxy-action>";
    };
    // Turns a stored Firewall-style policy into one that proxies, with the enabled flag under the
    // caller's control. The two elements are replaced as one piece of text, so they must stand
    // next to each other in what `policy` writes.
    auto proxy_policy = [](const std::string &name, const std::string &proxy, const char *enabled) {
        std::string text = policy(name, {"web"}, {"web"}, "", settings("", proxy));
        const std::string allow = "<enabled>true</enabled><firewall>Allow</firewall>";
        return text.replace(text.find(allow), allow.size(),
                            std::string("<enabled>") + enabled + "</enabled><firewall>Proxy</firewall>");
    };
    // P is an enabled proxy policy in every row. What varies is the other policy: absent, enabled
    // or disabled. A disabled one does not count as needing the portal, so the last row ends like
    // the first.
    const struct {
        const char *what;
        std::string others;
        int portal_left;
    } cases[] = {
        {"the last user", "", 0},
        {"another enabled proxy policy needs it", proxy_policy("Q", "px2", "true"), 1},
        {"the other proxy policy is disabled", proxy_policy("Q", "px2", "false"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both proxy actions are stored in every row, even where no policy names px2, so that the
        // result depends on the policies and not on which actions exist.
        open("<abs-policy-list>" + proxy_policy("P", "px", "true") + c.others +
             policy("Quorvane Certificate Portal", {"Any-Trusted"}, {"Kelbryn"}) + "</abs-policy-list><alias-list>" +
             alias_of_aliases("web", {"lan"}, 0) + "</alias-list><proxy-action-list>" + proxy_action("px") +
             proxy_action("px2") + "</proxy-action-list>");
        ASSERT_EQ(mgmtapi_delete(0, kP.c_str()), 0) << messages();
        EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='Quorvane Certificate Portal']"), c.portal_left);
        mgmtapi_close(0);
    }
}

// The three refusals share one open document, which works because each of them must leave it
// exactly as it found it.
TEST_F(AbsPolicyDeleteTest, RefusedCallsLeaveTheDocumentAsItWas) {
    open(owned_objects_config(kDnatSettings));
    // An update whose add is refused half-way takes back the delete too.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kP.c_str(), refused_fragment().c_str()));
    // Shows that the refusal came from the add step. Without this check an update turned down
    // before its delete would pass as well, and nothing would have been rolled back.
    EXPECT_NE(messages().find("Failed to add abs-policy."), std::string::npos) << messages();
    // Without a predicate the XPath selects both P and Q, so it does not name one policy to
    // update.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-policy-list/abs-policy", refused_fragment().c_str()));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='none']"));
}

}  // namespace

// ---- Round trips through the add ---------------------------------------------------

namespace with_add {

namespace pf = policy_fixture;

// An add is given the list to put the policy in, whereas update and delete are given the policy
// itself.
const char *const kList = "/profile/abs-policy-list";
// Narrowed to the sub-list of type 4, so that alarm actions of other types do not enter the counts
// the tests compare.
const std::string kAlarms = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]/alarms/alarm-action";

// Policies here come in through the add rather than as stored markup, so the deletes and updates
// meet exactly the derived objects the add writes.
class AbsPolicyRoundTrip : public AbsObjectTest {
protected:
    // With automatic order off, policies added one after another through this helper stand in the
    // order of the calls, ahead of the two Unhandled policies.
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    // `name` is the policy as it is stored now; the fragment may carry another name, which makes
    // the update a rename. The name is quoted with apostrophes and so must not contain one.
    int update(const std::string &name, const std::string &xml) {
        return mgmtapi_update(0, ("/profile/abs-policy-list/abs-policy[name='" + name + "']").c_str(), xml.c_str());
    }
    // Names of a list's items in document order, '|'-separated.
    std::string names(const std::string &items) {
        // Joins the names into one string so that a single comparison covers both content and
        // order, for example "A|B2|C". An empty list gives an empty string.
        std::string out;
        // XPath positions start at 1, hence the loop from 1 up to and including the count.
        for (int i = 1; i <= count(items); ++i)
            out += (out.empty() ? "" : "|") + get((items + "[" + std::to_string(i) + "]/name/text()").c_str());
        return out;
    }
};

// Compares counts before the add and after the delete, so the test need not know the names the add
// derives for its objects.
TEST_F(AbsPolicyRoundTrip, DeleteTakesAwayEverythingTheAddMade) {
    // Notification and DNAT are switched on so that the add has more to make than aliases and
    // groups. The connection alarm passed along below adds one more kind of object.
    pf::settings notify;
    notify.notify = "true";
    notify.dnat_all = "true";
    notify.dnat_ip = "10.9.9.9";
    const std::string alarm =
        "<abs-connection-alarm><trap-enable>1</trap-enable><remote-enable>0</remote-enable><action-type>1</action-type>"
        "<launch-interval>900</launch-interval><repeat-count>10</repeat-count></abs-connection-alarm>";
    open(pf::configuration());
    // Taken before the add, because the configuration already holds objects of its own; the delete
    // has to return to these numbers and not to zero.
    const int aliases = count("/profile/alias-list/alias"), groups = count("//address-group"),
              entries = count("/profile/policy-list/policy"), alarms = count(kAlarms), nats = count("//nat");
    ASSERT_EQ(add(pf::policy("Web", pf::host("10.0.0.1") + pf::named("lan-net"), pf::host("192.0.2.7"), notify, alarm)), 0)
        << messages();
    // Guards the comparison further down: had the add made no alarms, an equal count after the
    // delete would prove nothing.
    ASSERT_GT(count(kAlarms), alarms) << "the add made its alarms";
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='Web']"), 0) << messages();
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='Web']"), 0);
    EXPECT_EQ(count("/profile/alias-list/alias"), aliases);
    EXPECT_EQ(count("//address-group"), groups);
    EXPECT_EQ(count("/profile/policy-list/policy"), entries);
    EXPECT_EQ(count(kAlarms), alarms);
    EXPECT_EQ(count("//nat"), nats);
    // A reference left dangling by the delete could escape the counts, so the result is committed
    // too.
    EXPECT_EQ(mgmtapi_commit(0), 0);
}

// An update is a delete followed by an add, and a plain add would not know where the old policy
// stood. The middle one of three is replaced, so a move to either end would show.
TEST_F(AbsPolicyRoundTrip, AnUpdateKeepsThePlaceInBothLists) {
    open(pf::configuration(), pf::auto_order_off());
    // The loop leaves A, B and C in that order, followed by the two Unhandled policies of the
    // configuration.
    for (const char *name : {"A", "B", "C"}) ASSERT_EQ(add(pf::policy(name, pf::alias_ref("Any"), pf::alias_ref("Any"))), 0);
    // The name changes along with the content, so the place cannot be found again by looking for
    // the new name.
    ASSERT_EQ(update("B", pf::policy("B2", pf::host("10.0.0.2"), pf::alias_ref("Any"))), 0) << messages();
    EXPECT_EQ(names("/profile/abs-policy-list/abs-policy"),
              "A|B2|C|Unhandled Internal Packet|Unhandled External Packet");
    // The concrete list is checked on its own, since its entries, named after the policy with -00
    // behind it, are placed separately from the abstract ones.
    EXPECT_EQ(names("/profile/policy-list/policy"),
              "A-00|B2-00|C-00|Unhandled Internal Packet-00|Unhandled External Packet-00");
    // The dot in the prefix matters: it matches the old B.1.from but not the new B2.1.from.
    EXPECT_EQ(count("/profile/alias-list/alias[starts-with(name, 'B.')]"), 0) << "the old aliases went";
}

TEST_F(AbsPolicyRoundTrip, AnUpdateReplacesTheConnectionAlarm) {
    // The trap flag is the one value that varies, and so it tells the old alarm from the new one
    // after the update.
    auto alarm = [](const char *trap) {
        return std::string("<abs-connection-alarm><trap-enable>") + trap +
               "</trap-enable><remote-enable>0</remote-enable><action-type>1</action-type>"
               "<launch-interval>900</launch-interval><repeat-count>10</repeat-count></abs-connection-alarm>";
    };
    open(pf::configuration());
    ASSERT_EQ(add(pf::policy("P", pf::alias_ref("Any"), pf::alias_ref("Any"), {}, alarm("1"))), 0) << messages();
    // The alarm's name is read from the stored policy instead of being assumed, as the add chooses
    // it.
    const std::string name =
        get("/profile/abs-policy-list/abs-policy[name='P']/settings/connection-rate-alarm/text()");
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(update("P", pf::policy("P", pf::alias_ref("Any"), pf::alias_ref("Any"), {}, alarm("0"))), 0) << messages();
    // Two would mean that the update had left the old alarm behind. Notification is off here, so
    // no policy alarm adds to the count.
    EXPECT_EQ(count(kAlarms), 1) << "one connection alarm, no policy alarm";
    // Read again because the new version records its alarm name afresh; the lookup below must
    // follow the name now stored.
    const std::string now = get("/profile/abs-policy-list/abs-policy[name='P']/settings/connection-rate-alarm/text()");
    EXPECT_EQ(get((kAlarms + "[name='" + now + "']/trap-enable/text()").c_str()), "0");
}

// Feeds the answer of a read back in unchanged. A field that the read drops, or writes in a form
// the update does not take, would show up as a refusal or as a different second read.
TEST_F(AbsPolicyRoundTrip, WhatAReadAnswersUpdatesThePolicyToItself) {
    pf::settings notify;
    notify.notify = "true";
    open(pf::configuration());
    // Uses a member with an address, a user and an interface of its own, together with
    // notification, so the text that is read holds more than defaults.
    ASSERT_EQ(add(pf::policy("P", pf::host("10.0.0.1", "Any", "Trusted"), pf::alias_ref("Any"), notify)), 0) << messages();
    const std::string first = read("/profile/abs-policy-list/abs-policy[name='P']");
    ASSERT_EQ(update("P", first), 0) << messages();
    EXPECT_EQ(read("/profile/abs-policy-list/abs-policy[name='P']"), first);
    EXPECT_EQ(names("/profile/abs-policy-list/abs-policy"), "P|Unhandled Internal Packet|Unhandled External Packet");
    // The alarm bears the same name before and after, so exactly one shows that the old one was
    // removed before the new one was made.
    EXPECT_EQ(count(kAlarms + "[name='P-py']"), 1);
}

TEST_F(AbsPolicyRoundTrip, AnUpdateRefusedHalfWayLeavesTheDocumentAsItWas) {
    pf::lists l;
    // A concrete policy with no abstract policy behind it. It takes the name X-00, which an
    // abstract policy called X would need for its own entry.
    l.policies = "<policy><name>X-00</name><from-alias-list><alias>Any</alias></from-alias-list><to-alias-list>"
                 "<alias>Any</alias></to-alias-list><service>Any</service><firewall>1</firewall></policy>";
    open(pf::configuration(l));
    // P gets derived objects of its own, so the rollback has both to restore what the delete took
    // and to remove what the add had written.
    ASSERT_EQ(add(pf::policy("P", pf::host("10.0.0.1"), pf::alias_ref("Any"))), 0) << messages();
    // The new version's entry name is another policy's: refused once its
    // aliases and groups are written.
    EXPECT_REFUSED_WITHOUT_TRACE(update("P", pf::policy("X", pf::host("10.0.0.2"), pf::alias_ref("Any"))));
}

}  // namespace with_add

namespace {

// An entry the stored record names that is gone is named by its XPath, and
// the delete goes on with the rest.
TEST_F(AbsPolicyDeleteTest, AMissingEntryIsNamedByItsXPath) {
    std::string config = owned_objects_config(settings());
    // Built by the same call as in `owned_objects_config`, so the text matches what stands in the
    // configuration character for character.
    const std::string gone = entry("P-00", "P.1.from", "P.1.to");
    // Stops the test if the text is not there; erasing at a position that was not found would
    // throw instead of giving a readable failure.
    ASSERT_NE(config.find(gone), std::string::npos);
    config.erase(config.find(gone), gone.size());
    open(config);
    // The delete succeeds although it records an error: a missing entry is reported, not treated
    // as a refusal.
    ASSERT_EQ(mgmtapi_delete(0, kP.c_str()), 0) << messages();
    EXPECT_TRUE(has_error(0, "Could not find target policy, Xpath: /profile/policy-list/policy[name='P-00']"))
        << messages();
    // The aliases are still removed, which shows that the delete did not stop at the entry it
    // could not find.
    EXPECT_EQ(count("/profile/alias-list/alias[name='P.1.from' or name='P.1.to']"), 0);
}

}  // namespace

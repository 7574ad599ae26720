// The shipped sample configuration: it validates as a whole configuration,
// its stored objects read back as abstract objects, and every abstract kind
// is added, read, updated and deleted on it with the objects that
// docs/abstract-objects.md names.
#include <libxml/parser.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "abs_fixture.h"
#include "cipher_fixture.h"

namespace {


// The member names its target by a literal address. In the policy case of the kinds test such a
// member ends up in an address group of its own, and the generated alias holds only that group's
// name, as with 'Allow-SMTP.1.to.1.pcy'. The text is joined in unescaped, so the argument must be
// valid XML character data.
std::string host_member(const char *address) {
    return std::string("<abs-alias-member><user>Any</user><host-ip-addr>") + address +
           "</host-ip-addr><interface>Any</interface></abs-alias-member>";
}
// Unlike host_member, this refers to an alias by name. The generated alias keeps the reference as
// an alias-name, as 'Allow-SMTP.1.from' does with 'Any-External', and the case expects no address
// group for it.
std::string alias_ref(const char *alias) {
    return std::string("<abs-alias-member><alias-name>") + alias + "</alias-name></abs-alias-member>";
}
// The name is fixed so that the text used for the add and the text used for the update describe
// the same object, and only the description and the members differ. The description must be there
// and must follow the name, since the abstract schema refuses a fragment without it.
std::string abs_alias(const char *description, const std::string &members) {
    return std::string("<abs-alias><name>mail</name><description>") + description +
           "</description><property>0</property><abs-alias-member-list>" + members +
           "</abs-alias-member-list></abs-alias>";
}
// Only the service and the two member lists vary. Because the name stays 'Allow-SMTP', an update
// from SMTP to HTTPS is expected to change the service of the existing policy 'Allow-SMTP-00'
// rather than to make a second one.
std::string abs_policy(const char *service, const std::string &from, const std::string &to) {
    return std::string("<abs-policy><name>Allow-SMTP</name><service>") + service +
           "</service><type>Firewall</type><enabled>true</enabled><firewall>Allow</firewall>"
           "<abs-from-alias-member-list>" + from + "</abs-from-alias-member-list><abs-to-alias-member-list>" + to +
           "</abs-to-alias-member-list><settings><proxy/><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>1</marking-field><marking-method>"
           "<marking-type>0</marking-type><dscp-value>0</dscp-value></marking-method><priority-method>0"
           "</priority-method></qos-marking><schedule>Always On</schedule><auto-block-enabled>false"
           "</auto-block-enabled><log-enabled>false</log-enabled><snmp-enabled>false</snmp-enabled>"
           "<notification-enabled>false</notification-enabled><ips-monitor-enabled>false</ips-monitor-enabled>"
           "<idle-timeout>0</idle-timeout><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<policy-sticky-timer>0</policy-sticky-timer></settings></abs-policy>";
}
// A DNAT rule has no name, so the tests reach it by position. The sample already holds one rule,
// so the added one is abs-dnat[2], and the objects made for it carry the same number:
// 'dnat.from.2' and 'dnat.to.2'.
std::string abs_dnat(const char *to) {
    return std::string("<abs-dnat><from><host-ip-addr>203.0.113.40</host-ip-addr></from><to><host-ip-addr>") + to +
           "</host-ip-addr></to></abs-dnat>";
}
// One member gives two address groups, numbered in turn: the external address goes to
// 'outbound-web.1.snat' and the internal one to 'outbound-web.2.snat'. Only the internal address
// varies here, which is why the update is looked for in the second group.
std::string abs_snat(const char *internal) {
    return std::string("<abs-snat><name>outbound-web</name><property>0</property><type>7</type><nat-item><member>"
                       "<ext-ip>203.0.113.41</ext-ip><int-ip>") +
           internal + "</int-ip><port>0</port></member></nat-item></abs-snat>";
}
// The rule has no name either and is reached as the second row, with its groups named
// 'Real.2.1nat' and 'Nat.2.1nat'. The real address is fixed, so an update made with this helper
// moves only the NAT side.
std::string abs_one_to_one(const char *nat) {
    return std::string("<abs-one-to-one-nat><abs-real-address><host-ip-addr>10.0.1.42</host-ip-addr>"
                       "</abs-real-address><abs-nat-address><host-ip-addr>") +
           nat + "</host-ip-addr></abs-nat-address><interface>External</interface></abs-one-to-one-nat>";
}
// An auth group is identified by name, type and domain together. All three are fixed here, so
// changing the description updates the same entry and the path that selects it still matches
// afterwards.
std::string abs_auth_group(const char *description) {
    return std::string("<abs-auth-group><name>helpdesk</name><description>") + description +
           "</description><type>2</type><auth-domain>RADIUS</auth-domain></abs-auth-group>";
}
// The timeout is the one value that varies, so the stored account can be checked by number: 7200
// after the add and 600 after the update. The fixed id keeps both texts on the same account and on
// its auth group 'carol.1'.
std::string abs_account(int idle) {
    return "<abs-account><id>carol</id><password>sample-secret</password><idle-timeout>" + std::to_string(idle) +
           "</idle-timeout><session-timeout>0</session-timeout><role-list><role>end user</role></role-list>"
           "</abs-account>";
}
// The group always has exactly one member, so an update with another name replaces the member list
// instead of extending it. The name 'support' also gives the auth group 'support.1' that the add
// makes.
std::string abs_user_group(const char *member) {
    return std::string("<abs-user-group><name>support</name><member-list><member>") + member +
           "</member></member-list></abs-user-group>";
}
// The flag is passed as text, "1" or "0", and is compared as a number in the stored object. The
// two virtual addresses belong to one pool, which the add stores as the address group
// 'L2TP-Users_pool.1'.
std::string abs_l2tp(const char *enabled) {
    return std::string("<abs-l2tp><name>L2TP</name><enabled>") + enabled +
           "</enabled><bind-to-list/><ppp><auth-domain-list><auth-domain>Kelbryn-DB</auth-domain></auth-domain-list>"
           "</ppp><virtual-addr-list><virtual-addr><host-ip-addr>10.0.9.5</host-ip-addr></virtual-addr>"
           "<virtual-addr><host-ip-addr>10.0.9.6</host-ip-addr></virtual-addr>"
           "</virtual-addr-list></abs-l2tp>";
}

// Tests that need the sample unchanged call open_sample. Those that must edit its text first, to
// swap the secret for its enciphered form, call start themselves with the edited text.
class SampleTest : public AbsObjectTest {
protected:
    // The sample as shipped: its external interface owns the addresses the
    // SNAT rules use.
    void open_sample() {
        // A fatal assertion returns from this helper only, which is also why it has to return
        // void. The calling test goes on after a failed start, so the first failure in its output
        // is the one to look at.
        ASSERT_EQ(start(sample_text()), 0) << messages();
        // Clears what the start reported, so that a later look for an error code or text finds
        // only what the test's own calls caused.
        mgmtapi_free_errs(0);
    }
};

// Each section is validated where it stands, as an edit would validate it.
TEST_F(SampleTest, EverySectionValidatesAndAStartUpAddsNothing) {
    ASSERT_FALSE(sample_text().empty());
    open_sample();
    // The parsed tree serves only to list the section names; the text that is validated is fetched
    // from the open configuration. Blank text nodes are dropped and network access is off. The
    // tree belongs to this test and is freed after the loops.
    xmlDocPtr doc = xmlReadMemory(sample_text().c_str(), static_cast<int>(sample_text().size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    ASSERT_NE(doc, nullptr);
    int sections = 0;
    // Sections no schema describes; the wireless controller's parts have theirs.
    const std::set<std::string> unschemed = {"for-version", "system-parameters", "policy-filter-list",
                                             "apps-block-profile-list", "traffic-flow-timers",
                                             "gateway-wireless-controller", "sitegate-global-exception-list"};
    // These names are compared without their parent, just as the skipped ones are, so a name in
    // either set applies under all three parents.
    const std::set<std::string> one_at_a_time = {"abs-policy-list", "interface-list", "proxy-action-list"};
    for (const char *section : {"", "system-parameters", "gateway-wireless-controller"}) {
        // A slash and a name are added only when a section is named: 'system-parameters' gives
        // /profile/system-parameters, and otherwise the path stays /profile. The child's name is
        // then appended to form the path that is validated.
        std::string parent = std::string("/profile") + (*section ? "/" : "") + section;
        xmlNodePtr node = xmlDocGetRootElement(doc);
        // Walks the root's children to the named section. When the section is absent the walk ends
        // on null, which the assertion below catches before the children are read.
        if (*section)
            for (node = node->children; node && xmlStrcmp(node->name, BAD_CAST section); node = node->next) {
            }
        ASSERT_NE(node, nullptr);
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            std::string name = reinterpret_cast<const char *>(child->name);
            // 'system-parameters' and 'gateway-wireless-controller' are passed over as whole
            // sections under the root, but their children are still covered, because each of the
            // two is also a parent in the outer loop.
            if (unschemed.count(name)) continue;
            std::string xpath = parent + "/" + name;
            // The section is taken as it is stored, not as a read would answer it, so what is
            // validated is the text the document really holds.
            const std::string stored = get(xpath.c_str());
            EXPECT_EQ(mgmtapi_validate(0, xpath.c_str(), stored.c_str()), 0) << xpath << "\n" << messages();
            // Lists whose rows take their items one at a time take the list
            // given back as stored: it changes none of them.
            if (one_at_a_time.count(name)) {
                EXPECT_EQ(mgmtapi_update(0, xpath.c_str(), stored.c_str()), 0) << xpath << "\n" << messages();
            }
            // Counts only sections that were really validated. The lower bound after the loops
            // keeps the test from passing when the walk found little or nothing.
            ++sections;
        }
    }
    xmlFreeDoc(doc);
    EXPECT_GT(sections, 20);
    // The log is looked at after the loops, so this also shows that giving the three one-at-a-time
    // lists back as stored logged nothing.
    EXPECT_EQ(change_log().find("<command"), std::string::npos)
        << "the sample holds every section a start-up adds";
}

// The most natural round trip: the whole configuration read and written
// back changes no stored byte (hooked sections are answered as their reads
// answer them and stored again by their hooks; abstract sections as stored).
// A list inside a built-in object is part of it: emptied or changed, the
// object changes, though the list holds no built-in item of its own.
TEST_F(SampleTest, AListInsideABuiltInObjectIsPartOfIt) {
    open_sample();
    const char *members = "/profile/alias-list/alias[name='Any-MUVPN']/alias-member-list[1]";
    // This text is both the fragment that must be accepted and the value the list must still have
    // after each refusal.
    const std::string stored = take(_mgmtapi_get_direct(0, members));
    const std::string log = take(_mgmtapi_get_change_log(0));
    // The object is built in, yet this write succeeds because it changes nothing. Refusing every
    // write below a built-in object would also break giving back a whole configuration that
    // contains one.
    EXPECT_EQ(mgmtapi_update(0, members, stored.c_str()), 0) << messages() << " given back as stored";
    // The first fragment holds only white space, so it has no member element, and emptying the
    // list must count as a change. The second is a well-formed list with a member in it, so it is
    // refused for changing the object and not for its shape.
    const char *const changed[] = {
        "<alias-member-list>\n        \n      </alias-member-list>",
        "<alias-member-list><alias-member><type>1</type><user>Any</user><address>Any</address>"
        "<interface>External</interface></alias-member></alias-member-list>",
    };
    for (const char *fragment : changed) {
        SCOPED_TRACE(fragment);
        // Without this, the error left by the first fragment could satisfy the code check for the
        // second.
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_update(0, members, fragment), -1);
        EXPECT_TRUE(has_code(0, 16)) << messages();
        EXPECT_EQ(take(_mgmtapi_get_direct(0, members)), stored);
    }
    // Compared once at the end, this covers the accepted write and both refusals: none of the
    // three may leave a log entry.
    EXPECT_EQ(take(_mgmtapi_get_change_log(0)), log);
}

TEST_F(SampleTest, TheWholeConfigurationReadAndWrittenBackChangesNoStoredByte) {
    open_sample();
    const std::string before = get("/profile");
    // What is written is the answer of a read, while the comparison uses the stored form on both
    // sides. A hook that answers something other than its stored text therefore has to turn it
    // back on the write.
    const std::string whole = read("/profile");
    ASSERT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
    EXPECT_EQ(get("/profile"), before);
}

// Read with its hooked sections' secrets in clear, the whole configuration
// differs from the stored one only where those hooks answer: given back
// alone it changes nothing and logs nothing; given back with one alias
// changed it stores that change, the secrets' stored forms kept.
TEST_F(SampleTest, AWholeConfigurationReadWithItsSecretsInClearStoresOnlyWhatItChanges) {
    // Declared before the text is prepared and the configuration is started, because both the
    // enciphered form built below and the hooks' reads and writes depend on it. It stays in force
    // until the test ends.
    cipher_scope cipher;
    std::string text = sample_text();
    const std::string clear = "<secret>sample-secret</secret>", stored = "<secret>" + enciphered("sample-secret") + "</secret>";
    ASSERT_NE(text.find(clear), std::string::npos);
    // The whole element is replaced, tags included, so that the same password text elsewhere in
    // the sample is not touched. The configuration then starts with the secret already enciphered,
    // and the first write has nothing left to encipher.
    text.replace(text.find(clear), clear.size(), stored);
    ASSERT_EQ(start(text), 0) << messages();
    const std::string before = get("/profile"), log = change_log();
    std::string whole = read("/profile");
    ASSERT_NE(whole.find(clear), std::string::npos) << "the read deciphers the secret";
    ASSERT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
    EXPECT_EQ(get("/profile"), before);
    EXPECT_EQ(change_log(), log);

    const std::string old_text = "Public web servers", new_text = "The web servers of the lab";
    ASSERT_NE(whole.find(old_text), std::string::npos);
    whole.replace(whole.find(old_text), old_text.size(), new_text);
    ASSERT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
    EXPECT_NE(get("/profile/alias-list/alias[name='web-servers']/description").find(new_text), std::string::npos);
    // The fragment carries the secret in clear both times, so finding the enciphered element here
    // shows that the write did not store it as given.
    EXPECT_NE(get("/profile").find(stored), std::string::npos);
    EXPECT_NE(change_log(), log);
}

// A whole configuration that changes some of its parts stores, logs and
// saves what it gives, the same where its changed parts take the places of
// the stored ones and where it goes in whole (here because the whole write
// enciphers a secret the stored sample holds in clear); its validation
// leaves everything as it was.
TEST_F(SampleTest, AWholeConfigurationThatChangesPartsStoresLogsAndSavesWhatItGives) {
    cipher_scope cipher;
    const std::string clear = "<secret>sample-secret</secret>";
    const std::string stored = "<secret>" + enciphered("sample-secret") + "</secret>";
    // Each case is a list of replacements made in the text of a whole read. The last case changes
    // two separate lists in one write.
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> edits;
    } cases[] = {
        {"an alias", {{"Public web servers", "The web servers of the lab"}}},
        {"a setting of a section", {{"<auto-interval>60</auto-interval>", "<auto-interval>30</auto-interval>"}}},
        {"items of two lists", {{"Public web servers", "The lab"}, {"<member>bob</member>", "<member>carol</member>"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both arrays are indexed by the flag of the inner loop, not by the order of the runs:
        // slot 1 is the run that starts enciphered, slot 0 the one that starts in clear.
        std::string saved_as[2], logged_as[2];
        for (const int secret_stored : {1, 0}) {
            SCOPED_TRACE(secret_stored ? "the secret stored enciphered" : "the secret stored in clear");
            std::string text = sample_text();
            if (secret_stored) text.replace(text.find(clear), clear.size(), stored);
            ASSERT_EQ(start(text), 0) << messages();
            std::string whole = read("/profile");
            // Each pair replaces the first occurrence only, and a text that is not found stops the
            // test, so a changed sample cannot turn an edit into a write without changes.
            for (const auto &[from, to] : c.edits) {
                ASSERT_NE(whole.find(from), std::string::npos) << from;
                whole.replace(whole.find(from), from.size(), to);
            }
            const std::string document = get("/profile"), log = change_log(), bytes = saved();
            EXPECT_EQ(mgmtapi_validate(0, "/profile", whole.c_str()), 0) << messages();
            // Whole documents are compared inside EXPECT_TRUE so that a failure prints the short
            // message and not both texts in full.
            EXPECT_TRUE(get("/profile") == document) << "the validation changed the document";
            EXPECT_TRUE(change_log() == log) << "the validation logged";
            EXPECT_TRUE(saved() == bytes) << "the validation changed the saved file";
            ASSERT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
            // Both sides are reads, so the secret is in clear in each and the comparison does not
            // depend on its stored form. The next check covers that form.
            EXPECT_TRUE(read("/profile") == whole) << "what is stored is not what was given";
            EXPECT_NE(get("/profile").find(stored), std::string::npos);
            saved_as[secret_stored] = saved();
            logged_as[secret_stored] = change_log();
            mgmtapi_close(0);
        }
        // The two runs start from different text but end alike, since the write in the second
        // enciphers the secret. Equal files and equal logs show that neither the starting form nor
        // the way the write was carried out can be told from the result.
        EXPECT_TRUE(saved_as[0] == saved_as[1]) << "the saved files differ";
        EXPECT_TRUE(logged_as[0] == logged_as[1]) << "the change logs differ";
    }
}

// The objects the sample stores read back as the abstract objects they are.
TEST_F(SampleTest, StoredObjectsReadBackAsAbstractObjects) {
    open_sample();
    // Each part is looked for on its own in the answer, so neither the order of the parts nor
    // other content is checked. The DNAT and one-to-one NAT rules have no name to select by, so
    // their whole lists are read.
    const struct {
        const char *xpath;
        std::vector<const char *> parts;
    } cases[] = {
        {"/profile/abs-alias-list/abs-alias[name='web-servers']",
         {"<host-ip-addr>203.0.113.10</host-ip-addr>", "<host-ip-addr>203.0.113.11</host-ip-addr>"}},
        {"/profile/abs-alias-list/abs-alias[name='lan-clients']", {"<ip-network-addr>10.0.1.0</ip-network-addr>"}},
        {"/profile/abs-policy-list/abs-policy[name='Allow-Web']",
         {"<alias-name>Any-External</alias-name>", "<alias-name>web-servers</alias-name>"}},
        {"/profile/abs-dnat-list", {"<host-ip-addr>203.0.113.20</host-ip-addr>"}},
        {"/profile/abs-snat-list/abs-snat[name='outbound-mail']",
         {"<ext-ip>203.0.113.41</ext-ip>", "<int-ip>10.0.1.25</int-ip>", "<int-ip>10.0.1.26</int-ip>"}},
        {"/profile/abs-one-to-one-nat-list", {"<host-ip-addr>203.0.113.30</host-ip-addr>"}},
        {"/profile/abs-auth-group-list/abs-auth-group[name='staff' and type=2 and auth-domain='RADIUS']", {"<auth-domain>RADIUS</auth-domain>"}},
        {"/profile/abs-user-group-list/abs-user-group[name='sales']", {"<member>alice</member>"}},
    };
    for (const auto &c : cases) {
        std::string answer = read(c.xpath);
        for (const char *part : c.parts) EXPECT_NE(answer.find(part), std::string::npos) << c.xpath << "\n" << answer;
    }
}

// One abstract kind on the sample: its add, the concrete objects the add
// makes (each must exist once), a read that answers the abstract form, an
// update and what it changes, and a delete that removes what the add made.
struct kind_case {
    const char *what;
    // The add goes to the end of this list, which the cases that address their item as [2] rely
    // on.
    const char *list;
    std::string added;
    std::vector<std::string> made;
    // The same path is used for the read, the update and the delete, so it must still select the
    // object after the update. The added and updated texts therefore share a name or a position.
    const char *item;
    std::string read_part;
    std::string updated;
    std::string after_update;
};

TEST_F(SampleTest, EveryAbstractKindIsAddedReadUpdatedAndDeleted) {
    // Generated names carry the number of the member or row they came from. The alias 'mail' has
    // two members, so the add makes 'mail.1.alm' for the host address and 'mail.2.alm' for the
    // domain, and the stored alias refers to both by name. The update gives one member, which
    // lands in 'mail.1.alm' again. A change in how names are numbered shows up in these paths
    // first.
    const kind_case cases[] = {
        {"alias", "/profile/abs-alias-list",
         abs_alias("Mail relays", host_member("192.0.2.25") + "<abs-alias-member><user>Any</user><domain>mail.example.com"
                                                              "</domain><interface>Any</interface></abs-alias-member>"),
         {"/profile/alias-list/alias[name='mail' and alias-member-list/alias-member[1]/address='mail.1.alm' and "
          "alias-member-list/alias-member[2]/address='mail.2.alm']",
          "/profile/address-group-list/address-group[name='mail.1.alm' and property=16 and "
          "addr-group-member/member/host-ip-addr='192.0.2.25']",
          "/profile/address-group-list/address-group[name='mail.2.alm' and property=16 and "
          "addr-group-member/member/domain='mail.example.com']"},
         "/profile/abs-alias-list/abs-alias[name='mail']", "<host-ip-addr>192.0.2.25</host-ip-addr>",
         abs_alias("Relays", host_member("192.0.2.26")),
         "/profile/address-group-list/address-group[name='mail.1.alm']/addr-group-member/member[host-ip-addr="
         "'192.0.2.26']"},
        {"policy", "/profile/abs-policy-list", abs_policy("SMTP", alias_ref("Any-External"), host_member("10.0.1.25")),
         {"/profile/abs-policy-list/abs-policy[name='Allow-SMTP' and policy-list/policy='Allow-SMTP-00']",
          "/profile/policy-list/policy[name='Allow-SMTP-00' and service='SMTP' and "
          "from-alias-list/alias='Allow-SMTP.1.from' and to-alias-list/alias='Allow-SMTP.1.to']",
          "/profile/alias-list/alias[name='Allow-SMTP.1.from' and property=16 and "
          "alias-member-list/alias-member/alias-name='Any-External']",
          "/profile/alias-list/alias[name='Allow-SMTP.1.to' and property=16 and "
          "alias-member-list/alias-member/address='Allow-SMTP.1.to.1.pcy']",
          "/profile/address-group-list/address-group[name='Allow-SMTP.1.to.1.pcy' and property=16 and "
          "addr-group-member/member/host-ip-addr='10.0.1.25']"},
         "/profile/abs-policy-list/abs-policy[name='Allow-SMTP']", "<alias-name>Any-External</alias-name>",
         abs_policy("HTTPS", alias_ref("Any-External"), host_member("10.0.1.25")),
         "/profile/policy-list/policy[name='Allow-SMTP-00' and service='HTTPS']"},
        {"DNAT rule", "/profile/abs-dnat-list", abs_dnat("10.0.1.40"),
         {"/profile/dnat-list/dnat[from-alias='dnat.from.2' and to-alias='dnat.to.2']",
          "/profile/address-group-list/address-group[name='dnat.to.2' and property=16 and "
          "addr-group-member/member/host-ip-addr='10.0.1.40']",
          "/profile/alias-list/alias[name='dnat.from.2' and property=16]"},
         "/profile/abs-dnat-list/abs-dnat[2]", "<host-ip-addr>10.0.1.40</host-ip-addr>", abs_dnat("10.0.1.41"),
         "/profile/address-group-list/address-group/addr-group-member/member[host-ip-addr='10.0.1.41']"},
        {"SNAT rule", "/profile/abs-snat-list", abs_snat("10.0.1.41"),
         {"/profile/nat-list/nat[name='outbound-web' and nat-item/member/addr-name='outbound-web.2.snat' and "
          "nat-item/member/ext-addr-name='outbound-web.1.snat']",
          "/profile/address-group-list/address-group[name='outbound-web.2.snat' and "
          "addr-group-member/member/host-ip-addr='10.0.1.41']",
          "/profile/alias-list/alias[name='outbound-web.snat' and property=32]"},
         "/profile/abs-snat-list/abs-snat[name='outbound-web']", "<int-ip>10.0.1.41</int-ip>", abs_snat("10.0.1.43"),
         "/profile/address-group-list/address-group[name='outbound-web.2.snat']/addr-group-member/member["
         "host-ip-addr='10.0.1.43']"},
        {"one-to-one NAT rule", "/profile/abs-one-to-one-nat-list", abs_one_to_one("203.0.113.42"),
         {"/profile/one-to-one-nat-list/one-to-one-nat[real-address='Real.2.1nat' and nat-address='Nat.2.1nat']",
          "/profile/address-group-list/address-group[name='Nat.2.1nat' and "
          "addr-group-member/member/host-ip-addr='203.0.113.42']"},
         "/profile/abs-one-to-one-nat-list/abs-one-to-one-nat[2]", "<host-ip-addr>203.0.113.42</host-ip-addr>",
         abs_one_to_one("203.0.113.43"),
         "/profile/address-group-list/address-group/addr-group-member/member[host-ip-addr='203.0.113.43']"},
        {"auth group", "/profile/abs-auth-group-list", abs_auth_group("Help desk"),
         {"/profile/auth-group-list/auth-group[name='helpdesk.1' and property=0 and "
          "auth-group-item/item[type=2 and membership-id='helpdesk' and auth-domain='RADIUS']]"},
         "/profile/abs-auth-group-list/abs-auth-group[name='helpdesk' and type=2 and auth-domain='RADIUS']", "",
         abs_auth_group("Second line"), "/profile/auth-group-list/auth-group[name='helpdesk.1' and description='Second line']"},
        {"account", "/profile/abs-account-list", abs_account(7200),
         {"/profile/account-list/account[id='carol' and idle-timeout=7200]",
          "/profile/auth-group-list/auth-group[name='carol.1' and "
          "auth-group-item/item[type=1 and user-id='carol' and auth-domain='Kelbryn-DB']]"},
         "/profile/abs-account-list/abs-account[id='carol']", "<id>carol</id>", abs_account(600),
         "/profile/account-list/account[id='carol' and idle-timeout=600]"},
        {"user group", "/profile/abs-user-group-list", abs_user_group("dave"),
         {"/profile/user-group-list/user-group[name='support' and member-list/member='dave']",
          "/profile/auth-group-list/auth-group[name='support.1' and "
          "auth-group-item/item[type=2 and membership-id='support' and auth-domain='Kelbryn-DB']]"},
         "/profile/abs-user-group-list/abs-user-group[name='support']", "<member>dave</member>", abs_user_group("erin"),
         "/profile/user-group-list/user-group[name='support' and member-list/member='erin']"},
        {"L2TP", "/profile/abs-l2tp-list", abs_l2tp("1"),
         {"/profile/l2tp-list/l2tp[name='L2TP' and enabled=1 and virtual-addr-pool='L2TP-Users_pool.1']",
          "/profile/address-group-list/address-group[name='L2TP-Users_pool.1' and "
          "addr-group-member/member/host-ip-addr='10.0.9.5']",
          "/profile/user-group-list/user-group[name='L2TP-Users']", "/profile/auth-group-list/auth-group[name='L2TP-Users']",
          "/profile/interface-list/interface[name='L2TP']",
          "/profile/abs-policy-list/abs-policy[name='Quorvane L2TP']",
          "/profile/abs-policy-list/abs-policy[name='Allow L2TP-Users']"},
         "/profile/abs-l2tp-list/abs-l2tp[name='L2TP']", "<host-ip-addr>10.0.9.5</host-ip-addr>", abs_l2tp("0"),
         "/profile/l2tp-list/l2tp[name='L2TP' and enabled=0]"},
    };
    for (const kind_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each kind starts from a newly opened sample, so numbered names and positions do not
        // depend on the cases before it.
        open_sample();
        const std::string before = saved();
        ASSERT_EQ(mgmtapi_add(0, c.list, c.added.c_str(), MGMTAPI_LAST_POSITION), 0) << messages();
        // A count of exactly one also catches an add that makes the same object twice, which a
        // plain search would miss.
        for (const std::string &xpath : c.made) EXPECT_EQ(count(xpath), 1) << xpath;
        std::string answer = read(c.item);
        EXPECT_NE(answer.find(c.read_part), std::string::npos) << answer;
        ASSERT_EQ(mgmtapi_update(0, c.item, c.updated.c_str()), 0) << messages();
        EXPECT_EQ(count(c.after_update), 1) << c.after_update;
        ASSERT_EQ(mgmtapi_delete(0, c.item), 0) << messages();
        for (const std::string &xpath : c.made) EXPECT_EQ(count(xpath), 0) << "left after the delete: " << xpath;
        // The commit comes after the delete, so it is the configuration left behind by the whole
        // cycle that has to be accepted.
        EXPECT_EQ(mgmtapi_commit(0), 0) << messages();
        mgmtapi_close(0);
    }
}

// The refusals docs/abstract-objects.md lists, as a user meets them on the
// sample; each leaves the document and the change log as they were.
TEST_F(SampleTest, TheRefusalsTheDocumentNamesAreTheOnesMet) {
    const struct {
        const char *what;
        // The calls are stored and not yet made, because this table is built before the sample is
        // opened and each call must run after the errors have been cleared.
        std::function<int()> call;
        const char *text;
    } cases[] = {
        {"a fragment the abstract schema refuses",
         [] { return mgmtapi_add(0, "/profile/abs-alias-list", "<abs-alias><name>x</name><property>0</property>"
                                 "<abs-alias-member-list/></abs-alias>", -1); },
         "Element 'abs-alias': Missing child element(s). Expected is ( description )."},
        {"a built-in alias", [] { return mgmtapi_delete(0, "/profile/abs-alias-list/abs-alias[name='Any']"); },
         "Built-in objects cannot be changed or deleted."},
        {"an alias that is not there",
         [] { return mgmtapi_delete(0, "/profile/abs-alias-list/abs-alias[name='none']"); },
         "Could not find the alias!"},
        {"a policy that is not there",
         [] { return mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='none']"); },
         "failed to get xml string(abs-policy)"},
        {"an auth group entry added twice",
         [] { return mgmtapi_add(0, "/profile/abs-auth-group-list", "<abs-auth-group><name>staff</name>"
                                 "<description>d</description><type>2</type><auth-domain>RADIUS</auth-domain>"
                                 "</abs-auth-group>", -1); },
         "auth-group of same name, type and domain exists staff::RADIUS"},
        {"a reserved VPN group name",
         [] { return mgmtapi_add(0, "/profile/abs-user-group-list", "<abs-user-group><name>SSLVPN-Users.1</name>"
                                 "</abs-user-group>", -1); },
         "SSLVPN-Users.1 is a reserved VPN group name."},
    };
    // One open sample serves all the cases, which works only because a refusal leaves nothing
    // behind. The duplicate case relies on the sample's own 'staff' entry: its description plays
    // no part, as name, type and domain already match.
    open_sample();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the errors of the case before, so that the expected text can come only from the
        // call that follows.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(c.call());
        EXPECT_TRUE(has_error(0, c.text)) << messages();
    }
}

}  // namespace

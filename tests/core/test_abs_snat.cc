// Abstract SNAT rules through the C interface, on the project's schemas.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// Checks how one abstract SNAT rule is spread over three stored lists and put together again from
// them: address groups for its literal addresses, a NAT entry for its members, and an alias naming
// its external sides. The builders compose XML fragments, start_lists loads a configuration around
// them, and the test then calls the interface. Results are checked from both ends, with text and
// count on the stored lists and read on the abstract answer. Where a refusal must leave no mark,
// saved is taken before and after the call and the two strings must be equal.
const char *const kList = "/profile/abs-snat-list";


// A member: its sides as elements, then the interface when given.
std::string member(const std::string &sides, const char *interface = nullptr, int port = 0) {
    // The sides go in as ready markup and are not escaped here. The interface element is left out
    // for a null pointer, which is how a test gets a member without one, while the port is written
    // even when it is 0.
    return "<member>" + sides + (interface ? el("interface", interface) : "") + el("port", std::to_string(port)) +
           "</member>";
}
// The name is escaped because one test uses both quote characters in it. Extra elements land
// between the type and the members; description and sticky-time come in that way.
std::string rule(const std::string &name, const std::string &members, int type = 1, const std::string &extra = "") {
    return "<abs-snat>" + el("name", escaped(name)) + "<property>0</property>" + el("type", std::to_string(type)) +
           extra + el("nat-item", members) + "</abs-snat>";
}
// Property 16 is what the groups derived from a rule carry, so the default imitates one of those.
// Passing 0 makes a group of the caller's, which a rule's delete has to leave alone.
std::string host_group(const std::string &name, const char *address, int property = 16) {
    return "<address-group>" + el("name", escaped(name)) + el("property", std::to_string(property)) +
           "<addr-group-member><member><type>1</type>" + el("host-ip-addr", address) +
           "</member></addr-group-member></address-group>";
}
// The appliance's interfaces: the external one owns every external address
// the rules below name.
std::string interface(const char *name, int role, const std::string &ip, const std::string &secondary = "") {
    // The role becomes if-property: 2 for the external interface and 3 for the optional one below.
    // Secondary addresses are passed as ready markup and follow the netmask inside physical-if.
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>1</item-type><physical-if><if-num>0</if-num>"
           "<if-dev-name>eth0</if-dev-name>" +
           el("if-property", std::to_string(role)) + "<enabled>1</enabled>" + el("ip", ip) +
           "<netmask>255.255.255.0</netmask>" + secondary + "</physical-if></item></if-item-list></interface>";
}
const std::string kInterfaces =
    "<interface-list>" +
    interface("External", 2, "203.0.113.1",
              "<secondary-ip-list><secondary-ip><ip>203.0.113.2</ip></secondary-ip><secondary-ip><ip>203.0.113.3</ip>"
              "</secondary-ip><secondary-ip><ip>203.0.113.5</ip></secondary-ip><secondary-ip><ip>203.0.113.6</ip>"
              "</secondary-ip></secondary-ip-list>") +
    interface("Optional", 3, "192.0.2.254") + "</interface-list>";

// Holds the shared steps of the tests: load a configuration, snapshot it, and look at it in stored
// or abstract form. The calls go to handle 0, so one document is open at a time.
class AbsSnat : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Points the library at the schemas in the source tree, replacing a value inherited from
        // the environment. It has to be set before start_lists, since the tests expect the answers
        // of these schemas.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        // The process id keeps test processes that run side by side from writing the same snapshot
        // file.
        path_ = ::testing::TempDir() + "abs-snat-" + std::to_string(getpid()) + ".xml";
    }
    void TearDown() override {
        // The result is ignored on purpose: a test that took no snapshot has no file to remove.
        std::remove(path_.c_str());
        CoreTest::TearDown();
    }
    // Each argument is the content of its list, so the default gives an empty list and not a
    // missing one. The ASSERT inside leaves only this helper when the start fails; the calling
    // test still goes on to its next statement.
    void start_lists(const std::string &groups = "", const std::string &entries = "", const std::string &aliases = "") {
        ASSERT_EQ(start(config_with(kInterfaces + "<alias-list>" + aliases + "</alias-list><address-group-list>" + groups +
                                    "</address-group-list><nat-list>" + entries + "</nat-list>")),
                  0);
        // Drops what the start itself reported, so that tests comparing the exact error codes or
        // texts see just those of their own call.
        mgmtapi_free_errs(0);
    }
    // The change log is appended to the file's bytes, so a comparison of two snapshots also
    // notices a refused call that restored the document but left its writes in the log. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value.
    std::string saved() {
        EXPECT_EQ(mgmtapi_save_file(0, path_.c_str(), 0), 0);
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + change_log();
    }
    int count(const std::string &xpath) { return kit::count(0, xpath); }
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    // Asks the interface for an answer in abstract form, by default for the whole list. The stored
    // lists behind it are looked at with text and count instead.
    std::string read(const std::string &xpath = kList) { return take(mgmtapi_get(0, xpath.c_str())); }
    // Renders the messages as one printable string. It serves as failure output and is also
    // searched with find, which works for texts in single quotes because the printer escapes
    // double quotes but not those.
    std::string errors() { return ::testing::PrintToString(error_texts(0)); }

    std::string path_;
};

// ---- Writing --------------------------------------------------------------------------

TEST_F(AbsSnat, ARuleIsItsGroupsItsEntryAndItsAlias) {
    // The group named office has property 0 and is there before the rule, so the test can show
    // that derived groups are placed ahead of what the list already holds.
    start_lists(host_group("office", "192.0.2.1", 0));
    ASSERT_EQ(
        mgmtapi_add(0, kList, rule("web", member(el("ext-ip", "203.0.113.5") + el("int-ip", "10.0.0.5")), 7).c_str(), -1),
        0)
        << errors();
    // Host groups go first, the later ahead of the earlier.
    const char *const groups[] = {"web.2.snat", "web.1.snat", "office"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text("/profile/address-group-list/address-group[" + std::to_string(i + 1) + "]/name"), groups[i]);
    const std::string g = "/profile/address-group-list/address-group";
    EXPECT_EQ(text(g + "[name='web.1.snat']/addr-group-member/member/host-ip-addr"), "203.0.113.5");
    EXPECT_EQ(text(g + "[name='web.2.snat']/addr-group-member/member/host-ip-addr"), "10.0.0.5");
    EXPECT_EQ(text(g + "[name='web.1.snat']/property"), "16");
    // The entry refers to the groups by name and holds no address itself. That is why the groups
    // must exist before it, and why the order of the writes is checked further down.
    const std::string m = "/profile/nat-list/nat[name='web']/nat-item/member";
    EXPECT_EQ(text(m + "/ext-addr-name"), "web.1.snat");
    EXPECT_EQ(text(m + "/addr-name"), "web.2.snat");
    EXPECT_EQ(text(m + "/addr-type"), "4");
    EXPECT_EQ(count("/profile/nat-list/nat/proxy-arp"), 0);
    // Property 32 marks an alias written for a rule. The delete test depends on this mark to tell
    // it from a caller's alias of the same name.
    EXPECT_EQ(text("/profile/alias-list/alias[name='web.snat']/property"), "32");
    EXPECT_EQ(text("/profile/alias-list/alias[name='web.snat']/alias-member-list/alias-member/address"), "web.1.snat");
    std::string log = change_log();
    // The document shows the final order only, where web.2.snat stands ahead of web.1.snat. The
    // log shows the order of writing: external group, internal group, entry, alias.
    size_t ext = log.find("<name>web.1.snat"), internal = log.find("<name>web.2.snat"), entry = log.find("<nat>"),
           alias = log.find("<name>web.snat");
    // Only the alias needs this check. A missing text gives npos, the largest size_t, so a missing
    // ext, internal or entry already fails as the left side of a comparison below, while a missing
    // alias would let the last one pass.
    ASSERT_NE(alias, std::string::npos) << log;
    EXPECT_LT(ext, internal);
    EXPECT_LT(internal, entry);
    EXPECT_LT(entry, alias);
}

TEST_F(AbsSnat, MembersAreSortedExternalAddressesFirstThenNamedInterfaces) {
    start_lists(host_group("first", "192.0.2.1", 0));
    // The members are given in an order that differs from the expected one: Any-External first,
    // then External, then a literal address without interface, then Optional. Three of them name
    // their external side, so they need a derived group for the inside only.
    std::string members = member(el("ext-addr", "a") + el("int-ip", "10.0.0.1"), "Any-External") +
                          member(el("ext-addr", "b") + el("int-ip", "10.0.0.2"), "External") +
                          member(el("ext-ip", "203.0.113.3") + el("int-ip", "10.0.0.3")) +
                          member(el("ext-addr", "d") + el("nat-addr", "www.example.com"), "Optional");
    ASSERT_EQ(mgmtapi_add(0, kList, rule("r", members).c_str(), -1), 0) << errors();
    // Numbers are given out after sorting. The literal member comes first and takes 1 and 2 for
    // its two addresses; b, d and a then take one number each, 3, 4 and 5. Any-External sorts
    // behind the two named interfaces although it was given first.
    const char *const order[][2] = {{"r.1.snat", "r.2.snat"}, {"b", "r.3.snat"}, {"d", "r.4.snat"}, {"a", "r.5.snat"}};
    for (int i = 0; i < 4; ++i) {
        std::string m = "/profile/nat-list/nat/nat-item/member[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(text(m + "/ext-addr-name"), order[i][0]) << i;
        EXPECT_EQ(text(m + "/addr-name"), order[i][1]) << i;
        // The alias lists the external sides in the same sorted order as the entry, so one table
        // serves for both checks.
        EXPECT_EQ(
            text("/profile/alias-list/alias/alias-member-list/alias-member[" + std::to_string(i + 1) + "]/address"),
            order[i][0]);
    }
    EXPECT_EQ(text("/profile/address-group-list/address-group[last()]/name"), "r.4.snat") << "domain groups go last";
    EXPECT_EQ(text("/profile/address-group-list/address-group[last()]/addr-group-member/member/type"), "8");
    EXPECT_EQ(text("/profile/address-group-list/address-group[last()-1]/name"), "first");
}

TEST_F(AbsSnat, NamesAreCutToTheLimitAndLongNamesCanBeAdded) {
    // Both lengths are beyond what fits in front of the suffixes, so the derived names are cut in
    // both rounds, while the rule's own name is kept in full.
    for (size_t length : {60u, 63u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        // Starts each round with empty lists, because the counts at its end expect no alias and no
        // group at all.
        start_lists();
        ASSERT_EQ(mgmtapi_add(0, kList,
                              rule(name, member(el("ext-ip", "203.0.113.5") + el("int-ip", "10.0.0.5")), 7).c_str(), -1),
                  0)
            << errors();
        // The stem of a group name is cut to 53 characters whatever the length of the rule's name:
        // 53 plus the 7 of ".1.snat" makes 60.
        EXPECT_EQ(text("/profile/nat-list/nat/nat-item/member/ext-addr-name"), std::string(53, 'n') + ".1.snat");
        // An alias has no number in its name and so keeps a longer stem: 58 characters plus the 5
        // of ".snat" make 63.
        std::string alias = length <= 58 ? name + ".snat" : std::string(58, 'n') + ".snat";
        EXPECT_EQ(count("/profile/alias-list/alias[name='" + alias + "']"), 1);
        // The rule is selected by its full name, yet its groups and alias carry cut ones. The
        // delete therefore has to derive the cut names in the same way as the add did, or the two
        // counts below would not be 0.
        ASSERT_EQ(mgmtapi_delete(0, ("/profile/abs-snat-list/abs-snat[name='" + name + "']").c_str()), 0) << errors();
        EXPECT_EQ(count("/profile/alias-list/alias"), 0);
        EXPECT_EQ(count("/profile/address-group-list/address-group"), 0);
    }
}

// ---- Reading back -----------------------------------------------------------------------

TEST_F(AbsSnat, EntriesReadBackAsTheyWereWritten) {
    start_lists(host_group("office", "192.0.2.1", 0));
    // Three kinds of member: literal addresses with a source address and a port, a caller's group
    // paired with a domain name, and one without an external side. They are already in sorted
    // order, so the positions below match the input.
    std::string members =
        member(el("ext-ip", "203.0.113.5") + el("int-ip", "10.0.0.5") + el("source-ip", "10.0.0.50"), "Trusted", 8080) +
        member(el("ext-addr", "office") + el("nat-addr", "www.example.com"), "External") + member(el("int-ip", "10.0.0.6"));
    ASSERT_EQ(
        mgmtapi_add(0, kList, rule("web", members, 1, el("description", "d") + el("sticky-time", "60")).c_str(), -1), 0)
        << errors();
    std::string answer = read("/profile/abs-snat-list/abs-snat[name='web']");
    const std::string r = "/response/abs-snat/";
    // The algorithm was not given in the rule; 6 is what a type 1 rule reads back with. The two
    // count paths check that the third member's absent external side is left out and not returned
    // as an empty element.
    for (const auto &[path, value] : std::vector<std::pair<std::string, std::string>>{
             {"name", "web"},
             {"description", "d"},
             {"type", "1"},
             {"algorithm", "6"},
             {"sticky-time", "60"},
             {"nat-item/member[1]/ext-ip", "203.0.113.5"},
             {"nat-item/member[1]/int-ip", "10.0.0.5"},
             {"nat-item/member[1]/source-ip", "10.0.0.50"},
             {"nat-item/member[1]/port", "8080"},
             {"nat-item/member[1]/interface", "Trusted"},
             // A caller's group stays a name: reading never widens it to its address.
             {"nat-item/member[2]/ext-addr", "office"},
             {"nat-item/member[2]/nat-addr", "www.example.com"},
             {"count(nat-item/member[3]/ext-ip)", "0"},
             {"count(nat-item/member[3]/ext-addr)", "0"},
             {"nat-item/member[3]/int-ip", "10.0.0.6"}}) {
        // A count has to wrap the full path, so the prefix is put inside the parenthesis. For
        // "count(nat-item/member[3]/ext-ip)", substr(6) drops "count(" and keeps the closing
        // parenthesis, giving "count(/response/abs-snat/nat-item/member[3]/ext-ip)".
        std::string full = path.rfind("count(", 0) == 0 ? "count(" + r + path.substr(6) : r + path;
        EXPECT_EQ(value_in(answer, full), value) << path << "\n" << answer;
    }
    // The same rule in the three shapes.
    EXPECT_EQ(value_in(read(), "count(/response/abs-snat-list/abs-snat)"), "1");
    // A name and another predicate both give abs-snat directly under response; only a read of the
    // list itself adds the abs-snat-list element around it.
    EXPECT_EQ(value_in(read("/profile/abs-snat-list/abs-snat[property=0]"), "count(/response/abs-snat)"), "1");
}

TEST_F(AbsSnat, StoredEntriesReadByTheirType) {
    // Two groups look derived, with property 16 and a numbered name, and one is the caller's.
    // Reading replaces a derived group by its address but keeps the name of a caller's group.
    const std::string groups =
        host_group("e.1.snat", "0.0.0.0") + host_group("e.2.snat", "10.0.0.1") + host_group("user", "10.0.0.2", 0);
    // The lambda fixes what the entries share, including weight 5 and the internal group e.2.snat,
    // so that differences in the answer come from the type, the algorithm and the external name.
    auto nat = [](const char *name, int type, const std::string &extra, const char *ext) {
        return "<nat>" + el("name", name) + "<property>0</property>" + el("type", std::to_string(type)) + extra +
               "<nat-item><member><addr-type>4</addr-type><port>0</port><weight>5</weight><addr-name>e.2.snat</"
               "addr-name>" +
               el("ext-addr-name", ext) + "</member></nat-item></nat>";
    };
    std::string appliance_inside = nat("z", 1, "", "user");
    appliance_inside.replace(appliance_inside.find("e.2.snat"), 8, "e.1.snat");
    start_lists(groups, nat("e", 1, "", "e.1.snat") + nat("lb", 7, el("algorithm", "3"), "user") +
                            nat("other", 2, "", "user") + appliance_inside);
    std::string answer = read();
    const std::string e = "/response/abs-snat-list/abs-snat[name='e']/";
    const std::string lb = "/response/abs-snat-list/abs-snat[name='lb']/";
    // e, lb and z are counted; other has type 2 and is passed over without spoiling the answer for
    // the rest.
    EXPECT_EQ(value_in(answer, "count(/response/abs-snat-list/abs-snat)"), "3") << "type 2 is no abstract rule";
    // Inside, the appliance's address stays an address: "Kelbryn" is no domain name.
    EXPECT_EQ(value_in(answer, "/response/abs-snat-list/abs-snat[name='z']/nat-item/member/int-ip"), "0.0.0.0");
    EXPECT_EQ(value_in(answer, e + "algorithm"), "6") << "type 1 always has one";
    EXPECT_EQ(value_in(answer, e + "nat-item/member/ext-addr"), "Kelbryn") << "the appliance's own address";
    EXPECT_EQ(value_in(answer, e + "nat-item/member/weight"), "5");
    // The stored algorithm 3 and weight 5 of the type 7 entry are not returned, while e, with the
    // same weight but type 1, shows its own.
    EXPECT_EQ(value_in(answer, "count(" + lb + "algorithm)"), "0");
    EXPECT_EQ(value_in(answer, "count(" + lb + "nat-item/member/weight)"), "0");
    EXPECT_EQ(value_in(answer, lb + "nat-item/member/ext-addr"), "user");
    EXPECT_EQ(read("/profile/abs-snat-list/abs-snat[name='other']"), "<response>\n\n</response>\n");

    // With no entry of a readable type left, reading the whole list gives the same empty response
    // as a single miss, and an error is recorded besides.
    start_lists("", nat("other", 2, "", "x"));
    EXPECT_EQ(read(), "<response>\n\n</response>\n");
    EXPECT_TRUE(has_error(0, "abs_snat_get_abs_snat_list: Failed to call nat_list_to_abs_snat_list ")) << errors();
}

// ---- Names from outside ---------------------------------------------------------------------

TEST_F(AbsSnat, ANameWithBothQuoteCharactersSelectsOnlyItsObjects) {
    // An XPath literal cannot hold both quote characters, so this name cannot be written between
    // one pair of quotes. The builder has to make an expression that still equals the whole name.
    const std::string odd = "it's \"ours\"";
    // These are near misses. The name it's is the part of the rule's name before its first double
    // quote, and its group even has the property of a derived one. The entry x/nat is what
    // 'x/abs-snat' would become if the path were rewritten as plain text.
    start_lists(host_group("it's", "192.0.2.1", 16),
                "<nat><name>it's</name><type>1</type></nat><nat><name>x/nat</name><type>1</type></nat>");
    ASSERT_EQ(
        mgmtapi_add(0, kList, rule(odd, member(el("ext-ip", "203.0.113.5") + el("int-ip", "10.0.0.5")), 7).c_str(), -1), 0)
        << errors();
    kit::built_xpath mine = kit::xpath("/profile/abs-snat-list/abs-snat[name={}]", odd);
    // Stops the test here if no path could be built, because mine is dereferenced from now on.
    ASSERT_TRUE(mine);
    EXPECT_EQ(value_in(read(*mine), "/response/abs-snat/name"), odd);
    ASSERT_EQ(mgmtapi_delete(0, mine->c_str()), 0) << errors();
    EXPECT_EQ(count("/profile/nat-list/nat"), 2);
    EXPECT_EQ(text("/profile/nat-list/nat[1]/name"), "it's");
    // The remaining group is it's. Property 16 alone does not make a group the rule's; its name
    // has to fit as well.
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 1);
    EXPECT_EQ(count("/profile/alias-list/alias"), 0);
    // A literal in the XPath is never rewritten: this names no entry (not x/nat).
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-snat-list/abs-snat[name='x/abs-snat']"), -1);
    EXPECT_EQ(count("/profile/nat-list/nat"), 2);
}

// ---- Delete and update ------------------------------------------------------------------------

TEST_F(AbsSnat, ADeleteRemovesOnlyTheDerivedGroups) {
    // A rule stored by hand: its internal group is the caller's, its
    // external side a name, its alias the rule's.
    const std::string entry =
        "<nat><name>web</name><type>1</type><nat-item><member><addr-type>4</addr-type><addr-name>web.1.snat</addr-name>"
        "<ext-addr-name>External</ext-addr-name></member><member><addr-type>4</addr-type>"
        "<addr-name>web.2.snat</addr-name></member></nat-item></nat>";
    // Two aliases with the same name differ only in their property, so the delete must look at
    // both the name and the 32.
    const std::string alias =
        "<alias><name>web.snat</name><property>32</property><alias-member-list/></alias>"
        "<alias><name>web.snat</name><property>0</property><alias-member-list/></alias>";
    // web.1.snat has a derived name but property 0, and web.2.snat has the name and property 16,
    // so only the second may go. The external name of the first member belongs to no group in the
    // list.
    start_lists(host_group("web.1.snat", "10.0.0.1", 0) + host_group("web.2.snat", "10.0.0.2"), entry, alias);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-snat-list/abs-snat[name='web']"), 0) << errors();
    EXPECT_EQ(count("/profile/nat-list/nat"), 0);
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 1);
    EXPECT_EQ(text("/profile/address-group-list/address-group/name"), "web.1.snat") << "property 0: the caller's";
    EXPECT_EQ(count("/profile/alias-list/alias"), 1);
    EXPECT_EQ(text("/profile/alias-list/alias/property"), "0");
}

// Rule a is stored ahead of b, so finding it second after the update shows that it was taken out
// and appended. Its new external side is a name and its inside a domain, which needs one derived
// group where the old form needed two.
TEST_F(AbsSnat, AnUpdateReplacesTheRuleAtTheEnd) {
    start_lists();
    ASSERT_EQ(
        mgmtapi_add(0, kList, rule("a", member(el("ext-ip", "203.0.113.1") + el("int-ip", "10.0.0.1")), 7).c_str(), -1),
        0);
    ASSERT_EQ(mgmtapi_add(0, kList, rule("b", member(el("ext-addr", "x") + el("int-ip", "10.0.0.2"), "External"), 7).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-snat-list/abs-snat[name='a']",
                             rule("a", member(el("ext-addr", "y") + el("nat-addr", "a.example.com"), "External"), 7).c_str()),
              0)
        << errors();
    EXPECT_EQ(text("/profile/nat-list/nat[2]/name"), "a");
    // Numbering starts again at 1: a.1.snat was the old external group and is now the internal
    // one. Together with b's single group this makes 2, so nothing of the old rule is left.
    EXPECT_EQ(text("/profile/nat-list/nat[2]/nat-item/member/addr-name"), "a.1.snat");
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 2);
    EXPECT_EQ(text("/profile/alias-list/alias[name='a.snat']/alias-member-list/alias-member/address"), "y");
}

// ---- Refusals ------------------------------------------------------------------------------------

TEST_F(AbsSnat, RefusalsLeaveTheDocumentAsItWas) {
    const std::string stored = rule("a", member(el("ext-ip", "203.0.113.1") + el("int-ip", "10.0.0.1")), 7);
    // The second member has no internal address: the first one's groups and
    // the second one's external group are written before the refusal.
    const std::string no_internal =
        member(el("ext-ip", "203.0.113.2") + el("int-ip", "10.0.0.2")) + member(el("ext-ip", "203.0.113.3"));
    struct {
        const char *label;
        bool update;
        std::string fragment;
        // The whole list in its order, not just a code to be found in it.
        std::vector<int> codes;
    } cases[] = {
        // Catalogue 960, the class-1 step message, then the operations' own.
        {"add", false, rule("b", no_internal), {960, 1, 11}},
        {"update", true, rule("a", no_internal), {960, 1, 11, 13}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        start_lists();
        ASSERT_EQ(mgmtapi_add(0, kList, stored.c_str(), -1), 0) << errors();
        // Taken after the first rule is stored. In the update case the equality at the end
        // therefore also demands that the old rule, its groups and its alias are still in place.
        std::string before = saved();
        int result = c.update ? mgmtapi_update(0, "/profile/abs-snat-list/abs-snat[name='a']", c.fragment.c_str())
                              : mgmtapi_add(0, kList, c.fragment.c_str(), -1);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error_codes(0), c.codes) << errors();
        EXPECT_TRUE(has_error(0, "Member 2 of the SNAT rule has no internal address: give int-ip or nat-addr."));
        EXPECT_TRUE(has_error(0, "Failed to add nat"));
        EXPECT_EQ(saved(), before);
    }
}

TEST_F(AbsSnat, TheSchemaRefusesARuleBeforeAnythingIsWritten) {
    start_lists();
    std::string before = saved();
    EXPECT_EQ(mgmtapi_add(0, kList, rule("r", member(el("int-ip", "10.0.0.1")), 2).c_str(), -1), -1);
    // Comparing the whole vector shows that the schema's message is the only one: no step of the
    // add itself has reported anything. Type 2 can occur in a stored entry, as the reading test
    // shows, but cannot be given in a rule.
    EXPECT_EQ(error_texts(0), std::vector<std::string>{
                                  "Element 'type': [facet 'enumeration'] The value '2' is not an element of the set "
                                  "{'1', '7'}."});
    EXPECT_EQ(saved(), before);
}

TEST_F(AbsSnat, DeletesOfWhatIsNoSingleRuleAreRefused) {
    // The entry of type 9 can be selected by name but not decoded, which is a different failure
    // from a name that selects nothing. The snapshot at the end covers the three refused deletes
    // together.
    start_lists("", "<nat><name>bad</name><type>9</type></nat><nat><name>ok</name><type>1</type></nat>");
    std::string before = saved();
    EXPECT_EQ(mgmtapi_delete(0, kList), -1) << "the list as a whole";
    EXPECT_TRUE(has_error(0, "abs_snat_delete_cb: Failed to mgmtapi_xml2c_4validate")) << errors();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-snat-list/abs-snat[name='bad']"), -1)
        << "a stored entry that does not decode";
    EXPECT_TRUE(has_code(0, 99)) << errors();
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-snat-list/abs-snat[name='none']"), -1);
    EXPECT_TRUE(has_error(0, "abs_snat_delete_cb :Failed to get xml"));
    EXPECT_EQ(saved(), before);
}

}  // namespace

namespace {

// A name another object holds: the rule's own in the NAT list, or its alias's.
TEST_F(AbsSnat, ANameHeldByARuleOrByTheAliasItWouldWriteIsRefused) {
    // Property 0 makes this alias the caller's. No rule called web exists yet; the clash is with
    // the alias name web.snat that the add would have to write.
    const std::string alias = "<alias><name>web.snat</name><property>0</property><alias-member-list><alias-member>"
                              "<type>1</type><user>Any</user><address>Any</address><interface>Any</interface>"
                              "</alias-member></alias-member-list></alias>";
    start_lists("", "", alias);
    const std::string web = rule("web", member(el("ext-ip", "203.0.113.5") + el("int-ip", "10.0.0.5")), 7);
    std::string before = saved();
    EXPECT_EQ(mgmtapi_add(0, kList, web.c_str(), -1), -1);
    EXPECT_NE(errors().find("'web.snat' is already taken"), std::string::npos) << errors();
    EXPECT_EQ(saved(), before);
    const std::string app = rule("app", member(el("ext-ip", "203.0.113.6") + el("int-ip", "10.0.0.6")), 7);
    ASSERT_EQ(mgmtapi_add(0, kList, app.c_str(), -1), 0) << errors();
    // A new snapshot is needed, since app was added successfully in between and now belongs to the
    // expected state.
    before = saved();
    EXPECT_EQ(mgmtapi_add(0, kList, app.c_str(), -1), -1);
    EXPECT_NE(errors().find("duplicate name /profile/abs-snat-list/abs-snat[name='app']"), std::string::npos) << errors();
    EXPECT_EQ(saved(), before);
    // The equal snapshots already exclude a second entry; this states the count directly.
    EXPECT_EQ(count("/profile/nat-list/nat[name='app']"), 1);
}

}  // namespace

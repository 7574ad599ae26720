// The rename cascade of an interface: each kind of referrer follows the new
// name, every referrer of a kind is renamed, and a refused step leaves
// nothing behind in the caller's edit.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/hooks/network/interface_rename.h"
#include "mgmtapi/kit/handler_kit.h"
#include "network_fixture.h"

namespace {

using net::probe;

// ---- builders of the referrers ---------------------------------------------------

std::string builtin_alias(const std::string &name) {
    // The alias and its one member carry the same name, so a rename has to change both. The
    // property value 2 sets it apart from the ordinary aliases of member_alias(), which have 0.
    // Names are escaped before they reach el(), which is also handed finished markup.
    return "<alias>" + el("name", escaped(name)) +
           "<description>Built-in alias</description><property>2</property><alias-member-list><alias-member>"
           "<type>1</type><user>Any</user><address>Any</address>" +
           el("interface", escaped(name)) + "</alias-member></alias-member-list></alias>";
}
// An alias whose members name the interface by alias name, by interface,
// or both.
std::string member_alias(const std::string &name, const std::string &by_alias, const std::string &by_interface) {
    // An empty argument leaves its member out. With both given, the alias gets two separate
    // members, which is why the tests later count 2 for such an alias.
    std::string members;
    if (!by_alias.empty()) members += "<alias-member><type>2</type>" + el("alias-name", escaped(by_alias)) + "</alias-member>";
    if (!by_interface.empty())
        members += "<alias-member><type>1</type><user>Any</user><address>Any</address>" +
                   el("interface", escaped(by_interface)) + "</alias-member>";
    return "<alias>" + el("name", escaped(name)) + "<property>0</property><alias-member-list>" + members +
           "</alias-member-list></alias>";
}
// The interface inside the member is what a rename must change; the rule's own name is only there
// to select it by.
std::string static_nat(const std::string &name, const std::string &interface) {
    return "<nat>" + el("name", escaped(name)) + "<property>0</property><type>2</type><nat-item><member><addr-type>1</addr-type>" +
           el("interface", escaped(interface)) + "</member></nat-item></nat>";
}
// The reference sits in the local-if element of the local certificate. The policy also names the
// IKE action "Phase1-Branch", so a configuration that uses this builder puts that action in its
// body too.
std::string ike_policy(const std::string &name, const std::string &interface) {
    return "<ike-policy>" + el("name", escaped(name)) +
           "<peer-addr>203.0.113.7</peer-addr><ike-action>Phase1-Branch</ike-action>"
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>" +
           el("local-if", escaped(interface)) +
           "</local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
           "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
           "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}
// A wireless interface that refers to another one by bridging to it. It is a different builder
// from the wireless one in the net namespace, which takes a role and extra markup.
std::string wireless(const std::string &name, const std::string &bridged_to) {
    return "<interface>" + el("name", escaped(name)) +
           "<property>0</property><if-item-list><item><item-type>7</item-type><wireless-if><enable>1</enable><if-dev-name>ath1</if-dev-name>" +
           el("bridge-to-if-name", escaped(bridged_to)) + "</wireless-if></item></if-item-list></interface>";
}
// The number goes into both the interface number and the device name, so 30 gives "ppp30". Two
// such interfaces in one configuration need different numbers, and associated names the port they
// run over.
std::string secondary_pppoe(const std::string &name, int number, const std::string &associated) {
    return "<interface>" + el("name", escaped(name)) +
           "<property>0</property><if-item-list><item><item-type>12</item-type><secondary-pppoe-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", "ppp" + std::to_string(number)) + "<mtu>1492</mtu>" +
           el("associated-if-name", escaped(associated)) +
           "<pppoe-client><user-name>isp</user-name><password>secret</password><dial-on-demand>0</dial-on-demand>"
           "<idle-timeout>20</idle-timeout><retry-delay>60</retry-delay><retry-enable>1</retry-enable><retry-num>6</retry-num>"
           "<retry-interval>10</retry-interval><unique>0</unique><static-ip-enable>0</static-ip-enable><auth-retry>3</auth-retry>"
           "<auth-timeout>20</auth-timeout></pppoe-client></secondary-pppoe-if></item></if-item-list></interface>";
}
// The external settings of the PPPoE port the secondary interface uses.
std::string pppoe_port() {
    // Borrows the client settings from the builder above, so that the port and the secondary
    // interface agree in them. The arguments can be empty because they end up outside the part
    // that is cut out.
    const std::string secondary = secondary_pppoe("", 0, "");
    // The 15 added is the length of the closing tag, so the cut includes it.
    const size_t from = secondary.find("<pppoe-client>"), to = secondary.find("</pppoe-client>") + 15;
    return "<external-if><external-type>3</external-type>" + secondary.substr(from, to - from) +
           "<ddns>0</ddns></external-if>";
}
// The name is written twice, as the service's own name and as its interface, and a rename has to
// change both.
std::string ddns_service(const std::string &name) {
    return "<ddns-service-list><ddns-service>" + el("name", escaped(name)) + "<type>1</type><hostname>gw.example.net</hostname>" +
           el("interface", escaped(name)) +
           "<domain>example.net</domain><update-interval>10</update-interval><account><name>user</name><password-enc>ddns-secret</password-enc></account>"
           "<service-info><dyndns><system>dyndns</system><options></options></dyndns></service-info>"
           "</ddns-service></ddns-service-list>";
}
// Each interface appears twice, once in the plain list and once as a member. For "External" and
// "Old" that makes two entries in each, and a rename that misses one place leaves the two
// disagreeing.
std::string sdwan_action(const std::string &name, const std::vector<std::string> &interfaces) {
    std::string list, members;
    for (const std::string &each : interfaces) {
        list += el("if-name", escaped(each));
        members += "<member>" + el("if-name", escaped(each)) + "</member>";
    }
    return "<sdwan-action>" + el("name", escaped(name)) + el("if-list", list) + el("members", members) +
           "<failback-grace-period>0</failback-grace-period></sdwan-action>";
}
// A reference to the old name anywhere.
const char *const kLeftAnywhere = "/profile//*[not(*) and .='Old']";
// The same search for any name: the braces are filled in by kit::xpath(), which takes care of the
// quoting. The test for no child elements limits it to leaves, whose whole text must equal the
// name.
const char *const kLeftAnywhereOf = "/profile//*[not(*) and .={}]";

// Goes in through the public list of abstract rules. The step test then looks for the interface in
// the plain one-to-one list, so the add has to have carried it over.
const std::string kOneToOneRule =
    "<abs-one-to-one-nat><abs-real-address><host-ip-addr>10.0.1.5</host-ip-addr></abs-real-address>"
    "<abs-nat-address><host-ip-addr>203.0.113.5</host-ip-addr></abs-nat-address><interface>Old</interface>"
    "</abs-one-to-one-nat>";

// What a configuration of the rename tests holds besides its interfaces.
struct config_parts {
    // Every part defaults to empty, so a case gives just the leading ones it needs. Passing an
    // empty string and a built-in alias, for instance, sets the aliases and nothing after them.
    config_parts(std::string interfaces_ = "", std::string aliases_ = "", std::string body_ = "",
                 std::string system_ = "", std::string probes_ = "", std::string port_ = "")
        : interfaces(std::move(interfaces_)), aliases(std::move(aliases_)), body(std::move(body_)),
          system(std::move(system_)), probes(std::move(probes_)), port(std::move(port_)) {}
    std::string interfaces;  // after "Old" and "External"
    std::string aliases;
    // Inserted as it is after the fixed lists, so it must consist of complete elements that belong
    // directly below the profile.
    std::string body;
    // Appended to the system parameters that every test of this kind shares.
    std::string system;
    // Bare probe elements; open_rename() wraps them in their list and the monitor element.
    std::string probes;
    std::string port;  // the renamed interface's item markup; empty: a trusted port
};

class InterfaceRename : public NetworkHookTest {
protected:
    // The renamed interface is stored under its new name before the cascade
    // runs, as the interface update stores it.
    void open_rename(const config_parts &parts, const std::string &interface_name = "New") {
        // Works on a copy, so the shared text stays the same for the next configuration.
        std::string system = net::kNetworkSystem;
        // The 11 is the length of the empty monitor element being replaced. The shared text must
        // contain exactly that spelling, because replace() throws when find() has returned npos.
        system.replace(system.find("<monitord/>"), 11,
                       parts.probes.empty() ? "<monitord/>" : "<monitord><probe-list>" + parts.probes + "</probe-list></monitord>");
        // The renamed interface comes first, then "External", then the case's own interfaces. By
        // default it already bears the new name while the referrers still use the old one; the
        // tests that go through the public update pass the old name instead.
        open("<interface-list>" +
                 (parts.port.empty() ? net::physical(escaped(interface_name), 1)
                                     : net::physical(escaped(interface_name), 1, 2, 1, "0.0.0.0", parts.port)) +
                 net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal) + parts.interfaces +
                 "</interface-list><alias-list>" + parts.aliases +
                 "</alias-list><abs-policy-list/><policy-list/><address-group-list/>" + parts.body,
             system + parts.system);
    }
    // Gives -1 when no xpath can be built from the value. An expected count of 0 then fails
    // instead of passing on a query that never ran.
    int quoted_count(const char *pattern, const std::string &value) {
        kit::built_xpath xpath = kit::xpath(pattern, value);
        return xpath ? count(*xpath) : -1;
    }
};

// ---- one referrer of each kind ------------------------------------------------------

struct step_case {
    // Names the case in the failure trace.
    const char *step;
    config_parts parts;
    // Run in order on the opened configuration, for referrers that have to be stored by the
    // library itself instead of being written into the opened text.
    std::vector<std::pair<const char *, std::string>> added;  // public adds after the start
    // Must match exactly one node after the cascade, so a referrer that was duplicated fails as
    // well as one that was lost.
    const char *renamed;                                      // selects the referrer with the new name
    // Must match nothing after the cascade. It is kept narrow, because the ARP case leaves a
    // second interface really named "Old" in the configuration.
    const char *left;                                         // selects a reference to the old name
};

TEST_F(InterfaceRename, EachStepPointsItsReferrerAtTheNewName) {
    // Each row isolates one kind of referrer. The second has nothing stored at all, yet an alias
    // of the new name is expected, so the cascade creates that alias instead of merely renaming an
    // old one.
    const std::vector<step_case> cases = {
        {"built-in alias goes", {"", builtin_alias("Old")}, {}, "/profile/alias-list/alias[name='New']",
         "/profile/alias-list/alias[name='Old']"},
        {"built-in alias of the new name", {}, {},
         "/profile/alias-list/alias[name='New' and property=2]/alias-member-list/alias-member[interface='New']",
         "/profile/alias-list/alias//*[.='Old']"},
        {"link-monitor probe", {"", "", "", "", probe("Old")}, {},
         "/profile/system-parameters/monitord/probe-list/probe[if-name='New']",
         "/profile/system-parameters/monitord//probe[if-name='Old']"},
        {"dynamic DNS service", {"", "", "", ddns_service("Old")}, {},
         "/profile/system-parameters/ddns-service-list/ddns-service[name='New' and interface='New']",
         "/profile/system-parameters/ddns-service-list/ddns-service[name='Old' or interface='Old']"},
        {"abstract DNAT sides", {"", "", "<dnat-list><dnat><from-alias>Old</from-alias><to-alias>Old</to-alias></dnat></dnat-list>"},
         {}, "/profile/dnat-list/dnat[from-alias='New' and to-alias='New']",
         "/profile/dnat-list/dnat[from-alias='Old' or to-alias='Old']"},
        {"abstract one-to-one NAT", {"", "", "<one-to-one-nat-list/>"}, {{"/profile/abs-one-to-one-nat-list", kOneToOneRule}},
         "/profile/one-to-one-nat-list/one-to-one-nat[interface='New']",
         "/profile/one-to-one-nat-list/one-to-one-nat[interface='Old']"},
        {"static NAT member", {"", "", "<nat-list>" + static_nat("sn", "Old") + "</nat-list>"}, {},
         "/profile/nat-list/nat[name='sn']/nat-item/member[interface='New']",
         "/profile/nat-list/nat/nat-item/member[interface='Old']"},
        {"IKE policy endpoint", {"", "", "<ike-action-list><ike-action><name>Phase1-Branch</name></ike-action></ike-action-list><ike-policy-list>" + ike_policy("Branch", "Old") + "</ike-policy-list>"}, {},
         "/profile/ike-policy-list/ike-policy[name='Branch']/local-cert[local-if='New']",
         "/profile/ike-policy-list/ike-policy/local-cert[local-if='Old']"},
        {"bridged wireless interface", {wireless("Wifi", "Old")}, {},
         "/profile/interface-list/interface[name='Wifi']/if-item-list/item/wireless-if[bridge-to-if-name='New']",
         "//wireless-if[bridge-to-if-name='Old']"},
        {"secondary PPPoE interface",
         {secondary_pppoe("Ppp", 30, "Old"), "", "", "", "", pppoe_port()}, {},
         "/profile/interface-list/interface[name='Ppp']/if-item-list/item/secondary-pppoe-if[associated-if-name='New']",
         "//secondary-pppoe-if[associated-if-name='Old']"},
        // An entry is written only for an interface that exists.
        {"static ARP entry", {net::physical("Old", 2)}, {{"/profile/system-parameters/static-arp-list",
                                   "<static-arp><ip>10.0.1.9</ip><mac>00:11:22:33:44:55</mac><if-name>Old</if-name></static-arp>"}},
         "/profile/system-parameters/static-arp-list/static-arp[if-name='New']",
         "/profile/system-parameters/static-arp-list/static-arp[if-name='Old']"},
        {"alias member", {"", member_alias("grp", "Old", "")}, {},
         "/profile/alias-list/alias[name='grp']/alias-member-list/alias-member[alias-name='New']",
         "/profile/alias-list/alias[name='grp']//*[.='Old']"},
    };
    for (const step_case &c : cases) {
        SCOPED_TRACE(c.step);
        open_rename(c.parts);
        for (const auto &[xpath, xml] : c.added) ASSERT_EQ(mgmtapi_add(0, xpath, xml.c_str(), -1), 0) << messages();
        // Leaves just the cascade's own messages to be printed with a failure.
        mgmtapi_free_errs(0);
        EXPECT_EQ(hooks::interface_rename_cascade(0, "Old", "New"), 0) << messages();
        EXPECT_EQ(count(c.renamed), 1) << messages() << saved();
        EXPECT_EQ(count(c.left), 0) << saved();
    }
}

// ---- edges ------------------------------------------------------------------------

TEST_F(InterfaceRename, AnInterfaceNothingNamesStillGetsItsAliasAndSucceeds) {
    open_rename({"", builtin_alias("Old")});
    EXPECT_EQ(hooks::interface_rename_cascade(0, "Old", "New"), 0) << messages();
    EXPECT_EQ(count("/profile/alias-list/alias[name='Old']"), 0);
    EXPECT_EQ(count("/profile/alias-list/alias[name='New' and property=2]"), 1);
    // The cascade has returned 0, so this message only records that there was no dynamic DNS list
    // to look through. A caller must judge by the result and not by the presence of messages.
    EXPECT_TRUE(has_error(0, "Failed to get ddns-service-list")) << messages();

    // Now the list exists but holds a service for another name. The result is still 0, with a
    // different message.
    open_rename({"", builtin_alias("Old"), "", ddns_service("Dyn")});
    EXPECT_EQ(hooks::interface_rename_cascade(0, "Old", "New"), 0) << messages();
    EXPECT_TRUE(has_error(0, "Don't find the ddns service in ddns-service-list")) << messages();
}

TEST_F(InterfaceRename, TheAbstractDnatListIsWrittenAgainWhenItExists) {
    open_rename({"", "", "<dnat-list><dnat><from-alias>Any</from-alias><to-alias>External</to-alias></dnat></dnat-list>"});
    EXPECT_EQ(hooks::interface_rename_cascade(0, "Old", "New"), 0) << messages();
    // Given back as read (it names neither interface), it changes nothing.
    EXPECT_EQ(change_log().find("dnat-list"), std::string::npos) << change_log();
    // The total together with the match below shows that writing the list back neither doubled the
    // rule nor altered its sides.
    EXPECT_EQ(count("/profile/dnat-list/dnat"), 1);
    EXPECT_EQ(count("/profile/dnat-list/dnat[from-alias='Any' and to-alias='External']"), 1);
}

TEST_F(InterfaceRename, EveryReferrerOfAKindIsRenamed) {
    // Puts at least two referrers of most kinds side by side, so a step that stops after its first
    // hit fails. The port gets PPPoE settings because two secondary interfaces run over it. The
    // entries "Oldest" and "old" would catch matching by prefix or without regard to case.
    open_rename({wireless("Wifi1", "Old") + wireless("Wifi2", "Old") + secondary_pppoe("Ppp1", 30, "Old") +
                     secondary_pppoe("Ppp2", 31, "Old"),
                 member_alias("both", "Old", "Old") + member_alias("twice", "Old", "") + member_alias("other", "Oldest", "old"),
                 "<nat-list>" + static_nat("sn1", "Old") + static_nat("sn2", "Old") + static_nat("sn3", "External") +
                     "</nat-list><ike-action-list><ike-action><name>Phase1-Branch</name></ike-action></ike-action-list><ike-policy-list>" + ike_policy("B1", "Old") + ike_policy("B2", "Old") +
                     "</ike-policy-list><sdwan-action-list>" + sdwan_action("s1", {"External", "Old"}) +
                     sdwan_action("s2", {"Old"}) + "</sdwan-action-list>",
                 "", probe("Old") + probe("External") + probe("Old"), pppoe_port()});
    // Taken before the cascade, to compare the two unrelated objects as whole texts afterwards.
    std::string other_alias = read("/profile/alias-list/alias[name='other']");
    std::string unrelated_nat = read("/profile/nat-list/nat[name='sn3']");
    EXPECT_EQ(hooks::interface_rename_cascade(0, "Old", "New"), 0) << messages();
    // Has to run before the search for the old name further down, which also looks into the SD-WAN
    // actions.
    EXPECT_EQ(hooks::sdwan_interface_rename(0, "Old", "New"), 0) << messages();
    EXPECT_EQ(count("//wireless-if[bridge-to-if-name='New']"), 2);
    EXPECT_EQ(count("//secondary-pppoe-if[associated-if-name='New']"), 2);
    // The two hits are the two members of one alias, the first found by its alias name and the
    // second by its interface.
    EXPECT_EQ(count("/profile/alias-list/alias[name='both']/alias-member-list/alias-member[alias-name='New' or interface='New']"), 2);
    EXPECT_EQ(count("/profile/nat-list/nat/nat-item/member[interface='New']"), 2);
    EXPECT_EQ(count("/profile/ike-policy-list/ike-policy/local-cert[local-if='New']"), 2);
    EXPECT_EQ(count("/profile/system-parameters/monitord/probe-list/probe[if-name='New']"), 2);
    // One hit from each action: "s1" lists the interface beside "External" and "s2" has it alone.
    // The members are counted separately below because each action holds the name in both places.
    EXPECT_EQ(count("/profile/sdwan-action-list/sdwan-action/if-list/if-name[.='New']"), 2);
    EXPECT_EQ(count("/profile/sdwan-action-list/sdwan-action/members/member[if-name='New']"), 2);
    EXPECT_EQ(count(std::string(kLeftAnywhere)), 0) << saved();
    // Names that only resemble the old one stay, and so do their objects.
    EXPECT_EQ(read("/profile/alias-list/alias[name='other']"), other_alias);
    EXPECT_EQ(read("/profile/nat-list/nat[name='sn3']"), unrelated_nat);
    EXPECT_EQ(count("/profile/sdwan-action-list/sdwan-action[name='s1']/if-list/if-name[.='External']"), 1);
}

TEST_F(InterfaceRename, AnOldNameWithQuotesIsMatchedExactly) {
    // Holds both kinds of quote, so no single XPath 1.0 string literal can express it. Queries
    // with this name therefore go through kit::xpath() instead of being pasted together.
    const std::string old_name = "O'Brien \"eth\"";
    // Renamed through the public update, so that the cascade's steps run
    // inside the caller's write as they do in use.
    open_rename({wireless("Wifi", old_name),
                 builtin_alias(old_name) + member_alias("grp", old_name, old_name) + member_alias("near", "O'Brien", ""),
                 "<nat-list>" + static_nat("sn", old_name) + "</nat-list>", "", probe(old_name)},
                old_name);
    kit::built_xpath interface = kit::xpath("/profile/interface-list/interface[name={}]", old_name);
    // Guards the dereference in the next statement, since the builder can come back empty.
    ASSERT_TRUE(interface);
    // The path selects the interface by its old name and the fragment carries the new one; the
    // difference between the two is what makes this update a rename.
    EXPECT_EQ(mgmtapi_update(0, interface->c_str(), net::physical("New", 1).c_str()), 0) << messages();
    EXPECT_EQ(quoted_count(kLeftAnywhereOf, old_name), 0) << saved();
    EXPECT_EQ(count("//wireless-if[bridge-to-if-name='New']"), 1);
    EXPECT_EQ(count("/profile/alias-list/alias[name='grp']/alias-member-list/alias-member[alias-name='New' or interface='New']"), 2);
    // This alias names just the part before the space. It must stay, which shows that the
    // comparison takes in the whole name.
    EXPECT_EQ(count("/profile/alias-list/alias[name='near']/alias-member-list/alias-member[alias-name=\"O'Brien\"]"), 1);
    EXPECT_EQ(count("/profile/nat-list/nat/nat-item/member[interface='New']"), 1);
    EXPECT_EQ(count("/profile/system-parameters/monitord/probe-list/probe[if-name='New']"), 1);
}

// Only an alias a member of which gives the old name, as its alias name or
// its interface, is read and written again; every other stays as stored.
TEST_F(InterfaceRename, OnlyAliasesWhoseMembersNameTheInterfaceAreWritten) {
    // Each row is one alias and whether renaming "Old" to "New" may touch it. The negative rows
    // put the old name where it is not a member's reference: as an address, one level too deep, in
    // a foreign namespace, or as the alias's own name.
    struct row {
        const char *label;
        std::string alias;  // named "a"
        bool renamed;
    };
    // Shared start of the aliases written by hand below; such a row has to close the alias element
    // itself.
    const std::string head = "<alias><name>a</name><property>0</property>";
    const row rows[] = {
        {"by alias name", member_alias("a", "Old", ""), true},
        {"by interface", member_alias("a", "", "Old"), true},
        {"by both", member_alias("a", "Old", "Old"), true},
        {"names that only resemble it", member_alias("a", "Old ", "old"), false},
        {"as an address", head + "<alias-member-list><alias-member><type>1</type><user>Any</user><address>Old</address>"
                                 "<interface>Any</interface></alias-member></alias-member-list></alias>", false},
        {"below a member's own elements", head + "<alias-member-list><alias-member><type>2</type><x><alias-name>Old"
                                                 "</alias-name></x></alias-member></alias-member-list></alias>", false},
        {"in a member list of a namespace", head + "<alias-member-list xmlns=\"urn:x\"><alias-member><type>2</type>"
                                                   "<alias-name>Old</alias-name></alias-member></alias-member-list>"
                                                   "</alias>", false},
        {"as the alias's own name", member_alias("Old", "External", ""), false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        // The alias "b" always refers to the old name and serves as a control. It must be renamed
        // in every row, so an untouched alias cannot simply mean that the call did nothing.
        open_rename({"", builtin_alias("New") + r.alias + member_alias("b", "Old", "")});
        // Finds out under which name the row's alias is stored. It is "a" in all rows but the
        // last, whose alias is itself called "Old".
        const std::string own = r.alias.find("<name>a</name>") != std::string::npos ? "a" : "Old";
        const std::string at = "/profile/alias-list/alias[name='" + own + "']";
        const std::string before = read(at.c_str());
        // Calls the alias step by itself, so no other part of the cascade can have caused a
        // change.
        EXPECT_EQ(hooks::alias_members_rename_interface(0, "Old", "New"), 0) << messages();
        EXPECT_EQ(count("/profile/alias-list/alias[name='b']/alias-member-list/alias-member[alias-name='New']"), 1);
        if (r.renamed) {
            EXPECT_EQ(count(at + "/alias-member-list/alias-member[alias-name='Old' or interface='Old']"), 0) << saved();
            // At least one and not exactly one, because the row that names the interface both ways
            // ends up with two renamed members.
            EXPECT_GE(count(at + "/alias-member-list/alias-member[alias-name='New' or interface='New']"), 1) << saved();
        } else {
            EXPECT_EQ(read(at.c_str()), before);
        }
    }
}

TEST_F(InterfaceRename, MissingNamesAreRefusedWithAReason) {
    // The alias does refer to the old name, so there would be something to write if a call with a
    // missing name went ahead.
    open_rename({"", member_alias("grp", "Old", "")});
    std::string before = saved();
    EXPECT_EQ(hooks::alias_members_rename_interface(0, "Old", nullptr), -1);
    EXPECT_TRUE(has_error(0, "The new name is NULL")) << messages();
    EXPECT_EQ(hooks::alias_members_rename_interface(0, nullptr, "New"), -1);
    EXPECT_TRUE(has_error(0, "The old name is NULL")) << messages();
    EXPECT_NE(hooks::sdwan_interface_rename(0, "Old", nullptr), 0);
    EXPECT_EQ(saved(), before);
}

TEST_F(InterfaceRename, SdwanActionsAreWrittenOnlyWhenOneNamesTheInterface) {
    open_rename({"", "", "<sdwan-action-list>" + sdwan_action("s1", {"External"}) + "</sdwan-action-list>"});
    // The change log is kept beside the text, because writing the same content again would leave
    // the text equal and might show only in the log.
    std::string before = saved(), log = change_log();
    EXPECT_EQ(hooks::sdwan_interface_rename(0, "Old", "New"), 0) << messages();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(change_log(), log);
}

// ---- a refused step in the caller's edit ---------------------------------------------

// The interface row's update as the interface update callback runs it: the
// interface is stored, then the cascade runs when the name changed.
int renaming_update(int session, const char *xpath, const char *xml) {
    // The old name comes from the path and the new one from the fragment. A null argument is
    // turned into an empty string first, and the call is refused when the path yields no name or
    // the fragment does not parse.
    std::optional<std::string> old_name = kit::step_name(xpath ? xpath : "");
    kit::owned_doc fragment = kit::parse(xml ? xml : "");
    if (!old_name || !fragment) return -1;
    std::string new_name;
    // Looks at direct children of the interface only, so name elements deeper in the fragment are
    // not mistaken for its own.
    for (xmlNodePtr child = xmlDocGetRootElement(fragment.get())->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST "name")) {
            // The copy belongs to this function and is freed after it has been assigned.
            xmlChar *text = xmlNodeGetContent(child);
            new_name = reinterpret_cast<const char *>(text);
            xmlFree(text);
        }
    // Stores the interface before the cascade, so that the new name exists when the referrers are
    // pointed at it. If this fails, no referrer has been touched.
    if (kit::update_direct(session, xpath, xml) != 0) return -1;
    // An update that keeps the name has no referrers to move.
    if (new_name == *old_name) return 0;
    // Any failure of the cascade becomes -1. The interface is already stored by then, so undoing
    // it is left to the public call this function runs in.
    return hooks::interface_rename_cascade(session, old_name->c_str(), new_name.c_str()) == 0 ? 0 : -1;
}

// Runs the public update with renaming_update() in place of the interface list's own callback, so
// a failing cascade step can be tested inside a real edit.
class InterfaceRenameInAnUpdate : public InterfaceRename {
protected:
    void SetUp() override {
        InterfaceRename::SetUp();
        // Copies the current rows up to the one without a key, which marks the end of the table.
        for (int i = 0; object_table_row(i) != nullptr && object_table_row(i)->xpath_key != nullptr; ++i)
            objects_.push_back(*object_table_row(i));
        // The copying loop stops before the end row, so it is added again here; without it the
        // copy would have no end mark.
        objects_.push_back({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
        for (int i = 0; hook_table_row(i) != nullptr && hook_table_row(i)->xpath_key != nullptr; ++i)
            hooks_.push_back(*hook_table_row(i));
        hooks_.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
        // Changes the interface list's row and leaves the others as copied. The null check is
        // needed because the end row is already in the vector, and a std::string must not be built
        // from a null pointer.
        for (abs_object_ops &row : objects_)
            if (row.xpath_key != nullptr && std::string(row.xpath_key) == "/profile/interface-list")
                row.update = renaming_update;
        // Hands over pointers into the two vectors, so nothing may be appended to them from here
        // on: growing would move the rows.
        dispatch_tables_override(objects_.data(), hooks_.data());
    }
    void TearDown() override {
        // Takes the override back while the vectors still exist, and before the base class is torn
        // down.
        dispatch_tables_override(nullptr, nullptr);
        InterfaceRename::TearDown();
    }

private:
    // Members and not locals of SetUp(), because the override uses their storage for the whole
    // test.
    std::vector<abs_object_ops> objects_;
    std::vector<section_hook_ops> hooks_;
};

TEST_F(InterfaceRenameInAnUpdate, ARefusedStepLeavesNoTrace) {
    // Opens the interface under its old name, since here the update itself does the renaming.
    open_rename({wireless("Wifi", "Old"), member_alias("grp", "Old", "Old"),
                 "<nat-list>" + static_nat("sn", "Old") + "</nat-list><ike-action-list><ike-action><name>Phase1-Branch</name></ike-action></ike-action-list><ike-policy-list>" + ike_policy("Branch", "Old") +
                     "</ike-policy-list>",
                 "", probe("Old")},
                "Old");
    // Added while "Old" is still the interface's name, because an ARP entry is accepted only for
    // an interface that exists.
    ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters/static-arp-list",
                          "<static-arp><ip>10.0.1.9</ip><mac>00:11:22:33:44:55</mac><if-name>Old</if-name></static-arp>", -1),
              0)
        << messages();
    // Commits the added entry, so it is no longer part of a pending edit when the refused updates
    // are compared.
    ASSERT_EQ(mgmtapi_commit(0), 0) << messages();
    const std::string renamed = net::physical("New", 1);
    // Each pair is a list that refuses writes and the message its step must give, so the cascade
    // is broken off at three different steps.
    const std::pair<const char *, const char *> refusals[] = {{"alias-list", "update alias failed"},
                                                              {"ike-policy-list", "update ike-policy entry failed."},
                                                              {"static-arp-list", "update static arp list failed."}};
    for (const auto &[refused, reason] : refusals) {
        SCOPED_TRACE(refused);
        refuse_writes_into(refused);
        // Without this, a message from an earlier round could satisfy the check for the reason.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/interface-list/interface[name='Old']", renamed.c_str()));
        EXPECT_TRUE(has_error(0, reason)) << messages();
        // Lifts the refusal before the next round, so that a single list refuses at a time and the
        // final update meets none.
        validator_table_override(nullptr);
    }
    // The very update that was refused three times now succeeds and leaves no leaf with the old
    // name, so the refused attempts did not spoil the configuration for a later one.
    ASSERT_EQ(mgmtapi_update(0, "/profile/interface-list/interface[name='Old']", renamed.c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name='New']"), 1);
    EXPECT_EQ(count("/profile//*[not(*) and .='Old']"), 0) << saved();
}

}  // namespace

// The interface list as an object: what an add stores, what a read answers,
// what a delete takes along, and that a refused call leaves no trace.
#include "interface_object_fixture.h"
#include "mgmtapi/hooks/network/interface_object.h"

namespace {

using net::static_arp;
using net::probe;
using net::ddns;

// Serves both as the parent path given to each add and as the xpath of the whole-list reads.
const char *const kList = "/profile/interface-list";

// Adds the fragment below the interface list in session 0 and hands back the library's result
// unchanged, which the tests compare with 0 for success.
int add(const std::string &fragment) { return mgmtapi_add(0, kList, fragment.c_str(), -1); }

TEST_F(InterfaceObjectTest, LoopbackAddStoresTheInterfaceAndTouchesNothingElse) {
    open_network(net::physical("Trusted", 1));
    // The snapshot has to lie between the opening and the add. Taken later, it would already hold
    // whatever the add changed outside the list, and the comparison at the end would prove
    // nothing.
    const std::string outside = outside_list();
    ASSERT_EQ(add(net::loopback("Loop")), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name='Loop']/if-item-list/item/loopback-if"), 1);
    EXPECT_EQ(outside_list(), outside);
}

// One row for each role: what is left of the optional addressing parts when the wireless interface
// is added with its enable flag at 0.
struct disabled_wireless_case {
    int role;
    bool keeps_dhcp_server;
    // False in every row, the external role's included. That role's fragment does carry external
    // settings, so the expected count of 0 there shows that they were dropped.
    bool keeps_external;
};

// Joins the fixture, which opens and queries the configuration, to the role rows, so that each
// role runs as a test of its own with a fresh fixture object.
class DisabledWireless : public InterfaceObjectTest, public ::testing::WithParamInterface<disabled_wireless_case> {};

TEST_P(DisabledWireless, AddStoresTheDisabledAddressingOfItsRole) {
    const disabled_wireless_case c = GetParam();
    open_network(net::physical("Trusted", 1));
    // Every role is offered the same DHCP server, so whether it is stored depends on the role
    // alone. External settings are appended just for the external role.
    std::string extra = net::kDhcpServer;
    if (c.role == hooks::ROLE_EXTERNAL) extra += net::dhcp_external("token");
    ASSERT_EQ(add(net::wireless("Air", c.role, 0, extra)), 0) << messages();
    EXPECT_EQ(stored_text(net::item_path("Air", "wireless-if/ip")), "0.0.0.0");
    EXPECT_EQ(stored_text(net::item_path("Air", "wireless-if/netmask")), "255.255.255.0");
    EXPECT_EQ(count(net::item_path("Air", "wireless-if/dhcp-server")), c.keeps_dhcp_server ? 1 : 0);
    EXPECT_EQ(count(net::item_path("Air", "wireless-if/external-if")), c.keeps_external ? 1 : 0);
}

// The external role is the odd one out: it keeps the DHCP server it was given, while the other
// three lose it. A new role needs a row here to be covered.
INSTANTIATE_TEST_SUITE_P(Roles, DisabledWireless,
                         ::testing::Values(disabled_wireless_case{hooks::ROLE_TRUSTED, false, false},
                                           disabled_wireless_case{hooks::ROLE_OPTIONAL, false, false},
                                           disabled_wireless_case{hooks::ROLE_CUSTOM, false, false},
                                           disabled_wireless_case{hooks::ROLE_EXTERNAL, true, false}));

// Counterpart of the disabled cases: with the flag at 1 the same trusted role keeps the DHCP
// server it loses when disabled. Neither expected address value equals a disabled one, so a wrong
// reset would show.
TEST_F(InterfaceObjectTest, EnabledWirelessKeepsItsAddressing) {
    open_network(net::physical("Trusted", 1));
    ASSERT_EQ(add(net::wireless("Air", hooks::ROLE_TRUSTED, 1, net::kDhcpServer)), 0) << messages();
    EXPECT_EQ(stored_text(net::item_path("Air", "wireless-if/ip")), "10.0.5.1");
    EXPECT_EQ(stored_text(net::item_path("Air", "wireless-if/netmask")), "255.255.255.128");
    EXPECT_EQ(count(net::item_path("Air", "wireless-if/dhcp-server")), 1);
}

// The stored value follows the role and overrules the fragment. A trusted interface that asks for
// 1 is stored with 0, an external one that asks for 0 is stored with 1, and leaving the element
// out gives the same results.
TEST_F(InterfaceObjectTest, LinkAggregationAlwaysStoresIntraInspectionByRole) {
    struct {
        int role;
        const char *given;  // the fragment's own element, if any
        const char *stored;
    } cases[] = {{hooks::ROLE_TRUSTED, "", "0"},
                 {hooks::ROLE_TRUSTED, "<intra-inspection>1</intra-inspection>", "0"},
                 {hooks::ROLE_OPTIONAL, "", "0"},
                 {hooks::ROLE_EXTERNAL, "", "1"},
                 {hooks::ROLE_EXTERNAL, "<intra-inspection>0</intra-inspection>", "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.role) + " " + c.given);
        // Each case opens its own configuration and closes session 0 at the end, so the "Bond" of
        // one role is not in the list when the next role adds an interface of the same name.
        open_network(net::physical("Trusted", 1));
        // Only the external role gets external settings; for the other two the extra markup is the
        // element under test or nothing.
        std::string extra = c.role == hooks::ROLE_EXTERNAL ? net::kStaticExternal : "";
        ASSERT_EQ(add(net::aggregated("Bond", c.role, "bond0", "<member><if-dev-name>eth8</if-dev-name></member>",
                                      std::string(c.given) + extra)),
                  0)
            << messages();
        EXPECT_EQ(stored_text(net::item_path("Bond", "la-if/intra-inspection")), c.stored);
        mgmtapi_close(0);
    }
}

// ---- Secrets ----------------------------------------------------------------------------

struct secret_case {
    // Shown in the failure trace only; no lookup uses it.
    const char *label;
    // A complete interface that must be named "Wan", because the test builds the stored path from
    // that name and secret_path.
    std::string fragment;
    std::string secret_path;  // below the interface's item
};

// One row for each place a secret can sit in these fragments: a physical port, a VLAN, a link
// aggregation, a wireless hotspot and a secondary PPPoE interface. Each uses a different secret,
// which lets secret_of() tell the rows apart by their text.
std::vector<secret_case> secret_cases() {
    return {
        {"pppoe password", net::physical("Wan", 4, 2, 1, "0.0.0.0", net::full_pppoe_external("user", "pppoe-pass")),
         "physical-if/external-if/pppoe-client/password"},
        {"dhcp auth token", net::vlan("Wan", 2, net::dhcp_external("dhcp-token")),
         "vlan-if/external-if/dhcp-client/auth-token"},
        {"aggregated pppoe password",
         net::aggregated("Wan", 2, "bond0", "<member><if-dev-name>eth8</if-dev-name></member>",
                         net::full_pppoe_external("user", "bond-pass")),
         "la-if/external-if/pppoe-client/password"},
        {"hotspot secret",
         net::wireless("Wan", hooks::ROLE_TRUSTED, 1,
                       net::external_hotspot(0, "hotspot-secret", "http://10.0.0.5/a", "http://10.0.0.5/f")),
         "wireless-if/external-hotspot/secret"},
        {"secondary pppoe password", net::secondary_pppoe("Wan", "Pppoe", "second-pass"),
         "secondary-pppoe-if/pppoe-client/password"},
    };
}

// Recovers the plain secret by searching the fragment for the known ones and returning the first
// hit. The VLAN row, for example, does not contain "pppoe-pass" but does contain "dhcp-token", so
// that is returned. A new row in secret_cases() needs its secret in this list too.
std::string secret_of(const secret_case &c) {
    for (const char *secret : {"pppoe-pass", "dhcp-token", "bond-pass", "hotspot-secret", "second-pass"})
        if (c.fragment.find(secret) != std::string::npos) return secret;
    // Reached only when the fragment holds none of the listed secrets, so the caller would then
    // compare against the wrong text.
    return "";
}

TEST_F(InterfaceObjectTest, SecretsAreStoredEncipheredAndReadDeciphered) {
    // Declared ahead of the loop, so that one scope spans the add and the reads of every case and
    // ends after the last of them.
    cipher_scope cipher;
    for (const secret_case &c : secret_cases()) {
        SCOPED_TRACE(c.label);
        const std::string secret = secret_of(c);
        // A secondary PPPoE interface runs over the stored PPPoE port.
        open_network(net::physical("Trusted", 1) +
                     net::physical("Pppoe", 6, 2, 1, "0.0.0.0", net::full_pppoe_external("user", enciphered("port-pass"))));
        // The port's password was put into the opened configuration already enciphered, because
        // opening takes the text as stored. The fragment added here carries its secret in plain
        // form, and enciphering it is the add's work.
        ASSERT_EQ(add(c.fragment), 0) << messages();
        const std::string path = net::item_path("Wan", c.secret_path);
        EXPECT_EQ(stored_text(path), enciphered(secret));
        // Whole list, one interface: deciphered; the stored text as it is.
        for (const char *xpath : {"/profile/interface-list", "/profile/interface-list/interface[name='Wan']"}) {
            std::string answer = read(xpath);
            // The angle brackets tie the match to the full text of an element. Without them a
            // longer value that merely contains the secret would pass as well.
            EXPECT_NE(answer.find(">" + secret + "<"), std::string::npos) << xpath << "\n" << answer;
            // Checked as well as the plain form, since an answer holding both would satisfy the
            // line above.
            EXPECT_EQ(answer.find(enciphered(secret)), std::string::npos) << xpath;
        }
        // Selecting the text node itself goes round the deciphering: the path that shows the plain
        // secret inside an interface answers the stored form here.
        EXPECT_EQ(read((path + "/text()").c_str()), enciphered(secret));
        // Closes the session before the next case opens a configuration with "Wan" not yet in it.
        mgmtapi_close(0);
    }
}

TEST_F(InterfaceObjectTest, EverySecretOfEveryItemIsEnciphered) {
    cipher_scope cipher;
    open_network(net::physical("Trusted", 1));
    // One wireless item with two secrets of different kinds, a DHCP token and a hotspot secret. An
    // add that stopped after enciphering the first would leave the other in plain form.
    std::string fragment = net::wireless(
        "Air", hooks::ROLE_EXTERNAL, 1,
        net::dhcp_external("air-token") +
            net::external_hotspot(0, "air-secret", "http://10.0.0.5/a", "http://10.0.0.5/f"));
    ASSERT_EQ(add(fragment), 0) << messages();
    EXPECT_EQ(stored_text(net::item_path("Air", "wireless-if/external-if/dhcp-client/auth-token")),
              enciphered("air-token"));
    EXPECT_EQ(stored_text(net::item_path("Air", "wireless-if/external-hotspot/secret")), enciphered("air-secret"));
    // Every item's secret, not only the first one found.
    std::string two = net::physical("Wan2", 5, 2, 1, "0.0.0.0", net::full_pppoe_external("user", "first-pass"));
    // The second item's link is that of a stored external PPPoE port.
    ASSERT_EQ(add(net::physical("Wan1", 4, 2, 1, "0.0.0.0", net::full_pppoe_external("user", "port-pass"))), 0)
        << messages();
    // The builder returns a whole interface, of which only the item is wanted. The name "x" lies
    // before the cut and is lost.
    std::string second = net::secondary_pppoe("x", "Wan1", "second-pass");
    second = second.substr(second.find("<item>"));
    // Cuts just behind the closing tag, whose seven characters are the 7 added to its position.
    second = second.substr(0, second.find("</item>") + 7);
    // Placing the item before the list's closing tag gives "Wan2" two items, the physical port and
    // the secondary PPPoE interface, each with a password of its own.
    two.insert(two.find("</if-item-list>"), second);
    ASSERT_EQ(add(two), 0) << messages();
    EXPECT_EQ(stored_text(net::item_path("Wan2", "physical-if/external-if/pppoe-client/password")),
              enciphered("first-pass"));
    EXPECT_EQ(stored_text(net::item_path("Wan2", "secondary-pppoe-if/pppoe-client/password")),
              enciphered("second-pass"));
    // Reads back the interface with two items, so both passwords have to be deciphered within a
    // single answer.
    std::string answer = read("/profile/interface-list/interface[name='Wan2']");
    for (const char *secret : {"first-pass", "second-pass"})
        EXPECT_NE(answer.find(std::string(">") + secret + "<"), std::string::npos) << secret;
    // Every interface of a whole-list read is deciphered, not only the first.
    ASSERT_EQ(add(net::vlan("Wan", 2, net::dhcp_external("wan-token"))), 0) << messages();
    // The five secrets looked for are spread over "Air", "Wan2" and "Wan", the last of which was
    // added just before this read.
    std::string list = read(kList);
    for (const char *secret : {"air-token", "air-secret", "first-pass", "second-pass", "wan-token"})
        EXPECT_NE(list.find(std::string(">") + secret + "<"), std::string::npos) << secret;
}

TEST_F(InterfaceObjectTest, ASecretTheCipherRefusesRefusesTheAddWithoutTrace) {
    cipher_scope cipher;
    open_network(net::physical("Trusted", 1));
    // The same shape of fragment is accepted elsewhere with other passwords, so the refusal comes
    // from the password and not from the markup.
    EXPECT_REFUSED_WITHOUT_TRACE(
        add(net::physical("Wan", 4, 2, 1, "0.0.0.0", net::full_pppoe_external("user", "refused-pass"))));
    // Looked up after the refused call, whose reason must still be in the session's error list.
    EXPECT_TRUE(has_error(0, "Failed to encrypt password"));
    EXPECT_EQ(messages().find("refused-pass"), std::string::npos) << "no secret in a message";
}

TEST_F(InterfaceObjectTest, AStoredFormThatCannotBeDecipheredIsNotAnswered) {
    cipher_scope cipher;
    open_network(net::physical("Trusted", 1) +
                 net::physical("Wan", 4, 2, 1, "0.0.0.0", net::full_pppoe_external("u", "+plain")));
    // The configuration was opened with a password that is not in enciphered form. One such value
    // withholds the whole answer: the list read gives nothing either, although "Trusted" holds no
    // secret.
    EXPECT_EQ(read("/profile/interface-list/interface[name='Wan']"), "<null>");
    EXPECT_EQ(read(kList), "<null>");
    // Naming "Trusted" leaves the faulty interface out of the selection, so this read still
    // answers.
    EXPECT_EQ(read("/profile/interface-list/interface[name='Trusted']").find("<interface>"), 0u);
}

// ---- Reads ---------------------------------------------------------------------------------

TEST_F(InterfaceObjectTest, ReadsAnswerByWhatTheXPathSelects) {
    // A text holding the list's markup does not change the answer's kind.
    const std::string markup = "&lt;interface-list&gt;&lt;/interface-list&gt;";
    // The second interface carries the list's tags as escaped text in its description. A reader
    // that judged the answer by searching for the tag name in the text would be misled by it.
    open_network(net::physical("Trusted", 1) + net::described(net::physical("Optional", 2, 3), markup));
    std::string list = read(kList);
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the prefix.
    EXPECT_EQ(list.rfind("<interface-list>", 0), 0u) << list;
    std::string one = read("/profile/interface-list/interface[name='Trusted']");
    EXPECT_EQ(one.rfind("<interface>", 0), 0u) << one;
    EXPECT_EQ(one.find("interface-list"), std::string::npos) << one;
    // Selects both interfaces one by one instead of their list, so the answer is two sibling
    // elements with no list element around them.
    std::string both = read("/profile/interface-list/interface");
    EXPECT_EQ(both.find("<interface-list>"), std::string::npos) << both;
    EXPECT_NE(both.find("&lt;interface-list&gt;"), std::string::npos) << both;
    EXPECT_EQ(both.find("<interface>"), 0u);
    // The first interface starts at position 0, so a search from position 1 can find only a
    // further one.
    EXPECT_NE(both.find("<interface>", 1), std::string::npos) << both;
    std::string description = read("/profile/interface-list/interface[2]/description");
    EXPECT_EQ(description.find("<description>"), 0u) << description;
    // Even a bare text answer stays escaped: it equals the markup as it was written into the
    // configuration, entities included.
    EXPECT_EQ(read("/profile/interface-list/interface[2]/description/text()"), markup);
    EXPECT_EQ(read("/profile/interface-list/interface[1]/name/text()"), "Trusted");
    EXPECT_EQ(read("/profile/interface-list/interface[name='none']"), "<null>");
}

TEST_F(InterfaceObjectTest, AnEmptyListIsAnsweredAsStored) {
    // Uses open() directly so that the list can be given in its empty form. The read must answer
    // that element, unlike a path that selects nothing, which gives "<null>" above.
    open("<interface-list/>" + net::kNetworkBody, net::kNetworkSystem);
    EXPECT_EQ(read(kList), "<interface-list/>");
}

// ---- Delete ------------------------------------------------------------------------------

TEST_F(InterfaceObjectTest, DeleteRemovesEverySelectedInterface) {
    open_network(net::physical("Trusted", 1) + net::physical("Optional", 3, 3) + net::loopback("Loop"));
    // Of the three interfaces opened, this removes one and leaves two; the next delete then
    // removes whatever is not "Trusted" and leaves one.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/interface-list/interface[name='Loop']"), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface"), 2);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/interface-list/interface[name!='Trusted']"), 0) << messages();
    EXPECT_EQ(get("/profile/interface-list/interface/name/text()"), "Trusted");
}




// Sets up the dependants for the delete tests. The opened configuration already holds the ARP
// entries, probes and dynamic DNS services, and the interfaces "Optional" and "Wan" are added
// afterwards through the public call.
class InterfaceDelete : public InterfaceObjectTest {
protected:
    // Trusted, an optional one and an external VLAN, each with its alias,
    // static ARP entry, probe and (the external one) dynamic DNS service.
    void SetUp() override {
        InterfaceObjectTest::SetUp();
        open_replaced(net::physical("Trusted", 1) + net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal),
                      "<ddns-service-list>" + ddns("Wan") + ddns("External") + "</ddns-service-list>",
                      {{"<static-arp-list/>", "<static-arp-list>" + static_arp("10.0.3.5", "Optional") +
                                                  static_arp("10.0.1.5", "Trusted") + "</static-arp-list>"},
                       {"<monitord/>", "<monitord><probe-list>" + probe("Wan") + probe("Optional") +
                                           probe("Trusted") + "</probe-list></monitord>"}});
        ASSERT_EQ(add(net::physical("Optional", 3, 3)), 0) << messages();
        ASSERT_EQ(add(net::vlan("Wan", 2, net::kStaticExternal)), 0) << messages();
        // Makes sure that both aliases exist before a test starts, so that a count of 0 after a
        // delete really means removal.
        ASSERT_EQ(count("/profile/alias-list/alias[name='Optional' or name='Wan']"), 2) << get("/profile/alias-list");
        // Drops messages left by the setup, so that the ones a test sees come from its own calls.
        mgmtapi_free_errs(0);
    }
    // Joins the text of the selected nodes with single spaces, in the order of the selection, so
    // one comparison covers content, order and number. The probes of the setup read "Wan Optional
    // Trusted"; an empty selection gives an empty string.
    std::string names(const std::string &xpath) {
        std::string all;
        kit::selection nodes(kit::document(), xpath);
        for (int i = 0; i < nodes.size(); ++i) {
            // libxml2 returns a newly allocated copy here, which has to be released with xmlFree()
            // once it has been appended.
            xmlChar *text = xmlNodeGetContent(nodes[i]);
            all += std::string(all.empty() ? "" : " ") + reinterpret_cast<const char *>(text);
            xmlFree(text);
        }
        return all;
    }
};

TEST_F(InterfaceDelete, TheInterfaceTakesItsAliasStaticArpProbeAndDynamicDnsAlong) {
    struct {
        const char *name;
        const char *arp_left, *probes_left, *ddns_left, *aliases_left;
    } cases[] = {{"Optional", "Trusted", "Wan Trusted", "Wan External", "Wan"},
                 {"Wan", "Trusted", "Trusted", "External", ""}};
    // Both deletes act on the same configuration, so the rows build on each other and their order
    // matters. The probes go from "Wan Optional Trusted" to "Wan Trusted" and then to "Trusted".
    // "Optional" has no dynamic DNS service, so its delete leaves that list as it was.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mgmtapi_delete(0, ("/profile/interface-list/interface[name='" + std::string(c.name) + "']").c_str()),
                  0)
            << messages();
        EXPECT_EQ(count("/profile/interface-list/interface[name='" + std::string(c.name) + "']"), 0);
        EXPECT_EQ(count("/profile/alias-list/alias[name='" + std::string(c.name) + "']"), 0);
        EXPECT_EQ(names("/profile/system-parameters/static-arp-list/static-arp/if-name"), c.arp_left);
        EXPECT_EQ(names("/profile/system-parameters/monitord/probe-list/probe/if-name"), c.probes_left);
        EXPECT_EQ(names("/profile/system-parameters/ddns-service-list/ddns-service/name"), c.ddns_left);
        EXPECT_EQ(names("/profile/alias-list/alias[name='Optional' or name='Wan']/name"), c.aliases_left);
    }
}

TEST_F(InterfaceDelete, ARefusedElementDeleteLeavesEveryDependantAsItWas) {
    // Installed after the setup's adds, which themselves write into this list and would be
    // refused.
    refuse_writes_into("interface-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/interface-list/interface[name='Wan']"));
    EXPECT_EQ(count("/profile/alias-list/alias[name='Wan']"), 1);
}

TEST_F(InterfaceObjectTest, ASecondWanBuildsTheLoadBalanceGroupAndItsDeleteDropsIt) {
    const std::string group = "/profile/load-balance-list/load-balance[name='LBIG']";
    const std::string wan = "/profile/system-parameters/multi-wan/";
    open_network(net::physical("Trusted", 1) +
                 net::physical("External", 0, 2, 1, "203.0.113.1",
                               "<default-gateway>203.0.113.254</default-gateway>" + net::kStaticExternal));
    ASSERT_EQ(add(net::vlan("Wan", 2, net::kStaticExternal)), 0) << messages();
    // "External" was in the opened configuration and is expected as the first gateway, while the
    // added "Wan" is looked up by name at whatever position it has.
    EXPECT_EQ(get((group + "/gateway-list/gateway[1]/if-name/text()").c_str()), "External");
    EXPECT_EQ(count(group + "/gateway-list/gateway[if-name='Wan']"), 1);
    EXPECT_NE(get((wan + "algorithm/text()").c_str()), "0") << "several WANs are balanced";
    // The only external interface left: no group, single-WAN settings.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/interface-list/interface[name='Wan']"), 0) << messages();
    EXPECT_EQ(count(group), 0);
    for (const char *setting : {"algorithm", "tcp-sticky-timer", "udp-sticky-timer", "others-sticky-timer"})
        EXPECT_EQ(get((wan + setting + "/text()").c_str()), "0") << setting;
}

TEST_F(InterfaceObjectTest, DeleteOfWhatIsNoInterfaceIsRefusedWithoutTrace) {
    open_network(net::physical("Trusted", 1) + net::physical("Optional", 3, 3));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/interface-list/interface[name='none']"));
    // This path does select a node, but one inside an interface. It must be refused just like a
    // path that selects nothing.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/interface-list/interface[1]/property"));
    EXPECT_TRUE(has_error(0, "Failed to convert xml string to c structure")) << messages();
}

TEST_F(InterfaceObjectTest, AFailingStepLeavesDocumentAndLogAsTheyWere) {
    open_network(net::physical("Trusted", 1) + net::physical("Optional", 3, 3));
    // An accepted add comes first, so there is an earlier edit that the two failing calls must
    // preserve. Refusing writes before it would make this add fail.
    ASSERT_EQ(add(net::loopback("Loop")), 0) << messages();
    refuse_writes_into("interface-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/interface-list/interface[name='Optional']"));
    EXPECT_REFUSED_WITHOUT_TRACE(add(net::loopback("Loop2")));
}

TEST_F(InterfaceObjectTest, AFragmentThatIsNoInterfaceIsRefused) {
    open_network(net::physical("Trusted", 1));
    // The target is a single interface and the fragment one of its fields, whereas a valid add
    // names the list and gives a whole interface.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/interface-list/interface[1]",
                                             "<description>x</description>", -1));
}

}  // namespace

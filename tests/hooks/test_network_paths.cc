// The network hooks together, through the C interface: the modem and the
// interface object, a rename and every section that follows it, the guest
// interface's built-in policies, the last external interface leaving, and
// the interface updates that re-enter the interface row.
#include <string>
#include <vector>

#include "interface_object_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// ---- referrers of an interface -------------------------------------------------------

std::string member_alias(const std::string &name, const std::string &interface) {
    return "<alias>" + el("name", name) +
           "<property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user><address>Any</address>" +
           el("interface", interface) + "</alias-member></alias-member-list></alias>";
}
std::string ike_policy(const std::string &name, const std::string &interface) {
    return "<ike-policy>" + el("name", name) +
           "<peer-addr>203.0.113.7</peer-addr><ike-action>Phase1-Branch</ike-action>"
           "<peer-auth><peer-auth-mask>1</peer-auth-mask><ip-addr>203.0.113.7</ip-addr></peer-auth>"
           "<local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>" +
           el("local-if", interface) +
           "</local-cert><keep-alive-interval>30</keep-alive-interval><keep-alive-max>3</keep-alive-max>"
           "<dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure><dpd-worry-metric>20</dpd-worry-metric>"
           "<vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}
std::string sdwan_action(const std::string &name, const std::vector<std::string> &interfaces) {
    std::string list, members;
    for (const std::string &each : interfaces) {
        list += el("if-name", each);
        members += "<member>" + el("if-name", each) + "</member>";
    }
    return "<sdwan-action>" + el("name", name) + el("if-list", list) + el("members", members) +
           "<failback-grace-period>0</failback-grace-period></sdwan-action>";
}
std::string bridged_wireless(const std::string &name, const std::string &bridged_to) {
    return "<interface>" + el("name", name) +
           "<property>0</property><if-item-list><item><item-type>7</item-type><wireless-if><enable>1</enable><if-dev-name>ath1</if-dev-name>" +
           el("bridge-to-if-name", bridged_to) + "</wireless-if></item></if-item-list></interface>";
}
std::string load_balance(const std::vector<std::string> &gateways) {
    std::string list;
    for (const std::string &each : gateways) list += "<gateway>" + el("if-name", each) + "<ip></ip></gateway>";
    return "<load-balance-list><load-balance><name>LBIG</name><property>0</property><algorithm>2</algorithm>" +
           el("gateway-list", list) + "</load-balance></load-balance-list>";
}
std::string external(const std::string &name, int number, const std::string &ip,
                     const std::string &addressing = net::kStaticExternal) {
    return net::physical(name, number, 2, 1, ip, "<default-gateway>" + ip.substr(0, ip.rfind('.')) + ".254</default-gateway>" +
                                                  addressing);
}

// The external PPPoE port secondary PPPoE interfaces run over.
std::string pppoe_port(const std::string &name, int number) {
    return net::physical(name, number, 2, 1, "0.0.0.0", net::full_pppoe_external("isp", "isp"));
}

const char *const kInterfaces = "/profile/interface-list/interface";
const char *const kGroup = "/profile/load-balance-list/load-balance[name='LBIG']";
const char *const kMultiWan = "/profile/system-parameters/multi-wan";
const char *const kArp = "/profile/system-parameters/static-arp-list";

class NetworkPaths : public InterfaceObjectTest {
protected:
    int update(const std::string &name, const std::string &fragment) {
        kit::built_xpath xpath = kit::xpath("/profile/interface-list/interface[name={}]", name);
        return xpath ? mgmtapi_update(0, xpath->c_str(), fragment.c_str()) : -2;
    }
    // The texts the XPath selects, in document order.
    std::vector<std::string> texts(const std::string &xpath) {
        std::vector<std::string> all;
        for (int i = 1; i <= count(xpath); ++i) all.push_back(get(("(" + xpath + ")[" + std::to_string(i) + "]/text()").c_str()));
        return all;
    }
    // The system sections with the link monitor holding these probes.
    void with_monitord(std::string &system, const std::string &probes) {
        system.replace(system.find("<monitord/>"), 11, "<monitord><probe-list>" + probes + "</probe-list></monitord>");
    }
};

// ---- the modem and its interface ------------------------------------------------------

std::string modem(int enabled) {
    // A cellular modem: it dials without an account.
    return "<modem><debug>0</debug>" + el("enabled", std::to_string(enabled)) +
           "<modem3g4g>1</modem3g4g><baud-rate>115200</baud-rate><retry-count>3</retry-count><speaker-volume>1</speaker-volume>"
           "<dial-timeout>120</dial-timeout><idle-timeout>0</idle-timeout><mtu>1500</mtu>"
           "<primary-dial>*99#</primary-dial>"
           "<manual-dns>0</manual-dns><primary-dns>0.0.0.0</primary-dns><secondary-dns>0.0.0.0</secondary-dns></modem>";
}

TEST_F(NetworkPaths, TheModemMovesAUsersInterfaceAsideAndKeepsItsOwnInterfaceInStep) {
    open_network(external("External", 0, "203.0.113.1"), "", modem(0));
    // The user's interface with its built-in alias (the interface's add
    // writes it), an alias naming it and a static ARP entry.
    ASSERT_EQ(mgmtapi_add(0, "/profile/interface-list", net::physical("Modem", 1, 1, 1, "10.0.1.1").c_str(), -1), 0)
        << messages();
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", member_alias("Lan", "Modem").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, kArp, net::static_arp("10.0.1.9", "Modem").c_str(), -1), 0) << messages();
    ASSERT_EQ(count("/profile/alias-list/alias[name='Modem' and description='Built-in alias']"), 1);

    const std::string modem_xpath = "/profile/system-parameters/modem";
    ASSERT_EQ(mgmtapi_update(0, modem_xpath.c_str(), modem(1).c_str()), 0) << messages();
    const std::string users = std::string(kInterfaces) + "[name='User0-Modem']/if-item-list/item/physical-if[if-num=1]";
    EXPECT_EQ(count(users), 1) << saved();
    EXPECT_EQ(count(std::string(kInterfaces) + "[name='Modem']/if-item-list/item[item-type=8 and modem='modem0']"), 1);
    // The built-in alias of each: the moved one's and the modem's own.
    EXPECT_EQ(count("/profile/alias-list/alias[name='User0-Modem']/alias-member-list/alias-member[interface='User0-Modem']"), 1);
    EXPECT_EQ(count("/profile/alias-list/alias[name='Modem' and description='Built-in alias']/alias-member-list/"
                    "alias-member[interface='Modem']"),
              1);
    // What named the user's interface follows it.
    EXPECT_EQ(count("/profile/alias-list/alias[name='Lan']/alias-member-list/alias-member[interface='User0-Modem']"), 1);
    EXPECT_EQ(texts(std::string(kArp) + "/static-arp/if-name"), std::vector<std::string>{"User0-Modem"});

    // The modem is a second WAN: multi-WAN balances over both.
    EXPECT_EQ(texts(std::string(kGroup) + "/gateway-list/gateway/if-name"),
              (std::vector<std::string>{"External", "Modem"}));
    EXPECT_EQ(count(std::string(kMultiWan) + "[algorithm=2 and tcp-sticky-timer=180]"), 1);

    // Enabled again: nothing more is added or moved.
    std::string before = saved();
    ASSERT_EQ(mgmtapi_update(0, modem_xpath.c_str(), modem(1).c_str()), 0) << messages();
    EXPECT_EQ(count(std::string(kInterfaces) + "[if-item-list/item/modem='modem0']"), 1);
    EXPECT_EQ(count(std::string(kInterfaces) + "[starts-with(name, 'User1')]"), 0);
    EXPECT_EQ(saved(), before);

    // Disabled: the modem's interface and its alias go, the moved one stays.
    ASSERT_EQ(mgmtapi_update(0, modem_xpath.c_str(), modem(0).c_str()), 0) << messages();
    EXPECT_EQ(count(std::string(kInterfaces) + "[name='Modem']"), 0);
    EXPECT_EQ(count("/profile/alias-list/alias[name='Modem']"), 0);
    EXPECT_EQ(count(users), 1);
    EXPECT_EQ(count("/profile/alias-list/alias[name='User0-Modem']"), 1);
    // The one WAN left: no group, single-WAN settings.
    EXPECT_EQ(count("/profile/load-balance-list/load-balance"), 0);
    EXPECT_EQ(count(std::string(kMultiWan) + "[algorithm=0 and tcp-sticky-timer=0]"), 1);
}

// ---- a rename and what follows it ---------------------------------------------------

TEST_F(NetworkPaths, ARenameThroughTheUpdateCarriesEveryReferrerAlong) {
    cipher_scope cipher;
    std::string system = net::kNetworkSystem;
    with_monitord(system, net::probe("Old") + net::probe("External"));
    open("<interface-list>" + external("Old", 1, "198.51.100.1", net::full_pppoe_external("isp", "isp")) +
             external("External", 0, "203.0.113.1") +
             bridged_wireless("Wifi", "Old") + net::secondary_pppoe("Ppp", "Old", enciphered("isp-secret")) +
             "</interface-list>" + net::kNetworkBody + load_balance({"Old", "External"}) +
             "<dnat-list><dnat><from-alias>Any</from-alias><to-alias>Old</to-alias></dnat></dnat-list>"
             "<one-to-one-nat-list/><ike-action-list><ike-action><name>Phase1-Branch</name></ike-action></ike-action-list><ike-policy-list>" +
             ike_policy("Branch", "Old") + "</ike-policy-list><sdwan-action-list>" +
             sdwan_action("s1", {"External", "Old"}) + sdwan_action("s2", {"Old"}) + "</sdwan-action-list>",
         system + "<ddns-service-list>" + net::ddns("Old") + "</ddns-service-list>");
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-one-to-one-nat-list",
                          "<abs-one-to-one-nat><abs-real-address><host-ip-addr>10.0.1.5</host-ip-addr></abs-real-address>"
                          "<abs-nat-address><host-ip-addr>203.0.113.5</host-ip-addr></abs-nat-address>"
                          "<interface>Old</interface></abs-one-to-one-nat>",
                          -1),
              0)
        << messages();
    ASSERT_EQ(mgmtapi_add(0, kArp, net::static_arp("198.51.100.9", "Old").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_commit(0), 0) << messages();
    ASSERT_EQ(count(std::string(kMultiWan) + "[algorithm=0]"), 1);

    ASSERT_EQ(update("Old", external("New", 1, "198.51.100.1", net::full_pppoe_external("isp", "isp"))), 0)
        << messages();
    EXPECT_EQ(count("/profile//*[not(*) and .='Old']"), 0) << saved();
    // The actions naming it; multi-WAN's own action stays as it is.
    EXPECT_EQ(texts("/profile/sdwan-action-list/sdwan-action[name='s1' or name='s2']/if-list/if-name"),
              (std::vector<std::string>{"External", "New", "New"}));
    EXPECT_EQ(count("/profile/sdwan-action-list/sdwan-action[name='s1' or name='s2']/members/member[if-name='New']"), 2);
    // The group is built afresh: its gateways are the active external
    // interfaces with their gateways, the new name among them.
    EXPECT_EQ(count(std::string(kGroup)), 1);
    EXPECT_EQ(count(std::string(kGroup) + "/gateway-list/gateway[if-name='New' and ip='198.51.100.254']"), 1) << saved();
    EXPECT_EQ(count(std::string(kGroup) + "/gateway-list/gateway[if-name='External' and ip='203.0.113.254']"), 1);
    const std::vector<std::pair<const char *, int>> followed = {
        {"/profile/system-parameters/monitord/probe-list/probe[if-name='New']", 1},
        {"/profile/system-parameters/ddns-service-list/ddns-service[name='New' and interface='New']", 1},
        {"/profile/system-parameters/static-arp-list/static-arp[if-name='New']", 1},
        {"/profile/ike-policy-list/ike-policy[name='Branch']/local-cert[local-if='New']", 1},
        {"/profile/dnat-list/dnat[from-alias='Any' and to-alias='New']", 1},
        {"/profile/one-to-one-nat-list/one-to-one-nat[interface='New']", 1},
        {"/profile/interface-list/interface[name='Wifi']/if-item-list/item/wireless-if[bridge-to-if-name='New']", 1},
        {"/profile/interface-list/interface[name='Ppp']/if-item-list/item/secondary-pppoe-if[associated-if-name='New']", 1},
        {"/profile/alias-list/alias[name='New']/alias-member-list/alias-member[interface='New']", 1},
    };
    for (const auto &[xpath, expected] : followed) EXPECT_EQ(count(xpath), expected) << xpath;
    // The secondary link's password went out deciphered and came back
    // enciphered once.
    EXPECT_EQ(get(net::item_path("Ppp", "secondary-pppoe-if/pppoe-client/password/text()").c_str()),
              enciphered("isp-secret"));
    EXPECT_EQ(value_in(read("/profile/interface-list/interface[name='Ppp']"),
                       "/interface/if-item-list/item/secondary-pppoe-if/pppoe-client/password"),
              "isp-secret");
    EXPECT_EQ(messages().find("isp-secret"), std::string::npos);
}

// A rename refused anywhere down the chain, in the cascade or after it,
// leaves document and log as they were.
TEST_F(NetworkPaths, ARenameRefusedAnywhereLeavesNoTrace) {
    // The only WAN: the load-balance group stays out of the way.
    open("<interface-list>" + external("Old", 0, "198.51.100.1") + net::physical("Trusted", 1) +
             bridged_wireless("Wifi", "Old") +
             "</interface-list>" + net::kNetworkBody + "<ike-action-list><ike-action><name>Phase1-Branch</name></ike-action></ike-action-list><ike-policy-list>" +
             ike_policy("Branch", "Old") + "</ike-policy-list><sdwan-action-list>" + sdwan_action("s1", {"Old"}) +
             "</sdwan-action-list>",
         net::kNetworkSystem);
    const std::pair<const char *, const char *> refusals[] = {
        {"alias-list", "update alias failed"},
        {"ike-policy-list", "update ike-policy entry failed."},
        {"multi-wan", "update multi-wan failed"},
        {"sdwan-action-list", "update sdwan action list failed."},
    };
    for (const auto &[refused, reason] : refusals) {
        SCOPED_TRACE(refused);
        refuse_writes_into(refused);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(update("Old", external("New", 0, "198.51.100.1")));
        EXPECT_TRUE(has_error(0, reason)) << messages();
        validator_table_override(nullptr);
    }
    ASSERT_EQ(update("Old", external("New", 0, "198.51.100.1")), 0) << messages();
    EXPECT_EQ(count("/profile//*[not(*) and .='Old']"), 0) << saved();
}

// Every interface is written once by the update that renames the one they
// are bound to: the re-written ones pass the interface row again, keep
// their names and start no cascade of their own.
TEST_F(NetworkPaths, ACascadeThatRewritesOtherInterfacesEndsAndRunsOncePerInterface) {
    open_network(pppoe_port("Old", 1) + external("External", 0, "203.0.113.1") +
                 bridged_wireless("Wifi", "Old") + net::secondary_pppoe("Ppp1", "Old", "isp") +
                 net::secondary_pppoe("Ppp2", "Old", "isp"));
    ASSERT_EQ(update("Old", pppoe_port("New", 1)), 0) << messages();
    const std::string log = change_log();
    auto logged = [&log](const std::string &xpath) {
        int n = 0;
        const std::string entry = "<xpath>" + xpath + "</xpath>";
        for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) ++n;
        return n;
    };
    for (const char *name : {"Old", "Wifi", "Ppp1", "Ppp2"})
        EXPECT_EQ(logged(std::string("/profile/interface-list/interface[name='") + name + "']"), 1) << name << log;
    // The built-in alias of the new name is written once, not per re-entry.
    EXPECT_EQ(logged("/profile/alias-list/alias"), 1) << log;
    EXPECT_EQ(count("//wireless-if[bridge-to-if-name='New']"), 1);
    EXPECT_EQ(count("//secondary-pppoe-if[associated-if-name='New']"), 2);
    EXPECT_EQ(count("/profile//*[not(*) and .='Old']"), 0) << saved();
}

// Names with quotes of either kind pass every XPath of the chain: the
// update's own, the cascade's reads and the re-written interfaces' updates.
TEST_F(NetworkPaths, QuotedNamesRenameThroughTheWholeChain) {
    const std::string old_name = "O'Brien", new_name = "New \"eth\"", wifi = "Wi'fi \"2\"";
    open_network(pppoe_port(escaped(old_name), 1) + external("External", 0, "203.0.113.1") +
                 bridged_wireless(escaped(wifi), escaped(old_name)) +
                 net::secondary_pppoe("Ppp", escaped(old_name), "isp"));
    ASSERT_EQ(mgmtapi_add(0, kArp, net::static_arp("10.0.1.9", old_name).c_str(), -1), 0) << messages();
    ASSERT_EQ(update(old_name, pppoe_port(escaped(new_name), 1)), 0) << messages();
    auto selected = [this](const char *pattern, const std::string &value) {
        kit::built_xpath xpath = kit::xpath(pattern, value);
        return xpath ? count(*xpath) : -1;
    };
    EXPECT_EQ(selected("/profile//*[not(*) and .={}]", old_name), 0) << saved();
    EXPECT_EQ(selected("//wireless-if[bridge-to-if-name={}]", new_name), 1);
    EXPECT_EQ(selected("//secondary-pppoe-if[associated-if-name={}]", new_name), 1);
    EXPECT_EQ(selected("/profile/system-parameters/static-arp-list/static-arp[if-name={}]", new_name), 1);
    EXPECT_EQ(selected("/profile/alias-list/alias[name={}]", new_name), 1);
    EXPECT_EQ(selected("/profile/interface-list/interface[name={}]", wifi), 1);
}

// A wireless interface renamed takes its alias and static ARP entries
// along as a port does.
TEST_F(NetworkPaths, ARenamedWirelessInterfaceTakesItsReferrersAlong) {
    open_network(net::physical("Trusted", 1) + external("External", 0, "203.0.113.1") + net::wireless("Air", 1, 1));
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", member_alias("Lan", "Air").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_add(0, kArp, net::static_arp("10.0.5.9", "Air").c_str(), -1), 0) << messages();
    ASSERT_EQ(update("Air", net::wireless("Air2", 1, 1)), 0) << messages();
    EXPECT_EQ(count("/profile//*[not(*) and .='Air']"), 0) << saved();
    EXPECT_EQ(count("/profile/alias-list/alias[name='Lan']/alias-member-list/alias-member[interface='Air2']"), 1);
    EXPECT_EQ(count("/profile/alias-list/alias[name='Air2' and description='Built-in alias']"), 1);
    EXPECT_EQ(texts(std::string(kArp) + "/static-arp/if-name"), std::vector<std::string>{"Air2"});
}

// ---- the wireless guest interface ------------------------------------------------------

const char *const kHotspotPolicy = "/profile/abs-policy-list/abs-policy[name='Allow Hotspot-Users']";
const char *const kWebPolicy = "/profile/abs-policy-list/abs-policy[name='Allow External Web Server']";
const char *const kWebService = "/profile/service-list/service[name='Allow External Web Server']";
const char *const kWebAlias = "/profile/abs-alias-list/abs-alias[name='Allow External Web Server']";
const std::string kGuestBody =
    "<abs-alias-list/><service-list><service><name>Any</name><property>2</property><service-item><member>"
    "<type>1</type><protocol>0</protocol><server-port>0</server-port></member></service-item>"
    "<idle-timeout>0</idle-timeout></service></service-list>";

std::string guest(int hotspot_on, int external_on) {
    return net::wireless("QV-Wireless-Guest", 3, 1,
                         net::hotspot(hotspot_on) +
                             net::external_hotspot(external_on, "", "https://203.0.113.80:8443/login",
                                                   "http://203.0.113.80/failed"));
}

TEST_F(NetworkPaths, TheGuestInterfaceKeepsItsBuiltInPoliciesInStep) {
    open_network_aliased(net::physical("Trusted", 1) + external("External", 0, "203.0.113.1") + guest(0, 0),
                         {"Trusted", "External", "QV-Wireless-Guest", "Any-External", "Kelbryn"}, kGuestBody);
    struct step {
        int hotspot, external_hotspot;
        int users_policy, web_objects;
    } steps[] = {{1, 0, 1, 0}, {1, 1, 1, 1}, {1, 0, 1, 0}, {0, 1, 1, 1}, {0, 0, 0, 0}};
    for (const step &s : steps) {
        SCOPED_TRACE(std::to_string(s.hotspot) + " " + std::to_string(s.external_hotspot));
        ASSERT_EQ(update("QV-Wireless-Guest", guest(s.hotspot, s.external_hotspot)), 0) << messages();
        EXPECT_EQ(count(kHotspotPolicy), s.users_policy);
        for (const char *object : {kWebPolicy, kWebService}) EXPECT_EQ(count(object), s.web_objects) << object;
        // The abstract alias is answered by its row.
        EXPECT_EQ(read(kWebAlias).find("<abs-alias>") != std::string::npos, s.web_objects == 1) << read(kWebAlias);
        if (s.web_objects) {
            EXPECT_EQ(texts(std::string(kWebService) + "/service-item/member/server-port"),
                      (std::vector<std::string>{"8443", "80"}));
        }
    }
    // No concrete objects of the abstract ones stay behind either.
    EXPECT_EQ(count("/profile/policy-list/policy[contains(name, 'Hotspot') or contains(name, 'External Web')]"), 0)
        << saved();
}

TEST_F(NetworkPaths, ARefusedWriteOfTheGuestPoliciesLeavesNoTrace) {
    open_network_aliased(net::physical("Trusted", 1) + external("External", 0, "203.0.113.1") + guest(0, 0),
                         {"Trusted", "External", "QV-Wireless-Guest", "Any-External", "Kelbryn"}, kGuestBody);
    for (const char *refused : {"abs-alias-list", "abs-policy-list", "service-list"}) {
        SCOPED_TRACE(refused);
        refuse_writes_into(refused);
        EXPECT_REFUSED_WITHOUT_TRACE(update("QV-Wireless-Guest", guest(1, 1)));
        validator_table_override(nullptr);
    }
    ASSERT_EQ(update("QV-Wireless-Guest", guest(1, 1)), 0) << messages();
    EXPECT_EQ(count(kWebService), 1);
    EXPECT_NE(read(kWebAlias).find("<abs-alias>"), std::string::npos);
}

// Disabling the guest interface turns its hotspot off, and the users'
// policy goes with it.
TEST_F(NetworkPaths, DisablingTheGuestInterfaceTurnsItsHotspotOff) {
    open_network_aliased(net::physical("Trusted", 1) + external("External", 0, "203.0.113.1") + guest(0, 0),
                         {"Trusted", "External", "QV-Wireless-Guest", "Any-External", "Kelbryn"}, kGuestBody);
    ASSERT_EQ(update("QV-Wireless-Guest", guest(1, 0)), 0) << messages();
    ASSERT_EQ(count(kHotspotPolicy), 1);
    ASSERT_EQ(update("QV-Wireless-Guest", net::wireless("QV-Wireless-Guest", 3, 0, net::hotspot(1))), 0) << messages();
    EXPECT_EQ(get(net::item_path("QV-Wireless-Guest", "wireless-if/hotspot/enabled/text()").c_str()), "0");
    EXPECT_EQ(count(kHotspotPolicy), 0);
}

// ---- the last external interface ----------------------------------------------------

TEST_F(NetworkPaths, ARenamedSecondWanRebuildsTheGroupAndItsDeleteReturnsToSingleWan) {
    open_network(net::physical("Trusted", 1) + external("External", 0, "203.0.113.1") + external("Wan", 3, "198.51.100.1"),
                 load_balance({"External", "Wan"}));
    ASSERT_EQ(update("Wan", external("Wan2", 3, "198.51.100.1")), 0) << messages();
    EXPECT_EQ(texts(std::string(kGroup) + "/gateway-list/gateway/if-name"), (std::vector<std::string>{"External", "Wan2"}));
    ASSERT_EQ(mgmtapi_delete(0, "/profile/interface-list/interface[name='Wan2']"), 0) << messages();
    EXPECT_EQ(count("/profile/load-balance-list/load-balance"), 0);
    EXPECT_EQ(count(std::string(kMultiWan) +
                    "[algorithm=0 and tcp-sticky-timer=0 and udp-sticky-timer=0 and others-sticky-timer=0]"),
              1)
        << get(kMultiWan);
    EXPECT_EQ(count("/profile/alias-list/alias[name='Wan2' or name='Wan']"), 0);
    EXPECT_EQ(count("/profile/sdwan-action-list//*[.='Wan2']"), 0);
}

// ---- disabled and renamed at once ---------------------------------------------------

// A port or wireless interface disabled and renamed by one update ends as a
// disable alone leaves it: no built-in alias under either name, no static
// ARP entry.
TEST_F(NetworkPaths, AnInterfaceDisabledAndRenamedAtOnceKeepsNoAlias) {
    const struct {
        const char *kind;
        std::string before, after;
    } cases[] = {
        {"port", net::physical("Old", 4, 1, 1, "10.0.4.1"), net::physical("New", 4, 1, 0, "10.0.4.1")},
        {"wireless", net::wireless("Old", 1, 1), net::wireless("New", 1, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        open_network(net::physical("Trusted", 1) + external("External", 0, "203.0.113.1"));
        ASSERT_EQ(mgmtapi_add(0, "/profile/interface-list", c.before.c_str(), -1), 0) << messages();
        ASSERT_EQ(mgmtapi_add(0, kArp, net::static_arp("10.0.4.9", "Old").c_str(), -1), 0) << messages();
        ASSERT_EQ(count("/profile/alias-list/alias[name='Old']"), 1);
        ASSERT_EQ(update("Old", c.after), 0) << messages();
        EXPECT_EQ(count("/profile/alias-list/alias[name='Old' or name='New']"), 0) << get("/profile/alias-list");
        EXPECT_EQ(count(std::string(kArp) + "/static-arp"), 0);
        EXPECT_EQ(count(std::string(kInterfaces) + "[name='New']"), 1);
        mgmtapi_close(0);
    }
}

// ---- enabling a port ------------------------------------------------------------------

TEST_F(NetworkPaths, AnEnabledPortWithoutAnAddressFromThePlatformKeepsTheOneGiven) {
    open_network(net::physical("Trusted", 1) + external("External", 0, "203.0.113.1") + net::physical("Spare", 5, 3, 0));
    ASSERT_EQ(update("Spare", net::physical("Spare", 5, 3, 1, "0.0.0.0")), 0) << messages();
    EXPECT_EQ(get(net::item_path("Spare", "physical-if/ip/text()").c_str()), "0.0.0.0");
    EXPECT_EQ(count(net::item_path("Spare", "physical-if/dhcp-server[server-type=0]")), 1);
}

}  // namespace

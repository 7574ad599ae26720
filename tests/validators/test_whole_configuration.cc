// A whole configuration given at "/profile": the front end validates its
// sections by their own schemas, then the document-wide rules run over the
// candidate, the first refusal winning.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "../hooks/network_fixture.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_item_checks.h"
#include "mgmtapi/validators/system/gateway_interface.h"
#include "mgmtapi/validators/system/version_checks.h"

namespace {

// A release that skips the interface device-name rule and needs the global
// application action.
const std::string kRelease = "<for-version>11.6.0</for-version>";

// A VLAN as releases before 11.7.0 stored one: without its device name.
std::string without_device(std::string vlan) {
    const std::string device = "<if-dev-name>vlan10</if-dev-name>";
    return vlan.erase(vlan.find(device), device.size());
}
const std::string kGlobalAction =
    "<app-action-list><app-action><name>Global</name><property>0</property><fallthrough>Allow</fallthrough>"
    "</app-action></app-action-list>";
// Every configuration holds its interfaces.
const std::string kInterfaces = "<interface-list>" + net::physical("External", 0, 2) + "</interface-list>";

// An external interface running IPv4 and IPv6 together.
std::string dual_stack(const std::string &name, int number) {
    std::string text = net::physical(name, number, 2);
    const std::string enabled = "<enabled>1</enabled>";
    return text.replace(text.find(enabled), enabled.size(), enabled + "<ip-node-type>IP4_6</ip-node-type>");
}

std::string group(const std::string &name, const std::string &member) {
    return "<address-group>" + el("name", name) + "<addr-group-member>" + member + "</addr-group-member></address-group>";
}
std::string network(const std::string &ip, int mask) {
    return "<member><type>2</type>" + el("ip-network-addr", ip) + el("ip-mask", std::to_string(mask)) + "</member>";
}
// A group fed from a server whose URL is longer than a tunnel's form may be.
std::string long_feed_group(const std::string &name) {
    std::string url = "https://feed.example.com/list?";
    url += std::string(302 - url.size(), 'q');
    return group(name, "<member><type>11</type><custom-dynamic-addrs>" + el("server-url", url) +
                           "<update-interval>60</update-interval><auth-type>1</auth-type></custom-dynamic-addrs></member>");
}
std::string tunnel(const std::string &name, const std::string &pairs, const std::string &proposals = "") {
    return "<ipsec-action>" + el("name", name) + "<ipsec-proposal>" + proposals + "</ipsec-proposal>" +
           "<local-remote-pair-list>" + pairs + "</local-remote-pair-list></ipsec-action>";
}
std::string pair(const std::string &local, const std::string &remote) {
    return "<local-remote-pair>" + el("local-addr", local) + el("remote-addr", remote) + "</local-remote-pair>";
}
std::string gateway(const std::string &name, const std::string &interface, bool virtual_if = false) {
    return "<ike-policy>" + el("name", name) + "<local-cert>" + el("local-if", interface) + "</local-cert>" +
           (virtual_if ? "<virtual-if>1</virtual-if>" : "") + "</ike-policy>";
}

struct refusal_case {
    const char *what;
    std::string body;       // inside <profile> besides the release and the global action
    int catalogue;          // 0: accepted
    std::string text;       // the class-8 (or class-1) text recorded, "" for none
};

}  // namespace

class WholeConfigurationTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_network(net::physical("Trusted", 1) + net::physical("External", 0, 2));
    }

    // The row of a whole configuration, as the validation runs it after the
    // schema stage.
    int whole(const std::string &body, bool with_defaults = true) {
        session_set_operation(0, MGMT_OP_ADD);
        mgmtapi_free_errs(0);
        const bool own_interfaces = body.find("<interface-list>") != std::string::npos;
        const std::string text = "<profile>" + (with_defaults ? kRelease + kGlobalAction : std::string()) +
                                 (own_interfaces ? "" : kInterfaces) + body + "</profile>";
        return validate_features(0, "/profile", text.c_str());
    }
};

TEST_F(WholeConfigurationTest, DocumentWideRulesRefuseWithTheirReasons) {
    const std::string groups = "<address-group-list>" + group("lan", network("10.0.1.0", 24)) +
                               group("lan-copy", network("10.0.1.0", 24)) + group("remote", network("10.9.0.0", 16)) +
                               group("any", network("0.0.0.0", 0)) + "</address-group-list>";
    const std::string interfaces =
        "<interface-list>" + net::physical("Trusted", 1) + net::physical("External", 0, 2) + "</interface-list>";
    const std::vector<refusal_case> cases = {
        {"a policy names an alias the configuration lacks",
         "<alias-list><alias><name>known</name></alias></alias-list><policy-list><policy><name>p</name>"
         "<from-alias-list><alias>known</alias></from-alias-list><to-alias-list><alias>ghost</alias></to-alias-list>"
         "</policy></policy-list>",
         100, "Alias 'ghost' doesn't exist."},
        {"every alias a policy names exists",
         "<alias-list><alias><name>known</name></alias></alias-list><policy-list><policy><name>p</name>"
         "<from-alias-list><alias>known</alias></from-alias-list></policy></policy-list>",
         0, ""},
        {"two tunnels with the same pair forms",
         groups + "<ipsec-action-list>" + tunnel("t1", pair("lan", "remote")) + tunnel("t2", pair("lan-copy", "remote")) +
             "</ipsec-action-list>",
         302, "There are duplicated local-remote-address-pair:10.0.1.0/24-10.9.0.0/16 in bovpn-tunnel :t2"},
        {"the any-to-any pair may repeat",
         groups + "<ipsec-action-list>" + tunnel("t1", pair("any", "any")) + tunnel("t2", pair("any", "any")) +
             "</ipsec-action-list>",
         0, ""},
        {"a pair names no address group",
         groups + "<ipsec-action-list>" + tunnel("t1", pair("lan", "nowhere")) + "</ipsec-action-list>", 300,
         "In the VPN settings, the local-remote-address-pair:lan-nowhere does not reference a valid address-group."},
        {"a tunnel pair without any address group",
         "<ipsec-action-list>" + tunnel("t1", pair("lan", "remote")) + "</ipsec-action-list>", 300,
         "In the VPN settings, the local-remote-address-pair:lan-remote does not reference a valid address-group."},
        {"a group of a long form that no tunnel pairs",
         "<address-group-list>" + group("lan", network("10.0.1.0", 24)) + group("remote", network("10.9.0.0", 16)) +
             long_feed_group("feed") + "</address-group-list><ipsec-action-list>" + tunnel("t1", pair("lan", "remote")) +
             "</ipsec-action-list>",
         0, ""},
        {"a tunnel pairs a group of a long form",
         "<address-group-list>" + group("lan", network("10.0.1.0", 24)) + long_feed_group("feed") +
             "</address-group-list><ipsec-action-list>" + tunnel("t1", pair("lan", "feed")) + "</ipsec-action-list>",
         15, "The element \"address-group member\" has a length of 302, which exceeds the maximum length of 255."},
        {"a tunnel lists one proposal twice",
         groups + "<ipsec-proposal-list><ipsec-proposal><name>P1</name></ipsec-proposal></ipsec-proposal-list>"
                  "<ipsec-action-list>" +
             tunnel("t1", pair("lan", "remote"), "<member>P1</member><member>P1</member>") + "</ipsec-action-list>",
         306, "Duplicated proposal object P1 in bovpn-tunnel t1."},
        {"a gateway on Any-External without a virtual interface",
         "<ike-policy-list>" + gateway("g", "Any-External") + "</ike-policy-list>", 0, ""},
        {"a gateway on an internal interface", interfaces + "<ike-policy-list>" + gateway("g", "Trusted") +
                                                   "</ike-policy-list>",
         85, ""},
        {"a route-based gateway on an enabled internal interface",
         interfaces + "<ike-policy-list>" + gateway("g", "Trusted", true) + "</ike-policy-list>", 0, ""},
        {"a gateway on an interface the candidate lacks",
         interfaces + "<ike-policy-list>" + gateway("g", "Missing") + "</ike-policy-list>", 100,
         "The interface name Missing doesn't exist"},
        {"PPTP users on another server",
         "<system-parameters><pptp><pptp-enabled>1</pptp-enabled></pptp></system-parameters>"
         "<ras-user-group-list><ras-user-group><name>PPTP-Users</name><auth-domain>LDAP</auth-domain>"
         "</ras-user-group></ras-user-group-list>",
         301, "You can only use Kelbryn-DB or Radius as authentication server"},
        {"PPTP users on a RADIUS domain without an enabled server",
         "<system-parameters><pptp><pptp-enabled>1</pptp-enabled></pptp></system-parameters>"
         "<ras-user-group-list><ras-user-group><name>PPTP-Users</name><auth-domain>RADIUS</auth-domain>"
         "</ras-user-group></ras-user-group-list><auth-domain-list><auth-domain><name>RADIUS</name><type>1</type>"
         "<radius><enabled>0</enabled></radius></auth-domain></auth-domain-list>",
         92, "Authentication server RADIUS is not configured"},
        {"PPTP users on a RADIUS domain with an enabled server",
         "<system-parameters><pptp><pptp-enabled>1</pptp-enabled></pptp></system-parameters>"
         "<ras-user-group-list><ras-user-group><name>PPTP-Users</name><auth-domain>RADIUS</auth-domain>"
         "</ras-user-group></ras-user-group-list><auth-domain-list><auth-domain><name>RADIUS</name><type>1</type>"
         "<radius><enabled>1</enabled></radius></auth-domain></auth-domain-list>",
         0, ""},
        {"two management services at once",
         "<system-parameters><dvcp-client><enabled>1</enabled></dvcp-client><dxcp-client><enabled>1</enabled>"
         "</dxcp-client></system-parameters>",
         511,
         "The device cannot be managed by a Management Server and an instance of Arventis Command at the same time."},
        {"an enabled SSL VPN without an address",
         "<sslvpn-list><sslvpn><name>SSL-VPN</name><enable>1</enable><gateway><ip-domain-list/></gateway></sslvpn>"
         "</sslvpn-list>",
         560, "Kelbryn IP domain is missing"},
        {"an SSL VPN whose backup is its primary",
         "<sslvpn-list><sslvpn><name>SSL-VPN</name><enable>1</enable><gateway><ip-domain-list>"
         "<ip-domain>vpn.example.net</ip-domain><ip-domain>vpn.example.net</ip-domain></ip-domain-list></gateway>"
         "</sslvpn></sslvpn-list>",
         563, "The primary and backup server IP addresses are the same."},
        {"two external interfaces running IPv4 and IPv6",
         "<interface-list>" + dual_stack("External", 0) + dual_stack("External-2", 2) + "</interface-list>",
         208, ""},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(whole(c.body) != 0, c.catalogue != 0) << messages();
        if (c.catalogue != 0) {
            EXPECT_TRUE(has_code(0, c.catalogue));
        }
        if (!c.text.empty()) {
            EXPECT_TRUE(has_error(0, c.text));
        }
        EXPECT_EQ(get("/profile/ike-policy-list"), "<null>") << "the stored configuration is left alone";
    }
}

TEST_F(WholeConfigurationTest, ReleaseRules) {
    // No release at all.
    EXPECT_NE(whole("", false), 0);
    EXPECT_TRUE(has_error(0, "Fail to get for-version."));
    // From 11.4 on the global application action must be there, before it not.
    EXPECT_EQ(whole("<for-version>11.2</for-version>", false), 0) << messages();
    EXPECT_EQ(whole("<for-version>12.0.0</for-version>", false), 1);
    EXPECT_TRUE(has_code(0, 61));
    EXPECT_TRUE(has_error(0, "The configuration file is invalid, missing application action object\n"));
    // From 11.7.0 on, every interface's first item carries its device name,
    // and the message names the candidate's release.
    const std::string vlan_without_device =
        "<interface-list>" + net::physical("External", 0, 2) + without_device(net::vlan("Vlan", 1)) + "</interface-list>";
    EXPECT_EQ(whole("<for-version>12.3.0</for-version>" + kGlobalAction + vlan_without_device, false), -1);
    EXPECT_TRUE(has_code(0, 350)) << messages();
    EXPECT_TRUE(has_error(0, "The configuration is not compatible with Olvestra ZRN OS version 12.3.0."));
    EXPECT_NE(messages().find("Interface 'Vlan': "), std::string::npos) << "the interface and what it lacks are named";
    EXPECT_NE(messages().find("has no if-dev-name"), std::string::npos) << messages();
    EXPECT_EQ(whole("<for-version>12.3.0</for-version>" + kGlobalAction + "<interface-list>" +
                        net::physical("External", 0, 2) + "</interface-list>",
                    false),
              0)
        << messages();
}

TEST_F(WholeConfigurationTest, FrontEndValidatesSectionsAndReachesTheRow) {
    // No schema covers a whole configuration: its sections are checked by
    // their own files and the row runs.
    EXPECT_EQ(mgmtapi_validate(0, "/profile",
                               "<profile><policy-view><ui-pm><pm-use-only>true</pm-use-only></ui-pm></policy-view>"
                               "</profile>"),
              1);
    EXPECT_TRUE(has_code(0, 570)) << messages();
    EXPECT_EQ(mgmtapi_validate(0, "/profile", ("<profile>" + kRelease + kGlobalAction + kInterfaces + "</profile>").c_str()), 0)
        << messages();
    // A group fed from a long URL, which the schema allows and no tunnel pairs.
    EXPECT_EQ(mgmtapi_validate(0, "/profile",
                               ("<profile>" + kRelease + kGlobalAction + kInterfaces + "<address-group-list>" +
                                long_feed_group("feed") + "</address-group-list></profile>")
                                   .c_str()),
              0)
        << messages();
    EXPECT_EQ(mgmtapi_validate(0, "/profile",
                               ("<profile>" + kRelease + kGlobalAction + "<alias-list><alias/></alias-list></profile>")
                                   .c_str()),
              8)
        << "a section that breaks its schema";
    EXPECT_EQ(mgmtapi_validate(0, "/profile",
                               "<profile><for-version>11.6.0</for-version><policy-list><policy><name>p</name>"
                               "</policy></policy-list></profile>"),
              8);
    // Added at the root, a whole configuration would nest in it.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_add(0, "/profile", ("<profile>" + kRelease + kGlobalAction + kInterfaces + "</profile>").c_str(), -1));
    // A release written alone reaches its row instead of being refused for
    // having no schema.
    EXPECT_EQ(mgmtapi_validate(0, "/profile/for-version", "<for-version>12.1</for-version>"), 1);
    EXPECT_TRUE(has_code(0, 60)) << messages();
}

TEST_F(WholeConfigurationTest, CandidateIsWhatValidatorsReadWhileTheRulesRun) {
    // The device-name rule names the candidate's release, not the stored
    // one; afterwards reads see the stored configuration again.
    EXPECT_EQ(get("/profile/for-version"), "<null>");
    whole("<for-version>12.3.0</for-version>" + kGlobalAction + "<interface-list>" + net::physical("External", 0, 2) +
              without_device(net::vlan("Vlan", 1)) + "</interface-list>",
          false);
    EXPECT_TRUE(has_error(0, "The configuration is not compatible with Olvestra ZRN OS version 12.3.0."));
    mgmtapi_free_errs(0);
    validators::config_version_incompatible_report(0);
    EXPECT_TRUE(has_error(0, "Fail to get for-version.")) << messages();
}

// ---- the interface of a gateway, against the stored configuration

TEST_F(WholeConfigurationTest, GatewayInterfaceCheckReadsTheStoredInterfaces) {
    struct row {
        const char *name;
        int external, result, catalogue;
    } rows[] = {
        {"Any-External", 1, 0, 0}, {"External", 1, 0, 0}, {"Trusted", 1, -1, 85},
        {"Trusted", 0, 0, 0},      {"Nowhere", 0, -1, 100},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.external ? " external" : ""));
        mgmtapi_free_errs(0);
        EXPECT_EQ(validators::gateway_interface_check(0, r.name, nullptr, r.external), r.result);
        if (r.catalogue) {
            EXPECT_TRUE(has_code(0, r.catalogue));
        }
    }
    mgmtapi_free_errs(0);
    EXPECT_EQ(validators::gateway_interface_check(0, nullptr, nullptr, 1), -1);
}

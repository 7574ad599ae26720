// The VPN, policy and system settings of the conversion to release 12.2.0,
// each from a small configuration of release 12.1.1: the SSO agent list,
// the GCM proposals and built-in life lengths, the VPN-portal alias, the geo
// action "Global" and the enciphered SNMPv3 and dynamic-DNS passwords.
#include <optional>
#include <string>
#include <vector>

#include "../core/cipher_fixture.h"
#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

const char *const kFrom = "12.1.1";
const char *const kTo = "12.2.0";
const char kQuoted[] = "Src \"in\"";

std::string lit(const std::string &value) {
    return value.find('\'') == std::string::npos ? "'" + value + "'" : "\"" + value + "\"";
}
std::string system_parameters(const std::string &inside) { return el("system-parameters", inside); }

std::string proposal(const std::string &name, int property, const std::vector<int> &life_lengths) {
    std::string members;
    for (int length : life_lengths)
        members += "<member><encryp-algm>12</encryp-algm><auth-algm>2</auth-algm>" +
                   (length < 0 ? "" : el("life-length", std::to_string(length))) + "</member>";
    return "<ipsec-proposal>" + el("name", escaped(name)) + el("property", std::to_string(property)) +
           "<type>1</type>" + el("esp-transform", members) + "</ipsec-proposal>";
}

std::string address_member(const std::string &address) {
    return "<alias-member><type>1</type><user>Any</user>" + el("address", escaped(address)) +
           "<interface>Any</interface></alias-member>";
}
std::string alias_member(const std::string &name) {
    return "<alias-member><type>2</type>" + el("alias-name", escaped(name)) + "</alias-member>";
}
std::string alias(const std::string &name, const std::string &members) {
    return "<alias>" + el("name", escaped(name)) + el("alias-member-list", members) + "</alias>";
}

std::string settings() {
    return "<settings><proxy></proxy><apply-one-to-one-nat-rules>true</apply-one-to-one-nat-rules>"
           "<apply-dnat-global>true</apply-dnat-global><apply-dnat-all-traffic>false</apply-dnat-all-traffic>"
           "<dnat-src-ip>0.0.0.0</dnat-src-ip><qos-marking><marking-field>0</marking-field><marking-method>"
           "<marking-type>0</marking-type></marking-method><priority-method>0</priority-method></qos-marking>"
           "<schedule>Always On</schedule><auto-block-enabled>false</auto-block-enabled><log-enabled>false"
           "</log-enabled><snmp-enabled>false</snmp-enabled><notification-enabled>false</notification-enabled>"
           "<ips-monitor-enabled>false</ips-monitor-enabled><idle-timeout>0</idle-timeout>"
           "<using-global-sticky-setting>1</using-global-sticky-setting><policy-sticky-timer>0</policy-sticky-timer>"
           "</settings>";
}
std::string abs_policy(const std::string &name, const std::string &from_alias) {
    return "<abs-policy>" + el("name", escaped(name)) +
           "<property>0</property><service>HTTP</service><type>Firewall</type><enabled>true</enabled>"
           "<firewall>Allow</firewall>" +
           el("from-alias-list", el("alias", escaped(from_alias))) +
           "<to-alias-list><alias>Any</alias></to-alias-list>" + settings() + "</abs-policy>";
}

std::string policy(const std::string &name, const std::string &geo_action = "") {
    return "<policy>" + el("name", escaped(name)) +
           "<from-alias-list><alias>Any</alias></from-alias-list><to-alias-list><alias>Any</alias></to-alias-list>"
           "<service>HTTP</service><firewall>1</firewall><user-firewall>0</user-firewall><qos-marking>"
           "<marking-field>0</marking-field><marking-method><marking-type>0</marking-type></marking-method>"
           "<priority-method>0</priority-method></qos-marking><using-global-sticky-setting>1</using-global-sticky-setting>"
           "<enable>1</enable><log>0</log>" +
           (geo_action.empty() ? "" : el("geo-action", geo_action)) + "</policy>";
}

std::string snmp_v3(const std::string &secrets) {
    return "<snmp-conf><snmp-protocol><snmp-version>3</snmp-version><snmp-v3><user-name>mon</user-name>"
           "<auth-algm>1</auth-algm>" +
           secrets +
           "<priv-algm>1</priv-algm></snmp-v3></snmp-protocol>"
           "<snmp-trap><snmp-trap-version>0</snmp-trap-version></snmp-trap></snmp-conf>";
}
std::string ddns(const std::string &name, const std::string &password) {
    return "<ddns-service>" + el("name", escaped(name)) +
           "<type>1</type><hostname>host.example.net</hostname><interface>External</interface>"
           "<domain>example.net</domain><update-interval>1</update-interval><account><name>a</name>" +
           password + "</account><service-info><dyndns><system>dyndns</system><options/></dyndns>"
                      "</service-info></ddns-service>";
}

// A stand-in whose stored forms start with "+", to show that a stored form
// is not enciphered again.
std::optional<std::string> plus_cipher(const char *text, kit::cipher_direction direction) {
    const std::string value = text ? text : "";
    if (direction == kit::ENCIPHER) return "+" + std::string(value.rbegin(), value.rend());
    if (value.empty() || value[0] != '+') return std::nullopt;
    return std::string(value.rbegin(), value.rend() - 1);
}

class Step1220SettingsTest : public ConversionTest {};

}  // namespace

TEST_F(Step1220SettingsTest, SsoAgentAddressJoinsTheAgentList) {
    const std::string sso = "/profile/system-parameters/single-sign-on";
    struct row {
        const char *what;
        std::string inside;
        int agents;
        const char *agent_ip, *old_ip;
    } rows[] = {
        {"an address", "<enabled>1</enabled><sso-agent-ip>10.0.0.5</sso-agent-ip><agent-list><agent><type>1</type>"
                       "<ip-addr>10.0.0.9</ip-addr></agent></agent-list>",
         2, "10.0.0.5", "<none>"},
        {"no address", "<enabled>1</enabled>", 0, "<none>", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, system_parameters(el("single-sign-on", r.inside)), kTo), 0) << error_text();
        EXPECT_EQ(converted_count(sso + "/agent-list/agent"), r.agents);
        EXPECT_EQ(converted_text(sso + "/agent-list/agent[2]/ip-addr"), r.agent_ip);
        if (r.agents > 0) {
            EXPECT_EQ(converted_text(sso + "/agent-list/agent[2]/type"), "1");
        }
        EXPECT_EQ(converted_text(sso + "/sso-agent-ip"), r.old_ip);
        EXPECT_EQ(converted_count(sso + "/agent-list/agent/description"), 0);
    }
}

TEST_F(Step1220SettingsTest, GcmProposalsAndBuiltInLifeLengths) {
    const std::string list = "/profile/ipsec-proposal-list/ipsec-proposal";
    const std::string body = el("ipsec-proposal-list", proposal("ESP-AES128-GCM", 0, {5}) +
                                                           proposal("Built \"in\"", 2, {-1, 7}) +
                                                           proposal("Mine", 0, {9}));
    // Older models get them too.
    ASSERT_EQ(convert_body(kFrom, body, kTo, "ZRNT15"), 0) << error_text();
    struct row {
        const char *name, *key_length;
    } rows[] = {{"ESP-AES128-GCM", "16"}, {"ESP-AES192-GCM", "24"}, {"ESP-AES256-GCM", "32"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string member = list + "[name='" + r.name + "']/esp-transform/member";
        EXPECT_EQ(converted_count(list + "[name='" + r.name + "']"), 1);
        EXPECT_EQ(converted_text(list + "[name='" + r.name + "']/property"), "2");
        EXPECT_EQ(converted_text(member + "/encryp-algm"), "20");
        EXPECT_EQ(converted_text(member + "/auth-algm"), "0");
        EXPECT_EQ(converted_text(member + "/life-length"), "0");
        EXPECT_EQ(converted_text(member + "/encryp-key-length"), r.key_length);
    }
    // Only the first transform of a built-in proposal loses its life length.
    const std::string built_in = list + "[name='Built \"in\"']/esp-transform/member";
    EXPECT_EQ(converted_text(built_in + "[1]/life-length"), "0");
    EXPECT_EQ(converted_text(built_in + "[2]/life-length"), "7");
    EXPECT_EQ(converted_text(list + "[name='Mine']/esp-transform/member/life-length"), "9");
    EXPECT_EQ(converted_count(list), 5);
}

TEST_F(Step1220SettingsTest, PortalAliasFoldsIntoTheSslvpnSource) {
    const std::string aliases = "/profile/alias-list/alias";
    const std::string source = aliases + "[name=" + lit(kQuoted) + "]/alias-member-list/alias-member";
    struct row {
        const char *what;
        std::string more_aliases;
        int portal_left;
    } rows[] = {
        {"nobody else names the portal", "", 0},
        {"another alias names the portal", alias("Other", alias_member("QV-VPN-Portal")), 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body =
            el("alias-list", alias(kQuoted, alias_member("QV-VPN-Portal") + alias_member("Known") +
                                                address_member("10.0.0.1")) +
                                 alias("QV-VPN-Portal", alias_member("Known") + address_member("10.0.0.1") +
                                                            alias_member("New") + alias_member("New")) +
                                 r.more_aliases) +
            el("abs-policy-list", abs_policy("Quorvane SSLVPN", kQuoted));
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        // The portal reference goes, alias names already held are not
        // doubled, and address members are appended again.
        EXPECT_EQ(converted_count(source + "[alias-name='QV-VPN-Portal']"), 0);
        EXPECT_EQ(converted_count(source + "[alias-name='Known']"), 1);
        EXPECT_EQ(converted_count(source + "[alias-name='New']"), 1);
        EXPECT_EQ(converted_count(source + "[address='10.0.0.1']"), 2);
        EXPECT_EQ(converted_text(source + "[last()]/alias-name"), "New");
        EXPECT_EQ(converted_count(aliases + "[name='QV-VPN-Portal']"), r.portal_left);
    }
}

TEST_F(Step1220SettingsTest, PortalAliasWithoutTheSourceAliasFails) {
    const std::string body = el("alias-list", alias("QV-VPN-Portal", alias_member("Known"))) +
                             el("abs-policy-list", abs_policy("Quorvane SSLVPN", "Missing"));
    EXPECT_EQ(convert_body(kFrom, body, kTo), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
    // Without the SSL VPN policy there is nothing to fold the portal into.
    ASSERT_EQ(convert_body(kFrom, el("alias-list", alias("QV-VPN-Portal", alias_member("Known"))), kTo), 0)
        << error_text();
    EXPECT_EQ(converted_count("/profile/alias-list/alias[name='QV-VPN-Portal']"), 1);
    // A policy whose source is the portal itself keeps it as it is.
    const std::string self = el("alias-list", alias("QV-VPN-Portal", alias_member("QV-VPN-Portal") +
                                                                    address_member("10.0.0.1"))) +
                             el("abs-policy-list", abs_policy("Quorvane SSLVPN", "QV-VPN-Portal"));
    ASSERT_EQ(convert_body(kFrom, self, kTo), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/alias-list/alias[name='QV-VPN-Portal']/alias-member-list/alias-member"), 2);
}

TEST_F(Step1220SettingsTest, EveryPolicyGetsTheGlobalGeoAction) {
    const std::string body =
        el("abs-policy-list", abs_policy(kQuoted, "Any") + abs_policy("two", "Any")) +
        el("policy-list", policy(kQuoted) + policy("p2", "Mine"));
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[settings/geo-action='Global']"), 2);
    EXPECT_EQ(converted_count("/profile/policy-list/policy[geo-action='Global']"), 2);
    EXPECT_EQ(converted_count("/profile/policy-list/policy/geo-action"), 2);
}

TEST_F(Step1220SettingsTest, SnmpAndDynamicDnsSecretsAreEnciphered) {
    const std::string v3 = "/profile/system-parameters/snmp-conf/snmp-protocol/snmp-v3";
    const std::string services = "/profile/system-parameters/ddns-service-list/ddns-service";
    struct row {
        const char *what;
        kit::cipher_fn cipher;
        std::string secret, stored;
    } rows[] = {
        {"clear secrets", test_cipher, "s3cret", enciphered("s3cret")},
        {"already enciphered", plus_cipher, "+terc", "+terc"},
        {"clear with the other cipher", plus_cipher, "abcdefgh", "+hgfedcba"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        cipher_scope cipher(r.cipher);
        const std::string body =
            system_parameters(snmp_v3(el("auth-pass", r.secret) + el("priv-pass", r.secret)) +
                              el("ddns-service-list", ddns(kQuoted, el("password", r.secret)) + ddns("none", "")));
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        EXPECT_EQ(converted_text(v3 + "/auth-pass-enc"), r.stored);
        EXPECT_EQ(converted_text(v3 + "/priv-pass-enc"), r.stored);
        EXPECT_EQ(converted_count(v3 + "/auth-pass"), 0);
        EXPECT_EQ(converted_count(v3 + "/priv-pass"), 0);
        EXPECT_EQ(converted_text(services + "[name=" + lit(kQuoted) + "]/account/password-enc"), r.stored);
        EXPECT_EQ(converted_count(services + "/account/password"), 0);
        EXPECT_EQ(converted_count(services + "[name='none']/account/*"), 1);
    }
    // A community string is written back as it was.
    cipher_scope cipher;
    const std::string community =
        "<snmp-conf><snmp-protocol><snmp-version>2</snmp-version><snmp-comm-string>public</snmp-comm-string>"
        "</snmp-protocol><snmp-trap><snmp-trap-version>0</snmp-trap-version></snmp-trap></snmp-conf>";
    ASSERT_EQ(convert_body(kFrom, system_parameters(community), kTo), 0) << error_text();
    EXPECT_EQ(converted_text("/profile/system-parameters/snmp-conf/snmp-protocol/snmp-comm-string"), "public");
}

TEST_F(Step1220SettingsTest, SecretTheCipherRefusesFailsWithoutShowingIt) {
    cipher_scope cipher;
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"SNMP", system_parameters(snmp_v3(el("auth-pass", "refused-secret")))},
        {"dynamic DNS", system_parameters(el("ddns-service-list", ddns("d", el("password", "refused-secret"))))},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(convert_body(kFrom, r.body, kTo), -1);
        EXPECT_EQ(error_text().find("refused-secret"), std::string::npos) << error_text();
        EXPECT_EQ(info_text().find("refused-secret"), std::string::npos) << info_text();
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

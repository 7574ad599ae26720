// The conversion to release 12.1.1 through mgmtapi_conversion_main: the two
// HTTPS TLS profiles, the profiles HTTPS actions get (standard, matched or
// derived, the same names in every conversion), the certificate portal and
// the old SSL VPN policy with its aliases.
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

using proxy_test::action;

const char *const kFrom = "12.1.0";
const char *const kTo = "12.1.1";
const std::string kActions = "/profile/proxy-action-list/proxy-action";
const std::string kProfiles = "/profile/tls-profile-list/tls-profile";

struct tls_settings {
    const char *active = "SSL_YES";
    const char *client_type = "TLS_V1";
    const char *server_type = "SSL_NONE";
    const char *ecdhe = "SSL_ECDHE_OPTIONAL";
    const char *ocsp = "OCSP_YES";
    const char *allow_non_ssl = "true";
};

std::string https(const tls_settings &s) {
    return std::string("<https><sslfilter><active>") + s.active + "</active><client><type>" + s.client_type +
           "</type><ecdhe>" + s.ecdhe + "</ecdhe></client><server><type>" + s.server_type + "</type><ecdhe>" + s.ecdhe +
           "</ecdhe></server></sslfilter><ocsp><active>" + s.ocsp +
           "</active><unknown_handling>UNKNOWN_VALID</unknown_handling></ocsp>" + el("allow-non-ssl", s.allow_non_ssl) +
           "<filter/><domain-name/></https>";
}
std::string https_action(const std::string &name, const char *role, const tls_settings &s = {}) {
    return action(name, 18, https(s), el("proxy-type-attr", role));
}
// The actions with the sections the certificate portal is added to.
std::string actions(const std::string &list) {
    return "<proxy-action-list>" + list + "</proxy-action-list><service-list/><alias-list/><policy-list/><abs-policy-list/>";
}
std::string profile(const std::string &name, const char *description = "mine") {
    return "<tls-profile>" + el("name", escaped(name)) + el("description", description) + "</tls-profile>";
}
std::string profiles(const std::string &list = "") { return "<tls-profile-list>" + list + "</tls-profile-list>"; }
std::string profile_of(const std::string &action_name) {
    return *kit::xpath((kActions + "[proxy-name={}]/https/tls-profile").c_str(), action_name);
}

std::string alias(const std::string &name) {
    return "<alias>" + el("name", name) + "<property>0</property><alias-member-list/></alias>";
}
std::string policy(const std::string &name, const std::string &from, const std::string &to) {
    return "<policy>" + el("name", name) + "<from-alias-list>" + el("alias", from) + "</from-alias-list><to-alias-list>" +
           el("alias", to) + "</to-alias-list></policy>";
}

}  // namespace

class Step1211Test : public ConversionTest {};

TEST_F(Step1211Test, HttpsProfilesAreAddedWhenMissing) {
    ASSERT_EQ(convert_body(kFrom, profiles(profile("TLS-Client-HTTPS.Standard")), kTo), 0) << error_text();
    EXPECT_EQ(converted_count(kProfiles), 2);
    EXPECT_EQ(converted_text(kProfiles + "[name='TLS-Client-HTTPS.Standard']/description"), "mine");
    const std::string server = kProfiles + "[name='TLS-Server-HTTPS.Standard']";
    const std::pair<std::string, std::string> expected[] = {
        {"/description", "Standard TLS profile for servers."}, {"/property", "4"},
        {"/proxy-type-attr", "server"},                        {"/allow-non-ssl", "true"},
        {"/sslfilter/resign", "SSL_RESIGN_NO"},                {"/ocsp/active", "OCSP_NO"},
    };
    for (const auto &[path, value] : expected) EXPECT_EQ(converted_text(server + path), value) << path;
    ASSERT_EQ(convert_body(kFrom, profiles(), kTo), 0) << error_text();
    EXPECT_EQ(converted_text(kProfiles + "[name='TLS-Client-HTTPS.Standard']/ocsp/active"), "OCSP_YES");
    EXPECT_EQ(converted_text(kProfiles + "[name='TLS-Client-HTTPS.Standard']/sslfilter/resign"), "SSL_RESIGN_YES");
    // Without a profile list the conversion cannot name any profile.
    EXPECT_EQ(convert_body(kFrom, "", kTo), -1);
}

TEST_F(Step1211Test, HttpsActionsGetAStandardMatchingOrDerivedProfile) {
    tls_settings tls12;
    tls12.client_type = "TLS_V12";
    tls_settings plain;
    plain.active = "SSL_NO";
    plain.ocsp = "OCSP_NO";
    tls_settings server_side;
    server_side.ocsp = "OCSP_NO";
    const std::string body =
        profiles(profile("TLS-Client.Standard")) +
        actions(https_action("https-client.standard", "server", tls12) + https_action("it's \"equal\"", "Client") +
                https_action("plain", "client", plain) + https_action("it's \"new\"", "client", tls12) +
                https_action("same as new", "client", tls12) + https_action("srv", "SERVER", server_side) +
                https_action("srv new", "server", tls12));
    // The same file gives the same names in every conversion of the process.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        const std::pair<const char *, const char *> expected[] = {
            {"https-client.standard", "TLS-Client-HTTPS.Standard"},  // by its name, any case
            {"it's \"equal\"", "TLS-Client-HTTPS.Standard"},
            {"plain", "TLS-Client-HTTPS.Standard"},  // no inspection: the OCSP switch does not count
            {"it's \"new\"", "TLS-Client-HTTPS.Standard.1"},
            {"same as new", "TLS-Client-HTTPS.Standard.1"},
            {"srv", "TLS-Server-HTTPS.Standard"},
            {"srv new", "TLS-Server-HTTPS.Standard.1"},
        };
        for (const auto &[name, expected_profile] : expected)
            EXPECT_EQ(converted_text(profile_of(name)), expected_profile) << name;
        EXPECT_EQ(converted_count(kProfiles), 5);
        const std::string derived = kProfiles + "[name='TLS-Client-HTTPS.Standard.1']";
        EXPECT_EQ(converted_text(derived + "/property"), "0");
        EXPECT_EQ(converted_text(derived + "/sslfilter/client/type"), "TLS_V12");
        EXPECT_EQ(converted_text(derived + "/sslfilter/server/type"), "TLS_V1");
        EXPECT_EQ(converted_text(derived + "/ocsp/active"), "OCSP_YES");
        EXPECT_EQ(info_text().find("could not be added"), std::string::npos);
        // HTTPS actions with profiles bring the certificate portal.
        EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='Quorvane Certificate Portal']"), 1);
    }
}

TEST_F(Step1211Test, DerivedNameTakenByTheConfigurationIsSkipped) {
    tls_settings tls12;
    tls12.client_type = "TLS_V12";
    const std::string body =
        profiles(profile("TLS-Client-HTTPS.Standard.1")) + actions(https_action("new", "client", tls12));
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    EXPECT_EQ(converted_text(profile_of("new")), "TLS-Client-HTTPS.Standard.2");
    EXPECT_EQ(converted_text(kProfiles + "[name='TLS-Client-HTTPS.Standard.1']/description"), "mine");
}

TEST_F(Step1211Test, HttpsActionOfAnotherRoleEndsTheConversion) {
    // The first failure counts even when a later action converts.
    const std::string body =
        profiles() + actions(https_action("odd", "client, EXPLICIT") + https_action("fine", "client"));
    EXPECT_EQ(convert_body(kFrom, body, kTo), -1);
}

TEST_F(Step1211Test, SslvpnPolicyAndItsAliases) {
    const std::string from = "Quorvane SSLVPN.from", to = "Quorvane SSLVPN.to";
    const std::string aliases = "<alias-list>" + alias(from) + alias(to) + "</alias-list>";
    const std::string listed = "<abs-policy-list><abs-policy><name>a</name><policy-list><policy>Quorvane SSLVPN"
                               "</policy></policy-list></abs-policy></abs-policy-list>";
    struct row {
        const char *what;
        std::string body;
        int result;
        int policy, from_alias, to_alias;  // counts afterwards
        const char *property;              // of the from alias
    } rows[] = {
        {"unused policy goes with both aliases",
         "<policy-list>" + policy("Quorvane SSLVPN", from, to) + "</policy-list>" + aliases, 0, 0, 0, 0, "<none>"},
        {"an alias another policy uses stays",
         "<policy-list>" + policy("Quorvane SSLVPN", from, to) + policy("mine", "x", to) + "</policy-list>" + aliases,
         0, 0, 0, 1, "<none>"},
        {"no policy, unused aliases go", "<policy-list/>" + aliases, 0, 0, 0, 0, "<none>"},
        {"listed policy marks its aliases",
         "<policy-list>" + policy("Quorvane SSLVPN", from, to) + "</policy-list>" + aliases + listed, 0, 1, 1, 1, "16"},
        {"listed policy without its to alias",
         "<policy-list>" + policy("Quorvane SSLVPN", from, to) + "</policy-list><alias-list>" + alias(from) +
             "</alias-list>" + listed,
         -1, 0, 0, 0, "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_body(kFrom, profiles() + r.body, kTo), r.result) << error_text();
        if (r.result != 0) continue;
        EXPECT_EQ(converted_count("/profile/policy-list/policy[name='Quorvane SSLVPN']"), r.policy);
        EXPECT_EQ(converted_count("/profile/alias-list/alias[name='Quorvane SSLVPN.from']"), r.from_alias);
        EXPECT_EQ(converted_count("/profile/alias-list/alias[name='Quorvane SSLVPN.to']"), r.to_alias);
        EXPECT_EQ(converted_text("/profile/alias-list/alias[name='Quorvane SSLVPN.from']/property"),
                  r.from_alias ? (std::string(r.property) == "16" ? "16" : "0") : "<none>");
    }
}

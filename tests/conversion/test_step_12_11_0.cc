// Release 12.11.0 through mgmtapi_conversion_main: the web-filter global
// exception rules, brute-force protection, the portal's SAML settings and
// the TLS profiles' minimum version, each read back from the written file.
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace {

// Each conversion in this file starts at kFrom and ends at kTo, because convert_12110 passes the
// pair on. The failure tests depend on it as well: the -1 they expect has to come from this one
// upgrade.
const char *const kFrom = "12.10.3";
const char *const kTo = "12.11.0";

// The text goes in as it stands, with no escaping. Quotes of both kinds are fine inside element
// content and several tests use them, but an ampersand or a less-than sign would change the
// markup.
std::string el(const std::string &name, const std::string &text) { return "<" + name + ">" + text + "</" + name + ">"; }

// Ends at the rule step without a predicate, so callers can append a condition in brackets or a
// position such as [1].
const std::string kRules = "/profile/sitegate-global-exception-list/sitegate-global-exception/rule";
const std::string kPatch = "Lemmox Security (Patch Management)";

// The match argument is the name of the element that holds the text: pattern, string or regexp.
// Rules built here carry log false, which sets them apart from the licensing rule that the
// conversion adds with log true.
std::string rule(const std::string &name, const std::string &match, const std::string &text) {
    return "<rule>" + el("name", name) + el(match, text) + "<allow/><log>false</log></rule>";
}
std::string exceptions(const std::string &rules) {
    return "<sitegate-global-exception-list><sitegate-global-exception><name>QV-Global-SG-Exceptions</name>" + rules +
           "</sitegate-global-exception></sitegate-global-exception-list>";
}
std::string sysparams(const std::string &inner) { return "<system-parameters>" + inner + "</system-parameters>"; }
// The inner markup lands behind the two time-outs, inside auth-global-setting. An empty string
// therefore gives global authentication settings that have no brute-force element, which is not
// the same as having no global settings.
std::string auth_global(const std::string &inner) {
    return sysparams("<auth-global-setting><auth-user-timeout>600</auth-user-timeout>"
                  "<auth-user-session-timeout>1200</auth-user-session-timeout>" +
                  inner + "</auth-global-setting>");
}

// A domain of type 4 whose SAML part is disabled and uses old.example.com for host and metadata.
// The portal builder uses other values, so a check can tell whether a converted value came from
// the portal or stayed the domain's own.
std::string saml_domain(const std::string &idp) {
    return "<auth-domain-list><auth-domain><name>SAML</name><type>4</type><saml>" + el("idp-name", idp) +
           "<enabled>0</enabled><hostname>old.example.com</hostname><metadata-url>https://old.example.com/m</metadata-url>"
           "<group-attr-name>memberOf</group-attr-name></saml></auth-domain></auth-domain-list>";
}
// The metadata argument is a whole metadata-url element or nothing, which decides whether the
// portal has a URL to hand over. The name list always offers Local, so the count of names starts
// at 1.
std::string portal(int enabled, const std::string &metadata) {
    return "<vpn-portal><session-timeout>3600</session-timeout><idle-timeout>600</idle-timeout>"
           "<custom-logo>0</custom-logo><custom-header-logo>0</custom-header-logo>"
           "<custom-background-image>0</custom-background-image><custom-css>0</custom-css>"
           "<auth-domain-name-list><name>Local</name></auth-domain-name-list><saml-sso><saml-name>idp</saml-name>" +
           el("enabled", std::to_string(enabled)) + "<hostname>portal.example.com</hostname>" + metadata +
           "</saml-sso></vpn-portal>";
}
// Holds the one alias whose members the portal conversion extends. With empty members the alias is
// still there but its list is empty, which converts; leaving the alias out altogether makes the
// conversion fail.
std::string from_alias(const std::string &members) {
    return "<alias-list><alias><name>Quorvane SSLVPN.1.from</name><alias-member-list>" + members +
           "</alias-member-list></alias></alias-list>";
}
std::string zone(const std::string &name) { return "<alias-member><type>2</type>" + el("alias-name", name) + "</alias-member>"; }

// The client argument has three states: empty leaves the element out, a dash writes an empty
// client element, and other text becomes its type. The server has two: empty leaves it out, other
// text becomes its type.
std::string tls(const std::string &name, const std::string &client, const std::string &server) {
    std::string filter;
    if (!client.empty()) filter += client == "-" ? "<client/>" : "<client>" + el("type", client) + "</client>";
    if (!server.empty()) filter += "<server>" + el("type", server) + "</server>";
    return "<tls-profile>" + el("name", name) + "<sslfilter>" + filter + "</sslfilter></tls-profile>";
}

}  // namespace

// The converted_ readers see the result of the latest conversion. A test that converts several
// bodies has to check one result before it starts the next.
class Step12110Test : public ConversionTest {
protected:
    int convert_12110(const std::string &body) { return convert_body(kFrom, body, kTo); }
    // Counts the rules that satisfy an XPath condition, over every ruleset in the written list.
    // The predicate is pasted between brackets, so values in it need their own quotes.
    int rules(const std::string &predicate) { return converted_count(kRules + "[" + predicate + "]"); }
};

TEST_F(Step12110Test, ExceptionRulesAreRewrittenAndAdded) {
    // The old name says Path where kPatch says Patch. The difference matters: the conversion has
    // to recognise this spelling, and the test expects no rule of that name afterwards. Correcting
    // it here would leave the rewrite untested.
    const std::string old_rule = rule("Lemmox Security (Path Management)", "pattern", "patch.lemmoxcontent.com/*");
    struct row {
        const char *label;
        std::string body;
        int rewritten;  // rules of the old name and pattern that become the expression
    } rows[] = {
        {"no list", "", 0},
        {"list without the old rule", exceptions(rule("Keep 'me\"", "pattern", "a.example/*")), 0},
        {"old rule twice", exceptions(old_rule + rule("Other", "string", "x") + old_rule), 2},
        {"added rules there", exceptions(rule("CTLDL Windows Update", "pattern", "ctldl.windowsupdate.com/*") +
                                         rule("digicert.com", "regexp", "^[0-9a-zA-Z_\\-.]{1,256}\\.digicert\\.com/")),
         0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_EQ(convert_12110(r.body), 0) << error_text();
        const std::string regexp = "^[0-9a-zA-Z_\\-.]{1,256}\\.lemmoxcontent\\.com/";
        // A rewritten rule keeps its allow action but now has the Patch name and a regexp in place
        // of the pattern. In the row with the old rule twice both copies change, although another
        // rule stands between them.
        EXPECT_EQ(rules("name='" + kPatch + "' and regexp='" + regexp + "' and allow"), r.rewritten);
        EXPECT_EQ(rules("name='Lemmox Security (Path Management)'"), 0);
        // The counts of 1 hold for all four rows. They show that the rules are added where they
        // were missing, and for the last row, which already has the Windows Update and
        // digicert.com rules, that those are not added a second time.
        EXPECT_EQ(rules("name='" + kPatch + "' and pattern='licensing.lemmoxcontent.com/*' and log='true'"), 1);
        EXPECT_EQ(rules("name='Lemmox Security (Web Access Control)' and pattern='rating.sitegate.quorvane.com/*'"), 1);
        EXPECT_EQ(rules("name='CTLDL Windows Update' and pattern='ctldl.windowsupdate.com/*' and allow"), 1);
        EXPECT_EQ(rules("name='digicert.com' and regexp='^[0-9a-zA-Z_\\-.]{1,256}\\.digicert\\.com/'"), 1);
        // No rule in the list may have any of these children, whether it was added, rewritten or
        // kept.
        EXPECT_EQ(rules("enabled or alarm or common-name"), 0);
        // The list of a configuration without one holds its built-in rule too.
        EXPECT_EQ(rules("name='Quorvane'"), r.body.empty() ? 1 : 0);
    }
    // The name contains both kinds of quote, and XPath 1.0 has no escape inside a literal, so the
    // check joins pieces with concat. Position [1] also shows that the existing rule stays ahead
    // of the added ones.
    ASSERT_EQ(convert_12110(exceptions(rule("Keep 'me\"", "pattern", "a.example/*"))), 0);
    EXPECT_EQ(converted_count(kRules + "[1]/name[.=concat('Keep ', \"'\", 'me\"')]"), 1);
}

TEST_F(Step12110Test, ListWithoutRulesetFails) {
    // An empty list element differs from no list at all: without a list the conversion succeeds
    // and creates one, but a list that lacks its ruleset makes it return -1.
    EXPECT_EQ(convert_12110("<sitegate-global-exception-list/>"), -1);
    // A path that matches nothing in a written file counts 0, as other tests here rely on. The -1
    // means there is no converted profile to count in.
    EXPECT_EQ(converted_count("/profile"), -1);
}

TEST_F(Step12110Test, BruteForceProtectionIsAddedOnce) {
    const std::string at = "/profile/system-parameters/auth-global-setting/brute-force-protection";
    ASSERT_EQ(convert_12110(auth_global("")), 0) << error_text();
    EXPECT_EQ(converted_count(at + "[enabled=1 and failures=10 and period=60 and duration=24]"), 1);

    // All four values differ from the added defaults (0 against 1, 5 against 10, 30 against 60, 12
    // against 24), so overwriting any of them would show.
    ASSERT_EQ(convert_12110(auth_global("<brute-force-protection><enabled>0</enabled><failures>5</failures>"
                                        "<period>30</period><duration>12</duration></brute-force-protection>")),
              0);
    // Rules out a second element next to the old one, which the check of the values alone would
    // not notice.
    EXPECT_EQ(converted_count(at), 1);
    EXPECT_EQ(converted_count(at + "[enabled=0 and failures=5 and period=30 and duration=12]"), 1);

    // Without global authentication settings there is nothing to protect.
    ASSERT_EQ(convert_12110(sysparams("")), 0) << error_text();
    EXPECT_EQ(converted_count(at), 0);
}

TEST_F(Step12110Test, PortalSamlMovesIntoTheDomain) {
    const std::string saml = "/profile/auth-domain-list/auth-domain[type=4]/saml";
    const std::string names = "/profile/vpn-portal/auth-domain-name-list/name";
    const std::string members = "/profile/alias-list/alias/alias-member-list/alias-member";
    // Both kinds of quote in the name make sure that it survives being looked up and copied into
    // the portal's list of domains.
    const std::string idp = "I'dp \"one\"";
    // The portal gives no metadata URL here, so the domain must take over the enabled state and
    // host name but keep its own URL and group attribute. The alias already has Any-Trusted, so
    // just Any-Optional is added, giving two members and not three.
    ASSERT_EQ(convert_12110(saml_domain(idp) + portal(1, "") + from_alias(zone("Any-Trusted"))), 0) << error_text();
    EXPECT_EQ(converted_text(saml + "/enabled"), "1");
    EXPECT_EQ(converted_text(saml + "/hostname"), "portal.example.com");
    EXPECT_EQ(converted_text(saml + "/metadata-url"), "https://old.example.com/m");
    EXPECT_EQ(converted_text(saml + "/group-attr-name"), "memberOf");
    EXPECT_EQ(converted_count(names), 2);
    EXPECT_EQ(converted_text(names + "[2]"), idp);
    EXPECT_EQ(converted_count(members), 2);
    EXPECT_EQ(converted_text(members + "[2]/alias-name"), "Any-Optional");

    // A domain the portal offers already is not offered twice.
    ASSERT_EQ(convert_12110(saml_domain("Local") + portal(1, "") + from_alias("")), 0) << error_text();
    EXPECT_EQ(converted_count(names), 1);

    // Now the portal has a metadata URL and it replaces the domain's. The alias starts empty, so
    // both zones are added as members of type 2.
    ASSERT_EQ(convert_12110(saml_domain(idp) + portal(1, "<metadata-url>https://p.example.com/m</metadata-url>") +
                            from_alias("")),
              0);
    EXPECT_EQ(converted_text(saml + "/metadata-url"), "https://p.example.com/m");
    EXPECT_EQ(converted_count(members + "[type=2]"), 2);

    // A disabled portal setting moves nothing.
    ASSERT_EQ(convert_12110(saml_domain(idp) + portal(0, "") + from_alias("")), 0);
    EXPECT_EQ(converted_text(saml + "/hostname"), "old.example.com");
    EXPECT_EQ(converted_count(names), 1);
    EXPECT_EQ(converted_count(members), 0);
}

// Each body lacks one thing the move needs and has the rest: the first has the alias but no name
// list, the second the name list but no alias. The first portal is written out by hand because
// portal() always includes the list.
TEST_F(Step12110Test, PortalSamlFailures) {
    struct row {
        const char *label;
        std::string body;
        const char *message;
    } rows[] = {
        {"no name list", saml_domain("idp") + "<vpn-portal><session-timeout>1</session-timeout><idle-timeout>1</idle-timeout>"
                                              "<custom-logo>0</custom-logo><custom-header-logo>0</custom-header-logo>"
                                              "<custom-background-image>0</custom-background-image><custom-css>0</custom-css>"
                                              "<saml-sso><saml-name>i</saml-name><enabled>1</enabled>"
                                              "<hostname>h.example.com</hostname></saml-sso></vpn-portal>" +
                             from_alias(""),
         "Error getting portal domain name list"},
        {"no alias", saml_domain("idp") + portal(1, ""), "Error getting sslvpn from alias member list"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(convert_12110(r.body), -1);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

TEST_F(Step12110Test, TlsMinimumIsRaisedToTls12Only) {
    // Two profiles share the name Old and have different client versions, so a conversion that
    // looked profiles up by name could miss the fourth. The checks go by position for the same
    // reason.
    const std::string body = "<tls-profile-list>" + tls("Old", "TLS_V1", "SSL_V3") + tls("New'\"", "TLS_V13", "TLS_V12") +
                             tls("Bare", "-", "") + tls("Old", "TLS_V11", "") + "</tls-profile-list>";
    ASSERT_EQ(convert_12110(body), 0) << error_text();
    const std::string at = "/profile/tls-profile-list/tls-profile";
    struct row {
        // Counts from 1, as XPath positions do.
        int position;
        const char *client;
        const char *server;
    } rows[] = {{1, "TLS_V12", "TLS_V12"}, {2, "TLS_V13", "TLS_V12"}, {3, "<none>", "<none>"}, {4, "TLS_V12", "<none>"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.position);
        const std::string profile = at + "[" + std::to_string(r.position) + "]/sslfilter";
        EXPECT_EQ(converted_text(profile + "/client/type"), r.client);
        EXPECT_EQ(converted_text(profile + "/server/type"), r.server);
    }
    EXPECT_EQ(converted_count(at + "[3]/sslfilter/client"), 1);
    EXPECT_EQ(converted_count(at + "[3]/sslfilter/server"), 0);
}
